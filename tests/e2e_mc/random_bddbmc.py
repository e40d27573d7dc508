#!/usr/bin/env python3
"""Random nondeterministic models checked by the BDD-BMC invariant strategy.

Each model has a few boolean and small range variables whose next values
are sets of choices (so the boolean model adds determinisation variables)
and a few invariants, some of which read an input variable (so they are
rewritten with a monitor, which needs its own BE machine for the bounded
model checking part). The driver checks them with the plain forward
BDD search and with BDD-BMC after 0 to 5 BDD steps, by een-sorensson with a
long bound and by classic one-step induction; the verdicts must agree (the
classic one may instead say the induction fails), nothing may be reported
as an error and every counterexample must replay on the model.

  random_bddbmc.py <bdd_check> [rounds] [seed]
(run through tests/campaign.py by the suite: a sample by default, the full
campaign in the campaign tier)
"""
import os
import random
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import campaign  # noqa: E402
import oracle  # noqa: E402


def atom(rng, bools, ranges):
    if ranges and rng.random() < 0.4:
        v, hi = rng.choice(ranges)
        return "%s %s %d" % (v, rng.choice(["=", "<", ">=", "!="]), rng.randint(0, hi))
    b = rng.choice(bools)
    return b if rng.random() < 0.6 else "!" + b


def formula(rng, bools, ranges, depth):
    if depth == 0 or rng.random() < 0.3:
        return atom(rng, bools, ranges)
    op = rng.choice(["&", "|", "->"])
    return "(%s %s %s)" % (formula(rng, bools, ranges, depth - 1), op, formula(rng, bools, ranges, depth - 1))


def next_value(rng, var, hi, bools, ranges):
    """A next value: a set of choices most of the time, else a case."""
    if hi is None:
        if rng.random() < 0.6:
            return "{FALSE, TRUE}" if rng.random() < 0.5 else "{%s, %s}" % (atom(rng, bools, ranges),
                                                                        atom(rng, bools, ranges))
        return "case %s : {TRUE, FALSE}; TRUE : %s; esac" % (atom(rng, bools, ranges), atom(rng, bools, ranges))
    values = sorted(rng.sample(range(hi + 1), rng.randint(1, hi + 1)))
    choice = "{%s}" % ", ".join(str(v) for v in values)
    step = "(%s + 1) mod %d" % (var, hi + 1)
    return "case %s : %s; TRUE : %s; esac" % (atom(rng, bools, ranges), choice, step)


def model(rng):
    nb = rng.randint(1, 3)
    nr = rng.randint(0, 2)
    bools = ["b%d" % i for i in range(nb)]
    ranges = [("r%d" % i, rng.randint(1, 3)) for i in range(nr)]
    inputs = ["i0"] if rng.random() < 0.4 else []
    lines = ["MODULE main", "VAR"]
    lines += ["  %s : boolean;" % b for b in bools]
    lines += ["  %s : 0..%d;" % (r, hi) for r, hi in ranges]
    if inputs:
        lines += ["IVAR", "  i0 : boolean;"]
    lines.append("ASSIGN")
    for b in bools:
        if rng.random() < 0.7:
            lines.append("  init(%s) := %s;" % (b, rng.choice(["TRUE", "FALSE", "{TRUE, FALSE}"])))
        lines.append("  next(%s) := %s;" % (b, next_value(rng, b, None, bools, ranges)))
    for r, hi in ranges:
        lines.append("  init(%s) := %d;" % (r, rng.randint(0, hi)))
        lines.append("  next(%s) := %s;" % (r, next_value(rng, r, hi, bools, ranges)))
    for _ in range(rng.randint(1, 3)):
        lines.append("INVARSPEC %s" % formula(rng, bools + inputs, ranges, 2))
    return "\n".join(lines) + "\n"


VERDICT = re.compile(r"^-- invariant (.*) is (true|false)$")
# The classic algorithm tries one-step induction, which may fail to decide.
UNDECIDED = re.compile(r"^-- cannot prove the invariant (.*) is true or false : the induction fails$")


def run(driver, path, args):
    out = oracle.run_within([driver] + args + [path], 60, capture_output=True, text=True)
    text = out.stdout + out.stderr
    verdicts = []
    for line in text.splitlines():
        m = VERDICT.match(line)
        if m:
            verdicts.append(m.groups())
        m = UNDECIDED.match(line)
        if m:
            verdicts.append((m.group(1), None))
    return out.returncode, text, verdicts


def main():
    driver = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else campaign.rounds(30, 400)
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else campaign.seed(5)
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "m.smv")
        for k in range(rounds):
            rng = random.Random(seed + k)
            text = model(rng)
            with open(path, "w") as f:
                f.write(text)
            turns = str(rng.randint(0, 5))
            code0, out0, want = run(driver, path, ["-s", "forward"])
            # een-sorensson with a bound long enough to decide these models
            code1, out1, got = run(driver, path, ["-s", "bdd-bmc", "-turns", turns, "-alg", "een-sorensson",
                                                  "-k", "40"])
            code2, out2, classic = run(driver, path, ["-s", "bdd-bmc", "-turns", turns])
            problems = []
            if code0 != 0 or code1 != 0 or code2 != 0:
                problems.append("exit status %d / %d / %d" % (code0, code1, code2))
            if got != want or not want:
                problems.append("verdicts %s, expected %s" % (got, want))
            if len(classic) != len(want) or any(c != w and c != (w[0], None) for c, w in zip(classic, want)):
                problems.append("classic verdicts %s, expected %s or undecided" % (classic, want))
            for out in (out1, out2):
                if "NOT an execution" in out or "line " in out:
                    problems.append("a report or a trace that does not replay")
            if problems:
                failures += 1
                print("seed %d (-turns %s): %s\n%s--- forward\n%s--- bdd-bmc\n%s--- classic\n%s" %
                      (seed + k, turns, "; ".join(problems), text, out0, out1, out2))
    print("%d passed, %d failed" % (rounds - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
