#!/usr/bin/env bash
# Builds the fuzz build (clang, libFuzzer, ASan + UBSan) into build-fuzz/ and runs each fuzz
# target of host/fuzz/ for SECONDS (default 60) or VORN_FUZZ_RUNS executions (default 2 million),
# whichever comes first, VORN_FUZZ_PARALLEL targets at a time (default: half the cores), then
# prints a table of what each run did (its seconds, executions, speed, coverage, corpus, findings):
#
#     scripts/fuzz.sh [SECONDS] [TARGET ...]      e.g. scripts/fuzz.sh 300 stl obj
#
# The grown corpora stay in ${XDG_CACHE_HOME:-~/.cache}/vorn-3d-viewer/fuzz/<target>/ from run to
# run, seeded from the kept corpora (host/fuzz/corpus/<target>/) and the model fixtures of the
# tests; what a run finds (crash-*, leak-*, timeout-*, oom-*) is written to findings/<target>/ in
# the same folder, the log to logs/<target>.log. Runs under `nice -n 19`: the machine stays usable.
#
# VORN_FUZZ_BUILD=0 runs the targets already built. An input counts as a hang past
# VORN_FUZZ_TIMEOUT seconds (default 10: the clock is the wall clock, which a loaded machine
# stretches; replay a timeout alone, `build-fuzz/fuzz/fuzz_<target> FILE`, to tell its processor
# time).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
runs=${VORN_FUZZ_RUNS:-2000000}
timeout=${VORN_FUZZ_TIMEOUT:-10}
build_dir=${VORN_FUZZ_BUILD_DIR:-build-fuzz}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/vorn-3d-viewer/fuzz

if (($#)); then
  targets=("$@")
else
  targets=()
  for source in host/fuzz/fuzz_*.cpp; do
    name=${source##*/fuzz_}
    targets+=("${name%.cpp}")
  done
fi

if [ "${VORN_FUZZ_BUILD:-1}" = 1 ]; then
  CC=${CC:-clang-19} CXX=${CXX:-clang++-19} cmake -S host -B "$build_dir" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_FUZZ=ON -DVORN_BUILD_GTK=OFF -DVORN_BUILD_TESTS=OFF \
  >/dev/null
nice -n 10 cmake --build "$build_dir" -j"${VORN_FUZZ_JOBS:-2}" --target fuzz_targets >/dev/null
fi

# The tests' model fixtures, as seeds of the readers and of the whole thumbnailer (whose first
# two bytes pick the extension and the picture's size).
fixtures=$cache/fixtures
if [ ! -f "$fixtures/stats.txt" ] && [ -d node_modules ]; then
  node testkit/models/write-exported.mjs "$fixtures" >/dev/null || true
fi
seed_dirs() {
  local target=$1 extension
  echo "host/fuzz/corpus/$target"
  case $target in
    stl | obj | ply | gltf | glb) extension=$target ;;
    threemf) extension=3mf ;;
    *) return 0 ;;
  esac
  local seeds=$cache/seeds/$target
  mkdir -p "$seeds"
  find "$fixtures" -maxdepth 1 -iname "*.$extension" -exec cp -t "$seeds" {} + 2>/dev/null || true
  echo "$seeds"
}
if [ -d "$fixtures" ]; then
  mkdir -p "$cache/seeds/thumbnail"
  index=0
  for extension in stl obj ply gltf glb 3mf step igs brep; do
    for file in "$fixtures"/*."$extension"; do
      [ -f "$file" ] || continue
      { printf "\\x$(printf %02x $index)\\x1f"; cat "$file"; } >"$cache/seeds/thumbnail/${file##*/}"
    done
    index=$((index + 1))
  done
fi

finding_files='.*/\(crash\|leak\|timeout\|oom\)-.*'
rows_dir=$(mktemp -d)
trap 'rm -rf "$rows_dir"' EXIT

# fuzz_one TARGET: one run of TARGET; writes its row of the table to $rows_dir/TARGET, and
# returns 1 when the run failed or found anything.
fuzz_one() {
  local target=$1 corpus findings log seeds before found started executions speed coverage size
  corpus=$cache/$target
  findings=$cache/findings/$target
  log=$cache/logs/$target.log
  mkdir -p "$corpus" "$findings" "${log%/*}"
  seeds=$(seed_dirs "$target")
  [ "$target" = thumbnail ] && [ -d "$cache/seeds/thumbnail" ] && seeds+=$'\n'"$cache/seeds/thumbnail"
  local options=(-max_total_time="$seconds" -runs="$runs" -timeout="$timeout" -rss_limit_mb=2048
    -artifact_prefix="$findings/" -print_final_stats=1)
  [ -f "host/fuzz/dict/$target.dict" ] && options+=(-dict="host/fuzz/dict/$target.dict")
  before=$(find "$findings" -type f -regex "$finding_files" | wc -l)
  echo "fuzzing $target for ${seconds} s (log: $log)"
  local seed_list run_status=0
  mapfile -t seed_list <<<"$seeds"
  started=$EPOCHREALTIME
  nice -n 19 "$build_dir/fuzz/fuzz_$target" "${options[@]}" "$corpus" "${seed_list[@]}" \
    >"$log" 2>&1 || run_status=1
  local took
  took=$(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", b - a }')
  found=$(($(find "$findings" -type f -regex "$finding_files" | wc -l) - before))
  ((found > 0)) && run_status=1
  # A run that stops at its first input prints no coverage line: "?" then.
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  coverage=$( (grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" || true) | tail -n 1 | awk '{print $4 "/" $2}')
  size=$(find "$corpus" -type f | wc -l)
  printf '%-16s %8s %12s %8s %15s %8s %8s\n' "$target" "$took" "${executions:-?}" \
    "${speed:-?}" "${coverage:-?}" "$size" "$found" >"$rows_dir/$target"
  return $run_status
}

# Targets run side by side, each on a core of its own, leaving half the machine to its user.
parallel=${VORN_FUZZ_PARALLEL:-$(($(nproc) / 2))}
((parallel >= 1)) || parallel=1
status=0
running=0
for target in "${targets[@]}"; do
  if ((running >= parallel)); then
    wait -n || status=1
    running=$((running - 1))
  fi
  fuzz_one "$target" &
  running=$((running + 1))
done
while ((running > 0)); do
  wait -n || status=1
  running=$((running - 1))
done

printf '\n%-16s %8s %12s %8s %15s %8s %8s\n' target seconds executions exec/s features/edges \
  corpus findings
for target in "${targets[@]}"; do cat "$rows_dir/$target"; done
exit $status
