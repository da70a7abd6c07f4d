#!/usr/bin/env bash
# Builds fxquote to talk to the local quotation service instead of the bank:
#   tools/loopback-build.sh BUILD_DIR PORT [BUILD_TYPE]
# Mints a throwaway root CA in BUILD_DIR/ca (kept across runs), compiles in a bundle of the
# usual roots plus that one (BUILD_DIR/ca/bundle.pem), and sets the origin to 127.0.0.1:PORT.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1 port=$2 type=${3:-MinSizeRel}
roots=${FXQUOTE_ROOT_BUNDLE:-assets/roots/cacert-2025-11-04.pem}
mkdir -p "$dir/ca"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$type" -DFXQ_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target quote_server >/dev/null
"$dir/quote_server" --ca-dir "$dir/ca" --ca-only
cat "$roots" "$dir/ca/ca.pem" >"$dir/ca/bundle.pem.new"
cmp -s "$dir/ca/bundle.pem.new" "$dir/ca/bundle.pem" 2>/dev/null || mv "$dir/ca/bundle.pem.new" "$dir/ca/bundle.pem"
rm -f "$dir/ca/bundle.pem.new"
cmake -S . -B "$dir" -DFXQUOTE_SERVICE_ORIGIN="https://127.0.0.1:$port" \
  -DFXQUOTE_ROOT_BUNDLE="$PWD/$dir/ca/bundle.pem" >/dev/null
cmake --build "$dir" -j "$(nproc)" --target fxquote >/dev/null
