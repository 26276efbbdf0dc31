# SPDX-License-Identifier: MIT
# The two set-up-free commands: `make demo` and `make test`. Each installs what is missing
# (scripts/setup, as root on Debian 12) and builds first.
JOBS ?= $(shell nproc)
# windows-x64: the same Windows programs built for 64-bit Windows, run under 64-bit Wine.
# native-sanitize: the native tests again under AddressSanitizer and UBSan, plus a short run of
# each fuzz target.
PRESETS := native windows-x86 windows-x64 native-sanitize
FUZZ_SECONDS ?= 60
BENCH_ROWS := build/bench-rows
DIST := build/dist

.PHONY: all setup build test demo fuzz bench dist test-dist $(addprefix build-,$(PRESETS)) \
  $(addprefix test-,$(PRESETS))

all: build

setup:
	@scripts/setup

build: $(addprefix build-,$(PRESETS))

$(addprefix build-,$(PRESETS)): build-%: setup
	cmake --preset $* >/dev/null
	cmake --build --preset $* -j $(JOBS)

test: $(addprefix test-,$(PRESETS)) test-dist

$(addprefix test-,$(PRESETS)): test-%: build-%
	ctest --preset $* -j $(JOBS)

# The host developer's kit: both Windows builds in one zip, $(DIST)/QuorlinPCIRC-<version>-sdk.zip,
# with import libraries for MSVC and mingw-w64 and a CMake package. And the users' Windows
# Installer packages, $(DIST)/QuorlinPCIRC-<package version>-x86.msi and -x64.msi; with
# PACKAGE_VERSION=x.y.z, of that version, for this run only.
dist: build-windows-x86 build-windows-x64
	cmake -S dist/package -B $(DIST) $(if $(PACKAGE_VERSION),-DQUORLIN_PACKAGE_VERSION=$(PACKAGE_VERSION)) >/dev/null
	cmake --build $(DIST) --target package msi
	@cmake --build $(DIST) --target listing 2>&1 | grep ' KiB  '

# The kit unpacked and used as a host developer would, for each architecture: MSVC-ABI hosts are
# built with clang and lld-link. The Windows Installer packages installed, upgraded and removed
# with Wine's msiexec.
test-dist: dist
	ctest --test-dir $(DIST) -j $(JOBS) --output-on-failure

demo: build-windows-x86
	@echo "rcmon: five keys from rcmon/demo.rcsim (Power, 1, Channel up, Volume down, Mute):"
	@scripts/rcmon --script rcmon/demo.rcsim --count 5 --timeout 60

# Each fuzz target for FUZZ_SECONDS, all at once; what they find stays in build/native-sanitize.
fuzz: build-native-sanitize
	tests/fuzz/run-fuzzers build/native-sanitize $(FUZZ_SECONDS)

# One table from every measurement program's rows (bench/bench_rows.h); fails on a missed goal.
# path_bench measures the library under Wine, in the e2e prefix with the filters registered;
# binary_sizes the 32-bit binaries as the kit ships them, stripped; lirc_bench rckeys' LIRC server.
bench: build-native build-windows-x86
	@rm -rf $(BENCH_ROWS) && mkdir -p $(BENCH_ROWS)
	build/native/bench/decoder_bench --rows=$(BENCH_ROWS)/decoder-native.tsv
	scripts/run-in-e2e-prefix build/windows-x86 path_bench.exe --rows=$(CURDIR)/$(BENCH_ROWS)/path-wine.tsv
	bench/binary_sizes build/windows-x86 $(BENCH_ROWS)/sizes-x86.tsv
	scripts/run-in-e2e-prefix build/windows-x86 lirc_bench.exe --rows=$(CURDIR)/$(BENCH_ROWS)/lirc-wine.tsv
	@bench/table $(BENCH_ROWS)/*.tsv

# SOAK_KEYS keys through the whole path under Wine, bad buffers and register faults mixed in:
# about 20 minutes for 10,000. make test runs a 300-key soak.
SOAK_KEYS ?= 10000
.PHONY: soak
soak: build-windows-x86
	scripts/run-in-e2e-prefix build/windows-x86 soak.exe --keys=$(SOAK_KEYS)
