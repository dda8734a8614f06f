#!/usr/bin/env bash
# Cross-builds Debian's GoogleTest sources (/usr/src/googletest, package googletest) for
# 32-bit Windows with the project's MinGW toolchain and installs them under DEPS/googletest.
# Does nothing when that install was made from the same package version.
#
#   tools/windows/build-googletest.sh DEPS [JOBS]
set -euo pipefail

deps=$(realpath -m "${1:?usage: build-googletest.sh DEPS [JOBS]}")
jobs=${2:-$(nproc)}
root=$(cd "$(dirname "$0")/../.." && pwd)
prefix=$deps/googletest
version=$(dpkg-query -W -f='${Version}' googletest)
stamp=$prefix/vendrel-build.txt

if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "googletest $version" ] && \
   [ -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
  echo "build-googletest: googletest $version already installed in $prefix"
  exit 0
fi
echo "build-googletest: building googletest $version for i686-w64-mingw32"
work=$deps/work/googletest
rm -rf "$work" "$prefix"
cmake -S /usr/src/googletest -B "$work" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-w64-mingw32.cmake" \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=ON -DBUILD_SHARED_LIBS=OFF > "$deps/googletest-configure.log" 2>&1 \
  || { tail -30 "$deps/googletest-configure.log"; exit 1; }
cmake --build "$work" -j "$jobs" > "$deps/googletest-build.log" 2>&1 || { tail -30 "$deps/googletest-build.log"; exit 1; }
cmake --install "$work" > /dev/null
echo "googletest $version" > "$stamp"
echo "build-googletest: installed in $prefix"
