#!/usr/bin/env bash
# The syncwright program run headless, with no display to be had: its command
# line and exit statuses, its messages on standard error, and a clean stop on
# SIGTERM and SIGINT against an emulated board process. The stepping run is a
# dry run: the host clock is never set.
#
#   headless_program_test.sh SYNCWRIGHT VELK_EMULATOR
set -euo pipefail

syncwright=$(realpath "${1:?usage: $0 SYNCWRIGHT VELK_EMULATOR}")
emulator=$(realpath "${2:?usage: $0 SYNCWRIGHT VELK_EMULATOR}")
# A Qt application would abort here: no display, and a platform that needs one.
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velk-headless-XXXXXX")
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for log in "$scratch"/*.err; do echo "--- $log" >&2; cat "$log" >&2; done
  exit 1
}

# expect_exit STATUS NAME ARGS...: runs syncwright, bounded, and checks its status.
expect_exit() {
  local want=$1 name=$2 status=0
  shift 2
  (cd "$scratch/work" && VELK_DEVICE_DIR=$scratch/devices timeout 10 "$syncwright" "$@") \
    >"$scratch/$name.out" 2>"$scratch/$name.err" || status=$?
  [[ $status -eq $want ]] || fail "$name: exit status $status, not $want"
}
# Waits up to 15 s for FILE to hold PATTERN.
await() {
  for _ in $(seq 300); do grep -q -- "$2" "$1" && return 0; sleep 0.05; done
  fail "nothing matching '$2' in $1"
}
# stop_with SIGNAL PID: the run ends within 5 s with status 0.
stop_with() {
  kill "-$1" "$2"
  local status=0
  for _ in $(seq 100); do kill -0 "$2" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$2" 2>/dev/null && fail "still running 5 s after SIG$1"
  wait "$2" || status=$?
  [[ $status -eq 0 ]] || fail "exit status $status after SIG$1"
}

mkdir "$scratch/devices" "$scratch/work"

expect_exit 2 bad_feed --headless --feed ntp
grep -q "syncwright: --feed takes step, chrony or shm, not 'ntp'" "$scratch/bad_feed.err" || fail "bad_feed: no reason"
grep -q '^Usage: syncwright --headless' "$scratch/bad_feed.err" || fail "bad_feed: no usage on stderr"
[[ ! -s $scratch/bad_feed.out ]] || fail "bad_feed: wrote to stdout"
expect_exit 2 stray --headless now
for budget in -5 1.5 604801 ''; do
  expect_exit 2 bad_holdover --headless --holdover "$budget"
  grep -q "syncwright: --holdover takes a whole number of seconds from 0 to 604800 (a week), not '$budget'" \
    "$scratch/bad_holdover.err" || fail "bad_holdover '$budget': no reason"
done
# The bound's options: the program's exit status and its one line.
printf 'velk-oscillator-characteristic 1\nwander_per_day -1\n' >"$scratch/bad.characteristic"
expect_exit 2 bad_oscillator --headless --oscillator "$scratch/bad.characteristic"
grep -q "^syncwright: --oscillator takes tcxo, ocxo, rubidium, or a characteristic file: $scratch/bad.characteristic: line 2: " \
  "$scratch/bad_oscillator.err" || fail "bad_oscillator: no reason"
for error in 0 -1e-6 nan 1e-6x; do
  expect_exit 2 bad_max_error --headless --max-error "$error"
  grep -q "^syncwright: --max-error takes seconds, more than 0 and up to 604800 (a week), not '$error'" \
    "$scratch/bad_max_error.err" || fail "bad_max_error '$error': no reason"
done
expect_exit 0 help --headless --help
grep -q -- '--chrony-socket PATH' "$scratch/help.out" || fail "help: no usage on stdout"
expect_exit 1 no_config --headless --config "$scratch/none.ini"
grep -q "none.ini: no settings file can be read there" "$scratch/no_config.err" || fail "no_config: no reason"
# No daemon.ini here: the window's defaults, whose board is not there.
expect_exit 1 no_board --headless
grep -q "cannot open the board 'velkpci0'" "$scratch/no_board.err" || fail "no_board: no reason"

# The shared-memory feed's unit and the feeds that cannot go together.
expect_exit 2 bad_unit --headless --feed shm --shm-unit 256
grep -q "syncwright: --shm-unit takes a unit from 0 to 255, not '256'" "$scratch/bad_unit.err" || fail "bad_unit: no reason"
expect_exit 2 step_and_shm --headless --feed step --feed shm
grep -q "syncwright: --feed step cannot go with --feed shm" "$scratch/step_and_shm.err" || fail "step_and_shm: no reason"
# --print-config: its command line, its settings, and without a board lines
# alone on standard output (the library's word on the failed open goes to
# standard error).
expect_exit 2 print_nothing --print-config
grep -q "syncwright: --print-config needs a time server: chrony or ntpd" "$scratch/print_nothing.err" ||
  fail "print_nothing: no reason"
expect_exit 1 print_no_config --print-config ntpd --config "$scratch/none.ini"
[[ ! -s $scratch/print_no_config.out ]] || fail "print_no_config: wrote lines"
printf 'velkpci0\n1\n0\n' >"$scratch/print.ini"
expect_exit 0 print_no_board --print-config ntpd --config "$scratch/print.ini"
grep -vq '^#\|^refclock shm unit 0 ' "$scratch/print_no_board.out" && fail "print_no_board: more than the lines on stdout"
grep -q '^refclock shm unit 0 refid VELK minpoll 3 maxpoll 3 time1 0.0 flag4 1$' "$scratch/print_no_board.out" ||
  fail "print_no_board: no refclock line"
grep -q "no board 'velkpci0' to measure (status 1): precision 1e-05 s assumed" "$scratch/print_no_board.err" ||
  fail "print_no_board: the assumed precision was not told"

# A metrics path that is no regular file is refused before anything is
# read, by the headless run and by the window alike, and left as it was.
mkfifo "$scratch/fifo.prom"
expect_exit 1 metrics_fifo --headless --metrics-file "$scratch/fifo.prom"
grep -q -- "--metrics-file $scratch/fifo.prom: refused: it is a FIFO, not a regular file" "$scratch/metrics_fifo.err" ||
  fail "metrics_fifo: no reason"
if [[ $(basename "$syncwright") == syncwright ]]; then  # the program with its window
  status=0
  (cd "$scratch/work" && QT_QPA_PLATFORM=offscreen SYNCWRIGHT_METRICS_FILE=$scratch/fifo.prom timeout 10 "$syncwright") \
    >"$scratch/window_fifo.out" 2>"$scratch/window_fifo.err" || status=$?
  [[ $status -eq 1 ]] || fail "window_fifo: exit status $status, not 1"
  grep -q "SYNCWRIGHT_METRICS_FILE=$scratch/fifo.prom: refused: it is a FIFO, not a regular file" \
    "$scratch/window_fifo.err" || fail "window_fifo: no reason"
fi
[[ -p $scratch/fifo.prom ]] || fail "the FIFO was replaced"

# start_emulator: serves velkpci0 in $scratch/devices; its pid in emulator_pid.
start_emulator() {
  "$emulator" --dir "$scratch/devices" --offset 0.125 velkpci0 >>"$scratch/emulator.log" 2>&1 &
  emulator_pid=$!
  pids+=("$emulator_pid")
  for _ in $(seq 100); do [[ -S $scratch/devices/velkpci0.control ]] && break; sleep 0.05; done
}
# await_count FILE PATTERN COUNT: waits up to 15 s for COUNT lines matching PATTERN.
await_count() {
  for _ in $(seq 300); do [[ $(grep -c -- "$2" "$1") -ge $3 ]] && return 0; sleep 0.05; done
  fail "fewer than $3 lines matching '$2' in $1"
}

start_emulator
printf 'velkpci0\n1\n0\n' >"$scratch/work/daemon.ini"

# Feeding a chronyd that is not there: told once, the run goes on.
(cd "$scratch/work" && VELK_DEVICE_DIR=$scratch/devices exec "$syncwright" --headless --feed chrony \
  --chrony-socket "$scratch/none.sock" -v) 2>"$scratch/chrony.err" &
pid=$!
pids+=("$pid")
await "$scratch/chrony.err" 'syncwright: reading: offset +0.12'
stop_with TERM "$pid"
[[ $(grep -c 'chrony socket .*none.sock: No such file or directory' "$scratch/chrony.err") -eq 1 ]] ||
  fail "the missing socket was not told exactly once"
grep -q 'syncwright: first reading: offset +0.12' "$scratch/chrony.err" || fail "no first reading"
[[ $(tail -n 1 "$scratch/chrony.err") == "syncwright: stopped" ]] || fail "no clean stop"

# The board goes away under the run, its connection dropped and then its
# emulator restarted: told once each way, and the readings resume; the run
# never ends for it.
(cd "$scratch/work" && VELK_DEVICE_DIR=$scratch/devices exec "$syncwright" --headless --feed chrony \
  --chrony-socket "$scratch/none.sock" -v) >"$scratch/reopen.out" 2>"$scratch/reopen.err" &
pid=$!
pids+=("$pid")
await "$scratch/reopen.err" 'syncwright: first reading: offset +0.12'
"$emulator" ctl --dir "$scratch/devices" velkpci0 drop >/dev/null
await_count "$scratch/reopen.err" 'syncwright: board velkpci0: opened again, answering after' 1
kill -TERM "$emulator_pid"
wait "$emulator_pid" || true
start_emulator
await_count "$scratch/reopen.err" 'syncwright: board velkpci0: opened again, answering after' 2
stop_with TERM "$pid"
gone='syncwright: board velkpci0: no answer; its handle is closed'
[[ $(grep -c "$gone" "$scratch/reopen.err") -eq 2 ]] || fail "the board's going was not told once each time"
tail -n +"$(grep -n "$gone" "$scratch/reopen.err" | tail -n 1 | cut -d: -f1)" "$scratch/reopen.err" |
  grep -q 'syncwright: readings again: offset +0.12' || fail "no reading after the board came back"

# Stepping, as a dry run.
(cd "$scratch/work" && VELK_DEVICE_DIR=$scratch/devices SYNCWRIGHT_DRY_RUN=1 exec "$syncwright" --headless) \
  2>"$scratch/step.err" &
pid=$!
pids+=("$pid")
await "$scratch/step.err" 'syncwright: dry run: clock not set to '
stop_with INT "$pid"
[[ $(tail -n 1 "$scratch/step.err") == "syncwright: stopped" ]] || fail "no clean stop"
echo PASS
