// Objective records: what a search optimises. An objective holds its goal,
// the term given by the caller, the cost term the search bounds and reads
// from models, and the definition formula asserted with it (the side
// constraint and the equality of the fresh cost constant with the term).
// Terms belong to the term manager; the search owning an objective deletes it.
#pragma once

#include "smt/numbers/ieeefloat.h"
#include "smt/utils/qnumber.h"

namespace trux {

struct Term_;

namespace opt {

class Objective {
public:
    enum goal { minimize = 0, maximize = 1 };

    Objective(enum goal g, const Term_ *t, const Term_ *cost, const Term_ *def)
        : goal(g), term(t), cost_term(cost), definition(def)
    {
    }
    virtual ~Objective() {}

    // The member hides the type's name: the type is named `enum goal`.
    enum goal goal;
    const Term_ *term;
    const Term_ *cost_term;
    const Term_ *definition;
};

// An integer or real objective.
class LaObjective : public Objective {
public:
    using Objective::Objective;
};

// A bit-vector objective. minus_inf and plus_inf lie one outside the range
// of the sort; ideal is the bit pattern of the best value of the sort.
class BvObjective : public Objective {
public:
    BvObjective(enum goal g, const Term_ *t, const Term_ *cost, const Term_ *def, bool sgn, uint64_t w,
                const QNumber &minf, const QNumber &pinf, const QNumber &ideal_value)
        : Objective(g, t, cost, def), is_signed(sgn), width(w), minus_inf(minf), plus_inf(pinf), ideal(ideal_value)
    {
    }

    bool is_signed;
    uint64_t width;
    QNumber minus_inf;
    QNumber plus_inf;
    QNumber ideal;
};

// A floating-point objective: its format, the two infinities of the format
// and the bit pattern of the best finite value in the goal's direction.
class FpObjective : public Objective {
public:
    FpObjective(enum goal g, const Term_ *t, const Term_ *cost, const Term_ *def, const IEEEFloat::format &f,
                const QNumber &ideal_value)
        : Objective(g, t, cost, def), format(f), ideal(ideal_value)
    {
        minus_inf = IEEEFloat(f, IEEEFloat::rounding_mode(0));
        minus_inf.self_inf(true);
        plus_inf = IEEEFloat(f, IEEEFloat::rounding_mode(0));
        plus_inf.self_inf(false);
    }

    IEEEFloat::format format;
    IEEEFloat minus_inf;
    IEEEFloat plus_inf;
    QNumber ideal;
};

} // namespace opt
} // namespace trux
