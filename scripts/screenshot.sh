#!/usr/bin/env bash
# Makes doc/rope.png, the README's picture, from the real program in an X
# server of its own: two balls pulled and the rope turned a little.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
drawInOwnNamespace "$@"
startXvfb
trap 'kill "${ROPE_PID:-}" 2>/dev/null; stopXvfb' EXIT
launchRope

dragThrough 1 494 512 494 500 494 480 494 460 494 440 494 420 494 400 494 390 494 385
dragThrough 1 786 512 786 525 786 545 786 565 786 585 786 600 786 610 786 614
dragThrough 3 640 900 600 900 560 900 520 900 520 860 520 820
sleep 0.5
mkdir -p "$ROOT/doc"
/usr/bin/import -window root -resize 50% "$ROOT/doc/rope.png"
echo "wrote doc/rope.png"
