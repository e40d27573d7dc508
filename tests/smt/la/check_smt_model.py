#!/usr/bin/env python3
"""Independent check of an arithmetic model: evaluates every assertion of an
SMT-LIB 2 script under the model a solver printed for it, with exact
rationals (fractions.Fraction). Knows the core theory, integer and real
arithmetic, arrays over an infinite index sort (constant arrays, select,
store), uninterpreted functions (model entries with parameters), let, named
terms and define-fun.

usage: check_smt_model.py SCRIPT.smt2 MODEL_OUTPUT
Exit 0 when every assertion holds, 1 otherwise (the failing ones are
printed), 2 on unusable input."""

import sys
import threading
from fractions import Fraction


def tokenize(text):
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c in ' \t\r\n':
            i += 1
        elif c == ';':
            while i < n and text[i] != '\n':
                i += 1
        elif c in '()':
            yield c
            i += 1
        elif c == '|':
            j = text.index('|', i + 1)
            yield text[i:j + 1]
            i = j + 1
        elif c == '"':
            j = i + 1
            while True:
                if text[j] == '"':
                    if j + 1 < n and text[j + 1] == '"':
                        j += 2
                        continue
                    break
                j += 1
            yield text[i:j + 1]
            i = j + 1
        else:
            j = i
            while j < n and text[j] not in ' \t\r\n()|;':
                j += 1
            yield text[i:j]
            i = j


def parse(text):
    stack = [[]]
    for tok in tokenize(text):
        if tok == '(':
            stack.append([])
        elif tok == ')':
            top = stack.pop()
            stack[-1].append(top)
        else:
            stack[-1].append(tok)
    if len(stack) != 1:
        raise ValueError('unbalanced parentheses')
    return stack[0]


def name(sym):
    if isinstance(sym, str) and len(sym) > 1 and sym[0] == '|' and sym[-1] == '|':
        return sym[1:-1]
    return sym


def number(tok):
    if tok[0].isdigit():
        if '.' in tok:
            return Fraction(tok)
        return Fraction(int(tok))
    return None


class Array:
    """An array value: a default and the indices where it differs, kept
    without entries equal to the default so that equal arrays compare equal
    (the index sorts are infinite)."""

    def __init__(self, default, entries=None):
        self.default = default
        self.entries = {k: v for k, v in (entries or {}).items() if v != default}

    def select(self, i):
        return self.entries.get(i, self.default)

    def store(self, i, v):
        e = dict(self.entries)
        e[i] = v
        return Array(self.default, e)

    def key(self):
        return (self.default, frozenset(self.entries.items()))

    def __eq__(self, other):
        return isinstance(other, Array) and self.key() == other.key()

    def __hash__(self):
        return hash(self.key())


class Evaluator:
    def __init__(self):
        self.consts = {}   # name -> value
        self.funs = {}     # name -> (params, body, env)

    def apply(self, fname, args):
        params, body = self.funs[fname]
        env = dict(zip(params, args))
        return self.ev(body, env)

    def ev(self, t, env):
        if isinstance(t, str):
            num = number(t)
            if num is not None:
                return num
            n = name(t)
            if n in env:
                return env[n]
            if n == 'true':
                return True
            if n == 'false':
                return False
            if n in self.consts:
                return self.consts[n]
            if n in self.funs:
                return self.apply(n, [])
            raise KeyError('no value for ' + n)
        head = t[0]
        if isinstance(head, list):
            if head[:2] == ['as', 'const'] and len(t) == 2:
                return Array(self.ev(t[1], env))
            raise KeyError('unsupported term ' + str(head))
        if head == 'let':
            inner = dict(env)
            for b in t[1]:
                inner[name(b[0])] = self.ev(b[1], env)
            return self.ev(t[2], inner)
        if head == '!':
            return self.ev(t[1], env)
        if head == 'ite':
            return self.ev(t[2], env) if self.ev(t[1], env) else self.ev(t[3], env)
        if head == 'and':
            return all(self.ev(a, env) for a in t[1:])
        if head == 'or':
            return any(self.ev(a, env) for a in t[1:])
        a = [self.ev(x, env) for x in t[1:]]
        if head == 'not':
            return not a[0]
        if head == '=>':
            r = a[-1]
            for x in reversed(a[:-1]):
                r = (not x) or r
            return r
        if head == 'xor':
            r = False
            for x in a:
                r = r != x
            return r
        if head == '=':
            return all(x == a[0] for x in a[1:])
        if head == 'distinct':
            return len(set(a)) == len(a)
        if head == '+':
            return sum(a, Fraction(0))
        if head == '-':
            if len(a) == 1:
                return -a[0]
            r = a[0]
            for x in a[1:]:
                r -= x
            return r
        if head == '*':
            r = Fraction(1)
            for x in a:
                r *= x
            return r
        if head == '/':
            r = a[0]
            for x in a[1:]:
                r /= x
            return r
        if head == 'div':
            q = a[0] // a[1] if a[1] > 0 else -(a[0] // -a[1])
            return Fraction(q)
        if head == 'mod':
            q = a[0] // a[1] if a[1] > 0 else -(a[0] // -a[1])
            return a[0] - a[1] * q
        if head == 'abs':
            return abs(a[0])
        if head in ('<', '<=', '>', '>='):
            op = {'<': lambda x, y: x < y, '<=': lambda x, y: x <= y,
                  '>': lambda x, y: x > y, '>=': lambda x, y: x >= y}[head]
            return all(op(a[i], a[i + 1]) for i in range(len(a) - 1))
        if head == 'select':
            return a[0].select(a[1])
        if head == 'store':
            return a[0].store(a[1], a[2])
        if head == 'to_real':
            return a[0]
        if head == 'to_int':
            return Fraction(a[0].numerator // a[0].denominator)
        if head == 'is_int':
            return a[0].denominator == 1
        n = name(head)
        if n in self.funs:
            return self.apply(n, a)
        raise KeyError('unknown function ' + n)


def model_value(ev, body):
    return ev.ev(body, {})


def main():
    script = parse(open(sys.argv[1]).read())
    out = parse(open(sys.argv[2]).read())
    ev = Evaluator()
    # The model: the first list whose elements are define-fun entries.
    models = [x for x in out if isinstance(x, list) and (not x or (isinstance(x[0], list) and x[0][:1] == ['define-fun'])
                                                          or x[:1] == ['model'])]
    if not models:
        print('no model in the output')
        return 2
    entries = [e for e in models[0] if isinstance(e, list) and e[:1] == ['define-fun']]
    ints = set()
    for cmd in script:
        if isinstance(cmd, list) and cmd[:1] in (['declare-fun'], ['declare-const']):
            sort = cmd[-1]
            if sort == 'Int':
                ints.add(name(cmd[1]))
    for e in entries:
        fname = name(e[1])
        params = [name(p[0]) for p in e[2]]
        ev.funs[fname] = (params, e[4])
    bad = 0
    for fname, (params, body) in list(ev.funs.items()):
        if not params and fname in ints:
            v = ev.ev(body, {})
            if isinstance(v, Fraction) and v.denominator != 1:
                print('non-integer value for', fname, v)
                bad += 1
    count = 0
    for cmd in script:
        if not isinstance(cmd, list) or not cmd:
            continue
        if cmd[0] == 'define-fun':
            ev.funs[name(cmd[1])] = ([name(p[0]) for p in cmd[2]], cmd[4])
        elif cmd[0] == 'assert':
            count += 1
            try:
                ok = ev.ev(cmd[1], {})
            except KeyError as ex:
                print('assertion', count, 'cannot be evaluated:', ex)
                bad += 1
                continue
            if ok is not True:
                print('assertion', count, 'is false in the model')
                bad += 1
    print('%d assertions, %d failures' % (count, bad))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.setrecursionlimit(1000000)
    threading.stack_size(512 * 1024 * 1024)
    result = []
    th = threading.Thread(target=lambda: result.append(main()))
    th.start()
    th.join()
    sys.exit(result[0] if result else 2)
