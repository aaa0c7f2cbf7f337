#!/usr/bin/env bash
# Builds a release of the program and its Debian package, and prints the package's path.
# VORN_BUILD_DIR picks the build folder (default build-release); VORN_DIST_DIR builds the UI into
# another folder than dist/; VORN_JOBS limits the parallel build jobs. Extra arguments go to
# CMake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${VORN_BUILD_DIR:-build-release}
jobs=${VORN_JOBS:-$(nproc)}

dist_args=()
if [ -n "${VORN_DIST_DIR:-}" ]; then
  npx vite build --logLevel warn --emptyOutDir --outDir "$VORN_DIST_DIR"
  dist_args=(-DVORN_DIST_DIR="$VORN_DIST_DIR")
else
  npm run build --silent
fi

# A release never carries the test probe; the tests are not needed to make the package.
cmake -S host -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DVORN_TEST_PROBE=OFF \
  -DVORN_BUILD_TESTS=OFF "${dist_args[@]}" "$@" >/dev/null
cmake --build "$build_dir" -j"$jobs"
cpack --config "$build_dir/CPackConfig.cmake" -B "$build_dir/packages" >/dev/null

package=$(ls "$build_dir"/packages/vorn-3d-viewer_*.deb)
echo "$(realpath "$package")"
