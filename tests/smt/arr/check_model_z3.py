#!/usr/bin/env python3
"""Checks a model that the SMT solver printed for a satisfiable SMT-LIB 2
file with z3 as the evaluator: every declared symbol the model defines is
replaced by its definition (arrays by their store chains over constant
arrays), abstract values of uninterpreted sorts become distinct constants,
and z3 must find the assertions true (cvc5 decides where z3 runs out of
time). Reads of arrays are thus evaluated through the model's array
values.
  check_model_z3.py FILE.smt2 OUTPUT   (OUTPUT: 'sat' then the model)
Exit 0 when the model satisfies the file, 1 otherwise (last line says why).
"""
import re
import shutil
import subprocess
import sys


def commands(text):
    """Top-level S-expressions of an SMT-LIB text, as strings."""
    out, depth, start, i, n = [], 0, None, 0, len(text)
    while i < n:
        c = text[i]
        if c == ';':
            while i < n and text[i] != '\n':
                i += 1
            continue
        if c == '|':
            i = text.index('|', i + 1)
        elif c == '"':
            i += 1
            while i < n and not (text[i] == '"' and (i + 1 >= n or text[i + 1] != '"')):
                i += 2 if text[i] == '"' else 1
        elif c == '(':
            if depth == 0:
                start = i
            depth += 1
        elif c == ')':
            depth -= 1
            if depth == 0:
                out.append(text[start:i + 1])
        i += 1
    return out


def head(cmd):
    m = re.match(r'\(\s*([^\s()]+)\s*([^\s()]+|\|[^|]*\|)?', cmd)
    return (m.group(1), m.group(2)) if m else (None, None)


def strip_bars(name):
    return name[1:-1] if name and name.startswith('|') and name.endswith('|') else name


def main():
    src = open(sys.argv[1]).read()
    out = open(sys.argv[2]).read()
    lines = out.split('\n', 1)
    if not lines or lines[0].strip() != 'sat':
        print('no sat answer')
        return 1
    model = commands(lines[1] if len(lines) > 1 else '')
    if not model:
        print('no model printed')
        return 1
    defs = commands(model[0][1:-1])
    defined = {}
    for d in defs:
        h, name = head(d)
        if h == 'define-fun':
            defined[strip_bars(name)] = d
    # Abstract values "(as @N.Sort |Sort|)" become distinct constants.
    abstract = {}

    def repl(m):
        key = (m.group(1), m.group(2))
        abstract.setdefault(key, '|abs!%s!%s|' % (m.group(1), strip_bars(m.group(2))))
        return abstract[key]
    pat = re.compile(r'\(as (@[^\s()]+) (\|[^|]*\||[^\s()]+)\)')
    defs_text = [pat.sub(repl, defined[k]) for k in defined]
    script, placed = [], False
    for c in commands(src):
        h, name = head(c)
        if h in ('check-sat', 'get-model', 'exit', 'set-option', 'get-value', 'get-info', 'push', 'pop'):
            continue
        if h in ('set-info', 'set-logic'):
            continue
        if h in ('declare-fun', 'declare-const') and strip_bars(name) in defined:
            if not placed:
                sorts = {}
                for (v, s) in abstract:
                    sorts.setdefault(s, []).append(abstract[(v, s)])
                for s, names in sorts.items():
                    for nm in names:
                        script.append('(declare-fun %s () %s)' % (nm, s))
                    if len(names) > 1:
                        script.append('(assert (distinct %s))' % ' '.join(names))
                script.extend(defs_text)
                placed = True
            continue
        script.append(c)
    # Every symbol defined, the assertions are ground: z3's simplifier
    # evaluates them at once (its search can take minutes on wide
    # bit-vector arithmetic); only what it leaves open (abstract values)
    # goes to check-sat.
    asserts = [c for c in script if head(c)[0] == 'assert']
    rest = [c for c in script if head(c)[0] != 'assert']
    conj = '(and true %s)' % ' '.join(c[len('(assert'):-1] for c in asserts)
    r = subprocess.run(['z3', '-in', '-T:60'], input='\n'.join(rest + ['(simplify %s)' % conj]) + '\n',
                       capture_output=True, text=True)
    if r.stdout.strip() == 'true':
        print('model checked by z3 (%d definitions)' % len(defined))
        return 0
    script.append('(check-sat)')
    text = '\n'.join(script) + '\n'
    limit = 5 if shutil.which('cvc5') else 60
    r = subprocess.run(['z3', '-in', '-T:%d' % limit], input=text, capture_output=True, text=True)
    ans = r.stdout.strip().split('\n')[0] if r.stdout.strip() else r.stderr.strip()
    if ans == 'sat':
        print('model checked by z3 (%d definitions)' % len(defined))
        return 0
    # z3 can run out of time on equalities between long store chains over
    # wide indices; cvc5, when installed, is asked instead.
    if ans not in ('sat', 'unsat') and shutil.which('cvc5'):
        r = subprocess.run(['cvc5', '--tlimit=60000', '--lang=smt2'], input='(set-logic ALL)\n' + text,
                           capture_output=True, text=True)
        ans = r.stdout.strip().split('\n')[0] if r.stdout.strip() else r.stderr.strip()
        if ans == 'sat':
            print('model checked by cvc5 after a z3 time-out (%d definitions)' % len(defined))
            return 0
    open('/tmp/last_bad_model.smt2', 'w').write(text)
    print('model refuted by z3: %s' % ans)
    return 1


if __name__ == '__main__':
    sys.exit(main())
