// Conversions of the linear-arithmetic interpolator between constraint
// indices, literals, variables and terms, with the fake constraints and
// variables that interpolation adds.
#include "smt/la/laitpmapper.h"

#include "smt/la/lainterpolator.h"
#include "smt/theory/iesimplifier.h"
#include "smt/theory/theorysolver.h"

namespace trux {
namespace la {

// Gives a constraint that has no solver literal a positive equality literal between its two sides,
// or an empty literal when the index is not in theory_eqs.
TheoryLit LaItpMapper::teq_lit(int c) const
{
    auto it = theory_eqs.find(c);
    if (it == theory_eqs.end())
        return TheoryLit();
    return TheoryLit(make_interface_equality(mgr, it->second->lhs, it->second->rhs), false);
}

LinearTerm LaItpMapper::linear_term(int c)
{
    // Negative indices fall through to the throw, so a fake constraint has no linear form here;
    // farkas_sum reads the rhs of a LaFakeHyp instead.
    if (c >= 0) {
        TheoryLit l = la_mapper->constraint_to_lit(c);
        if (l.atom())
            return la_mapper->linear_term(c);
        auto it = theory_eqs.find(c);
        if (it != theory_eqs.end())
            return la_mapper->make_linear(make_interface_equality(mgr, it->second->lhs, it->second->rhs), false);
    }
    throw Interpolator::error("unknown constraint in the ItpMapper");
}

LinearTerm LaItpMapper::make_linear(TheoryLit l)
{
    return la_mapper->make_linear(l.atom(), l.negated());
}

int LaItpMapper::to_constraint(TheoryLit l)
{
    // The solver's own index wins over a fake one, and 0 means that neither side knows the
    // literal.
    int c = la_mapper->lit_to_constraint(l);
    if (c)
        return c;
    auto it = fake_constraints.find(l);
    return it == fake_constraints.end() ? 0 : it->second;
}

// An unknown index, including -1, yields a literal without an atom, which callers have to test
// for.
TheoryLit LaItpMapper::to_lit(int c)
{
    if (c < 0) {
        auto it = fake_constraint_lits.find(c);
        return it == fake_constraint_lits.end() ? TheoryLit() : it->second;
    }
    TheoryLit l = la_mapper->constraint_to_lit(c);
    return l.atom() ? l : teq_lit(c);
}

bool LaItpMapper::is_theory_eq(int c) const
{
    return c >= 0 && !la_mapper->constraint_to_lit(c).atom() && theory_eqs.find(c) != theory_eqs.end();
}

// Null for -1 and for tightening variables; build_leq_term turns that into an error.
const Term_ *LaItpMapper::to_term(int v)
{
    if (v >= 0)
        return la_mapper->term(v);
    auto it = fake_var_terms.find(v);
    return it == fake_var_terms.end() ? nullptr : it->second;
}

int LaItpMapper::to_variable(const Term_ *t, bool allow_fake)
{
    int v = la_mapper->variable(t, true);
    if (v || !allow_fake)
        return v;
    auto it = fake_vars.find(t);
    return it == fake_vars.end() ? 0 : it->second;
}

int LaItpMapper::new_fake_constraint(TheoryLit l)
{
    int c = next_fake_constraint--;
    fake_constraint_lits[c] = l;
    // The first index stays the answer of to_constraint: if equal literals get -2 and then -4,
    // both map back through to_lit, but the literal maps to -2.
    if (fake_constraints.find(l) == fake_constraints.end())
        fake_constraints[l] = c;
    return c;
}

// One variable per term lets its coefficients add up or cancel across summands; the counter is
// shared with new_termless_variable, so indices never collide.
int LaItpMapper::get_fake_variable(const Term_ *t)
{
    auto it = fake_vars.find(t);
    if (it != fake_vars.end())
        return it->second;
    int v = next_fake_var--;
    fake_var_terms[v] = t;
    fake_vars[t] = v;
    return v;
}

} // namespace la
} // namespace trux
