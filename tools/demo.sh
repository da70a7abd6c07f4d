#!/usr/bin/env bash
# make demo: the real program, over TLS, against a local quotation service with sample data.
set -euo pipefail
cd "$(dirname "$0")/.."
port=${DEMO_PORT:-38643}
tools/loopback-build.sh build-demo "$port"
echo "\$ fxquote    # built for https://127.0.0.1:$port, serving tools/sample_quotes.json"
tools/with-quote-server.sh build-demo "$port" tools/sample_quotes.json build-demo/fxquote
