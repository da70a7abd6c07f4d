#!/usr/bin/env bash
# Decodes a 1 MiB reply of `{}` records and one of `null` entries, each in a fresh process, with
# our decoder and, as the reference, with a JSON document tree followed by the records built from
# it (the former decoder), runs alternately, and prints the median wall time and the median
# growth of the peak resident set of each.
#   bench/decode.sh [runs] [BUILD-DIR]   (default 9 runs, BUILD-bench; configured when needed)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-9}
dir=${2:-BUILD-bench}
[ -f "$dir/CMakeCache.txt" ] ||
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DFXQ_BUILD_BENCH=ON -DFXQ_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" -j2 --target decode_rss >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for ((i = 0; i < runs; i++)); do
  for kind in records nulls; do
    for how in decode tree; do
      echo "$kind $how $("$dir/decode_rss" "$kind" "$how")" >>"$out"
    done
  done
done
python3 - "$out" <<'PY'
import re, statistics, sys
rows = {}
for line in open(sys.argv[1]):
    kind, how, rest = line.split(" ", 2)
    m = re.search(r"(\d+) entries, ([\d.]+) ms, peak \+(\d+) KiB", rest)
    rows.setdefault((kind, how), []).append((int(m[1]), float(m[2]), int(m[3])))
print(f"{'reply':8} {'entries':>8} {'decode ms':>10} {'tree ms':>8} {'decode MiB':>11} {'tree MiB':>9}"
      f" {'time':>6} {'memory':>7}")
for kind in ("records", "nulls"):
    d, t = rows[(kind, "decode")], rows[(kind, "tree")]
    dm, tm = statistics.median(r[1] for r in d), statistics.median(r[1] for r in t)
    dk, tk = statistics.median(r[2] for r in d), statistics.median(r[2] for r in t)
    print(f"{kind:8} {d[0][0]:8} {dm:10.1f} {tm:8.1f} {dk / 1024:11.1f} {tk / 1024:9.1f}"
          f" {dm / tm:5.2f}x {dk / tk:6.2f}x")
PY
