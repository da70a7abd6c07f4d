#!/usr/bin/env bash
# Runs width_bench and prints each measure of the width as a ratio to glibc's wcswidth measured
# in the same run: the measurement itself (UTF-8 decoding included) and the public Width().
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
print(f"{'text':8} {'wcswidth':>9} {'uncached':>9} {'Width':>9}   "
      f"{'uncached/wcswidth':>17} {'Width/wcswidth':>14}")
for i, name in names.items():
    w, u, p = (med[f"{b}/text:{i}"] for b in ("Wcswidth", "Uncached", "Width"))
    print(f"{name:8} {w:8.1f}ns {u:8.1f}ns {p:8.1f}ns   {u / w:17.2f} {p / w:14.2f}")
PY
