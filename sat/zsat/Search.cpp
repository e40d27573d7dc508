// The search loop: decisions (preferred variables first, then by activity),
// backtracking with optional phase saving, conflict handling with learning,
// assumptions as the first decisions, and the Luby restart schedule.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sat/zsat/Solver.h"

namespace Zsat {

static const char* const kRule =
    "===============================================================================\n";

Lit Solver::pickBranchLit() {
    Var next = var_Undef;

    // Preferred variables come first, in insertion order; while one is
    // unassigned no random decision is made.
    bool preferred = false;
    for (int i = 0; i < preferred_vars.size(); i++) {
        if (value(preferred_vars[i]) == l_Undef) {
            next = preferred_vars[i];
            preferred = true;
            break;
        }
    }

    if (vmtf_order) {
        if (!preferred) {
            Var v = vmtf_search;
            while (v != var_Undef && (value(v) != l_Undef || !decision[v])) v = vmtf_prev[v];
            if (v == var_Undef) return lit_Undef;
            vmtf_search = next = v;
        }
    } else if (!preferred) {
        if (lazy_draws && random_var_freq <= 0) {
            skipped_draws++;  // a draw that no frequency of 0 can accept
        } else {
            catchUpDraws();
            if (drand(random_seed) < random_var_freq && !decision_heap.empty()) {
                next = decision_heap[irand(random_seed, decision_heap.size())];
                if (value(next) == l_Undef && decision[next]) random_decisions++;
            }
        }
    }

    while (next == var_Undef || value(next) != l_Undef || !decision[next]) {
        if (vmtf_order || decision_heap.empty()) return lit_Undef;
        next = decision_heap.removeMin();
    }

    return decisionLit(next);
}

// Sign: user polarity, then the solver-wide default, then random, then the
// saved phase (l_True means "decide negative").
Lit Solver::decisionLit(Var v) {
    if (user_polarity[v] != l_Undef) return mkLit(v, user_polarity[v] == l_True);
    if (default_polarity != l_Undef) return mkLit(v, default_polarity == l_True);
    if (random_polarity) {
        catchUpDraws();
        return mkLit(v, drand(random_seed) < 0.5);
    }
    return mkLit(v, polarity[v]);
}

// With propagation complete and no conflict, a clause without a true literal
// has both watched literals unassigned, so it sits in the watch list of an
// unassigned variable. The scan goes up the variables from `complete_cursor`:
// a variable found assigned stays so until the next backtrack (which resets
// the cursor), and one found unassigned with every watched clause satisfied
// stays so unless propagation moves a watch to it, which brings the cursor
// back to it; so the scans between two backtracks cost about one pass over
// the variables and their watch lists. A scan starts only after `kCompleteDelay`
// decisions without a conflict, so conflict-heavy searches pay little.
bool Solver::satisfiedByTrail() {
    if (decisions_since_conflict++ < kCompleteDelay) return false;
    for (; complete_cursor < complete_end; complete_cursor++) {
        Var v = complete_cursor;
        if (value(v) != l_Undef) continue;
        for (int s = 0; s < 2; s++) {
            vec<Watcher>& ws = watches.lookup(mkLit(v, s));
            for (int k = 0; k < ws.size(); k++) {
                if (value(ws[k].blockerLit()) == l_True) continue;
                if (ws[k].isBinary()) return false;  // its literals: v's and the blocker
                const Clause& c = arena[ws[k].cref];
                int n = c.size(), m = 0;
                while (m < n && value(c[m]) != l_True) m++;
                if (m == n) return false;
            }
        }
    }
    return true;
}

// The model of a satisfiable search. When it ended with every clause
// satisfied (`complete_pending`), the remaining decision variables take the
// value a decision would give them, visited upwards, as if they were all
// assigned in one more level without propagation (which could imply nothing)
// and then undone: the decision count, the saved phases and the draws of a
// random polarity are those of that level, but nothing goes on the trail,
// which the final backtrack would only empty again.
void Solver::writeModel() {
    model.growTo(nVars());
    for (int i = 0; i < nVars(); i++) model[i] = value(i);
    if (!complete_pending) return;
    complete_pending = false;
    for (Var v = 0; v < complete_end; v++)
        if (value(v) == l_Undef && decision[v]) {
            decisions++;
            Lit p = decisionLit(v);
            model[v] = lbool(!sign(p));
            // The backtrack over the last level saves the phase at any
            // phase-saving setting but none.
            if (phase_saving > 0) polarity[v] = sign(p);
        }
}

void Solver::cancelUntil(int level) {
    if (decisionLevel() <= level) return;
    complete_cursor = 0;
    int lim = trail_lim[level];
    int last_lim = trail_lim.last();
    kept_lits.clear();
    // Without chronological backtracking the trail is sorted by level, and
    // every entry from `lim` on lies above the target.
    bool sorted = !chrono_backtrack;
    for (int c = trail.size() - 1; c >= lim; c--) {
        Var x = var(trail[c]);
        // Out of order (chronological backtracking): a literal implied at a
        // level not above the target stays assigned.
        if (!sorted && var_info[x].level <= level) {
            kept_lits.push(trail[c]);
            continue;
        }
        assigns[x] = l_Undef;
        clearLitValues(x);
        if (phase_saving > 1 || (phase_saving == 1 && c >= last_lim)) polarity[x] = sign(trail[c]);
        insertVarOrder(x);
    }
    prop_head = lim;
    trail.shrink_(trail.size() - lim);
    trail_lim.shrink_(trail_lim.size() - level);
    // The kept literals go back in their order and are propagated again.
    for (int k = kept_lits.size() - 1; k >= 0; k--) trail.push_(kept_lits[k]);
}

bool Solver::budgetsSpent() const {
    if (termination_test != nullptr && !termination_fired) {
        if (termination_countdown == 0) {
            termination_countdown = kTerminationPollPeriod;
            if (termination_test(termination_data) != 0) termination_fired = true;
        }
        --termination_countdown;
    }
    return stopRequested() || termination_fired || (conflict_budget >= 0 && conflicts >= (uint64_t)conflict_budget) ||
           (propagation_budget >= 0 && propagations >= (uint64_t)propagation_budget);
}

lbool Solver::search(int nof_conflicts) {
    int backtrack_level;
    int conflictC = 0;
    vec<Lit>& learnt = learnt_clause;
    restarts++;

    for (;;) {
        CRef confl = propagate();
        if (confl != CRef_Undef) {
            conflicts++;
            conflictC++;
            decisions_since_conflict = 0;
            complete_cursor = 0;  // the learnt clause is watched anew
            life_conflicts++;
            if (decisionLevel() == 0) return l_False;
            if (chrono_backtrack) {
                // The conflict may lie below the current level: analyse it
                // at the highest level of its literals.
                const Clause& c = arena[confl];
                int cl = 0;
                for (int k = 0; k < c.size(); k++) cl = std::max(cl, level(var(c[k])));
                if (cl == 0) return l_False;
                cancelUntil(cl);
            }

            learnt.clear();
            analyze(confl, learnt, backtrack_level);
            bool chrono = chrono_backtrack && learnt.size() > 1 && life_conflicts > chrono_after &&
                          decisionLevel() - backtrack_level > chrono_distance;
            cancelUntil(chrono ? decisionLevel() - 1 : backtrack_level);

            if (learnt.size() == 1) {
                uncheckedEnqueue(learnt[0]);
            } else {
                CRef cr = arena.alloc(learnt, true);
                learnts.push(cr);
                attachClause(cr);
                claBumpActivity(arena[cr]);
                if (chrono_backtrack) enqueueAtLevel(learnt[0], backtrack_level, cr);
                else uncheckedEnqueue(learnt[0], cr);
            }
            varDecayActivity();
            claDecayActivity();

            if (--limit_adjust_countdown == 0) {
                limit_adjust_interval *= limit_adjust_growth;
                limit_adjust_countdown = (int)limit_adjust_interval;
                learnt_limit *= learnt_limit_growth;
                if (verbosity >= 1) {
                    int fixed = trail_lim.size() == 0 ? trail.size() : trail_lim[0];
                    std::printf("| %9d | %7d %8d %8d | %8d %8d %6.0f | %6.3f %% |\n", (int)conflicts,
                                (int)decision_vars - fixed, (int)num_clauses, (int)clause_literals, (int)learnt_limit,
                                (int)num_learnts, (double)learnt_literals / num_learnts,
                                progressEstimate() * 100);
                }
            }
        } else {
            // The restart interval is tested before the budgets, which are
            // then not polled.
            bool at_limit = nof_conflicts >= 0 && conflictC >= nof_conflicts;
            if (at_limit || budgetsSpent()) {
                progress_estimate = progressEstimate();
                cancelUntil(at_limit && reuse_trail ? restartLevel() : 0);
                return l_Undef;
            }

            if (decisionLevel() == 0 && !simplify()) return l_False;

            if ((double)(learnts.size() - nAssigns()) >= learnt_limit) reduceDB();

            Lit next = lit_Undef;
            while (decisionLevel() < assumptions.size()) {
                Lit p = assumptions[decisionLevel()];
                if (value(p) == l_True) {
                    newDecisionLevel();  // dummy level keeps levels aligned with assumptions
                } else if (value(p) == l_False) {
                    analyzeFinal(~p, conflict);
                    return l_False;
                } else {
                    next = p;
                    break;
                }
            }

            if (next == lit_Undef) {
                if (complete_satisfied && !chrono_backtrack && satisfiedByTrail()) {
                    complete_pending = true;
                    return l_True;
                }
                decisions++;
                next = pickBranchLit();
                if (next == lit_Undef) return l_True;  // every variable assigned
            }
            newDecisionLevel();
            uncheckedEnqueue(next);
        }
    }
}

// The level a restart backtracks to when the trail is reused: the decisions
// below it are those the search would make again at once, because each was
// more active than every unassigned variable (partial restarts that reuse
// the assignment trail). Assumption levels are always kept. With preferred variables the order of decisions is
// not by activity, and the restart goes back to the assumptions.
int Solver::restartLevel() {
    int base = assumptions.size();
    if (decisionLevel() <= base || preferred_vars.size() > 0 || random_var_freq > 0) return 0;
    if (vmtf_order) {
        // Decisions more recent than the next one are made again at once.
        Var v = vmtf_search;
        while (v != var_Undef && (value(v) != l_Undef || !decision[v])) v = vmtf_prev[v];
        if (v == var_Undef) return decisionLevel();
        vmtf_search = v;
        int level = base;
        while (level < decisionLevel() && vmtf_stamp[var(trail[trail_lim[level]])] > vmtf_stamp[v]) ++level;
        return level;
    }
    // The most active unassigned decision variable; assigned ones popped on the
    // way are inserted again when backtracking unassigns them.
    Var next = var_Undef;
    while (!decision_heap.empty()) {
        Var v = decision_heap[0];
        if (value(v) == l_Undef && decision[v]) {
            next = v;
            break;
        }
        decision_heap.removeMin();
    }
    if (next == var_Undef) return decisionLevel();
    double a = activity[next];
    int level = base;
    while (level < decisionLevel()) {
        Var d = var(trail[trail_lim[level]]);
        if (activity[d] < a) break;
        ++level;
    }
    return level;
}

double Solver::progressEstimate() const {
    double progress = 0;
    double F = 1.0 / nVars();
    for (int i = 0; i <= decisionLevel(); i++) {
        int beg = i == 0 ? 0 : trail_lim[i - 1];
        int end = i == decisionLevel() ? trail.size() : trail_lim[i];
        progress += std::pow(F, i) * (end - beg);
    }
    return progress / nVars();
}

// The Luby sequence scaled by y: 1, 1, 2, 1, 1, 2, 4, 1, ... for y = 2
// (Luby, Sinclair and Zuckerman, Inf. Proc. Letters 1993).
double Solver::luby(double y, int x) {
    int size, seq;
    for (size = 1, seq = 0; size < x + 1; seq++, size = 2 * size + 1) {}
    while (size - 1 != x) {
        size = (size - 1) >> 1;
        seq--;
        x = x % size;
    }
    return std::pow(y, seq);
}

lbool Solver::solve_() {
    if (paused()) abandonPause();
    model.clear();
    conflict.clear();
    if (!ok) return l_False;
    termination_countdown = 0;
    termination_fired = false;
    decisions_since_conflict = 0;
    complete_cursor = 0;
    complete_pending = false;
    setCompleteEnd();

    solve_calls++;
    learnt_limit = (int)num_clauses * learnt_limit_factor;
    if (learnt_limit < min_learnts_lim) learnt_limit = min_learnts_lim;
    limit_adjust_interval = limit_adjust_first;
    limit_adjust_countdown = (int)limit_adjust_interval;
    pause_base = conflicts;

    if (verbosity >= 1) {
        std::printf("============================[ Search Statistics ]==============================\n");
        std::printf("| Conflicts |          ORIGINAL         |          LEARNT          | Progress |\n");
        std::printf("|           |    Vars  Clauses Literals |    Limit  Clauses Lit/Cl |          |\n");
        std::printf("%s", kRule);
    }
    return solveFrom(0);
}

lbool Solver::resume_() {
    if (!paused()) return l_Undef;
    int first = pause_restart;
    pause_restart = -1;
    return solveFrom(first);
}

void Solver::abandonPause() {
    pause_restart = -1;
    cancelUntil(0);
}

// The restarts of a solve from `first_restart` on. A pause returns between
// two of them, where the search holds nothing but the trail it restarts
// with.
lbool Solver::solveFrom(int first_restart) {
    lbool status = l_Undef;
    lazy_draws = wholeSeed(random_seed);
    for (int curr_restarts = first_restart; status == l_Undef; curr_restarts++) {
        double rest_base = luby_restart ? luby(restart_inc, curr_restarts) : std::pow(restart_inc, curr_restarts);
        status = search((int)(rest_base * restart_first));
        if (budgetsSpent()) break;
        if (status == l_Undef && pause_after > 0 && conflicts - pause_base >= pause_after) {
            pause_restart = curr_restarts + 1;
            catchUpDraws();
            return l_Undef;
        }
    }

    catchUpDraws();
    if (verbosity >= 1) std::printf("%s", kRule);

    if (status == l_True) {
        writeModel();
    } else if (status == l_False && conflict.size() == 0) {
        ok = false;
    }

    cancelUntil(0);
    return status;
}

}  // namespace Zsat
