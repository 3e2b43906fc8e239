#!/usr/bin/env bash
# Runs the package's autopkgtests (debian/tests/) against the package that
# scripts/package.sh made, as Debian's CI would: in a clean Debian 12
# testbed on autopkgtest's unshare runner. The testbed is a tarball that
# mmdebstrap makes from Debian's archive, with the tests' dependencies
# already in it, since the testbed has no network.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

# The test's dependencies (debian/tests/control), rope_e2e's build ones
# among them, and the package's own.
TESTBED_PACKAGES=apt-utils,dpkg-dev,xvfb,xauth,libglut3.12,libglu1-mesa,libopengl0,libgl1-mesa-dri,cmake,g++,make,\
libbenchmark-dev,libgl-dev,libglu1-mesa-dev,libglut-dev,libgtest-dev,libpng-dev,libx11-dev,libxdamage-dev,libxext-dev,\
libxfixes-dev,libxtst-dev

# Inside a mount and network namespace of the run's own, with a /tmp of its
# own and sub-ids for root, which the runner needs.
if [ "${1:-}" = --inside ]; then
    builderNamespace "$2" || exit 1
    cd "$ROOT/build"
    exec autopkgtest --no-built-binaries rope_1.0.0.dsc "rope_1.0.0_$(dpkg --print-architecture).deb" -- \
        unshare --tarball "$2/testbed.tar"
fi

ensurePackages autopkgtest mmdebstrap uidmap
arch="$(dpkg --print-architecture)"
[ -f "$ROOT/build/rope_1.0.0.dsc" ] && [ -f "$ROOT/build/rope_1.0.0_$arch.deb" ] ||
    { echo "no build/rope_1.0.0.dsc or build/rope_1.0.0_$arch.deb: run scripts/package.sh first"; exit 2; }
work="$ROOT/build/autopkgtest"
rm -rf "$work"
mkdir -p "$work"
makeSystem --quiet --variant=apt --skip=cleanup/apt/lists --include="$TESTBED_PACKAGES" bookworm \
    "$work/testbed.tar" >"$work/mmdebstrap.log" 2>&1 || { tail -20 "$work/mmdebstrap.log"; exit 1; }
status=0
"${ISOLATED[@]}" bash "$0" --inside "$work" >"$work/autopkgtest.log" 2>&1 || status=$?
sed -n '/@@@@ summary/,$p' "$work/autopkgtest.log"
[ $status -eq 0 ] || { grep -E 'FAIL|ERROR|stderr' "$work/autopkgtest.log" | head -20; echo "autopkgtest: FAIL"; exit 1; }
# The testbed is kept for a look after a failure, until the next run.
rm -f "$work/testbed.tar"
echo "autopkgtest: PASS"
