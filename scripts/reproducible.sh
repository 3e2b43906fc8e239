#!/usr/bin/env bash
# Builds the packages twice, from two copies of the sources without their
# git history in two different places, and checks that the two builds made
# the same packages to the byte. CI runs it; reprotest goes further.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
ensurePackages "${BUILD_PACKAGES[@]}" dpkg-dev debhelper
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
made=()
for copy in one/rope another/place/rope; do
    mkdir -p "$work/$copy"
    sourceFiles | (cd "$ROOT" && xargs -0 tar -c) | tar -x -C "$work/$copy"
    made+=("$(DEB_BUILD_OPTIONS=nocheck bash -c 'source "$1/scripts/lib.sh" && makePackages' - "$work/$copy")")
done
for file in rope_1.0.0_amd64.deb rope-dbgsym_1.0.0_amd64.deb rope_1.0.0.dsc rope_1.0.0.tar.xz; do
    cmp "${made[0]}/$file" "${made[1]}/$file" || { echo "reproducible: FAIL, the two builds' $file differ"; exit 1; }
done
echo "reproducible: PASS, rope_1.0.0_amd64.deb $(sha256sum "${made[0]}/rope_1.0.0_amd64.deb" | cut -c1-16)"
