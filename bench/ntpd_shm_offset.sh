#!/usr/bin/env bash
# The offset ntpd reports for the board fed through shared memory, against
# the emulated board's known 0.25 s: syncwright-headless --feed shm on an
# emulated board 0.25 s ahead, a reading every second, and ntpd (Debian's
# ntpsec, unpacked by scripts/unpack-ntpsec) on the line
# `--print-config ntpd` writes, as the live test runs it (disable ntp, no
# clock privilege, its own network namespace). After SECONDS (default 120):
# the median and 99th percentile of |offset - 0.25 s| over ntpd's polls (its
# peerstats), the first left out as its filter's start, and the load average.
#
#   bench/ntpd_shm_offset.sh BUILD_DIR [SECONDS]
# Says why and exits 0 without ntpd or root, so scripts/bench goes on.
set -euo pipefail

build=$(realpath "${1:?usage: $0 BUILD_DIR [SECONDS]}")
seconds=${2:-120}
syncwright=$build/syncwright/service/syncwright-headless
emulator=$build/emulator/velk-emulator
unit=241
source "$(dirname "$0")/../tests/syncwright/service/time_servers/ntpd_shm_common.sh"

find_ntpd
if [[ -n $ntpd_unusable ]]; then
  echo "$ntpd_unusable: left out"
  exit 0
fi
make_shm_scratch ntpd-bench
start_board 0.250000 || { echo "the emulated board did not start" >&2; exit 1; }
export VELK_DEVICE_DIR=$scratch/devices
"$syncwright" --print-config ntpd --feed shm --shm-unit "$unit" --config "$scratch/daemon.ini" \
  >"$scratch/ntpd.refclock" 2>/dev/null
"$syncwright" --headless --feed shm --shm-unit "$unit" --config "$scratch/daemon.ini" >"$scratch/syncwright.log" 2>&1 &
pids+=($!)
start_ntpd "$ntpd" "$scratch/ntpd.refclock"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "ntpd on: $(grep -v '^#' "$scratch/ntpd.refclock")"
sleep "$seconds"
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"
kill -0 "$ntpd_pid" 2>/dev/null || { echo "ntpd stopped early:" >&2; tail "$scratch/ntpd.log" >&2; exit 1; }

# |offset - 0.25 s| in microseconds, sorted; the percentiles as bench/stats.h takes them.
ntpd_offsets "$unit" | tail -n +2 | awk '{ d = ($1 - 0.25) * 1e6; if (d < 0) d = -d; printf "%.3f\n", d }' |
  sort -n | awk '
  { v[NR - 1] = $1 }
  function at(p,  i) { i = int(p / 100 * (NR - 1) + 0.5); return v[i] }
  END {
    if (NR == 0) { print "no polls logged"; exit 1 }
    printf "ntpd peer offset for the board over %d polls, |offset - 0.25 s|, microseconds:\n", NR
    printf "  median %6.2f   goal < 20\n", at(50)
    printf "  p99    %6.2f   goal < 20\n", at(99)
  }'
