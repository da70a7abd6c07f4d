#!/usr/bin/env bash
# Start-up cost of `fxquote -author` (mostly building the trust store from the compiled-in
# bundle): the current tree against a reference revision, both as development builds
# (RelWithDebInfo, shared system libraries), measured in the same run.
#   bench/startup.sh [RUNS]        REF=<git revision> overrides the reference (default below)
# Prints instructions (callgrind, repeatable under load) and median CPU time (user + system)
# and wall time over RUNS alternating runs of each.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-200}
REF=${REF:-99841e2}  # main before the trust store stopped decoding every root's key
B=BUILD-startup
roots=${FXQUOTE_ROOT_BUNDLE:-$PWD/assets/roots/cacert-2025-11-04.pem}

tools/install-deps.sh python3 valgrind
mkdir -p "$B"
build() {  # build SOURCE_DIR BUILD_DIR
  cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFXQ_BUILD_TESTS=OFF \
    -DFXQUOTE_ROOT_BUNDLE="$roots" >/dev/null
  cmake --build "$2" -j 2 --target fxquote >/dev/null
}
ref_rev=$(git rev-parse "$REF")
if [ ! -x "$B/ref/fxquote" ] || [ "$(cat "$B/ref.rev" 2>/dev/null)" != "$ref_rev" ]; then
  rm -rf "$B/ref-src" "$B/ref" && mkdir -p "$B/ref-src"
  git archive "$REF" | tar -x -C "$B/ref-src"
  build "$B/ref-src" "$B/ref"
  echo "$ref_rev" >"$B/ref.rev"
fi
build . "$B/cur"

cmp <("$B/ref/fxquote" -author) <("$B/cur/fxquote" -author) || { echo "outputs differ"; exit 1; }

instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" -author 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
ref_ir=$(instructions "$B/ref/fxquote")
cur_ir=$(instructions "$B/cur/fxquote")
echo "reference: $(git log -1 --format='%h %s' "$REF")"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$RUNS" "$ref_ir" "$cur_ir" "$B/ref/fxquote" "$B/cur/fxquote" <<'PY'
import os, statistics, subprocess, sys, time

runs, ref_ir, cur_ir = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
progs = {"reference": sys.argv[4], "current": sys.argv[5]}

def once(path):
    start = time.perf_counter()
    proc = subprocess.Popen([path, "-author"], stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{path} failed: {status}")
    return usage.ru_utime + usage.ru_stime, wall

cpu = {k: [] for k in progs}
wall = {k: [] for k in progs}
for path in progs.values():
    once(path)  # warm-up
for _ in range(runs):
    for name, path in progs.items():
        c, w = once(path)
        cpu[name].append(c)
        wall[name].append(w)
irs = {"reference": ref_ir, "current": cur_ir}
print(f"{'program':<10} {'instructions':>13} {'median CPU':>11} {'median wall':>12}")
for name in progs:
    print(f"{name:<10} {irs[name]:>13,} {statistics.median(cpu[name]) * 1000:>8.2f} ms"
          f" {statistics.median(wall[name]) * 1000:>9.2f} ms")
ratio = lambda d: statistics.median(d["current"]) / statistics.median(d["reference"])
print(f"current / reference: instructions {cur_ir / ref_ir:.3f}x, CPU {ratio(cpu):.3f}x, "
      f"wall {ratio(wall):.3f}x ({runs} runs each)")
PY
