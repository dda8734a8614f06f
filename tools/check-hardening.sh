#!/usr/bin/env bash
# Reads built binaries back and fails when a hardening flag did not reach them.
#   tools/check-hardening.sh FILE...
# ELF files (libvendrel.so, vendrel, vendrel-sim), with readelf:
#   full RELRO (a GNU_RELRO segment and BIND_NOW), no executable stack, position-independent
#   (type DYN), the stack protector (__stack_chk_fail) and fortify (__*_chk) imported, every
#   RUNPATH/RPATH entry absolute or $ORIGIN-based (an empty or relative entry is searched
#   from the current directory), and, where debug information is present, every
#   compilation unit built with the stack protector, stack-clash protection and (x86)
#   control-flow protection; and (x86) the IBT/SHSTK property in the file's notes, or an
#   info line naming the C runtime start files that keep the linker from setting it.
# PE files (Vendrel.dll), with objdump -p (OBJDUMP names it, by default the MinGW one):
#   DYNAMIC_BASE and NX_COMPAT set, NO_SEH on 32-bit, HIGH_ENTROPY_VA (and not NO_SEH) on
#   64-bit, only Windows' own DLLs imported, and the stack
#   protector's helpers linked in (read from the symbol table, or from the FILE.debug beside
#   a stripped DLL).
# --compile-commands JSON: every compilation of src/ in that compile database has
#   -fstack-protector-strong, -Wformat, -Werror=format-security and (unless --not-optimized)
#   -D_FORTIFY_SOURCE=2, which leave no mark of their own in a DLL.
# Prints one line per file and check; the exit status is 1 when any check failed.
set -uo pipefail

objdump_pe=${OBJDUMP:-i686-w64-mingw32-objdump}
failed=0

pass() { printf '  ok    %s\n' "$1"; }
fail() { printf '  FAIL  %s\n' "$1"; failed=1; }
check() {  # check DESCRIPTION COMMAND...: passes when the command succeeds
  local what=$1; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

# The system DLLs a Windows host always has; anything else is a file we would have to ship.
is_system_dll() {
  case "${1,,}" in
    kernel32.dll|user32.dll|advapi32.dll|ws2_32.dll|crypt32.dll|bcrypt.dll|secur32.dll|\
    msvcrt.dll|ucrtbase.dll|normaliz.dll|iphlpapi.dll|wldap32.dll|shell32.dll|ole32.dll|\
    oleaut32.dll|gdi32.dll|ntdll.dll|api-ms-win-*.dll) return 0 ;;
  esac
  return 1
}

check_elf() {
  local file=$1 dynamic segments header symbols
  dynamic=$(readelf -dW "$file" 2>/dev/null)
  segments=$(readelf -lW "$file" 2>/dev/null)
  header=$(readelf -hW "$file" 2>/dev/null)
  symbols=$(readelf --dyn-syms -W "$file" 2>/dev/null)

  check "position independent (ELF type DYN)" grep -qE '^ *Type: +DYN' <<<"$header"
  check "RELRO segment" grep -q 'GNU_RELRO' <<<"$segments"
  check "immediate binding (BIND_NOW)" grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic"
  local stack
  stack=$(grep 'GNU_STACK' <<<"$segments")
  check "non-executable stack" test -n "$stack" -a -z "$(grep -E 'RWE|  E ' <<<"$stack")"
  check "stack protector (__stack_chk_fail)" grep -qw '__stack_chk_fail' <<<"$symbols"
  check "fortify (__*_chk functions)" grep -qE '__[a-z0-9_]+_chk(@|$| )' \
    < <(grep -v '__stack_chk_fail' <<<"$symbols")

  local paths bad="" entry
  paths=$(sed -nE 's/.*\((RUNPATH|RPATH)\).*\[(.*)\]$/\2/p' <<<"$dynamic")
  if [ -n "$paths" ] || grep -qE '\((RUNPATH|RPATH)\)' <<<"$dynamic"; then
    # Split on ':' keeping empty entries (a trailing ':' included).
    while IFS= read -r -d ':' entry; do
      case "$entry" in
        /*|'$ORIGIN'|'$ORIGIN/'*|'${ORIGIN}'|'${ORIGIN}/'*) ;;
        *) bad="$bad [${entry}]" ;;
      esac
    done <<<"$paths:"
    check "RUNPATH [$paths]: no empty or relative entry${bad:+ (bad:$bad)}" test -z "$bad"
  else
    pass "no RUNPATH"
  fi

  if [[ "$header" =~ (X86-64|80386) ]]; then check_cet "$file" "$segments"; fi

  # GCC records its options in DW_AT_producer; the strings sit in .debug_str.
  if readelf -SW "$file" | grep -q '\.debug_str'; then
    local producers missing="" flag
    producers=$(readelf -W --string-dump=.debug_str "$file" 2>/dev/null |
                sed -nE 's/^ *\[ *[0-9a-f]+\]  (GNU C.*)$/\1/p' | sort -u)
    if [ -z "$producers" ]; then
      fail "compiler options recorded in the debug information"
    else
      local wanted=(-fstack-protector-strong -fstack-clash-protection)
      if [[ "$header" =~ (X86-64|80386) ]]; then wanted+=(-fcf-protection); fi
      for flag in "${wanted[@]}"; do
        grep -vq -e "$flag" <<<"$producers" && missing="$missing $flag"
      done
      check "every compilation unit built with ${wanted[*]}${missing:+ (missing in some:$missing)}" \
        test -z "$missing"
    fi
  fi
}

# x86 control-flow enforcement: the linker marks the output with the IBT and SHSTK property
# (readelf -n) only when every input object carries it, the C runtime's start files
# included. Where those lack it (Debian 12's glibc builds crti.o and crtn.o without it) the
# mark cannot be had however the sources are compiled: that is said on an info line, not
# failed; with start files that carry it, a missing mark fails.
check_cet() {
  local file=$1 segments=$2 features missing="" kind
  features=$(readelf -nW "$file" 2>/dev/null | sed -nE 's/.*x86 feature: (.*)$/\1/p')
  [[ "$features" == *IBT* ]] || missing="$missing IBT"
  [[ "$features" == *SHSTK* ]] || missing="$missing SHSTK"
  if [ -z "$missing" ]; then
    pass "control-flow enforcement property (x86 feature: IBT, SHSTK)"
    return
  fi
  # The start files linked into this kind of file, as the compiler driver finds them.
  local starts=(crti.o crtn.o) start path lacking=""
  if grep -q 'INTERP' <<<"$segments"; then
    kind="an executable"; starts+=(Scrt1.o crtbeginS.o crtendS.o)
  else
    kind="a shared library"; starts+=(crtbeginS.o crtendS.o)
  fi
  for start in "${starts[@]}"; do
    path=$(${CC:-cc} -print-file-name="$start" 2>/dev/null)
    [ -f "$path" ] || continue
    readelf -nW "$path" 2>/dev/null | grep -qE 'x86 feature:.*IBT.*SHSTK' || lacking="$lacking $start"
  done
  if [ -n "$lacking" ]; then
    printf '  info  no control-flow enforcement property (missing:%s): the linker drops it because\n' "$missing"
    printf '        the C runtime start files linked into %s lack it:%s (the sources are\n' "$kind" "$lacking"
    printf '        compiled with -fcf-protection; the mark comes once the C library ships them with it)\n'
  else
    fail "control-flow enforcement property (missing:$missing), though the start files carry it"
  fi
}

check_pe() {
  local file=$1 headers
  if ! headers=$("$objdump_pe" -p "$file" 2>/dev/null); then
    fail "$objdump_pe -p cannot read it"
    return
  fi
  local characteristics
  characteristics=$(sed -nE 's/^DllCharacteristics[[:space:]]+([0-9a-fA-F]+).*/\1/p' <<<"$headers")
  characteristics=$((16#${characteristics:-0}))
  check "DYNAMIC_BASE (ASLR)" test $((characteristics & 0x40)) -ne 0
  check "NX_COMPAT (DEP)" test $((characteristics & 0x100)) -ne 0
  # PE32+ (64-bit): ASLR over the whole address space; exceptions unwind through the
  # .pdata tables, which are SEH, and SafeSEH does not exist there.
  if grep -qE '^Magic[[:space:]]+020b' <<<"$headers"; then
    check "HIGH_ENTROPY_VA (64-bit ASLR)" test $((characteristics & 0x20)) -ne 0
    check "not NO_SEH (x64 exceptions are table-based SEH; no SafeSEH on x64)" \
      test $((characteristics & 0x400)) -eq 0
  else
    check "NO_SEH (no SEH handler; DWARF unwinding, no SafeSEH table)" \
      test $((characteristics & 0x400)) -ne 0
  fi

  local dll imports="" foreign=""
  while read -r dll; do
    imports="$imports $dll"
    is_system_dll "$dll" || foreign="$foreign $dll"
  done < <(sed -nE 's/^[[:space:]]*DLL Name: (.*)$/\1/p' <<<"$headers")
  check "imports only system DLLs:$imports${foreign:+ (not a system DLL:$foreign)}" test -z "$foreign"

  local symbols
  symbols=$("$objdump_pe" -t "$file" 2>/dev/null | grep -E '__stack_chk|_chk$')
  if [ -z "$symbols" ] && [ -f "$file.debug" ]; then
    symbols=$("$objdump_pe" -t "$file.debug" 2>/dev/null | grep -E '__stack_chk|_chk$')
  fi
  check "stack protector linked in (__stack_chk_guard, __stack_chk_fail)" \
    test -n "$(grep '__stack_chk_guard' <<<"$symbols")" -a -n "$(grep '__stack_chk_fail' <<<"$symbols")"
  # MinGW's fortify checks are inline; a runtime call to __chk_fail or a __*_chk helper is
  # made only where a size is unknown at compile time, so the flag itself is read from the
  # compile commands (--compile-commands).
  local sites
  sites=$("$objdump_pe" -d --no-show-raw-insn "$file" 2>/dev/null |
          grep -cE 'call +[0-9a-f]+ <_*(chk_fail|[a-z]+_chk)>' || true)
  printf '  info  fortify runtime checks called from the code: %s\n' "$sites"
}

# Every compilation of the library's sources (src/) in a CMake compile_commands.json has
# the flags that leave no mark of their own in the binary.
check_compile_commands() {
  local db=$1 optimized=$2 flag missing
  local wanted=(-fstack-protector-strong -Wformat -Werror=format-security)
  [ "$optimized" = 1 ] && wanted+=(-D_FORTIFY_SOURCE=2)
  local commands
  commands=$(awk '/"command":/ { command = $0 } /"file":/ && /\/src\// { print command }' "$db")
  if [ -z "$commands" ]; then
    fail "no compilation of src/ in $db"
    return
  fi
  for flag in "${wanted[@]}"; do
    missing=$(grep -cv -e " $flag " <<<"$commands" || true)
    check "$flag in every compilation of src/ ($(grep -c . <<<"$commands") files; without: $missing)" \
      test "$missing" = 0
  done
}

usage="usage: check-hardening.sh [--compile-commands JSON [--not-optimized]] FILE..."
if [ "${1-}" = --compile-commands ]; then
  db=${2:?$usage}
  shift 2
  optimized=1
  if [ "${1-}" = --not-optimized ]; then optimized=0; shift; fi
  echo "$db:"
  if [ -f "$db" ]; then check_compile_commands "$db" "$optimized"; else fail "missing"; fi
fi
[ $# -gt 0 ] || { echo "$usage" >&2; exit 2; }
for file in "$@"; do
  echo "$file:"
  if [ ! -f "$file" ]; then
    fail "missing"
    continue
  fi
  case "$(head -c 4 "$file" | od -An -tx1 | tr -d ' \n')" in
    7f454c46) check_elf "$file" ;;
    4d5a*) check_pe "$file" ;;
    *) fail "neither ELF nor PE" ;;
  esac
done
if [ $failed = 0 ]; then echo "check-hardening: every check passed"; else echo "check-hardening: FAILED"; fi
exit $failed
