// Backtrack points as guard literals asserted on levels 1..k, the final
// conflict over assumptions, decision-flag dependencies, and the Boolean
// model (copy, check, minimisation).
#include "smt/dpll/dpllsolver.h"

#include "smt/dpll/dpllpreprocessor.h"
#include "smt/dpll/ghostfilter.h"

#include "smt/utils/logger.h"

#include <algorithm>

namespace trux {

using dpll::Clause;
using dpll::Lit;
using dpll::lit_Undef;

int DpllSolver::push_backtrack_point()
{
    int k = nbt();
    if (searched) {
        cancel_until(static_cast<size_t>(std::max(k - 1, 0)));
        // As after a pop: the implications of the guard levels that stay may
        // have sat on the levels just undone, so those levels are
        // propagated again. With the head left at the trail's end the call
        // sequence "7 push 7 1 0 4 0 6 -2 0 6 -2 0 -3 -1 0 -6 2 -3 0 -5 -2 0
        // -4 6 0 solve push solve -6 -3 0 solve push 6 5 0 -2 0 -3 0 1 0
        // solve" (with the SAT preprocessor) lost a unit and answered sat.
        if (!level_starts.empty())
            propagation_head = std::min(propagation_head, static_cast<size_t>(level_starts[0]));
    }
    searched = false;
    int g = new_var();
    btpoint_lits.push_back(dpll::mk_lit(g));
    if (preprocessor) preprocessor->set_frozen(g, true);
    btpoint_vars.insert(g);
    btpoint_clause_ids.push_back(next_clause_id);
    decision_deps_trail.emplace_back(-1, -1);
    if (unsat_depth == -1) {
        for (int i = decision_level(); i < k; ++i) {
            new_decision_level();
            unchecked_enqueue(btpoint_lits[i], nullptr);
        }
    }
    if (config->store_tlemmas) btpoint_tlemma_counts.push_back(stored_tlemmas.size());
    if (ghost_filter) ghost_filter->push_backtrack_point();
    if (preprocessor) preprocessor->push_backtrack_point();
    if (theory_manager) theory_manager->push_backtrack_point();
    if (unsat_depth == -1) {
        new_decision_level();
        unchecked_enqueue(dpll::mk_lit(g), nullptr);
    }
    return g;
}

int DpllSolver::pop_backtrack_point()
{
    int k = nbt();
    Lit b = btpoint_lits.back();
    int g = dpll::var(b);
    // A push re-enters the older guard literals without propagating them;
    // what was not propagated before the pop must still be afterwards.
    size_t head = static_cast<size_t>(propagation_head);
    cancel_until(static_cast<size_t>(k - 1));
    bool rebuild_root = false;
    if (value_lit(b) == l_False) {
        if (level[g] > 0) {
            cancel_until(static_cast<size_t>(level[g] - 1));
        } else {
            cancel_until(0);
            rebuild_root = true;
        }
    }
    if (preprocessor) preprocessor->pop_backtrack_point();
    remove_clauses_containing(g);
    while (next_var() > g + 1) {
        int u = pop_var();
        if (theory_manager && var_term(u)) theory_manager->retract_atom(var_term(u), u);
        unproxy(u);
    }
    pop_var();
    unproxy(g);
    reset_var_order();
    if (preprocessor) preprocessor->flush_model_reconstruction_stack();
    preferred_vars.erase(std::remove_if(preferred_vars.begin(), preferred_vars.end(),
                                        [this](int v) { return v >= next_var(); }),
                         preferred_vars.end());
    if (!rebuild_root) {
        // The guard literals that stay may have had their implications on
        // the popped levels (a push re-enters them without propagating, and
        // they are propagated after the new guard): those are gone with the
        // popped levels, so the remaining guard levels are propagated again.
        // With the head at the trail's end, "9 push -2 3 0 4 0 9 -8 1 0 -9 -1
        // 0 -6 -9 0 -5 -3 0 6 0 -1 -7 0 1 7 0 3 -7 0 solve push -2 0 pop -8 -1
        // 0 -7 -6 0 7 9 0 3 -9 0 solve" (with the SAT preprocessor) lost a
        // unit of the outer scope and gave a wrong answer.
        size_t from = level_starts.empty() ? trail.size() : static_cast<size_t>(level_starts[0]);
        propagation_head = std::min({head, from, trail.size()});
    }
    if (rebuild_root) {
        // Unassign everything from g's literal upwards and replay what still
        // follows from surviving reasons.
        root_rebuild.clear();
        while (!trail.empty() && dpll::var(trail.back()) != g) {
            Lit l = trail.back();
            int u = dpll::var(l);
            root_rebuild.emplace_back(l, u < next_var() ? reason[u] : nullptr);
            trail.pop_back();
            if (u < next_var()) {
                clear_value(u);
                trail_pos[u] = -1;
                reason[u] = nullptr;
                if (decision_flags[u] && !branch_heap.in_heap(u)) branch_heap.insert(u);
            }
        }
        if (!trail.empty()) trail.pop_back();
        propagation_head = trail.size();
        for (size_t i = root_rebuild.size(); i-- > 0;) {
            Lit l = root_rebuild[i].first;
            Clause *r = root_rebuild[i].second;
            int u = dpll::var(l);
            if (u >= next_var() || assigns[u] != l_Undef) continue;
            if (!r) {
                unchecked_enqueue(l, nullptr);
                continue;
            }
            Clause &cr = *r;
            if (cr.size() == 2 && cr[0] != l) std::swap(cr[0], cr[1]);
            if (cr.size() <= 1) {
                unchecked_enqueue(l, r);
                continue;
            }
            bool ok = cr[0] == l;
            for (uint32_t j = 1; ok && j < cr.size(); ++j) {
                if (dpll::var(cr[j]) >= next_var() || value_lit(cr[j]) != l_False) ok = false;
            }
            if (ok) unchecked_enqueue(l, r);
        }
    }
    if (config->store_tlemmas && !btpoint_tlemma_counts.empty()) {
        size_t s = btpoint_tlemma_counts.back();
        btpoint_tlemma_counts.pop_back();
        Lit ng = dpll::mk_lit(g, true);
        size_t j = s;
        for (size_t i = s; i < stored_tlemmas.size(); ++i) {
            Clause *c = stored_tlemmas[i];
            if (std::find(c->begin(), c->end(), ng) != c->end()) {
                c->destroy();
            } else {
                stored_tlemmas[j++] = c;
            }
        }
        stored_tlemmas.resize(j);
    }
    btpoint_vars.erase(g);
    btpoint_clause_ids.pop_back();
    btpoint_lits.pop_back();
    if (unsat_depth != -1 && nbt() < unsat_depth) unsat_depth = -1;
    while (!decision_deps_trail.empty()) {
        auto [d, a] = decision_deps_trail.back();
        decision_deps_trail.pop_back();
        if (d == -1 && a == -1) break;
        auto it = decision_deps.find(d);
        if (it != decision_deps.end()) {
            auto &set = it->second;
            set.erase(std::remove(set.begin(), set.end(), a), set.end());
            if (set.empty()) decision_deps.erase(d);
        }
    }
    if (theory_manager) theory_manager->pop_backtrack_point();
    if (unsat_depth == -1) {
        for (int i = decision_level(); i < nbt(); ++i) {
            new_decision_level();
            unchecked_enqueue(btpoint_lits[i], nullptr);
        }
    }
    if (ghost_filter) ghost_filter->pop_backtrack_point();
    searched = false;
    return g;
}

lbool DpllSolver::search_btpoints()
{
    while (decision_level() < nbt()) {
        Lit l = btpoint_lits[decision_level()];
        lbool v = value_lit(l);
        if (v == l_True) {
            new_decision_level();
        } else if (v == l_False) {
            analyze_final(dpll::neg(l), conflict);
            build_toplevel_conflict_proof(l);
            unsat_depth = decision_level() + 1;
            return l_False;
        } else {
            new_decision_level();
            unchecked_enqueue(l, nullptr);
            return l_True;
        }
    }
    return l_Undef;
}

void DpllSolver::get_backtrack_points(std::vector<int> &out) const
{
    out.clear();
    for (Lit l : btpoint_lits) out.push_back(dpll::var(l));
}

void DpllSolver::set_decision_var_dep(int a, int d)
{
    set_decision_var(a, decision_flags[d] != 0);
    ReallocVector<int> &set = decision_deps[d];
    if (std::find(set.begin(), set.end(), a) == set.end()) {
        set.push_back(a);
        decision_deps_trail.emplace_back(d, a);
    }
}

void DpllSolver::analyze_final(Lit p, ReallocVector<Lit> &out)
{
    out.clear();
    if (!btpoint_vars.count(dpll::var(p))) out.push_back(p);
    if (decision_level() == 0) return;
    analysis_marks[dpll::var(p)] = 1;
    for (long i = static_cast<long>(trail.size()) - 1; i >= level_starts[0]; --i) {
        Lit l = trail[i];
        int u = dpll::var(l);
        if (!analysis_marks[u]) continue;
        Clause *r = reason[u];
        if (!r) {
            if (!btpoint_vars.count(u)) {
                out.push_back(dpll::neg(l));
                if (proof_logging) create_assumption_proof(l);
            }
        } else {
            if (r == theory_reason_placeholder) {
                for (long t = static_cast<long>(trail.size()) - 1; t > i; --t) {
                    int w = dpll::var(trail[t]);
                    if (reason[w] == theory_reason_placeholder) reason[w] = get_theory_reason(trail[t], true);
                }
                r = reason[u] = get_theory_reason(l, true);
            }
            Clause &cr = *r;
            if (cr.size() == 2 && dpll::var(cr[0]) != u) std::swap(cr[0], cr[1]);
            for (uint32_t j = 1; j < cr.size(); ++j) {
                int w = dpll::var(cr[j]);
                if (level[w] > 0) analysis_marks[w] = 1;
            }
        }
        analysis_marks[u] = 0;
    }
    analysis_marks[dpll::var(p)] = 0;
}

void DpllSolver::build_model()
{
    model.assign(assigns.begin(), assigns.end());
    if (preprocessor) preprocessor->extend_model();
}

bool DpllSolver::model_is_good(bool partial) const
{
    for (const Clause *c : problem_clauses) {
        if (c->size() == 0) return false;
        bool sat = false;
        for (Lit l : *c) {
            lbool m = get_model_value(dpll::var(l));
            if (m == (lbool(static_cast<uint8_t>(dpll::sign(l)))) && m != l_Undef) {
                sat = true;
                break;
            }
            if (partial && m == l_Undef && !decision_flags[dpll::var(l)]) {
                sat = true;
                break;
            }
        }
        if (!sat) return false;
    }
    return true;
}

// Drops model values that no told clause needs: v stays unassigned when
// every clause holding its true literal has another literal true in the
// model. Values fixed at the root or on guard levels stay. Without a ghost
// filter (an engine built with "dpll.minimize_model" off) there are no
// clause lists to ask, and every value stays: dropping them all would leave
// the clause (1 2) of a satisfied engine without a true literal.
size_t DpllSolver::minimize_model()
{
    size_t dropped = 0;
    for (int v = 0; v < static_cast<int>(model.size()); ++v) {
        lbool b = model[v];
        if (b == l_Undef || level[v] <= nbt()) continue;
        model[v] = l_Undef;
        const std::vector<Clause *> *occ =
            ghost_filter ? ghost_filter->get_clauses_of(dpll::mk_lit(v, b == l_False)) : nullptr;
        bool needed = false;
        if (occ) {
            for (const Clause *c : *occ) {
                bool other = false;
                for (Lit q : *c) {
                    if (get_model_value(dpll::var(q)) == lbool(static_cast<uint8_t>(dpll::sign(q)))) {
                        other = true;
                        break;
                    }
                }
                if (!other) {
                    needed = true;
                    break;
                }
            }
        } else if (!ghost_filter) {
            needed = true;
        }
        if (needed) {
            model[v] = b;
        } else {
            ++dropped;
        }
    }
    return dropped;
}

} // namespace trux
