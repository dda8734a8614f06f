#!/usr/bin/env bash
# The demo road: starts vendrel-sim, then walks the command line through every service the
# library speaks to, as a user would, and stops the simulator again.
# Usage: tools/demo/run-demo.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: run-demo.sh BUILD_DIR}" && pwd)
cli="$build/tools/cli/vendrel"
sim="$build/tools/sim/vendrel-sim"
work=$(mktemp -d)
settings="$work/sim.settings"
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$sim" --settings-file "$settings" --ready-file "$work/sim.ready" --service-api original --quiet &
sim_pid=$!
for _ in $(seq 100); do [ -e "$work/sim.ready" ] && break; sleep 0.1; done
[ -e "$work/sim.ready" ] || { echo "demo: the simulator did not start" >&2; exit 1; }
ping_port=$(sed -n 's/^# PingPort=//p' "$settings")

# Each step is echoed quoted as the shell reads it, so that it can be pasted back (while the
# demo's files exist).
step() {
  printf '\n$ vendrel --settings-file %q' "$settings"
  printf ' %q' "$@"
  printf '\n'
  "$cli" --settings-file "$settings" "$@"
}
# A file of its own for each secret, so that an echoed step still names the right one.
secret() { local file; file=$(mktemp "$work/secret.XXXXXX"); printf '%s\n' "$1" > "$file"; echo "$file"; }

echo "vendrel-sim is serving; settings in $settings"
step hello
step cdn formats 8
step cdn list 8 64
step twitch ingests --client-id demo-client
step twitch stream-key --client-id demo-client --token-file "$(secret sim-twitch-token)"
step twitch set-channel --client-id demo-client --token-file "$(secret sim-twitch-token)" \
  --channel simchannel --status "Live from the demo \"road\"" --game "Simulated Game 2"
step twitch channel --client-id demo-client --token-file "$(secret sim-twitch-token)"
step twitch legacy-key --login demo --password-file "$(secret demo-password)"
step twitch ping 127.0.0.1 "$ping_port" --rounds 3 --interval-ms 100
step hitbox check-token --token-file "$(secret sim-hitbox-token)"
step hitbox check-user simcaster
step --json hitbox check-user simcaster
step hitbox login --login simcaster --password-file "$(secret demo-password)" --token-out "$work/hb.token"
step hitbox stream-key --channel simcaster --token-file "$work/hb.token"
step hitbox ingests
step nico stream --mail demo@example.com --password-file "$(secret demo-password)"

google=sim-client-id.apps.googleusercontent.com
printf 'sim-client-secret\n' > "$work/client-secret"
step youtube login --client-id "$google" --client-secret-file "$work/client-secret" --token-out "$work/yt.token"
step youtube user --token-file "$work/yt.token"
step youtube create --client-id "$google" --token-file "$work/yt.token" --title "Demo show" \
  --privacy unlisted | tee "$work/created"
broadcast=$(awk '$1 == "Broadcast" {print $2}' "$work/created")
stream=$(awk '$1 == "Stream" && NF == 2 {print $2}' "$work/created")
step youtube broadcasts --client-id "$google" --token-file "$work/yt.token"
for state in testing live complete; do
  step youtube go --token-file "$work/yt.token" --broadcast "$broadcast" --stream "$stream" --to "$state"
done
step youtube status --token-file "$work/yt.token" --broadcast "$broadcast" --stream "$stream"
step youtube delete --token-file "$work/yt.token" --broadcast "$broadcast" --stream "$stream"
step youtube categories --token-file "$work/yt.token" --region US

step ustream login --user demo --password-file "$(secret demo-password)" --token-out "$work/us.token"
step ustream channels --token-file "$work/us.token"
step ustream stream-url --token-file "$work/us.token" --title "Sim Channel One"
echo
echo "demo: every step succeeded"
