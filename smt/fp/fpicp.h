// Interval constraint propagation over FP terms: for an FP literal the
// engine registers projections (member functions that narrow the interval
// of one term of an operation or an atom from the intervals of the others)
// and runs them in rounds over a value element, writing every narrowing to
// a change overlay so that the caller's intervals stay untouched. A
// projection may only remove values that cannot take part in a solution:
// the result of the exact IEEE operation on any points of the operand
// intervals, in any rounding mode the rounding operand may have, stays in
// the projected interval.
#pragma once

#include "smt/fp/fpicdomain.h"
#include "smt/numbers/ieeefloat.h"
#include "smt/theory/theorysolver.h"
#include "smt/terms/term.h"
#include "smt/utils/hashtable.h"
#include "smt/utils/objectpool.h"

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <vector>

namespace trux {

class TermManager;
class Logger;

namespace fp {

class FpIcp {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, true) {}
    };

    struct ProjData {
        const Term_ *result = nullptr;
        const Term_ *first = nullptr;
        const Term_ *second = nullptr;
        const Term_ *rounding = nullptr;
    };
    typedef const Term_ *(FpIcp::*Projection)(const ProjData &);
    // One projection constraint: the function, its terms, the literal whose
    // set-up made it (the positive literal of the atom for an operation's),
    // and whether it is an inverse projection of an operation.
    struct ProjConstr {
        Projection proj = nullptr;
        ProjData data;
        TheoryLit lit;
        bool inverse = false;
    };
    // Direct projections first; operations (by result id, innermost first)
    // before predicates (by first argument id).
    struct ProjConstr_lt {
        bool operator()(const ProjConstr *a, const ProjConstr *b) const;
    };
    // The walk that builds the operation projections below an atom.
    struct ProjVisitor : public TermVisitorCallback {
        ProjVisitor(FpIcp *engine, TheoryLit p, bool inv) : icp(engine), lit(p), inverse(inv) {}
        int visit(const Term_ *t, bool pre) override;
        FpIcp *icp;
        TheoryLit lit;
        bool inverse;
        std::vector<ProjConstr *> made;
    };

    enum operation { OP_ADD = 0, OP_SUB = 1, OP_MUL = 2, OP_DIV = 3 };
    enum specialval {
        SPECIAL_NAN = 0,
        SPECIAL_PLUS_INF = 1,
        SPECIAL_MINUS_INF = 2,
        SPECIAL_PLUS_ZERO = 3,
        SPECIAL_MINUS_ZERO = 4
    };
    // calls: deductions asked of the engine (counted by the deduction
    // manager); attempts: projections applied; propagations: projections
    // that changed a term.
    struct stats {
        uint64_t calls = 0;
        uint64_t attempts = 0;
        uint64_t propagations = 0;
    };

    // The engine of a search over the domain's terms: with
    // inverse_projections the set-up of an atom also builds the inverse
    // projections of its operations (an argument's interval from the
    // result's); setting is kept for the owner and read by no operation.
    FpIcp(Logger *logger, FpIntervalDomain &domain, bool inverse_projections, int setting);
    // A free-standing engine over a term manager, inverse projections on.
    explicit FpIcp(TermManager *mgr);

    // Fills the queue with the projections of the literal and of every
    // operation below it. Raises error for a term the engine cannot read.
    void init_propagation(TheoryLit lit);
    bool propagate(int rounds, bool single);
    bool check_sat(FpValueElement &value, const FpConstraint &c, int rounds, bool single);
    bool is_unit(const FpValueElement &value, const FpConstraint &c) const;
    void set_rounding_value(const Term_ *r, IEEEFloat::rounding_mode m) { rounding_values[r] = m; }
    IEEEFloat::rounding_mode get_rounding(const Term_ *r, bool for_lower) const;
    // Where propagation writes its messages (section "FPACDCL"); none when
    // null.
    void set_logger(Logger *l) { logger = l; }
    void set_single_propoagation_limit(int limit)
    {
        chain_limit = limit;
        chain_length = 0;
        chain_term = nullptr;
    }
    // The projections the next propagation applies, in order.
    const std::deque<ProjConstr *> &get_queue() const { return queue; }
    // The overlay of the last check: the narrowed intervals.
    const hsh::HashMap<const Term_ *, FpValueInterval> &get_changes() const { return changes; }
    // Truth of a bound element under a value element (missing term: true).
    static lbool element_value(const FpValueElement &v, const FpBoundElement &e);

    // Interval store (for the projections and the tests).
    FpValueInterval &domain(const Term_ *t);
    FpValueInterval &get_domain(const Term_ *t);
    void set_lower(const Term_ *t, const IEEEFloat &v) { get_domain(t).lower.back() = v; }
    void set_upper(const Term_ *t, const IEEEFloat &v) { get_domain(t).upper.back() = v; }
    void set_nan(const Term_ *t, bool is_nan);
    void set_empty(const Term_ *t);
    void set_current(FpValueElement *v)
    {
        changes.clear();
        current = v;
    }
    const Term_ *check_set_special(const Term_ *t, specialval s);
    const Term_ *check_op_conflict(operation op, const Term_ *t, const ProjData &d, bool assign);
    const Term_ *check_cast_conflict(const Term_ *t, const ProjData &d, bool assign);
    const Term_ *check_neg_conflict(const Term_ *t, const ProjData &d, bool assign);

    // Projections of the arithmetic operations.
    const Term_ *proj_add_direct(const ProjData &d);
    const Term_ *proj_add_inv1(const ProjData &d);
    const Term_ *proj_add_inv2(const ProjData &d);
    const Term_ *proj_sub_direct(const ProjData &d);
    const Term_ *proj_sub_inv1(const ProjData &d);
    const Term_ *proj_sub_inv2(const ProjData &d);
    const Term_ *proj_mul_direct(const ProjData &d);
    const Term_ *proj_mul_inv1(const ProjData &d);
    const Term_ *proj_mul_inv2(const ProjData &d);
    const Term_ *proj_div_direct(const ProjData &d);
    const Term_ *proj_div_inv1(const ProjData &d);
    const Term_ *proj_div_inv2(const ProjData &d);
    const Term_ *proj_cast_direct(const ProjData &d);
    const Term_ *proj_cast_inv(const ProjData &d);
    const Term_ *proj_neg_direct(const ProjData &d);
    const Term_ *proj_neg_inv(const ProjData &d);
    const Term_ *proj_abs_direct(const ProjData &d);
    const Term_ *proj_abs_inv(const ProjData &d);
    const Term_ *proj_sqrt_direct(const ProjData &d);
    const Term_ *proj_sqrt_inv(const ProjData &d);
    // Any other operation: evaluated once every argument is a single value
    // and the rounding mode is known; the inverse only checks.
    const Term_ *proj_generic_direct(const ProjData &d);
    const Term_ *proj_generic_inv(const ProjData &d);

    // Projections of the atoms and classifiers.
    const Term_ *proj_eq_arg1(const ProjData &d);
    const Term_ *proj_eq_arg2(const ProjData &d);
    const Term_ *proj_eq_neg_arg1(const ProjData &d);
    const Term_ *proj_eq_neg_arg2(const ProjData &d);
    const Term_ *proj_fpeq_arg1(const ProjData &d);
    const Term_ *proj_fpeq_arg2(const ProjData &d);
    const Term_ *proj_fpeq_neg_arg1(const ProjData &d);
    const Term_ *proj_fpeq_neg_arg2(const ProjData &d);
    const Term_ *proj_lt_arg1(const ProjData &d) { return do_proj_lt_arg1(d, true); }
    const Term_ *proj_lt_arg2(const ProjData &d) { return do_proj_lt_arg2(d, true); }
    const Term_ *proj_le_arg1(const ProjData &d) { return do_proj_le_arg1(d, true); }
    const Term_ *proj_le_arg2(const ProjData &d) { return do_proj_le_arg2(d, true); }
    const Term_ *proj_lt_neg_arg1(const ProjData &d);
    const Term_ *proj_lt_neg_arg2(const ProjData &d);
    const Term_ *proj_le_neg_arg1(const ProjData &d);
    const Term_ *proj_le_neg_arg2(const ProjData &d);
    const Term_ *proj_isnan(const ProjData &d);
    const Term_ *proj_isnan_neg(const ProjData &d);
    const Term_ *proj_isinf(const ProjData &d);
    const Term_ *proj_isinf_neg(const ProjData &d);
    const Term_ *proj_iszero(const ProjData &d);
    const Term_ *proj_iszero_neg(const ProjData &d);
    const Term_ *proj_issubnormal(const ProjData &d);
    const Term_ *proj_issubnormal_neg(const ProjData &d);
    const Term_ *proj_isnormal(const ProjData &d);
    const Term_ *proj_isnormal_neg(const ProjData &d);

    static IEEEFloat theta_round(operation op, bool above, const IEEEFloat &a, const IEEEFloat &b, bool step_first);
    static IEEEFloat get_min(const IEEEFloat &a, const IEEEFloat &b);
    static IEEEFloat get_max(const IEEEFloat &a, const IEEEFloat &b);
    static bool is_nan(const FpValueInterval &i);
    static lbool is_inf(const FpValueInterval &i);
    static lbool get_sign(const FpValueInterval &i);
    static bool contains_zero(const IEEEFloat &lo, const IEEEFloat &hi);

    // The value of a fixed application: the operation of t applied to the
    // given argument terms (numerals or rounding constants); null when it
    // does not fold to a numeral.
    const Term_ *fold(const Term_ *t, const std::vector<const Term_ *> &args);
    // A numeral term of v, and the rounding constant of a mode.
    const Term_ *value_term(const IEEEFloat &v);
    const Term_ *rounding_term(IEEEFloat::rounding_mode m);

private:
    // The bound an order atom a < b (strict) or a <= b gives: with `upper`
    // the upper bound of a from b, else the lower bound of b from a.
    const Term_ *do_proj_order(const ProjData &d, bool drop_nan, bool upper, bool strict);
    const Term_ *do_proj_lt_arg1(const ProjData &d, bool drop_nan) { return do_proj_order(d, drop_nan, true, true); }
    const Term_ *do_proj_lt_arg2(const ProjData &d, bool drop_nan) { return do_proj_order(d, drop_nan, false, true); }
    const Term_ *do_proj_le_arg1(const ProjData &d, bool drop_nan) { return do_proj_order(d, drop_nan, true, false); }
    const Term_ *do_proj_le_arg2(const ProjData &d, bool drop_nan) { return do_proj_order(d, drop_nan, false, false); }
    const Term_ *do_proj_eq_neg_arg1(const ProjData &d, bool fp);
    const Term_ *arith_direct(operation op, const ProjData &d);
    const Term_ *arith_inverse(operation op, const Term_ *t, const Term_ *o, const IEEEFloat &lo,
                               const IEEEFloat &hi, const ProjData &d);
    const Term_ *narrow(const Term_ *t, const IEEEFloat &lo, const IEEEFloat &hi, bool allow_lower, bool changed);
    const Term_ *generic_check(const ProjData &d, const Term_ *target, bool assign);
    IEEEFloat special(const IEEEFloat::format &f, specialval s) const;
    ProjConstr *new_proj(Projection p, const ProjData &d, TheoryLit lit, bool inverse);
    void ensure_domain(const Term_ *t);

    bool log_on(int level) const;
    Logger &log(int level);

    struct LitHash {
        size_t operator()(const TheoryLit &l) const
        {
            return static_cast<size_t>(reinterpret_cast<uintptr_t>(l.atom())) | (l.negated() ? 1u : 0u);
        }
    };

    Logger *logger = nullptr;
    FpIntervalDomain *interval_domain = nullptr;
    TermManager *mgr;
    bool inverse_projections = true;
    int setting = 0;
    FpValueElement *current = nullptr;

public:
    // The intervals the current check narrowed (copies over `current`).
    hsh::HashMap<const Term_ *, FpValueInterval> changes;

private:
    hsh::HashMap<TheoryLit, std::vector<ProjConstr *>, LitHash> lit_projs;
    std::deque<ProjConstr *> queue;
    ObjectPool<ProjConstr> proj_pool{1024, 1.0f, 0};
    hsh::HashMap<const Term_ *, IEEEFloat::rounding_mode> rounding_values;
    int chain_limit = -1;
    const Term_ *chain_term = nullptr;
    int chain_length = 0;

public:
    // Where the counters go; the deduction manager points it at the
    // solver's record.
    stats *stats_ptr = &own_stats;
    stats own_stats;
};

// Whether t is a leaf of interval reasoning: a variable (not a numeral).
bool is_interval_variable(TermManager *mgr, const Term_ *t);

} // namespace fp
} // namespace trux
