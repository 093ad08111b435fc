# Sourced by the PTP test and benchmark (ptp4l_live_test.sh beside it,
# bench/ptp_follower_bench.sh): a PTP network of two real ptp4l joined by a
# veth pair in two network namespaces of its own, and syncwright keeping
# the grandmaster's settings from an emulated board through the real
# chronyd.
#
#   gm namespace                          follower namespace
#   ptp4l -S (grandmaster), vpg<pid>  ==  vpf<pid>, ptp4l -S, slaveOnly
#   169.254.77.1/24                       169.254.77.2/24
#
# Link-local addresses on a link nothing else is on: no packet leaves the
# namespaces. Every namespace shares the one system clock, so both ptp4l
# run with free_running 1 (they measure and never steer) and without
# CAP_SYS_TIME (not even the kernel's TAI offset can be set). syncwright,
# chronyd (-x: never sets the clock), the emulator and pmc talk over Unix
# sockets in the scratch directory. Every process is stopped by its pid,
# the namespaces are deleted (and the veth pair with them) at exit.
#
# Use: ptp_network_up SYNCWRIGHT VELK_EMULATOR PREFIX [EMULATOR OPTIONS...],
# then the functions below; ptp_network_up sets $scratch and $pids (common.sh's make_scratch).

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ptp_network_up() {
  syncwright=$(realpath "$1")
  emulator=$(realpath "$2")
  find_program ptp4l ptp4l linuxptp
  find_program pmc pmc linuxptp
  find_program chronyd chronyd chrony
  find_program setpriv setpriv util-linux
  make_scratch "$3"
  gm_ns=velk-ptp-gm-$$
  follower_ns=velk-ptp-fo-$$
  at_exit+=('ip netns del "$gm_ns" 2>/dev/null' 'ip netns del "$follower_ns" 2>/dev/null')

  ip netns add "$gm_ns"
  ip netns add "$follower_ns"
  ip link add "vpg$$" netns "$gm_ns" type veth peer name "vpf$$" netns "$follower_ns"
  ip -n "$gm_ns" addr add 169.254.77.1/24 dev "vpg$$"
  ip -n "$follower_ns" addr add 169.254.77.2/24 dev "vpf$$"
  ip -n "$gm_ns" link set "vpg$$" up
  ip -n "$follower_ns" link set "vpf$$" up

  # A model with a satellite receiver: its time source is GPS.
  start_board 0 --model 0x9070 "${@:4}"

  # Announces every second, 16 syncs and delay requests a second; the
  # follower's log gets a "master offset" line every second.
  cat >"$scratch/gm.cfg" <<CONF
[global]
uds_address $scratch/gm.sock
free_running 1
masterOnly 1
logAnnounceInterval 0
logSyncInterval -4
logMinDelayReqInterval -4
tx_timestamp_timeout 50
CONF
  cat >"$scratch/follower.cfg" <<CONF
[global]
uds_address $scratch/follower.sock
free_running 1
slaveOnly 1
freq_est_interval 0
summary_interval -4
logAnnounceInterval 0
logSyncInterval -4
logMinDelayReqInterval -4
tx_timestamp_timeout 50
CONF
  start_gm
  ip netns exec "$follower_ns" "$setpriv" --inh-caps=-sys_time --bounding-set=-sys_time -- \
    "$ptp4l" -f "$scratch/follower.cfg" -i "vpf$$" -S -m -q >>"$scratch/follower.log" 2>&1 &
  pids+=($!)
  await_socket "$scratch/follower.sock" "the follower's ptp4l"

  cat >"$scratch/chrony.conf" <<CONF
refclock SOCK $scratch/velk.sock refid VELK poll 0
port 0
cmdport 0
bindcmdaddress $scratch/chrony.cmd
pidfile $scratch/chrony.pid
driftfile $scratch/chrony.drift
CONF
  "$chronyd" -x -d -u root -f "$scratch/chrony.conf" >"$scratch/chronyd.log" 2>&1 &
  pids+=($!)
  await_socket "$scratch/velk.sock" "chronyd's SOCK socket"
}

# start_gm / stop_gm: the grandmaster's ptp4l, its pid in $gm_pid.
start_gm() {
  ip netns exec "$gm_ns" "$setpriv" --inh-caps=-sys_time --bounding-set=-sys_time -- \
    "$ptp4l" -f "$scratch/gm.cfg" -i "vpg$$" -S -m -q >>"$scratch/gm.log" 2>&1 &
  gm_pid=$!
  pids+=("$gm_pid")
  await_socket "$scratch/gm.sock" "the grandmaster's ptp4l"
}
stop_gm() {
  kill "$gm_pid"
  for _ in $(seq 50); do kill -0 "$gm_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$gm_pid" 2>/dev/null && fail "the grandmaster's ptp4l did not stop"
  wait "$gm_pid" 2>/dev/null || true
}

# start_syncwright ARGS...: the headless run on the board, one reading a
# second, fed to chronyd and keeping the grandmaster's ptp4l; without
# CAP_SYS_TIME, as the service runs. Its pid in $syncwright_pid.
start_syncwright() {
  VELK_DEVICE_DIR=$scratch/devices "$setpriv" --inh-caps=-sys_time --bounding-set=-sys_time -- \
    "$syncwright" --headless --config "$scratch/daemon.ini" --feed chrony \
    --chrony-socket "$scratch/velk.sock" --ptp4l "$scratch/gm.sock" "$@" -v >"$scratch/syncwright.log" 2>&1 &
  syncwright_pid=$!
  pids+=("$syncwright_pid")
}

# pmc_field SOCKET COMMAND FIELD: FIELD's value in pmc's answer, or nothing.
pmc_field() {
  timeout 5 "$pmc" -u -b 0 -s "$1" -i "$scratch/pmc.$BASHPID" "$2" 2>/dev/null |
    awk -v f="$3" '$1 == f { print $2; exit }'
}
follower_class() { pmc_field "$scratch/follower.sock" 'GET PARENT_DATA_SET' gm.ClockClass; }
gm_class() { pmc_field "$scratch/gm.sock" 'GET GRANDMASTER_SETTINGS_NP' clockClass; }

# await_class WHICH CLASS SECONDS: polls WHICH (follower_class or gm_class)
# until it answers CLASS; prints the seconds it took, or fails.
await_class() {
  local start now value
  start=$(date +%s.%N)
  for _ in $(seq 100000); do
    value=$($1)
    now=$(date +%s.%N)
    if [[ $value == "$2" ]]; then
      awk -v a="$start" -v b="$now" 'BEGIN { printf "%.3f\n", b - a }'
      return 0
    fi
    awk -v a="$start" -v b="$now" -v s="$3" 'BEGIN { exit !(b - a > s) }' && break
    sleep 0.05
  done
  fail "$1: clockClass $value, not $2, after $3 s"
}

# follower_offsets: the follower's measured offsets so far, in ns, one a line.
follower_offsets() { awk '/master offset/ { for (i = 1; i < NF; i++) if ($i == "offset") print $(i + 1) }' "$scratch/follower.log"; }
