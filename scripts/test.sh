#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite in an X
# server of its own. Arguments go to ctest: "scripts/test.sh -R e2e.pull"
# runs that case alone.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
set -e
ownBuildFolders "$ROOT/build"
ensurePackages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
buildProject
trap stopXvfb EXIT
set +e
runSuite "$ROOT/build" "$@"
status=$?
if [ $status -eq 0 ]; then echo "rope tests: PASS"; else echo "rope tests: FAIL"; fi
exit $status
