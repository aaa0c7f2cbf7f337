# Stage timing for scripts/test.sh, sourced: each stage runs in a subshell of its own that records
# its wall time, the processor time of everything it waited for (user + system, from the kernel's
# per-process accounts, so it stays steady when the machine is shared) and its exit status;
# stage_table prints them. Stages started with stage_start run beside the rest with their output
# held in a log that stage_wait prints whole, so the CI log never interleaves two stages.

stage_records=$(mktemp)
stage_logs=$(mktemp -d)
trap 'rm -rf "$stage_records" "$stage_logs"' EXIT
declare -A stage_pids=()
stage_clock_ticks=$(getconf CLK_TCK)

# stage NAME COMMAND...: runs COMMAND in the foreground; returns its status.
stage() {
  local name=$1
  shift
  (
    started=$EPOCHREALTIME
    status=0
    "$@" || status=$?
    _stage_record "$name" "$started" "$status"
    exit "$status"
  )
}

# stage_start NAME COMMAND...: runs COMMAND in the background; stage_wait NAME collects it.
stage_start() {
  local name=$1
  shift
  echo "== $name: started in the background"
  stage "$name" "$@" >"$stage_logs/$name.log" 2>&1 &
  stage_pids[$name]=$!
}

# stage_wait NAME: waits for a background stage, prints its output, returns its status.
stage_wait() {
  local name=$1 status=0
  wait "${stage_pids[$name]}" || status=$?
  echo "== $name: output"
  cat "$stage_logs/$name.log"
  return "$status"
}

_stage_record() {
  local name=$1 started=$2 status=$3 fields
  # Fields 16 and 17 of /proc/PID/stat: processor time of the waited-for children, in ticks.
  read -r -a fields <"/proc/$BASHPID/stat"
  printf '%s\t%s\t%s\t%s\t%s\n' "$name" "$started" "$EPOCHREALTIME" \
    "$(((fields[15] + fields[16]) * 100 / stage_clock_ticks))" "$status" >>"$stage_records"
}

# stage_table: one line per stage (when it started, wall seconds, processor seconds and their
# ratio, the cores it kept busy on average, and its status) and the whole run's.
stage_table() {
  local run_started=$1
  echo
  echo "Time by stage (load average at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
  awk -F'\t' -v run_started="$run_started" -v now="$EPOCHREALTIME" '
    function line(name, from, wall, cpu, status) {
      printf "%-16s %9s %9.1f %9.1f %6.2f  %s\n", name, from, wall, cpu, cpu / (wall > 0 ? wall : 1), status
    }
    BEGIN { printf "%-16s %9s %9s %9s %6s  %s\n", "stage", "from (s)", "wall (s)", "cpu (s)", "cores", "status" }
    {
      cpu = $4 / 100
      line($1, sprintf("%.1f", $2 - run_started), $3 - $2, cpu, $5 == 0 ? "ok" : "FAILED " $5)
      total_cpu += cpu
    }
    END { line("whole run", "", now - run_started, total_cpu, "") }
  ' "$stage_records"
}
