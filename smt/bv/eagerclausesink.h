// The clause sink into the main CDCL engine. Bit-level clauses become
// engine clauses; with proxies enabled the engine's own variable of a
// Boolean atom serves as the output of the atom's circuit, so an atom costs
// no linking variable. value() reads bits back from the engine.
#pragma once

#include "smt/aig/clausesink.h"
#include "smt/dpll/dpllclause.h"

#include <vector>

namespace trux {

class DpllSolver;

namespace bv {
namespace eager {

class EagerClauseSink : public ClauseSink {
public:
    explicit EagerClauseSink(DpllSolver *dpll);
    BvLit new_atom() override;
    bool get_proxy(const Term_ *atom, BvLit *out) override;
    void add_clause() override;
    // The variable's value in the engine's model (from_model, or when the
    // engine preprocesses clauses) or in its current assignment.
    lbool value(int v, bool from_model) const;
    void enable_proxy(bool yes) { proxy_enabled = yes; }

    DpllSolver *dpll;
    std::vector<dpll::Lit> dpll_lits;
    bool proxy_enabled = true;
};

} // namespace eager
} // namespace bv
} // namespace trux
