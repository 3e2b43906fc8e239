#!/usr/bin/env bash
# rope.exe on a desktop scaled as Windows scales it, to 125 % and 150 %
# (120 and 144 dpi, Wine's LogPixels), in a Wine prefix of the case's own,
# on a screen with room for a window stretched to 150 %. At each scale the
# window's client area is 1280 x 1024, its first picture holds the same
# bytes as at 96 dpi, and a left press on ball 2 takes the ball, which a
# pull then lifts, to the same picture as at 96 dpi. Windows stretches the
# window of a program that does not declare itself DPI-aware, and so does
# Wine 10; Wine 8 never scales, whatever LogPixels says, and the case skips
# under any Wine before 10.
# Usage: wine_dpi_test.sh PATH-TO-ROPE.EXE FOLDER, the folder made anew for
# the prefix and the shots, and kept only if the case fails.
set -uo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"

ROPE="$1"
WORK="$2"
WINE=/usr/lib/wine/wine64
export WINEPREFIX="$WORK/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
export WAIT_SECONDS=120
# The window's client area at every scale.
WIDTH=1280
HEIGHT=1024
# Ball 2's column, 10 units left of the centre, and the rows of the pull's
# pointer, from the ball's centre up to 7.66 units above it, where the
# case e2e.pull takes it: one unit is H / (100 tan 35 degrees) pixels.
read -r BALL_X PULL_ROWS <<<"$(awk -v w=$WIDTH -v h=$HEIGHT 'BEGIN {
    unit = h / (100 * sin(35 * atan2(0, -1) / 180) / cos(35 * atan2(0, -1) / 180))
    printf "%d", int(w / 2 - 10 * unit)
    n = split("0 0.8 2.2 3.6 4.9 6.3 7.3 7.6 7.66", heights, " ")
    for (i = 1; i <= n; i++) printf " %d", h - 1 - int(h / 2 + heights[i] * unit) }')"
read -r -a PULL_ROWS <<<"$PULL_ROWS"
ROPE_PID=""
WINDOW_ID=""

fail() {
    echo "FAIL wine.dpi_scaling: $*; the shots and the prefix are kept in $WORK"
    exit 1
}

skip() {
    echo "SKIP wine.dpi_scaling: $*"
    exit 77
}

# The prefix, 0.8 GB under Wine 10, goes with a case that passed.
cleanup() {
    [ -n "$ROPE_PID" ] && kill "$ROPE_PID" 2>/dev/null
    /usr/lib/wine/wineserver -k 2>/dev/null
    stopXvfb
    [ "${PASSED:-}" = 1 ] && rm -rf "$WORK"
}

# Sets WINDOW_ID and the window's place and size: the program's visible
# window, by its class and process, which under Wine is the client area.
findWindow() {
    local info
    WINDOW_ID="$(xdotool search --all --onlyvisible --pid "$ROPE_PID" --class '^rope\.exe$' 2>/dev/null | head -1)"
    [ -n "$WINDOW_ID" ] && info="$(xwininfo -id "$WINDOW_ID" 2>/dev/null)" || return 1
    read -r WINDOW_X WINDOW_Y WINDOW_W WINDOW_H <<<"$(awk '/Absolute upper-left X/ { x = $4 }
        /Absolute upper-left Y/ { y = $4 } /^  Width:/ { w = $2 } /^  Height:/ { h = $2 } END { print x, y, w, h }' <<<"$info")"
}

shot() { import -window "$WINDOW_ID" -depth 8 "rgb:$WORK/$1.rgb" 2>/dev/null; }

# "red", "white" or "other": pixel (x, y) of shot $3.
colourAt() {
    local r g b
    read -r r g b <<<"$(od -An -tu1 -v -j $((($2 * WINDOW_W + $1) * 3)) -N3 "$WORK/$3.rgb")"
    if [ "${r:-0}" -ge 250 ] && [ "$g" -ge 250 ] && [ "$b" -ge 250 ]; then echo white
    elif [ "${r:-0}" -ge 40 ] && [ $((2 * g)) -lt "$r" ] && [ $((2 * b)) -lt "$r" ]; then echo red
    else echo other; fi
}

# The first picture, drawn at the window's size, whatever that is: ball 3
# red at the centre, the background white a quarter from the top, and the
# same shot and the same place and size twice over.
firstPicture() {
    findWindow && shot first || return 1
    local before="$WINDOW_X $WINDOW_Y $WINDOW_W $WINDOW_H"
    [ "$(colourAt $((WINDOW_W / 2)) $((WINDOW_H / 2)) first)" = red ] &&
        [ "$(colourAt $((WINDOW_W / 2)) $((WINDOW_H / 4)) first)" = white ] || return 1
    findWindow && shot again && cmp -s "$WORK/first.rgb" "$WORK/again.rgb" &&
        [ "$WINDOW_X $WINDOW_Y $WINDOW_W $WINDOW_H" = "$before" ]
}

changedFrom() { shot now && ! cmp -s "$WORK/$1.rgb" "$WORK/now.rgb"; }

# A press on ball 2 and a pull straight up, each motion proven handled by a
# new picture before the next is sent: the ball follows only if the press
# took it.
pull() {
    local row
    xdotool mousemove $((WINDOW_X + BALL_X)) $((WINDOW_Y + PULL_ROWS[0])) mousedown 1
    cp "$WORK/first.rgb" "$WORK/before.rgb"
    for row in "${PULL_ROWS[@]:1}"; do
        xdotool mousemove $((WINDOW_X + BALL_X)) $((WINDOW_Y + row))
        waitUntil changedFrom before || { xdotool mouseup 1; return 1; }
        cp "$WORK/now.rgb" "$WORK/before.rgb"
    done
    xdotool mouseup 1
    [ "$(colourAt "$BALL_X" "${PULL_ROWS[-1]}" now)" = red ] && [ "$(colourAt "$BALL_X" "${PULL_ROWS[0]}" now)" = white ]
}

# Starts rope.exe at $1 dpi and judges its window, first picture and pull,
# against those at 96 dpi; ends it with Escape.
atDpi() {
    local dpi=$1 status
    $WINE reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 &&
        /usr/lib/wine/wineserver -w || fail "LogPixels could not be set to $dpi"
    $WINE "$ROPE" >"$WORK/stdout-$dpi" 2>"$WORK/stderr-$dpi" &
    ROPE_PID=$!
    waitUntil orEnded "$ROPE_PID" firstPicture
    hasEnded "$ROPE_PID" && fail "at $dpi dpi, rope.exe ended before its first picture"
    firstPicture || fail "at $dpi dpi, no first picture that stayed the same in $WAIT_SECONDS s"
    cp "$WORK/first.rgb" "$WORK/first-$dpi.rgb"
    [ "$WINDOW_W x $WINDOW_H" = "$WIDTH x $HEIGHT" ] ||
        fail "at $dpi dpi, expected a $WIDTH x $HEIGHT client area, saw $WINDOW_W x $WINDOW_H"
    cmp -s "$WORK/first-96.rgb" "$WORK/first-$dpi.rgb" ||
        fail "at $dpi dpi, expected the first picture at 96 dpi, saw one with $(cmp -l "$WORK/first-96.rgb" \
            "$WORK/first-$dpi.rgb" | wc -l) bytes changed"
    pull || fail "at $dpi dpi, a press on ball 2 at ($BALL_X, ${PULL_ROWS[0]}) did not pull it to row ${PULL_ROWS[-1]}"
    cp "$WORK/now.rgb" "$WORK/pulled-$dpi.rgb"
    cmp -s "$WORK/pulled-96.rgb" "$WORK/pulled-$dpi.rgb" ||
        fail "at $dpi dpi, expected the pulled picture at 96 dpi, saw one with $(cmp -l "$WORK/pulled-96.rgb" \
            "$WORK/pulled-$dpi.rgb" | wc -l) bytes changed"
    xdotool key --window "$WINDOW_ID" Escape
    wait "$ROPE_PID"
    status=$?
    ROPE_PID=""
    [ $status -eq 0 ] || fail "at $dpi dpi, rope.exe ended with status $status on Escape"
    /usr/lib/wine/wineserver -w
    echo "at $dpi dpi: a $WINDOW_W x $WINDOW_H client area, the first and the pulled picture as at 96 dpi"
}

version="$($WINE --version 2>/dev/null)"
major="${version#wine-}"
major="${major%%.*}"
[ "${major:-0}" -ge 10 ] 2>/dev/null || skip "${version:-this Wine}, before Wine 10, does not scale an unaware program's window"
trap cleanup EXIT
rm -rf "$WORK" && mkdir -p "$WORK" || fail "no folder $WORK"
XVFB_SCREEN=2560x1600x24 startXvfb || fail "no X server"
$WINE wineboot --init >/dev/null 2>&1 && /usr/lib/wine/wineserver -w || fail "no Wine prefix"
for dpi in 96 120 144; do atDpi "$dpi"; done
PASSED=1
echo "PASS wine.dpi_scaling, under $version"
