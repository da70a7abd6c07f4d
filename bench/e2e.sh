#!/usr/bin/env bash
# Fetch cost of fxquote against the curl command line: the same POST to the same loopback
# service (30 quotes), trusting the same bundle (the compiled-in Mozilla roots plus a local test
# root). Prints median wall time and peak memory of both from one run.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-30}
PORT=${PORT:-38543}
B=build-bench

tools/install-deps.sh python3 time
tools/loopback-build.sh $B "$PORT"

python3 - "$B/ca/quotes30.json" <<'PY'
import json, sys
src = json.load(open("tools/sample_quotes.json"))
data = (src["data"] * 2)[:30]
json.dump({"code": 0, "message": "success", "data": data}, open(sys.argv[1], "w"), ensure_ascii=False)
PY

url="https://127.0.0.1:$PORT/exchanges/ns/getLatest"
curl_cmd="curl -q -sS --fail-with-body -o /dev/null --http1.1 --compressed --cacert $B/ca/bundle.pem \
-X POST -d '' -H 'Accept: */*' -H 'Content-Type: application/json' $url"
echo "fxquote: $(stat -c %s $B/fxquote) bytes; $RUNS runs each"
tools/with-quote-server.sh $B "$PORT" $B/ca/quotes30.json \
  python3 bench/measure.py "$RUNS" "fxquote=$B/fxquote" "curl=$curl_cmd"
