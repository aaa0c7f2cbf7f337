#!/usr/bin/env bash
# Builds everything and runs every test: the UI's lint checks, the host's clang-format and
# clang-tidy checks, host unit and end-to-end tests (CTest), UI unit tests and UI browser tests
# (Vitest), the Windows build's tests under Wine, and the host's and the thumbnailer's tests under
# ASan + UBSan with the fuzz targets' corpus replays (scripts/test-sanitizers.sh). Ends with a
# table of each stage's wall and processor time.
#
# The stages that mostly wait (the real program under Xvfb in CTest, Chromium in the browser
# tests) run in the background beside the ones that keep the processor busy (the checks, the unit
# tests, the Windows build); a background stage's output is printed whole when it ends. Compilers
# and clang-tidy keep their results outside the clone (scripts/caches.sh), so a later run, in this
# clone or another, only redoes what changed.
#
# --quick: the edit loop: the same build, the checks, and the unit tests of the host and the UI;
# no real program, no browser, no Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
case "${1:-}" in
  --quick) quick=1 ;;
  "") ;;
  *)
    echo "usage: scripts/test.sh [--quick]" >&2
    exit 2
    ;;
esac
source scripts/stages.sh
run_started=$EPOCHREALTIME

stage deps scripts/deps.sh
stage build env VORN_BUILD_DIR=build-test scripts/build.sh -DVORN_TEST_PROBE=ON -DVORN_BUILD_TESTS=ON

status=0
export NO_COLOR=1 # plain runner summaries in the CI log
ctest_args=(--test-dir build-test --output-on-failure --timeout 300 -j2)
if ((quick)); then
  stage lint npm run --silent lint || status=1
  stage check-host scripts/check-host.sh build-test || status=1
  stage host-unit ctest "${ctest_args[@]}" -LE 'e2e|install' || status=1
  stage vitest-unit npx vitest run --project unit || status=1
  stage_table "$run_started"
  exit $status
fi

# The browser tests serve copies of the UI that the build stage has just built into dist/.
stage_start ctest ctest "${ctest_args[@]}"
stage_start vitest-browser env VORN_TEST_UI_BUILT="$PWD/dist" npx vitest run --project browser
stage lint npm run --silent lint || status=1
stage check-host scripts/check-host.sh build-test || status=1
stage vitest-unit npx vitest run --project unit || status=1
stage windows scripts/test-windows.sh || status=1
stage sanitizers scripts/test-sanitizers.sh || status=1 # ASan + UBSan tests, fuzz corpus replays
stage_wait vitest-browser || status=1
stage_wait ctest || status=1
stage_table "$run_started"
exit $status
