#!/usr/bin/env bash
# syncwright --headless --feed chrony against the real chronyd, and through
# it the network:
#   1. a chronyd with a private configuration (-x: it never sets the clock;
#      its own command socket, pid and drift files; `refclock SOCK` on our
#      socket; serving NTP on a loopback port) must select our source and
#      find the emulated board 0.25 s ahead within 1 ms;
#   2. a second chronyd, its NTP client on that port, must select the first
#      at stratum 1 and find the same offset within 2 ms.
# Every process is bounded in time and stopped by its pid.
#
#   chrony_live_test.sh SYNCWRIGHT VELK_EMULATOR
# Exits 77 (skipped) when chronyd or chronyc is not installed.
set -euo pipefail

syncwright=$(realpath "${1:?usage: $0 SYNCWRIGHT VELK_EMULATOR}")
emulator=$(realpath "${2:?usage: $0 SYNCWRIGHT VELK_EMULATOR}")
chronyd=$(PATH=$PATH:/usr/sbin:/sbin command -v chronyd || true)
chronyc=$(command -v chronyc || true)
if [[ -z $chronyd || -z $chronyc ]]; then
  echo "chronyd or chronyc not installed: skipped"
  exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velk-chrony-XXXXXX")
chmod 700 "$scratch"
pids=()
source "$(dirname "$0")/stop_pids.sh"
cleanup() {
  stop_pids "${pids[@]}"
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for log in "$scratch"/*.log; do echo "--- $log" >&2; tail -n 20 "$log" >&2; done
  exit 1
}

# chronyd leaves root's privileges only where it can.
if [[ $(id -u) -eq 0 ]]; then
  user_options=(-u root)
else
  user_options=(-U -u "$(id -un)")
fi
# A loopback port above 1024 that nothing listens on.
port=
for _ in $(seq 20); do
  candidate=$((20000 + RANDOM % 20000))
  if ! grep -qi ":$(printf '%04X' "$candidate") " /proc/net/udp /proc/net/udp6 2>/dev/null; then
    port=$candidate
    break
  fi
done
[[ -n $port ]] || fail "no free loopback port"

mkdir "$scratch/devices"
"$emulator" --dir "$scratch/devices" --offset 0.250000 velkpci0 >"$scratch/emulator.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -S $scratch/devices/velkpci0.control ]] && break; sleep 0.05; done
[[ -S $scratch/devices/velkpci0.control ]] || fail "the emulated board did not start"

cat >"$scratch/server.conf" <<CONF
refclock SOCK $scratch/velk.sock refid VELK poll 0
cmdport 0
bindcmdaddress $scratch/server.cmd
pidfile $scratch/server.pid
driftfile $scratch/server.drift
allow 127.0.0.1
port $port
CONF
"$chronyd" -x -d "${user_options[@]}" -f "$scratch/server.conf" >"$scratch/server.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -S $scratch/velk.sock && -S $scratch/server.cmd ]] && break; sleep 0.05; done
[[ -S $scratch/velk.sock ]] || fail "chronyd did not make its SOCK socket"

printf 'velkpci0\n1\n0\n' >"$scratch/daemon.ini"
VELK_DEVICE_DIR=$scratch/devices "$syncwright" --headless --feed chrony --chrony-socket "$scratch/velk.sock" \
  --config "$scratch/daemon.ini" -v >"$scratch/syncwright.log" 2>&1 &
pids+=($!)

# within NOMINAL OFFSET TOLERANCE: |offset - nominal| <= tolerance
within() { awk -v o="$1" -v n="$2" -v t="$3" 'BEGIN { d = o - n; if (d < 0) d = -d; exit !(d <= t) }'; }
# tracking FIELD of a chronyd: 2 reference name, 3 stratum, 5 system time
# offset (seconds, positive when the local clock is behind true time).
tracking() { "$chronyc" -h "$1" -c tracking 2>/dev/null | cut -d, -f"$2"; }

offset=
for _ in $(seq 60); do
  if "$chronyc" -h "$scratch/server.cmd" -c sources 2>/dev/null | grep -q '^#,\*,VELK,'; then
    offset=$(tracking "$scratch/server.cmd" 5)
    [[ -n $offset ]] && within "$offset" 0.25 0.001 && break
  fi
  sleep 0.5
done
"$chronyc" -h "$scratch/server.cmd" -c sources | grep -q '^#,\*,VELK,' || fail "chronyd did not select VELK within 30 s"
[[ $(tracking "$scratch/server.cmd" 2) == VELK ]] || fail "chronyd's reference is not VELK"
within "$offset" 0.25 0.001 || fail "chronyd finds the board $offset s ahead, not 0.25 s within 1 ms"
echo "chronyd: VELK selected, the board $offset s ahead of the host clock"

cat >"$scratch/client.conf" <<CONF
server 127.0.0.1 port $port iburst minpoll -2 maxpoll -2
cmdport 0
port 0
bindcmdaddress $scratch/client.cmd
pidfile $scratch/client.pid
driftfile $scratch/client.drift
CONF
"$chronyd" -x -d "${user_options[@]}" -f "$scratch/client.conf" >"$scratch/client.log" 2>&1 &
pids+=($!)

served=
for _ in $(seq 60); do
  if "$chronyc" -h "$scratch/client.cmd" -c sources 2>/dev/null | grep -q '^\^,\*,127\.0\.0\.1,1,'; then
    served=$(tracking "$scratch/client.cmd" 5)
    [[ -n $served ]] && within "$served" "$offset" 0.002 && break
  fi
  sleep 0.5
done
"$chronyc" -h "$scratch/client.cmd" -c sources | grep -q '^\^,\*,127\.0\.0\.1,1,' ||
  fail "the second chronyd did not select the first at stratum 1 within 30 s"
[[ $(tracking "$scratch/client.cmd" 3) == 2 ]] || fail "the second chronyd is not at stratum 2"
within "$served" "$offset" 0.002 || fail "the second chronyd finds $served s, not $offset s within 2 ms"
echo "fleet: the second chronyd follows the first at stratum 1, $served s"

grep -q 'first reading: offset +0.2' "$scratch/syncwright.log" || fail "syncwright logged no reading"
echo "PASS"
