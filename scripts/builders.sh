#!/usr/bin/env bash
# Builds the source package that scripts/package.sh left in build/ with
# Debian's own builders, each in a fresh Debian 12 and in a build folder of
# its own choosing, with the whole suite: sbuild in unshare mode, from a
# tarball that mmdebstrap makes, and pbuilder, from a base tarball that it
# makes with debootstrap. Both run in a mount and process namespace of the
# run's own, with a /tmp of its own, so that the mounts they make in their
# systems, and their processes, go with the run however it ends; each runs
# the build, and so the suite's X servers, in a network namespace of its
# own. Prints, for each, the build folder, the tests passed and skipped,
# and its time. Everything is made in build/builders/. Usage:
# scripts/builders.sh [BUILDER...], by default sbuild and pbuilder.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

# In the run's namespace, with a /tmp of its own and sub-ids for root,
# which sbuild's unshare mode needs. The caller's build options are left
# out: the suite must run.
if [ "${1:-}" = --inside ]; then
    builderNamespace "$2" || exit 1
    cd "$2" || exit 1
    shift 2
    exec env -u DEB_BUILD_OPTIONS -u DEB_BUILD_PROFILES "$@"
fi

WORK="$ROOT/build/builders"
DSC="$ROOT/build/rope_1.0.0.dsc"

# Runs the rest in the run's namespace, in the builder's folder $1, its
# output in the log $2.
inside() {
    local dir="$1" log="$2"
    shift 2
    "${OWN_MOUNTS[@]}" bash "$ROOT/scripts/builders.sh" --inside "$dir" "$@" >"$log" 2>&1 ||
        { grep -E '\*\*\*Failed|\(Failed\)|^E: ' "$log" | tail -20; return 1; }
}

withSbuild() {
    local dir="$WORK/sbuild"
    TMPDIR="$dir" makeSystem --quiet --variant=buildd bookworm "$dir/bookworm.tar" >"$dir/mmdebstrap.log" 2>&1 ||
        { tail -20 "$dir/mmdebstrap.log"; return 1; }
    echo "\$unshare_tmpdir_template = '$dir/unpacked.XXXXXX'; \$log_filter = 0; 1;" >"$dir/sbuild.conf"
    SBUILD_CONFIG="$dir/sbuild.conf" inside "$dir" "$dir/build.log" sbuild --nolog --chroot-mode=unshare \
        --chroot="$dir/bookworm.tar" --dist=bookworm --jobs="$(nproc)" --no-run-lintian --no-run-piuparts \
        --no-run-autopkgtest "$DSC"
}

# The build's network is a namespace of its own (USENETWORK=no); the
# machine's systemd is left out of it (USECGROUP=no).
withPbuilder() {
    local dir="$WORK/pbuilder"
    mkdir -p "$dir/build" "$dir/result" "$dir/aptcache"
    cat >"$dir/pbuilderrc" <<EOF
BASETGZ=$dir/base.tgz
BUILDPLACE=$dir/build
BUILDRESULT=$dir/result
APTCACHE=$dir/aptcache
DISTRIBUTION=bookworm
MIRRORSITE=http://deb.debian.org/debian
USENETWORK=no
USECGROUP=no
DEBBUILDOPTS=-J$(nproc)
EOF
    inside "$dir" "$dir/create.log" pbuilder create --configfile "$dir/pbuilderrc" &&
        inside "$dir" "$dir/build.log" pbuilder build --configfile "$dir/pbuilderrc" "$DSC"
}

# Reports the builder $1, whose build's log is $2 and status $3, and which
# started at $4, and returns whether it passed: its suite ran, nothing of
# it failed, and no mount of its own is left.
report() {
    local log="$2" status="$3" folder failed total skipped
    folder="$(grep -m1 -o 'Build files have been written to: .*' "$log" | sed 's/^.*: //; s|/obj-[^/]*$||')"
    read -r failed total < <(grep -m1 -oE '[0-9]+ tests failed out of [0-9]+' "$log" | awk '{print $1, $6}')
    mapfile -t skipped < <(grep -E '^\s+[0-9]+ - \S+ \(Skipped\)$' "$log" | awk '{print $3}')
    findmnt -l -n -o TARGET | grep -F "$WORK" && { echo "mounts are left below $WORK"; status=1; }
    [ "$status" -eq 0 ] && [ "${total:-0}" -gt 0 ] && [ "$failed" -eq 0 ] || status=1
    echo "== $1: $([ "$status" -eq 0 ] && echo PASS || echo FAIL), built in ${folder:-?}," \
        "$((${total:-0} - ${failed:-0} - ${#skipped[@]})) of ${total:-0} tests passed, ${failed:-?} failed," \
        "${#skipped[@]} skipped${skipped[*]:+ (${skipped[*]})}, in $((SECONDS - $4)) s"
    return "$status"
}

[ $# -gt 0 ] || set -- sbuild pbuilder
for builder in "$@"; do
    [[ "$builder" =~ ^(sbuild|pbuilder)$ ]] || { echo "usage: scripts/builders.sh [sbuild] [pbuilder]"; exit 2; }
done
ensurePackages sbuild pbuilder mmdebstrap debootstrap uidmap
[ -f "$DSC" ] || { echo "no build/rope_1.0.0.dsc: run scripts/package.sh first"; exit 2; }
rm -rf "$WORK"
result=PASS
for builder in "$@"; do
    mkdir -p "$WORK/$builder" && : >"$WORK/$builder/build.log"
    started=$SECONDS
    status=0
    "with${builder^}" || status=$?
    # A builder's systems go once it has passed, and are kept for a look
    # after a failure, until the next run.
    report "$builder" "$WORK/$builder/build.log" $status $started &&
        rm -rf "$WORK/$builder"/{bookworm.tar,base.tgz,aptcache,build} || result=FAIL
done
echo "builders: $result"
[ $result = PASS ]
