#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on $DISPLAY.
# Without the tests, and what they need, unless build/ has them already:
# scripts/test.sh installed it then.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
[ -n "${DISPLAY:-}" ] || {
    echo "no DISPLAY: rope opens its window on an X display, and none is set. Run scripts/run.sh in a terminal of" \
        "your desktop, or with an X server of its own, \"xvfb-run -a scripts/run.sh\" (xvfb-run is in the package" \
        "xvfb), or set DISPLAY to a running X server's display, as DISPLAY=:0" >&2
    exit 1
}
ownBuildFolders "$ROOT/build"
if grep -qx 'ROPE_TESTS:BOOL=ON' "$ROOT/build/CMakeCache.txt" 2>/dev/null; then
    ensurePackages "${BUILD_PACKAGES[@]}"
    buildProject
else
    ensurePackages "${PROGRAM_PACKAGES[@]}"
    buildProject "$ROOT/build" -DROPE_TESTS=OFF
fi
exec "$ROOT/build/rope" "$@"
