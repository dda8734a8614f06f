#!/usr/bin/env bash
# The demo road: starts vendrel-sim, then walks the command line through every service the
# library speaks to, as a user would, and stops the simulator again.
#
#   tools/demo/run-demo.sh BUILD_DIR [current|original]
#
# current (the default) walks the roads of today's services: Twitch's device sign-in, its
# stream key and channel through Helix, Google's documented device flow and YouTube's "go
# live now" without default broadcasts. original walks the recipes' roads, with the
# simulator and the library both set to them.
set -euo pipefail
build=$(cd "${1:?usage: run-demo.sh BUILD_DIR [current|original]}" && pwd)
mode=${2:-current}
case $mode in
  current|original) ;;
  *) echo "demo: the mode is current or original, not '$mode'" >&2; exit 2 ;;
esac
cli="$build/tools/cli/vendrel"
sim="$build/tools/sim/vendrel-sim"
# A simulator that plays the recipes only cannot walk either road as written here (exit 77,
# which the test runner counts as skipped).
sim_help=$("$sim" --help 2>&1 || true)
case $sim_help in
  *--service-api*) ;;
  *) echo "demo: this vendrel-sim has no --service-api: it plays the recipes only" >&2; exit 77 ;;
esac
. "$(dirname "$0")/../sim-background.sh"
work=$(mktemp -d)
settings="$work/sim.settings"
trap 'stop_sim; rm -rf "$work"' EXIT

start_sim demo "$sim" "$work" --service-api "$mode"
ping_port=$(sed -n 's/^# PingPort=//p' "$settings")

# Each step is echoed quoted as the shell reads it, so that it can be pasted back (while the
# demo's files exist).
step() {
  printf '\n$ vendrel --settings-file %q --setting ServiceApi=%s' "$settings" "$mode"
  printf ' %q' "$@"
  printf '\n'
  "$cli" --settings-file "$settings" --setting "ServiceApi=$mode" "$@"
}
# A file of its own for each secret, so that an echoed step still names the right one.
secret() { local file; file=$(mktemp "$work/secret.XXXXXX"); printf '%s\n' "$1" > "$file"; echo "$file"; }

echo "vendrel-sim is serving the $mode services; settings in $settings"
step hello
step settings show ServiceApi TwitchApiHost TwitchIngestHost TwitchIdHost GoogleOAuthHost
step cdn formats 8
step cdn list 8 64

# Twitch.
step twitch ingests --client-id demo-client
if [ "$mode" = current ]; then
  # Signed in on the device, as a user of today's Twitch is; the simulator approves on the
  # third check.
  step twitch login --client-id demo-client --token-out "$work/tw.token" --refresh-token-out "$work/tw.refresh"
  step twitch check --token-file "$work/tw.token"
  twitch_token="$work/tw.token"
else
  twitch_token=$(secret sim-twitch-token)
fi
step twitch stream-key --client-id demo-client --token-file "$twitch_token"
step twitch set-channel --client-id demo-client --token-file "$twitch_token" \
  --channel simchannel --status "Live from the demo \"road\"" --game "Simulated Game 2"
step twitch channel --client-id demo-client --token-file "$twitch_token"
if [ "$mode" = current ]; then
  # Twitch hands out a new refresh token with every refresh: it replaces the old one.
  step twitch refresh --client-id demo-client --refresh-token-file "$work/tw.refresh" \
    --token-out "$work/tw.token" --refresh-token-out "$work/tw.refresh"
  step twitch check --token-file "$work/tw.token"
fi
step twitch ping 127.0.0.1 "$ping_port" --rounds 3 --interval-ms 100

# YouTube.
google=sim-client-id.apps.googleusercontent.com
printf 'sim-client-secret\n' > "$work/client-secret"
step youtube login --client-id "$google" --client-secret-file "$work/client-secret" --token-out "$work/yt.token"
step youtube user --token-file "$work/yt.token"
# Go live now: in current the library's own stream and upcoming broadcast, made on the first
# call and found again on the second; in original the account's default ones.
step youtube stream-now --token-file "$work/yt.token" --title "Live now" --format 1080p | tee "$work/now"
step youtube stream-now --token-file "$work/yt.token" --title "Live now, again" --format 1080p | tee "$work/again"
if [ "$mode" = current ]; then
  first=$(awk '$1 == "Stream" {print $2}' "$work/now")
  second=$(awk '$1 == "Stream" {print $2}' "$work/again")
  [ -n "$first" ] && [ "$first" = "$second" ] || { echo "demo: the second go-live made another stream" >&2; exit 1; }
fi
step youtube create --token-file "$work/yt.token" --title "Demo show" --privacy unlisted | tee "$work/created"
broadcast=$(awk '$1 == "Broadcast" {print $2}' "$work/created")
stream=$(awk '$1 == "Stream" && NF == 2 {print $2}' "$work/created")
step youtube broadcasts --token-file "$work/yt.token"
if [ "$mode" = current ]; then
  # Today's YouTube moves a broadcast to testing or live only while its stream receives
  # data: the simulator's stand-in for an encoder starts sending to the stream's key.
  key=$(awk '$1 == "Stream" && $2 == "name" {print $3}' "$work/created")
  printf '\n$ vendrel-sim ctl --settings-file %q encoder start STREAM-KEY\n' "$settings"
  "$sim" ctl --settings-file "$settings" encoder start "$key"
fi
for state in testing live complete; do
  step youtube go --token-file "$work/yt.token" --broadcast "$broadcast" --to "$state"
done
step youtube status --token-file "$work/yt.token" --broadcast "$broadcast" --stream "$stream"
step youtube delete --token-file "$work/yt.token" --broadcast "$broadcast" --stream "$stream"
step youtube categories --token-file "$work/yt.token" --region US

# The services that have closed since the recipes were written, as the simulator still
# plays them. Today's face sends nothing to the legacy stream-key page (it would carry the
# password over plain HTTP), so only the recipes' road asks it.
if [ "$mode" = original ]; then
  step twitch legacy-key --login demo --password-file "$(secret demo-password)"
fi
step hitbox check-token --token-file "$(secret sim-hitbox-token)"
step hitbox check-user simcaster
step --json hitbox check-user simcaster
step hitbox login --login simcaster --password-file "$(secret demo-password)" --token-out "$work/hb.token"
step hitbox stream-key --channel simcaster --token-file "$work/hb.token"
step hitbox ingests
step nico stream --mail demo@example.com --password-file "$(secret demo-password)"
step ustream login --user demo --password-file "$(secret demo-password)" --token-out "$work/us.token"
step ustream channels --token-file "$work/us.token"
step ustream stream-url --token-file "$work/us.token" --title "Sim Channel One"
step ustream third-party channels --user demo
step ustream third-party stream-url --user demo --channel sim-channel-one --password-file "$(secret demo-password)"

# Every service answers as the library expects.
step services check --only google,youtube,twitch,hitbox,ustream
echo
echo "demo: every step of the $mode roads succeeded"
