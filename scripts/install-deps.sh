#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, only when something is missing.
set -euo pipefail

need=()
command -v i686-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-i686-posix mingw-w64-tools)
command -v cmake   >/dev/null || need+=(cmake)
command -v wine    >/dev/null || need+=(wine)
dpkg -s wine32:i386 >/dev/null 2>&1 || need+=(wine32:i386)
command -v Xvfb    >/dev/null || need+=(xvfb)
command -v xwd     >/dev/null || need+=(x11-apps)
command -v xdpyinfo >/dev/null || need+=(x11-utils)
dpkg -s imagemagick >/dev/null 2>&1 || need+=(imagemagick)
[ -f /usr/share/wine/fonts/ms_sans_serif.ttf ] || need+=(fonts-wine)
command -v osslsigncode >/dev/null || need+=(osslsigncode)
command -v openssl >/dev/null || need+=(openssl)
command -v python3 >/dev/null || need+=(python3)
command -v curl    >/dev/null || need+=(curl)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
command -v clang++ >/dev/null || need+=(clang)
dpkg -s libclang-rt-14-dev >/dev/null 2>&1 || need+=(libclang-rt-14-dev)

if [ ${#need[@]} -eq 0 ]; then exit 0; fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
