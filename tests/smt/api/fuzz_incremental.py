#!/usr/bin/env python3
"""Random long incremental SMT-LIB 2 scripts against z3 (cvc5 decides when
the solver and z3 disagree), aimed at the state the solver keeps between
checks.

A script opens and closes frames several levels at a time (push 2, pop 2),
declares constants inside frames (gone after the pop, and sometimes
declared again with another sort), names its assertions, and runs many
checks (check-sat and check-sat-assuming over Boolean selectors, sometimes
the same check twice in a row). After a check it asks, in random order and
number, for the model, the values of terms (often terms that occur in no
assertion: new applications, new atoms, new if-then-else) and the unsat
core. Mixes: lia, lra, lira (with to_real, to_int, div, mod), uflia,
auflira (arrays and functions over integers and reals), ufbv and abv
(bit-vectors with functions, with arrays).

Each script runs three ways: with its queries, with every query removed
(the answers must stay the same: a query must not change the next answer)
and with its queries under an option setting drawn for it. Every decided
answer must agree with z3; every "sat" model and value is checked by z3;
every unsat core must name active assertions only and be unsatisfiable
with the assumptions for z3.

usage: fuzz_incremental.py SMT_RUN COUNT [SEED] [MIX...] [-j N] [-t SECONDS] [-k DIR] [-q] [-o KEY=VALUE]... [-S]
(-S sweeps the option pool: script N runs with its N-th setting instead of a drawn one)
Counts per mix; exit 1 on any fault, 77 when z3 is missing.
"""
import os
import random
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fuzz_scripts as fs  # noqa: E402
import fuzz_mixed as fm  # noqa: E402
import oracle  # noqa: E402  (put on the path by fuzz_scripts)

MIXES = ('lia', 'lra', 'lira', 'uflia', 'auflira', 'ufbv', 'abv')


class Lia(fm.Lira):
    logic = 'QF_LIA'

    def __init__(self, r):
        super().__init__(r)
        self.syms = [(n, s) for n, s in self.syms if s != 'Real'] + [('i9', 'Int')]

    def int_op(self, d):
        r = self.r
        c = r.random()
        if c < 0.3:
            return '(+ %s %s)' % (self.term('Int', d + 1), self.term('Int', d + 1))
        if c < 0.45:
            return '(- %s %s)' % (self.term('Int', d + 1), self.term('Int', d + 1))
        if c < 0.65:
            return '(* %s %s)' % (fm.num(r.choice([-3, -2, 2, 3, 5])), self.term('Int', d + 1))
        if c < 0.8:
            return '(%s %s %s)' % (r.choice(['div', 'mod']), self.term('Int', d + 1), fm.num(r.choice([2, 3, -2, 4])))
        if c < 0.9:
            return '(abs %s)' % self.term('Int', d + 1)
        return '(- %s)' % self.term('Int', d + 1)

    def atom(self, d=0):
        op = self.r.choice(['<=', '<', '>=', '>', '=', '=', 'distinct'])
        return '(%s %s %s)' % (op, self.term('Int', d), self.term('Int', d))

    def sorts(self):
        return ['Int']

    def value_terms(self):
        return [self.term('Int', 1) for _ in range(self.r.randint(1, 3))]


class Lra(fm.Lira):
    logic = 'QF_LRA'

    def __init__(self, r):
        super().__init__(r)
        self.syms = [(n, s) for n, s in self.syms if s != 'Int'] + [('r8', 'Real'), ('r9', 'Real')]
        self.divisors = []

    def real_op(self, d):
        r = self.r
        c = r.random()
        if c < 0.35:
            return '(+ %s %s)' % (self.term('Real', d + 1), self.term('Real', d + 1))
        if c < 0.5:
            return '(- %s %s)' % (self.term('Real', d + 1), self.term('Real', d + 1))
        if c < 0.8:
            return '(* %s %s)' % (fm.real(r.choice([-3, -1, 2, 3, 7]), r.choice([1, 2, 3])), self.term('Real', d + 1))
        return '(/ %s %s)' % (self.term('Real', d + 1), fm.real(r.choice([2, 3, -4])))

    def atom(self, d=0):
        op = self.r.choice(['<=', '<', '>=', '>', '=', '=', 'distinct'])
        return '(%s %s %s)' % (op, self.term('Real', d), self.term('Real', d))

    def sorts(self):
        return ['Real']

    def value_terms(self):
        return [self.term('Real', 1) for _ in range(self.r.randint(1, 3))]


class UfLia(Lia):
    logic = 'QF_UFLIA'

    def __init__(self, r):
        super().__init__(r)
        self.funs = [('f', ['Int'], 'Int'), ('g', ['Int', 'Int'], 'Int'), ('q', ['Int'], 'Bool')]

    def atom(self, d=0):
        if self.r.random() < 0.12:
            return '(q %s)' % self.term('Int', d)
        return super().atom(d)


class Lira(fm.Lira):
    def value_terms(self):
        return [self.term(self.r.choice(['Int', 'Real']), 1) for _ in range(self.r.randint(1, 3))]


GENS = {'lia': Lia, 'lra': Lra, 'lira': Lira, 'uflia': UfLia, 'auflira': fm.AufLira, 'ufbv': fm.UfBv,
        'abv': fm.Abv}

QUERIES = ('(get-model', '(get-value', '(get-unsat-core')


def script(mix, rnd):
    """The script text and, for each check, (declarations in scope, active
    (name, formula) pairs, assumptions)."""
    g = GENS[mix](rnd)
    head = ['(set-option :produce-models true)', '(set-option :produce-unsat-cores true)',
            '(set-logic %s)' % g.logic]
    lines = head + g.decls()
    sels = ['s%d' % i for i in range(rnd.randint(1, 3))]
    lines += ['(declare-fun %s () Bool)' % s for s in sels]
    base = [l for l in lines if l.startswith('(declare-fun')]
    frames = [{'asserts': [], 'decls': [], 'syms': []}]
    count = [0]
    nlocal = [0]
    checks = []

    def add(f):
        name = 'A%d' % count[0]
        count[0] += 1
        frames[-1]['asserts'].append((name, f))
        lines.append('(assert (! %s :named %s))' % (f, name))

    def declared():
        return base + [d for fr in frames for d in fr['decls']]

    def declare_local():
        # A constant of the frame; its name is reused after the pop with
        # another sort now and then.
        s = rnd.choice(g.sorts())
        k = nlocal[0] if rnd.random() < 0.7 or nlocal[0] == 0 else rnd.randrange(nlocal[0])
        name = 'c%d' % k
        if any(n == name for fr in frames for n, _ in fr['syms']):
            return
        nlocal[0] = max(nlocal[0], k + 1)
        d = '(declare-fun %s () %s)' % (name, fm.sort_text(s))
        frames[-1]['decls'].append(d)
        frames[-1]['syms'].append((name, s))
        g.syms.append((name, s))
        g.shared = {}
        lines.append(d)

    def pop(k):
        for _ in range(k):
            fr = frames.pop()
            for sym in fr['syms']:
                g.syms.remove(sym)
        g.shared = {}
        lines.append('(pop %d)' % k)

    for b in getattr(g, 'bounds', lambda: [])():
        add(b)

    def check():
        if rnd.random() < 0.5:
            assume = [s if rnd.random() < 0.6 else '(not %s)' % s for s in rnd.sample(sels, rnd.randint(1, len(sels)))]
            cmd = '(check-sat-assuming (%s))' % ' '.join(assume)
        else:
            assume = []
            cmd = '(check-sat)'
        for _ in range(2 if rnd.random() < 0.2 else 1):
            lines.append(cmd)
            checks.append((declared(), [a for fr in frames for a in fr['asserts']], assume))
            queries = []
            for _ in range(rnd.randint(0, 4)):
                c = rnd.random()
                if c < 0.25:
                    queries.append('(get-model)')
                elif c < 0.8:
                    queries.append('(get-value (%s))' % ' '.join(g.value_terms()))
                else:
                    queries.append('(get-unsat-core)')
            lines.extend(queries)

    for _ in range(rnd.randint(6, 14)):
        c = rnd.random()
        if c < 0.4:
            for _ in range(rnd.randint(1, 3)):
                f = g.formula()
                if rnd.random() < 0.35:
                    f = '(=> %s %s)' % (rnd.choice(sels), f)
                add(f)
        elif c < 0.5:
            k = rnd.choice([1, 1, 2])
            frames.extend({'asserts': [], 'decls': [], 'syms': []} for _ in range(k))
            lines.append('(push %d)' % k)
        elif c < 0.56 and len(frames) > 1:
            declare_local()
        elif c < 0.68 and len(frames) > 1:
            pop(rnd.randint(1, min(2, len(frames) - 1)))
        else:
            check()
    check()
    return '\n'.join(lines) + '\n', checks


def parse_run(out, nchecks):
    """[(answer, [query results])] from the driver's output, or None."""
    items = fs.parse_all(out)
    got = []
    for x in items:
        if x in ('sat', 'unsat', 'unknown'):
            got.append((x, []))
        elif got:
            got[-1][1].append(x)
        else:
            return None
    return got if len(got) == nchecks else None


def queries_of(text):
    """For each check, the kinds of its queries in order."""
    out = []
    for l in text.split('\n'):
        if l.startswith(('(check-sat', )):
            out.append([])
        elif l.startswith(QUERIES) and out:
            out[-1].append(l)
    return out


def value_pairs(x):
    if fm.is_error(x) or not isinstance(x, list):
        return None
    return [(fs.show(p[0]), p[1]) for p in x if isinstance(p, list) and len(p) == 2]


KEYS = ['runs', 'checks', 'agree', 'unknown', 'refunknown', 'undecided', 'disputed', 'wrong', 'unstable',
        'badmodel', 'cores', 'badcore', 'error']


def one(opts, mix, index):
    smt_run, seed, limit, forced = opts.smt_run, opts.seed, opts.limit, opts.forced
    rnd = random.Random('incremental/%d/%s/%d' % (seed, mix, index))
    text, checks = script(mix, rnd)
    pool = fm.COMMON_OPTIONS + fm.MIX_OPTIONS.get(mix, fm.ARITH_OPTIONS)
    if mix in ('ufbv', 'abv'):
        pool = [o for o in pool if o not in (['proof_generation=true'], ['unsat_core_generation=1'])]
    drawn = pool[index % len(pool)] if opts.sweep else rnd.choice(pool)
    plain = '\n'.join(l for l in text.split('\n') if not l.startswith(QUERIES))
    runs = [('queries', list(forced), text), ('no queries', list(forced), plain),
            ('queries ' + ' '.join(drawn), list(forced) + drawn, text)]
    res = oracle.new_result(KEYS)
    peers = oracle.Peers(plain, limit)
    per_check = queries_of(text)
    answers = {}
    for tag, options, body in runs:
        res['runs'] += 1
        with tempfile.NamedTemporaryFile('w', suffix='.smt2', delete=False) as f:
            f.write(body)
            path = f.name
        try:
            out, crash = oracle.solver_run(smt_run, path, limit, options, len(checks))
        finally:
            os.unlink(path)
        if crash:
            res['error'] += 1
            res['faults'].append(('%s: %s' % (tag, crash), body, out))
            continue
        got = parse_run(out, len(checks))
        if got is None:
            res['error'] += 1
            res['faults'].append(('%s: unreadable output' % tag, body, out))
            continue
        answers[tag] = [a for a, _ in got]
        for k, ((ans, results), (decls, active, assume)) in enumerate(zip(got, checks)):
            res['checks'] += 1
            if ans == 'unknown':
                res['unknown'] += 1
                res['notes'].append(('%s: unknown at check %d' % (tag, k + 1), body))
                continue
            verdict, z, c = peers.verdict(k, ans)
            if verdict in ('refunknown', 'disputed'):
                res[verdict] += 1
                continue
            if verdict == 'wrong':
                res['wrong'] += 1
                res['faults'].append(('%s: WRONG check %d: got %s, z3 %s, cvc5 %s' % (tag, k + 1, ans, z, c),
                                      body, out))
                continue
            qs = per_check[k] if body is text else []
            if len(results) != len(qs):
                res['error'] += 1
                res['faults'].append(('%s: %d query results for %d queries at check %d' % (tag, len(results), len(qs),
                                                                                         k + 1), body, out))
                continue
            fault = None
            names = dict(active)
            formulas = [f for _, f in active] + assume
            model, vals, whys = None, [], []
            for q, x in zip(qs, results):
                if ans == 'sat' and q.startswith('(get-model'):
                    if fm.is_error(x) or not isinstance(x, list):
                        fault = 'NO MODEL at check %d' % (k + 1)
                        break
                    model = model or x
                elif ans == 'sat' and q.startswith('(get-value'):
                    v = value_pairs(x)
                    if v is None:
                        fault = 'NO VALUES at check %d: %s' % (k + 1, fs.show(x))
                        break
                    vals += v
                elif ans == 'unsat' and q.startswith('(get-unsat-core'):
                    if fm.is_error(x) or not isinstance(x, list):
                        fault = 'NO CORE at check %d' % (k + 1)
                        break
                    extra = [n for n in x if n not in names]
                    if extra:
                        fault = 'core names %s, not active at check %d' % (extra, k + 1)
                        break
                    res['cores'] += 1
                    if fm.z3_unsat(decls, [names[n] for n in x] + assume) == 'sat':
                        whys.append('core %s satisfiable' % x)
            if not fault and model is not None:
                # The model satisfies the assertions, and every value of the
                # check is the value of its term in it.
                whys.append(fm.check_model(decls, model, formulas, vals or None))
            elif not fault and vals:
                # No model printed: the values together with the assertions
                # must be satisfiable.
                eqs = [fs.show(fm.coerce(fs.parse_all('(= %s %s)' % (t, fs.show(v)))[0], {},
                                         fm.signatures(decls))[0]) for t, v in vals]
                if fm.z3_unsat(decls, formulas + eqs) == 'unsat':
                    whys.append('VALUE: get-value inconsistent with the assertions')
            for why in whys:
                if why and why.startswith('UNDECIDED'):
                    res['undecided'] += 1
                elif why and not fault:
                    fault = '%s at check %d' % (why, k + 1)
            if fault:
                res['badmodel' if 'core' not in fault.lower() else 'badcore'] += 1
                res['faults'].append(('%s: %s' % (tag, fault), body, out))
                continue
            res['agree'] += 1
    # The queries must not change the answers.
    a, b = answers.get('queries'), answers.get('no queries')
    if a and b:
        for k, (x, y) in enumerate(zip(a, b)):
            if x != y and 'unknown' not in (x, y):
                res['unstable'] += 1
                res['faults'].append(('UNSTABLE check %d: %s with the queries, %s without' % (k + 1, x, y), text, ''))
                break
    return res


def main():
    return oracle.campaign_main(
        __doc__, MIXES, one, KEYS,
        '%(mix)-7s scripts %(scripts)d runs %(runs)d checks %(checks)d agree %(agree)d unknown %(unknown)d (peers '
        'unknown %(refunknown)d, undecided by z3 %(undecided)d, disputed by z3 alone %(disputed)d) wrong %(wrong)d '
        'unstable %(unstable)d bad-model %(badmodel)d cores %(cores)d bad-core %(badcore)d errors %(error)d',
        ['wrong', 'unstable', 'badmodel', 'badcore', 'error'])


if __name__ == '__main__':
    sys.exit(main())
