#!/usr/bin/env bash
# Fetches and unpacks Debian's source package PACKAGE into DEST (Debian's patches applied),
# the newest version the configured suites offer, falling back to the next one when a
# mirror lacks the files of the newest.
#   tools/windows/fetch-source.sh PACKAGE DEST
set -euo pipefail
package=${1:?usage: fetch-source.sh PACKAGE DEST}
dest=${2:?usage: fetch-source.sh PACKAGE DEST}
here=$(cd "$(dirname "$0")" && pwd)
"$here/install-deps.sh" --source
mkdir -p "$dest"
cd "$dest"
versions=$(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -u -r -V)
[ -n "$versions" ] || { echo "fetch-source: no source package $package in the source lists" >&2; exit 1; }
for v in $versions; do
  if apt-get source -qq "$package=$v" > "fetch-$package.log" 2>&1; then
    echo "fetch-source: $package $v"
    exit 0
  fi
  echo "fetch-source: $package $v could not be fetched, trying an older one" >&2
  rm -rf "./$package-"*/ 2>/dev/null || true
done
cat "fetch-$package.log" >&2
exit 1
