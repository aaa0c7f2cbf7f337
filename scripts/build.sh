#!/usr/bin/env bash
# Builds the UI into dist/ and the host (which embeds dist/) into build/.
# Extra arguments go to CMake's configure step, e.g. -DVORN_TEST_PROBE=ON. The compilers run
# through ccache (scripts/caches.sh) when it is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/caches.sh
build_dir=${VORN_BUILD_DIR:-build}
npm run build --silent
cmake -S host -B "$build_dir" -DCMAKE_BUILD_TYPE="${VORN_BUILD_TYPE:-Release}" \
  "${vorn_compiler_launcher[@]}" "$@" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
