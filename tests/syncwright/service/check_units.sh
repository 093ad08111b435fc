#!/usr/bin/env bash
# The service units as installed: into a scratch root with the prefix /usr
# (as the packages install), checked there by `systemd-analyze verify`, and
# their exposure from `systemd-analyze security --offline=true` kept below
# 5.0 ("OK" or better). Also: the chrony unit holds no clock privilege and
# the step unit only that one.
#
#   check_units.sh BUILD_DIR WORK_DIR COMPONENT UNIT_DIR
# UNIT_DIR below the prefix, or absolute (a package's /lib/systemd/system).
set -euo pipefail
build=$1 work=$2 component=$3 unit_dir=$4
[[ $unit_dir == /* ]] || unit_dir=/usr/$unit_dir

fail() { echo "check_units: $*" >&2; exit 1; }

source "$(dirname "$0")/../../support/skip.sh"
command -v systemd-analyze >/dev/null || skip_missing systemd-analyze "Debian package systemd"
rm -rf "$work"
trap 'rm -rf "$work"' EXIT
root=$work/root
DESTDIR=$root cmake --install "$build" --prefix /usr --component "$component" >"$work.install.log" 2>&1 ||
  { cat "$work.install.log" >&2; fail "installing the $component component failed"; }
rm -f "$work.install.log"

units=(syncwright.service syncwright-step.service)
for unit in "${units[@]}"; do
  [[ -f $root$unit_dir/$unit ]] || fail "no $unit in $unit_dir"
done
# The examples' folder, wherever the build puts it (a package names its own).
examples=$(find "$root/usr/share/doc" -name syncwright-alerts.yml -printf '%h\n' | head -n 1)
[[ -n $examples ]] || fail "no example syncwright-alerts.yml"
for example in daemon.ini syncwright-shm.conf syncwright-ptp4l.conf; do
  [[ -f $examples/$example ]] || fail "no example $example"
done
exec_start=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$root$unit_dir/syncwright.service")
[[ $exec_start == /usr/libexec/syncwright-headless ]] || fail "ExecStart names $exec_start, not the installed program"
[[ -x $root$exec_start ]] || fail "the units' program $exec_start is not installed with them"

# verify resolves the program and the units it depends on inside the root:
# give it the host's own units.
host_units=/usr/lib/systemd/system
[[ -f $host_units/sysinit.target ]] || host_units=/lib/systemd/system
mkdir -p "$root/usr/lib/systemd/system"
cp -rn "$host_units/." "$root/usr/lib/systemd/system/"

for unit in "${units[@]}"; do
  path=$unit_dir/$unit
  # verify reports problems it merely ignores (unknown keys, bad values) on
  # its output without failing: any output is a failure here. Manual pages
  # it would look up on the host, not in the root: the package test checks
  # that every program has its page.
  output=$(systemd-analyze verify --man=no --root="$root" "$path" 2>&1) || fail "verify $unit failed: $output"
  [[ -z $output ]] || fail "verify $unit: $output"

  report=$(systemd-analyze security --offline=true --root="$root" "$path" 2>&1) ||
    fail "security $unit failed: $report"
  exposure=$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\) .*/\1/p' <<<"$report")
  [[ -n $exposure ]] || fail "no exposure level for $unit in: $report"
  echo "$unit: exposure $exposure"
  awk -v e="$exposure" 'BEGIN { exit !(e < 5.0) }' || fail "$unit exposure $exposure is not below 5.0"

  # The verdict's words, not its mark: the mark depends on the locale.
  clock_line=$(grep -F 'CapabilityBoundingSet=~CAP_SYS_TIME' <<<"$report") || fail "no CAP_SYS_TIME line for $unit"
  case $unit in
    syncwright.service) [[ $clock_line == *"cannot change the system clock"* ]] ||
      fail "the chrony unit may change the clock: $clock_line" ;;
    syncwright-step.service) [[ $clock_line == *"may change the system clock"* ]] ||
      fail "the step unit cannot change the clock: $clock_line" ;;
  esac
done
grep -qx 'AmbientCapabilities=CAP_SYS_TIME' "$root$unit_dir/syncwright-step.service" ||
  fail "the step unit does not give the program the clock privilege"
# Root's uid, no capability: what reaches chronyd's root's socket, and no more.
for setting in User=root CapabilityBoundingSet= AmbientCapabilities=; do
  grep -qx "$setting" "$root$unit_dir/syncwright.service" || fail "the chrony unit lacks $setting"
done

# Each drop-in, put where an administrator puts it (the only one there): the
# chrony unit with it verifies, stays below 5.0, holds no clock privilege,
# and keeps the unit's identity (units 0 and 1 of shared memory are root's,
# and so is ptp4l's management socket).
mkdir -p "$root/etc/systemd/system/syncwright.service.d"
check_dropin() {
  local name=$1 dropin=$examples/$1.conf
  [[ -f $dropin ]] || fail "no example $name.conf"
  rm -f "$root/etc/systemd/system/syncwright.service.d/"*.conf
  cp "$dropin" "$root/etc/systemd/system/syncwright.service.d/$name.conf"
  path=$unit_dir/syncwright.service
  output=$(systemd-analyze verify --man=no --root="$root" "$path" 2>&1) || fail "verify with $name failed: $output"
  [[ -z $output ]] || fail "verify with $name: $output"
  report=$(systemd-analyze security --offline=true --root="$root" syncwright.service 2>&1) ||
    fail "security with $name failed: $report"
  exposure=$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\) .*/\1/p' <<<"$report")
  [[ -n $exposure ]] || fail "no exposure level with $name in: $report"
  echo "syncwright.service with $name: exposure $exposure"
  awk -v e="$exposure" 'BEGIN { exit !(e < 5.0) }' || fail "exposure with $name $exposure is not below 5.0"
  grep -F 'CapabilityBoundingSet=~CAP_SYS_TIME' <<<"$report" | grep -q "cannot change the system clock" ||
    fail "with $name the unit may change the clock"
  ! grep -q '^\(User\|DynamicUser\|CapabilityBoundingSet\|AmbientCapabilities\)=' "$dropin" ||
    fail "$name changes the unit's identity or capabilities"
}
check_dropin syncwright-shm
grep -q '^ExecStart=/usr/libexec/syncwright-headless --headless .*--feed shm --shm-unit 0' \
  "$examples/syncwright-shm.conf" || fail "the shared-memory drop-in's ExecStart is not unit 0's feed"
check_dropin syncwright-ptp4l
grep -q '^ExecStopPost=/usr/libexec/syncwright-headless --ptp4l-release /var/run/ptp4l$' \
  "$examples/syncwright-ptp4l.conf" || fail "the ptp4l drop-in does not release ptp4l after a stop"
echo "check_units: both units verify, and with each drop-in"
