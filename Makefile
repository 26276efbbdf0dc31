# The two set-up-free commands: `make demo` and `make test`. Each installs what is missing
# (scripts/setup, as root on Debian 12) and builds first.
JOBS ?= $(shell nproc)
PRESETS := native windows-x86

.PHONY: all setup build test demo $(addprefix build-,$(PRESETS)) $(addprefix test-,$(PRESETS))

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
	scripts/rcmon --script demo/keys.rcsim --count 5 --timeout 60
