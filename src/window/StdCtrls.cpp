/*
 * Implements a text label and a push button. The label has no window: the form calls its Paint
 * while handling WM_PAINT. The button wraps a system button, whose clicks go to the form as
 * WM_COMMAND and come back through Command, while Enter is caught in the button's own window
 * procedure; both ways end in Click. With ParentFont set, the label draws in the form's font,
 * which the button receives when its window is made.
 */
#include "StdCtrls.h"

#include "Forms.h"

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {}

void TLabel::SetCaption(const std::string& caption) {
    // An unchanged text causes no repaint, so callers may set it as often as they like.
    if (caption == caption_) return;
    caption_ = caption;
    Invalidate();
}

void TLabel::Paint(HDC dc) {
    // The cast is unchecked: a label that uses the parent's font must sit directly on a form.
    TFont& font = ParentFont && parent_ != nullptr ? static_cast<TForm*>(parent_)->Font : Font;
    RECT r = BoundsRect();
    HGDIOBJ old = ::SelectObject(dc, font.Handle());
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ColorToRGB(font.Color));
    // Indexed by Alignment, so the order must match the values of that enumeration.
    static const UINT align[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
    // One line at the top of the box; DrawText clips what does not fit, at both ends when centred.
    ::DrawTextA(dc, caption_.c_str(), static_cast<int>(caption_.size()), &r, DT_EXPANDTABS | align[Alignment]);
    ::SelectObject(dc, old);
}

void TLabel::ChangeScale(int m, int d) {
    TGraphicControl::ChangeScale(m, d);
    // A shared font was already scaled by the form and must not be scaled again. An own font of
    // height -11 becomes -14 at a ratio of 16 to 13.
    if (!ParentFont) {
        Font.Height = ::MulDiv(Font.Height, m, d);
        Font.Changed();
    }
}

void TLabel::ReadProperty(const rtl::TDfmProperty& prop, TReader& reader) {
    if (prop.name == "Caption") {
        caption_ = TReader::ReadString(prop);
    } else if (prop.name == "Alignment") {
        const std::string v = TReader::ReadIdent(prop);
        if (v == "taLeftJustify")
            Alignment = taLeftJustify;
        else if (v == "taRightJustify")
            Alignment = taRightJustify;
        else if (v == "taCenter")
            Alignment = taCenter;
        else
            TReader::BadValue(prop);
    } else if (prop.name == "AutoSize") {
        AutoSize = TReader::ReadBoolean(prop);
    } else if (prop.name == "ParentFont") {
        ParentFont = TReader::ReadBoolean(prop);
    } else if (prop.name.rfind("Font.", 0) == 0 && Font.ReadProperty(prop.name.substr(5), prop)) {
        // Setting any font property gives the label its own font, unless a later ParentFont
        // property turns sharing on again.
        ParentFont = false;
    } else {
        TGraphicControl::ReadProperty(prop, reader);
    }
}

TButton::TButton(TComponent* owner) : TWinControl(owner) { TabStop = true; }

TButton::~TButton() {
    // Puts the system's procedure back while the window still exists, so that messages sent during
    // its destruction do not reach this object.
    if (HandleAllocated() && defaultProc_ != nullptr)
        ::SetWindowLongPtrA(Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(defaultProc_));
}

void TButton::SetCaption(const std::string& caption) {
    caption_ = caption;
    if (HandleAllocated()) ::SetWindowTextA(Handle(), caption_.c_str());
}

// Lets exceptions out; Command and SubclassProc both wrap the call in SafeCall.
void TButton::Click() {
    if (OnClick) OnClick(this);
}

void TButton::Command(WORD code) {
    if (code == BN_CLICKED) SafeCall([this] { Click(); });
}

void TButton::ReadProperty(const rtl::TDfmProperty& prop, TReader& reader) {
    if (prop.name == "Caption")
        caption_ = TReader::ReadString(prop);
    else if (prop.name == "OnClick")
        OnClick = reader.FindMethod(TReader::ReadIdent(prop));
    else
        TWinControl::ReadProperty(prop, reader);
}

HWND TButton::CreateWindowHandle(HWND parent) {
    // No control id is given, as the form identifies the button by its window handle.
    return ::CreateWindowExA(0, "BUTTON", caption_.c_str(),
                             WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | BS_PUSHBUTTON | (TabStop ? WS_TABSTOP : 0),
                             left_, top_, width_, height_, parent, nullptr, ::GetModuleHandleA(nullptr), nullptr);
}

void TButton::InitHandle() {
    // The button uses this font handle without copying it, so a later change of the form's font
    // needs a new WM_SETFONT.
    if (auto* form = dynamic_cast<TForm*>(parent_))
        ::SendMessageA(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(form->Font.Handle()), FALSE);
    // The former procedure is kept because SubclassProc forwards to it and the destructor restores
    // it.
    defaultProc_ = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TButton::SubclassProc)));
}

// Enter presses the button while it has the focus; the system button handles the space bar.
LRESULT CALLBACK TButton::SubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = static_cast<TButton*>(TWinControl::FromHandle(hwnd));
    if (msg == WM_KEYDOWN && wp == VK_RETURN) {
        SafeCall([self] { self->Click(); });
        return 0;
    }
    // The same key press also arrives as a character. For Enter and Escape (27) it is dropped, so
    // the system button never sees it.
    if (msg == WM_CHAR && (wp == '\r' || wp == 27)) return 0;
    return ::CallWindowProcA(self->defaultProc_, hwnd, msg, wp, lp);
}
