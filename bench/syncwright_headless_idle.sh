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

scratch=$(mktemp -d "${TMPDIR:-/tmp}/syncwright-headless-bench-XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# Waits up to 10 s for a file to contain a pattern.
await() {
  for _ in $(seq 200); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.05
  done
  echo "$0: nothing matching '$2' in $1:" >&2
  cat "$1" >&2
  exit 1
}

mkdir "$scratch/devices"
"$emulator" --dir "$scratch/devices" velkpci0 >"$scratch/emulator.log" 2>&1 &
pids+=($!)
await "$scratch/emulator.log" serving

printf 'velkpci0\n3600\n1\n' >"$scratch/daemon.ini"
VELK_DEVICE_DIR="$scratch/devices" "$syncwright" --headless --feed chrony --config "$scratch/daemon.ini" \
  --chrony-socket "$scratch/chrony.sock" 2>"$scratch/syncwright.log" &
pid=$!
pids+=("$pid")
await "$scratch/syncwright.log" "open; a reading every"
sleep 1

ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep "$seconds"
after=$(ticks)
rss=$(awk '$1 == "VmRSS:" { print $2 }' "/proc/$pid/status")
threads=$(awk '$1 == "Threads:" { print $2 }' "/proc/$pid/status")

awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" -v rss="$rss" -v n="$threads" 'BEGIN {
  printf "syncwright --headless idle CPU over %d s: %.3f s (%.3f%%) (goal: effectively zero)\n", s, t / hz, 100 * t / hz / s
  printf "syncwright --headless VmRSS %d kB, %d threads\n", rss, n
}'
