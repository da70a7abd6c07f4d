#!/usr/bin/env bash
# Counts the instructions one whole exchange of a release program executes, on a qemu CPU model:
# the program is built from this tree with the cached toolchain of TARGET, for a loopback HTTPS
# service (Python's ssl module: the host's OpenSSL, TLS 1.3, X25519, an ECDSA P-256 chain), and
# run once under qemu with every executed block logged (bench/qemu_insns.py).
# Logging makes the emulator about 25 times slower, which would trip the client's 5-second limit
# mid-exchange: the measured copy of the tree has that limit raised to 10 minutes, nothing else.
# Counts are of the program alone and do not depend on the machine's load, so two toolchains or
# two trees compare exactly.
# Usage: bench/exchange-insns.sh TARGET CPU [RELEASE_DIR]   (after tools/release/prepare.sh TARGET)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
target="${1:?usage: exchange-insns.sh TARGET CPU [RELEASE_DIR]}" cpu="${2:?CPU model}"
dir="$(cd "${3:-$root/build-release}" && pwd)"
# shellcheck source=tools/package/arches.sh
. "$root/tools/package/arches.sh"
qemu="qemu-${qemu_name[$target]:?no qemu for $target}-static"
work="$(mktemp -d "${TMPDIR:-/tmp}/fxq-insns.XXXXXX")"
server_pid=""
trap '[ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT

cd "$work"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -out ca.pem \
  -subj /CN=bench-ca -days 30 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout leaf.key -out leaf.csr \
  -subj /CN=127.0.0.1 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' >ext
openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out leaf.pem -days 30 \
  -extfile ext 2>/dev/null
cat >server.py <<'EOF'
import http.server, ssl, sys
data = open(sys.argv[3], "rb").read()
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
    def log_message(self, *args): pass
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
EOF
python3 server.py leaf.pem leaf.key "$root/tools/sample_quotes.json" >port &
server_pid=$!
for _ in $(seq 100); do [ -s port ] && break; sleep 0.1; done
port="$(cat port)"

mkdir src
git -C "$root" ls-files -z | (cd "$root" && xargs -0 cp --parents -t "$work/src")
sed -i 's/kTimeLimit{5000}/kTimeLimit{600000}/' src/quotes/client.h
grep -q 'kTimeLimit{600000}' src/quotes/client.h || { echo "exchange-insns.sh: the time limit was not found" >&2; exit 1; }
src/tools/release/build-program.sh "$target" "$dir" "$work/tree" "$work/fxquote" \
  -DFXQUOTE_SERVICE_ORIGIN="https://127.0.0.1:$port" -DFXQUOTE_ROOT_BUNDLE="$work/ca.pem" >/dev/null
env -i PATH=/usr/bin:/bin LANG=C.UTF-8 TZ=UTC \
  python3 "$root/bench/qemu_insns.py" "$qemu" "$cpu" "$work/fxquote" >out 2>err ||
  { cat err >&2; exit 1; }
grep -q '^+--' out || { echo "exchange-insns.sh: no table printed" >&2; cat err >&2; exit 1; }
echo "$target on $cpu: $(tail -n1 out | sed 's/^instructions //') instructions, program $(stat -c %s "$work/fxquote") bytes"
