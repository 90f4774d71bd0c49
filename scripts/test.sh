#!/usr/bin/env bash
# Builds everything and runs every test: the Windows tests under Wine in the build's
# private prefix, on an Xvfb display of their own, and the fuzzers for a bounded time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh
cmake --preset mingw >/dev/null
cmake --build --preset mingw

. scripts/wine-session.sh
wine_session "$root/build/mingw"

status=0
ctest --preset mingw "$@" || status=$?
exit $status
