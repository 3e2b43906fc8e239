#!/usr/bin/env bash
# Builds rope for a web browser on a Debian machine with Debian's
# Emscripten: rope.js, its WebAssembly within it, in build-web/; then
# build/rope-VERSION-web/, the folder to open or to put on any static web
# server (the page, rope.js, the icon, the licence and the notices of what
# Emscripten built into rope.js), and build/rope-VERSION-web.zip of it.
# Usage: scripts/web.sh [STEP...], the steps build and package (default:
# both, in that order), test, which runs the build's suite and the
# end-to-end cases against the folder in headless Chromium and in Firefox
# ESR on an X server of its own, bench, which prints what the page costs
# in both beside a page that only clears, serve, which serves the folder on
# the loopback until stopped (at port ROPE_WEB_PORT, default 8000), or
# reproducible, which builds and packages two copies of the sources in two
# places at two times and compares them.
# ROPE_WEB_BROWSERS names the browsers of test's cases and of bench
# (default: chromium firefox), ROPE_WEB_CASES a pattern of the cases' names
# to run (default: all).
set -uo pipefail
source "$(dirname "$0")/lib.sh"

DIR="$ROOT/build-web"
VERSION="$(sed -n 's/^project(rope VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")"
NAME="rope-$VERSION-web"
FOLDER="$ROOT/build/$NAME"
ZIP="$ROOT/build/$NAME.zip"
# The folder's files, in the order that the zip holds them.
FILES=(index.html page.js rope.css rope.js rope.png LICENSE NOTICES)
# Every date in what the build makes: the last entry of debian/changelog.
SOURCE_DATE_EPOCH="$(date -d "$(sed -n 's/^ -- .*>  //p' "$ROOT/debian/changelog" | head -1)" +%s)"
export SOURCE_DATE_EPOCH
# The build's own folder out of every object file, so that two places give
# the same bytes.
MAP_FLAGS="-ffile-prefix-map=$ROOT=/src"
# emcc runs its JavaScript tools with the modules of Debian's node
# packages, where a node not from Debian does not look for them.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

# rope.js and the tests' programs in build-web/, warnings as errors.
build() {
    ownBuildFolders "$DIR" "$ROOT/build" || return 1
    mkdir -p "$DIR"
    emcmake cmake -S "$ROOT" -B "$DIR" -DCMAKE_CXX_FLAGS="$MAP_FLAGS" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
        >"$DIR/build.log" 2>&1 &&
        cmake --build "$DIR" -j "$(nproc)" >>"$DIR/build.log" 2>&1 ||
        { tail -30 "$DIR/build.log" >&2; echo "== web build: FAIL"; return 1; }
    # One file: a page opened from the disk may fetch none beside it.
    [ -f "$DIR/rope.js" ] && [ ! -e "$DIR/rope.wasm" ] ||
        { echo "== web build: FAIL, no rope.js with its WebAssembly within"; return 1; }
    echo "== web build: PASS, rope.js $(stat -c %s "$DIR/rope.js") bytes"
}

# What rope.js holds besides rope, and the terms of each, as Debian's
# emscripten package states them.
notices() {
    local emscripten
    emscripten="$(dpkg-query -W -f='${Version}' emscripten)"
    cat <<EOF
rope.js holds rope, under the licence in LICENSE, and, built into it by
Emscripten $emscripten as Debian packages it, parts of Emscripten: its
JavaScript runtime, its GLUT, GL and HTML5 libraries, and the system
libraries that it builds from musl (the C library), libc++ and libc++abi
(the C++ library), compiler-rt and dlmalloc. Their copyright and licences
follow, as Debian's emscripten package states them for all of its files.

EOF
    cat /usr/share/doc/emscripten/copyright
}

# The folder and its zip, every file dated SOURCE_DATE_EPOCH and with a
# mode of its own, whatever the umask.
package() {
    ownBuildFolders "$ROOT/build" || return 1
    [ -f "$DIR/rope.js" ] || { echo "== web package: FAIL, no $DIR/rope.js: build first"; return 1; }
    rm -rf "$FOLDER" "$ZIP" && mkdir -p "$FOLDER" || return 1
    install -m 644 "$ROOT"/data/web/{index.html,page.js,rope.css} "$DIR/rope.js" "$ROOT/LICENSE" "$FOLDER/" &&
        install -m 644 "$ROOT/data/icons/rope-128.png" "$FOLDER/rope.png" &&
        notices >"$FOLDER/NOTICES" && chmod 644 "$FOLDER/NOTICES" || return 1
    [ "$(cd "$FOLDER" && ls | LC_ALL=C sort)" = "$(printf '%s\n' "${FILES[@]}" | LC_ALL=C sort)" ] ||
        { echo "== web package: FAIL, the folder holds $(cd "$FOLDER" && ls | paste -sd ' ')"; return 1; }
    chmod 755 "$FOLDER"
    touch -d "@$SOURCE_DATE_EPOCH" "${FILES[@]/#/$FOLDER/}" "$FOLDER"
    (cd "$ROOT/build" && TZ=UTC zip -q -X -D "$ZIP" "${FILES[@]/#/$NAME/}") || return 1
    echo "== web package: PASS, $(basename "$ZIP") $(stat -c %s "$ZIP") bytes;" \
        "rope.js $(stat -c %s "$FOLDER/rope.js") bytes, $(gzip -9n <"$FOLDER/rope.js" | wc -c) gzipped"
}

# Any static server serves the folder; Python's, here, on the loopback.
serve() {
    [ -f "$FOLDER/index.html" ] || { echo "no $FOLDER: make it with scripts/web.sh build package"; return 1; }
    echo "rope is served from $FOLDER; open the address below, and press Ctrl-C here to stop serving it"
    python3 -u -m http.server --bind 127.0.0.1 --directory "$FOLDER" "${ROPE_WEB_PORT:-8000}"
}

# What the end-to-end cases leave: their log, and the last picture of
# each case that failed beside it.
E2E="$DIR/e2e"

# The suite of build-web, the tests that need no GL under node and the
# test module in both browsers, each Firefox on an X server of its own;
# then the end-to-end cases against the folder, in both browsers.
runTests() {
    local started=$SECONDS status=0
    [ -f "$FOLDER/index.html" ] || { echo "== web: FAIL, no $FOLDER: make it with scripts/web.sh build package"; return 1; }
    runSuite "$DIR" >"$DIR/suite.log" 2>&1
    reportRun "web suite" "$DIR/suite.log" $? || status=1
    rm -rf "$E2E" && mkdir -p "$E2E"
    isolated e2e 2>&1 | tee "$E2E/e2e.log" | grep -v '^  '
    [ "${PIPESTATUS[0]}" -eq 0 ] || { status=1; echo "the cases' log, with the browsers' last words: $E2E/e2e.log"; }
    echo "== web: $([ $status -eq 0 ] && echo PASS || echo FAIL) in $((SECONDS - started)) s"
    return $status
}

# What the page costs beside a page that only clears, bench/minimal.cpp
# on Emscripten's own GLUT, built as rope.js is: figures, not a test.
bench() {
    [ -f "$FOLDER/index.html" ] || { echo "no $FOLDER: make it with scripts/web.sh build package"; return 1; }
    mkdir -p "$DIR/bench"
    em++ -O3 "$MAP_FLAGS" "$ROOT/bench/minimal.cpp" -sLEGACY_GL_EMULATION=1 -lglut -lGL -sENVIRONMENT=web -sSINGLE_FILE=1 \
        -sDYNAMIC_EXECUTION=0 -o "$DIR/bench/minimal.js" \
        >"$DIR/bench/build.log" 2>&1 || { cat "$DIR/bench/build.log"; echo "== web bench: FAIL, the clearing page"; return 1; }
    isolated bench
}

# Runs "$0 --inside STEP" in a namespace of its own, with a /tmp of its
# own: its browsers, its X server and its server on the loopback meet no
# other, and end with it, however the script is stopped.
isolated() { inOwnNamespace "$DIR/tmp" bash "$0" --inside "$@"; }

# Inside that namespace: its loopback up, and an X server for Firefox,
# which draws WebGL there and not headless; room for its largest window.
inside() {
    local browsers
    read -r -a browsers <<<"${ROPE_WEB_BROWSERS:-chromium firefox}"
    ip link set lo up || { echo "no loopback of our own"; return 1; }
    XVFB_SCREEN=1920x1200x24 startXvfb || return 1
    trap stopXvfb EXIT
    case "$1" in
        e2e) node "$ROOT/tests/web/run.mjs" "$FOLDER" "$E2E" "${browsers[@]}" ${ROPE_WEB_CASES:+--cases "$ROPE_WEB_CASES"} ;;
        bench) node "$ROOT/tests/web/bench.mjs" "$FOLDER" "$DIR/bench" "${browsers[@]}" ;;
    esac
}

# Two builds of two copies of the tracked sources, in two places, the
# second with the clock 400 days on, and their rope.js and zip compared.
reproducible() {
    local copy clock made=() file
    mkdir -p "$ROOT/build"
    WORK="$(mktemp -d "$ROOT/build/web-reproducible.XXXXXX")"
    trap 'rm -rf "$WORK"' EXIT
    for copy in one/rope another/place/rope; do
        mkdir -p "$WORK/$copy"
        sourceFiles | (cd "$ROOT" && xargs -0 tar -c) | tar -x -C "$WORK/$copy"
        clock=()
        [ ${#made[@]} -eq 0 ] || clock=(faketime -f +400d)
        "${clock[@]}" bash "$WORK/$copy/scripts/web.sh" build package >"$WORK/$copy.log" 2>&1 ||
            { tail -20 "$WORK/$copy.log"; echo "== web reproducible: FAIL, a build"; return 1; }
        made+=("$WORK/$copy")
    done
    for file in "build-web/rope.js" "build/$(basename "$ZIP")"; do
        cmp "${made[0]}/$file" "${made[1]}/$file" ||
            { echo "== web reproducible: FAIL, the two builds' $file differ"; return 1; }
    done
    echo "== web reproducible: PASS, $(basename "$ZIP") $(sha256sum "${made[0]}/build/$(basename "$ZIP")" | cut -c1-16)"
}

[ "${1:-}" = --inside ] && { inside "$2"; exit; }

steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(build package)
ensurePackages "${WEB_PACKAGES[@]}" || exit 1
for step in "${steps[@]}"; do
    case "$step" in
        build) build ;;
        package) package ;;
        test) runTests ;;
        bench) bench ;;
        serve) serve ;;
        reproducible) reproducible ;;
        *) echo "unknown step $step (build, package, test, bench, serve, reproducible)"; exit 2 ;;
    esac || exit 1
done
