#!/usr/bin/env python3
"""Random small constrained Horn clause problems: the SMT IC3 library against z3.

    horn_check.py IC3SMT_RUN FIRST_SEED COUNT [-t SECONDS] [-p] [-k] [-o SEC.OPT=VAL]...
    horn_check.py IC3SMT_RUN -f FILE... [-t SECONDS] [-p]
    horn_check.py IC3SMT_RUN FIRST_SEED COUNT -x [-t SECONDS] [-p]

Each seed gives a script in logic HORN with one to three relations over
integers or reals (some with a Boolean argument), facts, linear and
sometimes non-linear rules (two body applications), and queries, some
written as negated existentials. The clauses share bound variable names,
repeat variables and use numerals and terms as relation arguments, so
that the reader's normalisation and the renaming of the rewriter's passes
are exercised. With -f the given files are checked instead. With -x each
seed gives instead a random transition system of random_check.py, which
the library writes as Horn clauses (its Horn output) and reads back.

The library reads the script, encodes it as a transition system and
proves the property with IC3; its "safe" must be z3's "sat" and its
"unsafe" z3's "unsat", and every "safe" invariant must pass the library's
witness checker. Clauses that stay non-linear after rewriting make the
library answer "error: non-unary clause found", and clauses of one relation
with two initial, transition or bad clauses (which are not combined) make it
answer "error: multiple ... not collapsed" (or, with a query over a relation
that nothing derives, "error: multiple relations found"); both are counted
as unsupported.
With -p every pass of the rewriter is also written out, and z3 must give
each pass's clauses the same answer as the input. Any disagreement, failed
witness check or other error makes the exit status 1. Exit status 77
without z3.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
import oracle  # noqa: E402
from oracle import output_lines, run_lines  # noqa: E402


def gen(seed):
    r = random.Random(seed)
    num = r.choice(['Int', 'Int', 'Int', 'Real'])
    nrel = r.choice([1, 1, 2, 2, 3])
    rels = []
    for i in range(nrel):
        arity = r.randint(1, 3)
        sorts = [num] * arity
        if r.random() < 0.25:
            sorts.insert(r.randint(0, arity), 'Bool')
        rels.append(('R%d' % i, sorts))
    pool = ['x', 'y', 'z', 'u', 'v', 'w']
    bpool = ['b', 'c', 'd']
    lines = ['(set-logic HORN)']
    for name, sorts in rels:
        lines.append('(declare-fun %s (%s) Bool)' % (name, ' '.join(sorts)))

    def const():
        c = r.randint(-3, 5)
        return str(c) if c >= 0 else '(- %d)' % -c

    def app(rel, used, allow_terms):
        """An application with fresh bound names; returns text, numeric args, Boolean args."""
        name, sorts = rel
        args, nums, bools = [], [], []
        for s in sorts:
            if s == 'Bool':
                cand = [b for b in bpool if b not in used]
                if allow_terms and r.random() < 0.15:
                    args.append(r.choice(['true', 'false']))
                    continue
                v = cand[0] if cand else 'b%d' % len(used)
                used[v] = 'Bool'
                args.append(v)
                bools.append(v)
            else:
                if allow_terms and nums and r.random() < 0.15:
                    args.append(r.choice(nums))  # a repeated variable
                    continue
                if allow_terms and r.random() < 0.1:
                    args.append(const())
                    continue
                if allow_terms and nums and r.random() < 0.1:
                    args.append('(+ %s %s)' % (r.choice(nums), const()))
                    continue
                cand = [p for p in pool if p not in used]
                v = r.choice(cand) if cand else 'n%d' % len(used)
                used[v] = num
                args.append(v)
                nums.append(v)
        text = '(%s %s)' % (name, ' '.join(args)) if args else name
        return text, nums, bools

    def cmp(a, b):
        return '(%s %s %s)' % (r.choice(['<=', '<', '>=', '>', '=']), a, b)

    def lin(vs):
        if not vs:
            return const()
        t = r.choice(vs)
        k = r.random()
        if k < 0.3:
            return '(+ %s %s)' % (t, const())
        if k < 0.45 and len(vs) > 1:
            return '(+ %s %s)' % (t, r.choice(vs))
        if k < 0.55:
            return '(* 2 %s)' % t
        if k < 0.65:
            return '(- %s %s)' % (t, const())
        return t

    def clause(body_rels, head_rel, query):
        used = {}
        bodies, nums, bools = [], [], []
        for br in body_rels:
            t, n, b = app(br, used, True)
            bodies.append(t)
            nums += n
            bools += b
        cons = []
        if nums and r.random() < 0.7:
            cons.append(cmp(r.choice(nums), lin(nums) if r.random() < 0.5 else const()))
        if bools and r.random() < 0.5:
            cons.append(r.choice(bools) if r.random() < 0.5 else '(not %s)' % r.choice(bools))
        if r.random() < 0.2 and nums:
            # a local: defined by an equality, or only bounded
            loc = [p for p in pool if p not in used]
            if loc:
                l = loc[0]
                used[l] = num
                if r.random() < 0.5:
                    cons.append('(= %s %s)' % (l, lin(nums)))
                else:
                    cons.append(cmp(l, lin(nums)))
                nums = nums + [l]
        head = 'false'
        if not query:
            hused = dict(used)
            t, hn, hb = app(head_rel, hused, bool(body_rels))
            for v in hn:
                if v in used:
                    continue
                k = r.random()
                if not body_rels:
                    lo = r.randint(-2, 3)
                    if num == 'Int' and k < 0.3:
                        hi = lo + r.randint(0, 2)
                        num_text = lambda c: str(c) if c >= 0 else '(- %d)' % -c
                        cons.append('(and (<= %s %s) (<= %s %s))' % (num_text(lo), v, v, num_text(hi)))
                    else:
                        cons.append('(= %s %s)' % (v, const()))
                elif k < 0.75:
                    cons.append('(= %s %s)' % (v, lin(nums)))
                elif k < 0.9:
                    cons.append(cmp(v, lin(nums)))
            for v in hb:
                if v in used:
                    continue
                k = r.random()
                if k < 0.4 and bools:
                    cons.append('(= %s (not %s))' % (v, r.choice(bools)))
                elif k < 0.7 and nums:
                    cons.append('(= %s %s)' % (v, cmp(r.choice(nums), const())))
                elif k < 0.85:
                    cons.append(v if r.random() < 0.5 else '(not %s)' % v)
            used = hused
            head = t
        prem = bodies + cons
        if not prem:
            prem_text = 'true'
        elif len(prem) == 1:
            prem_text = prem[0]
        else:
            prem_text = '(and %s)' % ' '.join(prem)
        decl = ' '.join('(%s %s)' % (v, s) for v, s in used.items())
        if query and decl and r.random() < 0.3:
            return '(assert (not (exists (%s) %s)))' % (decl, prem_text)
        body = '(=> %s %s)' % (prem_text, head)
        return '(assert (forall (%s) %s))' % (decl, body) if decl else '(assert %s)' % body

    # facts: the first relation always has one
    for i, rel in enumerate(rels):
        for _ in range(1 if i == 0 else r.choice([0, 0, 1])):
            lines.append(clause([], rel, False))
    for i, rel in enumerate(rels):
        for _ in range(r.choice([1, 1, 2, 3])):
            k = r.random()
            if k < 0.12 and nrel > 0:
                body = [r.choice(rels), r.choice(rels)]
            else:
                body = [rels[r.randint(max(0, i - 1), i)]] if k < 0.8 else [r.choice(rels)]
            lines.append(clause(body, rel, False))
    for _ in range(r.choice([1, 1, 2])):
        k = r.random()
        body = [r.choice(rels)] if k < 0.9 else [r.choice(rels), r.choice(rels)]
        lines.append(clause(body, None, True))
    if r.random() < 0.1:
        lines.append('(assert (forall ((x %s)) (=> (and (> x 1) (< x 0)) false)))' % num)
    lines.append('(check-sat)')
    return '\n'.join(lines) + '\n'


def z3(path, timeout):
    res, _ = oracle.peer_query(['z3', '-T:%d' % max(1, int(timeout)), path], None, timeout + 5)
    if res is None:
        return 'unknown'
    out = res.strip().splitlines()
    return out[0] if out and out[0] in ('sat', 'unsat') else 'unknown'


def check_file(run, path, timeout, opts, passes, tmp, tally):
    """Returns the text of a problem, or None."""
    zans = z3(path, timeout)
    tally['z3_' + zans] += 1
    try:
        res = subprocess.run([run, '-c'] + opts + [path], capture_output=True, text=True, timeout=timeout)
        lines = output_lines(res)
    except subprocess.TimeoutExpired:
        lines = ['unknown']
    verdict = lines[0] if lines else 'error: no output'
    problem = None
    if verdict in ('safe', 'unsafe'):
        tally[verdict] += 1
        want = 'sat' if verdict == 'safe' else 'unsat'
        if zans != 'unknown':
            tally['compared'] += 1
            if zans != want:
                problem = '%s, but z3 answers %s' % (verdict, zans)
        if verdict == 'safe' and 'witness check: ok' not in lines:
            problem = 'witness checker rejects the invariant'
    elif verdict == 'error: non-unary clause found':
        tally['nonlinear'] += 1
    elif verdict in ('error: multiple init not collapsed', 'error: multiple trans not collapsed',
                     'error: multiple bad not collapsed', 'error: multiple relations found'):
        tally['not_collapsed'] += 1
    elif verdict == 'unknown':
        tally['unknown'] += 1
    else:
        problem = verdict
    if passes and zans != 'unknown':
        pdir = os.path.join(tmp, 'passes')
        shutil.rmtree(pdir, ignore_errors=True)
        os.makedirs(pdir)
        out = '\n'.join(run_lines([run, '-R', pdir] + opts + [path], timeout, must_answer=True))
        if not out.startswith('passes'):
            return problem or 'rewriter: ' + out.strip()
        for name in sorted(os.listdir(pdir)):
            a = z3(os.path.join(pdir, name), timeout)
            tally['pass_checks'] += 1
            if a != 'unknown' and a != zans:
                return problem or 'pass %s gives %s, input %s' % (name, a, zans)
    return problem


def main():
    args = sys.argv[1:]
    timeout, keep, passes, opts, files, pos = 20.0, False, False, [], [], []
    from_ts = False
    i = 0
    while i < len(args):
        if args[i] == '-t':
            timeout = float(args[i + 1]); i += 2
        elif args[i] == '-k':
            keep = True; i += 1
        elif args[i] == '-p':
            passes = True; i += 1
        elif args[i] == '-x':
            from_ts = True; i += 1
        elif args[i] == '-o':
            opts += ['-o', args[i + 1]]; i += 2
        elif args[i] == '-f':
            i += 1
            while i < len(args) and not args[i].startswith('-'):
                files.append(args[i]); i += 1
        else:
            pos.append(args[i]); i += 1
    if not (len(pos) == 3 or (len(pos) == 1 and files)):
        print(__doc__)
        return 2
    if not shutil.which('z3'):
        print('z3 not installed')
        return 77
    run = pos[0]
    tally = dict(safe=0, unsafe=0, unknown=0, nonlinear=0, not_collapsed=0, compared=0, z3_sat=0, z3_unsat=0, z3_unknown=0,
                 pass_checks=0, bool_state_refused=0)
    bad = []
    tmp = tempfile.mkdtemp(prefix='ic3smt_horn_')
    try:
        if files:
            cases = [(f, f) for f in files]
        else:
            cases = []
            for seed in range(int(pos[1]), int(pos[1]) + int(pos[2])):
                path = os.path.join(tmp, 'h%d.smt2' % seed)
                if from_ts:
                    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
                    import random_check
                    vmt = os.path.join(tmp, 's%d.vmt' % seed)
                    with open(vmt, 'w') as f:
                        f.write(random_check.to_vmt(random_check.gen_system(seed)))
                    text = '\n'.join(run_lines([run, '-H', vmt], timeout, must_answer=True)) + '\n'
                    # A system with a Boolean state variable has no Horn form:
                    # the relation would take a Boolean argument.
                    if text.strip() == 'error: Functions with Bool arguments not supported':
                        tally['bool_state_refused'] += 1
                        continue
                    if not text.startswith('(set-logic HORN)'):
                        bad.append(('seed %d' % seed, 'Horn output: ' + text.strip()))
                        print('seed %d: Horn output: %s' % (seed, text.strip()))
                        continue
                else:
                    text = gen(seed)
                with open(path, 'w') as f:
                    f.write(text)
                cases.append(('seed %d' % seed, path))
        for label, path in cases:
            problem = check_file(run, path, timeout, opts, passes, tmp, tally)
            if problem:
                bad.append((label, problem))
                print('%s: %s' % (label, problem))
                if keep and not files:
                    shutil.copy(path, os.path.basename(path))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    print(' '.join('%s=%d' % kv for kv in tally.items()))
    print('%d problems' % len(bad))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
