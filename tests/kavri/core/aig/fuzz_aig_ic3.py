#!/usr/bin/env python3
"""Differential test of the AIG IC3 bridge against the BDD engines.

Random finite models (booleans, small ranges, input and frozen variables,
ASSIGN and TRANS/INIT/INVAR constraints, defines, justice constraints) with
invariants and LTL properties are checked by the BDD engines and by the AIG
IC3 bridge (through the SMV-to-AIG converter, with and without the
functional-assignment encoding); the verdicts must agree and every
counterexample of the bridge must replay on the model. Each property is
also written as an AIGER file, read back with the monitor recognition and
checked with BDDs: the same verdict again.

Usage: fuzz_aig_ic3.py AIG_CHECK ROUNDS SEED [--keep DIR]
Exit status 0 when every verdict agrees, 1 otherwise.
"""
import os
import random
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..'))
import oracle  # noqa: E402


def gen_model(rnd):
    svars = []  # (name, values) values None for boolean
    nb = rnd.randint(1, 3)
    nr = rnd.randint(0, 2)
    for i in range(nb):
        svars.append(("b%d" % i, None))
    for i in range(nr):
        svars.append(("r%d" % i, rnd.randint(1, 4)))
    ivars = []
    for i in range(rnd.randint(0, 2)):
        ivars.append(("i%d" % i, None if rnd.random() < 0.7 else 2))
    frozen = [("f0", None)] if rnd.random() < 0.3 else []

    def atom(allow_inputs=False, allow_next=False):
        pool = svars + frozen + (ivars if allow_inputs else [])
        name, rng = rnd.choice(pool)
        nxt = allow_next and rnd.random() < 0.3 and (name, rng) in svars
        ref = "next(%s)" % name if nxt else name
        if rng is None:
            return ref if rnd.random() < 0.6 else "!" + ref
        op = rnd.choice(["=", "!=", "<", ">="])
        return "%s %s %d" % (ref, op, rnd.randint(0, rng))

    def bexpr(depth, **kw):
        if depth == 0 or rnd.random() < 0.35:
            return atom(**kw)
        op = rnd.choice(["&", "|", "->", "<->", "xor"])
        return "(%s %s %s)" % (bexpr(depth - 1, **kw), op, bexpr(depth - 1, **kw))

    def value(name, rng, allow_inputs):
        if rng is None:
            return bexpr(2, allow_inputs=allow_inputs)
        choices = [str(rnd.randint(0, rng))]
        other = [v for v in svars if v[1] is not None]
        o = rnd.choice(other)
        choices.append("(%s + 1) mod %d" % (o[0], min(o[1], rng) + 1))
        choices.append("{%d, %d}" % (rnd.randint(0, rng), rnd.randint(0, rng)))
        if allow_inputs and ivars:
            iv = rnd.choice(ivars)
            if iv[1] is not None:
                choices.append("%s mod %d" % (iv[0], min(iv[1], rng) + 1))
        return rnd.choice(choices)

    lines = ["MODULE main", "VAR"]
    for name, rng in svars:
        lines.append("  %s : %s;" % (name, "boolean" if rng is None else "0..%d" % rng))
    if frozen:
        lines.append("FROZENVAR")
        for name, rng in frozen:
            lines.append("  %s : boolean;" % name)
    if ivars:
        lines.append("IVAR")
        for name, rng in ivars:
            lines.append("  %s : %s;" % (name, "boolean" if rng is None else "0..%d" % rng))
    if rnd.random() < 0.5:
        lines.append("DEFINE")
        lines.append("  d0 := %s;" % bexpr(2))
    lines.append("ASSIGN")
    constrained = []
    for name, rng in svars:
        if rnd.random() < 0.8:
            if rnd.random() < 0.8:
                lines.append("  init(%s) := %s;" % (name, value(name, rng, False)))
            if rnd.random() < 0.5:
                lines.append("  next(%s) := case %s : %s; TRUE : %s; esac;" % (
                    name, bexpr(1, allow_inputs=True), value(name, rng, True), value(name, rng, True)))
            else:
                lines.append("  next(%s) := %s;" % (name, value(name, rng, True)))
        else:
            constrained.append(name)
    if constrained or rnd.random() < 0.3:
        lines.append("TRANS")
        lines.append("  %s;" % bexpr(2, allow_inputs=True, allow_next=True))
    if rnd.random() < 0.3:
        lines.append("INIT")
        lines.append("  %s;" % bexpr(1))
    if rnd.random() < 0.2:
        lines.append("INVAR")
        lines.append("  %s;" % bexpr(1))
    if rnd.random() < 0.3:
        lines.append("JUSTICE")
        lines.append("  %s;" % bexpr(1))
    for _ in range(rnd.randint(1, 3)):
        lines.append("INVARSPEC %s" % bexpr(2, allow_inputs=rnd.random() < 0.2))
    for _ in range(rnd.randint(1, 3)):
        f = rnd.choice([
            "G %s", "F %s", "G F %s", "F G %s", "G (%s -> X %s)", "(%s U %s)", "G (%s -> F %s)", "X X %s",
            "!(G F %s)", "(%s V %s)"])
        args = tuple(bexpr(1) for _ in range(f.count("%s")))
        lines.append("LTLSPEC %s" % (f % args))
    return "\n".join(lines) + "\n"


LINE = re.compile(r"^-- (\d+) (\S+) ?(\S*): (\S+)$")


def run(cmd):
    p = oracle.run_within(cmd, 120, capture_output=True, text=True)
    verdicts = {}
    for line in p.stdout.splitlines():
        m = LINE.match(line)
        if m:
            verdicts[int(m.group(1))] = (m.group(2), m.group(4))
    bad_replays = [l for l in p.stdout.splitlines() if "NOT an execution" in l]
    return p.returncode, verdicts, bad_replays, p.stdout + p.stderr


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    exe, rounds, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    keep = sys.argv[5] if len(sys.argv) > 5 and sys.argv[4] == "--keep" else None
    rnd = random.Random(seed)
    tmp = tempfile.mkdtemp(prefix="aigfuzz")
    checks = disagreements = traces = failures = 0
    stats = {}
    for r in range(rounds):
        text = gen_model(rnd)
        path = os.path.join(keep or tmp, "m%d_%d.smv" % (seed, r))
        with open(path, "w") as f:
            f.write(text)
        rc, bdd, _, out_b = run([exe, "-e", "bdd", path])
        if rc != 0 or not bdd:
            continue  # not a well-formed model for the core (type errors and the like)
        # The bridge on every property (plain and functional encodings), and
        # the as-invariant drivers (safety-LTL test, property rewriter),
        # which may leave properties unchecked but must not contradict.
        for extra in ([], ["-new"], ["ic3inv"], ["ic3rw"]):
            engine = extra[0] if extra and extra[0].startswith("ic3") else "ic3"
            flags = [] if engine != "ic3" else extra
            rc, ic3, bad, out_i = run([exe, "-e", engine] + flags + [path])
            if rc != 0:
                failures += 1
                print("FAILURE (exit %d) on %s %s\n%s" % (rc, path, extra, out_i[-2000:]))
                continue
            traces += out_i.count("-- replay of trace")
            if bad:
                failures += 1
                print("BAD TRACE on %s %s: %s" % (path, extra, bad))
            for k, (typ, v) in bdd.items():
                checks += 1
                got = ic3.get(k, (typ, "missing"))[1]
                if engine != "ic3" and got == "Unchecked":
                    checks -= 1
                    continue
                stats[(typ, v)] = stats.get((typ, v), 0) + 1
                if got != v:
                    disagreements += 1
                    print("DISAGREE on %s %s prop %d (%s): bdd %s, ic3 %s" % (path, extra, k, typ, v, got))
        # Round trip: AIGER files read back as models, checked with BDDs.
        out_dir = tempfile.mkdtemp(dir=tmp)
        oracle.run_within([exe, "-dump", out_dir, path], 120, capture_output=True, text=True)
        for k, (typ, v) in bdd.items():
            kind = "invar" if typ == "Invar" else "ltl"
            aag = os.path.join(out_dir, "prop_%s_%d.aag" % (kind, k))
            if not os.path.exists(aag):
                failures += 1
                print("MISSING %s for %s" % (aag, path))
                continue
            rc, back, bad, out_r = run([exe, "-mvr", "-e", "bdd", aag])
            got = back.get(0, ("", "missing"))[1]
            checks += 1
            if rc != 0 or bad:
                failures += 1
                print("ROUND TRIP FAILURE on %s prop %d\n%s" % (path, k, out_r[-1500:]))
            elif got != v:
                disagreements += 1
                print("DISAGREE on %s prop %d round trip: bdd %s, read back %s" % (path, k, v, got))
            os.remove(aag)
        for f in os.listdir(out_dir):
            os.remove(os.path.join(out_dir, f))
        os.rmdir(out_dir)
        if not keep:
            os.remove(path)
    print("checks %d, disagreements %d, failures %d, bridge traces replayed %d" % (
        checks, disagreements, failures, traces))
    print("verdicts: " + ", ".join("%s %s %d" % (t, v, n) for (t, v), n in sorted(stats.items())))
    return 0 if disagreements == 0 and failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
