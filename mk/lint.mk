# Formatting and shell-script checks, part of make check and make test:
#   make lint    -> every C/C++ source against .clang-format, every shell script through shellcheck
#   make format  -> rewrite the C/C++ sources in place
# Generated sources (*.gen.*) are left as their generator writes them.
LINT_SOURCES = $(shell git ls-files '*.cc' '*.h' '*.c' | grep -v '\.gen\.')
LINT_SCRIPTS = $(shell git ls-files '*.sh') .ci/run

.PHONY: lint format lint-deps

lint-deps:
	@tools/install-deps.sh clang-format shellcheck

lint: lint-deps
	@echo "clang-format: $(words $(LINT_SOURCES)) sources"
	@clang-format --dry-run --Werror $(LINT_SOURCES)
	@echo "shellcheck: $(words $(LINT_SCRIPTS)) scripts"
	@shellcheck $(LINT_SCRIPTS)

format: lint-deps
	clang-format -i $(LINT_SOURCES)
