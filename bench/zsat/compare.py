#!/usr/bin/env python3
"""Runs the zsat DIMACS driver and the installed peers (picosat, cadical) on
the public CNF instances listed in MANIFEST.tsv, checks every answer against
the expected one, and prints per-instance CPU times, the ratio of the median
times and the worst per-instance ratio against picosat.

Times are CPU seconds (user + system) of each solver process, so that the
figures stay meaningful when several jobs run at once.

With --phase-saving the driver also runs with full phase saving (-p) as
"zsat-p", and the ratio of its median time to the default's is printed.

With --stats the driver runs with -s and picosat with -v, and for the
instances both solve the conflicts of each, the ratio of the conflict totals
and the CPU microseconds per conflict of each are printed: a ratio of CPU
times that follows the ratio of conflicts lies in the search policy
(decisions, restarts, learnt-clause reduction), one at equal conflicts in
the speed of propagation and analysis. Beside them, the propagations per
second of each and their ratio are printed, with how many instances are at or
above picosat's rate and the worst ones. A propagation is, for both solvers,
one assigned literal taken off the trail and propagated (on a chain of binary
clauses from one unit both count one per variable); picosat's count includes
the literals it propagates while probing for failed literals. The rate is
the propagation count over the whole-process CPU time of the run (parsing
included, for both). --flags=OPTIONS passes options to
every driver run (for instance --flags="-rfirst=1000 -min-learnts=20000",
with the equals sign, to measure how the restart interval and the
learnt-clause limit shape the figures).

Usage: compare.py [--driver PATH] [--data DIR] [--timeout SECONDS]
                  [--jobs N] [--filter SUBSTRING] [--no-cadical] [--no-picosat]
                  [--phase-saving] [--stats] [--flags=OPTIONS] [--verbose]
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


def counters_in(text):
    """The conflict and propagation counts in a run's output, as a dict with
    the keys "conflicts" and "propagations" (a missing count is absent): the
    driver's "c conflicts N decisions N propagations N ..." line, picosat's
    "c N conflicts" and "c N propagations" lines. None when there is no
    conflict count."""
    found = {}
    for line in text.splitlines():
        words = line.split()
        if len(words) < 3 or words[0] != "c":
            continue
        if words[1] == "conflicts" and words[2].isdigit():
            found["conflicts"] = int(words[2])
            for k in range(3, len(words) - 1):
                if words[k] == "propagations" and words[k + 1].isdigit():
                    found["propagations"] = int(words[k + 1])
        elif words[1].isdigit() and words[2] in ("conflicts", "propagations"):
            found[words[2]] = int(words[1])
    return found if "conflicts" in found else None


def run(cmd, timeout, keep_output=False):
    """Runs cmd, returns (answer, CPU seconds of the child, counters or
    None). Answer: sat, unsat, timeout or error. CPU time (user + system,
    from wait4) keeps the figures meaningful on a shared machine. The
    counters (see counters_in) are read from the output when keep_output is
    set."""
    with tempfile.TemporaryFile() as err, tempfile.TemporaryFile() as out:
        proc = subprocess.Popen(cmd, stdout=out if keep_output else subprocess.DEVNULL, stderr=err)
        timer = threading.Timer(timeout, proc.kill)
        timer.start()
        _, status, ru = os.wait4(proc.pid, 0)
        timer.cancel()
        proc.returncode = os.waitstatus_to_exitcode(status)
        cpu = ru.ru_utime + ru.ru_stime
        confl = None
        if keep_output:
            out.seek(0)
            confl = counters_in(out.read().decode(errors="replace"))
        if proc.returncode == -9 or cpu >= timeout:
            return "timeout", float(timeout), None
        if proc.returncode == 10:
            return "sat", cpu, confl
        if proc.returncode == 20:
            return "unsat", cpu, confl
        err.seek(0)
        sys.stderr.write("%s: exit %d: %s\n" % (" ".join(cmd), proc.returncode,
                                               err.read().decode(errors="replace")[:300]))
        return "error", cpu, None


def solve_one(job):
    name, cmd, timeout, keep_output = job
    return name, run(cmd, timeout, keep_output)


def print_conflicts(common, results):
    """Conflicts and CPU per conflict of the driver and picosat on the
    instances both solve, worst conflict ratios first."""
    rows = []
    for f in common:
        _, zt, zs = results[(f, "zsat")]
        _, pt, ps = results[(f, "picosat")]
        if zs is not None and ps is not None:
            zc, pc = zs["conflicts"], ps["conflicts"]
            rows.append((max(zc, 1) / max(pc, 1), f, zc, pc, zt, pt))
    if not rows:
        return
    print()
    print("%-58s %10s %10s %7s %9s %9s" % ("instance (both solve)", "zsat confl", "pico confl", "ratio",
                                          "zsat us/c", "pico us/c"))
    for ratio, f, zc, pc, zt, pt in sorted(rows, reverse=True):
        print("%-58s %10d %10d %7.2f %9.1f %9.1f" % (f[:58], zc, pc, ratio, 1e6 * zt / max(zc, 1),
                                                   1e6 * pt / max(pc, 1)))
    zc = sum(r[2] for r in rows)
    pc = sum(r[3] for r in rows)
    zt = sum(r[4] for r in rows)
    pt = sum(r[5] for r in rows)
    print("conflicts on the instances both solve: zsat %d, picosat %d, ratio %.2f (median per-instance %.2f); "
          "CPU per conflict: zsat %.1f us, picosat %.1f us" %
          (zc, pc, zc / max(pc, 1), statistics.median(r[0] for r in rows), 1e6 * zt / max(zc, 1),
           1e6 * pt / max(pc, 1)))


# Below this CPU time a run's rate is mostly process start and parsing.
RATE_MIN_CPU = 0.1


def print_propagation_rates(common, results):
    """Propagations per second of the driver and picosat on the instances
    both solve, the slowest (relative to picosat) first, and a summary: how
    many are at or above picosat's rate, over all of them and over those
    where both runs take at least RATE_MIN_CPU seconds, and the worst ones."""
    rows = []
    for f in common:
        _, zt, zs = results[(f, "zsat")]
        _, pt, ps = results[(f, "picosat")]
        if zs is None or ps is None or "propagations" not in zs or "propagations" not in ps:
            continue
        zr = zs["propagations"] / max(zt, 1e-3)
        pr = ps["propagations"] / max(pt, 1e-3)
        rows.append((zr / max(pr, 1e-9), f, zs, ps, zt, pt, zr, pr))
    if not rows:
        return
    rows.sort()
    print()
    print("%-58s %9s %9s %6s %9s %9s %8s %8s" % ("instance (both solve)", "zsat Mp/s", "pico Mp/s", "ratio",
                                                "zsat p/c", "pico p/c", "zsat s", "pico s"))
    for ratio, f, zs, ps, zt, pt, zr, pr in rows:
        print("%-58s %9.2f %9.2f %6.2f %9.0f %9.0f %8.3f %8.3f" %
              (f[:58], zr / 1e6, pr / 1e6, ratio, zs["propagations"] / max(zs["conflicts"], 1),
               ps["propagations"] / max(ps["conflicts"], 1), zt, pt))
    for label, sel in (("all", rows), ("both >= %.1f s" % RATE_MIN_CPU,
                                       [r for r in rows if min(r[4], r[5]) >= RATE_MIN_CPU])):
        if not sel:
            continue
        at = sum(1 for r in sel if r[0] >= 1.0)
        zp = sum(r[2]["propagations"] for r in sel)
        pp = sum(r[3]["propagations"] for r in sel)
        zt = sum(r[4] for r in sel)
        pt = sum(r[5] for r in sel)
        print("propagations per second (%s, %d instances): zsat at or above picosat on %d, below on %d; "
              "median ratio %.2f; totals zsat %.2f M/s, picosat %.2f M/s" %
              (label, len(sel), at, len(sel) - at, statistics.median(r[0] for r in sel),
               zp / max(zt, 1e-9) / 1e6, pp / max(pt, 1e-9) / 1e6))
        below = [r for r in sel if r[0] < 1.0][:5]
        if below:
            print("  worst: " + ", ".join("%s %.2f" % (os.path.basename(r[1]), r[0]) for r in below))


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
    ap.add_argument("--stats", action="store_true",
                    help="also compare conflicts and CPU per conflict with picosat")
    ap.add_argument("--flags", default="", help="options passed to every driver run")
    ap.add_argument("--verbose", action="store_true", help="report each run on stderr as it ends")
    args = ap.parse_args()
    flags = args.flags.split()
    if args.stats:
        flags = ["-s"] + flags

    manifest = os.path.join(args.data, "MANIFEST.tsv")
    rows = []
    with open(manifest) as f:
        header = f.readline().rstrip("\n").split("\t")
        for line in f:
            cols = dict(zip(header, line.rstrip("\n").split("\t")))
            if args.filter in cols["file"]:
                rows.append(cols)

    solvers = [("zsat", lambda p: [args.driver, "-q"] + flags + [p])]
    if args.phase_saving:
        solvers.append(("zsat-p", lambda p: [args.driver, "-q", "-p"] + flags + [p]))
    if shutil.which("picosat") and not args.no_picosat:
        solvers.append(("picosat", lambda p: ["picosat", "-n"] + (["-v"] if args.stats else []) + [p]))
    if shutil.which("cadical") and not args.no_cadical:
        solvers.append(("cadical", lambda p: ["cadical", "-q", "-n", p]))

    jobs = []
    for r in rows:
        path = os.path.join(args.data, r["file"])
        for sname, mk in solvers:
            keep = args.stats and sname in ("zsat", "picosat")
            jobs.append(((r["file"], sname), mk(path), args.timeout, keep))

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
            ans, t, _ = results[(r["file"], n)]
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
            if args.stats:
                print_conflicts(common, results)
                print_propagation_rates(common, results)
    if "zsat-p" in names:
        med_p = statistics.median(times["zsat-p"]) / max(statistics.median(times["zsat"]), 1e-9)
        print("ratio of medians zsat-p/zsat: %.2f" % med_p)
        print("zsat-p timeouts: %d" % sum(1 for r in rows if results[(r["file"], "zsat-p")][0] == "timeout"))
    unsolved = sum(1 for r in rows if results[(r["file"], "zsat")][0] == "timeout")
    print("zsat wrong answers: %d, timeouts: %d of %d" % (wrong, unsolved, len(rows)))
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
