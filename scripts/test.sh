#!/usr/bin/env bash
# Builds everything and runs every test: the UI's lint checks, the host's clang-format and
# clang-tidy checks, host unit and end-to-end tests (CTest), UI unit tests and UI browser tests
# (Vitest), and the Windows build's tests under Wine. Ends with a table of each stage's time.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stages.sh
run_started=$EPOCHREALTIME

stage deps scripts/deps.sh
stage build env VORN_BUILD_DIR=build-test scripts/build.sh -DVORN_TEST_PROBE=ON -DVORN_BUILD_TESTS=ON

status=0
export NO_COLOR=1  # plain runner summaries in the CI log
stage lint npm run --silent lint || status=1
stage check-host scripts/check-host.sh build-test || status=1
stage ctest ctest --test-dir build-test --output-on-failure --timeout 300 -j2 || status=1
stage vitest-unit npx vitest run --project unit || status=1
stage vitest-browser npx vitest run --project browser || status=1
stage windows scripts/test-windows.sh || status=1
stage_table "$run_started"
exit $status
