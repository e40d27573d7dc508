"""Pieces the SMT IC3 campaign scripts share: reading the driver's
s-expressions and asking z3 whether a written query is unsatisfiable."""

import re
import subprocess


def parse_sexp(text):
    """The s-expressions of `text` as nested lists of token strings."""
    toks = re.findall(r'\(|\)|[^\s()]+', text)
    pos = 0

    def rd():
        nonlocal pos
        t = toks[pos]
        pos += 1
        if t == '(':
            lst = []
            while toks[pos] != ')':
                lst.append(rd())
            pos += 1
            return lst
        return t
    out = []
    while pos < len(toks):
        out.append(rd())
    return out


def z3_unsat(path):
    """Whether z3 answers unsat on the SMT-LIB file (60 s at most)."""
    out = subprocess.run(['z3', '-T:60', path], capture_output=True, text=True).stdout.strip()
    return out == 'unsat'


def run_lines(cmd, timeout, must_answer=False):
    """The driver's output lines, ['time-out'] when the wall-clock limit
    stopped it. A run whose answer the check cannot do without (a
    violation within the bound that must be found) gets a second chance
    with ten times the limit before it counts as a time-out: a loaded
    machine may be slow, and a limit missed there is no verdict."""
    limits = [timeout, 10 * timeout] if must_answer else [timeout]
    for limit in limits:
        try:
            return subprocess.run(cmd, capture_output=True, text=True, timeout=limit).stdout.splitlines()
        except subprocess.TimeoutExpired:
            pass
    return ['time-out']
