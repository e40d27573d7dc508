#!/usr/bin/env python3
"""Random optimisation problems (LRA, LIA, BV objectives, weighted MaxSMT)
run through smt_run and through z3's optimiser (box priority); the optima
must agree. Each reported optimum is also checked with z3: the model's
objective value equals it (attained optima), and "strictly better than the
optimum" is unsatisfiable.

    fuzz_opt.py SMT_RUN ROUNDS SEED [lra|lia|lp|bv|maxsmt|softflags|pareto|lex|fp|all] [SMT_RUN OPTIONS...]
The lp kind is a real linear program of 14 to 20 variables (not in all).
Extra options go to smt_run (for example -O maxsmt_engine=1 -o
unsat_core_generation=1, -O bv_opt_engine=0, -O search_strategy=2).
The maxsmt kind draws the soft-formula encoding (switches, kind of sum,
counter size limit) and the MaxSMT engine afresh for every round.
The softflags kind (not in all) is MaxSMT with negative weights, walking
the soft-encoding switch values under each kind of sum; z3 minimises the
cost term there, as it takes no negative weight.
The pareto kind enumerates the front of two integer objectives with one
check per point (-O priority=2) and compares the set of points with z3's.
Exit status 1 on a disagreement, 77 without z3; prints the counts."""
import os, random, re, shutil, sys
from fractions import Fraction

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
import oracle  # noqa: E402

def sexp(text):
    toks = re.findall(r'\(|\)|[^\s()]+', text)
    def parse(i):
        if toks[i] == '(':
            out, i = [], i + 1
            while toks[i] != ')':
                x, i = parse(i)
                out.append(x)
            return out, i + 1
        return toks[i], i + 1
    res, i = [], 0
    while i < len(toks):
        x, i = parse(i)
        res.append(x)
    return res

def value(v):
    """An objective value as (kind, number): kind 0 number, +-1 infinity,
    'e+'/'e-' a strict value; None when unparsable."""
    if isinstance(v, str):
        if v == 'oo': return ('inf', 1)
        if re.fullmatch(r'-?\d+(\.\d+)?', v): return ('num', Fraction(v))
        m = re.fullmatch(r'#x([0-9a-fA-F]+)', v)
        if m: return ('num', Fraction(int(m.group(1), 16)))
        m = re.fullmatch(r'#b([01]+)', v)
        if m: return ('num', Fraction(int(m.group(1), 2)))
        return None
    if v[0] == '-' and len(v) == 2:
        x = value(v[1])
        if x is None: return None
        if x[0] == 'inf': return ('inf', -x[1])
        if x[0] == 'num': return ('num', -x[1])
        return None
    if v[0] == '/' and len(v) == 3:
        a, b = value(v[1]), value(v[2])
        return ('num', a[1] / b[1])
    if v[0] == '_' and v[1].startswith('bv'):
        return ('num', Fraction(int(v[1][2:])))
    if v[0] == '*' and len(v) == 3 and v[2] == 'oo':
        return ('inf', -1 if value(v[1])[1] < 0 else 1)
    if v[0] == '+' and len(v) == 3:
        base = value(v[1])
        e = v[2]
        if e == 'epsilon': return ('eps', base[1], 1)
        if isinstance(e, list) and e[0] == '-' and e[1] == 'epsilon': return ('eps', base[1], -1)
        if isinstance(e, list) and e[0] == '*' and e[2] == 'epsilon': return ('eps', base[1], 1 if value(e[1])[1] > 0 else -1)
    return None

def objectives(out):
    m = re.search(r'\(objectives(.*?)\n\)', out, re.S)
    if not m: return None
    vals = []
    for e in sexp('(' + m.group(1) + ')')[0]:
        vals.append(value(e[-1]))
    return vals

def gen_lin(rng, vs, ints):
    k = rng.randint(1, 3)
    num = lambda c: str(c) if c >= 0 else '(- %d)' % -c
    terms = ['(* %s %s)' % (num(rng.choice([-3, -2, -1, 1, 2, 3])), rng.choice(vs)) for _ in range(k)]
    return '(+ %s)' % ' '.join(terms) if k > 1 else terms[0]

def gen_arith(rng, ints):
    sort = 'Int' if ints else 'Real'
    vs = ['x%d' % i for i in range(rng.randint(1, 4))]
    lines = ['(declare-fun %s () %s)' % (v, sort) for v in vs]
    bs = ['b%d' % i for i in range(rng.randint(0, 2))]
    lines += ['(declare-fun %s () Bool)' % b for b in bs]
    atoms = []
    for _ in range(rng.randint(1, 6)):
        op = rng.choice(['<=', '>=', '<', '>', '='] if not ints else ['<=', '>=', '<', '>'])
        c = rng.randint(-10, 10)
        atoms.append('(%s %s %s)' % (op, gen_lin(rng, vs, ints), str(c) if c >= 0 else '(- %d)' % -c))
    for a in atoms:
        if bs and rng.random() < 0.4:
            lines.append('(assert (or %s %s))' % (rng.choice(bs), a))
        elif rng.random() < 0.2 and len(atoms) > 1:
            lines.append('(assert (or %s %s))' % (a, rng.choice(atoms)))
        else:
            lines.append('(assert %s)' % a)
    objs = []
    for _ in range(rng.randint(1, 3)):
        objs.append((rng.choice(['minimize', 'maximize']), gen_lin(rng, vs, ints)))
    return lines, objs

def gen_lp(rng):
    """A real linear program of 14 to 20 variables, some bounds and
    constraints strict, a few equations: regions too large for elimination."""
    num = lambda k: ('%d.0' % k) if k >= 0 else '(- %d.0)' % -k
    n, m = rng.randint(14, 20), rng.randint(16, 30)
    lines = ['(declare-fun y%d () Real)' % i for i in range(n)]
    for i in range(n):
        if rng.random() < 0.8: lines.append('(assert (<= (- %d.0) y%d))' % (rng.randint(1, 10), i))
        if rng.random() < 0.8: lines.append('(assert (%s y%d %d.0))' % (rng.choice(['<=', '<']), i, rng.randint(1, 10)))
    for j in range(m):
        op = rng.choice(['<=', '<=', '<', '>=']) if j % 7 or rng.random() < 0.7 else '='
        lines.append('(assert (%s (+ %s) %s))' % (op, ' '.join('(* %s y%d)' % (num(rng.randint(-6, 6)), i)
                                                             for i in rng.sample(range(n), 6)), num(rng.randint(-5, 20))))
    objs = [(rng.choice(['maximize', 'minimize']),
             '(+ %s)' % ' '.join('(* %s y%d)' % (num(rng.randint(-5, 9)), i) for i in rng.sample(range(n), rng.randint(2, n))))]
    return lines, objs

def gen_bv(rng):
    w = rng.choice([4, 6, 8])
    vs = ['x%d' % i for i in range(rng.randint(1, 3))]
    lines = ['(declare-fun %s () (_ BitVec %d))' % (v, w) for v in vs]
    ops = ['bvult', 'bvule', 'bvugt', 'bvslt', 'bvsge']
    for _ in range(rng.randint(1, 4)):
        a = rng.choice(vs)
        rhs = rng.choice(vs + ['(_ bv%d %d)' % (rng.randrange(1 << w), w)])
        t = rng.choice([a, '(bvadd %s %s)' % (a, rng.choice(vs)), '(bvand %s %s)' % (a, rng.choice(vs))])
        lines.append('(assert (%s %s %s))' % (rng.choice(ops), t, rhs))
    objs = []
    for _ in range(rng.randint(1, 2)):
        t = rng.choice(vs + ['(bvadd %s %s)' % (rng.choice(vs), rng.choice(vs))])
        objs.append((rng.choice(['minimize', 'maximize']), t, False))  # z3 has no :signed
    return lines, objs, w

def gen_maxsmt(rng):
    bs = ['p%d' % i for i in range(rng.randint(2, 6))]
    lines = ['(declare-fun %s () Bool)' % b for b in bs]
    lit = lambda: rng.choice(bs) if rng.random() < 0.5 else '(not %s)' % rng.choice(bs)
    for _ in range(rng.randint(1, 5)):
        lines.append('(assert (or %s %s))' % (lit(), lit()))
    softs = []
    for _ in range(rng.randint(1, 6)):
        w = rng.randint(1, 5) if rng.random() < 0.8 else rng.randint(0, 4) + 0.5
        softs.append((rng.choice([lit(), '(and %s %s)' % (lit(), lit()), '(or %s %s)' % (lit(), lit())]), w))
    return lines, softs

def weight_text(w):
    """A weight as an SMT-LIB numeral (a negative one as (- k))."""
    return str(w) if w >= 0 else '(- %s)' % str(-w)

# The soft-encoding switch values the softflags kind walks in its sample:
# none, each switch alone, two range switches together, and the default.
SOFT_FLAGS_SAMPLE = [0, 1, 2, 3, 4, 8, 16, 32, 127]

def gen_softflags(rng):
    """A MaxSMT problem with at least one negative weight: Boolean hard
    clauses, and soft clauses over them and over an integer bound (a soft
    clause the hard bound may make hold in every model). Weights are
    returned as SMT-LIB numerals."""
    lines, softs = gen_maxsmt(rng)
    lines.append('(declare-fun n () Int)')
    lines.append('(assert (<= n %d))' % rng.randint(0, 4))
    for _ in range(rng.randint(0, 2)):
        softs.append(('(<= n %d)' % rng.randint(2, 6), rng.randint(1, 4)))
    softs = [(c, -w if rng.random() < 0.4 else w) for c, w in softs]
    if all(w >= 0 for _, w in softs):
        i = rng.randrange(len(softs))
        softs[i] = (softs[i][0], -softs[i][1] if softs[i][1] else -1)
    return lines, [(c, weight_text(w)) for c, w in softs]

def softflags_settings(rng, rnd):
    """Round RND's switch value and kind of sum: the sample walks
    SOFT_FLAGS_SAMPLE under each of the three sums; further rounds walk all
    128 switch values, then draw them."""
    n = len(SOFT_FLAGS_SAMPLE) * 3
    if rnd < n:
        flags, enc = SOFT_FLAGS_SAMPLE[rnd % len(SOFT_FLAGS_SAMPLE)], rnd // len(SOFT_FLAGS_SAMPLE)
    elif rnd < n + 384:
        flags, enc = (rnd - n) % 128, (rnd - n) // 128
    else:
        flags, enc = rng.randrange(128), rng.randrange(3)
    extra = ['-O', 'pb_encoding_flags=%d' % flags, '-O', 'pb_sum_encoding=%d' % enc,
             '-O', 'pb_circuit_size_limit=%d' % rng.choice([0, 1, 2, 20])]
    if rng.random() < 0.3:
        extra += ['-O', 'maxsmt_engine=1', '-o', 'unsat_core_generation=1']
    return extra

def maxsmt_settings(rng):
    """Soft-formula encoding drawn for a round: the switches of the plain
    sum and of the soft literals, the kind of sum (plain, counters,
    sorting networks), the counters' size limit and the MaxSMT engine."""
    extra = ['-O', 'pb_encoding_flags=%d' % rng.randrange(128), '-O', 'pb_sum_encoding=%d' % rng.randrange(3),
             '-O', 'pb_circuit_size_limit=%d' % rng.choice([0, 1, 2, 20])]
    engine = rng.choice([0, 0, 1])
    if engine:
        extra += ['-O', 'maxsmt_engine=1', '-o', 'unsat_core_generation=1']
    return extra

def run(cmd, text, timeout=20):
    return oracle.peer_query(cmd, text, timeout)[0]

def z3(text):
    return run(['z3', '-in', 'opt.priority=box'], text)

def numeral(num):
    return '(/ %d %d)' % (num.numerator, num.denominator) if num >= 0 else '(- (/ %d %d))' % (-num.numerator, num.denominator)

def verify(base, goal, term, v, bvi):
    """Checks an optimum with z3's plain solver; the reason it fails, or
    None. A number must be reached and nothing be better; a strict value
    r+-epsilon must not be reached but be approached within 10^-6; an
    infinity must be passed beyond 10^9."""
    def sat(f):
        out = z3(base + '\n(assert %s)\n(check-sat)\n' % f)
        return out.strip() if out else 'timeout'
    if v is None:
        return 'no value'
    if bvi:
        w, signed = bvi
        if v[0] != 'num':
            return 'bit-vector optimum %s' % (v,)
        n = int(v[1]) % (1 << w)
        if sat('(= %s (_ bv%d %d))' % (term, n, w)) != 'sat':
            return 'not reached'
        f = better(goal, term, v, bvi)
        if f and sat(f) != 'unsat':
            return 'something better'
        return None
    if v[0] == 'num':
        if sat('(= %s %s)' % (term, numeral(v[1]))) != 'sat':
            return 'not reached'
        if sat(better(goal, term, v)) != 'unsat':
            return 'something better'
        return None
    if v[0] == 'eps':
        r, k = v[1], v[2]
        if (goal == 'minimize') != (k > 0):
            return 'epsilon on the wrong side'
        near = Fraction(1, 10 ** 6)
        if goal == 'minimize':
            if sat('(<= %s %s)' % (term, numeral(r))) != 'unsat': return 'infimum reached'
            if sat('(< %s %s)' % (term, numeral(r + near))) != 'sat': return 'infimum not approached'
        else:
            if sat('(>= %s %s)' % (term, numeral(r))) != 'unsat': return 'supremum reached'
            if sat('(> %s %s)' % (term, numeral(r - near))) != 'sat': return 'supremum not approached'
        return None
    if v[0] == 'inf':
        if (goal == 'minimize') != (v[1] < 0):
            return 'infinity on the wrong side'
        f = '(< %s (- 1000000000000))' % term if v[1] < 0 else '(> %s 1000000000000)' % term
        return None if sat(f) == 'sat' else 'bounded'
    return 'unknown value'

def better(goal, term, v, bv=None):
    """The formula 'term strictly better than v' (None when nothing is better)."""
    if v[0] == 'inf':
        return None
    num = v[1]
    if bv:
        w, signed = bv
        if num < 0: num += 1 << w
        lit = '(_ bv%d %d)' % (int(num), w)
        op = ('bvslt' if signed else 'bvult')
        return '(%s %s %s)' % (op, term, lit) if goal == 'minimize' else '(%s %s %s)' % (op, lit, term)
    s = '(/ %d %d)' % (num.numerator, num.denominator) if num >= 0 else '(- (/ %d %d))' % (-num.numerator, num.denominator)
    if v[0] == 'eps':
        # r + eps (min): better is <= r; r - eps (max): better is >= r
        return '(<= %s %s)' % (term, s) if goal == 'minimize' else '(>= %s %s)' % (term, s)
    return '(< %s %s)' % (term, s) if goal == 'minimize' else '(> %s %s)' % (term, s)

def pareto_round(rng, smt_run, extra, rnd):
    """Two or three integer objectives over a small box: our points, one per
    check, against z3's pareto enumeration; each point is also checked to be
    undominated by brute force over the box."""
    n = rng.randint(2, 3)
    vs = ['x%d' % i for i in range(n)]
    lines = ['(declare-fun %s () Int)' % v for v in vs]
    lines += ['(assert (and (<= 0 %s) (<= %s 3)))' % (v, v) for v in vs]
    cons = []
    for _ in range(rng.randint(1, 3)):
        coeffs = [rng.randint(-2, 2) for _ in vs]
        rhs = rng.randint(0, 6)
        cons.append((coeffs, rhs))
        lin = ' '.join('(* %s %s)' % (c if c >= 0 else '(- %d)' % -c, v) for c, v in zip(coeffs, vs))
        lines.append('(assert (<= (+ %s) %d))' % (lin, rhs))
    objs = []
    for _ in range(2):
        coeffs = [rng.randint(-2, 2) for _ in vs]
        objs.append((rng.choice(['minimize', 'maximize']), coeffs))
    ocmds = []
    for g, coeffs in objs:
        ocmds.append('(%s (+ %s))' % (g, ' '.join('(* %s %s)' % (c if c >= 0 else '(- %d)' % -c, v) for c, v in zip(coeffs, vs))))
    script = '\n'.join(lines + ocmds) + '\n' + '(check-sat)\n(get-objectives)\n' * 30
    ours = run([smt_run, '-O', 'priority=2'] + extra + ['/dev/stdin'], script)
    theirs = run(['z3', '-in', 'opt.priority=pareto'], script)
    if ours is None or theirs is None:
        return 0, 0
    def points(out):
        pts, answers = set(), []
        for block in re.split(r'\n(?=sat|unsat|unknown)', out.strip()):
            head = block.split('\n')[0].strip()
            answers.append(head)
            if head == 'sat':
                vals = objectives(block)
                pts.add(tuple(v[1] for v in vals))
        return pts, answers
    pa, aa = points(ours)
    pb, ab = points(theirs)
    # Brute force: the undominated objective vectors of the box.
    import itertools
    feas = set()
    for xs in itertools.product(range(4), repeat=n):
        if all(sum(c * x for c, x in zip(co, xs)) <= r for co, r in cons):
            feas.add(tuple(sum(c * x for c, x in zip(co, xs)) * (1 if g == 'maximize' else -1) for g, co in objs))
    front = set()
    for p in feas:
        if not any(all(q[i] >= p[i] for i in range(2)) and q != p for q in feas):
            front.add(tuple(p[i] * (1 if objs[i][0] == 'maximize' else -1) for i in range(2)))
    bad = 0
    if pa != front or 'unsat' not in aa:
        bad = 1
        print('pareto round %d: ours %s z3 %s brute force %s\n%s' % (rnd, sorted(pa), sorted(pb), sorted(front), script[:400]))
    return 1, bad

def unparse(e):
    return e if isinstance(e, str) else '(' + ' '.join(unparse(x) for x in e) + ')'

def fp_round(rng, smt_run, extra, rnd):
    """Floating-point objectives (z3 does not optimise them): each optimum
    must be reached ("= term value" satisfiable) and nothing may be
    strictly better (or, for a NaN optimum, not NaN) by z3."""
    eb, sb = rng.choice([(3, 5), (5, 11)])
    sort = '(_ FloatingPoint %d %d)' % (eb, sb)
    vs = ['f%d' % i for i in range(rng.randint(1, 2))]
    lines = ['(declare-fun %s () %s)' % (v, sort) for v in vs]
    def const():
        x = rng.choice(['0.0', '1.0', '2.5', '3.0', '0.25', '7.0', '100.0'])
        if rng.random() < 0.5: x = '(- %s)' % x
        return '((_ to_fp %d %d) RNE %s)' % (eb, sb, x)
    def term():
        if len(vs) > 1 and rng.random() < 0.4:
            return '(%s RNE %s %s)' % (rng.choice(['fp.add', 'fp.mul', 'fp.sub']), vs[0], vs[1])
        return rng.choice(vs)
    for _ in range(rng.randint(0, 3)):
        op = rng.choice(['fp.lt', 'fp.leq', 'fp.gt', 'fp.geq'])
        lines.append('(assert (%s %s %s))' % (op, term(), const()))
    if rng.random() < 0.5:
        lines.append('(assert (not (fp.isNaN %s)))' % vs[0])
    objs = [(rng.choice(['minimize', 'maximize']), term()) for _ in range(rng.randint(1, 2))]
    base = '\n'.join(lines)
    script = base + '\n' + '\n'.join('(%s %s)' % o for o in objs) + '\n(check-sat)\n(get-objectives)\n'
    ours = run([smt_run] + extra + ['/dev/stdin'], script, timeout=60)
    if ours is None:
        print('fp round %d: time-out\n%s' % (rnd, script))
        return 1, 1
    if ours.split('\n')[0] != 'sat':
        z = run(['z3', '-in'], base + '\n(check-sat)\n')
        ok = z is not None and z.strip() == ours.split('\n')[0]
        if not ok: print('fp round %d: %s vs z3 %s\n%s' % (rnd, ours, z, script))
        return 1, 0 if ok else 1
    m = re.search(r'\(objectives(.*?)\n\)', ours, re.S)
    entries = sexp('(' + m.group(1) + ')')[0]
    checks = bad = 0
    for (goal, t), e in zip(objs, entries):
        v = unparse(e[-1])
        reach = run(['z3', '-in'], base + '\n(assert (= %s %s))\n(check-sat)\n' % (t, v))
        if 'NaN' in v or v.startswith('(_ NaN') or (isinstance(e[-1], list) and e[-1][0] == 'fp' and e[-1][2] == '#b' + '1' * eb and e[-1][3] != '#b' + '0' * (sb - 1)):
            better = '(not (fp.isNaN %s))' % t
        else:
            better = '(fp.lt %s %s)' % ((t, v) if goal == 'minimize' else (v, t))
        strict = run(['z3', '-in'], base + '\n(assert %s)\n(check-sat)\n' % better)
        checks += 2
        if reach is None or reach.strip() != 'sat' or strict is None or strict.strip() != 'unsat':
            bad += 1
            print('fp round %d: %s %s = %s: reach %s, better %s\n%s' % (rnd, goal, t, v, reach, strict, script))
    return checks, bad

def lex_defined(vals):
    """The objective values up to the first one that no model attains (an
    infinite or strict optimum): the later objectives have no lexicographic
    optimum, and the optimisers close them differently."""
    out = []
    for v in vals or []:
        out.append(v)
        if v is None or v[0] != 'num':
            break
    return out

def lex_verify(lines, objs, vals):
    """Checks lexicographic optima with z3's plain solver, each objective
    with the earlier ones held at their optima; the reason one fails, or
    None."""
    base = '\n'.join(lines)
    if len(vals) < len(objs) and (not vals or vals[-1] is None or vals[-1][0] == 'num'):
        return 'objectives missing'
    for (goal, term), v in zip(objs, vals):
        why = verify(base, goal, term, v, None)
        if why:
            return '%s %s: %s' % (goal, term, why)
        if v[0] == 'num':
            base += '\n(assert (= %s %s))' % (term, numeral(v[1]))
    return None

def lex_round(rng, smt_run, extra, rnd):
    """Objectives in priority order over integer, real or mixed variables
    (x0 and x1 integer, x2 and x3 real): both lexicographic engines against
    z3's lexicographic optimiser, compared up to the first optimum that no
    model attains."""
    sorts = rng.choice([['Int'] * 4, ['Real'] * 4, ['Int', 'Int', 'Real', 'Real']])
    lines, objs = gen_arith(rng, sorts[0] == 'Int')
    lines = ['(declare-fun x%d () %s)' % (i, sorts[i]) for i in range(4)] + [l for l in lines if 'declare-fun x' not in l]
    lines += ['(assert (and (<= (- 20) x%d) (<= x%d 20)))' % (i, i) for i in range(4)]
    script = '\n'.join(lines) + '\n' + '\n'.join('(%s %s)' % o for o in objs) + '\n(check-sat)\n(get-objectives)\n'
    theirs = run(['z3', '-in', 'opt.priority=lex'], script)
    checks = bad = 0
    for engine in ('0', '1'):
        ours = run([smt_run, '-O', 'priority=1', '-O', 'lex_engine=' + engine] + extra + ['/dev/stdin'], script)
        if theirs is None:
            continue
        checks += 1
        if ours is None:
            bad += 1
            print('lex round %d engine %s: no answer within 20 s\n%s' % (rnd, engine, script))
            continue
        head = ours.split('\n')[0]
        mine = lex_defined(objectives(ours))
        if head == theirs.split('\n')[0] == 'sat' and mine != lex_defined(objectives(theirs)) and \
                lex_verify(lines, objs, mine) is None:
            # Ours holds up objective by objective: z3's optimiser is wrong.
            continue
        if head != theirs.split('\n')[0] or (head == 'sat' and mine != lex_defined(objectives(theirs))):
            bad += 1
            print('lex round %d engine %s:\n%s\nours:\n%s\nz3:\n%s' % (rnd, engine, script, ours, theirs))
    return checks, bad

def main():
    if not shutil.which('z3'):
        print('z3 not installed: skipped')
        return 77
    smt_run, rounds, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    kinds = sys.argv[4] if len(sys.argv) > 4 else 'all'
    extra = sys.argv[5:]
    rng = random.Random(seed)
    checks = disagreements = skipped = oracle_unclear = z3_refuted = 0
    for rnd in range(rounds):
        kind = rng.choice(['lra', 'lia', 'bv', 'maxsmt', 'pareto', 'lex', 'fp']) if kinds == 'all' else kinds
        if kind == 'fp':
            c, d = fp_round(rng, smt_run, extra, rnd)
            checks += c
            disagreements += d
            continue
        if kind == 'lex':
            c, d = lex_round(rng, smt_run, extra, rnd)
            checks += c
            disagreements += d
            continue
        if kind == 'pareto':
            c, d = pareto_round(rng, smt_run, extra, rnd)
            checks += c
            disagreements += d
            continue
        if kind == 'lp':
            lines, objs = gen_lp(rng)
            ocmds = ['(%s %s)' % o for o in objs]
            terms = [(o[0], o[1], None) for o in objs]
        elif kind in ('lra', 'lia'):
            lines, objs = gen_arith(rng, kind == 'lia')
            ocmds = ['(%s %s)' % o for o in objs]
            terms = [(o[0], o[1], None) for o in objs]
        elif kind == 'bv':
            lines, objs, w = gen_bv(rng)
            ocmds = ['(%s %s%s)' % (g, t, ' :signed' if s else '') for g, t, s in objs]
            terms = [(g, t, (w, s)) for g, t, s in objs]
        else:
            lines, softs = gen_softflags(rng) if kind == 'softflags' else gen_maxsmt(rng)
            ocmds = ['(assert-soft %s :weight %s)' % s for s in softs]
            cost = '(+ 0 %s)' % ' '.join('(ite %s 0 %s)' % s for s in softs)
            terms = [('minimize', cost, None)]
        base = '\n'.join(lines)
        script = base + '\n' + '\n'.join(ocmds) + '\n(check-sat)\n(get-objectives)\n'
        settings = (maxsmt_settings(rng) if kind == 'maxsmt' else
                    softflags_settings(rng, rnd) if kind == 'softflags' else [])
        ours = run([smt_run] + settings + extra + ['/dev/stdin'], script)
        # z3 is asked one objective at a time: its box mode over several
        # objectives gave wrong optima (a constant objective among them).
        singles = [z3(base + '\n' + c + '\n(check-sat)\n(get-objectives)\n') for c in ocmds]
        if kind == 'maxsmt':
            singles = [z3(script)]
        elif kind == 'softflags':
            # z3 takes no negative weight: it minimises the cost term.
            singles = [z3(base + '\n(minimize %s)\n(check-sat)\n(get-objectives)\n' % cost)]
        if ours is None or any(x is None for x in singles):
            skipped += 1
            print('round %d skipped: time-out of %s\n%s' % (rnd, 'ours' if ours is None else 'z3', script))
            continue
        theirs = singles[0].split('\n')[0] + '\n(objectives\n' + ''.join(
            re.search(r'\(objectives\n(.*?)\)\n?$', x, re.S).group(1) if re.search(r'\(objectives\n(.*?)\)\n?$', x, re.S) else ''
            for x in singles) + ')\n'
        ra = ours.split('\n')[0].strip()
        rb = theirs.split('\n')[0].strip()
        checks += 1
        if ra != rb:
            disagreements += 1
            print('round %d: answers %s vs z3 %s %s\n%s' % (rnd, ra, rb, ' '.join(settings), script))
            continue
        if ra != 'sat':
            continue
        va, vb = objectives(ours), objectives(theirs)
        if va is None or vb is None or len(va) != len(vb):
            disagreements += 1
            print('round %d: bad listing\n%s\n%s\n%s' % (rnd, script, ours, theirs))
            continue
        for i, (a, b) in enumerate(zip(va, vb)):
            goal, term, bvi = terms[i]
            checks += 1
            why = verify(base, goal, term, a, bvi)
            if why:
                disagreements += 1
                print('round %d objective %d: optimum %s (z3 %s) refuted: %s %s\n%s' % (rnd, i, a, b, why, ' '.join(settings), script))
            elif a != b:
                # Ours holds up; z3's optimiser must then be wrong.
                if b is None:
                    oracle_unclear += 1
                elif verify(base, goal, term, b, bvi):
                    z3_refuted += 1
                else:
                    disagreements += 1
                    print('round %d objective %d: both %s and z3 %s hold up\n%s' % (rnd, i, a, b, script))
        # The model loaded for each objective reaches its optimum.
        for i, (goal, term, bvi) in enumerate(terms):
            if va[i][0] != 'num':
                continue
            s2 = script + '(load-objective-model %d)\n(get-value (%s))\n' % (i, term)
            out = run([smt_run] + settings + extra + ['/dev/stdin'], s2)
            checks += 1
            vals = sexp(out.split('\n', 1)[1]) if out else []
            got = None
            try:
                got = value(vals[-1][0][1])
                if bvi and bvi[1] and got[1] >= (1 << (bvi[0] - 1)):
                    got = ('num', got[1] - (1 << bvi[0]))
            except Exception:
                pass
            if got != va[i]:
                disagreements += 1
                print('round %d objective %d: model gives %s, optimum %s\n%s' % (rnd, i, got, va[i], s2))
    print('checks %d disagreements %d skipped %d z3-unclear %d z3-optimiser-refuted %d' %
          (checks, disagreements, skipped, oracle_unclear, z3_refuted))
    return 1 if disagreements else 0

if __name__ == '__main__':
    sys.exit(main())
