#!/usr/bin/env bash
# What a plain freeglut program, built as rope.exe is, writes on stderr
# under Wine before its window shows: exactly the text of the file $1, as
# the end-to-end cases expect of rope.exe there. Usage:
# wine_stderr_test.sh EXPECTED RUNNER... PROGRAM.exe
set -uo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"

expected="$1"
shift
program="${*: -1}"
class="$(basename "$program" | sed 's/[.]/\\./g')"
work="$(mktemp -d)"
"$@" >"$work/stdout" 2>"$work/stderr" &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid"; rm -rf "$work"' EXIT
shown() { [ -n "$(xdotool search --onlyvisible --class "^$class\$" 2>/dev/null)" ]; }
waitUntil orEnded "$pid" shown && shown || {
    echo "FAIL: $program shows no window$(hasEnded "$pid" && echo ', and has ended'); on stderr:"
    cat -A "$work/stderr"
    exit 1
}
cmp -s "$work/stderr" "$expected" ||
    { echo "FAIL: expected on stderr:"; cat -A "$expected"; echo "saw:"; cat -A "$work/stderr"; exit 1; }
echo "PASS: $(basename "$program") wrote what $expected holds, and nothing else"
