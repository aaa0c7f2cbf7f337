#!/usr/bin/env bash
# The host's unit tests and the thumbnailer's tests once more, built by clang with
# AddressSanitizer and UndefinedBehaviorSanitizer (the fuzz build, in build-sanitize/), and each
# fuzz target replaying its kept corpus (host/fuzz/corpus/<target>/) once, without fuzzing.
# Part of scripts/test.sh; needs the UI build in dist/ that scripts/build.sh makes. The compilers
# run through the shared ccache (scripts/caches.sh), so a clone only rebuilds what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/caches.sh
build_dir=${VORN_SANITIZE_BUILD_DIR:-build-sanitize}
CC=${CC:-clang-19} CXX=${CXX:-clang++-19} cmake -S host -B "$build_dir" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_FUZZ=ON -DVORN_BUILD_GTK=OFF -DVORN_BUILD_TESTS=ON \
  "${vorn_compiler_launcher[@]}" >/dev/null
cmake --build "$build_dir" -j"$(nproc)" >/dev/null
cd "$build_dir"
# The install tests run in the main build already.
ctest --output-on-failure --timeout 300 -j"$(nproc)" -LE install
