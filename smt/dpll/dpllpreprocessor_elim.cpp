// SAT-level preprocessor: the preprocessing schedule, bounded variable
// elimination by clause distribution, model extension, re-elimination of
// variables that reappear in new clauses, backtrack points and the growth
// and shrinking of the per-variable data.
#include "smt/dpll/dpllpreprocessor.h"

#include "smt/dpll/dpllsolver.h"
#include "smt/utils/logger.h"
#include "smt/utils/rusage.h"

#include <algorithm>

namespace trux {
namespace dpll {

// Each resolvent was retained once when the step recorded it, and destroy() gives back that
// reference; the clause survives while another holder remains.
DpllPreprocessor::VariableEliminationStep::~VariableEliminationStep()
{
    for (Clause *c : resolvents)
        c->destroy();
}

// --- schedule --------------------------------------------------------------------------

bool DpllPreprocessor::boolean_preprocessing()
{
    // The schedule runs only when each open decision level belongs to a backtrack point, so no
    // search decision is in force. Returning true here means no conflict was found, not that
    // preprocessing took place.
    if (static_cast<int>(solver.btpoint_lits.size()) != solver.decision_level())
        return true;
    if (solver.log_on(2))
        solver.log(2) << "starting preprocessing with " << elim_heap.size() << " candidates" << endlog;
    double t0 = get_cpu_time_sec();
    // The result is kept until the end because the two cleaning passes and the statistics run
    // after a conflict as well.
    bool r = boolean_preprocessing_loop();
    clean_solver_database();
    clean_learnt_clauses(solver.learnt_list);
    double t1 = get_cpu_time_sec();
    // The max keeps the modulo below from dividing by zero when the configured phase is 0 or
    // negative.
    uint64_t phase = static_cast<uint64_t>(std::max(config->elimination_phase, 1));
    if ((stats.eliminated_vars || stats.subsumptions || stats.strengthened_clauses || stats.clauses_removed) &&
        solver.stats.solves % phase == 0)
        print_stats(t1 - t0, !r);
    // Variables created from now on count as recent in the next run, where
    // elimination_recent_vars_only passes over the older ones.
    recent_vars_start = solver.next_var();
    return r;
}

bool DpllPreprocessor::boolean_preprocessing_loop()
{
    // With theory lemmas still pending the whole run is put off, which is reported as no conflict.
    if (solver.pending_theory_lemmas())
        return true;
    if (!add_pending_shortend_clauses())
        return false;
    clean_dirty_occurrences();
    reset_elimination_stats();
    // Reappeared variables are handled on each run that gets this far, before the phase test,
    // since their elimination no longer covers the clauses they now occur in.
    if (!backward_subsumption_check() || !perform_reelimination())
        return false;
    uint64_t phase = static_cast<uint64_t>(std::max(config->elimination_phase, 1));
    // New eliminations are tried only on every phase-th solve: with a phase of 3 they run when the
    // solve count is 0, 3, 6 and so on.
    if (solver.stats.solves % phase != 0)
        return true;
    bool recent = config->elimination_recent_vars_only;
    for (;;) {
        if (!backward_subsumption_check())
            return false;
        while (!elim_heap.empty()) {
            // Subsumption runs again before each candidate, so that the resolvent count works on
            // clauses already strengthened by the previous elimination. It can change the heap as
            // well, hence the second emptiness test.
            if (!backward_subsumption_check())
                return false;
            if (elim_heap.empty())
                break;
            int v = elim_heap.remove_top();
            // The heap may hold stale entries, such as variables already popped, so the bound on v
            // is tested first, before v indexes the per-variable arrays.
            if (v >= solver.next_var() || has_been_eliminated(v) || solver.assigns[v] != l_Undef || frozen[v] ||
                elim_blocked[v] || is_pending_unit_clause(v) || (recent && v < recent_vars_start))
                continue;
            if (!eliminate(v))
                return false;
        }
        // Once the candidates run out, clauses touched meanwhile refill the subsumption queue. The
        // outer loop ends when this yields nothing, so elimination and subsumption run to a common
        // fixpoint.
        if (subsumption_queue.empty())
            gather_touched_clauses();
        if (subsumption_queue.empty())
            break;
    }
    // Eliminated variables have lost their decision flag, so this filter takes them out of the
    // branching heap along with assigned and popped ones.
    solver.branch_heap.filter([this](int v) {
        return v < solver.next_var() && solver.assigns[v] == l_Undef && solver.decision_flags[v];
    });
    return true;
}

// --- elimination -----------------------------------------------------------------------------

bool DpllPreprocessor::test_merge(const Clause &p, const Clause &n, int v, uint64_t &size) const
{
    // Computes the size of the resolvent on v without building it: all of the longer clause except
    // its literal of v, plus the literals of the shorter one that are not in it. For {v, a, b} and
    // {-v, b, c} size starts at 2, b is found, c adds one, and the result is 3.
    const Clause &A = p.size() >= n.size() ? p : n;
    const Clause &B = p.size() >= n.size() ? n : p;
    size = A.size() - 1;
    for (Lit b : B) {
        if (var(b) == v)
            continue;
        bool found = false;
        for (Lit a : A) {
            if (var(a) != var(b))
                continue;
            // A second variable with opposite signs makes the resolvent a tautology. The size is
            // then incomplete and must not be used.
            if (a == neg(b))
                return false;
            found = true;
            break;
        }
        if (!found)
            ++size;
    }
    return true;
}

// Builds the resolvent that test_merge only measures and returns the state it should get: DROPPED
// for a tautology, IGNORED when a literal is already true, ACTIVE otherwise. The literals special
// to the shorter clause come first, so {v, a, b} and {-v, b, c} give {c, a, b}. After DROPPED,
// lits holds only a partial result.
int DpllPreprocessor::merge(const Clause &p, const Clause &n, int v, std::vector<Lit> &lits)
{
    ++stats.merges;
    lits.clear();
    const Clause &A = p.size() >= n.size() ? p : n;
    const Clause &B = p.size() >= n.size() ? n : p;
    for (Lit b : B) {
        if (var(b) == v)
            continue;
        bool found = false;
        for (Lit a : A) {
            if (var(a) != var(b))
                continue;
            if (a == neg(b))
                return DROPPED;
            found = true;
            break;
        }
        if (!found)
            lits.push_back(b);
    }
    for (Lit a : A)
        if (var(a) != v)
            lits.push_back(a);
    for (Lit l : lits)
        if (solver.value_lit(l) == l_True)
            return IGNORED;
    return ACTIVE;
}

Clause *DpllPreprocessor::make_resolvent(const Clause &p, const Clause &n, const std::vector<Lit> &lits, int state)
{
    Clause *r = Clause_new(true, solver.next_clause_id++, lits, false, false);
    r->set_pp_state(static_cast<uint32_t>(state));
    // The resolvent depends on both parents, so it takes the larger scope: parents with scopes 3
    // and 7 give 7, and the resolvent is released when scope 7 is popped, together with that
    // parent.
    r->set_scope_var(std::max(p.scope_var(), n.scope_var()));
    r->calc_abstraction();
    return r;
}

void DpllPreprocessor::add_resolvant(Clause *r)
{
    // Size is tested before the state, so a unit goes to the pending list even if merge found it
    // already true.
    if (r->size() == 1) {
        // Asserted at level 0 through the engine's pending list; the
        // creation reference stays with the preprocessor.
        set_state(r, DROPPED);
        unit_resolvents.push_back(r);
        solver.pending_clauses.push_back(r);
        return;
    }
    // A resolvent that is true under the current assignment waits in the ignored list of the
    // current level. update_ignored_clauses_following_a_pop looks at it again when that level
    // goes.
    if (state_of(*r) == IGNORED) {
        ignored_clauses.back().push_back(r);
        return;
    }
    add_clause_to_problem(r);
    add_to_occurence_and_update_following_clause_addition(r);
}

// Works in two passes. The first only counts resolvents and can give up with the formula
// unchanged; the second builds them, saves the original clauses for the model and takes v out of
// branching. A false result means a conflict, while a variable that is too costly is blocked and
// yields true.
bool DpllPreprocessor::eliminate(int v)
{
    ++stats.elimination_calls;
    Lit pv = mk_lit(v), nv = mk_lit(v, true);
    // Only a variable frequent in both signs is refused outright: counts of 25 and 3 are still
    // tried, 21 and 21 are not.
    if (occ_count[pv] > 20 && occ_count[nv] > 20) {
        elim_blocked[v] = true;
        return true;
    }
    clean(pv);
    clean(nv);
    ClauseList &P = occurs[pv], &N = occurs[nv];
    // The clauses that would disappear pay for the resolvents that replace them. With total 5 and
    // grow_limit 0, five resolvents are accepted and the sixth blocks the variable.
    int64_t total = get_number_of_active_occurences(v);
    int64_t k = 0;
    for (Clause *p : P)
        for (Clause *n : N) {
            uint64_t size;
            if (!test_merge(*p, *n, v, size))
                continue;
            ++k;
            // A clause_size_limit of 0 means no limit on the length of a resolvent.
            if (k > total + grow_limit ||
                (clause_size_limit != 0 && static_cast<int64_t>(size) > clause_size_limit)) {
                elim_blocked[v] = true;
                return true;
            }
        }
    ++stats.eliminated_vars;
    auto *step = new VariableEliminationStep(this, v);
    // The same step object sits in both lists. Ownership lies with the reconstruction stack, whose
    // flush deletes invalid steps; the elimination queue merely drops its pointer.
    elimination_queue.push_back(step);
    model_reconstruction_stack.push_back(step);
    bool conflict = false;
    std::vector<Lit> lits;
    ClauseList pos = P, negs = N; // the lists change while resolvents enter
    for (Clause *p : pos)
        for (Clause *n : negs) {
            int r = merge(*p, *n, v, lits);
            if (r == DROPPED)
                continue;
            Clause *R = make_resolvent(*p, *n, lits, r);
            // A resolvent without literals, from the units {v} and {-v}, leaves this flag true and
            // so counts as a conflict too.
            bool all_false = true;
            for (Lit l : *R)
                all_false = all_false && solver.value_lit(l) == l_False;
            if (all_false)
                conflict = true;
            // The creation reference is the home reference; the step takes
            // one more.
            add_resolvant(R);
            R->retain();
            step->resolvents.push_back(R);
        }
    // The home references move to the saved lists; the engine's problem
    // list lets the clauses go without a release in clean_solver_database.
    for (Clause *n : negs) {
        make_active_clause_inactive(n, true);
        saved_neg[v].push_back(n);
    }
    for (Clause *p : pos) {
        make_active_clause_inactive(p, true);
        saved_pos[v].push_back(p);
    }
    occurs[pv].clear();
    occurs[nv].clear();
    // The index is the step's position in the queue, which perform_reelimination uses as its
    // starting point. Compacting the queue has to renew it.
    elim_index[v] = static_cast<int>(elimination_queue.size()) - 1;
    if (conflict)
        return false;
    // The flag must be read before the next line clears it, because reeliminate needs it to
    // restore branching on v.
    step->was_decision = solver.decision_flags[v] != 0;
    solver.set_decision_var(v, false);
    return true;
}

// --- model extension --------------------------------------------------------------------------

void DpllPreprocessor::extend_model_with_assignment(Lit l)
{
    // Gives the variable the value that makes l true: true for a positive literal, false for a
    // negated one.
    solver.model[var(l)] = lbool(!sign(l));
}

// Picks the value of var from the smaller saved side alone. If a clause there is not true through
// its other literals, var is set to satisfy that side. For {v, a}, {v, b} and {-v, c} only {-v, c}
// is checked: with c false, v becomes false, and the resolvents {a, c} and {b, c} have already
// forced a and b to be true.
void DpllPreprocessor::VariableEliminationStep::extend_model_based_on_this_rewrite()
{
    DpllPreprocessor &p = *preprocessor;
    bool use_neg = p.saved_neg[var].size() < p.saved_pos[var].size();
    const ClauseList &checked = use_neg ? p.saved_neg[var] : p.saved_pos[var];
    Lit lit = mk_lit(var, use_neg);
    for (const Clause *c : checked) {
        bool sat = false;
        for (Lit l : *c)
            if (p.solver.get_model_value(dpll::var(l)) == lbool(!sign(l))) {
                sat = true;
                break;
            }
        if (p.solver.log_on(3))
            p.solver.log(3) << "Checking: " << *c << " satisfied:" << (sat ? 1 : 0) << " .." << endlog;
        if (!sat) {
            p.extend_model_with_assignment(lit);
            return;
        }
    }
    // The whole checked side holds without var, so var is free to satisfy the other side.
    p.extend_model_with_assignment(neg(lit));
}

void DpllPreprocessor::extend_model()
{
    if (solver.model.size() < static_cast<size_t>(solver.next_var()))
        solver.model.resize(static_cast<size_t>(solver.next_var()), l_Undef);
    // Steps are replayed from last to first. Clauses saved by an early step can contain variables
    // eliminated later, and these need their values before the early step is evaluated.
    for (size_t i = model_reconstruction_stack.size(); i-- > 0;)
        if (model_reconstruction_stack[i]->valid)
            model_reconstruction_stack[i]->extend_model_based_on_this_rewrite();
}

// Consistency check on a model: a false resolvent means that some pair of saved clauses cannot
// both be satisfied by either value of var. The first failure is logged and ends the check.
bool DpllPreprocessor::VariableEliminationStep::resolvants_satisfied() const
{
    DpllSolver &s = preprocessor->solver;
    for (const Clause *c : resolvents) {
        bool sat = false;
        for (Lit l : *c)
            sat = sat || s.get_model_value(dpll::var(l)) == lbool(!sign(l));
        if (!sat) {
            s.log(2) << "Error: Resolvant " << *c << " was not satisfied by original model .." << endlog;
            s.log(2) << "Showing status:" << endlog;
            uint32_t st = state_of(*c);
            const char *letter = st == INACTIVE ? "I" : st == IGNORED ? "T" : st == ACTIVE ? "A" : "";
            s.log(2) << letter << endlog;
            return false;
        }
    }
    return true;
}

// Counterpart for the saved clauses on both sides. They contain var itself, so the check has
// meaning only once the model has been extended with this step.
bool DpllPreprocessor::VariableEliminationStep::saved_clause_satisfied() const
{
    DpllSolver &s = preprocessor->solver;
    for (const auto *list : {&preprocessor->saved_pos[var], &preprocessor->saved_neg[var]})
        for (const Clause *c : *list) {
            bool sat = false;
            for (Lit l : *c)
                sat = sat || s.get_model_value(dpll::var(l)) == lbool(!sign(l));
            if (!sat) {
                s.log(2) << "Error: " << *c << " is not satisfied !!" << endlog;
                return false;
            }
        }
    return true;
}

// --- re-elimination ---------------------------------------------------------------------------

bool DpllPreprocessor::perform_reelimination()
{
    if (first_reappeared == -1)
        return true;
    // A clash among the pending units marks the solver unsatisfiable at the
    // root.
    if (!solver.pending_clauses.empty())
        solver.add_pending_units();
    bool failure = false;
    // These counters describe a single pass, so they restart here.
    stats.reelimination_calls = stats.did_not_reappear = stats.reeliminated = stats.not_reeliminated = 0;
    // Requires first_reappeared to have a live step, since its elim_index becomes an unsigned
    // position in the queue.
    size_t start = static_cast<size_t>(elim_index[first_reappeared]);
    if (solver.log_on(2))
        solver.log(2) << "starting an elimination at step " << start << endlog;
    size_t i = start;
    // The walk goes forward in elimination order and includes the steps between the first and last
    // reappeared variables, because clauses returned for one variable can contain variables
    // eliminated later. last_reappeared is read anew after each step, so a change made on the way
    // is respected.
    for (; i < elimination_queue.size(); ++i) {
        VariableEliminationStep *s = elimination_queue[i];
        if (!s->valid)
            continue;
        int v = s->var;
        // A variable frozen since its elimination (an assumption) comes back.
        bool force = solver.assigns[v] != l_Undef || is_pending_unit_clause(v) || !config->try_reelimination ||
                     frozen[v];
        bool conflict = false;
        // The return value is not needed here; a conflict is remembered, and the remaining steps
        // are still processed.
        reeliminate(*s, force, conflict);
        if (conflict)
            failure = true;
        if (v == last_reappeared)
            break;
    }
    if (solver.log_on(2)) {
        solver.log(2) << "stopped @ elimination step " << i << " / " << elimination_queue.size() << endlog;
        solver.log(2) << "rewrite trail size: " << elimination_queue.size() << endlog;
        solver.log(2) << "reliminate calls made: " << stats.reelimination_calls << endlog;
        solver.log(2) << "did not reappear: " << stats.did_not_reappear << endlog;
        solver.log(2) << "reeliminated: " << stats.reeliminated << endlog;
        solver.log(2) << "not_reeliminated: " << stats.not_reeliminated << endlog;
        solver.log(2) << "UNSAT: " << (failure ? 1 : 0) << endlog;
    }
    // The markers are cleared before the follow-up work, so that reappearances noted from here on
    // start a new range.
    first_reappeared = last_reappeared = -1;
    if (!add_pending_shortend_clauses() || failure)
        return false;
    // propagate hands over a reference to the conflicting clause, which has to be given back even
    // though only its existence matters.
    if (Clause *k = solver.propagate()) {
        k->destroy();
        return false;
    }
    return backward_subsumption_check();
}

// Returns true while v stays eliminated and false once it is back in the formula. Without new
// occurrences nothing happens; otherwise the new clauses are either resolved away like the old
// ones, or the elimination is undone by returning the saved clauses and withdrawing the
// resolvents.
bool DpllPreprocessor::reeliminate(VariableEliminationStep &s, bool force, bool &conflict)
{
    int v = s.var;
    int64_t n = get_number_of_active_occurences(v);
    if (n == 0 && !force && !frozen[v]) {
        ++stats.did_not_reappear;
        return true;
    }
    ++stats.reelimination_calls;
    Lit pv = mk_lit(v), nv = mk_lit(v, true);
    clean(pv);
    clean(nv);
    // Copies are needed because adding resolvents and deactivating clauses changes the occurrence
    // lists during the loops.
    ClauseList Pn = occurs[pv], Nn = occurs[nv];
    ClauseList &P = saved_pos[v], &N = saved_neg[v];
    // Saved clauses paired with each other are left out, as their resolvents already exist in the
    // step. With two saved and one new clause on each side, 5 pairs remain instead of 9.
    const std::pair<const ClauseList *, const ClauseList *> pairs[3] = {
        {&Pn, &Nn}, {&N, &Pn}, {&P, &Nn}};
    bool keep = !force;
    if (frozen[v])
        keep = false;
    if (keep) {
        // The bound test stops at the first resolvent over the bound.
        int64_t k = static_cast<int64_t>(s.resolvents.size());
        // Old and new clauses are weighed together, as if v were eliminated afresh. With 4 old
        // resolvents, 5 saved and 2 new clauses and grow_limit 0, three more resolvents reach the
        // bound of 7 and a fourth brings v back.
        int64_t total = static_cast<int64_t>(P.size() + N.size() + Pn.size() + Nn.size());
        auto within_bound = [&]() {
            for (auto &pr : pairs)
                for (Clause *a : *pr.first)
                    for (Clause *b : *pr.second) {
                        uint64_t size;
                        if (!test_merge(*a, *b, v, size))
                            continue;
                        ++k;
                        if (k > total + grow_limit ||
                            (clause_size_limit != 0 && static_cast<int64_t>(size) > clause_size_limit))
                            return false;
                    }
            return true;
        };
        keep = within_bound();
    }
    if (keep) {
        std::vector<Lit> lits;
        for (auto &pr : pairs)
            for (Clause *a : *pr.first)
                for (Clause *b : *pr.second) {
                    int r = merge(*a, *b, v, lits);
                    if (r == DROPPED)
                        continue;
                    Clause *R = make_resolvent(*a, *b, lits, r);
                    add_resolvant(R);
                    R->retain();
                    s.resolvents.push_back(R);
                }
        ++stats.reeliminated;
        // The new clauses join the saved lists only after all pairs are resolved: P and N refer to
        // these same lists, and an earlier append would pair new clauses twice.
        for (Clause *c : Pn) {
            make_active_clause_inactive(c, true);
            saved_pos[v].push_back(c);
        }
        for (Clause *c : Nn) {
            make_active_clause_inactive(c, true);
            saved_neg[v].push_back(c);
        }
        // The new resolvents may be units that clash at the root: the
        // clash is a conflict of this step.
        if (!solver.pending_clauses.empty() && !solver.add_pending_units())
            conflict = true;
        occurs[pv].clear();
        occurs[nv].clear();
        return true;
    }
    elim_index[v] = -1;
    // The call stands on the left of the || so that it runs even when a conflict is already known;
    // otherwise the saved clauses would stay out of the formula.
    conflict = return_saved_clauses(v) || conflict;
    // An invalid step no longer takes part in model extension, since v now gets its value from the
    // search. The object itself lives until the reconstruction stack is flushed.
    s.valid = false;
    // A variable brought back branches again as it did before.
    if (s.was_decision)
        solver.set_decision_var(v, true);
    if (solver.decision_flags[v] && !solver.branch_heap.in_heap(v))
        solver.branch_heap.insert(v);
    // The returned clauses imply these resolvents, so active ones can go. A locked one stays in
    // the problem, but the step gives up its own reference either way.
    for (Clause *R : s.resolvents) {
        uint32_t st = state_of(*R);
        if (st == ACTIVE && !locked(*R))
            make_active_clause_dropped(R, false);
        R->destroy();
    }
    // Emptied so that the step's destructor does not release the same references a second time.
    s.resolvents.clear();
    // Blocks v from being eliminated again by the schedule, which skips blocked variables even
    // when they are in the heap.
    elim_blocked[v] = true;
    // The occurrence counts behind the ordering may have moved either way, so the entry is sifted
    // in both directions.
    if (elim_heap.in_heap(v)) {
        elim_heap.percolate_up(elim_heap.position(v));
        elim_heap.percolate_down(elim_heap.position(v));
    } else {
        elim_heap.insert(v);
    }
    ++stats.not_reeliminated;
    return false;
}

void DpllPreprocessor::refine_formula_on_conflict(const Clause &c)
{
    // Variables that occur in c are forced back; the other steps go through the normal test and
    // may remain eliminated. Invalid steps are removed only after the loop, so the indices do not
    // shift during it.
    for (size_t i = 0; i < elimination_queue.size(); ++i) {
        VariableEliminationStep *s = elimination_queue[i];
        if (!s->valid)
            continue;
        bool force = std::any_of(c.begin(), c.end(), [s](Lit l) { return var(l) == s->var; });
        bool conflict = false;
        reeliminate(*s, force, conflict);
    }
    flush_elimination_queue();
}

bool DpllPreprocessor::return_saved_clauses(int v)
{
    bool falsified = false;
    for (auto *list : {&saved_neg[v], &saved_pos[v]}) {
        // The list is moved out first, so the saved list is already empty while the clauses change
        // state.
        ClauseList cs = std::move(*list);
        for (Clause *c : cs) {
            int level;
            Lit unit;
            int st = check_satsified(*c, level, unit);
            // A satisfied clause is parked on the ignored list of the level reported for it. The
            // level is clamped at 0 because a negative one would turn into a huge unsigned index.
            if (st == IGNORED)
                make_inactive_clause_ignored(c, static_cast<size_t>(std::max(level, 0)));
            else if (st == DROPPED || st == LOCKED)
                make_inactive_clause_dropped(c);
            else if (make_inactive_clause_active(c))
                falsified = true;
        }
    }
    return falsified;
}

void DpllPreprocessor::flush_elimination_queue()
{
    // Compacts in place and keeps the order. When the middle one of three steps is invalid, the
    // third moves from position 2 to 1 and its elim_index follows. Nothing is deleted, because the
    // reconstruction stack still points to the dropped steps.
    size_t j = 0;
    for (VariableEliminationStep *s : elimination_queue) {
        if (!s->valid)
            continue;
        elim_index[s->var] = static_cast<int>(j);
        elimination_queue[j++] = s;
    }
    elimination_queue.resize(j);
}

void DpllPreprocessor::flush_model_reconstruction_stack()
{
    // The queue shares its pointers with this stack, so it must forget the invalid steps before
    // they are deleted below.
    flush_elimination_queue();
    size_t j = 0;
    for (RewriteStep *s : model_reconstruction_stack) {
        if (s->valid)
            model_reconstruction_stack[j++] = s;
        else
            delete s;
    }
    model_reconstruction_stack.resize(j);
}

// --- backtrack points ---------------------------------------------------------------------------

void DpllPreprocessor::pop_backtrack_point()
{
    // The literal of the scope being popped must still be the last one in btpoint_lits; its
    // variable identifies the clauses to remove.
    int a = var(solver.btpoint_lits.back());
    flush_pending_shortend_clauses(a);
    flush_subsumption_queue_of_clauses_to_be_deleted(a);
    flush_occurence_and_remove_references_containing(a);
    delete_resolvents_containing(a);
    delete_saved_clauses_containing(a);
    update_ignored_clauses_following_a_pop(a);
    trail_head = 0;
}

// The pending shortened clauses (and pending units) of the popped scope a.
void DpllPreprocessor::flush_pending_shortend_clauses(int a)
{
    // Entries leave these two lists without a release, unlike those of the lists handled by
    // release_clauses_of_scope.
    auto in_scope = [a](const Clause *c) { return c->scope_var() == a; };
    pending_shortend_clauses.erase(
        std::remove_if(pending_shortend_clauses.begin(), pending_shortend_clauses.end(), in_scope),
        pending_shortend_clauses.end());
    pending_unit_clauses.erase(std::remove_if(pending_unit_clauses.begin(), pending_unit_clauses.end(), in_scope),
                               pending_unit_clauses.end());
}

// Drops from list, releasing each, the clauses of the popped scope a.
template <class List>
void DpllPreprocessor::release_clauses_of_scope(List &list, int a)
{
    size_t j = 0;
    for (Clause *c : list) {
        if (c->scope_var() == a)
            release(c);
        else
            list[j++] = c;
    }
    list.resize(j);
}

void DpllPreprocessor::flush_subsumption_queue_of_clauses_to_be_deleted(int a)
{
    release_clauses_of_scope(subsumption_queue, a);
}

// Every occurrence list loses its clauses that are not active and the active
// ones of the popped scope a; occ_count follows through retract_clause.
void DpllPreprocessor::flush_occurence_and_remove_references_containing(int a)
{
    for (size_t l = 0; l < occurs.size(); ++l) {
        ClauseList &o = occurs[static_cast<int>(l)];
        size_t j = 0;
        for (Clause *c : o) {
            if (state_of(*c) != ACTIVE || c->scope_var() == a)
                release(c);
            else
                o[j++] = c;
        }
        o.resize(j);
    }
    // Nothing inactive is left: this only clears the dirty flags and list.
    occurs.clean_all();
}

void DpllPreprocessor::delete_resolvents_containing(int a)
{
    for (VariableEliminationStep *s : elimination_queue)
        release_clauses_of_scope(s->resolvents, a);
}

void DpllPreprocessor::delete_saved_clauses_containing(int a)
{
    for (auto *lists : {&saved_neg, &saved_pos})
        for (auto &list : *lists)
            release_clauses_of_scope(list, a);
}

void DpllPreprocessor::update_ignored_clauses_following_a_pop(int a)
{
    // The top list is taken out before its clauses are examined, so that state changes below can
    // append to the level underneath without disturbing the loop.
    ReallocVector<Clause *> L;
    L.swap(ignored_clauses.back());
    ignored_clauses.pop_back();
    // At least one list remains after the pop, as back() is used without a test here and in
    // add_resolvant.
    if (ignored_clauses.empty())
        ignored_clauses.emplace_back();
    std::vector<Clause *> K;
    for (Clause *c : L) {
        uint32_t st = state_of(*c);
        if (c->scope_var() == a) {
            // A locked clause of two or more literals is detached from the engine before its
            // reference is given up.
            if (st == LOCKED && c->size() >= 2)
                solver.detach_clause(c);
            release(c);
            continue;
        }
        int level;
        Lit unit;
        int r = check_satsified(*c, level, unit);
        // An ignored clause is judged again under the shrunken assignment. If still satisfied it
        // moves down one level; if some of its satisfying literals were undone it can become
        // active again.
        if (st == IGNORED) {
            if (r == IGNORED)
                K.push_back(c);
            else if (r == DROPPED)
                make_ignored_clause_dropped(c);
            else if (r == ACTIVE)
                make_ignored_clause_active(c);
            else
                K.push_back(c);
        } else if (st == LOCKED) {
            if (r == LOCKED || r == DROPPED) {
                K.push_back(c);
            } else if (r == ACTIVE && unit == lit_Undef) {
                // No literal is implied any more, so the clause returns to the active ones.
                make_locked_clause_active(c);
            } else if (r == ACTIVE) {
                // The clause still implies one literal whose assignment was undone, so it is
                // enqueued again with c as its reason, and c stays on the list.
                solver.unchecked_enqueue(unit, c);
                K.push_back(c);
            } else {
                K.push_back(c);
            }
        } else {
            // A clause in any other state has no business on this list, which gives up its
            // reference.
            release(c);
        }
    }
    for (Clause *c : K)
        ignored_clauses.back().push_back(c);
}

// --- variables ---------------------------------------------------------------------------------

void DpllPreprocessor::new_var()
{
    // The solver has already counted the new variable, so its number is one below next_var. Data
    // per variable grows by one entry and data per literal by two, and pop_var has to take back
    // exactly the same.
    int v = solver.next_var() - 1;
    frozen.push_back(false);
    elim_blocked.push_back(false);
    touched.push_back(false);
    occurs.init(mk_lit(v));
    occurs.init(mk_lit(v, true));
    occ_count.push_back(0);
    occ_count.push_back(0);
    saved_neg.emplace_back();
    saved_pos.emplace_back();
    elim_index.push_back(-1);
    update_elim_heap(v);
}

void DpllPreprocessor::pop_var()
{
    // Must run while the solver still counts v, because the number is derived from next_var and
    // the entries are removed from the back.
    int v = solver.next_var() - 1;
    occ_count.pop_back();
    occ_count.pop_back();
    clean_dirty_occurrences();
    for (Lit l : {mk_lit(v, true), mk_lit(v)})
        for (Clause *c : occurs[l])
            release(c);
    occurs.shrink(2);
    touched.pop_back();
    frozen.pop_back();
    elim_blocked.pop_back();
    // The stored index saves a scan of the queue for variables that were never eliminated. Steps
    // of v are only marked here; a later flush removes and deletes them.
    if (elim_index.back() != -1) {
        for (VariableEliminationStep *s : elimination_queue)
            if (s->var == v)
                s->valid = false;
    }
    elim_index.pop_back();
    for (Clause *c : saved_neg.back())
        release(c);
    for (Clause *c : saved_pos.back())
        release(c);
    saved_neg.pop_back();
    saved_pos.pop_back();
    // v may stay in elim_heap: the schedule passes over variables beyond the count.
    recent_vars_start = v;
}

} // namespace dpll
} // namespace trux
