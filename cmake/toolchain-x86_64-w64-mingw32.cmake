# Cross-build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64).
#
#   cmake -S . -B build-windows/x64/lib -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake
#
# Everything else is shared with the other Windows architecture (VendrelMinGW.cmake).

set(VENDREL_MINGW_TRIPLE x86_64-w64-mingw32)
set(VENDREL_WINDOWS_ARCH x64)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include("${CMAKE_CURRENT_LIST_DIR}/VendrelMinGW.cmake")
