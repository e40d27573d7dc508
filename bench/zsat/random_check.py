#!/usr/bin/env python3
"""Cross-checks the zsat DIMACS driver against picosat (or cadical) on
thousands of random 3-SAT instances near the threshold (40-150 variables,
4.26 clauses per variable) and on generated structured families: pigeonhole,
graph colouring and parity (Tseitin) formulas. Every model printed by the
driver is checked against the clauses here as well.

Usage: random_check.py [--driver PATH] [--count N] [--jobs N] [--seed S]
                       [--peer picosat|cadical] [--flags "-p -r -c"]
--flags passes driver options (phase saving, trail reuse, chronological
backtracking) to every run.
"""
import argparse
import concurrent.futures
import itertools
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def random_3sat(rng, n):
    m = int(n * 4.26 + 0.5)
    return n, [[rng.choice((1, -1)) * rng.randint(1, n) for _ in range(3)] for _ in range(m)]


def pigeonhole(holes):
    pigeons = holes + 1
    var = lambda p, h: p * holes + h + 1
    cls = [[var(p, h) for h in range(holes)] for p in range(pigeons)]
    for h in range(holes):
        for p, q in itertools.combinations(range(pigeons), 2):
            cls.append([-var(p, h), -var(q, h)])
    return pigeons * holes, cls


def coloring(rng, nodes, edges, colors):
    var = lambda v, c: v * colors + c + 1
    cls = [[var(v, c) for c in range(colors)] for v in range(nodes)]
    for v in range(nodes):
        for c, d in itertools.combinations(range(colors), 2):
            cls.append([-var(v, c), -var(v, d)])
    for _ in range(edges):
        a, b = rng.sample(range(nodes), 2)
        for c in range(colors):
            cls.append([-var(a, c), -var(b, c)])
    return nodes * colors, cls


def tseitin(rng, nodes, degree_edges, odd):
    """Parity constraints on a random graph: unsatisfiable when the total
    charge is odd (and the graph connected), otherwise satisfiable."""
    edges = [(i, i + 1) for i in range(nodes - 1)]
    for _ in range(degree_edges):
        a, b = rng.sample(range(nodes), 2)
        edges.append((a, b))
    incident = [[] for _ in range(nodes)]
    for e, (a, b) in enumerate(edges):
        incident[a].append(e + 1)
        incident[b].append(e + 1)
    charge = [0] * nodes
    charge[0] = 1 if odd else 0
    cls = []
    for v in range(nodes):
        es = incident[v]
        if len(es) > 8:
            return tseitin(rng, nodes, degree_edges, odd)
        # Forbid every assignment of the incident edges whose parity differs
        # from the node's charge.
        for bits in itertools.product((0, 1), repeat=len(es)):
            if sum(bits) % 2 != charge[v]:
                cls.append([-e if b else e for e, b in zip(es, bits)])
    return len(edges), cls


def write(path, n, cls):
    with open(path, "w") as f:
        f.write("p cnf %d %d\n" % (n, len(cls)))
        for c in cls:
            f.write(" ".join(map(str, c)) + " 0\n")


def check(job):
    idx, name, n, cls, driver, peer, tmp = job
    path = os.path.join(tmp, "i%d.cnf" % idx)
    write(path, n, cls)
    ours = subprocess.run(driver + [path], capture_output=True, text=True)
    theirs = subprocess.run([peer, path], capture_output=True, text=True) if peer.endswith("picosat") else \
        subprocess.run([peer, "-q", path], capture_output=True, text=True)
    os.remove(path)
    if ours.returncode not in (10, 20):
        return "%s: driver exit %d: %s" % (name, ours.returncode, ours.stderr.strip())
    if theirs.returncode not in (10, 20):
        return "%s: peer exit %d" % (name, theirs.returncode)
    if ours.returncode != theirs.returncode:
        return "%s: zsat %d, peer %d" % (name, ours.returncode, theirs.returncode)
    if ours.returncode == 10:
        model = set()
        for line in ours.stdout.splitlines():
            if line.startswith("v"):
                model.update(int(x) for x in line.split()[1:] if x != "0")
        for c in cls:
            if not any(l in model for l in c):
                return "%s: model falsifies %s" % (name, c)
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--driver", default=os.path.join(ROOT, "build", "bench", "zsat", "zsat_dimacs"))
    ap.add_argument("--count", type=int, default=3000)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--peer", default="picosat")
    ap.add_argument("--flags", default="")
    args = ap.parse_args()
    args.driver = [args.driver] + args.flags.split()
    peer = "/usr/bin/" + args.peer
    if not os.access(peer, os.X_OK):
        print("%s not installed" % peer)
        return 77  # skipped: no oracle
    rng = random.Random(args.seed)

    tmp = tempfile.mkdtemp(prefix="zsat_check_")
    jobs = []
    for i in range(args.count):
        n, cls = random_3sat(rng, rng.randint(40, 150))
        jobs.append((i, "random3sat#%d(n=%d)" % (i, n), n, cls, args.driver, peer, tmp))
    k = len(jobs)
    for h in range(2, 8):
        jobs.append((k, "pigeonhole(%d)" % h) + pigeonhole(h) + (args.driver, peer, tmp))
        k += 1
    for i in range(60):
        nodes = rng.randint(15, 40)
        n, cls = coloring(rng, nodes, int(nodes * rng.uniform(1.8, 2.6)), 3)
        jobs.append((k, "coloring#%d" % i, n, cls, args.driver, peer, tmp))
        k += 1
    for i in range(40):
        n, cls = tseitin(rng, rng.randint(8, 24), rng.randint(4, 16), i % 2 == 1)
        jobs.append((k, "tseitin#%d" % i, n, cls, args.driver, peer, tmp))
        k += 1

    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as ex:
        for res in ex.map(check, jobs):
            if res:
                failures.append(res)
                print(res, flush=True)
    os.rmdir(tmp)
    print("%d instances, %d disagreements or failures" % (len(jobs), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
