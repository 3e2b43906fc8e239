#!/usr/bin/env bash
# Makes the frame test's reference pictures, tests/frames/*.png, anew from
# the program's own drawing in an X server of its own, and with them
# tests/frames/picks.txt, what Mesa's selection mode picks on a grid about
# every ball. Run it only when the picture is meant to change, and look at
# every picture before committing.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
drawInOwnNamespace "$@"
startXvfb
trap stopXvfb EXIT
mkdir -p "$ROOT/tests/frames"
"$ROOT/build/tests/rope_frames" "$ROOT/tests/frames"
echo "look at each picture before you commit it"
