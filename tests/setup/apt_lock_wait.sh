#!/usr/bin/env bash
# tools/apt-get.sh against a stand-in apt-get and locks in a folder of its own: it waits
# while another process holds the lock, says so with the holder's process, and gives up
# with a message once APT_LOCK_WAIT has passed; install hands the wait to apt-get itself.
#   tests/setup/apt_lock_wait.sh tools/apt-get.sh
set -uo pipefail
wrapper=$(realpath "${1:?usage: apt_lock_wait.sh tools/apt-get.sh}")
tmp=$(mktemp -d)
holders=()
cleanup() { for p in "${holders[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done; rm -rf "$tmp"; }
trap cleanup EXIT
mkdir -p "$tmp/var/lib/dpkg" "$tmp/var/lib/apt/lists"
lists_lock=$tmp/var/lib/apt/lists/lock
: >"$lists_lock"; : >"$tmp/var/lib/dpkg/lock-frontend"; : >"$tmp/var/lib/dpkg/lock"

# The stand-in fails as apt-get does while the lists are locked, and records its arguments.
cat >"$tmp/apt-get" <<FAKE
#!/usr/bin/env bash
echo "\$*" >>"$tmp/calls"
if [ "\$1" = update ] && ! flock -n "$lists_lock" true; then
  echo "E: Could not get lock $lists_lock. It is held by process 1 (apt-get)" >&2
  exit 100
fi
exit 0
FAKE
chmod +x "$tmp/apt-get"

failed=0
check() { if eval "$2"; then echo "ok    $1"; else echo "FAIL  $1"; failed=1; fi; }
hold() {  # hold SECONDS FILE: another process holds FILE locked for SECONDS
  ( exec 9>>"$2"; flock 9; exec sleep "$1" ) >/dev/null 2>&1 &
  holders+=($!)
  for _ in $(seq 50); do grep -q FLOCK /proc/locks && ! flock -n "$2" true && return; sleep 0.05; done
}
run() { APT_GET=$tmp/apt-get APT_LOCK_DIR=$tmp "$@" >"$tmp/out" 2>&1; }

# The lists held for 2 s: update waits, names the holder, and succeeds once it is free.
hold 2 "$lists_lock"
start=$SECONDS
APT_LOCK_WAIT=30 run "$wrapper" update -qq
status=$?
elapsed=$((SECONDS - start))
check "update succeeds once the lock is free (status $status)" '[ $status = 0 ]'
check "update waited for it (${elapsed} s)" '[ $elapsed -ge 1 ]'
check "update named the holder: $(head -1 "$tmp/out")" "grep -q 'holds the lock: process [0-9]* ([a-z0-9]*), on $lists_lock; waiting up to 30 s' '$tmp/out'"
check "update was tried again ($(grep -c '^update' "$tmp/calls") calls)" '[ $(grep -c "^update" "$tmp/calls") -ge 2 ]'

# Held longer than the wait: update gives up with apt-get's status and says how to wait longer.
hold 20 "$lists_lock"
start=$SECONDS
APT_LOCK_WAIT=1 run "$wrapper" update -qq
status=$?
elapsed=$((SECONDS - start))
check "update gives up after APT_LOCK_WAIT with apt-get's status (status $status, ${elapsed} s)" '[ $status = 100 ] && [ $elapsed -le 8 ]'
check "update says it gave up" "grep -q 'still held after 1 s; set APT_LOCK_WAIT' '$tmp/out' && grep -q 'Could not get lock' '$tmp/out'"
kill "${holders[-1]}" 2>/dev/null

# install: apt-get waits itself (DPkg::Lock::Timeout), told of the holder first.
hold 20 "$tmp/var/lib/dpkg/lock-frontend"
: >"$tmp/calls"
APT_LOCK_WAIT=45 run "$wrapper" install -y pkg
status=$?
check "install hands the wait to apt-get: $(cat "$tmp/calls")" "[ $status = 0 ] && grep -qx -- '-o DPkg::Lock::Timeout=45 install -y pkg' '$tmp/calls'"
check "install named the holder" "grep -q 'on $tmp/var/lib/dpkg/lock-frontend; waiting up to 45 s (APT_LOCK_WAIT) before apt-get install' '$tmp/out'"

# A wait that is not a number is refused before apt-get runs.
: >"$tmp/calls"
APT_LOCK_WAIT=soon run "$wrapper" install pkg
status=$?
check "a wait of 'soon' is refused (status $status)" '[ $status = 2 ] && [ ! -s "$tmp/calls" ]'

exit $failed
