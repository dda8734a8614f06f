# The one place that lists the system packages Vendrel needs on Debian 12.
# `make demo` and `make test` install what is missing, build and run.

# The sanitizer builds use gcc, whose runtimes come with build-essential; only the fuzz
# targets need clang and its libFuzzer runtime, so only `make fuzz` installs them.
PACKAGES := build-essential cmake pkg-config libcurl4-openssl-dev libssl-dev \
            libgtest-dev libgmock-dev nlohmann-json3-dev
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan

BENCH_PACKAGES := libbenchmark-dev rapidjson-dev nlohmann-json3-dev libsimdjson-dev libpugixml-dev \
                  libtinyxml2-dev libexpat1-dev libssl-dev
FUZZ_PACKAGES := clang libclang-rt-14-dev
MEMCHECK_PACKAGES := valgrind
ABI_PACKAGES := abigail-tools
DOC_PACKAGES := doxygen help2man man-db

FUZZ_SECONDS ?= 60

.PHONY: all deps build test docs abi-check abi-dump asan tsan memcheck alloc-sweep demo bench fuzz fuzz-smoke \
        fuzz-short check-hardening install package clean

all: build

# $(call install-missing,<packages>): apt-get installs those of the packages not yet installed,
# waiting up to APT_LOCK_WAIT seconds while another package manager holds the lock (as on a
# fresh machine running its first upgrades), and saying so.
APT_LOCK_WAIT ?= 600
install-missing = missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  SUDO="$(SUDO)" APT_LOCK_WAIT=$(APT_LOCK_WAIT) tools/apt-get.sh update -qq && \
	  DEBIAN_FRONTEND=noninteractive SUDO="$(SUDO)" APT_LOCK_WAIT=$(APT_LOCK_WAIT) \
	    tools/apt-get.sh install -y -qq $$missing; \
	fi

deps:
	@$(call install-missing,$(PACKAGES))

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVENDREL_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# The suite under ThreadSanitizer (build-tsan/).
tsan: deps
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DVENDREL_SANITIZE_THREAD=ON
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# The reference documentation (HTML from the header) and the man pages, in $(BUILD)/docs/,
# where `make install` takes them from.
docs: build
	@$(call install-missing,$(DOC_PACKAGES))
	tools/make-docs.sh $(BUILD)/docs $(BUILD)

# The exported functions and their records against the dump kept in abi/ (abi-dump writes
# it anew after an intended change).
abi-check: build
	@$(call install-missing,$(ABI_PACKAGES))
	tools/abi-check.sh $(BUILD)

abi-dump: build
	@$(call install-missing,$(ABI_PACKAGES))
	tools/abi-check.sh $(BUILD) --update

# Every test binary under valgrind's memcheck (build-memcheck/); any error fails.
memcheck: deps
	@$(call install-missing,$(MEMCHECK_PACKAGES))
	cmake -S . -B build-memcheck -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build-memcheck -j $(JOBS)
	tools/memcheck.sh build-memcheck

# The demo road: the command line against the built-in simulator, every service in turn.
demo: build
	tools/demo/run-demo.sh $(BUILD)

# Benchmarks against peer libraries (Release build in build-bench/).
bench: deps
	@$(call install-missing,$(BENCH_PACKAGES))
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVENDREL_BENCH=ON -DVENDREL_TESTS=OFF -DVENDREL_TOOLS=ON
	cmake --build build-bench -j $(JOBS)
	for b in build-bench/bench/bench_*; do $$b; done
	@# The YouTube roads' requests and quota units against their goals (the simulator's ledger).
	build-bench/bench/youtube_roads
	@# Instructions per keep-alive call, ours against a reused raw handle (needs valgrind).
	if command -v valgrind >/dev/null; then bench/instructions.sh build-bench; fi
	@# The SHA-1 goal is set against OpenSSL's generic code: mask the SHA extensions.
	OPENSSL_ia32cap=":~0x20000000" build-bench/bench/bench_sha1

# Every export with each of its allocations failing in turn (stride 1), under ASan + LSan,
# without a proxy and again through one (CONNECT for HTTPS, absolute URLs for plain HTTP);
# the suite itself runs the same sweep with a stride of 4.
alloc-sweep: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVENDREL_SANITIZE=ON
	cmake --build $(ASAN_BUILD) --target test_alloc_sweep -j $(JOBS)
	cd $(ASAN_BUILD) && VENDREL_ALLOC_STRIDE=1 ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest -L alloc_sweep --output-on-failure -j $(JOBS)
	cd $(ASAN_BUILD) && VENDREL_ALLOC_STRIDE=1 VENDREL_ALLOC_PROXY=1 ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest -L alloc_sweep --output-on-failure -j $(JOBS)

# Every fuzz target over its committed seeds only: the short form that CI runs.
fuzz-smoke: deps
	@$(call install-missing,$(FUZZ_PACKAGES))
	tools/fuzz-smoke.sh build-fuzz $(JOBS)

# Every fuzz target for FUZZ_SECONDS beyond its seeds, each growing a scratch corpus in
# build-fuzz/corpus/; every target runs even after another's finding (build-fuzz/findings/).
fuzz: deps
	@$(call install-missing,$(FUZZ_PACKAGES))
	tools/fuzz-run.sh $(FUZZ_SECONDS) build-fuzz $(JOBS)

# The same for 20 s a target, which CI runs: long enough that a reference check gone stale
# shows, where the seeds alone (fuzz-smoke) pass.
fuzz-short: deps
	@$(call install-missing,$(FUZZ_PACKAGES))
	tools/fuzz-run.sh 20 build-fuzz $(JOBS)

# The hardening flags read back from the library and the two programs (also the ctest
# `hardening`); the DLL's are checked by windows-smoke.
check-hardening: build
	tools/check-hardening.sh --compile-commands $(BUILD)/compile_commands.json \
	  $(BUILD)/libvendrel.so $(BUILD)/tools/cli/vendrel $(BUILD)/tools/sim/vendrel-sim

# The build, with the manual pages and the HTML reference that `make docs` made, installed
# under PREFIX (default /usr/local), below DESTDIR when that is given (a staging folder, as
# packagers use): `make install PREFIX=$$HOME/.local` or `make install DESTDIR=/tmp/stage`.
PREFIX ?= /usr/local
install: docs
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian packages (libvendrel0.3, libvendrel-dev, vendrel) in build-package/packages/,
# checked by lintian (no error) and by unpacking each and building the example host against
# it (tools/check-packages.sh).
PACKAGE_PACKAGES := lintian dpkg-dev
package: deps
	@$(call install-missing,$(DOC_PACKAGES) $(PACKAGE_PACKAGES))
	cmake -S . -B build-package -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
	  -DVENDREL_DEBIAN_PACKAGE=ON -DVENDREL_INSTALL_RUNPATH=OFF -DVENDREL_TESTS=OFF
	cmake --build build-package -j $(JOBS)
	LD_LIBRARY_PATH=$(CURDIR)/build-package tools/make-docs.sh build-package/docs build-package
	rm -rf build-package/packages
	cd build-package && cpack -G DEB
	lintian --fail-on error build-package/packages/*.deb
	tools/check-packages.sh deb build-package/packages/*.deb

# Every build folder the targets make, the Windows one with its cross-built libraries
# (`make windows-clean` keeps those).
clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-tsan build-memcheck build-bench build-fuzz build-docs build-package \
	  $(WINDOWS_BUILD)

# Cross-build for 32-bit Windows and the Wine smoke road.
-include mk/windows.mk
