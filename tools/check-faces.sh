#!/usr/bin/env bash
# Checks that the choice between the services' two faces (ServiceApi current or original) is
# made in one place per family: SpeaksCurrentApi() may appear in src/ only in a family's face
# files (face.cpp, *_face.cpp, their headers) and in src/core/settings.*, where it lives.
# Everywhere else a call reaches today's or the original recipes through its face's table.
#   tools/check-faces.sh [ROOT]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
fail=0
while IFS=: read -r file line _; do
  rel=${file#"$root"/}
  base=$(basename "$rel")
  case $rel in
    src/core/settings.*) continue ;;
  esac
  case $base in
    face.cpp | face.hpp | *_face.cpp | *_face.hpp) continue ;;
  esac
  echo "check-faces: $rel:$line reads the mode outside a face file" >&2
  fail=1
done < <(grep -rnw --include='*.cpp' --include='*.hpp' --include='*.h' 'SpeaksCurrentApi' "$root/src" || true)
[ "$fail" = 0 ] && echo "check-faces: the mode is read only in the face files and the settings"
exit $fail
