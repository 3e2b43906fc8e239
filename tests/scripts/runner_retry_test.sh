#!/usr/bin/env bash
# A start that the runner says has failed, by a line of its log that
# ROPE_RUNNER_FAILED_START matches, is made again by the end-to-end case,
# whether the program then ended or runs on without a window; a start that
# ends otherwise, even with the runner's other words in its log, fails the
# case, saying with what status. The runner here fails its first start, then
# runs the program. Usage: runner_retry_test.sh PATH-TO-ROPE DRIVER..., the
# driver being the command that runs a case, before its case and program.
set -uo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat >"$work/runner.sh" <<'RUNNER'
#!/bin/sh
# Fails the first start: writes $2 into the runner's log, and ends with
# status 1 ($1 end) or runs on without a window ($1 hang).
how="$1" said="$2"
shift 2
[ -e "$STARTED" ] && exec "$@"
: >"$STARTED"
echo "$said" >>"$ROPE_RUNNER_LOG"
[ "$how" = hang ] && exec sleep 1000
exit 1
RUNNER
chmod +x "$work/runner.sh"

failed=0
# How the first start fails, what the runner says, and what the case must print.
while IFS='|' read -r how said expected; do
    rm -f "$work/started"
    STARTED="$work/started" ROPE_RUNNER="$work/runner.sh $how $said" ROPE_RUNNER_FAILED_START='^0024:err:start:' \
        "${@:2}" first_picture "$1" >"$work/out" 2>&1
    grep -q -- "$expected" "$work/out" && continue
    echo "FAIL: the first start's runner, which said \"$said\" and $([ "$how" = hang ] && echo "ran on" || echo ended): expected \"$expected\", saw: $(head -c 600 "$work/out")"
    failed=1
done <<'CASES'
end|0024:err:start:failed|^the runner said that the start failed: 0024:err:start:failed; starting again$
end|0024:err:start:failed|^PASS first_picture
hang|0024:err:start:failed|^the runner said that the start failed: 0024:err:start:failed; starting again$
hang|0024:err:start:failed|^PASS first_picture
end|0024:err:other:failed|^FAIL first_picture: the program ended with status 1 before a window appeared
CASES
[ $failed -eq 0 ] && echo "PASS"
exit $failed
