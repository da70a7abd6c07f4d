#!/usr/bin/env bash
# Runs a command while the local quotation service serves a reply file:
#   tools/with-quote-server.sh BUILD_DIR PORT DATA_FILE COMMAND...
# The service uses BUILD_DIR/quote_server and the root CA in BUILD_DIR/ca; it stops afterwards.
set -euo pipefail
dir=$1 port=$2 data=$3
shift 3
out=$(mktemp -u)
mkfifo "$out"
"$dir/quote_server" --ca-dir "$dir/ca" --port "$port" --data "$data" >"$out" &
server=$!
trap 'kill $server 2>/dev/null || true; wait $server 2>/dev/null || true; rm -f "$out"' EXIT
read -r _ _ _ <"$out"  # "listening on PORT": the service is up
"$@"
