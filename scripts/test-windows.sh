#!/usr/bin/env bash
# Cross-builds the Windows side with MinGW-w64 (the portable core, the Windows backend's pieces
# that need no web view, the executable's resources) and runs its tests under Wine.
# scripts/deps.sh installs what it needs; scripts/test.sh runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/caches.sh
build_dir=${VORN_WINDOWS_BUILD_DIR:-build-windows}
prefix="$PWD/$build_dir/wine-prefix"

cmake -S host -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$PWD/host/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVORN_WINE_PREFIX="$prefix" "${vorn_compiler_launcher[@]}" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"

# One Wine server for the whole run, started before the prefix so that Wine's own services stay
# up between tests and none of them holds a test's output open. A prefix of the build folder's
# own: the first run creates it (about 20 s on two cores), later runs find it ready.
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$prefix"
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
started=$(date +%s%N)
wineboot -i >/dev/null 2>&1
echo "Wine prefix ready in $(( ($(date +%s%N) - started) / 1000000 )) ms"

ctest --test-dir "$build_dir" --output-on-failure --timeout 300 -j2
