#!/usr/bin/env bash
# The chrony feed as a Debian administrator sets it up from the packages, by
# the README's steps, in a mount and network namespace of the test's own:
#   - chronyd as chrony.service runs it: its ExecStart= with DAEMON_OPTS from
#     /etc/default/chrony (-F 1: its system call filter), started as root and
#     becoming _chrony itself, Debian's /etc/chrony/chrony.conf, /run/chrony
#     _chrony's with mode 0700; plus -x and no CAP_SYS_TIME in its bounding
#     set, so it never sets the clock;
#   - the line `syncwright-headless --print-config chrony` writes from the
#     shipped /etc/syncwright/daemon.ini, in /etc/chrony/conf.d;
#   - syncwright-headless with the identity, capabilities and ExecStart= of
#     syncwright.service as the build installs it (root's uid, no capability
#     at all), on an emulated VELKpci0 0.25 s ahead.
# As a transient user instead (DynamicUser=yes) the program is refused by
# chronyd's socket ("Permission denied"); as the unit runs it, chronyd must
# select VELK and find the board 0.25 s ahead within 1 ms.
#
#   chrony_as_installed_test.sh BUILD_DIR COMPONENT UNIT_DIR VELK_EMULATOR
# Skipped when not root; when chrony is not installed, skipped (failed under
# CI).
set -euo pipefail
source "$(dirname "$0")/as_installed.sh"
find_program chronyd chronyd chrony
find_program chronyc chronyc chrony
[[ -f /etc/default/chrony && -f /etc/chrony/chrony.conf ]] || skip_missing "chrony's configuration" "Debian package chrony"

enter_private_system chrony-installed "$@"
install_units
fail_logs+=("/var/log/chrony/*.log")

start_installed_board 0.250000

# The README's step: chrony's line from the shipped settings, into conf.d.
as_unit "$unit_dir/syncwright.service"
"${exec_start[0]}" --print-config chrony --config /etc/syncwright/daemon.ini >/etc/chrony/conf.d/syncwright.conf \
  2>"$scratch/print-config.log" || fail "--print-config chrony failed"
socket=$(awk '$1 == "refclock" && $2 == "SOCK" { print $3 }' /etc/chrony/conf.d/syncwright.conf)
[[ " ${exec_start[*]} " == *" --chrony-socket $socket "* ]] ||
  fail "the unit sends to another socket than chrony's line names ($socket): ${exec_start[*]}"

start_debian_chronyd
await_socket "$socket" "chronyd"
[[ $(stat -c '%U %a' /run/chrony) == "_chrony 700" ]] || fail "/run/chrony is $(stat -c '%U %a' /run/chrony)"
[[ $(awk '/^Uid:/ { print $2 }' "/proc/$chronyd_pid/status") == "$(id -u _chrony)" ]] || fail "chronyd did not become _chrony"
echo "chronyd: _chrony, its SOCK socket $socket $(stat -c '%U %a' "$socket")"

# Why the unit is root's uid: as a transient user (DynamicUser=yes, what the
# unit was) the program cannot send to chronyd's root's socket, even with the
# board open to it (as DeviceAllow= and the node's group would make it).
sed 's/^User=root$/DynamicUser=yes/; /^Group=root$/d' "$unit_dir/syncwright.service" >"$scratch/transient.service"
board_socket=$VELK_DEVICE_DIR/$(head -n 1 /etc/syncwright/daemon.ini)
board_mode=$(stat -c %a "$board_socket") devices_mode=$(stat -c %a "$VELK_DEVICE_DIR")
chmod 0711 "$scratch" "$VELK_DEVICE_DIR"
chmod 0666 "$board_socket"
as_unit "$scratch/transient.service"
"${as_unit[@]}" "${exec_start[@]}" >"$scratch/transient.log" 2>&1 &
transient_pid=$!
pids+=("$transient_pid")
for _ in $(seq 100); do grep -qi 'permission denied' "$scratch/transient.log" && break; sleep 0.05; done
grep -qi 'permission denied' "$scratch/transient.log" ||
  fail "a transient user's run was not refused by chronyd's socket: $(cat "$scratch/transient.log")"
stop_pid "$transient_pid"
chmod 0700 "$scratch"
chmod "$devices_mode" "$VELK_DEVICE_DIR"
chmod "$board_mode" "$board_socket"
echo "as a transient user: $(grep -i -m 1 'permission denied' "$scratch/transient.log")"

as_unit "$unit_dir/syncwright.service"
start_as_unit

# The generated poll (8 readings of a second) and filter: chronyd selects
# after a few polls.
measured=
for _ in $(seq 180); do
  line=$("$chronyc" -n -c sources 2>/dev/null | grep '^#,\*,VELK,' || true)
  if [[ -n $line ]]; then
    measured=$(cut -d, -f9 <<<"$line")
    break
  fi
  sleep 0.5
done
[[ -n $measured ]] || fail "chronyd did not select VELK within 90 s: $("$chronyc" -n sources 2>&1)"
ahead=$(awk -v m="$measured" 'BEGIN { printf "%.6f", -m }')
within "$ahead" 0.25 0.001 || fail "chronyd finds the board $ahead s ahead, not 0.25 s within 1 ms"
[[ -s /run/syncwright/syncwright.prom ]] || fail "no metrics in /run/syncwright/syncwright.prom"
echo "chronyd selects VELK, the board $ahead s ahead"
echo PASS
