#!/usr/bin/env bash
# Runs every test program of a build under valgrind memcheck, at most JOBS (default 6) at a
# time, and fails when any of them reports a memory error or a definite leak (or fails a
# test). One log per program goes to BUILD/memcheck/.
#   tools/memcheck.sh BUILD            e.g. tools/memcheck.sh build
# Use an ordinary build (not the sanitizer ones): valgrind and ASan do not mix.
set -euo pipefail
build=$(realpath "${1:?usage: memcheck.sh BUILD}")
jobs=${JOBS:-6}
command -v valgrind > /dev/null || { echo "memcheck: valgrind is not installed" >&2; exit 1; }
[ -f "$build/CTestTestfile.cmake" ] || { echo "memcheck: $build is not a configured build" >&2; exit 1; }

logs=$build/memcheck
rm -rf "$logs"
mkdir -p "$logs"
# The test programs that ctest runs now (not the leftovers of an earlier build).
mapfile -t programs < <(cd "$build" && ctest -N -V 2>/dev/null |
  sed -nE 's/.*Test command: ([^ ]+).*/\1/p' | grep -E '/test_[^/]*$' | sort -u)
[ "${#programs[@]}" -gt 0 ] || { echo "memcheck: ctest in $build lists no test programs" >&2; exit 1; }
# The stress test is timed by its calls' own time-outs, which valgrind's slowdown exceeds
# (sixteen threads at 30-50 times the cost); ThreadSanitizer and AddressSanitizer cover it.
skipped=(test_stress)
for skip in "${skipped[@]}"; do
  mapfile -t programs < <(printf '%s\n' "${programs[@]}" | grep -v "/$skip\$")
  echo "memcheck: $skip left out (its calls time out under valgrind; run under TSan and ASan)"
done

# One program: its valgrind log, then "<name> <status> <errors> <seconds>" on stdout.
run_one() {
  local program=$1 logs=$2 name start status errors
  name=$(basename "$program")
  start=$(date +%s)
  status=0
  (cd "$(dirname "$program")" &&
     valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite \
       --log-file="$logs/$name.valgrind" "$program" > "$logs/$name.out" 2>&1) || status=$?
  errors=$(sed -nE 's/.*ERROR SUMMARY: ([0-9]+) errors.*/\1/p' "$logs/$name.valgrind" | head -1)
  echo "$name $status ${errors:-?} $(( $(date +%s) - start ))"
}
export -f run_one

start=$(date +%s)
printf '%s\n' "${programs[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1" "$2"' _ {} "$logs" |
  sort > "$logs/summary.txt"
elapsed=$(( $(date +%s) - start ))

fail=0
total=0
while read -r name status errors seconds; do
  printf '  %-34s %6s errors  %4ss  %s\n' "$name" "$errors" "$seconds" \
    "$([ "$status" = 0 ] && echo ok || echo "FAILED (exit $status, see $logs/$name.*)")"
  [ "$status" = 0 ] || fail=1
  [[ $errors =~ ^[0-9]+$ ]] && total=$(( total + errors )) || fail=1
done < "$logs/summary.txt"
echo "memcheck: ${#programs[@]} programs, $total errors, ${elapsed}s with $jobs at a time"
exit "$fail"
