#!/usr/bin/env bash
# Installs what is missing, builds, and prints every performance figure:
# timings beside their references, instructions per drag step, then the
# input-to-picture latency beside a program that only clears and swaps,
# over each kind of X connection, in a namespace of its own (as root:
# scripts/remote.sh's sshd).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$ROOT/scripts/remote.sh"

# Rope and the minimal program, each started by the shell that the command
# $2... runs, measured for keys and drags on DISPLAY, as connection $1,
# with the page faults that the program took a picture; the tool itself
# takes its own connection to the server, as a user's input does.
measure() {
    local connection="$1" program binary title pid kind
    shift
    for program in rope minimal; do
        title=leftmouse=drag binary="$ROOT/build/rope"
        [ $program = minimal ] && title="latency reference" binary="$ROOT/build/bench/rope_minimal"
        # The program's own process id, also where ssh starts it: ended
        # there, it lets ssh end its session and say how much it carried.
        rm -f "$WORK/program.pid"
        DISPLAY="${PROGRAM_DISPLAY:-$DISPLAY}" "$@" "echo \$\$ >$WORK/program.pid && exec $binary" \
            2>>"$WORK/$connection.err" &
        pid=$!
        waitUntil test -s "$WORK/program.pid"
        for kind in key drag; do
            printf '  %-15s %-8s %-5s %s\n' "$connection" $program $kind \
                "$("$ROOT/build/bench/rope_latency" "$title" $kind 100 "$(cat "$WORK/program.pid")" 2>&1)"
        done
        kill "$(cat "$WORK/program.pid")"
        wait $pid 2>/dev/null || true
    done
}

# Each connection on a server of its own: the program on the same machine,
# over TCP without MIT-SHM, through ssh -Y, plain and compressed, and on
# Xvnc. What ssh carried for the frames shows what compression saves.
latency() {
    enterNamespace
    startXvfb && measure local sh -c && stopXvfb
    X_SERVER="Xvfb -screen 0 1280x1024x24 -listen tcp -extension MIT-SHM" startXvfb &&
        PROGRAM_DISPLAY="127.0.0.1${DISPLAY}" measure tcp sh -c && stopXvfb
    startSshd
    startXvfb && measure "ssh -Y" ssh -F "$ROPE_SSH_CONFIG" -Y -o LogLevel=VERBOSE remote &&
        measure "ssh -Y -C" ssh -F "$ROPE_SSH_CONFIG" -Y -C -o LogLevel=VERBOSE remote && stopXvfb
    # Each program's session drew its first picture, the two pictures that
    # proved it ready, and a picture for each of the 200 inputs.
    for connection in "ssh -Y" "ssh -Y -C"; do
        grep -o 'received [0-9]* bytes' "$WORK/$connection.err" | paste - - | awk -v c="$connection" '{
            printf "  %-15s carried %.1f MB for rope, %.1f MB for minimal: %.0f and %.0f kB a picture\n",
                c, $2 / 1e6, $5 / 1e6, $2 / 203e3, $5 / 203e3 }'
    done
    X_SERVER="Xvnc -geometry 1280x1024 -depth 24 -SecurityTypes None -interface 127.0.0.1" startXvfb &&
        measure Xvnc sh -c && stopXvfb
}

[ "${1:-}" = --latency ] && { latency; exit; }
ensurePackages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${REMOTE_PACKAGES[@]}" valgrind
buildProject
# Room for the largest window that a frame is timed in.
XVFB_SCREEN=1920x1200x24 startXvfb
trap stopXvfb EXIT
"$ROOT/build/bench/rope_bench" "$@"
echo
echo "the frames again on 2 cores (taskset -c 0,1):"
taskset -c 0,1 "$ROOT/build/bench/rope_bench" --benchmark_filter=Frame/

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
echo "input-to-picture latency in a 1280 x 1024 window, from an XTEST event until the damage since covers the window,"
echo "over each kind of X connection; the figures of a connection are those of one run, its programs side by side:"
WORK="$ROOT/build/bench-latency"
rm -rf "$WORK"
mkdir -p "$WORK"
export WORK
asRoot "${ISOLATED[@]}" bash "$0" --latency
