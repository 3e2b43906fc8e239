#!/usr/bin/env bash
# Builds the Debian package build/rope_VERSION_ARCH.deb with Debian's own
# build flags, checks it with the tools Debian checks packages with, and
# runs end-to-end cases against the program unpacked from it. Usage:
# scripts/package.sh [ARCH]. Another architecture than the build machine's
# is cross-built; scripts/cross.sh runs this for it, having installed the
# cross tools and made the architecture's programs runnable here.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
ensurePackages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" dpkg-dev lintian desktop-file-utils appstream groff-base

built="$(makePackage "$@")"
deb="$ROOT/build/$(basename "$built")"
mkdir -p "$ROOT/build"
cp "$built" "$deb"
echo "built ${deb#"$ROOT/"}"

unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"

echo "== lintian"
asRoot=()
[ "$(id -u)" -eq 0 ] && asRoot=(--allow-root)
lintian "${asRoot[@]}" --fail-on error,warning --info "$deb"
echo "== desktop-file-validate"
desktop-file-validate "$unpacked"/usr/share/applications/*.desktop
echo "== appstreamcli"
appstreamcli validate --no-net "$unpacked"/usr/share/metainfo/*.metainfo.xml
echo "== the manual page"
warnings="$(zcat "$unpacked/usr/share/man/man6/rope.6.gz" | groff -man -Tutf8 -ww -z 2>&1)"
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }
echo "== the unpacked program"
for case in first_picture pull escape; do
    bash "$ROOT/tests/e2e/e2e.sh" "$case" "$unpacked/usr/bin/rope"
done
echo "package: PASS"
