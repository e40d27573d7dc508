// All-SAT enumeration inside the ordinary search: each full assignment the
// theories accept is reported to the hook, projected on the important
// variables, and blocked by a clause that the search then learns from.
#include "smt/dpll/allsathook.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/dpll/ghostfilter.h"

#include "smt/utils/logger.h"
#include "base/Sort.h"

namespace trux {

using dpll::Clause;
using dpll::Lit;

int DpllSolver::allsat(AllSatModelFoundHook *hook, const std::vector<int> &important, lbool pol,
                       const std::vector<Lit> &assumptions, Lit guard)
{
    allsat_guard = guard;
    allsat_important = important;
    allsat_polarity = pol;
    allsat_hook = hook;
    allsat_mode = true;
    allsat_count = 0;
    int result;
    if (next_var() == 0) {
        allsat_important.clear();
        result = -2;
    } else {
        try {
            result = solve(assumptions) ? -2 : allsat_count;
        } catch (...) {
            allsat_important.clear();
            allsat_mode = false;
            allsat_count = 0;
            allsat_hook = nullptr;
            allsat_guard = -1;
            throw;
        }
        allsat_important.clear();
    }
    allsat_count = 0;
    allsat_mode = false;
    allsat_hook = nullptr;
    allsat_guard = -1;
    return result;
}

bool DpllSolver::allsat_backjump_and_learn()
{
    ++allsat_count;
    std::vector<Lit> blk;
    auto take = [&](int v) {
        if (!var_term(v)) return;
        lbool b = assigns[v];
        if (b == l_Undef) return;
        // A value the theories never heard of (a ghost literal, or one of a
        // polarity the problem does not need) need not agree with the theory
        // model: every clause that needs the atom holds without it, so the
        // report leaves it out and stands for either value. Reporting it
        // gives cubes the theory refutes: the random arithmetic table of
        // AllSatFilters.CubesAreTheoryConsistent (ghost filtering, round 11;
        // pure-literal filtering, round 0).
        if (theory_manager && theory_manager->held_back(v)) return;
        if (allsat_polarity == l_Undef || b == allsat_polarity) blk.push_back(dpll::mk_lit(v, b == l_True));
    };
    if (allsat_important.empty()) {
        for (int v = 0; v < next_var(); ++v) take(v);
    } else {
        for (int v : allsat_important) {
            if (v < next_var()) take(v);
        }
    }
    if (config->allsat_minimize_model && ghost_filter) {
        // Leave out atoms whose value no told clause needs, so that one
        // report (and its blocking clause) stands for several assignments.
        model.assign(assigns.begin(), assigns.end());
        size_t before = blk.size(), j = 0;
        for (size_t i = 0; i < blk.size(); ++i) {
            Lit x = blk[i];
            int v = dpll::var(x);
            if (level[v] <= nbt()) {
                blk[j++] = x;
                continue;
            }
            lbool t = model[v];
            model[v] = l_Undef;
            const std::vector<Clause *> *occ = ghost_filter->get_clauses_of(dpll::neg(x));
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
            }
            if (needed) {
                model[v] = t;
                blk[j++] = x;
            }
        }
        blk.resize(j);
        if (log_on(4)) log(4) << "allsat minimization, orig: " << before << ", now: " << blk.size() << endlog;
    }
    if (allsat_hook) {
        allsat_model_lits.clear();
        for (Lit x : blk) allsat_model_lits.emplace_back(var_term(dpll::var(x)), !dpll::sign(x));
        if (!(*allsat_hook)(allsat_model_lits)) throw interrupted("AllSat hook returned false, aborting");
    }
    if (!btpoint_lits.empty()) blk.push_back(dpll::neg(btpoint_lits.back()));
    if (allsat_guard >= 0) blk.push_back(allsat_guard);
    if (blk.empty()) return false;
    sort_theory_clause(blk);
    Clause *c = dpll::Clause_new(preprocessor != nullptr, next_clause_id++, blk, true, false);
    if (!config->allsat_allow_duplicates) {
        c->retain();
        problem_clauses.push_back(c);
        if (proof_logging) store_hyp_proof(c);
        if (c->size() > 1) attach_clause(c);
        if (config->allsat_minimize_model && ghost_filter) ghost_filter->tell_clause(c);
    }
    return backjump_and_learn(c, true);
}

} // namespace trux
