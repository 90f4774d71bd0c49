// The progress bar: the classic control, drawn in blocks, its paints paced.
#pragma once
#include "Controls.h"

class TProgressBar : public TWinControl {
public:
    static constexpr const char* ClassName = "TProgressBar";
    // Decides the mode once: 32-bit when the extended common-controls initialisation,
    // looked up by name, succeeds for the progress class; 16-bit otherwise.
    explicit TProgressBar(TComponent* owner);
    ~TProgressBar() override;

    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return position_; }
    int Step() const { return step_; }
    bool Is32Bit() const { return is32Bit_; }

    // Throw EInvalidOperation ("Propriété TProgressBar hors limites") for a maximum
    // below the minimum, and, in 16-bit mode, Exception for a value outside 0..65535.
    void SetMin(int value) { SetRange(value, max_); }
    void SetMax(int value) { SetRange(min_, value); }
    // The control gets each position at once and shows it at once too, unless it painted
    // less than kPaintGapMs ago: the paint then follows when that time is over. (Under
    // Wine the control paints every change there and then, for about 2 ms.)
    void SetPosition(int value);
    void SetStep(int value);

    void ReadProperty(const rtl::TDfmProperty& prop, TReader& reader) override;

    // The name looked up in comctl32; a seam for testing the 16-bit mode.
    static const char* InitCommonControlsExName;

    // The shortest time between two paints of the control's window; a paint asked for
    // sooner is held and done, whole, once that time is over.
    static constexpr unsigned kPaintGapMs = 50;

protected:
    HWND CreateWindowHandle(HWND parent) override;
    void InitHandle() override;

private:
    void SetRange(int min, int max);
    void SendRange();
    [[noreturn]] static void OutOfRange16();
    static LRESULT CALLBACK PacedProc(HWND, UINT, WPARAM, LPARAM);
    // False for a paint held for later.
    bool LetPaint(HWND hwnd);
    void Unhook() noexcept;

    WNDPROC controlProc_ = nullptr;  // the control's own, while ours is in front of it
    unsigned long long lastPaint_ = 0;  // GetTickCount64 of the last paint let through
    bool painted_ = false;   // lastPaint_ holds a time
    bool paintHeld_ = false;  // the paint timer is armed

    bool is32Bit_;
    int min_ = 0, max_ = 100, position_ = 0, step_ = 10;
};
