#!/usr/bin/env bash
# Checks the export table of Vendrel.dll against the public header: a DLL of the given
# architecture (PE32 i386 for x86, PE32+ x86-64 for x64) whose named exports are exactly
# the header's functions, undecorated, and on x86 cdecl (x64 has one calling convention).
#   tools/windows/check-exports.sh x86|x64 Vendrel.dll include/vendrel.h
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/arch.sh" "${1-}"
dll=${2:?usage: check-exports.sh x86|x64 DLL HEADER}
header=${3:?usage: check-exports.sh x86|x64 DLL HEADER}
objdump=${OBJDUMP:-$host-objdump}

fail=0
problem() { echo "check-exports: $*" >&2; fail=1; }

"$objdump" -f "$dll" | grep -q "file format $pe_format\$" || problem "$dll is not a $pe_format image"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$here/header-exports.sh" "$header" | sort > "$tmp/header"
# The names of the export directory ("[Ordinal/Name Pointer] Table" of objdump -p).
"$objdump" -p "$dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -nE 's/^[[:space:]]*\[[[:space:]]*[0-9]+\][[:space:]]+([^[:space:]]+).*/\1/p' | sort > "$tmp/dll"

comm -23 "$tmp/header" "$tmp/dll" > "$tmp/missing"
comm -13 "$tmp/header" "$tmp/dll" > "$tmp/extra"

while read -r n; do problem "missing export: $n"; done < "$tmp/missing"
while read -r n; do
  case $n in
    _*|*@*) problem "decorated or foreign export: $n (the header's exports are cdecl and undecorated)" ;;
    *) problem "export not in the header: $n" ;;
  esac
done < "$tmp/extra"

# The calling convention shows in the DLL's own symbol table (kept unless stripped): a cdecl
# C function Name is the symbol _Name, a stdcall one _Name@<bytes of arguments>, even when
# the export name has been cut back to Name.
cdecl=""
[ "$arch" = x86 ] && "${NM:-$host-nm}" "$dll" 2>/dev/null | sed -nE 's/^[0-9a-f]+ T _([A-Za-z_][A-Za-z0-9_@]*)$/\1/p' | sort -u > "$tmp/symbols" || true
if [ -s "$tmp/symbols" ]; then
  comm -12 "$tmp/header" "$tmp/dll" | comm -23 - "$tmp/symbols" > "$tmp/not-cdecl"
  while read -r n; do
    problem "$n is not a cdecl C function in $(basename "$dll") ($(grep -E "^$n@" "$tmp/symbols" | head -1))"
  done < "$tmp/not-cdecl"
  cdecl=", cdecl"
fi

if [ "$fail" = 0 ]; then
  echo "check-exports: $(basename "$dll") exports the header's $(wc -l < "$tmp/header") functions," \
       "undecorated$cdecl"
fi
exit "$fail"
