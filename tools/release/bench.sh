#!/usr/bin/env bash
# Size and speed of the release programs, for bench/README.md. Needs `make release` and the test
# programs of tests/release/run.sh (DIR/test/bin).
#   - size: stripped sizes, and the mipsel program's split by library (from its link map);
#   - under qemu-mipsel-static (run directly, without the jail's copying), on a CPU without FPU
#     (24Kc) and with one (74Kf): median wall time of `-author` and of a full exchange with the
#     loopback service, next to the host build doing the same in the same run;
#   - `-author` CPU time (user + system) of the x86_64 release program against the development
#     build (HOST_BUILD/fxquote), alternately in one run;
#   - the end-to-end fetch of bench/e2e.sh: the x86_64 release program, the development build
#     and the curl command line doing the same POST, alternately in one run.
# Usage: bench.sh --dir RELEASE_DIR --host-build HOST_BUILD --port PORT [--runs N]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
dir="" host_build="" port="" runs=15 data="$root/tools/sample_quotes.json"
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir="$2"; shift 2 ;;
    --host-build) host_build="$2"; shift 2 ;;
    --port) port="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    *) echo "bench.sh: unknown argument $1" >&2; exit 64 ;;
  esac
done
dir="$(cd "$dir" && pwd)"
host_build="$(cd "$host_build" && pwd)"
t="$dir/test"
mips_rel="$root/release/fxquote-mipsel-linux" x86_rel="$root/release/fxquote-x86_64-linux"
for f in "$mips_rel" "$x86_rel" "$dir/mipsel/program/fxquote.map" "$t/bin/host" "$t/bin/mipsel" \
         "$host_build/fxquote" "$host_build/quote_server"; do
  [ -e "$f" ] || { echo "bench.sh: missing $f (run make test-release first)" >&2; exit 1; }
done
"$root/tools/install-deps.sh" python3 time

echo "== size"
for f in "$root"/release/fxquote-*-linux; do
  echo "$(basename "$f"): $(stat -c %s "$f") bytes ($(file -b "$f" | cut -d, -f1-3))"
done
"$root/tools/release/size-split.sh" "$dir/mipsel/program/fxquote.map"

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

echo "== under qemu (median of $runs runs, ms; ratio to the host build)"
qemu="$(command -v qemu-mipsel-static)"
"$host_build/quote_server" --ca-dir "$t/pki/trusted" --port "$port" --data "$data" \
  >"$t/bench-server.out" 2>&1 &
pid=$!
trap 'kill -TERM $pid 2>/dev/null; wait $pid 2>/dev/null' EXIT
for _ in $(seq 100); do
  grep -q '^listening on' "$t/bench-server.out" && break
  sleep 0.1
done
ha=$(median_ms "$t/bin/host" -author)
he=$(median_ms "$t/bin/host")
echo "host: -author $ha, exchange $he"
for cpu in 24Kc 74Kf; do
  a=$(median_ms "$qemu" -cpu "$cpu" "$t/bin/mipsel" -author)
  e=$(median_ms "$qemu" -cpu "$cpu" "$t/bin/mipsel")
  echo "mipsel on $cpu: -author $a (ratio $(ratio "$a" "$ha")), exchange $e (ratio $(ratio "$e" "$he"))"
done
kill -TERM $pid 2>/dev/null; wait $pid 2>/dev/null || true
trap - EXIT

echo "== -author CPU time, x86_64 release program against the development build"
python3 "$root/bench/cpu.py" "$((runs * 4))" "release=$x86_rel -author" \
  "development=$host_build/fxquote -author"

echo "== end-to-end fetch against curl (bench/e2e.sh set-up)"
B=build-bench PORT_E2E=${PORT_E2E:-38543}
(cd "$root" && tools/loopback-build.sh "$B" "$PORT_E2E")
"$root/tools/release/build-program.sh" x86_64 "$dir" "$dir/x86_64/bench" "$dir/x86_64/bench/fxquote-release" \
  -DFXQUOTE_SERVICE_ORIGIN="https://127.0.0.1:$PORT_E2E" -DFXQUOTE_ROOT_BUNDLE="$root/$B/ca/bundle.pem"
python3 - "$root/$B/ca/quotes30.json" "$data" <<'PY'
import json, sys
src = json.load(open(sys.argv[2]))
data = (src["data"] * 2)[:30]
json.dump({"code": 0, "message": "success", "data": data}, open(sys.argv[1], "w"), ensure_ascii=False)
PY
url="https://127.0.0.1:$PORT_E2E/exchanges/ns/getLatest"
curl_cmd="curl -q -sS --fail-with-body -o /dev/null --http1.1 --compressed --cacert $root/$B/ca/bundle.pem \
-X POST -d '' -H 'Accept: */*' -H 'Content-Type: application/json' $url"
cd "$root"
tools/with-quote-server.sh "$B" "$PORT_E2E" "$B/ca/quotes30.json" \
  python3 bench/measure.py "$((runs * 2))" "release=$dir/x86_64/bench/fxquote-release" \
  "development=$B/fxquote" "curl=$curl_cmd"
