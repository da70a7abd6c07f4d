#!/usr/bin/env bash
# Worst replies at the body size limit, against the real program: a hostile loopback service
# (bench/hostile_server.py) serves each case, and GNU time gives wall time and peak RSS.
# Each case must end within 5.5 s with a table or one error line and exit status 0.
set -euo pipefail
cd "$(dirname "$0")/.."
PORT=${PORT:-38544}
B=build-hostile
W=$B/hostile

tools/install-deps.sh python3 time openssl
tools/loopback-build.sh $B "$PORT"
mkdir -p "$W"
if [ ! -s "$W/leaf.pem" ]; then
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
    -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
    -CA $B/ca/ca.pem -CAkey $B/ca/ca.key -keyout "$W/leaf.key" -out "$W/leaf.pem" 2>/dev/null
fi

python3 - "$W" <<'PY'
import os, sys, zlib
w = sys.argv[1]
limit = 1 << 20
def env(items, sep=b","):
    return b'{"code":0,"data":[' + sep.join(items) + b']}'
def fill(unit):  # as many entries as fit in the limit
    n = (limit - 30) // (len(unit) + 1)
    return env([unit] * n)
cases = {
    "records": fill(b"{}"),
    "nulls": fill(b"null"),
    "linefeeds": env([b'{"currencyCHName":"' + b"\\n" * ((limit - 60) // 2) + b'"}']),
    "lines": env([b'{"currencyCHName":"' + b"x\\n" * ((limit - 60) // 3) + b'"}']),
    "string": env([b'{"currencyCHName":"' + b"x" * (limit - 60) + b'"}']),
    "nesting": b'{"code":0,"x":' + b"[" * ((limit - 40) // 2) + b"]" * ((limit - 40) // 2) +
               b',"data":[]}',
}
for name, body in cases.items():
    assert len(body) <= limit, name
    open(os.path.join(w, name + ".json"), "wb").write(body)
bomb = os.path.join(w, "bomb.gz")
if not os.path.exists(bomb):  # 1 GiB of blanks, about 1 MB compressed
    z = zlib.compressobj(9, zlib.DEFLATED, 31)
    block = b" " * (1 << 20)
    with open(bomb, "wb") as f:
        for _ in range(1024):
            f.write(z.compress(block))
        f.write(z.flush())
PY

printf '%-10s %9s %10s %11s %s\n' case "wall (s)" "peak RSS" "exit" "outcome"
run_case() {  # run_case NAME FILE [server options...]
  local name=$1 file=$2; shift 2
  local out; out=$(mktemp -u)
  mkfifo "$out"
  python3 bench/hostile_server.py "$W/leaf.pem" "$W/leaf.key" "$PORT" "$file" "$@" >"$out" &
  local server=$!
  read -r _ _ _ <"$out"
  rm -f "$out"
  local status=0
  /usr/bin/time -f '%e %M' -o "$W/time" $B/fxquote >"$W/stdout" 2>"$W/stderr" || status=$?
  kill $server 2>/dev/null || true
  wait $server 2>/dev/null || true
  local wall rss outcome
  read -r wall rss <"$W/time"
  if [ -s "$W/stderr" ]; then
    outcome="error line: $(head -c 150 "$W/stderr" | tr -d '\r\n')"
    [ "$(wc -l <"$W/stderr")" -eq 1 ] || outcome="MORE THAN ONE LINE: $outcome"
  else
    outcome="table of $(($(wc -l <"$W/stdout") - 4)) lines ($(stat -c %s "$W/stdout") bytes)"
  fi
  printf '%-10s %9s %7s KiB %11s %s\n' "$name" "$wall" "$rss" "$status" "$outcome"
}
for c in records nulls linefeeds lines string nesting; do run_case "$c" "$W/$c.json"; done
run_case bomb "$W/bomb.gz" --gzip --delay-body 3
