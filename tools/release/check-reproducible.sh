#!/usr/bin/env bash
# Shows that the release programs depend on the sources alone, not on where or when they are
# built: clones the last commit twice, at two different paths, runs `make release` (or GOAL) in
# each from scratch (each with its own empty build-release/: downloads, toolchains, libraries,
# programs),
# one after the other, and compares the programs and SHA256SUMS byte for byte.
# Long: two cold toolchain builds. Not part of `make test` (which relinks the program only).
# Usage: [JOBS=N] [GOAL=release|release-all] check-reproducible.sh [cmake args...]
#   GOAL release (the default) builds the x86_64 and mipsel programs, release-all all five.
#   The clones are removed when the programs agree and kept, for comparison, when they differ.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
commit="$(git -C "$root" rev-parse HEAD)"
if [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
  echo "check-reproducible: uncommitted changes are left out; checking commit $commit" >&2
fi
base="$(mktemp -d "${TMPDIR:-/tmp}/fxq-reproducible.XXXXXX")"
# Different depths and names: a path that leaks into a program changes its length as well.
clones=("$base/a/fxquote" "$base/second/clone/at/another/depth/fxq")
start=$SECONDS
for c in "${clones[@]}"; do
  mkdir -p "$(dirname "$c")"
  git clone -q "$root" "$c"
  git -C "$c" checkout -q --detach "$commit"
  t0=$SECONDS
  if ! make -C "$c" "${GOAL:-release}" JOBS="${JOBS:-2}" CMAKE_ARGS="$*" >"$c.log" 2>&1; then
    tail -n 30 "$c.log" >&2
    echo "check-reproducible: make release failed in $c (log: $c.log)" >&2
    exit 1
  fi
  echo "check-reproducible: built in $c in $((SECONDS - t0)) s"
done
differ=()
for f in $(cut -d' ' -f3 "${clones[0]}/release/SHA256SUMS") SHA256SUMS; do
  cmp -s "${clones[0]}/release/$f" "${clones[1]}/release/$f" || differ+=("$f")
done
took=$((SECONDS - start))
if [ ${#differ[@]} -gt 0 ]; then
  echo "check-reproducible: DIFFER: ${differ[*]} (commit $commit, $took s; clones kept in $base)"
  exit 1
fi
sed 's/^/  /' "${clones[0]}/release/SHA256SUMS"
echo "check-reproducible: identical (commit ${commit:0:12}, two cold builds in $took s)"
rm -rf "$base"
