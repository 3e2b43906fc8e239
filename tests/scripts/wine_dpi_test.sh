#!/usr/bin/env bash
# rope.exe on a desktop scaled as Windows scales it, to 125 % and 150 %
# (120 and 144 dpi, Wine's LogPixels), in a Wine prefix of the case's own,
# on a screen with room for a window stretched to 150 %. At each scale,
# rope_e2e's case dpi_scaling holds the window's client area at 1280 x
# 1024, its first picture and the picture after a pull of ball 2 to the
# bytes of those at 96 dpi, and the status on Escape at 0. Windows
# stretches the window of a program that does not declare itself
# DPI-aware, and so does Wine 10; Wine 8 never scales, whatever LogPixels
# says, and the case skips under any Wine before 10.
# Usage: wine_dpi_test.sh PATH-TO-ROPE.EXE FOLDER DRIVER, the folder made
# anew for the prefix and the pictures, and kept only if the case fails,
# and DRIVER a rope_e2e built for this machine.
set -uo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"

ROPE="$1"
WORK="$2"
DRIVER="${3:-}"
WINE=/usr/lib/wine/wine64
export WINEPREFIX="$WORK/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="

fail() {
    echo "FAIL wine.dpi_scaling: $*; the pictures and the prefix are kept in $WORK"
    exit 1
}

skip() {
    echo "SKIP wine.dpi_scaling: $*"
    exit 77
}

# The prefix, 0.8 GB under Wine 10, goes with a case that passed.
cleanup() {
    /usr/lib/wine/wineserver -k 2>/dev/null
    stopXvfb
    [ "${PASSED:-}" = 1 ] && rm -rf "$WORK"
}

# rope.exe started at $1 dpi, judged by rope_e2e on this script's X
# server, which it takes as a desktop's, against the pictures at 96 dpi.
atDpi() {
    local dpi=$1
    $WINE reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 &&
        /usr/lib/wine/wineserver -w || fail "LogPixels could not be set to $dpi"
    echo "at $dpi dpi:"
    ROPE_DESKTOP=xvfb ROPE_RUNNER=$WINE ROPE_WINDOW_CLASS=rope.exe ROPE_WINDOW_INSTANCE=rope.exe WAIT_SECONDS=120 \
        ROPE_SAME_PICTURES="$WORK" ROPE_E2E_FAILURES="$WORK/e2e-failures-$dpi" "$DRIVER" dpi_scaling "$ROPE" ||
        fail "at $dpi dpi, as rope_e2e says above"
    /usr/lib/wine/wineserver -w
}

version="$($WINE --version 2>/dev/null)"
major="${version#wine-}"
major="${major%%.*}"
[ "${major:-0}" -ge 10 ] 2>/dev/null || skip "${version:-this Wine}, before Wine 10, does not scale an unaware program's window"
[ -x "$DRIVER" ] || skip "no rope_e2e of this machine's named (ROPE_E2E_DRIVER)"
trap cleanup EXIT
rm -rf "$WORK" && mkdir -p "$WORK" || fail "no folder $WORK"
XVFB_SCREEN=2560x1600x24 startXvfb || fail "no X server"
$WINE wineboot --init >/dev/null 2>&1 && /usr/lib/wine/wineserver -w || fail "no Wine prefix"
for dpi in 96 120 144; do atDpi "$dpi"; done
PASSED=1
echo "PASS wine.dpi_scaling, under $version"
