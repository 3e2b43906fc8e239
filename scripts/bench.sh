#!/usr/bin/env bash
# Installs what is missing, builds, and prints every performance figure:
# timings beside their references, instructions per drag step, then the
# input-to-picture latency beside a program that only clears and swaps,
# over each kind of X connection. Each part runs in a namespace of its own,
# with X servers of its own: the timings in the user's, the latency as
# root's (scripts/remote.sh's sshd). Ends with "bench: ..." however it
# ends, naming each figure that it could not take, and why.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source "$ROOT/scripts/remote.sh"

# Notes, for the end line, that the figure $1 was not taken, for the reason $2.
notTaken() { echo "$1 ($2)" >>"$NOT_TAKEN"; }

# Rope and the minimal program, each started by the shell that the command
# $2... runs, measured for keys and drags on DISPLAY, as connection $1,
# with the page faults that the program took a picture; the tool itself
# takes its own connection to the server, as a user's input does.
measure() {
    local connection="$1" program binary title pid kind figure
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
        if ! waitUntil orEnded $pid test -s "$WORK/program.pid" || ! [ -s "$WORK/program.pid" ]; then
            kill $pid 2>/dev/null
            wait $pid 2>/dev/null
            notTaken "$connection $program" "it did not start: $(tail -c 200 "$WORK/$connection.err" | tr '\n' ' ')"
            continue
        fi
        for kind in key drag; do
            figure="$("$ROOT/build/bench/rope_latency" "$title" $kind 100 "$(cat "$WORK/program.pid")" 2>&1)" ||
                notTaken "$connection $program $kind" "$figure"
            printf '  %-15s %-8s %-5s %s\n' "$connection" $program $kind "$figure"
        done
        kill "$(cat "$WORK/program.pid")" 2>/dev/null
        # ssh ends once the program's X connections that it forwards have
        # closed.
        waitUntil hasEnded $pid || { kill $pid; notTaken "$connection $program" "what started it did not end"; }
        wait $pid 2>/dev/null
    done
}

# Each connection on a server of its own: the program on the same machine,
# over TCP without MIT-SHM, through ssh -Y, plain and compressed, and on
# Xvnc. What ssh carried for the frames shows what compression saves. The
# files of root's run are in its own /tmp, not in the user's build/.
latency() {
    enterNamespace || { notTaken "the latency" "no namespace of its own"; return 1; }
    WORK=/tmp/latency
    mkdir -p "$WORK"
    if startXvfb; then measure local sh -c; else notTaken "the latency, local" "no X server"; fi
    stopXvfb
    if X_SERVER="Xvfb -screen 0 1280x1024x24 -listen tcp -extension MIT-SHM" startXvfb; then
        PROGRAM_DISPLAY="127.0.0.1${DISPLAY}" measure tcp sh -c
    else
        notTaken "the latency over tcp" "no X server"
    fi
    stopXvfb
    if ! startSshd; then
        notTaken "the latency through ssh" "no sshd"
    elif startXvfb; then
        measure "ssh -Y" ssh -F "$ROPE_SSH_CONFIG" -Y -o LogLevel=VERBOSE remote
        measure "ssh -Y -C" ssh -F "$ROPE_SSH_CONFIG" -Y -C -o LogLevel=VERBOSE remote
        # Each program's session drew its first picture, the two pictures
        # that proved it ready, and a picture for each of the 200 inputs.
        for connection in "ssh -Y" "ssh -Y -C"; do
            grep -o 'received [0-9]* bytes' "$WORK/$connection.err" 2>/dev/null | paste - - | awk -v c="$connection" '
                NF == 6 { found = 1; printf "  %-15s carried %.1f MB for rope, %.1f MB for minimal: %.0f and %.0f kB a picture\n",
                    c, $2 / 1e6, $5 / 1e6, $2 / 203e3, $5 / 203e3 }
                END { exit !found }' || notTaken "what $connection carried" "ssh did not say it for both programs"
        done
    else
        notTaken "the latency through ssh" "no X server"
    fi
    stopXvfb
    if X_SERVER="Xvnc -geometry 1280x1024 -depth 24 -SecurityTypes None -interface 127.0.0.1" startXvfb; then
        measure Xvnc sh -c
    else
        notTaken "the latency on Xvnc" "no X server"
    fi
    stopXvfb
}

# The timings and the instructions, on a server of their own, in the
# namespace that the caller made.
timings() {
    # Room for the largest window that a frame is timed in.
    XVFB_SCREEN=1920x1200x24 startXvfb || { notTaken "the timings and the instructions" "no X server"; return 1; }
    "$ROOT/build/bench/rope_bench" "$@" || notTaken "some timings" "rope_bench ended with status $?"
    echo
    echo "the frames again on 2 cores (taskset -c 0,1):"
    taskset -c 0,1 "$ROOT/build/bench/rope_bench" --benchmark_filter=Frame/ ||
        notTaken "the frames on 2 cores" "rope_bench ended with status $?"

    echo
    echo "instructions per drag step, counted by callgrind inside dragBall alone (200 steps):"
    local kind total
    for kind in accepted refused long; do
        valgrind --tool=callgrind --callgrind-out-file="$WORK/$kind" '--toggle-collect=dragBall(int, int)' \
            "$ROOT/build/bench/rope_bench" --count-drag-steps=$kind >"$WORK/$kind.log" 2>&1 ||
            { notTaken "instructions, $kind" "$(tail -1 "$WORK/$kind.log")"; continue; }
        total="$(callgrind_annotate "$WORK/$kind" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')"
        printf '  %-9s %8d\n' "$kind" $((total / 200))
    done
    stopXvfb
}

case "${1:-}" in
    # What these could not take, they have noted: a failure is the
    # namespace's. Each is its namespace's first process, which the kernel
    # gives no signal that it has no handler for.
    --latency) trap 'exit 130' INT TERM; latency; exit 0 ;;
    --timings) trap 'exit 130' INT TERM; shift; timings "$@"; exit 0 ;;
esac

ownBuildFolders "$ROOT/build" || { echo "bench: no figure taken"; exit 1; }
# The end line, however the run ends.
WORK="$ROOT/build/bench-figures"
NOT_TAKEN="$WORK/not-taken"
export WORK NOT_TAKEN
endLine() {
    if [ ! -s "$NOT_TAKEN" ]; then
        echo "bench: every figure taken"
    else
        echo "bench: not taken: $(paste -s -d ';' "$NOT_TAKEN" | sed 's/;/; /g')"
    fi
}
trap endLine EXIT
# Each part runs while this shell waits for it, which a signal ends at
# once: the part's namespace ends with this shell.
part() { "$@" & PART=$!; wait $PART; }
PART=""
trap 'kill $PART 2>/dev/null; notTaken "the rest" "stopped"; exit 130' INT TERM
rm -rf "$WORK"
mkdir -p "$WORK/tmp"
: >"$NOT_TAKEN"
ensurePackages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${REMOTE_PACKAGES[@]}" valgrind ||
    { notTaken "every figure" "what measures them could not be installed"; exit 1; }
buildProject || { notTaken "every figure" "the build failed"; exit 1; }
part inOwnNamespace "$WORK/tmp" bash "$0" --timings "$@" || notTaken "the timings and the instructions" "no namespace of their own"

echo
echo "input-to-picture latency in a 1280 x 1024 window, from an XTEST event until the damage since covers the window,"
echo "over each kind of X connection; the figures of a connection are those of one run, its programs side by side:"
part asRoot "${ISOLATED[@]}" bash "$0" --latency || notTaken "the latency" "its run as root failed"
[ ! -s "$NOT_TAKEN" ]
