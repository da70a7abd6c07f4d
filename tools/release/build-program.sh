#!/usr/bin/env bash
# Builds the fully static program for one target with the toolchain and libraries that
# prepare.sh left in DIR/TARGET, and copies it to OUT.
# Usage: build-program.sh TARGET DIR BUILD_TREE OUT [cmake args...]
#   The cmake args carry the build settings (origin, root bundle, about values).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
target="$1" dir="$(cd "$2" && pwd)" tree="$3" out="$4"
shift 4
mkdir -p "$(dirname "$tree")"
# The root bundle becomes a table at build time, through a tool that must run on this machine:
# built here once per cache and checkout (and again when its sources change), under a lock for
# parallel links.
host="$dir/host-tools/$(printf '%s' "$root" | cksum | cut -d' ' -f1)"
mkdir -p "$dir/host-tools"
if ! (
  flock 9
  cmake -S "$root" -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFXQ_BUILD_TESTS=OFF \
    >"$host.log" 2>&1 &&
    cmake --build "$host" --target fxq_compile_roots >>"$host.log" 2>&1
) 9>"$dir/host-tools/lock"; then
  tail -n 40 "$host.log" >&2
  echo "build-program.sh: the root bundle tool did not build (log: $host.log)" >&2
  exit 1
fi
if ! { cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-release.cmake" \
          -DFXQ_RELEASE_TARGET_DIR="$dir/$target" -DFXQ_WERROR=ON -DFXQ_BUILD_TESTS=OFF \
          -DCMAKE_BUILD_TYPE=MinSizeRel \
          -DFXQ_ROOTS_COMPILER="$host/fxq_compile_roots" "$@" >"$tree.log" 2>&1 &&
        cmake --build "$tree" -j "${JOBS:-2}" --target fxquote >>"$tree.log" 2>&1; }; then
  tail -n 40 "$tree.log" >&2
  echo "build-program.sh: $target build failed (log: $tree.log)" >&2
  exit 1
fi
mkdir -p "$(dirname "$out")"
cp "$tree/fxquote" "$out"
