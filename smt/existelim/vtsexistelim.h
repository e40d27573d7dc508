// Model-based projection by virtual term substitution over linear rational
// and linear integer arithmetic, with Boolean variables and integer
// congruences. For one variable at a time a model picks one test point (the
// other side of an equality that holds, the greatest lower or least upper
// bound that holds, that bound moved by an infinitesimal, or an infinity)
// and the test point is substituted into every atom of the variable. The
// projection implies the existential closure of its input and holds in the
// model it was made from; the disjunction of the projections of all models
// is equivalent to the existential closure (Loos and Weispfenning, The
// Computer Journal 1993, for the rationals; for the integers the test
// terms are shifted by a residue modulo the period of the variable's
// congruences, as in Cooper's method).
//
// An integer variable x whose coefficients have the least common multiple
// L is eliminated through y = L*x: every atom is scaled so that x occurs as
// +-L*x, the test term stands for y, and the divisibility literal
// "the test term is a multiple of L" is conjoined.
#pragma once

#include "smt/dpll/allsathook.h"
#include "smt/la/termmapper.h"
#include "smt/utils/hashtable.h"
#include "smt/utils/qnumber.h"

#include <vector>

namespace trux {

class Environment;
class Logger;
class TermManager;
struct Term_;

namespace existelim {

class BoolSimplifier;

class VtsExistElim {
public:
    using Model = hsh::HashMap<const Term_ *, const Term_ *>;

    // The bounds of one variable x, each normalised so that x has a negative
    // coefficient -d (d = 1 for a rational x): an equality reads T = d*x, an
    // upper bound d*x < T, a lower bound T < d*x, T being the bound's term.
    struct Bounds {
        std::vector<la::LinearTerm> equalities;
        std::vector<la::LinearTerm> upper_bounds;
        std::vector<la::LinearTerm> lower_bounds;
        QNumber coeff_lcm{1L};
        QNumber modulus_lcm{1L};
    };

    // A test point; for an integer variable the term stands for
    // coeff_lcm * x.
    struct Value {
        enum Kind {
            TERM = 0,
            PLUS_INF = 1,
            MINUS_INF = 2,
            TERM_PLUS_EPS = 3,
            TERM_MINUS_EPS = 4,
            PLUS_INF_MOD = 5,
            MINUS_INF_MOD = 6
        };
        int kind = TERM;
        const Term_ *term = nullptr;
    };

    class BoundsVisitor;
    class SubstVisitor;

    VtsExistElim(Environment *env, Logger *logger, const Term_ *formula, const std::vector<const Term_ *> &vars,
                 BoolSimplifier *simplifier);
    ~VtsExistElim();
    VtsExistElim(const VtsExistElim &) = delete;
    VtsExistElim &operator=(const VtsExistElim &) = delete;

    // The projection of the formula for one model (values for every
    // variable to eliminate and every constant of the formula); the
    // caller's map is not changed.
    const Term_ *operator()(const Model &model);
    // The complete elimination: the disjunction of the projections of all
    // models, found by repeated checks in a private environment.
    const Term_ *operator()();

    const Term_ *mb_elim(std::vector<const Term_ *> &vars, const Term_ *formula, Model &model);
    const Term_ *mb_elim_conj(std::vector<const Term_ *> &vars, std::vector<TheoryLit> &lits, Model &model);

    const Term_ *to_nnf(const Term_ *formula);
    // The left side of lt without the variable, minus its constant.
    const Term_ *make_term(const la::LinearTerm &lt, int var);
    bool collect_bounds(const Term_ *x, const Term_ *formula, Bounds &bounds);
    Value eval_pivots(bool lower, const Term_ *x, const Term_ *v, Bounds &bounds, Model &model);
    const Term_ *apply_subst(const Term_ *formula, const Term_ *x, const Value &value, const QNumber &lcm);
    const Term_ *eval_bool(const Term_ *formula, const Term_ *x, const Term_ *v);
    // The divisibility literal of an integer test point; null for the
    // rational kinds.
    const Term_ *make_congr(const QNumber &lcm, const Value &value);

    la::LinearTermMapper &mapper() { return *mapper_; }
    TermManager *term_manager() const { return mgr_; }

private:
    bool is_int(const Term_ *x) const;
    bool is_bool(const Term_ *x) const;
    // The value of t in the model; false when the model does not fold it.
    bool model_number(const Term_ *t, Model &model, QNumber &q);
    bool holds(const Term_ *t, Model &model);

    Environment *env_;
    TermManager *mgr_;
    [[maybe_unused]] Logger *logger_;  // stored; the projections write no log
    [[maybe_unused]] BoolSimplifier *simplifier_;  // the driver's, not read by the projections
    const Term_ *formula_;
    hsh::HashSet<const Term_ *> vars_;
    la::LinearTermMapper *mapper_;
    bool complete_ = false;  // inside the complete elimination
};

} // namespace existelim
} // namespace trux
