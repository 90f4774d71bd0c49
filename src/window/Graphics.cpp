/*
 * Turns colour and font properties into values that drawing code can hand to GDI. Names are looked
 * up in fixed tables, and one that is not listed is refused. A font creates its GDI object on
 * demand and keeps it until Changed is called, so code that sets a font field directly must call
 * Changed itself.
 */
#include "Graphics.h"

#include <map>

COLORREF ColorToRGB(TColor color) {
    // The low byte of a system colour is its index: 0x8000000F asks for index 15. The lookup
    // happens at each call, so it gives the colour in force at that moment.
    return (color & kSystemColor) != 0 ? ::GetSysColor(static_cast<int>(color & 0xFF)) : static_cast<COLORREF>(color);
}

TColor ReadColor(const rtl::TDfmProperty& prop) {
    static const std::map<std::string, TColor> names = {
        {"clBtnFace", clBtnFace}, {"clWindowText", clWindowText}, {"clWindow", kSystemColor | COLOR_WINDOW},
        {"clBlack", RGB(0, 0, 0)}, {"clWhite", RGB(255, 255, 255)}};
    if (prop.value.kind == rtl::TDfmValue::Kind::Integer) return static_cast<TColor>(TReader::ReadInteger(prop));
    const auto it = names.find(TReader::ReadIdent(prop));
    if (it == names.end()) TReader::BadValue(prop);
    return it->second;
}

bool TFont::ReadProperty(const std::string& name, const rtl::TDfmProperty& prop) {
    if (name == "Charset") {
        static const std::map<std::string, int> charsets = {
            {"DEFAULT_CHARSET", DEFAULT_CHARSET}, {"ANSI_CHARSET", ANSI_CHARSET}, {"SYMBOL_CHARSET", SYMBOL_CHARSET}};
        const auto it = charsets.find(TReader::ReadIdent(prop));
        if (it == charsets.end()) TReader::BadValue(prop);
        Charset = it->second;
    } else if (name == "Color") {
        Color = ReadColor(prop);
    } else if (name == "Height") {
        Height = TReader::ReadInteger(prop);
    } else if (name == "Name") {
        Name = TReader::ReadString(prop);
    } else if (name == "Style") {
        static const std::map<std::string, unsigned> styles = {
            {"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline}, {"fsStrikeOut", fsStrikeOut}};
        // The set replaces the old style as a whole: bold with underline gives 1 | 4 = 5, and an
        // empty set gives 0.
        unsigned style = 0;
        for (const auto& item : TReader::ReadSet(prop)) {
            const auto it = styles.find(item);
            if (it == styles.end()) TReader::BadValue(prop);
            style |= it->second;
        }
        Style = style;
    } else {
        // Returns before Changed, so an unknown name leaves the cached font alone.
        return false;
    }
    Changed();
    return true;
}

// The handle is good only until the next Changed, so callers should ask again and not store it.
HFONT TFont::Handle() {
    if (!handle_) {
        handle_.Reset(::CreateFontA(Height, 0, 0, 0, (Style & fsBold) ? FW_BOLD : FW_NORMAL, (Style & fsItalic) != 0,
                                    (Style & fsUnderline) != 0, (Style & fsStrikeOut) != 0,
                                    static_cast<BYTE>(Charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                    DEFAULT_QUALITY, DEFAULT_PITCH, Name.c_str()));
    }
    return static_cast<HFONT>(handle_.Get());
}

int TFont::LineHeight() {
    HDC dc = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, Handle());
    SIZE size{};
    ::GetTextExtentPoint32A(dc, "0", 1, &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    return size.cy;
}
