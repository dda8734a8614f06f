# What the two MinGW-w64 toolchain files share (toolchain-i686-w64-mingw32.cmake for
# 32-bit Windows, toolchain-x86_64-w64-mingw32.cmake for 64-bit), which set
# VENDREL_MINGW_TRIPLE, VENDREL_WINDOWS_ARCH (x86 or x64) and CMAKE_SYSTEM_PROCESSOR, then
# include this file.
#
# The posix flavour of the compiler is used: it has std::thread and std::mutex, which the
# win32 flavour of GCC 12 lacks. Its runtime (libgcc, libstdc++, winpthread) is linked
# statically so that Vendrel.dll and the test programs need only Windows' own DLLs.
#
# VENDREL_WINDOWS_DEPS may name a folder of libraries cross-built for that architecture
# (curl/, googletest/, openssl/ below it); they are searched like the compiler's own sysroot.

set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER   ${VENDREL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VENDREL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${VENDREL_MINGW_TRIPLE}-windres)
set(CMAKE_AR           /usr/bin/${VENDREL_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB       /usr/bin/${VENDREL_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

# try_compile projects get the same folder of dependencies.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VENDREL_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${VENDREL_MINGW_TRIPLE})
if(VENDREL_WINDOWS_DEPS)
  foreach(dep curl googletest openssl)
    if(IS_DIRECTORY "${VENDREL_WINDOWS_DEPS}/${dep}")
      list(APPEND CMAKE_FIND_ROOT_PATH "${VENDREL_WINDOWS_DEPS}/${dep}")
    endif()
  endforeach()
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must not hand the Linux libraries to a Windows build.
set(ENV{PKG_CONFIG_LIBDIR} "")
set(ENV{PKG_CONFIG_PATH} "")
if(VENDREL_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} "${VENDREL_WINDOWS_DEPS}/curl/lib/pkgconfig")
endif()

# The static libcurl of DEPS/curl (built by tools/windows/build-curl.sh) stands in for
# find_package(CURL): its headers must see CURL_STATICLIB, and every link needs the system
# libraries that its pkg-config file names (Schannel, Winsock, the crypto API).
if(VENDREL_WINDOWS_DEPS AND EXISTS "${VENDREL_WINDOWS_DEPS}/curl/lib/libcurl.a")
  set(CURL_NO_CURL_CMAKE ON CACHE BOOL "Use the FindCURL module, not a curl CMake package")
  set(CURL_INCLUDE_DIR "${VENDREL_WINDOWS_DEPS}/curl/include" CACHE PATH "libcurl headers")
  set(CURL_LIBRARY "${VENDREL_WINDOWS_DEPS}/curl/lib/libcurl.a" CACHE FILEPATH "static libcurl")
  string(APPEND CMAKE_C_FLAGS_INIT " -DCURL_STATICLIB")
  string(APPEND CMAKE_CXX_FLAGS_INIT " -DCURL_STATICLIB")
  file(STRINGS "${VENDREL_WINDOWS_DEPS}/curl/lib/pkgconfig/libcurl.pc" _vendrel_curl_private
       REGEX "^Libs.private:")
  string(REGEX REPLACE "^Libs.private: *" "" _vendrel_curl_private "${_vendrel_curl_private}")
  # The platform's own default list, then curl's.
  set(_vendrel_std_libs "-lkernel32 -luser32 -lgdi32 -lwinspool -lshell32 -lole32 -loleaut32 -luuid -lcomdlg32 -ladvapi32 ${_vendrel_curl_private}")
  set(CMAKE_C_STANDARD_LIBRARIES "${_vendrel_std_libs}" CACHE STRING "Libraries linked into every C program")
  set(CMAKE_CXX_STANDARD_LIBRARIES "${_vendrel_std_libs}" CACHE STRING "Libraries linked into every C++ program")
endif()
if(VENDREL_WINDOWS_DEPS AND EXISTS "${VENDREL_WINDOWS_DEPS}/googletest/lib/cmake/GTest")
  set(GTest_DIR "${VENDREL_WINDOWS_DEPS}/googletest/lib/cmake/GTest" CACHE PATH "")
endif()
if(VENDREL_WINDOWS_DEPS AND EXISTS "${VENDREL_WINDOWS_DEPS}/openssl/include/openssl/ssl.h")
  set(OPENSSL_ROOT_DIR "${VENDREL_WINDOWS_DEPS}/openssl" CACHE PATH "")
  set(OPENSSL_USE_STATIC_LIBS ON CACHE BOOL "")
endif()

# Static runtime: no libgcc_s_dw2-1.dll, libstdc++-6.dll or libwinpthread-1.dll to ship.
set(_vendrel_static_runtime "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT    "${_vendrel_static_runtime}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_vendrel_static_runtime}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_vendrel_static_runtime}")

# Windows programs built here run under Wine (ctest, gtest_discover_tests, try_run), in the
# Wine prefix of their architecture.
get_filename_component(_vendrel_wine_run "${CMAKE_CURRENT_LIST_DIR}/../tools/windows/wine-run.sh" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_vendrel_wine_run};--arch;${VENDREL_WINDOWS_ARCH}")
