#!/usr/bin/env bash
# runSuite given its build folder by a relative path: ctest reads the
# description of the suite's X servers after it has changed into that
# folder. The suite here is one case that asks for a display. Skips (77)
# where the kernel refuses the suite a namespace of its own, since runSuite
# would then start its servers beside the machine's.
set -uo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"
unshare --user --map-root-user --mount --net true 2>/dev/null || { echo "no user namespace: skipped"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/build"
cat >"$work/build/CTestTestfile.cmake" <<'SUITE'
add_test(given_a_display bash -c "[[ $CTEST_RESOURCE_GROUP_0_DISPLAYS == id:* ]]")
set_tests_properties(given_a_display PROPERTIES RESOURCE_GROUPS displays:1)
SUITE
output="$(cd "$work" && runSuite build 2>&1)" || { echo "FAIL: the suite in build/ failed:"; echo "$output"; exit 1; }
echo "PASS"
