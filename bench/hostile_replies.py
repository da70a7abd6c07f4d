#!/usr/bin/env python3
"""Writes the worst replies that the 1 MiB body limit admits, for bench/hostile.sh and
bench/memory.sh.

usage: hostile_replies.py DIR
DIR/NAME.json for each case below, and DIR/bomb.gz (1 GiB of blanks, about 1 MB of gzip).
"""
import os
import sys
import zlib

LIMIT = 1 << 20
KEYS = [b"currencyType", b"currencyCHName", b"currencyENName", b"reference", b"foreignBuy",
        b"foreignSell", b"cashBuy", b"cashSell", b"publishDate", b"publishTime"]


def env(items, sep=b","):
    return b'{"code":0,"data":[' + sep.join(items) + b']}'


def fill(unit):  # as many entries as fit in the limit
    n = (LIMIT - len(env([])) + 1) // (len(unit) + 1)
    return env([unit] * n)


CASES = {
    # Many records: every entry costs a record and a table row, whatever it holds.
    "records": fill(b"{}"),
    "nulls": fill(b"null"),
    "full": fill(b"{" + b",".join(b'"' + k + b'":"1"' for k in KEYS) + b"}"),
    # Few records, huge cells.
    "linefeeds": env([b'{"currencyCHName":"' + b"\\n" * ((LIMIT - 60) // 2) + b'"}']),
    "lines": env([b'{"currencyCHName":"' + b"x\\n" * ((LIMIT - 60) // 3) + b'"}']),
    "string": env([b'{"currencyCHName":"' + b"x" * (LIMIT - 60) + b'"}']),
    "nesting": b'{"code":0,"x":' + b"[" * ((LIMIT - 40) // 2) + b"]" * ((LIMIT - 40) // 2) +
               b',"data":[]}',
}


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, body in CASES.items():
        assert len(body) <= LIMIT, name
        with open(os.path.join(out, name + ".json"), "wb") as f:
            f.write(body)
    bomb = os.path.join(out, "bomb.gz")
    if not os.path.exists(bomb):
        z = zlib.compressobj(9, zlib.DEFLATED, 31)
        block = b" " * (1 << 20)
        with open(bomb + ".new", "wb") as f:
            for _ in range(1024):
                f.write(z.compress(block))
            f.write(z.flush())
        os.replace(bomb + ".new", bomb)


if __name__ == "__main__":
    main()
