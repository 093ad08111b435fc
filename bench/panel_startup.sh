#!/usr/bin/env bash
# Start-up cost of velkpanel against a minimal Qt Widgets program, and where
# velkpanel's time goes.
#
#   bench/panel_startup.sh BUILD_DIR [RUNS]      (RUNS defaults to 31)
#
# Builds nothing: needs BUILD_DIR/panel/velkpanel and
# BUILD_DIR/bench/panel_minimal_dialog. Each run, offscreen, measures
#   - the time from the moment the process is started (exec) to its window
#     being first painted: velkpanel in demonstration mode, its board
#     selection answered with DEMO (VELKPANEL_DEVICE=DEMO,
#     VELKPANEL_EXIT_WHEN_SHOWN=1), against the minimal program's one empty
#     dialog;
#   - the CPU time the process used until then (all threads, user and system),
#     which a busy machine disturbs less than the time;
#   - the peak resident memory at that moment (VmHWM) and over the whole run
#     (/usr/bin/time's maximum RSS, when /usr/bin/time is there);
#   - the time and CPU time between the milestones each program prints on
#     the way (the "-phase" lines), so a slower start-up shows where it went.
#     velkpanel's: main entered; the application made; the style and image
#     format plugins ready, and the font configuration read and Qt's font
#     database filled (by a thread meanwhile: what is left of that shows as
#     the wait for "fonts-ready"); the first dialog (the main window) with
#     its font loaded and its controls made; its menu bar; the window built;
#     the board selection shown and ended; the window shown and painted. A stretch with more CPU time than time ran beside another.
# Prints the medians and the ratios; the goal is at most 1.5 on time and
# memory. Then, for comparison, the ratios against the minimal program
# showing one label (--label), which reads fonts before it is shown as
# velkpanel does. The machine should be quiet: the load average is printed
# with the figures.
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR [RUNS]}
runs=${2:-31}
panel=$build/panel/velkpanel
minimal=$build/bench/panel_minimal_dialog
for program in "$panel" "$minimal"; do
  [[ -x $program ]] || { echo "$0: $program is not built" >&2; exit 1; }
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "$0: RUNS must be a positive number" >&2; exit 1; }

export QT_QPA_PLATFORM=offscreen
timer=()
[[ -x /usr/bin/time ]] && timer=(/usr/bin/time -f 'maxrss_kb=%M')

work=$(mktemp -d "${TMPDIR:-/tmp}/panel-startup-XXXXXX")
trap 'rm -rf "$work"' EXIT

# One run of a program (name, then the command): appends
# "<ms to shown> <CPU ms> <VmHWM kB> <max RSS kB or ->" to $work/name.totals
# and a line "<from>→<to> <ms> <CPU ms>" per stretch between milestones, exec
# first and shown last, to $work/name.phases.
measure() {
  local name=$1 out
  shift
  # The start is taken in the child itself, just before it becomes the program.
  out=$( { echo "start_us=${EPOCHREALTIME/./}"; exec "${timer[@]}" env "$@"; } 2>&1 )
  if ! grep -q -E '^[a-z]+-shown epoch_us=' <<<"$out"; then
    echo "$0: no start-up line from: $*" >&2
    echo "$out" >&2
    exit 1
  fi
  awk -v totals="$work/$name.totals" -v phases="$work/$name.phases" '
    function field(key,   i, kv) {
      for (i = 1; i <= NF; i++) { split($i, kv, "="); if (kv[1] == key) return kv[2] }
      return ""
    }
    function ms(us) { return sprintf("%.1f", us / 1000) }
    function stretch(to, at, cpu) {
      print from "→" to, ms(at - last), ms(cpu - lastCpu) >> phases
      from = to; last = at; lastCpu = cpu
    }
    /^start_us=/ { split($0, kv, "="); start = kv[2]; last = start; lastCpu = 0; from = "exec" }
    /^[a-z]+-phase / { stretch($2, field("epoch_us"), field("cpu_us")) }
    /^maxrss_kb=/ { split($0, kv, "="); rss = kv[2] }
    /^[a-z]+-shown / { shown = field("epoch_us"); cpu = field("cpu_us"); hwm = field("vmhwm_kb"); stretch("shown", shown, cpu) }
    END { print ms(shown - start), ms(cpu), hwm, (rss == "" ? "-" : rss) >> totals }
  ' <<<"$out"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column_median() { awk -v c="$2" 'NF { print $c }' "$work/$1.totals" | grep -v '^-$' | median; }
# ratio COLUMN [NAME YARDSTICK]: the medians' ratio, velkpanel's to the minimal
# program's unless named.
ratio() { awk -v a="$(column_median "${2:-panel}" "$1")" -v b="$(column_median "${3:-minimal}" "$1")" \
  'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
# One warm-up run each, so both start with the same files in the page cache.
measure warmup VELKPANEL_DEVICE=DEMO VELKPANEL_EXIT_WHEN_SHOWN=1 "$panel"
measure warmup "$minimal"
for ((i = 0; i < runs; i++)); do
  # Alternate, so that a busy moment of the machine falls on both.
  measure panel VELKPANEL_DEVICE=DEMO VELKPANEL_EXIT_WHEN_SHOWN=1 "$panel"
  measure minimal "$minimal"
done
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"

printf '%-10s %12s %12s %12s %14s\n' program "shown (ms)" "CPU (ms)" "VmHWM (kB)" "max RSS (kB)"
for name in panel minimal; do
  printf '%-10s %12s %12s %12s %14s\n' "$name" "$(column_median $name 1)" "$(column_median $name 2)" \
    "$(column_median $name 3)" "$( [[ ${#timer[@]} -gt 0 ]] && column_median $name 4 || echo -)"
done

# Where the time goes: each stretch between milestones, in the order the
# programs pass them, with the medians of its time and CPU time.
for name in panel minimal; do
  echo
  echo "$name, from exec to shown (medians)        ms    CPU ms"
  awk '!seen[$1]++ { print $1 }' "$work/$name.phases" | while read -r stretch; do
    printf '  %-36s %7s %9s\n' "$stretch" \
      "$(awk -v s="$stretch" '$1 == s { print $2 }' "$work/$name.phases" | median)" \
      "$(awk -v s="$stretch" '$1 == s { print $3 }' "$work/$name.phases" | median)"
  done
done

echo
echo "medians of $runs runs; velkpanel / minimal: time $(ratio 1), CPU $(ratio 2), VmHWM $(ratio 3)$(
  [[ ${#timer[@]} -gt 0 ]] && echo ", max RSS $(ratio 4)") (goal: at most 1.5)"

# The same against the minimal program showing one line of text: both then
# read the font configuration and load a font before they are shown. Run
# apart, after the figures above, so that they keep their own neighbours.
measure label-warmup "$minimal" --label
for ((i = 0; i < runs; i++)); do
  measure panel-beside-label VELKPANEL_DEVICE=DEMO VELKPANEL_EXIT_WHEN_SHOWN=1 "$panel"
  measure label "$minimal" --label
done
echo "for comparison, against the minimal program with one label (shown $(column_median label 1) ms):" \
  "velkpanel / it: time $(ratio 1 panel-beside-label label), CPU $(ratio 2 panel-beside-label label)"
