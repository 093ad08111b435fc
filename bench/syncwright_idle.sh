#!/usr/bin/env bash
# What a running syncwright costs between readings: CPU time and resident
# memory, against the minimal Qt Widgets program of bench/panel_startup.sh.
#
#   bench/syncwright_idle.sh BUILD_DIR [SECONDS]     (SECONDS defaults to 10)
#
# Builds nothing: needs BUILD_DIR/syncwright/syncwright,
# BUILD_DIR/emulator/velk-emulator and BUILD_DIR/bench/panel_minimal_dialog.
# Starts an emulated board, then syncwright offscreen in a scratch directory
# whose daemon.ini starts it at launch with a 3600 s interval and with
# SYNCWRIGHT_DRY_RUN=1, so the host clock is never touched. Once it has
# opened the board and settled (1 s), it measures the CPU time the process
# spends over SECONDS, its worker in its pause, and its peak resident memory
# (VmHWM) against the minimal program's. (The cost of one reading is
# syncwright_worker_bench's.)
# Goals: idle CPU effectively zero; memory at most 1.5 times the minimal.
set -euo pipefail

build=$(realpath "${1:?usage: $0 BUILD_DIR [SECONDS]}")
seconds=${2:-10}
syncwright=$build/syncwright/syncwright
emulator=$build/emulator/velk-emulator
minimal=$build/bench/panel_minimal_dialog
for program in "$syncwright" "$emulator" "$minimal"; do
  [[ -x $program ]] || { echo "$0: $program is not built" >&2; exit 1; }
done
[[ $seconds =~ ^[1-9][0-9]*$ ]] || { echo "$0: SECONDS must be a positive number" >&2; exit 1; }

export QT_QPA_PLATFORM=offscreen
source "$(dirname "$0")/idle_common.sh"
idle_setup syncwright-bench "$emulator"
mkdir "$scratch/work"

printf 'velkpci0\n3600\n1\n' >"$scratch/work/daemon.ini"
(cd "$scratch/work" && VELK_DEVICE_DIR="$scratch/devices" SYNCWRIGHT_DRY_RUN=1 exec "$syncwright") \
  >"$scratch/syncwright.log" 2>&1 &
pid=$!
pids+=("$pid")
# Started: the board has had its open request.
for _ in $(seq 200); do
  [[ $("$emulator" ctl --dir "$scratch/devices" velkpci0 requests) == "ok 0" ]] || break
  kill -0 "$pid" 2>/dev/null || { cat "$scratch/syncwright.log" >&2; exit 1; }
  sleep 0.05
done
sleep 1

cpu=$(idle_cpu_seconds "$pid" "$seconds")
hwm=$(status_kb "$pid" VmHWM)
rss=$(status_kb "$pid" VmRSS)
minimal_hwm=$("$minimal" | sed -n 's/.*vmhwm_kb=\([0-9]*\).*/\1/p')

awk -v c="$cpu" -v s="$seconds" -v hwm="$hwm" -v rss="$rss" -v min="$minimal_hwm" 'BEGIN {
  printf "idle CPU over %d s: %.3f s (%.3f%%) (goal: effectively zero)\n", s, c, 100 * c / s
  printf "syncwright VmHWM %d kB, VmRSS %d kB; minimal Qt dialog VmHWM %d kB\n", hwm, rss, min
  printf "syncwright / minimal (VmHWM): %.2f (goal: at most 1.5)\n", hwm / min
}'
