#!/usr/bin/env python3
"""A hostile quotation service for bench/hostile.sh: HTTPS on 127.0.0.1, one canned reply.

usage: hostile_server.py CERT KEY PORT BODY_FILE [--gzip] [--delay-body SECONDS]
Answers every request with BODY_FILE's bytes (sent as they are; with --gzip the file is taken
to be gzip data and labelled Content-Encoding: gzip), the body after the given delay. Prints
"listening on PORT" once ready.
"""
import socket
import ssl
import sys
import threading
import time


def serve(conn, body, gzip, delay):
    try:
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = conn.recv(65536)
            if not chunk:
                return
            data += chunk
        head = [b"HTTP/1.1 200 OK", b"Content-Type: application/json; charset=utf-8",
                b"Content-Length: %d" % len(body), b"Connection: close"]
        if gzip:
            head.append(b"Content-Encoding: gzip")
        conn.sendall(b"\r\n".join(head) + b"\r\n\r\n")
        time.sleep(delay)
        view = memoryview(body)
        for i in range(0, len(body), 1 << 16):
            conn.sendall(view[i:i + (1 << 16)])
        conn.unwrap()
    except (OSError, ssl.SSLError):
        pass
    finally:
        conn.close()


def main():
    cert, key, port, body_file = sys.argv[1:5]
    gzip = "--gzip" in sys.argv
    delay = float(sys.argv[sys.argv.index("--delay-body") + 1]) if "--delay-body" in sys.argv else 0
    body = open(body_file, "rb").read()
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    lsock = socket.socket()
    lsock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    lsock.bind(("127.0.0.1", int(port)))
    lsock.listen(16)
    print(f"listening on {port}", flush=True)
    while True:
        raw, _ = lsock.accept()
        try:
            conn = ctx.wrap_socket(raw, server_side=True)
        except (OSError, ssl.SSLError):
            raw.close()
            continue
        threading.Thread(target=serve, args=(conn, body, gzip, delay), daemon=True).start()


if __name__ == "__main__":
    main()
