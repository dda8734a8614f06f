# Cross-build for Windows (Vendrel.dll) with Debian's MinGW-w64, 32-bit (x86) and 64-bit
# (x64), and the runs under Wine. Included from the Makefile, which defines SUDO and JOBS.
#
#   make windows          Vendrel.dll of each architecture in $(WINDOWS_BUILD)/ARCH/lib
#   make windows-smoke    the export and hardening checks and the host-like program under
#                         Wine, for each architecture
#   make windows-test     the GoogleTest suite cross-built and run under Wine, for each
#   make windows-package  the zip for Windows hosts (x86/ and x64/) in $(WINDOWS_BUILD)/package,
#                         unpacked and linked against (lld-link and MinGW) and run under Wine
#
# Each of the first three also exists for one architecture alone: windows-x64,
# windows-smoke-x86, windows-test-x64 and so on. WINDOWS_ARCHS narrows the plain targets
# (make windows-test WINDOWS_ARCHS=x64).
#
# Libraries that Debian does not ship for MinGW (libcurl) are built once per architecture
# from Debian's own source packages into $(WINDOWS_DEPS)/ARCH and reused while their
# version stays the same.

WINDOWS_BUILD ?= build-windows
WINDOWS_DEPS ?= $(WINDOWS_BUILD)/deps
WINDOWS_ARCHS ?= x86 x64
WINDOWS_NATIVE := $(WINDOWS_BUILD)/native
# Where tools/windows/wine-run.sh keeps its Wine prefixes (wine/ for x86, wine64/ for x64).
export VENDREL_WINDOWS_BUILD := $(abspath $(WINDOWS_BUILD))

windows_triple_x86 := i686-w64-mingw32
windows_triple_x64 := x86_64-w64-mingw32

.PHONY: windows windows-deps windows-smoke windows-test windows-package windows-clean

windows: $(addprefix windows-,$(WINDOWS_ARCHS))
windows-deps: $(addprefix windows-deps-,$(WINDOWS_ARCHS))
windows-smoke: $(addprefix windows-smoke-,$(WINDOWS_ARCHS))
windows-test: $(addprefix windows-test-,$(WINDOWS_ARCHS))

windows-install-deps:
	@SUDO="$(SUDO)" APT_LOCK_WAIT="$(APT_LOCK_WAIT)" tools/windows/install-deps.sh

# The native HTTPS peer of the smoke runs, one Linux build for both architectures.
windows-smoke-server: deps
	cmake -S . -B $(WINDOWS_NATIVE) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVENDREL_TOOLS=OFF
	cmake --build $(WINDOWS_NATIVE) --target smoke_server -j $(JOBS)

.PHONY: windows-install-deps windows-smoke-server

# $(call windows-arch-rules,ARCH): the targets of one architecture.
define windows-arch-rules
WINDOWS_DLL_$(1) := $(WINDOWS_BUILD)/$(1)/lib/Vendrel.dll
windows_cmake_args_$(1) := -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-$(windows_triple_$(1)).cmake \
  -DVENDREL_WINDOWS_DEPS=$(abspath $(WINDOWS_DEPS))/$(1) -DCMAKE_BUILD_TYPE=RelWithDebInfo
windows_smoke_$(1) := $(WINDOWS_BUILD)/$(1)/smoke

.PHONY: windows-deps-$(1) windows-$(1) windows-smoke-$(1) windows-test-$(1)

windows-deps-$(1): windows-install-deps
	@SUDO="$(SUDO)" tools/windows/build-curl.sh $(1) $(WINDOWS_DEPS) $(JOBS)

windows-$(1): windows-deps-$(1)
	cmake -S . -B $(WINDOWS_BUILD)/$(1)/lib $$(windows_cmake_args_$(1)) -DVENDREL_TESTS=OFF -DVENDREL_TOOLS=OFF
	cmake --build $(WINDOWS_BUILD)/$(1)/lib --target vendrel -j $(JOBS)
	@file $$(WINDOWS_DLL_$(1))

# The host-like program is plain C and finds the library with LoadLibrary, as the host
# does; the tables it walks (exports, record layouts) are generated from the header. The
# HTTPS peer is a Linux program (testing/fake_server), built natively.
windows-smoke-$(1): windows-$(1) windows-smoke-server
	tools/windows/check-exports.sh $(1) $$(WINDOWS_DLL_$(1)) include/vendrel.h
	OBJDUMP=$(windows_triple_$(1))-objdump tools/check-hardening.sh \
	  --compile-commands $(WINDOWS_BUILD)/$(1)/lib/compile_commands.json $$(WINDOWS_DLL_$(1))
	@mkdir -p $$(windows_smoke_$(1))
	tools/windows/gen-smoke-tables.sh include/vendrel.h $$(windows_smoke_$(1))
	$(windows_triple_$(1))-gcc-posix -std=c99 -O1 -Wall -Wextra -Wpedantic -Werror -Iinclude \
	  -I$$(windows_smoke_$(1)) tests/windows/host_smoke.c -o $$(windows_smoke_$(1))/host_smoke.exe -static -lws2_32
	$(CC) -std=c99 -Wall -Wextra -Wpedantic -Werror -Iinclude -I$$(windows_smoke_$(1)) \
	  tests/windows/record_layout.c -o $$(windows_smoke_$(1))/record_layout_linux
	cp $$(WINDOWS_DLL_$(1)) $$(windows_smoke_$(1))/
	tools/windows/run-smoke.sh $(1) $$(windows_smoke_$(1)) $(WINDOWS_NATIVE)/tests/smoke_server

# The suite: every test that builds for Windows, run by ctest through Wine, each program once.
windows-test-$(1): windows-deps-$(1)
	@tools/windows/build-googletest.sh $(1) $(WINDOWS_DEPS) $(JOBS)
	@tools/windows/build-openssl.sh $(1) $(WINDOWS_DEPS) $(JOBS)
	cmake -S tests/windows -B $(WINDOWS_BUILD)/$(1)/tests $$(windows_cmake_args_$(1))
	cmake --build $(WINDOWS_BUILD)/$(1)/tests -j $(JOBS)
	cd $(WINDOWS_BUILD)/$(1)/tests && ctest --output-on-failure -j $(JOBS)
endef
$(foreach a,x86 x64,$(eval $(call windows-arch-rules,$(a))))

# One zip with x86/ and x64/ (each: Vendrel.dll stripped with its debug file, Vendrel.def,
# Vendrel.lib from llvm-dlltool), the headers, the Windows README, CHANGELOG and LICENSE;
# then the zip is checked as a host developer uses it, for both architectures, the sign-in
# example included, run under Wine against the simulator of the native build.
WINDOWS_PACKAGE_PACKAGES := llvm lld clang zip unzip
windows-package: windows-x86 windows-x64 build
	@$(call install-missing,$(WINDOWS_PACKAGE_PACKAGES))
	tools/windows/make-package.sh $(WINDOWS_BUILD)/package $(WINDOWS_DLL_x86) $(WINDOWS_DLL_x64)
	VENDREL_SIM=$(BUILD)/tools/sim/vendrel-sim \
	  tools/check-packages.sh zip $(WINDOWS_BUILD)/package/vendrel-*-windows.zip

# Keeps the cross-built libraries ($(WINDOWS_DEPS)).
windows-clean:
	rm -rf $(foreach a,x86 x64,$(WINDOWS_BUILD)/$(a)) $(WINDOWS_NATIVE) \
	  $(WINDOWS_BUILD)/wine $(WINDOWS_BUILD)/wine64 $(WINDOWS_BUILD)/package
