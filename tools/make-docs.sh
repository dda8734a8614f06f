#!/usr/bin/env bash
# Builds the reference documentation and the manual pages, and fails on any warning.
#   tools/make-docs.sh OUT [PROGRAM_BUILD]
#     OUT            receives html/ (Doxygen, from the comments of include/*.h),
#                    man/man1/ (vendrel.1, vendrel-sim.1 and a vendrel-FAMILY.1 page per
#                    command family), man/man3/ (vendrel.3, the header's reference, with one
#                    page per export, record and constant that leads to it) and
#                    doxygen-warnings.log
#     PROGRAM_BUILD  the CMake build folder that holds tools/cli/vendrel and
#                    tools/sim/vendrel-sim (default: OUT when it holds them, else build/)
# Or set VENDREL_CLI and VENDREL_SIM to the two programs. The manual pages of the programs
# are made with help2man from their --help output and the hand-written parts in
# docs/man/*.h2m. The exit-status table has one source, the table that `vendrel --help`
# prints: every page's EXIT STATUS section is made from it.
set -euo pipefail
out=${1:?usage: make-docs.sh OUT [PROGRAM_BUILD]}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)

programs=${2:-}
if [ -z "$programs" ]; then
  if [ -x "$out/tools/cli/vendrel" ]; then programs=$out; else programs=$source_dir/build; fi
fi
cli=${VENDREL_CLI:-$programs/tools/cli/vendrel}
sim=${VENDREL_SIM:-$programs/tools/sim/vendrel-sim}

for tool in doxygen help2man man; do
  command -v "$tool" >/dev/null || {
    echo "make-docs: $tool is missing (Debian: apt-get install doxygen help2man man-db)" >&2
    exit 1
  }
done

version=$(sed -nE 's/^project\(Vendrel VERSION ([0-9]+\.[0-9]+\.[0-9]+).*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$version" ] || { echo "make-docs: no project version in CMakeLists.txt" >&2; exit 1; }

# --- Reference: Doxygen. Its warning log must stay empty.
log=$out/doxygen-warnings.log
rm -f "$log"
rm -rf "$out/html"
status=0
rm -rf "$out/man/man3" "$out/doxygen-man"
# The same run writes the man3 pages of the header into doxygen-man/ (renamed below).
{
  cat "$source_dir/docs/Doxyfile"
  printf '%s\n' "GENERATE_MAN = YES" "MAN_OUTPUT = doxygen-man" "MAN_EXTENSION = .3" \
    "MAN_SUBDIR = man3" "MAN_LINKS = YES"
} | VENDREL_SOURCE_DIR=$source_dir VENDREL_DOCS_OUT=$out VENDREL_VERSION=$version \
  doxygen - || status=$?
if [ -s "$log" ]; then
  echo "make-docs: doxygen warnings ($(grep -c . "$log")):" >&2
  cat "$log" >&2
  exit 1
fi
if [ "$status" != 0 ]; then
  echo "make-docs: doxygen failed ($status)" >&2
  exit 1
fi
echo "make-docs: $out/html/index.html (no doxygen warning)"

# --- Manual pages: help2man over the built programs, then a rendering check.
for program in "$cli" "$sim"; do
  [ -x "$program" ] || {
    echo "make-docs: $program is not built; build the tools first or pass PROGRAM_BUILD" >&2
    exit 1
  }
done
mkdir -p "$out/man/man1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# render_check PAGE: man -l renders the page as a reader sees it; any groff warning fails.
render_check() {
  local warnings
  warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$1" 2>&1 >/dev/null || true)
  if [ -n "$warnings" ]; then
    echo "make-docs: $1 does not render cleanly:" >&2
    echo "$warnings" >&2
    exit 1
  fi
}

# roff_text: plain text as roff, one input line per output line: backslashes and hyphens
# escaped, and no line taken for a request.
roff_text() {
  sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^[.']/\\\\\&&/"
}

# The exit-status table of `vendrel --help`: the lines "  CODE  MEANING" (with their
# continuation lines) after the heading that starts with "Exit status". Written as
# "CODE<TAB>MEANING" lines.
"$cli" --help >"$work/help.txt"
awk '
  /^[[:space:]]*$/ { if (inside && rows) exit; next }
  tolower($0) ~ /^exit (status|code)/ { inside = 1; next }
  inside && match($0, /^[[:space:]]+[0-9]+[[:space:]][[:space:]]*/) {
    if (rows) print row
    code = $0; sub(/^[[:space:]]+/, "", code); sub(/[[:space:]].*/, "", code)
    row = code "\t" substr($0, RLENGTH + 1); rows++; next
  }
  inside && rows && /^[[:space:]]+[^[:space:]]/ { line = $0; sub(/^[[:space:]]+/, "", line); row = row " " line; next }
  inside && rows { exit }
  END { if (rows) print row }
' "$work/help.txt" >"$work/exit-status.tsv"
if [ ! -s "$work/exit-status.tsv" ]; then
  echo "make-docs: no exit-status table in '$cli --help' (a heading 'Exit status...' and lines 'CODE  MEANING')" >&2
  exit 1
fi
{
  echo "[EXIT STATUS]"
  while IFS=$'\t' read -r code meaning; do
    printf '.TP\n.B %s\n' "$code"
    printf '%s\n' "${meaning^}" | roff_text
  done <"$work/exit-status.tsv"
} >"$work/exit-status.h2m"

# include_file NAME: the hand-written parts with the generated EXIT STATUS in place of any
# written there.
include_file() {
  local hand=$source_dir/docs/man/$1.h2m
  awk '/^\[/ { skip = ($0 == "[EXIT STATUS]") } !skip' "$hand" >"$work/$1.h2m"
  if [ "$1" = vendrel ]; then cat "$work/exit-status.h2m" >>"$work/$1.h2m"; fi
  echo "$work/$1.h2m"
}

make_page() {  # make_page NAME PROGRAM
  local page=$out/man/man1/$1.1
  help2man --no-info --section=1 --version-string="$version" \
    --source="Vendrel $version" --manual="Vendrel manual" \
    --include="$(include_file "$1")" --output="$page.new" "$2"
  mv "$page.new" "$page"
  render_check "$page"
  echo "make-docs: $page"
}
make_page vendrel "$cli"
make_page vendrel-sim "$sim"

# --- A page per command family (vendrel-youtube(1), ...): the family's help, then each
# command's own help, as the program prints them.
rm -f "$out"/man/man1/vendrel-*.1.new
families=$(sed -n '/^Commands:/,/^$/p' "$work/help.txt" | awk 'NF > 1 && $1 != "Commands:" { print $1 }' | uniq)
family_pages=""
for family in $families; do
  "$cli" "$family" --help >"$work/family.txt" 2>/dev/null || continue
  grep -q "^Usage: vendrel $family COMMAND" "$work/family.txt" || continue  # a single command
  page=$out/man/man1/vendrel-$family.1
  summary=$(sed -n '3p' "$work/family.txt" | sed 's/\.$//')
  {
    printf '.TH VENDREL\\-%s 1 "" "Vendrel %s" "Vendrel manual"\n' "${family^^}" "$version"
    printf '.SH NAME\nvendrel\\-%s \\- %s\n' "$family" "$(printf '%s' "$summary" | roff_text)"
    printf '.SH SYNOPSIS\n.B vendrel\n[\\fIGLOBAL OPTIONS\\fR] \\fB%s\\fR \\fICOMMAND\\fR [\\fIARGUMENTS\\fR]\n' "$family"
    printf '.SH DESCRIPTION\n'
    printf '%s\n' "$(printf '%s' "$summary" | roff_text)."
    printf 'The global options, the settings and the JSON answer are described in\n.BR vendrel (1).\n'
    printf '.SH COMMANDS\n'
    sed -n '/^Commands:/,/^$/p' "$work/family.txt" | awk 'NF > 1 && $1 != "Commands:"' |
    while IFS= read -r line; do
      # "  family word word OPERANDS  summary": the command is the lower-case words.
      words=$(sed -E 's/^ +//; s/  .*//' <<<"$line")
      command=""
      for word in ${words#"$family"}; do
        [[ "$word" =~ ^[a-z][a-z0-9-]*$ ]] || break
        command="$command $word"
      done
      [ -n "$command" ] || continue
      # shellcheck disable=SC2086  # the command's words are separate arguments
      "$cli" "$family" $command --help >"$work/command.txt" 2>/dev/null || continue
      printf '.SS "%s"\n' "$(printf '%s' "$words" | roff_text)"
      printf '.nf\n'
      roff_text <"$work/command.txt"
      printf '.fi\n'
    done
    printf '.SH "EXIT STATUS"\nThe same for every command:\n'
    while IFS=$'\t' read -r code meaning; do
      printf '.TP\n.B %s\n%s\n' "$code" "$(printf '%s' "${meaning^}" | roff_text)"
    done <"$work/exit-status.tsv"
    printf '.SH "SEE ALSO"\n.BR vendrel (1),\n.BR vendrel\\-sim (1),\n.BR vendrel (3)\n'
  } >"$page.new"
  mv "$page.new" "$page"
  render_check "$page"
  family_pages="$family_pages vendrel-$family.1"
done
echo "make-docs: $out/man/man1/{$(echo $family_pages | tr ' ' ',')}"

# --- The library: Doxygen's page of vendrel.h becomes vendrel(3); the pages of the records
# stay as Doxygen names them, and each export, record, type and constant gets a page of its
# own that leads to vendrel(3) (man 3 SetVendrelSetting).
mkdir -p "$out/man/man3"
doxman=$out/doxygen-man/man3
[ -f "$doxman/vendrel.h.3" ] || { echo "make-docs: Doxygen wrote no $doxman/vendrel.h.3" >&2; exit 1; }
for page in "$doxman"/*.3; do
  name=$(basename "$page")
  case $name in
    vendrel.h.3) target=vendrel.3 ;;
    vendrel_version.h.3) target=vendrel_version.3 ;;
    *) target=$name ;;
  esac
  # Doxygen's own link pages and headings name the header's page; they now name vendrel.3.
  # A text line that starts with a quote (a quoted word of the header) is not a request.
  sed -e 's|^\.so man3/vendrel\.h\.3|.so man3/vendrel.3|' \
      -e 's|^\.so man3/vendrel_version\.h\.3|.so man3/vendrel_version.3|' \
      -e 's|^\.TH "vendrel\.h" 3|.TH "vendrel" 3|' \
      -e 's|^\.TH "vendrel_version\.h" 3|.TH "vendrel_version" 3|' \
      -e 's|^vendrel\.h \\-|vendrel \\-|' -e 's|^vendrel_version\.h \\-|vendrel_version \\-|' \
      -e "s/^'/\\\\\&'/" "$page" >"$out/man/man3/$target"
done
rm -rf "$out/doxygen-man"
for page in "$out"/man/man3/*.3; do
  grep -q '^\.so ' "$page" || render_check "$page"
done
echo "make-docs: $out/man/man3/vendrel.3 and $(ls "$out/man/man3" | wc -l) man3 pages"
