#!/bin/sh
# The CI example as a host developer runs it: against an installed prefix, from a folder of
# their own, with only the installed programs on PATH; and its message when there are none.
#   tools/demo/check-installed-example.sh BUILD_DIR
set -eu
build=$(cd "${1:?usage: check-installed-example.sh BUILD_DIR}" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
mkdir "$work/elsewhere"
cd "$work/elsewhere"
PATH="$work/prefix/bin:/usr/local/bin:/usr/bin:/bin" sh "$source_dir/examples/ci-with-simulator.sh"

if PATH="/usr/bin:/bin" sh "$source_dir/examples/ci-with-simulator.sh" >"$work/none.out" 2>&1; then
  echo "check: the example ran without any vendrel" >&2
  exit 1
fi
grep -q "install Vendrel (make install) or give the build tree" "$work/none.out" || {
  echo "check: the example failed without saying why:" >&2
  cat "$work/none.out" >&2
  exit 1
}
echo "check: the example runs against the installed prefix and says what is missing"
