#!/usr/bin/env bash
# Runs a command the way a router resolves names: in a private network namespace (run it under
# `unshare -n`) whose loopback, brought up here, holds the tests' name server on 127.0.0.1:53
# and, if given, a quote server. Both are stopped when the command ends.
# Usage: unshare -n netns-run.sh RESPONDER NAME DNS_LOG [--server LOG SERVER ARGS... --] COMMAND...
#   RESPONDER NAME  dns_responder and the one name it answers; its query log goes to DNS_LOG
#   --server        a server started before COMMAND, which waits for "listening on" in LOG
# Exit status: the command's, or 70 when the namespace cannot be set up.
set -uo pipefail
responder="$1" name="$2" dns_log="$3"
shift 3
server=() server_log=""
if [ "${1:-}" = --server ]; then
  server_log="$2"
  shift 2
  while [ $# -gt 0 ] && [ "$1" != -- ]; do server+=("$1"); shift; done
  shift
fi
pids=()
stop() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  pids=()
}
trap stop EXIT
# ready PID LOG TEXT NAME: waits for a line of LOG that starts with TEXT, while PID lives. A
# helper that has not started in a minute never will: they start in well under a second.
ready() {
  local end=$((SECONDS + 60))
  while [ "$SECONDS" -le "$end" ]; do
    grep -q "^$3" "$2" 2>/dev/null && return 0
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  echo "netns-run.sh: $(basename "$4") did not start: $(head -c 300 "$2")" >&2
  exit 70
}
ip link set lo up || { echo "netns-run.sh: cannot bring the loopback up" >&2; exit 70; }
"$responder" "$name" >"$dns_log" 2>&1 &
pids+=($!)
ready "$!" "$dns_log" ready "$responder"
if [ ${#server[@]} -gt 0 ]; then
  "${server[@]}" >"$server_log" 2>&1 &
  pids+=($!)
  ready "$!" "$server_log" 'listening on' "${server[0]}"
fi
"$@"
rc=$?
stop
exit "$rc"
