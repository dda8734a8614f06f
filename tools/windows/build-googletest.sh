#!/usr/bin/env bash
# Cross-builds Debian's GoogleTest sources (/usr/src/googletest, package googletest) for
# 32-bit (x86) or 64-bit (x64) Windows with the project's MinGW toolchain of that
# architecture and installs them under DEPS/ARCH/googletest. Does nothing when that install
# was made from the same package version.
#
#   tools/windows/build-googletest.sh ARCH DEPS [JOBS]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/arch.sh" "${1-}"
deps=$(realpath -m "${2:?usage: build-googletest.sh x86|x64 DEPS [JOBS]}")
jobs=${3:-$(nproc)}
prefix=$deps/$arch/googletest
version=$(dpkg-query -W -f='${Version}' googletest)
stamp=$prefix/vendrel-build.txt

if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "googletest $version" ] && \
   [ -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
  echo "build-googletest: googletest $version already installed in $prefix"
  exit 0
fi
echo "build-googletest: building googletest $version for $host"
work=$deps/work/$arch/googletest
rm -rf "$work" "$prefix"
mkdir -p "$deps/$arch"
cmake -S /usr/src/googletest -B "$work" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain_file" \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=ON -DBUILD_SHARED_LIBS=OFF > "$deps/$arch/googletest-configure.log" 2>&1 \
  || { tail -30 "$deps/$arch/googletest-configure.log"; exit 1; }
cmake --build "$work" -j "$jobs" > "$deps/$arch/googletest-build.log" 2>&1 || { tail -30 "$deps/$arch/googletest-build.log"; exit 1; }
cmake --install "$work" > /dev/null
echo "googletest $version" > "$stamp"
echo "build-googletest: installed in $prefix"
