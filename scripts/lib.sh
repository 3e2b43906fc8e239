# Helpers shared by the project's scripts; sourced, not run.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_PACKAGES=(g++ cmake make libglut-dev libglu1-mesa-dev libgl1-mesa-dev libgtest-dev libbenchmark-dev libpng-dev
    libxtst-dev libxdamage-dev)
TEST_PACKAGES=(xvfb xdotool x11-utils imagemagick)

# Installs, from Debian's archive, those of the named packages that are missing.
ensurePackages() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
}

# Configures and builds into $1 (default build/), passing further arguments to
# cmake. The project's scripts build with warnings as errors.
buildProject() {
    local dir="${1:-$ROOT/build}"
    shift || true
    cmake -S "$ROOT" -B "$dir" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@" >/dev/null
    cmake --build "$dir" -j "$(nproc)" -- --no-print-directory | grep -Ev '^\[ *[0-9]+%\]' || true
    [ -x "$dir/rope" ]
}

# Starts an X server of its own on a free display, sets DISPLAY and XVFB_PID.
# Its log goes to XVFB_LOG when that is set. The display number is chosen
# here, not by the server: a server that searches for a free number itself
# takes over the sockets of the numbers it tries, and costs running servers
# their clients. Two starts that choose the same number at once are told
# apart by the server's own lock file, which holds the pid of the one that
# won; the other tries the next number. No lock of ours is held, so a shell
# stopped at any moment keeps nothing that a later start waits for, and the
# server gets SIGTERM when the shell that started it ends, however it ends.
# -noreset: by default the server resets when its last client leaves, and a
# client that connects during the reset is turned away ("unable to open
# display"); the readiness probe below is such a last client, and so is each
# test process.
startXvfb() {
    local display=10 deadline=$((SECONDS + 60))
    while [ $SECONDS -lt $deadline ]; do
        if displayTaken $display; then
            display=$((display + 1))
            continue
        fi
        setpriv --pdeathsig TERM Xvfb ":$display" -screen 0 "${XVFB_SCREEN:-1280x1024x24}" -nolisten tcp -noreset \
            >"${XVFB_LOG:-/dev/null}" 2>&1 &
        XVFB_PID=$!
        serverOwnsDisplay $display "$deadline" && export DISPLAY=":$display" && return 0
    done
    stopXvfb
    echo "no X server of our own started within 60 s" >&2
    return 1
}

# Whether a live server holds the lock of display $1.
displayTaken() {
    local pid
    read -r pid 2>/dev/null <"/tmp/.X$1-lock" && kill -0 "$pid" 2>/dev/null
}

# Waits, until $2 at the latest, for the server XVFB_PID to answer on display
# $1 and hold its lock. A server that finds the lock held by another live
# one ends by itself; the one that holds it may still end first, and the
# lock is then this one's.
serverOwnsDisplay() {
    local pid
    while [ $SECONDS -lt "$2" ]; do
        kill -0 "$XVFB_PID" 2>/dev/null || return 1
        read -r pid 2>/dev/null <"/tmp/.X$1-lock" && [ "$pid" = "$XVFB_PID" ] &&
            xdpyinfo -display ":$1" >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    return 1
}

# Polls a command until it succeeds, for at most WAIT_SECONDS (default 90).
waitUntil() {
    local deadline=$((SECONDS + ${WAIT_SECONDS:-90}))
    until "$@"; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.05
    done
}

stopXvfb() {
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=""
}

# Prints, one per line, the cmake arguments for Debian's packaging flags
# with every hardening feature: _FORTIFY_SOURCE, the stack protector, relro
# and now, through CMake's None build type. Needs dpkg-dev.
debianFlags() {
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    # From the top of the sources, so that the file-prefix map that
    # dpkg-buildflags adds takes the clone's own path out of the binary.
    cd "$ROOT"
    echo "-DCMAKE_BUILD_TYPE=None"
    echo "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
    echo "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)"
}

# The cmake arguments that build for Debian architecture $1: none for the
# build machine's own, a toolchain file of cmake/toolchains/ for another.
architectureFlags() {
    [ "$1" = "$(dpkg --print-architecture)" ] || echo "-DCMAKE_TOOLCHAIN_FILE=$ROOT/cmake/toolchains/$1.cmake"
}

# Builds the Debian package of architecture $1 (default: the build
# machine's) with Debian's flags and prints its path. The same sources give
# the same bytes: every date in the package is SOURCE_DATE_EPOCH, which
# comes, when it is not set, from the newest entry of the changelog, as
# Debian's own tools take it. Needs dpkg-dev.
makePackage() {
    local arch="${1:-$(dpkg --print-architecture)}" dir flags
    dir="$ROOT/build-package-$arch"
    export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l "$ROOT/data/changelog" -STimestamp)}"
    mapfile -t flags < <(DEB_HOST_ARCH="$arch" debianFlags; architectureFlags "$arch")
    buildProject "$dir" -DROPE_TESTS=OFF "${flags[@]}" >&2 || return 1
    rm -f "$dir"/rope_*.deb
    (cd "$dir" && cpack >cpack.log 2>&1) || { cat "$dir/cpack.log" >&2; return 1; }
    ls "$dir"/rope_*_"$arch".deb
}

# The qemu-user name of the architecture's processor; none for the build
# machine's own, or for i386, which the amd64 kernel runs itself.
qemuProcessor() {
    case "$1" in
        arm64) echo aarch64 ;;
        armhf) echo arm ;;
    esac
}

# Inside a user and mount namespace of the run's own: binfmt_misc of its
# own, with the qemu handler for the processor, magic and mask as Debian's
# qemu-user-static gives them. F opens qemu now, so that it runs whatever
# the child's mounts are.
registerQemu() {
    local processor="$1" line
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc || return 1
    line="$(sed -E "s|:[^:]*:[^:]*$|:/usr/bin/qemu-$processor-static:F|" "/usr/lib/binfmt.d/qemu-$processor.conf")"
    printf '%s' "$line" >/proc/sys/fs/binfmt_misc/register
}

# Runs the test suite built in $1 in an X server of its own; further
# arguments go to ctest.
runSuite() {
    startXvfb || return 1
    ctest --test-dir "$1" --output-on-failure -j "$(nproc)" "${@:2}"
    local status=$?
    stopXvfb
    return $status
}

# Reports the run $1, whose ctest output is in $2 and whose status is $3:
# "== NAME: PASS (ctest's summary)" and $4, or its failures and
# "== NAME: FAIL". Returns the status.
reportRun() {
    if [ "$3" -eq 0 ]; then
        echo "== $1: PASS ($(grep -o '[0-9]*% tests passed.*' "$2" || true))${4:+ $4}"
    else
        [ -f "$2" ] && grep -E 'FAIL|Failed|\*\*\*' "$2" | head -40
        echo "== $1: FAIL"
    fi
    return "$3"
}

# Whether the program's window is on $DISPLAY.
ropeWindowShown() { xdotool search --name "^leftmouse=drag" >/dev/null 2>&1; }

# Starts the built program on $DISPLAY, sets ROPE_PID, and waits for its
# window and a moment more for the first picture.
launchRope() {
    "$ROOT/build/rope" &
    ROPE_PID=$!
    for _ in $(seq 200); do ropeWindowShown && break; sleep 0.05; done
    ropeWindowShown || { echo "the program's window did not appear" >&2; return 1; }
    sleep 0.5
}

# Presses mouse button $1 at the first point of the rest, moves through the
# others with one motion event each, and releases the button there. The
# points are in the window whose client area starts at WINDOW_X, WINDOW_Y
# on the screen (default 0, 0).
dragThrough() {
    local button=$1 x=$2 y=$3 left=${WINDOW_X:-0} top=${WINDOW_Y:-0}
    shift 3
    xdotool mousemove $((left + x)) $((top + y)) mousedown "$button"
    while [ $# -gt 0 ]; do
        xdotool mousemove $((left + $1)) $((top + $2))
        sleep 0.02
        shift 2
    done
    xdotool mouseup "$button"
}
