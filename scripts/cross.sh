#!/usr/bin/env bash
# Cross-builds rope for other Debian architectures and treats each as the
# build machine's own: the whole test suite, built with warnings as errors
# in build-ARCH/, end-to-end cases and death test included, each in an X
# server of its own; then the packages build/rope_VERSION_ARCH.deb and the
# rest, cross-built by dpkg-buildpackage -a ARCH -Pcross,nocheck as
# Debian's builders do and checked as scripts/package.sh checks them.
# Usage: scripts/cross.sh ARCH... (arm64, armhf, i386).
#
# Programs of another processor run under qemu-user. The ones that the
# tests start directly (the program itself, a death test's child) need the
# kernel to hand them to qemu: the handler is registered only inside a user
# and mount namespace of this run's own, and goes with it.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

TARGET_PACKAGES=(libglut-dev libglu1-mesa-dev libgl-dev libx11-dev libgl1-mesa-dri libgtest-dev libbenchmark-dev libpng-dev
    libxtst-dev libxdamage-dev libxfixes-dev libxext-dev)

compilerPackage() {
    case "$1" in
        arm64 | armhf) echo "crossbuild-essential-$1" ;;
        i386) echo g++-i686-linux-gnu ;;
        *) return 1 ;;
    esac
}

setUp() {
    local arch packages=()
    for arch in "$@"; do
        compilerPackage "$arch" >/dev/null || { echo "unknown architecture $arch (arm64, armhf, i386)"; return 1; }
        dpkg --print-foreign-architectures | grep -qx "$arch" || waitForLock asRoot dpkg --add-architecture "$arch"
        packages+=("$(compilerPackage "$arch")" "${TARGET_PACKAGES[@]/%/:$arch}")
    done
    ensurePackages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" qemu-user-static dpkg-dev debhelper xauth lintian \
        desktop-file-utils appstream groff-base "${packages[@]}"
}

# Builds, tests and packages one architecture; runs inside the namespace
# where the architecture needs qemu.
buildTestPackage() {
    local arch="$1" processor dir flags summary status started=$SECONDS
    dir="$ROOT/build-$arch"
    processor="$(qemuProcessor "$arch")"
    if [ -n "$processor" ]; then
        registerQemu "$processor" ||
            { echo "== $arch: FAIL, the kernel refused a binfmt_misc handler in a user namespace of this run's own"; return 1; }
    fi
    mapfile -t flags < <(architectureFlags "$arch")
    buildProject "$dir" "${flags[@]}" || { echo "== $arch: build FAIL"; return 1; }
    runSuite "$dir" >"$dir/suite.log" 2>&1
    status=$?
    summary="$(grep -o '[0-9]*% tests passed.*' "$dir/suite.log")"
    if [ $status -ne 0 ]; then
        grep -E 'Failed|\*\*\*|FAIL' "$dir/suite.log" | head -40
        echo "== $arch: suite FAIL (${summary:-no summary}) in $((SECONDS - started)) s"
        return 1
    fi
    echo "== $arch: suite PASS ($summary) in $((SECONDS - started)) s"
    bash "$ROOT/scripts/package.sh" "$arch" >"$dir/package.log" 2>&1 ||
        { tail -30 "$dir/package.log"; echo "== $arch: package FAIL"; return 1; }
    echo "== $arch: package PASS, $(grep -o "build/rope_[^ ]*_$arch\.deb" "$dir/package.log")"
}

[ $# -gt 0 ] || { echo "usage: scripts/cross.sh ARCH... (arm64, armhf, i386)"; exit 2; }
if [ "${1:-}" = --inside ]; then
    shift
    trap stopXvfb EXIT
    buildTestPackage "$1"
    exit
fi
setUp "$@" || exit 1
failed=()
for arch in "$@"; do
    if [ -n "$(qemuProcessor "$arch")" ]; then
        if ! unshare --user --map-root-user --mount true; then
            echo "== $arch: FAIL, the kernel refused a user namespace of this run's own, which $arch programs need"
            failed+=("$arch")
            continue
        fi
        unshare --user --map-root-user --mount bash "$0" --inside "$arch"
    else
        bash "$0" --inside "$arch"
    fi || failed+=("$arch")
done
echo "cross: $(($# - ${#failed[@]})) of $# architectures passed${failed[*]:+; failed: ${failed[*]}}"
[ ${#failed[@]} -eq 0 ]
