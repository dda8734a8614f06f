#!/usr/bin/env bash
# Builds every fuzz target with clang (build-fuzz/) and runs each over its committed seeds
# only, so that a change that breaks a target or makes a seed fail shows in CI within a
# minute. The long runs are `make fuzz`.
#   tools/fuzz-smoke.sh [build folder] [jobs]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
jobs=${2:-${JOBS:-2}}
CC=clang CXX=clang++ cmake -S . -B "$build" -DVENDREL_FUZZ=ON -DVENDREL_TESTS=OFF -DVENDREL_TOOLS=OFF >/dev/null
cmake --build "$build" --target fuzz_targets -j "$jobs"
failed=0
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  seeds=fuzz/corpus/$name
  if [ ! -d "$seeds" ]; then
    echo "fuzz-smoke: $name has no seed folder $seeds" >&2
    failed=1
    continue
  fi
  if "$target" "$seeds" -runs=0 -artifact_prefix="$build/" >"$build/$name.smoke.log" 2>&1; then
    echo "fuzz-smoke: $name: $(ls "$seeds" | wc -l) seeds pass"
  else
    echo "fuzz-smoke: $name failed on its seeds:" >&2
    tail -n 30 "$build/$name.smoke.log" >&2
    failed=1
  fi
done
exit $failed
