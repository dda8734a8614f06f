# Hardened binaries by default, with the flags Debian's dpkg-buildflags gives for
# hardening=+all. tools/check-hardening.sh reads the built files back and fails when one of
# these did not arrive.
#
# Linux (the library, the command line, the simulator, and everything else built here):
#   -fstack-protector-strong -fstack-clash-protection -fcf-protection (x86 only)
#   -D_FORTIFY_SOURCE=2 in optimized builds (glibc's checks need the optimizer; the
#     sanitizer and fuzz builds go without: ASan replaces the same functions)
#   -Wformat -Werror=format-security
#   -Wl,-z,relro,-z,now: the relocations read-only after start-up, every symbol bound then
#   -Wl,-z,noexecstack, and position-independent executables
# Windows (Vendrel.dll), both architectures:
#   -fstack-protector-strong and -D_FORTIFY_SOURCE=2, whose checks live in libssp: it is
#     linked statically so that the DLL imports nothing but Windows' own DLLs;
#   --dynamicbase and --nxcompat (ASLR and DEP), GNU ld's defaults, stated all the same.
# 32-bit (GCC with DWARF exceptions):
#   --no-seh: the DLL has no SEH handler at all (this toolchain unwinds with DWARF tables and
#     GNU ld writes no SafeSEH table), which the flag states to the loader.
# 64-bit (GCC with SEH exceptions):
#   --high-entropy-va: ASLR over the whole 64-bit address space. There is no SafeSEH on
#     x64: exception handling is table-based (.pdata/.xdata), and the C++ runtime's handlers
#     are in those tables, so the DLL does use SEH and must not claim NO_SEH.
option(VENDREL_HARDEN "Build with the stack protector, fortify, full RELRO and immediate binding" ON)

if(NOT VENDREL_HARDEN OR MSVC)
  return()
endif()

# _FORTIFY_SOURCE is defined anew: a compiler that predefines it at another level (as
# Ubuntu's does) would otherwise warn about the redefinition.
set(_vendrel_fortify -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
set(_vendrel_fortify_ok TRUE)
if(VENDREL_SANITIZE OR VENDREL_SANITIZE_THREAD OR VENDREL_FUZZ)
  set(_vendrel_fortify_ok FALSE)
endif()

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
if(_vendrel_fortify_ok)
  # Debug builds run at -O0, where glibc's fortify checks do nothing and warn.
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:${_vendrel_fortify}>")
endif()

if(WIN32)
  # libssp after every other library, statically: the stack protector's and fortify's
  # helpers end up inside the DLL instead of in an import of libssp-0.dll.
  foreach(_lang C CXX)
    string(APPEND CMAKE_${_lang}_STANDARD_LIBRARIES " -Wl,-Bstatic -lssp")
  endforeach()
  add_link_options(LINKER:--dynamicbase LINKER:--nxcompat)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    add_link_options(LINKER:--high-entropy-va)
  else()
    add_link_options(LINKER:--no-seh)
  endif()
  return()
endif()

include(CheckCCompilerFlag)
check_c_compiler_flag(-fstack-clash-protection VENDREL_HAVE_STACK_CLASH_PROTECTION)
if(VENDREL_HAVE_STACK_CLASH_PROTECTION)
  add_compile_options(-fstack-clash-protection)
endif()
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
  check_c_compiler_flag(-fcf-protection VENDREL_HAVE_CF_PROTECTION)
  if(VENDREL_HAVE_CF_PROTECTION)
    add_compile_options(-fcf-protection)
  endif()
endif()

add_link_options(LINKER:-z,relro LINKER:-z,now LINKER:-z,noexecstack)

# Executables are position independent (the compiler's default on Debian, asked for here
# so that it holds everywhere).
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
