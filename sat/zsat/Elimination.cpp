// Clause-level simplifications of the simplifying solver: backward
// subsumption and self-subsuming resolution driven by a queue of new or
// changed clauses (each tested against the occurrence list of its rarest
// variable, most candidates rejected by the abstraction word), asymmetric
// branching, and bounded variable elimination by clause distribution with
// the removed clauses kept in the elimination record.
#include <cstdio>

#include "sat/zsat/SimpSolver.h"

namespace Zsat {

namespace {

// lit_Error: no relation; lit_Undef: c subsumes d; otherwise the literal of c
// whose negation can be removed from d (self-subsuming resolution).
Lit subsumes(const Clause& c, const Clause& d) {
    if (d.size() < c.size() || (c.abstraction() & ~d.abstraction()) != 0) return lit_Error;

    Lit ret = lit_Undef;
    for (int i = 0; i < c.size(); i++) {
        for (int j = 0; j < d.size(); j++) {
            if (c[i] == d[j]) goto ok;
            if (ret == lit_Undef && c[i] == ~d[j]) {
                ret = c[i];
                goto ok;
            }
        }
        return lit_Error;
    ok:;
    }
    return ret;
}

bool containsLit(const Clause& c, Lit p) {
    for (int i = 0; i < c.size(); i++)
        if (c[i] == p) return true;
    return false;
}

// Record layout: the clause's literal codes with v's literal first, then the
// clause length; a default group is one literal code followed by 1.
void mkElimClause(vec<uint32_t>& elimclauses, Lit x) {
    elimclauses.push((uint32_t)toInt(x));
    elimclauses.push(1);
}

void mkElimClause(vec<uint32_t>& elimclauses, Var v, const Clause& c) {
    int first = elimclauses.size();
    int v_pos = -1;
    for (int i = 0; i < c.size(); i++) {
        elimclauses.push((uint32_t)toInt(c[i]));
        if (var(c[i]) == v) v_pos = i + first;
    }
    uint32_t tmp = elimclauses[v_pos];
    elimclauses[v_pos] = elimclauses[first];
    elimclauses[first] = tmp;
    elimclauses.push((uint32_t)c.size());
}

}  // namespace

bool SimpSolver::merge(const Clause& _ps, const Clause& _qs, Var v, vec<Lit>& out_clause) {
    merges++;
    out_clause.clear();

    bool ps_smallest = _ps.size() < _qs.size();
    const Clause& ps = ps_smallest ? _qs : _ps;
    const Clause& qs = ps_smallest ? _ps : _qs;

    for (int i = 0; i < qs.size(); i++) {
        if (var(qs[i]) != v) {
            for (int j = 0; j < ps.size(); j++) {
                if (var(ps[j]) == var(qs[i])) {
                    if (ps[j] == ~qs[i]) return false;
                    goto next;
                }
            }
            out_clause.push(qs[i]);
        }
    next:;
    }
    for (int i = 0; i < ps.size(); i++)
        if (var(ps[i]) != v) out_clause.push(ps[i]);
    return true;
}

bool SimpSolver::merge(const Clause& _ps, const Clause& _qs, Var v, int& size) {
    merges++;

    bool ps_smallest = _ps.size() < _qs.size();
    const Clause& ps = ps_smallest ? _qs : _ps;
    const Clause& qs = ps_smallest ? _ps : _qs;

    size = ps.size() - 1;
    for (int i = 0; i < qs.size(); i++) {
        if (var(qs[i]) != v) {
            for (int j = 0; j < ps.size(); j++) {
                if (var(ps[j]) == var(qs[i])) {
                    if (ps[j] == ~qs[i]) return false;
                    goto next;
                }
            }
            size++;
        }
    next:;
    }
    return true;
}

bool SimpSolver::backwardSubsumptionCheck(bool verbose) {
    int cnt = 0;
    int subsumed = 0;
    int deleted_literals = 0;

    while (subsumption_queue.size() > 0 || bwdsub_assigns < trail.size()) {
        if (stopRequested()) {
            subsumption_queue.clear();
            bwdsub_assigns = trail.size();
            break;
        }

        // Level-0 facts are tested as one-literal clauses.
        if (subsumption_queue.size() == 0 && bwdsub_assigns < trail.size()) {
            Lit l = trail[bwdsub_assigns++];
            arena[unit_probe][0] = l;
            arena[unit_probe].calcAbstraction();
            subsumption_queue.insert(unit_probe);
        }

        CRef cr = subsumption_queue.peek();
        subsumption_queue.pop();
        Clause& c = arena[cr];

        if (c.mark()) continue;

        if (verbose && verbosity >= 2 && cnt++ % 1000 == 0)
            std::printf("subsumption left: %10d (%10d subsumed, %10d deleted literals)\r", subsumption_queue.size(),
                        subsumed, deleted_literals);

        // Scan the occurrences of the rarest variable only.
        Var best = var(c[0]);
        for (int i = 1; i < c.size(); i++)
            if (occurs[var(c[i])].size() < occurs[best].size()) best = var(c[i]);

        // Most candidates fail on their header or abstraction: c's size and
        // abstraction are read once, and c's mark can only change when a
        // candidate is removed or strengthened, so it is tested after that.
        // A candidate d qualifies when it is live, not c, and c_size <=
        // d.size() < lim: one unsigned comparison tests the range.
        vec<CRef>& cs = occurs.lookup(best);
        const int c_size = c.size();
        const uint32_t c_abs = c.abstraction();
        const uint32_t lim = subsumption_lim == -1 ? UINT32_MAX : (uint32_t)subsumption_lim;
        if ((uint32_t)c_size >= lim) continue;
        const uint32_t range = lim - (uint32_t)c_size;
        for (int j = 0; j < cs.size(); j++) {
            CRef dr = cs[j];
            const Clause& d = arena[dr];
            if (d.mark() || (uint32_t)(d.size() - c_size) >= range || dr == cr) continue;
            if ((c_abs & ~d.abstraction()) != 0) continue;

            Lit l = subsumes(c, d);
            if (l == lit_Undef) {
                subsumed++;
                removeClause(dr);
            } else if (l != lit_Error) {
                deleted_literals++;
                if (!strengthenClause(dr, ~l)) return false;
                // d left this list when the removed literal is on `best`.
                if (var(l) == best) j--;
            } else {
                continue;
            }
            if (c.mark()) break;
        }
    }
    return true;
}

bool SimpSolver::asymm(Var v, CRef cr) {
    Clause& c = arena[cr];
    if (c.mark() || satisfied(c)) return true;

    newDecisionLevel();
    Lit l = lit_Undef;
    for (int i = 0; i < c.size(); i++) {
        if (var(c[i]) != v && value(c[i]) != l_False) uncheckedEnqueue(~c[i]);
        else l = c[i];
    }

    if (propagate() != CRef_Undef) {
        cancelUntil(0);
        asymm_lits++;
        if (!strengthenClause(cr, l)) return false;
    } else {
        cancelUntil(0);
    }
    return true;
}

bool SimpSolver::asymmVar(Var v) {
    const vec<CRef>& cls = occurs.lookup(v);
    if (value(v) != l_Undef || cls.size() == 0) return true;

    for (int i = 0; i < cls.size(); i++)
        if (!asymm(v, cls[i])) return false;

    return backwardSubsumptionCheck();
}

bool SimpSolver::eliminateVar(Var v) {
    const vec<CRef>& cls = occurs.lookup(v);

    pos.clear();
    neg.clear();
    for (int i = 0; i < cls.size(); i++) (containsLit(arena[cls[i]], mkLit(v)) ? pos : neg).push(cls[i]);

    // Give up when the resolvents would outnumber the clauses they replace
    // (plus `grow`) or one would be longer than `clause_lim`.
    int cnt = 0;
    int clause_size = 0;
    for (int i = 0; i < pos.size(); i++)
        for (int j = 0; j < neg.size(); j++)
            if (merge(arena[pos[i]], arena[neg[j]], v, clause_size) &&
                (++cnt > cls.size() + grow || (clause_lim != -1 && clause_size > clause_lim)))
                return true;

    eliminated[v] = 1;
    setDecisionVar(v, false);
    eliminated_vars++;

    // Keep the smaller side; the default value covers the other side.
    if (pos.size() > neg.size()) {
        for (int i = 0; i < neg.size(); i++) mkElimClause(elim_clauses, v, arena[neg[i]]);
        mkElimClause(elim_clauses, mkLit(v));
    } else {
        for (int i = 0; i < pos.size(); i++) mkElimClause(elim_clauses, v, arena[pos[i]]);
        mkElimClause(elim_clauses, ~mkLit(v));
    }

    for (int i = 0; i < cls.size(); i++) removeClause(cls[i]);

    for (int i = 0; i < pos.size(); i++)
        for (int j = 0; j < neg.size(); j++)
            if (merge(arena[pos[i]], arena[neg[j]], v, resolvent)) {
                resolvent.copyTo(add_buffer);
                if (!addClause_(add_buffer)) return ok = false;
            }

    occurs[v].clear(true);
    if (watches[mkLit(v)].size() == 0) watches[mkLit(v)].clear(true);
    if (watches[~mkLit(v)].size() == 0) watches[~mkLit(v)].clear(true);

    return backwardSubsumptionCheck();
}

bool SimpSolver::substitute(Var v, Lit x) {
    if (!ok) return false;

    eliminated[v] = 1;
    setDecisionVar(v, false);
    const vec<CRef>& cls = occurs.lookup(v);

    for (int i = 0; i < cls.size(); i++) {
        CRef cr = cls[i];
        const Clause& c = arena[cr];
        add_buffer.clear();
        for (int j = 0; j < c.size(); j++) {
            Lit p = c[j];
            add_buffer.push(var(p) == v ? x ^ sign(p) : p);
        }
        removeClause(cr);
        if (!addClause_(add_buffer)) return ok = false;
    }
    return true;
}

}  // namespace Zsat
