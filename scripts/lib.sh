# Helpers shared by the project's scripts; sourced. Run as
# "lib.sh --private-tmp DIR COMMAND...", it runs COMMAND with a /tmp of its
# own, inside a mount namespace that the caller has made.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# awk reads and writes numbers with the locale's decimal mark, a comma in
# many; the scripts' numbers have a point, as the programs they talk to.
awk() { LC_ALL=C command awk "$@"; }
# What the program builds with, all that scripts/run.sh installs; then the
# libraries of the tests and the benchmarks too.
PROGRAM_PACKAGES=(g++ cmake make libglut-dev libglu1-mesa-dev libgl1-mesa-dev libx11-dev)
BUILD_PACKAGES=("${PROGRAM_PACKAGES[@]}" libgtest-dev libbenchmark-dev libpng-dev libxtst-dev libxdamage-dev libxfixes-dev
    libxext-dev)
# mount, which Debian 12 does not count essential: the suite and the
# package's build run in namespaces with a /tmp of their own.
TEST_PACKAGES=(xvfb xdotool x11-utils imagemagick mount)
# The packages of the desktops that scripts/desktops.sh starts; labwc, the
# desktop of Raspberry Pi OS, is in Debian from 13 on.
desktopPackages() {
    echo openbox i3 xfwm4 weston xwayland mutter gnome-shell kwin-wayland sway cage dbus
    hasLabwc && echo labwc wlr-randr
}

hasLabwc() { apt-cache show labwc >/dev/null 2>&1; }

# What scripts/windows.sh builds, tests and packages the Windows build with;
# the end-to-end cases' driver is built for this machine, with the tests.
WINDOWS_PACKAGES=("${BUILD_PACKAGES[@]}" g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 nsis
    zip dpkg-dev googletest cmake make xvfb xdotool x11-utils imagemagick openbox faketime)

# What scripts/check.sh checks the code with, beyond the suite's own.
CHECK_PACKAGES=(clang-tidy cppcheck clang-format mesa-utils)

# What scripts/web.sh builds, packages and tests the web build with.
WEB_PACKAGES=(emscripten googletest cmake make zip faketime nodejs chromium firefox-esr xvfb x11-utils iproute2 mount)

# What scripts/package.sh builds and checks the packages with.
PACKAGING_PACKAGES=(build-essential dpkg-dev debhelper xauth lintian desktop-file-utils appstream groff-base mount)

# Installs, from Debian's archive, those of the named packages that are
# missing; after --no-install-recommends, without the packages they
# recommend. Another run's apt or dpkg on this machine is waited for.
ensurePackages() {
    local missing=() options=()
    [ "${1:-}" = --no-install-recommends ] && { options=("$1"); shift; }
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}"
    waitForLock holdingPackages -x "${AS_ROOT[@]}" apt-get "${APT_WAIT[@]}" update -qq
    DEBIAN_FRONTEND=noninteractive holdingPackages -x "${AS_ROOT[@]}" apt-get "${APT_WAIT[@]}" install -y -qq \
        "${options[@]}" "${missing[@]}" >/dev/null
}

# Installs hold this lock alone and package builds share it: a build that
# checked its build dependencies while another run's apt was replacing one
# of them found it missing.
PACKAGES_LOCK=/run/lock/rope-packages.lock

# Runs the command holding PACKAGES_LOCK, shared after -s, alone after -x.
# The command does not hold it itself, so that a daemon that an install
# starts cannot keep it.
holdingPackages() {
    local mode="$1"
    shift
    mkdir -p "${PACKAGES_LOCK%/*}" 2>/dev/null
    flock "$mode" -o "$PACKAGES_LOCK" "$@"
}

# apt-get waits for dpkg's lock when given this; apt-get update does not
# wait for the lock of its package lists, nor dpkg for its own, and
# waitForLock runs them again.
APT_WAIT=(-o DPkg::Lock::Timeout=900)

# What runs a command as root: itself for root, sudo for another user.
AS_ROOT=()
[ "$(id -u)" -eq 0 ] || AS_ROOT=(sudo)
asRoot() { "${AS_ROOT[@]}" "$@"; }

# The command that runs the rest in a mount, network, IPC and process
# namespace of its own, whose processes all end with it, and end when its
# caller does: unshare ignores SIGTERM while it waits for its child.
ISOLATED=(setpriv --pdeathsig KILL unshare --mount --net --ipc --pid --fork --kill-child --mount-proc
    --propagation private)

# The command that runs the rest in a mount and process namespace of its
# own, with the machine's network: the mounts made in it, and its
# processes, go with it, however the run ends.
OWN_MOUNTS=(setpriv --pdeathsig KILL unshare --mount --propagation private --pid --fork --kill-child --mount-proc)

# Makes a Debian system with mmdebstrap, given its arguments, there: the
# /proc, /sys and /dev that it mounts into the system are that namespace's
# alone.
makeSystem() { "${OWN_MOUNTS[@]}" mmdebstrap "$@"; }

# Runs the command again, every 2 s, while it fails on a lock that another
# process holds, for at most 15 minutes; prints its output. The pause waits
# on that process, not on the program under test.
waitForLock() {
    local deadline=$((SECONDS + 900)) output status
    while true; do
        output="$("$@" 2>&1)" && status=0 || status=$?
        [ $status -ne 0 ] && [ $SECONDS -lt $deadline ] && grep -qi "lock" <<<"$output" || break
        sleep 2
    done
    [ -z "$output" ] || echo "$output"
    return $status
}

# Configures and builds into $1 (default build/), passing further arguments to
# cmake. The project's scripts build with warnings as errors, and with the
# tests unless the arguments say otherwise: a folder that scripts/run.sh
# configured without them has them again.
buildProject() {
    local dir="${1:-$ROOT/build}"
    shift || true
    ownBuildFolders "$dir" || return 1
    cmake -S "$ROOT" -B "$dir" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DROPE_TESTS=ON "$@" >/dev/null
    cmake --build "$dir" -j "$(nproc)" -- --no-print-directory | grep -Ev '^\[ *[0-9]+%\]' || true
    [ -x "$dir/rope" ]
}

# Builds the end-to-end cases' driver alone, tests/rope_e2e in the build
# folder $1, and prints its path; what the build prints goes to stderr. The
# caller makes sure that the folder is its own: a script run as root in a
# user's clone keeps one of its own.
buildDriver() {
    local dir="$1" status
    cmake -S "$ROOT" -B "$dir" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DROPE_TESTS=ON >/dev/null || return 1
    cmake --build "$dir" -j "$(nproc)" --target rope_e2e -- --no-print-directory 2>&1 | grep -Ev '^\[ *[0-9]+%\]' >&2
    status=${PIPESTATUS[0]}
    [ "$status" -eq 0 ] || { echo "rope_e2e did not build in $dir" >&2; return 1; }
    echo "$dir/tests/rope_e2e"
}

# The name of the account with uid $1, or "uid $1".
accountName() { getent passwd "$1" | cut -d: -f1 | grep . || echo "uid $1"; }

# Fails, saying why and what to do, where root runs this through sudo in a
# clone of the user's own, or where a build folder of those named that
# exists belongs to another than the one who runs it. Root cannot write the
# user's build inside the suite's user namespace, and the user cannot
# write what root built; the scripts call sudo themselves for what needs
# root.
ownBuildFolders() {
    local me dir owner
    me="$(id -u)"
    if [ "$me" -eq 0 ] && [ "${SUDO_UID:-0}" != 0 ] && [ "$(stat -c %u "$ROOT")" = "$SUDO_UID" ]; then
        echo "run scripts/${0##*/} without sudo: this clone is $(accountName "$SUDO_UID")'s, and the scripts build" \
            "as the one who runs them, calling sudo themselves only to install what is missing" >&2
        return 1
    fi
    for dir in "$@"; do
        owner="$(stat -L -c %u "$dir" 2>/dev/null)" || continue
        [ "$owner" = "$me" ] && continue
        echo "${dir#"$ROOT"/}/ belongs to $(accountName "$owner"), not to $(accountName "$me"), who runs this," \
            "and neither can use what the other built: remove it with \"$([ "$me" -eq 0 ] || echo "sudo ")rm -rf" \
            "$dir\" and run again$([ "$owner" -eq 0 ] || echo ", or run as $(accountName "$owner")")" >&2
        return 1
    done
}

# Starts an X server of its own on a free display, sets DISPLAY and XVFB_PID,
# and adds it to XVFB_PIDS, the servers that stopXvfb stops.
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
# X_SERVER, when set, is another server and its options, in place of
# "Xvfb -screen 0 XVFB_SCREEN -nolisten tcp", and X_SERVER_HOST the host
# by which its clients reach it, as 127.0.0.1 for TCP.
startXvfb() {
    local display=10 deadline=$((SECONDS + 60)) server
    read -r -a server <<<"${X_SERVER:-Xvfb -screen 0 ${XVFB_SCREEN:-1280x1024x24} -nolisten tcp}"
    while [ $SECONDS -lt $deadline ]; do
        if displayTaken $display; then
            display=$((display + 1))
            continue
        fi
        setpriv --pdeathsig TERM "${server[0]}" ":$display" "${server[@]:1}" -noreset >"${XVFB_LOG:-/dev/null}" 2>&1 &
        XVFB_PID=$!
        XVFB_PIDS+=("$XVFB_PID")
        serverOwnsDisplay $display "$deadline" && export DISPLAY="${X_SERVER_HOST:-}:$display" && return 0
        # The number may be held where its lock file is out of sight: by a
        # server of another mount namespace, on the abstract socket of a
        # network namespace shared with it.
        display=$((display + 1))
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
        read -r pid 2>/dev/null <"/tmp/.X$1-lock" && [ "$pid" = "$XVFB_PID" ] && listensOn "$1" &&
            xdpyinfo -display ":$1" >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    return 1
}

# Whether the server XVFB_PID itself listens on the abstract socket of
# display $1, which clients try first: a server of another mount namespace
# that shares this network namespace may hold it, and would answer for ours
# in the moment before ours gives up.
listensOn() {
    local fd inodes=()
    for fd in /proc/"$XVFB_PID"/fd/*; do
        [[ "$(readlink "$fd" 2>/dev/null)" =~ ^socket:\[([0-9]+)\]$ ]] && inodes+=("${BASH_REMATCH[1]}")
    done
    awk -v path="@/tmp/.X11-unix/X$1" -v inodes="${inodes[*]}" '
        BEGIN { n = split(inodes, list, " "); for (i = 1; i <= n; i++) own[list[i]] }
        $8 == path && ($7 in own) { found = 1 }
        END { exit !found }' /proc/net/unix
}

XVFB_PIDS=()

# Polls a command until it succeeds, for at most WAIT_SECONDS (default 90).
# Each poll writes a new count into the file HEARTBEAT, when that is set: a
# watcher sees that the count changes, and needs no clock but its own.
POLLS=0
waitUntil() {
    local deadline=$((SECONDS + ${WAIT_SECONDS:-90}))
    until [ -z "${HEARTBEAT:-}" ] || echo "$BASHPID $((POLLS += 1))" >"$HEARTBEAT"; "$@"; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.05
    done
}

stopXvfb() {
    local pid
    for pid in "${XVFB_PIDS[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
    XVFB_PIDS=()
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

# Builds, with dpkg-buildpackage, the packages of Debian architecture $1
# (default: the build machine's) from a copy of the tracked sources in
# build-package-ARCH/rope/, and prints the folder that holds what it made:
# the .deb, its -dbgsym, the .buildinfo and the .changes, and for the build
# machine's own architecture the source package, .dsc and tarball, too.
# Another architecture is cross-built as Debian's own builders do, without
# the tests (scripts/cross.sh runs them under qemu). The build runs in a
# user, mount and network namespace with a /tmp of its own: its tests start
# X servers. Every date in the packages is SOURCE_DATE_EPOCH, which
# dpkg-buildpackage takes from debian/changelog.
makePackages() {
    local arch="${1:-$(dpkg --print-architecture)}" dir refusal options=(-us -uc -J)
    dir="$ROOT/build-package-$arch"
    [ "$arch" = "$(dpkg --print-architecture)" ] || options+=(-B -a "$arch" -Pcross,nocheck)
    ownBuildFolders "$dir" || return 1
    refusal="$(namespaceRefused)" && { echo "no namespace for the package's build: $refusal" >&2; return 1; }
    rm -rf "$dir"
    mkdir -p "$dir/rope"
    # The copy is the builder's own, as root's in the build's namespace.
    sourceFiles | (cd "$ROOT" && xargs -0 tar -c) | tar -x --no-same-owner -C "$dir/rope"
    (cd "$dir/rope" && MESA_SHADER_CACHE_DIR="$(shaderCache)" holdingPackages -s unshare --user --map-root-user --mount \
        --net bash "$ROOT/scripts/lib.sh" --private-tmp "$dir/tmp" dpkg-buildpackage "${options[@]}") >"$dir/build.log" 2>&1 ||
        { tail -60 "$dir/build.log" >&2; return 1; }
    echo "$dir"
}

# The sources, NUL-separated: those that git tracks, or in a copy without
# git, every file outside the build folders.
sourceFiles() {
    if git -C "$ROOT" rev-parse --git-dir >/dev/null 2>&1; then
        git -C "$ROOT" ls-files -z
    else
        (cd "$ROOT" && find . -path './build*' -prune -o -type f -printf '%P\0')
    fi
}

# A /tmp of this mount namespace's own, made at $1, with the folders that
# it would hide bound in at their places: this tree and the working folder,
# where they lie below /tmp. Each is bound with the mounts beneath it: in a
# user namespace the kernel refuses to bind a folder that holds a mount of
# another namespace's without it. The new /tmp is unbindable while they are
# bound, so that a folder that holds it does not bind it into itself.
# The mounts are made with -n: nothing reads the userspace mount table of a
# namespace that ends with the run, and util-linux 2.38, which fails to
# write it in a user namespace, exits 16 after a move that succeeded.
privateTmp() {
    local stage="$1" path kept=()
    command -v mount >/dev/null || return 1
    mkdir -p "$stage" && mount -n -t tmpfs tmpfs "$stage" && mount -n --make-unbindable "$stage" || return 1
    while read -r path; do
        [[ "$path" == /tmp/* ]] && ! insideAny "$path" "${kept[@]}" || continue
        mkdir -p "$stage/${path#/tmp/}" && mount -n --rbind "$path" "$stage/${path#/tmp/}" || return 1
        kept+=("$path")
    done < <(printf '%s\n' "$ROOT" "$PWD" | LC_ALL=C sort -u)
    mount -n --move "$stage" /tmp && mount -n --make-private /tmp
}

# Says, on stderr, why privateTmp failed and what to do.
noPrivateTmp() {
    if ! command -v mount >/dev/null; then
        echo "no /tmp of our own: there is no mount command; install it with \"sudo apt-get install mount\"" >&2
    else
        echo "no /tmp of our own: mount failed in the run's namespace, as it says above$(appArmorRestricts)" >&2
    fi
}

# Where AppArmor keeps unprivileged user namespaces from mounting, how to
# let them: in words that follow a reason.
appArmorRestricts() {
    local value
    read -r value 2>/dev/null </proc/sys/kernel/apparmor_restrict_unprivileged_userns && [ "$value" = 1 ] &&
        echo "; AppArmor restricts user namespaces (kernel.apparmor_restrict_unprivileged_userns is 1):" \
            "allow them with \"sudo sysctl -w kernel.apparmor_restrict_unprivileged_userns=0\""
}

# Prints why this run can have no user, mount and network namespace with a
# /tmp of its own, and what to do; fails, printing nothing, where it can.
# The kernel's refusal is told by the settings that cause one.
namespaceRefused() {
    local said value
    if ! command -v mount >/dev/null; then
        echo "there is no mount command, which gives the namespace its /tmp; install it with \"sudo apt-get install mount\""
        return 0
    fi
    said="$(unshare --user --map-root-user --mount --net mount -n -t tmpfs tmpfs /tmp 2>&1)" && return 1
    said="${said//$'\n'/; }"
    echo -n "the kernel refused a user namespace with mounts of its own (${said#unshare: }): "
    if read -r value 2>/dev/null </proc/sys/user/max_user_namespaces && [ "$value" = 0 ]; then
        echo "user.max_user_namespaces is 0; allow them with \"sudo sysctl -w user.max_user_namespaces=10000\""
    elif [ "$(id -u)" -ne 0 ] && read -r value 2>/dev/null </proc/sys/kernel/unprivileged_userns_clone &&
        [ "$value" = 0 ]; then
        echo "only root may make one (kernel.unprivileged_userns_clone is 0); allow them with" \
            "\"sudo sysctl -w kernel.unprivileged_userns_clone=1\""
    elif [ -n "$(appArmorRestricts)" ]; then
        appArmorRestricts | cut -c3-
    else
        echo "a chroot, or a container that forbids them, gets none: run the scripts on the machine itself," \
            "or in a virtual machine"
    fi
}

# Whether the path $1 is one of the others or lies below one.
insideAny() {
    local path="$1" other
    shift
    for other in "$@"; do [[ "$path" == "$other" || "$path" == "$other"/* ]] && return 0; done
    return 1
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

# In a mount namespace of the caller's own: a /tmp of its own below $1, and
# sub-ids for root, which unshare-based builders and runners need and this
# machine's files may lack, for this namespace only.
builderNamespace() {
    privateTmp "$1/tmp" || return 1
    echo "root:100000:65536" >"$1/subid"
    mount --bind "$1/subid" /etc/subuid && mount --bind "$1/subid" /etc/subgid
}

# Mesa's shader cache for what runs in a user namespace of the run's own,
# where it would be: Mesa, given no XDG_CACHE_HOME (which debhelper clears),
# finds it through the account of the uid that runs it, in the namespace
# root's, whose home a user cannot write, and says so on stderr. Mesa makes
# the folder itself but not those above it; one below /tmp, which the
# namespace's own hides, is in build/ instead.
shaderCache() {
    local dir="${MESA_SHADER_CACHE_DIR:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/mesa_shader_cache}"
    [[ "$dir" != /tmp/* ]] && mkdir -p "$dir" 2>/dev/null || { dir="$ROOT/build/mesa_shader_cache" && mkdir -p "$dir"; }
    echo "$dir"
}

# Runs the command in a user, mount, network and process namespace of its
# own, with a /tmp of its own made at $1 (build/tmp by default, where it is
# only a mount point): the X servers that it starts meet no other server
# or client of the machine's, and end with it, however it ends. Gives up,
# saying why and what to do, where the kernel refuses such a namespace.
inOwnNamespace() {
    local stage="${1:-$ROOT/build/tmp}" refusal
    shift
    refusal="$(namespaceRefused)" && { echo "no namespace of the run's own: $refusal" >&2; return 1; }
    MESA_SHADER_CACHE_DIR="$(shaderCache)" setpriv --pdeathsig KILL unshare --user --map-root-user --mount --net --pid \
        --fork --kill-child --mount-proc bash "$ROOT/scripts/lib.sh" --private-tmp "$stage" "$@"
}

# For a script that draws with the built program, given its arguments:
# installs what it needs, builds, and runs the script again with them in a
# namespace of the run's own (inOwnNamespace), where its X servers meet no
# other server or client of the machine's, as the suite's do, and ends
# with it. In that run it returns at once.
drawInOwnNamespace() {
    [ -n "${ROPE_OWN_NAMESPACE:-}" ] && return 0
    ensurePackages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    buildProject
    ROPE_OWN_NAMESPACE=1 inOwnNamespace "" bash "$0" "$@"
    exit
}

# Runs the test suite built in $1 in X servers of its own; further
# arguments go to ctest. The servers, and every one that a case starts,
# live in a user, mount and network namespace of the suite's own, with a
# /tmp of its own, so that no other server or client on the machine can
# meet them; where the kernel refuses such a namespace, the suite runs
# beside the machine's own servers. The suite runs in the build folder,
# named absolutely: ctest reads its files from there.
runSuite() {
    local build refusal
    build="$(cd "$1" && pwd)" || return 1
    shift
    if refusal="$(namespaceRefused)"; then
        echo "no namespace of the suite's own: $refusal; until then the suite's X servers run beside this machine's" >&2
        (cd "$build" && suiteHere "$build" "$@")
    else
        (cd "$build" && MESA_SHADER_CACHE_DIR="$(shaderCache)" unshare --user --map-root-user --mount --net \
            bash "$ROOT/scripts/lib.sh" --private-tmp "$build/tmp" bash "$ROOT/scripts/lib.sh" --suite "$build" "$@")
    fi
}

suiteHere() {
    local displays="$1/displays.json" status
    startXvfbs "$(nproc)" "$displays" || return 1
    ctest --test-dir "$1" --output-on-failure -j "$(nproc)" --resource-spec-file "$displays" "${@:2}"
    status=$?
    stopXvfb
    return $status
}

# Starts $1 X servers, at most 8, and describes them in $2 for ctest's
# resource allocation: each GoogleTest process asks for a display of its
# own, since windows of two on one server cover each other, and with one
# for each processor they run side by side. DISPLAY is the first.
startXvfbs() {
    local count=$(($1 < 8 ? $1 : 8)) ids=() first i
    for ((i = 0; i < count; i++)); do
        startXvfb || { stopXvfb; return 1; }
        first="${first:-$DISPLAY}"
        ids+=("{\"id\": \"${DISPLAY#:}\", \"slots\": 1}")
    done
    export DISPLAY="$first"
    local IFS=,
    echo "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"displays\": [${ids[*]}]}]}" >"$2"
}

# Reports the run $1, whose ctest output is in $2 and whose status is $3:
# "== NAME: PASS (ctest's summary, where it has one)" and $4, or its failures and
# "== NAME: FAIL". Returns the status.
reportRun() {
    local summary
    if [ "$3" -eq 0 ]; then
        summary="$(grep -o '[0-9]*% tests passed.*' "$2" 2>/dev/null)"
        echo "== $1: PASS${summary:+ ($summary)}${4:+ $4}"
    else
        [ -f "$2" ] && grep -E 'FAIL|Failed|\*\*\*' "$2" | head -40
        echo "== $1: FAIL"
    fi
    return "$3"
}

# Whether process $1 has ended: one that has exited stays a zombie until it
# is waited for. One read, since the process may end between two.
hasEnded() {
    local stat
    { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 0
    [[ "$stat" =~ ^[0-9]+\ \(.*\)\ Z ]]
}

# Whether the command after $1 succeeds or process $1 has ended: a wait for
# a program's window, which a program that has ended will never show.
orEnded() { "${@:2}" || hasEnded "$1"; }

# Whether the program's window is on $DISPLAY, known by its class.
ropeWindowShown() { xdotool search --class '^org\.ropedevelopers\.rope$' >/dev/null 2>&1; }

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

if [ "${BASH_SOURCE[0]}" = "$0" ] && [ "${1:-}" = --suite ]; then
    shift
    suiteHere "$@"
    exit
fi

if [ "${BASH_SOURCE[0]}" = "$0" ] && [ "${1:-}" = --private-tmp ]; then
    privateTmp "$2" || { noPrivateTmp; exit 1; }
    shift 2
    # The working folder, looked up again through the new mounts: below
    # /tmp, the old one lies under them, where a rename into it would
    # cross from one mount to another.
    cd "$PWD" || exit 1
    exec "$@"
fi
