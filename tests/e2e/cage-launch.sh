#!/bin/bash
# Starts the program "$@" in the cage kiosk, as cage starts a program
# itself, for the end-to-end cases. Ends with the program's own status,
# keeps cage's messages apart from the program's, and on SIGTERM ends the
# program, and with it cage. Runs inside the namespace of scripts/desktops.sh,
# whose /tmp is its own.
# Cage hands its child no descriptor beyond the first three, so the
# program's errors go to the file that this launcher's own go to.
source "$(dirname "$0")/../../scripts/lib.sh"
export ROPE_STDERR="$(readlink /proc/$$/fd/2)"
# A stop that comes before cage's pid is known is kept for it.
trap 'stopping=1' TERM
setsid cage -d -- bash -c '"$@" 2>>"$ROPE_STDERR" & echo $! >/tmp/cage-child.$PPID; wait $!; echo $? >/tmp/cage-status.$PPID' \
    cage-launch "$@" 2>>/tmp/cage.log &
cage=$!
# The program is ended before the kiosk, which would take its X server away under it.
trap 'kill $(cat /tmp/cage-child.$cage 2>/dev/null) $cage' TERM
[ -z "${stopping:-}" ] || kill $cage
# A trapped signal ends the first wait early; cage has ended once the second returns.
wait $cage
wait $cage
# cage, in a session of its own, can leave a process behind when it is
# stopped as it starts: the helper that waits for its X server to say that
# it is ready.
kill -- -$cage 2>/dev/null
# Its Xwayland ends after it, and the next cage takes :0 only once it has.
read -r server 2>/dev/null </tmp/.X0-lock && waitUntil hasEnded "$server"
status=$(cat /tmp/cage-status.$cage 2>/dev/null) || exit 1
exit "$status"
