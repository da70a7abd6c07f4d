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
if ! { cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-release.cmake" \
          -DFXQ_RELEASE_TARGET_DIR="$dir/$target" -DFXQ_WERROR=ON -DFXQ_BUILD_TESTS=OFF \
          -DCMAKE_BUILD_TYPE=MinSizeRel "$@" >"$tree.log" 2>&1 &&
        cmake --build "$tree" -j "${JOBS:-2}" --target fxquote >>"$tree.log" 2>&1; }; then
  tail -n 40 "$tree.log" >&2
  echo "build-program.sh: $target build failed (log: $tree.log)" >&2
  exit 1
fi
mkdir -p "$(dirname "$out")"
cp "$tree/fxquote" "$out"
