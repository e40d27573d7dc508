#!/usr/bin/env python3
"""Paired CPU timing of two commands: A and B run in turn (A B A B ...,
after one warm-up run of each), the CPU seconds (user + system) of every
finished process are read from the kernel's accounting, and the ratio A/B
is taken pair by pair, so that it stays meaningful when the machine's speed
drifts during the run.

    paired_cpu.py [-n RUNS] [-t SECONDS] [-l LABEL] CMD_A... --vs CMD_B...

Prints one CSV line: label,a_cpu_s,b_cpu_s,ratio,a_out,b_out with the
medians of A's and B's CPU seconds, the median of the pairwise ratios and
the first output line of each command (its answer). A run that passes the
time limit (default 120 s) is killed and counted at the limit."""

import os
import signal
import statistics
import subprocess
import sys
import time


def run(cmd, limit):
    """CPU seconds of one run of cmd and its first output line."""
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
    start = time.monotonic()
    out = b''
    os.set_blocking(p.stdout.fileno(), False)
    while True:
        pid, status, ru = os.wait4(p.pid, os.WNOHANG)
        try:
            chunk = p.stdout.read()
            if chunk:
                out += chunk
        except (BlockingIOError, TypeError):
            pass
        if pid:
            break
        if time.monotonic() - start > limit:
            os.killpg(p.pid, signal.SIGKILL)
            pid, status, ru = os.wait4(p.pid, 0)
            out = b'timeout\n'
            break
        time.sleep(0.002)
    rest = p.stdout.read() or b''
    p.stdout.close()
    out += rest
    first = out.decode(errors='replace').strip().split('\n')[0] if out.strip() else ''
    return ru.ru_utime + ru.ru_stime, first


def main(argv):
    runs, limit, label = 5, 120.0, ''
    i = 0
    while i < len(argv) and argv[i] in ('-n', '-t', '-l'):
        if argv[i] == '-n':
            runs = int(argv[i + 1])
        elif argv[i] == '-t':
            limit = float(argv[i + 1])
        else:
            label = argv[i + 1]
        i += 2
    rest = argv[i:]
    if '--vs' not in rest:
        print(__doc__, file=sys.stderr)
        return 2
    k = rest.index('--vs')
    a, b = rest[:k], rest[k + 1:]
    if not a or not b:
        print(__doc__, file=sys.stderr)
        return 2
    run(a, limit)
    run(b, limit)
    ta, tb, ratios = [], [], []
    out_a = out_b = ''
    for _ in range(runs):
        x, out_a = run(a, limit)
        y, out_b = run(b, limit)
        ta.append(x)
        tb.append(y)
        ratios.append(x / max(y, 1e-3))
    print('%s,%.3f,%.3f,%.2f,%s,%s' % (label or os.path.basename(a[0]), statistics.median(ta), statistics.median(tb),
                                      statistics.median(ratios), out_a, out_b))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
