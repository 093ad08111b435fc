#!/usr/bin/env bash
# syncwright --headless --feed chrony --ptp4l against the real ptp4l, on a
# PTP network of its own (ptp_network.sh: two namespaces, a veth pair, a
# grandmaster and a follower with software time stamps, chronyd -x fed by
# syncwright from the emulated board). What the follower sees, through
# `pmc GET PARENT_DATA_SET`:
#   1. clockClass 6 while the board is locked;
#   2. the board's reference dropped: 7 within 3 s, 248 once the holdover
#      budget is spent, 6 again within 5 s of the reference's return;
#   3. the grandmaster's ptp4l restarted: its settings right again within
#      5 s, and the follower, once it measures the new one, on clockClass 6,
#      never having seen 248 or 7 from it;
#   4. all along, the follower's measured offset at microseconds: both ends
#      stamp the one system clock, and the timescale announced is not PTP's
#      (which would put it 37 s off);
#   5. syncwright killed: the grandmaster goes on at clockClass 6, since a
#      killed run can tell ptp4l nothing; `syncwright --ptp4l-release` (what
#      the ptp4l drop-in runs after every stop) puts it and the follower on
#      248.
#
#   ptp4l_live_test.sh SYNCWRIGHT VELK_EMULATOR
# Skipped when not root (network namespaces need it), or when linuxptp or
# chrony is not installed (failed under CI).
set -euo pipefail

source "$(dirname "$0")/ptp_network.sh"
[[ $(id -u) -eq 0 ]] || skip_because "not root: network namespaces and a veth pair cannot be made"
ptp_network_up "${1:?usage: $0 SYNCWRIGHT VELK_EMULATOR}" "${2:?usage: $0 SYNCWRIGHT VELK_EMULATOR}" velk-ptp4l-live

budget=6
start_syncwright --holdover "$budget"

took=$(await_class follower_class 6 40)
echo "locked: the follower sees clockClass 6 (after $took s)"
[[ $(pmc_field "$scratch/gm.sock" 'GET GRANDMASTER_SETTINGS_NP' timeSource) == 0x20 ]] ||
  fail "the grandmaster's time source is not GPS"
[[ $(pmc_field "$scratch/gm.sock" 'GET GRANDMASTER_SETTINGS_NP' ptpTimescale) == 0 ]] ||
  fail "the grandmaster announces PTP's timescale over a UTC system clock"

board reference off
took=$(await_class follower_class 7 3)
echo "reference dropped: clockClass 7 after $took s"
took=$(await_class follower_class 248 $((budget + 5)))
echo "holdover budget ($budget s) spent: clockClass 248 after $took s more"
board reference on
took=$(await_class follower_class 6 5)
echo "reference back: clockClass 6 after $took s"

measured=$(follower_offsets | wc -l)
stop_gm
start_gm
took=$(await_class gm_class 6 5)
echo "grandmaster's ptp4l restarted: its clockClass 6 again after $took s"
grep -q 'restarted: its settings sent again\|answers again' "$scratch/syncwright.log" ||
  fail "syncwright did not say it served the restarted ptp4l again"
# The follower measures again once the new grandmaster serves it; until
# then it may see itself (255), never 248 nor 7 from the new grandmaster.
seen=()
for _ in $(seq 200); do
  seen+=("$(follower_class)")
  [[ $(follower_offsets | wc -l) -ge $((measured + 3)) ]] && break
  sleep 0.1
done
[[ $(follower_offsets | wc -l) -ge $((measured + 3)) ]] || fail "the follower does not measure the restarted grandmaster"
[[ " ${seen[*]} " != *" 248 "* && " ${seen[*]} " != *" 7 "* ]] ||
  fail "the follower saw clockClass ${seen[*]} while the grandmaster restarted"
[[ $(follower_class) == 6 ]] || fail "the follower measures the restarted grandmaster at clockClass $(follower_class)"
echo "the follower measures the restarted grandmaster at clockClass 6"

offsets=$(follower_offsets)
count=$(wc -l <<<"$offsets")
[[ $count -ge 10 ]] || fail "only $count master offset lines in the follower's log"
worst=$(awk '{ v = $1 < 0 ? -$1 : $1; if (v > m) m = v } END { print m + 0 }' <<<"$offsets")
# Microseconds, on a loaded machine: far from the 37 s of a wrong timescale.
awk -v w="$worst" 'BEGIN { exit !(w < 1000000) }' || fail "the follower measured an offset of $worst ns"
echo "the follower's offsets: $count, the largest $worst ns"

kill -KILL "$syncwright_pid"
wait "$syncwright_pid" 2>/dev/null || true
sleep 1
[[ $(gm_class) == 6 ]] || fail "a killed syncwright's ptp4l is at clockClass $(gm_class), not the 6 it was left at"
"$syncwright" --ptp4l-release "$scratch/gm.sock" >"$scratch/release.log" 2>&1 ||
  fail "--ptp4l-release failed: $(cat "$scratch/release.log")"
[[ $(gm_class) == 248 ]] || fail "after --ptp4l-release the grandmaster is at clockClass $(gm_class)"
took=$(await_class follower_class 248 5)
echo "syncwright killed, then --ptp4l-release: clockClass 248 at the follower after $took s"
echo "PASS"
