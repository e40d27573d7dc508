"""The oracle harness of the random campaigns: running a program under a
time limit, reading s-expressions, the peer solvers (z3 first, cvc5 where
z3 cannot tell or disagrees), the verdict on a decided answer, model
substitution, the trace lines of the engines' drivers, and the campaign
main loop with its options, counts and disagreement report.

Sizes and seeds come from the command line (tests/campaign.py puts the
tier's size and first seed there); ZELK_CAMPAIGN_ROUNDS and
ZELK_CAMPAIGN_SEED override them in every tier, also when a script is run
by hand (see tests/campaign.py).
"""
import atexit
import concurrent.futures
import os
import re
import resource
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import campaign  # noqa: E402


# --- running ---------------------------------------------------------------------------------

def run(cmd, text, limit):
    """(standard output, exit code) of CMD fed TEXT; (None, -1) when it ran
    past LIMIT seconds."""
    try:
        r = subprocess.run(cmd, input=text, capture_output=True, text=True, timeout=limit)
        return r.stdout, r.returncode
    except subprocess.TimeoutExpired:
        return None, -1


def output_lines(res):
    """The standard output lines of a finished run (a CompletedProcess). A
    run that did not end with exit status 0 (a crash, an abort, a sanitizer
    report after the answer was printed) gets an error line in front, so
    that an answer printed before the fault is not taken as the run's."""
    lines = res.stdout.splitlines()
    if res.returncode != 0:
        err = res.stderr.strip().splitlines() if res.stderr else []
        lines.insert(0, 'error: exit status %d%s' % (res.returncode, ': ' + err[-1] if err else ''))
    return lines


def time_factor():
    """How many times longer the time limits of the build under test are
    (ZELK_TEST_TIME_FACTOR, which the build sets for every test: the
    sanitizer build runs the code several times slower)."""
    try:
        return max(1, int(os.environ.get('ZELK_TEST_TIME_FACTOR', '1')))
    except ValueError:
        return 1


def run_within(cmd, cpu_limit, **kwargs):
    """subprocess.run(CMD, **KWARGS) stopped after CPU_LIMIT seconds of
    processor time (times time_factor()); subprocess.TimeoutExpired when it
    was stopped. The limit counts CPU time, not wall time: on a loaded
    machine the wall clock runs several times faster than the program's
    clock, and a program's own time limits count CPU time. The kernel stops
    the run at the limit (SIGXCPU, then SIGKILL five seconds later); a
    wall-clock backstop of ten times the limit stops a run that sleeps."""
    limit = cpu_limit * time_factor()
    soft = int(limit + 1)
    wrapped = ['sh', '-c', 'ulimit -S -t %d && ulimit -H -t %d && exec "$@"' % (soft, soft + 5), 'sh'] + list(cmd)
    r = subprocess.run(wrapped, timeout=10 * limit + 60, **kwargs)
    if r.returncode in (-signal.SIGXCPU, -signal.SIGKILL):
        raise subprocess.TimeoutExpired(cmd, limit, output=r.stdout, stderr=r.stderr)
    return r


def run_lines(cmd, timeout, must_answer=False):
    """The output lines of CMD, ['time-out'] when it ran past TIMEOUT
    seconds of CPU time. A run whose answer the check cannot do without (a
    violation within the bound that must be found) gets a second chance
    with ten times the limit before it counts as a time-out."""
    limits = [timeout, 10 * timeout] if must_answer else [timeout]
    for limit in limits:
        used = children_cpu()
        try:
            lines = output_lines(run_within(cmd, limit, capture_output=True, text=True))
        except subprocess.TimeoutExpired:
            continue
        # The solvers' time checks read the CPU limit and answer "unknown"
        # when it is reached, before the kernel's signal: an unknown that
        # took the whole limit is a time-out too. (The children's time is
        # the process's: measured only where no other thread runs them.)
        if lines[:1] == ['unknown'] and threading.active_count() == 1 and \
                children_cpu() - used >= limit * time_factor():
            continue
        return lines
    return ['time-out']


def children_cpu():
    """CPU seconds (user and system) of the finished child processes."""
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def run_cpu_limited(cmd, text, cpu_limit):
    """(standard output, exit code) of CMD fed TEXT, or (None, -1) when it
    spent more than CPU_LIMIT seconds of processor time (see run_within)."""
    try:
        r = run_within(cmd, cpu_limit, input=text, capture_output=True, text=True)
    except subprocess.TimeoutExpired:
        return None, -1
    return r.stdout, r.returncode


def solver_run(smt_run, path, limit, options, nchecks):
    """Runs the solver's script runner on PATH with the options; (output,
    None) or (output, fault) when it crashed or did not honour its limit."""
    cmd = [smt_run, '-t', str(limit)] + [a for o in options for a in ('-o', o)] + [path]
    out, rc = run_cpu_limited(cmd, None, limit * (nchecks + 1) + 10)
    if out is None:
        return out, 'TIME LIMIT NOT HONOURED'
    if rc != 0:
        return out, 'CRASH rc=%s' % rc
    return out, None


# --- s-expressions ---------------------------------------------------------------------------

def parse_sexp(text):
    """The s-expressions of TEXT as nested lists of token strings."""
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


def value_of(x):
    """The exact value of a model or trace value: true and false, bit-vector
    literals (#b, #x, (_ bvN W)) as integers, numerals, decimals and
    quotients as fractions, negations and to_real of those."""
    if isinstance(x, str):
        if x.startswith('#b'):
            return int(x[2:], 2)
        if x.startswith('#x'):
            return int(x[2:], 16)
        if x in ('true', 'false'):
            return x == 'true'
        return Fraction(x)
    if isinstance(x, list) and len(x) == 3 and x[0] == '_' and x[1].startswith('bv'):
        return int(x[1][2:])
    if isinstance(x, list) and len(x) == 2 and x[0] in ('-', 'to_real'):
        return -value_of(x[1]) if x[0] == '-' else value_of(x[1])
    if isinstance(x, list) and len(x) == 3 and x[0] == '/':
        return value_of(x[1]) / value_of(x[2])
    raise ValueError('not a value: %r' % (x,))


FORMULA_HEADS = ('and', 'or', 'not', '<=', '<', '>=', '>', '=')


def parse_trace(lines, value=value_of, others='ignore'):
    """The steps of a driver's counterexample, lines "step N lit lit ...":
    per step, variable to value (a Boolean literal, or (= var value) read
    with VALUE). Any other literal is passed over (OTHERS 'ignore'),
    refused with ValueError ('refuse'), or passed over when it is a formula
    and refused otherwise ('formulas': a formula stands in place of a
    variable the engine added, and the values of the step decide)."""
    steps = []
    for line in lines:
        if not line.startswith('step '):
            continue
        rest = line.split(' ', 2)[2] if line.count(' ') >= 2 else ''
        st = {}
        for lit in parse_sexp(rest):
            if isinstance(lit, str):
                st[lit] = True
            elif lit[0] == 'not' and isinstance(lit[1], str):
                st[lit[1]] = False
            elif lit[0] == '=' and isinstance(lit[1], str):
                st[lit[1]] = value(lit[2])
            elif others == 'refuse' or (others == 'formulas' and lit[0] not in FORMULA_HEADS):
                raise ValueError('unexpected literal %r' % (lit,))
        steps.append(st)
    return steps


# --- peer sessions ----------------------------------------------------------------------------

class PeerSession:
    """One z3 process kept alive for many queries: each query is written to
    it followed by (reset) and an echoed end marker; its answer is what the
    peer prints before the marker. Starting z3 costs far more than most of
    the queries the campaigns ask, and every campaign asks hundreds.

    The answer is the one a fresh process gives to the same text: (reset)
    drops the declarations, assertions, frames and logic; z3 keeps option
    values across a reset (and does not take every one back), so a session
    only answers queries that set the same options, all before their first
    other command (see session_key); the line and column numbers of error
    messages are counted from the query's start; z3's hard limit (-T:N) is
    kept by the harness, which stops the peer at N seconds and prints
    "timeout" as z3 does, and a wall-clock LIMIT of the call stops it and
    gives (None, -1) as run() does. A peer that stopped or was stopped is
    started again for the next query."""

    END = 'zelk-oracle-session-end'

    # The peer frees and takes back its memory at every reset: a heap kept at
    # its size spares the page faults (the allocator's policy, no answer
    # depends on it).
    ENV = {'MALLOC_TRIM_THRESHOLD_': '67108864', 'MALLOC_TOP_PAD_': '16777216',
           'MALLOC_MMAP_THRESHOLD_': '33554432'}

    def __init__(self, argv):
        self.argv = list(argv)
        # The peer's error output goes to a file: what a query adds to it is
        # the query's (the peer has written it when it prints the marker).
        self.err = tempfile.TemporaryFile()
        self.proc = subprocess.Popen(self.argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.err,
                                     env=dict(os.environ, **self.ENV))
        os.set_blocking(self.proc.stdin.fileno(), False)
        self.lines = 0  # lines written so far (the peer numbers its input lines across queries)
        self.err_seen = 0

    def alive(self):
        return self.proc.poll() is None

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        for f in (self.proc.stdin, self.proc.stdout, self.err):
            try:
                f.close()
            except OSError:
                pass

    def _exchange(self, payload, deadline):
        """Writes PAYLOAD and reads up to the end marker: (text before the
        marker, 'done'), (all output, 'eof') when the peer stopped, or
        (output so far, 'late') at DEADLINE (a time.monotonic() value or
        None)."""
        fin, fout = self.proc.stdin.fileno(), self.proc.stdout.fileno()
        data = memoryview(payload)
        self.lines += payload.count(b'\n')
        out = bytearray()
        marker = b'\n' + self.END.encode() + b'\n'
        while True:
            wait = None
            if deadline is not None:
                wait = deadline - time.monotonic()
                if wait <= 0:
                    return out.decode(errors='replace'), 'late'
            ready_r, ready_w, _ = select.select([fout], [fin] if data else [], [], wait)
            if ready_w:
                try:
                    n = os.write(fin, data[:65536])
                    data = data[n:]
                except BrokenPipeError:
                    data = data[:0]
            if ready_r:
                chunk = os.read(fout, 65536)
                if not chunk:
                    self.proc.wait()
                    return out.decode(errors='replace'), 'eof'
                out += chunk
                at = (b'\n' + out).find(marker)
                if at >= 0:
                    return out[:at].decode(errors='replace'), 'done'

    def _new_errors(self):
        self.err.seek(self.err_seen)
        data = self.err.read()
        self.err_seen += len(data)
        return data.decode(errors='replace')

    def query(self, text, hard, limit):
        """(output, error output, exit status) of TEXT as a fresh `z3 -in
        -T:HARD` run under run()'s LIMIT gives them, or (None, None, -1)
        past LIMIT."""
        ends = [t for t in (hard, limit) if t is not None]
        deadline = time.monotonic() + min(ends) if ends else None
        first = self.lines
        body = text if text.endswith('\n') else text + '\n'
        out, how = self._exchange((body + '(reset)\n(echo "%s")\n' % self.END).encode(), deadline)
        if how == 'late':
            self.close()
            if limit is not None and (hard is None or limit <= hard):
                return None, None, -1
            return _renumber(out, first) + 'timeout\n', '', 0
        err = self._new_errors()
        # z3's exit status tells whether a command failed; a crash keeps its own.
        status = 1 if '(error' in out else 0
        if how == 'eof' and self.proc.returncode not in (0, 1):
            status = self.proc.returncode
        return _renumber(out, first), err, status


def _renumber(out, first):
    """OUT with the positions of error messages counted from the query's
    start, line FIRST + 1 of the session (a fresh z3 counts the columns of
    its first input line from 1, of the others from 0)."""
    if first == 0 or '(error "line ' not in out:
        return out

    def fix(m):
        line, col = int(m.group(1)) - first, int(m.group(2))
        return '(error "line %d column %d' % (line, col + 1 if line == 1 else col)
    return re.sub(r'\(error "line (\d+) column (\d+)', fix, out)


def top_commands(text):
    """The commands of TEXT as (head word, text) pairs, None when a
    parenthesis outside strings, quoted symbols and comments stays open or
    closes more than was opened (a session query must leave the peer
    between commands)."""
    cmds = []
    depth, i, n, start = 0, 0, len(text), 0
    while i < n:
        c = text[i]
        if c == '"':
            i += 1
            while i < n:
                if text[i] == '"':
                    if i + 1 < n and text[i + 1] == '"':
                        i += 2
                        continue
                    break
                i += 1
            else:
                return None
        elif c == '|':
            j = text.find('|', i + 1)
            if j < 0:
                return None
            i = j
        elif c == ';':
            j = text.find('\n', i)
            if j < 0:
                break
            i = j
        elif c == '(':
            if depth == 0:
                start = i
            depth += 1
        elif c == ')':
            depth -= 1
            if depth < 0:
                return None
            if depth == 0:
                cmd = text[start:i + 1]
                m = re.match(r'\(\s*([^\s()]*)', cmd)
                cmds.append((m.group(1), cmd))
        i += 1
    return cmds if depth == 0 else None


def session_key(text):
    """The options TEXT sets, as the part of the key of the sessions that may
    answer it (see PeerSession), or None when no session may: a parenthesis
    left open, an option set after another command, or one that changes
    what the peer prints or where."""
    cmds = top_commands(text)
    if cmds is None:
        return None
    options, others = [], False
    for head, cmd in cmds:
        if head == 'set-option':
            if others or re.search(r'print-success|output-channel', cmd):
                return None
            options.append(' '.join(re.findall(r'[^\s()]+|[()]', cmd)))
        elif head not in ('set-info', 'set-logic'):
            others = True
    return tuple(options)


_sessions = {}
_sessions_lock = threading.Lock()


def _close_sessions():
    with _sessions_lock:
        for idle in _sessions.values():
            for s in idle:
                s.close()
        _sessions.clear()


atexit.register(_close_sessions)


def sessions_on():
    """Whether peer queries go through sessions (ZELK_ORACLE_SESSIONS=0 starts
    a peer for every query, for comparing the two)."""
    return os.environ.get('ZELK_ORACLE_SESSIONS', '1') != '0'


def _z3_plan(cmd, text):
    """(session command, hard limit in seconds or None, query text) when CMD
    is a z3 run a session can answer (the script on standard input or in
    one .smt2 file, a hard limit -T:N and global parameters), else None."""
    if not cmd or os.path.basename(cmd[0]) != 'z3' or not sessions_on():
        return None
    rest, hard, path, stdin = [], None, None, False
    for a in cmd[1:]:
        if a == '-in':
            stdin = True
        elif a == '-smt2':
            pass
        elif re.fullmatch(r'-T:\d+', a):
            hard = int(a[3:])
        elif a.endswith('.smt2') and not a.startswith('-') and path is None:
            path = a
        elif re.fullmatch(r'[A-Za-z_][\w.]*=[^\s]+', a):
            rest.append(a)
        else:
            return None
    if stdin == (path is not None):
        return None
    if path is not None:
        if text is not None:
            return None
        try:
            with open(path) as f:
                text = f.read()
        except OSError:
            return None
    text = text or ''
    options = session_key(text)
    if options is None:
        return None
    return ((cmd[0], '-in') + tuple(rest), options), hard, text


def peer_query(cmd, text=None, limit=None):
    """run(CMD, TEXT, LIMIT) for a peer solver, answered by a session of the
    same command when there is one to ask (see PeerSession), by a new
    process otherwise."""
    out, _, rc = peer_query_full(cmd, text, limit)
    return out, rc


def peer_query_full(cmd, text=None, limit=None):
    """(standard output, error output, exit status) of the peer solver run
    CMD fed TEXT, (None, None, -1) past LIMIT seconds; as peer_query."""
    plan = _z3_plan(cmd, text)
    if plan is None:
        try:
            r = subprocess.run(cmd, input=text, capture_output=True, text=True, timeout=limit)
            return r.stdout, r.stderr, r.returncode
        except subprocess.TimeoutExpired:
            return None, None, -1
    key, hard, body = plan
    with _sessions_lock:
        idle = _sessions.setdefault(key, [])
        s = idle.pop() if idle else None
    if s is None:
        s = PeerSession(key[0])
    try:
        res = s.query(body, hard, limit)
    except BaseException:
        s.close()
        raise
    if s.alive():
        with _sessions_lock:
            _sessions.setdefault(key, []).append(s)
    else:
        s.close()
    return res


# --- the peers -------------------------------------------------------------------------------

def have_z3():
    return shutil.which('z3') is not None


def have_cvc5():
    return shutil.which('cvc5') is not None


def z3_unsat_file(path):
    """Whether z3 answers unsat on the SMT-LIB file (60 s at most)."""
    out, _ = peer_query(['z3', '-T:60', path], None)
    return (out or '').strip() == 'unsat'


# A rewriting of every text sent to the peers (a campaign whose scripts use
# names the peers spell otherwise sets it), or None.
peer_filter = None


def peer_run(cmd, text, limit):
    """run() for a peer solver: TEXT goes through peer_filter first."""
    if peer_filter is not None and text is not None:
        text = peer_filter(text)
    return peer_query(cmd, text, limit)


def answers_of(out):
    return [x for x in parse_sexp(out) if x in ('sat', 'unsat', 'unknown')]


def bare(text):
    """The script without models, values and logic, for the peers (which
    read it in logic ALL)."""
    return '\n'.join(l for l in text.split('\n') if not l.startswith(('(get-model', '(get-value', '(set-logic')))


def peer_answers(cmd, text, limit):
    """A peer's answers to the checks of a script (bare, read in logic
    ALL); none when it reported an error (z3 refuses some conversions
    between small formats), as the answers after it are then not those of
    the script."""
    out, _ = peer_run(cmd, '(set-logic ALL)\n' + bare(text), limit + 5)
    out = out or ''
    if '(error' in out:
        return []
    return answers_of(out)


def z3_answers(text, limit):
    return peer_answers(['z3', '-in', '-T:%d' % limit], text, limit)


def cvc5_answers(text, limit):
    """cvc5's answers, None when it is not installed."""
    if not have_cvc5():
        return None
    return peer_answers(['cvc5', '--lang', 'smt2', '--incremental', '--fp-exp', '--tlimit-per=%d' % (limit * 1000)],
                        text, limit * 4)


def check_sat(lines, formula):
    """'sat', 'unsat' or None: z3 (cvc5 where z3 refuses) on the assertion
    of FORMULA after LINES."""
    text = '(set-logic ALL)\n' + '\n'.join(lines + ['(assert %s)' % formula, '(check-sat)']) + '\n'
    r, _ = peer_run(['z3', '-in', '-T:20'], text, 30)
    r = (r or '').strip()
    if r in ('sat', 'unsat'):
        return r
    # z3 refuses some conversions between small formats: cvc5 decides.
    if have_cvc5():
        r, _ = peer_run(['cvc5', '--lang', 'smt2', '--fp-exp', '--tlimit=20000'], text, 30)
        r = (r or '').strip()
        if r in ('sat', 'unsat'):
            return r
    return None


def holds(lines, formulas):
    """True or False when the peers evaluate the conjunction of FORMULAS
    under the definitions of LINES (model substitution), None when neither
    can tell. Every symbol is defined, so z3's simplifier usually folds it
    to a constant; check-sat decides the rest."""
    conj = '(and true %s)' % ' '.join(formulas)
    r, _ = peer_run(['z3', '-in', '-T:20'], '(set-logic ALL)\n' + '\n'.join(lines + ['(simplify %s)' % conj]) + '\n',
                    30)
    r = (r or '').strip()
    if r in ('true', 'false'):
        return r == 'true'
    r = check_sat(lines, conj)
    return None if r is None else r == 'sat'


class Peers:
    """The peers' answers to one script: z3's at once, cvc5's when first
    needed (a disagreement)."""

    def __init__(self, text, limit):
        self.text, self.limit = text, limit
        self.z3 = z3_answers(text, limit)
        self._cvc5 = None

    def cvc5(self, k):
        if self._cvc5 is None:
            self._cvc5 = cvc5_answers(self.text, self.limit) or []
        return self._cvc5[k] if k < len(self._cvc5) else 'unknown'

    def z3_at(self, k):
        return self.z3[k] if k < len(self.z3) else 'unknown'

    def verdict(self, k, ans, disputes=True):
        """The verdict on the decided answer ANS of check K, with z3's and
        cvc5's answers: 'agree'; 'refunknown' when neither peer decides;
        with DISPUTES, 'disputed' when z3 alone disagrees (cvc5 cannot
        tell), else that is wrong too; 'wrong' when the answer goes against
        the peers (cvc5 siding with the answer against z3 clears it)."""
        z = self.z3_at(k)
        if z == ans:
            return 'agree', z, None
        c = self.cvc5(k)
        if z == 'unknown' and c == 'unknown':
            return 'refunknown', z, c
        if disputes and z != 'unknown' and c == 'unknown':
            return 'disputed', z, c
        if ans != (c if z == 'unknown' else z) and not (z != 'unknown' and c == ans):
            return 'wrong', z, c
        return 'agree', z, c


def judge(res, peers, k, ans, text, out, tag='', note_unknown=True, disputes=True):
    """Counts in RES the answer ANS of check K of a run (output OUT) of
    script TEXT against the peers: an unknown answer (noted with z3's when
    NOTE_UNKNOWN), one that neither peer decides, one that z3 alone
    disputes (with DISPUTES; noted, not a fault), one that goes against
    the peers (a fault). True when the answer stands and what backs it (a
    model, a core) is still to be checked. TAG (the run's options) leads
    every message."""
    lead = tag + ': ' if tag else ''
    if ans == 'unknown':
        res['unknown'] += 1
        if note_unknown:
            res['notes'].append(('%sunknown at check %d, z3 %s' % (lead, k + 1, peers.z3_at(k)), text))
        return False
    verdict, z, c = peers.verdict(k, ans, disputes)
    if verdict == 'refunknown':
        res['refunknown'] += 1
        return False
    if verdict == 'disputed':
        res['disputed'] += 1
        res['notes'].append(('%sdisputed check %d: got %s, z3 %s, cvc5 unknown' % (lead, k + 1, ans, z), text))
        return False
    if verdict == 'wrong':
        res['wrong'] += 1
        res['faults'].append(('%sWRONG check %d: got %s, z3 %s, cvc5 %s' % (lead, k + 1, ans, z, c), text, out))
        return False
    return True


def option_variants(rnd, pool, count, forced, sweep=None):
    """The option sets a script runs with: the default first, then COUNT
    drawn from POOL. With FORCED options the default run stays, one run has
    the forced options alone, and every drawn set has them on top. SWEEP,
    the script's index in a sweep (-S), takes the set of POOL at that index
    (cyclically) in place of the drawn ones, so that a sweep of as many
    scripts as POOL has sets runs every set."""
    if sweep is not None:
        variants = [[]] + [pool[sweep % len(pool)]]
    else:
        variants = [[]] + [rnd.choice(pool) for _ in range(count)]
    if forced:
        variants = [[]] + [list(forced)] + [list(forced) + v for v in variants[1:]]
    return variants


# --- the campaign loop -----------------------------------------------------------------------

class Options:
    """The campaign command line: SMT_RUN COUNT [SEED] [MIX...] with -j N
    (parallel scripts), -t SECONDS (limit per check), -k DIR (keep faults
    and notes there), -q (no script texts in the report), -o KEY=VALUE
    (forced solver options, repeatable), -S (sweep: script N of a mix runs
    with the N-th option set of its pool, see option_variants) and the
    script's own flags."""

    def __init__(self, doc, mixes, flags=None, argv=None):
        args = list(sys.argv[1:] if argv is None else argv)
        self.jobs, self.limit, self.keep, self.quiet, self.forced = 3, 10, None, False, []
        self.sweep = False
        self.flags = dict(flags or {})
        rest = []
        i = 0
        while i < len(args):
            a = args[i]
            if a == '-j':
                self.jobs = int(args[i + 1]); i += 2
            elif a == '-t':
                self.limit = int(args[i + 1]); i += 2
            elif a == '-k':
                self.keep = args[i + 1]; i += 2
            elif a == '-o':
                self.forced.append(args[i + 1]); i += 2
            elif a == '-q':
                self.quiet = True; i += 1
            elif a == '-S':
                self.sweep = True; i += 1
            elif a in self.flags:
                self.flags[a] = type(self.flags[a])(args[i + 1]); i += 2
            else:
                rest.append(a); i += 1
        self.usage = len(rest) < 2
        if self.usage:
            print(doc)
            return
        self.smt_run = rest[0]
        n = int(rest[1])
        self.count = campaign.rounds(n, n)
        self.seed = campaign.seed(int(rest[2]) if len(rest) > 2 else 1)
        self.mixes = rest[3:] or list(mixes)


def report(opts, mix, n, res):
    """Prints the faults of script N of MIX (with the script and the
    solver's output unless quiet) and keeps them, and the first note, as
    files under -k."""
    for j, (why, text, out) in enumerate(res['faults']):
        print('== %s script %d: %s' % (mix, n, why))
        if not opts.quiet:
            print(text + '-- output:\n' + (out or '(none)'))
        if opts.keep:
            with open(os.path.join(opts.keep, '%s_%d_%d_%d.smt2' % (mix, opts.seed, n, j)), 'w') as f:
                f.write('; %s\n%s' % (why.replace('\n', ' '), text))
    if opts.keep and res['notes']:
        # The first note of the script (an unknown answer, a dispute), for a look.
        why, text = res['notes'][0]
        with open(os.path.join(opts.keep, 'note_%s_%d_%d.smt2' % (mix, opts.seed, n)), 'w') as f:
            f.write('; %s\n%s' % (why, text))


def new_result(keys):
    res = dict.fromkeys(keys, 0)
    res['faults'] = []
    res['notes'] = []
    return res


def campaign_main(doc, mixes, one, keys, summary, faults, flags=None):
    """Runs ONE(opts, mix, index) for COUNT scripts of every mix, -j at a
    time, reports each script's faults and prints a line per mix: SUMMARY
    formatted with the mix, the count and the totals of KEYS. Exit 1 when
    any of the FAULTS keys counted, 77 when z3 is missing, 2 on a bad
    command line."""
    opts = Options(doc, mixes, flags)
    if opts.usage:
        return 2
    if not have_z3():
        print('no z3: skipped')
        return 77
    if opts.keep:
        os.makedirs(opts.keep, exist_ok=True)
    bad = 0
    for mix in opts.mixes:
        tot = dict.fromkeys(keys, 0)
        with concurrent.futures.ThreadPoolExecutor(opts.jobs) as ex:
            futs = [ex.submit(one, opts, mix, n) for n in range(opts.count)]
            for n, fu in enumerate(futs):
                r = fu.result()
                for k in keys:
                    tot[k] += r[k]
                report(opts, mix, n, r)
        print(summary % dict(tot, mix=mix, scripts=opts.count), flush=True)
        bad += sum(tot[k] for k in faults)
    return 1 if bad else 0
