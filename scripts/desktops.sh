#!/usr/bin/env bash
# Runs the end-to-end cases on the desktops that people run rope on, each
# started here, in a server and a namespace of this run's own:
#   bare     X servers with no window manager, one for each case
#   openbox  an X server with openbox, a window manager that frames,
#            places and focuses windows
#   mutter   GNOME's compositor, headless, with the program on its Xwayland
#   kwin     KDE's compositor, virtual, with the program on its Xwayland
#   weston   the weston Wayland compositor, nested in an X server of its
#            own, with the program on its Xwayland
# On a shared desktop the cases take turns. Prints "== NAME: PASS (ctest's
# summary)" or "== NAME: FAIL" for each desktop and fails if any failed.
# Usage: scripts/desktops.sh [NAME...]; ROPE_CASES, a ctest pattern, picks
# cases.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

DESKTOPS=(bare openbox mutter kwin weston)

# Runs the cases on DISPLAY, or each in a server of its own where no
# desktop is named, into $1's log.
runCases() {
    local name="$1" jobs=1
    [ -z "${ROPE_DESKTOP:-}" ] && jobs="$(nproc)"
    ctest --test-dir "$ROOT/build" -R "${ROPE_CASES:-^e2e\.}" -j "$jobs" --output-on-failure >"$WORK/$name.log" 2>&1
}

desktop_bare() { runCases bare; }

# The root window names the window manager once it manages the screen.
windowManagerRuns() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }

desktop_openbox() {
    # Tall enough for the frame's title bar above the 1024 rows.
    XVFB_SCREEN=1600x1200x24 XVFB_LOG="$WORK/openbox-xvfb.log" startXvfb || return 1
    HOME="$WORK/home" setpriv --pdeathsig TERM openbox --sm-disable >"$WORK/openbox-wm.log" 2>&1 &
    local manager=$! status
    waitUntil windowManagerRuns || { echo "openbox did not start: $(tail -c 300 "$WORK/openbox-wm.log")"; return 1; }
    ROPE_DESKTOP=openbox runCases openbox
    status=$?
    kill "$manager"
    stopXvfb
    return $status
}

# Each Wayland desktop runs in a user, mount and network namespace of its
# own, with a /tmp, XDG_RUNTIME_DIR and HOME of its own, where its
# compositor takes :0 for its Xwayland, as it would on a user's machine,
# whatever other X servers run here: X servers listen on abstract sockets
# too, which only a network namespace keeps apart. Mutter and kwin get a
# session bus of their own too.
desktop_weston() { inNamespace weston; }
desktop_mutter() { inNamespace mutter; }
desktop_kwin() { inNamespace kwin; }

# A /tmp of the namespace's own, with this tree, when it lies below /tmp,
# bound in at its place: the new /tmp would hide it.
privateTmp() {
    local private="$WORK/tmp"
    mkdir -p "$private" && mount -t tmpfs tmpfs "$private" || return 1
    if [[ "$ROOT" == /tmp/* ]]; then
        mkdir -p "$private/${ROOT#/tmp/}" && mount --bind "$ROOT" "$private/${ROOT#/tmp/}" || return 1
    fi
    mount --move "$private" /tmp
}

inNamespace() { unshare --user --map-root-user --mount --net bash "$0" --inside "$1"; }

namespaceInside() {
    privateTmp || { echo "no /tmp of our own"; return 1; }
    export XDG_RUNTIME_DIR=/tmp/runtime HOME=/tmp/home
    mkdir -m 0700 "$XDG_RUNTIME_DIR" "$HOME"
    mkdir -m 1777 /tmp/.X11-unix
    if [ "$1" = weston ]; then
        westonSession
    else
        dbus-run-session -- bash "$0" --session "$1" 2>"$WORK/$1-bus.log"
    fi
}

# Weston's headless backend has no input seat; nested in an X server of its
# own, weston takes that server's.
westonSession() {
    XVFB_SCREEN=2560x1600x24 XVFB_LOG="$WORK/weston-xvfb.log" startXvfb || return 1
    ROPE_DESKTOP_SEAT_DISPLAY="$DISPLAY" ROPE_DESKTOP_PLACES_WINDOWS=1 \
        onCompositor weston weston --backend=x11-backend.so --use-pixman --xwayland --width=2400 --height=1500 \
        --socket=wayland-rope
    local status=$?
    stopXvfb
    return $status
}

mutterSession() { ROPE_DESKTOP_PLACES_WINDOWS=1 onCompositor mutter mutter --headless --wayland --virtual-monitor 2400x1500; }

# Kwin's program file carries a capability that this namespace cannot
# grant, and exec fails: a plain copy of it runs.
kwinSession() {
    cp /usr/bin/kwin_wayland /tmp/kwin_wayland
    onCompositor kwin /tmp/kwin_wayland --virtual --xwayland --width 2400 --height 1500 --socket wayland-rope
}

# Starts the compositor $2... called $1, and runs the cases on its Xwayland.
# Weston and mutter place the program's window where they choose, and say
# so with ROPE_DESKTOP_PLACES_WINDOWS=1; kwin puts it where it asks to be.
onCompositor() {
    local name="$1" compositor status
    shift
    setpriv --pdeathsig TERM "$@" >"$WORK/$name-compositor.log" 2>&1 &
    compositor=$!
    waitUntil xwaylandAnswers || { echo "$name did not start: $(tail -c 300 "$WORK/$name-compositor.log")"; return 1; }
    DISPLAY=:0 ROPE_DESKTOP="$name" runCases "$name"
    status=$?
    kill "$compositor"
    return $status
}

# Whether Xwayland takes clients on :0. Mutter's lets in only those that
# show the key it writes into XDG_RUNTIME_DIR.
xwaylandAnswers() {
    local key
    key="$(ls "$XDG_RUNTIME_DIR"/.*-Xwaylandauth.* 2>/dev/null | head -1)"
    XAUTHORITY="$key" xdpyinfo -display :0 >/dev/null 2>&1 && export XAUTHORITY="$key"
}

case "${1:-}" in
    --inside) namespaceInside "$2"; exit ;;
    --session) "$2Session"; exit ;;
esac

ensurePackages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" openbox weston xwayland mutter kwin-wayland dbus
buildProject || exit 1
WORK="$ROOT/build/desktops"
rm -rf "$WORK"
mkdir -p "$WORK/home"
export WORK
trap stopXvfb EXIT
failed=()
[ $# -gt 0 ] || set -- "${DESKTOPS[@]}"
for name in "$@"; do
    started=$SECONDS
    "desktop_$name"
    reportRun "$name" "$WORK/$name.log" $? "in $((SECONDS - started)) s" || failed+=("$name")
done
echo "desktops: $(($# - ${#failed[@]})) of $# passed${failed[*]:+; failed: ${failed[*]}}"
[ ${#failed[@]} -eq 0 ]
