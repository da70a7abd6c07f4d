#!/usr/bin/env bash
# Fetch cost of fxquote against the curl command line: the same POST to the same loopback
# service (30 quotes), trusting the same bundle (the compiled-in Mozilla roots plus a local test
# root). Prints median wall time and peak memory of both from one run.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-30}
PORT=${PORT:-38543}
B=build-bench
mkdir -p $B/ca

tools/install-deps.sh python3
# A Release build of the tools, then of fxquote against the loopback origin and the bundle.
cmake -S . -B $B -DCMAKE_BUILD_TYPE=Release -DFXQ_BUILD_TESTS=OFF >/dev/null
cmake --build $B -j "$(nproc)" --target quote_server >/dev/null
$B/quote_server --ca-dir $B/ca --ca-only
cat ../shared/roots/cacert-2025-11-04.pem $B/ca/ca.pem > $B/ca/bundle.pem
cmake -S . -B $B -DFXQUOTE_SERVICE_ORIGIN=https://127.0.0.1:$PORT \
  -DFXQUOTE_ROOT_BUNDLE="$PWD/$B/ca/bundle.pem" >/dev/null
cmake --build $B -j "$(nproc)" --target fxquote >/dev/null

python3 - "$B/ca/quotes30.json" <<'PY'
import json, sys
src = json.load(open("tools/sample_quotes.json"))
data = (src["data"] * 2)[:30]
json.dump({"code": 0, "message": "success", "data": data}, open(sys.argv[1], "w"), ensure_ascii=False)
PY

fifo=$B/ca/server.out
rm -f "$fifo"; mkfifo "$fifo"
$B/quote_server --ca-dir $B/ca --port "$PORT" --data $B/ca/quotes30.json >"$fifo" &
server=$!
trap 'kill $server 2>/dev/null || true; rm -f "$fifo"' EXIT
read -r _ _ _ <"$fifo"  # "listening on PORT"

url="https://127.0.0.1:$PORT/exchanges/ns/getLatest"
curl_cmd="curl -q -sS --fail-with-body -o /dev/null --http1.1 --compressed --cacert $B/ca/bundle.pem \
-X POST -d '' -H 'Accept: */*' -H 'Content-Type: application/json' $url"
echo "fxquote: $(stat -c %s $B/fxquote) bytes; $("$B"/fxquote | wc -l) output lines per run; $RUNS runs each"
python3 bench/measure.py "$RUNS" "fxquote=$B/fxquote" "curl=$curl_cmd"
