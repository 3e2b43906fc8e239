#!/usr/bin/env bash
# Where the scripts cannot have what they need, they say what is missing,
# why, and what to do: a kernel that refuses user namespaces (here, one
# whose user.max_user_namespaces is 0), no mount command, no DISPLAY for
# scripts/run.sh. Runs in a user, mount and network namespace with a /tmp
# of its own, where the suite's fallback starts its servers; skips (77)
# where the kernel refuses one.
set -uo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"
# The kernel's reasons in the words that the cases expect, whatever the
# locale: reprotest builds the package under another.
export LC_ALL=C

if [ "${1:-}" != --inside ]; then
    unshare --user --map-root-user --mount --net true 2>/dev/null || { echo "no user namespace: skipped"; exit 77; }
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
    (cd "$work" && unshare --user --map-root-user --mount --net bash "$ROOT/scripts/lib.sh" --private-tmp "$work/tmp" \
        bash "$ROOT/tests/scripts/${0##*/}" --inside "$work")
    exit
fi

work="$2"
mkdir -p "$work/build" "$work/no-mount" "$work/tree/scripts"
echo 'add_test(suite true)' >"$work/build/CTestTestfile.cmake"
for command in /usr/bin/* /usr/sbin/*; do [ "${command##*/}" = mount ] || ln -sf "$command" "$work/no-mount/"; done
cp "$ROOT/scripts/lib.sh" "$ROOT/scripts/run.sh" "$work/tree/scripts/"
# In a user namespace whose own may have no user namespaces.
refused() { unshare --user --map-root-user bash -c 'echo 0 >/proc/sys/user/max_user_namespaces && "$@"' refused "$@"; }
status=0
# Each case: its name, what runs it, the command, and the start of what it
# must say on stderr.
while IFS='|' read -r name runner command expected; do
    seen="$(cd "$work" && $runner bash -c "source '$ROOT/scripts/lib.sh'; $command" 2>&1 >/dev/null)"
    [[ "$seen" == "$expected"* ]] || { echo "FAIL $name: expected \"$expected…\", saw \"$seen\""; status=1; }
done <<CASES
suite_without_user_namespaces|refused|runSuite build|no namespace of the suite's own: the kernel refused a user namespace with mounts of its own (unshare failed: No space left on device): user.max_user_namespaces is 0; allow them with "sudo sysctl -w user.max_user_namespaces=10000"; until then the suite's X servers run beside this machine's
run_without_user_namespaces|refused|inOwnNamespace '' true|no namespace of the run's own: the kernel refused a user namespace with mounts of its own
package_build_without_user_namespaces|refused|source tree/scripts/lib.sh && makePackages|no namespace for the package's build: the kernel refused a user namespace with mounts of its own
suite_without_mount|env PATH=$work/no-mount|runSuite build|no namespace of the suite's own: there is no mount command, which gives the namespace its /tmp; install it with "sudo apt-get install mount"
private_tmp_without_mount|env PATH=$work/no-mount|unshare --user --map-root-user --mount bash $ROOT/scripts/lib.sh --private-tmp tmp true|no /tmp of our own: there is no mount command; install it with "sudo apt-get install mount"
run_without_display|env -u DISPLAY|bash tree/scripts/run.sh|no DISPLAY: rope opens its window on an X display, and none is set. Run scripts/run.sh in a terminal of your desktop, or with an X server of its own, "xvfb-run -a scripts/run.sh"
CASES
[ $status -eq 0 ] && echo "PASS"
exit $status
