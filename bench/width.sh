#!/usr/bin/env bash
# Runs width_bench and prints each measure of the width as a ratio to a reference from the same
# run: uncached and cache-miss against glibc's wcswidth, cache hit against uncached. Plain
# ASCII never enters the cache, so its "hit" is Width() on a repeated text.
#   bench/width.sh [BUILD-DIR]   (default BUILD-bench; configured and built when needed)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-BUILD-bench}
[ -f "$dir/CMakeCache.txt" ] ||
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DFXQ_BUILD_BENCH=ON -DFXQ_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" -j2 --target width_bench >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$dir/width_bench" --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.1 --benchmark_format=json >"$out"
python3 - "$out" <<'PY'
import json, sys
with open(sys.argv[1]) as f:
    text = f.read()
doc = json.loads(text[text.index("{"):])  # the binary prints its texts first
med = {b["run_name"]: b["cpu_time"] for b in doc["benchmarks"] if b.get("aggregate_name") == "median"}
names = {0: "Ascii19", 1: "Cjk8", 2: "Mixed12", 3: "Mixed36"}
print(f"{'text':8} {'wcswidth':>9} {'uncached':>9} {'hit':>9} {'miss':>9}   "
      f"{'uncached/wcswidth':>17} {'hit/uncached':>12} {'miss/wcswidth':>13}")
for i, name in names.items():
    w, u, h, m = (med[f"{b}/text:{i}"] for b in ("Wcswidth", "Uncached", "CacheHit", "CacheMiss"))
    print(f"{name:8} {w:8.1f}ns {u:8.1f}ns {h:8.1f}ns {m:8.1f}ns   "
          f"{u / w:17.2f} {h / u:12.2f} {m / w:13.2f}")
PY
