# Shell pieces for running ntpd (Debian's ntpsec, unpacked by
# scripts/unpack-ntpsec) on syncwright's shared-memory feed, shared by the
# live tests and the offset benchmark. Sourced after common.sh; the caller
# sets `emulator` and `unit`, and make_shm_scratch gives it `scratch` and
# `pids`.
#
# ntpd runs with `disable ntp` (it never steers), without CAP_SYS_TIME (gone
# from its bounding set, so not even root's ntpd can get it back), in a
# network namespace of its own (no socket reaches the host's network or its
# port 123), not forking, its log, pid, drift and statistics files in
# $scratch.

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ntpd_default_dir=/var/cache/velk-test/ntpsec
cap_sys_time_bit=25

# ntpd_program [DIR]: the unpacked ntpd, or nothing.
ntpd_program() {
  local program=${1:-${VELK_NTPSEC_DIR:-$ntpd_default_dir}}/usr/sbin/ntpd
  [[ -x $program ]] && echo "$program"
  return 0
}

# find_ntpd: sets `ntpd`, and `ntpd_unusable` to why it cannot run here
# (empty when it can).
find_ntpd() {
  ntpd=$(ntpd_program)
  ntpd_unusable=
  if [[ -z $ntpd ]]; then
    ntpd_unusable="ntpd is not unpacked in ${VELK_NTPSEC_DIR:-$ntpd_default_dir} (scripts/unpack-ntpsec does it)"
  elif [[ $(id -u) -ne 0 ]]; then
    ntpd_unusable="ntpd's private network namespace needs root"
  fi
}

# require_ntpd: sets `ntpd`, or skips the test: ntpd not unpacked (failed
# under CI), or not root.
require_ntpd() {
  ntpd=$(ntpd_program)
  [[ -n $ntpd ]] || skip_missing ntpd "unpacked in ${VELK_NTPSEC_DIR:-$ntpd_default_dir} by scripts/unpack-ntpsec"
  [[ $(id -u) -eq 0 ]] || skip_because "ntpd's private network namespace needs root"
}

# make_shm_scratch NAME: common.sh's scratch folder, the segment of `unit`
# removed now and at exit.
make_shm_scratch() {
  make_scratch "$1"
  remove_segment "$unit"
  at_exit+=('remove_segment "$unit"')
}

# shm_key UNIT: the segment's System V key, as ipcrm -M takes it.
shm_key() { printf '0x%08x' $((0x4e545030 + $1)); }

# remove_segment UNIT: the unit's segment gone, if there was one.
remove_segment() { ipcrm -M "$(shm_key "$1")" 2>/dev/null || true; }

# start_ntpd NTPD REFCLOCK_FILE: ntpd on the refclock lines of the file; its
# pid in ntpd_pid (and pids).
start_ntpd() {
  local ntpd=$1 refclock=$2
  mkdir -p "$scratch/ntpstats"
  cat >"$scratch/ntp.conf" <<CONF
disable ntp
driftfile $scratch/ntp.drift
statsdir $scratch/ntpstats/
statistics peerstats clockstats
filegen peerstats file peerstats type none enable
filegen clockstats file clockstats type none enable
includefile $refclock
CONF
  # unshare and setpriv each exec the next: the pid is ntpd's.
  unshare --net setpriv --bounding-set -sys_time \
    "$ntpd" -n -c "$scratch/ntp.conf" -l "$scratch/ntpd.log" -p "$scratch/ntpd.pid" >"$scratch/ntpd.out" 2>&1 &
  ntpd_pid=$!
  pids+=("$ntpd_pid")
}

# lacks_clock_privilege PID: CAP_SYS_TIME is in neither the bounding nor the
# effective set of the process.
lacks_clock_privilege() {
  local field value
  for field in CapBnd CapEff; do
    value=$(sed -n "s/^$field:[[:space:]]*//p" "/proc/$1/status")
    [[ -n $value ]] || return 1
    (((0x$value >> cap_sys_time_bit) & 1)) && return 1
  done
  return 0
}

# ntpd_offsets UNIT: the offsets ntpd's peerstats holds for the unit's
# clock, one a line, oldest first. Measurements only: a record whose peer
# status ends in event b (a clock exception: the poll found no fresh sample,
# as a loaded machine's late reading makes) carries offset 0 and is left out.
ntpd_offsets() {
  awk -v clock="SHM($1)" '$3 == clock && $4 !~ /b$/ { print $5 }' "$scratch/ntpstats/peerstats" 2>/dev/null || true
}

