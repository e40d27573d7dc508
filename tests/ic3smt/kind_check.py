#!/usr/bin/env python3
"""K-induction (mode 6) alone against the explicit search, on the random
systems of random_check.py or, with -n, the non-linear ones of
nonlinear_check.py.

    kind_check.py IC3SMT_RUN FIRST_SEED COUNT [-n] [-t SECONDS] [-b BOUND] [-o SEC.OPT=VAL]...

Every verdict is checked: a counterexample is replayed exactly, must be
as short as the search's and pass the witness check; a proof has no
inductive invariant for the witness check to take; "safe" must not meet a violation; where the
search has a violation within the bound, the engine must find it (an
"unknown" there is a disagreement, and so is a run past the time-out on a
linear system; on a non-linear one the engine waits for every inductive
step query, which the solver may not finish, so a time-out there is only
counted). Exit status 1 on a disagreement.
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import random_check as rc  # noqa: E402


def main():
    args = sys.argv[1:]
    timeout, bound, nonlinear, pos, opts = 20.0, 8, False, [], []
    i = 0
    while i < len(args):
        if args[i] == '-t':
            timeout = float(args[i + 1]); i += 2
        elif args[i] == '-b':
            bound = int(args[i + 1]); i += 2
        elif args[i] == '-o':
            opts += ['-o', args[i + 1]]; i += 2
        elif args[i] == '-n':
            nonlinear = True; i += 1
        else:
            pos.append(args[i]); i += 1
    if len(pos) != 3:
        print(__doc__)
        return 2
    if nonlinear:
        import nonlinear_check  # noqa: F401  (installs its generator in random_check)
    run, first, count = pos[0], int(pos[1]), int(pos[2])
    tally = dict(unsafe=0, safe=0, unknown=0, timeout=0, open=0)
    bad = []
    with tempfile.TemporaryDirectory(prefix='ic3smt_kind_') as tmp:
        for seed in range(first, first + count):
            sysd = rc.gen_system(seed)
            # Products of variables square the values' sizes at every step:
            # the non-linear search stops a few steps past the bound.
            truth, depth = rc.bfs(sysd, max_depth=bound + 4) if nonlinear else rc.bfs(sysd)
            if truth not in ('safe', 'unsafe'):
                tally['open'] += 1
            path = os.path.join(tmp, 's%d.vmt' % seed)
            with open(path, 'w') as f:
                f.write(rc.to_vmt(sysd))
            must = truth == 'unsafe' and depth <= bound
            lines = rc.run_lines([run, '-m', '6', '-w', '-c', '-o', 'bmc.max_k=%d' % bound] + opts + [path], timeout,
                                 must_answer=must and not nonlinear)
            v = lines[0] if lines else 'error: no output'
            problem = None
            if v == 'unsafe':
                tally['unsafe'] += 1
                try:
                    steps = rc.parse_trace(lines)
                    why = rc.replay(sysd, steps)
                except (ValueError, IndexError) as e:
                    why = 'unreadable trace: %s' % e
                if why:
                    problem = 'bad counterexample: ' + why
                elif truth == 'unsafe' and len(steps) != depth + 1:
                    problem = 'counterexample of %d states, the shortest has %d' % (len(steps), depth + 1)
                elif truth == 'safe':
                    problem = 'unsafe, but the reachable states are all safe'
                elif 'witness check: ok' not in lines:
                    problem = 'the counterexample fails the witness check'
            elif v == 'safe':
                tally['safe'] += 1
                if truth == 'unsafe':
                    problem = 'safe, but a violation exists at depth %d' % depth
                elif lines[1:3] != ['witness kind: none', 'witness check: no inductive invariant to check']:
                    problem = 'a proof by k-induction checked as an invariant: %s' % lines[1:3]
            elif v == 'time-out' and nonlinear:
                tally['timeout'] += 1
            elif v == 'time-out':
                tally['timeout'] += 1
                problem = 'time-out on a linear system (bound %d)' % bound
            elif v == 'unknown':
                tally['unknown'] += 1
                if truth == 'unsafe' and depth <= bound:
                    problem = '%s, but the search has a violation at depth %d' % (v, depth)
            else:
                problem = v
            if problem:
                bad.append(seed)
                print('seed %d: %s' % (seed, problem))
    print('k-induction on %d %ssystems (bound %d): %d unsafe, %d safe, %d unknown, %d time-outs; %d open for the '
          'search; %d disagreements' % (count, 'non-linear ' if nonlinear else '', bound, tally['unsafe'],
                                        tally['safe'], tally['unknown'], tally['timeout'], tally['open'], len(bad)))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
