#!/usr/bin/env bash
# The host's C++ checks: clang-format against .clang-format over every host source, and
# clang-tidy with the checks of .clang-tidy over the program's and the tools' sources, read from
# the compile commands of a configured build folder (default build-test). Fails on any finding.
# --format-only skips clang-tidy.
set -euo pipefail
cd "$(dirname "$0")/.."
tidy=1
if [ "${1:-}" = --format-only ]; then
  tidy=0
  shift
fi
build_dir=${1:-build-test}
status=0

mapfile -t sources < <(find host -name '*.cpp' -o -name '*.h' -o -name '*.c' | sort)
echo "clang-format: ${#sources[@]} files"
clang-format-19 --dry-run --Werror "${sources[@]}" || status=1

# The tests and the generated asset table stay out: the table is megabytes of bytes, and the
# tests' macros would only slow the run. These checks cost 4 to 12 s of processor time per file
# (measured), a few minutes for the host on 2 cores; a file found clean before is not checked
# again while nothing it is checked with has changed (scripts/clang-tidy-cached.py).
if ((tidy == 0)); then exit $status; fi
source scripts/caches.sh
started=$SECONDS
python3 scripts/clang-tidy-cached.py --build-dir "$build_dir" --cache-dir "$VORN_TIDY_CACHE_DIR" \
  --jobs "$(nproc)" 'host/(src|tools)/.*\.cpp' || status=1
echo "clang-tidy: $((SECONDS - started)) s"
exit $status
