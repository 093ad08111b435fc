# Sourced by the tests that run real programs: every process a test starts
# is stopped by its pid, TERM first and KILL after a grace of 5 s.

# stop_pids PID...: TERM to all of them at once, then each waited for.
stop_pids() {
  local pid
  for pid in "$@"; do [[ -z $pid ]] || kill "$pid" 2>/dev/null || true; done
  for pid in "$@"; do
    [[ -n $pid ]] || continue
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || continue 2; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  return 0
}

# stop_pid PID: the same for one (nothing for an empty PID).
stop_pid() { stop_pids "$1"; }
