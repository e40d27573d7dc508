"""The z3 sessions of the campaign harness (oracle.PeerSession) answer
every query as a fresh z3 run does, whatever the queries before it left
behind: the same output, error output and exit status, from the text on
standard input and from a file. Skipped (77) without z3."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import oracle  # noqa: E402

# In turn, so that every query meets the state the one before left: open
# frames, declarations, a set logic, options set, a stopped peer.
QUERIES = [
    '(declare-const x Int)\n(assert (> x 2))\n(check-sat)\n(get-value (x))\n',
    # errors on the first line and on a later one, positions included
    '(assert (> y 0))\n(declare-const x Int)\n(assert (> x (foo 1)))\n(check-sat)\n',
    '(declare-fun f (Int) Int)(push 1)(declare-const y Int)(assert (= (f y) 2))(check-sat)',
    # the declarations and frames of the query before are gone
    '(assert (= (f y) 2))\n(check-sat)\n(pop 1)\n',
    '(set-logic QF_LIA)(declare-const x Int)(assert (< x 0))(check-sat)',
    # options: a session of their own, and they stay there
    '(set-option :produce-unsat-cores true)\n(declare-const x Int)\n(assert (! (> x 0) :named a))\n'
    '(assert (< x 0))\n(check-sat)\n(get-unsat-core)\n',
    '(declare-const x Int)\n(assert (! (> x 0) :named a))\n(assert (< x 0))\n(check-sat)\n(get-unsat-core)\n'
    '(get-option :produce-unsat-cores)\n',
    '(set-option :produce-models false)(declare-const x Int)(check-sat)(get-model)',
    '(declare-const x Int)(check-sat)(get-model)',
    # an option after another command, or one that changes what is printed: a fresh process
    '(declare-const x Int)(set-option :produce-models false)(check-sat)(get-model)',
    '(set-option :print-success true)(check-sat)',
    # the query stops the peer; the next one gets a new one
    '(simplify (+ 1 2))(exit)(check-sat)',
    '(check-sat)\n(get-info :reason-unknown)',
    # a parenthesis left open: a fresh process
    '(check-sat)(assert (> 1',
    '(echo "a ) string")(declare-const |odd ( name| Bool)(assert |odd ( name|)(check-sat) ; a comment )\n',
    '',
]


def fresh(cmd, text):
    saved = os.environ.get('ZELK_ORACLE_SESSIONS')
    os.environ['ZELK_ORACLE_SESSIONS'] = '0'
    try:
        return oracle.peer_query_full(cmd, text, 30)
    finally:
        if saved is None:
            del os.environ['ZELK_ORACLE_SESSIONS']
        else:
            os.environ['ZELK_ORACLE_SESSIONS'] = saved


def main():
    if not oracle.have_z3():
        print('no z3: skipped')
        return 77
    bad = 0
    tmp = tempfile.mkdtemp()
    for i, q in enumerate(QUERIES + QUERIES):
        if i < len(QUERIES):
            cmd, text = ['z3', '-in', '-T:20'], q
        else:
            # the same again from files, with the sessions the first round left
            path = os.path.join(tmp, 'q%d.smt2' % i)
            with open(path, 'w') as f:
                f.write(q)
            cmd, text = ['z3', '-T:20', path], None
        want = fresh(cmd, text)
        got = oracle.peer_query_full(cmd, text, 30)
        if got != want:
            print('query %d differs:\n%s\n-- fresh: %r\n-- session: %r' % (i, q, want, got))
            bad += 1
    # Past the call's limit: None, as run() gives, and the next query is answered.
    hard = '(declare-const x Int)(declare-const y Int)(assert (> (* x x x x) (* 1231 y y y y y) 1293891))' \
           '(assert (= (* x y x y x) (+ 1 (* y y y y x x x x x))))(check-sat)'
    late = oracle.peer_query_full(['z3', '-in'], hard, 0.3)
    if late != (None, None, -1) and late[0].strip() not in ('sat', 'unsat', 'unknown'):
        print('past the limit: %r' % (late,))
        bad += 1
    after = oracle.peer_query_full(['z3', '-in'], '(check-sat)', 30)
    if after != ('sat\n', '', 0):
        print('after a stopped query: %r' % (after,))
        bad += 1
    print('%d queries, %d differ' % (2 * len(QUERIES), bad))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
