#!/usr/bin/env python3
"""Counts the guest instructions one run of a program executes under qemu-user.

qemu logs every translated block's instructions (in_asm) and, with chaining off, every block it
runs (exec); the sum over the runs of each block's length is the count. The count depends only on
the program, its input and the CPU model, not on the machine's load, so two builds of a program
compare exactly where their timings under emulation would not.

Usage: qemu_insns.py QEMU CPU PROGRAM [ARGS...]
Prints "instructions N" on stdout after the program's own output; exits with the program's status.
"""
import os
import re
import subprocess
import sys
import tempfile
import threading

BLOCK = re.compile(r"^IN:")
INSN = re.compile(r"^0x([0-9a-f]+):\s")
TRACE = re.compile(r"^Trace \d+: 0x[0-9a-f]+ \[[0-9a-f]+/([0-9a-f]+)/")


def count(log):
    """Sums block lengths over executions, reading the log as qemu writes it."""
    length = {}  # block start address -> instructions, the latest translation wins
    total = 0
    start = None
    n = 0
    for line in log:
        if BLOCK.match(line):
            start, n = None, 0
            continue
        m = INSN.match(line)
        if m:
            if start is None:
                start = int(m[1], 16)
            n += 1
            length[start] = n
            continue
        m = TRACE.match(line)
        if m:
            total += length.get(int(m[1], 16), 0)
    return total


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    qemu, cpu, program = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as d:
        fifo = os.path.join(d, "log")
        os.mkfifo(fifo)
        result = {}

        def reader():
            with open(fifo, errors="replace") as log:
                result["n"] = count(log)

        t = threading.Thread(target=reader)
        t.start()
        rc = subprocess.call([qemu, "-cpu", cpu, "-d", "in_asm,exec,nochain", "-D", fifo,
                              program] + sys.argv[4:])
        t.join()
    sys.stdout.flush()
    print("instructions %d" % result["n"])
    sys.exit(rc)


if __name__ == "__main__":
    main()
