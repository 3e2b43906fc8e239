#!/usr/bin/env bash
# Builds and runs the whole test suite in each configuration that a packager
# or a user who tunes the build may choose, each in its own build directory
# under build-matrix/, with warnings as errors. Usage: scripts/matrix.sh [NAME...]
set -uo pipefail
source "$(dirname "$0")/lib.sh"
set -e
ensurePackages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" clang dpkg-dev
set +e
trap stopXvfb EXIT

configure() {
    case "$1" in
        gcc-O2) ;;
        gcc-O3) echo "-DCMAKE_BUILD_TYPE=None"; echo "-DCMAKE_CXX_FLAGS=-O3" ;;
        clang-O2) echo "-DCMAKE_CXX_COMPILER=clang++" ;;
        clang-O3) echo "-DCMAKE_CXX_COMPILER=clang++"; echo "-DCMAKE_BUILD_TYPE=None"; echo "-DCMAKE_CXX_FLAGS=-O3" ;;
        gcc-x86-64-v3) echo "-DCMAKE_CXX_FLAGS=-march=x86-64-v3" ;;
        debian-flags) debianFlags ;;
        *) return 1 ;;
    esac
}

names=("$@")
[ ${#names[@]} -eq 0 ] && names=(gcc-O2 gcc-O3 clang-O2 clang-O3 gcc-x86-64-v3 debian-flags)
failed=()
for name in "${names[@]}"; do
    echo "== $name"
    if [ "$name" = gcc-x86-64-v3 ] && ! grep -qw avx2 /proc/cpuinfo; then
        echo "== $name: SKIPPED (this processor cannot run x86-64-v3 code)"
        continue
    fi
    mapfile -t flags < <(configure "$name") || { echo "unknown configuration $name"; exit 2; }
    dir="$ROOT/build-matrix/$name"
    buildProject "$dir" "${flags[@]}" && runSuite "$dir" >"$dir/suite.log" 2>&1
    reportRun "$name" "$dir/suite.log" $? || failed+=("$name")
done
echo "matrix: $((${#names[@]} - ${#failed[@]})) of ${#names[@]} configurations passed${failed[*]:+; failed: ${failed[*]}}"
[ ${#failed[@]} -eq 0 ]
