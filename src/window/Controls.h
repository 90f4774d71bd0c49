// Controls: a control has a parent and bounds; a windowed control owns its window.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "Classes.h"
#include "Graphics.h"

class TWinControl;

class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    void SetParent(TWinControl* parent);

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    virtual void SetBounds(int left, int top, int width, int height);
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    RECT BoundsRect() const { return RECT{left_, top_, left_ + width_, top_ + height_}; }

    // Multiplies bounds (and fonts of their own) by m / d, rounding to the nearest.
    virtual void ChangeScale(int m, int d);

    void ReadProperty(const rtl::TDfmProperty& prop, TReader& reader) override;

protected:
    friend class TWinControl;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    TWinControl* parent_ = nullptr;
};

// A control drawn by its parent, with no window of its own.
class TGraphicControl : public TControl {
public:
    using TControl::TControl;
    virtual void Paint(HDC dc) = 0;
    void Invalidate();
    void SetBounds(int left, int top, int width, int height) override;
};

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;

    HWND Handle() const { return handle_.Get(); }
    bool HandleAllocated() const { return handle_.Valid(); }
    // Makes the window (after the parent's) and those of the children.
    virtual void CreateHandle();

    int TabOrder = -1;
    bool TabStop = false;

    const std::vector<TControl*>& Controls() const { return controls_; }
    void SetBounds(int left, int top, int width, int height) override;
    void ReadProperty(const rtl::TDfmProperty& prop, TReader& reader) override;

    // The control whose window this is, or null.
    static TWinControl* FromHandle(HWND hwnd);
    // Raised by the parent on BN_CLICKED and the like.
    virtual void Command(WORD /*code*/) {}

protected:
    friend class TControl;
    virtual HWND CreateWindowHandle(HWND parent) = 0;
    // Called once the window exists, to hand it the stored state.
    virtual void InitHandle() {}
    void Attach(HWND hwnd);

    TWindowOwner handle_;
    std::vector<TControl*> controls_;
};

// Reports the exception being handled in the application's error box.
void HandleEventException();

// Runs an event handler; an exception it raises goes to the application's error box.
template <typename F>
void SafeCall(F&& f) {
    try {
        f();
    } catch (...) {
        HandleEventException();
    }
}
