#!/usr/bin/env bash
# Builds a static libcurl for 32-bit (x86) or 64-bit (x64) Windows from Debian's own curl
# source package, with Schannel as the TLS backend (it honours CURLOPT_CAINFO), and
# installs it under DEPS/ARCH/curl. Does nothing when that install is there and was made
# from the same source version with the same options. The source tree (DEPS/src) is
# shared by the architectures.
#
#   tools/windows/build-curl.sh ARCH DEPS [JOBS]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/arch.sh" "${1-}"
deps=$(realpath -m "${2:?usage: build-curl.sh x86|x64 DEPS [JOBS]}")
jobs=${3:-$(nproc)}
prefix=$deps/$arch/curl

# Everything optional is off: the library needs HTTP(S) through Schannel and nothing else,
# and every extra would be one more library to cross-build.
options="--host=$host --prefix=$prefix --disable-shared --enable-static
  --with-schannel --without-openssl --without-gnutls --without-wolfssl --without-mbedtls
  --without-bearssl --without-rustls --without-libssh2 --without-libssh --without-librtmp
  --without-libpsl --without-zlib --without-brotli --without-zstd --without-nghttp2
  --without-nghttp3 --without-ngtcp2 --without-libidn2 --without-libgsasl --without-ca-bundle
  --without-ca-path --disable-ldap --disable-ldaps --disable-manual --disable-dependency-tracking"

stamp=$prefix/vendrel-build.txt
if [ -f "$stamp" ] && [ -f "$prefix/lib/libcurl.a" ] && [ -f "$prefix/include/curl/curl.h" ]; then
  if [ "$(sed -n 2,\$p "$stamp")" = "$(echo $options)" ]; then
    echo "build-curl: $(head -1 "$stamp") already installed in $prefix"
    exit 0
  fi
fi

# Debian's source package, fetched once into DEPS/src (dpkg-source applies Debian's patches).
src=$("$here/fetch-source.sh" curl "$deps/src")
version=$(cd "$src" && dpkg-parsechangelog -S Version)
echo "build-curl: building curl $version for $host (static, Schannel)"

# Work on a fresh copy so that a failed or changed build never leaves half-configured sources.
work=$deps/work/$arch/curl
rm -rf "$work"
mkdir -p "$work"
tar -C "$src" -cf - --exclude=.pc --exclude='debian/build*' . | tar -C "$work" -xf -
cd "$work"

# Debian's last two patches turn the tree into the GnuTLS and NSS flavours (other library
# names); its own build takes them off for the plain flavour, and so do we. Then it
# regenerates the build system (its patches touch configure.ac and Makefile.am) and puts
# its patched ltmain.sh back.
for p in 99_nss.patch 90_gnutls.patch; do
  if [ -f "debian/patches/$p" ] && grep -qx "$p" debian/patches/series; then
    patch -s -R -p1 < "debian/patches/$p"
  fi
done
cp ltmain.sh ltmain.sh.debian
autoreconf -fi >/dev/null 2>&1 || { autoreconf -fi; exit 1; }
cp ltmain.sh.debian ltmain.sh

# shellcheck disable=SC2086
CC=$host-gcc-posix AR=$host-ar RANLIB=$host-ranlib RC=$host-windres \
  CPPFLAGS="-DCURL_PATCHSTAMP=\\\"$version\\\"" CFLAGS="-O2" \
  ./configure $options > configure.log 2>&1 || { tail -40 configure.log; exit 1; }
grep -q '^#define USE_SCHANNEL 1' lib/curl_config.h || { echo "build-curl: Schannel not enabled" >&2; exit 1; }

# Only the library, its headers and its pkg-config file: the curl program is not needed.
make -s -j"$jobs" -C lib > build.log 2>&1 || { tail -40 build.log; exit 1; }
rm -rf "$prefix"
make -s -C lib install > /dev/null
make -s -C include install > /dev/null
make -s install-pkgconfigDATA > /dev/null
{ echo "curl $version"; echo $options; } > "$stamp"
echo "build-curl: installed in $prefix ($(grep '^Libs.private' "$prefix/lib/pkgconfig/libcurl.pc"))"
