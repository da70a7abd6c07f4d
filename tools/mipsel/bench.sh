#!/usr/bin/env bash
# Size and speed of the static mipsel program, for bench/README.md. Needs the programs that
# tests/mipsel/run.sh builds (DIR/e2e-bin) and the deliverable DIR/fxquote with its link map.
#   - stripped size of DIR/fxquote and its split by library (from the link map);
#   - median wall time under qemu-mipsel-static (run directly: the jail only adds the copying of
#     the emulator, measured apart) of `-author` (parses the whole root bundle) and of a full
#     exchange with the loopback service, each against the host build of the same sources doing
#     the same in the same run (ratio = mipsel under qemu / host native).
# Usage: bench.sh --dir BUILD_MIPSEL --host-build HOST_BUILD --port PORT [--runs N] [--data F]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
dir="" host_build="" port="" runs=15 data="$root/tools/sample_quotes.json"
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir="$2"; shift 2 ;;
    --host-build) host_build="$2"; shift 2 ;;
    --port) port="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --data) data="$2"; shift 2 ;;
    *) echo "bench.sh: unknown argument $1" >&2; exit 64 ;;
  esac
done
dir="$(cd "$dir" && pwd)"
jail="$root/tools/mipsel/jail-run.sh"
host="$dir/e2e-bin/host" mipsel="$dir/e2e-bin/mipsel"
for f in "$dir/fxquote" "$dir/cmake/fxquote.map" "$host" "$mipsel"; do
  [ -e "$f" ] || { echo "bench.sh: missing $f (run make mipsel test-mipsel first)" >&2; exit 1; }
done

echo "== size"
echo "stripped: $(stat -c %s "$dir/fxquote") bytes ($(file -b "$dir/fxquote" | cut -d, -f1-2))"
"$root/tools/mipsel/size-split.sh" "$dir/cmake/fxquote.map"

# median_ms CMD... : runs the command $runs times, prints the median wall time in ms.
median_ms() {
  local i t0 t1 times=()
  for ((i = 0; i < runs; i++)); do
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    t1=$(date +%s%N)
    times+=($(((t1 - t0) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR] = $1} END {printf "%.1f", a[int((NR + 1) / 2)] / 1000}'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.1f", a / b}'; }

echo "== time (median of $runs runs, ms)"
qemu="$(command -v qemu-mipsel-static)"
printf 'int main(void) { return 0; }\n' >"$dir/e2e-run/empty.c"
mipsel-linux-gnu-gcc -static -o "$dir/e2e-run/empty" "$dir/e2e-run/empty.c"
echo "empty static program: under qemu $(median_ms "$qemu" "$dir/e2e-run/empty")," \
  "under qemu in the jail $(median_ms "$jail" "$dir/e2e-run/empty")"
h=$(median_ms "$host" -author)
m=$(median_ms "$qemu" "$mipsel" -author)
echo "-author:  host $h, mipsel under qemu $m, ratio $(ratio "$m" "$h")"

"$host_build/quote_server" --ca-dir "$dir/e2e-pki/trusted" --port "$port" --data "$data" \
  >"$dir/e2e-run/bench-server.out" 2>&1 &
pid=$!
trap 'kill -TERM $pid 2>/dev/null; wait $pid 2>/dev/null' EXIT
for _ in $(seq 100); do
  grep -q '^listening on' "$dir/e2e-run/bench-server.out" && break
  sleep 0.1
done
h=$(median_ms "$host")
m=$(median_ms "$qemu" "$mipsel")
echo "exchange: host $h, mipsel under qemu $m, ratio $(ratio "$m" "$h")"
