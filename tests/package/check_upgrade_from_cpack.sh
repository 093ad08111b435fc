#!/usr/bin/env bash
# An upgrade from the packages CPack made up to 1.0.0 (velk and libvelk-dev)
# to the Debian packages, in a scratch root laid out as Debian 12 is (/lib a
# link to usr/lib), maintainer scripts run against it (DPKG_ROOT). The
# administrator had written /etc/syncwright/daemon.ini and enabled
# syncwright.service; after the upgrade the file is theirs still, the unit
# is enabled still and its file is there, although it moved from
# /usr/lib/systemd/system to /lib/systemd/system, one file under two names.
#
#   check_upgrade_from_cpack.sh OLD_DEB_DIR NEW_DEB_DIR [WORK_DIR]
#
# OLD_DEB_DIR: velk_1.0.0_*.deb and libvelk-dev_1.0.0_*.deb (cpack -G DEB of
# the tree before debian/ came); NEW_DEB_DIR: what dpkg-buildpackage made.
# syncwright-service may not be unpacked before the old velk is gone (that
# order would delete the moved unit): dpkg must refuse it. Needs root.
set -euo pipefail
old=$(realpath "${1:?usage: $0 OLD_DEB_DIR NEW_DEB_DIR [WORK_DIR]}")
new=$(realpath "${2:?usage: $0 OLD_DEB_DIR NEW_DEB_DIR [WORK_DIR]}")
work=$(realpath -m "${3:-${TMPDIR:-/tmp}/velk-upgrade}")

fail() { echo "check_upgrade_from_cpack: $*" >&2; exit 1; }
[[ $(id -u) == 0 ]] || fail "needs root: dpkg installs into the scratch root"

rm -rf "$work"
trap 'rm -rf "$work"' EXIT
root=$work/root admin=$work/root/var/lib/dpkg
mkdir -p "$admin"/{info,updates,triggers} "$root"/usr/{bin,lib,sbin} "$root"/{etc,tmp}
for dir in bin lib sbin; do ln -s "usr/$dir" "$root/$dir"; done
touch "$admin/available"
awk -v RS= -v ORS='\n\n' '!/(^|\n)Package: (libvelk1|libvelk-dev|velk|velk-tools|velkpanel|syncwright|syncwright-service)\n/' \
  /var/lib/dpkg/status >"$admin/status"
in_root=(dpkg --root="$root" --force-script-chrootless --log=/dev/null)

old_debs=("$old"/velk_1.0.0_*.deb "$old"/libvelk-dev_1.0.0_*.deb)
"${in_root[@]}" -i "${old_debs[@]}" >"$work/log" 2>&1 || { cat "$work/log" >&2; fail "installing the old packages failed"; }
old_unit=$(dpkg-query --admindir="$admin" -L velk | grep '/syncwright\.service$') || fail "the old velk has no unit"
echo "old velk: unit at $old_unit"

# What the old README told the administrator to do.
mkdir -p "$root/etc/syncwright"
printf 'VELKpci7\n1\n0\n' >"$root/etc/syncwright/daemon.ini"
systemctl --root="$root" enable syncwright.service >>"$work/log" 2>&1 || { cat "$work/log" >&2; fail "enable failed"; }
wants=$root/etc/systemd/system/multi-user.target.wants/syncwright.service
[[ -L $wants ]] || fail "enable made no link"
echo "enabled: $(readlink "$wants")"

new_debs=()
for package in velk libvelk1 libvelk-dev velk-tools velkpanel syncwright syncwright-service; do
  new_debs+=("$(compgen -G "$new/${package}_1.0.0-*_*.deb")") || fail "no $package in $new"
done
if "${in_root[@]}" --unpack "${new_debs[-1]}" >>"$work/log" 2>&1; then
  fail "syncwright-service was unpacked beside the old velk"
fi
# In the order apt takes for the conflict: the new velk first. --force-confold
# answers the question dpkg asks about a file the package now ships that the
# administrator had made (its default answer is the same: keep it).
"${in_root[@]}" --force-confold -i "${new_debs[@]}" >>"$work/log" 2>&1 ||
  { cat "$work/log" >&2; fail "installing the new packages failed"; }

for package in libvelk1 libvelk-dev velk-tools velkpanel syncwright syncwright-service velk; do
  [[ $(dpkg-query --admindir="$admin" -W -f='${db:Status-Abbrev} ${Version}' "$package") == "ii  1.0.0-"* ]] ||
    fail "$package: $(dpkg-query --admindir="$admin" -W -f='${db:Status-Abbrev} ${Version}' "$package")"
done
[[ -f $root/lib/systemd/system/syncwright.service ]] || fail "the unit file is gone after the upgrade"
[[ -L $wants && -f $root$(readlink "$wants") ]] || fail "the enabled link points nowhere in the root: $(readlink "$wants")"
[[ $(systemctl --root="$root" is-enabled syncwright.service) == enabled ]] || fail "syncwright.service is not enabled"
[[ $(head -n 1 "$root/etc/syncwright/daemon.ini") == VELKpci7 ]] || fail "daemon.ini was replaced"
grep -qx /etc/syncwright/daemon.ini "$admin/info/syncwright-service.conffiles" || fail "daemon.ini is not a conffile"
echo "upgraded: unit file there, syncwright.service $(systemctl --root="$root" is-enabled syncwright.service)," \
  "daemon.ini kept ($(head -n 1 "$root/etc/syncwright/daemon.ini"))"

# Purged, the links the administrator made go with the package.
"${in_root[@]}" --purge velk velkpanel syncwright syncwright-service velk-tools libvelk-dev libvelk1 >>"$work/log" 2>&1 ||
  { cat "$work/log" >&2; fail "purging failed"; }
[[ ! -e $wants && ! -L $wants ]] || fail "purging left the link $(readlink "$wants")"
[[ ! -e $root/etc/syncwright ]] || fail "purging left /etc/syncwright"
echo "check_upgrade_from_cpack: 1 passed, 0 failed"
