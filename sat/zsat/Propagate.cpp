// Unit propagation over two watched literals. A watcher carries a blocking
// literal: when it is true the clause is satisfied and its memory is never
// touched. The loop allocates nothing except when a watch list must grow.
#include "sat/zsat/Solver.h"

namespace Zsat {

CRef Solver::propagate() {
    CRef confl = CRef_Undef;
    int num_props = 0;

    while (prop_head < trail.size()) {
        Lit p = trail[prop_head++];
        vec<Watcher>& ws = watches.lookup(p);
        Watcher *i, *j, *end;
        num_props++;

        for (i = j = (Watcher*)ws, end = i + ws.size(); i != end;) {
            Lit blocker = i->blocker;
            if (value(blocker) == l_True) {
                *j++ = *i++;
                continue;
            }

            // Make sure the false literal is at position 1.
            CRef cr = i->cref;
            Clause& c = arena[cr];
            Lit false_lit = ~p;
            if (c[0] == false_lit) {
                c[0] = c[1];
                c[1] = false_lit;
            }
            i++;

            Lit first = c[0];
            Watcher w = Watcher(cr, first);
            if (first != blocker && value(first) == l_True) {
                *j++ = w;
                continue;
            }

            // Look for a new literal to watch.
            int sz = c.size();
            for (int k = 2; k < sz; k++) {
                if (value(c[k]) != l_False) {
                    c[1] = c[k];
                    c[k] = false_lit;
                    watches[~c[1]].push(w);
                    // The clause may still lack a true literal: its new
                    // watch must be scanned again (see `satisfiedByTrail`).
                    if (var(c[1]) < complete_cursor) complete_cursor = var(c[1]);
                    goto NextClause;
                }
            }

            // Unit or conflicting under the assignment.
            if (chrono_backtrack && value(first) != l_False) {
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
            if (value(first) == l_False) {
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
