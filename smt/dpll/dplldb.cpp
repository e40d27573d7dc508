// Clause database maintenance: removal of satisfied clauses at the root of
// the current scope, periodic deletion of learnt clauses (low activity,
// LBD above 2, not locked as a reason), and removal of every clause that
// mentions a variable about to disappear.
#include "smt/dpll/dpllsolver.h"

#include "smt/dpll/dpllpreprocessor.h"
#include "smt/dpll/ghostfilter.h"

#include "smt/utils/logger.h"
#include "base/Sort.h"

namespace trux {

using dpll::Clause;
using dpll::Lit;

bool DpllSolver::locked(const Clause *c) const
{
    const Clause &cr = *c;
    if (cr.size() == 0) return false;
    int v0 = dpll::var(cr[0]);
    if (reason[v0] == c) return proof_logging || value_lit(cr[0]) == l_True;
    if (cr.size() == 2) {
        int v1 = dpll::var(cr[1]);
        if (reason[v1] == c) return proof_logging || value_lit(cr[1]) == l_True;
    }
    return false;
}

bool DpllSolver::remove_clause(Clause *c, bool retract)
{
    if (c->size() >= 2) detach_clause(c);
    if (c->tlemma() && !lemma_ids.empty()) {
        auto it = lemma_ids.find(c->id());
        if (it != lemma_ids.end()) {
            if (retract) {
                if (theory_manager) theory_manager->retract_lemma(it->second);
                if (ghost_filter) ghost_filter->retract_lemma(c);
                lemma_ids.erase(c->id());
            } else if (decision_level() > 0) {
                if (c->size() >= 2) attach_clause(c);
                return false;
            } else {
                lemma_ids.erase(c->id());
            }
        }
    }
    if (preprocessor && !c->learnt()) preprocessor->retract_clause(c);
    if (proof_logging) delete_proof(c);
    c->destroy();
    return true;
}

void DpllSolver::remove_satisfied(ReallocVector<Clause *> &list, int pivot)
{
    int pp = pivot < 0 ? -1 : trail_pos[pivot];
    size_t j = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        Clause *c = list[i];
        if (c->size() == 0 || locked(c)) {
            list[j++] = c;
            continue;
        }
        bool sat = false, young = pivot < 0;
        for (Lit l : *c) {
            int v = dpll::var(l);
            if (value_lit(l) == l_True && (pp < 0 || trail_pos[v] <= pp)) sat = true;
            if (v >= pivot) young = true;
        }
        if (sat && young && remove_clause(c, false)) continue;
        list[j++] = c;
    }
    list.resize(j);
}

bool DpllSolver::simplify()
{
    if (unsat_depth >= 0) return false;
    if (open_levels() == 0) {
        Clause *c = propagate();
        if (c) {
            build_toplevel_conflict_proof(c);
            c->destroy();
            unsat_depth = nbt();
            return false;
        }
    }
    if (preprocessor && preprocessor->has_reappeared() && open_levels() == nbt()) {
        // Eliminated variables occur in new clauses: re-eliminate them or
        // bring them back before the search relies on their values. Without
        // this the call sequence "12 -12 3 0 -9 0 5 0 -10 0 -3 12 0 solve
        // push 9 4 0 -1 0 -7 0 -6 0 -8 0 solve -11 0 -3 0 solve 2 -4 0 solve"
        // answers its unsatisfiable second solve as satisfiable and gives a
        // model that violates a clause at its fourth.
        preprocessor->mark_satisfied_clauses_as_dropped();
        preprocessor->clean_dirty_occurrences();
        bool ok = preprocessor->perform_reelimination();
        preprocessor->clean_solver_database();
        if (!ok) {
            unsat_depth = nbt();
            return false;
        }
    }
    size_t o = problem_clauses.size(), l = learnt_list.size(), h = branch_heap.size();
    if (static_cast<int64_t>(trail.size()) == simplify_trail_mark || simplify_prop_budget > 0 || h > o + l) return true;
    int pivot = open_levels() == 0 ? -1 : dpll::var(btpoint_lits[open_levels() - 1]);
    remove_satisfied(learnt_list, pivot);
    if (drop_satisfied_clauses) remove_satisfied(problem_clauses, pivot);
    if (preprocessor && ((config->preprocessor.mode == 1 && !preprocessed_this_solve) || config->preprocessor.mode == 2)) {
        preprocessed_this_solve = true;
        if (!preprocessor->boolean_preprocessing()) {
            unsat_depth = nbt();
            return false;
        }
    }
    if (open_levels() == 0 && !branch_heap.empty()) {
        branch_heap.filter([this](int v) { return v < next_var() && assigns[v] == l_Undef && decision_flags[v]; });
    }
    simplify_trail_mark = static_cast<int64_t>(trail.size());
    simplify_prop_budget = static_cast<int64_t>(problem_literals + learnt_literals);
    if (log_on(2)) {
        log(2) << "simplified clause db (removed " << (o - problem_clauses.size()) << " / " << o << " orig clauses, "
               << (l - learnt_list.size()) << " / " << l << " learnt, " << (h - branch_heap.size()) << " / " << h
               << " vars)" << endlog;
    }
    logger->show_interactive_progress();
    return true;
}

namespace {
struct ReduceDbClauseLess {
    float weight;
    float key(const Clause *c) const { return c->tlemma() ? c->activity() * weight : c->activity(); }
    bool operator()(const Clause *a, const Clause *b) const
    {
        return a->size() > 2 && (b->size() == 2 || key(a) < key(b));
    }
};
} // namespace

uint32_t DpllSolver::reduce_db()
{
    size_t n = learnt_list.size();
    double limit = n ? clause_bump / static_cast<double>(n) : 0.0;
    sortimpl::sort(learnt_list.data(), n, ReduceDbClauseLess{static_cast<float>(config->tlemma_activity_weight)});
    size_t k = static_cast<size_t>(static_cast<double>(n) * reduce_fraction);
    size_t j = 0;
    for (size_t i = 0; i < n; ++i) {
        Clause *c = learnt_list[i];
        unsigned lbd = c->lbd();
        bool keep = lbd == 1 || lbd == 2 || locked(c) ||
                    (i >= k && static_cast<double>(c->activity()) >= limit);
        if (!keep && remove_clause(c, true)) continue;
        learnt_list[j++] = c;
    }
    learnt_list.resize(j);
    if (log_on(2)) log(2) << "reduced clause db (removed " << (n - j) << " / " << n << " learnt clauses)" << endlog;
    logger->show_interactive_progress();
    return static_cast<uint32_t>(n - j);
}

void DpllSolver::remove_clauses_containing(int x)
{
    if (log_on(4)) log(4) << "removing clauses containing: " << x << endlog;
    int mark = -1;
    if (!btpoint_lits.empty() && dpll::var(btpoint_lits.back()) == x) mark = btpoint_clause_ids.back();
    auto mentions = [x](const Clause *c) {
        for (Lit l : *c) {
            if (dpll::var(l) == x) return true;
        }
        return false;
    };
    size_t count = 0;
    {
        // Pending clauses come in creation order (without a preprocessor,
        // which may reorder them): the walk starts at the last one older
        // than the backtrack point, every earlier one is older too.
        size_t start = 0;
        if (!preprocessor && mark > 0) {
            for (size_t i = pending_clauses.size(); i-- > 0;) {
                if (pending_clauses[i]->id() < mark) {
                    start = i;
                    break;
                }
            }
        }
        size_t j = start;
        for (size_t i = start; i < pending_clauses.size(); ++i) {
            Clause *c = pending_clauses[i];
            if (c->id() >= mark && c->size() && mentions(c)) continue;
            pending_clauses[j++] = c;
        }
        pending_clauses.resize(j);
    }
    for (ReallocVector<Clause *> *list : {&problem_clauses, &learnt_list, &learnt_units}) {
        size_t j = 0;
        for (size_t i = 0; i < list->size(); ++i) {
            Clause *c = (*list)[i];
            if (c->id() < mark || c->size() == 0 || !mentions(c)) {
                (*list)[j++] = c;
                continue;
            }
            Clause &cr = *c;
            if (cr.size() == 2 && locked(c) && dpll::var(cr[0]) != x) std::swap(cr[0], cr[1]);
            if (reason[x] == c) reason[x] = nullptr;
            remove_clause(c, true);
            ++count;
        }
        list->resize(j);
    }
    if (log_on(4))
        log(4) << "removed " << count << ", clauses; clauses_ = " << problem_clauses.size()
               << ", learnts_ = " << learnt_list.size() << endlog;
}

size_t DpllSolver::remove_clauses(const hsh::HashSet<const Clause *> &set)
{
    if (set.empty()) return 0;
    size_t j = 0, count = 0;
    for (size_t i = 0; i < problem_clauses.size(); ++i) {
        Clause *c = problem_clauses[i];
        if (set.count(c) && !locked(c)) {
            remove_clause(c, true);
            ++count;
            continue;
        }
        problem_clauses[j++] = c;
    }
    problem_clauses.resize(j);
    return count;
}

size_t DpllSolver::remove_learnt_clauses()
{
    // Every learnt clause goes, locked or not; a literal whose reason it was
    // loses the pointer, which would otherwise dangle once the clause is
    // freed (a learnt clause that propagated a literal at level 1, removed
    // before the solver backtracks: the next analysis would read it).
    size_t removed = 0;
    for (Clause *c : learnt_list) {
        for (Lit l : *c) {
            if (reason[dpll::var(l)] == c) reason[dpll::var(l)] = nullptr;
        }
        remove_clause(c, true);
        ++removed;
    }
    learnt_list.clear();
    return removed;
}

} // namespace trux
