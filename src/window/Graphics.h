// Colours and fonts of the window layer; a font owns its GDI object.
#pragma once
#include <windows.h>

#include <string>

#include "Classes.h"

// A colour: an RGB value, or a system colour when kSystemColor is set.
using TColor = DWORD;
inline constexpr TColor kSystemColor = 0x80000000u;
inline constexpr TColor clBtnFace = kSystemColor | COLOR_BTNFACE;
inline constexpr TColor clWindowText = kSystemColor | COLOR_WINDOWTEXT;
COLORREF ColorToRGB(TColor color);
// Reads clXxx identifiers; throws EReadError on another.
TColor ReadColor(const rtl::TDfmProperty& prop);

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

class TFont {
public:
    int Charset = DEFAULT_CHARSET;
    TColor Color = clWindowText;
    int Height = -11;  // negative: character height in pixels
    std::string Name = "MS Sans Serif";
    unsigned Style = 0;

    // Reads "Charset", "Color", "Height", "Name" and "Style" (the part after "Font.").
    // Returns false for another name.
    bool ReadProperty(const std::string& name, const rtl::TDfmProperty& prop);
    // The GDI font for the current settings, made on first use after a change.
    HFONT Handle();
    // Pixel height of a line of this font, as drawn on the screen.
    int LineHeight();
    void Changed() { handle_.Reset(); }

private:
    TGdiOwner handle_;
};
