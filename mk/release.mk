# Fully static release programs, from one recipe parametrised by target (tools/release):
#   make release       -> release/fxquote-x86_64-linux and release/fxquote-mipsel-linux
#                         (MIPS32 soft-float), settings from CMAKE_ARGS as for the host build
#   make release-all   -> those and the programs of the other targets (tools/release/targets.sh):
#                         release/fxquote-TARGET-linux, release/SHA256SUMS
#   make test-release  -> the x86_64 and mipsel programs built for loopback test services, run
#                         in a jail (mipsel under qemu, with and without FPU) and through tests/e2e
#   make test-release-all -> the same for every program, each under qemu on the CPU model
#                         of the weakest device it serves, their relink comparison, and every
#                         package through its package manager (not part of make test: long)
#   make bench-release -> size split and timings (not part of make test)
#   make check-reproducible -> both programs built from scratch in two fresh clones at different
#                         paths, compared byte for byte (long; not part of make test)
# The toolchains and libraries are cached in RELEASE_DIR; a changed recipe rebuilds its piece.
RELEASE_DIR     ?= build-release
# make test builds and tests the first two; release-all and test-release-all all of them.
RELEASE_TARGETS     := x86_64 mipsel
# Every target, from the one list of them (tools/release/targets.sh). TARGETS="mips64 riscv64 ..."
# makes release-all, test-release-all, packages and feed take only those, and x86_64: the tests
# of the loopback services and the end-to-end suite run on it.
RELEASE_KNOWN_TARGETS := $(shell . tools/release/targets.sh && echo $$release_targets)
ifneq ($(strip $(TARGETS)),)
$(if $(filter-out $(RELEASE_KNOWN_TARGETS),$(TARGETS)),\
  $(error unknown in TARGETS: $(filter-out $(RELEASE_KNOWN_TARGETS),$(TARGETS)) (known: $(RELEASE_KNOWN_TARGETS))))
RELEASE_ALL_TARGETS := x86_64 $(filter-out x86_64,$(TARGETS))
else
RELEASE_ALL_TARGETS := $(RELEASE_KNOWN_TARGETS)
endif
RELEASE_JOBS    ?= $(if $(filter 1,$(JOBS)),1,2)
# A port per checkout, so that several checkouts on one machine can run the tests at once;
# below the kernel's ephemeral range (32768 and up), so no outgoing connection holds it.
RELEASE_PORT    ?= $(shell echo $$(( 20000 + $$(printf '%s' '$(CURDIR)' | cksum | cut -d' ' -f1) % 12000 )))
# Dates that end up in the program come from the last commit, not from the day of the build.
RELEASE_EPOCH   ?= $(shell git -C '$(CURDIR)' log -1 --format=%ct 2>/dev/null)
release_program = JOBS=$(RELEASE_JOBS) $(if $(RELEASE_EPOCH),SOURCE_DATE_EPOCH=$(RELEASE_EPOCH)) \
  tools/release/build-program.sh

.PHONY: release release-all release-prepare release-prepare-all test-release test-release-all \
        test-release-relink test-release-relink-all bench-release check-reproducible \
        $(RELEASE_KNOWN_TARGETS:%=release-prepare-%) $(RELEASE_KNOWN_TARGETS:%=release-%)

# The targets' toolchains are built two at a time: their steps are largely serial (configure
# scripts), so two at once keep two cores busy.
release-prepare: deps
	$(MAKE) --no-print-directory -j2 $(RELEASE_TARGETS:%=release-prepare-%)

release-prepare-all: deps
	$(MAKE) --no-print-directory -j2 $(RELEASE_ALL_TARGETS:%=release-prepare-%)

$(RELEASE_KNOWN_TARGETS:%=release-prepare-%): release-prepare-%:
	JOBS=$(RELEASE_JOBS) tools/release/prepare.sh $* $(RELEASE_DIR)

$(RELEASE_KNOWN_TARGETS:%=release-%): release-%: release-prepare-%
	$(release_program) $* $(RELEASE_DIR) $(RELEASE_DIR)/$*/program release/fxquote-$*-linux \
	  $(CMAKE_ARGS)
	@file release/fxquote-$*-linux

# SHA256SUMS lets anyone check a program against what this commit builds: release writes it
# for its two programs, release-all for all of them.
release: release-prepare
	$(MAKE) --no-print-directory $(RELEASE_TARGETS:%=release-%)
	cd release && sha256sum $(RELEASE_TARGETS:%=fxquote-%-linux) >SHA256SUMS
	@cat release/SHA256SUMS

release-all: release-prepare-all
	$(MAKE) --no-print-directory $(RELEASE_ALL_TARGETS:%=release-%)
	cd release && sha256sum $(RELEASE_ALL_TARGETS:%=fxquote-%-linux) >SHA256SUMS
	@cat release/SHA256SUMS

test-release: release build
	JOBS=$(RELEASE_JOBS) tests/release/run.sh --dir $(RELEASE_DIR) --host-build $(BUILD) \
	  --port $(RELEASE_PORT) --targets "$(RELEASE_TARGETS)"

test-release-all: release-all build
	JOBS=$(RELEASE_JOBS) tests/release/run.sh --dir $(RELEASE_DIR) --host-build $(BUILD) \
	  --port $(RELEASE_PORT) --targets "$(RELEASE_ALL_TARGETS)"
	$(MAKE) --no-print-directory test-release-relink RELINK_TARGETS="$(RELEASE_ALL_TARGETS)"
	$(MAKE) --no-print-directory test-packages-all

# The programs built once more, in fresh trees at other paths, from the same cached libraries:
# the bytes must not change (no build path, date or build id inside).
RELINK_TARGETS ?= $(RELEASE_TARGETS)
test-release-relink: $(RELINK_TARGETS:%=release-%)
	@for t in $(RELINK_TARGETS); do \
	  rm -rf $(RELEASE_DIR)/relink/$$t && \
	  $(release_program) $$t $(RELEASE_DIR) $(RELEASE_DIR)/relink/$$t/tree \
	    $(RELEASE_DIR)/relink/$$t/fxquote $(CMAKE_ARGS) && \
	  if cmp release/fxquote-$$t-linux $(RELEASE_DIR)/relink/$$t/fxquote; then \
	    echo "PASS: $$t: linked again elsewhere, the same bytes"; \
	  else echo "FAIL: $$t: linked again elsewhere, the bytes differ"; exit 1; fi || exit 1; \
	done

check-reproducible: deps
	JOBS=$(RELEASE_JOBS) tools/release/check-reproducible.sh $(CMAKE_ARGS)

bench-release: test-release
	tools/release/bench.sh --dir $(RELEASE_DIR) --host-build $(BUILD) --port $(RELEASE_PORT)

EXTRA_TESTS += test-release test-release-relink
