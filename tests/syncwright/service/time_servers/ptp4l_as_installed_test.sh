#!/usr/bin/env bash
# The PTP drop-in as a Debian administrator sets it up from the packages, by
# the README's steps, in mount and network namespaces of the test's own:
#   - ptp4l as ptp4l@.service runs it for an interface (a veth pair here):
#     its ExecStart= with Debian's /etc/linuxptp/ptp4l.conf, as root, its
#     management socket /var/run/ptp4l; plus free_running 1 (it measures and
#     never steers), software time stamps (a veth has no others) and no
#     CAP_SYS_TIME in its bounding set;
#   - chronyd as chrony.service runs it, with the line of
#     `syncwright-headless --print-config chrony` (the drop-in feeds chrony
#     too);
#   - syncwright-headless with the identity, capabilities and ExecStart= of
#     syncwright.service with the ptp4l drop-in, as the build installs them,
#     on an emulated VELKpci0 with a satellite receiver.
# `pmc GET GRANDMASTER_SETTINGS_NP` on ptp4l's socket must read our settings
# (clockClass 6, time source GPS), and once the run is stopped, the drop-in's
# ExecStopPost= must leave ptp4l at clockClass 248.
#
#   ptp4l_as_installed_test.sh BUILD_DIR COMPONENT UNIT_DIR VELK_EMULATOR
# Skipped when not root; when linuxptp or chrony is not installed, skipped
# (failed under CI).
set -euo pipefail
source "$(dirname "$0")/as_installed.sh"
find_program ptp4l ptp4l linuxptp
find_program pmc pmc linuxptp
find_program chronyd chronyd chrony
[[ -f /etc/linuxptp/ptp4l.conf ]] || skip_missing /etc/linuxptp/ptp4l.conf "Debian package linuxptp"

enter_private_system ptp4l-installed "$@"
install_units

start_installed_board 0 --model 0x9070
dropin=$(install_dropin syncwright-ptp4l ptp4l)
as_unit "$unit_dir/syncwright.service" "$dropin"
ptp4l_socket=$(sed -n 's/.*--ptp4l \([^ ]*\).*/\1/p' <<<"${exec_start[*]}")
read -ra stop_post <<<"$(unit_setting ExecStopPost "$dropin")"
stop_post[0]=$root${stop_post[0]}

"${exec_start[0]}" --print-config chrony --config /etc/syncwright/daemon.ini >/etc/chrony/conf.d/syncwright.conf \
  2>"$scratch/print-config.log" || fail "--print-config chrony failed"
start_debian_chronyd

# ptp4l@vpt0.service: %I the interface.
ip link add vpt0 type veth peer name vpt1
ip link set vpt0 up
ip link set vpt1 up
read -ra ptp4l_command <<<"$(debian_unit_exec_start ptp4l@.service | sed 's/%I/vpt0/g')"
setpriv --bounding-set -sys_time -- "${ptp4l_command[@]}" --free_running 1 --time_stamping software \
  >"$scratch/ptp4l.log" 2>&1 &
pids+=($!)
await_socket "$ptp4l_socket" "ptp4l"
echo "ptp4l: ${ptp4l_command[*]}, its socket $ptp4l_socket $(stat -c '%U %a' "$ptp4l_socket")"

start_as_unit

# settings FIELD: FIELD of what pmc reads on ptp4l's socket, as root.
settings() {
  timeout 5 "$pmc" -u -b 0 -s "$ptp4l_socket" -i "$scratch/pmc.$BASHPID" 'GET GRANDMASTER_SETTINGS_NP' 2>/dev/null |
    awk -v f="$1" '$1 == f { print $2; exit }'
}
for _ in $(seq 60); do [[ $(settings clockClass) == 6 ]] && break; sleep 0.5; done
[[ $(settings clockClass) == 6 ]] || fail "pmc reads clockClass $(settings clockClass), not 6, within 30 s"
[[ $(settings timeSource) == 0x20 ]] || fail "pmc reads time source $(settings timeSource), not GPS (0x20)"
echo "pmc: clockClass 6, time source GPS"

# systemctl stop: SIGTERM, then ExecStopPost=.
stop_pid "$syncwright_pid"
"${as_unit[@]}" "${stop_post[@]}" >"$scratch/stop-post.log" 2>&1 || fail "ExecStopPost= failed"
[[ $(settings clockClass) == 248 ]] || fail "after the stop pmc reads clockClass $(settings clockClass), not 248"
echo "stopped: clockClass 248"
echo PASS
