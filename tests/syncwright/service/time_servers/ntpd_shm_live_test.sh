#!/usr/bin/env bash
# syncwright --headless --feed shm against the real readers of its segment:
#   1. ntpd (Debian's ntpsec, unpacked by scripts/unpack-ntpsec) on the
#      `refclock shm` line that `syncwright --print-config ntpd` writes, with
#      `disable ntp`, without the clock privilege, in a network namespace of
#      its own: after it has polled, its peer offset for the board matches the
#      emulated board's 0.25 s within 20 us;
#   2. chronyd (-x) on the `refclock SHM` line of `--print-config chrony`,
#      reading the same segment once ntpd has gone: the same offset within
#      20 us.
# Every process is bounded in time and stopped by its pid; the segment is
# removed at the end.
#
#   ntpd_shm_live_test.sh SYNCWRIGHT VELK_EMULATOR UNIT
# Skipped when not root (ntpd's private network namespace needs root), or
# when ntpd is not unpacked or chronyd not installed (failed under CI).
set -euo pipefail

syncwright=$(realpath "${1:?usage: $0 SYNCWRIGHT VELK_EMULATOR UNIT}")
emulator=$(realpath "${2:?usage: $0 SYNCWRIGHT VELK_EMULATOR UNIT}")
unit=${3:?usage: $0 SYNCWRIGHT VELK_EMULATOR UNIT}
# System V shared memory is the machine's: a run of this test in another
# checkout, or anything else on the unit, would write the same segment. As
# root the test runs in an IPC namespace of its own, which ntpd, chronyd and
# syncwright share.
if [[ $EUID -eq 0 && -z ${VELK_OWN_IPC:-} ]]; then
  VELK_OWN_IPC=1 exec unshare --ipc bash "$0" "$@"
fi
source "$(dirname "$0")/ntpd_shm_common.sh"

require_ntpd
find_program chronyd chronyd chrony
find_program chronyc chronyc chrony

make_shm_scratch ntpd
fail_logs+=("$scratch/ntpstats/*")
start_board 0.250000
export VELK_DEVICE_DIR=$scratch/devices

"$syncwright" --print-config ntpd --feed shm --shm-unit "$unit" --config "$scratch/daemon.ini" \
  >"$scratch/ntpd.refclock" 2>"$scratch/print-ntpd.log" || fail "--print-config ntpd failed"
grep -q "^refclock shm unit $unit refid VELK minpoll 3 maxpoll 3 " "$scratch/ntpd.refclock" ||
  fail "unexpected ntpd lines: $(cat "$scratch/ntpd.refclock")"

"$syncwright" --headless --feed shm --shm-unit "$unit" --config "$scratch/daemon.ini" -v \
  >"$scratch/syncwright.log" 2>&1 &
pids+=($!)
start_ntpd "$ntpd" "$scratch/ntpd.refclock"
for _ in $(seq 100); do [[ -s $scratch/ntpd.pid ]] && break; sleep 0.05; done
kill -0 "$ntpd_pid" 2>/dev/null || fail "ntpd did not start"
lacks_clock_privilege "$ntpd_pid" || fail "ntpd holds CAP_SYS_TIME: $(grep Cap "/proc/$ntpd_pid/status")"

# Three polls of 8 s: the first is ntpd's filter starting.
offset=
for _ in $(seq 120); do
  if [[ $(ntpd_offsets "$unit" | wc -l) -ge 3 ]]; then
    offset=$(ntpd_offsets "$unit" | tail -n 1)
    break
  fi
  sleep 0.5
done
[[ -n $offset ]] || fail "ntpd logged no three peer offsets for SHM($unit) within 60 s"
within "$offset" 0.25 0.000020 || fail "ntpd finds the board $offset s ahead, not 0.25 s within 20 us"
grep -q 'Operation not permitted' "$scratch/ntpd.log" || fail "ntpd was not refused the clock"
echo "ntpd: SHM($unit) $offset s ahead of the host clock"
stop_pid "$ntpd_pid"

"$syncwright" --print-config chrony --feed shm --shm-unit "$unit" --config "$scratch/daemon.ini" \
  >"$scratch/chrony.refclock" 2>"$scratch/print-chrony.log" || fail "--print-config chrony failed"
grep -q "^refclock SHM $unit:perm=0666 refid VELK poll 3 dpoll -1 filter 8 precision " "$scratch/chrony.refclock" ||
  fail "unexpected chrony lines: $(cat "$scratch/chrony.refclock")"
{
  cat "$scratch/chrony.refclock"
  echo "cmdport 0"
  echo "port 0"
  echo "bindcmdaddress $scratch/chronyd.cmd"
  echo "pidfile $scratch/chronyd.pid"
  echo "driftfile $scratch/chronyd.drift"
} >"$scratch/chrony.conf"
"$chronyd" -x -d -u root -f "$scratch/chrony.conf" >"$scratch/chronyd.log" 2>&1 &
pids+=($!)

# sources -c: state, name, ..., field 9 the last sample's measured offset,
# positive when the host clock is ahead of the source.
measured=
for _ in $(seq 120); do
  line=$("$chronyc" -h "$scratch/chronyd.cmd" -c sources 2>/dev/null | grep '^#,[*+],VELK,' || true)
  if [[ -n $line ]]; then
    measured=$(cut -d, -f9 <<<"$line")
    break
  fi
  sleep 0.5
done
[[ -n $measured ]] || fail "chronyd did not select VELK within 60 s"
ahead=$(awk -v m="$measured" 'BEGIN { printf "%.9f", -m }')
within "$ahead" 0.25 0.000020 || fail "chronyd finds the board $ahead s ahead, not 0.25 s within 20 us"
echo "chronyd: SHM $unit $ahead s ahead of the host clock"

grep -Eq "shared memory unit $unit \(key $(shm_key "$unit")\): (made|attached), mode 0666" "$scratch/syncwright.log" ||
  fail "syncwright did not tell the segment with mode 0666"
echo PASS
