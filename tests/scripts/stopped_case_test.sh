#!/usr/bin/env bash
# An end-to-end case stopped by SIGTERM while its program runs leaves no
# process of its own behind: the program, its X server, its stall watcher
# and whatever those started. The case runs in a session of its own, whose
# processes are the case's. Usage: stopped_case_test.sh PATH-TO-ROPE
set -uo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"

setsid bash "$ROOT/tests/e2e/e2e.sh" pull "$1" >/dev/null 2>&1 &
session=$!
programRuns() { pgrep -s "$session" -x "$(basename "$1")" >/dev/null; }
waitUntil programRuns "$1" || { echo "FAIL: the case started no program"; kill "$session"; exit 1; }
kill -TERM "$session"
wait "$session"
left="$(pgrep -a -s "$session")"
[ -z "$left" ] || { echo "FAIL: left running: $left"; exit 1; }
echo "PASS"
