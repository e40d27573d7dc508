/*
 * Turns bit-level clauses into engine clauses, settling constant literals on the way, and reads
 * bit values back from the engine.
 */
#include "smt/bv/eagerclausesink.h"

#include "smt/dpll/dpllsolver.h"

namespace trux {
namespace bv {
namespace eager {

EagerClauseSink::EagerClauseSink(DpllSolver *d) : dpll(d) {}

BvLit EagerClauseSink::new_atom() { return BvLit::of_var(dpll->new_var()); }

bool EagerClauseSink::get_proxy(const Term_ *atom, BvLit *out)
{
    if (!proxy_enabled) return false;
    int v = -1;
    dpll->make_proxy(atom, &v);
    *out = BvLit::of_var(v);
    return true;
}

void EagerClauseSink::add_clause()
{
    dpll_lits.clear();
    for (BvLit l : lits) {
        // One true literal satisfies the clause, so nothing is added; both buffers are emptied for
        // the next clause.
        if (l == l_true) {
            lits.clear();
            dpll_lits.clear();
            return;
        }
        // A false literal cannot help: {l_false, x} reaches the engine as {x}.
        if (l == l_false) continue;
        dpll_lits.push_back(l.dpll_lit());
    }
    dpll->add_clause_inplace(dpll_lits, false, true);
    lits.clear();
    dpll_lits.clear();
}

lbool EagerClauseSink::value(int v, bool from_model) const
{
    if (from_model || dpll->get_preprocessor()) return dpll->get_model_value(v);
    // A variable the engine has not created yet counts as unassigned.
    return v < dpll->next_var() ? dpll->value(v) : l_Undef;
}

} // namespace eager
} // namespace bv
} // namespace trux
