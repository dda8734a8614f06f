#!/usr/bin/env bash
# The zip for Windows hosts, from a built Vendrel.dll:
#   Vendrel.dll        stripped; its debug information in Vendrel.dll.debug beside it, which
#                      the DLL names in its .gnu_debuglink section (gdb and WinDbg-with-DWARF
#                      tools find it there)
#   Vendrel.def        the export list, made from the header
#   Vendrel.lib        the import library for MSVC's linker (llvm-dlltool)
#   include/           vendrel.h and vendrel_version.h
#   README.md CHANGELOG.md LICENSE
#   tools/windows/make-package.sh DLL OUT_FOLDER
# Prints the zip's path. Needs the MinGW binutils and llvm-dlltool (Debian: llvm).
set -euo pipefail
dll=${1:?usage: make-package.sh DLL OUT_FOLDER}
out=${2:?usage: make-package.sh DLL OUT_FOLDER}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
triple=i686-w64-mingw32
version=$(sed -nE 's/^#define VENDREL_VERSION_STRING "([^"]+)".*/\1/p' "$source_dir/include/vendrel_version.h")
[ -n "$version" ] || { echo "make-package: no VENDREL_VERSION_STRING in include/vendrel_version.h" >&2; exit 1; }
for tool in "$triple-objcopy" "$triple-strip" llvm-dlltool zip; do
  command -v "$tool" >/dev/null || { echo "make-package: $tool is missing" >&2; exit 1; }
done

name=vendrel-$version-win32
stage=$out/$name
rm -rf "$stage" "$out/$name.zip"
mkdir -p "$stage/include"

# The debug information first, then the DLL without it, then the link between the two (the
# link records the debug file's CRC, so it is added last).
"$triple-objcopy" --only-keep-debug "$dll" "$stage/Vendrel.dll.debug"
"$triple-strip" --strip-all -o "$stage/Vendrel.dll" "$dll"
(cd "$stage" && "$triple-objcopy" --add-gnu-debuglink=Vendrel.dll.debug Vendrel.dll)

{
  echo "LIBRARY Vendrel.dll"
  echo "EXPORTS"
  "$source_dir/tools/windows/header-exports.sh" "$source_dir/include/vendrel.h" | sed 's/^/    /'
} >"$stage/Vendrel.def"
# cdecl names are undecorated in the DLL; MSVC's callers refer to them with the leading
# underscore of 32-bit C names, which the import library maps back.
llvm-dlltool -m i386 -d "$stage/Vendrel.def" -D Vendrel.dll -l "$stage/Vendrel.lib"

cp "$source_dir/include/vendrel.h" "$source_dir/include/vendrel_version.h" "$stage/include/"
cp "$source_dir/README.md" "$source_dir/CHANGELOG.md" "$source_dir/LICENSE" "$stage/"
(cd "$out" && zip -qr -X "$name.zip" "$name")
echo "$out/$name.zip"
