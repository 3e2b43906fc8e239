#!/usr/bin/env bash
# Lets reprotest build the binary packages twice, the second time with the
# build's environment varied, and compare them: time, time zone, build
# path, file order (disorderfs), home, locale, kernel, ASLR, number of
# CPUs, umask, environment and PATH. User and group, and host and domain
# name, are left out: reprotest 0.7.23 varies them through "sudo -h
# localhost", which Debian 12's sudo refuses. Each build runs the suite, so
# that it passes on a faked clock too, in a mount and network namespace
# with a /tmp of its own: the suite starts X servers. Not in a user
# namespace, where su, which reprotest runs the build with, cannot set
# groups.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
ensurePackages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" xauth dpkg-dev debhelper
ensurePackages --no-install-recommends reprotest disorderfs faketime locales
# The locale variation takes Estonian, for its sort order.
locale -a | grep -qx et_EE.utf8 || localedef -i et_EE -f UTF-8 et_EE.UTF-8
work="$ROOT/build/reprotest"
rm -rf "$work"
mkdir -p "$work/rope"
sourceFiles | (cd "$ROOT" && xargs -0 tar -c) | tar -x -C "$work/rope"
# reprotest chooses whether to vary the time at random, unless it is given
# times to choose from: here, a year and more ahead.
(cd "$work" && holdingPackages -s "${AS_ROOT[@]}" "${ISOLATED[@]}" bash "$ROOT/scripts/lib.sh" --private-tmp "$work/tmp" \
    reprotest --verbosity 1 --vary=-user_group,-domain_host --vary=time.faketimes+=+400days+5hours \
    -c "dpkg-buildpackage --no-sign -b" rope '../*.deb' -- null) >"$work/reprotest.log" 2>&1 ||
    { grep -E 'differ|Error|error|FAIL' "$work/reprotest.log" | tail -20; echo "reprotest: FAIL"; exit 1; }
grep -E 'variation:' "$work/reprotest.log" | sed 's/^.*INFO:reprotest.build://' | sort -u
grep -q 'FAKETIME variation: faketime = +' "$work/reprotest.log" && [ "$(grep -c '^100% tests passed' "$work/reprotest.log")" -eq 2 ] ||
    { echo "reprotest: FAIL, not both builds ran the suite, the second on a clock ahead"; exit 1; }
echo "reprotest: PASS, $(grep -m1 -o 'No differences in .*' "$work/reprotest.log")"
