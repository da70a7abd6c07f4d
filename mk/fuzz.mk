# libFuzzer targets (fuzz/), built by clang with ASan and UBSan in their own tree.
#   make test-fuzz        -> the saved reproducers once, then each target for FUZZ_TEST_SECONDS
#                            (20 s) on a temporary copy of its seed corpus; part of make test
#   make fuzz             -> each target (or FUZZ_TARGETS) for FUZZ_SECONDS, keeping what it
#                            finds in $(FUZZ_BUILD)/corpus/<target> from one run to the next
#   make fuzz-regressions -> every saved reproducer in fuzz/regressions/ once, all checks on
# A crash, timeout (10 s), out-of-memory (2 GB) or leak fails the target; the input is kept
# under $(FUZZ_BUILD)/fuzz-artifacts/<target>/ and its path printed.
FUZZ_BUILD        ?= BUILD-fuzz
FUZZ_SECONDS      ?= 600
FUZZ_TEST_SECONDS ?= 20
# make test fuzzes from a fixed seed, so that a run of the suite explores the same ground each
# time; make fuzz draws a new seed per run to find new faults.
FUZZ_TEST_SEED    ?= 1
FUZZ_TARGETS      ?=

.PHONY: fuzz-deps fuzz-build fuzz test-fuzz fuzz-regressions

# Configured like the other trees: again from a fresh cache when CMAKE_ARGS change.
$(eval $(call configured-tree,$(FUZZ_BUILD),-DCMAKE_C_COMPILER=clang-14 \
  -DCMAKE_CXX_COMPILER=clang++-14 -DFXQ_FUZZ=ON -DFXQ_WERROR=OFF -DFXQ_BUILD_TESTS=OFF))
$(FUZZ_BUILD)/CMakeCache.txt: | fuzz-deps

fuzz-deps:
	@tools/install-deps.sh clang-14 libclang-rt-14-dev

fuzz-build: fuzz-deps $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fxq_fuzzers

test-fuzz: fuzz-build
	fuzz/run.sh --build $(FUZZ_BUILD) --replay $(FUZZ_TARGETS)
	fuzz/run.sh --build $(FUZZ_BUILD) --seconds $(FUZZ_TEST_SECONDS) --seed $(FUZZ_TEST_SEED) \
	  $(FUZZ_TARGETS)

fuzz: fuzz-build
	fuzz/run.sh --build $(FUZZ_BUILD) --seconds $(FUZZ_SECONDS) \
	  --corpus-dir $(FUZZ_BUILD)/corpus $(FUZZ_TARGETS)

fuzz-regressions: fuzz-build
	fuzz/run.sh --build $(FUZZ_BUILD) --replay $(FUZZ_TARGETS)

EXTRA_TESTS += test-fuzz
