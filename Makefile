# The two set-up-free commands: `make demo` and `make test`. Each installs what is missing
# (scripts/setup, as root on Debian 12) and builds first.
JOBS ?= $(shell nproc)
# native-sanitize: the native tests again under AddressSanitizer and UBSan, plus a short run of
# each fuzz target.
PRESETS := native windows-x86 windows-x64 native-sanitize
FUZZ_SECONDS ?= 60
BENCH_ROWS := build/bench-rows

.PHONY: all setup build test demo fuzz bench $(addprefix build-,$(PRESETS)) $(addprefix test-,$(PRESETS))

all: build

setup:
	@scripts/setup

build: $(addprefix build-,$(PRESETS))

$(addprefix build-,$(PRESETS)): build-%: setup
	cmake --preset $* >/dev/null
	cmake --build --preset $* -j $(JOBS)

test: $(addprefix test-,$(PRESETS))

$(addprefix test-,$(PRESETS)): test-%: build-%
	ctest --preset $* -j $(JOBS)

demo: build-windows-x86
	@echo "rcmon: five keys from rcmon/demo.rcsim (Power, 1, Channel up, Volume down, Mute):"
	@scripts/rcmon --script rcmon/demo.rcsim --count 5 --timeout 60

# Each fuzz target for FUZZ_SECONDS, all at once; what they find stays in build/native-sanitize.
fuzz: build-native-sanitize
	tests/fuzz/run-fuzzers build/native-sanitize $(FUZZ_SECONDS)

# One table from every measurement program's rows (bench/bench_rows.h); fails on a missed goal.
bench: build-native
	@rm -rf $(BENCH_ROWS) && mkdir -p $(BENCH_ROWS)
	build/native/bench/decoder_bench --rows=$(BENCH_ROWS)/decoder-native.tsv
	@bench/table $(BENCH_ROWS)/*.tsv
