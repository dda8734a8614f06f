#!/usr/bin/env bash
# Builds the reference documentation and the manual pages, and fails on any warning.
#   tools/make-docs.sh OUT [PROGRAM_BUILD]
#     OUT            receives html/ (Doxygen, from the comments of include/*.h),
#                    man/man1/vendrel.1 and man/man1/vendrel-sim.1, and doxygen-warnings.log
#     PROGRAM_BUILD  the CMake build folder that holds tools/cli/vendrel and
#                    tools/sim/vendrel-sim (default: OUT when it holds them, else build/)
# Or set VENDREL_CLI and VENDREL_SIM to the two programs. The manual pages are made with
# help2man from the programs' --help output and the hand-written parts in docs/man/*.h2m.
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
VENDREL_SOURCE_DIR=$source_dir VENDREL_DOCS_OUT=$out VENDREL_VERSION=$version \
  doxygen "$source_dir/docs/Doxyfile" || status=$?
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
make_page() {  # make_page NAME PROGRAM
  local page=$out/man/man1/$1.1
  help2man --no-info --section=1 --version-string="$version" \
    --source="Vendrel $version" --manual="Vendrel manual" \
    --include="$source_dir/docs/man/$1.h2m" --output="$page.new" "$2"
  mv "$page.new" "$page"
  # man -l renders the page as a reader sees it; any groff warning fails the build.
  local warnings
  warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2>&1 >/dev/null || true)
  if [ -n "$warnings" ]; then
    echo "make-docs: $page does not render cleanly:" >&2
    echo "$warnings" >&2
    exit 1
  fi
  echo "make-docs: $page"
}
make_page vendrel "$cli"
make_page vendrel-sim "$sim"
