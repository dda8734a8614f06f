#!/usr/bin/env bash
# Holds the import rule of docs/ARCHITECTURE.md over src/: every file includes only the
# headers of its own module and of the modules its layer may import, and libcurl is seen in
# src/core alone (nor does another module include a core header that includes it).
#   tools/check-imports.sh [ROOT]          check; exit 1 and name each wrong include
#   tools/check-imports.sh --graph [ROOT]  print the module graph (arrows with their counts)
set -euo pipefail
graph=0
if [ "${1:-}" = --graph ]; then graph=1; shift; fi
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
src=$root/src

services="twitch hitbox ustream niconico youtube cdn"
# The modules each module may include besides its own, and whether it may include the
# public header.
may_import() {
  case $1 in
    platform) echo "header" ;;
    parse) echo "" ;;
    core) echo "header platform" ;;
    *) if [[ " $services " == *" $1 "* ]]; then echo "header core parse platform"; else echo "?"; fi ;;
  esac
}

# The core headers that bring libcurl with them: core's own business.
curl_headers=$(cd "$src" && grep -lE '^#include <curl/' core/*.hpp 2>/dev/null || true)

fail=0
files=0
declare -A arrows=()
for dir in "$src"/*/; do
  module=$(basename "$dir")
  allowed=$(may_import "$module")
  if [ "$allowed" = "?" ]; then
    echo "check-imports: src/$module is no module of the layer table" >&2; fail=1; continue
  fi
  while IFS= read -r file; do
    files=$((files + 1))
    rel=${file#"$root"/}
    while IFS= read -r line; do
      [ -n "$line" ] || continue
      target=$(printf '%s' "$line" | sed -E 's/^#include[[:space:]]*[<"]([^>"]+)[>"].*/\1/')
      case $line in
        *'<curl/'*)
          if [ "$module" != core ]; then echo "check-imports: $rel includes libcurl ($target)" >&2; fail=1; fi
          continue ;;
        *'<'*) continue ;;  # the standard library and the system
      esac
      case $target in
        vendrel.h|vendrel_version.h) to=header ;;
        */*) to=${target%%/*} ;;
        *) echo "check-imports: $rel includes \"$target\", which names no module" >&2; fail=1; continue ;;
      esac
      if [ "$to" != "$module" ]; then
        arrows["$module -> $to"]=$(( ${arrows["$module -> $to"]:-0} + 1 ))
        if [[ " $allowed " != *" $to "* ]]; then
          echo "check-imports: $rel includes \"$target\": $module may not import $to" >&2; fail=1
        fi
        if [ "$module" != core ] && printf '%s\n' "$curl_headers" | grep -qxF "$target"; then
          echo "check-imports: $rel includes \"$target\", which brings libcurl" >&2; fail=1
        fi
      fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include' "$file" | sed -E 's/^[[:space:]]*#[[:space:]]*include/#include/' || true)
  done < <(find "$dir" -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) | sort)
done

if [ "$graph" = 1 ]; then
  for arrow in "${!arrows[@]}"; do echo "$arrow (${arrows[$arrow]})"; done | sort
fi
[ "$fail" = 0 ] && echo "check-imports: $files files in src/, every include where its layer may look"
exit $fail
