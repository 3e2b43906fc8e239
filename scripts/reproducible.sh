#!/usr/bin/env bash
# Builds the package twice, from two copies of the sources without their
# git history in two different places, and checks that the two packages
# are the same to the byte. CI runs it.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
ensurePackages "${BUILD_PACKAGES[@]}" dpkg-dev
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
debs=()
for copy in one/rope another/place/rope; do
    mkdir -p "$work/$copy"
    git -C "$ROOT" ls-files -z | (cd "$ROOT" && xargs -0 tar -c) | tar -x -C "$work/$copy"
    debs+=("$(bash -c 'source "$1/scripts/lib.sh" && makePackage' - "$work/$copy")")
done
cmp "${debs[0]}" "${debs[1]}" || { echo "reproducible: FAIL, the two packages differ"; exit 1; }
echo "reproducible: PASS, $(basename "${debs[0]}") $(sha256sum "${debs[0]}" | cut -c1-16)"
