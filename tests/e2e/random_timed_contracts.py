#!/usr/bin/env python3
"""Random contract specifications for the analyses beside refinement:
contract-based fault trees, timed time and leaf implementations.

Kinds of rounds (taken in turn):

- "ftbool", "ftrange", "ftint": a system refined into two or three
  subcomponents (Boolean ports, integer ports typed 0..3, unbounded integer
  ports).  `zelk_compute_fault_tree` runs with -a bdd, -a ic3, the default
  route and -a bmc (-a bdd and -a ic3 only over finite types); the
  dependency formula of every obligation (the "Result:" lines) is compared,
  as a function over the failure ports, with a brute-force enumeration:
  for every set of failed guarantees (guarantee TRUE) and failed system
  assumptions (assumption TRUE), the refinement check of the weakened
  specification (-a bdd, or the default SMT engine for integer ports) says
  whether the obligation is satisfiable.  Every formula must also be a
  disjunction of minimal cut sets (positive cubes, none contained in
  another).  SAT/SMT bounded model checking may miss cut sets that need
  longer paths: its region must lie inside the exact one.
- "timed": Boolean ports and stutter-invariant formulas (no X or Y), so
  that a timed run, read at its time points and open intervals, is a
  discrete run with repeated states: the refinement and consistency
  verdicts of `set zelk_timed` (default engine, -a bmc and -a kzeno) must
  be those of discrete time (-a bdd, whose counterexamples are replayed).
- "clock": a timer whose clock port is reset by its input, read by a
  second stage; contracts compare the clock and the time since an event
  with constants.  The default engine, -a bmc and -a kzeno must agree on
  refinement, consistency must answer, and possibility and entailment
  questions over the timer get the same answers from the default engine
  and -a bmc.
- "timedimpl": a timed SMV implementation of a leaf with a clock (clock
  invariants, resets); the default engine and -a bmc must agree.
- "cores": one component; consistency and entailment questions with -u
  (BDDs), also answered by -a ic3 and -a bmc; every unsat core must be
  contradictory and must not be without any one of its parts (both
  confirmed by possibility checks).
- "timedcores": the "cores" questions over stutter-invariant formulas
  (no X, Y or next) in timed, discrete and hybrid time: the cores (and
  verdicts) of the three must be the same, and those of timed and hybrid
  time are confirmed by possibility checks in their own time domain.
- "clockcores": the same over a clock, an event and Boolean ports in timed
  time, the cores confirmed by timed possibility checks.
- "intcores": the "cores" questions over unbounded integer ports in
  discrete time (SMT checks), the cores confirmed by possibility checks.
- "impl": a leaf component with a random SMV implementation (a small
  machine over its ports, with non-deterministic assignments) in discrete
  time; `zelk_check_implementation` with -a bdd, -a bmc, -a ic3 and the
  default engine must agree, and every counterexample must violate the
  contract's assumption -> guarantee when replayed; the receptiveness
  check must run.  A finite counterexample of bounded model checking
  beside a proof is counted, not failed: a model with deadlock states may
  have no infinite continuation of it.
- "implint": the same with an integer input and output (default engine
  and SMT bounded model checking).
- "composite": a system over two leaves with SMV models; the system's
  contracts checked on the composed model (`zelk_check_composite_impl -M`,
  -a bdd, -a bmc, -a ic3) must get the verdicts of the same composition
  written by hand as the model of one leaf, and the traces must replay.
- "timedcomposite": the same for two timed leaves in a row (the second
  kicked by the first one's alarm), default engine and -a bmc.
- "ftasync": the fault-tree rounds over an asynchronous refinement.
- "ftleaf": a system over one leaf whose SMV model gets a stuck-at-0 fault
  mode of an output from a fault-extension file (-m, -x); the dependency
  of every leaf guarantee (TRUE, FALSE or the fault mode) must be what the
  checks of the nominal model and of the faulty model written by hand say.

usage: random_timed_contracts.py ZELK ROUNDS SEED [-k BOUND] [-t SECONDS]
       [--kinds ftbool,ftrange,ftint,timed,clock,cores,impl,composite,timedimpl,
                timedcomposite,ftasync,ftleaf,implint,timedcores,clockcores,intcores]
       [-v] [--keep DIR]
"""

import argparse
import itertools
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import random_arith_contracts as rac  # noqa: E402

rac.TYPE_TEXT.setdefault('clock', 'clock')
rac.TYPE_TEXT.setdefault('event', 'event')

# ----------------------------------------------------------------------------
# Specifications


def gen_ft_spec(rng, kind):
    """A system over two or three subcomponents, every instance of its own
    component type (so that one instance's guarantee can fail alone)."""
    spec = rac.gen_spec(rng, 'range')
    if rng.random() < 0.4:
        # a third subcomponent reading what p and q offer
        R = rac.Comp('R')
        srcs = [(n, t) for n, d, t in spec.system.ports if d == 'in'] + \
               [('%s.%s' % (i, n), t) for i, c in spec.subs for n, d, t in c.ports if d == 'out']
        src, t = rng.choice(srcs)
        R.ports = [('z0', 'in', t), ('w0', 'out', rng.choice(['int', 'bool']))]
        spec.subs.append(('r', R))
        spec.connections.append(('r.z0', src))
        for c in range(rng.randint(1, 2)):
            a = ('true',) if rng.random() < 0.4 else rac.gen_temporal(rng, R, False)
            R.contracts.append(('k%d' % c, a, rac.gen_temporal(rng, R, False)))
        # a system output now read from r, some contract refined by it
        spec.connections = [(l, r) for l, r in spec.connections if l != 'o0'] + [('o0', 'r.w0')]
        spec.system.ports = [(n, d, (R.ports[1][2] if n == 'o0' else t)) for n, d, t in spec.system.ports]
        # the system contracts were written for the old type of o0
        sysc = spec.system
        sysc.contracts = []
        for c in range(rng.randint(1, 2)):
            a = ('true',) if rng.random() < 0.3 else rac.gen_temporal(rng, sysc, False)
            sysc.contracts.append(('c%d' % c, a, rac.gen_temporal(rng, sysc, False)))
            subs = [(i, rng.choice([k for k, _, _ in comp.contracts])) for i, comp in spec.subs
                    if rng.random() < 0.8 or i == 'r']
            spec.refinedby['c%d' % c] = subs
        spec.refinedby = dict((c, s) for c, s in spec.refinedby.items()
                              if c in [n for n, _, _ in sysc.contracts])
    if kind in ('ftbool', 'ftasync'):
        spec = to_boolean(spec, rng)
    spec.asynchronous = kind == 'ftasync'
    return spec


def to_boolean(spec, rng):
    """The same architecture with Boolean ports only and new contracts."""
    comps = [spec.system] + [c for _, c in spec.subs]
    for comp in comps:
        comp.ports = [(n, d, 'bool') for n, d, _ in comp.ports]
        for j, (name, a, g) in enumerate(comp.contracts):
            a = ('true',) if a == ('true',) else rac.gen_temporal(rng, comp, False)
            comp.contracts[j] = (name, a, rac.gen_temporal(rng, comp, False))
    return spec


def weakened(spec, failed):
    """The specification with the failed guarantees and system assumptions
    replaced by TRUE; `failed` holds ('', c) for a system assumption and
    (instance, contract) for a subcontract guarantee."""
    out = rac.Spec()
    sysc = rac.Comp(spec.system.name)
    sysc.ports = spec.system.ports
    sysc.contracts = [(n, ('true',) if ('', n) in failed else a, g) for n, a, g in spec.system.contracts]
    out.system = sysc
    out.subs = []
    for inst, comp in spec.subs:
        c2 = rac.Comp(comp.name)
        c2.ports = comp.ports
        c2.contracts = [(n, a, ('true',) if (inst, n) in failed else g) for n, a, g in comp.contracts]
        out.subs.append((inst, c2))
    out.connections = spec.connections
    out.refinedby = spec.refinedby
    out.asynchronous = getattr(spec, 'asynchronous', False)
    return out


def failure_ports(spec):
    """The failure ports that can be part of a cut set, as (instance,
    contract) pairs: every system contract's assumption and every refining
    subcontract's guarantee."""
    out = [('', n) for n, _, _ in spec.system.contracts]
    used = sorted(set(s for subs in spec.refinedby.values() for s in subs))
    return out + used


def port_name(p):
    return 'Sys.%s-FAILURE_I' % p[1] if p[0] == '' else 'Sys.%s.%s-FAILURE_O' % p


# ----------------------------------------------------------------------------
# Dependency formulas: "a | (b & c)" over failure port names


TOKEN = re.compile(r'\s*(\(|\)|&|\||!|TRUE|FALSE|[A-Za-z_][A-Za-z0-9_.\-\[\]]*)')


def parse_dnf(text):
    """The formula as a nested tuple: ('or', a, b) ('and', a, b) ('not', a)
    ('name', n) ('true',) ('false',)."""
    toks, pos = [], 0
    text = text.strip().rstrip(';')
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            raise ValueError('bad formula: %s' % text)
        toks.append(m.group(1))
        pos = m.end()
        while pos < len(text) and text[pos].isspace():
            pos += 1
    i = [0]

    def peek():
        return toks[i[0]] if i[0] < len(toks) else None

    def eat():
        i[0] += 1
        return toks[i[0] - 1]

    def disj():
        f = conj()
        while peek() == '|':
            eat()
            f = ('or', f, conj())
        return f

    def conj():
        f = unary()
        while peek() == '&':
            eat()
            f = ('and', f, unary())
        return f

    def unary():
        t = eat()
        if t == '!':
            return ('not', unary())
        if t == '(':
            f = disj()
            if eat() != ')':
                raise ValueError('bad formula: %s' % text)
            return f
        if t == 'TRUE':
            return ('true',)
        if t == 'FALSE':
            return ('false',)
        return ('name', t)
    f = disj()
    if peek() is not None:
        raise ValueError('bad formula: %s' % text)
    return f


def eval_dnf(f, true_names):
    k = f[0]
    if k == 'true':
        return True
    if k == 'false':
        return False
    if k == 'name':
        return f[1] in true_names
    if k == 'not':
        return not eval_dnf(f[1], true_names)
    a, b = eval_dnf(f[1], true_names), eval_dnf(f[2], true_names)
    return (a or b) if k == 'or' else (a and b)


def cubes(f):
    """The disjuncts of a DNF as sets of names, or None when f is not a
    disjunction of conjunctions of names."""
    k = f[0]
    if k == 'or':
        a, b = cubes(f[1]), cubes(f[2])
        return None if a is None or b is None else a + b
    if k == 'true':
        return [frozenset()]
    if k == 'false':
        return []
    c = conj_names(f)
    return None if c is None else [c]


def conj_names(f):
    if f[0] == 'name':
        return frozenset([f[1]])
    if f[0] == 'and':
        a, b = conj_names(f[1]), conj_names(f[2])
        return None if a is None or b is None else a | b
    return None


def names_in(f, acc):
    if f[0] == 'name':
        acc.add(f[1])
    for x in f[1:]:
        if isinstance(x, tuple):
            names_in(x, acc)
    return acc


# ----------------------------------------------------------------------------
# Running the tool

def run_zelk(zelk, work, cmds, timeout):
    return rac.run_zelk(zelk, work, cmds, timeout)


FT_HEADER = re.compile(r'Checking "CONTRACT (\S+) REFINEDBY')
FT_LOCAL = re.compile(r'Local Faults Dependencies, (component|contract): (\S+)')
FT_RESULT = re.compile(r'^\s*Result: (\S+) := (.*)$')


def parse_fault_tree(out):
    """[(system contract, 'impl' or the subcontract 'inst.t', formula text)]
    in output order."""
    res, contract, local = [], None, None
    for ln in out.splitlines():
        m = FT_HEADER.search(ln)
        if m:
            contract, local = m.group(1), None
            continue
        m = FT_LOCAL.search(ln)
        if m:
            local = 'impl' if m.group(1) == 'component' else m.group(2)
            continue
        m = FT_RESULT.match(ln)
        if m and local is not None and contract is not None:
            res.append((contract, local, m.group(2).strip()))
            local = None
    return res


class Campaign(rac.Campaign):

    # -- fault trees ---------------------------------------------------------

    def oracle_regions(self, rnd, work, spec, ranged, ports):
        """{(contract, 'impl' | 'inst.t'): set of failed-port sets under
        which the obligation is satisfiable}, from the refinement checks of
        the weakened specifications, or None."""
        cmds = ['set zelk_discrete_time']
        subsets = []
        for r in range(len(ports) + 1):
            subsets += [frozenset(s) for s in itertools.combinations(ports, r)]
        for j, s in enumerate(subsets):
            with open(os.path.join(work, 'w%d.jov' % j), 'w') as f:
                f.write(rac.write_spec(weakened(spec, s), ranged))
            cmds += ['zelk_check_refinement -i w%d.jov %s' % (j, '-a bdd' if ranged else ''), 'reset',
                     'set zelk_discrete_time']
        out, err = run_zelk(self.args.zelk, work, cmds, self.args.timeout * 4)
        if out is None:
            self.count('timeouts')
            return None
        blocks = out.split('Checking refinement of component: Sys')[1:]
        if len(blocks) != len(subsets):
            self.fault(rnd, 'oracle: %d refinement runs for %d subsets\n%s' % (len(blocks), len(subsets), out[-2000:]),
                       rac.write_spec(spec, ranged))
            return None
        obls = rac.obligations(spec)
        region, undecided = {}, set()
        for s, block in zip(subsets, blocks):
            rows = rac.parse_refinement(block)
            if len(rows) != len(obls):
                self.fault(rnd, 'oracle: %d verdicts for %d obligations' % (len(rows), len(obls)),
                           rac.write_spec(weakened(spec, s), ranged))
                return None
            for (label, _), row in zip(obls, rows):
                key = obl_key(label)
                region.setdefault(key, set())
                if row[2] == 'NOT OK':
                    region[key].add(s)
                elif row[2] != 'OK':
                    self.count('oracle undecided')
                    undecided.add(key)
        self.count('oracle refinement runs', len(subsets))
        for key in undecided:
            region[key] = None
        return region

    def count(self, key, n=1):
        self.counts[key] = self.counts.get(key, 0) + n

    def fault_tree(self, rnd, work, spec, kind):
        ranged = kind != 'ftint'
        text = rac.write_spec(spec, ranged)
        with open(os.path.join(work, 'spec.jov'), 'w') as f:
            f.write(text)
        ports = failure_ports(spec)
        region = self.oracle_regions(rnd, work, spec, ranged, ports)
        if region is None:
            return
        names = dict((port_name(p), p) for p in ports)
        bmc = '-a bmc -k %d' % self.args.bound
        engines = ['-a bdd', '-a ic3', '', bmc] if ranged else ['', bmc]
        for eng in engines:
            out, err = run_zelk(self.args.zelk, work, ['set zelk_discrete_time', 'set verbose_level 1',
                                                       'zelk_compute_fault_tree -i spec.jov %s' % eng],
                                self.args.timeout)
            tag = 'fault tree %s' % (eng or 'default')
            if out is None:
                self.count('timeouts')
                print('round %d: %s timed out' % (rnd, tag))
                continue
            if 'END          --' not in out:
                self.fault(rnd, '%s: no end of results\n%s' % (tag, out[-1500:]), text)
                continue
            rows = parse_fault_tree(out)
            expected = len([1 for c, _, _ in spec.system.contracts for _ in [None] + spec.refinedby.get(c, [])
                            if c in spec.refinedby])
            if len(rows) > expected or len(rows) < expected - len(spec.refinedby):
                self.fault(rnd, '%s: %d results for %d obligations\n%s' % (tag, len(rows), expected, out[-3000:]),
                           text)
                continue
            self.count('fault tree runs')
            for contract, local, ftext in rows:
                key = (contract, local)
                self.count('fault tree obligations')
                try:
                    f = parse_dnf(ftext)
                except (ValueError, IndexError):
                    self.fault(rnd, '%s %s: unreadable formula %s' % (tag, key, ftext), text)
                    continue
                unknown = names_in(f, set()) - set(names)
                if unknown:
                    self.fault(rnd, '%s %s: formula over unknown ports %s: %s' % (tag, key, sorted(unknown), ftext),
                               text)
                    continue
                cs = cubes(f)
                if cs is None:
                    self.fault(rnd, '%s %s: not a disjunction of cut sets: %s' % (tag, key, ftext), text)
                    continue
                if any(a < b for a in cs for b in cs):
                    self.fault(rnd, '%s %s: cut sets not minimal: %s' % (tag, key, ftext), text)
                exact = region.get(key)
                if exact is None:
                    continue
                wrong = []
                for r in range(len(ports) + 1):
                    for s in itertools.combinations(ports, r):
                        s = frozenset(s)
                        got = eval_dnf(f, set(port_name(p) for p in s))
                        want = s in exact
                        if got != want and not (eng == bmc and want and not got):
                            wrong.append((sorted(port_name(p) for p in s), want))
                if wrong:
                    self.fault(rnd, '%s %s: %s disagrees with the enumeration at %s' % (
                        tag, key, ftext, wrong[:3]), text)
                elif eng == bmc and any(eval_dnf(f, set(port_name(p) for p in s)) != (s in exact)
                                        for s in exact):
                    self.count('bounded cut sets missed')

    # -- validation properties and their unsat cores ---------------------------

    def cores(self, rnd, work, spec, rng):
        text = rac.write_spec(spec, True)
        with open(os.path.join(work, 'spec.jov'), 'w') as f:
            f.write(text)
        ids = ['%s.%s' % (n, w) for n, _, _ in spec.system.contracts if n != 'triv'
               for w in ('ASSUMPTION', 'GUARANTEE')]
        questions = []
        for _ in range(3):
            r = rng.sample(ids, rng.randint(2, len(ids)))
            questions.append('-T consistency -c C -r "%s"' % ', '.join(r))
            f = rac.gen_temporal(rng, spec.system, False)
            questions.append('-T entailment -c C -r "%s" -p "%s"' % (', '.join(r), rac.pform(f)))
        answers = {}
        blocks_of = {}
        for eng in ('', '-a ic3', '-a bmc'):
            cmds = ['set zelk_discrete_time', 'set bmc_length %d' % self.args.bound, 'go_zelk -i spec.jov'] + [
                'zelk_check_validation_prop %s %s%s' % (q, eng, ' -u' if not eng else '') for q in questions]
            out, err = run_zelk(self.args.zelk, work, cmds, self.args.timeout)
            if out is None:
                self.count('timeouts')
                continue
            blocks = re.split(r'(?m)^(?=(?:Consistency|Entailment) \S+: |Unknown result found for )', out)[1:]
            if len(blocks) != len(questions):
                self.fault(rnd, 'validation %s: %d answers for %d questions\n%s' % (eng or 'default', len(blocks),
                                                                                    len(questions), out[-1500:]), text)
                continue
            self.count('validation runs')
            for i, b in enumerate(blocks):
                m = rac.VALIDATION.match(b.splitlines()[0])
                v = m.group(2).strip() if m else 'UNKNOWN'
                answers.setdefault(i, {})[eng or 'default'] = v
            if not eng:
                blocks_of = dict(enumerate(blocks))
        for i, d in answers.items():
            decided = set(v for v in d.values() if v in ('OK', 'NOT OK'))
            bound_only = d.get('-a bmc') == 'BOUND OK'
            if len(decided) > 1 or (bound_only and 'NOT OK' in decided and questions[i].startswith('-T entail')):
                self.fault(rnd, 'validation %s: answers differ: %s' % (questions[i], d), text)
        self.check_cores(rnd, work, text, questions, blocks_of, 'set zelk_discrete_time')

    def check_cores(self, rnd, work, text, questions, blocks_of, setup):
        """Every unsat core: its parts together are contradictory, without
        any one of them they are not (possibility checks in the time domain
        that `setup` selects)."""
        checks = []
        for i, b in blocks_of.items():
            for core in re.split(r'(?m)^Unsat core \d+: ', b)[1:]:
                parts = []
                for m in re.finditer(r"(?m)^Subformula of '.*?'(?: \(Assertion\))?: (.*)$", core):
                    parts += top_parts(m.group(1))
                if not parts:
                    self.fault(rnd, 'validation %s: a core without parts\n%s' % (questions[i], core), text)
                    continue
                self.count('unsat cores')
                checks.append((questions[i], parts, None, ' & '.join('(%s)' % p for p in parts), False))
                for j in range(len(parts)):
                    rest = parts[:j] + parts[j + 1:]
                    if rest:
                        checks.append((questions[i], parts, parts[j], ' & '.join('(%s)' % p for p in rest), True))
        if not checks:
            return
        cmds = ([setup] if setup else []) + ['go_zelk -i spec.jov'] + [
            'zelk_check_validation_prop -T possibility -c C -r triv.GUARANTEE -p "%s" -s' % f for _, _, _, f, _ in checks]
        out, err = run_zelk(self.args.zelk, work, cmds, self.args.timeout)
        if out is None:
            self.count('timeouts')
            return
        verdicts = [m.group(1) for m in map(SUMMARY.match, out.splitlines()) if m]
        if len(verdicts) != len(checks):
            self.fault(rnd, 'core checks: %d answers for %d checks\n%s' % (len(verdicts), len(checks), out[-1500:]),
                       text)
            return
        for (q, parts, dropped, f, want_sat), v in zip(checks, verdicts):
            self.count('core checks')
            if (v == 'OK') != want_sat:
                what = 'not contradictory' if dropped is None else 'not minimal (without %s)' % dropped
                self.fault(rnd, 'validation %s (%s): the core %s is %s' % (q, setup or 'hybrid time', parts, what), text)

    def timed_cores(self, rnd, work, spec, rng, clocks, integers=False):
        """Unsat cores in timed time (and, without clocks, in hybrid time):
        rechecked there; without clocks, with stutter-invariant formulas,
        they must also be the cores of discrete time. With `integers`: in
        discrete time over unbounded integers (SMT checks), rechecked."""
        text = rac.write_spec(spec, not integers)
        with open(os.path.join(work, 'spec.jov'), 'w') as f:
            f.write(text)
        comp = spec.system
        ids = ['%s.%s' % (n, w) for n, _, _ in comp.contracts if n != 'triv' for w in ('ASSUMPTION', 'GUARANTEE')]
        draw = (lambda: gen_clock_formula(rng, comp)) if clocks else (
            lambda: stutter_invariant(rng, comp, lambda: rac.gen_temporal(rng, comp, False)))
        questions = []
        for _ in range(2):
            r = rng.sample(ids, rng.randint(2, len(ids)))
            questions.append('-T consistency -c C -r "%s"' % ', '.join(r))
            questions.append('-T entailment -c C -r "%s" -p "%s"' % (', '.join(r), rac.pform(draw())))
        setups = (['set zelk_discrete_time'] if integers else ['set zelk_timed'] if clocks else
                  ['set zelk_timed', 'set zelk_discrete_time', ''])
        found = {}
        for setup in setups:
            cmds = ([setup] if setup else []) + ['set bmc_length %d' % self.args.bound, 'go_zelk -i spec.jov'] + [
                'zelk_check_validation_prop %s -u' % q for q in questions]
            out, err = run_zelk(self.args.zelk, work, cmds, self.args.timeout)
            tag = setup or 'hybrid time'
            if out is None:
                self.count('timeouts')
                continue
            if 'not available' in err or 'Error' in err:
                self.fault(rnd, 'cores (%s): %s' % (tag, err[-1500:]), text)
                continue
            blocks = re.split(r'(?m)^(?=(?:Consistency|Entailment) \S+: |Unknown result found for )', out)[1:]
            if len(blocks) != len(questions):
                self.fault(rnd, 'cores (%s): %d answers for %d questions\n%s' % (tag, len(blocks), len(questions),
                                                                               out[-1500:]), text)
                continue
            self.count('timed core runs')
            # the verdict line and the cores, without the witnesses' traces
            found[tag] = [[ln for ln in b.split('Computing unsat cores:')[-1].splitlines()
                           if ln.startswith(('Unsat core', 'Subformula'))] if 'Computing unsat cores:' in b else
                          b.splitlines()[0] for b in blocks]
            if 'Computing unsat cores:' in out and (integers or setup != 'set zelk_discrete_time'):
                self.check_cores(rnd, work, text, questions, dict(enumerate(blocks)), setup)
        if len(found) > 1:
            ref = found.get('set zelk_discrete_time')
            for tag, got in found.items():
                if ref is None or got == ref:
                    continue
                for q, a, b in zip(questions, ref, got):
                    if a != b:
                        self.count('core disagreements')
                        self.fault(rnd, 'cores of %s: discrete time %s, %s %s' % (q, a, tag, b), text)

    # -- leaf implementations ------------------------------------------------

    def implementation(self, rnd, work, spec, model, integers=False):
        text = rac.write_spec(spec, not integers)
        with open(os.path.join(work, 'spec.jov'), 'w') as f:
            f.write(text)
        with open(os.path.join(work, 'P.smv'), 'w') as f:
            f.write(model)
        both = text + '\n' + model
        comp = spec.system
        engines = (['', '-a bmc -k %d' % self.args.bound] if integers else
                   ['-a bdd', '-a ic3', '', '-a bmc -k %d' % self.args.bound])
        verdicts = {}
        for eng in engines:
            out, err = run_zelk(self.args.zelk, work, ['set zelk_discrete_time',
                                                       'zelk_check_implementation -i spec.jov -I P.smv %s' % eng],
                                self.args.timeout)
            tag = 'implementation %s' % (eng or 'default')
            if out is None:
                self.count('timeouts')
                continue
            rows = re.split(r'(?m)^Checking implementation of contract ', out)[1:]
            if len(rows) != len(comp.contracts):
                self.fault(rnd, '%s: %d verdicts for %d contracts\n%s' % (tag, len(rows), len(comp.contracts),
                                                                          out[-1500:]), both)
                continue
            self.count('implementation runs')
            for (name, a, g), row in zip(comp.contracts, rows):
                self.count('implementation obligations')
                m = re.findall(r'\[(OK|NOT OK|BOUNDED OK|BOUND OK|UNKNOWN)\]', row)
                v = m[-1] if m else None
                if v is None:
                    self.fault(rnd, '%s %s: no verdict\n%s' % (tag, name, row[-800:]), both)
                    continue
                # A finite counterexample of bounded model checking shows a
                # violation only if the path goes on for ever, which a model
                # with deadlock states may not allow: it decides nothing
                # (the SAT engine warns about it, SMT bounded model checking
                # does not).
                finite = v == 'NOT OK' and '-a bmc' in tag and 'Loop starts here' not in row
                verdicts.setdefault(name, {})[tag] = 'NOT OK (finite path)' if finite else v
                if v == 'NOT OK':
                    self.count('traces replayed')
                    states, loops = rac.parse_trace(row.splitlines(), 'P.')
                    f = ('not', ('imp', a, g))
                    whys = [rac.replay(f, states, loop) for loop in (loops or [None])]
                    if None not in whys:
                        self.fault(rnd, '%s %s: the trace does not replay: %s\n%s' % (tag, name, whys[-1], row), both)
        for name, d in verdicts.items():
            decided = set(v for v in d.values() if v in ('OK', 'NOT OK'))
            if len(decided) > 1:
                self.fault(rnd, 'implementation %s: verdicts differ: %s' % (name, d), both)
            if 'OK' in decided and 'NOT OK (finite path)' in d.values():
                self.count('finite bounded counterexamples of a proved contract (deadlocks)')
        if integers:
            return
        out, err = run_zelk(self.args.zelk, work, ['set zelk_discrete_time',
                                                   'zelk_check_receptiveness -i spec.jov -I P.smv'], self.args.timeout)
        if out is None:
            self.count('timeouts')
        elif re.search(r'(?i)internal error|reached invalid code|Segmentation', out):
            self.fault(rnd, 'receptiveness failed\n%s' % out[-1500:], both)
        else:
            self.count('receptiveness runs')

    # -- system implementations ------------------------------------------------

    def composite(self, rnd, work, spec, flat, files, timed=False):
        text = rac.write_spec(spec, True)
        with open(os.path.join(work, 'spec.jov'), 'w') as f:
            f.write(text)
        with open(os.path.join(work, 'flat.jov'), 'w') as f:
            f.write(rac.write_spec(flat, True))
        for name, body in files.items():
            with open(os.path.join(work, name), 'w') as f:
                f.write(body)
        with open(os.path.join(work, 'sys.map'), 'w') as f:
            f.write(''.join('%s %s.smv\n' % (c.name, c.name) for _, c in spec.subs))
        both = text + '\n' + '\n'.join(files.values())
        names = [n for n, _, _ in spec.system.contracts]
        verdicts = {}
        bmc = '-a bmc -k %d' % self.args.bound
        engines = ('', bmc) if timed else ('-a bdd', bmc, '-a ic3')
        runs = [('composite %s' % (e or 'default'),
                 'zelk_check_composite_impl -i spec.jov -m sys.map -M -s sys.smv -R %s' % e, 'Sys')
                for e in engines]
        for e in (('', bmc) if timed else ('-a bdd',)):
            runs.append(('by hand %s' % (e or 'default'),
                         'zelk_check_implementation -i flat.jov -c Whole -I Whole.smv %s' % e, 'Whole'))
        for tag, cmd, comp in runs:
            out, err = run_zelk(self.args.zelk, work, ['set zelk_timed' if timed else 'set zelk_discrete_time', cmd],
                                self.args.timeout)
            if out is None:
                self.count('timeouts')
                continue
            rows = re.split(r'(?m)^Checking implementation of contract %s\.' % comp, out)[1:]
            if len(rows) != len(names):
                self.fault(rnd, '%s: %d verdicts for %d contracts\n%s' % (tag, len(rows), len(names), out[-1500:]),
                           both)
                continue
            self.count('composite runs')
            for name, row in zip(names, rows):
                m = re.findall(r'\[(OK|NOT OK|BOUNDED OK|BOUND OK|UNKNOWN)\]', row)
                verdicts.setdefault(name, {})[tag] = m[-1] if m else None
                self.count('composite obligations')
                if comp == 'Sys' and m and m[-1] == 'NOT OK' and not timed:
                    # the system ports read through the connections
                    a, g = rac.qualified(spec)[('', name)]
                    states, loops = rac.parse_trace(row.splitlines(), 'Sys.')
                    whys = [rac.replay(('not', ('imp', a, g)), states, loop) for loop in (loops or [None])]
                    self.count('traces replayed')
                    if None not in whys:
                        self.fault(rnd, '%s %s: the trace does not replay: %s\n%s' % (tag, name, whys[-1], row),
                                   both)
        for name, d in verdicts.items():
            decided = set(v for v in d.values() if v in ('OK', 'NOT OK'))
            if len(decided) > 1 or None in d.values():
                self.fault(rnd, 'system contract %s: verdicts differ: %s' % (name, d), both)

    def fault_tree_leaf(self, rnd, work, spec, plain, model, faulty):
        text = rac.write_spec(spec, True)
        files = {'spec.jov': text, 'leaf.jov': rac.write_spec(plain, True), 'P.smv': model, 'Pf.smv': faulty,
                 'fe.xml': FAULT_EXTENSION, 'p.map': 'P P.smv\n'}
        for name, body in files.items():
            with open(os.path.join(work, name), 'w') as f:
                f.write(body)
        both = text + '\n' + model
        names = [n for n, _, _ in plain.system.contracts]
        expected = {}
        for tag, m in (('nominal', 'P.smv'), ('faulty', 'Pf.smv')):
            out, err = run_zelk(self.args.zelk, work, ['set zelk_discrete_time',
                                                       'zelk_check_implementation -i leaf.jov -c P -I %s -a bdd' % m],
                                self.args.timeout)
            if out is None:
                self.count('timeouts')
                return
            rows = re.split(r'(?m)^Checking implementation of contract ', out)[1:]
            if len(rows) != len(names):
                self.fault(rnd, 'leaf oracle %s: %d verdicts for %d contracts\n%s' % (tag, len(rows), len(names),
                                                                                      out[-1500:]), both + faulty)
                return
            for n, row in zip(names, rows):
                if '[NOT OK]' in row and n not in expected:
                    expected[n] = 'TRUE' if tag == 'nominal' else 'Sys.p.PFM.mode_is_stuck_at_0'
        for n in names:
            expected.setdefault(n, 'FALSE')
        for eng in ('', '-a bdd'):
            out, err = run_zelk(self.args.zelk, work, ['set zelk_discrete_time', 'set verbose_level 1',
                                                       'zelk_compute_fault_tree -i spec.jov -m p.map -x fe.xml %s '
                                                       '-f xml -o ft.xml' % eng], self.args.timeout)
            tag = 'leaf fault tree %s' % (eng or 'default')
            if out is None:
                self.count('timeouts')
                continue
            got = dict(re.findall(r'(?m)^Result: Sys\.p\.(\S+)-FAILURE_O := (.*)$', out))
            self.count('fault tree runs')
            for n in names:
                self.count('leaf dependencies %s' % {'TRUE': 'TRUE', 'FALSE': 'FALSE'}.get(expected[n], 'fault'))
                if got.get(n) != expected[n]:
                    self.fault(rnd, '%s %s: %s, by the faulty model %s\n%s' % (tag, n, got.get(n), expected[n],
                                                                              faulty), both)

    # -- timed time ----------------------------------------------------------

    def refine_in(self, rnd, work, spec, prefix, engines, tag0, replay_traces):
        """{tag: refinement rows} of the engines under the given settings."""
        text = write_spec_timed(spec)
        with open(os.path.join(work, 'spec.jov'), 'w') as f:
            f.write(text)
        obls = rac.obligations(spec)
        results = {}
        for eng in engines:
            out, err = run_zelk(self.args.zelk, work, prefix + ['zelk_check_refinement -i spec.jov %s' % eng],
                                self.args.timeout)
            tag = '%s %s' % (tag0, eng or 'default')
            if out is None:
                self.count('timeouts')
                print('round %d: %s timed out' % (rnd, tag))
                continue
            rows = rac.parse_refinement(out)
            if 'Summary:' not in out or len(rows) != len(obls):
                self.fault(rnd, '%s: %d verdicts for %d obligations\n%s' % (tag, len(rows), len(obls), out[-1500:]),
                           text)
                continue
            results[tag] = rows
            self.count('engine runs')
            for (label, formula), (_, _, verdict, lines) in zip(obls, rows):
                self.count('obligations')
                if verdict == 'NOT OK' and replay_traces:
                    self.count('traces replayed')
                    states, loops = rac.parse_trace(lines)
                    whys = [rac.replay(formula, states, loop) for loop in (loops or [None])]
                    if None not in whys:
                        self.fault(rnd, '%s: %s trace does not replay: %s\n%s' % (tag, label, whys[-1],
                                                                                   '\n'.join(lines)), text)
        return results, obls

    def agree(self, rnd, results, obls, text):
        """Decided verdicts agree; BOUND OK never beside a decided OK's
        opposite found by the same kind of time."""
        for i, (label, _) in enumerate(obls):
            d = dict((t, rows[i][2]) for t, rows in results.items())
            decided = set(v for v in d.values() if v in ('OK', 'NOT OK'))
            if len(decided) > 1:
                self.fault(rnd, '%s: verdicts differ: %s' % (label, ', '.join('%s=%s' % kv for kv in sorted(d.items()))),
                           text)
                return
            self.count('BOUND OK verdicts', sum(1 for v in d.values() if v == 'BOUND OK'))
            self.count('unknown verdicts', sum(1 for v in d.values() if v not in ('OK', 'NOT OK', 'BOUND OK')))

    def consistency_in(self, rnd, work, spec, prefix):
        """The set of (component, formula) the consistency check finds not
        satisfiable, or None."""
        out, err = run_zelk(self.args.zelk, work, prefix + ['zelk_check_consistency -i spec.jov'], self.args.timeout)
        if out is None:
            self.count('timeouts')
            return None
        bad = frozenset((m.group(2), m.group(1).strip()) for m in re.finditer(
            r'Assertion\n(.*)\nbelonging to component (\S+) is not satisfiable!', out))
        if not bad and 'Success: all the contracts are consistent' not in out:
            self.fault(rnd, 'consistency: no answer\n%s' % out[-800:], write_spec_timed(spec))
            return None
        return bad

    def timed(self, rnd, work, spec):
        """Stutter-invariant Boolean specification: timed verdicts are the
        discrete ones."""
        text = write_spec_timed(spec)
        bmc = '-a bmc -k %d' % self.args.bound
        r1, obls = self.refine_in(rnd, work, spec, ['set zelk_discrete_time'], ['-a bdd'], 'discrete', True)
        r2, _ = self.refine_in(rnd, work, spec, ['set zelk_timed'], ['', bmc, '-a kzeno'], 'timed', False)
        r1.update(r2)
        self.agree(rnd, r1, obls, text)
        c1 = self.consistency_in(rnd, work, spec, ['set zelk_discrete_time'])
        c2 = self.consistency_in(rnd, work, spec, ['set zelk_timed'])
        if c1 is not None and c2 is not None:
            self.count('consistency runs', 2)
            if c1 != c2:
                self.fault(rnd, 'consistency differs: discrete %s, timed %s' % (c1, c2), text)

    def timed_implementation(self, rnd, work, spec, model):
        text = rac.write_spec(spec)
        with open(os.path.join(work, 'spec.jov'), 'w') as f:
            f.write(text)
        with open(os.path.join(work, 'W.smv'), 'w') as f:
            f.write(model)
        both = text + '\n' + model
        verdicts = {}
        for eng in ('', '-a bmc -k %d' % self.args.bound):
            out, err = run_zelk(self.args.zelk, work, ['set zelk_timed',
                                                       'zelk_check_implementation -i spec.jov -I W.smv %s' % eng],
                                self.args.timeout)
            tag = 'timed implementation %s' % (eng or 'default')
            if out is None:
                self.count('timeouts')
                continue
            rows = re.split(r'(?m)^Checking implementation of contract ', out)[1:]
            if len(rows) != len(spec.system.contracts):
                self.fault(rnd, '%s: %d verdicts for %d contracts\n%s' % (tag, len(rows), len(spec.system.contracts),
                                                                          out[-1500:]), both)
                continue
            self.count('implementation runs')
            for (name, _, _), row in zip(spec.system.contracts, rows):
                self.count('implementation obligations')
                m = re.findall(r'\[(OK|NOT OK|BOUNDED OK|BOUND OK|UNKNOWN)\]', row)
                verdicts.setdefault(name, {})[tag] = m[-1] if m else None
        for name, d in verdicts.items():
            decided = set(v for v in d.values() if v in ('OK', 'NOT OK'))
            if len(decided) > 1 or None in d.values():
                self.fault(rnd, 'timed implementation %s: verdicts differ: %s' % (name, d), both)

    def clock(self, rnd, work, spec):
        text = write_spec_timed(spec)
        bmc = '-a bmc -k %d' % self.args.bound
        r, obls = self.refine_in(rnd, work, spec, ['set zelk_timed'], ['', bmc, '-a kzeno'], 'timed', False)
        self.agree(rnd, r, obls, text)
        if self.consistency_in(rnd, work, spec, ['set zelk_timed']) is not None:
            self.count('consistency runs')
        # possibility and entailment over the timer's contracts
        P = spec.subs[0][1]
        questions = []
        for name, a, g in P.contracts:
            questions.append('-T possibility -c P -r %s.GUARANTEE -p "%s"' % (name, rac.pform(gen_clock_formula(rng_of(spec), P))))
            questions.append('-T entailment -c P -r %s.GUARANTEE -p "%s"' % (name, rac.pform(gen_clock_formula(rng_of(spec), P))))
        answers = {}
        for eng in ('', '-a bmc'):
            cmds = ['set zelk_timed', 'set bmc_length %d' % self.args.bound, 'go_zelk -i spec.jov'] + [
                'zelk_check_validation_prop %s %s -s' % (q, eng) for q in questions]
            out, err = run_zelk(self.args.zelk, work, cmds, self.args.timeout)
            if out is None:
                self.count('timeouts')
                continue
            got = [m.group(1) for m in map(SUMMARY.match, out.splitlines()) if m]
            got += ['UNKNOWN'] * out.count('Unknown result found for ')
            if len(got) != len(questions):
                self.fault(rnd, 'timed validation %s: %d answers for %d questions\n%s' % (
                    eng or 'default', len(got), len(questions), out[-1500:]), text)
                continue
            self.count('validation runs')
            if 'Unknown result found for ' not in out:
                answers[eng or 'default'] = got
        if len(answers) == 2:
            for q, a, b in zip(questions, answers['default'], answers['-a bmc']):
                self.count('validation questions')
                if {a, b} == {'OK', 'NOT OK'}:
                    self.fault(rnd, 'timed validation %s: default %s, -a bmc %s' % (q, a, b), text)



def has_step_operator(f):
    """Whether the formula reads the next or previous step (X, Y, next)."""
    if not isinstance(f, tuple):
        return False
    if f[0] in ('X', 'Y', 'next'):
        return True
    return any(has_step_operator(x) for x in f[1:])


def stutter_invariant(rng, comp, draw):
    for _ in range(200):
        f = draw()
        if not has_step_operator(f):
            return f
    return ('G', ('bool', [n for n, _, t in comp.ports if t == 'bool'][0]))


def gen_timed_spec(rng):
    """Boolean ports, formulas without X, Y or next."""
    spec = rac.gen_spec(rng, 'range')
    for comp in [spec.system] + [c for _, c in spec.subs]:
        comp.ports = [(n, d, 'bool') for n, d, _ in comp.ports]
        for j, (name, a, g) in enumerate(comp.contracts):
            a = ('true',) if a == ('true',) else stutter_invariant(
                rng, comp, lambda: rac.gen_temporal(rng, comp, False))
            g = stutter_invariant(rng, comp, lambda: rac.gen_temporal(rng, comp, False))
            comp.contracts[j] = (name, a, g)
    return spec


CLOCK_OPS = ['<', '<=', '>', '>=', '=']


def gen_clock_atom(rng, comp):
    clocks = [n for n, _, t in comp.ports if t == 'clock']
    bools = [n for n, _, t in comp.ports if t == 'bool']
    events = [n for n, _, t in comp.ports if t == 'event']
    if events and rng.random() < 0.25:
        # an event clock: the time since the event last occurred
        return ('cmp', rng.choice(CLOCK_OPS), ('var', 'time_since(%s)' % rng.choice(events)),
                ('const', Fraction(rng.randint(0, 6))))
    if clocks and rng.random() < 0.5:
        c = rng.choice(clocks)
        if rng.random() < 0.25:
            return ('cmp', '=', ('var', c), ('const', Fraction(0)))
        return ('cmp', rng.choice(CLOCK_OPS), ('var', c), ('const', Fraction(rng.randint(0, 6))))
    return ('bool', rng.choice(bools))


def gen_clock_formula(rng, comp, depth=2):
    r = rng.random()
    if depth <= 0 or r < 0.3:
        return gen_clock_atom(rng, comp)
    sub = lambda: gen_clock_formula(rng, comp, depth - 1)
    if r < 0.4:
        return ('not', sub())
    if r < 0.6:
        return (rng.choice(['and', 'or', 'imp']), sub(), sub())
    if r < 0.7:
        return ('U', sub(), sub())
    if r < 0.75:
        return ('X', sub())
    return (rng.choice(['G', 'G', 'F', 'never']), sub())


def rng_of(spec):
    return spec.rng


def gen_clock_spec(rng):
    """A system over a timer p (a clock port reset by its input) and a
    stage q reading it; contracts compare the clock with constants."""
    spec = rac.Spec()
    sysc, P, Q = rac.Comp('Sys'), rac.Comp('P'), rac.Comp('Q')
    sysc.ports = [('kick', 'in', 'bool'), ('ev', 'in', 'event'), ('alarm', 'out', 'bool'), ('c', 'out', 'clock')]
    P.ports = [('k', 'in', 'bool'), ('e', 'in', 'event'), ('t', 'out', 'clock'), ('a', 'out', 'bool')]
    Q.ports = [('x', 'in', 'bool'), ('d', 'in', 'clock'), ('y', 'out', 'bool')]
    spec.system, spec.subs = sysc, [('p', P), ('q', Q)]
    spec.connections = [('p.k', 'kick'), ('p.e', 'ev'), ('q.x', 'p.a'), ('q.d', 'p.t'), ('c', 'p.t'),
                        ('alarm', rng.choice(['p.a', 'q.y']))]
    reset = ('and', ('cmp', '=', ('var', 't'), ('const', Fraction(0))),
             ('G', ('imp', ('bool', 'k'), ('cmp', '=', ('var', 't'), ('const', Fraction(0))))))
    for comp in (P, Q, sysc):
        for c in range(rng.randint(1, 2)):
            a = ('true',) if rng.random() < 0.4 else gen_clock_formula(rng, comp)
            g = gen_clock_formula(rng, comp)
            if comp is P and c == 0:
                g = ('and', reset, g)
            comp.contracts.append(('%s%d' % ('c' if comp is sysc else 'k', c), a, g))
    for c, _, _ in sysc.contracts:
        subs = [(i, rng.choice([k for k, _, _ in comp.contracts])) for i, comp in spec.subs if rng.random() < 0.85]
        spec.refinedby[c] = subs or [('p', 'k0')]
    spec.rng = rng
    return spec


SUMMARY = re.compile(r'^(?:Entailment|Possibility|Consistency) \S+(?: .*?)?: (NOT OK|BOUND OK|OK|UNKNOWN)')


def top_parts(text):
    """The top-level conjuncts of a printed formula."""
    text = text.strip()
    while text.startswith('(') and matching(text, 0) == len(text) - 1:
        text = text[1:-1].strip()
    depth, start, parts = 0, 0, []
    for i, ch in enumerate(text):
        if ch == '(':
            depth += 1
        elif ch == ')':
            depth -= 1
        elif ch == '&' and depth == 0:
            parts.append(text[start:i])
            start = i + 1
    if not parts:
        return [text]
    parts.append(text[start:])
    return [q for p in parts for q in top_parts(p)]


def matching(text, i):
    depth = 0
    for j in range(i, len(text)):
        if text[j] == '(':
            depth += 1
        elif text[j] == ')':
            depth -= 1
            if depth == 0:
                return j
    return -1


def gen_core_spec(rng, stutter=False):
    """One component, no refinement, a few contracts over Boolean and 0..3
    ports, and a contract whose formulas are TRUE (the reference of the
    possibility checks that confirm the cores)."""
    spec = rac.Spec()
    comp = rac.Comp('C')
    comp.ports = [('a', 'in', 'bool'), ('x', 'in', 'int'), ('b', 'out', 'bool'), ('y', 'out', 'int')]
    for c in range(rng.randint(2, 3)):
        a = ('true',) if rng.random() < 0.2 else conj_of(rng, comp, stutter)
        comp.contracts.append(('k%d' % c, a, conj_of(rng, comp, stutter)))
    comp.contracts.append(('triv', ('true',), ('true',)))
    spec.system = comp
    return spec


def gen_clock_core_spec(rng):
    """gen_core_spec over a clock, an event and Boolean ports."""
    spec = rac.Spec()
    comp = rac.Comp('C')
    comp.ports = [('a', 'in', 'bool'), ('e', 'in', 'event'), ('b', 'out', 'bool'), ('c', 'out', 'clock')]
    draw = lambda: gen_clock_formula(rng, comp)
    for c in range(rng.randint(2, 3)):
        a = ('true',) if rng.random() < 0.3 else draw()
        g = draw()
        for _ in range(rng.randint(0, 2)):
            g = ('and', g, draw())
        comp.contracts.append(('k%d' % c, a, g))
    comp.contracts.append(('triv', ('true',), ('true',)))
    spec.system = comp
    return spec


def conj_of(rng, comp, stutter=False):
    """A conjunction of temporal formulas (without X, Y and next when
    `stutter`)."""
    draw = (lambda: stutter_invariant(rng, comp, lambda: rac.gen_temporal(rng, comp, False))) if stutter else (
        lambda: rac.gen_temporal(rng, comp, False))
    f = draw()
    for _ in range(rng.randint(0, 2)):
        f = ('and', f, draw())
    return f


def smv_bool_expr(rng, names, depth=1):
    r = rng.random()
    if depth <= 0 or r < 0.4:
        return rng.choice(names + ['TRUE', 'FALSE'] if rng.random() < 0.1 else names)
    a, b = smv_bool_expr(rng, names, depth - 1), smv_bool_expr(rng, names, depth - 1)
    return rng.choice(['(%s & %s)', '(%s | %s)', '(%s -> %s)', '(%s xor %s)', '!(%s & %s)']) % (a, b)


def gen_impl(rng, constraints=True):
    """A leaf component P (Boolean inputs u0, u1 and a 0..3 input x, a
    Boolean output v and a 0..3 output y) with random contracts, and a
    random SMV implementation: a state bit s and the outputs set by
    (possibly non-deterministic) next assignments or defines."""
    comp = rac.Comp('P')
    comp.ports = [('u0', 'in', 'bool'), ('u1', 'in', 'bool'), ('x', 'in', 'int'),
                  ('v', 'out', 'bool'), ('y', 'out', 'int')]
    for c in range(rng.randint(1, 3)):
        a = ('true',) if rng.random() < 0.4 else rac.gen_temporal(rng, comp, False)
        comp.contracts.append(('k%d' % c, a, rac.gen_temporal(rng, comp, False)))
    spec = rac.Spec()
    spec.system = comp
    bools = ['u0', 'u1', 's', '(x > 1)', '(x = 0)']
    lines = ['MODULE P(u0, u1, x)', 'VAR s : boolean; v : boolean; y : 0..3;', 'ASSIGN']
    lines.append('  init(s) := %s;' % rng.choice(['FALSE', 'TRUE', '{TRUE, FALSE}']))
    lines.append('  next(s) := %s;' % smv_bool_expr(rng, bools))
    if rng.random() < 0.5:
        lines.append('  init(v) := %s;' % rng.choice(['FALSE', 'TRUE', 'u0']))
        lines.append('  next(v) := %s;' % (smv_bool_expr(rng, bools) if rng.random() < 0.8 else '{TRUE, FALSE}'))
    else:
        lines.append('  v := %s;' % smv_bool_expr(rng, bools))
    cond = smv_bool_expr(rng, bools)
    choices = [str(rng.randint(0, 3)), 'x', 'y', '{0, %d}' % rng.randint(1, 3), '(y + 1) mod 4']
    lines.append('  init(y) := %s;' % rng.choice(['0', 'x', '{1, 2}']))
    lines.append('  next(y) := case %s : %s; TRUE : %s; esac;' % (cond, rng.choice(choices), rng.choice(choices)))
    if constraints and rng.random() < 0.2:
        lines.append('INVAR %s' % smv_bool_expr(rng, ['u0', 'u1', 's', 'v']))
    if constraints and rng.random() < 0.2:
        lines.append('JUSTICE %s' % smv_bool_expr(rng, ['s', 'v', '(y = 0)'], 0))
    lines += ['', 'MODULE main', 'VAR u0 : boolean; u1 : boolean; x : 0..3;', 'VAR P : P(u0, u1, x);',
              'DEFINE v := P.v;', 'DEFINE y := P.y;', '']
    return spec, '\n'.join(lines)


def gen_leaf_module(rng, name):
    """The SMV module of a leaf with ports (u0, u1, x) -> (v, y), as in
    gen_impl."""
    bools = ['u0', 'u1', 's', '(x > 1)', '(x = 0)']
    lines = ['MODULE %s(u0, u1, x)' % name, 'VAR s : boolean; v : boolean; y : 0..3;', 'ASSIGN']
    lines.append('  init(s) := %s;' % rng.choice(['FALSE', 'TRUE', '{TRUE, FALSE}']))
    lines.append('  next(s) := %s;' % smv_bool_expr(rng, bools))
    lines.append('  init(v) := %s;' % rng.choice(['FALSE', 'TRUE', 'u0']))
    lines.append('  next(v) := %s;' % (smv_bool_expr(rng, bools) if rng.random() < 0.8 else '{TRUE, FALSE}'))
    cond = smv_bool_expr(rng, bools)
    choices = [str(rng.randint(0, 3)), 'x', 'y', '{0, %d}' % rng.randint(1, 3), '(y + 1) mod 4']
    lines.append('  init(y) := %s;' % rng.choice(['0', 'x', '{1, 2}']))
    lines.append('  next(y) := case %s : %s; TRUE : %s; esac;' % (cond, rng.choice(choices), rng.choice(choices)))
    return lines


def gen_composite(rng):
    """A system over two leaves with SMV models, and the same system as
    one leaf whose model composes the two modules by hand."""
    spec = rac.Spec()
    sysc, P, Q = rac.Comp('Sys'), rac.Comp('P'), rac.Comp('Q')
    sysc.ports = [('i0', 'in', 'bool'), ('i1', 'in', 'int'), ('o0', 'out', 'bool'), ('o1', 'out', 'int')]
    for c in (P, Q):
        c.ports = [('u0', 'in', 'bool'), ('u1', 'in', 'bool'), ('x', 'in', 'int'), ('v', 'out', 'bool'),
                   ('y', 'out', 'int')]
        c.contracts = [('k0', ('true',), rac.gen_temporal(rng, c, False))]
    spec.system, spec.subs = sysc, [('p', P), ('q', Q)]
    qu1 = rng.choice(['i0', 'p.v'])
    qx = rng.choice(['i1', 'p.y'])
    o0 = rng.choice(['p.v', 'q.v'])
    o1 = rng.choice(['p.y', 'q.y'])
    spec.connections = [('p.u0', 'i0'), ('p.u1', 'i0'), ('p.x', 'i1'), ('q.u0', 'p.v'), ('q.u1', qu1),
                        ('q.x', qx), ('o0', o0), ('o1', o1)]
    for c in range(rng.randint(1, 3)):
        a = ('true',) if rng.random() < 0.5 else rac.gen_temporal(rng, sysc, False)
        sysc.contracts.append(('c%d' % c, a, rac.gen_temporal(rng, sysc, False)))
        spec.refinedby['c%d' % c] = [('p', 'k0'), ('q', 'k0')]
    models = {}
    for name in ('P', 'Q'):
        models[name] = gen_leaf_module(rng, name)
    leaf_main = ['', 'MODULE main', 'VAR u0 : boolean; u1 : boolean; x : 0..3;', 'VAR %s : %s(u0, u1, x);',
                 'DEFINE v := %s.v;', 'DEFINE y := %s.y;', '']
    files = dict(('%s.smv' % n, '\n'.join(models[n] + [l.replace('%s', n) for l in leaf_main])) for n in models)
    flat = rac.Spec()
    whole = rac.Comp('Whole')
    whole.ports = sysc.ports
    whole.contracts = sysc.contracts
    flat.system = whole
    conn = dict(spec.connections)
    composed = models['P'] + [''] + models['Q'] + [
        '', 'MODULE Whole(i0, i1)',
        'VAR p : P(i0, i0, i1);',
        'VAR q : Q(p.v, %s, %s);' % (conn['q.u1'], conn['q.x']),
        'DEFINE o0 := %s;' % o0, 'DEFINE o1 := %s;' % o1,
        '', 'MODULE main', 'VAR i0 : boolean; i1 : 0..3;', 'VAR Whole : Whole(i0, i1);',
        'DEFINE o0 := Whole.o0;', 'DEFINE o1 := Whole.o1;', '']
    files['Whole.smv'] = '\n'.join(composed)
    return spec, flat, files


def gen_timed_impl(rng):
    """A timed leaf W (input kick, outputs alarm and the clock c) with
    random clock contracts and a random timed SMV implementation."""
    comp = rac.Comp('W')
    comp.ports = [('kick', 'in', 'bool'), ('alarm', 'out', 'bool'), ('c', 'out', 'clock')]
    for k in range(rng.randint(1, 3)):
        a = ('true',) if rng.random() < 0.5 else gen_clock_formula(rng, comp)
        comp.contracts.append(('k%d' % k, a, gen_clock_formula(rng, comp)))
    spec = rac.Spec()
    spec.system = comp
    n = rng.randint(1, 6)
    lines = ['@TIME_DOMAIN continuous', 'MODULE W(kick)', 'VAR alarm : boolean; c : clock; s : boolean;',
             'INIT c = 0', rng.choice(['INIT !alarm', 'INIT TRUE'])]
    if rng.random() < 0.7:
        lines.append('INVAR kick -> c = 0')
    lines.append('INVAR %s -> c %s %d' % (rng.choice(['!alarm', 's', '!s', 'TRUE']), rng.choice(['<', '<=']), n))
    lines.append('TRANS %s' % rng.choice(['next(c) = 0 | next(c) = c', 'next(c) = c',
                                          '(next(c) = 0) = next(s) & (next(c) = 0 | next(c) = c)']))
    if rng.random() < 0.5:
        lines.append('TRANS next(alarm) = (c >= %d)' % rng.randint(0, n))
    lines += ['', 'MODULE main', 'VAR kick : boolean;', 'VAR W : W(kick);', 'DEFINE alarm := W.alarm;',
              'DEFINE c := W.c;', '']
    return spec, '\n'.join(lines)


def timed_module(rng, name):
    """A timed SMV module NAME(kick) with outputs alarm and the clock c."""
    n = rng.randint(1, 6)
    lines = ['MODULE %s(kick)' % name, 'VAR alarm : boolean; c : clock; s : boolean;',
             'INIT c = 0', rng.choice(['INIT !alarm', 'INIT TRUE'])]
    if rng.random() < 0.7:
        lines.append('INVAR kick -> c = 0')
    lines.append('INVAR %s -> c %s %d' % (rng.choice(['!alarm', 's', '!s', 'TRUE']), rng.choice(['<', '<=']), n))
    lines.append('TRANS %s' % rng.choice(['next(c) = 0 | next(c) = c', 'next(c) = c',
                                          '(next(c) = 0) = next(s) & (next(c) = 0 | next(c) = c)']))
    if rng.random() < 0.5:
        lines.append('TRANS next(alarm) = (c >= %d)' % rng.randint(0, n))
    return lines


def gen_timed_composite(rng):
    """Two timed leaves in a row (the second kicked by the first one's
    alarm), and the same composition written by hand as one leaf."""
    spec = rac.Spec()
    sysc, P, Q = rac.Comp('Sys'), rac.Comp('W1'), rac.Comp('W2')
    sysc.ports = [('kick', 'in', 'bool'), ('alarm', 'out', 'bool'), ('c', 'out', 'clock'), ('d', 'out', 'clock')]
    for comp in (P, Q):
        comp.ports = [('kick', 'in', 'bool'), ('alarm', 'out', 'bool'), ('c', 'out', 'clock')]
        comp.contracts = [('k0', ('true',), gen_clock_formula(rng, comp))]
    spec.system, spec.subs = sysc, [('p', P), ('q', Q)]
    out_alarm = rng.choice(['p.alarm', 'q.alarm'])
    spec.connections = [('p.kick', 'kick'), ('q.kick', 'p.alarm'), ('alarm', out_alarm), ('c', 'p.c'), ('d', 'q.c')]
    for c in range(rng.randint(1, 2)):
        a = ('true',) if rng.random() < 0.5 else gen_clock_formula(rng, sysc)
        sysc.contracts.append(('c%d' % c, a, gen_clock_formula(rng, sysc)))
        spec.refinedby['c%d' % c] = [('p', 'k0'), ('q', 'k0')]
    m1, m2 = timed_module(rng, 'W1'), timed_module(rng, 'W2')
    files = {}
    for name, lines in (('W1', m1), ('W2', m2)):
        files['%s.smv' % name] = '\n'.join(['@TIME_DOMAIN continuous'] + lines + [
            '', 'MODULE main', 'VAR kick : boolean;', 'VAR %s : %s(kick);' % (name, name),
            'DEFINE alarm := %s.alarm;' % name, 'DEFINE c := %s.c;' % name, ''])
    flat = rac.Spec()
    whole = rac.Comp('Whole')
    whole.ports = sysc.ports
    whole.contracts = sysc.contracts
    flat.system = whole
    files['Whole.smv'] = '\n'.join(['@TIME_DOMAIN continuous'] + m1 + [''] + m2 + [
        '', 'MODULE Whole(kick)', 'VAR p : W1(kick);', 'VAR q : W2(p.alarm);',
        'DEFINE alarm := %s;' % out_alarm, 'DEFINE c := p.c;', 'DEFINE d := q.c;',
        '', 'MODULE main', 'VAR kick : boolean;', 'VAR Whole : Whole(kick);',
        'DEFINE alarm := Whole.alarm;', 'DEFINE c := Whole.c;', 'DEFINE d := Whole.d;', ''])
    return spec, flat, files


FAULT_EXTENSION = """<?xml version="1.0"?>
<fault_extension name="leaf_faults" smv_file="P.smv">
 <extensions>
  <nominal_component_extensions module="P">
   <fault_models>
    <fault_model name="PFM">
     <fault_modes>
      <fault_mode name="stuck_at_0" probability="0.01">
       <effects_model name="StuckAt">
        <values><output binds="v" reads="v_in" writes="v_out"/></values>
        <effect><entering>v_out = FALSE</entering><during>v_out = FALSE</during></effect>
       </effects_model>
       <local_dynamics_model name="Permanent">
        <transitions><transition from="nominal" to="fault"/></transitions>
       </local_dynamics_model>
      </fault_mode>
     </fault_modes>
    </fault_model>
   </fault_models>
  </nominal_component_extensions>
 </extensions>
</fault_extension>
"""


def gen_ft_leaf(rng):
    """A system over one leaf P with an SMV model and a stuck-at-0 fault
    mode of its output v; the model with the fault written by hand (the
    fault may start at any step after the first and stays)."""
    leaf, model = gen_impl(rng, constraints=False)
    P = leaf.system
    if rng.random() < 0.6:
        # v always TRUE in the nominal model: the guarantees about v hold
        # there, and the fault may or may not break them
        model = re.sub(r'(?m)^  (init\(v\)|next\(v\)|v) := .*$', '', model)
        model = model.replace('ASSIGN\n', 'ASSIGN\n  v := TRUE;\n', 1)
        v = ('bool', 'v')
        shapes = [('G', v), ('F', v), ('G', ('F', v)), ('G', ('imp', v, ('X', v))), v, ('X', v),
                  ('or', ('G', v), ('F', ('bool', 'u0'))), ('F', ('G', v)), ('U', v, ('bool', 'u1'))]
        P.contracts[0] = (P.contracts[0][0], P.contracts[0][1], rng.choice(shapes))
    spec = rac.Spec()
    sysc = rac.Comp('Sys')
    sysc.ports = [('i0', 'in', 'bool'), ('i1', 'in', 'bool'), ('i2', 'in', 'int'), ('o0', 'out', 'bool'),
                  ('o1', 'out', 'int')]
    a = ('true',) if rng.random() < 0.5 else rac.gen_temporal(rng, sysc, False)
    sysc.contracts = [('c0', a, rac.gen_temporal(rng, sysc, False))]
    spec.system, spec.subs = sysc, [('p', P)]
    spec.connections = [('p.u0', 'i0'), ('p.u1', 'i1'), ('p.x', 'i2'), ('o0', 'p.v'), ('o1', 'p.y')]
    spec.refinedby = {'c0': [('p', n) for n, _, _ in P.contracts]}
    faulty = model.replace('VAR s : boolean; v : boolean;', 'VAR s : boolean; v : boolean; vn : boolean; f : boolean;')
    faulty = re.sub(r'(?m)^  v :=', '  vn :=', faulty)
    faulty = faulty.replace('init(v)', 'init(vn)').replace('next(v)', 'next(vn)')
    faulty = faulty.replace('ASSIGN\n', 'ASSIGN\n  v := case f : FALSE; TRUE : vn; esac;\n  init(f) := FALSE;\n'
                            '  next(f) := {f, TRUE};\n', 1)
    plain = rac.Spec()
    Pt = rac.Comp('P')
    Pt.ports = P.ports
    Pt.contracts = [(n, ('true',), g) for n, _, g in P.contracts]
    plain.system = Pt
    return spec, plain, model, faulty


def write_spec_timed(spec):
    return rac.write_spec(spec)


def obl_key(label):
    """('c0', 'impl') for 'impl c0', ('c0', 'p.k0') for 'env c0 p.k0'."""
    w = label.split()
    return (w[1], 'impl') if w[0] == 'impl' else (w[1], w[2])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('zelk')
    ap.add_argument('rounds', type=int)
    ap.add_argument('seed', type=int)
    ap.add_argument('-k', '--bound', type=int, default=8)
    ap.add_argument('-t', '--timeout', type=int, default=60)
    ap.add_argument('-v', '--verbose', action='store_true')
    ap.add_argument('--keep')
    ap.add_argument('--kinds', default='ftbool,ftrange,ftint,timed,clock,cores,impl,composite,timedimpl,'
                    'timedcomposite,ftasync,ftleaf,implint,timedcores,clockcores,intcores')
    args = ap.parse_args()
    args.zelk = os.path.abspath(args.zelk)
    sys.stdout.reconfigure(line_buffering=True)
    camp = Campaign(args)
    work = tempfile.mkdtemp(prefix='timed_contracts_')
    kinds = args.kinds.split(',')
    try:
        for rnd in range(args.rounds):
            rng = random.Random(args.seed * 100019 + rnd)
            kind = kinds[rnd % len(kinds)]
            if kind == 'ftleaf':
                camp.fault_tree_leaf(rnd, work, *gen_ft_leaf(rng))
            elif kind.startswith('ft'):
                camp.fault_tree(rnd, work, gen_ft_spec(rng, kind), kind)
            elif kind == 'timed':
                camp.timed(rnd, work, gen_timed_spec(rng))
            elif kind == 'impl':
                camp.implementation(rnd, work, *gen_impl(rng))
            elif kind == 'implint':
                spec, model = gen_impl(rng)
                model = model.replace('0..3', 'integer').replace('(y + 1) mod 4', '(y + 1)')
                camp.implementation(rnd, work, spec, model, integers=True)
            elif kind == 'composite':
                camp.composite(rnd, work, *gen_composite(rng))
            elif kind == 'timedcomposite':
                camp.composite(rnd, work, *gen_timed_composite(rng), timed=True)
            elif kind == 'cores':
                camp.cores(rnd, work, gen_core_spec(rng), rng)
            elif kind == 'timedcores':
                camp.timed_cores(rnd, work, gen_core_spec(rng, True), rng, False)
            elif kind == 'intcores':
                camp.timed_cores(rnd, work, gen_core_spec(rng), rng, False, integers=True)
            elif kind == 'clockcores':
                camp.timed_cores(rnd, work, gen_clock_core_spec(rng), rng, True)
            elif kind == 'timedimpl':
                camp.timed_implementation(rnd, work, *gen_timed_impl(rng))
            elif kind == 'clock':
                camp.clock(rnd, work, gen_clock_spec(rng))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print('rounds %d, %s' % (args.rounds, ', '.join('%s %d' % kv for kv in sorted(camp.counts.items()))))
    if camp.faults:
        print('%d faults' % len(camp.faults))
        return 1
    print('no fault')
    return 0


if __name__ == '__main__':
    sys.exit(main())
