#!/usr/bin/env bash
# The checks beyond the test command: the whole test suite built with
# AddressSanitizer and UndefinedBehaviorSanitizer, the GoogleTest suite on a
# second GL implementation, clang-tidy, cppcheck and the code's format.
# Installs what is missing first.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
set -e
ownBuildFolders "$ROOT/build" "$ROOT/build-sanitize"
ensurePackages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${CHECK_PACKAGES[@]}"
set +e
cd "$ROOT"
trap stopXvfb EXIT
passed=0
failed=0
step() {
    echo "== $1"
    shift
    if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "== FAILED"; fi
}

# The leak checker is off: what it finds at exit is Mesa's driver state,
# which lives as long as the process. The program itself allocates nothing.
sanitizedSuite() {
    buildProject "$ROOT/build-sanitize" -DROPE_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo || return 1
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 runSuite "$ROOT/build-sanitize"
}

# Mesa's softpipe instead of llvmpipe, so that no test leans on what only
# llvmpipe does. Mesa 22's softpipe crashes in selection mode unless its
# vertex stage runs without LLVM.
softpipeSuite() {
    buildProject "$ROOT/build" || return 1
    local -x GALLIUM_DRIVER=softpipe DRAW_USE_LLVM=0
    # On a server of its own, in a namespace of the run's own.
    inOwnNamespace "" bash -c 'source "$0/scripts/lib.sh" && startXvfb && glxinfo -B' "$ROOT" |
        grep -q "OpenGL renderer string: softpipe" || { echo "softpipe did not draw"; return 1; }
    runSuite "$ROOT/build" -E '^e2e\.'
}

# The sources' names, one a line, from git or, in a copy without git (as
# scripts/release.sh makes), from the tree.
sourceNames() { sourceFiles | tr '\0' '\n'; }

# The Windows build's own files are not in this build's compile commands.
sources() { sourceNames | grep -E '^(app|rope|view|tests|bench)/.*\.cpp$' | grep -v '_win32\.cpp$'; }

# One clang-tidy on the files given, its output printed whole once it has
# ended, since runs side by side write theirs in pieces that mix, and its
# status said when it fails. Newer clang-tidy names each file that it
# starts, as "[1/4] Processing file ...", even when quiet.
tidyFiles() {
    local out status
    out="$(clang-tidy --quiet -p "$ROOT/build" "$@" 2>&1)"
    status=$?
    grep -Ev "warnings? generated|^\[[0-9]+/[0-9]+\] Processing file " <<<"$out" | grep -v '^$'
    [ $status -eq 0 ] || echo "clang-tidy ended with status $status on $*"
    return $status
}

clangTidy() {
    buildProject "$ROOT/build" || return 1
    export -f tidyFiles && export ROOT
    sources | xargs -P "$(nproc)" -n 4 bash -c 'tidyFiles "$@"' tidyFiles
}

# Newer cppcheck notes where it limited its analysis of branches: a note
# about itself, not about the code.
runCppcheck() {
    cppcheck --quiet --enable=warning,style,performance,portability --std=c++17 --library=googletest \
        --inline-suppr --error-exitcode=1 --suppress=missingIncludeSystem --suppress=useStlAlgorithm \
        --suppress=normalCheckLevelMaxBranches --suppress=constParameterCallback:bench/bench.cpp -I. app rope view tests bench
}

format() { sourceNames | grep -E '\.(cpp|h)$' | xargs clang-format --dry-run --Werror; }

step "sanitized test suite" sanitizedSuite
step "test suite under softpipe" softpipeSuite
step "clang-tidy" clangTidy
step "cppcheck" runCppcheck
step "format" format
echo "checks: $passed passed, $failed failed"
[ $failed -eq 0 ]
