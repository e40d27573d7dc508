// The simplifying solver's bookkeeping: construction, variables and clauses
// with occurrence lists and counts, strengthening, the simplification loop,
// solving with simplification first, model extension over the elimination
// record, and garbage collection that also moves the simplification data.
#include "sat/zsat/SimpSolver.h"

#include <cstdio>

#include "sat/zsat/Options.h"

namespace Zsat {

// Keeps an index of the problem clauses by variable (occurrence lists, literal counts, touched
// flags, elimination heap) beside the base solver's data while use_simplification is set. Adding,
// removing or strengthening a clause updates that index, and eliminate() works on it until nothing
// is pending. solve_() freezes the assumptions, runs eliminate(), searches, and extends the model
// to the eliminated variables. Once eliminate(true) has freed the index, solving goes to the base
// search without simplifying first.
SimpSolver::SimpSolver()
    : grow(opt_grow),
      clause_lim(opt_clause_lim),
      subsumption_lim(opt_subsumption_lim),
      simp_garbage_frac(opt_simp_garbage_frac),
      use_asymm(opt_use_asymm),
      use_rcheck(opt_use_rcheck),
      use_elim(opt_use_elim),
      occurs(ClauseDeleted(arena)),
      elim_heap(ElimLt(n_occ)) {
    vec<Lit> dummy(1, lit_Undef);
    arena.extra_word = true;  // problem clauses carry their abstraction
    unit_probe = arena.alloc(dummy);
    // While this is off, the base simplify() neither drops satisfied problem clauses nor recycles
    // released variables; eliminate() turns it on when it frees the index.
    remove_satisfied = false;
}

SimpSolver::~SimpSolver() = default;

Var SimpSolver::newVar(lbool upol, bool dvar) {
    Var v = Solver::newVar(upol, dvar);
    frozen.growTo(v + 1, 0);
    frozen[v] = 0;
    eliminated.growTo(v + 1, 0);
    eliminated[v] = 0;
    if (use_simplification) {
        // One counter per literal: v = 3 grows the array to 8 entries, enough for both of its
        // literals.
        n_occ.growTo(2 * v + 2, 0);
        n_occ[toInt(mkLit(v))] = 0;
        n_occ[toInt(~mkLit(v))] = 0;
        occurs.init(v);
        touched.growTo(v + 1, 0);
        touched[v] = 0;
        elim_heap.insert(v);
    }
    return v;
}

void SimpSolver::releaseVar(Lit l) {
    // Only variables created after the index was freed, numbered max_simp_var or higher, can be
    // recycled; any other is just fixed by a unit clause.
    if (!use_simplification && var(l) >= max_simp_var) {
        Solver::releaseVar(l);
    } else {
        // The variable may still appear in the elimination record: never reuse it.
        Solver::addClause(l);
    }
}

bool SimpSolver::addClause_(vec<Lit>& ps) {
    if (use_rcheck && implied(ps)) return true;

    int nclauses = clauses.size();
    if (!Solver::addClause_(ps)) return false;

    // The base call can succeed without storing a clause, and then there is nothing to index; the
    // size taken before it tells the cases apart.
    if (use_simplification && clauses.size() == nclauses + 1) {
        CRef cr = clauses.last();
        const Clause& c = arena[cr];
        subsumption_queue.insert(cr);
        for (int i = 0; i < c.size(); i++) {
            occurs[var(c[i])].push(cr);
            n_occ[toInt(c[i])]++;
            touched[var(c[i])] = 1;
            n_touched++;
            if (elim_heap.inHeap(var(c[i]))) elim_heap.increase(var(c[i]));
        }
    }
    return true;
}

// Counts fall at once, while the occurrence lists are only smudged and drop the reference at their
// next cleaning. The base removal comes last because the loop still reads the literals.
void SimpSolver::removeClause(CRef cr) {
    const Clause& c = arena[cr];
    if (use_simplification) {
        for (int i = 0; i < c.size(); i++) {
            n_occ[toInt(c[i])]--;
            updateElimHeap(var(c[i]));
            occurs.smudge(var(c[i]));
        }
    }
    Solver::removeClause(cr);
}

static void removeFirstRef(vec<CRef>& cs, CRef cr) {
    int j = 0;
    for (; j < cs.size() && cs[j] != cr; j++) {}
    if (j == cs.size()) return;
    for (; j < cs.size() - 1; j++) cs[j] = cs[j + 1];
    cs.pop();
}

bool SimpSolver::strengthenClause(CRef cr, Lit l) {
    Clause& c = arena[cr];
    subsumption_queue.insert(cr);

    // A binary clause shrinks to a unit, which has no second literal to watch: {a, b} without b
    // leaves the database and a is enqueued below. The clause is still read through c after its
    // removal, so nothing may compact the arena in between.
    if (c.size() == 2) {
        removeClause(cr);
        c.strengthen(l);
    } else {
        // Detached before the literal goes, because strengthening can change which literals stand
        // in the two watched positions.
        detachClause(cr, true);
        c.strengthen(l);
        attachClause(cr);
        removeFirstRef(occurs[var(l)], cr);
        n_occ[toInt(l)]--;
        updateElimHeap(var(l));
    }

    if (c.size() == 1) return enqueue(c[0]) && propagate() == CRef_Undef;
    return true;
}

// Assumes the negation of the clause on a temporary level; a conflict in propagation proves the
// clause redundant. A tautology such as {a, ~a} is caught in the loop, as negating a makes ~a
// true. Call it at level 0, since every exit backtracks to there.
bool SimpSolver::implied(const vec<Lit>& c) {
    newDecisionLevel();
    for (int i = 0; i < c.size(); i++) {
        if (value(c[i]) == l_True) {
            cancelUntil(0);
            return true;
        }
        if (value(c[i]) != l_False) uncheckedEnqueue(~c[i]);
    }
    bool result = propagate() != CRef_Undef;
    cancelUntil(0);
    return result;
}

void SimpSolver::gatherTouchedClauses() {
    if (n_touched == 0) return;

    int i, j;
    // Mark 2 means already queued, so a clause with three touched variables enters the queue once.
    // Deleted clauses carry mark 1 and are passed over; the last loop sets the marks back to 0.
    for (i = 0; i < subsumption_queue.size(); i++)
        if (arena[subsumption_queue[i]].mark() == 0) arena[subsumption_queue[i]].mark(2);

    for (i = 0; i < nVars(); i++) {
        if (touched[i]) {
            const vec<CRef>& cs = occurs.lookup(i);
            for (j = 0; j < cs.size(); j++) {
                if (arena[cs[j]].mark() == 0) {
                    subsumption_queue.insert(cs[j]);
                    arena[cs[j]].mark(2);
                }
            }
            touched[i] = 0;
        }
    }

    for (i = 0; i < subsumption_queue.size(); i++)
        if (arena[subsumption_queue[i]].mark() == 2) arena[subsumption_queue[i]].mark(0);

    n_touched = 0;
}

bool SimpSolver::eliminate(bool turn_off_elim) {
    if (!simplify()) return false;
    if (!use_simplification) return true;

    // Elimination can touch clauses or fix variables, which calls for subsumption again, so the
    // loop ends only when all three sources of work are empty.
    while (n_touched > 0 || bwdsub_assigns < trail.size() || elim_heap.size() > 0) {
        gatherTouchedClauses();

        if ((subsumption_queue.size() > 0 || bwdsub_assigns < trail.size()) && !backwardSubsumptionCheck(true)) {
            ok = false;
            goto cleanup;
        }

        if (stopRequested()) {
            elim_heap.clear();
            goto cleanup;
        }

        for (int cnt = 0; !elim_heap.empty(); cnt++) {
            Var elim = elim_heap.removeMin();
            // This leaves only the inner loop; if work remains, the stop test above then clears
            // the heap and ends the run.
            if (stopRequested()) break;
            if (isEliminated(elim) || value(elim) != l_Undef) continue;

            if (verbosity >= 2 && cnt % 100 == 0) std::printf("elimination left: %10d\r", elim_heap.size());

            if (use_asymm) {
                // Asymmetric branching may remove literals of this variable's
                // clauses; freeze it meanwhile so it is not eliminated midway.
                char was_frozen = frozen[elim];
                frozen[elim] = 1;
                if (!asymmVar(elim)) {
                    ok = false;
                    goto cleanup;
                }
                frozen[elim] = was_frozen;
            }

            // The value is tested again because asymmVar() may have assigned the variable.
            if (use_elim && value(elim) == l_Undef && !frozen[elim] && !eliminateVar(elim)) {
                ok = false;
                goto cleanup;
            }

            checkGarbage(simp_garbage_frac);
        }
    }

cleanup:
    // The index is freed and the flags are switched before garbageCollect(), so that relocation
    // skips the index and the new arena is built without the extra word.
    if (turn_off_elim) {
        touched.clear(true);
        occurs.clear(true);
        n_occ.clear(true);
        elim_heap.clear(true);
        subsumption_queue.clear(true);

        use_simplification = false;
        remove_satisfied = true;
        arena.extra_word = false;
        max_simp_var = nVars();

        // Eliminated variables are no longer decision variables.
        rebuildOrderHeap();
        garbageCollect();
    } else {
        checkGarbage();
    }

    if (verbosity >= 1 && elim_clauses.size() > 0)
        std::printf("|  Eliminated clauses:     %10.2f Mb                                      |\n",
                    double(elim_clauses.size() * sizeof(uint32_t)) / (1024 * 1024));
    return ok;
}

lbool SimpSolver::solve_(bool do_simp, bool turn_off_simp) {
    // A failed simplification skips the base solve; results still belong to
    // this solve only.
    model.clear();
    conflict.clear();

    vec<Var> extra_frozen;
    lbool result = l_True;
    // After the index has been freed, a request to simplify is ignored.
    do_simp &= use_simplification;

    if (do_simp) {
        // Assumption variables must survive this simplification.
        for (int i = 0; i < assumptions.size(); i++) {
            Var v = var(assumptions[i]);
            // Only variables frozen here are recorded, so those the caller had frozen stay frozen
            // afterwards.
            if (!frozen[v]) {
                setFrozen(v, true);
                extra_frozen.push(v);
            }
        }
        result = lbool(eliminate(turn_off_simp));
    }

    if (result == l_True) result = Solver::solve_();
    else if (verbosity >= 1)
        std::printf("===============================================================================\n");

    if (result == l_True && extend_model) extendModel();

    if (do_simp)
        for (int i = 0; i < extra_frozen.size(); i++) setFrozen(extra_frozen[i], false);

    return result;
}

// Walks the elimination record backwards: each eliminated variable first gets
// its default value, then every stored clause that would be false flips it.
void SimpSolver::extendModel() {
    int i, j;
    Lit x;
    // Each entry holds its literals followed by their number, with the eliminated variable's
    // literal first. For x a b 3, j becomes 3 and b and a are tested; if both are false, j is 1, i
    // rests on x, and x is made true. If one is not false, the remaining j skips the rest. A
    // default is an entry of size 1, which sets its literal untested.
    for (i = elim_clauses.size() - 1; i > 0; i -= j) {
        for (j = (int)elim_clauses[i--]; j > 1; j--, i--)
            if (modelValue(toLit((int)elim_clauses[i])) != l_False) goto next;
        x = toLit((int)elim_clauses[i]);
        model[var(x)] = lbool(!sign(x));
    next:;
    }
}

void SimpSolver::relocAll(ClauseAllocator& to) {
    if (use_simplification) {
        for (int v = 0; v < nVars(); v++) {
            // Cleaning first drops references to deleted clauses, which must not be copied.
            occurs.clean(v);
            vec<CRef>& cs = occurs[v];
            for (int j = 0; j < cs.size(); j++) arena.reloc(cs[j], to);
        }
        int n = subsumption_queue.size();
        // The length is fixed beforehand because survivors go back in at the end; one full turn
        // keeps their order.
        for (int k = 0; k < n; k++) {
            CRef cr = subsumption_queue.peek();
            subsumption_queue.pop();
            if (arena[cr].mark()) continue;
            arena.reloc(cr, to);
            subsumption_queue.insert(cr);
        }
        arena.reloc(unit_probe, to);
    }
    Solver::relocAll(to);
}

void SimpSolver::garbageCollect() {
    ClauseAllocator to(arena.size() - arena.wasted());
    // Set before any clause is copied, so that the copies keep the layout of the old arena.
    to.extra_word = arena.extra_word;
    relocAll(to);
    if (verbosity >= 2)
        std::printf("|  Garbage collection:   %12d bytes => %12d bytes             |\n", (int)(arena.size() * 4),
                    (int)(to.size() * 4));
    to.moveTo(arena);
}

}  // namespace Zsat
