# Sourced by the idle benchmarks of syncwright (bench/syncwright_idle.sh and
# bench/syncwright_headless_idle.sh): a scratch directory that goes at the
# end with every process started, an emulated board, and what a process
# costs over a span.

# idle_setup PREFIX EMULATOR: $scratch, removed at exit with the processes
# in $pids; an emulated board velkpci0 served in $scratch/devices.
idle_setup() {
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/$1-XXXXXX")
  pids=()
  trap idle_cleanup EXIT
  mkdir "$scratch/devices"
  "$2" --dir "$scratch/devices" velkpci0 >"$scratch/emulator.log" 2>&1 &
  pids+=($!)
  await "$scratch/emulator.log" serving
}

idle_cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}

# await FILE PATTERN: waits up to 10 s for FILE to contain PATTERN.
await() {
  for _ in $(seq 200); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.05
  done
  echo "$0: nothing matching '$2' in $1:" >&2
  cat "$1" >&2
  exit 1
}

# status_kb PID KEY: a value of /proc/PID/status ("VmRSS", "Threads"...).
status_kb() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }

# idle_cpu_seconds PID SECONDS: the CPU time PID spends over SECONDS.
idle_cpu_seconds() {
  local before after
  before=$(awk '{ print $14 + $15 }' "/proc/$1/stat")
  sleep "$2"
  after=$(awk '{ print $14 + $15 }' "/proc/$1/stat")
  awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.3f", t / hz }'
}
