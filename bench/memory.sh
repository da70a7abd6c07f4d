#!/usr/bin/env bash
# Peak resident memory of the whole program on the worst replies that the body limit admits, and
# on the ordinary 30-record reply: the current tree against a reference revision, both built as
# bench/hostile.sh builds the program (MinSizeRel, the system's shared libraries, loopback origin)
# and run alternately in the same run against the hostile service.
#   bench/memory.sh [RUNS]       REF=<git revision> overrides the reference (default below),
#                                CASES="quotes30 records" picks replies (default: all four)
# Checks that both programs print the same bytes for every reply, then prints, per reply, the
# median wall time and the largest peak RSS of each (bench/measure.py), the median CPU time
# (bench/cpu.py, steadier than wall time on a loaded machine) and the ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-5}
REF=${REF:-ddc848f}  # main before the quote records moved into a compact store
PORT=${PORT:-38544}
B=build-hostile
R=build-hostile-ref
W=$B/hostile

tools/install-deps.sh python3 time openssl
tools/loopback-build.sh $B "$PORT"
ref_rev=$(git rev-parse "$REF")
if [ ! -x "$R/fxquote" ] || [ "$(cat "$R/ref.rev" 2>/dev/null)" != "$ref_rev" ]; then
  rm -rf "$R-src" "$R" && mkdir -p "$R-src"
  git archive "$REF" | tar -x -C "$R-src"
  cmake -S "$R-src" -B "$R" -DCMAKE_BUILD_TYPE=MinSizeRel -DFXQ_BUILD_TESTS=OFF \
    -DFXQUOTE_SERVICE_ORIGIN="https://127.0.0.1:$PORT" \
    -DFXQUOTE_ROOT_BUNDLE="$PWD/$B/ca/bundle.pem" >/dev/null
  cmake --build "$R" -j 2 --target fxquote >/dev/null
  echo "$ref_rev" >"$R/ref.rev"
fi
mkdir -p "$W"
if [ ! -s "$W/leaf.pem" ]; then
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
    -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
    -CA $B/ca/ca.pem -CAkey $B/ca/ca.key -keyout "$W/leaf.key" -out "$W/leaf.pem" 2>/dev/null
fi
python3 bench/hostile_replies.py "$W"
python3 - "$W/quotes30.json" <<'PY'
import json, sys
src = json.load(open("tools/sample_quotes.json"))
data = (src["data"] * 2)[:30]
json.dump({"code": 0, "message": "success", "data": data}, open(sys.argv[1], "w"), ensure_ascii=False)
PY

echo "reference: $(git log -1 --format='%h %s' "$REF" | cut -c1-100)"
echo "current: $(git log -1 --format='%h %s' HEAD | cut -c1-100)$(git diff --quiet HEAD || echo ' (+ changes)')"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for c in ${CASES:-quotes30 records nulls full}; do
  out=$(mktemp -u)
  mkfifo "$out"
  python3 bench/hostile_server.py "$W/leaf.pem" "$W/leaf.key" "$PORT" "$W/$c.json" >"$out" &
  server=$!
  read -r _ _ _ <"$out"
  rm -f "$out"
  "$B/fxquote" >"$W/cur.out" 2>"$W/cur.err" || true
  "$R/fxquote" >"$W/ref.out" 2>"$W/ref.err" || true
  if ! cmp -s "$W/cur.out" "$W/ref.out" || ! cmp -s "$W/cur.err" "$W/ref.err" ||
     [ -s "$W/cur.err" ]; then
    echo "$c: the outputs differ or an error was reported: $(head -c 200 "$W/cur.err")"
    kill $server; wait $server 2>/dev/null || true
    exit 1
  fi
  echo "== $c: $(($(wc -l <"$W/cur.out") - 4)) table lines, $(stat -c %s "$W/cur.out") bytes, same in both"
  python3 bench/measure.py "$RUNS" "current=$B/fxquote" "reference=$R/fxquote"
  python3 bench/cpu.py "$RUNS" "current=$B/fxquote" "reference=$R/fxquote"
  kill $server
  wait $server 2>/dev/null || true
done
