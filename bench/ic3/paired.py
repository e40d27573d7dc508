#!/usr/bin/env python3
"""Runs one engine of the library and a peer (berkeley-abc through ic3_bench)
side by side on the public AIGER set, file by file, and prints the ratio of
their CPU times.

  paired.py --bench BUILD/bench/ic3/ic3_bench [--limit S] [--jobs N]
            [--ours "-a itp"] [--peer "-abc int"] [--filter TEXT]
            [--list NAMES] [FILE ...]

Each file is run by ours and then by the peer in the same worker, so that
the two runs of a pair meet the same load; N workers (default 3) share the
files. Every run is a child ic3_bench process under a CPU limit of S seconds
(default 60), which checks the verdict against the manifest and the witness
(counterexample replay, invariant certificate). Printed: one line per file,
then solved counts, the CPU seconds of both on the files both solve with the
ratio of the totals (ours over the peer's), the median of the per-file
ratios (times floored at 0.01 s), and any wrong or unchecked answer.
--list reads the file names (one a line, '#' starts a comment) from NAMES,
relative to the manifest's directory; pdr_subset.txt beside this script
names the files that IC3 and berkeley-abc's pdr both solve in about 1 to 20
seconds, where the two are compared first:

  paired.py --bench build/bench/ic3/ic3_bench --list bench/ic3/pdr_subset.txt
"""
import argparse
import concurrent.futures
import os
import shlex
import statistics
import subprocess
import sys

DATA = "/work/shared/bench-data/aiger/MANIFEST.tsv"


def run(bench, limit, path, opts):
    cmd = [bench, str(limit), path] + (["--"] + opts if opts else [])
    out = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    for line in out.splitlines():
        f = line.split(",")
        if len(f) >= 6 and f[0] != "file" and not line.startswith("#"):
            return f[2], float(f[3]), f[4], f[5]
    return "error", 0.0, "-", "-"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bench", required=True)
    ap.add_argument("--limit", type=int, default=60)
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--ours", default="")
    ap.add_argument("--peer", default="-abc pdr")
    ap.add_argument("--manifest", default=DATA)
    ap.add_argument("--filter", default="")
    ap.add_argument("--list", default="")
    ap.add_argument("files", nargs="*")
    a = ap.parse_args()
    files = a.files
    if a.list:
        d = os.path.dirname(os.path.abspath(a.manifest))
        with open(a.list) as f:
            names = [l.split("#")[0].strip() for l in f]
        files += [os.path.join(d, n) for n in names if n]
    if not files:
        d = os.path.dirname(os.path.abspath(a.manifest))
        with open(a.manifest) as f:
            files = [os.path.join(d, l.split("\t")[0]) for l in f.read().splitlines()[1:] if l.strip()]
    files = [f for f in files if a.filter in f]
    ours, peer = shlex.split(a.ours), shlex.split(a.peer)

    def pair(path):
        return path, run(a.bench, a.limit, path, ours), run(a.bench, a.limit, path, peer)

    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as ex:
        results = sorted(ex.map(pair, files))

    solved = lambda r: r[3] == "ok"
    bad = lambda r: r[3] == "WRONG" or r[0] == "error" or "failed" in r[2] or "invalid" in r[2]
    print("%-62s %-18s %-18s %s" % ("file", "ours", "peer", "ratio"))
    both, ratios, wrong = [], [], 0
    for path, o, p in results:
        ratio = ""
        if solved(o) and solved(p):
            both.append((o[1], p[1]))
            r = max(o[1], 0.01) / max(p[1], 0.01)
            ratios.append(r)
            ratio = "%.2f" % r
        wrong += bad(o)
        print("%-62s %-18s %-18s %s" % (os.path.basename(path)[:62], "%s %.2f" % (o[0], o[1]),
                                        "%s %.2f" % (p[0], p[1]), ratio))
    so, sp = sum(t[0] for t in both), sum(t[1] for t in both)
    print()
    print("solved: ours %d, peer %d, both %d of %d (limit %d s)" %
          (sum(solved(o) for _, o, _ in results), sum(solved(p) for _, _, p in results), len(both),
           len(results), a.limit))
    if both:
        print("CPU on the files both solve: ours %.2f s, peer %.2f s, ratio %.2f; median per-file ratio %.2f" %
              (so, sp, so / max(sp, 1e-9), statistics.median(ratios)))
    print("wrong or unchecked answers of ours: %d" % wrong)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
