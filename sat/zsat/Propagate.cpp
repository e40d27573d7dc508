// Unit propagation over two watched literals. A watcher carries a blocking
// literal: when it is true the clause is satisfied and its memory is never
// touched. The loop allocates nothing except when a watch list must grow.
#include "sat/zsat/Solver.h"

namespace Zsat {

CRef Solver::propagate() {
    CRef confl = CRef_Undef;
    int num_props = 0;
    // Nothing below grows the value array or the arena, so their base
    // pointers stay valid for the whole call; holding them in locals spares
    // reloading them after every store into a watch list or a clause.
    const lbool* vals = lit_values;
    ClauseAllocator& ca = arena;
    auto val = [vals](Lit l) { return vals[toInt(l)]; };

    while (prop_head < trail.size()) {
        Lit p = trail[prop_head++];
        // The watch list of the next literal on the trail is needed next:
        // start fetching it while this one is scanned.
        if (prop_head < trail.size()) __builtin_prefetch((const Watcher*)watches[trail[prop_head]]);
        vec<Watcher>& ws = watches.lookup(p);
        Watcher *i, *j, *end;
        num_props++;
        Lit false_lit = ~p;

        // Until a watch leaves the list nothing needs to move: the leading
        // watchers whose blocker is true are passed over without a copy.
        for (i = (Watcher*)ws, end = i + ws.size(); i != end && val(i->blockerLit()) == l_True;) i++;
        for (j = i; i != end;) {
            Lit blocker = i->blockerLit();
            if (val(blocker) == l_True) {
                *j++ = *i++;
                continue;
            }
            if (i->isBinary()) {
                // Two-literal clause: the blocker is the other literal. The
                // clause gets the order the general case below would give it
                // (the false literal at position 1) by two stores, without
                // being read.
                CRef cr = i->cref;
                Clause& c = ca[cr];
                c[0] = blocker;
                c[1] = false_lit;
                *j++ = *i++;
                if (val(blocker) == l_False) {
                    confl = cr;
                    prop_head = trail.size();
                    while (i < end) *j++ = *i++;
                } else if (chrono_backtrack) {
                    enqueueAtLevel(blocker, level(var(false_lit)), cr);
                } else {
                    uncheckedEnqueue(blocker, cr);
                }
                continue;
            }

            // Make sure the false literal is at position 1.
            CRef cr = i->cref;
            Clause& c = ca[cr];
            Lit first = c[0];
            if (first == false_lit) {
                first = c[1];
                c[0] = first;
                c[1] = false_lit;
            }
            i++;

            Watcher w = Watcher(cr, first);
            if (first != blocker && val(first) == l_True) {
                *j++ = w;
                continue;
            }

            // Look for a new literal to watch.
            int sz = c.size();
            for (int k = 2; k < sz; k++) {
                Lit q = c[k];
                if (val(q) != l_False) {
                    c[1] = q;
                    c[k] = false_lit;
                    watches[~q].push(w);
                    // The clause may still lack a true literal: its new
                    // watch must be scanned again (see `satisfiedByTrail`).
                    if (var(q) < complete_cursor) complete_cursor = var(q);
                    goto NextClause;
                }
            }

            // Unit or conflicting under the assignment.
            if (chrono_backtrack && val(first) != l_False) {
                // The implied literal takes the highest level among the false
                // ones, whose literal becomes the second watch.
                int best = 1, lvl = level(var(c[1]));
                for (int k = 2; k < sz; k++)
                    if (level(var(c[k])) > lvl) lvl = level(var(c[k])), best = k;
                if (best != 1) {
                    c[1] = c[best];
                    c[best] = false_lit;
                    watches[~c[1]].push(w);
                    if (var(c[1]) < complete_cursor) complete_cursor = var(c[1]);
                } else {
                    *j++ = w;
                }
                enqueueAtLevel(first, lvl, cr);
                goto NextClause;
            }
            *j++ = w;
            if (val(first) == l_False) {
                confl = cr;
                prop_head = trail.size();
                while (i < end) *j++ = *i++;
            } else {
                uncheckedEnqueue(first, cr);
            }
        NextClause:;
        }
        ws.shrink_((int)(i - j));
    }
    propagations += num_props;
    simplify_props_left -= num_props;
    return confl;
}

}  // namespace Zsat
