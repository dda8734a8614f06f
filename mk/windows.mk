# Cross-build for 32-bit Windows (Vendrel.dll) with Debian's MinGW-w64, and the runs
# under Wine. Included from the Makefile, which defines SUDO and JOBS.
#
#   make windows          Vendrel.dll in $(WINDOWS_BUILD)/lib
#   make windows-smoke    the export check and the host-like program under Wine
#   make windows-test     the GoogleTest suite cross-built and run under Wine
#   make windows-package  the zip for Windows hosts in $(WINDOWS_BUILD)/package, unpacked and
#                         linked against (lld-link and MinGW) and run under Wine
#
# Libraries that Debian does not ship for MinGW (libcurl) are built once from Debian's own
# source packages into $(WINDOWS_DEPS) and reused while their version stays the same.

WINDOWS_BUILD ?= build-windows
WINDOWS_DEPS ?= $(WINDOWS_BUILD)/deps
WINDOWS_TOOLCHAIN := $(CURDIR)/cmake/toolchain-i686-w64-mingw32.cmake
WINDOWS_CC := i686-w64-mingw32-gcc-posix
WINDOWS_OBJDUMP := i686-w64-mingw32-objdump
WINDOWS_DLL := $(WINDOWS_BUILD)/lib/Vendrel.dll
WINDOWS_SMOKE := $(WINDOWS_BUILD)/smoke
WINDOWS_CMAKE_ARGS := -DCMAKE_TOOLCHAIN_FILE=$(WINDOWS_TOOLCHAIN) \
  -DVENDREL_WINDOWS_DEPS=$(abspath $(WINDOWS_DEPS)) -DCMAKE_BUILD_TYPE=RelWithDebInfo
export WINEPREFIX ?= $(abspath $(WINDOWS_BUILD))/wine

.PHONY: windows windows-deps windows-smoke windows-test windows-package windows-clean

windows-deps:
	@SUDO="$(SUDO)" tools/windows/install-deps.sh
	@SUDO="$(SUDO)" tools/windows/build-curl.sh $(WINDOWS_DEPS) $(JOBS)

windows: windows-deps
	cmake -S . -B $(WINDOWS_BUILD)/lib $(WINDOWS_CMAKE_ARGS) -DVENDREL_TESTS=OFF -DVENDREL_TOOLS=OFF
	cmake --build $(WINDOWS_BUILD)/lib --target vendrel -j $(JOBS)
	@file $(WINDOWS_DLL)

# The host-like program is plain C and finds the library with LoadLibrary, as the host
# does; the tables it walks (exports, record layouts) are generated from the header. The
# HTTPS peer is a Linux program (testing/fake_server), built natively.
windows-smoke: deps windows
	@mkdir -p $(WINDOWS_BUILD)
	OBJDUMP=$(WINDOWS_OBJDUMP) tools/windows/check-exports.sh $(WINDOWS_DLL) include/vendrel.h
	OBJDUMP=$(WINDOWS_OBJDUMP) tools/check-hardening.sh \
	  --compile-commands $(WINDOWS_BUILD)/lib/compile_commands.json $(WINDOWS_DLL)
	@mkdir -p $(WINDOWS_SMOKE)
	tools/windows/gen-smoke-tables.sh include/vendrel.h $(WINDOWS_SMOKE)
	$(WINDOWS_CC) -std=c99 -O1 -Wall -Wextra -Wpedantic -Werror -Iinclude -I$(WINDOWS_SMOKE) \
	  tests/windows/host_smoke.c -o $(WINDOWS_SMOKE)/host_smoke.exe -static -lws2_32
	$(CC) -std=c99 -Wall -Wextra -Wpedantic -Werror -Iinclude -I$(WINDOWS_SMOKE) \
	  tests/windows/record_layout.c -o $(WINDOWS_SMOKE)/record_layout_linux
	cmake -S . -B $(WINDOWS_BUILD)/native -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVENDREL_TOOLS=OFF
	cmake --build $(WINDOWS_BUILD)/native --target smoke_server -j $(JOBS)
	cp $(WINDOWS_DLL) $(WINDOWS_SMOKE)/
	tools/windows/run-smoke.sh $(WINDOWS_SMOKE) $(WINDOWS_BUILD)/native/tests/smoke_server

# The suite: every test that builds for Windows, run by ctest through Wine, each program once.
windows-test: windows-deps
	@tools/windows/build-googletest.sh $(WINDOWS_DEPS) $(JOBS)
	@tools/windows/build-openssl.sh $(WINDOWS_DEPS) $(JOBS)
	cmake -S tests/windows -B $(WINDOWS_BUILD)/tests $(WINDOWS_CMAKE_ARGS)
	cmake --build $(WINDOWS_BUILD)/tests -j $(JOBS)
	cd $(WINDOWS_BUILD)/tests && ctest --output-on-failure -j $(JOBS)

# Vendrel.dll stripped with its debug file, Vendrel.def, Vendrel.lib (llvm-dlltool), the
# headers, README, CHANGELOG and LICENSE; then the zip is checked as a host developer uses it.
WINDOWS_PACKAGE_PACKAGES := llvm lld clang zip unzip
windows-package: windows
	@$(call install-missing,$(WINDOWS_PACKAGE_PACKAGES))
	tools/windows/make-package.sh $(WINDOWS_DLL) $(WINDOWS_BUILD)/package
	OBJDUMP=$(WINDOWS_OBJDUMP) tools/check-packages.sh zip $(WINDOWS_BUILD)/package/vendrel-*-win32.zip

# Keeps the cross-built libraries ($(WINDOWS_DEPS)).
windows-clean:
	rm -rf $(WINDOWS_BUILD)/lib $(WINDOWS_BUILD)/native $(WINDOWS_BUILD)/tests \
	  $(WINDOWS_SMOKE) $(WINDOWS_BUILD)/wine $(WINDOWS_BUILD)/package
