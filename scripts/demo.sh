#!/usr/bin/env bash
# Shows an update from start to end: builds the updater for a local server and a demo publisher,
# serves a signed new demo game on 127.0.0.1, and starts the updater under Wine in a game folder
# holding the older game. On a usable display the user presses the button; without one the run
# goes by itself on Xvfb and saves screenshots from before and after the press.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build="$root/build/demo"
certs="$build/demo-certs"
bin="$build/bin"
game="$build/game"
shots="$build/screenshots"
signed="$build/signed"

say() { printf '== %s\n' "$*"; }
fail() { printf 'demo: %s\n' "$*" >&2; exit 1; }

bash scripts/install-deps.sh

# The port is built into the updater: keep the same one from run to run while it is free.
port=$(python3 - <<'END'
import socket
for port in range(47900, 48000):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)  # as the server will bind it
    try:
        s.bind(("127.0.0.1", port))
    except OSError:
        continue
    finally:
        s.close()
    print(port)
    break
else:
    raise SystemExit("no free port in 47900-47999")
END
)

say "Demo publisher certificate ($certs)"
sh demo/make-certs.sh "$certs"
pin=$(cat "$certs/pub.pin")

say "Building in $build (updates from 127.0.0.1:$port, publisher $pin)"
cmake --preset mingw -B "$build" -DDRAVIK_BUILD_TESTS=OFF -DDRAVIK_BUILD_DEMO=ON \
    "-DDRAVIK_UPDATE_HOST=127.0.0.1:$port" "-DDRAVIK_PUBLISHER_SHA256=$pin" >/dev/null
cmake --build "$build" -j8
new_version=$(sed -n 's/^DRAVIK_DEMO_NEW_VERSION:STRING=//p' "$build/CMakeCache.txt")

say "Signing both versions of the demo game"
mkdir -p "$signed"
sign() {
    rm -f "$2"
    osslsigncode sign -h sha256 -certs "$certs/pub.crt" -key "$certs/pub.key" -ac "$certs/ca.crt" \
        -in "$1" -out "$2" >/dev/null
}
sign "$bin/DemoGameOld.exe" "$signed/dravik-old.exe"
sign "$bin/DemoGame.exe" "$signed/dravik-new.exe"

export WINEPREFIX="$build/wineprefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
# The programs are Windows-1252; a locale of another code page would garble their accents.
export LC_ALL=C.UTF-8

serve_dir=""
server_pid=""
xvfb_display=""
cleanup() {
    [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
    [ ! -d "$WINEPREFIX" ] || wineserver -k 2>/dev/null || true
    [ -z "$xvfb_display" ] || bash "$root/scripts/xvfb.sh" stop "$xvfb_display"
    [ -z "$serve_dir" ] || rm -rf "$serve_dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A usable display is one that answers; otherwise the run is unattended on a display of its own.
if [ -n "${DISPLAY:-}" ] && { xdpyinfo >/dev/null 2>&1 || xset q >/dev/null 2>&1; }; then
    attended=1
else
    attended=0
    xvfb_display=$(bash scripts/xvfb.sh start)
    export DISPLAY=$xvfb_display
fi

if [ ! -f "$WINEPREFIX/.ready" ]; then
    say "Making the Wine prefix $WINEPREFIX"
    sh cmake/make-wineprefix.sh "$WINEPREFIX"
fi
# An updater left from an interrupted run would hold the single-instance mark.
wineserver -k 2>/dev/null || true

say "Serving the new game on http://127.0.0.1:$port/dravik.exe"
serve_dir=$(mktemp -d)
cp "$signed/dravik-new.exe" "$serve_dir/dravik.exe"
python3 -m http.server --bind 127.0.0.1 --directory "$serve_dir" "$port" >"$build/server.log" 2>&1 &
server_pid=$!
python3 - "$port" "$serve_dir/dravik.exe" <<'END' || fail "the server did not answer (see $build/server.log)"
import sys, time, urllib.request
url = "http://127.0.0.1:%s/dravik.exe" % sys.argv[1]
expected = open(sys.argv[2], "rb").read()
for _ in range(100):
    try:
        if urllib.request.urlopen(url, timeout=2).read() == expected:
            sys.exit(0)
    except OSError:
        pass
    time.sleep(0.1)
sys.exit(1)
END

say "Game folder $game: the updater and the older game as dravik.exe"
rm -rf "$game"
mkdir -p "$game"
cp "$bin/Project2.exe" "$game/Project2.exe"
cp "$signed/dravik-old.exe" "$game/dravik.exe"

driver() { wine "$bin/WindowDriver.exe" "$@"; }
updater_code=""
game_title=""

if [ "$attended" -eq 1 ]; then
    say "Press the updater's button (\"Lancez le Téléchargement\"); the new game opens when it is done"
    updater_code=0
    (cd "$game" && wine Project2.exe) || updater_code=$?
    game_title=$(driver wait DravikDemoGame 10 2>/dev/null) || true
else
    say "No usable display: running on Xvfb $DISPLAY by itself"
    mkdir -p "$shots"
    rm -f "$shots"/*.png
    # The new game closes itself after a while so that the run can end.
    (cd "$game" && DRAVIK_DEMO_CLOSE_AFTER=10 exec wine Project2.exe) >"$build/updater.log" 2>&1 &
    updater_pid=$!
    driver wait TForm1 60 >/dev/null || fail "the updater's dialog did not open"
    sleep 1
    import -window root "$shots/1-updater-before-press.png"
    driver press TForm1 10 || fail "could not press the updater's button"
    game_title=$(driver wait DravikDemoGame 60) || {
        import -window root "$shots/2-no-game.png"
        fail "the new game did not open (see $shots/2-no-game.png)"
    }
    for _ in $(seq 300); do
        kill -0 "$updater_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$updater_pid" 2>/dev/null && fail "the updater did not end after starting the game"
    updater_code=0
    wait "$updater_pid" || updater_code=$?
    sleep 1
    import -window root "$shots/2-new-game-after-press.png"
    say "Screenshots:"
    ls -1 "$shots"/*.png
fi

say "Outcome"
status=0
check() {
    if eval "$2"; then printf '  ok      %s\n' "$1"; else printf '  FAILED  %s\n' "$1"; status=1; fi
}
check "the updater ended with exit code 0 (it was $updater_code)" '[ "$updater_code" = 0 ]'
check "DravikAncien.exe is the older game" 'cmp -s "$game/DravikAncien.exe" "$signed/dravik-old.exe"'
check "dravik.exe is the new game, as served" 'cmp -s "$game/dravik.exe" "$signed/dravik-new.exe"'
check "the game that opened is the new one (window \"$game_title\")" \
    '[ "$game_title" = "Dravik-Dazeze $new_version" ]'

if [ "$attended" -eq 1 ] && [ -n "$game_title" ]; then
    say "Close the game's window to end the demo"
    driver closed DravikDemoGame 0 || true
else
    driver closed DravikDemoGame 60 >/dev/null 2>&1 || true
fi
exit $status
