#!/usr/bin/env bash
# Cross-builds rope for 64-bit Windows on a Debian machine and proves it
# under Wine: freeglut, zlib and libpng from Debian's source packages and
# GoogleTest from Debian's googletest, all built static with mingw-w64 in
# build-windows/deps/; rope.exe and its test suite in build-windows/rope/,
# the suite run under Wine, each case on an X server of its own; then
# build/rope-VERSION-windows-x86_64.zip and build/rope-VERSION-windows-
# x86_64-setup.exe, and the installer installed silently into a fresh Wine
# prefix, run from there and uninstalled again.
# Usage: scripts/windows.sh [STEP...], the steps fetch (the source
# packages), build, test, package and install (default: all five, in that
# order), or reproducible, which builds and packages two copies of the
# sources in two places at two times and compares them.
#
# Every Wine process, X server and wineserver of a step lives in a user,
# mount, network and process namespace of the step's own, with a /tmp of its
# own, and ends with it, however the script is stopped.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

TRIPLET=x86_64-w64-mingw32
DIR="$ROOT/build-windows"
DEPS="$DIR/deps"
PREFIX="$DEPS/prefix"
TOOLCHAIN="$ROOT/cmake/toolchains/windows-x86_64.cmake"
WINE=/usr/lib/wine/wine64
VERSION="$(sed -n 's/^project(rope VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")"
ZIP="$ROOT/build/rope-$VERSION-windows-x86_64.zip"
INSTALLER="$ROOT/build/rope-$VERSION-windows-x86_64-setup.exe"
# Every date in what the build makes: the last entry of debian/changelog.
SOURCE_DATE_EPOCH="$(date -d "$(sed -n 's/^ -- .*>  //p' "$ROOT/debian/changelog" | head -1)" +%s)"
export SOURCE_DATE_EPOCH
# The build's own folder out of every object file, so that two places give
# the same bytes.
MAP_FLAGS="-ffile-prefix-map=$ROOT=/src"

# The private apt configuration through which apt-get source takes the
# source packages: the machine's own Debian archive and release as a
# deb-src entry, checked against the archive's keyring as apt checks every
# index. The machine's own sources and lists are left alone.
# ROPE_WINDOWS_SOURCES names another release of that archive to take them
# from.
aptOptions() {
    echo "-o Dir::Etc::SourceParts=$DEPS/apt/parts" "-o Dir::Etc::SourceList=$DEPS/apt/sources.list"
    echo "-o Dir::State::Lists=$DEPS/apt/lists" "-o Dir::Cache=$DEPS/apt/cache" "-o APT::Sandbox::User=root"
}

fetchSources() {
    local archive release options
    archive="$(apt-get indextargets --format '$(SITE) $(CODENAME)' 'Identifier: Packages' 'Label: Debian' | head -1)"
    [ -n "$archive" ] || { echo "no Debian archive among this machine's sources" >&2; return 1; }
    release="${ROPE_WINDOWS_SOURCES:-${archive#* }}"
    rm -rf "$DEPS/apt" "$DEPS/src"
    mkdir -p "$DEPS"/apt/{parts,lists/partial,cache/archives/partial} "$DEPS/src"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] ${archive% *} $release main" \
        >"$DEPS/apt/sources.list"
    read -r -a options <<<"$(aptOptions | tr '\n' ' ')"
    apt-get "${options[@]}" update -qq || return 1
    (cd "$DEPS/src" && apt-get "${options[@]}" source -qq freeglut zlib libpng1.6 >"$DEPS/src.log" 2>&1) ||
        { cat "$DEPS/src.log" >&2; return 1; }
    echo "== windows fetch: $release's $(cd "$DEPS/src" && ls ./*.dsc | sed 's|^\./||; s|\.dsc$||' | paste -sd ' ')"
}

# Configures, builds and installs into PREFIX the CMake project in $1,
# static, for Windows; further arguments go to cmake. The target to build
# is TARGET, default all.
buildDependency() {
    local source="$1" build="$DEPS/build/$(basename "$1")"
    shift
    cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_FLAGS="$MAP_FLAGS" -DCMAKE_CXX_FLAGS="$MAP_FLAGS" -DCMAKE_INSTALL_PREFIX="$PREFIX" "$@" \
        >"$build.log" 2>&1 &&
        cmake --build "$build" -j "$(nproc)" ${TARGET:+--target "$TARGET"} >>"$build.log" 2>&1 ||
        { tail -30 "$build.log" >&2; return 1; }
    [ -n "${TARGET:-}" ] || cmake --install "$build" >>"$build.log" 2>&1
}

buildDependencies() {
    local zlib png
    rm -rf "$DEPS/build" "$PREFIX"
    mkdir -p "$DEPS/build" "$PREFIX/lib" "$PREFIX/include"
    buildDependency "$DEPS"/src/freeglut-*/ -DFREEGLUT_BUILD_SHARED_LIBS=OFF -DFREEGLUT_BUILD_STATIC_LIBS=ON \
        -DFREEGLUT_BUILD_DEMOS=OFF -DFREEGLUT_REPLACE_GLUT=ON || return 1
    # zlib's CMake always builds a DLL too: its static library alone.
    zlib="$(echo "$DEPS"/src/zlib-*/)"
    TARGET=zlibstatic buildDependency "$zlib" || return 1
    cp "$DEPS/build/$(basename "$zlib")/libzlibstatic.a" "$PREFIX/lib/libz.a"
    cp "$zlib/zlib.h" "$DEPS/build/$(basename "$zlib")/zconf.h" "$PREFIX/include/"
    png="$(echo "$DEPS"/src/libpng1.6-*/)"
    buildDependency "$png" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DZLIB_LIBRARY="$PREFIX/lib/libz.a" -DZLIB_INCLUDE_DIR="$PREFIX/include" || return 1
    buildDependency /usr/src/googletest -DBUILD_GMOCK=OFF
}

# rope.exe and its suite, whose end-to-end cases a driver of this
# machine's judges: it drives the X server that rope.exe runs on under
# Wine.
buildRope() {
    local driver
    driver="$(buildDriver "$DIR/driver" 2>"$DIR/driver.log")" || { tail -30 "$DIR/driver.log" >&2; return 1; }
    cmake -S "$ROOT" -B "$DIR/rope" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DROPE_WINDOWS_PREFIX="$PREFIX" \
        -DCMAKE_CXX_FLAGS="$MAP_FLAGS" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DROPE_E2E_DRIVER="$driver" \
        >"$DIR/rope.log" 2>&1 &&
        cmake --build "$DIR/rope" -j "$(nproc)" >>"$DIR/rope.log" 2>&1 || { tail -30 "$DIR/rope.log" >&2; return 1; }
    # What Windows itself provides, and nothing else.
    local headers imports
    headers="$($TRIPLET-objdump -p "$DIR/rope/rope.exe")"
    imports="$(sed -n 's/^\tDLL Name: //p' <<<"$headers" | tr '\n' ' ')"
    [ "$imports" = "ADVAPI32.dll GDI32.dll GLU32.dll KERNEL32.dll msvcrt.dll OPENGL32.dll USER32.dll WINMM.dll " ] ||
        { echo "rope.exe imports $imports" >&2; return 1; }
    grep -q '^Subsystem.*(Windows GUI)' <<<"$headers" || { echo "rope.exe is not a GUI program" >&2; return 1; }
    grep -q '>PerMonitorV2, PerMonitor</dpiAwareness>' <(strings -a "$DIR/rope/rope.exe") ||
        { echo "rope.exe declares no per-monitor DPI awareness" >&2; return 1; }
    local library unowed=()
    while read -r library; do
        case "$library" in
            "$DIR/rope/"* | "$PREFIX/lib/libglut.a" | "/usr/$TRIPLET/lib/"* | "/usr/lib/gcc/$TRIPLET/"*/libgcc.a | \
                "/usr/lib/gcc/$TRIPLET/"*/libgcc_eh.a | "/usr/lib/gcc/$TRIPLET/"*/libstdc++.a) ;;
            *) unowed+=("$library") ;;
        esac
    done < <(linkedLibraries)
    [ ${#unowed[@]} -eq 0 ] || { echo "rope.exe links ${unowed[*]}, whose notice the package lacks" >&2; return 1; }
    echo "rope.exe built, $(stat -c %s "$DIR/rope/rope.exe") bytes, importing $imports"
}

# Every library that the link took code from, by rope.exe's map: rope's
# own, freeglut's, and mingw-w64's and GCC's, which notices() answers for.
linkedLibraries() {
    local library
    sed -n '1,/^Discarded input sections/p' "$DIR/rope/rope.map" | sed -n 's/^\([^ (][^(]*\.a\)(.*$/\1/p' |
        while read -r library; do (cd "$DIR/rope" && realpath -m "$library"); done | LC_ALL=C sort -u
}

build() {
    [ -d "$DEPS/src" ] || fetchSources || { echo "== windows build: FAIL, the source packages"; return 1; }
    buildDependencies || { echo "== windows build: FAIL, the libraries"; return 1; }
    buildRope || { echo "== windows build: FAIL"; return 1; }
}

# Runs "$0 --inside STEP" in a namespace of its own (above).
isolated() {
    mkdir -p "$DIR/tmp"
    setpriv --pdeathsig KILL unshare --user --map-root-user --mount --net --pid --fork --kill-child --mount-proc \
        bash "$ROOT/scripts/lib.sh" --private-tmp "$DIR/tmp" bash "$0" --inside "$@"
}

# A Wine prefix made anew at $1, without Mono and Gecko, which nothing here
# uses, and without winemenubuilder, which would copy each Start-menu entry
# into the Linux desktop's menus in $HOME.
makePrefix() {
    rm -rf "$1"
    WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=" $WINE wineboot --init >/dev/null 2>&1 &&
        WINEPREFIX="$1" /usr/lib/wine/wineserver -w
}

# The Windows window needs a screen larger than it: Windows keeps a
# window's frame on the screen, and a 1280 x 1024 client area with its
# frame does not fit on a 1280 x 1024 screen.
export XVFB_SCREEN=1920x1200x24

# The cases that run in turn, after the GoogleTest cases.
IN_TURN='^(e2e|wine)\.'

# The GoogleTest cases side by side, each on a display of its own, with
# Wine's desktop made before them; then the end-to-end cases against
# rope.exe and the plain freeglut program's, each on an X server of its own
# with no window manager, and then on Openbox. The end-to-end cases take
# turns, with no other Windows program beside them: Wine has one
# foreground window for the programs of every display, and it takes the
# keys; and under Wine 10, the window of a program started beside the
# GoogleTest cases was at times unmapped, by no request of its own. The
# GoogleTest cases' wineserver is the keeper's, which starts it and Wine's
# services with its own output, not a case's, which ctest would wait for;
# it ends once the keeper is stopped. Another, with its services, then
# serves all the end-to-end cases, started here on their larger display,
# so that no case starts them in a session of its own; and a keeper holds
# Wine's desktop for them, which a program that finds none starts itself
# with its own stderr, the runner's filter's pipe: stopped while that
# desktop started, the program left it running, holding the pipe, for good.
suiteInside() {
    local displays="$DIR/rope/displays.json" status=0
    export WINEPREFIX="$DIR/rope/wine"
    makePrefix "$WINEPREFIX" || { echo "no Wine prefix" >&2; return 1; }
    startXvfbs "$(nproc)" "$displays" && keepDesktop || return 1
    ctest --test-dir "$DIR/rope" --output-on-failure -j "$(nproc)" --resource-spec-file "$displays" -E "$IN_TURN" \
        >"$DIR/suite.log" 2>&1
    reportRun "windows suite under Wine" "$DIR/suite.log" $? || status=1
    kill "$KEEPER"
    /usr/lib/wine/wineserver -w
    stopXvfb
    # Wine's desktop takes its size from the display that its services
    # start on, and keeps windows within it: one as large as the largest.
    XVFB_SCREEN=2048x1200x24 startXvfb && /usr/lib/wine/wineserver -p &&
        WINEDEBUG=-all $WINE wineboot >/dev/null 2>&1 && keepDesktop || return 1
    ctest --test-dir "$DIR/rope" --output-on-failure -R "$IN_TURN" >"$DIR/e2e.log" 2>&1
    reportRun "windows end-to-end cases under Wine, with no window manager" "$DIR/e2e.log" $? || status=1
    echo "windows end-to-end cases under Wine on Openbox:"
    ROPE_BUILD="$DIR/rope" bash "$ROOT/scripts/desktops.sh" openbox || status=1
    hasEnded "$KEEPER" && { echo "Wine's desktop keeper ended before the end-to-end cases did" >&2; status=1; }
    kill "$KEEPER"
    /usr/lib/wine/wineserver -k 2>/dev/null
    return $status
}

# Wine's desktop made on DISPLAY before the GoogleTest cases, which start
# side by side, and kept until they end: process KEEPER, which says "ready"
# in KEEPER_SAID.
keepDesktop() {
    KEEPER_SAID="$DIR/keeper.out"
    : >"$KEEPER_SAID"
    sh "$ROOT/cmake/toolchains/wine-run.sh" "$WINEPREFIX" "$DIR/rope/tests/rope_desktop_keeper.exe" >"$KEEPER_SAID" 2>/dev/null &
    KEEPER=$!
    WAIT_SECONDS=120 waitUntil keeperAnswered
    grep -q ready "$KEEPER_SAID" || { echo "Wine's desktop was not made" >&2; return 1; }
}

keeperAnswered() { grep -q ready "$KEEPER_SAID" || hasEnded "$KEEPER"; }

runTests() {
    local started=$SECONDS status
    isolated suite
    status=$?
    throwAway $status "$DIR/rope/wine"
    echo "== windows tests: $([ $status -eq 0 ] && echo PASS || echo FAIL) in $((SECONDS - started)) s"
    return $status
}

# After a step that passed, its large throwaway folders $2... go, as a Wine
# prefix, 0.8 GB under Wine 10 and 1.3 GB under Wine 8; after one that
# failed ($1 not 0), they stay, to be looked into.
throwAway() {
    local status=$1
    shift
    if [ "$status" -eq 0 ]; then
        rm -rf "$@"
    else
        echo "kept for inspection: $*"
    fi
}

# The notices that rope.exe owes beside rope's own licence, as "FILE
# SOURCE" lines, for what it links statically: freeglut's, from the source
# package that the build took, and the mingw-w64 runtime's, as the Debian
# package that holds its startup code and libraries gives them. The rest
# that the link map shows is GCC's own runtime, libgcc, under the GCC
# Runtime Library Exception, which asks for no notice, and the import
# libraries of Windows' own DLLs.
notices() {
    echo "LICENSE-freeglut.txt $(echo "$DEPS"/src/freeglut-*/COPYING)"
    echo "LICENSE-mingw-w64.txt /usr/share/doc/mingw-w64-x86-64-dev/copyright"
}

# The zip and the installer, every file in them dated SOURCE_DATE_EPOCH,
# with the same modes whatever the umask, and the text files with Windows'
# line ends.
package() {
    local stage="$DIR/stage" name source files=(rope.exe LICENSE.txt)
    rm -rf "$stage" && mkdir -p "$stage" "$ROOT/build" || return 1
    $TRIPLET-strip -o "$stage/rope.exe" "$DIR/rope/rope.exe" &&
        sed 's/$/\r/' "$ROOT/LICENSE" >"$stage/LICENSE.txt" || return 1
    while read -r name source; do
        [ -f "$source" ] || { echo "no $source for $name"; return 1; }
        sed 's/$/\r/' "$source" >"$stage/$name" || return 1
        files+=("$name")
    done < <(notices)
    chmod 0644 "$stage"/* && chmod 0755 "$stage/rope.exe" && touch -d "@$SOURCE_DATE_EPOCH" "$stage"/* || return 1
    rm -f "$ZIP"
    (cd "$stage" && TZ=UTC zip -q -X -D "$ZIP" "${files[@]}") || return 1
    makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$VERSION" -DICON="$ROOT/data/icons/rope.ico" -DSTAGE="$stage" -DOUTFILE="$INSTALLER" \
        "$ROOT/data/windows/rope.nsi" >"$DIR/nsis.log" 2>&1 || { cat "$DIR/nsis.log"; return 1; }
    echo "== windows package: PASS, $(basename "$ZIP") $(stat -c %s "$ZIP") bytes," \
        "$(basename "$INSTALLER") $(stat -c %s "$INSTALLER") bytes"
}

# What the prefix holds: its files, and its registry without the times at
# which Wine wrote each key, without the display adapters' and monitors'
# device classes, which Wine writes anew, with the time, whenever a program
# starts on a display, and without the Linux machine's fonts, which Wine
# registers anew at each start, as many as it could load that time (Noto
# Color Emoji was seen to come and go).
prefixState() {
    (cd "$1" && find . -path ./dosdevices -prune -o -print | LC_ALL=C sort)
    sed -E -e 's/^(\[.*\]) [0-9]+$/\1/' -e '/^#time=/d' -e '/^"[^"]*"="Z:\\\\usr\\\\share\\\\fonts\\\\/d' \
        "$1"/{system,user,userdef}.reg |
        awk '/^\[/ { skip = /Control\\\\Class\\\\\{4D36E96[8E]-E325-11CE-BFC1-08002BE10318\}/ } !skip'
}

ROPE_LINK="drive_c/users/root/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Rope.lnk"
ROPE_INSTALLED="drive_c/users/root/AppData/Local/Programs/Rope"

installInside() {
    local prefix="$DIR/install/wine" status name
    export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
    startXvfb || return 1
    makePrefix "$prefix" || { echo "no Wine prefix"; return 1; }
    # Wine writes what it found of the screen and the machine into the
    # registry when a program first runs, and again when it starts anew:
    # both are behind the state before the install.
    $WINE cmd /c exit && /usr/lib/wine/wineserver -w
    $WINE wineboot --restart && /usr/lib/wine/wineserver -w
    prefixState "$prefix" >"$DIR/install/before"
    $WINE "$INSTALLER" /S || { echo "the installer ended with status $?"; return 1; }
    /usr/lib/wine/wineserver -w
    [ -f "$prefix/$ROPE_LINK" ] || { echo "no Start-menu entry"; return 1; }
    for name in rope.exe LICENSE.txt $(notices | cut -d' ' -f1); do
        [ -f "$prefix/$ROPE_INSTALLED/$name" ] || { echo "no $name installed"; return 1; }
    done
    grep -A12 -F '[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\org.ropedevelopers.rope]' \
        "$prefix/user.reg" >"$DIR/install/entry"
    runInstalled "$prefix" || return 1
    $WINE "$prefix/$ROPE_INSTALLED/uninstall.exe" /S || { echo "the uninstaller ended with status $?"; return 1; }
    # The uninstaller runs as a copy of itself in the temporary folder,
    # which cannot remove itself: it asks Windows to remove it at the next
    # start, which wineboot plays.
    /usr/lib/wine/wineserver -w
    $WINE wineboot --restart && /usr/lib/wine/wineserver -w
    prefixState "$prefix" >"$DIR/install/after"
    diff "$DIR/install/before" "$DIR/install/after" >"$DIR/install/left" &&
        echo "nothing left behind by the uninstaller"
}

# Starts the installed program as its Start-menu entry names it, waits for
# its window and its first picture, and ends it with Escape.
runInstalled() {
    local prefix="$1" target pid window status
    # The link's local base path, a Windows path in the link's own code page.
    target="$(strings -a "$prefix/$ROPE_LINK" | grep -E '^[A-Z]:\\.*\\rope\.exe$' | head -1)"
    [ -n "$target" ] || { echo "the Start-menu entry names no rope.exe"; return 1; }
    echo "the Start-menu entry starts $target"
    $WINE "$target" &
    pid=$!
    WAIT_SECONDS=120 waitUntil ropeExeWindow || { echo "no window of rope.exe"; return 1; }
    window="$(xdotool search --onlyvisible --class '^rope\.exe$' | head -1)"
    WAIT_SECONDS=120 waitUntil firstPictureShown "$window" || { echo "no first picture"; return 1; }
    xdotool key --window "$window" Escape
    wait "$pid"
    status=$?
    [ $status -eq 0 ] || { echo "rope.exe ended with status $status on Escape"; return 1; }
    echo "rope.exe showed its first picture and ended with status 0 on Escape"
}

ropeExeWindow() { [ -n "$(xdotool search --onlyvisible --class '^rope\.exe$' 2>/dev/null)" ]; }

# Ball 3 red at the centre of the client area, the background white above
# it: the first picture, drawn at the window's size.
firstPictureShown() {
    local geometry x y w h
    geometry="$(xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
        /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}')"
    read -r x y w h <<<"$geometry"
    [ "$(pixelAt $((x + w / 2)) $((y + h / 2)))" = red ] && [ "$(pixelAt $((x + w / 2)) $((y + h / 4)))" = white ]
}

pixelAt() {
    local hex r g b
    hex="$(import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-F]\{6\}' | head -1)"
    [ -n "$hex" ] || { echo none; return; }
    r=$((16#${hex:1:2})) g=$((16#${hex:3:2})) b=$((16#${hex:5:2}))
    if [ $r -ge 250 ] && [ $g -ge 250 ] && [ $b -ge 250 ]; then
        echo white
    elif [ $r -ge 40 ] && [ $((2 * g)) -lt $r ] && [ $((2 * b)) -lt $r ]; then
        echo red
    else
        echo other
    fi
}

installCheck() {
    local status
    rm -rf "$DIR/install" && mkdir -p "$DIR/install"
    isolated install >"$DIR/install.log" 2>&1
    status=$?
    cat "$DIR/install.log"
    throwAway $status "$DIR/install/wine"
    if [ $status -eq 0 ]; then echo "== windows install: PASS"; else echo "== windows install: FAIL"; fi
    return $status
}

# Two builds of two copies of the tracked sources, in two places, with two
# umasks and two time zones, as reprotest varies them, the second with the
# clock 400 days on, and their zip, rope.exe and installer compared. The
# copies go with the script, but after a failure, which keeps them.
reproducible() {
    local copy clock made=() masks=(0022 0002) zones=(GMT+12 GMT-14)
    mkdir -p "$ROOT/build"
    WORK="$(mktemp -d "$ROOT/build/windows-reproducible.XXXXXX")"
    KEEP=0
    trap '[ $KEEP = 1 ] || rm -rf "$WORK"' EXIT
    for copy in one/rope another/place/rope; do
        mkdir -p "$WORK/$copy"
        sourceFiles | (cd "$ROOT" && xargs -0 tar -c) | tar -x -C "$WORK/$copy"
        clock=()
        [ ${#made[@]} -eq 0 ] || clock=(faketime -f +400d)
        (umask "${masks[${#made[@]}]}" && export TZ="${zones[${#made[@]}]}" &&
            bash "$WORK/$copy/scripts/windows.sh" fetch &&
            "${clock[@]}" bash "$WORK/$copy/scripts/windows.sh" build package) >"$WORK/$copy.log" 2>&1 ||
            { tail -20 "$WORK/$copy.log"; KEEP=1; echo "== windows reproducible: FAIL, a build; kept in $WORK"; return 1; }
        made+=("$WORK/$copy")
    done
    for file in "build-windows/rope/rope.exe" "build/$(basename "$ZIP")" "build/$(basename "$INSTALLER")"; do
        cmp "${made[0]}/$file" "${made[1]}/$file" ||
            { echo "== windows reproducible: FAIL, the two builds' $file differ; kept in $WORK"; KEEP=1; }
    done
    [ $KEEP = 0 ] || return 1
    echo "== windows reproducible: PASS, $(basename "$INSTALLER") $(sha256sum "${made[0]}/build/$(basename "$INSTALLER")" | cut -c1-16)"
}

if [ "${1:-}" = --inside ]; then
    trap 'stopXvfb' EXIT
    # Wine links the prefix's own folders to those of $HOME.
    export HOME="$DIR/home"
    mkdir -p "$HOME"
    case "$2" in
        suite) suiteInside ;;
        install) installInside ;;
    esac
    exit
fi

steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(fetch build test package install)
ensurePackages "${WINDOWS_PACKAGES[@]}" || exit 1
for step in "${steps[@]}"; do
    case "$step" in
        fetch) fetchSources || { echo "== windows fetch: FAIL, the source packages"; false; } ;;
        build) build ;;
        test) runTests ;;
        package) package ;;
        install) installCheck ;;
        reproducible) reproducible ;;
        *) echo "unknown step $step (fetch, build, test, package, install, reproducible)"; exit 2 ;;
    esac || exit 1
done
