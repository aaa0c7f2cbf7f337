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
# (measured), a few minutes for the host on 2 cores.
if ((tidy == 0)); then exit $status; fi
started=$SECONDS
if ! run-clang-tidy-19 -p "$build_dir" -j "$(nproc)" -quiet -use-color=0 \
  "$PWD/host/(src|tools)/.*\.cpp$" >"$build_dir/clang-tidy.log" 2>&1; then
  grep -E "(warning|error):" "$build_dir/clang-tidy.log" || tail -n 40 "$build_dir/clang-tidy.log"
  status=1
fi
echo "clang-tidy: $((SECONDS - started)) s"
exit $status
