# Static 32-bit MIPS (mipsel) build and its jailed emulation tests.
#   make mipsel       -> build-mipsel/fxquote (settings from CMAKE_ARGS, as for the host build)
#   make test-mipsel  -> the same program, built for a loopback test service, run under qemu
#                        in a chroot that holds nothing but the emulator and the program
#   make bench-mipsel -> size split and timings under qemu
MIPSEL_DIR       ?= build-mipsel
MIPSEL_TOOLCHAIN := $(CURDIR)/cmake/toolchain-mipsel-linux-gnu.cmake
MIPSEL_JOBS      ?= $(if $(filter 1,$(JOBS)),1,2)
# A port per checkout, so that several checkouts on one machine can run the tests at once;
# below the kernel's ephemeral range (32768 and up), so no outgoing connection holds it.
MIPSEL_PORT      ?= $(shell echo $$(( 20000 + $$(printf '%s' '$(CURDIR)' | cksum | cut -d' ' -f1) % 12000 )))

.PHONY: mipsel mipsel-prepare test-mipsel bench-mipsel

mipsel-prepare:
	JOBS=$(MIPSEL_JOBS) tools/mipsel/prepare.sh $(MIPSEL_DIR)

mipsel: mipsel-prepare
	cmake -S . -B $(MIPSEL_DIR)/cmake -DCMAKE_TOOLCHAIN_FILE=$(MIPSEL_TOOLCHAIN) \
	  -DFXQ_MIPSEL_SYSROOT=$(CURDIR)/$(MIPSEL_DIR)/sysroot -DFXQ_WERROR=ON \
	  -DCMAKE_BUILD_TYPE=MinSizeRel $(CMAKE_ARGS)
	cmake --build $(MIPSEL_DIR)/cmake -j $(MIPSEL_JOBS) --target fxquote
	cp $(MIPSEL_DIR)/cmake/fxquote $(MIPSEL_DIR)/fxquote
	@file $(MIPSEL_DIR)/fxquote

test-mipsel: mipsel build
	JOBS=$(MIPSEL_JOBS) tests/mipsel/run.sh --dir $(MIPSEL_DIR) --host-build $(BUILD) \
	  --port $(MIPSEL_PORT)

# Size and speed figures for bench/README.md (not part of make test).
bench-mipsel: test-mipsel
	tools/mipsel/bench.sh --dir $(MIPSEL_DIR) --host-build $(BUILD) --port $(MIPSEL_PORT)

EXTRA_TESTS += test-mipsel
