#!/usr/bin/env bash
# Runs the end-to-end cases again and again, each case on its own in an X
# server of its own, to show that each passes every time on a slow, busy
# machine. Usage: scripts/repeat.sh [-n RUNS] [-a ARCH] [-b CPUS] [CASE...]
#   -n RUNS  runs of each case, one after another (default 10)
#   -a ARCH  the program built for ARCH: this machine's own (the default)
#            is built here, another one by scripts/cross.sh ARCH first
#   -b CPUS  keeps each of these cores busy meanwhile (taskset's list, 2-5)
# Prints "CASE: P of N passed, slowest S s" for each case, the failures'
# messages, and fails if any run failed. Pin the runs themselves with
# taskset, as in: taskset -c 0,1 scripts/repeat.sh -n 10 -a armhf -b 2-5
set -uo pipefail
source "$(dirname "$0")/lib.sh"

runs=10 arch="$(dpkg --print-architecture)" busy="" inside=""
[ "${1:-}" = --inside ] && { inside=1; shift; }
while getopts "n:a:b:" option; do
    case "$option" in
        n) runs="$OPTARG" ;;
        a) arch="$OPTARG" ;;
        b) busy="$OPTARG" ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))

# The cores of a taskset list such as 2-5,8, one per line.
cpusOf() {
    local part
    for part in ${1//,/ }; do seq "${part%-*}" "${part#*-}"; done
}

# Runs each case $3... $runs times with the driver $1 against the program
# $2.
repeatCases() {
    local driver="$1" rope="$2" case run failures started slowest output failed=0
    shift 2
    for case in "$@"; do
        failures=0 slowest=0
        for run in $(seq "$runs"); do
            started=$EPOCHREALTIME
            output="$("$driver" "$case" "$rope" 2>&1)" || {
                failures=$((failures + 1))
                echo "  run $run: $output"
            }
            slowest="$(awk -v s="$slowest" -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { t = b - a; print (t > s ? t : s) }')"
        done
        printf '%s: %d of %d passed, slowest %.1f s\n' "$case" $((runs - failures)) "$runs" "$slowest"
        [ $failures -eq 0 ] || failed=1
    done
    return $failed
}

if [ -n "$inside" ]; then
    registerQemu "$(qemuProcessor "$arch")" || { echo "the kernel refused a binfmt_misc handler in a user namespace"; exit 1; }
    repeatCases "$@"
    exit
fi

ensurePackages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
ownBuildFolders "$ROOT/build" || exit 1
if [ "$arch" = "$(dpkg --print-architecture)" ]; then
    buildProject || exit 1
    rope="$ROOT/build/rope"
else
    rope="$ROOT/build-$arch/rope"
    [ -x "$rope" ] || { echo "no $rope: run scripts/cross.sh $arch first"; exit 2; }
fi
# This machine's driver, whatever the program's architecture.
driver="$(buildDriver "$ROOT/build")" || exit 1
export ROPE_E2E_FAILURES="$ROOT/build/repeat-e2e-failures"
if [ $# -eq 0 ]; then
    mapfile -t cases < <("$driver" --list)
    [ ${#cases[@]} -gt 0 ] || { echo "rope_e2e --list named no case"; exit 1; }
    set -- "${cases[@]}"
fi

loads=()
trap 'kill "${loads[@]}" 2>/dev/null' EXIT
if [ -n "$busy" ]; then
    for cpu in $(cpusOf "$busy"); do
        taskset -c "$cpu" sh -c 'while :; do :; done' &
        loads+=($!)
    done
fi
echo "== $arch: $runs runs of each case on cores $(taskset -pc $$ | sed 's/.*: //')${busy:+, cores $busy kept busy}"
if [ -n "$(qemuProcessor "$arch")" ]; then
    unshare --user --map-root-user --mount bash "$0" --inside -n "$runs" -a "$arch" "$driver" "$rope" "$@"
else
    repeatCases "$driver" "$rope" "$@"
fi
