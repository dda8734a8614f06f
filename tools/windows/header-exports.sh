#!/usr/bin/env bash
# Prints the export names that the public header declares, one a line, in header order.
# Every declaration reads "VENDREL_API <result> VENDREL_CALL <Name>(", with the name on the
# line of VENDREL_API; a declaration that does not is an error, not a silent omission.
#   tools/windows/header-exports.sh include/vendrel.h
set -euo pipefail
header=${1:?usage: header-exports.sh HEADER}
names=$(grep -E '^[[:space:]]*VENDREL_API[[:space:]]' "$header" |
        sed -nE 's/.*VENDREL_CALL[[:space:]]+([A-Za-z_][A-Za-z0-9_]*)[[:space:]]*\(.*/\1/p')
declared=$(grep -cE '^[[:space:]]*VENDREL_API[[:space:]]' "$header" || true)
found=$(printf '%s\n' "$names" | grep -c . || true)
if [ "$declared" != "$found" ]; then
  echo "header-exports: $header has $declared VENDREL_API declarations but $found readable names" >&2
  exit 1
fi
printf '%s\n' "$names"
