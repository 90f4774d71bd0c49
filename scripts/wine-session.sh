# Sourced: `wine_session BUILD` runs what follows under Wine in that build's private prefix, on
# an Xvfb display of its own (tests never draw on the user's screen), with a persistent
# wineserver (without it every Windows program pays for a server start). Both end on exit.
wine_session() {
    export WINEPREFIX="$1/wineprefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
    wine_session_display=$(bash "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh" start)
    export DISPLAY=$wine_session_display
    trap wine_session_end EXIT
    wineserver -p 2>/dev/null || true  # one may run already for this prefix
    wine cmd /c exit >/dev/null 2>&1 || true
}

wine_session_end() {
    wineserver -k 2>/dev/null || true
    bash "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh" stop "$wine_session_display"
}
