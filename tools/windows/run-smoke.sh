#!/usr/bin/env bash
# Runs the host-like program under Wine (the prefix of the architecture) against the native
# HTTPS peer.
#   tools/windows/run-smoke.sh x86|x64 SMOKE_DIR SMOKE_SERVER
# SMOKE_DIR holds host_smoke.exe, Vendrel.dll and record_layout_linux (the native layout
# printer). Exits with the host-like program's status.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/arch.sh" "${1-}"
dir=$(realpath "${2:?usage: run-smoke.sh x86|x64 SMOKE_DIR SMOKE_SERVER}")
server=$(realpath "${3:?usage: run-smoke.sh x86|x64 SMOKE_DIR SMOKE_SERVER}")
wine_run() { "$here/wine-run.sh" --arch "$arch" "$@"; }

"$dir/record_layout_linux" > "$dir/record_layout_linux.txt"

facts=$dir/smoke_server.facts
rm -f "$facts"
"$server" "$facts" > "$dir/smoke_server.log" 2>&1 &
server_pid=$!
stop_server() {
  if kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid"
    wait "$server_pid" || true
  fi
}
trap stop_server EXIT
for _ in $(seq 1 200); do
  [ -f "$facts" ] && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$dir/smoke_server.log"; echo "run-smoke: smoke_server died" >&2; exit 1; }
  sleep 0.1
done
[ -f "$facts" ] || { echo "run-smoke: smoke_server wrote no facts" >&2; exit 1; }
trusted=$(sed -n 's/^trusted=//p' "$facts")
untrusted=$(sed -n 's/^untrusted=//p' "$facts")
wrong_name=$(sed -n 's/^wrong_name=//p' "$facts")
expired=$(sed -n 's/^expired=//p' "$facts")
self_signed=$(sed -n 's/^self_signed=//p' "$facts")
ca=$(sed -n 's/^ca=//p' "$facts")

# Windows paths, as a Windows host would pass them.
win_path() { wine_run winepath.exe -w "$1" | tr -d '\r'; }
ca_win=$(win_path "$ca")
# The verdicts recorded for Wine's own certificate store (an empty CaBundle).
store_record_win=$(win_path "$here/../../tests/windows/wine-system-store.txt")

cd "$dir"
status=0
wine_run host_smoke.exe --linux-layout record_layout_linux.txt \
  --trusted "$trusted" --untrusted "$untrusted" --wrong-name "$wrong_name" --expired "$expired" \
  --self-signed "$self_signed" --ca "$ca_win" \
  --store-record "$store_record_win" | tr -d '\r' || status=$?
stop_server
trap - EXIT
sed 's/^/  /' "$dir/smoke_server.log"
exit "$status"
