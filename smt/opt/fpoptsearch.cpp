// FP objective search: interval of floats, pivots placed by value in the
// format's arithmetic, IEEE comparison atoms (against a NaN numeral a test
// of being NaN), NaN as the worst value.
#include "smt/opt/fpoptsearch.h"

#include "smt/api/environment.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/exception.h"

namespace trux {
namespace opt {

// Searches for the best floating-point cost by closing an interval of floats, with all arithmetic
// done in the objective's own format. NaN plays two parts: it marks a bound or optimum that does
// not exist yet, and it is also a cost a model can have, ranked below all others. init sets up
// this state, candidate_optimum_store hands a model's value to search_step_sat, and the two unsat
// methods move or close the other bound. Comparisons with NaN are false, and several tests here
// are phrased to depend on that.
static const IEEEFloat::rounding_mode rne = IEEEFloat::ROUND_NEAREST_EVEN;

FpOptSearch::FpOptSearch(Environment *e, Objective *obj) : OptSearch(e, obj) { init(); }

// Rounds to the nearest float of the format, so ratio and threshold may differ slightly from the
// configured numbers.
IEEEFloat FpOptSearch::num(const QNumber &q) const { return IEEEFloat::from_number(q, format, rne); }

void FpOptSearch::init()
{
    fp_objective = dynamic_cast<const FpObjective *>(objective);
    format = fp_objective->format;
    numeral_format = std::make_pair(static_cast<uint64_t>(format.exp_width), static_cast<uint64_t>(format.mant_width));
    minus_inf = fp_objective->minus_inf;
    plus_inf = fp_objective->plus_inf;
    zero_value = num(QNumber(0));
    one_value = num(QNumber(1));
    nan_value = IEEEFloat(format, rne);
    nan_value.self_nan();
    const Configuration::Optimization::Dpll &d = config->optimization.dpll;
    ratio = num(d.pivot_ratio);
    threshold = num(d.abs_threshold);
    threshold_enabled = zero_value < threshold;
    linear_gain = binary_gain = pivot_gain = zero_value;
    last_conflicts = 0;
    binary_conflicts = 1;
    linear_conflicts = 1;
    // A goal other than these two sets no bound: both stay none (NaN).
    lower_bound = upper_bound = nan_value;
    // The side where optima arrive starts as NaN and not as an infinity, because an infinite cost
    // is a real value that a model may reach and that still beats NaN.
    if (is_minimize()) {
        lower_bound = minus_inf;
        upper_bound = nan_value;
    } else if (is_maximize()) {
        lower_bound = nan_value;
        upper_bound = plus_inf;
        // The subtraction is done on exact numbers, so that only its result is rounded.
        ratio = num(QNumber(1) - d.pivot_ratio);
    }
    optimum_value = pivot = candidate_value = nan_value;
    optimum_history.clear();
    update_error();
}

void FpOptSearch::reset()
{
    OptSearch::reset();
    init();
}

bool FpOptSearch::theory_solver_enabled() const { return config->theory.fp.enabled; }

void FpOptSearch::update_error()
{
    if (upper_bound.is_nan() || lower_bound.is_nan()) {
        error_value = nan_value;
    } else if (upper_bound == lower_bound) {
        // Equal bounds are handled apart because infinity minus itself is NaN, which would hide
        // that the bounds have met.
        error_value = zero_value;
    } else {
        error_value = upper_bound;
        error_value -= lower_bound;
    }
}

// When minimising, minus infinity is just the starting bound and counts as unbounded. When
// maximising, this bound is a cost that was found, so even minus infinity counts.
bool FpOptSearch::is_lower_bounded() const
{
    if (is_minimize()) return !lower_bound.is_nan() && !(lower_bound == minus_inf);
    if (is_maximize()) return !lower_bound.is_nan();
    return false;
}

bool FpOptSearch::is_upper_bounded() const
{
    if (is_minimize()) return !upper_bound.is_nan();
    if (is_maximize()) return !upper_bound.is_nan() && !(upper_bound == plus_inf);
    return false;
}

void FpOptSearch::search_start()
{
    do_search_start();
    // Baseline for charging conflicts to steps; those made before the search are left out.
    last_conflicts = static_cast<int64_t>(conflicts());
    if (verbose) log_search_start();
}

void FpOptSearch::search_step_start(search_step kind)
{
    do_search_step_start(kind);
    if (verbose) {
        log_search_step_start();
        if (kind == binary) log_search_step_learn_pivot(search_get_binary_step_term(false));
    }
}

// Until a first model exists one bound is NaN and compute_pivot fails, so a search starts with a
// linear step.
OptSearch::search_step FpOptSearch::search_propose_next_step()
{
    if (linear_step_wanted()) return linear;
    return compute_pivot() ? binary : linear;
}

// Places the pivot at (1 - ratio) * l + ratio * u. With bounds 2 and 10 and ratio 0.5 that is 5 +
// 1 = 6. On failure the pivot is left as NaN.
bool FpOptSearch::compute_pivot()
{
    if (!has_solution() && (lower_bound.is_nan() || upper_bound.is_nan() || lower_bound == plus_inf ||
                            upper_bound == minus_inf)) {
        pivot = nan_value;
        return false;
    }
    // A bound can still be NaN here when the only model so far had a NaN cost; the search then
    // covers the whole range.
    IEEEFloat l = lower_bound.is_nan() ? minus_inf : lower_bound;
    IEEEFloat u = upper_bound.is_nan() ? plus_inf : upper_bound;
    // Infinite ends are stepped inward to finite floats, as a weighted sum of opposite infinities
    // would be NaN.
    if (l == minus_inf) l.next_representable(true);
    if (u == plus_inf) u.next_representable(false);
    IEEEFloat a = ratio;
    a *= u;
    IEEEFloat b = one_value;
    b -= ratio;
    b *= l;
    a += b;
    pivot = a;
    // Rounding can put the pivot on an end: between two neighbouring floats no other value exists.
    // A NaN bound fails its comparison and so rejects nothing.
    if (pivot <= lower_bound || upper_bound <= pivot) {
        pivot = nan_value;
        return false;
    }
    return true;
}

// Average gain per conflict of linear against binary steps, with the gain from refuted pivots at
// half weight and ties going to linear. The conflict counts start at 1, so they are valid
// divisors.
bool FpOptSearch::adaptive_heuristic_requires_linear_step() const
{
    if (stats.get_sat_lin_search_steps() < 2) return true;
    if (!stats.has_sat_binary_step()) return false;
    IEEEFloat l = linear_gain;
    l /= num(QNumber(static_cast<long>(linear_conflicts)));
    IEEEFloat b = binary_gain;
    b /= num(QNumber(static_cast<long>(binary_conflicts)));
    IEEEFloat p = pivot_gain;
    p /= num(QNumber(static_cast<long>(binary_conflicts)));
    p *= num(QNumber(1, 2));
    b += p;
    return b <= l;
}

void FpOptSearch::candidate_optimum_store(const Term_ *value)
{
    OptSearch::candidate_optimum_store();
    QNumber n(0);
    if (value) mgr->is_number(value->symbol, &n);
    // The numeral carries the bit pattern of the float, not its numeric value, hence from_bits and
    // not num.
    candidate_value = IEEEFloat::from_bits(n, format);
}

void FpOptSearch::candidate_optimum_discard()
{
    OptSearch::candidate_optimum_discard();
    candidate_value = nan_value;
}

// Accepts the candidate if it improves on the optimum and respects the bounds, then moves the
// bound on the worse side. A refused candidate is discarded and the answer is false.
bool FpOptSearch::search_step_sat(bool refresh)
{
    // A copy, so x stays valid after candidate_optimum_discard resets the field.
    IEEEFloat x = candidate_value;
    IEEEFloat gain = one_value;
    bool accepted;
    if (x.is_nan()) {
        // NaN is the worst cost, so it can only be the first solution and never replaces one.
        accepted = !has_solution();
    } else if (is_minimize()) {
        // Written as negations so that a NaN upper bound, meaning nothing numeric found yet, lets
        // the candidate through. With bounds 1 and 4, 4 is refused and 1 is accepted.
        accepted = !(upper_bound <= x) && !(x < lower_bound);
        // The difference is used only when both ends are finite; otherwise the gain stays 1, since
        // an infinite or NaN gain would spoil the running sum for good.
        if (accepted && !upper_bound.is_inf() && !upper_bound.is_nan() && !x.is_inf()) {
            gain = upper_bound;
            gain -= x;
        }
    } else if (is_maximize()) {
        accepted = !(upper_bound < x) && !(x <= lower_bound);
        if (accepted && !lower_bound.is_inf() && !lower_bound.is_nan() && !x.is_inf()) {
            gain = x;
            gain -= lower_bound;
        }
    } else {
        accepted = true;
    }
    if (!accepted) {
        candidate_optimum_discard();
        return false;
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
    last_conflicts = k;
    optimum_value = x;
    optimum_history.push_back(x);
    candidate_optimum_discard();
    if (verbose) log_search_step_sat();
    // A NaN optimum gives no numeric bound, so the interval stays open and the termination check
    // is skipped. The next linear step then asks for a cost that is not NaN.
    if (x.is_nan()) {
        store_model(refresh);
        return refresh;
    }
    if (is_minimize()) {
        upper_bound = optimum_value;
        if (verbose) log_update_upper_bound();
    } else if (is_maximize()) {
        lower_bound = optimum_value;
        if (verbose) log_update_lower_bound();
    }
    store_model(refresh);
    update_error();
    do_check_termination();
    return refresh;
}

// No cost is better than the pivot, so it becomes the bound on the better side and may still be
// the optimum itself.
void FpOptSearch::search_step_unsat_pivot()
{
    do_search_step_unsat_pivot();
    int64_t k = static_cast<int64_t>(conflicts());
    binary_conflicts += k - last_conflicts;
    last_conflicts = k;
    if (is_minimize()) {
        // The distance from an infinite start would be infinite and drown all later gains, so the
        // first move counts as 1.
        if (lower_bound.is_nan() || lower_bound == minus_inf) {
            pivot_gain += one_value;
        } else {
            IEEEFloat g = pivot;
            g -= lower_bound;
            pivot_gain += g;
        }
        lower_bound = pivot;
        if (verbose) log_update_lower_bound();
    } else if (is_maximize()) {
        if (upper_bound.is_nan() || upper_bound == plus_inf) {
            pivot_gain += one_value;
        } else {
            IEEEFloat g = upper_bound;
            g -= pivot;
            pivot_gain += g;
        }
        upper_bound = pivot;
        if (verbose) log_update_upper_bound();
    }
    update_error();
    do_check_termination();
}

// The optimum cannot be improved, so the bounds are made equal. If no numeric cost was found both
// become NaN, and so does the error.
void FpOptSearch::search_step_unsat()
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

bool FpOptSearch::has_reached_goal() const
{
    // False while a bound is NaN, so a NaN optimum alone does not end the search.
    if (has_solution() && upper_bound <= lower_bound) return true;
    return abs_threshold_condition();
}

bool FpOptSearch::abs_threshold_condition() const
{
    // A NaN error fails the comparison, so the threshold has no effect until both bounds are
    // numeric.
    return threshold_enabled && has_solution() && error_value <= threshold;
}

const Term_ *FpOptSearch::make_fp_number(const IEEEFloat &v, const std::pair<uint64_t, uint64_t> &f) const
{
    // Passing the bit pattern keeps the value exact, infinities and NaN included.
    return mgr->make_fp_bits_number(v.get_bits(), f.first, f.second);
}

const Term_ *FpOptSearch::make_fp_lt(const Term_ *a, const Term_ *b) const { return mgr->make_fp_lt(a, b); }

const Term_ *FpOptSearch::make_fp_le(const Term_ *a, const Term_ *b) const { return mgr->make_fp_le(a, b); }

// False for a term that is not a numeral, even if it may evaluate to NaN; such terms get the
// ordinary comparison atoms.
bool FpOptSearch::is_nan_numeral(const Term_ *t) const
{
    QNumber n;
    if (!mgr->is_number(t->symbol, &n)) return false;
    return IEEEFloat::from_bits(n, format).is_nan();
}

const Term_ *FpOptSearch::make_equal(const Term_ *t) const { return mgr->make_equal(t, objective->cost_term); }

const Term_ *FpOptSearch::make_better_than(const Term_ *t) const
{
    // An IEEE less-than against NaN is always false and would make the step unsatisfiable. Each
    // cost other than NaN is better, so the atom asks just for that.
    if (is_nan_numeral(t)) return mgr->make_not(make_equal(t));
    const Term_ *c = objective->cost_term;
    if (is_minimize()) return make_fp_lt(c, t);
    if (is_maximize()) return make_fp_lt(t, c);
    return nullptr;
}

const Term_ *FpOptSearch::make_worse_than(const Term_ *t) const
{
    // NaN is the bottom of the order, so nothing is worse than it, and in the next method
    // everything is at least as good.
    if (is_nan_numeral(t)) return mgr->false_term;
    const Term_ *c = objective->cost_term;
    if (is_minimize()) return make_fp_lt(t, c);
    if (is_maximize()) return make_fp_lt(c, t);
    return nullptr;
}

const Term_ *FpOptSearch::make_not_worse_than(const Term_ *t) const
{
    if (is_nan_numeral(t)) return mgr->true_term;
    const Term_ *c = objective->cost_term;
    if (is_minimize()) return make_fp_le(c, t);
    if (is_maximize()) return make_fp_le(t, c);
    return nullptr;
}

const Term_ *FpOptSearch::make_not_better_than(const Term_ *t) const
{
    // Only NaN itself fails to beat NaN.
    if (is_nan_numeral(t)) return make_equal(t);
    const Term_ *c = objective->cost_term;
    if (is_minimize()) return make_fp_le(t, c);
    if (is_maximize()) return make_fp_le(c, t);
    return nullptr;
}

const Term_ *FpOptSearch::make_better_than(const IEEEFloat &v) const
{
    return make_better_than(make_fp_number(v, numeral_format));
}

const Term_ *FpOptSearch::make_better_than_optvalue(bool previous) const
{
    // Needs one recorded optimum, or two when the previous one is wanted. The latest may be NaN,
    // which make_better_than turns into a test for not being NaN.
    return make_better_than(optimum_history[optimum_history.size() - (previous ? 2 : 1)]);
}

const Term_ *FpOptSearch::make_better_than_pivot(bool previous) const
{
    // Only the current pivot is stored, so the previous one yields no constraint.
    if (previous) return mgr->true_term;
    return make_better_than(pivot);
}

const IEEEFloat &FpOptSearch::value_of(api_code c) const
{
    return value_by_code(c, optimum_value, lower_bound, upper_bound, error_value);
}

bool FpOptSearch::value_is_minus_inf(api_code c) const
{
    const IEEEFloat &v = value_of(c);
    // An infinite error is a distance and not a cost, so it is left out here.
    return c != error && v == minus_inf;
}

bool FpOptSearch::value_is_plus_inf(api_code c) const { return value_of(c) == plus_inf; }

// NaN is not infinite, so an objective without a numeric value yet is not reported as unbounded.
bool FpOptSearch::value_is_unbounded(api_code c) const { return value_of(c).is_inf(); }

bool FpOptSearch::value_is_strict(api_code c) const
{
    value_of(c);
    return false;
}

int FpOptSearch::value_get_epsilon(api_code c) const
{
    value_of(c);
    return 0;
}

const Term_ *FpOptSearch::value_to_term(api_code c, const Term_ *, const Term_ *) const
{
    // Infinities are ordinary values of the format, so neither a wider numeral nor the caller's
    // infinity and epsilon terms are needed.
    return make_fp_number(value_of(c), numeral_format);
}

std::string FpOptSearch::ieeefloat_to_str(const IEEEFloat &v) const { return print(make_fp_number(v, numeral_format)); }

std::string FpOptSearch::value_to_str(api_code c) { return ieeefloat_to_str(value_of(c)); }

} // namespace opt
} // namespace trux
