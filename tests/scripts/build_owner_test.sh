#!/usr/bin/env bash
# The scripts stop before they install or build, saying whose it is and
# what to do, where build/ belongs to another than the one who runs them,
# or where root runs them through sudo in a user's clone. Each case runs a
# script of a copy of the scripts in a tree of its own, with no sources:
# one that went on would fail in cmake. The cases that need root make the
# owners with chown and run as nobody with setpriv, and run where root can
# (not in the suite's user namespace, where one uid alone is mapped); the
# first case, anywhere, sees a build/ of another's through a link to a
# folder not the runner's.
set -uo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
me="$(id -un)"
status=0
ran=0
for other in / /var/cache/apt/archives/partial /var/lib/apt/lists/partial; do
    [ -O "$other" ] || break
done
owner="$(accountName "$(stat -c %u "$other")")"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo "
# A user is not told to run as root, which sudo would refuse in a clone of
# the user's.
orAsOwner=", or run as $owner"
[ "$(stat -c %u "$other")" -ne 0 ] || orAsOwner=""
chowns=false
touch "$work/probe" && chown nobody "$work/probe" 2>/dev/null && chowns=true
# Each case: its name, whether it needs chown, the script, who runs it (me,
# or nobody), SUDO_UID (- for none), who owns build/ (other for a link to
# another's folder, none for no build/) and the tree, and what the
# script must say on stderr.
while IFS='|' read -r name needsChown script runner sudo build tree expected; do
    [ "$needsChown" = false ] || $chowns || continue
    rm -rf "$work/tree"
    mkdir -p "$work/tree/scripts"
    cp "$ROOT/scripts/lib.sh" "$ROOT/scripts/$script" "$work/tree/scripts/"
    if [ "$build" = other ]; then
        ln -s "$other" "$work/tree/build"
    elif [ "$build" != none ]; then
        mkdir "$work/tree/build" && chown "$build" "$work/tree/build"
    fi
    [ "$tree" = me ] || chown "$tree" "$work/tree"
    # Another user starts from an environment of their own: root's may
    # carry what only root can use, as a faked clock's state that
    # libfaketime shares between root's processes, and which another
    # user's libfaketime cannot open, saying so on stderr.
    as=() clean=(-u SUDO_UID)
    [ "$runner" = nobody ] && as=(setpriv --reuid nobody --regid nogroup --clear-groups) && clean=(-i "PATH=$PATH")
    settings=(DISPLAY=:99)
    [ "$sudo" = - ] || settings+=("SUDO_UID=$(id -u "$sudo")")
    seen="$(cd "$work" && env "${clean[@]}" "${settings[@]}" "${as[@]}" bash "tree/scripts/$script" 2>&1 >/dev/null)"
    expected="${expected//WORK/$work}"
    [ "$seen" = "$expected" ] || { echo "FAIL $name: expected \"$expected\", saw \"$seen\""; status=1; }
    ran=$((ran + 1))
done <<CASES
a_build_of_anothers|false|run.sh|me|-|other|me|build/ belongs to $owner, not to $me, who runs this, and neither can use what the other built: remove it with "${sudo}rm -rf WORK/tree/build" and run again$orAsOwner
another_users_build|true|test.sh|me|-|nobody|me|build/ belongs to nobody, not to $me, who runs this, and neither can use what the other built: remove it with "rm -rf WORK/tree/build" and run again, or run as nobody
a_build_of_roots_for_a_user|true|run.sh|nobody|-|root|root|build/ belongs to root, not to nobody, who runs this, and neither can use what the other built: remove it with "sudo rm -rf WORK/tree/build" and run again
sudo_in_a_users_clone|true|test.sh|me|nobody|nobody|nobody|run scripts/test.sh without sudo: this clone is nobody's, and the scripts build as the one who runs them, calling sudo themselves only to install what is missing
sudo_in_a_users_clone_before_a_build|true|run.sh|me|nobody|none|nobody|run scripts/run.sh without sudo: this clone is nobody's, and the scripts build as the one who runs them, calling sudo themselves only to install what is missing
sudo_for_a_package_build|true|package.sh|me|nobody|none|nobody|run scripts/package.sh without sudo: this clone is nobody's, and the scripts build as the one who runs them, calling sudo themselves only to install what is missing
CASES
[ $ran -gt 0 ] || { echo "no case can run as $me: skipped"; exit 77; }
[ $status -eq 0 ] && echo "PASS: $ran cases"
exit $status
