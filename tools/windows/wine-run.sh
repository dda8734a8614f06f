#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's own Wine prefix of its architecture,
# quietly: a 32-bit prefix (build-windows/wine) for x86, the default, and a 64-bit one
# (build-windows/wine64) for x64; VENDREL_WINDOWS_BUILD names another folder than
# build-windows for them.
#   tools/windows/wine-run.sh [--arch x86|x64] prog.exe [args...]
# WINEPREFIX may be set to use another prefix; it is created on first use.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
arch=x86
if [ "${1-}" = --arch ]; then
  arch=${2:?usage: wine-run.sh [--arch x86|x64] prog.exe [args...]}
  shift 2
fi
. "$here/arch.sh" "$arch"
build=${VENDREL_WINDOWS_BUILD:-$here/../../build-windows}
case $arch in
  x86) export WINEPREFIX=${WINEPREFIX:-$build/wine} ;;
  x64) export WINEPREFIX=${WINEPREFIX:-$build/wine64} ;;
esac
export WINEARCH=$wine_arch
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko install prompts, no desktop integration.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml,winemenubuilder.exe=d}
# Debian's wine starts the 32-bit loader, which hands a 64-bit program on to wine64; a
# 64-bit prefix is made and served by wine64 itself.
if [ "$arch" = x64 ] && [ -x /usr/lib/wine/wine64 ]; then
  wine=/usr/lib/wine/wine64
  export WINELOADER=$wine
else
  wine=wine
fi
# The first run makes the prefix; runs started side by side (ctest -j) wait for it.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      mkdir -p "$WINEPREFIX"
      "$wine" wineboot.exe --init >/dev/null 2>&1 || true
      wineserver -w || true
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec "$wine" "$@"
