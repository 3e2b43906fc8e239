#!/usr/bin/env bash
# A case whose program ends before its window appears says so, with the
# status that it ended with and what it wrote on stderr.
# Usage: ended_program_test.sh DRIVER..., the command that runs a case.
set -uo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf '#!/bin/sh\necho "cannot start" >&2\nexit 3\n' >"$work/program"
chmod +x "$work/program"
said="$("$@" first_picture "$work/program")" && { echo "FAIL: the case passed"; exit 1; }
expected="FAIL first_picture: the program ended with status 3 before a window appeared on "
[[ "$said" == "$expected"*"; on stderr: cannot start;"* ]] || { echo "FAIL: expected \"$expected…\", saw \"$said\""; exit 1; }
echo "PASS"
