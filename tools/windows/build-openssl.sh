#!/usr/bin/env bash
# Builds static OpenSSL libraries (libcrypto, libssl) for 32-bit (x86) or 64-bit (x64)
# Windows from Debian's own openssl source package and installs headers and libraries
# under DEPS/ARCH/openssl. Only the cross-built test suite needs them (tests that compare
# with OpenSSL); the library uses Schannel. Does nothing when the install was made from the
# same source and options.
#
#   tools/windows/build-openssl.sh ARCH DEPS [JOBS]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/arch.sh" "${1-}"
deps=$(realpath -m "${2:?usage: build-openssl.sh x86|x64 DEPS [JOBS]}")
jobs=${3:-$(nproc)}
prefix=$deps/$arch/openssl
options="$openssl_target --cross-compile-prefix=$host- --prefix=$prefix --libdir=lib no-shared no-tests
  no-module no-legacy no-engine no-dso no-asm -D_WIN32_WINNT=0x0601"

stamp=$prefix/vendrel-build.txt
if [ -f "$stamp" ] && [ -f "$prefix/lib/libcrypto.a" ] && [ "$(sed -n 2,\$p "$stamp")" = "$(echo $options)" ]; then
  echo "build-openssl: $(head -1 "$stamp") already installed in $prefix"
  exit 0
fi

src=$("$here/fetch-source.sh" openssl "$deps/src")
version=$(cd "$src" && dpkg-parsechangelog -S Version)
echo "build-openssl: building openssl $version for $host (static)"

work=$deps/work/$arch/openssl
rm -rf "$work"
mkdir -p "$work"
tar -C "$src" -cf - --exclude=.pc . | tar -C "$work" -xf -
cd "$work"
# The posix compiler flavour, as for the rest of the Windows build.
# shellcheck disable=SC2086
CC=gcc-posix CXX=g++-posix ./Configure $options > configure.log 2>&1 || { tail -30 configure.log; exit 1; }
make -s -j"$jobs" build_libs > build.log 2>&1 || { tail -40 build.log; exit 1; }
rm -rf "$prefix"
make -s install_dev > install.log 2>&1 || { tail -20 install.log; exit 1; }
{ echo "openssl $version"; echo $options; } > "$stamp"
echo "build-openssl: installed in $prefix"
