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
# Skipped when chronyd or chronyc is not installed (failed under CI).
set -euo pipefail

syncwright=$(realpath "${1:?usage: $0 SYNCWRIGHT VELK_EMULATOR}")
emulator=$(realpath "${2:?usage: $0 SYNCWRIGHT VELK_EMULATOR}")
source "$(dirname "$0")/common.sh"
find_program chronyd chronyd chrony
find_program chronyc chronyc chrony

make_scratch chrony
port=$(free_udp_port)
start_board 0.250000

cat >"$scratch/server.conf" <<CONF
refclock SOCK $scratch/velk.sock refid VELK poll 0
cmdport 0
bindcmdaddress $scratch/server.cmd
pidfile $scratch/server.pid
driftfile $scratch/server.drift
allow 127.0.0.1
port $port
CONF
"$chronyd" -x -d "${chronyd_user_options[@]}" -f "$scratch/server.conf" >"$scratch/server.log" 2>&1 &
pids+=($!)
await_socket "$scratch/velk.sock" "chronyd"
await_socket "$scratch/server.cmd" "chronyd"

VELK_DEVICE_DIR=$scratch/devices "$syncwright" --headless --feed chrony --chrony-socket "$scratch/velk.sock" \
  --config "$scratch/daemon.ini" -v >"$scratch/syncwright.log" 2>&1 &
pids+=($!)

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
"$chronyd" -x -d "${chronyd_user_options[@]}" -f "$scratch/client.conf" >"$scratch/client.log" 2>&1 &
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
