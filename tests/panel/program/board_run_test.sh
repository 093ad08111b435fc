#!/usr/bin/env bash
# velkpanel run unattended against an emulated board process: the board
# selection answered with its name, the board opened, the window shown, then
# ended (the board closed).
#
#   board_run_test.sh VELKPANEL VELK_EMULATOR
set -euo pipefail

velkpanel=$(realpath "${1:?usage: $0 VELKPANEL VELK_EMULATOR}")
emulator=$(realpath "${2:?usage: $0 VELKPANEL VELK_EMULATOR}")

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velkpanel-board-XXXXXX")
emulator_pid=
cleanup() {
  if [[ -n $emulator_pid ]]; then kill "$emulator_pid" 2>/dev/null || true; wait "$emulator_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for log in "$scratch"/*.log; do echo "--- $log" >&2; cat "$log" >&2; done
  exit 1
}

mkdir "$scratch/devices"
"$emulator" --dir "$scratch/devices" velkpci0 >"$scratch/emulator.log" 2>&1 &
emulator_pid=$!
for _ in $(seq 200); do [[ -S $scratch/devices/velkpci0 ]] && break; sleep 0.05; done
[[ -S $scratch/devices/velkpci0 ]] || fail "the emulator serves no board after 10 s"

status=0
QT_QPA_PLATFORM=offscreen VELK_DEVICE_DIR=$scratch/devices VELKPANEL_DEVICE=velkpci0 VELKPANEL_EXIT_WHEN_SHOWN=1 \
  timeout 30 "$velkpanel" >"$scratch/velkpanel.log" 2>&1 || status=$?
[[ $status -eq 0 ]] || fail "velkpanel: exit status $status"
grep -q '^velkpanel-shown epoch_us=' "$scratch/velkpanel.log" || fail "velkpanel: the window was not shown"
echo "velkpanel opened the emulated board, showed its window and ended"
