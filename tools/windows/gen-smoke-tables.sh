#!/usr/bin/env bash
# Writes the tables that the host-like program and the layout printer walk, taken from the
# public header so that they cannot drift from it:
#   OUT/export_table.h   VENDREL_EXPORT(Name) for every declared export, in header order
#   OUT/layout_table.h   VENDREL_LAYOUT_SIZE(Type, expected, perPointer) and
#                        VENDREL_LAYOUT_FIELD(Type, field, expected, perPointer) for every
#                        size and offset the header asserts; perPointer is 1 where the
#                        asserted figure is counted in pointers (records holding a pointer)
#   tools/windows/gen-smoke-tables.sh include/vendrel.h OUT
set -euo pipefail
header=${1:?usage: gen-smoke-tables.sh HEADER OUT}
out=${2:?usage: gen-smoke-tables.sh HEADER OUT}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"

{
  echo "/* Generated from $(basename "$header") by gen-smoke-tables.sh. */"
  "$here/header-exports.sh" "$header" | sed 's/.*/VENDREL_EXPORT(&)/'
} > "$out/export_table.h.new"
mv "$out/export_table.h.new" "$out/export_table.h"

{
  echo "/* Generated from $(basename "$header") by gen-smoke-tables.sh. */"
  grep -E '^[[:space:]]*VENDREL_CHECK_(SIZE|FIELD)\(' "$header" | sed -E \
    -e 's/^[[:space:]]*VENDREL_CHECK_SIZE\(([A-Za-z0-9_]+),[[:space:]]*(.*)\);.*$/VENDREL_LAYOUT_SIZE(\1, \2, P)/' \
    -e 's/^[[:space:]]*VENDREL_CHECK_FIELD\(([A-Za-z0-9_]+),[[:space:]]*([A-Za-z0-9_]+),[[:space:]]*(.*)\);.*$/VENDREL_LAYOUT_FIELD(\1, \2, \3, P)/' |
    awk '{ p = ($0 ~ /sizeof\(void\*\)/) ? 1 : 0; sub(/, P\)$/, ", " p ")"); print }'
} > "$out/layout_table.h.new"
grep -q VENDREL_LAYOUT_SIZE "$out/layout_table.h.new" || { echo "gen-smoke-tables: no layout checks in $header" >&2; exit 1; }
mv "$out/layout_table.h.new" "$out/layout_table.h"
