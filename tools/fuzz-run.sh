#!/usr/bin/env bash
# Runs every fuzz target for SECONDS beyond its committed seeds, growing a scratch corpus
# of its own in BUILD/corpus/, and goes on to the next target after a finding so that one
# stale check cannot hide the others. A finding is kept as BUILD/findings/<target>/crash-*
# (or leak-*, timeout-*), with the end of the run's log printed.
#   tools/fuzz-run.sh SECONDS [build folder] [jobs]
# `make fuzz` (FUZZ_SECONDS, 60 by default) and `make fuzz-short` (20 s, run by CI) call it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: fuzz-run.sh SECONDS [build folder] [jobs]}
build=${2:-build-fuzz}
jobs=${3:-${JOBS:-2}}
CC=clang CXX=clang++ cmake -S . -B "$build" -DVENDREL_FUZZ=ON -DVENDREL_TESTS=OFF -DVENDREL_TOOLS=OFF >/dev/null
cmake --build "$build" --target fuzz_targets -j "$jobs"

failed=()
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  dict=fuzz/json.dict
  case $name in *xml*) dict=fuzz/xml.dict ;; esac
  corpus=$build/corpus/$name
  findings=$build/findings/$name
  log=$build/$name.fuzz.log
  mkdir -p "$corpus" "$findings"
  if "$target" "$corpus" "fuzz/corpus/$name" -dict="$dict" -max_len=12000 \
       -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$findings/" \
       >"$log" 2>&1; then
    runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+)/\1/p' "$log" | tail -n 1)
    echo "fuzz-run: $name: ${seconds} s, ${runs:-?} runs, no finding"
  else
    echo "fuzz-run: $name: FINDING (in $findings/):" >&2
    tail -n 40 "$log" >&2
    failed+=("$name")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz-run: findings in ${failed[*]}" >&2
  exit 1
fi
