// The linear-arithmetic interpolator's view of the theory solver's term
// mapper. Beside the solver's constraints and variables it knows
//   - the interface equalities asserted as constraints without a literal,
//   - fake constraints (-2, -3, ...): new interface equalities a = c made
//     when a proof is split around a common term c,
//   - fake variables (-2, -3, ...): terms that stand in a summand like a
//     variable (floor terms, split terms without an LA variable, and
//     term-less tightening variables).
// -1 is the epsilon variable (strictness) and the zero constraint. Fake
// indices only grow and are never reused while the mapper lives.
#pragma once

#include "smt/dpll/allsathook.h"
#include "smt/la/termmapper.h"
#include "smt/utils/hashtable.h"

namespace trux {

class TermManager;
class TheoryEq;
struct Term_;

namespace la {

class ItpLinearTermMapper {
public:
    virtual ~ItpLinearTermMapper() {}
    virtual LinearTerm linear_term(int constraint) = 0;
    virtual LinearTerm make_linear(TheoryLit l) = 0;
    virtual int to_constraint(TheoryLit l) = 0;
    virtual TheoryLit to_lit(int constraint) = 0;
    virtual const Term_ *to_term(int var) = 0;
    virtual int to_variable(const Term_ *t, bool allow_fake) = 0;
    virtual int new_fake_constraint(TheoryLit l) = 0;
    virtual int get_fake_variable(const Term_ *t) = 0;
    virtual int get_epsilon_var() = 0;
    virtual int get_zero_constraint() = 0;
};

class LaItpMapper : public ItpLinearTermMapper {
public:
    LaItpMapper(TermManager *mgr, LinearTermMapper *la_mapper, const hsh::HashMap<int, TheoryEq *> &theory_eqs)
        : mgr(mgr), la_mapper(la_mapper), theory_eqs(theory_eqs)
    {
    }

    LinearTerm linear_term(int constraint) override;
    LinearTerm make_linear(TheoryLit l) override;
    int to_constraint(TheoryLit l) override;
    TheoryLit to_lit(int constraint) override;
    const Term_ *to_term(int var) override;
    int to_variable(const Term_ *t, bool allow_fake) override;
    int new_fake_constraint(TheoryLit l) override;
    int get_fake_variable(const Term_ *t) override;
    int get_epsilon_var() override { return -1; }
    int get_zero_constraint() override { return -1; }
    // Whether c is an interface equality that another theory asserted here
    // (no literal of its own).
    bool is_theory_eq(int c) const;
    // A fake variable that stands for no term (a tightening variable).
    int new_termless_variable() { return next_fake_var--; }

private:
    TheoryLit teq_lit(int constraint) const;

    TermManager *mgr;
    LinearTermMapper *la_mapper;
    const hsh::HashMap<int, TheoryEq *> &theory_eqs;
    int next_fake_constraint = -2;
    int next_fake_var = -2;
    hsh::HashMap<int, const Term_ *> fake_var_terms;
    hsh::HashMap<const Term_ *, int> fake_vars;
    hsh::HashMap<int, TheoryLit> fake_constraint_lits;
    hsh::HashMap<TheoryLit, int, TheoryLitHash> fake_constraints;
};

} // namespace la
} // namespace trux
