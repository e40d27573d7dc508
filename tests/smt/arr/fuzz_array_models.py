#!/usr/bin/env python3
"""Array models checked by substitution: random array scripts, incremental
ones included, over every kind of index and element sort (uninterpreted,
integer, bit-vector of one to four bits, mixed, arrays of arrays, floating
point), run in every array mode. After each check the script asks for the
model and for the values of a few terms (terms of the assertions and new
ones). The answers must agree with z3; for each "sat", every model
definition replaces its declaration and every active assertion must
evaluate to true, every get-value pair (term value) must hold in the same
model, and every array value printed must be in normal form (each index
written once, no write of the base's element, a read of the base not
written back). Any "(error" in the output is a fault.

Uninterpreted sorts become datatypes whose constructors are the abstract
values the outputs name plus one more, so that z3 evaluates everything
exactly (the extra element stands for the indices no model names, as in
an infinite sort); z3's check-sat decides what its simplifier leaves open.

usage: fuzz_array_models.py SMT_RUN [-n SCRIPTS] [-s SEED] [-m MODES] [-k KINDS] [-j JOBS] [-t SECONDS] [-q]
                            [-o KEY=VALUE]... [-f FILE]...
(-o: a solver option for every run, on top of the drawn ones; repeatable)
(-f: check the given script files, one command a line, in place of random
 ones; repeatable)
  The number of scripts and the first seed come from tests/campaign.py
  (a fixed sample by default, the full campaign with ZELK_CAMPAIGN=1)
  unless -n / -s are given. MODES e.g. 0,1,2 (default), KINDS a comma list
  of ax, int, bv, bvsmall, mixed, nested, axnested, fp.
Exit 0 when nothing is wrong, 1 on a fault, 77 when z3 is missing.
"""
import concurrent.futures
import os
import random
import re
import shutil
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, '..', '..'))
import campaign  # noqa: E402
import oracle  # noqa: E402

KINDS = ('ax', 'int', 'bv', 'bvsmall', 'mixed', 'nested', 'axnested', 'fp')


# --- S-expressions (the reader of the script campaign) ------------------------------------

sys.path.insert(0, os.path.join(here, '..', 'api'))
from fuzz_scripts import parse_all, show, tokens  # noqa: E402,F401


def bare(name):
    return name[1:-1] if name.startswith('|') and name.endswith('|') else name


# --- generator ----------------------------------------------------------------------------

class Sort:
    """One sort of a script: how to write it, its constants and operators."""

    def __init__(self, text, kind, width=0, fmt=None):
        self.text, self.kind, self.width, self.fmt = text, kind, width, fmt


def int_sort():
    return Sort('Int', 'int')


def bv_sort(w):
    return Sort('(_ BitVec %d)' % w, 'bv', w)


def fp_sort(e, s):
    return Sort('(_ FloatingPoint %d %d)' % (e, s), 'fp', fmt=(e, s))


class Gen:
    def __init__(self, rnd, kind):
        self.r = rnd
        self.kind = kind
        self.sorts_decl = []
        if kind == 'ax':
            self.sorts_decl = ['I', 'E']
            self.idx, self.elem = Sort('I', 'u'), Sort('E', 'u')
        elif kind == 'axnested':
            self.sorts_decl = ['I', 'E']
            self.idx, self.elem = Sort('I', 'u'), Sort('E', 'u')
        elif kind == 'int':
            self.idx, self.elem = int_sort(), int_sort()
        elif kind == 'bv':
            self.idx, self.elem = bv_sort(4), bv_sort(4)
        elif kind == 'bvsmall':
            self.idx, self.elem = bv_sort(rnd.choice([1, 2])), bv_sort(rnd.choice([1, 2]))
        elif kind == 'mixed':
            if rnd.random() < 0.5:
                self.idx, self.elem = int_sort(), bv_sort(3)
            else:
                self.idx, self.elem = bv_sort(2), int_sort()
        elif kind == 'nested':
            self.idx, self.elem = int_sort(), int_sort()
        elif kind == 'fp':
            # Formats of three exponent bits at least: cvc5 1.0 miscomputes
            # some sums of two exponent bits.
            c = rnd.random()
            if c < 0.5:
                self.idx, self.elem = bv_sort(2), fp_sort(3, 3)
            elif c < 0.8:
                self.idx, self.elem = fp_sort(3, 3), bv_sort(2)
            else:
                self.idx, self.elem = fp_sort(3, 3), fp_sort(3, 4)
        self.arr = '(Array %s %s)' % (self.idx.text, self.elem.text)
        self.nested = kind in ('nested', 'axnested')
        self.outer = '(Array %s %s)' % (self.idx.text, self.arr)
        self.nidx = rnd.randint(2, 4)
        self.nelem = rnd.randint(1, 3)
        self.narr = rnd.randint(2, 4)
        self.terms = []          # subterms met, for get-value

    def logic(self):
        k = self.kind
        if k in ('ax', 'axnested'):
            return 'QF_AX'
        if k in ('int', 'nested'):
            return 'QF_ALIA'
        if k in ('bv', 'bvsmall'):
            return 'QF_ABV'
        if k == 'fp':
            return 'QF_ABVFP'
        return 'ALL'

    def const(self, s):
        r = self.r
        if s.kind == 'int':
            v = r.randint(-2, 3)
            return str(v) if v >= 0 else '(- %d)' % -v
        if s.kind == 'bv':
            return '(_ bv%d %d)' % (r.randrange(1 << s.width), s.width)
        if s.kind == 'fp':
            e, m = s.fmt
            c = r.random()
            if c < 0.2:
                return '(_ +zero %d %d)' % (e, m)
            if c < 0.3:
                return '(_ -zero %d %d)' % (e, m)
            if c < 0.4:
                return '(_ +oo %d %d)' % (e, m)
            if c < 0.45:
                return '(_ NaN %d %d)' % (e, m)
            bits = r.randrange(1 << (e + m))
            b = format(bits, '0%db' % (e + m))
            return '(fp #b%s #b%s #b%s)' % (b[0], b[1:e + 1], b[e + 1:])
        return None

    def var(self, s):
        if s is self.idx or (s.text == self.idx.text and self.r.random() < 0.5):
            return 'i%d' % self.r.randrange(self.nidx)
        return 'e%d' % self.r.randrange(self.nelem)

    def op(self, s, d):
        """An interpreted operation of sort s, or None."""
        r = self.r
        if s.kind == 'int':
            c = r.random()
            if c < 0.3:
                return '(abs %s)' % self.term(s, d + 1)
            if c < 0.6:
                return '(+ %s %s)' % (self.term(s, d + 1), self.const(s))
            if c < 0.8:
                x = self.term(s, d + 1)
                return '(ite (>= %s 0) %s (- %s))' % (x, x, x)
            return '(- %s %s)' % (self.term(s, d + 1), self.term(s, d + 1))
        if s.kind == 'bv':
            c = r.random()
            if c < 0.5:
                return '(bvadd %s %s)' % (self.term(s, d + 1), self.term(s, d + 1))
            if c < 0.7:
                return '(bvnot %s)' % self.term(s, d + 1)
            return '(bvmul %s %s)' % (self.term(s, d + 1), self.const(s))
        if s.kind == 'fp':
            c = r.random()
            if c < 0.4:
                return '(fp.add RNE %s %s)' % (self.term(s, d + 1), self.term(s, d + 1))
            if c < 0.6:
                return '(fp.neg %s)' % self.term(s, d + 1)
            if c < 0.8:
                return '(fp.abs %s)' % self.term(s, d + 1)
            return '(fp.mul RTZ %s %s)' % (self.term(s, d + 1), self.term(s, d + 1))
        return None

    def term(self, s, d=0):
        """A term of the index or element sort s."""
        r = self.r
        c = r.random()
        t = None
        if s is self.elem and c < 0.45 and d < 3:
            t = '(select %s %s)' % (self.array(d + 1), self.term(self.idx, d + 1))
        elif s is self.idx and self.elem.text == self.idx.text and c < 0.15 and d < 3:
            t = '(select %s %s)' % (self.array(d + 1), self.term(self.idx, d + 1))
        elif c < 0.62 and d < 3:
            t = self.op(s, d)
        elif c < 0.7 and d < 3:
            t = '(ite %s %s %s)' % (self.atom(d + 1), self.term(s, d + 1), self.term(s, d + 1))
        elif c < 0.8:
            t = self.const(s)
        if t is None:
            t = self.var(s)
        if r.random() < 0.3:
            self.terms.append(t)
        return t

    def array(self, d=0):
        r = self.r
        c = r.random()
        if c < 0.35 or d >= 3:
            if self.nested and r.random() < 0.3:
                t = '(select o %s)' % self.term(self.idx, d + 1)
            else:
                t = 'a%d' % r.randrange(self.narr)
        elif c < 0.82:
            t = '(store %s %s %s)' % (self.array(d + 1), self.term(self.idx, d + 1), self.term(self.elem, d + 1))
        elif c < 0.9:
            t = '((as const %s) %s)' % (self.arr, self.term(self.elem, d + 1))
        else:
            t = '(ite %s %s %s)' % (self.atom(d + 1), self.array(d + 1), self.array(d + 1))
        if r.random() < 0.25:
            self.terms.append(t)
        return t

    def outer_array(self, d=0):
        r = self.r
        c = r.random()
        if c < 0.5 or d >= 2:
            return 'o'
        if c < 0.8:
            return '(store %s %s %s)' % (self.outer_array(d + 1), self.term(self.idx, d + 1), self.array(d + 1))
        return '(ite %s %s %s)' % (self.atom(d + 1), self.outer_array(d + 1), self.outer_array(d + 1))

    def atom(self, d=0):
        r = self.r
        c = r.random()
        if self.nested and c < 0.1:
            return '(= %s %s)' % (self.outer_array(d), self.outer_array(d))
        if c < 0.35:
            return '(= %s %s)' % (self.array(d), self.array(d))
        if c < 0.55:
            return '(= %s %s)' % (self.term(self.idx, d), self.term(self.idx, d))
        if c < 0.85 or self.elem.kind == 'u':
            return '(= %s %s)' % (self.term(self.elem, d), self.term(self.elem, d))
        s = self.elem
        if s.kind == 'int':
            return '(<= %s %s)' % (self.term(s, d), self.term(s, d))
        if s.kind == 'bv':
            return '(bvule %s %s)' % (self.term(s, d), self.term(s, d))
        return '(%s %s %s)' % (r.choice(['fp.leq', 'fp.lt', 'fp.eq']), self.term(s, d), self.term(s, d))

    def formula(self):
        r = self.r
        c = r.random()
        # A constant equal to a term: preprocessing substitutes it away, and
        # the model must still give it the term's value.
        if c < 0.1:
            return '(= %s %s)' % (self.var(self.elem), self.term(self.elem))
        if c < 0.15:
            return '(= a%d %s)' % (r.randrange(self.narr), self.array())
        if c < 0.2:
            return '(= %s %s)' % (self.term(self.elem), self.term(self.elem))
        n = r.randint(1, 3)
        lits = [self.atom() if r.random() < 0.6 else '(not %s)' % self.atom() for _ in range(n)]
        if n == 1:
            return lits[0]
        return '(%s %s)' % ('or' if r.random() < 0.7 else 'and', ' '.join(lits))

    def declarations(self):
        out = ['(declare-sort %s 0)' % s for s in self.sorts_decl]
        out += ['(declare-fun i%d () %s)' % (k, self.idx.text) for k in range(self.nidx)]
        out += ['(declare-fun e%d () %s)' % (k, self.elem.text) for k in range(self.nelem)]
        out += ['(declare-fun a%d () %s)' % (k, self.arr) for k in range(self.narr)]
        if self.nested:
            out.append('(declare-fun o () %s)' % self.outer)
        return out


def script(rnd, kind):
    """The script text and, per check, the active assertions."""
    g = Gen(rnd, kind)
    lines = ['(set-option :produce-models true)', '(set-logic %s)' % g.logic()] + g.declarations()
    frames = [[]]
    checks = []
    incremental = rnd.random() < 0.5
    if g.nested:
        f = '(= (select o %s) %s)' % (g.term(g.idx), g.array())
        frames[-1].append(f)
        lines.append('(assert %s)' % f)
    rounds = rnd.randint(2, 4) if incremental else 1
    for k in range(rounds):
        if incremental and k > 0 and rnd.random() < 0.5 and len(frames) > 1:
            frames.pop()
            lines.append('(pop 1)')
        if incremental and rnd.random() < 0.6:
            frames.append([])
            lines.append('(push 1)')
        for _ in range(rnd.randint(1, 3 if incremental else 4)):
            f = g.formula()
            frames[-1].append(f)
            lines.append('(assert %s)' % f)
        lines.append('(check-sat)')
        checks.append([f for fr in frames for f in fr])
        lines.append('(get-model)')
        terms = list(dict.fromkeys(g.terms))
        rnd.shuffle(terms)
        vt = terms[:rnd.randint(1, 5)] + ['a0', 'i0']
        vt.append(g.term(g.elem) if rnd.random() < 0.5 else g.array())
        lines.append('(get-value (%s))' % ' '.join(vt))
    return '\n'.join(lines) + '\n', checks, g


# --- runs ---------------------------------------------------------------------------------

def run(cmd, text, limit):
    out, err, rc = oracle.peer_query_full(cmd, text, limit)
    return (None if out is None else out + err), rc


def reference(text, limit):
    """z3's answers, one per check ('unknown' where it has none)."""
    body = '\n'.join(l for l in one_nan_index(text).split('\n')
                     if not l.startswith(('(get-model', '(get-value', '(set-logic')))
    out, _ = run(['z3', '-in', '-T:%d' % limit], '(set-logic ALL)\n' + body, limit + 5)
    return [x for x in parse_all(out or '') if x in ('sat', 'unsat', 'unknown')]


def expand_constant_arrays(text):
    """The script with each constant array over a bit-vector index sort of
    at most four bits replaced by a constant array variable that holds the
    element at every index (cvc5 takes constant arrays of values only, and
    z3 4.8 misjudges some equalities of constant arrays over such sorts)."""
    cmds = parse_all(text)
    made, decls, defs = {}, [], []

    def walk(e):
        if not isinstance(e, list) or not e:
            return e
        e = [walk(x) for x in e]
        head = e[0]
        if (len(e) == 2 and isinstance(head, list) and head[:2] == ['as', 'const'] and isinstance(head[2], list)
                and isinstance(head[2][1], list) and head[2][1][:2] == ['_', 'BitVec'] and int(head[2][1][2]) <= 4):
            key = show(e)
            if key not in made:
                name = 'k!%d' % len(made)
                made[key] = name
                decls.append('(declare-fun %s () %s)' % (name, show(head[2])))
                w = int(head[2][1][2])
                defs.extend('(assert (= (select %s (_ bv%d %d)) %s))' % (name, j, w, show(e[1])) for j in range(1 << w))
            return made[key]
        return e
    def unlet(e, env):
        # The bindings of a let (z3's simplified text has them) put in its
        # body, so that no expanded cell names a bound variable.
        if isinstance(e, str):
            return env.get(e, e)
        if len(e) == 3 and e[0] == 'let' and isinstance(e[1], list):
            inner = dict(env)
            for b in e[1]:
                inner[b[0]] = unlet(b[1], env)
            return unlet(e[2], inner)
        return [unlet(x, env) for x in e]
    cmds = [walk(unlet(c, {})) for c in cmds]
    # The new arrays after the declarations, their cells after the
    # definitions (of a model), which the cells may read.
    out, declared, placed = [], False, False
    for c in cmds:
        head = c[0] if isinstance(c, list) and c else None
        if head in ('declare-fun', 'declare-sort', 'set-option', 'set-logic'):
            out.append(show(c))
            continue
        if not declared:
            out.extend(decls)
            declared = True
        if head == 'define-fun':
            out.append(show(c))
            continue
        if not placed:
            out.extend(defs)
            placed = True
        out.append(show(c))
    return '\n'.join(out) + '\n'


def one_nan_index(text):
    """The script with every floating-point index of a select or a store
    written (ite (fp.isNaN x) (_ NaN e s) x). There is one NaN, so two NaN
    indices name the same element; the peer solvers take an index by its bit
    pattern and let the NaNs of different terms name different elements
    (of seed 1001 script 983, check 2, they answer sat with a model where
    (select a1 (fp.add RNE i1 (_ +zero 3 3))) and (select a1 i1) differ for a
    NaN i1). The NaN constant keeps one pattern for all of them."""
    if 'FloatingPoint' not in text:
        return text
    sorts = {}

    def sort_of(e):
        if isinstance(e, str):
            return sorts.get(e)
        if not e:
            return None
        head = e[0]
        if isinstance(head, list) and head[:2] == ['as', 'const']:
            return head[2]
        if head == 'store':
            return sort_of(e[1])
        if head == 'ite':
            return sort_of(e[2]) or sort_of(e[3])
        if head == 'select':
            a = sort_of(e[1])
            return a[2] if isinstance(a, list) and len(a) == 3 and a[0] == 'Array' else None
        if head == 'let':
            return sort_of(e[2])
        return None

    def walk(e):
        if not isinstance(e, list) or not e:
            return e
        e = [walk(x) for x in e]
        if e[0] in ('select', 'store') and len(e) >= 3:
            a = sort_of(e[1])
            if isinstance(a, list) and len(a) == 3 and a[0] == 'Array':
                i = a[1]
                if isinstance(i, list) and len(i) == 4 and i[:2] == ['_', 'FloatingPoint']:
                    e[2] = ['ite', ['fp.isNaN', e[2]], ['_', 'NaN', i[2], i[3]], e[2]]
        return e

    out = []
    for c in parse_all(text):
        if isinstance(c, list) and c and c[0] in ('declare-fun', 'define-fun') and len(c) >= 4 and not c[2]:
            sorts[c[1]] = c[3]
        out.append(show(walk(c)))
    return '\n'.join(out) + '\n'


def cvc5_answers(text, limit, k):
    """cvc5's answer to check k (from 0), or None. Its own floating-point
    solver takes the formats other than Float32 and Float64 only with
    --fp-exp."""
    if not shutil.which('cvc5'):
        return None
    body = '\n'.join(l for l in expand_constant_arrays(one_nan_index(text)).split('\n')
                     if not l.startswith(('(get-model', '(get-value', '(set-logic')))
    out, _ = run(['cvc5', '--lang=smt2', '--incremental', '--fp-exp', '--tlimit-per=%d' % (limit * 1000)],
                 '(set-logic ALL)\n' + body, limit * 4 + 5)
    got = [x for x in parse_all(out or '') if x in ('sat', 'unsat', 'unknown')]
    return got[k] if k < len(got) else None


ERROR_LINE = re.compile(r'\(line: (\d+)\)"?$')


def check_lines(text):
    """The line numbers (from 1) of the script's check-sat commands."""
    return {n + 1 for n, l in enumerate(text.split('\n')) if l.startswith('(check-sat')}


def split_checks(items, checks_at=()):
    """[(answer, model, values)] in check order from the parsed output;
    errors are returned apart. A check that printed an error in place of
    its answer (its line is in checks_at) gets the answer 'error', so that
    the answers after it stay with their own checks."""
    got, errors = [], []
    for x in items:
        if isinstance(x, list) and x and x[0] == 'error':
            m = ERROR_LINE.search(x[1] if len(x) > 1 and isinstance(x[1], str) else '')
            if m and int(m.group(1)) in checks_at:
                errors.append(show(x))
                got.append(['error', x])
                continue
            # Asking for a model after unsat is the script's own doing.
            if not (got and got[-1][0] != 'sat' and 'no model' in show(x)):
                errors.append(show(x))
            if got:
                got[-1].append(x)
            continue
        if x in ('sat', 'unsat', 'unknown'):
            got.append([x])
        elif got:
            got[-1].append(x)
    return got, errors


ABSTRACT = re.compile(r'\(as (@[^\s()]+) (\|[^|]*\||[^\s()]+)\)')


def constructor(name, sort):
    return 'v!%s!%s' % (re.sub(r'[^A-Za-z0-9_]', '_', name), re.sub(r'[^A-Za-z0-9_]', '_', bare(sort)))


def normal_form_fault(v, finite):
    """Why an array value (parsed) is not in normal form, or None."""
    if not isinstance(v, list) or not v:
        return None
    if v[0] == 'store' and len(v) == 4:
        seen, x, writes = set(), v, []
        while isinstance(x, list) and len(x) == 4 and x[0] == 'store':
            i = show(x[2])
            if i in seen:
                return 'index %s written twice' % i
            seen.add(i)
            writes.append(x[3])
            x = x[1]
        if isinstance(x, list) and len(x) == 2 and isinstance(x[0], list) and x[0][:2] == ['as', 'const']:
            base = show(x[1])
            if any(show(w) == base for w in writes):
                return 'a write of the base element %s' % base
        else:
            return 'a store chain not over a constant array'
        for w in writes:
            why = normal_form_fault(w, finite)
            if why:
                return why
        return None
    if isinstance(v[0], list) and v[0][:2] == ['as', 'const'] and len(v) == 2:
        return normal_form_fault(v[1], finite)
    return None


def decide(lines, limit):
    """sat/unsat of a ground script: cvc5 when installed (its constant
    arrays over small bit-vector index sorts expanded), else z3; z3 also
    where cvc5 has no answer. A "sat" of cvc5 that z3 answers "unsat" is
    returned as a disagreement."""
    text = one_nan_index('\n'.join(lines) + '\n')
    r, _ = run(['z3', '-in', '-T:%d' % limit], text, limit + 5)
    z = (r or '').strip()
    if shutil.which('cvc5'):
        r, _ = run(['cvc5', '--lang=smt2', '--fp-exp', '--tlimit=%d' % (limit * 1000)], expand_constant_arrays(text),
                   limit + 5)
        c = (r or '').strip()
        if c == 'sat' and z == 'unsat':
            return 'peers disagree'
        if c in ('sat', 'unsat'):
            return c
    return z


def validate(g, text, outs, checks, limit):
    """Faults of the runs (mode -> output) against the assertions."""
    faults = []
    sorts = {s: set() for s in g.sorts_decl}
    for out in outs.values():
        for m in ABSTRACT.finditer(out or ''):
            s = bare(m.group(2))
            sorts.setdefault(s, set()).add(m.group(1))
    head = ['(set-logic ALL)']
    if sorts:
        names = sorted(sorts)
        cons = ['(%s)' % ' '.join('(%s)' % constructor(v, s) for v in sorted(sorts[s]) + ['extra']) for s in names]
        head.append('(declare-datatypes (%s) (%s))' % (' '.join('(%s 0)' % s for s in names), ' '.join(cons)))
    decls = {}
    for l in text.split('\n'):
        if l.startswith('(declare-fun'):
            decls[parse_all(l)[0][1]] = l

    def subst(s):
        return ABSTRACT.sub(lambda m: constructor(m.group(1), m.group(2)), s)

    # One z3 run: per (mode, check) a frame with the model's definitions,
    # the conjunction of the assertions and of the values simplified.
    queries, body = [], []
    for mode, out in sorted(outs.items()):
        got, _ = split_checks(parse_all(out), check_lines(text))
        for k, entry in enumerate(got):
            if entry[0] != 'sat' or k >= len(checks):
                continue
            model = entry[1] if len(entry) > 1 else None
            values = entry[2] if len(entry) > 2 else None
            if not isinstance(model, list) or (model and model[0] == 'error'):
                faults.append('mode %s check %d: no model' % (mode, k + 1))
                continue
            defs = [d for d in model if isinstance(d, list) and d and d[0] == 'define-fun']
            defined = {bare(d[1]) for d in defs}
            for d in defs:
                if len(d) == 5 and not d[2]:
                    why = normal_form_fault(d[4], False)
                    if why:
                        faults.append('mode %s check %d: %s not in normal form: %s' % (mode, k + 1, d[1], why))
            missing = [n for n in decls if n not in defined and re.search(r'(?<![\w!.@])%s(?![\w!.@])' % re.escape(n),
                                                                           ' '.join(checks[k]))]
            if missing:
                faults.append('mode %s check %d: the model leaves out %s' % (mode, k + 1, ' '.join(missing)))
                continue
            pairs = []
            if isinstance(values, list) and values and values[0] != 'error':
                pairs = [p for p in values if isinstance(p, list) and len(p) == 2]
                for p in pairs:
                    why = normal_form_fault(p[1], False)
                    if why:
                        faults.append('mode %s check %d: value of %s not in normal form: %s' % (
                            mode, k + 1, show(p[0]), why))
            frame = ['(push 1)'] + [subst(show(d)) for d in defs]
            conj = '(and true %s)' % ' '.join(checks[k])
            vals = '(and true %s)' % ' '.join('(= %s %s)' % (show(p[0]), subst(show(p[1]))) for p in pairs)
            queries.append((mode, k, frame, conj, vals))
            body += frame + ['(simplify %s)' % conj, '(simplify %s)' % vals, '(pop 1)']
    if not queries:
        return faults
    res, _ = run(['z3', '-in', '-T:%d' % (limit * 4)], '\n'.join(head + body) + '\n', limit * 4 + 5)
    answers = parse_all(res or '')
    for n, (mode, k, frame, conj, vals) in enumerate(queries):
        for j, (what, f) in enumerate((('model', conj), ('values', vals))):
            a = answers[2 * n + j] if 2 * n + j < len(answers) else None
            if a == 'true':
                continue
            # Not true for z3's simplifier: check-sat of the negation of what
            # it left decides, cvc5 first (z3 4.8 finds equal some different
            # constant arrays over bit-vector indices; cvc5 takes constant
            # arrays of values only, which the simplified text has), z3
            # where cvc5 has no answer.
            if a is not None and a != 'false':
                # Ground: the definitions are expanded in it.
                r = decide(head + ['(assert (not %s))' % show(a), '(check-sat)'], limit)
            else:
                r = decide(head + frame[1:] + ['(assert (not %s))' % f, '(check-sat)'], limit)
            if r == 'unsat':
                continue
            if r != 'sat':
                faults.append('mode %s check %d: the peers cannot evaluate the %s (%s)' % (mode, k + 1, what, r[:60]))
                continue
            faults.append('mode %s check %d: %s' % (mode, k + 1, 'an assertion is false in the model' if j == 0
                                                   else 'get-value contradicts the model'))
    return faults


# Option settings a script runs under now and then (in every mode): other
# preprocessing (free inputs eliminated, no substitution, no rewriting) and
# other theory combination and lemma schedules.
OPTIONS = (
    ['preprocessor.free_input_propagation=true'],
    ['preprocessor.toplevel_propagation=false'],
    ['preprocessor.simplification=0'],
    ['theory.eq_propagation=false'],
    ['theory.interface_eq_policy=1'],
    ['theory.arr.lazy_lemmas=true', 'theory.arr.max_ext_lemmas=1'],
)


class FileScript:
    """What the checks need of a script read from a file: its declared sorts."""

    def __init__(self, sorts_decl):
        self.sorts_decl = sorts_decl


def read_script(path):
    """A script file (one command a line) as (text, checks, script): the
    active assertions at each check follow its push and pop commands."""
    with open(path) as f:
        text = f.read()
    frames, checks, sorts = [[]], [], []
    for c in parse_all(text):
        head = c[0] if isinstance(c, list) and c else None
        if head == 'declare-sort':
            sorts.append(bare(c[1]))
        elif head == 'push':
            frames += [[] for _ in range(int(c[1]))]
        elif head == 'pop':
            del frames[len(frames) - int(c[1]):]
        elif head == 'assert':
            frames[-1].append(show(c[1]))
        elif head == 'check-sat':
            checks.append([f for fr in frames for f in fr])
    return text, checks, FileScript(sorts)


def one(smt_run, seed, index, kinds, modes, limit, forced=(), path=None):
    rnd = random.Random('arrmodels/%d/%d' % (seed, index))
    kind = rnd.choice(kinds)
    # The default tier's sample takes the kinds in turn, so that a few
    # scripts meet every sort; the campaign tier draws them.
    if not campaign.full():
        kind = kinds[index % len(kinds)]
    if path:
        text, checks, g = read_script(path)
        kind, options = os.path.basename(path), []
    else:
        text, checks, g = script(rnd, kind)
        options = rnd.choice(OPTIONS) if rnd.random() < 0.3 else []
    res = {'kind': kind, 'checks': 0, 'models': 0, 'faults': [], 'text': text, 'unknown': 0, 'options': options}
    ref = reference(text, limit)
    outs = {}
    with tempfile.NamedTemporaryFile('w', suffix='.smt2', delete=False) as f:
        f.write(text)
        path = f.name
    try:
        for m in modes:
            cmd = [smt_run, '-t', str(limit), '-o', 'theory.arr.mode=%s' % m]
            for o in options:
                cmd += ['-o', o]
            cmd += list(forced)
            out, rc = oracle.run_cpu_limited(cmd + [path], None, limit * (len(checks) + 1) + 10)
            if out is None or rc != 0:
                res['faults'].append('mode %s: %s' % (m, 'no answer in time' if out is None else 'exit %d' % rc))
                continue
            outs[m] = out
            got, errors = split_checks(parse_all(out), check_lines(text))
            if len(got) != len(checks):
                res['faults'].append('mode %s: %d answers for %d checks' % (m, len(got), len(checks)))
                continue
            # The bit-blasting floating-point engines refuse arrays indexed
            # by floats, and terms of other sorts (integer or uninterpreted
            # indices) inside a floating-point atom: a refusal, not a fault.
            # The models of the other checks are still checked.
            if any('arrays with FP indices' in e or 'unsupported: ' in e for e in errors):
                res['unknown'] += 1
                res.setdefault('notes', []).append('mode %s: refused (arrays with FP indices)' % m)
                continue
            for e in errors:
                res['faults'].append('mode %s: %s' % (m, e))
            for k, entry in enumerate(got):
                res['checks'] += 1
                z = ref[k] if k < len(ref) else 'unknown'
                if entry[0] == 'unknown':
                    res['unknown'] += 1
                    res.setdefault('notes', []).append('mode %s check %d: unknown' % (m, k + 1))
                elif z != 'unknown' and entry[0] != z and cvc5_answers(text, limit, k) != entry[0]:
                    res['faults'].append('mode %s check %d: answered %s, z3 %s' % (m, k + 1, entry[0], z))
                elif entry[0] == 'sat':
                    res['models'] += 1
    finally:
        os.unlink(path)
    res['faults'] += validate(g, text, outs, checks, limit)
    res['outs'] = outs
    return res


def main():
    args, forced = campaign.solver_options(sys.argv[1:])
    count = campaign.rounds(60, 5000)
    seed = campaign.seed(1)
    modes, kinds, jobs, limit, quiet = ['0', '1', '2'], list(KINDS), 3, 10, False
    rest, files = [], []
    i = 0
    while i < len(args):
        a = args[i]
        if a in ('-n', '-s', '-m', '-k', '-j', '-t', '-f') and i + 1 < len(args):
            v = args[i + 1]
            if a == '-f':
                files.append(v)
            elif a == '-n':
                count = int(v)
            elif a == '-s':
                seed = int(v)
            elif a == '-m':
                modes = v.split(',')
            elif a == '-k':
                kinds = v.split(',')
            elif a == '-j':
                jobs = int(v)
            else:
                limit = int(v)
            i += 2
        elif a == '-q':
            quiet = True
            i += 1
        else:
            rest.append(a)
            i += 1
    if len(rest) != 1:
        print(__doc__)
        return 2
    if not shutil.which('z3'):
        print('no z3: skipped')
        return 77
    smt_run = rest[0]
    per_kind = {}
    bad = 0
    with concurrent.futures.ThreadPoolExecutor(jobs) as ex:
        if files:
            count = len(files)
        futs = [ex.submit(one, smt_run, seed, n, kinds, modes, limit, forced, files[n] if files else None)
                for n in range(count)]
        for n, fu in enumerate(futs):
            r = fu.result()
            tot = per_kind.setdefault(r['kind'], [0, 0, 0, 0, 0])
            tot[0] += 1
            tot[1] += r['checks']
            tot[2] += r['models']
            tot[3] += r['unknown']
            tot[4] += 1 if r['faults'] else 0
            if r.get('notes'):
                print('-- script %d (seed %d, %s): %s' % (n, seed, r['kind'], '; '.join(r['notes'])))
            if r['faults']:
                bad += 1
                print('== script %d (seed %d, %s%s): %s' % (n, seed, r['kind'],
                                                        ''.join(' -o ' + o for o in r['options']),
                                                        '; '.join(r['faults'])))
                if not quiet:
                    print(r['text'] + '-- output:')
                    for m, out in sorted(r['outs'].items()):
                        print('mode %s:\n%s' % (m, out))
    for k in sorted(per_kind):
        t = per_kind[k]
        print('%-9s scripts %d checks %d models %d unknown %d faulty scripts %d' % (k, t[0], t[1], t[2], t[3], t[4]))
    print('%d scripts, %d with faults' % (count, bad))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
