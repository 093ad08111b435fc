#!/usr/bin/env bash
# The lines `syncwright --print-config chrony` writes, for the SOCK feed and
# the shared-memory feed of a root's unit and of a public one, are taken by
# chronyd's own parser (`chronyd -p -f FILE`, which prints the configuration
# it read and exits): each refclock line comes back as it was written. No
# board is there, so the precision is the stated default.
#
#   chrony_config_parse_test.sh SYNCWRIGHT
# Skipped when chronyd is not installed (failed under CI).
set -euo pipefail

syncwright=$(realpath "${1:?usage: $0 SYNCWRIGHT}")
source "$(dirname "$0")/common.sh"
find_program chronyd chronyd chrony
make_scratch chrony-parse

printf 'velkpci0\n4\n0\n' >"$scratch/daemon.ini"
export VELK_DEVICE_DIR=$scratch/no-boards
cases=(
  "--feed chrony --chrony-socket $scratch/velk.sock|refclock SOCK $scratch/velk.sock refid VELK poll 5 filter 8 precision 1e-05"
  "--feed shm --shm-unit 1|refclock SHM 1 refid VELK poll 5 dpoll 1 filter 8 precision 1e-05"
  "--feed shm --shm-unit 7 --samples 3|refclock SHM 7:perm=0666 refid VELK poll 5 dpoll 1 filter 8 precision 1e-05"
)
for case in "${cases[@]}"; do
  options=${case%%|*} want=${case#*|}
  # shellcheck disable=SC2086
  "$syncwright" --print-config chrony $options --config "$scratch/daemon.ini" >"$scratch/chrony.conf" \
    2>"$scratch/err" || fail "$options: --print-config failed: $(cat "$scratch/err")"
  refclock=$(grep -v '^#' "$scratch/chrony.conf")
  [[ $refclock == "$want" ]] || fail "$options: wrote '$refclock', not '$want'"
  grep -q 'precision 1e-05 s assumed' "$scratch/err" || fail "$options: the assumed precision was not told"
  parsed=$("$chronyd" -p -f "$scratch/chrony.conf" 2>&1) || fail "$options: chronyd refused the lines: $parsed"
  [[ $parsed == "$want" ]] || fail "$options: chronyd read '$parsed'"
done

# The parser does check: a line it cannot take fails, so the passes above say something.
echo "refclock SHM 1 refid VELK poll 5 filtre 8" >"$scratch/bad.conf"
if "$chronyd" -p -f "$scratch/bad.conf" >/dev/null 2>&1; then fail "chronyd -p took a misspelt option"; fi
echo PASS
