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
echo "PASS: $count tests listed"
