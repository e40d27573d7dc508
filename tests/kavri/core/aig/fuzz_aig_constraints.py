#!/usr/bin/env python3
"""AIGER models with invariant constraints through every engine of aig_check.

Random small AIGER circuits (inputs, latches with reset 0, 1 or none, AND
gates, constant and negated literals, bad-state and justice properties,
fairness, one to three invariant constraints, some symbol names) are checked
by every engine of aig_check: the BDD engines (functional and relational
reading), the AIG IC3 bridge (copying the AIGER structure, and through the
model with both encodings), the as-invariant drivers and the portfolio. Each
verdict must be the one of an explicit-state search under the AIGER
semantics (a path counts only while every constraint holds in each of its
steps, the violating step included, with that step's inputs), every trace
must replay on the model, and every trace is checked against the AIGER
structure itself: a path from the initial states on which the constraints
hold and the bad condition holds at its end (an invariant), or a lasso that
meets every justice and fairness literal in its loop (a justice property).

Usage: fuzz_aig_constraints.py AIG_CHECK PORTFOLIO ROUNDS SEED [--keep DIR]
       fuzz_aig_constraints.py AIG_CHECK PORTFOLIO --cases FILE...
       fuzz_aig_constraints.py AIG_CHECK PORTFOLIO --files TIMEOUT [--engines E,...]
                               FILE... | --constrained
With --cases, the given small AIGER files are checked instead of random ones
(verdicts from the explicit-state search); with --files, bench data files
(.aag or .aig) or all of its files with constraints, each verdict against
the reference answer of the manifest (time-outs and memory-outs under a cap
of ZELK_AIG_RUN_MEMORY_MB, default 4096, per run are counted, not failures),
four runs at a time. Exit status 0 when everything agrees.
"""
import concurrent.futures
import itertools
import os
import random
import re
import subprocess
import sys
import tempfile

DATA = "/work/shared/bench-data/aiger"


# ---------------------------------------------------------------- AIGER

class Aiger:
    """An AIGER circuit: literals as in the format (2 * variable + sign)."""

    def __init__(self):
        self.maxvar = 0
        self.inputs, self.latches, self.ands = [], [], {}
        self.outputs, self.bad, self.constraints, self.justice, self.fairness = [], [], [], [], []
        self.names = {}  # ("i" | "l", position) -> symbol

    def input_name(self, k):
        return self.names.get(("i", k), "_aiger_i%d__" % k)

    def latch_name(self, k):
        return self.names.get(("l", k), "_aiger_l%d__" % k)

    def value(self, lit, env):
        """The literal's value; env maps input and latch variables to bools
        and memoises gates."""
        v = lit >> 1
        if v == 0:
            return bool(lit & 1)
        if v not in env:
            stack = [v]
            while stack:
                u = stack[-1]
                if u in env:
                    stack.pop()
                    continue
                if u not in self.ands:
                    env[u] = False  # undefined: cannot happen in a valid file
                    continue
                a, b = self.ands[u]
                todo = [x >> 1 for x in (a, b) if (x >> 1) != 0 and (x >> 1) not in env]
                if todo:
                    stack.extend(todo)
                    continue
                env[u] = self.value(a, env) and self.value(b, env)
                stack.pop()
        return env[v] != bool(lit & 1)


def read_aiger(path):
    with open(path, "rb") as f:
        data = f.read()
    pos = data.index(b"\n")
    head = data[:pos].split()
    pos += 1
    binary = head[0] == b"aig"
    nums = [int(x) for x in head[1:]] + [0] * 4
    m, ni, nl, no, na, nb, nc, nj, nf = nums[:9]
    g = Aiger()
    g.maxvar = m

    def line():
        nonlocal pos
        end = data.index(b"\n", pos)
        text = data[pos:end].decode()
        pos = end + 1
        return [int(x) for x in text.split()]

    for k in range(ni):
        g.inputs.append(2 * (k + 1) if binary else line()[0])
    for k in range(nl):
        w = line()
        if binary:
            w = [2 * (ni + k + 1)] + w
        lit, nxt = w[0], w[1]
        reset = w[2] if len(w) > 2 else 0
        g.latches.append((lit, nxt, reset))
    g.outputs = [line()[0] for _ in range(no)]
    g.bad = [line()[0] for _ in range(nb)]
    g.constraints = [line()[0] for _ in range(nc)]
    sizes = [line()[0] for _ in range(nj)]
    g.justice = [[line()[0] for _ in range(s)] for s in sizes]
    g.fairness = [line()[0] for _ in range(nf)]
    if binary:
        def number():
            nonlocal pos
            x, shift = 0, 0
            while True:
                c = data[pos]
                pos += 1
                x |= (c & 0x7f) << shift
                shift += 7
                if c < 0x80:
                    return x
        for k in range(na):
            lhs = 2 * (ni + nl + k + 1)
            r0 = lhs - number()
            r1 = r0 - number()
            g.ands[lhs >> 1] = (r0, r1)
    else:
        for _ in range(na):
            lhs, r0, r1 = line()
            g.ands[lhs >> 1] = (r0, r1)
    for raw in data[pos:].split(b"\n"):
        text = raw.decode("latin-1")
        if text == "c":
            break
        mt = re.match(r"^([il])(\d+) (.*)$", text)
        if mt:
            g.names[(mt.group(1), int(mt.group(2)))] = mt.group(3)
    return g


def write_aag(g):
    head = "aag %d %d %d %d %d %d %d %d %d" % (
        g.maxvar, len(g.inputs), len(g.latches), len(g.outputs), len(g.ands), len(g.bad), len(g.constraints),
        len(g.justice), len(g.fairness))
    out = [head]
    out += ["%d" % i for i in g.inputs]
    out += ["%d %d %d" % l for l in g.latches]
    out += ["%d" % o for o in g.outputs + g.bad + g.constraints]
    out += ["%d" % len(j) for j in g.justice]
    out += ["%d" % x for j in g.justice for x in j]
    out += ["%d" % x for x in g.fairness]
    out += ["%d %d %d" % (2 * v, a, b) for v, (a, b) in sorted(g.ands.items())]
    out += ["%s%d %s" % (t, k, n) for (t, k), n in sorted(g.names.items())]
    return "\n".join(out) + "\n"


def gen_aiger(rnd):
    """A random circuit with at least one constraint and one property."""
    g = Aiger()
    ni, nl, na = rnd.randint(0, 3), rnd.randint(0, 4), rnd.randint(0, 10)
    g.maxvar = ni + nl + na
    g.inputs = [2 * (k + 1) for k in range(ni)]
    pool = [2 * (k + 1) for k in range(ni + nl)]

    def pick():
        if rnd.random() < 0.06 or not pool:
            return rnd.randint(0, 1)
        return rnd.choice(pool) ^ rnd.randint(0, 1)

    for k in range(na):
        v = ni + nl + k + 1
        g.ands[v] = (pick(), pick())
        pool.append(2 * v)
    for k in range(nl):
        lit = 2 * (ni + k + 1)
        reset = rnd.choice([0, 0, 0, 1, lit])
        g.latches.append((lit, pick(), reset))
    g.bad = [pick() for _ in range(rnd.randint(0, 2))]
    g.constraints = [pick() for _ in range(rnd.randint(1, 3))]
    if not g.bad or rnd.random() < 0.3:
        g.justice = [[pick() for _ in range(rnd.randint(1, 2))]]
        if rnd.random() < 0.4:
            g.fairness = [pick()]
    for k in range(ni):
        if rnd.random() < 0.2:
            g.names[("i", k)] = "in%d" % k
    for k in range(nl):
        if rnd.random() < 0.2:
            g.names[("l", k)] = "reg%d" % k
    return g


# ---------------------------------------------------------------- oracle

def states_and_steps(g):
    """The initial states and the step function of the explicit search."""
    lvars = [l >> 1 for l, _, _ in g.latches]
    ivars = [i >> 1 for i in g.inputs]
    choices = []
    for l, _, reset in g.latches:
        choices.append([False, True] if reset == l else [bool(reset)])
    inits = [tuple(c) for c in itertools.product(*choices)]
    all_inputs = list(itertools.product([False, True], repeat=len(ivars)))

    def steps(state):
        """(inputs, environment, successor) of every step allowed in state."""
        for inp in all_inputs:
            env = dict(zip(lvars, state))
            env.update(zip(ivars, inp))
            if all(g.value(c, env) for c in g.constraints):
                yield inp, env, tuple(g.value(n, env) for _, n, _ in g.latches)

    return inits, steps


def oracle(g):
    """Verdicts by name: "True" when the property holds."""
    inits, steps = states_and_steps(g)
    reach, frontier, edges = set(inits), list(inits), {}
    while frontier:
        s = frontier.pop()
        edges[s] = list(steps(s))
        for _, _, t in edges[s]:
            if t not in reach:
                reach.add(t)
                frontier.append(t)
    verdicts = {}
    nb = len(g.bad)
    for k, b in enumerate(g.bad):
        hit = any(g.value(b, env) for s in reach for _, env, _ in edges[s])
        verdicts["AIGER_ALWAYS_%d" % (nb - 1 - k)] = "False" if hit else "True"
    nj = len(g.justice)
    for j, lits in enumerate(g.justice):
        verdicts["AIGER_JUSTICE_%d" % (nj - 1 - j)] = "False" if fair_cycle(g, reach, edges, lits + g.fairness) \
            else "True"
    return verdicts


def fair_cycle(g, reach, edges, lits):
    """A reachable cycle on which every literal holds in some step."""
    index, low, on, stack, comps = {}, {}, set(), [], []
    counter = [0]

    def visit(root):
        work = [(root, 0)]
        index[root] = low[root] = counter[0]
        counter[0] += 1
        stack.append(root)
        on.add(root)
        while work:
            v, i = work[-1]
            succ = edges[v]
            if i < len(succ):
                work[-1] = (v, i + 1)
                w = succ[i][2]
                if w not in index:
                    index[w] = low[w] = counter[0]
                    counter[0] += 1
                    stack.append(w)
                    on.add(w)
                    work.append((w, 0))
                elif w in on:
                    low[v] = min(low[v], index[w])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[v])
            if low[v] == index[v]:
                comp = set()
                while True:
                    w = stack.pop()
                    on.discard(w)
                    comp.add(w)
                    if w == v:
                        break
                comps.append(comp)

    for s in reach:
        if s not in index:
            visit(s)
    for comp in comps:
        inner = [env for s in comp for _, env, t in edges[s] if t in comp]
        if inner and all(any(g.value(l, env) for env in inner) for l in lits):
            return True
    return False


# ---------------------------------------------------------------- traces

def check_trace(g, prop, steps, loops):
    """None when the trace is a counterexample of prop under the AIGER
    semantics, else what is wrong. steps: one {name: bool} per trace step."""
    lnames = [g.latch_name(k) for k in range(len(g.latches))]
    inames = [g.input_name(k) for k in range(len(g.inputs))]
    lvars = [l >> 1 for l, _, _ in g.latches]
    ivars = [i >> 1 for i in g.inputs]
    states = []
    for k, st in enumerate(steps):
        if any(n not in st for n in lnames):
            return "step %d lacks a latch" % (k + 1)
        states.append([st[n] for n in lnames])
    for (l, _, reset), v in zip(g.latches, states[0]):
        if reset != l and v != bool(reset):
            return "the first state is not initial"
    envs = []
    for k in range(len(steps) - 1):
        env = dict(zip(lvars, states[k]))
        env.update((iv, steps[k + 1].get(n, False)) for iv, n in zip(ivars, inames))
        if not all(g.value(c, env) for c in g.constraints):
            return "a constraint fails in step %d" % (k + 1)
        if [g.value(n, env) for _, n, _ in g.latches] != states[k + 1]:
            return "step %d does not follow from step %d" % (k + 2, k + 1)
        envs.append(env)
    m = re.match(r"AIGER_ALWAYS_(\d+)$", prop)
    if m:
        bad = g.bad[len(g.bad) - 1 - int(m.group(1))]
        # The violation on the last transition, or in the last state
        # whatever the inputs: a violation that depends on the inputs of its
        # step shows them.
        if envs and g.value(bad, envs[-1]):
            return None
        if len(ivars) > 12:
            return "cannot search the inputs of the last step"
        seen = set()
        for inp in itertools.product([False, True], repeat=len(ivars)):
            env = dict(zip(lvars, states[-1]))
            env.update(zip(ivars, inp))
            seen.add(g.value(bad, env) and all(g.value(c, env) for c in g.constraints))
        if seen == {True}:
            return None
        return "the inputs of the violating step are missing" if True in seen else "no violation at the end"
    m = re.match(r"AIGER_JUSTICE_(\d+)$", prop)
    if m:
        lits = g.justice[len(g.justice) - 1 - int(m.group(1))] + g.fairness
        for start in loops:
            if states[start] != states[-1]:
                continue
            loop = envs[start:]
            if loop and all(any(g.value(l, env) for env in loop) for l in lits):
                return None
        return "no fair loop"
    return None


VERDICT = re.compile(r"^-- (\d+) (\S+) ?(\S*): (\S+)$")
OWNER = re.compile(r"^-- trace (\d+) of property (-?\d+)$")
STEP = re.compile(r"^-- trace (\d+) step (\d+)( loop)?:(.*)$")


# Address-space cap of each run on the bench data's files: four runs go at
# once, and a BDD engine on a large design can grow past the machine's
# memory, where the kernel would kill one of them (or another process) at
# random. Under the cap the engine reports "Out of memory" (or the decision
# diagram package its own allocation failure, "unable to allocate N bytes",
# before it stops with status 1) and the run is counted as a memory-out,
# like a time-out.
FILE_RUN_MEMORY = int(os.environ.get("ZELK_AIG_RUN_MEMORY_MB", "4096")) << 20
SANITIZED = os.environ.get("ZELK_SANITIZED") == "1"


def run(cmd, limit, memory=None):
    """(exit status, verdicts, bad replays, traces by property, output) of
    one run; None on a time-out, "memout" when the run ran out of memory
    under the cap MEMORY (bytes of address space)."""
    env = None
    if memory and SANITIZED:
        # A sanitizer build reserves a shadow of the whole address space at
        # start: it gets its allocator's resident-memory limit instead.
        env = dict(os.environ)
        opts = env.get("ASAN_OPTIONS", "")
        env["ASAN_OPTIONS"] = (opts + ":" if opts else "") + "hard_rss_limit_mb=%d" % (memory >> 20)
    elif memory:
        # The cap is set by a shell that then becomes the run: a Python
        # function run in the child between fork and exec is not safe while
        # the pool's other threads run.
        cmd = ["sh", "-c", 'ulimit -v %d && exec "$0" "$@"' % (memory >> 10)] + cmd
    try:
        p = subprocess.run(cmd, capture_output=True, text=True, timeout=limit, env=env)
    except subprocess.TimeoutExpired:
        return None
    if memory and p.returncode != 0 and any(
            m in p.stdout + p.stderr
            for m in ("Out of memory", "hard rss limit exhausted", "\nunable to allocate ")):
        return "memout"
    names, verdicts, owners, traces, loops = {}, {}, {}, {}, {}
    for line in p.stdout.splitlines():
        m = VERDICT.match(line)
        if m:
            verdicts[m.group(3)] = m.group(4)
            names[int(m.group(1))] = m.group(3)
            continue
        m = OWNER.match(line)
        if m:
            owners[int(m.group(1))] = int(m.group(2))
            continue
        m = STEP.match(line)
        if m:
            t = int(m.group(1))
            values = {}
            for item in m.group(4).split("\t")[1:]:
                name, _, val = item.rpartition("=")
                values[name] = val == "TRUE"
            traces.setdefault(t, []).append(values)
            if m.group(3):
                loops.setdefault(t, []).append(int(m.group(2)) - 1)
    bad_replays = [l for l in p.stdout.splitlines() if "NOT an execution" in l]
    by_prop = {names.get(o, "?"): (traces.get(t, []), loops.get(t, [])) for t, o in owners.items()}
    return p.returncode, verdicts, bad_replays, by_prop, p.stdout + p.stderr


def engines(exe, portfolio):
    """(label, command prefix, may leave LTL unchecked) of every run."""
    return [
        ("bdd", [exe, "-e", "bdd"], False),
        ("bdd-relational", [exe, "-e", "bdd", "-relational"], False),
        ("ic3", [exe, "-e", "ic3"], False),
        ("ic3-model", [exe, "-e", "ic3", "-model"], False),
        ("ic3-model-new", [exe, "-e", "ic3", "-model", "-new"], False),
        ("ic3inv", [exe, "-e", "ic3inv"], True),
        ("ic3rw", [exe, "-e", "ic3rw"], True),
        ("portfolio", [exe, "-e", "portfolio", "-exe", portfolio], False),
    ]


class Tally:
    def __init__(self):
        self.checks = self.wrong = self.failures = self.traces = self.timeouts = self.memouts = 0

    def report(self, what):
        self.failures += 1
        print(what)


def check_file(path, g, expected, runs, limit, tally, results=None):
    """Every run on one file (or the results of runs made already);
    expected maps property names to verdicts (a missing name is not
    compared)."""
    if results is None:
        results = [run(cmd + ["-trace", path], limit) for _, cmd, _ in runs]
    for (label, cmd, may_skip), r in zip(runs, results):
        if r is None:
            tally.timeouts += 1
            print("timeout  %s %s" % (label, path))
            continue
        if r == "memout":
            tally.memouts += 1
            print("memout   %s %s" % (label, path))
            continue
        rc, verdicts, bad, by_prop, out = r
        if rc != 0:
            tally.report("FAILURE (exit %d) %s on %s\n%s" % (rc, label, path, out[-1500:]))
            continue
        if bad:
            tally.report("BAD REPLAY %s on %s: %s" % (label, path, bad))
        for name, want in expected.items():
            got = verdicts.get(name, "missing")
            if may_skip and got == "Unchecked" and name.startswith("AIGER_JUSTICE"):
                continue
            tally.checks += 1
            if got != want:
                tally.wrong += 1
                print("WRONG %s on %s %s: %s, expected %s" % (label, path, name, got, want))
        for name, (steps, loops) in by_prop.items():
            if not steps:
                continue
            tally.traces += 1
            why = check_trace(g, name, steps, loops)
            if why is not None:
                tally.report("BAD TRACE %s on %s %s: %s" % (label, path, name, why))


def manifest_rows():
    with open(os.path.join(DATA, "MANIFEST.tsv")) as f:
        return [row.split("\t") for row in f.read().splitlines()[1:]]


def manifest_answers():
    return {cols[0]: cols[11] for cols in manifest_rows()}


def constrained_files():
    """File name -> whether the manifest counts constraints in it."""
    return {cols[0]: int(cols[9]) > 0 for cols in manifest_rows()}


def main():
    argv = sys.argv[1:]
    if len(argv) < 3:
        print(__doc__)
        return 2
    exe, portfolio = argv[0], argv[1]
    runs = engines(exe, portfolio)
    tally = Tally()
    if argv[2] == "--cases":
        for path in argv[3:]:
            g = read_aiger(path)
            check_file(path, g, oracle(g), runs, 60, tally)
    elif argv[2] == "--files":
        if not os.path.exists(os.path.join(DATA, "MANIFEST.tsv")):
            return 77
        limit, rest = float(argv[3]), argv[4:]
        if rest[:1] == ["--engines"]:
            chosen = rest[1].split(",")
            runs = [r for r in runs if r[0] in chosen]
            rest = rest[2:]
        answers = manifest_answers()
        if rest == ["--constrained"]:
            rest = [f for f, c in constrained_files().items() if c]
        paths = [f if os.path.isabs(f) else os.path.join(DATA, f) for f in rest]
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            pending = [[pool.submit(run, cmd + ["-trace", path], limit, FILE_RUN_MEMORY) for _, cmd, _ in runs] for path in paths]
            for path, futures in zip(paths, pending):
                g = read_aiger(path)
                want = {"safe": "True", "unsafe": "False"}.get(answers.get(os.path.basename(path), ""))
                expected = {"AIGER_ALWAYS_0": want} if want and len(g.bad) == 1 else {}
                check_file(path, g, expected, runs, limit, tally, [f.result() for f in futures])
                sys.stdout.flush()
    else:
        rounds, seed = int(argv[2]), int(argv[3])
        keep = argv[5] if len(argv) > 5 and argv[4] == "--keep" else None
        rnd = random.Random(seed)
        tmp = tempfile.mkdtemp(prefix="aigcons")
        for r in range(rounds):
            g = gen_aiger(rnd)
            path = os.path.join(keep or tmp, "c%d_%d.aag" % (seed, r))
            with open(path, "w") as f:
                f.write(write_aag(g))
            check_file(path, g, oracle(g), runs, 60, tally)
            if not keep:
                os.remove(path)
        os.rmdir(tmp)
    print("checks %d, wrong %d, failures %d, traces checked %d, time-outs %d, memory-outs %d" % (
        tally.checks, tally.wrong, tally.failures, tally.traces, tally.timeouts, tally.memouts))
    return 0 if tally.wrong == 0 and tally.failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
