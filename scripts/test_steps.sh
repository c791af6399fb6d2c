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

# The files that hold the whole output of each failed CTest entry, of every test step so far.
failed_outputs=()

# keep_failed_outputs <folder>: writes the output of each CTest entry that did not pass in the folder's
# last run to <folder>/Testing/failed/<entry>.log (emptied first), and adds those files to
# failed_outputs: ctest's own output interleaves the entries that run at once, and its last lines name
# only the count.
keep_failed_outputs() {
    local dir=$1 file
    local kept="$dir/Testing/failed"
    rm -rf "$kept"
    mkdir -p "$kept"
    while IFS= read -r file; do
        failed_outputs+=("$file")
    done < <(awk -v kept="$kept" '
        /^[0-9]+\/[0-9]+ Testing: / {
            name = $0
            sub(/^[0-9]+\/[0-9]+ Testing: /, "", name)
            gsub(/[^A-Za-z0-9_.-]/, "_", name)
            block = ""
            passed = 0
            open = 1
        }
        open { block = block $0 "\n" }
        open && /^Test Passed\.$/ { passed = 1 }
        open && / time elapsed: / {
            open = 0
            if (!passed) {
                printf "%s", block > (kept "/" name ".log")
                close(kept "/" name ".log")
                print kept "/" name ".log"
            }
        }' "$dir/Testing/Temporary/LastTest.log")
}

# tests <folder> [ctest options]...: runs the folder's tests, then counts the GoogleTest tests that
# passed, were skipped or failed, and names each failed test and each test that never finished (a
# sanitizer's report or a crash ends its program). The output of each failed CTest entry is kept in a
# file of its own (keep_failed_outputs), named at the end. A run without a single test fails, naming
# the stage (stage_name).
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
    local before=${#failed_outputs[@]} i
    keep_failed_outputs "$dir"
    for ((i = before; i < ${#failed_outputs[@]}; i++)); do
        echo "output of a failed test: ${failed_outputs[$i]}"
    done
    return "$status"
}
