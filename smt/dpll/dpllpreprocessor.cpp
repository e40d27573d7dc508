// SAT-level preprocessor: clause states, occurrence lists, intake of new
// clauses, satisfied and pending clauses, backward subsumption and
// self-subsuming strengthening, cleaning of the engine's lists. Variable
// elimination, model extension and backtrack points are in
// dpllpreprocessor_elim.cpp.
#include "smt/dpll/dpllpreprocessor.h"

#include "smt/dpll/dpllsolver.h"
#include "smt/utils/logger.h"
#include "smt/utils/rusage.h"
#include "base/Sort.h"

#include <algorithm>
#include <iomanip>

namespace trux {
namespace dpll {

// Reads the limits from the configuration once; later changes to the configuration object do not
// reach grow_limit, clause_size_limit or subsumption_size_limit.
DpllPreprocessor::DpllPreprocessor(Configuration::Dpll::Preprocessor *c, DpllSolver &s)
    : config(c), solver(s), grow_limit(c->elimination_grow_limit), clause_size_limit(c->clause_size_limit),
      subsumption_size_limit(c->subsumption_size_limit)
{
    // Creates the list for the base level. Each push_backtrack_point adds one more, and the
    // transitions index with size() - 1, which would wrap around on an empty vector.
    ignored_clauses.emplace_back();
}

DpllPreprocessor::~DpllPreprocessor()
{
    // Each entry in a queue, occurrence list, saved list or ignored list stands for one reference,
    // so a clause found in several of them is released once per entry.
    for (Clause *c : subsumption_queue)
        release(c);
    // There are two literals per variable, so with 5 solver variables and 4 saved lists the bound
    // is 8 and only literal indices 0 to 7 are walked.
    size_t nl = 2 * static_cast<size_t>(std::min<int>(solver.next_var(), static_cast<int>(saved_pos.size())));
    for (size_t l = 0; l < occurs.size() && l < nl; ++l)
        for (Clause *c : occurs[static_cast<int>(l)])
            release(c);
    for (auto &list : saved_pos)
        for (Clause *c : list)
            release(c);
    for (auto &list : saved_neg)
        for (Clause *c : list)
            release(c);
    for (auto &list : ignored_clauses)
        for (Clause *c : list)
            release(c);
    for (RewriteStep *s : model_reconstruction_stack)
        delete s;
    // The creation references of the unit resolvents: the engine's pending
    // list that asserted them holds none.
    for (Clause *c : unit_resolvents)
        release(c);
}

// --- queries -----------------------------------------------------------------------

bool DpllPreprocessor::is_bt_point(int v) const
{
    return solver.btpoint_vars.count(v) != 0;
}

// Looks at the first literal only, which is the one add_pending_shortend_clauses will enqueue. It
// is a linear scan over the pending list.
bool DpllPreprocessor::is_pending_unit_clause(int v) const
{
    for (const Clause *c : pending_unit_clauses)
        if (c->size() > 0 && var((*c)[0]) == v)
            return true;
    return false;
}

// The state is tested first, so a clause that has left the active state does not count as pending,
// whatever its literals are.
bool DpllPreprocessor::is_pending(const Clause &c) const
{
    return state_of(c) == ACTIVE && has_one_open_literal(c);
}

// One literal unassigned, every other one false.
bool DpllPreprocessor::has_one_open_literal(const Clause &c) const
{
    if (c.size() == 0)
        return false;
    int unassigned = 0;
    for (Lit l : c) {
        lbool v = solver.value_lit(l);
        if (v == l_Undef)
            ++unassigned;
        else if (v == l_True)
            return false;
    }
    return unassigned == 1;
}

// True for a clause whose single true literal is backed by false ones only: true, false, false
// passes; true, true, false fails, and so does a clause with an unassigned literal.
bool DpllPreprocessor::is_unit(const Clause &c) const
{
    int t = 0;
    for (Lit l : c) {
        lbool v = solver.value_lit(l);
        if (v == l_True)
            ++t;
        else if (v != l_False)
            return false;
    }
    return t == 1;
}

// Truth counts at whatever level the literal was assigned, so the answer holds for the current
// assignment. A clause over an eliminated variable goes too, because that variable is no longer
// part of the problem.
bool DpllPreprocessor::should_drop_learnt_clause(const Clause &c) const
{
    for (Lit l : c)
        if (solver.value_lit(l) == l_True || has_been_eliminated(var(l)))
            return true;
    return false;
}

// An elim_index of -1 marks a variable that is still in the problem; the comparison adds 0 or 1.
size_t DpllPreprocessor::num_eliminated() const
{
    size_t n = 0;
    for (int i : elim_index)
        n += i != -1;
    return n;
}

// Tells whether c is the reason of an assignment and so has to stay attached. With proof logging
// the reason entry alone is enough, even if the literal is not true at the moment.
bool DpllPreprocessor::locked(const Clause &c) const
{
    if (c.size() == 0)
        return false;
    int v0 = var(c[0]);
    if (solver.reason[v0] == &c && (solver.value_lit(c[0]) == l_True || solver.proof_logging))
        return true;
    // In a binary clause the implied literal may be at either position, so the second one is
    // tested as well.
    if (c.size() == 2) {
        int v1 = var(c[1]);
        if (solver.reason[v1] == &c && (solver.value_lit(c[1]) == l_True || solver.proof_logging))
            return true;
    }
    return false;
}

// A clause without the extended word has nowhere to keep a state, and state_of reads it as ACTIVE;
// for such a clause this call changes nothing.
void DpllPreprocessor::set_state(Clause *c, uint32_t s)
{
    if (c->extended())
        c->set_pp_state(s);
}

// --- classification ------------------------------------------------------------------

int DpllPreprocessor::check_satsified(const Clause &c, int &level, Lit &unit) const
{
    // Starts one above the current level, so the minimum below ends at the lowest level of a true
    // literal. If no literal is true, the caller gets decision_level() + 1.
    level = solver.decision_level() + 1;
    // Level at which the clause's scope opened; it stays 0 when there is no scope variable or it
    // is unassigned.
    int scope_level = 0;
    int sv = c.scope_var();
    if (sv >= 0 && sv < solver.next_var() && solver.assigns[sv] != l_Undef)
        scope_level = solver.level[sv];
    if (c.size() == 0) {
        unit = lit_Undef;
        return ACTIVE;
    }
    int unassigned = 0, falses = 0;
    bool any_true = false;
    Lit last_unassigned = lit_Undef;
    for (uint32_t i = 0; i < c.size(); ++i) {
        Lit l = c[i];
        lbool v = solver.value_lit(l);
        if (v == l_Undef) {
            ++unassigned;
            last_unassigned = l;
        } else if (v == l_False) {
            ++falses;
        } else {
            any_true = true;
            level = std::min(level, solver.level[var(l)]);
        }
        for (uint32_t k = i + 1; k < c.size(); ++k)
            if (var(c[k]) == var(l))
                return DROPPED;
    }
    // A unit is reported only if all other literals are false. With two open literals, or one open
    // and one true, unit is lit_Undef.
    unit = (unassigned == 1 && falses == static_cast<int>(c.size()) - 1) ? last_unassigned : lit_Undef;
    if (!any_true)
        return ACTIVE;
    // Tested before the levels, because a clause that serves as a reason must not be detached,
    // however early it was satisfied.
    if (locked(c))
        return LOCKED;
    // If the true literal is younger than the scope, backtracking can undo it while the clause is
    // still needed, so the clause is kept. Scope level 1 and true at level 3 gives IGNORED; true
    // at level 1 gives DROPPED, since both go together.
    return scope_level < level ? IGNORED : DROPPED;
}

// --- occurrence lists ------------------------------------------------------------------

void DpllPreprocessor::clean_dirty_occurrences()
{
    occurs.clean_all();
}

// Length is checked only when clause_size_limit is nonzero, and a clause of exactly
// subsumption_size_limit literals is already left out. backward_subsumption_check applies the same
// test to its candidates.
void DpllPreprocessor::add_to_subsumption_queue(Clause &c)
{
    if (clause_size_limit != 0 && static_cast<int64_t>(c.size()) >= subsumption_size_limit)
        return;
    // The queue holds its own reference, so a clause dropped while waiting can still be inspected
    // when its turn comes.
    c.retain();
    subsumption_queue.push_back(&c);
}

// Registers an active clause under each of its literals. The state must be ACTIVE by the time the
// lists are next cleaned, or the new entries are thrown out again.
void DpllPreprocessor::add_to_occurence_and_update_following_clause_addition(Clause *c)
{
    add_to_subsumption_queue(*c);
    for (Lit l : *c) {
        c->retain();
        occurs[l].push_back(c);
        ++occ_count[l];
        int v = var(l);
        touched[v] = true;
        if (has_been_eliminated(v)) {
            // first_reappeared and last_reappeared bound the range of affected eliminations: with
            // indices 4, 7 and 2 they end up at the variables with 2 and 7. The value -1 means
            // none so far.
            if (first_reappeared == -1 || elim_index[v] < elim_index[first_reappeared])
                first_reappeared = v;
            if (last_reappeared == -1 || elim_index[v] > elim_index[last_reappeared])
                last_reappeared = v;
        }
        update_elim_heap(v);
    }
}

// Counts drop at once, but the list entries stay and are only marked dirty. The next clean removes
// them by their state and releases them, so callers set the new state as well as calling this.
void DpllPreprocessor::updates_occurence_stats_following_clause_removal(Clause *c)
{
    ++stats.clauses_removed;
    for (Lit l : *c) {
        --occ_count[l];
        update_elim_heap(var(l));
        mark_dirty(l);
        // With fewer occurrences an elimination that was blocked earlier may now pay, so the
        // variable may be tried again.
        elim_blocked[var(l)] = false;
    }
}

// --- elimination heap ---------------------------------------------------------------------

bool DpllPreprocessor::eligible(int v) const
{
    return !frozen[v] && !has_been_eliminated(v) && solver.assigns[v] == l_Undef && !elim_blocked[v];
}

// Called after each count change. A variable that became ineligible is not removed from the heap
// here, so being in the heap does not prove eligibility.
void DpllPreprocessor::update_elim_heap(int v)
{
    if (elim_heap.in_heap(v)) {
        // The cost may have risen or fallen, so both directions are tried. The position is read
        // again because the first move can change it.
        elim_heap.percolate_up(elim_heap.position(v));
        elim_heap.percolate_down(elim_heap.position(v));
    } else if (eligible(v)) {
        elim_heap.insert(v);
    }
}

// --- state transitions --------------------------------------------------------------------

void DpllPreprocessor::make_active_clause_inactive(Clause *c, bool rel)
{
    // The clause's home reference is not touched; it passes from the problem list to the saved
    // list. The rel flag gives up one occurrence-list reference, for callers that have taken such
    // a list over.
    set_state(c, INACTIVE);
    if (c->size() >= 2)
        solver.detach_clause(c);
    updates_occurence_stats_following_clause_removal(c);
    if (rel)
        release(c);
}

// The problem list keeps its entry and reference until clean_solver_database finds the DROPPED
// state and releases it.
void DpllPreprocessor::make_active_clause_dropped(Clause *c, bool rel)
{
    set_state(c, DROPPED);
    if (c->size() >= 2)
        solver.detach_clause(c);
    updates_occurence_stats_following_clause_removal(c);
    if (rel)
        release(c);
}

// The ignored list takes over the problem list's reference, hence no retain. The old entry in
// problem_clauses goes at the next clean_solver_database; a clause reactivated before that would
// be listed twice.
void DpllPreprocessor::make_active_clause_ignored(Clause *c, size_t level, bool rel)
{
    set_state(c, IGNORED);
    if (c->size() >= 2)
        solver.detach_clause(c);
    // A level beyond the open backtrack points goes into the newest list: with 3 lists, level 5
    // lands at index 2.
    ignored_clauses[std::min(level, ignored_clauses.size() - 1)].push_back(c);
    updates_occurence_stats_following_clause_removal(c);
    if (rel)
        release(c);
}

// Unlike the ignored case there is no detach, because the clause still explains an assignment. It
// does leave the occurrence counts, so it no longer weighs on elimination costs.
void DpllPreprocessor::make_active_clause_locked(Clause *c, size_t level, bool rel)
{
    set_state(c, LOCKED);
    ignored_clauses[std::min(level, ignored_clauses.size() - 1)].push_back(c);
    updates_occurence_stats_following_clause_removal(c);
    if (rel)
        release(c);
}

// The reference released is the one of the saved list, so the caller must remove the entry from
// that list. The clause may be freed here.
void DpllPreprocessor::make_inactive_clause_dropped(Clause *c)
{
    set_state(c, DROPPED);
    release(c);
    ++stats.dropped_inactive_or_ignored;
}

// The saved list's reference moves to the ignored list, so the caller must drop its saved entry
// without releasing it.
void DpllPreprocessor::make_inactive_clause_ignored(Clause *c, size_t level)
{
    set_state(c, IGNORED);
    ignored_clauses[std::min(level, ignored_clauses.size() - 1)].push_back(c);
}

// Returns true if every literal is false, meaning the revived clause is a conflict under the
// current assignment; a single open or true literal gives false.
bool DpllPreprocessor::make_inactive_clause_active(Clause *c)
{
    set_state(c, ACTIVE);
    add_clause_to_problem(c);
    add_to_occurence_and_update_following_clause_addition(c);
    for (Lit l : *c)
        if (solver.value_lit(l) != l_False)
            return false;
    return true;
}

// Gives up the ignored list's reference; the caller removes the entry and must not use the clause
// afterwards, as it may be gone.
void DpllPreprocessor::make_ignored_clause_dropped(Clause *c)
{
    set_state(c, DROPPED);
    ++stats.dropped_inactive_or_ignored;
    release(c);
}

void DpllPreprocessor::make_ignored_clause_active(Clause *c)
{
    set_state(c, ACTIVE);
    add_clause_to_problem(c);
    add_to_occurence_and_update_following_clause_addition(c);
}

// Skips add_clause_to_problem because a locked clause kept its watches; attaching it again would
// watch it twice.
void DpllPreprocessor::make_locked_clause_active(Clause *c)
{
    set_state(c, ACTIVE);
    solver.problem_clauses.push_back(c);
    add_to_occurence_and_update_following_clause_addition(c);
}

// --- intake ----------------------------------------------------------------------------------

void DpllPreprocessor::tell_clause(Clause *c)
{
    // Learnt clauses stay out of the occurrence lists, so they neither raise elimination costs nor
    // take part in subsumption.
    if (c->learnt())
        return;
    set_state(c, ACTIVE);
    add_to_occurence_and_update_following_clause_addition(c);
}

void DpllPreprocessor::note_reappearance(const Lit *lits, size_t n)
{
    // Works on bare literals before a clause exists, so unlike the intake of a real clause it
    // changes no counts or lists, just the reappearance range.
    for (size_t i = 0; i < n; ++i) {
        int v = var(lits[i]);
        if (v >= static_cast<int>(elim_index.size()) || !has_been_eliminated(v))
            continue;
        if (first_reappeared == -1 || elim_index[v] < elim_index[first_reappeared])
            first_reappeared = v;
        if (last_reappeared == -1 || elim_index[v] > elim_index[last_reappeared])
            last_reappeared = v;
    }
}

// Watches, problem list and references are left alone here. A DROPPED entry still in
// problem_clauses loses its reference in clean_solver_database.
void DpllPreprocessor::retract_clause(Clause *c)
{
    set_state(c, DROPPED);
    updates_occurence_stats_following_clause_removal(c);
}

void DpllPreprocessor::add_clause_to_problem(Clause *c)
{
    // Must come before the pending test: the code below reads the second literal's level, and
    // add_pending_shortend_clauses enqueues the first literal.
    if (c->size() > 0)
        solver.sort_theory_clause_lits(c->begin(), c->size());
    // An implied literal is not assigned here but left for add_pending_shortend_clauses. If the
    // second literal is false at level 3 the clause is implied under decisions only; if it is
    // false at level 0 it is a unit at the root.
    if (is_pending(*c)) {
        if (c->size() > 1 && solver.level[var((*c)[1])] > 0)
            pending_shortend_clauses.push_back(c);
        else
            pending_unit_clauses.push_back(c);
    }
    ++stats.clauses_added;
    if (c->size() >= 2)
        solver.attach_clause(c);
    solver.problem_clauses.push_back(c);
}

// Processes the part of the trail not seen by earlier calls; trail_head remembers how far they
// came.
void DpllPreprocessor::mark_satisfied_clauses_as_dropped()
{
    while (trail_head < solver.trail.size()) {
        Lit t = solver.trail[trail_head];
        // Taking the list over makes this loop the owner of its references, so each branch must
        // release exactly once, directly or through rel = true.
        ClauseList list = std::move(occurs[t]);
        for (Clause *c : list) {
            if (state_of(*c) != ACTIVE) {
                release(c);
                continue;
            }
            int level;
            Lit unit;
            int st = check_satsified(*c, level, unit);
            size_t lv = static_cast<size_t>(std::max(level, 0));
            if (st == LOCKED)
                make_active_clause_locked(c, lv, true);
            else if (st == DROPPED)
                make_active_clause_dropped(c, true);
            else if (st == IGNORED)
                make_active_clause_ignored(c, lv, true);
            else
                release(c); // cannot happen: t is true
        }
        // Lets gather_touched_clauses look at the remaining clauses of this variable, where the
        // assignment has made literals false.
        touched[var(t)] = true;
        ++trail_head;
    }
}

bool DpllPreprocessor::add_pending_shortend_clauses()
{
    if (pending_unit_clauses.empty() && pending_shortend_clauses.empty())
        return true;
    // Root units have to be assigned at level 0, so the search is undone first and the backtrack
    // points are rebuilt below.
    solver.cancel_until(0);
    for (Clause *c : pending_unit_clauses) {
        bool sat = false, all_false = true;
        for (Lit l : *c) {
            lbool v = solver.value_lit(l);
            if (v == l_True)
                sat = true;
            if (v != l_False)
                all_false = false;
        }
        // An earlier unit in the same loop may have satisfied this clause already; enqueueing its
        // literal twice must be avoided.
        if (sat || state_of(*c) != ACTIVE)
            continue;
        if (all_false)
            return false;
        solver.unchecked_enqueue((*c)[0], c);
    }
    // propagate hands over a reference to the conflict clause, which is given up here. On failure
    // both pending lists keep their contents.
    if (Clause *k = solver.propagate()) {
        k->destroy();
        return false;
    }
    // Reopens one decision level per backtrack literal, in order. The shortened clauses need no
    // enqueue of their own: they are attached, so propagation finds them once their false literals
    // are back.
    for (Lit g : solver.btpoint_lits) {
        if (solver.value_lit(g) != l_Undef)
            return false;
        solver.new_decision_level();
        solver.unchecked_enqueue(g, nullptr);
        if (Clause *k = solver.propagate()) {
            k->destroy();
            return false;
        }
    }
    pending_unit_clauses.clear();
    pending_shortend_clauses.clear();
    return true;
}

// --- subsumption and strengthening ------------------------------------------------------

void DpllPreprocessor::gather_touched_clauses()
{
    for (int v = 0; v < static_cast<int>(touched.size()); ++v) {
        if (!touched[v] || has_been_eliminated(v))
            continue;
        for (Lit l : {mk_lit(v), mk_lit(v, true)}) {
            for (Clause *c : occurs[l]) {
                // The queued flag keeps a clause with several touched variables from being added
                // more than once by this scan.
                if (state_of(*c) == ACTIVE && !c->queued()) {
                    c->set_queued(true);
                    c->retain();
                    subsumption_queue.push_back(c);
                }
            }
        }
        touched[v] = false;
    }
    // The flag has meaning only within this method. add_to_subsumption_queue does not set it, so a
    // clause may also wait in the queue twice.
    for (Clause *c : subsumption_queue)
        c->set_queued(false);
}

// Uses each queued clause C to remove or shorten clauses D that contain C's literals, with at most
// one of them negated. Returns false on a conflict.
bool DpllPreprocessor::backward_subsumption_check()
{
    // Indexed on purpose: strenghten_clause appends shortened clauses to this queue during the
    // loop, which would invalidate iterators.
    for (size_t qi = 0; qi < subsumption_queue.size(); ++qi) {
        Clause *C = subsumption_queue[qi];
        bool live = state_of(*C) == ACTIVE;
        // The queue's reference is released only after C was used.
        if (!live || C->size() == 0) {
            release(C);
            continue;
        }
        // Any D of interest contains every relevant variable of C, so searching the rarest one
        // suffices: with 9, 4 and 6 occurrences, the lists of the second are walked.
        int p = var((*C)[0]);
        for (uint32_t i = 1; i < C->size(); ++i)
            if (get_number_of_active_occurences(var((*C)[i])) < get_number_of_active_occurences(p))
                p = var((*C)[i]);
        clean(mk_lit(p, true));
        clean(mk_lit(p));
        int F = C->scope_var();
        int lev = (F >= 0 && F < solver.next_var() && solver.assigns[F] != l_Undef) ? solver.level[F] : 0;
        // Both signs are needed, since D may contain the pivot negated when it is to be
        // strengthened.
        for (Lit pl : {mk_lit(p, true), mk_lit(p)}) {
            ClauseList &list = occurs[pl];
            for (size_t di = 0; di < list.size();) {
                Clause *D = list[di];
                if ((clause_size_limit != 0 && static_cast<int64_t>(D->size()) >= subsumption_size_limit) ||
                    state_of(*D) != ACTIVE || D == C || locked(*D)) {
                    ++di;
                    continue;
                }
                // A D shorter than C is rejected without comparing literals, which is what the
                // half checks count.
                if (D->size() < C->size() || static_cast<int64_t>(D->size()) > subsumption_size_limit ||
                    D->size() == 1) {
                    ++stats.half_subsumption_checks;
                    ++di;
                    continue;
                }
                ++stats.full_subsumption_checks;
                int I = D->scope_var();
                Lit w = lit_Undef;
                bool all = true;
                for (Lit G : *C) {
                    // C's scope literal need not occur in D; the scopes are compared after the
                    // loop instead.
                    if (var(G) == F)
                        continue;
                    // A literal already false at or below C's scope level adds nothing to C while
                    // that scope is open, so D need not contain it.
                    if (solver.value_lit(G) == l_False && solver.level[var(G)] <= lev)
                        continue;
                    bool match = false;
                    for (Lit d : *D) {
                        if (d == G) {
                            match = true;
                            break;
                        }
                        // One negated match is allowed. With C = (a, b), D = (a, not b, c) gives w
                        // = b and shrinks to (a, c); D = (a, b, c) leaves w undefined and is
                        // subsumed.
                        if (w == lit_Undef && d == neg(G) && I >= F) {
                            w = G;
                            match = true;
                            break;
                        }
                    }
                    if (!match) {
                        all = false;
                        break;
                    }
                }
                if (!all) {
                    ++di;
                    continue;
                }
                // If D's scope variable is smaller than C's, D can outlive C, so it is set aside
                // as IGNORED rather than dropped.
                Lit t = I < F ? mk_lit(F) : w;
                if (t == lit_Undef) {
                    ++stats.subsumptions;
                    // With rel false the entry stays in the list being walked, and a later clean
                    // takes it out; hence the plain step forward.
                    make_active_clause_dropped(D, false);
                    ++di;
                } else if (var(t) == F) {
                    make_active_clause_ignored(D, static_cast<size_t>(solver.decision_level()), false);
                    ++di;
                } else {
                    ++stats.strengthened_clauses;
                    // When the removed literal is the one this list belongs to, strenghten_clause
                    // erases D from the list. The next entry slides to di, and advancing would
                    // skip it.
                    bool on_pivot = var(w) == p && pl == neg(w);
                    if (!strenghten_clause(D, neg(w))) {
                        // References before qi are already released; the current one and the rest,
                        // including clauses added meanwhile, are given up here.
                        for (size_t k = qi; k < subsumption_queue.size(); ++k)
                            release(subsumption_queue[k]);
                        subsumption_queue.clear();
                        return false;
                    }
                    if (!on_pivot)
                        ++di;
                }
            }
        }
        release(C);
    }
    subsumption_queue.clear();
    // Done after the walk, because it backtracks to level 0 and so changes the assignment the
    // checks above depend on.
    if (!add_pending_shortend_clauses())
        return false;
    mark_satisfied_clauses_as_dropped();
    return true;
}

// Removes l from D and draws the consequences. Returns false on a conflict; true means D is
// consistent, assigned or waiting in a pending list.
bool DpllPreprocessor::strenghten_clause(Clause *D, Lit l)
{
    add_to_subsumption_queue(*D);
    // Detached under its old literals, since the watches belong to the clause as it was before the
    // removal.
    if (D->size() >= 2)
        solver.detach_clause(D);
    for (uint32_t i = 0; i < D->size(); ++i) {
        if ((*D)[i] == l) {
            D->remove_literal_at(i);
            break;
        }
    }
    D->calc_abstraction();
    ClauseList &list = occurs[l];
    // Erased at once rather than marked dirty: D stays ACTIVE, so the lazy clean would keep an
    // entry for a literal D no longer has.
    auto it = std::find(list.begin(), list.end(), D);
    if (it != list.end()) {
        list.erase(it);
        release(D);
    }
    --occ_count[l];
    update_elim_heap(var(l));
    elim_blocked[var(l)] = false;
    if (D->size() == 1) {
        Lit u = (*D)[0];
        // Above level 0 the new unit cannot be assigned at the root from here, so it waits for
        // add_pending_shortend_clauses.
        if (solver.decision_level() > 0) {
            if (is_bt_point(var(u)))
                return false;
            pending_unit_clauses.push_back(D);
            return true;
        }
        lbool v = solver.value_lit(u);
        if (v == l_Undef) {
            solver.unchecked_enqueue(u, nullptr);
            if (Clause *k = solver.propagate()) {
                k->destroy();
                return false;
            }
            return true;
        }
        // At level 0 a true literal leaves nothing to do, and a false one is a contradiction.
        return v == l_True;
    }
    solver.sort_theory_clause_lits(D->begin(), D->size());
    solver.attach_clause(D);
    if (!is_pending(*D))
        return true;
    int l1 = solver.level[var((*D)[1])];
    // An implication that already held at an earlier level must not be recorded at the current
    // one. At level 3 with the second literal false at level 1, D waits; false at level 3, it is
    // enqueued now.
    if (l1 != solver.decision_level()) {
        (l1 > 0 ? pending_shortend_clauses : pending_unit_clauses).push_back(D);
        return true;
    }
    solver.unchecked_enqueue((*D)[0], D);
    if (Clause *k = solver.propagate()) {
        k->destroy();
        return false;
    }
    return true;
}

// --- cleaning and reporting ----------------------------------------------------------------

void DpllPreprocessor::clean_learnt_clauses(ReallocVector<Clause *> &learnts)
{
    size_t j = 0, removed = 0;
    for (size_t i = 0; i < learnts.size(); ++i) {
        Clause *c = learnts[i];
        // Clauses with lbd 1 or 2 stay even if obsolete. remove_clause stands last because it
        // carries out the removal and must run only once the other tests have agreed; if it
        // refuses, the clause is kept.
        if (c->lbd() == 1 || c->lbd() == 2 || solver.locked(c) || !should_drop_learnt_clause(*c) ||
            !solver.remove_clause(c, true)) {
            learnts[j++] = c;
            continue;
        }
        ++removed;
    }
    learnts.resize(j);
    if (solver.log_on(4))
        solver.log(4) << "We could remove " << removed << " learnt clauses that now have become obsolete .."
                      << endlog;
}

void DpllPreprocessor::clean_solver_database()
{
    ReallocVector<Clause *> &list = solver.problem_clauses;
    size_t j = 0;
    for (Clause *c : list) {
        uint32_t st = state_of(*c);
        if (st == ACTIVE) {
            list[j++] = c;
        } else if (st == DROPPED) {
            // Only DROPPED entries are released. For other non-active states the reference has
            // moved to a saved or ignored list, so the pointer is just forgotten.
            release(c);
        }
    }
    list.resize(j);
}

void DpllPreprocessor::reset_elimination_stats()
{
    stats.reeliminated = stats.eliminated_vars = stats.elimination_calls = stats.clauses_removed =
        stats.clauses_added = stats.strengthened_clauses = stats.subsumptions = stats.full_subsumption_checks =
            stats.half_subsumption_checks = 0;
}

void DpllPreprocessor::print_stats(double seconds, bool unsat)
{
    if (!solver.log_on(2))
        return;
    solver.log(2) << "number of calls to the elimination method: " << stats.elimination_calls << endlog;
    solver.log(2) << "number of eliminated vars: " << stats.eliminated_vars << endlog;
    solver.log(2) << "subsumption calls: " << (stats.half_subsumption_checks + stats.full_subsumption_checks) << " ("
                  << stats.half_subsumption_checks << " half, " << stats.full_subsumption_checks << " full)" << endlog;
    solver.log(2) << "number of subsumptions: " << stats.subsumptions << endlog;
    solver.log(2) << "strengthened clauses: " << stats.strengthened_clauses << endlog;
    solver.log(2) << "clauses added: " << stats.clauses_added << endlog;
    solver.log(2) << "clauses removed: " << stats.clauses_removed << endlog;
    solver.log(2) << "elapsed time: " << std::fixed << std::setprecision(3) << seconds << " s" << endlog;
    solver.log(2) << "result: " << solver.branch_heap.size() << " vars, " << solver.problem_clauses.size()
                  << " clauses" << endlog;
    if (unsat)
        solver.log(2) << "simplification resulted in UNSAT classification" << endlog;
}

// Each active or locked clause must be found in the watch lists of the negations of its first two
// literals; clauses of size 1 are not watched.
bool DpllPreprocessor::watches_correct() const
{
    for (const Clause *c : solver.problem_clauses) {
        uint32_t st = state_of(*c);
        if ((st != ACTIVE && st != LOCKED) || c->size() == 1)
            continue;
        for (int k = 0; k < 2; ++k) {
            // An empty clause has no literal to be watched on.
            bool found = false;
            if (c->size() > 0)
                for (const auto &w : solver.watches[neg((*c)[k])])
                    found = found || w.clause() == c;
            if (!found) {
                solver.log(2) << (k == 0 ? "A-Error: " : "B-Error: ") << *c << " watches are corrupt .." << endlog;
                return false;
            }
        }
    }
    return true;
}

bool DpllPreprocessor::no_outstanding_units() const
{
    for (const Clause *c : solver.problem_clauses)
        if (state_of(*c) == ACTIVE && is_pending(*c)) {
            solver.log(2) << "A-Error: " << *c << " is pending .." << endlog;
            return false;
        }
    for (const auto &list : ignored_clauses)
        for (const Clause *c : list)
            if (state_of(*c) == LOCKED && has_one_open_literal(*c)) {
                solver.log(2) << "B-Error: " << *c << " is pending .." << endlog;
                return false;
            }
    return true;
}

} // namespace dpll
} // namespace trux
