// The order in which the interval search decides its variables. An
// asserted atom x = e (or fp.eq x e) with x a variable and e an expression
// over other variables defines x: once the variables of e are fixed,
// propagation fixes x, so deciding x first wastes decisions. The order puts
// the variables no atom defines first, the defined ones after them, and
// within each group a variable before those that depend on it through an
// asserted definition.
#pragma once

#include "smt/terms/term.h"
#include "smt/theory/theorysolver.h"
#include "smt/utils/hashtable.h"

#include <cstddef>
#include <vector>

namespace trux {

class TermManager;

namespace fp {

class FpDecDepManager {
public:
    struct Order_lt {
        const FpDecDepManager *mgr;
        bool operator()(const Term_ *a, const Term_ *b) const;
    };

    explicit FpDecDepManager(TermManager *tm) : tm(tm) {}

    void tell_atom(const Term_ *atom);
    void compute_order();
    bool depends_on(const Term_ *a, const Term_ *b) const;
    void get_dependencies(const Term_ *t, hsh::HashSet<const Term_ *> &out) const;

    // Asserted FP literals of the current check (the owner refills them).
    hsh::HashSet<uintptr_t> active_lits;
    std::vector<const Term_ *> decision_order;
    size_t order_split = 0;

private:
    bool is_leaf_fp(const Term_ *t) const;
    void collect(const Term_ *t, hsh::HashSet<const Term_ *> &out) const;

    TermManager *tm;
    hsh::HashMap<const Term_ *, hsh::HashMap<uintptr_t, hsh::HashSet<const Term_ *>>> definitions;
    hsh::HashSet<const Term_ *> decision_terms;
    std::vector<const Term_ *> decision_terms_order;
};

} // namespace fp
} // namespace trux
