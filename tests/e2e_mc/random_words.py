#!/usr/bin/env python3
"""Random word expressions checked against their values computed here.

Each model declares two unsigned and two signed 4-bit words, all free, and
a few invariants "(a = A & b = B & s = S & t = T) -> (e = V)" where e is a
random word expression (arithmetic, division and remainder by a divisor
kept from 0, bitwise operators, constant shifts, conditionals, casts,
resize, extend, concatenation and bit selection) and V its value at the
valuation A, B, S, T, computed by this script, or another value (then the
invariant is false). The BDD engine (word arithmetic on decision diagrams)
and bounded model checking at bound 0 (the boolean model, where every word
becomes bits) must give each invariant the expected verdict.

  random_words.py <bdd_check> <batch_run> [rounds] [seed]
(run through tests/campaign.py by the suite: a sample by default, the full
campaign in the campaign tier)
"""
import os
import random
import re
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import campaign  # noqa: E402
import oracle  # noqa: E402

W = 4


def bits(x, w=W):
    return x & ((1 << w) - 1)


def signed_value(x, w=W):
    x = bits(x, w)
    return x - (1 << w) if x >> (w - 1) else x


def literal(v, signed, w=W):
    return "0%sb%d_%s" % ("s" if signed else "u", w, format(bits(v, w), "0%db" % w))


def operand(rng, signed):
    if rng.random() < 0.7:
        v = rng.choice(["s", "t"] if signed else ["a", "b"])
        return v, lambda e, v=v: e[v]
    c = rng.randrange(1 << W)
    return literal(c, signed), lambda e, c=c: c


def expression(rng, depth, signed):
    """(text, value function over a valuation) of a word of width W."""
    if depth == 0 or rng.random() < 0.25:
        return operand(rng, signed)
    op = rng.choice(["+", "-", "*", "/", "mod", "&", "|", "xor", "xnor", "!", "neg", "<<", ">>", "ite",
                     "cast", "resize", "concat", "extend"])
    x, fx = expression(rng, depth - 1, signed)
    y, fy = expression(rng, depth - 1, signed)
    if op in ("+", "-", "*", "&", "|", "xor", "xnor"):
        f = {"+": lambda p, q: p + q, "-": lambda p, q: p - q, "*": lambda p, q: p * q, "&": lambda p, q: p & q,
             "|": lambda p, q: p | q, "xor": lambda p, q: p ^ q, "xnor": lambda p, q: ~(p ^ q)}[op]
        return "(%s %s %s)" % (x, op, y), lambda e: bits(f(fx(e), fy(e)))
    if op in ("/", "mod"):
        divisor = "(case %s = %s : %s; TRUE : %s; esac)" % (y, literal(0, signed), literal(1, signed), y)

        def quotient(e):
            p, q = fx(e), fy(e) or 1
            if not signed:
                return bits(p // q if op == "/" else p % q)
            p, q = signed_value(p), signed_value(q)
            t = abs(p) // abs(q)
            t = t if (p < 0) == (q < 0) else -t  # truncation toward zero
            return bits(t if op == "/" else p - t * q)
        return "(%s %s %s)" % (x, op, divisor), quotient
    if op == "!":
        return "(!%s)" % x, lambda e: bits(~fx(e))
    if op == "neg":
        return "(- %s)" % x, lambda e: bits(-fx(e))
    if op in ("<<", ">>"):
        k = rng.randint(0, W)

        def shifted(e):
            p = fx(e)
            if op == "<<":
                return bits(p << k)
            return bits(signed_value(p) >> k if signed else p >> k)
        amount = str(k) if rng.random() < 0.5 else "0ud3_%d" % k
        return "(%s %s %s)" % (x, op, amount), shifted
    if op == "ite":
        c, fc = expression(rng, depth - 1, signed)
        rel = rng.choice(["<", "<=", ">", ">=", "=", "!="])

        def chosen(e):
            p, q = fc(e), fx(e)
            if signed:
                p, q = signed_value(p), signed_value(q)
            holds = {"<": p < q, "<=": p <= q, ">": p > q, ">=": p >= q, "=": p == q, "!=": p != q}[rel]
            return fy(e) if holds else fx(e)
        return "(%s %s %s ? %s : %s)" % (c, rel, x, y, x), chosen
    if op == "cast":
        outer, inner = ("signed", "unsigned") if signed else ("unsigned", "signed")
        return "(%s(%s(%s)))" % (outer, inner, x), fx
    if op == "resize":
        k = rng.randint(1, 2 * W)

        def resized(e):
            p = fx(e)
            if k >= W:
                return bits(signed_value(p) if signed else p, k)
            if signed:  # the sign bit and the k - 1 low bits
                return bits((p & ((1 << (k - 1)) - 1)) | (((p >> (W - 1)) & 1) << (k - 1)), k)
            return bits(p, k)
        text = "resize(%s, %d)" % (x, k)
        if k < W:  # back to width W
            return ("extend(%s, %d)" % (text, W - k),
                    lambda e: bits(signed_value(resized(e), k) if signed else resized(e)))
        if k > W:
            text = "%s[%d:0]" % (text, W - 1)
            return ("signed(%s)" % text if signed else text), lambda e: bits(resized(e))
        return text, resized
    if op == "concat":
        hi = rng.randint(W, 2 * W - 1)
        lo = hi - W + 1
        text = "(%s :: %s)[%d:%d]" % (x, y, hi, lo)
        return ("signed(%s)" % text if signed else text), lambda e: bits(((fx(e) << W) | fy(e)) >> lo)
    k = rng.randint(1, 3)
    text = "extend(%s, %d)[%d:0]" % (x, k, W - 1)
    return ("signed(%s)" % text if signed else text), fx


def model(rng, count=6):
    lines = ["MODULE main",
             "VAR a : unsigned word[%d]; b : unsigned word[%d]; s : signed word[%d]; t : signed word[%d];" % ((W,) * 4)]
    want = []
    for _ in range(count):
        signed = rng.random() < 0.5
        text, value = expression(rng, rng.randint(1, 3), signed)
        valuation = {v: rng.randrange(1 << W) for v in "abst"}
        v = value(valuation)
        holds = rng.random() >= 0.3
        if not holds:
            v = bits(v + rng.randint(1, (1 << W) - 1))
        guard = " & ".join("%s = %s" % (n, literal(valuation[n], n in "st")) for n in "abst")
        lines.append("INVARSPEC (%s) -> (%s = %s)" % (guard, text, literal(v, signed)))
        want.append(holds)
    return "\n".join(lines) + "\n", want


BDD_VERDICT = re.compile(r"^-- invariant .*? is (true|false)", re.S | re.M)
BMC_VERDICT = re.compile(r"^-- (specification .*? is false|no counterexample found with bound 0)", re.S | re.M)


def main():
    bdd_check, batch_run = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else campaign.rounds(40, 3000)
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else campaign.seed(11)
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        invar_path = os.path.join(tmp, "m.smv")
        ltl_path = os.path.join(tmp, "l.smv")
        for k in range(rounds):
            rng = random.Random(seed + k)
            text, want = model(rng)
            with open(invar_path, "w") as f:
                f.write(text)
            with open(ltl_path, "w") as f:
                f.write(re.sub(r"INVARSPEC (.*)", r"LTLSPEC G (\1)", text))
            bdd = oracle.run_within([bdd_check, "-noce", invar_path], 60, capture_output=True, text=True)
            bmc = oracle.run_within([batch_run, "-bmc", "-bmc_length", "0", "-dcx", ltl_path], 60,
                                    capture_output=True, text=True)
            got_bdd = [v == "true" for v in BDD_VERDICT.findall(bdd.stdout)]
            got_bmc = [not v.startswith("specification") for v in BMC_VERDICT.findall(bmc.stdout)]
            problems = []
            if bdd.returncode != 0 or bmc.returncode != 0:
                problems.append("exit status %d / %d" % (bdd.returncode, bmc.returncode))
            if got_bdd != want:
                problems.append("BDD verdicts %s" % got_bdd)
            if got_bmc != want:
                problems.append("BMC verdicts %s" % got_bmc)
            if problems:
                failures += 1
                print("seed %d: expected %s; %s\n%s--- BDD\n%s%s--- BMC\n%s%s" %
                      (seed + k, want, "; ".join(problems), text, bdd.stdout, bdd.stderr, bmc.stdout, bmc.stderr))
    print("%d passed, %d failed" % (rounds - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
