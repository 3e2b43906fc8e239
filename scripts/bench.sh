#!/usr/bin/env bash
# Installs what is missing, builds, and prints every performance figure:
# timings beside their references, instructions per drag step, then the
# input-to-picture latency beside a program that only clears and swaps.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
ensurePackages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" valgrind
buildProject
# Room for the largest window that a frame is timed in.
XVFB_SCREEN=1920x1200x24 startXvfb
trap stopXvfb EXIT
"$ROOT/build/bench/rope_bench" "$@"

echo
echo "instructions per drag step, counted by callgrind inside dragBall alone (200 steps):"
out="$(mktemp -d)"
for kind in accepted refused long; do
    valgrind --tool=callgrind --callgrind-out-file="$out/$kind" '--toggle-collect=dragBall(int, int)' \
        "$ROOT/build/bench/rope_bench" --count-drag-steps=$kind >/dev/null 2>&1
    total="$(callgrind_annotate "$out/$kind" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')"
    printf '  %-9s %8d\n' "$kind" $((total / 200))
done
rm -rf "$out"

echo
echo "input-to-picture latency in a 1280 x 1024 window, from an XTEST event to the window's next damage:"
for program in rope minimal; do
    title=leftmouse=drag binary="$ROOT/build/rope"
    [ $program = minimal ] && title="latency reference" binary="$ROOT/build/bench/rope_minimal"
    "$binary" &
    pid=$!
    for kind in key drag; do printf '  %-8s %-5s %s\n' $program $kind "$("$ROOT/build/bench/rope_latency" "$title" $kind 200)"; done
    kill $pid
    wait $pid 2>/dev/null || true
done
