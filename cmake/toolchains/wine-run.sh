#!/bin/sh
# Runs a Windows program of the build under Wine, in the build folder's
# prefix ($1), on the X server that ctest gave its test
# (CTEST_RESOURCE_GROUP_0_DISPLAYS, "id:NUMBER,slots:1"): Wine draws on
# the display it was started with, and the program cannot choose another.
# The process stays Wine's own, whose pid its windows carry.
# With ROPE_RUNNER_LOG naming a file, Wine's own messages, its errors at
# least (WINEDEBUG, default -all,err+all), are appended to that file and
# kept off the program's stderr, which carries the program's own bytes
# alone: the lines in Wine's debug format ("[TIME:][PID:]TID:CLASS:CHANNEL:
# ...") and those of its loader ("wine: ..."). They pass through a filter
# beside the program, which ends once the program and whatever inherited
# its stderr have ended, and holds a lock (flock) on the file from before
# the program starts until then: the file is whole once a lock on it can be
# taken. Wine gives that stderr to every process that the program starts,
# and where the prefix has no desktop the program starts one, explorer.exe,
# which ends a second after the program, or never when the program was
# stopped while it started: a caller that waits for the file keeps Wine's
# desktop, made by a process of its own, for as long as it starts programs
# (scripts/windows.sh).
prefix="$1"
shift
case "${CTEST_RESOURCE_GROUP_0_DISPLAYS:-}" in
    id:*)
        number="${CTEST_RESOURCE_GROUP_0_DISPLAYS#id:}"
        DISPLAY=":${number%%,*}"
        export DISPLAY
        ;;
esac
if [ -n "${ROPE_RUNNER_LOG:-}" ]; then
    WINEDEBUG="${WINEDEBUG:--all,err+all}"
    pipe="$(mktemp -u "${TMPDIR:-/tmp}/wine-run.XXXXXX")"
    mkfifo -m 600 "$pipe" || exit 1
    # The lock is taken here, before the filter starts, and handed on to
    # it. Both ends are opened here, the reading one while a writer is
    # held, so that no open waits, and before the pipe's name goes: a
    # filter that opened the name itself lost the race to its removal on
    # busy cores. The filter ends at the pipe's end however soon this shell
    # is stopped.
    exec 9>>"$ROPE_RUNNER_LOG" && flock 9 && exec 3<>"$pipe" && exec 4<"$pipe" || exit 1
    rm -f "$pipe"
    sed -u -E -n -e '/^([0-9]+\.[0-9]{3}:)?([0-9a-f]{4,8}:){0,2}(err|warn|fixme|trace):|^wine( client error)?: / {
        w /dev/stdout' -e 'b' -e '}' -e 'w /dev/stderr' <&4 3>&- 4>&- >>"$ROPE_RUNNER_LOG" &
    exec 2>&3 3>&- 4>&- 9>&-
fi
# Quiet, and without the offers to fetch Mono and Gecko, which the
# program's tests do not use.
export WINEPREFIX="$prefix" WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
exec /usr/lib/wine/wine64 "$@"
