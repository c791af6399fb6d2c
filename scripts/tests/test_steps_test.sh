#!/usr/bin/env bash
# scripts/test's own steps (scripts/test_steps.sh) on folders of this test, nothing built: the release
# stage's configure step gives a folder whose cache turned the tests off its tests back, and a test
# step that finds no test fails, naming its stage.
# Usage: test_steps_test.sh <source folder> <scratch folder>
set -euo pipefail
cd "$1"
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch/empty"
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=scripts/test_steps.sh
. scripts/test_steps.sh

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# The number of tests that ctest lists in the folder.
listed() {
    ctest --test-dir "$1" -N | sed -n 's/^Total Tests: //p'
}

# A folder as the install's recipe leaves it.
cmake -S . -B "$scratch/build" -G Ninja -DHLX_TESTS=OFF >/dev/null
[ "$(listed "$scratch/build")" = 0 ] || fail "a folder configured with -DHLX_TESTS=OFF lists tests"
configure "$scratch/build" "${release_options[@]}"
count=$(listed "$scratch/build")
[ "${count:-0}" -gt 0 ] || fail "after the release stage's configure step the folder lists no tests"
ctest --test-dir "$scratch/build" -N | grep ' scripts_test_steps$' >/dev/null || fail "this test is not among the tests listed"

stage_name="Release tests"
if said=$(tests "$scratch/empty" 2>&1); then
    fail "the test step passed on a folder without tests: $said"
fi
grep -qxF "Release tests: ctest found no tests in $scratch/empty" <<<"$said" ||
    fail "the test step did not name the stage: $said"

# A failed entry's whole output is kept in a file of its own, which the step's last lines name; a
# passing entry's is not, and an earlier run's files go.
mkdir -p "$scratch/failing"
cat > "$scratch/failing/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(failing NONE)
enable_testing()
add_test(NAME passes COMMAND sh -c "echo all is well")
add_test(NAME "fails/twice" COMMAND sh -c "echo the first reason; echo the second reason >&2; exit 3")
CMAKE
cmake -S "$scratch/failing" -B "$scratch/failing/build" -G Ninja >/dev/null
kept="$scratch/failing/build/Testing/failed"
mkdir -p "$kept"
touch "$kept/earlier.log"
stage_name="Failing tests"
# Not in a subshell: the step's list of kept files is read after it.
status=0
tests "$scratch/failing/build" >"$scratch/said" 2>&1 || status=$?
said=$(cat "$scratch/said")
[ "$status" != 0 ] || fail "the test step passed with a failing test: $said"
[ "$(ls "$kept")" = "fails_twice.log" ] || fail "the kept outputs are not the failed entry's alone: $(ls "$kept")"
for line in "the first reason" "the second reason"; do
    grep -qxF "$line" "$kept/fails_twice.log" || fail "the kept output lacks '$line': $(cat "$kept/fails_twice.log")"
done
tail -2 <<<"$said" | grep -qxF "output of a failed test: $kept/fails_twice.log" ||
    fail "the step's last lines do not name the kept output: $said"
[ "${failed_outputs[*]}" = "$kept/fails_twice.log" ] || fail "failed_outputs is '${failed_outputs[*]}'"
echo "PASS: $count tests listed"
