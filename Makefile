# Quick start: `make run` builds and runs fxquote; `make test` builds and runs every test.
BUILD      ?= BUILD
ASAN_BUILD ?= BUILD-asan
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all deps configure build run demo check test test-host test-asan lint clean

all: build

deps:
	@tools/install-deps.sh

# A build tree remembers the CMAKE_ARGS it was configured with (in .cmake-args); when they
# change, the tree is configured again from a fresh cache, so a setting given once and then
# dropped returns to its default instead of lingering in CMakeCache.txt. The file is rewritten
# only when the arguments differ, so an unchanged tree is not configured again.
define configured-tree
$$(shell mkdir -p $(1); [ -f $(1)/.cmake-args ] && [ "$$$$(cat $(1)/.cmake-args)" = '$$(CMAKE_ARGS)' ] || \
  { printf '%s\n' '$$(CMAKE_ARGS)' >$(1)/.cmake-args; rm -f $(1)/CMakeCache.txt; })
$(1)/CMakeCache.txt: $(1)/.cmake-args | deps
	cmake -S . -B $(1) -DFXQ_WERROR=ON $(2) $$(CMAKE_ARGS)
endef

$(eval $(call configured-tree,$(BUILD),))
$(eval $(call configured-tree,$(ASAN_BUILD),-DFXQ_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug))

configure: $(BUILD)/CMakeCache.txt

build: deps configure
	cmake --build $(BUILD) -j $(JOBS)

run: deps configure
	cmake --build $(BUILD) -j $(JOBS) --target fxquote
	./$(BUILD)/fxquote

# Further test targets come from mk/ via EXTRA_TESTS, which make test runs in this order: the
# fuzz runs, the packages, the release programs. packages.mk uses RELEASE_* variables that
# release.mk defines after it (recursive variables, expanded when used).
EXTRA_TESTS :=
include mk/fuzz.mk mk/lint.mk mk/packages.mk mk/release.mk

demo: deps
	tools/demo.sh

# The everyday check (a few minutes once built): host and sanitizer suites, the saved fuzz
# reproducers, formatting and shell scripts.
check: lint test-host test-asan fuzz-regressions

# The whole gate that CI runs: the everyday check plus short fuzz runs and the release programs.
test: lint test-host test-asan $(EXTRA_TESTS)

test-host: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
