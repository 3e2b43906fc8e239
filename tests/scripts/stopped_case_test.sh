#!/usr/bin/env bash
# An end-to-end case stopped by SIGTERM while its program runs leaves no
# process of its own behind: the program, its X server and whatever those
# started. The case runs in a session of its own, whose processes are the
# case's; one that has ended and waits to be reaped by its new parent is
# gone. Usage: stopped_case_test.sh PATH-TO-ROPE DRIVER...,
# the driver being the command that runs a case, before its case and program.
set -uo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"

setsid "${@:2}" pull "$1" >/dev/null 2>&1 &
session=$!
# The program, or the launcher that starts it elsewhere, names its path;
# the driver names it too.
programStarted() { ps -o args= -s "$session" | grep -F -- "$1" | grep -qvF -- "$2 pull"; }
alive() {
    local pid stat args
    ps -o pid=,stat=,args= -s "$session" | while read -r pid stat args; do
        [[ "$stat" == Z* ]] || echo "$pid $stat $args"
    done
}
waitUntil programStarted "$1" "${*:2}" || { echo "FAIL: the case started no program"; kill "$session"; exit 1; }
kill -TERM "$session"
wait "$session"
left="$(alive)"
[ -z "$left" ] || { echo "FAIL: left running: $left"; exit 1; }
echo "PASS"
