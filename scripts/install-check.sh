#!/usr/bin/env bash
# Installs the package that scripts/package.sh made into a fresh Debian
# system, made by mmdebstrap from Debian's archive, with apt, as a user
# would, with what it declares and no recommended packages; there rope
# starts, draws its first frame and ends on Escape with status 0, printing
# nothing; then apt removes it again. Prints what apt pulled in. With an
# upgrade named, the system is upgraded to that release with apt after the
# install, as a user upgrades, and rope must still do all that there.
# Usage: scripts/install-check.sh [--deb FILE] [RELEASE [UPGRADE]], by
# default build/rope_1.0.0_ARCH.deb on bookworm (Debian 12).
set -euo pipefail
source "$(dirname "$0")/lib.sh"

# Inside a mount and network namespace of the run's own: a /tmp of its own
# for the X server of the cases, and the system's /proc and /dev in the
# new system, which Mesa reads. The program runs in it through chroot;
# rope_e2e $3, built here, drives it from outside.
if [ "${1:-}" = --inside ]; then
    root="$2" driver="$3" work="$(dirname "$2")"
    privateTmp "$work/tmp" || exit 1
    mount --bind /proc "$root/proc" && mount --bind /dev "$root/dev" || exit 1
    for case in first_picture escape; do
        ROPE_DESKTOP_LAUNCHER="chroot $root" ROPE_E2E_FAILURES="$work/e2e-failures" "$driver" "$case" /usr/bin/rope ||
            exit 1
    done
    exit
fi

ensurePackages mmdebstrap "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
# In a build folder of its own, since root runs the check: in a user's
# clone, build/ is the user's, who could not build there after root.
driver="$(buildDriver "$ROOT/build/install-check-driver")" || exit 1
deb="$ROOT/build/rope_1.0.0_$(dpkg --print-architecture).deb"
[ "${1:-}" = --deb ] && { deb="$(realpath "$2")"; shift 2; }
release="${1:-bookworm}" upgrade="${2:-}"
[ -f "$deb" ] || { echo "no $deb: run scripts/package.sh first"; exit 2; }
work="$ROOT/build/install-check-$release${upgrade:+-$upgrade}"
rm -rf "$work"
mkdir -p "$work"
root="$work/root"
makeSystem --quiet --variant=apt --skip=cleanup/apt/lists "$release" "$root" >"$work/mmdebstrap.log" 2>&1 ||
    { tail -20 "$work/mmdebstrap.log"; exit 1; }
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"
inRoot() { chroot "$root" env DEBIAN_FRONTEND=noninteractive "$@"; }
inRoot dpkg-query -W -f '${Package}\n' | sort >"$work/before"
inRoot apt-get "${APT_WAIT[@]}" install -y -q --no-install-recommends "/tmp/$(basename "$deb")" >"$work/install.log" 2>&1 ||
    { tail -20 "$work/install.log"; echo "install-check: FAIL, apt did not install the package"; exit 1; }
inRoot dpkg-query -W -f '${Package}\n' | sort >"$work/after"
echo "apt pulled in: $(comm -13 "$work/before" "$work/after" | grep -vx rope | tr '\n' ' ')"
if [ -n "$upgrade" ]; then
    find "$root/etc/apt" -name '*.list' -o -name '*.sources' | xargs -r sed -i "s/\b$release\b/$upgrade/g"
    { inRoot apt-get "${APT_WAIT[@]}" update -q && inRoot apt-get "${APT_WAIT[@]}" full-upgrade -y -q \
        -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold; } >"$work/upgrade.log" 2>&1 ||
        { tail -20 "$work/upgrade.log"; echo "install-check: FAIL, apt did not upgrade the system to $upgrade"; exit 1; }
    inRoot dpkg-query -W -f '${db:Status-Status}' rope | grep -q '^installed$' ||
        { echo "install-check: FAIL, the upgrade removed rope"; exit 1; }
    echo "upgraded to $(. "$root/etc/os-release" && echo "$PRETTY_NAME"), Mesa $(inRoot dpkg-query -W -f '${Version}' libgl1-mesa-dri)"
fi
"${ISOLATED[@]}" bash "$0" --inside "$root" "$driver" || { echo "install-check: FAIL, the installed program"; exit 1; }
inRoot apt-get "${APT_WAIT[@]}" remove -y -q rope >"$work/remove.log" 2>&1 || { tail -20 "$work/remove.log"; exit 1; }
inRoot dpkg-query -W -f '${db:Status-Status}' rope 2>/dev/null | grep -q '^installed$' &&
    { echo "install-check: FAIL, rope is still installed"; exit 1; }
[ ! -e "$root/usr/bin/rope" ] || { echo "install-check: FAIL, /usr/bin/rope is still there"; exit 1; }
# Kept for a look after a failure, until the next run.
rm -rf "$root"
echo "install-check: PASS, installed${upgrade:+, upgraded to $upgrade}, run and removed in a fresh $release"
