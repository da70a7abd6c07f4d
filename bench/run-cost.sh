#!/usr/bin/env bash
# What a run of the release programs costs in CPU time (user + system, from the kernel's account
# of each child, wait4), as the median of alternating runs:
#   - x86_64: `-h`, `-author` and a whole exchange with the loopback service (30 quotes, the
#     shipped roots plus a test root), against the same programs built from a reference revision
#     and against the curl command line doing the same POST;
#   - mipsel under qemu-mipsel-static -cpu 24Kc: `-author` and the exchange, against the reference.
# Both revisions are linked with the release toolchain of RELEASE_DIR, so the figures compare the
# code, not the libraries.
#   bench/run-cost.sh [RUNS]    REF=<revision> (default below), PORT=, RELEASE_DIR=
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-30}
REF=${REF:-dd8ae7c}  # main before the root bundle was read at build time
PORT=${PORT:-38547}
RELEASE_DIR=${RELEASE_DIR:-build-release}
B=build-bench
W=$B/run-cost

tools/install-deps.sh python3 curl qemu-user-static
tools/loopback-build.sh "$B" "$PORT"
python3 - "$B/ca/quotes30.json" <<'PY'
import json, sys
src = json.load(open("tools/sample_quotes.json"))
data = (src["data"] * 2)[:30]
json.dump({"code": 0, "message": "success", "data": data}, open(sys.argv[1], "w"), ensure_ascii=False)
PY

ref_rev=$(git rev-parse "$REF")
rm -rf "$W/ref-src" && mkdir -p "$W/ref-src"
git archive "$ref_rev" | tar -x -C "$W/ref-src"
for target in x86_64 mipsel; do
  JOBS=2 tools/release/prepare.sh "$target" "$RELEASE_DIR" >/dev/null
  for side in ref cur; do
    src=.
    [ "$side" = ref ] && src="$W/ref-src"
    "$src/tools/release/build-program.sh" "$target" "$RELEASE_DIR" "$PWD/$W/$side-$target" \
      "$PWD/$W/fxquote-$side-$target" -DFXQUOTE_SERVICE_ORIGIN="https://127.0.0.1:$PORT" \
      -DFXQUOTE_ROOT_BUNDLE="$PWD/$B/ca/bundle.pem"
  done
done

url="https://127.0.0.1:$PORT/exchanges/ns/getLatest"
curl_cmd="curl -q -sS --fail-with-body -o /dev/null --http1.1 --compressed --cacert $B/ca/bundle.pem \
-X POST -d '' -H 'Accept: */*' -H 'Content-Type: application/json' $url"
mips="qemu-mipsel-static -cpu 24Kc"
cur=$W/fxquote-cur ref=$W/fxquote-ref
"$B/quote_server" --ca-dir "$B/ca" --port "$PORT" --data "$B/ca/quotes30.json" >"$W/server.out" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null || true' EXIT
for _ in $(seq 100); do grep -q '^listening on' "$W/server.out" && break; sleep 0.1; done

# Both revisions give the same table and about block first: the figures compare equal work.
"$cur-x86_64" >"$W/table"
[ -s "$W/table" ] || { echo "run-cost.sh: the exchange printed no table" >&2; exit 1; }
# shellcheck disable=SC2086  # $mips is the emulator and its options
for out in "$ref-x86_64" "$mips $cur-mipsel" "$mips $ref-mipsel"; do cmp "$W/table" <($out); done
for out in "$ref-x86_64" "$mips $cur-mipsel" "$mips $ref-mipsel"; do
  cmp <("$cur-x86_64" -author) <($out -author)
done

echo "reference: $(git log -1 --format='%h %s' "$ref_rev")"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== x86_64: -h and -author ($RUNS runs each; ratio against the reference's -author)"
python3 bench/cpu.py "$RUNS" "current -h=$cur-x86_64 -h" "current -author=$cur-x86_64 -author" \
  "reference -author=$ref-x86_64 -author"
echo "== x86_64: whole exchange (ratio against curl)"
python3 bench/cpu.py "$RUNS" "current=$cur-x86_64" "reference=$ref-x86_64" "curl=$curl_cmd"
echo "== mipsel under $mips (ratio against the reference)"
python3 bench/cpu.py "$RUNS" "current -author=$mips $cur-mipsel -author" \
  "reference -author=$mips $ref-mipsel -author"
python3 bench/cpu.py "$RUNS" "current exchange=$mips $cur-mipsel" "reference exchange=$mips $ref-mipsel"
