#!/usr/bin/env bash
# Unpacks the packages into a temporary folder, as a user gets them, and builds the
# examples' host program against what they hold.
#   tools/check-packages.sh deb PACKAGE.deb...   (make package)
#     dpkg -x every package into one root; the library and the programs pass the hardening
#     check and carry no RUNPATH; examples/example_host.c builds and runs through
#     pkg-config, and a CMake host through find_package(Vendrel 0.MINOR) (an older minor
#     version is refused); every manual page renders cleanly, and vendrel(1)'s EXIT STATUS
#     lists exactly the codes of `vendrel --help`.
#   tools/check-packages.sh zip PACKAGE.zip     (make windows-package)
#     unzip; for x86/ and x64/ each: the DLL is stripped and linked to its debug file,
#     exports the header's functions and passes the hardening check; a host without C
#     runtime links against Vendrel.lib with lld-link (MSVC's linker) and the example host
#     with MinGW; both run under Wine, in the Wine prefix of the architecture, when Wine is
#     there. examples/signin_host.c is built too and, when VENDREL_SIM names vendrel-sim,
#     run under Wine against it (tools/windows/run-signin-example.sh).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:?usage: check-packages.sh deb|zip PACKAGE...}
shift
[ $# -gt 0 ] || { echo "usage: check-packages.sh deb|zip PACKAGE..." >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
step() { echo "check-packages: $*"; }
die() { echo "check-packages: FAILED: $*" >&2; exit 1; }

check_deb() {
  local root=$work/root deb
  mkdir -p "$root"
  for deb in "$@"; do
    dpkg -x "$deb" "$root"
    step "unpacked $(basename "$deb")"
  done
  local lib bin libdir
  lib=$(find "$root/usr/lib" -name 'libvendrel.so.*.*.*' -type f | head -n 1)
  [ -n "$lib" ] || die "no libvendrel.so.X.Y.Z in the packages"
  libdir=$(dirname "$lib")
  bin=$root/usr/bin
  [ -f "$libdir/libvendrel.so" ] || [ -L "$libdir/libvendrel.so" ] || die "no libvendrel.so for the linker"
  "$source_dir/tools/check-hardening.sh" "$lib" "$bin/vendrel" "$bin/vendrel-sim" >"$work/hardening.txt" ||
    { cat "$work/hardening.txt"; die "hardening"; }
  if grep -q 'RUNPATH \[' "$work/hardening.txt"; then
    cat "$work/hardening.txt"
    die "a packaged binary has a RUNPATH (the library is in the system's path)"
  fi
  step "hardening: every check passed, no RUNPATH"

  local completion
  for completion in bash-completion/completions/vendrel zsh/vendor-completions/_vendrel \
                    fish/vendor_completions.d/vendrel.fish; do
    grep -q twitch "$root/usr/share/$completion" || die "no completion at /usr/share/$completion"
  done
  step "completions for bash, zsh and fish in the tools package"

  # The example host through pkg-config: the .pc file finds its prefix from its own place.
  local pc=$libdir/pkgconfig
  # shellcheck disable=SC2046  # pkg-config's flags are separate words
  cc -std=c99 -Wall -Werror "$source_dir/examples/example_host.c" -o "$work/example_host" \
    $(PKG_CONFIG_PATH=$pc pkg-config --cflags --libs vendrel)
  LD_LIBRARY_PATH=$libdir "$work/example_host" >"$work/example.txt" || die "example_host failed"
  grep -q 'HelloWorld returned' "$work/example.txt" || die "example_host printed no greeting"
  step "examples/example_host.c built through pkg-config and ran"

  # A CMake host: the version asked for is met by the same minor version only while the
  # major version is 0.
  local major minor
  major=$(sed -nE 's/^#define VENDREL_VERSION_MAJOR ([0-9]+).*/\1/p' "$root/usr/include/vendrel_version.h")
  minor=$(sed -nE 's/^#define VENDREL_VERSION_MINOR ([0-9]+).*/\1/p' "$root/usr/include/vendrel_version.h")
  mkdir -p "$work/cmake-host"
  cp "$source_dir/examples/example_host.c" "$work/cmake-host/"
  write_host() {  # write_host VERSION
    cat >"$work/cmake-host/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.18)
project(PackagedHost C)
find_package(Vendrel $1 REQUIRED)
add_executable(example_host example_host.c)
target_link_libraries(example_host PRIVATE Vendrel::vendrel)
EOF
  }
  write_host "$major.$minor"
  cmake -S "$work/cmake-host" -B "$work/cmake-host/build" -DCMAKE_PREFIX_PATH="$root/usr" >/dev/null
  cmake --build "$work/cmake-host/build" >/dev/null
  LD_LIBRARY_PATH=$libdir "$work/cmake-host/build/example_host" >/dev/null || die "the CMake host failed"
  step "find_package(Vendrel $major.$minor) found the packaged library; the host ran"
  if [ "$major" = 0 ] && [ "$minor" -gt 0 ]; then
    write_host "0.$((minor - 1))"
    if cmake -S "$work/cmake-host" -B "$work/cmake-host/old" -DCMAKE_PREFIX_PATH="$root/usr" \
         >/dev/null 2>&1; then
      die "find_package(Vendrel 0.$((minor - 1))) accepted version $major.$minor"
    fi
    step "find_package(Vendrel 0.$((minor - 1))) refused $major.$minor"
  fi

  # Manual pages: each renders without a warning; vendrel(1)'s EXIT STATUS has the codes
  # of the program's own table.
  local page warnings count=0
  while IFS= read -r page; do
    zcat "$page" | grep -q '^\.so ' && continue
    warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2>&1 >/dev/null || true)
    [ -z "$warnings" ] || die "$page does not render cleanly: $warnings"
    count=$((count + 1))
  done < <(find "$root/usr/share/man" -name '*.gz' | sort)
  [ -f "$root/usr/share/man/man1/vendrel.1.gz" ] || die "no vendrel.1"
  [ -f "$root/usr/share/man/man3/vendrel.3.gz" ] || die "no vendrel.3"
  step "$count manual pages render cleanly"
  local help_codes page_codes
  help_codes=$(LD_LIBRARY_PATH=$libdir "$bin/vendrel" --help |
               awk 'tolower($0) ~ /^exit (status|code)/ { on = 1; next } on && /^$/ { exit }
                    on && match($0, /^ +[0-9]+ /) { print $1 }')
  page_codes=$(MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$root/usr/share/man/man1/vendrel.1.gz" 2>/dev/null |
               awk '/^EXIT STATUS/ { on = 1; next } on && /^[A-Z]/ { exit }
                    on && match($0, /^ +[0-9]+ /) { print $1 }')
  [ -n "$help_codes" ] || die "no exit-status table in vendrel --help"
  [ "$help_codes" = "$page_codes" ] ||
    die "vendrel(1) EXIT STATUS lists [$(echo $page_codes)], vendrel --help [$(echo $help_codes)]"
  step "vendrel(1) EXIT STATUS lists the codes of vendrel --help: $(echo $help_codes)"
}

# check_zip_arch TOP ARCH: one architecture's folder of the unpacked zip.
check_zip_arch() {
  local top_dir=$1 dir file
  # shellcheck source=windows/arch.sh
  . "$source_dir/tools/windows/arch.sh" "$2"
  dir=$top_dir/$arch
  for file in Vendrel.dll Vendrel.dll.debug Vendrel.def Vendrel.lib; do
    [ -f "$dir/$file" ] || die "the zip lacks $arch/$file"
  done
  local objdump=$host-objdump
  if "$objdump" -h "$dir/Vendrel.dll" | grep -q ' \.debug_'; then die "$arch/Vendrel.dll still has debug sections"; fi
  "$objdump" -s -j .gnu_debuglink "$dir/Vendrel.dll" | grep -q 'Vendrel.dll.deb' ||
    die "$arch/Vendrel.dll has no .gnu_debuglink to Vendrel.dll.debug"
  step "$arch: Vendrel.dll stripped ($(stat -c %s "$dir/Vendrel.dll") bytes, debug file $(stat -c %s "$dir/Vendrel.dll.debug")), .gnu_debuglink names Vendrel.dll.debug"
  "$source_dir/tools/windows/check-exports.sh" "$arch" "$dir/Vendrel.dll" "$top_dir/include/vendrel.h" ||
    die "$arch/Vendrel.dll's exports"
  OBJDUMP=$objdump "$source_dir/tools/check-hardening.sh" "$dir/Vendrel.dll" >"$work/hardening-$arch.txt" ||
    { cat "$work/hardening-$arch.txt"; die "$arch: hardening"; }
  step "$arch: hardening: every check passed"

  # MSVC's linker stands in as lld-link: a host with no C runtime, compiled for the MSVC ABI.
  local msvc_target=i686-pc-windows-msvc machine=x86
  [ "$arch" = x64 ] && msvc_target=x86_64-pc-windows-msvc machine=x64
  clang --target=$msvc_target -ffreestanding -fno-stack-protector -O1 -Wall -Werror \
    -I"$top_dir/include" -c "$source_dir/tools/windows/package-host/tiny_host.c" -o "$work/tiny_host-$arch.obj"
  lld-link /nologo /machine:$machine /entry:mainCRTStartup /subsystem:console /nodefaultlib \
    "$work/tiny_host-$arch.obj" "$dir/Vendrel.lib" /out:"$dir/tiny_host.exe"
  step "$arch: lld-link /machine:$machine linked a host against Vendrel.lib"
  "$host-gcc-posix" -std=c99 -O1 -Wall -Werror -I"$top_dir/include" \
    "$top_dir/examples/example_host.c" "$dir/Vendrel.lib" -o "$dir/example_host.exe" -static
  step "$arch: examples/example_host.c built with MinGW against Vendrel.lib"
  "$host-gcc-posix" -std=c99 -O1 -Wall -Wextra -Werror -I"$top_dir/include" \
    "$top_dir/examples/signin_host.c" "$dir/Vendrel.lib" -o "$dir/signin_host.exe" -static
  step "$arch: examples/signin_host.c built with MinGW against Vendrel.lib"
  if command -v wine >/dev/null; then
    local wine_run=("$source_dir/tools/windows/wine-run.sh" --arch "$arch")
    (cd "$dir" && timeout 120 "${wine_run[@]}" tiny_host.exe) || die "$arch: tiny_host.exe failed under Wine ($?)"
    (cd "$dir" && timeout 120 "${wine_run[@]}" example_host.exe >"$work/example-$arch.txt") ||
      die "$arch: example_host.exe failed under Wine"
    grep -q 'HelloWorld returned' "$work/example-$arch.txt" || die "$arch: example_host.exe printed no greeting"
    step "$arch: both ran under Wine against the packaged Vendrel.dll"
    if [ -n "${VENDREL_SIM-}" ]; then
      "$source_dir/tools/windows/run-signin-example.sh" "$arch" "$dir" "$VENDREL_SIM" ||
        die "$arch: signin_host.exe against the simulator"
    else
      step "$arch: signin_host.exe built only: no simulator given (VENDREL_SIM)"
    fi
  fi
}

check_zip() {
  local zip=$1 top file
  unzip -q "$zip" -d "$work"
  top=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  for file in include/vendrel.h include/vendrel_version.h examples/example_host.c \
              examples/signin_host.c README.md CHANGELOG.md LICENSE; do
    [ -f "$top/$file" ] || die "$(basename "$zip") lacks $file"
  done
  step "unpacked $(basename "$zip") ($(stat -c %s "$zip") bytes): headers, examples, README, CHANGELOG, LICENSE"
  check_zip_arch "$top" x86
  check_zip_arch "$top" x64
}

case $kind in
  deb) check_deb "$@" ;;
  zip) check_zip "$1" ;;
  *) echo "check-packages: unknown kind $kind (deb or zip)" >&2; exit 2 ;;
esac
step "passed"
