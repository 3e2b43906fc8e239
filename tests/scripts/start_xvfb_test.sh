#!/usr/bin/env bash
# startXvfb, when another mount namespace's server holds display :10 on the
# abstract socket of a network namespace shared with it: the lock file in
# our own /tmp says nothing of it, and the start must go on to :11.
# Runs in a user, mount and network namespace of its own; skips (77) where
# the kernel refuses one.
set -uo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"

if [ "${1:-}" != --inside ]; then
    unshare --user --map-root-user --mount --net true 2>/dev/null || { echo "no user namespace: skipped"; exit 77; }
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
    unshare --user --map-root-user --mount --net bash "$0" --inside "$work"
    exit
fi

work="$2"
listening() { grep -q "@/tmp/.X11-unix/X$1\$" /proc/net/unix; }
unshare --mount bash "$ROOT/scripts/lib.sh" --private-tmp "$work/other" \
    setpriv --pdeathsig TERM Xvfb :10 -nolisten tcp >/dev/null 2>&1 &
other=$!
waitUntil listening 10 || { echo "FAIL: the other namespace's server did not start"; exit 1; }
privateTmp "$work/ours" || { echo "FAIL: no /tmp of our own"; exit 1; }
startXvfb || { echo "FAIL: startXvfb gave up beside a server on :10 that it cannot see"; exit 1; }
status=0
[ "$DISPLAY" = :11 ] || { echo "FAIL: expected DISPLAY :11, got $DISPLAY"; status=1; }
xdpyinfo >/dev/null 2>&1 || { echo "FAIL: nothing answers on $DISPLAY"; status=1; }
stopXvfb
kill "$other"
[ $status -eq 0 ] && echo "PASS: went on to $DISPLAY"
exit $status
