# shellcheck shell=bash disable=SC2034
# (The variables are the sourcing script's.)
# The configure, build and test steps of scripts/test's stages, sourced by it and by its test
# (scripts/tests), in the repository's root.

jobs=$(nproc)
# Many tests mostly wait (time-outs, real clients and daemons): twice as many run as there are cores.
test_jobs=$((2 * jobs))

# The release stage's options. Line tables only: full debug information would cost a third more of the
# release build's compile time. A new compiler warning fails the release build; the sanitizer builds
# only show theirs, since GCC warns falsely under the sanitizers' instrumentation.
release_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DHLX_LINE_TABLES=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON)

# configure <folder> <cmake options>...: with the tests, whatever the folder's cache says (the
# install's recipe turns them off).
configure() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja "$@" -DHLX_TESTS=ON >/dev/null
}

# build <folder> <cmake options>... [-- <targets>...]
build() {
    local dir=$1 options=()
    shift
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        options+=("$1")
        shift
    done
    [ $# -gt 0 ] && shift
    # (stage runs this where set -e does not hold: each step's failure is returned.)
    configure "$dir" "${options[@]}" || return
    ninja -C "$dir" -j "$jobs" "$@"
}

# tests <folder> [ctest options]...: runs the folder's tests, then counts the GoogleTest tests that
# passed, were skipped or failed, and names each failed test and each test that never finished (a
# sanitizer's report or a crash ends its program). A run without a single test fails, naming the
# stage (stage_name).
tests() {
    local dir=$1 status=0
    shift
    ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$test_jobs" --timeout 300 "$@" || status=$?
    if ! grep -q '^[0-9]*/[0-9]* Testing: ' "$dir/Testing/Temporary/LastTest.log" 2>/dev/null; then
        echo "${stage_name:-tests}: ctest found no tests in $dir" >&2
        stage_note="no tests"
        return 1
    fi
    local report
    report=$(awk '{ name = $4; sub(/,$/, "", name) }
         /^\[ RUN      \] / { running[name] = 1 }
         /^\[       OK \] .* \([0-9]+ ms\)$/ { passed++; delete running[name] }
         /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ { skipped++; delete running[name] }
         /^\[  FAILED  \] .* \([0-9]+ ms\)$/ { failed[name] = 1; delete running[name] }
         END {
             for (t in failed) { printf "failed: %s\n", t; nfailed++ }
             for (t in running) { printf "did not finish: %s\n", t; nfailed++ }
             printf "%d passed, %d skipped, %d failed\n", passed, skipped, nfailed
         }' "$dir/Testing/Temporary/LastTest.log")
    echo "$report" | sed '$s/^/GoogleTest tests: /'
    stage_note=$(echo "$report" | tail -1)
    return "$status"
}
