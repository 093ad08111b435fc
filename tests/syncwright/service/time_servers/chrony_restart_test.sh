#!/usr/bin/env bash
# One `syncwright-headless --headless --feed chrony` run while the real
# chronyd behind its socket is restarted 20 times: stopped cleanly (its
# socket removed) or killed (its socket's file left behind), started again
# at once or only after Syncwright has seen the outage. After each restart
# chronyd must select the board again with the three samples it needs, at one
# a poll: within three of its polls after the next reading once its socket is
# back. Syncwright must never exit, must log one line when an outage starts
# failing its samples and one when they flow again, and must count them: the
# failed samples grow during the outages it saw, the sent ones after each
# restart.
#
# chronyd runs with -x (it never sets the clock) and, as root, without
# CAP_SYS_TIME in its bounding set; its configuration, pid file, command and
# SOCK sockets are the test's own. Every process is stopped by its pid.
#
#   chrony_restart_test.sh SYNCWRIGHT_HEADLESS VELK_EMULATOR
# Skipped when chronyd or chronyc is not installed (failed under CI).
set -euo pipefail

syncwright=$(realpath "${1:?usage: $0 SYNCWRIGHT_HEADLESS VELK_EMULATOR}")
emulator=$(realpath "${2:?usage: $0 SYNCWRIGHT_HEADLESS VELK_EMULATOR}")
source "$(dirname "$0")/common.sh"
find_program chronyd chronyd chrony
find_program chronyc chronyc chrony

restarts=20
poll=0 # chronyd's poll: 2^0 s, one sample (filter 1) each, three before it selects
# Selected again with the three samples it needs, one a poll; one more may
# come while chronyc is asked. So no sample after the restart may be lost or
# late.
samples_allowed=4
# From the new chronyd's start: the first reading after its socket is back
# (up to one interval), then three polls (4 s), with room for a loaded machine,
# whose readings come later.
selection_deadline=8
began=$SECONDS

make_scratch chrony-restart
chronyd_pid=
syncwright_pid=
# The pids of the moment, stopped at exit.
at_exit+=('stop_pids "$syncwright_pid" "$chronyd_pid"')
fail_logs+=("$scratch/chronyd-logs/*.log" "$scratch/syncwright.prom")

# As root the clock's capability is taken out of chronyd's bounding set, so
# even a mistake in its configuration could not set the clock.
if [[ $(id -u) -eq 0 ]]; then
  no_clock=(setpriv --bounding-set -sys_time --)
else
  no_clock=()
fi

mkdir "$scratch/chronyd-logs"
start_board 0.250000

cat >"$scratch/chronyd.conf" <<CONF
refclock SOCK $scratch/velk.sock refid VELK poll $poll filter 1
cmdport 0
port 0
bindcmdaddress $scratch/chronyd.cmd
pidfile $scratch/chronyd.pid
driftfile $scratch/chronyd.drift
logdir $scratch/chronyd-logs
log refclocks statistics
CONF
start_chronyd() {
  "${no_clock[@]}" "$chronyd" -x -d "${chronyd_user_options[@]}" -f "$scratch/chronyd.conf" >>"$scratch/chronyd.log" 2>&1 &
  chronyd_pid=$!
}
# stop_chronyd SIGNAL: until the process is gone.
stop_chronyd() {
  kill -"$1" "$chronyd_pid"
  for _ in $(seq 100); do kill -0 "$chronyd_pid" 2>/dev/null || break; sleep 0.02; done
  ! kill -0 "$chronyd_pid" 2>/dev/null || fail "chronyd did not end on SIG$1"
  wait "$chronyd_pid" 2>/dev/null || true
  chronyd_pid=
}
selected() { "$chronyc" -h "$scratch/chronyd.cmd" -c sources 2>/dev/null | grep -q '^#,\*,VELK,'; }
# await_selection SECONDS: prints how long it took, in ms; fails after SECONDS.
await_selection() {
  local from=$EPOCHREALTIME limit=$1 now
  while :; do
    now=$EPOCHREALTIME
    if selected; then
      awk -v a="$from" -v b="$now" 'BEGIN { printf "%d", (b - a) * 1000 }'
      return 0
    fi
    awk -v a="$from" -v b="$now" -v l="$limit" 'BEGIN { exit !(b - a > l) }' && return 1
    sleep 0.05
  done
}

metric() {
  awk -v s="$1" '$1 == s { print $2 }' "$scratch/syncwright.prom" 2>/dev/null || true
}
sent_series='velk_feed_samples_sent_total{device="velkpci0",feed="chrony"}'
failed_series='velk_feed_samples_failed_total{device="velkpci0",feed="chrony"}'
sent() { local v; v=$(metric "$sent_series"); echo "${v:-0}"; }
failed() { local v; v=$(metric "$failed_series"); echo "${v:-0}"; }
# await_failed_above N: until Syncwright has counted a failed sample past N.
await_failed_above() {
  for _ in $(seq 60); do (($(failed) > $1)) && return 0; sleep 0.05; done
  return 1
}
syncwright_alive() { kill -0 "$syncwright_pid" 2>/dev/null || fail "syncwright exited during the restarts"; }

start_chronyd
await_socket "$scratch/velk.sock" "chronyd"
await_socket "$scratch/chronyd.cmd" "chronyd"

VELK_DEVICE_DIR=$scratch/devices "$syncwright" --headless --feed chrony --chrony-socket "$scratch/velk.sock" \
  --config "$scratch/daemon.ini" --metrics-file "$scratch/syncwright.prom" >"$scratch/syncwright.log" 2>&1 &
syncwright_pid=$!
await_selection 15 >/dev/null || fail "chronyd did not select VELK at first"

slowest=0
most_samples=0
total_ms=0
outages_seen=0
for round in $(seq "$restarts"); do
  syncwright_alive
  failed_before=$(failed)
  # Two stopped cleanly, two killed (their socket's file left behind), and so
  # on; every other one starts again only once Syncwright has failed a sample.
  case $((round % 4)) in
    0) signal=TERM wait_for_outage=1 ;;
    1) signal=TERM wait_for_outage=0 ;;
    2) signal=KILL wait_for_outage=1 ;;
    3) signal=KILL wait_for_outage=0 ;;
  esac
  stop_chronyd "$signal"
  if ((wait_for_outage)); then
    await_failed_above "$failed_before" || fail "restart $round: no failed sample counted while chronyd was down"
    outages_seen=$((outages_seen + 1))
  fi
  sent_at_start=$(sent)
  start_chronyd
  took=$(await_selection "$selection_deadline") ||
    fail "restart $round (SIG$signal): VELK not selected again within $selection_deadline s"
  ((took > slowest)) && slowest=$took
  total_ms=$((total_ms + took))
  used=$(($(sent) - sent_at_start))
  ((used > 0)) || fail "restart $round: no sample sent since the restart"
  ((used <= samples_allowed)) ||
    fail "restart $round (SIG$signal): VELK selected only after $used samples, not $samples_allowed"
  ((used > most_samples)) && most_samples=$used
done
syncwright_alive

final_sent=$(sent)
final_failed=$(failed)
((final_failed >= outages_seen)) || fail "$final_failed failed samples for $outages_seen outages seen"

kill -TERM "$syncwright_pid"
status=0
wait "$syncwright_pid" || status=$?
syncwright_pid=
((status == 0)) || fail "syncwright ended with status $status after SIGTERM"

# Its log: the start, the first reading and the board's health, one line as
# each outage it saw began and one as it ended, the stop; nothing else.
log=$scratch/syncwright.log
socket_line="^syncwright: chrony socket $scratch/velk.sock: "
failing=$(grep -c "$socket_line.* trying again at each reading\$" "$log" || true)
recovered=$(grep -cx "${socket_line}samples get through again" "$log" || true)
((failing >= outages_seen && failing <= restarts)) || fail "$failing failure lines for $restarts restarts ($outages_seen outages seen)"
((recovered == failing)) || fail "$failing outages logged but $recovered recoveries"
((failing + recovered == $(grep -c "$socket_line" "$log"))) || fail "other lines about the chrony socket"
others=$(grep -v "$socket_line" "$log" || true)
for line in "^syncwright: board 'velkpci0' open;" "^syncwright: first reading: offset +0.2" \
  "^syncwright: stopping\$" "^syncwright: stopped\$"; do
  (($(grep -c "$line" <<<"$others") == 1)) || fail "not once in the log: $line"
done
unexpected=$(grep -vE "^syncwright: (board 'velkpci0' open;|first reading: |board velkpci0: synchronized, locked, error bound [0-9.]+ (ns|us|ms|s)\$|stopping\$|stopped\$)" \
  <<<"$others" || true)
[[ -z $unexpected ]] || fail "unexpected log lines: $unexpected"
lines=$(wc -l <"$log")
((lines <= failing + recovered + 5)) || fail "$lines log lines"

echo "$restarts restarts: VELK selected again after $((total_ms / restarts)) ms on average," \
  "$slowest ms at the slowest (deadline ${selection_deadline} s), after $most_samples samples at most;" \
  "$outages_seen outages seen, $failing logged; samples sent $final_sent, failed $final_failed;" \
  "$((SECONDS - began)) s in all"
echo "PASS"
