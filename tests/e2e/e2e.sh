#!/usr/bin/env bash
# End-to-end cases: the built program driven by real pointer and key events,
# judged from shots of its window. Usage: e2e.sh CASE PATH-TO-ROPE
# By default each case runs in an X server of its own, with no window
# manager: Xvfb, or the server that X_SERVER names (scripts/lib.sh). On a
# desktop that scripts/desktops.sh has started, ROPE_DESKTOP names it and
# DISPLAY is its X server; ROPE_DESKTOP_PLACES_WINDOWS=1 says
# that it places new windows where it chooses, as Wayland desktops do,
# ROPE_DESKTOP_SIZES_WINDOWS=1 that it gives them a size of its own, as
# tiling desktops and small screens do, and ROPE_DESKTOP_SEAT_DISPLAY names
# the X server whose pointer and keyboard a nested compositor takes as its
# own, and ROPE_DESKTOP_LAUNCHER the command through which a kiosk, or ssh,
# starts the program, with the program and its arguments after it.
# A program of another system runs through ROPE_RUNNER, in the process that
# the case starts, as Wine runs a Windows program: ROPE_WINDOW_CLASS and
# ROPE_WINDOW_INSTANCE are then the names its window carries,
# ROPE_WINDOW_FRAME_PROGRAM a program of that system that prints "X Y", the
# place of a window's client area within the frame that the system draws
# around it, whose corner the program places, ROPE_WINDOW_RESIZE_PROGRAM
# a program of that system that gives the client area of the window with
# the title $1 the size $2 x $3, as that system resizes a window, and
# ROPE_EXPECTED_STDERR a file of what that system writes on the program's
# stderr by itself. The runner that starts the program writes its own
# messages, as Wine's, into the file that ROPE_RUNNER_LOG names for it, not
# on the program's stderr; a case that fails prints them.
# Every place in the window is derived from the window's real size.
set -uo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"

CASE="$1"
ROPE="$2"
WORK="$(mktemp -d)"
ROPE_RUNNER_LOG="$WORK/runner.log"
TITLE="leftmouse=drag red balls, right mouse= rotate rope, a/A=up/down, x/X=right/left, z/Z=zoom,esc=quit"
ROPE_PID=""
ROPE_CLASS="$(sed 's/[.]/\\./g' <<<"${ROPE_WINDOW_CLASS:-org.ropedevelopers.rope}")"
OTHER_PID=""
WATCHER=""
# The program's window, its client area's top-left corner on the screen,
# and its size.
WINDOW_ID=""
WINDOW_X=0
WINDOW_Y=0
WINDOW_W=0
WINDOW_H=0

# The balls' x in the straight rope: (P[k] + 4 P[k+1] + P[k+2]) / 6.
BALL=(-36.6667 -21.6667 -10 0 10 21.6667)

fail() {
    echo "FAIL $CASE: $*"
    [ -s "$ROPE_RUNNER_LOG" ] && { echo "the runner said:"; tail -c 6000 "$ROPE_RUNNER_LOG"; }
    exit 1
}

# On a desktop that the cases share, the next case starts only once this
# one's program, or the kiosk that started it, has ended and its window has
# gone, and with no button held by a case that failed in a drag.
cleanup() {
    kill "$WATCHER" 2>/dev/null && wait "$WATCHER"
    [ -n "${ROPE_DESKTOP:-}" ] && input mouseup 1 2>/dev/null
    [ -n "$ROPE_PID" ] && kill "$ROPE_PID" 2>/dev/null && { wait "$ROPE_PID"; waitUntil windowGone; }
    # The runner's filter, if any, has ended once its lock on the log is free.
    [ ! -e "$ROPE_RUNNER_LOG" ] || flock -s -w "$WAIT_SECONDS" "$ROPE_RUNNER_LOG" true ||
        echo "the runner's log was still held $WAIT_SECONDS s after the program ended: a process that it started holds its stderr"
    [ -z "$OTHER_PID" ] || kill "$OTHER_PID" 2>/dev/null
    stopXvfb
    rm -rf "$WORK"
}
trap cleanup EXIT

# Every wait ends on something that the program shows only once it has
# handled the events sent before; the deadline only says when to give up on
# it, with room for an emulated processor on two busy cores.
WAIT_SECONDS="${WAIT_SECONDS:-90}"

# No case is held to a time as a whole, since under emulation on busy cores
# the sum of its waits has no bound. What has no deadline of its own is a
# single command, as a shot or an xdotool call, that hangs: every poll of a
# wait writes a new count into HEARTBEAT, and a case whose count stays the
# same for a wait's deadline and a minute more gives up, saying so.
HEARTBEAT="$WORK/heartbeat"
echo start >"$HEARTBEAT"
mkfifo "$WORK/tick"
# The watcher looks every 5 s, timed by its own read of a pipe that nobody
# writes to: no other process's clock, nor a file's time, which a faked
# clock does not move alike, and no child to outlive the case. It proves
# nothing and only decides when to give up; it ends with the case.
watchForStalls() {
    local limit=$((WAIT_SECONDS + 60)) idle=0 beat last="" tick
    exec {tick}<>"$WORK/tick"
    while ! read -r -t 5 -u "$tick"; do
        hasEnded $$ && return
        read -r beat <"$HEARTBEAT" || beat=""
        [ "$beat" = "$last" ] && idle=$((idle + 5)) || { idle=0; last="$beat"; }
        [ $idle -gt $limit ] || continue
        echo "FAIL $CASE: stuck, no wait polled for $idle s"
        kill -TERM $$
        pkill -TERM -P $$
        return
    done
}
trap 'exit 1' TERM
watchForStalls &
WATCHER=$!

# Window pixels "x y ..." of the points "x y ..." of the plane through the
# rope's origin parallel to the screen, with the scene brought NEARER units
# closer (default 0). The scene's centre is at (W/2, H/2) and, 50 units in
# front of the eye, one unit is H / (100 tan 35 degrees) pixels. A pixel is
# named as OpenGL fills it, its row counted from the top.
spot() {
    awk -v w="$WINDOW_W" -v h="$WINDOW_H" -v nearer="${NEARER:-0}" 'BEGIN {
        a = 35 * atan2(0, -1) / 180
        unit = h / (100 * sin(a) / cos(a)) * 50 / (50 - nearer)
        for (i = 1; i < ARGC; i += 2)
            printf "%d %d ", int(w / 2 + ARGV[i] * unit), h - 1 - int(h / 2 + ARGV[i + 1] * unit)
    }' "$@"
}

# Ball $1's centre, or the point $2 units above it and $3 to its right.
ballSpot() { spot "$(awk -v x="${BALL[$1]}" -v dx="${3:-0}" 'BEGIN { print x + dx }')" "${2:-0}"; }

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

# Gone only by a search that walked the whole tree: one that died on the
# way has found nothing.
windowGone() {
    local found
    found="$(searchWindows --class "^$ROPE_CLASS\$")" && [ -z "$found" ]
}

ownWindowShown() { [ -n "$(ownWindow)" ]; }

startRope() {
    local tries=1
    launch "$@"
    while [ $tries -lt 3 ] && runnerFailedStart; do
        echo "the runner said that the start failed: $(runnerSaid); starting again"
        tries=$((tries + 1))
        launch "$@"
    done
    ownWindowShown || noWindow
    awaitPicture "the first picture"
    [ -n "${ROPE_DESKTOP_SEAT_DISPLAY:-}" ] && awaitPlacement
    wholeOnScreen
    pointer 20 20
}

# Starts the program, and waits until its window shows, it has ended, or
# the runner has said that the start failed. The program names its class
# and its process in two requests, and another client may come between them.
launch() {
    : >"$ROPE_RUNNER_LOG"
    ROPE_RUNNER_LOG="$ROPE_RUNNER_LOG" ${ROPE_DESKTOP_LAUNCHER:-} ${ROPE_RUNNER:-} "$ROPE" "$@" >"$WORK/stdout" 2>"$WORK/stderr" &
    ROPE_PID=$!
    waitUntil orEnded "$ROPE_PID" windowOrFailedStart
}

windowOrFailedStart() { ownWindowShown || runnerSaidFailed; }

# Whether the runner has said in its log, by a line that
# ROPE_RUNNER_FAILED_START (an extended regular expression) matches, that
# the start failed. Only such a start is made again, nothing else.
runnerSaidFailed() { [ -n "${ROPE_RUNNER_FAILED_START:-}" ] && grep -Eq -- "$ROPE_RUNNER_FAILED_START" "$ROPE_RUNNER_LOG"; }

# Whether the start failed by the runner's word, with no window shown; the
# program, ended or stopped here, is then gone. The runner holds a lock on
# its log until it has written all of it.
runnerFailedStart() {
    [ -n "${ROPE_RUNNER_FAILED_START:-}" ] && ! ownWindowShown || return 1
    hasEnded "$ROPE_PID" && runnerLogWritten
    runnerSaidFailed || return 1
    kill "$ROPE_PID" 2>/dev/null
    wait "$ROPE_PID"
    runnerLogWritten
}

runnerLogWritten() {
    flock -s -w "$WAIT_SECONDS" "$ROPE_RUNNER_LOG" true ||
        fail "the runner did not finish its log $ROPE_RUNNER_LOG in $WAIT_SECONDS s"
}

runnerSaid() { grep -E -- "$ROPE_RUNNER_FAILED_START" "$ROPE_RUNNER_LOG" | head -3 | paste -sd ' '; }

# A program that ended at once says how; one that runs on without a window,
# what else runs.
noWindow() {
    local how status
    if hasEnded "$ROPE_PID"; then
        wait "$ROPE_PID"
        status=$?
        runnerLogWritten
        how="the program ended with status $status before a window appeared on $DISPLAY"
        ROPE_PID=""
    else
        how="no window appeared on $DISPLAY in $WAIT_SECONDS s; running: $(startedSince | head -c 600)"
    fi
    fail "$how; on stderr: $(head -c 300 "$WORK/stderr"); X server: $(tail -c 300 "$WORK/xvfb.log" 2>/dev/null)"
}

# The processes started since the program, itself among them, but the
# case's shells and the kernel's threads: one "PID STATE COMMAND" a line.
startedSince() {
    ps -e -o pid=,stat=,comm=,args= | awk -v first="$ROPE_PID" '$1 >= first && $3 !~ /^(bash|ps|awk|head)$/ && $4 !~ /^\[/ {
        $3 = ""; print }'
}

# A window manager of X shows the window only once it has framed, placed
# and sized it, and a shot needs it shown; a desktop may size it again
# after. The window's place and size are known once they stay the same
# over a shot of the whole straight rope: a picture drawn for another size
# shows other pixels. Where the program cannot share memory with the
# server, as over ssh, a picture comes in pieces from the top down, and a
# shot may hold the top of the new picture over the rest of the old one;
# the straight rope's pixels reach down to the window's last rows.
awaitPicture() {
    waitUntil pictureSettled && return
    [ -n "$WINDOW_ID" ] || fail "$1: the program's window could not be found in $WAIT_SECONDS s"
    # Off the screen, the pixel read is another one than the case means.
    wholeOnScreen
    local wrong
    wrong="$(mismatchIn $(straightRope))"
    fail "$1: waited $WAIT_SECONDS s for the straight rope in the window, $WINDOW_W x $WINDOW_H at $WINDOW_X, $WINDOW_Y: ${wrong:-it did not keep its place and size}"
}

pictureSettled() {
    findWindow || return 1
    local before="$WINDOW_X $WINDOW_Y $WINDOW_W $WINDOW_H"
    shot && [ -z "$(mismatchIn $(straightRope))" ] || return 1
    findWindow || return 1
    [ "$WINDOW_X $WINDOW_Y $WINDOW_W $WINDOW_H" = "$before" ]
}

# A window partly off the screen gives a cropped shot, where every pixel
# read would be another one.
wholeOnScreen() {
    local screen
    read -r -a screen < <(xdotool getdisplaygeometry)
    [ "$WINDOW_X" -ge 0 ] && [ "$WINDOW_Y" -ge 0 ] && [ $((WINDOW_X + WINDOW_W)) -le "${screen[0]}" ] &&
        [ $((WINDOW_Y + WINDOW_H)) -le "${screen[1]}" ] ||
        fail "the window, $WINDOW_W x $WINDOW_H at $WINDOW_X, $WINDOW_Y, is not wholly on the ${screen[0]} x ${screen[1]} screen"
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
    findWindow || return 1
    [ -n "$SENT" ] && [ "$SENT_PLACE" = "$WINDOW_X $WINDOW_Y" ] && [ "$(pointerSeen)" = "$SENT" ] && return 0
    local x=$((WINDOW_W / 2)) y=$((WINDOW_H / 2))
    [ "${SENT%% *}" = $((WINDOW_X + x)) ] && x=$((x + 10))
    SENT="$((WINDOW_X + x)) $((WINDOW_Y + y)) $WINDOW_ID"
    SENT_PLACE="$WINDOW_X $WINDOW_Y"
    pointer $x $y
    return 1
}

# Input goes to the desktop's own X server where it has one.
input() { DISPLAY="${ROPE_DESKTOP_SEAT_DISPLAY:-$DISPLAY}" xdotool "$@"; }

drag() { DISPLAY="${ROPE_DESKTOP_SEAT_DISPLAY:-$DISPLAY}" dragThrough "$@"; }

# Where Xwayland has the pointer, as "x y window".
pointerSeen() { xdotool getmouselocation | sed 's/^x:\([0-9]*\) y:\([0-9]*\) screen:[0-9]* window:\([0-9]*\)$/\1 \2 \3/'; }

# The program's own window, by its class and, where the case started the
# program itself, by its process too; never by its title, which other
# windows may carry, as the frames that GNOME 48 draws in a client of its
# own do. A shown one: Wine makes an unmapped window of the program's class
# and process first, for the input method.
ownWindow() {
    local byProcess=()
    [ -z "${ROPE_DESKTOP_LAUNCHER:-}" ] && byProcess=(--pid "$ROPE_PID")
    searchWindows --all --onlyvisible "${byProcess[@]}" --class "^$ROPE_CLASS\$" | head -1
}

# The windows that xdotool's search finds, one id a line. The search walks
# the whole window tree and dies with an X error at a window that goes away
# during the walk, as a desktop's frames and the windows of the case before
# do; it has then found nothing, and fails here, where a search that
# finished and found nothing succeeds. A display that is not there, as a
# kiosk's once it has ended, holds no windows.
searchWindows() {
    local found
    found="$(xdotool search "$@" 2>"$WORK/search.log")"
    grep -q "^Error: Can't open display" "$WORK/search.log" && return 0
    [ -s "$WORK/search.log" ] && return 1
    [ -z "$found" ] || echo "$found"
}

# Sets WINDOW_ID and the window's place and size. Only ever inside a wait,
# since a search can die on the way (above).
findWindow() {
    local info
    WINDOW_ID="$(ownWindow)"
    # xwininfo without a window waits for one to be clicked.
    [ -n "$WINDOW_ID" ] && info="$(xwininfo -id "$WINDOW_ID" 2>/dev/null)" || return 1
    WINDOW_X="$(sed -n 's/^  Absolute upper-left X: *//p' <<<"$info")"
    WINDOW_Y="$(sed -n 's/^  Absolute upper-left Y: *//p' <<<"$info")"
    WINDOW_W="$(sed -n 's/^  Width: *//p' <<<"$info")"
    WINDOW_H="$(sed -n 's/^  Height: *//p' <<<"$info")"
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
    cmp -s "$WORK/stderr" "${ROPE_EXPECTED_STDERR:-/dev/null}" ||
        fail "printed on stderr: $(head -c 300 "$WORK/stderr")${ROPE_EXPECTED_STDERR:+, not only what $ROPE_EXPECTED_STDERR holds}"
    return 0
}

# A shot of the window alone: rootless Xwayland has no root window to shoot.
shot() { /usr/bin/import -window "$WINDOW_ID" -depth 8 "rgb:$WORK/${1:-screen}.rgb" 2>/dev/null; }

# Prints "r g b" of window pixel (x, y) in the last shot called $3 (default: screen).
pixelOf() {
    od -An -tu1 -v -j $((($2 * WINDOW_W + $1) * 3)) -N3 "$WORK/${3:-screen}.rgb"
}

classify() {
    local r=$1 g=$2 b=$3
    if [ "$r" -ge 250 ] && [ "$g" -ge 250 ] && [ "$b" -ge 250 ]; then echo white
    elif [ "$r" -ge 40 ] && [ $((2 * g)) -lt "$r" ] && [ $((2 * b)) -lt "$r" ]; then echo red
    elif [ "$r" -ge 80 ] && [ "$g" -ge 80 ] && [ $((2 * b)) -lt "$r" ] && [ $((2 * b)) -lt "$g" ]; then echo yellow
    else echo other; fi
}

# Whether pixel (x, y) of the last shot is of the colour family. A family
# with a ~, as red~, may be seen at the pixel or at one of its eight
# neighbours: in a small window a ball or the rope is a few pixels wide,
# and one pixel can show its highlight or its shaded rim.
seenAt() {
    local dx dy
    if [[ "$1" == *~ ]]; then
        for dy in 0 -1 1; do
            for dx in 0 -1 1; do seenAt "${1%\~}" $(($2 + dx)) $(($3 + dy)) && return 0; done
        done
        return 1
    fi
    [ "$(classify $(pixelOf "$2" "$3"))" = "$1" ]
}

# Takes a shot and tells whether pixel (x, y) is of the colour family.
isColour() { shot && seenAt "$@"; }

# The rope can hide a ball's centre where the picture is seen at a slant:
# red within half a unit of the point (x, y) of the rope's plane will do.
isRedNear() {
    shot || return 1
    local points i
    points=($(spot $(awk -v x="$1" -v y="$2" 'BEGIN {
        for (dy = -0.55; dy < 0.6; dy += 0.55) for (dx = -0.55; dx < 0.6; dx += 0.55) print x + dx, y + dy }')))
    for ((i = 0; i < ${#points[@]}; i += 2)); do seenAt red "${points[i]}" "${points[i + 1]}" && return 0; done
    return 1
}

# Usage: expectColours COLOUR X Y [COLOUR X Y...], X and Y window pixels,
# each COLOUR a family that classify names, with or without a ~.
expectColours() {
    shot
    local wrong
    wrong="$(mismatchIn "$@")"
    [ -z "$wrong" ] || fail "$wrong in the $WINDOW_W x $WINDOW_H window"
}

# The first of the COLOUR X Y... that the last shot does not show, and what
# it shows there; nothing when it shows them all.
mismatchIn() {
    while [ $# -gt 0 ]; do
        seenAt "$1" "$2" "$3" ||
            { echo "($2, $3): expected $1, saw $(classify $(pixelOf "$2" "$3")) ($(pixelOf "$2" "$3"))"; return; }
        shift 3
    done
}

sameShots() { cmp -s "$WORK/$1.rgb" "$WORK/$2.rgb"; }

screenChangedFrom() { shot && ! sameShots screen "$1"; }

screenIs() { shot && sameShots screen "$1"; }

# Keys go to the window under the pointer, or with a window manager to the
# window it focuses, which is the new one.
keys() { pointer 20 20 && input key --delay 20 "$@"; }

# What the program asks for is checked everywhere; what it gets, only where
# the desktop honours the request. A window manager's frame then has its
# top-left corner at the screen's. A program whose own system frames its
# window asks for the frame's corner at the screen's: its system asks the
# X server for the client area where that frame puts it, and for nothing
# to move it, as Wine does, with no size, which the case sees got.
case_window() {
    startRope
    local info hints place frame
    read -r -a frame < <(ownFrame)
    info="$(xwininfo -id "$WINDOW_ID")" || fail "the window went away"
    expectNamed
    hints="$(xprop -id "$WINDOW_ID" WM_NORMAL_HINTS)"
    if [ ${#frame[@]} -eq 0 ]; then
        grep -q "user specified location: 0, 0$" <<<"$hints" || fail "the window did not ask for 0,0: $hints"
        grep -q "specified size: 1280 by 1024$" <<<"$hints" || fail "the window did not ask for 1280 x 1024: $hints"
    else
        grep -q "program specified location: ${frame[0]}, ${frame[1]}$" <<<"$hints" && grep -q "gravity: Static$" <<<"$hints" ||
            fail "the window did not ask for its frame at 0,0: $hints"
    fi
    if [ "${ROPE_DESKTOP_SIZES_WINDOWS:-0}" != 1 ]; then
        grep -q "Width: 1280$" <<<"$info" || fail "width is not 1280"
        grep -q "Height: 1024$" <<<"$info" || fail "height is not 1024"
    fi
    if [ "${ROPE_DESKTOP_PLACES_WINDOWS:-0}" != 1 ]; then
        if [ ${#frame[@]} -gt 0 ]; then
            [ "$WINDOW_X $WINDOW_Y" = "${frame[*]}" ] ||
                fail "the client area is at $WINDOW_X, $WINDOW_Y, not ${frame[0]}, ${frame[1]}"
        else
            place="$(xwininfo -id "$(topLevelOf "$WINDOW_ID")")"
            grep -q "Absolute upper-left X:  0$" <<<"$place" || fail "window not at x 0"
            grep -q "Absolute upper-left Y:  0$" <<<"$place" || fail "window not at y 0"
        fi
    fi
    expectSilent
}

# The title, and the names that the desktop ties the window to its entry
# and its process by: the class that the desktop entry names, and the
# program's process where the case started it itself.
expectNamed() {
    local entryClass
    entryClass="$(sed -n 's/^StartupWMClass=//p' "$ROOT/data/org.ropedevelopers.rope.desktop")"
    [ "$(xprop -id "$WINDOW_ID" WM_NAME)" = "WM_NAME(STRING) = \"$TITLE\"" ] ||
        fail "the title is not the help text: $(xprop -id "$WINDOW_ID" WM_NAME)"
    local instance="${ROPE_WINDOW_INSTANCE:-rope}" class="${ROPE_WINDOW_CLASS:-$entryClass}"
    [ "$(xprop -id "$WINDOW_ID" WM_CLASS)" = "WM_CLASS(STRING) = \"$instance\", \"$class\"" ] ||
        fail "the class is not $instance, $class: $(xprop -id "$WINDOW_ID" WM_CLASS)"
    [ -n "${ROPE_DESKTOP_LAUNCHER:-}" ] ||
        [ "$(xprop -id "$WINDOW_ID" _NET_WM_PID)" = "_NET_WM_PID(CARDINAL) = $ROPE_PID" ] ||
        fail "the window does not name process $ROPE_PID: $(xprop -id "$WINDOW_ID" _NET_WM_PID)"
}

# Where the program's own system puts the client area within its frame,
# "X Y", or nothing where the desktop frames the window alone.
ownFrame() {
    [ -z "${ROPE_WINDOW_FRAME_PROGRAM:-}" ] || ${ROPE_RUNNER:-} "$ROPE_WINDOW_FRAME_PROGRAM" | tr -d '\r'
}

# Another window with the program's title, made first: the case must still
# find and judge the program's own.
case_same_title() {
    xmessage -title "$TITLE" -geometry +1400+0 "the same title" >/dev/null 2>&1 &
    OTHER_PID=$!
    waitUntil otherWindowShown || fail "the other window did not appear in $WAIT_SECONDS s"
    startRope
    expectNamed
    expectStraightRope
    expectSilent
}

otherWindowShown() { [ -n "$(searchWindows --class '^Xmessage$')" ]; }

# The straight rope through the centre: the balls, the rope between them,
# the background beyond either end, above and below it, and in the corners.
# The rope is probed at samples 10, 52 and 99, where it faces the viewer,
# a little below the centre line, clear of the highlights, which a rope a
# few pixels thick shows on it.
straightRope() {
    echo red~ $(ballSpot 0) red~ $(ballSpot 1) red~ $(ballSpot 2) red~ $(ballSpot 3) red~ $(ballSpot 4) \
        red~ $(ballSpot 5) yellow~ $(spot -30.18 -0.2) yellow~ $(spot -5.24 -0.2) yellow~ $(spot 17.75 -0.2) \
        white $(spot 28 0) white $(spot -39.7 0) white $(spot 0 7.7) white $(spot 0 -7.4) \
        white 5 5 white $((WINDOW_W - 10)) $((WINDOW_H - 9))
}

expectStraightRope() { expectColours $(straightRope); }

case_first_picture() {
    startRope
    expectStraightRope
    expectSilent
}

case_zoom_and_pan() {
    startRope
    shot start
    keys z z z z z z z z z z
    # Ten units nearer, ball 5 reaches (22.85, 0) only at the tenth press.
    waitForColour red $(NEARER=10 spot 22.85 0) "z did not bring the scene ten units closer"
    expectColours red $(NEARER=10 ballSpot 2) yellow $(ballSpot 2)
    keys Z Z Z Z Z Z Z Z Z Z
    waitForScreen start "Z did not take the scene back"
    keys x x x x x
    # (5.8, 0) joins ball 3 only at the fifth unit to the right.
    waitForColour red $(spot 5.8 0) "x did not move the scene five units right"
    expectColours red $(spot 5 0) yellow $(spot 0 0)
    keys X X X X X a a a a a
    # (0, 5.8) joins ball 3 only at the fifth unit up.
    waitForColour red $(spot 0 5.8) "a did not move the scene five units up"
    expectColours red $(spot 0 5) white $(spot 0 0)
    keys A A A A A
    waitForScreen start "the view did not come back"
    expectSilent
}

# Ball 2 pulled 7.66 units up, in steps that close in on the pointer.
case_pull() {
    startRope
    pullBall 2 5 0.8 2.2 3.6 4.9 6.3 7.3 7.6 7.66
    expectColours red $(ballSpot 2 7.66) white $(ballSpot 2) white $(spot 0 14.5)
    expectSilent
}

# Pulls ball $1 straight up, through the heights $3..., proving each
# motion taken through ball $2, which the pull does not move.
pullBall() {
    local ball=$1 probe=$2 points=() height
    shift 2
    for height in 0 "$@"; do points+=($(ballSpot "$ball" "$height")); done
    pull "$probe" "${points[@]}"
}

case_press_beside_balls() {
    startRope
    shot start
    local k
    for k in 0 1 2 3 4 5; do
        drag 1 $(ballSpot "$k" -1.64) $(ballSpot "$k" -6 2.7) $(ballSpot "$k" -12.8 5.5)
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
# unit right: 1.03 units right of its centre, where the rope was, comes into
# it, or for ball 5, which has no rope on its right, 1.64 units right, where
# the background was; a little below the centre line, since a ball a few
# pixels wide may show its highlight there.
syncBeside() {
    if [ "$1" = 5 ]; then
        syncThroughKeys x X $(spot 23.3 -0.3) white "$2"
    else
        syncThroughKeys x X $(ballSpot "$1" 0 1.03) yellow "$2"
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
    local points i x
    pointer $(ballSpot 5)
    input mousedown 1
    points=($(spot $(awk 'BEGIN { for (x = 21.2; x >= -23.2; x -= 0.41) print x, 0 }')))
    for ((i = 0; i < ${#points[@]}; i += 2)); do
        pointer "${points[i]}" "${points[i + 1]}"
        sleep 0.01
    done
    syncBeside 0 "the long pull"
    shot frozen
    expectColours white $(ballSpot 5)
    [ "$(classify $(pixelOf $(spot -23.2 0)))" = red ] && fail "the rope followed into contact"
    for x in -2.7 4.1 10.9 17.8 21.7; do pointer $(spot "$x" 7.66); done
    pointer $(ballSpot 5)
    syncThroughPan frozen "the drag moved after it froze"
    input mouseup 1
    pullBall 0 2 0.8 2.2 2.9 3.15
    isRedNear "${BALL[0]}" 3.15 || fail "a new press did not pull again"
    expectColours white $(ballSpot 0)
    expectSilent
}

# Drags with the right button along the window's bottom row, from column
# $1 in steps of $2 to column $3: 8 pixels turn the rope a degree. The
# pointer then comes back into the window, which a small window's drag
# leaves, since the keys go to the window under it.
turnAlongBottom() {
    local row=$((WINDOW_H - 10)) x points=()
    for x in $(seq "$1" "$2" "$3"); do points+=("$x" "$row"); done
    drag 3 "${points[@]}"
    pointer 20 20
}

# The quarter turn back, in right drags that each press in the window: a
# press outside it is another window's, and the program sees no drag.
# A window narrower than the turn takes several.
turnBack() {
    local left=720 span=$(((WINDOW_W - 20) / 80 * 80))
    while [ $left -gt 0 ]; do
        [ $span -gt $left ] && span=$left
        turnAlongBottom $((10 + span)) -80 10
        left=$((left - span))
    done
}

# 90 steps of a right drag to the right turn the rope end-on: ball 0, 13.3
# units in front of the eye, faces the viewer and hides the rest.
quarterTurn() {
    turnAlongBottom 10 80 730
    # One unit up, ball 0 covers (0, 6.5) of the rope's plane.
    syncThroughKeys a A $(spot 0 6.5) white "the turn"
    # Its lit side is to the upper right.
    expectColours red $(spot 0 0) red $(spot 3.5 0) red $(spot 0 3.5) white $(spot 6.8 0) white $(spot -6.8 0) \
        white $(spot 0 6.8) white $(spot 0 -6.8)
}

case_quarter_turn() {
    startRope
    expectColours yellow $(spot 6.84 0)
    quarterTurn
    expectSilent
}

# Paints the program's window blue from outside, again at each try, since
# a desktop may have the window drawn again in between. The program is not
# told, so only a redraw of its own brings its picture back.
paintOver() {
    [ -f "$WORK/blue.png" ] || /usr/bin/convert -size "${WINDOW_W}x$WINDOW_H" xc:blue "$WORK/blue.png"
    waitUntil paintedOver || fail "could not paint over the window in $WAIT_SECONDS s"
}

# The window and every window inside it, since the picture may be drawn in
# a child that covers the window, as Wine draws with OpenGL.
paintedOver() {
    local window
    for window in $(windowAndChildren); do /usr/bin/display -window "$window" "$WORK/blue.png" 2>/dev/null; done
    shot && [ "$(pixelOf $(spot 0 0) | tr -s ' ')" = " 0 0 255" ]
}

windowAndChildren() {
    echo "$WINDOW_ID"
    xwininfo -tree -id "$WINDOW_ID" | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'
}

# Each arrow key redraws, and the redrawn picture is the one before. The
# program draws its first picture twice, the second time for the size it
# learnt at the first swap; a frame still to come would cover the paint
# and pass for the key's. Once a pan and the pan back have been drawn, the
# program has drawn every frame that it was going to.
case_arrow_keys() {
    startRope
    shot start
    syncThroughPan start "the pan back after the first picture"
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

# Resizes the window to $1 x $2, as a user or a window manager would, and
# waits until the picture is drawn for the new size.
resizeTo() {
    resizeWindow "$1" "$2"
    awaitPicture "the picture at $1 x $2"
}

# Resizes the window to $1 x $2 and waits until it has that size.
resizeWindow() {
    if [ -n "${ROPE_WINDOW_RESIZE_PROGRAM:-}" ]; then
        ${ROPE_RUNNER:-} "$ROPE_WINDOW_RESIZE_PROGRAM" "$TITLE" "$1" "$2" || fail "$ROPE_WINDOW_RESIZE_PROGRAM failed"
    else
        input windowsize "$WINDOW_ID" "$1" "$2"
    fi
    waitUntil windowSizeIs "$1" "$2" || fail "the window did not become $1 x $2 in $WAIT_SECONDS s"
}

windowSizeIs() { findWindow && [ "$WINDOW_W $WINDOW_H" = "$1 $2" ]; }

# At the size $1 x $2: the straight rope, a quarter turn and back, and ball
# $3 pulled up and back down to where it was. Balls 0 to 3 leave ball 5 and
# the rope beside it alone.
resizeAndUse() {
    local ball=$3
    startRope
    resizeTo "$1" "$2"
    expectStraightRope
    quarterTurn
    turnBack
    syncBeside 5 "the turn back at $1 x $2"
    expectStraightRope
    pullBall "$ball" 5 1 2 3
    expectColours red~ $(ballSpot "$ball" 3) white $(ballSpot "$ball")
    pull 5 $(ballSpot "$ball" 3) $(ballSpot "$ball" 2) $(ballSpot "$ball" 1) $(ballSpot "$ball" 0.3) $(ballSpot "$ball")
    expectSilent
}

case_resize_1920x1080() { resizeAndUse 1920 1080 0; }
case_resize_800x600() { resizeAndUse 800 600 1; }
case_resize_1366x700() { resizeAndUse 1366 700 2; }
case_resize_300x200() { resizeAndUse 300 200 3; }

# The window resized while a ball is held: the pull goes on toward a point
# of the new size, and the ball ends under the pointer.
case_resize_during_pull() {
    startRope
    pointer $(ballSpot 2)
    input mousedown 1
    pointer $(ballSpot 2 1)
    syncBeside 5 "the pull before the resize"
    resizeWindow 800 600
    syncBeside 5 "the resize"
    local height
    for height in 2 3 4 4.5 4.6; do
        pointer $(ballSpot 2 "$height")
        syncBeside 5 "the pull to $height units up at 800 x 600"
    done
    input mouseup 1
    expectColours red $(ballSpot 2 4.6) white $(ballSpot 2)
    expectSilent
}

# The program as its main starts it keeps the heap that a frame frees for
# the next: once the first pictures have been drawn, the next take next to
# no page faults, where a heap handed back to the kernel takes hundreds a
# picture, and blocks mapped apart, which the pans after a turn need, some
# six. Then, started again, at the largest window that the heap is kept
# for; at once, since what the program frees before, as a turn's blocks,
# keeps the heap of a program that keeps too little. The faults are those
# of the thread that draws, the process's first, as the kernel counts
# them: Mesa's other threads take faults of their own. Each picture is
# proven drawn.
# Mesa from 26 on, Debian unstable's, takes some 11 page faults a picture
# outside the heap that the program keeps: 460 in the first 40 pictures
# below, against 17,274 without keepHeap. The bound cannot tell the heap's
# apart from them there.
MESA_FAULTS_BEYOND_HEAP=26

case_kept_heap() {
    local mesa
    [ -n "${ROPE_HEAP_UNKEPT:-}" ] && skip "$ROPE_HEAP_UNKEPT"
    mesa="$(dpkg-query -W -f='${Version}' libgl1-mesa-dri 2>/dev/null)"
    [ -n "$mesa" ] && dpkg --compare-versions "$mesa" ge "$MESA_FAULTS_BEYOND_HEAP" &&
        skip "Mesa $mesa takes page faults a picture beyond the heap, which the bound would count"
    startRope
    [ "$(readlink "/proc/$ROPE_PID/exe")" = "$(readlink -f "$ROPE")" ] ||
        skip "the program runs under $(readlink "/proc/$ROPE_PID/exe"), whose own faults the count would hold"
    panAndBack 2
    turnAndBack
    panAndBack 2
    expectFewerFaults 40 "40 pans after a turn" panAndBack 20
    expectSilent
    kill "$ROPE_PID"
    wait "$ROPE_PID" 2>/dev/null
    waitUntil windowGone || fail "the first program did not go away in $WAIT_SECONDS s"
    startRope
    resizeTo 3840 2160
    panAndBack 2
    expectFewerFaults 40 "40 pans" panAndBack 20
    expectSilent
}

# Runs the command after $2; fails unless the thread that draws took fewer
# page faults in it than $1, the pictures that the command has drawn at most.
expectFewerFaults() {
    local most=$1 what=$2 before after
    shift 2
    before="$(drawingFaults)"
    "$@"
    after="$(drawingFaults)"
    [ $((after - before)) -lt "$most" ] ||
        fail "$what at $WINDOW_W x $WINDOW_H took $((after - before)) page faults, expected fewer than $most, one a picture"
    echo "$what at $WINDOW_W x $WINDOW_H took $((after - before)) page faults"
}

turnAndBack() {
    quarterTurn
    turnBack
    syncBeside 5 "the turn back"
}

# Pans right and back $1 times, each picture proven drawn: one unit right,
# ball 5 covers the background 1.64 units right of its centre.
panAndBack() {
    local n
    for ((n = 0; n < $1; n++)); do syncBeside 5 "pan $n"; done
}

# The minor page faults of the program's first thread, which draws.
drawingFaults() {
    local stat
    read -r stat <"/proc/$ROPE_PID/task/$ROPE_PID/stat" || fail "the program ended"
    stat="${stat##*) }"
    awk '{ print $8 }' <<<"$stat"
}

skip() {
    echo "SKIP $CASE: $*"
    exit 77
}

if [ -z "${ROPE_DESKTOP:-}" ]; then
    XVFB_LOG="$WORK/xvfb.log"
    # Room for the largest size that the resizing cases give the window,
    # and the kept heap's own, whatever the caller's screen.
    XVFB_SCREEN="${XVFB_SCREEN:-1920x1200x24}"
    [ "$CASE" = kept_heap ] && XVFB_SCREEN=3840x2160x24
    startXvfb || fail "no X server"
fi
"case_$CASE"
echo "PASS $CASE, in a $WINDOW_W x $WINDOW_H window at $WINDOW_X, $WINDOW_Y"
