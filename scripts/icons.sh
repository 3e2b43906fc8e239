#!/usr/bin/env bash
# Makes the program's icons, data/icons/rope-SIZE.png, from the real program
# in an X server of its own: the rope pulled into a U, cut out of the
# white background and set on a transparent square. data/icons/rope.ico,
# the Windows build's, holds every size Windows asks for, the largest as a
# PNG, as Windows takes it.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
ensurePackages icoutils
drawInOwnNamespace "$@"
startXvfb
work="$(mktemp -d)"
trap 'kill "${ROPE_PID:-}" 2>/dev/null; stopXvfb; rm -rf "$work"' EXIT
launchRope

dragThrough 1 104 512 112 491 120 470 128 450 136 429 143 408 151 388 159 367 167 346 175 325 183 304 191 284 198 263 206 242 214 222 222 201 230 180
dragThrough 1 957 512 950 492 942 473 935 454 928 434 920 414 913 395 906 376 898 356 891 336 884 317 877 298 869 278 862 258 855 239 847 220 840 200
dragThrough 1 640 512 640 530 640 547 640 565 640 582 640 600
sleep 0.5
/usr/bin/import -window root "$work/screen.png"
/usr/bin/convert "$work/screen.png" -fuzz 3% -transparent white -trim +repage "$work/rope.png"
side="$(/usr/bin/identify -format '%[fx:max(w,h)+8]' "$work/rope.png")"
/usr/bin/convert "$work/rope.png" -background none -gravity center -extent "${side}x${side}" "$work/square.png"
for size in 48 128 256; do
    /usr/bin/convert "$work/square.png" -resize "${size}x${size}" -strip "PNG32:$ROOT/data/icons/rope-$size.png"
done
for size in 16 24 32 64; do
    /usr/bin/convert "$ROOT/data/icons/rope-256.png" -resize "${size}x${size}" -strip "PNG32:$work/$size.png"
done
icotool -c -o "$ROOT/data/icons/rope.ico" "$work"/{16,24,32}.png "$ROOT/data/icons/rope-48.png" "$work/64.png" \
    -r "$ROOT/data/icons/rope-256.png"
echo "wrote data/icons/rope-{48,128,256}.png and data/icons/rope.ico"
