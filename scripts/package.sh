#!/usr/bin/env bash
# Builds the source package and the binary packages with dpkg-buildpackage,
# each build with its -dbgsym package, .buildinfo and .changes, puts them in
# build/, checks them with the tools Debian checks packages with, and runs
# end-to-end cases against the program unpacked from the package. Usage:
# scripts/package.sh [ARCH]. Another architecture than the build machine's
# is cross-built; scripts/cross.sh runs this for it, having installed the
# cross tools and made the architecture's programs runnable here.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
arch="${1:-$(dpkg --print-architecture)}"
ownBuildFolders "$ROOT/build" "$ROOT/build-package-$arch"
ensurePackages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${PACKAGING_PACKAGES[@]}"

made="$(makePackages "$arch")"
mkdir -p "$ROOT/build"
mapfile -t files < <(find "$made" -maxdepth 1 -type f -name 'rope*')
cp "${files[@]}" "$ROOT/build/"
deb="$ROOT/build/rope_1.0.0_$arch.deb"
echo "built $(printf 'build/%s ' "${files[@]##*/}")"

echo "== lintian"
asRoot=()
[ "$(id -u)" -eq 0 ] && asRoot=(--allow-root)
tags="$(lintian "${asRoot[@]}" --pedantic --info "$ROOT/build/rope_1.0.0_$arch.changes" $(ls "$ROOT"/build/rope_*.dsc 2>/dev/null))"
[ -z "$tags" ] || { echo "$tags"; exit 1; }

# Below build/, where the namespace of the end-to-end cases sees it.
unpacked="$(mktemp -d "$ROOT/build/unpacked-$arch.XXXXXX")"
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
echo "== desktop-file-validate"
desktop-file-validate "$unpacked"/usr/share/applications/*.desktop
echo "== appstreamcli"
appstreamcli validate --no-net "$unpacked"/usr/share/metainfo/*.metainfo.xml
echo "== the manual page"
warnings="$(zcat "$unpacked/usr/share/man/man6/rope.6.gz" | groff -man -Tutf8 -ww -z 2>&1)"
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }
echo "== the unpacked program"
# Driven by rope_e2e built for this machine, whatever the package's
# architecture, in a namespace of the run's own, as the suite's cases are.
driver="$(buildDriver "$ROOT/build")" || exit 1
export ROPE_E2E_FAILURES="$ROOT/build/package-e2e-failures"
inOwnNamespace "$ROOT/build/tmp" bash -c 'for case in first_picture pull escape; do
    "$0" "$case" "$1/usr/bin/rope" || exit; done' "$driver" "$unpacked"
echo "package: PASS"
