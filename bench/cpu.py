#!/usr/bin/env python3
"""Runs commands alternately and prints the median CPU time (user + system) of each.

usage: cpu.py RUNS NAME=COMMAND [NAME=COMMAND ...]   (COMMAND: words split as a shell would, no shell)
Each run's CPU time comes from the kernel's account of that child alone (wait4), so neither
this interpreter nor a shell is counted. Ratios are taken against the last command.
"""
import os
import shlex
import statistics
import sys


def run_once(argv):
    devnull = os.open(os.devnull, os.O_RDWR)
    pid = os.posix_spawnp(argv[0], argv, dict(os.environ),
                          file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1),
                                        (os.POSIX_SPAWN_DUP2, devnull, 2)])
    os.close(devnull)
    _, status, usage = os.wait4(pid, 0)
    if status != 0:
        sys.exit(f"command failed ({status}): {' '.join(argv)}")
    return usage.ru_utime + usage.ru_stime


def main():
    runs = int(sys.argv[1])
    commands = [(name, shlex.split(cmd)) for name, cmd in (a.split("=", 1) for a in sys.argv[2:])]
    cpu = {name: [] for name, _ in commands}
    for _, argv in commands:  # warm-up
        run_once(argv)
    for _ in range(runs):
        for name, argv in commands:
            cpu[name].append(run_once(argv))
    ref = statistics.median(cpu[commands[-1][0]])
    print(f"{'command':<16} {'median cpu':>11} {'mean cpu':>10} {'ratio':>7}")
    for name, _ in commands:
        m = statistics.median(cpu[name])
        print(f"{name:<16} {m * 1000:>8.2f} ms {statistics.mean(cpu[name]) * 1000:>7.2f} ms "
              f"{m / ref:>6.2f}x")


if __name__ == "__main__":
    main()
