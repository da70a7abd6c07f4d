#!/usr/bin/env python3
"""Runs commands alternately and prints median wall time and peak memory of each.

usage: measure.py RUNS NAME=COMMAND [NAME=COMMAND ...]   (COMMAND is run by /bin/sh)
Ratios are taken against the last command (the reference).
"""
import statistics
import subprocess
import tempfile
import sys
import time


def run_once(cmd):
    # Peak memory comes from GNU time: a child forked from this interpreter would report the
    # interpreter's own resident set as its peak.
    with tempfile.NamedTemporaryFile(mode="r") as rss_file:
        start = time.perf_counter()
        proc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss_file.name,
                               "/bin/sh", "-c", "exec " + cmd],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        wall = time.perf_counter() - start
        err = proc.stderr.decode(errors="replace")
        if proc.returncode != 0 or err:
            sys.exit(f"command failed ({proc.returncode}): {cmd}\n{err}")
        return wall, int(rss_file.read().split()[-1])  # KiB


def main():
    runs = int(sys.argv[1])
    commands = [arg.split("=", 1) for arg in sys.argv[2:]]
    walls = {name: [] for name, _ in commands}
    rss = {name: [] for name, _ in commands}
    for name, cmd in commands:  # warm-up
        run_once(cmd)
    for _ in range(runs):
        for name, cmd in commands:
            w, m = run_once(cmd)
            walls[name].append(w)
            rss[name].append(m)
    ref = commands[-1][0]
    ref_wall = statistics.median(walls[ref])
    ref_rss = max(rss[ref])
    print(f"{'command':<12} {'median wall':>12} {'peak RSS':>10} {'time ratio':>11} {'mem ratio':>10}")
    for name, _ in commands:
        w = statistics.median(walls[name])
        m = max(rss[name])
        print(f"{name:<12} {w * 1000:>9.2f} ms {m:>7} KiB {w / ref_wall:>10.2f}x {m / ref_rss:>9.2f}x")


if __name__ == "__main__":
    main()
