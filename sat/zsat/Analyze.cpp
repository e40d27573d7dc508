// Conflict analysis: first-UIP learning with clause
// minimisation by recursive redundant-literal removal, done with an explicit stack so that long implication chains
// cannot exhaust the call stack, and the final conflict over assumptions.
// Marks in `seen`: 0 unmarked, 1 source, 2 removable, 3 failed; all marks
// are cleared again before analyze returns.
#include "sat/zsat/Solver.h"

namespace Zsat {

namespace {
enum : char { seen_undef = 0, seen_source = 1, seen_removable = 2, seen_failed = 3 };
}

void Solver::analyze(CRef confl, vec<Lit>& out_learnt, int& out_btlevel) {
    int pathC = 0;
    Lit p = lit_Undef;

    out_learnt.push();  // room for the asserting literal
    int index = trail.size() - 1;

    do {
        Clause& c = arena[confl];
        if (c.learnt()) claBumpActivity(c);

        for (int j = (p == lit_Undef) ? 0 : 1; j < c.size(); j++) {
            Lit q = c[j];
            if (!seen[var(q)] && level(var(q)) > 0) {
                varBumpActivity(var(q));
                seen[var(q)] = seen_source;
                if (level(var(q)) >= decisionLevel()) pathC++;
                else out_learnt.push(q);
            }
        }

        // Next marked literal of the conflict level on the trail (after
        // chronological backtracking, marked literals of lower levels may
        // follow it).
        while (!seen[var(trail[index])] || level(var(trail[index])) < decisionLevel()) index--;
        p = trail[index--];
        confl = reason(var(p));
        seen[var(p)] = seen_undef;
        pathC--;
    } while (pathC > 0);
    out_learnt[0] = ~p;
    if (vmtf_order) vmtfBumpAnalyzed();

    int i, j;
    out_learnt.copyTo(seen_to_clear);
    if (ccmin_mode == 2) {
        for (i = j = 1; i < out_learnt.size(); i++)
            if (reason(var(out_learnt[i])) == CRef_Undef || !litRedundant(out_learnt[i]))
                out_learnt[j++] = out_learnt[i];
    } else if (ccmin_mode == 1) {
        for (i = j = 1; i < out_learnt.size(); i++) {
            Var x = var(out_learnt[i]);
            if (reason(x) == CRef_Undef) {
                out_learnt[j++] = out_learnt[i];
            } else {
                Clause& c = arena[reason(x)];
                for (int k = 1; k < c.size(); k++)
                    if (!seen[var(c[k])] && level(var(c[k])) > 0) {
                        out_learnt[j++] = out_learnt[i];
                        break;
                    }
            }
        }
    } else {
        i = j = out_learnt.size();
    }

    literals_before_min += out_learnt.size();
    out_learnt.shrink(i - j);
    literals_after_min += out_learnt.size();

    // Backtrack level: the highest level among the other literals, whose
    // literal moves to position 1 so that it is watched.
    if (out_learnt.size() == 1) {
        out_btlevel = 0;
    } else {
        int max_i = 1;
        for (int k = 2; k < out_learnt.size(); k++)
            if (level(var(out_learnt[k])) > level(var(out_learnt[max_i]))) max_i = k;
        Lit tmp = out_learnt[max_i];
        out_learnt[max_i] = out_learnt[1];
        out_learnt[1] = tmp;
        out_btlevel = level(var(tmp));
    }

    for (int k = 0; k < seen_to_clear.size(); k++) seen[var(seen_to_clear[k])] = seen_undef;
}

// True when p is implied by the other (source) literals of the learnt clause:
// a depth-first walk over reasons that stops at sources, known-removable
// literals and level-0 facts, and fails at decisions and known failures.
bool Solver::litRedundant(Lit p) {
    Clause* c = &arena[reason(var(p))];
    vec<ShrinkStackElem>& stack = redundancy_stack;
    stack.clear();

    for (uint32_t i = 1;; i++) {
        if (i < (uint32_t)c->size()) {
            Lit l = (*c)[i];
            if (level(var(l)) == 0 || seen[var(l)] == seen_source || seen[var(l)] == seen_removable) continue;

            if (reason(var(l)) == CRef_Undef || seen[var(l)] == seen_failed) {
                stack.push(ShrinkStackElem(0, p));
                for (int k = 0; k < stack.size(); k++)
                    if (seen[var(stack[k].l)] == seen_undef) {
                        seen[var(stack[k].l)] = seen_failed;
                        seen_to_clear.push(stack[k].l);
                    }
                return false;
            }

            stack.push(ShrinkStackElem(i, p));
            i = 0;
            p = l;
            c = &arena[reason(var(p))];
        } else {
            if (seen[var(p)] == seen_undef) {
                seen[var(p)] = seen_removable;
                seen_to_clear.push(p);
            }
            if (stack.size() == 0) break;
            i = stack.last().i;
            p = stack.last().l;
            c = &arena[reason(var(p))];
            stack.pop();
        }
    }
    return true;
}

// The assumptions responsible for p being false: walk the trail back from the
// top, following reasons, and collect the decisions (assumptions) reached.
void Solver::analyzeFinal(Lit p, LSet& out_conflict) {
    out_conflict.clear();
    out_conflict.insert(p);
    if (decisionLevel() == 0) return;

    seen[var(p)] = 1;
    for (int i = trail.size() - 1; i >= trail_lim[0]; i--) {
        Var x = var(trail[i]);
        if (seen[x] && level(x) == 0) {
            seen[x] = 0;  // a level-0 fact placed late on the trail
        } else if (seen[x]) {
            if (reason(x) == CRef_Undef) {
                out_conflict.insert(~trail[i]);
            } else {
                Clause& c = arena[reason(x)];
                for (int j = 1; j < c.size(); j++)
                    if (level(var(c[j])) > 0) seen[var(c[j])] = 1;
            }
            seen[x] = 0;
        }
    }
    seen[var(p)] = 0;
}

}  // namespace Zsat
