# Sourced (it sources common.sh) by the tests that run a feed as the packages
# set it up: the time server as its Debian unit runs it (its user switch, the
# options of its unit and /etc/default, its directories and their modes,
# Debian's own configuration), and syncwright-headless with the identity,
# capabilities and command line of our unit as the build installs it.
#
# Each takes BUILD_DIR COMPONENT UNIT_DIR VELK_EMULATOR, read here from its
# arguments as it sources this file (with common.sh).
#
#   enter_private_system NAME ARGS...
#                      runs the test again (with ARGS) in a mount and network
#                      namespace of its own, and System V IPC of its own
#                      (shared-memory units 0 and 1 are the test's), with
#                      common.sh's scratch folder: there /run and /var/log
#                      are empty, /etc, /usr and /var/lib the host's with
#                      the test's changes laid over them, and only loopback
#                      is up; root only
#   in_user_namespace COMMAND...
#                      COMMAND as root in a user namespace of its own, every
#                      uid and gid below 65536 mapped to itself: its
#                      capabilities hold over that namespace alone, so the
#                      CAP_SYS_TIME a daemon keeps as it leaves root cannot
#                      set the clock; its pid in $namespaced_pid
#   debian_unit_directories UNIT
#                      the Debian unit's runtime, state and logs directories
#   install_units      the build's COMPONENT installed into $root (prefix
#                      /usr) as the package does: $unit_dir and $examples_dir
#                      inside it
#   start_installed_board OFFSET [OPTION...]
#                      the shipped daemon.ini and the emulated board it names
#   as_unit FILE...    $as_unit: the command that gives a program what the
#                      unit FILE (and its drop-ins after it) give ExecStart;
#                      $exec_start: that command line, its program in $root
#   debian_unit_exec_start UNIT
#                      the ExecStart= of the host's Debian unit, its leading
#                      "!" (root's privileges kept) taken off
#   start_debian_chronyd
#                      chronyd as chrony.service runs it, never setting the
#                      clock
#   install_dropin EXAMPLE NAME, start_as_unit
#                      an example drop-in put in place; the program started
#                      as the unit runs it

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
as_installed_usage="usage: $0 BUILD_DIR COMPONENT UNIT_DIR VELK_EMULATOR"
build=$(realpath "${1:?$as_installed_usage}")
component=${2:?$as_installed_usage}
installed_unit_dir=${3:?$as_installed_usage}
emulator=$(realpath "${4:?$as_installed_usage}")

enter_private_system() {
  local name=$1
  shift
  [[ $(id -u) -eq 0 ]] || skip_because "not root: the test's own /run, /etc and network need namespaces"
  if [[ -z ${VELK_PRIVATE_SYSTEM:-} ]]; then
    VELK_PRIVATE_SYSTEM=1 exec unshare --mount --net --ipc --propagation private -- bash "$0" "$@"
  fi
  make_scratch "$name"
  local layer=$scratch/system dir
  mkdir -p "$layer"
  mount -t tmpfs -o mode=0700 tmpfs "$layer"
  for dir in /etc /usr /var/lib; do
    mkdir -p "$layer/upper$dir" "$layer/work$dir"
    mount -t overlay overlay -o "lowerdir=$dir,upperdir=$layer/upper$dir,workdir=$layer/work$dir" "$dir" ||
      fail "no overlay could be laid over $dir"
  done
  mount -t tmpfs -o mode=0755 tmpfs /run
  mount -t tmpfs -o mode=0755 tmpfs /var/log
  at_exit+=('umount -l /etc /var/lib /run /var/log "$scratch/system" 2>/dev/null')
  ip link set lo up
}

in_user_namespace() {
  local go=$scratch/user-namespace.go
  rm -f "$go"
  mkfifo "$go"
  unshare --user -- bash -c 'read -r _ <"$0" && exec "$@"' "$go" "$@" &
  namespaced_pid=$!
  for _ in $(seq 100); do
    [[ $(readlink "/proc/$namespaced_pid/ns/user") != "$(readlink /proc/self/ns/user)" ]] && break
    sleep 0.02
  done
  echo '0 0 65536' >"/proc/$namespaced_pid/uid_map"
  echo '0 0 65536' >"/proc/$namespaced_pid/gid_map"
  echo go >"$go"
}

# debian_unit_directories UNIT: its runtime, state and logs directories
# made as systemd makes them, its User='s, with their modes.
debian_unit_directories() {
  local file=/lib/systemd/system/$1 user kind base directory mode
  user=$(unit_setting User "$file")
  for kind in Runtime:/run State:/var/lib Logs:/var/log; do
    base=${kind#*:} kind=${kind%%:*}
    directory=$(unit_setting "${kind}Directory" "$file") mode=$(unit_setting "${kind}DirectoryMode" "$file")
    [[ -z $directory ]] || install -d -m "${mode:-0755}" -o "${user:-root}" -g "${user:-root}" "$base/$directory"
  done
}

install_units() {
  root=$scratch/root
  DESTDIR=$root cmake --install "$build" --prefix /usr --component "$component" >"$scratch/install.out" 2>&1 ||
    fail "installing the $component component failed: $(cat "$scratch/install.out")"
  unit_dir=$root$installed_unit_dir
  [[ $installed_unit_dir == /* ]] || unit_dir=$root/usr/$installed_unit_dir
  examples_dir=$(find "$root/usr/share/doc" -name syncwright-shm.conf -printf '%h\n' | head -n 1)
  [[ -f $unit_dir/syncwright.service && -n $examples_dir ]] || fail "the units are not installed in $unit_dir"
}

# start_installed_board OFFSET [OPTION...]: /etc/syncwright/daemon.ini as the
# package syncwright-service installs it, and the emulated board it names,
# OFFSET seconds ahead, in $VELK_DEVICE_DIR (the one thing a real host has
# elsewhere: the board's device node).
start_installed_board() {
  local offset=$1 name
  shift
  install -d /etc/syncwright
  install -m 0644 "$examples_dir/daemon.ini" /etc/syncwright/daemon.ini
  name=$(head -n 1 /etc/syncwright/daemon.ini)
  mkdir -p "$scratch/devices"
  "$emulator" --dir "$scratch/devices" --offset "$offset" "$@" "$name" >"$scratch/emulator.log" 2>&1 &
  pids+=($!)
  await_socket "$scratch/devices/$name.control" "the emulated board"
  export VELK_DEVICE_DIR=$scratch/devices
}

# unit_setting KEY FILE...: the value KEY has in the unit and its drop-ins,
# the last assignment winning (which also passes over an empty one that
# resets a list, as ExecStart= in a drop-in does).
unit_setting() {
  local key=$1
  shift
  awk -v k="$key" 'index($0, k "=") == 1 { v = substr($0, length(k) + 2) } END { print v }' "$@"
}

# capabilities_of "CAP_A CAP_B": setpriv's "-all,+a,+b" (or "-all" for none).
capabilities_of() {
  local list=-all cap
  for cap in $1; do
    cap=${cap#CAP_}
    list+=",+${cap,,}"
  done
  echo "$list"
}

as_unit() {
  local user group uid gid bounding ambient umask directory mode
  user=$(unit_setting User "$@") group=$(unit_setting Group "$@")
  if [[ $(unit_setting DynamicUser "$@") == yes && -z $user ]]; then
    uid=61184 gid=61184 # the first of systemd's transient users
  else
    uid=$(id -u "${user:-root}") gid=$(getent group "${group:-${user:-root}}" | cut -d: -f3)
  fi
  bounding=$(capabilities_of "$(unit_setting CapabilityBoundingSet "$@")")
  ambient=$(unit_setting AmbientCapabilities "$@")
  umask=$(unit_setting UMask "$@")
  as_unit=(env UNIT_UMASK="${umask:-0022}" sh -c 'umask "$UNIT_UMASK"; unset UNIT_UMASK; exec "$@"' sh
    setpriv --reuid="$uid" --regid="$gid" --clear-groups --bounding-set="$bounding"
    --inh-caps="$(capabilities_of "$ambient")")
  [[ -z $ambient ]] || as_unit+=(--ambient-caps="$(capabilities_of "$ambient")")
  [[ $(unit_setting NoNewPrivileges "$@") != yes ]] || as_unit+=(--no-new-privs)
  as_unit+=(--)
  # Its runtime directory, as systemd makes it: the unit's user's, its mode.
  directory=$(unit_setting RuntimeDirectory "$@") mode=$(unit_setting RuntimeDirectoryMode "$@")
  [[ -z $directory ]] || install -d -m "${mode:-0755}" -o "$uid" -g "$gid" "/run/$directory"
  read -ra exec_start <<<"$(unit_setting ExecStart "$@")"
  exec_start[0]=$root${exec_start[0]}
}

debian_unit_exec_start() {
  local file=/lib/systemd/system/$1
  [[ -f $file ]] || skip_missing "$file" "the Debian package of $1"
  unit_setting ExecStart "$file" | sed 's/^[!@+-]*//'
}

# start_debian_chronyd: chronyd as chrony.service starts it: its directories,
# DAEMON_OPTS from /etc/default/chrony expanded into its ExecStart= as
# systemd does, root's (chronyd becomes _chrony itself), Type=forking with
# its pid from PIDFile=; plus -x and no CAP_SYS_TIME in its bounding set.
# Its pid in $chronyd_pid (and $pids).
start_debian_chronyd() {
  local pid_file DAEMON_OPTS=
  debian_unit_directories chrony.service
  # shellcheck disable=SC1091
  source /etc/default/chrony
  eval "chronyd_command=($(debian_unit_exec_start chrony.service))"
  pid_file=$(unit_setting PIDFile /lib/systemd/system/chrony.service)
  (umask 0022 && exec setpriv --bounding-set -sys_time -- "${chronyd_command[@]}" -x) \
    >"$scratch/chronyd.log" 2>&1 || fail "chronyd did not start as its unit starts it"
  chronyd_pid=$(pid_from "$pid_file") || fail "chronyd wrote no $pid_file"
  pids+=("$chronyd_pid")
}

# pid_from FILE: the pid a forking daemon writes there, once it is there
# (within 5 s).
pid_from() {
  for _ in $(seq 100); do [[ -s $1 ]] && break; sleep 0.05; done
  [[ -s $1 ]] && cat "$1"
}

# install_dropin EXAMPLE NAME: the example drop-in EXAMPLE.conf installed as
# an administrator does, as syncwright.service.d/NAME.conf; prints its path.
install_dropin() {
  local dir=/etc/systemd/system/syncwright.service.d
  install -d "$dir"
  install -m 0644 "$examples_dir/$1.conf" "$dir/$2.conf"
  echo "$dir/$2.conf"
}

# start_as_unit: the program as the unit runs it ($as_unit, $exec_start),
# its output in $scratch/syncwright.log and its pid in $syncwright_pid; says
# its identity, and fails unless it holds no capability at all.
start_as_unit() {
  local identity
  "${as_unit[@]}" "${exec_start[@]}" >"$scratch/syncwright.log" 2>&1 &
  syncwright_pid=$!
  pids+=("$syncwright_pid")
  sleep 0.5
  kill -0 "$syncwright_pid" 2>/dev/null || fail "syncwright-headless ended at once"
  identity="uid $(awk '/^Uid:/ { print $2 }' "/proc/$syncwright_pid/status")"
  identity+=", capabilities $(effective_capabilities "$syncwright_pid")"
  [[ $(effective_capabilities "$syncwright_pid") == 0000000000000000 ]] || fail "syncwright-headless runs with $identity"
  echo "syncwright-headless: $identity, ${exec_start[*]#"$root"}"
}

# effective_capabilities PID: the process's effective set, as /proc shows it.
effective_capabilities() { sed -n 's/^CapEff:[[:space:]]*//p' "/proc/$1/status"; }
