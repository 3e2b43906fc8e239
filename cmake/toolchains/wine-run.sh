#!/bin/sh
# Runs a Windows program of the build under Wine, in the build folder's
# prefix ($1), on the X server that ctest gave its test
# (CTEST_RESOURCE_GROUP_0_DISPLAYS, "id:NUMBER,slots:1"): Wine draws on
# the display it was started with, and the program cannot choose another.
prefix="$1"
shift
case "${CTEST_RESOURCE_GROUP_0_DISPLAYS:-}" in
    id:*)
        number="${CTEST_RESOURCE_GROUP_0_DISPLAYS#id:}"
        DISPLAY=":${number%%,*}"
        export DISPLAY
        ;;
esac
# Quiet, and without the offers to fetch Mono and Gecko, which the
# program's tests do not use.
export WINEPREFIX="$prefix" WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
exec /usr/lib/wine/wine64 "$@"
