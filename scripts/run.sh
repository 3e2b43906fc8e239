#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on $DISPLAY.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
ensurePackages "${BUILD_PACKAGES[@]}"
buildProject
exec "$ROOT/build/rope" "$@"
