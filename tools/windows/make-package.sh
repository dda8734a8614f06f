#!/usr/bin/env bash
# The zip for Windows hosts, from the built Vendrel.dll of both architectures:
#   x86/ and x64/, each with
#     Vendrel.dll        stripped; its debug information in Vendrel.dll.debug beside it,
#                        which the DLL names in its .gnu_debuglink section (gdb and
#                        WinDbg-with-DWARF tools find it there)
#     Vendrel.def        the export list, made from the header
#     Vendrel.lib        the import library for MSVC's linker (llvm-dlltool)
#   include/           vendrel.h and vendrel_version.h (one header for both)
#   examples/          example_host.c and signin_host.c, hosts to start from
#   README.md          for Windows developers (tools/windows/package-readme.md)
#   CHANGELOG.md LICENSE
#   tools/windows/make-package.sh OUT_FOLDER X86_DLL X64_DLL
# Prints the zip's path. Needs the MinGW binutils of both architectures, llvm-dlltool
# (Debian: llvm) and zip.
set -euo pipefail
usage="usage: make-package.sh OUT_FOLDER X86_DLL X64_DLL"
out=${1:?$usage}
x86_dll=${2:?$usage}
x64_dll=${3:?$usage}
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
version=$(sed -nE 's/^#define VENDREL_VERSION_STRING "([^"]+)".*/\1/p' "$source_dir/include/vendrel_version.h")
[ -n "$version" ] || { echo "make-package: no VENDREL_VERSION_STRING in include/vendrel_version.h" >&2; exit 1; }
for tool in llvm-dlltool zip; do
  command -v "$tool" >/dev/null || { echo "make-package: $tool is missing" >&2; exit 1; }
done

name=vendrel-$version-windows
stage=$out/$name
rm -rf "$stage" "$out/$name.zip"
mkdir -p "$stage/include"

# stage_arch ARCH DLL: the DLL, its debug file, .def and .lib in ARCH/.
stage_arch() {
  local dll=$2 dir
  # shellcheck source=arch.sh
  . "$here/arch.sh" "$1"
  for tool in "$host-objcopy" "$host-strip"; do
    command -v "$tool" >/dev/null || { echo "make-package: $tool is missing" >&2; exit 1; }
  done
  dir=$stage/$arch
  mkdir -p "$dir"
  # The debug information first, then the DLL without it, then the link between the two
  # (the link records the debug file's CRC, so it is added last).
  "$host-objcopy" --only-keep-debug "$dll" "$dir/Vendrel.dll.debug"
  "$host-strip" --strip-all -o "$dir/Vendrel.dll" "$dll"
  (cd "$dir" && "$host-objcopy" --add-gnu-debuglink=Vendrel.dll.debug Vendrel.dll)
  {
    echo "LIBRARY Vendrel.dll"
    echo "EXPORTS"
    "$here/header-exports.sh" "$source_dir/include/vendrel.h" | sed 's/^/    /'
  } >"$dir/Vendrel.def"
  # The names are undecorated in both DLLs. MSVC's 32-bit callers refer to a cdecl function
  # with a leading underscore, which the x86 import library maps back; x64 names have none.
  llvm-dlltool -m "$dlltool_arch" -d "$dir/Vendrel.def" -D Vendrel.dll -l "$dir/Vendrel.lib"
}
stage_arch x86 "$x86_dll"
stage_arch x64 "$x64_dll"

cp "$source_dir/include/vendrel.h" "$source_dir/include/vendrel_version.h" "$stage/include/"
mkdir -p "$stage/examples"
cp "$source_dir/examples/example_host.c" "$source_dir/examples/signin_host.c" "$stage/examples/"
cp "$here/package-readme.md" "$stage/README.md"
cp "$source_dir/CHANGELOG.md" "$source_dir/LICENSE" "$stage/"
(cd "$out" && zip -qr -X "$name.zip" "$name")
echo "$out/$name.zip"
