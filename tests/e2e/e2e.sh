#!/usr/bin/env bash
# End-to-end cases: the built program driven by real pointer and key events,
# judged from shots of its window. Usage: e2e.sh CASE PATH-TO-ROPE
# By default each case runs in an X server of its own, with no window
# manager. On a desktop that scripts/desktops.sh has started, ROPE_DESKTOP
# names it and DISPLAY is its X server; ROPE_DESKTOP_PLACES_WINDOWS=1 says
# that it places new windows where it chooses, as Wayland desktops do, and
# ROPE_DESKTOP_SEAT_DISPLAY names the X server whose pointer and keyboard a
# nested compositor takes as its own.
set -uo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"

CASE="$1"
ROPE="$2"
WORK="$(mktemp -d)"
TITLE="leftmouse=drag red balls, right mouse= rotate rope, a/A=up/down, x/X=right/left, z/Z=zoom,esc=quit"
ROPE_PID=""
# The program's window, and its client area's top-left corner on the screen.
WINDOW_ID=""
WINDOW_X=0
WINDOW_Y=0

# The first frame: ball k's centre in the window, 14.625 pixels a unit.
BALL_X=(104 323 494 640 786 957)
CENTRE_Y=512

fail() {
    echo "FAIL $CASE: $*"
    exit 1
}

# On a desktop that the cases share, the next case starts only once this
# one's window has gone, and with no button held by a case that failed
# in a drag.
cleanup() {
    [ -n "${ROPE_DESKTOP:-}" ] && input mouseup 1
    [ -n "$ROPE_PID" ] && kill "$ROPE_PID" 2>/dev/null && waitUntil windowGone
    stopXvfb
    rm -rf "$WORK"
}
trap cleanup EXIT

# Every wait ends on something that the program shows only once it has
# handled the events sent before; the deadline only says when to give up on
# it, with room for an emulated processor on two busy cores.
WAIT_SECONDS=90

# Waits until pixel (x, y) shows the colour family, or fails saying what
# was waited for and what was seen.
waitForColour() {
    waitUntil isColour "$1" "$2" "$3" ||
        fail "$4: waited $WAIT_SECONDS s for $1 at ($2, $3), saw $(classify $(pixelOf "$2" "$3")) ($(pixelOf "$2" "$3"))"
}

# Waits until the screen is the shot $1, or fails saying how far it was.
waitForScreen() {
    waitUntil screenIs "$1" ||
        fail "$2: waited $WAIT_SECONDS s for the picture $1, saw one with $(cmp -l "$WORK/screen.rgb" "$WORK/$1.rgb" | wc -l) bytes changed"
}

windowGone() { ! ropeWindowShown; }

# A child that has exited stays a zombie until it is waited for.
hasEnded() { [ ! -e "/proc/$1" ] || grep -q '^[0-9]* ([^)]*) Z' "/proc/$1/stat"; }

startRope() {
    "$ROPE" "$@" >"$WORK/stdout" 2>"$WORK/stderr" &
    ROPE_PID=$!
    waitUntil ropeWindowShown ||
        fail "no window appeared on $DISPLAY in $WAIT_SECONDS s: $(head -c 300 "$WORK/stderr"); X server: $(tail -c 300 "$WORK/xvfb.log" 2>/dev/null)"
    findWindow
    waitForColour red "${BALL_X[3]}" "$CENTRE_Y" "the first picture"
    # A window manager of X shows the window only once it has framed and
    # placed it, and a shot needs it shown: its place is read after the shot.
    findWindow
    [ -n "${ROPE_DESKTOP_SEAT_DISPLAY:-}" ] && awaitPlacement
    pointer 20 20
}

# A compositor nested in an X server takes that server's pointer and
# keyboard, and its screen for its own; its Xwayland sees the pointer only
# over its windows. There the cases send their input, as a user's would
# come. Such a compositor places a window after it has shown, and its
# Xwayland learns the place later still. The place is known once Xwayland
# sees the pointer exactly where it was sent over the window, and the
# window has not moved since.
awaitPlacement() {
    # The compositor follows the pointer only once it has come into the
    # compositor's own window, which the screen's far corner lies outside of.
    input mousemove $(input getdisplaygeometry | awk '{ print $1 - 1, $2 - 1 }')
    waitUntil pointerMeetsWindow ||
        fail "Xwayland did not see the pointer over the window in $WAIT_SECONDS s: it saw $(pointerSeen) after $SENT, with the window at $WINDOW_X, $WINDOW_Y"
}

# The pointer last sent over the window, as "x y window", and the window's
# place when it was sent.
SENT=""
SENT_PLACE=""

# Each try sends the pointer to a place other than the last one's, so that
# Xwayland can be seen to have taken that very motion.
pointerMeetsWindow() {
    findWindow
    [ -n "$SENT" ] && [ "$SENT_PLACE" = "$WINDOW_X $WINDOW_Y" ] && [ "$(pointerSeen)" = "$SENT" ] && return 0
    local x=640
    [ "${SENT%% *}" = $((WINDOW_X + x)) ] && x=650
    SENT="$((WINDOW_X + x)) $((WINDOW_Y + CENTRE_Y)) $WINDOW_ID"
    SENT_PLACE="$WINDOW_X $WINDOW_Y"
    pointer $x $CENTRE_Y
    return 1
}

# Input goes to the desktop's own X server where it has one.
input() { DISPLAY="${ROPE_DESKTOP_SEAT_DISPLAY:-$DISPLAY}" xdotool "$@"; }

drag() { DISPLAY="${ROPE_DESKTOP_SEAT_DISPLAY:-$DISPLAY}" dragThrough "$@"; }

# Where Xwayland has the pointer, as "x y window".
pointerSeen() { xdotool getmouselocation | sed 's/^x:\([0-9]*\) y:\([0-9]*\) screen:[0-9]* window:\([0-9]*\)$/\1 \2 \3/'; }

findWindow() {
    local info
    WINDOW_ID="$(xdotool search --name "^leftmouse=drag" | head -1)"
    info="$(xwininfo -id "$WINDOW_ID")" || fail "the window went away"
    WINDOW_X="$(sed -n 's/^  Absolute upper-left X: *//p' <<<"$info")"
    WINDOW_Y="$(sed -n 's/^  Absolute upper-left Y: *//p' <<<"$info")"
}

# Puts the pointer at window position (x, y).
pointer() { input mousemove $((WINDOW_X + $1)) $((WINDOW_Y + $2)); }

# The window that holds window $1 among the root's children: the frame that
# a window manager puts around it, or the window itself.
topLevelOf() {
    local window="$1" tree parent
    while tree="$(xwininfo -tree -id "$window")"; do
        parent="$(sed -n 's/^  Parent window id: \(0x[0-9a-f]*\).*/\1/p' <<<"$tree")"
        grep -q "^  Parent window id: $parent (the root window)" <<<"$tree" && { echo "$window"; return; }
        window="$parent"
    done
}

expectSilent() {
    [ -s "$WORK/stdout" ] && fail "printed on stdout: $(head -c 300 "$WORK/stdout")"
    [ -s "$WORK/stderr" ] && fail "printed on stderr: $(head -c 300 "$WORK/stderr")"
    return 0
}

# A shot of the window alone: rootless Xwayland has no root window to shoot.
shot() { /usr/bin/import -window "$WINDOW_ID" -depth 8 "rgb:$WORK/${1:-screen}.rgb" 2>/dev/null; }

# Prints "r g b" of window pixel (x, y) in the last shot called $3 (default: screen).
pixelOf() {
    od -An -tu1 -v -j $((($2 * 1280 + $1) * 3)) -N3 "$WORK/${3:-screen}.rgb"
}

classify() {
    local r=$1 g=$2 b=$3
    if [ "$r" -ge 250 ] && [ "$g" -ge 250 ] && [ "$b" -ge 250 ]; then echo white
    elif [ "$r" -ge 40 ] && [ $((2 * g)) -lt "$r" ] && [ $((2 * b)) -lt "$r" ]; then echo red
    elif [ "$r" -ge 80 ] && [ "$g" -ge 80 ] && [ $((2 * b)) -lt "$r" ] && [ $((2 * b)) -lt "$g" ]; then echo yellow
    else echo other; fi
}

# Takes a shot and tells whether pixel (x, y) is of the colour family.
isColour() {
    shot || return 1
    [ "$(classify $(pixelOf "$2" "$3"))" = "$1" ]
}

# The rope can hide a ball's centre where the picture is seen at a slant.
isRedNear() {
    shot || return 1
    local dx dy
    for dy in 0 -8 8; do
        for dx in 0 -8 8; do
            [ "$(classify $(pixelOf $(($1 + dx)) $(($2 + dy))))" = red ] && return 0
        done
    done
    return 1
}

expectColours() {
    shot
    while [ $# -gt 0 ]; do
        local seen
        seen="$(classify $(pixelOf "$2" "$3"))"
        [ "$seen" = "$1" ] || fail "($2, $3): expected $1, saw $seen ($(pixelOf "$2" "$3"))"
        shift 3
    done
}

sameShots() { cmp -s "$WORK/$1.rgb" "$WORK/$2.rgb"; }

screenChangedFrom() { shot && ! sameShots screen "$1"; }

screenIs() { shot && sameShots screen "$1"; }

# Keys go to the window under the pointer, or with a window manager to the
# window it focuses, which is the new one.
keys() { pointer 20 20 && input key --delay 20 "$@"; }

# What the program asks for is checked everywhere; where the window lands,
# only where the desktop honours the request. A window manager's frame then
# has its top-left corner at the screen's.
case_window() {
    startRope
    local info hints place
    info="$(xwininfo -name "$TITLE")" || fail "no window titled exactly with the help text"
    grep -q "Width: 1280$" <<<"$info" || fail "width is not 1280"
    grep -q "Height: 1024$" <<<"$info" || fail "height is not 1024"
    hints="$(xprop -id "$WINDOW_ID" WM_NORMAL_HINTS)"
    grep -q "user specified location: 0, 0$" <<<"$hints" || fail "the window did not ask for 0,0: $hints"
    grep -q "specified size: 1280 by 1024$" <<<"$hints" || fail "the window did not ask for 1280 x 1024: $hints"
    if [ "${ROPE_DESKTOP_PLACES_WINDOWS:-0}" != 1 ]; then
        place="$(xwininfo -id "$(topLevelOf "$WINDOW_ID")")"
        grep -q "Absolute upper-left X:  0$" <<<"$place" || fail "window not at x 0"
        grep -q "Absolute upper-left Y:  0$" <<<"$place" || fail "window not at y 0"
    fi
    expectSilent
}

case_first_picture() {
    startRope
    local c=$CENTRE_Y
    expectColours red 104 $c red 323 $c red 494 $c red 640 $c red 786 $c red 957 $c \
        yellow 200 $c yellow 567 $c yellow 900 $c \
        white 1049 $c white 60 $c white 640 400 white 640 620 white 5 5 white 1270 1015
    expectSilent
}

case_zoom_and_pan() {
    startRope
    shot start
    keys z z z z z z z z z z
    # Ten units nearer, ball 2 at -10 shows 182.8 pixels left of the centre.
    # Ball 0's centre has left the screen: (12, 512) is red after 7 to 9
    # presses and shows the rope only after the tenth.
    waitForColour yellow 12 $CENTRE_Y "z did not bring the scene ten units closer"
    expectColours red 457 $CENTRE_Y yellow 494 $CENTRE_Y
    keys Z Z Z Z Z Z Z Z Z Z
    waitForScreen start "Z did not take the scene back"
    keys x x x x x
    # (725, 512) joins ball 3 only at the fifth unit to the right.
    waitForColour red 725 $CENTRE_Y "x did not move the scene five units right"
    expectColours red 713 $CENTRE_Y yellow 640 $CENTRE_Y
    keys X X X X X a a a a a
    # (640, 427) joins ball 3 only at the fifth unit up.
    waitForColour red 640 427 "a did not move the scene five units up"
    expectColours red 640 439 white 640 $CENTRE_Y
    keys A A A A A
    waitForScreen start "the view did not come back"
    expectSilent
}

case_pull() {
    startRope
    local x=${BALL_X[2]}
    pull 5 $x $CENTRE_Y $x 500 $x 480 $x 460 $x 440 $x 420 $x 405 $x 401 $x 400
    expectColours red $x 400 white $x $CENTRE_Y white 640 300
    expectSilent
}

case_press_beside_balls() {
    startRope
    shot start
    for x in "${BALL_X[@]}"; do
        drag 1 "$x" $((CENTRE_Y + 24)) $((x + 40)) 600 $((x + 80)) 700
    done
    syncThroughPan start "a press beside a ball moved the rope"
    expectSilent
}

# A key that pans and one that pans back: once the picture is back, every
# event sent before the keys has been handled.
syncThroughPan() {
    keys x
    waitUntil screenChangedFrom "$1" || fail "x did nothing in $WAIT_SECONDS s"
    keys X
    waitForScreen "$1" "$2"
}

# The same where the picture to come back to is not known: KEY pans the
# scene so that (x, y) turns red, and BACK pans it back, where (x, y) shows
# COLOUR again. The probe is chosen so that red comes to it only through the
# pan: seeing red proves that every earlier event has been handled, and
# seeing COLOUR after it proves the same of KEY. The keys go to the window
# under the pointer, which stays where it is, a held button and all.
# Usage: syncThroughKeys KEY BACK X Y COLOUR WHAT
syncThroughKeys() {
    input key "$1"
    waitForColour red "$3" "$4" "$1 after $6"
    input key "$2"
    waitForColour "$5" "$3" "$4" "$2 after $6"
}

# Ball $1, which the case has not moved, nor the rope beside it, panned one
# unit right: its centre comes 15 pixels right, where the rope was, or for
# ball 5, which has no rope on its right, 24 pixels right lie in it, where
# the background was.
syncBeside() {
    if [ "$1" = 5 ]; then
        syncThroughKeys x X $((BALL_X[5] + 24)) $CENTRE_Y white "$2"
    else
        syncThroughKeys x X $((BALL_X[$1] + 15)) $CENTRE_Y yellow "$2"
    fi
}

# Pulls a ball with the left button from the first window point through
# the others, each motion proven taken before the next is sent, through
# ball $1, which the pull does not move: an X server merges motions that it
# has not handled yet, as a compositor's Xwayland may when it falls behind,
# and since a drag step is bounded, merged motions leave the ball short.
# Usage: pull PROBE X Y X Y...
pull() {
    local probe=$1
    pointer "$2" "$3"
    input mousedown 1
    shift 3
    while [ $# -gt 0 ]; do
        pointer "$1" "$2"
        syncBeside "$probe" "the pull to ($1, $2)"
        shift 2
    done
    input mouseup 1
}

# Ball 5 pulled along the rope squeezes it until it would touch itself.
case_contact_freeze() {
    startRope
    pointer ${BALL_X[5]} $CENTRE_Y
    input mousedown 1
    local x
    for x in $(seq 950 -6 300); do
        pointer "$x" $CENTRE_Y
        sleep 0.01
    done
    syncBeside 0 "the long pull"
    shot frozen
    expectColours white ${BALL_X[5]} $CENTRE_Y
    [ "$(classify $(pixelOf 300 $CENTRE_Y))" = red ] && fail "the rope followed into contact"
    for x in 600 700 800 900 957; do pointer "$x" 400; done
    pointer 957 $CENTRE_Y
    syncThroughPan frozen "the drag moved after it froze"
    input mouseup 1
    pull 2 ${BALL_X[0]} $CENTRE_Y ${BALL_X[0]} 500 ${BALL_X[0]} 480 ${BALL_X[0]} 470 ${BALL_X[0]} 466
    isRedNear ${BALL_X[0]} 466 || fail "a new press did not pull again"
    expectColours white ${BALL_X[0]} $CENTRE_Y
    expectSilent
}

# 90 steps to the left turn the rope end-on: ball 5 faces the viewer.
case_quarter_turn() {
    startRope
    expectColours yellow 740 $CENTRE_Y
    drag 3 1100 800 1020 800 940 800 860 800 780 800 700 800 620 800 540 800 460 800 380 800
    # Turned about the vertical axis alone, the rope stays within 33 pixels
    # of the centre row; one unit up, ball 5, 28 units in front of the eye,
    # covers (640, 462).
    syncThroughKeys a A 640 462 white "the turn"
    expectColours white 740 $CENTRE_Y red 640 $CENTRE_Y red 660 $CENTRE_Y white 540 $CENTRE_Y white 640 400
    expectSilent
}

# Paints the program's window blue from outside. The program is not told,
# so only a redraw of its own brings its picture back.
paintOver() {
    [ -f "$WORK/blue.png" ] || /usr/bin/convert -size 1280x1024 xc:blue "$WORK/blue.png"
    /usr/bin/display -window "$WINDOW_ID" "$WORK/blue.png" 2>/dev/null
    waitUntil isPaintedOver || fail "could not paint over the window in $WAIT_SECONDS s"
}

isPaintedOver() { shot && [ "$(pixelOf 640 $CENTRE_Y | tr -s ' ')" = " 0 0 255" ]; }

# Each arrow key redraws, and the redrawn picture is the one before.
case_arrow_keys() {
    startRope
    shot start
    local key
    for key in Left Up Right Down; do
        paintOver
        keys "$key"
        waitForScreen start "$key did not redraw the same picture"
    done
    expectSilent
}

case_extra_arguments() {
    startRope
    shot plain
    kill "$ROPE_PID"
    wait "$ROPE_PID" 2>/dev/null
    waitUntil windowGone || fail "the first program did not go away in $WAIT_SECONDS s"
    startRope -geometry 300x200+40+40 --help -x 3 no-such-file.txt -- -z
    waitForScreen plain "extra arguments changed the picture"
    expectSilent
}

case_escape() {
    startRope
    keys Escape
    waitUntil hasEnded "$ROPE_PID" || fail "Escape did not end the program in $WAIT_SECONDS s"
    wait "$ROPE_PID"
    local status=$?
    ROPE_PID=""
    [ $status -eq 0 ] || fail "exit status $status"
    expectSilent
}

if [ -z "${ROPE_DESKTOP:-}" ]; then
    XVFB_LOG="$WORK/xvfb.log"
    startXvfb || fail "no X server"
fi
"case_$CASE"
echo "PASS $CASE"
