#!/usr/bin/env bash
# What `syncwright --headless --feed chrony` costs between readings: the CPU
# time it spends over SECONDS while its worker pauses (a 3600 s interval),
# after its first reading, with a board served by velk-emulator.
#
#   bench/syncwright_headless_idle.sh BUILD_DIR [SECONDS]     (SECONDS defaults to 10)
#
# Builds nothing: needs BUILD_DIR/syncwright/syncwright and
# BUILD_DIR/emulator/velk-emulator. No chronyd is needed: a missing socket
# is only reported. Goal: idle CPU effectively zero.
set -euo pipefail

build=$(realpath "${1:?usage: $0 BUILD_DIR [SECONDS]}")
seconds=${2:-10}
syncwright=$build/syncwright/syncwright
emulator=$build/emulator/velk-emulator
for program in "$syncwright" "$emulator"; do
  [[ -x $program ]] || { echo "$0: $program is not built" >&2; exit 1; }
done
[[ $seconds =~ ^[1-9][0-9]*$ ]] || { echo "$0: SECONDS must be a positive number" >&2; exit 1; }

source "$(dirname "$0")/idle_common.sh"
idle_setup syncwright-headless-bench "$emulator"

printf 'velkpci0\n3600\n1\n' >"$scratch/daemon.ini"
VELK_DEVICE_DIR="$scratch/devices" "$syncwright" --headless --feed chrony --config "$scratch/daemon.ini" \
  --chrony-socket "$scratch/chrony.sock" 2>"$scratch/syncwright.log" &
pid=$!
pids+=("$pid")
await "$scratch/syncwright.log" "open; a reading every"
sleep 1

cpu=$(idle_cpu_seconds "$pid" "$seconds")
rss=$(status_kb "$pid" VmRSS)
threads=$(status_kb "$pid" Threads)

awk -v c="$cpu" -v s="$seconds" -v rss="$rss" -v n="$threads" 'BEGIN {
  printf "syncwright --headless idle CPU over %d s: %.3f s (%.3f%%) (goal: effectively zero)\n", s, c, 100 * c / s
  printf "syncwright --headless VmRSS %d kB, %d threads\n", rss, n
}'
