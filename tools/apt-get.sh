#!/usr/bin/env bash
# apt-get that waits for another package manager instead of failing at once, as on a fresh
# cloud machine that runs its first upgrades while `make deps` starts:
#   tools/apt-get.sh update|install|... [ARGS...]
# It says on the terminal which process holds the lock and how long it waits. install (and
# every other command that takes dpkg's lock) waits through apt-get's own
# DPkg::Lock::Timeout; update, whose lock on the package lists that option does not cover,
# waits here and retries.
#
# APT_LOCK_WAIT   seconds to wait for a lock (default 600); 0 fails at once, as apt-get does
# SUDO            put before apt-get (the Makefile passes "sudo" when not run as root)
# APT_GET         the apt-get to run (default apt-get)
# APT_LOCK_DIR    the root below which the locks lie (default /): var/lib/dpkg/lock-frontend,
#                 var/lib/dpkg/lock and var/lib/apt/lists/lock
set -uo pipefail

wait_limit=${APT_LOCK_WAIT:-600}
case $wait_limit in
  ''|*[!0-9]*) echo "apt-get.sh: APT_LOCK_WAIT must be a number of seconds, not '$wait_limit'" >&2; exit 2 ;;
esac
apt_get=${APT_GET:-apt-get}
root=${APT_LOCK_DIR:-}
root=${root%/}
dpkg_locks=("$root/var/lib/dpkg/lock-frontend" "$root/var/lib/dpkg/lock")
lists_locks=("$root/var/lib/apt/lists/lock")
command=${1:?usage: apt-get.sh COMMAND [ARGS...]}

# holder LOCK...: "PID (NAME)" of a process that holds one of the files locked (fcntl or
# flock, as /proc/locks lists them), or nothing.
holder() {
  local file inode pid
  for file in "$@"; do
    [ -e "$file" ] || continue
    inode=$(stat -c %i "$file" 2>/dev/null) || continue
    pid=$(awk -v inode="$inode" '{ n = split($0, f, " "); for (i = 1; i <= n; ++i)
            if (f[i] ~ /^[0-9a-f]+:[0-9a-f]+:[0-9]+$/) { split(f[i], d, ":"); if (d[3] == inode) { print f[i - 1]; exit } } }' \
          /proc/locks 2>/dev/null)
    if [ -n "$pid" ]; then
      echo "$pid ($(cat "/proc/$pid/comm" 2>/dev/null || echo unknown)), on $file"
      return 0
    fi
  done
  return 1
}

start=$SECONDS
announced=""
# announce LOCK...: tells once that the command waits, and for whom.
announce() {
  local who
  who=$(holder "$@") || return 0
  if [ "$announced" != "$who" ]; then
    echo "apt-get.sh: another package manager holds the lock: process $who;" \
         "waiting up to ${wait_limit} s (APT_LOCK_WAIT) before apt-get $command" >&2
    announced=$who
  fi
}

# run ARGS...: apt-get as root, keeping DEBIAN_FRONTEND across sudo.
run() { ${SUDO:-} env ${DEBIAN_FRONTEND:+DEBIAN_FRONTEND=$DEBIAN_FRONTEND} "$apt_get" "$@"; }

gave_up() { echo "apt-get.sh: the lock was still held after ${wait_limit} s; set APT_LOCK_WAIT to wait longer" >&2; }

if [ "$command" = update ]; then
  err=$(mktemp)
  trap 'rm -f "$err"' EXIT
  while :; do
    announce "${lists_locks[@]}"
    run "$@" 2>"$err"
    status=$?
    [ "$status" = 0 ] && { cat "$err" >&2; exit 0; }
    if grep -q 'Could not get lock' "$err"; then
      if [ $((SECONDS - start)) -lt "$wait_limit" ]; then
        announce "${lists_locks[@]}"
        [ -n "$announced" ] || echo "apt-get.sh: the package lists are locked; waiting up to ${wait_limit} s (APT_LOCK_WAIT)" >&2
        announced=${announced:-yes}
        sleep 2
        continue
      fi
      cat "$err" >&2
      gave_up
      exit "$status"
    fi
    cat "$err" >&2
    exit "$status"
  done
fi

announce "${dpkg_locks[@]}"
run -o "DPkg::Lock::Timeout=$wait_limit" "$@"
status=$?
if [ "$status" != 0 ] && holder "${dpkg_locks[@]}" >/dev/null; then gave_up; fi
exit "$status"
