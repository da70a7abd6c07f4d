#!/usr/bin/env bash
# Renders the same 100,000 rows of 7 mixed CJK/ASCII cells with the table library
# (bench/render_tsv.cc) and with `column -t -s $'\t'`, several runs each, alternating, and prints
# the median wall time and peak memory of both side by side, with the library's ratio.
#
#   bench/render.sh [runs]        (BENCH_BUILD=dir picks the build directory, default build-bench)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BENCH_BUILD:-$root/build-bench}
runs=${1:-7}
rows=100000

cmake -S "$root" -B "$build" -DFXQ_BUILD_BENCH=ON -DFXQ_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target render_tsv >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tsv=$work/rows.tsv

# The same rows every time: quote-like cells, Chinese names of varying length among ASCII.
python3 - "$tsv" "$rows" <<'PY'
import random, sys
path, n = sys.argv[1], int(sys.argv[2])
rnd = random.Random(4)
names = ["美元", "欧元", "日元", "港币", "英镑", "澳大利亚元", "加拿大元", "瑞士法郎", "新加坡元",
         "新西兰元", "泰国铢", "韩国元", "卢布", "南非兰特", "丹麦克朗", "挪威克朗", "瑞典克朗"]
codes = ["USD", "EUR", "JPY", "HKD", "GBP", "AUD", "CAD", "CHF", "SGD", "NZD", "THB", "KRW"]
with open(path, "w", encoding="utf-8") as f:
    f.write("币种\t缩写\t现汇买入价\t现钞买入价\t现汇卖出价\t现钞卖出价\t发布时间\n")
    for i in range(n):
        rate = lambda: f"{rnd.uniform(0.5, 950):.2f}"
        note = rnd.choice(["", "参考价 " + rnd.choice(codes), "mid-rate", "中间价"])
        f.write("\t".join([rnd.choice(names), rnd.choice(codes), rate(), rate(), rate(),
                           note or rate(),
                           f"2025-{rnd.randint(1,12):02d}-{rnd.randint(1,28):02d} "
                           f"{rnd.randint(0,23):02d}:{rnd.randint(0,59):02d}:00"]) + "\n")
PY

export LC_ALL=C.UTF-8  # both tools measure CJK text as two cells under a UTF-8 locale

python3 - "$runs" "$build/render_tsv" "$tsv" "$work" <<'PY'
import os, statistics, subprocess, sys, time
runs, lib, tsv, work = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
tools = {
    "table library": [lib, tsv],
    "column -t": ["column", "-t", "-s", "\t", tsv],
}
samples = {name: ([], [], []) for name in tools}

def run(cmd, out_path):
    with open(out_path, "wb") as out:
        start = time.perf_counter()
        p = subprocess.Popen(cmd, stdout=out)
        _, status, usage = os.wait4(p.pid, 0)
        wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{cmd[0]} failed with status {status}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0  # MiB

for i in range(runs):
    for name, cmd in tools.items():
        for sample, value in zip(samples[name], run(cmd, os.path.join(work, name.split()[0] + ".out"))):
            sample.append(value)

with open(tsv, encoding="utf-8") as f:
    lines = sum(1 for _ in f)
with open(os.path.join(work, "table.out"), encoding="utf-8") as f:
    drawn = sum(1 for _ in f)
if drawn != lines + 3:  # the header, the rows and three frame lines
    sys.exit(f"table library drew {drawn} lines for {lines} input lines")

print(f"{lines - 1} rows of 7 cells, {runs} runs each, medians")
print(f"{'tool':<15} {'wall s':>8} {'cpu s':>8} {'peak MiB':>9}")
med = {}
for name, values in samples.items():
    med[name] = [statistics.median(v) for v in values]
    print(f"{name:<15} {med[name][0]:>8.3f} {med[name][1]:>8.3f} {med[name][2]:>9.1f}")
t, c = med["table library"], med["column -t"]
print(f"ratio table/column: wall {t[0] / c[0]:.2f}x, cpu {t[1] / c[1]:.2f}x, "
      f"memory {t[2] / c[2]:.2f}x")
PY
