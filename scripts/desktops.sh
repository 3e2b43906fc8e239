#!/usr/bin/env bash
# Runs the end-to-end cases on the desktops that people run rope on, each
# started here, in a server and a namespace of this run's own:
#   bare          X servers with no window manager, one for each case
#   openbox       an X server with openbox, a window manager that frames,
#                 places and focuses windows
#   i3            an X server with i3, a tiling window manager
#   xfwm4         an X server with Xfce's window manager
#   mutter        GNOME's compositor, headless, with the program on its
#                 Xwayland; mutter-small the same on a 1366 x 768 screen
#   gnome-shell   GNOME's shell, headless, with the program on its Xwayland;
#                 the shell must name rope's desktop entry as its window's
#                 application
#   kwin          KDE's compositor, virtual, with the program on its
#                 Xwayland; kwin-small the same on a 1366 x 768 screen
#   weston        the weston Wayland compositor, nested in an X server of
#                 its own, with the program on its Xwayland
#   sway          the wlroots tiling compositor, headless, with the program
#                 on its Xwayland; sway-arm64 the same with the arm64
#                 program under qemu, which scripts/cross.sh arm64 builds
#   cage          a wlroots kiosk, headless, that starts the program itself
#                 on its Xwayland, fullscreen, for each case
#   labwc         the wlroots stacking compositor of Raspberry Pi OS,
#                 headless, with the program on its Xwayland; from Debian 13
#                 on
# On a shared desktop the cases take turns. Prints "== NAME: PASS (ctest's
# summary)" or "== NAME: FAIL" for each desktop and fails if any failed.
# Usage: scripts/desktops.sh [NAME...], by default every desktop but
# sway-arm64; ROPE_CASES, a ctest pattern, picks cases, and ROPE_REPEAT
# runs each of them that many times over, until one fails, and ROPE_BUILD
# names the build to take the cases and the program from (default build/).
set -uo pipefail
source "$(dirname "$0")/lib.sh"

DESKTOPS=(bare openbox i3 xfwm4 mutter mutter-small gnome-shell kwin kwin-small weston sway cage)
hasLabwc && DESKTOPS+=(labwc)

# Runs the cases on DISPLAY, or each in a server of its own where no
# desktop is named, into $1's log, from the build ROPE_BUILD (default
# build/). The window is resized from outside only where no window manager
# would size it back, and a second window with its title is opened only
# where no desktop would place it over the program's.
runCases() {
    local name="$1" jobs=1 skip=()
    [ -z "${ROPE_DESKTOP:-}" ] && jobs="$(nproc)"
    [ -n "${ROPE_DESKTOP:-}" ] && skip=(-E '^e2e\.(resize|same_title)')
    ctest --test-dir "${ROPE_BUILD:-$ROOT/build}" -R "${ROPE_CASES:-^e2e\.}" "${skip[@]}" -j "$jobs" --verbose \
        --repeat "until-fail:${ROPE_REPEAT:-1}" >"$WORK/$name.log" 2>&1
}

# How many runs of a case passed, and the window that the desktop gave the
# program, as the first run of the first picture, or else of any case, saw it.
runsSeen() {
    local window='in a [0-9]* x [0-9]* window at -*[0-9]*, -*[0-9]*'
    echo "$(grep -c "PASS [a-z0-9_]*, $window" "$1") case runs passed," \
        "$({ grep -o "PASS first_picture, $window" "$1"; grep -o "$window" "$1"; } | head -1 | sed 's/.*in a /a /')"
}

desktop_bare() { runCases bare; }

# The root window names the window manager once it manages the screen.
windowManagerRuns() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }

# Starts an X server of screen $2 and the window manager $3... called $1
# on it, with a private HOME, and runs the cases there.
onWindowManager() {
    local name="$1" screen="$2" manager status
    shift 2
    XVFB_SCREEN="$screen" XVFB_LOG="$WORK/$name-xvfb.log" startXvfb || return 1
    # In a process namespace that ends with it, and with it whatever it
    # started: dbus-run-session, killed, leaves its bus behind, and xfwm4's
    # bus and the accessibility bus that GTK starts outlived every run.
    HOME="$WORK/home" setpriv --pdeathsig KILL unshare --user --map-root-user --mount --pid --fork --kill-child \
        --mount-proc "$@" >"$WORK/$name-wm.log" 2>&1 &
    manager=$!
    if waitUntil windowManagerRuns; then
        ROPE_DESKTOP="$name" runCases "$name"
        status=$?
    else
        echo "$name did not start: $(tail -c 300 "$WORK/$name-wm.log")"
        status=1
    fi
    # unshare ignores SIGTERM while it waits for its child.
    kill -KILL "$manager"
    stopXvfb
    return $status
}

# Tall enough for a frame's title bar above the 1024 rows.
desktop_openbox() { onWindowManager openbox 1600x1200x24 openbox --sm-disable; }
desktop_xfwm4() { onWindowManager xfwm4 1600x1200x24 dbus-run-session -- xfwm4 --compositor=off; }

# i3 tiles the window to the screen less its bar, placing and sizing it.
desktop_i3() {
    grep -v 'i3-config-wizard' /etc/i3/config >"$WORK/i3.config"
    ROPE_DESKTOP_PLACES_WINDOWS=1 ROPE_DESKTOP_SIZES_WINDOWS=1 onWindowManager i3 1600x1200x24 i3 -c "$WORK/i3.config"
}

# Each Wayland desktop runs in a user, mount and network namespace of its
# own, with a /tmp, XDG_RUNTIME_DIR and HOME of its own, where its
# compositor takes :0 for its Xwayland, as it would on a user's machine,
# whatever other X servers run here: X servers listen on abstract sockets
# too, which only a network namespace keeps apart. Mutter and kwin get a
# session bus of their own too. ROPE_SCREEN is the compositor's screen.
desktop_weston() { inNamespace weston; }
desktop_mutter() { ROPE_SCREEN=2400x1500 inNamespace mutter; }
desktop_gnome-shell() { ROPE_SCREEN=2400x1500 inNamespace gnome-shell; }
desktop_kwin() { ROPE_SCREEN=2400x1500 inNamespace kwin; }
desktop_sway() { ROPE_SCREEN=1600x1200 inNamespace sway; }
desktop_cage() { inNamespace cage; }
desktop_labwc() { ROPE_SCREEN=1600x1200 inNamespace labwc; }
# On a screen of 768 rows mutter maximises the window and kwin maximises
# it vertically.
desktop_mutter-small() { ROPE_SCREEN=1366x768 ROPE_DESKTOP_SIZES_WINDOWS=1 inNamespace mutter; }
desktop_kwin-small() { ROPE_SCREEN=1366x768 ROPE_DESKTOP_SIZES_WINDOWS=1 inNamespace kwin; }
desktop_sway-arm64() {
    [ -x "$ROOT/build-arm64/rope" ] || { echo "no build-arm64/rope: run scripts/cross.sh arm64 first"; return 1; }
    ROPE_SCREEN=1600x1200 ROPE_BUILD="$ROOT/build-arm64" ROPE_QEMU=aarch64 inNamespace sway
}

inNamespace() { unshare --user --map-root-user --mount --net bash "$0" --inside "$1"; }

namespaceInside() {
    privateTmp "$WORK/tmp" || { echo "no /tmp of our own"; return 1; }
    # Mesa keeps its shader cache below the home that the password file
    # names, which a namespace's user cannot write.
    export XDG_RUNTIME_DIR=/tmp/runtime HOME=/tmp/home XDG_CACHE_HOME=/tmp/home/.cache
    mkdir -m 0700 "$XDG_RUNTIME_DIR" "$HOME"
    mkdir -m 1777 /tmp/.X11-unix
    if [ -n "${ROPE_QEMU:-}" ]; then
        registerQemu "$ROPE_QEMU" || { echo "the kernel refused a binfmt_misc handler in a user namespace"; return 1; }
    fi
    case "$1" in
        weston) westonSession ;;
        # Sway refuses to run as root: it runs as the first user of a
        # namespace nested in this one, who owns what this one's root does.
        sway | cage | labwc) unshare --user --map-user=1000 --map-group=1000 bash "$0" --session "$1" ;;
        gnome-shell)
            dbus-run-session --config-file="$ROOT/tests/e2e/session-bus.conf" -- bash "$0" --session "$1" \
                2>"$WORK/$1-bus.log"
            ;;
        # Debian 13's accessibility registry, which the bus starts for
        # the compositor, says on its output that it runs.
        *) dbus-run-session -- bash "$0" --session "$1" 2>"$WORK/$1-bus.log" | sed -u '/^SpiRegistry daemon is running/d' ;;
    esac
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

mutterSession() {
    ROPE_DESKTOP_PLACES_WINDOWS=1 onCompositor mutter mutter --headless --wayland --virtual-monitor "$ROPE_SCREEN"
}

# The shell as a user's session has it, less what a machine without seats
# lacks: a system bus of its own, where it asks after power and the like,
# and no seats of systemd's, for which it would ask logind. It finds rope's
# desktop entry where an installed one would be, pointing to the program
# under test.
gnome-shellSession() {
    local entries="$HOME/.local/share/applications" bus="$XDG_RUNTIME_DIR/system-bus"
    [ ! -d /run/systemd ] || mount -t tmpfs tmpfs /run/systemd || return 1
    setpriv --pdeathsig TERM dbus-daemon --config-file="$ROOT/tests/e2e/session-bus.conf" --nofork \
        --address="unix:path=$bus" >"$WORK/gnome-shell-system-bus.log" 2>&1 &
    export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$bus"
    mkdir -p "$entries"
    sed "s|^Exec=rope$|Exec=$(ropeProgram)|" "$ROOT/data/org.ropedevelopers.rope.desktop" \
        >"$entries/org.ropedevelopers.rope.desktop"
    ROPE_DESKTOP_PLACES_WINDOWS=1 ROPE_DESKTOP_READY=leaveOverview ROPE_DESKTOP_CHECK=shellNamesEntry \
        onCompositor gnome-shell gnome-shell --headless --wayland --virtual-monitor "$ROPE_SCREEN"
}

# The shell starts in its overview, which takes the keyboard from every
# window; a user leaves it before using one. Once the shell says it has
# started, it is asked to leave, and the cases go on when it has.
leaveOverview() {
    waitUntil grep -q "GNOME Shell started" "$WORK/gnome-shell-compositor.log" ||
        { echo "gnome-shell did not start: $(tail -c 300 "$WORK/gnome-shell-compositor.log")"; return 1; }
    shellProperty Set org.gnome.Shell OverviewActive "<false>" >/dev/null
    waitUntil overviewLeft ||
        { echo "gnome-shell did not leave its overview: $(shellProperty Get org.gnome.Shell OverviewActive)"; return 1; }
}

overviewLeft() { [ "$(shellProperty Get org.gnome.Shell OverviewActive)" = "(<false>,)" ]; }

shellProperty() {
    gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
        --method "org.freedesktop.DBus.Properties.$1" "${@:2}" 2>&1
}

# GNOME Shell ties the program's window to its desktop entry, as its dash,
# overview and Alt+Tab show it: the shell's own account of the window's
# application is the entry, not one made up from the window alone.
shellNamesEntry() {
    local entry=org.ropedevelopers.rope.desktop pid status
    "$(ropeProgram)" >/dev/null 2>&1 &
    pid=$!
    waitUntil shellAppIs "$entry"
    status=$?
    kill "$pid" && wait "$pid"
    [ $status -eq 0 ] || { echo "== gnome-shell: the shell named ${APP_SEEN:-nothing} for the window, not $entry"; return 1; }
    echo "== gnome-shell: the shell names $entry for the window"
}

shellAppIs() {
    APP_SEEN="$(gjs "$ROOT/tests/e2e/app-of-window.js" org.ropedevelopers.rope 2>&1 | head -1)"
    [ "$APP_SEEN" = "$1" ]
}

ropeProgram() { echo "${ROPE_BUILD:-$ROOT/build}/rope"; }

# Kwin's program file carries a capability that this namespace cannot
# grant, and exec fails: a plain copy of it runs.
kwinSession() {
    cp /usr/bin/kwin_wayland /tmp/kwin_wayland
    onCompositor kwin /tmp/kwin_wayland --virtual --xwayland --width "${ROPE_SCREEN%x*}" --height "${ROPE_SCREEN#*x}" \
        --socket wayland-rope
}

# Sway tiles the window to its one headless output less its bar. Its
# Xwayland starts when the first client comes, and XTEST works there with
# no input device.
swaySession() {
    printf 'include /etc/sway/config\noutput HEADLESS-1 resolution %s\n' "$ROPE_SCREEN" >/tmp/sway.config
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS=1 WLR_RENDERER=pixman \
        ROPE_DESKTOP_PLACES_WINDOWS=1 ROPE_DESKTOP_SIZES_WINDOWS=1 onCompositor sway sway -c /tmp/sway.config
}

# Labwc, a wlroots stacking compositor, places the window where it
# chooses; its one headless output takes the screen's size from wlr-randr,
# which it starts.
labwcSession() {
    mkdir -p /tmp/labwc
    echo '<?xml version="1.0"?><labwc_config/>' >/tmp/labwc/rc.xml
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS=1 WLR_RENDERER=pixman \
        ROPE_DESKTOP_PLACES_WINDOWS=1 ROPE_DESKTOP_READY=labwcScreenSized onCompositor labwc labwc -C /tmp/labwc \
        -s "wlr-randr --output HEADLESS-1 --custom-mode $ROPE_SCREEN"
}

labwcScreenSized() {
    waitUntil screenSizeIs "$ROPE_SCREEN" || { echo "labwc's screen did not become $ROPE_SCREEN: $(screenSize)"; return 1; }
}

screenSizeIs() { [ "$(screenSize)" = "$1" ]; }

screenSize() { DISPLAY=:0 xdpyinfo 2>/dev/null | sed -n 's/^  dimensions: *\([0-9]*x[0-9]*\) pixels.*/\1/p'; }

# Cage starts the program itself, for each case, and ends when it ends: the
# cases start it through tests/e2e/cage-launch.sh.
cageSession() {
    export WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS=1 WLR_RENDERER=pixman
    DISPLAY=:0 ROPE_DESKTOP=cage ROPE_DESKTOP_LAUNCHER="$ROOT/tests/e2e/cage-launch.sh" ROPE_DESKTOP_PLACES_WINDOWS=1 \
        ROPE_DESKTOP_SIZES_WINDOWS=1 runCases cage
    local status=$?
    cp /tmp/cage.log "$WORK/cage-compositor.log" 2>/dev/null
    return $status
}

# Starts the compositor $2... called $1, and runs the cases on its Xwayland.
# Weston, mutter and sway place the program's window where they choose, and
# say so with ROPE_DESKTOP_PLACES_WINDOWS=1; kwin puts it where it asks to be.
onCompositor() {
    local name="$1" compositor status
    shift
    setpriv --pdeathsig TERM "$@" >"$WORK/$name-compositor.log" 2>&1 &
    compositor=$!
    waitUntil xwaylandAnswers || { echo "$name did not start: $(tail -c 300 "$WORK/$name-compositor.log")"; return 1; }
    if [ -n "${ROPE_DESKTOP_READY:-}" ]; then "$ROPE_DESKTOP_READY" || return 1; fi
    DISPLAY=:0 ROPE_DESKTOP="$name" runCases "$DESKTOP_NAME"
    status=$?
    if [ -n "${ROPE_DESKTOP_CHECK:-}" ]; then DISPLAY=:0 "$ROPE_DESKTOP_CHECK" || status=1; fi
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

# A build that ROPE_BUILD names is another script's, as scripts/windows.sh's,
# which has installed what its desktops need; the logs go beside it.
if [ -z "${ROPE_BUILD:-}" ]; then
    ensurePackages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" $(desktopPackages)
    buildProject || exit 1
fi
WORK="${ROPE_BUILD:-$ROOT/build}/desktops"
rm -rf "$WORK"
mkdir -p "$WORK/home"
export WORK
trap stopXvfb EXIT
failed=()
[ $# -gt 0 ] || set -- "${DESKTOPS[@]}"
for name in "$@"; do
    started=$SECONDS
    export DESKTOP_NAME="$name"
    "desktop_$name"
    status=$?
    reportRun "$name" "$WORK/$name.log" $status "in $((SECONDS - started)) s, $(runsSeen "$WORK/$name.log")" ||
        failed+=("$name")
done
echo "desktops: $(($# - ${#failed[@]})) of $# passed${failed[*]:+; failed: ${failed[*]}}"
[ ${#failed[@]} -eq 0 ]
