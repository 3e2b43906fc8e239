#!/bin/sh
# Runs a command that opens a window as the GoogleTest cases do: on the X
# server that ctest's resource allocation gave it, or without one, in turn
# with them on $DISPLAY, through the lock that the harness takes.
set -eu
if [ -n "${CTEST_RESOURCE_GROUP_0_DISPLAYS:-}" ]; then
    display="${CTEST_RESOURCE_GROUP_0_DISPLAYS#id:}"
    DISPLAY=":${display%%,*}" exec "$@"
fi
exec flock "/tmp/.rope-tests-$(printf '%s' "$DISPLAY" | tr / _).lock" "$@"
