# Cross-build for 32-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-i686).
#
#   cmake -S . -B build-windows/x86/lib -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake
#
# Everything else is shared with the other Windows architecture (VendrelMinGW.cmake).

set(VENDREL_MINGW_TRIPLE i686-w64-mingw32)
set(VENDREL_WINDOWS_ARCH x86)
set(CMAKE_SYSTEM_PROCESSOR x86)
include("${CMAKE_CURRENT_LIST_DIR}/VendrelMinGW.cmake")
