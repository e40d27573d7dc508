#!/usr/bin/env python3
"""The SMT IC3 library against z3's Horn engine on the public AIGER designs.

    aiger_vs_horn.py --build BUILD [--limit S] [--jobs N] [--z3 "z3 fp.engine=spacer"]
                     [--filter TEXT] [--keep DIR] [FILE ...]

Each AIGER file (default: every file of the public AIGER manifest) is
written by aig2vmt as VMT and as constrained Horn clauses, both with the
library's own writers. Then, in the same worker so that the two runs of a
pair meet the same load, ic3smt_run checks the VMT model with its witness
checked ("-c") and z3 solves the Horn script, each under a CPU limit of S
seconds (default 20). The CPU seconds are the kernel's accounting of the
finished child. Both answers are checked against the manifest's reference
answer (and so against each other): an answer of the library whose
witness (invariant or counterexample) its checker rejects, or any answer that contradicts the reference, is a wrong answer.

Printed: one line per file, then the solved counts, the CPU seconds of both
on the files both solve with the ratio of the totals (ours over z3's), the
mean and the median of the per-file ratios (times floored at 0.01 s), and
the wrong answers. Exit status 1 when there is a wrong answer.
"""
import argparse
import concurrent.futures
import os
import resource
import shlex
import signal
import statistics
import subprocess
import sys
import tempfile

MANIFEST = "/work/shared/bench-data/aiger/MANIFEST.tsv"


def reference_answers(manifest):
    with open(manifest) as f:
        rows = [l.split("\t") for l in f.read().splitlines() if l.strip()]
    col = rows[0].index("reference_answer")
    d = os.path.dirname(os.path.abspath(manifest))
    return {os.path.join(d, r[0]): r[col] for r in rows[1:]}


def run(cmd, limit):
    """Output lines and CPU seconds (user + system, from the kernel's
    accounting of the child) of cmd, run under a CPU limit."""
    def cap():
        resource.setrlimit(resource.RLIMIT_CPU, (limit, limit + 1))
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, preexec_fn=cap)
    out = p.stdout.read().decode(errors="replace")
    p.stdout.close()
    _, status, ru = os.wait4(p.pid, 0)
    p.returncode = status
    lines = out.splitlines()
    # Killed by the CPU limit (SIGXCPU at the soft limit, SIGKILL at the
    # hard one): a timeout, whatever it printed before.
    if os.WIFSIGNALED(status):
        sig = os.WTERMSIG(status)
        lines = ["timeout"] if sig in (signal.SIGXCPU, signal.SIGKILL) else ["error: signal %d" % sig]
    return lines, ru.ru_utime + ru.ru_stime


def ours_answer(lines, cpu, limit):
    first = lines[0] if lines else ""
    if first in ("safe", "unsafe"):
        return first if "witness check: ok" in lines else first + "-but-witness-rejected"
    return "timeout" if first in ("timeout", "unknown") else (first or "error")


def z3_answer(lines, cpu, limit):
    first = lines[0] if lines else ""
    if first in ("sat", "unsat"):
        return {"sat": "safe", "unsat": "unsafe"}[first]
    return "timeout" if first in ("unknown", "timeout") else (first or "error")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--limit", type=int, default=20)
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--z3", default="z3 fp.engine=spacer")
    ap.add_argument("--ours", default="", help="extra ic3smt_run options")
    ap.add_argument("--manifest", default=MANIFEST)
    ap.add_argument("--filter", default="")
    ap.add_argument("--keep", default="", help="directory for the written VMT and Horn files")
    ap.add_argument("files", nargs="*")
    a = ap.parse_args()
    ref = reference_answers(a.manifest)
    files = [os.path.abspath(f) for f in a.files] or sorted(ref)
    files = [f for f in files if a.filter in f]
    conv = os.path.join(a.build, "bench", "ic3smt", "aig2vmt")
    ic3 = os.path.join(a.build, "tests", "ic3smt_run")
    if not os.path.exists(ic3):
        ic3 = os.path.join(a.build, "ic3smt_run")
    out_dir = a.keep or tempfile.mkdtemp(prefix="aiger_vs_horn_")
    os.makedirs(out_dir, exist_ok=True)

    def pair(path):
        base = os.path.join(out_dir, os.path.basename(path).rsplit(".", 1)[0])
        vmt, horn = base + ".vmt", base + ".smt2"
        if subprocess.run([conv, path, vmt, horn], stderr=subprocess.DEVNULL).returncode != 0:
            return path, ("error", 0.0), ("error", 0.0)
        lo, co = run([ic3, "-c"] + shlex.split(a.ours) + [vmt], a.limit)
        lz, cz = run(shlex.split(a.z3) + [horn], a.limit)
        if not a.keep:
            os.remove(vmt)
            os.remove(horn)
        return path, (ours_answer(lo, co, a.limit), co), (z3_answer(lz, cz, a.limit), cz)

    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as ex:
        results = sorted(ex.map(pair, files))
    if not a.keep:
        os.rmdir(out_dir)

    decided = lambda r: r[0] in ("safe", "unsafe")
    print("%-62s %-18s %-18s %s" % ("file", "ours", "z3", "ratio"))
    both, ratios, wrong = [], [], []
    for path, o, z in results:
        expect = ref.get(path, "unknown")
        for who, r in (("ours", o), ("z3", z)):
            if r[0].endswith("witness-rejected") or (decided(r) and expect in ("safe", "unsafe")
                                                       and r[0] != expect):
                wrong.append("%s: %s answers %s, reference %s" % (os.path.basename(path), who, r[0], expect))
        if decided(o) and decided(z) and o[0] != z[0]:
            wrong.append("%s: ours %s, z3 %s" % (os.path.basename(path), o[0], z[0]))
        ratio = ""
        if decided(o) and decided(z):
            both.append((o[1], z[1]))
            ratios.append(max(o[1], 0.01) / max(z[1], 0.01))
            ratio = "%.2f" % ratios[-1]
        print("%-62s %-18s %-18s %s" % (os.path.basename(path)[:62], "%s %.2f" % o, "%s %.2f" % z, ratio))
    so, sz = sum(t[0] for t in both), sum(t[1] for t in both)
    print()
    print("solved: ours %d, z3 %d, both %d of %d (CPU limit %d s)" %
          (sum(decided(o) for _, o, _ in results), sum(decided(z) for _, _, z in results), len(both),
           len(results), a.limit))
    if both:
        print("CPU on the files both solve: ours %.2f s, z3 %.2f s, ratio %.2f; per-file ratio mean %.2f, "
              "median %.2f" % (so, sz, so / max(sz, 1e-9), statistics.mean(ratios), statistics.median(ratios)))
    print("wrong answers: %d" % len(wrong))
    for w in wrong:
        print("  " + w)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
