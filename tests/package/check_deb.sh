#!/usr/bin/env bash
# Makes the Debian packages of a build, checks what they hold and depend on,
# unpacks them into a scratch root and runs from there: velkctl --version,
# the C example built against the unpacked development files, on a board of
# the unpacked emulator.
#
#   check_deb.sh BUILD_DIR WORK_DIR LIBDIR VERSION EXAMPLE_C gui|nogui
set -euo pipefail
build=$1 work=$2 libdir=$3 version=$4 example=$5 gui=$6

fail() { echo "check_deb: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
emulator_pid=
cleanup() {
  [[ -n $emulator_pid ]] && kill "$emulator_pid" 2>/dev/null && wait "$emulator_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
runtime=$(compgen -G "$work/out/velk_${version}_*.deb") || fail "no velk package"
development=$(compgen -G "$work/out/libvelk-dev_${version}_*.deb") || fail "no libvelk-dev package"

# Dependencies come from the binaries; the development files need the
# library of the same version.
depends=$(dpkg-deb -f "$runtime" Depends)
for library in libc6 libstdc++6; do
  [[ $depends == *"$library "* ]] || fail "velk does not depend on $library: $depends"
done
[[ $(dpkg-deb -f "$development" Depends) == "velk (= $version)" ]] || fail "libvelk-dev: $(dpkg-deb -f "$development" Depends)"
control_files=$(dpkg-deb --ctrl-tarfile "$runtime" | tar -t)
[[ $'\n'$control_files$'\n' == *$'\n./shlibs\n'* ]] || fail "velk has no shlibs file: $control_files"

root=$work/root
dpkg-deb -x "$runtime" "$root"
dpkg-deb -x "$development" "$root"
usr=$root/usr
lib=$usr/$libdir

programs=(velkctl velk-emulator)
[[ $gui == gui ]] && programs+=(velkpanel syncwright)
expected=(
  "$lib/libvelk.so.$version" "$lib/libvelk.so" "$usr/include/velk_api.h" "$lib/pkgconfig/velk.pc"
  "$usr/share/bash-completion/completions/velkctl"
)
for program in "${programs[@]}"; do
  expected+=("$usr/bin/$program")
done
# Every program has its manual page; every desktop entry its program and icon.
for path in "$usr"/bin/*; do
  expected+=("$usr/share/man/man1/${path##*/}.1.gz")
done
for path in "$usr"/share/applications/*.desktop; do
  [[ -e $path ]] || continue
  program=$(basename "$path" .desktop)
  expected+=("$usr/bin/$program" "$usr/share/icons/hicolor/48x48/apps/$program.png")
done
for path in "${expected[@]}"; do
  [[ -e $path ]] || fail "the packages lack ${path#"$root"}"
done
soname=$(objdump -p "$lib/libvelk.so.$version" | awk '$1 == "SONAME" { print $2 }')
[[ $soname == "libvelk.so.${version%%.*}" && -L $lib/$soname ]] || fail "SONAME $soname, or no link of that name"
# Installed programs find the library where it is installed, not in the build.
if objdump -p "$usr/bin/velkctl" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
  fail "velkctl still points into the build tree"
fi

export LD_LIBRARY_PATH=$lib
[[ $("$usr/bin/velkctl" --version) == "velkctl $version" ]] || fail "velkctl --version: $("$usr/bin/velkctl" --version)"

# The example, built against the unpacked development files only.
export PKG_CONFIG_PATH=$lib/pkgconfig PKG_CONFIG_LIBDIR=$lib/pkgconfig
# shellcheck disable=SC2046
cc -o "$work/board_info" "$example" $(pkg-config --cflags --libs velk) || fail "the example does not build"

boards=$work/boards
exec {serving}< <(exec "$usr/bin/velk-emulator" --dir "$boards" VELKpci0)
emulator_pid=$!
read -r -t 10 -u "$serving" line || fail "the unpacked emulator did not start"
[[ $line == *serving* ]] || fail "the emulator said: $line"

output=$(VELK_DEVICE_DIR=$boards timeout 10 "$work/board_info" VELKpci0) || fail "board_info failed: $output"
[[ $output == *"model   0x9070"* && $output == *"date    "* ]] || fail "board_info printed: $output"
status=$(VELK_DEVICE_DIR=$boards timeout 10 "$usr/bin/velkctl" -d VELKpci0 --json status) ||
  fail "velkctl status failed"
[[ $status == *'"model": "0x9070"'* ]] || fail "velkctl status printed: $status"
echo "check_deb: $(basename "$runtime") and $(basename "$development") unpack and run"
