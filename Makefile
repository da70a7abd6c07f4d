# Quick start: `make run` builds and runs fxquote; `make test` builds and runs every test.
BUILD      ?= BUILD
ASAN_BUILD ?= BUILD-asan
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all deps configure build run demo test test-host test-asan clean

all: build

deps:
	@tools/install-deps.sh

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DFXQ_WERROR=ON $(CMAKE_ARGS)

configure: $(BUILD)/CMakeCache.txt

build: deps configure
	cmake --build $(BUILD) -j $(JOBS)

run: deps configure
	cmake --build $(BUILD) -j $(JOBS) --target fxquote
	./$(BUILD)/fxquote

# Further test targets (e.g. cross builds) come from mk/*.mk via EXTRA_TESTS.
EXTRA_TESTS :=
-include mk/*.mk

demo: deps
	tools/demo.sh

test: test-host test-asan $(EXTRA_TESTS)

test-host: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DFXQ_WERROR=ON -DFXQ_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
