#!/usr/bin/env bash
# The README's commands as a person who has just cloned rope runs them on
# their own machine: in a fresh Debian system of each release, made by
# mmdebstrap with git, ca-certificates and sudo alone, a user who is not
# root, in the sudo group, clones the repository and runs scripts/run.sh,
# whose window must show its first picture and whose run must end with
# status 0 on Escape, then scripts/test.sh and scripts/package.sh, and
# installs the package with apt. The scripts install what they need
# themselves, through sudo, from Debian's archive. The clone is of the
# commit checked out here: what is not committed is not in it.
# Each command runs in a mount, network, IPC and process namespace of its
# own, whose processes all end with it, on a network of its own that
# slirp4netns links to the machine's, as a machine of its own: its X
# servers, run.sh's among them, meet no server or client of this machine's.
# The system is entered as the root of the mount namespace (not chroot, since
# the kernel refuses a user namespace, which the suite makes, to a chrooted
# process), by moving it onto /, which needs no mount or umount in the system:
# Debian's minimal systems have none.
# Usage: scripts/user-check.sh [--one-at-a-time] [RELEASE...], by default
# bookworm and trixie (Debian 12 and 13), side by side: on 2 cores both
# take about 155 s, against 250 s one after the other, since much of each is
# a wait on the archive, the disk and the end-to-end cases. Prints
# "== user-check RELEASE: PASS in N s", or FAIL with the end of the failing
# command's log; the logs are in build/user-check-RELEASE/.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

# The user's account, the first of a desktop's.
USER_ID=1000
USER_NAME=user
STEPS=(clone run test package install)

# slirp4netns's resolver, which asks the machine's.
RESOLVER=10.0.2.3

# Whether the network namespace has a default route: slirp4netns has
# configured it.
hasDefaultRoute() { awk '$2 == "00000000" { found = 1 } END { exit !found }' /proc/net/route; }

# Whether process $1 is in another network namespace than this shell.
ownNetwork() { [ "$(readlink "/proc/$1/ns/net" 2>/dev/null)" != "$(readlink /proc/self/ns/net)" ]; }

# In a mount namespace of its own: the system at $1 with its own /proc and
# /sys, the machine's devices, an empty /tmp, and /run as a booted system
# has it, with /run/lock open to every user; the X server's sockets where
# there are any. The system is moved onto /, and chroot into it makes it
# this process's root, which the kernel does not count as chrooted, since
# it is the namespace's root. The command after $2 runs there as the user,
# in the folder $2 of their home, from a login shell, with the user's
# environment and DISPLAY.
enter() {
    local root="$1"
    shift
    mount --make-rprivate / && mount --bind "$root" "$root" && mount -t proc proc "$root/proc" &&
        mount --rbind /dev "$root/dev" && mount -t sysfs sysfs "$root/sys" &&
        mount -t tmpfs -o mode=1777 tmpfs "$root/tmp" && mount -t tmpfs -o mode=755 tmpfs "$root/run" &&
        mkdir -m 1777 "$root/run/lock" || return 1
    if [ -d /tmp/.X11-unix ]; then
        mkdir -m 1777 "$root/tmp/.X11-unix" && mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix" || return 1
    fi
    local environment=()
    [ -n "${DISPLAY:-}" ] && environment=("DISPLAY=$DISPLAY")
    cd "$root" && mount --move . / || return 1
    exec chroot . setpriv --reuid="$USER_ID" --regid="$USER_ID" --init-groups --reset-env \
        env "${environment[@]}" bash -l -c 'cd && cd "$1" && shift && exec "$@"' - "$@"
}

# The user's command $3... in the folder $2 of their home in the system at
# $1.
asUser() { unshare --mount --propagation private bash "$0" --enter "$@"; }

# Inside the namespaces of step $2 of the work folder $1: once the network
# is there, a /tmp of its own, and the step. run.sh runs as the program
# under test of the end-to-end case of Escape, which rope_e2e, built on
# this machine, starts through this script; it finds the window by its
# class, waits for its first picture and sends Escape; its wait for the
# window lasts as long as run.sh's install and build may.
session() {
    local work="$1" step="$2" root="$1/root"
    WAIT_SECONDS=60 waitUntil hasDefaultRoute || { echo "no network: slirp4netns configured none in 60 s"; return 1; }
    privateTmp "$work/tmp" || { echo "no /tmp of the check's own"; return 1; }
    case "$step" in
        clone) asUser "$root" . bash -c 'echo "$(id -un), uid $(id -u), in $(id -Gn)" && git clone /src/rope.bundle rope' ;;
        run) ROPE_DESKTOP_LAUNCHER="bash $0 --launch $work/run.log $root rope" WAIT_SECONDS=1800 \
            ROPE_E2E_FAILURES="$work/e2e-failures" "$DRIVER" escape scripts/run.sh ;;
        test) asUser "$root" rope scripts/test.sh ;;
        package) asUser "$root" rope scripts/package.sh ;;
        install) asUser "$root" rope bash -c 'sudo apt install -y -q "./build/rope_1.0.0_$(dpkg --print-architecture).deb" &&
            [ "$(command -v rope)" = /usr/bin/rope ] && echo "installed: /usr/bin/rope"' ;;
    esac
}

# Step $2 in the system of the work folder $1, in namespaces of its own, on
# a network that slirp4netns links to the machine's; its output goes to
# $1/$2.log.
runStep() {
    local work="$1" step="$2" inside slirp status
    : >"$work/$step.log"
    "${ISOLATED[@]}" bash "$0" --session "$work" "$step" >>"$work/$step.log" 2>&1 &
    inside=$!
    WAIT_SECONDS=60 waitUntil orEnded "$inside" ownNetwork "$inside"
    if hasEnded "$inside" || ! ownNetwork "$inside"; then
        kill -KILL "$inside" 2>/dev/null
        wait "$inside"
        echo "the step's namespaces were not made" >>"$work/$step.log"
        return 1
    fi
    setpriv --pdeathsig KILL slirp4netns --configure --mtu=65520 --disable-host-loopback "$inside" tap0 \
        >"$work/$step.slirp.log" 2>&1 &
    slirp=$!
    wait "$inside"
    status=$?
    kill "$slirp" 2>/dev/null && wait "$slirp" 2>/dev/null
    return $status
}

# Adds the user to the system at $1 as a desktop's installer does: in the
# sudo group, with a home made from /etc/skel. Debian 13's minimal system
# has neither useradd nor a shadow file, and the files are written
# directly, with no password. sudo asks a desktop's user for the password
# once and remembers it in that terminal; a check has no terminal to type
# it in, and the user's rule asks for none.
addUser() {
    local root="$1" home="$1/home/$USER_NAME"
    echo "$USER_NAME:*:$USER_ID:$USER_ID:$USER_NAME:/home/$USER_NAME:/bin/bash" >>"$root/etc/passwd"
    echo "$USER_NAME:x:$USER_ID:" >>"$root/etc/group"
    awk -F: -v OFS=: -v user="$USER_NAME" '$1 == "sudo" { $4 = ($4 == "" ? user : $4 "," user) } 1' "$root/etc/group" \
        >"$root/etc/group.new" && mv "$root/etc/group.new" "$root/etc/group" || return 1
    mkdir -p "$home" && cp -rT "$root/etc/skel" "$home" && chown -R "$USER_ID:$USER_ID" "$home" && chmod 700 "$home" || return 1
    printf '%s\n' "# Set up by scripts/user-check.sh: no terminal to type the password in." \
        "$USER_NAME ALL=(ALL:ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$USER_NAME"
    chmod 440 "$root/etc/sudoers.d/$USER_NAME"
    printf '127.0.0.1\tlocalhost\n127.0.1.1\t%s\n' "$(uname -n)" >"$root/etc/hosts"
    echo "nameserver $RESOLVER" >"$root/etc/resolv.conf"
}

# The repository that the user clones, a bundle of the commit checked out
# here as the branch main: a file, which git clones for any user, where it
# refuses a repository that another user owns.
addRepository() {
    local work="$1" repository="$1/rope.git"
    mkdir -p "$work/root/src" && git init -q --bare "$repository" &&
        git -C "$ROOT" push -q "$repository" HEAD:refs/heads/main &&
        git -C "$repository" symbolic-ref HEAD refs/heads/main &&
        git -C "$repository" bundle create "$work/root/src/rope.bundle" HEAD main && rm -rf "$repository"
}

# Makes the system of release $1 and runs the steps there; prints a line
# for each, and the release's result. The system is removed once it has
# passed, and kept for a look after a failure, until the next run.
checkRelease() {
    local release="$1" work="$ROOT/build/user-check-$1" started=$SECONDS step begun
    rm -rf "$work"
    mkdir -p "$work"
    makeSystem --quiet --variant=apt --skip=cleanup/apt/lists --include=git,ca-certificates,sudo "$release" \
        "$work/root" >"$work/mmdebstrap.log" 2>&1 || { releaseFailed "$release" mmdebstrap "$work/mmdebstrap.log"; return 1; }
    { addUser "$work/root" && addRepository "$work"; } >"$work/setup.log" 2>&1 ||
        { releaseFailed "$release" setup "$work/setup.log"; return 1; }
    echo "== user-check $release: a fresh $(. "$work/root/etc/os-release" && echo "$PRETTY_NAME")" \
        "in $((SECONDS - started)) s, $(git -C "$ROOT" rev-parse --short HEAD) cloned by $USER_NAME"
    for step in "${STEPS[@]}"; do
        begun=$SECONDS
        runStep "$work" "$step" || { releaseFailed "$release" "$step" "$work/$step.log"; return 1; }
        echo "== user-check $release $step: PASS in $((SECONDS - begun)) s"
    done
    rm -rf "$work/root"
    echo "== user-check $release: PASS in $((SECONDS - started)) s"
}

releaseFailed() {
    tail -40 "$3" | sed "s/^/  [$1 $2] /"
    echo "== user-check $1: FAIL in $2 after $((SECONDS - started)) s, log in ${3#"$ROOT/"}"
}

case "${1:-}" in
    --enter) shift; enter "$@"; exit ;;
    # The launcher of the end-to-end case: run.sh's output goes to the log,
    # and the process, which the case waits for and stops, becomes run.sh
    # and then the program.
    --launch) exec >>"$2" 2>&1; shift 2; exec unshare --mount --propagation private bash "$0" --enter "$@" ;;
    --session) shift; session "$@"; exit ;;
    --release) checkRelease "$2"; exit ;;
esac

[ "$(id -u)" -eq 0 ] || { echo "user-check.sh makes systems and namespaces as root: run it with sudo" >&2; exit 2; }
sideBySide=true
[ "${1:-}" = --one-at-a-time ] && { sideBySide=false; shift; }
[ $# -gt 0 ] || set -- bookworm trixie
ensurePackages mmdebstrap slirp4netns "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
# In a build folder of its own, since root runs the check: in a user's
# clone, build/ is the user's, who could not build there after root.
DRIVER="$(buildDriver "$ROOT/build/user-check-driver")" || exit 1
export DRIVER
status=0
if $sideBySide; then
    # Each release's run ends with this one, however it ends.
    pids=()
    for release in "$@"; do
        setpriv --pdeathsig TERM bash "$0" --release "$release" &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid" || status=1; done
else
    for release in "$@"; do checkRelease "$release" || status=1; done
fi
exit $status
