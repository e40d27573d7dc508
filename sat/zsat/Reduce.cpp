// Clause database upkeep: learnt-clause reduction by activity, level-0
// simplification (satisfied clauses and false literals removed, released
// variables recycled) and compaction of the clause arena. Compaction moves
// every live clause into a fresh arena and rewrites all references to it.
#include <cstdio>

#include "sat/zsat/Solver.h"

namespace Zsat {

namespace {
// Learnt clauses to delete first: longer than two literals, low activity.
struct reduceDB_lt {
    ClauseAllocator& ca;
    explicit reduceDB_lt(ClauseAllocator& c) : ca(c) {}
    bool operator()(CRef x, CRef y) const {
        return ca[x].size() > 2 && (ca[y].size() == 2 || ca[x].activity() < ca[y].activity());
    }
};
}  // namespace

void Solver::reduceDB() {
    int i, j;
    double extra_lim = clause_bump / learnts.size();

    // Remove half of the learnt clauses, minus the binary and locked ones,
    // plus every clause whose activity is below extra_lim.
    sort(learnts, reduceDB_lt(arena));
    for (i = j = 0; i < learnts.size(); i++) {
        Clause& c = arena[learnts[i]];
        if (c.size() > 2 && !locked(c) && (i < learnts.size() / 2 || c.activity() < extra_lim))
            removeClause(learnts[i]);
        else
            learnts[j++] = learnts[i];
    }
    learnts.shrink_(i - j);
    checkGarbage();
}

void Solver::removeSatisfied(vec<CRef>& cs) {
    int i, j;
    for (i = j = 0; i < cs.size(); i++) {
        Clause& c = arena[cs[i]];
        if (satisfied(c)) {
            removeClause(cs[i]);
        } else {
            // Literals 0 and 1 are watched and not false at level 0; trim the rest.
            for (int k = 2; k < c.size(); k++) {
                if (value(c[k]) == l_False) {
                    c[k--] = c[c.size() - 1];
                    c.pop();
                }
            }
            cs[j++] = cs[i];
        }
    }
    cs.shrink_(i - j);
}

void Solver::rebuildOrderHeap() {
    if (vmtf_order) return;  // no heap
    vec<Var> vs;
    for (Var v = 0; v < nVars(); v++)
        if (decision[v] && value(v) == l_Undef) vs.push(v);
    decision_heap.build(vs);
}

bool Solver::simplify() {
    if (!ok || propagate() != CRef_Undef) return ok = false;

    if (nAssigns() == simplify_assigns || simplify_props_left > 0) return true;

    removeSatisfied(learnts);
    if (remove_satisfied) {
        removeSatisfied(clauses);

        // Released variables leave the trail and become reusable.
        if (released_vars.size() > 0) {
            for (int i = 0; i < released_vars.size(); i++) seen[released_vars[i]] = 1;
            int i, j;
            for (i = j = 0; i < trail.size(); i++)
                if (seen[var(trail[i])] == 0) trail[j++] = trail[i];
            trail.shrink_(i - j);
            prop_head = trail.size();
            for (i = 0; i < released_vars.size(); i++) seen[released_vars[i]] = 0;
            for (i = 0; i < released_vars.size(); i++) free_vars.push(released_vars[i]);
            released_vars.clear();
            setCompleteEnd();
        }
    }
    checkGarbage();
    rebuildOrderHeap();

    simplify_assigns = nAssigns();
    simplify_props_left = (int64_t)(clause_literals + learnt_literals);
    return true;
}

void Solver::relocAll(ClauseAllocator& to) {
    watches.cleanAll();
    for (int v = 0; v < nVars(); v++)
        for (int s = 0; s < 2; s++) {
            vec<Watcher>& ws = watches[mkLit(v, s)];
            for (int j = 0; j < ws.size(); j++) arena.reloc(ws[j].cref, to);
        }

    // Reasons: moved already, or locked and so still needed.
    for (int i = 0; i < trail.size(); i++) {
        Var v = var(trail[i]);
        CRef r = reason(v);
        if (r != CRef_Undef && (arena[r].reloced() || locked(arena[r]))) arena.reloc(var_info[v].reason, to);
    }

    int i, j;
    for (i = j = 0; i < learnts.size(); i++)
        if (arena[learnts[i]].mark() != 1) {
            arena.reloc(learnts[i], to);
            learnts[j++] = learnts[i];
        }
    learnts.shrink_(i - j);

    for (i = j = 0; i < clauses.size(); i++)
        if (arena[clauses[i]].mark() != 1) {
            arena.reloc(clauses[i], to);
            clauses[j++] = clauses[i];
        }
    clauses.shrink_(i - j);
}

void Solver::garbageCollect() {
    ClauseAllocator to(arena.size() - arena.wasted());
    relocAll(to);
    if (verbosity >= 2)
        std::printf("|  Garbage collection:   %12d bytes => %12d bytes             |\n", (int)(arena.size() * 4),
                    (int)(to.size() * 4));
    to.moveTo(arena);
}

}  // namespace Zsat
