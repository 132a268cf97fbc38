#!/usr/bin/env bash
# Runs every test (CTest, then vitest) and ends with one summary line for both.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
JOBS=${2:-$(nproc)}
export NO_COLOR=1 FORCE_COLOR=0

ctest_log=$(mktemp) ; vitest_log=$(mktemp)
trap 'rm -f "$ctest_log" "$vitest_log"' EXIT

(cd "$BUILD" && ctest --output-on-failure -j "$JOBS") 2>&1 | tee "$ctest_log"
ctest_status=${PIPESTATUS[0]}
(cd ui && npx --no-install vitest run) 2>&1 | tee "$vitest_log"
vitest_status=${PIPESTATUS[0]}

read -r c_total c_failed < <(sed -nE 's/.*tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\2 \1/p' "$ctest_log" | tail -1)
v_passed=$(sed -nE 's/^ *Tests +([0-9]+) passed.*/\1/p; s/^ *Tests +[0-9]+ failed \| ([0-9]+) passed.*/\1/p' "$vitest_log" | tail -1)
v_failed=$(sed -nE 's/^ *Tests +([0-9]+) failed.*/\1/p' "$vitest_log" | tail -1)
passed=$(( ${c_total:-0} - ${c_failed:-0} + ${v_passed:-0} ))
failed=$(( ${c_failed:-0} + ${v_failed:-0} ))
# A test file that fails before its cases run (an import or a hook) counts no failed case, so its
# failure is named here or the summary would read "0 failed" beside a red run.
v_files_failed=$(sed -nE 's/^ *Test Files +([0-9]+) failed.*/\1/p' "$vitest_log" | tail -1)
echo
echo "tests: $passed passed, $failed failed${v_files_failed:+ ($v_files_failed interface test files failed)}"
[ "$ctest_status" -eq 0 ] && [ "$vitest_status" -eq 0 ]
