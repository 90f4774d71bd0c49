#!/usr/bin/env bash
# xvfb.sh start        -> starts Xvfb on a free display and prints it (":N")
# xvfb.sh stop :N      -> stops the Xvfb started on that display
set -euo pipefail
case "${1:-}" in
start)
    for n in $(seq 90 140); do
        [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
        pid=$!
        for _ in $(seq 50); do
            [ -e "/tmp/.X11-unix/X$n" ] && break
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        if kill -0 "$pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
            echo "$pid" > "/tmp/.dravik-xvfb-$n.pid"
            echo ":$n"
            exit 0
        fi
    done
    echo "no free X display" >&2
    exit 1
    ;;
stop)
    n=${2#:}
    if [ -f "/tmp/.dravik-xvfb-$n.pid" ]; then
        kill "$(cat "/tmp/.dravik-xvfb-$n.pid")" 2>/dev/null || true
        rm -f "/tmp/.dravik-xvfb-$n.pid"
    fi
    ;;
*)
    echo "usage: $0 start | stop :N" >&2
    exit 2
    ;;
esac
