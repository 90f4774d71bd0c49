#!/bin/sh
# Makes a fresh 32-bit Wine prefix whose windows open inside a virtual desktop:
# there Wine hides and destroys top-level windows at once instead of waiting for
# a window manager, and "wine prog.exe" still returns the program's exit code.
set -eu
prefix=$1
rm -rf "$prefix"
export WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
wineboot -i >/dev/null 2>&1
# Wine's own fonts ("MS Sans Serif", Marlett for the title-bar buttons), where the prefix finds them.
if [ -d /usr/share/wine/fonts ]; then
    cp /usr/share/wine/fonts/* "$prefix/drive_c/windows/Fonts/"
fi
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x800 /f >/dev/null 2>&1
wineserver -w
touch "$prefix/.ready"
