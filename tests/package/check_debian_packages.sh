#!/usr/bin/env bash
# The Debian packages, as a user gets them: built by dpkg-buildpackage from a
# clean copy of the tree (the source package too), checked by lintian, then
# installed with dpkg into a scratch root laid out as Debian 12 is (/lib a
# link to usr/lib), their maintainer scripts run against that root
# (DPKG_ROOT). There: velkctl runs, the C example builds with pkg-config
# against the installed library and reads an emulated board of the installed
# emulator, the Python module imports and reads it, the units are installed but
# not enabled, the service program runs without Qt, and purging leaves nothing
# behind.
#
#   check_debian_packages.sh [WORK_DIR]     (default build/package)
#
# VELK_PACKAGE_KEEP=1 keeps WORK_DIR afterwards. Needs root (dpkg --root).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(realpath -m "${1:-$top/build/package}")

fail() { echo "check_debian_packages: $*" >&2; exit 1; }
step() { printf 'check_debian_packages: %s (%ds)\n' "$1" "$SECONDS"; }

[[ $(id -u) == 0 ]] || fail "needs root: dpkg installs into the scratch root"
for tool in dpkg-buildpackage dh lintian appstreamcli; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps installs it)"
done

rm -rf "$work"
mkdir -p "$work"
emulator_pid=
cleanup() {
  if [[ -n $emulator_pid ]]; then kill "$emulator_pid" 2>/dev/null || true; wait "$emulator_pid" 2>/dev/null || true; fi
  [[ ${VELK_PACKAGE_KEEP:-0} == 1 ]] || rm -rf "$work"
}
trap cleanup EXIT

# --- the source package and the binary packages, from a clean copy ---------
cd "$top"
version=$(dpkg-parsechangelog -SVersion)
upstream=${version%-*}
source_name=$(dpkg-parsechangelog -SSource)
src=$work/$source_name-$upstream
mkdir -p "$src"
# What git tracks (and new files not yet added, less those deleted), without
# the build trees.
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' path; do [[ -e $path ]] && printf '%s\0' "$path"; done |
  tar -c --null -T - | tar -x -C "$src"
tar -C "$work" --exclude="$source_name-$upstream/debian" --sort=name --owner=0 --group=0 --numeric-owner \
  -cJf "$work/${source_name}_$upstream.orig.tar.xz" "$source_name-$upstream"
# No debug symbol packages: compressing their debug information is time
# spent on nothing this test looks at. The build runs its tests (debian/rules:
# all but the real time servers and the desktop), as dpkg-buildpackage does
# by default. The build takes Debian's own programs first, as a build machine
# has them: an interpreter of the user's ahead in PATH (pyenv, a virtualenv)
# lacks the Debian modules that pybuild needs.
step "building the packages"
(cd "$src" && PATH=/usr/sbin:/usr/bin:/sbin:/bin:$PATH DEB_BUILD_OPTIONS="noautodbgsym parallel=$(nproc)" \
  dpkg-buildpackage -us -uc) >"$work/build.log" 2>&1 ||
  { tail -n 60 "$work/build.log" >&2; fail "dpkg-buildpackage failed (the log: $work/build.log with VELK_PACKAGE_KEEP=1)"; }
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
changes=$work/${source_name}_${version}_$arch.changes
[[ -f $changes ]] || fail "no $changes"

step "lintian"
lintian --pedantic --info --fail-on error,warning "$changes" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; fail "lintian reports errors or warnings"; }
echo "lintian: no error or warning ($(grep -c '^[IP]: ' "$work/lintian.log" || true) notes of lower levels)"

packages=(libvelk1 libvelk-dev velk-tools velkpanel syncwright syncwright-service python3-velk velk)
debs=()
for package in "${packages[@]}"; do
  deb=$(compgen -G "$work/${package}_${version}_*.deb") || fail "no package $package"
  debs+=("$deb")
done
for deb in "${debs[@]}"; do
  printf '  %-20s %5s KiB  Depends: %s\n' "$(dpkg-deb -f "$deb" Package)" "$(dpkg-deb -f "$deb" Installed-Size)" \
    "$(dpkg-deb -f "$deb" Depends)"
done

# What each package must and must not depend on: the library and the
# headless service need no Qt; the development files need nothing but the
# library of the same version.
depends() { dpkg-deb -f "$work/${1}_${version}_"*.deb Depends; }
[[ $(depends libvelk-dev) == "libvelk1 (= $version)" ]] || fail "libvelk-dev depends on: $(depends libvelk-dev)"
for package in libvelk1 velk-tools syncwright-service; do
  [[ $(depends "$package") != *qt6* ]] || fail "$package pulls in Qt: $(depends "$package")"
done
[[ $(depends velk-tools) == *"libvelk1 (>= $upstream)"* ]] || fail "velk-tools: $(depends velk-tools)"
[[ $(depends velkpanel) == *libqt6widgets6* ]] || fail "velkpanel: $(depends velkpanel)"
[[ $(depends python3-velk) == *"libvelk1 (>= $version)"* && $(depends python3-velk) == *python3* ]] ||
  fail "python3-velk: $(depends python3-velk)"
[[ $(dpkg-deb -f "$work/libvelk1_${version}_$arch.deb" Multi-Arch) == same ]] || fail "libvelk1 is not Multi-Arch: same"
control=$work/control
dpkg-deb -e "$work/libvelk1_${version}_$arch.deb" "$control"
[[ -f $control/symbols && $(grep -c '^ VELK_.*@Base' "$control/symbols") == 27 ]] || fail "libvelk1's symbols file lacks the 27 functions"
grep -qx 'activate-noawait ldconfig' "$control/triggers" || fail "libvelk1 does not run ldconfig by trigger"
for script in postinst postrm; do
  [[ ! -e $control/$script ]] || ! grep -q ldconfig "$control/$script" || fail "libvelk1's $script calls ldconfig"
done

# Debian's hardening: every program and the library bound now, read-only
# after relocation, built with the stack protector and fortified functions.
unpacked=$work/unpacked
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$unpacked"; done
elves=("$unpacked"/usr/bin/* "$unpacked"/usr/libexec/syncwright-headless "$unpacked/usr/lib/$multiarch"/libvelk.so.*.*)
for elf in "${elves[@]}"; do
  name=${elf#"$unpacked"}
  headers=$(readelf -lW "$elf") dynamic=$(readelf -dW "$elf") symbols=$(readelf --dyn-syms -W "$elf")
  [[ $headers == *GNU_RELRO* ]] || fail "$name has no RELRO"
  [[ $dynamic == *BIND_NOW* ]] || fail "$name is not bound now"
  [[ $symbols == *__stack_chk_fail* ]] || fail "$name has no stack protector"
  [[ $symbols == *_chk@* ]] || fail "$name calls no fortified function"
done

# --- installed into a scratch root -------------------------------------------
root=$work/root
admin=$root/var/lib/dpkg
mkdir -p "$admin"/{info,updates,triggers} "$root"/usr/{bin,lib,sbin} "$root"/{etc,tmp,var/lib/systemd}
for dir in bin lib sbin; do ln -s "usr/$dir" "$root/$dir"; done
touch "$admin/available"
# The host's own packages stand for the dependencies (their files are the
# host's): only the scripts and files of ours land in the root.
host_status() { awk -v RS= -v ORS='\n\n' '!/(^|\n)Package: (libvelk1|libvelk-dev|velk|velk-tools|velkpanel|syncwright|syncwright-service|python3-velk)\n/' /var/lib/dpkg/status; }
host_status >"$admin/status"
find "$root" -mindepth 1 ! -path "$admin/*" | sort >"$work/before"

# dpkg --root runs the maintainer scripts on the host, where py3compile and
# py3clean know nothing of DPKG_ROOT: stand-ins do their work (byte-compiling a
# package's modules, removing what that made) in the root instead.
shims=$work/shims
mkdir -p "$shims"
cat >"$shims/py3-modules" <<'EOF_SHIM'
#!/bin/sh
# py3compile|py3clean -p PACKAGE [...]: the package's modules in $DPKG_ROOT
set -e
while [ $# -gt 0 ]; do [ "$1" = -p ] && package=$2; shift; done
modules=$(dpkg-query --root="$DPKG_ROOT" -L "$package" | grep '\.py$' | sed "s|^|$DPKG_ROOT|")
case $(basename "$0") in
py3compile) [ -z "$modules" ] || /usr/bin/python3 -m py_compile $modules ;;
py3clean) for module in $modules; do rm -rf "$(dirname "$module")/__pycache__"; done ;;
esac
EOF_SHIM
chmod 755 "$shims/py3-modules"
ln -s py3-modules "$shims/py3compile"
ln -s py3-modules "$shims/py3clean"
in_root=(env PATH="$shims:$PATH" dpkg --root="$root" --force-script-chrootless --log=/dev/null)
step "installing into the scratch root"
"${in_root[@]}" -i "${debs[@]}" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "dpkg -i failed"; }
for package in "${packages[@]}"; do
  state=$(dpkg-query --admindir="$admin" -W -f='${db:Status-Abbrev}' "$package")
  [[ $state == "ii " ]] || fail "$package is $state after installing"
done

usr=$root/usr lib=$root/usr/lib/$multiarch
[[ -f $root/etc/syncwright/daemon.ini ]] || fail "no /etc/syncwright/daemon.ini"
grep -qx /etc/syncwright/daemon.ini "$admin/info/syncwright-service.conffiles" || fail "daemon.ini is not a conffile"
device=$(head -n 1 "$root/etc/syncwright/daemon.ini")
for unit in syncwright.service syncwright-step.service; do
  path=$root/lib/systemd/system/$unit
  [[ -f $path ]] || fail "no $unit in /lib/systemd/system"
  grep -qx "DeviceAllow=/dev/$device rw" "$path" || fail "$unit does not allow /dev/$device, daemon.ini's board"
  exec_start=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$path")
  [[ -x $root$exec_start ]] || fail "$unit runs $exec_start, which is not installed"
  # Its pages are the service's own: a host may have no other of ours.
  for page in $(sed -n 's/^Documentation=//p' "$path"); do
    [[ $page =~ ^man:(.+)\(([0-9])\)$ ]] || fail "$unit names $page, not a manual page"
    grep -qx "/usr/share/man/man${BASH_REMATCH[2]}/${BASH_REMATCH[1]}.${BASH_REMATCH[2]}.gz" \
      "$admin/info/syncwright-service.list" || fail "$unit names $page, which syncwright-service does not carry"
  done
done
[[ $device == "$(sed -n 's/^const char kDefaultDevice\[\] = "\(.*\)";$/\1/p' "$src/cli/commands/app.cpp")" ]] ||
  fail "daemon.ini's board $device is not velkctl's default"
# Installed, not enabled: no link to either unit, and nothing started.
links=$(find "$root/etc/systemd" -type l 2>/dev/null || true)
[[ -z $links ]] || fail "installing enabled a unit: $links"

# Every desktop entry has its icon and AppStream metadata that validates.
for entry in "$usr"/share/applications/*.desktop; do
  program=$(basename "$entry" .desktop)
  [[ -f $usr/share/icons/hicolor/48x48/apps/$program.png ]] || fail "no icon for $program"
  metainfo=$usr/share/metainfo/$program.metainfo.xml
  [[ -f $metainfo ]] || fail "no AppStream metadata for $program"
  grep -q "<launchable type=\"desktop-id\">$program.desktop</launchable>" "$metainfo" ||
    fail "$program's metadata does not launch $program.desktop"
  appstreamcli validate --no-net --pedantic "$metainfo" >"$work/appstream.log" 2>&1 ||
    { cat "$work/appstream.log" >&2; fail "$program's AppStream metadata does not validate"; }
done

export LD_LIBRARY_PATH=$lib
[[ $("$usr/bin/velkctl" --version) == "velkctl $upstream" ]] || fail "velkctl --version: $("$usr/bin/velkctl" --version)"
# The service program: no Qt library among what it loads.
if ldd "$usr/libexec/syncwright-headless" | grep -qi qt; then fail "syncwright-headless loads Qt"; fi
"$usr/libexec/syncwright-headless" --headless --help | grep -q -- '--feed' || fail "syncwright-headless --headless --help"

# velk.pc with the installed prefix: the compiler's own directories left out,
# so a build against the system's library gets just -lvelk.
export PKG_CONFIG_LIBDIR=$lib/pkgconfig
read -ra flags < <(pkg-config --cflags --libs velk)
[[ ${flags[*]} == -lvelk ]] || fail "velk.pc gives '${flags[*]}'"
# The example against the installed files alone, the root as the sysroot.
example=$usr/share/doc/libvelk-dev/examples/board_info.c
[[ -f $example ]] || fail "the example is not installed"
# shellcheck disable=SC2046
cc -o "$work/board_info" "$example" $(PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_ALLOW_SYSTEM_CFLAGS=1 \
  PKG_CONFIG_ALLOW_SYSTEM_LIBS=1 pkg-config --cflags --libs velk) || fail "the example does not build"
boards=$work/boards
exec {serving}< <(exec "$usr/bin/velk-emulator" --dir "$boards" "$device")
emulator_pid=$!
read -r -t 10 -u "$serving" line || fail "the installed emulator did not start"
[[ $line == *serving* ]] || fail "the emulator said: $line"
output=$(VELK_DEVICE_DIR=$boards timeout 10 "$work/board_info" "$device") || fail "board_info failed: $output"
[[ $output == *"model   0x9070"* && $output == *"date    "* ]] || fail "board_info printed: $output"
# The Python module as installed, loading the installed library by its soname.
[[ -f $usr/lib/python3/dist-packages/velk/py.typed ]] || fail "python3-velk has no py.typed"
[[ -n $(compgen -G "$usr/lib/python3/dist-packages/velk/__pycache__/board.*.pyc") ]] ||
  fail "python3-velk's modules were not byte-compiled on installation"
output=$(cd /tmp && PYTHONDONTWRITEBYTECODE=1 VELK_DEVICE_DIR=$boards PYTHONPATH=$usr/lib/python3/dist-packages timeout 10 /usr/bin/python3 -c \
  'import velk; print(velk.__file__); print(velk.open("'"$device"'").time())') || fail "import velk failed: $output"
[[ $output == "$usr/lib/python3/dist-packages/velk/__init__.py"$'\n'"Time(day_of_year="* ]] || fail "velk printed: $output"
kill "$emulator_pid"; wait "$emulator_pid" 2>/dev/null || true; emulator_pid=
unset LD_LIBRARY_PATH PKG_CONFIG_LIBDIR

# --- enabled by the administrator, reinstalled, then purged -------------------
systemctl --root="$root" enable syncwright.service >/dev/null 2>&1 || fail "systemctl enable failed in the root"
wants=$root/etc/systemd/system/multi-user.target.wants/syncwright.service
[[ -L $wants ]] || fail "enabling made no link"
printf 'VELKpci3\n1\n0\n' >"$root/etc/syncwright/daemon.ini"
"${in_root[@]}" --force-confold -i "$work/syncwright-service_${version}_$arch.deb" >>"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "reinstalling syncwright-service failed"; }
[[ -L $wants ]] || fail "reinstalling disabled the unit"
[[ $(head -n 1 "$root/etc/syncwright/daemon.ini") == VELKpci3 ]] || fail "reinstalling replaced the edited daemon.ini"

step "purging"
"${in_root[@]}" --purge "${packages[@]}" >>"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "dpkg --purge failed"; }
# Directories of systemd's own trees (made by enabling, and by
# deb-systemd-helper's bookkeeping) are the system's, not the packages'.
find "$root" -mindepth 1 ! -path "$admin/*" ! \( -type d \( -path "$root/etc/systemd*" -o -path "$root/var/lib/systemd*" \) \) |
  sort >"$work/after"
left=$(comm -13 "$work/before" "$work/after")
[[ -z $left ]] || fail "purging left behind: ${left//$root/}"
step "done"
echo "check_debian_packages: 1 passed, 0 failed"
