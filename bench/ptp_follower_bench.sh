#!/usr/bin/env bash
# PTP through ptp4l, on the test's network (tests/syncwright/service/time_servers/ptp_network.sh:
# two namespaces joined by a veth pair, a grandmaster and a follower ptp4l
# with software time stamps, syncwright --feed chrony --ptp4l on an
# emulated board):
#   - the follower's measured offset (offsetFromMaster, 16 syncs a second,
#     read through pmc over SECONDS), median and p99 of its size;
#     goal: p99 under 5 us;
#   - the time from the board's dropped reference to clockClass 7 at the
#     follower, over ROUNDS drops; goal: under 2 s plus one announce
#     interval (1 s here).
# With the machine's load beside the figures.
#
#   bench/ptp_follower_bench.sh BUILD_DIR [SECONDS [ROUNDS]]   (30 s, 5 rounds)
#
# Builds nothing: needs BUILD_DIR/syncwright/service/syncwright-headless and
# BUILD_DIR/emulator/velk-emulator. Network namespaces need root: without it
# the benchmark says so and measures nothing.
set -euo pipefail

build=$(realpath "${1:?usage: $0 BUILD_DIR [SECONDS [ROUNDS]]}")
seconds=${2:-30}
rounds=${3:-5}
[[ $seconds =~ ^[1-9][0-9]*$ && $rounds =~ ^[1-9][0-9]*$ ]] || {
  echo "$0: SECONDS and ROUNDS must be positive numbers" >&2
  exit 1
}
if [[ $(id -u) -ne 0 ]]; then
  echo "ptp follower: not root, no network namespaces: not measured"
  exit 0
fi

source "$(dirname "$0")/../tests/syncwright/service/time_servers/ptp_network.sh"
ptp_network_up "$build/syncwright/service/syncwright-headless" "$build/emulator/velk-emulator" velk-ptp-bench
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

start_syncwright --holdover 3600
await_class follower_class 6 60 >/dev/null
sleep 3  # past the follower's first delay measurements

# One pmc, asked 20 times a second: each answer a sync's offset (repeated
# answers between two syncs counted once).
for _ in $(seq $((seconds * 20))); do
  echo 'GET CURRENT_DATA_SET'
  sleep 0.05
done | timeout $((seconds + 20)) "$pmc" -u -b 0 -s "$scratch/follower.sock" -i "$scratch/pmc.bench" 2>/dev/null |
  awk '$1 == "offsetFromMaster" && $2 != last { print $2; last = $2 }' >"$scratch/offsets"
samples=$(wc -l <"$scratch/offsets")
[[ $samples -ge 10 ]] || fail "only $samples offsets from the follower"

drops=()
for _ in $(seq "$rounds"); do
  board reference off
  drops+=("$(await_class follower_class 7 10)")
  board reference on
  await_class follower_class 6 10 >/dev/null
  sleep "0.$((RANDOM % 10))"  # another phase of the readings and announces
done

# pct P: the P-th percentile of the sorted numbers on standard input.
pct() { awk -v p="$1" '{ v[NR] = $1 } END { print v[int(p / 100 * (NR - 1) + 0.5) + 1] }'; }
sizes=$(awk '{ print $1 < 0 ? -$1 : $1 }' "$scratch/offsets" | sort -g)
drop_times=$(printf '%s\n' "${drops[@]}" | sort -g)
printf 'machine: %d CPUs, load average %s at the start, %s at the end\n' "$(nproc)" "$load_before" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"
printf 'follower offset over %d s, %d syncs: median %+.0f ns, median size %.0f ns, p99 size %.0f ns, largest %.0f ns (goal: p99 under 5000 ns)\n' \
  "$seconds" "$samples" "$(sort -g "$scratch/offsets" | pct 50)" "$(pct 50 <<<"$sizes")" "$(pct 99 <<<"$sizes")" \
  "$(pct 100 <<<"$sizes")"
printf 'dropped reference to clockClass 7 at the follower, %d drops: median %.2f s, largest %.2f s (goal: under 3 s, 2 s plus one announce interval)\n' \
  "$rounds" "$(pct 50 <<<"$drop_times")" "$(pct 100 <<<"$drop_times")"
