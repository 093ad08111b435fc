#!/usr/bin/env bash
# What the real ptp4l's follower is told of a holdover whose error bound
# grows, on the PTP network of ptp_network.sh: an emulated board with a
# temperature-compensated crystal (a seeded TCXO, free-running from the loss
# of its reference), syncwright --ptp4l --oscillator FILE --max-error. The
# follower (`pmc GET PARENT_DATA_SET`) sees:
#   1. clockClass 6 while the board is locked;
#   2. the reference dropped: clockClass 7, its clockAccuracy getting worse
#      as the bound grows, never better, through more than one class;
#   3. clockClass 248, accuracy unknown (0xFE), once the bound passes
#      --max-error, long before any holdover budget.
#
# The oscillator syncwright is given is a characteristic of 10 us a second
# (1e-5, a hundred times a TCXO's worst at its loss), so that the bound
# crosses classes within seconds of real time; it still holds the TCXO's
# true error. A TCXO's own envelope grows by about 0.1 us a second: a
# minute's test would see no class change above a read bracket of ~40 us.
#
#   ptp4l_holdover_test.sh SYNCWRIGHT VELK_EMULATOR
# Skipped when not root (network namespaces need it), or when linuxptp or
# chrony is not installed (failed under CI).
set -euo pipefail

source "$(dirname "$0")/ptp_network.sh"
[[ $(id -u) -eq 0 ]] || skip_because "not root: network namespaces and a veth pair cannot be made"
ptp_network_up "${1:?usage: $0 SYNCWRIGHT VELK_EMULATOR}" "${2:?usage: $0 SYNCWRIGHT VELK_EMULATOR}" \
  velk-ptp4l-holdover --oscillator tcxo:7

cat >"$scratch/fast.characteristic" <<'CHAR'
velk-oscillator-characteristic 1
name a fast crystal, for the test
frequency_offset 1e-5
aging_per_day 0
wander_per_day 0
CHAR
# 300 us: past 250 us (accuracy 0x28) some 28 s into the holdover, far above
# a locked bound of tens of microseconds.
max_error=3e-4
start_syncwright --oscillator "$scratch/fast.characteristic" --max-error "$max_error"

took=$(await_class follower_class 6 40)
follower_accuracy() { pmc_field "$scratch/follower.sock" 'GET PARENT_DATA_SET' gm.ClockAccuracy; }
locked=$(follower_accuracy)
echo "locked: the follower sees clockClass 6, clockAccuracy $locked (after $took s)"

board reference off
start=$(date +%s)
worst=$((locked))
seen=()
class=6
while ((class != 248)); do
  (($(date +%s) - start <= 90)) || fail "no clockClass 248 within 90 s of holdover; seen: ${seen[*]}"
  answer=$(timeout 5 "$pmc" -u -b 0 -s "$scratch/follower.sock" -i "$scratch/pmc.$BASHPID" 'GET PARENT_DATA_SET' \
    2>/dev/null || true)
  class=$(awk '$1 == "gm.ClockClass" { print $2 }' <<<"$answer")
  accuracy=$(awk '$1 == "gm.ClockAccuracy" { print $2 }' <<<"$answer")
  if [[ $class == 7 ]]; then
    (($accuracy >= worst)) || fail "in holdover the accuracy got better: $accuracy after $(printf '0x%x' "$worst")"
    [[ " ${seen[*]} " == *" $accuracy "* ]] || seen+=("$accuracy")
    worst=$((accuracy))
  elif [[ -n $class && $class != 248 && ${#seen[@]} -gt 0 ]]; then
    fail "the follower saw clockClass $class in the holdover"
  fi
  sleep 0.2
done
took=$(($(date +%s) - start))
echo "holdover: clockClass 7 with clockAccuracy ${seen[*]}, then 248 after $took s"
((${#seen[@]} >= 2)) || fail "the accuracy did not get worse through the holdover: ${seen[*]}"
(($worst > $locked)) || fail "the holdover's accuracy is not worse than the locked $locked"
[[ $(follower_accuracy) == 0xfe ]] || fail "past --max-error the accuracy is $(follower_accuracy), not unknown"
grep -q 'past the maximal error' "$scratch/syncwright.log" ||
  fail "syncwright did not say the bound passed the maximal error: $(cat "$scratch/syncwright.log")"
echo "PASS"
