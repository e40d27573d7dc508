#!/usr/bin/env python3
"""Random CTL properties of random nondeterministic models: the verdicts of
the BDD engine against an explicit-state check computed here.

Each model has two or three boolean variables whose next values are sets of
choices, single values or cases (every state has a successor), and a few
CTL properties built from the boolean connectives and every CTL operator,
often as conjunctions and disjunctions of temporal formulas (the forms the
property front end rewrites before checking). The explicit check evaluates
each formula by fixpoints over all states; a property holds when every
initial state satisfies it.

  random_ctl.py <bdd_check> [rounds] [seed]
(run through tests/campaign.py by the suite: a sample by default, the full
campaign in the campaign tier)
"""
import itertools
import os
import random
import re
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import campaign  # noqa: E402
import oracle  # noqa: E402


# A value expression of the model: (text, function from a state to the set
# of values it allows).
def literal(rng, names):
    v = rng.randrange(len(names))
    if rng.random() < 0.5:
        return names[v], lambda s, v=v: s[v]
    return "!" + names[v], lambda s, v=v: not s[v]


def next_value(rng, names, v):
    k = rng.random()
    if k < 0.15:
        # The variable keeps its value, or keeps it once a condition holds:
        # paths that part never meet again.
        return names[v], lambda s, v=v: {s[v]}
    if k < 0.3:
        tc, fc = literal(rng, names)
        return ("case %s : %s; TRUE : {TRUE, FALSE}; esac" % (tc, names[v]),
                lambda s, fc=fc, v=v: {s[v]} if fc(s) else {True, False})
    if k < 0.4:
        return "{TRUE, FALSE}", lambda s: {True, False}
    if k < 0.55:
        text, f = literal(rng, names)
        return text, lambda s, f=f: {f(s)}
    if k < 0.8:
        (t1, f1), (t2, f2) = literal(rng, names), literal(rng, names)
        return "{%s, %s}" % (t1, t2), lambda s, f1=f1, f2=f2: {f1(s), f2(s)}
    (tc, fc), (tv, fv) = literal(rng, names), literal(rng, names)
    return ("case %s : {TRUE, FALSE}; TRUE : %s; esac" % (tc, tv),
            lambda s, fc=fc, fv=fv: {True, False} if fc(s) else {fv(s)})


# A CTL formula: (text, function from the explicit model to the set of
# states that satisfy it).
def ctl(rng, names, depth):
    if depth == 0 or rng.random() < 0.2:
        text, f = literal(rng, names)
        if rng.random() < 0.4:
            # A conjunction of two literals: a region that may hold nowhere
            # at the start and be reached on some paths only.
            t2, f2 = literal(rng, names)
            text, f = "(%s & %s)" % (text, t2), lambda s, f=f, f2=f2: f(s) and f2(s)
        return text, lambda m, f=f: {s for s in m.states if f(s)}
    k = rng.random()
    if k < 0.2 and depth < 3:
        (ta, fa), (tb, fb) = ctl(rng, names, depth - 1), ctl(rng, names, depth - 1)
        op = rng.choice(["&", "|", "->"])
        combine = {"&": lambda a, b, m: a & b, "|": lambda a, b, m: a | b,
                   "->": lambda a, b, m: (m.states - a) | b}[op]
        return "(%s %s %s)" % (ta, op, tb), lambda m, fa=fa, fb=fb, c=combine: c(fa(m), fb(m), m)
    if k < 0.3 and depth < 3:
        ta, fa = ctl(rng, names, depth - 1)
        return "!(%s)" % ta, lambda m, fa=fa: m.states - fa(m)
    if k < 0.4 + 0.2 * (depth == 3):
        # Two temporal formulas joined: G/F-style merges must keep the meaning.
        op = rng.choice(["AF", "EF", "AG", "EG"])
        join = rng.choice(["&", "|"])
        (ta, fa), (tb, fb) = ctl(rng, names, depth - 1), ctl(rng, names, depth - 1)
        unary = UNARY[op]
        both = (lambda a, b: a & b) if join == "&" else (lambda a, b: a | b)
        return ("(%s %s %s %s)" % (op, ta, join, op + " " + tb),
                lambda m, fa=fa, fb=fb, u=unary, j=both: j(u(m, fa(m)), u(m, fb(m))))
    if k < 0.8:
        op = rng.choice(sorted(UNARY))
        ta, fa = ctl(rng, names, depth - 1)
        return "%s (%s)" % (op, ta), lambda m, fa=fa, u=UNARY[op]: u(m, fa(m))
    q = rng.choice(["E", "A"])
    (ta, fa), (tb, fb) = ctl(rng, names, depth - 1), ctl(rng, names, depth - 1)
    until = e_until if q == "E" else a_until
    return "%s [ %s U %s ]" % (q, ta, tb), lambda m, fa=fa, fb=fb, u=until: u(m, fa(m), fb(m))


def ex(m, a):
    return {s for s in m.states if any(t in a for t in m.succ[s])}


def ax(m, a):
    return {s for s in m.states if all(t in a for t in m.succ[s])}


def until(m, a, b, step):
    """Least fixpoint Z = b | (a & step(Z)): E [a U b] with EX, A [a U b] with AX."""
    z = set(b)
    while True:
        nz = z | (a & step(m, z))
        if nz == z:
            return z
        z = nz


def e_until(m, a, b):
    return until(m, a, b, ex)


def a_until(m, a, b):
    return until(m, a, b, ax)


def eg(m, a):
    z = set(a)
    while True:
        nz = a & ex(m, z)
        if nz == z:
            return z
        z = nz


UNARY = {
    "EX": ex,
    "AX": ax,
    "EF": lambda m, a: e_until(m, m.states, a),
    "AF": lambda m, a: a_until(m, m.states, a),
    "EG": eg,
    "AG": lambda m, a: m.states - e_until(m, m.states, m.states - a),
}


class Explicit:
    def __init__(self, n, nexts):
        self.states = set(itertools.product([False, True], repeat=n))
        self.succ = {}
        for s in self.states:
            choices = [sorted(f(s)) for _, f in nexts]
            self.succ[s] = set(itertools.product(*choices))


def model(rng):
    n = rng.randint(2, 3)
    names = ["b%d" % i for i in range(n)]
    inits = [rng.choice([("TRUE", {True}), ("FALSE", {False}), ("{TRUE, FALSE}", {True, False})])
             for _ in names]
    nexts = [next_value(rng, names, v) for v in range(n)]
    if rng.random() < 0.4:
        # A first step that chooses, and then every variable keeps its value:
        # paths part for good (where AF p | AF q and AF (p | q) differ).
        names.append("p")
        inits.append(("FALSE", {False}))
        pi = n
        nexts = [("case p : %s; TRUE : %s; esac" % (b, text), lambda s, f=f, v=v, pi=pi: {s[v]} if s[pi] else f(s))
                 for v, (b, (text, f)) in enumerate(zip(names, nexts))]
        nexts.append(("TRUE", lambda s: {True}))
        n += 1
    props = [ctl(rng, names, 3) for _ in range(rng.randint(2, 4))]
    lines = ["MODULE main", "VAR"] + ["  %s : boolean;" % b for b in names] + ["ASSIGN"]
    for b, (text, _) in zip(names, inits):
        lines.append("  init(%s) := %s;" % (b, text))
    for b, (text, _) in zip(names, nexts):
        lines.append("  next(%s) := %s;" % (b, text))
    lines += ["SPEC %s" % text for text, _ in props]
    m = Explicit(n, nexts)
    initial = set(itertools.product(*[sorted(vals) for _, vals in inits]))
    expected = ["true" if initial <= f(m) else "false" for _, f in props]
    return "\n".join(lines) + "\n", expected


VERDICT = re.compile(r"^-- specification (.*) is (true|false)$")


def check(driver, path, seed):
    """The problem found with the model of one seed, or None."""
    text, expected = model(random.Random(seed))
    with open(path, "w") as f:
        f.write(text)
    out = oracle.run_within([driver, "-noce", path], 60, capture_output=True, text=True)
    report = out.stdout + out.stderr
    got = [m.group(2) for m in map(VERDICT.match, report.splitlines()) if m]
    if out.returncode == 0 and got == expected:
        return None
    return "verdicts %s, expected %s (exit status %d)\n%s%s" % (got, expected, out.returncode, text, report)


def main():
    driver = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else campaign.rounds(40, 1500)
    first = int(sys.argv[3]) if len(sys.argv) > 3 else campaign.seed(3)
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "m.smv")
        problems = [(seed, check(driver, path, seed)) for seed in range(first, first + rounds)]
    failed = [(seed, p) for seed, p in problems if p is not None]
    for seed, p in failed:
        print("seed %d: %s" % (seed, p))
    print("%d passed, %d failed" % (rounds - len(failed), len(failed)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
