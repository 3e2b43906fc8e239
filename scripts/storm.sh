#!/usr/bin/env bash
# A long storm of random input through the program's handlers, in an X
# server of its own. Usage: scripts/storm.sh [EVENTS [SEED]]
# (default: a million events, seed 1).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
drawInOwnNamespace "$@"
startXvfb
trap stopXvfb EXIT
ROPE_STORM_EVENTS="${1:-1000000}" ROPE_STORM_SEED="${2:-1}" \
    "$ROOT/build/tests/rope_tests" --gtest_filter='Seeds/StormTest.*/0'
