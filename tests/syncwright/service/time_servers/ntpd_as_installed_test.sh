#!/usr/bin/env bash
# The shared-memory feed as a Debian administrator sets it up from the
# packages, by the README's steps, in mount, network and IPC namespaces of the
# test's own:
#   - ntpsec laid in place as its package installs it (ntpd, its systemd
#     wrapper, /etc/default/ntpsec, /etc/ntpsec/ntp.conf, the ntpsec user and
#     its directories; ntpq with its Python library), from the unpacked
#     package (scripts/unpack-ntpsec: it cannot be installed beside chrony);
#   - ntpd as ntpsec.service runs it: its ExecStart=, the wrapper, with the
#     options of /etc/default/ntpsec (-g -N) and its user switch
#     (-u ntpsec:ntpsec), as root in a user namespace of its own, so the
#     CAP_SYS_TIME it keeps cannot set the clock; plus `disable ntp`;
#   - the lines `syncwright-headless --print-config ntpd` writes from the
#     shipped daemon.ini, included from ntp.conf;
#   - syncwright-headless with the identity, capabilities and ExecStart= of
#     syncwright.service with the shared-memory drop-in (unit 0), as the
#     build installs them, on an emulated VELKpci0 0.25 s ahead.
# `ntpq -p` must show SHM(0) as ntpd's system peer, 0.25 s ahead (250 ms
# within 1 ms).
#
#   ntpd_as_installed_test.sh BUILD_DIR COMPONENT UNIT_DIR VELK_EMULATOR
# Skipped when not root; when ntpsec is not unpacked, skipped (failed under
# CI).
set -euo pipefail
source "$(dirname "$0")/as_installed.sh"
ntpsec=${VELK_NTPSEC_DIR:-/var/cache/velk-test/ntpsec}
for part in usr/sbin/ntpd usr/bin/ntpq usr/lib/python3/dist-packages/ntp/libntpc.so lib/systemd/system/ntpsec.service; do
  [[ -e $ntpsec/$part ]] || skip_missing "$ntpsec/$part" "scripts/unpack-ntpsec unpacks ntpsec and python3-ntp"
done

enter_private_system ntpd-installed "$@"
install_units
fail_logs+=("/var/log/ntpsec/*" "$scratch/ntpd.log")

# ntpsec as its packages install it, and its user and directories as its
# maintainer script makes them.
(cd "$ntpsec" && cp -a --parents usr/sbin/ntpd usr/libexec/ntpsec usr/bin/ntpq usr/lib/python3/dist-packages/ntp \
  usr/lib/*/ntp etc/default/ntpsec etc/ntpsec lib/systemd/system/ntpsec.service /)
uid=999
while getent passwd "$uid" >/dev/null || getent group "$uid" >/dev/null; do uid=$((uid - 1)); done
echo "ntpsec:x:$uid:" >>/etc/group
echo "ntpsec:x:$uid:$uid::/nonexistent:/usr/sbin/nologin" >>/etc/passwd
install -d -o ntpsec -g ntpsec /var/lib/ntpsec /var/log/ntpsec
install -d /run/lock

start_installed_board 0.250000

# The drop-in as the README installs it.
as_unit "$unit_dir/syncwright.service" "$(install_dropin syncwright-shm shm)"
unit=$(sed -n 's/.*--shm-unit \([0-9]*\).*/\1/p' <<<"${exec_start[*]}")
[[ $unit == 0 ]] || fail "the drop-in feeds unit '$unit', not 0"

# The README's steps: ntpd's lines from the shipped settings, included; the
# board as the only source (Debian's ntp.conf asks for three: minsane 3).
"${exec_start[0]}" --print-config ntpd --feed shm --shm-unit "$unit" --config /etc/syncwright/daemon.ini \
  >/etc/ntpsec/syncwright.conf 2>"$scratch/print-config.log" || fail "--print-config ntpd failed"
echo 'includefile /etc/ntpsec/syncwright.conf' >>/etc/ntpsec/ntp.conf
sed -i 's/^tos minclock 4 minsane 3$/tos minsane 1/' /etc/ntpsec/ntp.conf
echo 'disable ntp' >>/etc/ntpsec/ntp.conf

# ntpd as its unit starts it (Type=forking: its pid from PIDFile=). Ports
# below 1024 open to the user namespace, in this network namespace only.
sysctl -qw net.ipv4.ip_unprivileged_port_start=0
read -ra ntpd_command <<<"$(debian_unit_exec_start ntpsec.service)"
pid_file=$(unit_setting PIDFile /lib/systemd/system/ntpsec.service)
in_user_namespace "${ntpd_command[@]}"
wait "$namespaced_pid" || fail "ntpd did not start as its unit starts it"
ntpd_pid=$(pid_from "$pid_file") || fail "ntpd wrote no $pid_file"
pids+=("$ntpd_pid")
for _ in $(seq 100); do
  [[ $(awk '/^Uid:/ { print $2 }' "/proc/$ntpd_pid/status") == "$uid" ]] && break
  sleep 0.05
done
[[ $(awk '/^Uid:/ { print $2 }' "/proc/$ntpd_pid/status") == "$uid" ]] || fail "ntpd did not become ntpsec"
echo "ntpd: ntpsec, $(tr '\0' ' ' <"/proc/$ntpd_pid/cmdline")"

start_as_unit

# ntpq -p: "*SHM(0)  .VELK. 0 l ... offset(ms) jitter"; three polls of 8 s,
# after syncwright's first reading, which a loaded machine (the whole suite
# under a sanitizer) can hold back for half a minute: up to 120 s.
peer=
for _ in $(seq 240); do
  peer=$(ntpq -n -p 2>/dev/null | grep "^\*SHM($unit)" || true)
  [[ -n $peer ]] && break
  sleep 0.5
done
[[ -n $peer ]] || fail "ntpd's system peer is not SHM($unit) within 120 s: $(ntpq -n -p 2>&1)"
offset_ms=$(awk '{ print $(NF - 1) }' <<<"$peer")
within "$offset_ms" 250 1 || fail "ntpq shows the board ${offset_ms} ms ahead, not 250 ms within 1 ms: $peer"
echo "ntpq -p: $peer"
echo PASS
