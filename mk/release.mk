# Fully static release programs, from one recipe parametrised by target (tools/release):
#   make release       -> release/fxquote-x86_64-linux and release/fxquote-mipsel-linux
#                         (MIPS32r2 soft-float), settings from CMAKE_ARGS as for the host build
#   make test-release  -> the same programs built for loopback test services, run in a jail
#                         (mipsel under qemu, with and without FPU) and through tests/e2e
#   make bench-release -> size split and timings (not part of make test)
# The toolchains and libraries are cached in RELEASE_DIR; a changed recipe rebuilds its piece.
RELEASE_DIR     ?= build-release
RELEASE_TARGETS := x86_64 mipsel
RELEASE_JOBS    ?= $(if $(filter 1,$(JOBS)),1,2)
# A port per checkout, so that several checkouts on one machine can run the tests at once;
# below the kernel's ephemeral range (32768 and up), so no outgoing connection holds it.
RELEASE_PORT    ?= $(shell echo $$(( 20000 + $$(printf '%s' '$(CURDIR)' | cksum | cut -d' ' -f1) % 12000 )))

.PHONY: release release-prepare test-release bench-release $(RELEASE_TARGETS:%=release-prepare-%) \
        $(RELEASE_TARGETS:%=release-%)

# Both targets' toolchains are built side by side (two jobs): their steps are largely serial
# (configure scripts), so two at once keep two cores busy.
release-prepare: deps
	$(MAKE) --no-print-directory -j2 $(RELEASE_TARGETS:%=release-prepare-%)

$(RELEASE_TARGETS:%=release-prepare-%): release-prepare-%:
	JOBS=$(RELEASE_JOBS) tools/release/prepare.sh $* $(RELEASE_DIR)

$(RELEASE_TARGETS:%=release-%): release-%: release-prepare
	JOBS=$(RELEASE_JOBS) tools/release/build-program.sh $* $(RELEASE_DIR) \
	  $(RELEASE_DIR)/$*/program release/fxquote-$*-linux $(CMAKE_ARGS)
	@file release/fxquote-$*-linux

release: $(RELEASE_TARGETS:%=release-%)

test-release: release build
	JOBS=$(RELEASE_JOBS) tests/release/run.sh --dir $(RELEASE_DIR) --host-build $(BUILD) \
	  --port $(RELEASE_PORT)

bench-release: test-release
	tools/release/bench.sh --dir $(RELEASE_DIR) --host-build $(BUILD) --port $(RELEASE_PORT)

EXTRA_TESTS += test-release
