#!/bin/sh
# The sign-in example as a host developer builds and runs it: against an installed prefix
# through pkg-config, against the installed simulator, twice — the first run signs in with
# both device flows, the second refreshes the tokens the first one kept.
#   tools/demo/check-signin-example.sh BUILD_DIR
set -eu
build=$(cd "${1:?usage: check-signin-example.sh BUILD_DIR}" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
. "$source_dir/tools/sim-background.sh"
work=$(mktemp -d)
trap 'stop_sim; rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
pc=$(dirname "$(find "$work/prefix" -name vendrel.pc)")
libdir=$(PKG_CONFIG_PATH=$pc pkg-config --variable=libdir vendrel)
# shellcheck disable=SC2046  # pkg-config's flags are separate words
cc -std=c99 -Wall -Wextra -Werror "$source_dir/examples/signin_host.c" -o "$work/signin_host" \
  $(PKG_CONFIG_PATH=$pc pkg-config --cflags --libs vendrel)

start_sim check "$work/prefix/bin/vendrel-sim" "$work"
mkdir -m 700 "$work/state"
printf 'sim-client-secret\n' >"$work/google.secret"
run() {
  LD_LIBRARY_PATH=$libdir "$work/signin_host" "$work/sim.settings" "$work/state" sim-twitch-client \
    sim-client-id.apps.googleusercontent.com "$work/google.secret" >"$work/$1.out" 2>&1 ||
    { echo "check: the example's $1 run failed:" >&2; cat "$work/$1.out" >&2; exit 1; }
}
run first
for line in "Twitch: open " "Twitch: signed in" "Twitch: title and game set" "Google: open " \
            "Google: signed in" "YouTube: stream " "done"; do
  grep -q "^$line" "$work/first.out" || { echo "check: no '$line' in the first run:" >&2; cat "$work/first.out" >&2; exit 1; }
done
[ "$(stat -c %a "$work/state/twitch.refresh")" = 600 ] || { echo "check: the kept token is not private" >&2; exit 1; }
run second
for line in "Twitch: token refreshed" "Google: token refreshed" "done"; do
  grep -q "^$line" "$work/second.out" || { echo "check: no '$line' in the second run:" >&2; cat "$work/second.out" >&2; exit 1; }
done
if grep -q "sim-youtube-token\|sim-refresh" "$work/first.out" "$work/second.out"; then
  echo "check: the example printed a token" >&2; exit 1
fi
echo "check: the sign-in example signs in, goes live and refreshes against the installed simulator"
