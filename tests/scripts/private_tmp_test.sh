#!/usr/bin/env bash
# A /tmp of our own still shows what lies below the old one: a tree there
# with a mount of another namespace's beneath it, and a working folder
# there outside the tree, as a build folder may be. Runs in user and mount
# namespaces of its own, nested so that the inner one sees the outer one's
# mount as another namespace's; skips (77) where the kernel refuses one.
set -uo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"

if [ "${1:-}" != --inside ]; then
    unshare --user --map-root-user --mount true 2>/dev/null || { echo "no user namespace: skipped"; exit 77; }
    work="$(mktemp -d /tmp/rope-private-tmp.XXXXXX)"
    trap 'rm -rf "$work"' EXIT
    unshare --user --map-root-user --mount bash "$0" --inside "$work"
    exit
fi

work="$2"
mkdir -p "$work/tree/scripts" "$work/tree/build/mounted" "$work/build"
cp "$ROOT/scripts/lib.sh" "$work/tree/scripts/"
touch "$work/tree/build/mounted/folder"
status=0
# Each case: its name, the folder it starts in, and what lies at
# tree/build/mounted, a mount or a folder; each must see the same working
# folder, the tree and what lies in it.
while read -r name from what; do
    if [ "$what" = mount ]; then
        mount -t tmpfs tmpfs "$work/tree/build/mounted" && touch "$work/tree/build/mounted/mount" ||
            { echo "FAIL: no mount of our own"; exit 1; }
    fi
    expected="$work/$from lib.sh $what"
    seen="$(cd "$work/$from" && unshare --user --map-root-user --mount bash "$work/tree/scripts/lib.sh" \
        --private-tmp "$work/$from/tmp" bash -c 'echo "$PWD" "$(ls "$0/tree/scripts")" "$(ls "$0/tree/build/mounted")"' \
        "$work" 2>&1)"
    [ "$seen" = "$expected" ] || { echo "FAIL $name: expected '$expected', saw '$seen'"; status=1; }
    [ "$what" = mount ] && umount "$work/tree/build/mounted"
done <<CASES
a_mount_beneath_the_tree tree mount
a_build_folder_beside_the_tree build folder
CASES
[ $status -eq 0 ] && echo "PASS"
exit $status
