#!/usr/bin/env bash
# Checks docs/ARCHITECTURE.md's export table against the code: every export of the header
# is listed once, in the file that defines it.
#   tools/check-export-table.sh [ROOT]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
doc=$root/docs/ARCHITECTURE.md
fail=0
names=$(grep -oE 'VENDREL_CALL[[:space:]]+[A-Za-z_][A-Za-z0-9_]*[[:space:]]*\(' "$root/include/vendrel.h" |
        sed -E 's/VENDREL_CALL[[:space:]]+//; s/[[:space:]]*\(//' | sort -u)
for name in $names; do
  rows=$(grep -E "^\|.*\b$name\b.*\|" "$doc" || true)
  count=$(printf '%s' "$rows" | grep -c . || true)
  if [ "$count" != 1 ]; then
    echo "check-export-table: $name is listed $count times" >&2; fail=1; continue
  fi
  file=$(printf '%s' "$rows" | sed -E 's/^\|[^|]*\|[[:space:]]*([^[:space:]|]+).*/\1/')
  if ! grep -qE "VENDREL_CALL[[:space:]]+$name[[:space:]]*\(" "$root/$file" 2>/dev/null; then
    echo "check-export-table: $name is not defined in $file" >&2; fail=1
  fi
done
[ "$fail" = 0 ] && echo "check-export-table: $(echo "$names" | wc -w) exports, each where the table says"
exit $fail
