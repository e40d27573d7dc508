#!/usr/bin/env python3
"""Runs the zsat DIMACS driver and the installed peers (picosat, cadical) on
the public CNF instances listed in MANIFEST.tsv, checks every answer against
the expected one, and prints per-instance CPU times, the ratio of the median
times and the worst per-instance ratio against picosat.

Times are CPU seconds (user + system) of each solver process, so that the
figures stay meaningful when several jobs run at once.

With --phase-saving the driver also runs with full phase saving (-p) as
"zsat-p", and the ratio of its median time to the default's is printed.

Usage: compare.py [--driver PATH] [--data DIR] [--timeout SECONDS]
                  [--jobs N] [--filter SUBSTRING] [--no-cadical] [--no-picosat]
                  [--phase-saving] [--verbose]
"""
import argparse
import concurrent.futures
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def run(cmd, timeout):
    """Runs cmd, returns (answer, CPU seconds of the child). Answer: sat,
    unsat, timeout or error. CPU time (user + system, from wait4) keeps the
    figures meaningful on a shared machine."""
    with tempfile.TemporaryFile() as err:
        proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=err)
        timer = threading.Timer(timeout, proc.kill)
        timer.start()
        _, status, ru = os.wait4(proc.pid, 0)
        timer.cancel()
        proc.returncode = os.waitstatus_to_exitcode(status)
        cpu = ru.ru_utime + ru.ru_stime
        if proc.returncode == -9 or cpu >= timeout:
            return "timeout", float(timeout)
        if proc.returncode == 10:
            return "sat", cpu
        if proc.returncode == 20:
            return "unsat", cpu
        err.seek(0)
        sys.stderr.write("%s: exit %d: %s\n" % (" ".join(cmd), proc.returncode,
                                               err.read().decode(errors="replace")[:300]))
        return "error", cpu


def solve_one(job):
    name, cmd, timeout = job
    return name, run(cmd, timeout)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--driver", default=os.path.join(ROOT, "build", "bench", "zsat", "zsat_dimacs"))
    ap.add_argument("--data", default=next((d for d in ("/work/shared/bench-data/cnf",
                                                       os.path.join(ROOT, "..", "shared", "bench-data", "cnf"))
                                            if os.path.isdir(d)), "/work/shared/bench-data/cnf"))
    ap.add_argument("--timeout", type=float, default=60)
    ap.add_argument("--jobs", type=int, default=1)
    ap.add_argument("--filter", default="")
    ap.add_argument("--no-cadical", action="store_true")
    ap.add_argument("--no-picosat", action="store_true")
    ap.add_argument("--phase-saving", action="store_true",
                    help="also run the driver with full phase saving (-p)")
    ap.add_argument("--verbose", action="store_true", help="report each run on stderr as it ends")
    args = ap.parse_args()

    manifest = os.path.join(args.data, "MANIFEST.tsv")
    rows = []
    with open(manifest) as f:
        header = f.readline().rstrip("\n").split("\t")
        for line in f:
            cols = dict(zip(header, line.rstrip("\n").split("\t")))
            if args.filter in cols["file"]:
                rows.append(cols)

    solvers = [("zsat", lambda p: [args.driver, "-q", p])]
    if args.phase_saving:
        solvers.append(("zsat-p", lambda p: [args.driver, "-q", "-p", p]))
    if shutil.which("picosat") and not args.no_picosat:
        solvers.append(("picosat", lambda p: ["picosat", "-n", p]))
    if shutil.which("cadical") and not args.no_cadical:
        solvers.append(("cadical", lambda p: ["cadical", "-q", "-n", p]))

    jobs = []
    for r in rows:
        path = os.path.join(args.data, r["file"])
        for sname, mk in solvers:
            jobs.append(((r["file"], sname), mk(path), args.timeout))

    results = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as ex:
        for key, res in ex.map(solve_one, jobs):
            results[key] = res
            if args.verbose:
                print("%-60s %-8s %-8s %.2f" % (key[0][:60], key[1], res[0], res[1]), file=sys.stderr, flush=True)

    names = [s for s, _ in solvers]
    print("%-58s %-8s " % ("instance", "expected") + " ".join("%-16s" % n for n in names) + " zsat/picosat")
    wrong = 0
    ratios = []
    times = {n: [] for n in names}
    for r in rows:
        expected = r.get("reference_answer") or r["expected"]
        cells = []
        for n in names:
            ans, t = results[(r["file"], n)]
            times[n].append(t)
            mark = ""
            if ans in ("sat", "unsat") and expected in ("sat", "unsat") and ans != expected:
                mark = "!"
                if n.startswith("zsat"):
                    wrong += 1
            if n.startswith("zsat") and ans == "error":
                wrong += 1
            cells.append("%-16s" % ("%s%s %.2f" % (mark, ans, t)))
        ratio = ""
        if "picosat" in names:
            zt = results[(r["file"], "zsat")][1]
            pt = results[(r["file"], "picosat")][1]
            rr = max(zt, 0.01) / max(pt, 0.01)
            ratios.append((rr, r["file"]))
            ratio = "%.2f" % rr
        print("%-58s %-8s " % (r["file"][:58], expected) + " ".join(cells) + " " + ratio)

    print()
    for n in names:
        print("median %-8s %.3f s   total %.2f s" % (n, statistics.median(times[n]), sum(times[n])))
    if "picosat" in names:
        med_ratio = statistics.median(times["zsat"]) / max(statistics.median(times["picosat"]), 1e-9)
        worst = max(ratios)
        print("ratio of medians zsat/picosat: %.2f" % med_ratio)
        print("worst instance ratio (times floored at 0.01 s): %.2f (%s)" % worst)
        # The instances both solve: ratio of the CPU totals, median of the
        # per-instance ratios.
        common = [r["file"] for r in rows
                  if results[(r["file"], "zsat")][0] in ("sat", "unsat")
                  and results[(r["file"], "picosat")][0] in ("sat", "unsat")]
        if common:
            zs = sum(results[(f, "zsat")][1] for f in common)
            ps = sum(results[(f, "picosat")][1] for f in common)
            per = [max(results[(f, "zsat")][1], 0.01) / max(results[(f, "picosat")][1], 0.01) for f in common]
            print("solved: zsat %d, picosat %d, both %d of %d" %
                  (sum(1 for r in rows if results[(r["file"], "zsat")][0] in ("sat", "unsat")),
                   sum(1 for r in rows if results[(r["file"], "picosat")][0] in ("sat", "unsat")),
                   len(common), len(rows)))
            print("CPU on the instances both solve: zsat %.2f s, picosat %.2f s, ratio %.2f; "
                  "median per-instance ratio %.2f" % (zs, ps, zs / max(ps, 1e-9), statistics.median(per)))
    if "zsat-p" in names:
        med_p = statistics.median(times["zsat-p"]) / max(statistics.median(times["zsat"]), 1e-9)
        print("ratio of medians zsat-p/zsat: %.2f" % med_p)
        print("zsat-p timeouts: %d" % sum(1 for r in rows if results[(r["file"], "zsat-p")][0] == "timeout"))
    unsolved = sum(1 for r in rows if results[(r["file"], "zsat")][0] == "timeout")
    print("zsat wrong answers: %d, timeouts: %d of %d" % (wrong, unsolved, len(rows)))
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
