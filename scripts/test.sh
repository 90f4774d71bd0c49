#!/usr/bin/env bash
# Builds everything and runs every test: the Windows tests under Wine in the build's
# private prefix, on an Xvfb display of their own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh
cmake --preset mingw >/dev/null
cmake --build --preset mingw

build="$root/build/mingw"
export WINEPREFIX="$build/wineprefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='

# A display of our own, so that tests never draw on the user's screen.
display=$(bash scripts/xvfb.sh start)
export DISPLAY=$display
cleanup() {
    wineserver -k 2>/dev/null || true
    bash "$root/scripts/xvfb.sh" stop "$display"
}
trap cleanup EXIT

# A persistent wineserver: without it every test program pays for a server start.
wineserver -p
wine cmd /c exit >/dev/null 2>&1 || true

status=0
ctest --preset mingw "$@" || status=$?
exit $status
