# vendrel-sim in the background for the steps of a script; sourced (POSIX sh or bash):
#
#   . "$source_dir/tools/sim-background.sh"
#   start_sim WHO SIM DIR [OPTION...]
#   trap 'stop_sim; rm -rf "$work"' EXIT
#
# start_sim starts SIM with DIR/sim.settings as its settings file, DIR/sim.ready as its ready
# file and --quiet, then the OPTIONs; it sets sim_pid and returns once the ready file is
# there (the settings are written whole by then). When the simulator ends first, or is not
# ready within ten seconds, it says "WHO: the simulator did not start" and exits 1.
# stop_sim ends it and waits for it, so that it has let go of its files; calling it before
# start_sim or twice does nothing.

sim_pid=

start_sim() {
  sim_who=$1 sim_program=$2 sim_dir=$3
  shift 3
  "$sim_program" --settings-file "$sim_dir/sim.settings" --ready-file "$sim_dir/sim.ready" --quiet "$@" &
  sim_pid=$!
  for _ in $(seq 100); do
    [ -e "$sim_dir/sim.ready" ] && return 0
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -e "$sim_dir/sim.ready" ] && return 0
  echo "$sim_who: the simulator did not start" >&2
  exit 1
}

stop_sim() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=
  fi
}
