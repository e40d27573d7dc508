// CDCL engine: construction, variables, propagation over
// two watched literals, decisions and backtracking with phase saving, the
// restart loop and the search loop with its theory consultation points.
#include "smt/dpll/dpllsolver.h"

#include "smt/dpll/dpllproof.h"
#include "smt/dpll/dpllpreprocessor.h"
#include "smt/dpll/ghostfilter.h"

#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"
#include "smt/utils/terminationtest.h"

#include <cmath>
#include <cstdio>

namespace trux {

using dpll::Clause;
using dpll::Lit;
using dpll::lit_Undef;

// ---------------------------------------------------------------- life cycle

DpllSolver::DpllSolver(Configuration::Dpll *cfg, TermManager *tm)
    : config(cfg), term_manager(tm), branch_heap(&activity),
      random_seed(static_cast<uint64_t>(static_cast<uint32_t>(cfg->parent.get() ? cfg->parent->random_seed : 91648253))),
      restart_strategy(cfg->restart_strategy)
{
    // This bottom entry stands for the root level. cancel_until pops one entry for each level it
    // closes, so the entry stays as long as pushes and pops match.
    theory_heads.push_back(0);
    logger = new Logger();
    owns_logger = true;
    // Either minimisation option also creates the filter, so its presence alone does not turn
    // ghost skipping on: pick_branch_lit tests ghost_filtering as well.
    if (config->allsat_minimize_model || config->ghost_filtering || config->minimize_model)
        ghost_filter = new dpll::GhostFilter(this, config->allsat_minimize_model || config->minimize_model);
    drop_satisfied_clauses = config->preprocessor.mode != 0 ? false : config->drop_satisfied_clauses;
    if (config->preprocessor.mode != 0) preprocessor = new dpll::DpllPreprocessor(&config->preprocessor, *this);
    // Has to come after the preprocessor is created, because the first argument depends on whether
    // there is one.
    theory_reason_placeholder = dpll::Clause_new(preprocessor != nullptr, -1, nullptr, 0, false, false);
    if (config->parent.get() && config->parent->proof_generation) {
        if (config->preprocessor.mode != 0) {
            // A constructor that throws does not get its destructor run, so what was allocated so
            // far is released by hand before the throw.
            theory_reason_placeholder->destroy();
            delete preprocessor;
            delete ghost_filter;
            delete logger;
            throw Exception("proof generation is not compatible with SAT-level preprocessing", false);
        }
        set_proof_logging(true);
    }
}

DpllSolver::~DpllSolver()
{
    // The preprocessor was given a reference to this solver, so it goes first, while the clause
    // lists are still intact.
    delete preprocessor;
    for (Clause *c : stored_tlemmas) c->destroy();
    for (Clause *c : learnt_list) c->destroy();
    for (Clause *c : problem_clauses) c->destroy();
    for (Clause *c : learnt_units) c->destroy();
    proof::release(unsat_proof);
    // The store holds a reference of its own for each entry (store_proof takes over the caller's),
    // which is given back here.
    for (auto &e : proof_store) proof::release(e.second);
    theory_reason_placeholder->destroy();
    delete ghost_filter;
    if (owns_logger) delete logger;
}

void DpllSolver::set_theory_manager(DpllTheoryInterface *tm)
{
    // Attach the manager while no decision level is open. new_decision_level saves a theory head
    // only when a manager is present, whereas cancel_until pops one for each closed level; levels
    // opened earlier would make it pop more than was pushed.
    theory_manager = tm;
    if (ghost_filter) ghost_filter->set_theory_manager(tm);
}

void DpllSolver::set_logger(Logger *l, const char *section, const char *prefix)
{
    // Just the logger made by the constructor is deleted; one passed in stays the caller's. The
    // section and prefix pointers are stored without copying the text, so both strings must
    // outlive their use here.
    if (owns_logger) delete logger;
    logger = l;
    owns_logger = false;
    log_section = section;
    log_prefix = prefix;
}

bool DpllSolver::log_on(int lvl) const { return logger->section_enabled(log_section) && logger->verbosity() >= lvl; }

Logger &DpllSolver::log(int lvl) { return (*logger)(log_section) << loglevel(lvl) << log_prefix; }

void DpllSolver::optimization_set(const std::vector<opt::OptSearch *> &) { throw Exception("unimplemented", false); }
void DpllSolver::optimization_unset() { throw Exception("unimplemented", false); }
size_t DpllSolver::learnt_clauses() const { throw Exception("unimplemented", false); }
// Conflicts met since the solver was built; the objective searches use
// differences of it as the cost of their steps. It is a real count, not a
// stub that throws like the three above: with a throwing stub the script
// "(declare-fun x () Int) (assert (>= x 3)) (minimize x) (check-sat)"
// failed with "unimplemented" and left the objective unknown.
size_t DpllSolver::get_conflicts() const { return static_cast<size_t>(stats.conflicts); }

// ---------------------------------------------------------------- variables

int DpllSolver::new_var()
{
    // next_var() is the size of assigns, so the index has to be read before that array grows.
    int v = next_var();
    // Two lists, one per literal code: variable v owns codes 2v and 2v+1, so variable 5 gets lists
    // 10 and 11.
    watches.emplace_back();
    watches.emplace_back();
    reason.push_back(nullptr);
    assigns.push_back(l_Undef);
    lit_values.push_back(l_Undef);
    // The negative code holds the flipped undefined value (3, not 2), which keeps lit_values equal
    // bit for bit to what value_lit computes.
    lit_values.push_back(l_Undef ^ true);
    // The cache stores a value as its sign: 0 makes phase_lit choose the positive literal, 1 the
    // negative one.
    phase_cache.push_back(config->branching_initial_phase == 1 ? 0 : 1);
    level.push_back(-1);
    activity.push_back(0.0);
    analysis_marks.push_back(0);
    polarity.push_back(l_Undef);
    decision_flags.push_back(1);
    trail_pos.push_back(-1);
    // pop_var does not shrink problem_vars or lemma_vars, so a reused index can find an old flag
    // there; both are reset explicitly.
    if (problem_vars.size() <= static_cast<size_t>(v)) problem_vars.resize(v + 1, false);
    problem_vars[v] = false;
    if (static_cast<size_t>(v) < lemma_vars.size()) lemma_vars[v] = false;
    // The index may still be in the heap from a variable popped earlier, since pop_var leaves the
    // heap alone.
    if (!branch_heap.in_heap(v)) branch_heap.insert(v);
    if (preprocessor) preprocessor->new_var();
    return v;
}

void DpllSolver::set_frozen(int v, bool flag)
{
    if (preprocessor) preprocessor->set_frozen(v, flag);
}

bool DpllSolver::eliminated_quiet(int v) const
{
    // One reappearance switches this off for all variables. While it holds for v,
    // unchecked_enqueue drops assignments to v without a trace on the trail.
    return preprocessor && !preprocessor->has_reappeared() && preprocessor->has_been_eliminated(v);
}

int DpllSolver::pop_var()
{
    // Removes the highest-numbered variable, undoing new_var. Nothing is checked: the variable
    // must already be off the trail and out of the clauses, as its watch lists vanish with it. Its
    // index can stay in the branching heap until reset_var_order filters it out.
    if (preprocessor) preprocessor->pop_var();
    int v = next_var() - 1;
    trail_pos.pop_back();
    decision_flags.pop_back();
    polarity.pop_back();
    analysis_marks.pop_back();
    activity.pop_back();
    level.pop_back();
    phase_cache.pop_back();
    assigns.pop_back();
    lit_values.pop_back();
    lit_values.pop_back();
    reason.pop_back();
    watches.pop_back();
    watches.pop_back();
    return v;
}

// Sets the decision flag of v and passes the same flag on to every variable
// whose flag follows v's (set_decision_var_dep), and on to theirs, depth
// first in the order the dependencies were recorded. A flag that is already
// right does not stop the walk: the dependents below it may still differ.
// Each variable is visited once per call, so a cycle of dependencies ends.
void DpllSolver::set_decision_var(int v, bool flag)
{
    // Clearing the flag does not take the variable out of the heap; pick_branch_lit discards it
    // when it comes up.
    decision_flags[v] = flag ? 1 : 0;
    if (flag && !branch_heap.in_heap(v)) branch_heap.insert(v);
    if (decision_deps.find(v) == decision_deps.end()) return;
    std::vector<int> work;
    hsh::HashSet<int> visited;
    visited.insert(v);
    const ReallocVector<int> &first = decision_deps.find(v)->second;
    // Pushed in reverse, so that the stack hands the dependents back in the order they were
    // recorded.
    for (size_t i = first.size(); i-- > 0;) work.push_back(first[i]);
    while (!work.empty()) {
        int a = work.back();
        work.pop_back();
        if (!visited.insert(a).second) continue;
        decision_flags[a] = flag ? 1 : 0;
        if (flag && !branch_heap.in_heap(a)) branch_heap.insert(a);
        auto it = decision_deps.find(a);
        if (it == decision_deps.end()) continue;
        for (size_t i = it->second.size(); i-- > 0;) work.push_back(it->second[i]);
    }
}

void DpllSolver::reset_var_order()
{
    int n = next_var();
    if (config->pop_btpoint_reset_var_order) {
        // The heap is emptied before activities change, since changing the keys of elements inside
        // it would break its order. Each variable then enters with activity 0, and as ties go to
        // the smaller index, branching starts again from variable 0 upwards.
        branch_heap.clear();
        for (int v = 0; v < n; ++v) {
            activity[v] = 0.0;
            branch_heap.insert(v);
        }
    } else {
        branch_heap.filter([n](int v) { return v < n; });
    }
}

// ---------------------------------------------------------------- random

uint32_t DpllSolver::rand_step()
{
    // The product wraps modulo 2^64 and the mask clears bit 49. The result is bits 16 to 47 of the
    // state, which bits above them cannot influence later, because carries move upwards. Callers
    // that save and restore the state repeat the same sequence.
    random_seed = (random_seed * 25214903917ull + 11ull) & 0xFFFDFFFFFFFFFFFFull;
    return static_cast<uint32_t>(random_seed >> 16);
}

// The remainder is at most 2147483646, so the result lies in [0, 1) and 1.0 is not reached.
double DpllSolver::drand() { return static_cast<double>(rand_step() % 2147483647u) / 2147483647.0; }

// ---------------------------------------------------------------- trail

void DpllSolver::new_decision_level()
{
    if (theory_manager) {
        theory_manager->new_decision_level();
        // Saves how far the theory had read the trail, so that cancel_until can go back to it when
        // this level closes.
        theory_heads.push_back(theory_head);
    }
    // The start is the trail size before the decision is enqueued, so the decision is the level's
    // first literal: with 7 literals on the trail, the level starts at position 7. A level may
    // also stay empty, as for an assumption that already holds.
    level_starts.push_back(static_cast<int>(trail.size()));
}

void DpllSolver::cancel_until(size_t lvl)
{
    size_t dl = level_starts.size();
    if (theory_manager) {
        // The last value popped wins: going from level 3 to level 1 pops twice and leaves the head
        // saved when level 2 was opened.
        for (size_t i = dl; i > lvl; --i) {
            theory_head = theory_heads.back();
            theory_heads.pop_back();
        }
        // The theory is told before the trail is undone, and even when no level closes.
        theory_manager->cancel_until(static_cast<int>(lvl));
    }
    // Example: with level starts {3, 8, 12} and 15 literals, cancel_until(1) undoes positions 14
    // down to 8 and keeps 8 literals and the starts {3}. In cache mode 1 the phases saved are
    // those at positions 13 and 14: the propagated literals of the deepest level, without its
    // decision.
    if (lvl < dl) {
        int mode = config->branching_cache_phase;
        uint8_t init = config->branching_initial_phase == 1 ? 0 : 1;
        int last_start = level_starts.back();
        // The variables of a long trail are scattered: the entries of the
        // variable a few places down are fetched ahead.
        const int first = level_starts[lvl];
        for (int i = static_cast<int>(trail.size()) - 1; i >= first; --i) {
            if (i >= first + 16) {
                int u = dpll::var(trail[i - 16]);
                __builtin_prefetch(assigns.data() + u, 1);
                __builtin_prefetch(phase_cache.data() + u, 1);
                __builtin_prefetch(trail_pos.data() + u, 1);
                __builtin_prefetch(reason.data() + u, 1);
                __builtin_prefetch(decision_flags.data() + u);
            }
            int v = dpll::var(trail[i]);
            if (mode == 2 || (mode == 1 && i > last_start)) {
                // The value 4 marks a phase invalidated by a random decision: the initial phase is
                // restored instead of saving the value that was drawn.
                phase_cache[v] = phase_cache[v] == 4 ? init : assigns[v].value();
            }
            clear_value(v);
            trail_pos[v] = -1;
            reason[v] = nullptr;
            // Picking removes variables from the heap, so those that become free must return, or
            // they could not be decided again.
            if (decision_flags[v] && !branch_heap.in_heap(v) && !(preprocessor && preprocessor->has_been_eliminated(v)))
                branch_heap.insert(v);
        }
        // The head and the trail size are read from level_starts[lvl], so level_starts is cut
        // last.
        propagation_head = level_starts[lvl];
        trail.resize(level_starts[lvl]);
        level_starts.resize(lvl);
    }
    // Skipped ghosts left the heap without being assigned, so the trail loop above does not see
    // them. They return here even when no level closes; the bound check covers variables popped in
    // the meantime.
    for (int v : skipped_ghost_vars) {
        if (v < next_var() && decision_flags[v] && !branch_heap.in_heap(v)) branch_heap.insert(v);
    }
    skipped_ghost_vars.clear();
}

void DpllSolver::update_agility(Lit l)
{
    if (restart_strategy != 2) return;
    uint8_t pc = phase_cache[dpll::var(l)];
    if (pc & 2) return;
    // A moving average of how often assignments flip the cached phase. With decay 0.99 and agility
    // 0.5, an unchanged phase gives 0.495 and a flipped one 0.505. An invalidated phase (4) counts
    // as a flip, while an undefined one (bit 1 set) was left out above. do_solve uses the result
    // to adjust the Luby unit.
    agility *= config->agility_decay;
    if (pc != static_cast<uint8_t>(dpll::sign(l))) agility += 1.0 - config->agility_decay;
}

// ---------------------------------------------------------------- propagation

Clause *DpllSolver::propagate()
{
    // Theory implications go onto the trail first, so the loop below propagates them together with
    // the Boolean ones.
    enqueue_theory_implications();
    Clause *confl = nullptr;
    uint64_t processed = 0, visited = 0, bin_visited = 0;
    // The assignment array keeps its place while literals are enqueued
    // (only its entries change), so the loop reads it through one pointer
    // instead of reloading the vector's after every store.
    const lbool *vals = lit_values.data();
    auto val = [vals](Lit l) { return vals[l]; };
    while (propagation_head < trail.size()) {
        Lit p = trail[propagation_head++];
        Lit f = dpll::neg(p);
        // The list of p holds the clauses watching its negation f, which has just become false.
        ReallocVector<Watch> &ws = watches[p];
        // The next literal's watches load while this list is scanned.
        if (propagation_head < trail.size()) __builtin_prefetch(watches[trail[propagation_head]].data());
        // The list is compacted in place: i reads, j writes the watches that stay, and j does not
        // overtake i.
        Watch *i = ws.data(), *j = i, *end = i + ws.size();
        while (i != end) {
            if (end - i > 4 && !i[4].binary()) __builtin_prefetch(i[4].clause());
            // A true blocker means the clause is satisfied, so the watch is kept without loading
            // the clause from memory.
            if (val(i->blocker) == l_True) {
                *j++ = *i++;
                continue;
            }
            ++visited;
            if (i->binary()) {
                ++bin_visited;
                Lit other = i->blocker;
                Clause *c = i->clause();
                *j++ = *i++;
                // For two literals the blocker is the whole rest of the clause: false means
                // conflict, anything else here means it is implied.
                if (val(other) == l_False) {
                    c->retain();
                    confl = c;
                    // Moving the head to the end stops the outer loop. The remaining watches still
                    // have to be copied, or their clauses would lose a watch.
                    propagation_head = trail.size();
                    if ((*c)[0] == f) std::swap((*c)[0], (*c)[1]);
                    while (i != end) *j++ = *i++;
                } else {
                    // The clause is not reordered on this path, so in a two-literal reason the
                    // implied literal can stand at either position.
                    unchecked_enqueue(other, c);
                    update_agility(other);
                }
                continue;
            }
            Clause *c = i->clause();
            Clause &cr = *c;
            // Puts the false literal at position 1, so that position 0 holds the other watched
            // literal.
            if (cr[0] == f) std::swap(cr[0], cr[1]);
            Lit first = cr[0];
            if (first != i->blocker && val(first) == l_True) {
                // The true literal becomes the blocker, so a later visit can skip the clause
                // without reading it. The tag is set again from the current size, so a clause now
                // down to two literals takes the binary path from then on.
                j->blocker = first;
                j->cref = reinterpret_cast<uintptr_t>(c) | (cr.size() == 2 ? 1u : 0u);
                ++j;
                ++i;
                continue;
            }
            uint32_t n = cr.size();
            bool moved = false;
            // Looks for a literal that is not false to watch instead of f. Example with literal
            // codes: p = 6, clause {4, 7, 8, 10}, 8 false and 10 unassigned. The clause becomes
            // {4, 10, 8, 7} and its new watch is filed under 11, the negation of 10.
            for (uint32_t k = 2; k < n; ++k) {
                if (val(cr[k]) != l_False) {
                    cr[1] = cr[k];
                    cr[k] = f;
                    // The new entry cannot land in the list being scanned: that would need cr[1]
                    // to be f, which is false, while cr[1] is not. So ws and its pointers stay
                    // valid. No binary tag is needed, as a replacement exists only with three or
                    // more literals.
                    watches[dpll::neg(cr[1])].push_back(Watch{first, reinterpret_cast<uintptr_t>(c)});
                    moved = true;
                    break;
                }
            }
            if (moved) {
                // Advancing i without writing through j drops the watch from this list; it now
                // lives in the other one.
                ++i;
                continue;
            }
            *j++ = *i++;
            // All literals but the first are false here, so the clause is either in conflict or
            // forces its first literal.
            if (val(first) == l_False) {
                c->retain();
                confl = c;
                propagation_head = trail.size();
                while (i != end) *j++ = *i++;
            } else {
                unchecked_enqueue(first, c);
                update_agility(first);
            }
        }
        ws.resize(static_cast<size_t>(j - ws.data()));
        ++processed;
    }
    // Counts literals whose watch lists were scanned, not literals enqueued; those skipped after a
    // conflict are left out.
    stats.propagations += processed;
    solve_propagations += processed;
    simplify_prop_budget -= static_cast<int64_t>(processed);
    stats.watched_clauses_visited += visited;
    stats.binary_watched_clauses_visited += bin_visited;
    return confl;
}

// ---------------------------------------------------------------- branching

Lit DpllSolver::pick_branch_lit()
{
    auto phase_lit = [this](int v, bool random_phase) {
        // A polarity set for the variable beats both the random and the cached phase. A random bit
        // is drawn only when it is used, so the random sequence depends on this order.
        if (polarity[v] == l_True) return dpll::mk_lit(v, false);
        if (polarity[v] == l_False) return dpll::mk_lit(v, true);
        if (random_phase) return dpll::mk_lit(v, rand_step() & 1u);
        uint8_t pc = phase_cache[v];
        return dpll::mk_lit(v, !(pc == 0 || pc == 4));
    };
    // Preferred variables are tried in the order they were added, ahead of the heap, without
    // regard to their decision flag, activity or the ghost filter.
    for (int v : preferred_vars) {
        if (preprocessor && preprocessor->has_been_eliminated(v)) continue;
        if (v < next_var() && assigns[v] == l_Undef) return phase_lit(v, false);
    }
    int cand = -1;
    bool random_phase = false;
    // A number is drawn here even at frequency 0, which then never passes the test as drand() is
    // at least 0.
    if (drand() < config->branching_random_frequency && !branch_heap.empty()) {
        // The variable is read from the heap, not removed. If it is chosen, a later pop finds it
        // assigned and discards it.
        int v = branch_heap[rand_step() % branch_heap.size()];
        if (v < next_var() && assigns[v] == l_Undef && decision_flags[v] &&
            !(preprocessor && preprocessor->has_been_eliminated(v))) {
            cand = v;
            ++stats.random_decisions;
            random_phase = config->branching_random_ignore_polarity;
            // Marks the phase invalid, so that cancel_until, where it saves phases, restores the
            // initial one instead of the value of this decision. Without a random phase, 4 also
            // makes phase_lit choose the positive literal.
            if (config->branching_random_invalidate_phase_cache) phase_cache[v] = 4;
        }
    }
    for (;;) {
        // An eliminated variable takes its value from the reconstruction.
        while (cand < 0 || cand >= next_var() || assigns[cand] != l_Undef || !decision_flags[cand] ||
               (preprocessor && preprocessor->has_been_eliminated(cand))) {
            // Unsuitable entries leave the heap lazily, when they reach the top. An empty heap
            // means no decision variable is left to try, though skipped ghosts may still be
            // unassigned.
            if (branch_heap.empty()) return lit_Undef;
            cand = branch_heap.remove_top();
            random_phase = false;
        }
        if (!(config->ghost_filtering && ghost_filter && ghost_filter->is_ghost(cand))) break;
        // The pop took the ghost off the heap, so it is remembered for cancel_until to put back;
        // -1 then forces another pop.
        skipped_ghost_vars.push_back(cand);
        cand = -1;
    }
    Lit l = phase_lit(cand, random_phase);
    if (log_on(3)) {
        Logger &lg = log(3) << "branching on: " << dpll::LitText{l};
        if (log_on(4) && term_manager && var_term(cand)) lg << " (" << outshallowterm{term_manager, var_term(cand)} << ")";
        lg << endlog;
    }
    return l;
}

// ---------------------------------------------------------------- solving

bool DpllSolver::solve(const std::vector<Lit> &assumps, bool leave_trail)
{
    // Turns off limits left by an earlier solve_limited.
    budgets_on = false;
    return do_solve(assumps, leave_trail) == l_True;
}

lbool DpllSolver::solve_limited(const std::vector<Lit> &assumps, uint64_t cb, uint64_t pb, uint64_t db, bool leave_trail)
{
    conflict_budget = cb;
    propagation_budget = pb;
    decision_budget = db;
    // A budget of 0 means no limit of that kind; three zeros make the call unlimited.
    budgets_on = cb || pb || db;
    return do_solve(assumps, leave_trail);
}

static bool budget_reached(bool on, uint64_t c, uint64_t cb, uint64_t d, uint64_t db, uint64_t p, uint64_t pb)
{
    // Example: cb = 100 and db = 0 stop the solve at 100 conflicts, however many decisions were
    // made. The counts start from zero in each do_solve that gets past its early exit.
    return on && ((cb && c >= cb) || (db && d >= db) || (pb && p >= pb));
}

static int luby(int x)
{
    // Luby sequence, counted from 1: 1, 1, 2, 1, 1, 2, 4. If x is 2^k - 1 the answer is 2^(k-1);
    // otherwise x is mapped back into the preceding block. For x = 6: k = 3, x becomes 6 - 4 + 1 =
    // 3, which is 2^2 - 1, so the answer is 2. An x of 0 would loop forever; do_solve starts at 1.
    for (;;) {
        if (x == 1) return 1;
        int k = 1;
        while (k < 31 && ((1 << k) - 1) < x) ++k;
        if (((1 << k) - 1) == x) return 1 << (k - 1);
        // Now 2^(k-1) <= x < 2^k - 1.
        x = x - (1 << (k - 1)) + 1;
    }
}

lbool DpllSolver::do_solve(const std::vector<Lit> &assumps, bool leave_trail)
{
    // Leaves before anything is reset, so the proof of the earlier refutation remains available.
    if (unsat_depth >= 0) return l_False;
    proof::release(unsat_proof);
    unsat_proof = nullptr;
    unsat_proof_simplified = false;
    ++stats.solves;
    preprocessed_this_solve = false;
    searched = true;
    model.clear();
    conflict.clear();
    assumptions = assumps;
    if (preprocessor) {
        // Assumed variables must keep their own values: freeze them and
        // bring back those already eliminated.
        for (Lit p : assumptions) {
            preprocessor->set_frozen(dpll::var(p), true);
            preprocessor->note_reappearance(&p, 1);
        }
    }
    static const char *const bar = "=============================================================================";
    if (log_on(2)) log(2) << bar << endlog;
    logger->show_interactive_progress();
    solve_conflicts = solve_propagations = solve_decisions = 0;
    if (log_on(2))
        log(2) << "searching (vars: " << branch_heap.size() << ", clauses: " << problem_clauses.size() << ")" << endlog;
    logger->show_interactive_progress();

    uint64_t n = problem_clauses.size();
    // Sets how often learnt clauses are reduced. With 9000 problem clauses the interval is 9000
    // conflicts, growing by 900, and the learnt limit is 50 * 3000 = 150000.
    if (n <= 3000) {
        reduce_interval = 3000;
        max_learnts = 50000;
        reduce_interval_inc = 500;
    } else {
        reduce_interval = n;
        max_learnts = 50 * (n / 3);
        reduce_interval_inc = n > 5000 ? n / 10 : 500;
    }
    // A zero restart limit would never let a search make progress.
    int initial = config->restart_initial > 0 ? config->restart_initial : 1;
    // Strategies 0 to 2 compare the conflicts of one search() call with restart_limit; 1 and 2
    // follow the Luby sequence, and 2 also adapts its unit. The default case sets up a window of
    // 100 LBD values instead.
    switch (restart_strategy) {
    case 0:
        restart_limit = initial;
        break;
    case 1:
    case 2:
        luby_index = 1;
        luby_unit = initial;
        restart_limit = initial;
        break;
    default:
        lbd_sum = 0;
        lbd_queue_capacity = 100;
        lbd_queue.assign(100, 0);
        lbd_queue_count = lbd_queue_head = lbd_queue_tail = 0;
        lbd_queue_sum = 0;
        break;
    }
    lbool result;
    for (;;) {
        if (log_on(2)) {
            Logger &lg = log(2) << "restarting (after " << solve_conflicts << " conflicts";
            if (restart_strategy == 2) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%.3g", agility);
                lg << ", with agility " << buf << " and luby unit " << luby_unit;
            }
            lg << ")" << endlog;
        }
        logger->show_interactive_progress();
        result = search();
        switch (restart_strategy) {
        case 0:
            restart_limit *= config->restart_geometric_factor;
            break;
        case 2:
            // High agility lengthens the runs, low agility shortens them, but not below the
            // initial unit. Example: initial 100, unit 400 and low agility give 200; if the index
            // then becomes 3, luby(3) = 2 and the next limit is 400 conflicts.
            if (agility >= config->agility_high) {
                luby_unit *= 2;
            } else if (agility <= config->agility_low) {
                luby_unit = std::max(luby_unit / 2, initial);
            }
            [[fallthrough]];
        case 1:
            ++luby_index;
            // 32-bit arithmetic: the unit shifted left, wrapping.
            restart_limit = static_cast<double>(
                static_cast<int32_t>(static_cast<uint32_t>(luby_unit) * static_cast<uint32_t>(luby(luby_index))));
            break;
        default:
            // Emptying the window means it must fill again before the next such restart. lbd_sum
            // is kept, as it is the average over the whole solve.
            lbd_queue_count = lbd_queue_head = lbd_queue_tail = 0;
            lbd_queue_sum = 0;
            break;
        }
        // This only ends the loop: a definite result from the last search is still returned, even
        // if the budget ran out in it.
        if (budget_reached(budgets_on, solve_conflicts, conflict_budget, solve_decisions, decision_budget,
                           solve_propagations, propagation_budget))
            break;
        if (result != l_Undef) break;
    }
    if (log_on(1)) log(1) << flushlog;
    if (log_on(2)) log(2) << bar << endlog;
    // With leave_trail the caller gets the assignment as the search left it: no model is stored
    // here and the levels stay open.
    if (leave_trail) return result;
    if (result == l_True) {
        // The model must be taken before cancel_until clears the assignment. Minimising comes
        // before verifying, so the check sees the final model.
        build_model();
        if (config->minimize_model) minimize_model();
        verify_model();
    }
    // Levels up to nbt() belong to the guard literals of the backtrack points and have to survive
    // between solves.
    cancel_until(nbt());
    return result;
}

lbool DpllSolver::search()
{
    ++stats.searches;
    uint64_t search_conflicts = 0;
    for (;;) {
        // Runs on each turn for which the count stands at a multiple of 100, so also on all turns
        // before the first conflict.
        if (termination_test && search_conflicts % 100 == 0) (*termination_test)();
        if (budget_reached(budgets_on, solve_conflicts, conflict_budget, solve_decisions, decision_budget,
                           solve_propagations, propagation_budget))
            return l_Undef;
        bool restart;
        if (restart_strategy == 3) {
            // Restarts when recent learnt clauses are clearly worse than average. Example: a full
            // window of 100 with sum 1050 gives floor(10.5) * 0.7 = 7, above an overall average of
            // 600 / 100 = 6. The first two tests also keep both divisors from being zero.
            restart = lbd_queue_count == lbd_queue_capacity && solve_conflicts != 0 &&
                      std::floor(static_cast<double>(lbd_queue_sum) / lbd_queue_count) * 0.7 >
                          lbd_sum / static_cast<double>(solve_conflicts);
        } else {
            restart = static_cast<double>(search_conflicts) >= restart_limit;
        }
        if (restart) {
            cancel_until(nbt());
            return l_Undef;
        }
        if (!pending_clauses.empty() && !add_pending_units()) return l_False;

        Clause *c = propagate();
        if (c) {
            if (log_on(3)) log(3) << "boolean conflict: " << *c << endlog;
            ++search_conflicts;
            // False means the conflict cannot be resolved by backjumping, so the search ends as
            // unsatisfiable. Otherwise the next turn propagates again.
            if (!backjump_and_learn(c, false)) return l_False;
            continue;
        }
        lbool r = search_btpoints();
        if (r == l_False) return l_False;
        // True asks for another turn, so that propagation runs before the theory is consulted.
        if (r == l_True) continue;

        // The approximate check runs on the partial assignment once Boolean propagation finds no
        // conflict; the complete one waits until there is nothing left to decide.
        check_theory(true);
        if (theory_manager && theory_manager->conflict()) {
            c = get_theory_conflict();
            if (log_on(3)) log(3) << "theory conflict: " << *c << endlog;
            if (!backjump_and_learn(c, true)) return l_False;
            ++search_conflicts;
            continue;
        }
        lbool lr = add_theory_lemmas();
        if (lr == l_False) return l_False;
        bool e = enqueue_theory_implications();
        // New lemmas or implications must be propagated before a decision is taken.
        if (lr == l_True || e) continue;

        if (open_levels() <= nbt() && !simplify()) return l_False;

        uint64_t learnts = learnt_list.size();
        // Example: interval 3000 and step 1 trigger at 3000 conflicts. The step becomes 3000 /
        // 3000 + 1 = 2 and the interval 3500, so the next reduction is due at 7000. With too many
        // learnt clauses, the limit grows instead and the schedule stays put.
        if (solve_conflicts >= reduce_interval * reduce_step) {
            if (max_learnts != 0 && max_learnts < learnts) {
                max_learnts = static_cast<uint64_t>(max_learnts * max_learnts_growth);
            } else {
                reduce_step = solve_conflicts / reduce_interval + 1;
                reduce_interval += reduce_interval_inc;
            }
            reduce_db();
        } else if (max_learnts != 0 && max_learnts < learnts) {
            max_learnts = static_cast<uint64_t>(max_learnts * max_learnts_growth);
            reduce_db();
        }

        // Theory lemmas added above may backjump to the root, below the
        // levels of the backtrack points, without asking for another round:
        // the levels come back (at the top of the loop) before any decision,
        // else a decision taken there stays on the trail as if it held at a
        // backtrack point and refutes a later assumption of its opposite.
        if (decision_level() < nbt()) continue;
        Lit next = lit_Undef;
        for (;;) {
            // Each assumption has its own level right above the backtrack points, so the number of
            // levels there is the index of the next one. With 2 points and 3 open levels, k = 1
            // and assumptions[1] is next.
            size_t k = static_cast<size_t>(open_levels() - nbt());
            if (k >= assumptions.size()) break;
            Lit p = assumptions[k];
            if (value_lit(p) == l_True) {
                // An assumption already true still gets an empty level, or the levels would no
                // longer match the indices.
                new_decision_level();
            } else if (value_lit(p) == l_False) {
                // The assumption is refuted by what was set before it. The literals responsible go
                // into conflict, which get_conflict hands out.
                analyze_final(dpll::neg(p), conflict);
                build_toplevel_conflict_proof(p);
                return l_False;
            } else {
                next = p;
                break;
            }
        }
        if (next != lit_Undef) {
            new_decision_level();
            unchecked_enqueue(next, nullptr);
            continue;
        }

        // Counted before picking, so a turn that finds nothing to decide counts too, while
        // assumptions do not.
        ++stats.decisions;
        ++solve_decisions;
        if (stats.decisions % 100 == 0) logger->show_interactive_progress();
        next = pick_branch_lit();
        if (next != lit_Undef) {
            new_decision_level();
            unchecked_enqueue(next, nullptr);
            continue;
        }

        // Every variable is assigned: the complete theory checks.
        bool again = false;
        // A model is accepted only if both rounds pass. Round 0 also shows the Boolean model to
        // the theory and looks for variables to decide; round 1 repeats the complete check after
        // that.
        for (int round = 0; round < 2 && !again; ++round) {
            check_theory(false);
            if (theory_manager && theory_manager->conflict()) {
                c = get_theory_conflict();
                if (log_on(3)) log(3) << "theory complete conflict: " << *c << endlog;
                if (!backjump_and_learn(c, true)) return l_False;
                again = true;
                break;
            }
            lr = add_theory_lemmas();
            // Pending clauses are left to the top of the search loop, which adds them before
            // propagating.
            if (round == 1 && !pending_clauses.empty()) {
                again = true;
                break;
            }
            if (lr == l_False) return l_False;
            if (lr == l_True || enqueue_theory_implications()) {
                again = true;
                break;
            }
            if (round == 0) {
                if (theory_manager) {
                    int bl = theory_manager->boolean_model_found();
                    // A level of 0 or more rejects the Boolean model and names the level to return
                    // to; a negative result lets the checks go on.
                    if (bl >= 0) {
                        cancel_until(static_cast<size_t>(bl));
                        again = true;
                        break;
                    }
                }
                // As above: no decision below the backtrack points.
                if (decision_level() < nbt()) {
                    again = true;
                    break;
                }
                // Picks again because the theory calls above may have created variables, which
                // new_var puts into the heap.
                next = pick_branch_lit();
                if (next != lit_Undef) {
                    new_decision_level();
                    unchecked_enqueue(next, nullptr);
                    again = true;
                    break;
                }
                if (!pending_clauses.empty()) {
                    again = true;
                    break;
                }
            }
        }
        if (again) continue;
        if (allsat_mode) {
            // In enumeration a model does not end the search: it goes on after the backjump until
            // this returns false, so the final answer is l_False.
            if (!allsat_backjump_and_learn()) return l_False;
            continue;
        }
        dump_bool_model();
        // The theory builds its model while the trail still holds the full assignment, before
        // do_solve cancels it.
        if (config->parent.get() && config->parent->model_generation && theory_manager) theory_manager->build_model();
        return l_True;
    }
}

} // namespace trux
