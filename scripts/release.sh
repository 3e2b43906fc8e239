#!/usr/bin/env bash
# Runs the README's test command and scripts/package.sh in a fresh system
# of another Debian release, as on a machine that runs it: trixie (Debian
# 13) or sid (unstable). mmdebstrap makes the system from Debian's archive,
# in build/release-RELEASE/; the tracked sources are copied into it, the
# scripts install there what they need, and it is entered with pivot_root
# in a mount, network and process namespace of the run's own, where the
# package's build can make the user namespace that it needs (the kernel
# refuses one to a chrooted process), and where no X server of this
# machine's is in reach.
# Usage: scripts/release.sh RELEASE [STEP...], the steps test, package,
# build (the packages built, their suite run, without the checks of
# scripts/package.sh), check (scripts/check.sh), desktops
# (scripts/desktops.sh), windows (scripts/windows.sh but its reproducible
# step) and web (the web build, its folder and its tests in both
# browsers), by default test and package; the package step leaves the
# packages in build/release-RELEASE/, beside the steps' logs.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

# mount, which Debian 13 no longer counts essential: the scripts make
# namespaces with mounts of their own, and so does entering the system.
SYSTEM_PACKAGES=(mount)

# In the new namespace: the system's own /proc, the machine's devices, and
# an empty /tmp and /run, then the system as the root.
enter() {
    local root="$1"
    shift
    mount --make-rprivate / && mount --bind "$root" "$root" && mount -t proc proc "$root/proc" &&
        mount --rbind /dev "$root/dev" && mount -t sysfs sysfs "$root/sys" && mount -t tmpfs tmpfs "$root/tmp" &&
        mount -t tmpfs tmpfs "$root/run" || return 1
    cd "$root" && mkdir -p .old-root && pivot_root . .old-root && umount -l /.old-root && rmdir /.old-root || return 1
    cd /src/rope && PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root exec "$@"
}

if [ "${1:-}" = --enter ]; then
    shift
    enter "$@"
    exit
fi

release="${1:?usage: scripts/release.sh RELEASE [test] [package] [build] [check] [desktops] [windows] [web]}"
shift
[ $# -gt 0 ] || set -- test package
ensurePackages mmdebstrap
work="$ROOT/build/release-$release"
root="$work/root"
rm -rf "$work"
mkdir -p "$work"
options=()
# The archive's unstable suite is served with a Release file that has
# outlived its date.
[ "$release" = sid ] && options=(--aptopt='Acquire::Check-Valid-Until "false"')
started=$SECONDS
makeSystem --quiet --variant=apt --skip=cleanup/apt/lists "${options[@]}" --include="${SYSTEM_PACKAGES[*]}" "$release" \
    "$root" >"$work/mmdebstrap.log" 2>&1 || { tail -20 "$work/mmdebstrap.log"; echo "== $release: FAIL, no system"; exit 1; }
mkdir -p "$root/src/rope"
# Root's, as in a clone of root's, whoever owns this one.
sourceFiles | (cd "$ROOT" && xargs -0 tar -c) | tar -x --no-same-owner -C "$root/src/rope"
# What the scripts install, they install there themselves, with the
# machine's network, as on a machine of that release; the steps then find
# it all installed.
cp /etc/resolv.conf "$root/etc/resolv.conf"
lists='"${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${PACKAGING_PACKAGES[@]}"'
[[ " $* " == *" check "* ]] && lists+=' "${CHECK_PACKAGES[@]}"'
if [[ " $* " == *" desktops "* ]]; then
    # Each desktop as its own users have it, without what other desktops'
    # packages recommend: kwin's brings xwaylandvideobridge, which i3 would
    # start with the other programs that the system starts at a login.
    lists+=' && ensurePackages --no-install-recommends $(desktopPackages)'
    # The desktops' users have accounts: sway, cage and labwc run as the
    # first user, whom the system must know by name.
    echo "user:x:1000:1000::/home/user:/bin/sh" >>"$root/etc/passwd"
    echo "user:x:1000:" >>"$root/etc/group"
fi
# The Windows build's source packages, from the release's archive (or from
# the release that ROPE_WINDOWS_SOURCES names), with the network.
[[ " $* " == *" windows "* ]] && lists+=' && ensurePackages "${WINDOWS_PACKAGES[@]}" && bash scripts/windows.sh fetch'
[[ " $* " == *" web "* ]] && lists+=' && ensurePackages "${WEB_PACKAGES[@]}"'
# The downloaded packages go once installed: the systems of a full run
# would otherwise hold gigabytes of them.
chroot "$root" bash -c "cd /src/rope && source scripts/lib.sh && ensurePackages $lists && apt-get clean" >"$work/packages.log" 2>&1 ||
    { tail -20 "$work/packages.log"; echo "== $release: FAIL, the scripts could not install what they need"; exit 1; }
echo "== $release: a fresh system in $((SECONDS - started)) s: $(. "$root/etc/os-release" && echo "$PRETTY_NAME")," \
    "$(chroot "$root" dpkg-query -W -f '${Package} ${Version}, ' g++ cmake libgl1-mesa-dri lintian | sed 's/, $//')"
status=0
for step in "$@"; do
    started=$SECONDS
    case "$step" in
        test) command=(scripts/test.sh) ;;
        package) command=(scripts/package.sh) ;;
        check) command=(scripts/check.sh) ;;
        desktops) command=(scripts/desktops.sh) ;;
        windows) command=(scripts/windows.sh build test package install) ;;
        web) command=(scripts/web.sh build package test) ;;
        build) command=(bash -c 'source scripts/lib.sh && makePackages >/dev/null && echo "package build: PASS"') ;;
        *) echo "no step $step"; exit 2 ;;
    esac
    "${ISOLATED[@]}" bash "$0" --enter "$root" "${command[@]}" >"$work/$step.log" 2>&1
    result=$?
    if [ $result -eq 0 ]; then grep '^== ' "$work/$step.log" | sed 's/^/  /'; else tail -40 "$work/$step.log"; status=1; fi
    [ "$step" = package ] && cp "$root"/src/rope/build/rope_* "$work/" 2>/dev/null
    echo "== $release $step: $([ $result -eq 0 ] && echo PASS || echo FAIL) in $((SECONDS - started)) s"
done
# The system goes once every step has passed, and is kept for a look after
# a failure, until the next run.
if [ $status -eq 0 ]; then rm -rf "$root"; else echo "== $release: the system is kept in $root"; fi
exit $status
