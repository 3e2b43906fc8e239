#!/usr/bin/env bash
# Installs what is missing, builds, and prints every performance figure:
# timings beside their references, then instructions per drag step.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
ensurePackages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" valgrind
buildProject
startXvfb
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
