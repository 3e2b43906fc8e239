#!/usr/bin/env bash
# Makes doc/rope.png, the README's picture, from the real program in an X
# server of its own: two balls pulled and the rope turned a little.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
ensurePackages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
buildProject
startXvfb
"$ROOT/build/rope" &
rope=$!
trap 'kill $rope 2>/dev/null; stopXvfb' EXIT
until xdotool search --name "^leftmouse=drag" >/dev/null 2>&1; do sleep 0.05; done
sleep 0.5

pull() {
    local button=$1
    shift
    xdotool mousemove "$1" "$2" mousedown "$button"
    shift 2
    while [ $# -gt 0 ]; do
        xdotool mousemove "$1" "$2"
        sleep 0.03
        shift 2
    done
    xdotool mouseup "$button"
}

pull 1 494 512 494 500 494 480 494 460 494 440 494 420 494 400 494 390 494 385
pull 1 786 512 786 525 786 545 786 565 786 585 786 600 786 610 786 614
pull 3 640 900 600 900 560 900 520 900 520 860 520 820
sleep 0.5
mkdir -p "$ROOT/doc"
/usr/bin/import -window root -resize 50% "$ROOT/doc/rope.png"
echo "wrote doc/rope.png"
