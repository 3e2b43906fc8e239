#!/usr/bin/env bash
# Installs what is missing, builds, and times the end-to-end cases under
# both drivers side by side, the shell harness that rope_e2e replaced
# (tests/e2e/e2e.sh, taken from the commit before its removal, with that
# commit's tree, whose scripts and data it reads) and rope_e2e, on 2 busy
# cores (taskset -c 0,1, with a busy loop on each): all the cases one after the
# other on the bare server, the processes that the pull case starts, and
# the pull's slowest of RUNS (default 5) runs, quiet and beside a client
# that maps and destroys windows of rope's title without a pause. Runs in a
# namespace of its own, with X servers of its own. Not a test: the figures
# go to CONTRIBUTING.md.
# Usage: scripts/bench-e2e.sh
set -uo pipefail
source "$(dirname "$0")/lib.sh"

CASES=(window same_title first_picture zoom_and_pan pull press_beside_balls contact_freeze quarter_turn resize_1920x1080
    resize_800x600 resize_1366x700 resize_300x200 resize_during_pull arrow_keys extra_arguments escape)
RUNS="${RUNS:-5}"
ROPE="$ROOT/build/rope"
OLD=()
NEW=("$ROOT/build/tests/rope_e2e")

# Seconds since the epoch, to the millisecond.
now() { date +%s.%N; }

elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

# Runs the case $1 under the driver $2..., on the two cores; fails as it does.
runCase() {
    local name="$1"
    shift
    taskset -c 0,1 "$@" "$name" "$ROPE" >"$WORK/last.log" 2>&1 || { echo "  $name failed: $(head -c 300 "$WORK/last.log")"; return 1; }
}

# The seconds that every case took, one after the other, under the driver.
allCases() {
    local started case
    started="$(now)"
    for case in "${CASES[@]}"; do runCase "$case" "$@" || return 1; done
    elapsed "$started" "$(now)"
}

# The processes that one pull case started, as execve calls that succeeded.
pullProcesses() {
    strace -f -qq -e trace=execve -o "$WORK/strace.log" taskset -c 0,1 "$@" pull "$ROPE" >/dev/null 2>&1 ||
        { echo "the pull failed under strace"; return 1; }
    grep -c 'execve(.*= 0$' "$WORK/strace.log"
}

# The slowest of RUNS pulls, in seconds, under the driver.
slowestPull() {
    local slowest=0 run started took
    for ((run = 0; run < RUNS; run++)); do
        started="$(now)"
        runCase pull "$@" || return 1
        took="$(elapsed "$started" "$(now)")"
        slowest="$(awk -v a="$slowest" -v b="$took" 'BEGIN { print (b > a ? b : a) }')"
    done
    echo "$slowest"
}

# The same beside the window storm, on the case's own server: the case
# starts its server itself, so the storm joins it on DISPLAY, which a
# shared server of this run's own gives both.
slowestPullBusy() {
    local storm status
    XVFB_SCREEN=1920x1200x24 startXvfb || { echo "no X server"; return 1; }
    taskset -c 0,1 "$ROOT/build/bench/rope_window_storm" &
    storm=$!
    ROPE_DESKTOP=storm slowestPull "$@"
    status=$?
    kill $storm
    wait $storm 2>/dev/null
    stopXvfb
    return $status
}

measure() {
    local busy=() core
    for core in 0 1; do
        taskset -c $core sh -c 'while :; do :; done' &
        busy+=($!)
    done
    echo "on 2 busy cores (taskset -c 0,1, a busy loop on each); e2e.sh, then rope_e2e:"
    printf '  %-44s %10s %10s\n' "all ${#CASES[@]} cases one after the other, s" "$(allCases "${OLD[@]}")" "$(allCases "${NEW[@]}")"
    printf '  %-44s %10s %10s\n' "processes started by the pull case" "$(pullProcesses "${OLD[@]}")" \
        "$(pullProcesses "${NEW[@]}")"
    printf '  %-44s %10s %10s\n' "slowest of $RUNS pulls, quiet, s" "$(slowestPull "${OLD[@]}")" "$(slowestPull "${NEW[@]}")"
    printf '  %-44s %10s %10s\n' "slowest of $RUNS pulls beside the window storm, s" "$(slowestPullBusy "${OLD[@]}")" \
        "$(slowestPullBusy "${NEW[@]}")"
    kill "${busy[@]}"
}

# The shell harness as the last commit that had it left it.
oldHarness() {
    local removal
    removal="$(git -C "$ROOT" rev-list -1 HEAD -- tests/e2e/e2e.sh)"
    [ -n "$removal" ] || { echo "no tests/e2e/e2e.sh in this clone's history" >&2; return 1; }
    mkdir -p "$WORK/old"
    git -C "$ROOT" archive "$removal^" | tar -x -C "$WORK/old" || return 1
    OLD=(bash "$WORK/old/tests/e2e/e2e.sh")
}

if [ "${1:-}" = --inside ]; then
    WORK="$(mktemp -d)"
    trap 'stopXvfb; rm -rf "$WORK"' EXIT
    oldHarness || exit 1
    measure
    exit
fi
# The shell harness's own tools, besides the project's.
ensurePackages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" strace xdotool x11-utils imagemagick || exit 1
buildProject || exit 1
inOwnNamespace "$ROOT/build/tmp" bash "$0" --inside
