#!/usr/bin/env bash
# Compares the ABI of a built libvendrel.so (its exported functions and the records they
# take, from the debug information) with the dump kept in abi/libvendrel.abi, so that a
# changed record, signature or export is seen before it ships.
#   tools/abi-check.sh BUILD_DIR            compare; fails on any difference
#   tools/abi-check.sh BUILD_DIR --update   write the dump anew (after an intended change)
set -euo pipefail
build=${1:?usage: abi-check.sh BUILD_DIR [--update]}
mode=${2:-check}
root=$(cd "$(dirname "$0")/.." && pwd)
dump=$root/abi/libvendrel.abi
library=$(readlink -f "$build"/libvendrel.so 2>/dev/null)
[ -n "$library" ] || { echo "abi-check: no libvendrel.so.X.Y.Z in $build" >&2; exit 2; }

dump_options=(--no-corpus-path --no-comp-dir-path --no-show-locs --exported-interfaces-only
              --headers-dir "$root/include" --drop-private-types --type-id-style hash)

if [ "$mode" = --update ]; then
  abidw "${dump_options[@]}" --out-file "$dump" "$library"
  echo "abi-check: wrote $dump from $library"
  exit 0
fi

set +e
abidiff "$dump" "$library" > "$build/abidiff.txt"
status=$?
set -e
# abidiff's status is a bit set: 1 an error, 2 a usage error, 4 a change, 8 an
# incompatible change.
if [ "$status" -ne 0 ]; then
  cat "$build/abidiff.txt"
  if [ $((status & 3)) -ne 0 ]; then
    echo "abi-check: abidiff failed (status $status)" >&2
  elif [ $((status & 8)) -ne 0 ]; then
    echo "abi-check: an incompatible ABI change (above); if it is meant, bump the version and run tools/abi-check.sh $build --update" >&2
  else
    echo "abi-check: the ABI changed (above); if it is meant, record it in CHANGELOG.md and run tools/abi-check.sh $build --update" >&2
  fi
  exit 1
fi
echo "abi-check: $library matches $dump"
