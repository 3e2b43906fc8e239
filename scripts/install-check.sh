#!/usr/bin/env bash
# Installs the package that scripts/package.sh made into a fresh Debian 12,
# made by mmdebstrap from Debian's archive, with apt, as a user would, with
# what it declares and no recommended packages; there rope starts, draws
# its first frame and ends on Escape with status 0, printing nothing; then
# apt removes it again. Prints what apt pulled in.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

# Inside a mount and network namespace of the run's own: a /tmp of its own
# for the X server of the cases, and the system's /proc and /dev in the
# new system, which Mesa reads. The program runs in it through chroot.
if [ "${1:-}" = --inside ]; then
    root="$2"
    privateTmp "$(dirname "$root")/tmp" || exit 1
    mount --bind /proc "$root/proc" && mount --bind /dev "$root/dev" || exit 1
    for case in first_picture escape; do
        ROPE_DESKTOP_LAUNCHER="chroot $root" bash "$ROOT/tests/e2e/e2e.sh" "$case" /usr/bin/rope || exit 1
    done
    exit
fi

ensurePackages mmdebstrap
arch="$(dpkg --print-architecture)"
deb="$ROOT/build/rope_1.0.0_$arch.deb"
[ -f "$deb" ] || { echo "no build/rope_1.0.0_$arch.deb: run scripts/package.sh first"; exit 2; }
work="$ROOT/build/install-check"
rm -rf "$work"
mkdir -p "$work"
root="$work/root"
mmdebstrap --quiet --variant=apt --skip=cleanup/apt/lists bookworm "$root" >"$work/mmdebstrap.log" 2>&1 ||
    { tail -20 "$work/mmdebstrap.log"; exit 1; }
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"
inRoot() { chroot "$root" env DEBIAN_FRONTEND=noninteractive "$@"; }
inRoot dpkg-query -W -f '${Package}\n' | sort >"$work/before"
inRoot apt-get "${APT_WAIT[@]}" install -y -q --no-install-recommends "/tmp/$(basename "$deb")" >"$work/install.log" 2>&1 ||
    { tail -20 "$work/install.log"; echo "install-check: FAIL, apt did not install the package"; exit 1; }
inRoot dpkg-query -W -f '${Package}\n' | sort >"$work/after"
echo "apt pulled in: $(comm -13 "$work/before" "$work/after" | grep -vx rope | tr '\n' ' ')"
unshare --mount --net bash "$0" --inside "$root" || { echo "install-check: FAIL, the installed program"; exit 1; }
inRoot apt-get "${APT_WAIT[@]}" remove -y -q rope >"$work/remove.log" 2>&1 || { tail -20 "$work/remove.log"; exit 1; }
inRoot dpkg-query -W -f '${db:Status-Status}' rope 2>/dev/null | grep -q '^installed$' &&
    { echo "install-check: FAIL, rope is still installed"; exit 1; }
[ ! -e "$root/usr/bin/rope" ] || { echo "install-check: FAIL, /usr/bin/rope is still there"; exit 1; }
echo "install-check: PASS, installed, run and removed in a fresh Debian 12"
