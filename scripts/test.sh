#!/usr/bin/env bash
# Builds everything and runs every test: the UI's lint checks, the host's clang-format and
# clang-tidy checks, host unit and end-to-end tests (CTest), UI unit tests and UI browser tests
# (Vitest), and the Windows build's tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
VORN_BUILD_DIR=build-test scripts/build.sh -DVORN_TEST_PROBE=ON -DVORN_BUILD_TESTS=ON

status=0
export NO_COLOR=1  # plain runner summaries in the CI log
npm run --silent lint || status=1
scripts/check-host.sh build-test || status=1
(cd build-test && ctest --output-on-failure --timeout 300 -j2) || status=1
npx vitest run --project unit || status=1
npx vitest run --project browser || status=1
scripts/test-windows.sh || status=1
exit $status
