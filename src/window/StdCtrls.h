// The status label (drawn by its form) and the push button.
#pragma once
#include "Controls.h"

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

class TLabel : public TGraphicControl {
public:
    static constexpr const char* ClassName = "TLabel";
    explicit TLabel(TComponent* owner);

    const std::string& Caption() const { return caption_; }
    // Marks the label for repainting; it shows at the parent's next paint.
    void SetCaption(const std::string& caption);

    TAlignment Alignment = taLeftJustify;
    bool AutoSize = true;
    bool ParentFont = true;
    TFont Font;

    void Paint(HDC dc) override;
    void ChangeScale(int m, int d) override;
    void ReadProperty(const rtl::TDfmProperty& prop, TReader& reader) override;

private:
    std::string caption_;
};

class TButton : public TWinControl {
public:
    static constexpr const char* ClassName = "TButton";
    explicit TButton(TComponent* owner);
    ~TButton() override;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    TNotifyEvent OnClick;
    // Raises OnClick, as a press does.
    void Click();

    void ReadProperty(const rtl::TDfmProperty& prop, TReader& reader) override;
    void Command(WORD code) override;

protected:
    HWND CreateWindowHandle(HWND parent) override;
    void InitHandle() override;

private:
    static LRESULT CALLBACK SubclassProc(HWND, UINT, WPARAM, LPARAM);
    std::string caption_;
    WNDPROC defaultProc_ = nullptr;
};
