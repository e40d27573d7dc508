// BV objective search: integer interval between the two sentinels, pivots
// rounded towards the worse side, comparison atoms signed or unsigned by
// the objective.
#include "smt/opt/bvoptsearch.h"

#include "smt/api/environment.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/exception.h"

namespace trux {
namespace opt {

// Narrows an integer interval around the best cost until nothing better can exist. init opens it
// at the sentinels; search_propose_next_step then picks a linear step or, through compute_pivot, a
// binary one, and the comparison atom is built from the latest optimum or from the pivot. A
// model's value must pass through candidate_optimum_store before search_step_sat, which tests it
// and moves the bound on the worse side. search_step_unsat_pivot moves the opposite bound, and
// search_step_unsat closes the interval. Gains and conflict counts gathered on the way steer the
// choice of step kind.
BvOptSearch::BvOptSearch(Environment *e, Objective *obj) : OptSearch(e, obj) { init(); }

// Gives null when s is not a bit-vector search, because a failed pointer dynamic_cast yields null.
const BvOptTarget *bv_opt_target(OptSearch *s) { return dynamic_cast<BvOptSearch *>(s); }

void BvOptSearch::init()
{
    const Configuration::Optimization::Dpll &d = config->optimization.dpll;
    ratio = d.pivot_ratio;
    threshold = d.abs_threshold;
    threshold_enabled = QNumber(0) < threshold;
    linear_gain = binary_gain = pivot_gain = QNumber(0);
    // Both conflict counts are divisors in adaptive_heuristic_requires_linear_step, so they start
    // at 1 and not at 0.
    binary_conflicts = 1;
    linear_conflicts = 1;
    last_conflicts = 0;
    // The objective has to be a BvObjective, as the cast result is dereferenced straight away.
    bv_objective = dynamic_cast<const BvObjective *>(objective);
    width = bv_objective->width;
    minus_inf = bv_objective->minus_inf;
    plus_inf = bv_objective->plus_inf;
    lower_bound = minus_inf;
    upper_bound = plus_inf;
    is_signed = bv_objective->is_signed;
    if (is_minimize()) {
        // The sentinel on the worse side means "no value yet": a first model value inside the
        // domain beats it.
        optimum_value = pivot = candidate_value = plus_inf;
    } else if (is_maximize()) {
        optimum_value = pivot = candidate_value = minus_inf;
        // compute_pivot weighs upper_bound with ratio, so the mirrored ratio keeps the configured
        // share measured from the better end. With 1/4 over 0 to 8, minimising probes 2 and
        // maximising probes 6.
        ratio = QNumber(1) - ratio;
    }
    optimum_history.clear();
    update_error();
}

void BvOptSearch::reset()
{
    // The base state goes first; init then reads the configuration and the objective again and
    // forgets all optima and bounds.
    OptSearch::reset();
    init();
}

bool BvOptSearch::theory_solver_enabled() const { return config->theory.bv.enabled; }

void BvOptSearch::update_error() { error_value = upper_bound - lower_bound; }

void BvOptSearch::search_start()
{
    do_search_start();
    // Conflicts from before this search must not be charged to its first step.
    last_conflicts = static_cast<int64_t>(conflicts());
    if (verbose) log_search_start();
}

void BvOptSearch::search_step_start(search_step kind)
{
    do_search_step_start(kind);
    if (verbose) {
        log_search_step_start();
        if (kind == binary) log_search_step_learn_pivot(search_get_binary_step_term(false));
    }
}

// Binary is answered only after compute_pivot has left a usable pivot, since the binary step's
// atom reads that field. Without one the search falls back to a linear step.
OptSearch::search_step BvOptSearch::search_propose_next_step()
{
    if (linear_step_wanted()) return linear;
    return compute_pivot() ? binary : linear;
}

bool BvOptSearch::compute_pivot()
{
    QNumber l = lower_bound, u = upper_bound;
    // A sentinel is no domain value, so the arithmetic starts one step inside. With 4 unsigned
    // bits the fresh interval -1 to 16 becomes 0 to 15.
    if (!is_lower_bounded()) l += 1;
    if (!is_upper_bounded()) u -= 1;
    QNumber p = (QNumber(1) - ratio) * l + ratio * u;
    // Halving 0 to 15 gives 7.5: minimising takes 8 and asks for cost < 8, maximising takes 7 and
    // asks for cost > 7, so either way eight values lie in the half that is probed.
    if (!p.is_integer()) {
        if (is_minimize()) {
            p = p.floor() + QNumber(1);
        } else if (is_maximize()) {
            p = p.floor();
        }
    }
    pivot = p;
    // The pivot must lie strictly between the bounds, or the step would narrow nothing. Minimising
    // with bounds 7 and 8, 7.5 rounds to 8, which is the upper bound, so no pivot is left.
    if (lower_bound < p && p < upper_bound) return true;
    if (is_minimize() || is_maximize()) pivot = worst();
    return false;
}

// Compares the average gain per conflict of the two step kinds, counting bound moves from refuted
// pivots at half weight. Linear gain 12 over 4 conflicts gives 3; binary gain 10 and pivot gain 10
// over 5 conflicts give 2 + 1 = 3, and the tie goes to linear.
bool BvOptSearch::adaptive_heuristic_requires_linear_step() const
{
    if (stats.get_sat_lin_search_steps() < 2) return true;
    if (!stats.has_sat_binary_step()) return false;
    QNumber l = linear_gain / QNumber(static_cast<long>(linear_conflicts));
    QNumber b = binary_gain / QNumber(static_cast<long>(binary_conflicts)) +
                QNumber(1, 2) * (pivot_gain / QNumber(static_cast<long>(binary_conflicts)));
    return b <= l;
}

void BvOptSearch::candidate_optimum_store(const Term_ *value)
{
    OptSearch::candidate_optimum_store();
    if (!value) return;
    // The same bits denote different integers by signedness: 1111 is -1 signed and 15 unsigned.
    const Term_ *i = is_signed ? mgr->make_int_from_sbv(value) : mgr->make_int_from_ubv(value);
    QNumber q;
    // With a null or non-numeral value candidate_value keeps its earlier content; after a discard
    // that is worst(), which search_step_sat refuses.
    if (mgr->is_number(i->symbol, &q)) candidate_value = q;
}

void BvOptSearch::candidate_optimum_discard()
{
    OptSearch::candidate_optimum_discard();
    candidate_value = worst();
}

// Takes the stored candidate as the new optimum if it improves on the current one and lies within
// the bounds; otherwise drops it and answers false. Minimising with bounds 3 and 10, a candidate
// of 10 is refused, while 3 is accepted and makes the bounds meet.
bool BvOptSearch::search_step_sat(bool refresh)
{
    const QNumber &x = candidate_value;
    QNumber gain(1);
    if (is_minimize()) {
        if (x == upper_bound || upper_bound < x || x < lower_bound) {
            candidate_optimum_discard();
            return false;
        }
        // Distance from a sentinel is no real improvement, so the first value found counts as a
        // gain of 1.
        if (upper_bound != plus_inf) gain = upper_bound - x;
    } else if (is_maximize()) {
        if (upper_bound < x || x == lower_bound || x < lower_bound) {
            candidate_optimum_discard();
            return false;
        }
        if (lower_bound != minus_inf) gain = x - lower_bound;
    }
    do_search_step_sat();
    int64_t k = static_cast<int64_t>(conflicts());
    if (step == binary) {
        binary_conflicts += k - last_conflicts;
        binary_gain += gain;
    } else if (step == linear && stats.get_sat_search_steps() > 1) {
        linear_conflicts += k - last_conflicts;
        linear_gain += gain;
    }
    // Moved on even when the step was charged to neither kind, so that the next step pays only for
    // its own conflicts.
    last_conflicts = k;
    // x refers to candidate_value, which the discard below overwrites, so the value has to be
    // copied out first.
    optimum_value = x;
    optimum_history.push_back(optimum_value);
    candidate_optimum_discard();
    if (verbose) log_search_step_sat();
    if (is_minimize()) {
        upper_bound = optimum_value;
        if (verbose) log_update_upper_bound();
    } else if (is_maximize()) {
        lower_bound = optimum_value;
        if (verbose) log_update_lower_bound();
    }
    store_model(refresh);
    // The error follows the bounds and has_reached_goal reads both, so the termination check comes
    // last.
    update_error();
    do_check_termination();
    return refresh;
}

// No cost is better than the pivot, so the pivot becomes the bound on the better side. It stays a
// possible optimum itself: refuting cost < 8 sets the lower bound to 8. The gain is taken before
// the bound moves.
void BvOptSearch::search_step_unsat_pivot()
{
    do_search_step_unsat_pivot();
    int64_t k = static_cast<int64_t>(conflicts());
    binary_conflicts += k - last_conflicts;
    last_conflicts = k;
    if (is_minimize()) {
        pivot_gain += pivot - lower_bound;
        lower_bound = pivot;
        if (verbose) log_update_lower_bound();
    } else if (is_maximize()) {
        pivot_gain += upper_bound - pivot;
        upper_bound = pivot;
        if (verbose) log_update_upper_bound();
    }
    update_error();
    do_check_termination();
}

// Nothing beats the current optimum, so the better bound is pulled onto it and the error becomes
// 0. If no model was ever found both bounds end at the worst sentinel, and has_solution still
// tells that case apart.
void BvOptSearch::search_step_unsat()
{
    do_search_step_unsat();
    if (is_minimize()) {
        lower_bound = upper_bound;
    } else if (is_maximize()) {
        upper_bound = lower_bound;
    }
    update_error();
    if (verbose) log_search_step_unsat();
}

bool BvOptSearch::has_reached_goal() const
{
    if (has_solution() && upper_bound <= lower_bound) return true;
    return abs_threshold_condition();
}

bool BvOptSearch::abs_threshold_condition() const
{
    // A positive threshold permits stopping early: with threshold 2 and bounds 5 and 7, a
    // minimising search may end at 7 although 5 has not been ruled out.
    return threshold_enabled && has_solution() && error_value <= threshold;
}

const Term_ *BvOptSearch::make_bv_lt(const Term_ *a, const Term_ *b) const
{
    return is_signed ? mgr->make_bv_slt(a, b) : mgr->make_bv_ult(a, b);
}

const Term_ *BvOptSearch::make_bv_le(const Term_ *a, const Term_ *b) const
{
    return is_signed ? mgr->make_bv_sle(a, b) : mgr->make_bv_ule(a, b);
}

// Being better means smaller when minimising and larger when maximising, hence the swapped
// operands. A goal that is neither gives null, here and in the three methods that follow.
const Term_ *BvOptSearch::make_better_than(const Term_ *t) const
{
    const Term_ *c = objective->cost_term;
    if (is_minimize()) return make_bv_lt(c, t);
    if (is_maximize()) return make_bv_lt(t, c);
    return nullptr;
}

const Term_ *BvOptSearch::make_worse_than(const Term_ *t) const
{
    const Term_ *c = objective->cost_term;
    if (is_minimize()) return make_bv_lt(t, c);
    if (is_maximize()) return make_bv_lt(c, t);
    return nullptr;
}

const Term_ *BvOptSearch::make_not_worse_than(const Term_ *t) const
{
    const Term_ *c = objective->cost_term;
    if (is_minimize()) return make_bv_le(c, t);
    if (is_maximize()) return make_bv_le(t, c);
    return nullptr;
}

const Term_ *BvOptSearch::make_not_better_than(const Term_ *t) const
{
    const Term_ *c = objective->cost_term;
    if (is_minimize()) return make_bv_le(t, c);
    if (is_maximize()) return make_bv_le(c, t);
    return nullptr;
}

const Term_ *BvOptSearch::make_equal(const Term_ *t) const { return mgr->make_equal(t, objective->cost_term); }

// The numeral of width w for n: the integer-to-bit-vector conversion of n
// (negative values wrap to their two's complement).
const Term_ *BvOptSearch::make_bv_number(const QNumber &n, uint64_t w) const
{
    return mgr->make_int_to_bv(w, mgr->make_number(n));
}

const Term_ *BvOptSearch::make_better_than(QNumber n) const
{
    return make_better_than(make_bv_number(n, width));
}

const Term_ *BvOptSearch::make_better_than_optvalue(bool previous) const
{
    // The history must hold at least one optimum, and two when the previous one is asked for.
    return make_better_than(optimum_history[optimum_history.size() - (previous ? 2 : 1)]);
}

const Term_ *BvOptSearch::make_better_than_pivot(bool previous) const
{
    // Earlier pivots are not kept, so the request for the previous one gets the trivially true
    // atom.
    if (previous) return mgr->true_term;
    return make_better_than(pivot);
}

const QNumber &BvOptSearch::value_of(api_code c) const
{
    return value_by_code(c, optimum_value, lower_bound, upper_bound, error_value);
}

bool BvOptSearch::value_is_minus_inf(api_code c) const
{
    const QNumber &v = value_of(c);
    // The error is a distance between bounds, not a cost, so it is never reported as minus
    // infinity.
    return c != error && v == minus_inf;
}

bool BvOptSearch::value_is_plus_inf(api_code c) const { return value_of(c) == plus_inf; }

bool BvOptSearch::value_is_strict(api_code c) const
{
    value_of(c);
    return false;
}

int BvOptSearch::value_get_epsilon(api_code c) const
{
    value_of(c);
    return 0;
}

const Term_ *BvOptSearch::value_to_term(api_code c, const Term_ *, const Term_ *) const
{
    if (value_is_unbounded(c)) {
        const QNumber &inf = value_is_minus_inf(c) ? minus_inf : plus_inf;
        // The sentinels need one bit more than the domain: for 4 unsigned bits, 16 is 10000 and -1
        // is 11111, whereas in 4 bits 16 would wrap to 0.
        return make_bv_number(inf, width + 1);
    }
    return make_bv_number(value_of(c), width);
}

std::string BvOptSearch::number_to_str(const QNumber &n) const
{
    // The sentinels are caught before the conversion, which would wrap them to ordinary values of
    // the domain.
    if (n == plus_inf) return "oo";
    if (n == minus_inf) return "(- oo)";
    return print(make_bv_number(n, width));
}

std::string BvOptSearch::value_to_str(api_code c) { return number_to_str(value_of(c)); }

} // namespace opt
} // namespace trux
