#!/usr/bin/env bash
# Installs the Debian packages the Windows builds (32-bit and 64-bit) and their Wine runs
# need, and nothing when they are all there already. With --source it also makes sure that
# `apt-get source` works (source lists for the configured suites).
# Run as root, or set SUDO=sudo. While another package manager holds the lock it waits up
# to APT_LOCK_WAIT seconds (tools/apt-get.sh), and says so.
set -euo pipefail

SUDO=${SUDO-}
apt_get=$(cd "$(dirname "$0")/.." && pwd)/apt-get.sh
want_source=0
[ "${1-}" = "--source" ] && want_source=1

PACKAGES="autoconf automake libtool g++-mingw-w64-i686 g++-mingw-w64-x86-64 mingw-w64-tools \
          binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 wine wine32:i386 wine64 \
          dpkg-dev make cmake googletest"

need_update=0
apt_update() {
  if [ "$need_update" = 1 ]; then
    SUDO=$SUDO "$apt_get" update -qq
    need_update=0
  fi
}

# wine32 is an i386 package.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "install-deps: adding the i386 architecture"
  $SUDO dpkg --add-architecture i386
  need_update=1
fi

# Source lists next to the binary ones, for the same mirrors and suites, in a file of their own.
src_list=/etc/apt/sources.list.d/vendrel-deb-src.sources
if [ "$want_source" = 1 ] && [ ! -f "$src_list" ] && \
   ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; then
  echo "install-deps: enabling Debian source lists ($src_list)"
  sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $SUDO tee "$src_list" >/dev/null
  need_update=1
fi
# A source list alone is not enough: the source index must have been fetched.
if [ "$want_source" = 1 ] && ! ls /var/lib/apt/lists/*_source_Sources* >/dev/null 2>&1; then
  need_update=1
fi

missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "install-deps: installing:$missing"
  need_update=1
  apt_update
  DEBIAN_FRONTEND=noninteractive SUDO=$SUDO "$apt_get" install -y -qq --no-install-recommends $missing
fi
apt_update
