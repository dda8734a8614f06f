#!/bin/sh
# A host developer's CI step: start vendrel-sim, wait until it is ready, run the host's
# checks against it (here the `vendrel` command line stands in for the host), inject
# faults through the control interface, and see the host survive them.
#
#   examples/ci-with-simulator.sh [BUILD_DIR]
#
# With BUILD_DIR, the programs of that build tree; without it, `vendrel` and `vendrel-sim`
# as installed (on PATH), else those of ./build. It works from any folder.
set -eu

if [ $# -gt 0 ]; then
  build=$1
  sim="$build/tools/sim/vendrel-sim"
  host="$build/tools/cli/vendrel"
  for program in "$sim" "$host"; do
    [ -x "$program" ] || { echo "ci: $program not found: is $build a Vendrel build tree?" >&2; exit 2; }
  done
elif command -v vendrel-sim >/dev/null 2>&1 && command -v vendrel >/dev/null 2>&1; then
  sim=$(command -v vendrel-sim)
  host=$(command -v vendrel)
elif [ -x build/tools/sim/vendrel-sim ] && [ -x build/tools/cli/vendrel ]; then
  sim=build/tools/sim/vendrel-sim
  host=build/tools/cli/vendrel
else
  echo "ci: neither vendrel and vendrel-sim on PATH nor a build tree in ./build;" >&2
  echo "ci: install Vendrel (make install) or give the build tree: $0 BUILD_DIR" >&2
  exit 2
fi
work=$(mktemp -d)
settings="$work/sim.settings"
ready="$work/sim.ready"
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The simulator plays the services as they answer today, as the library speaks to them by
# default: Twitch's ingest list at its own host (/ingests), the channel through Helix.
"$sim" --settings-file "$settings" --ready-file "$ready" --quiet &
sim_pid=$!
# The ready file appears, whole, once every listener is up and the settings are written.
for _ in $(seq 100); do [ -e "$ready" ] && break; sleep 0.1; done
[ -e "$ready" ] || { echo "ci: the simulator did not get ready" >&2; exit 1; }
ctl() { "$sim" ctl --settings-file "$settings" "$@"; }
run_host() { "$host" --settings-file "$settings" "$@"; }
fail() { echo "ci: $*" >&2; ctl journal >&2 || true; exit 1; }
ingests() { run_host twitch ingests --client-id ci-host >/dev/null 2>&1; }

echo "== the road as it should go"
ingests || fail "ingest list failed"
printf 'sim-twitch-token\n' > "$work/twitch.token"
run_host twitch stream-key --client-id ci-host --token-file "$work/twitch.token" >/dev/null ||
  fail "stream key failed"

echo "== a 503 once: the host sees the failure, the next call goes through"
ctl fault '{"service": "twitch ingest", "path": "/ingests", "kind": "status", "status": 503, "body": "{}"}' >/dev/null
if ingests; then fail "a 503 was taken for success"; fi
ingests || fail "no recovery after the 503"

echo "== rate-limited once (429 with Twitch's Ratelimit headers)"
ctl fault '{"service": "twitch api", "path": "/helix/*", "kind": "ratelimit", "seconds": 1}' >/dev/null
if run_host twitch stream-key --client-id ci-host --token-file "$work/twitch.token" >/dev/null 2>&1; then
  fail "a 429 was taken for success"
fi

echo "== the connection hung up, then reset in the middle of the body"
for kind in hangup reset; do
  ctl fault "{\"service\": \"twitch ingest\", \"kind\": \"$kind\"}" >/dev/null
  if ingests; then fail "$kind was taken for success"; fi
done

echo "== slow answers still arrive whole"
ctl fault '{"service": "twitch ingest", "kind": "delay", "ms": 500}' >/dev/null
ingests || fail "a delayed answer failed"
ctl fault '{"service": "twitch ingest", "kind": "trickle", "chunk": 16, "ms": 5}' >/dev/null
ingests || fail "a trickled answer failed"

echo "== a scenario: Hitbox refuses the sign-in"
printf 'demo-password\n' > "$work/password"
ctl scenario hitbox-signin-refused >/dev/null
ctl scenarios | grep -q '"hitbox-signin-refused"' || fail "the scenario is not in force"
if run_host hitbox login --login simcaster --password-file "$work/password" --token-out "$work/token" \
    >/dev/null 2>&1; then fail "a refused sign-in was taken for success"; fi

echo "== the journal: every request, no secret"
ctl verify GET /ingests --count 7 >/dev/null || fail "the ingest list was not asked for 7 times"
journal=$(ctl journal)
count=$(printf '%s\n' "$journal" | grep -c '"sequence"')
[ "$count" -eq 11 ] || fail "the journal holds $count requests, not 11"
for secret in demo-password sim-twitch-token; do
  if printf '%s\n' "$journal" | grep -q "$secret"; then fail "a secret in the journal"; fi
done

ctl reset >/dev/null
echo "ci: the host handled every fault"
