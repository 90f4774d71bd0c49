#!/usr/bin/env bash
# fuzz.sh build            -> builds the fuzz targets natively (clang, libFuzzer, sanitizers)
# fuzz.sh run NAME [SECS]  -> runs one target from its seed corpus for a bounded time
# New inputs go to a scratch folder; the seeds in fuzz/corpus stay as they are.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/host"
cd "$root"
case "$1" in
build)
    cmake --preset host >/dev/null
    cmake --build --preset host
    ;;
run)
    name=$2
    secs=${3:-30}
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    mkdir -p "$root/build/fuzz-artifacts"
    "$build/fuzz/fuzz_$name" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$root/build/fuzz-artifacts/$name-" -print_final_stats=1 \
        "$scratch" "$root/fuzz/corpus/$name" 2>&1 | tail -15
    ;;
*)
    echo "usage: $0 build | run NAME [SECONDS]" >&2
    exit 2
    ;;
esac
