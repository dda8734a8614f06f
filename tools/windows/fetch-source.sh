#!/usr/bin/env bash
# Prints the path of Debian's source tree of PACKAGE under DEST, fetching and unpacking it
# first (Debian's patches applied) when DEST holds none: the newest version the configured
# suites offer, falling back to the next one when a mirror lacks the files of the newest.
# Messages go to standard error, so that standard output is the path alone.
#   src=$(tools/windows/fetch-source.sh PACKAGE DEST)
set -euo pipefail
package=${1:?usage: fetch-source.sh PACKAGE DEST}
dest=${2:?usage: fetch-source.sh PACKAGE DEST}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)
tree() { find "$dest" -maxdepth 1 -type d -name "$package-[0-9]*" | sort | tail -1; }
if [ -n "$(tree)" ]; then tree; exit 0; fi
"$here/install-deps.sh" --source >&2
cd "$dest"
versions=$(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -u -r -V)
[ -n "$versions" ] || { echo "fetch-source: no source package $package in the source lists" >&2; exit 1; }
for v in $versions; do
  if apt-get source -qq "$package=$v" > "fetch-$package.log" 2>&1; then
    echo "fetch-source: $package $v" >&2
    [ -n "$(tree)" ] || { echo "fetch-source: apt-get source $package gave no source tree" >&2; exit 1; }
    tree
    exit 0
  fi
  echo "fetch-source: $package $v could not be fetched, trying an older one" >&2
  rm -rf "./$package-"*/ 2>/dev/null || true
done
cat "fetch-$package.log" >&2
exit 1
