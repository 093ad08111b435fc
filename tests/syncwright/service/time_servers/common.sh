# Sourced by every test (and benchmark) here that runs a real time server:
# the pieces they all need, in one place.
#
#   make_scratch NAME     a private folder in $scratch (mode 0700), removed at
#                         exit after every pid in $pids is stopped and every
#                         command in $at_exit run
#   fail MESSAGE          says why, with the tails of the logs, and exits 1
#   find_program VAR NAME PACKAGE
#                         VAR set to NAME's path (sbin included), or the test
#                         skipped (failed under CI: tests/support/skip.sh)
#   free_udp_port         a loopback UDP port above 1024 that nothing uses
#   start_board OFFSET [OPTION...]
#                         the emulated velkpci0 in $scratch/devices, OFFSET
#                         seconds ahead, and $scratch/daemon.ini reading it
#                         every second
#   board COMMAND...      a control command to that board
#   await_socket PATH WHAT
#   within VALUE NOMINAL TOLERANCE
#   chronyd_user_options  chronyd's -u options for this user, in an array
#
# Every process is stopped by its pid: TERM, then KILL after 5 s.
# KEEP_SCRATCH=DIR keeps a copy of the scratch folder there, to look into.

time_servers_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../../../support/skip.sh
source "$time_servers_dir/../../../support/skip.sh"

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

make_scratch() {
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/velk-$1-XXXXXX")
  chmod 700 "$scratch"
  pids=()
  at_exit=()
  trap remove_scratch EXIT
}
remove_scratch() {
  local command
  stop_pids "${pids[@]}"
  for command in "${at_exit[@]}"; do eval "$command" || true; done
  [[ -n ${KEEP_SCRATCH:-} ]] && cp -r "$scratch" "$KEEP_SCRATCH"
  rm -rf "$scratch"
}

# Logs shown on failure, beside $scratch/*.log: a test adds its own globs.
fail_logs=()
fail() {
  local log
  echo "FAIL: $*" >&2
  # shellcheck disable=SC2068
  for log in "$scratch"/*.log ${fail_logs[@]}; do
    [[ -f $log ]] && { echo "--- $log" >&2; tail -n 25 "$log" >&2; }
  done
  exit 1
}

find_program() {
  local found
  found=$(PATH=$PATH:/usr/sbin:/sbin command -v "$2" || true)
  [[ -n $found ]] || skip_missing "$2" "Debian package $3"
  printf -v "$1" '%s' "$found"
}

free_udp_port() {
  local candidate
  for _ in $(seq 20); do
    candidate=$((20000 + RANDOM % 20000))
    if ! grep -qi ":$(printf '%04X' "$candidate") " /proc/net/udp /proc/net/udp6 2>/dev/null; then
      echo "$candidate"
      return 0
    fi
  done
  fail "no free loopback port"
}

await_socket() {
  for _ in $(seq 200); do [[ -S $1 ]] && return 0; sleep 0.05; done
  fail "$2 did not make its socket $1"
}

start_board() {
  local offset=$1
  shift
  mkdir -p "$scratch/devices"
  "$emulator" --dir "$scratch/devices" --offset "$offset" "$@" velkpci0 >"$scratch/emulator.log" 2>&1 &
  pids+=($!)
  await_socket "$scratch/devices/velkpci0.control" "the emulated board"
  printf 'velkpci0\n1\n0\n' >"$scratch/daemon.ini"
}

board() { "$emulator" ctl --dir "$scratch/devices" velkpci0 "$@" >/dev/null; }

# within VALUE NOMINAL TOLERANCE: |VALUE - NOMINAL| <= TOLERANCE
within() { awk -v o="$1" -v n="$2" -v t="$3" 'BEGIN { d = o - n; if (d < 0) d = -d; exit !(d <= t) }'; }

# chronyd leaves root's privileges only where it can.
if [[ $(id -u) -eq 0 ]]; then
  chronyd_user_options=(-u root)
else
  chronyd_user_options=(-U -u "$(id -un)")
fi
