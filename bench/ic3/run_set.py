#!/usr/bin/env python3
"""Runs ic3_bench over a manifest in parallel and summarises the results.

  run_set.py --bench BUILD/bench/ic3/ic3_bench --out RUN.csv [--jobs N]
             [--limit S] [--manifest FILE] [--vs OTHER.csv ...] [-- option value ...]
  run_set.py --summary RUN.csv ... [--vs OTHER.csv]

The instances of the manifest (default: the benchmark data directory's) are
dealt round-robin to N ic3_bench processes (default 4), each instance under
a CPU limit of S seconds (default 60); the options after "--" go to every run
("-a itp", "-abc pdr", ...). The CSV lines of all processes are merged into
RUN.csv, sorted by file. The summary gives one row per CSV file: instances
solved (verdict agreeing with the expected answer), CPU seconds on the solved
ones, CPU seconds on the instances solved both by this run and by the first
--vs file (and that file's seconds on them), wrong or unchecked answers, and
PAR-2 (CPU seconds on the solved instances plus twice the limit for every
other one).
CPU seconds are ic3_bench's own: the proving call for the engines of the
library, the whole process for berkeley-abc.
"""
import argparse
import csv
import os
import subprocess
import sys

DATA = "/work/shared/bench-data/aiger/MANIFEST.tsv"


def load(path):
    rows = {}
    with open(path) as f:
        for r in csv.reader(f):
            if len(r) < 6 or r[0] == "file" or r[0].startswith("#"):
                continue
            rows[r[0]] = r
    return rows


def is_wrong(r):
    return r[5] == "WRONG" or r[2] == "error" or "invalid" in r[4] or "failed" in r[4]


def summary(paths, vs, limit):
    base = load(vs) if vs else None
    print("%-24s %8s %11s %24s %6s %8s" % ("run", "solved", "CPU solved", "both solved: run / vs", "wrong", "PAR-2"))
    for p in paths:
        d = load(p)
        solved = [k for k, r in d.items() if r[5] == "ok"]
        cpu = sum(float(d[k][3]) for k in solved)
        both = "-"
        if base is not None:
            b = [k for k in solved if k in base and base[k][5] == "ok"]
            both = "%d: %.1f / %.1f" % (len(b), sum(float(d[k][3]) for k in b), sum(float(base[k][3]) for k in b))
        name = os.path.basename(p)
        par2 = cpu + 2 * limit * (len(d) - len(solved))
        print("%-24s %4d/%-3d %11.1f %24s %6d %8.1f" % (name, len(solved), len(d), cpu, both,
                                                      sum(map(is_wrong, d.values())), par2))


def main():
    argv = sys.argv[1:]
    opts = []
    if "--" in argv:
        i = argv.index("--")
        argv, opts = argv[:i], argv[i + 1:]
    ap = argparse.ArgumentParser()
    ap.add_argument("--bench")
    ap.add_argument("--out")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--limit", type=int, default=60)
    ap.add_argument("--manifest", default=DATA)
    ap.add_argument("--vs")
    ap.add_argument("--summary", nargs="*")
    a = ap.parse_args(argv)
    if a.summary:
        summary(a.summary, a.vs, a.limit)
        return 0
    if not a.bench or not a.out:
        ap.error("--bench and --out are needed to run")
    d = os.path.dirname(os.path.abspath(a.manifest))
    with open(a.manifest) as f:
        files = [os.path.join(d, line.split("\t")[0]) for line in f.read().splitlines()[1:] if line.strip()]
    procs = []
    for j in range(a.jobs):
        part = files[j::a.jobs]
        if not part:
            continue
        cmd = [a.bench, str(a.limit), "--manifest", a.manifest] + part + (["--"] + opts if opts else [])
        procs.append(subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True))
    lines = []
    for p in procs:
        out, _ = p.communicate()
        lines += [l for l in out.splitlines() if l and not l.startswith("file,") and not l.startswith("#")]
    with open(a.out, "w") as f:
        f.write("file,expected,verdict,cpu_s,witness,agrees\n")
        f.write("\n".join(sorted(lines)) + "\n")
    summary([a.out], a.vs, a.limit)
    return 0


if __name__ == "__main__":
    sys.exit(main())
