#!/usr/bin/env bash
# The sign-in example (examples/signin_host.c) as a Windows host runs it: signin_host.exe,
# built against the zip, under Wine in the prefix of its architecture, against the simulator
# on Linux (loopback reaches across), twice: the first run signs in with both device flows,
# the second refreshes the tokens the first one kept. The simulator's settings file names
# its CA as a Linux path; the host gets it as the Windows path Wine maps it to.
#   tools/windows/run-signin-example.sh ARCH DIR VENDREL_SIM
# DIR holds signin_host.exe beside the zip's Vendrel.dll.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/arch.sh" "${1-}"
usage="usage: run-signin-example.sh x86|x64 DIR VENDREL_SIM"
dir=$(realpath "${2:?$usage}")
sim=$(realpath "${3:?$usage}")
wine_run() { "$here/wine-run.sh" --arch "$arch" "$@"; }

. "$here/../sim-background.sh"
work=$(mktemp -d)
trap 'stop_sim; rm -rf "$work"' EXIT
start_sim run-signin-example "$sim" "$work"

win_path() { wine_run winepath.exe -w "$1" | tr -d '\r'; }
ca=$(sed -n 's/^CaBundle=//p' "$work/sim.settings")
[ -n "$ca" ] || { echo "run-signin-example: the simulator's settings name no CaBundle" >&2; exit 1; }
sed "s|^CaBundle=.*|CaBundle=$(win_path "$ca" | sed 's/[\\&|]/\\&/g')|" "$work/sim.settings" >"$work/windows.settings"
mkdir -m 700 "$work/state"
printf 'sim-client-secret\n' >"$work/google.secret"

run() {
  (cd "$dir" && timeout 300 "$here/wine-run.sh" --arch "$arch" signin_host.exe "$(win_path "$work/windows.settings")" \
     "$(win_path "$work/state")" sim-twitch-client sim-client-id.apps.googleusercontent.com \
     "$(win_path "$work/google.secret")") 2>&1 | tr -d '\r' >"$work/$1.out" ||
    { echo "run-signin-example: $arch: the $1 run failed:" >&2; cat "$work/$1.out" >&2; exit 1; }
}
expect() {  # expect RUN LINE...: each line starts a line of the run's output
  local out=$1 line
  shift
  for line in "$@"; do
    grep -q "^$line" "$work/$out.out" ||
      { echo "run-signin-example: $arch: no '$line' in the $out run:" >&2; cat "$work/$out.out" >&2; exit 1; }
  done
}
start=$SECONDS
run first
expect first "Twitch: open " "Twitch: signed in" "Twitch: title and game set" "Google: open " \
  "Google: signed in" "YouTube: stream " "done"
run second
expect second "Twitch: token refreshed" "Google: token refreshed" "done"
if grep -q "sim-youtube-token\|sim-refresh" "$work/first.out" "$work/second.out"; then
  echo "run-signin-example: $arch: the example printed a token" >&2
  exit 1
fi
echo "run-signin-example: $arch: signin_host.exe signed in, went live and refreshed under Wine" \
     "against the simulator ($((SECONDS - start)) s for both runs)"
