#!/usr/bin/env bash
# Benchmarks the test updater under Wine (download speed against native curl, peak memory,
# answer time of its window, start of a second updater) and writes bench/RESULTS.md.
#
#   bash bench/run.sh [build folder]     (default build/mingw, the mingw preset's own)
#
# Figures only: it asserts nothing. It takes the game server's port 47811 while it runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh
build=${1:-build/mingw}
if [ "$build" = build/mingw ]; then
    cmake --preset mingw >/dev/null
    cmake --build --preset mingw
else
    cmake --preset mingw -B "$build" >/dev/null
    cmake --build "$build" -j8
fi
build=$(cd "$build" && pwd)

# The data and the game folder live beside the builds, never in the sources.
work="$root/build/bench/bench-run"
mkdir -p "$work"

. scripts/wine-session.sh
wine_session "$build"

python3 bench/bench.py "$build" "$work" "$root/bench/RESULTS.md"
