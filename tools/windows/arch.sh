# The facts of one Windows architecture, for the scripts of tools/windows (sourced):
#   . tools/windows/arch.sh x86|x64
# sets
#   arch          x86 or x64 (the name of its folders: build-windows/x64, the zip's x64/)
#   host          the MinGW-w64 triple (i686-w64-mingw32, x86_64-w64-mingw32)
#   pe_format     what objdump -f calls its images (pei-i386, pei-x86-64)
#   dlltool_arch  llvm-dlltool's -m machine (i386, i386:x86-64)
#   openssl_target OpenSSL's Configure target (mingw, mingw64)
#   wine_arch     WINEARCH of its Wine prefix (win32, win64)
case "${1-}" in
  x86)
    arch=x86 host=i686-w64-mingw32 pe_format=pei-i386 dlltool_arch=i386
    openssl_target=mingw wine_arch=win32 ;;
  x64)
    arch=x64 host=x86_64-w64-mingw32 pe_format=pei-x86-64 dlltool_arch=i386:x86-64
    openssl_target=mingw64 wine_arch=win64 ;;
  *)
    echo "arch.sh: unknown Windows architecture '${1-}' (x86 or x64)" >&2
    # shellcheck disable=SC2317  # sourced: return where possible, else exit
    return 2 2>/dev/null || exit 2 ;;
esac
# shellcheck disable=SC2034  # read by the scripts that source this file
toolchain_file=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/cmake/toolchain-$host.cmake
