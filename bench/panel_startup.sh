#!/usr/bin/env bash
# Start-up cost of velkpanel against a minimal Qt Widgets program.
#
#   bench/panel_startup.sh BUILD_DIR [RUNS]      (RUNS defaults to 11)
#
# Builds nothing: needs BUILD_DIR/panel/velkpanel and
# BUILD_DIR/bench/panel_minimal_dialog. Each run, offscreen, measures
#   - the time from the moment the process is started (exec) to its window
#     being first painted: velkpanel in demonstration mode, its board
#     selection answered with DEMO (VELKPANEL_DEVICE=DEMO,
#     VELKPANEL_EXIT_WHEN_SHOWN=1), against the minimal program's one empty
#     dialog;
#   - the peak resident memory at that moment (VmHWM) and over the whole run
#     (/usr/bin/time's maximum RSS, when /usr/bin/time is there).
# Prints the medians and the ratios; the goal is at most 1.5 on each.
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR [RUNS]}
runs=${2:-11}
panel=$build/panel/velkpanel
minimal=$build/bench/panel_minimal_dialog
for program in "$panel" "$minimal"; do
  [[ -x $program ]] || { echo "$0: $program is not built" >&2; exit 1; }
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "$0: RUNS must be a positive number" >&2; exit 1; }

export QT_QPA_PLATFORM=offscreen
timer=()
[[ -x /usr/bin/time ]] && timer=(/usr/bin/time -f 'maxrss_kb=%M')

# One run of a program: prints "<ms to shown> <VmHWM kB> <max RSS kB or ->".
measure() {
  local out start shown hwm rss
  # The start is taken in the child itself, just before it becomes the program.
  out=$( { echo "start_us=${EPOCHREALTIME/./}"; exec "${timer[@]}" env "$@"; } 2>&1 )
  start=$(sed -n 's/^start_us=\([0-9]*\)$/\1/p' <<<"$out")
  shown=$(sed -n 's/.*-shown epoch_us=\([0-9]*\) .*/\1/p' <<<"$out")
  hwm=$(sed -n 's/.*-shown .*vmhwm_kb=\([0-9]*\).*/\1/p' <<<"$out")
  rss=$(sed -n 's/^maxrss_kb=\([0-9]*\)$/\1/p' <<<"$out")
  if [[ -z $start || -z $shown ]]; then
    echo "$0: no start-up line from: $*" >&2
    echo "$out" >&2
    exit 1
  fi
  echo "$(( (shown - start) / 1000 )).$(( (shown - start) % 1000 / 100 )) $hwm ${rss:--}"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A results
for name in panel minimal; do results[$name]=""; done
# One warm-up run each, so both start with the same files in the page cache.
measure VELKPANEL_DEVICE=DEMO VELKPANEL_EXIT_WHEN_SHOWN=1 "$panel" >/dev/null
measure "$minimal" >/dev/null
for ((i = 0; i < runs; i++)); do
  # Alternate, so that a busy moment of the machine falls on both.
  results[panel]+="$(measure VELKPANEL_DEVICE=DEMO VELKPANEL_EXIT_WHEN_SHOWN=1 "$panel")"$'\n'
  results[minimal]+="$(measure "$minimal")"$'\n'
done

column_median() { awk -v c="$2" 'NF { print $c }' <<<"${results[$1]}" | grep -v '^-$' | median; }
printf '%-10s %14s %14s %14s\n' program "shown (ms)" "VmHWM (kB)" "max RSS (kB)"
for name in panel minimal; do
  printf '%-10s %14s %14s %14s\n' "$name" "$(column_median $name 1)" "$(column_median $name 2)" \
    "$( [[ ${#timer[@]} -gt 0 ]] && column_median $name 3 || echo -)"
done
ratio() { awk -v a="$(column_median panel "$1")" -v b="$(column_median minimal "$1")" \
  'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
echo "medians of $runs runs; velkpanel / minimal: time $(ratio 1), VmHWM $(ratio 2)$(
  [[ ${#timer[@]} -gt 0 ]] && echo ", max RSS $(ratio 3)") (goal: at most 1.5)"
