// LA objective search: interval over delta-rationals, step selection with
// pivots growing tenfold while a side is open, acceptance of candidates,
// realisation of strict and infinite values by the model epsilon and the
// number standing for infinity, and the value queries and texts.
#include "smt/opt/laoptsearch.h"

#include "smt/api/environment.h"
#include "smt/preprocessing/modelstore.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/exception.h"

namespace trux {
namespace opt {

using la::DNumber;

// Sets internal only here, not in init, so a reset leaves the flag as it stands.
LaOptSearch::LaOptSearch(Environment *e, Objective *obj) : OptSearch(e, obj)
{
    internal = false;
    init();
}

bool LaOptSearch::is_minimize() const { return objective->goal == Objective::minimize; }

// Serves both as the worst possible value and as the mark for "no value": discarding a candidate
// or failing to find a pivot stores it, and nira_requires_binary_step takes an infinite
// uflira_optimum as nothing to try.
const DNumber &LaOptSearch::worst_inf() const { return is_minimize() ? DNumber::plus_inf : DNumber::minus_inf; }

bool LaOptSearch::is_int_objective() const { return objective->term->symbol->get_output_type() == mgr->int_type; }

void LaOptSearch::init()
{
    const Configuration::Optimization::Dpll &d = config->optimization.dpll;
    ratio = d.pivot_ratio;
    threshold = DNumber(d.abs_threshold, 0);
    threshold_enabled = threshold > DNumber::zero;
    linear_gain = binary_gain = pivot_gain = DNumber::zero;
    last_conflicts = 0;
    // The conflict counts are divisors in adaptive_heuristic_requires_linear_step, so they start
    // at one rather than zero.
    binary_conflicts = linear_conflicts = 1;
    la_objective = dynamic_cast<const LaObjective *>(objective);
    lower_bound = DNumber::minus_inf;
    upper_bound = DNumber::plus_inf;
    optimum_value = pivot = candidate_value = uflira_optimum = worst_inf();
    // compute_pivot weighs the upper bound with ratio. Mirroring it when maximising makes the
    // configured ratio a distance from the better end in both directions: 0.3 on [0, 10] gives
    // pivot 3 when minimising and 7 when maximising.
    if (!is_minimize()) ratio = QNumber(1) - ratio;
    infinity_value = QNumber(1);
    // Both substitutes are powers of ten taken from the configuration: an exponent of 3 gives 1000
    // for infinity_value, and the same exponent below gives 1/1000 for epsilon_value.
    for (int i = 0; i < config->theory.la.opt_inf_exponent; ++i) infinity_value *= 10;
    QNumber e(1);
    for (int i = 0; i < config->theory.la.opt_eps_exponent; ++i) e *= 10;
    epsilon_value = QNumber(1) / e;
    optimum_history.clear();
    update_error();
}

void LaOptSearch::reset()
{
    OptSearch::reset();
    init();
}

bool LaOptSearch::theory_solver_enabled() const
{
    const Configuration::Theory::La &la = config->theory.la;
    return la.enabled && la.laz_enabled && (internal || config->theory.na.enabled);
}

// With a partial result, a step limit of zero means no limit. Once a nonzero limit is used up, the
// search goes on only while the stored model does not realise optimum_value, so it does not stop
// on an infinite or strict optimum that lacks a matching model.
bool LaOptSearch::search_should_continue() const
{
    if (!started) return false;
    if (status == unknown) return true;
    if (status != sat_partial) return false;
    if (sat_step_limit == 0 || stats.get_sat_search_steps() - sat_step_base < sat_step_limit) return true;
    return !check_model_is_good_for(optimum_value);
}

void LaOptSearch::search_start()
{
    do_search_start();
    last_conflicts = conflicts();
    if (verbose) log_search_start();
}

void LaOptSearch::search_step_start(search_step kind)
{
    do_search_step_start(kind);
    if (verbose) {
        log_search_step_start();
        if (kind == binary) log_search_step_learn_pivot(search_get_binary_step_term(false));
    }
}

// The order matters because two of these calls write pivot. A pending theory optimum wins and sets
// the pivot itself; compute_pivot would overwrite it, so it runs only when neither earlier case
// applies. If it finds no usable pivot, the step falls back to linear.
OptSearch::search_step LaOptSearch::search_propose_next_step()
{
    bool want_linear = linear_step_wanted();
    if (nira_requires_binary_step()) return binary;
    if (want_linear) return linear;
    return compute_pivot() ? binary : linear;
}

// Compares the gain per conflict of the two step kinds, after two satisfiable linear steps and one
// satisfiable binary step have supplied data. A tie goes to linear.
bool LaOptSearch::adaptive_heuristic_requires_linear_step() const
{
    if (stats.get_sat_lin_search_steps() < 2) return true;
    if (!stats.has_sat_binary_step()) return false;
    QNumber a = linear_gain.value_part() / QNumber(static_cast<long>(linear_conflicts));
    QNumber b = binary_gain.value_part() / QNumber(static_cast<long>(binary_conflicts));
    // Refuted pivots count at half weight, and only for integer objectives. With 30 gained over 10
    // linear conflicts the linear rate is 3; with binary gain 8 and pivot gain 12 over 4 conflicts
    // the binary rate is 2 + 1.5 = 3.5, so a binary step is chosen.
    if (is_int_objective()) b += pivot_gain.value_part() / QNumber(static_cast<long>(binary_conflicts)) / QNumber(2);
    return b <= a;
}

// Returns true only with a pivot strictly inside the interval; otherwise pivot becomes worst_inf
// and the caller takes a linear step. A finite strict optimum gets no pivot at all.
bool LaOptSearch::compute_pivot()
{
    if (!optimum_value.is_infinite() && !optimum_value.delta_part().is_zero()) {
        pivot = worst_inf();
        return false;
    }
    bool lb = is_lower_bounded(), ub = is_upper_bounded();
    QNumber p;
    if (lb && ub) {
        const QNumber &l = lower_bound.value_part(), &u = upper_bound.value_part();
        p = (QNumber(1) - ratio) * l + ratio * u;
        // Rounds towards the worse side, which keeps the question the same for integers but gives
        // a tighter bound on refutation: minimising, c < 2.5 and c < 3 admit the same integers,
        // and refuting the latter lifts the lower bound to 3. On [2, 3] a pivot of 2.25 becomes 3,
        // which the interior test below rejects.
        if (!p.is_integer() && is_int_objective()) p = is_minimize() ? p.floor() + QNumber(1) : p.floor();
    } else if (lower_bound < DNumber::zero && upper_bound > DNumber::zero) {
        // At least one side is open and zero lies strictly inside, so the sign of the objective is
        // settled first.
        p = QNumber(0);
    } else if (lb) {
        // Only the upper side is open and the lower bound is not negative. Successive refutations
        // when minimising move 5 to 50 to 500; a zero bound would stay at zero, hence the start at
        // 1.
        p = lower_bound.value_part() * QNumber(10);
        if (p.is_zero()) p = QNumber(1);
    } else {
        // The mirrored case: the lower side is open and the upper bound is at most zero, so -5
        // leads to -50 and 0 to -1.
        p = upper_bound.value_part() * QNumber(10);
        if (p.is_zero()) p = QNumber(-1);
    }
    DNumber dp(p, 0);
    if (lower_bound < dp && dp < upper_bound) {
        pivot = dp;
        return true;
    }
    pivot = worst_inf();
    return false;
}

void LaOptSearch::update_error()
{
    // Equality is tested before boundedness because both bounds may be the same infinity, as after
    // an unbounded optimum is accepted and closed. The error is then zero, not infinite.
    if (lower_bound == upper_bound) {
        error_value = DNumber::zero;
    } else if (is_bounded()) {
        error_value = upper_bound - lower_bound;
    } else {
        error_value = DNumber::plus_inf;
    }
}

bool LaOptSearch::has_reached_goal() const
{
    // The history test is needed because search_step_unsat also makes the bounds equal when no
    // solution was ever accepted. The threshold test has the same guard, since the error is zero
    // in that case too.
    if (has_solution() && upper_bound <= lower_bound) return true;
    return abs_threshold_condition();
}

bool LaOptSearch::abs_threshold_condition() const
{
    return threshold_enabled && has_solution() && error_value <= threshold;
}

void LaOptSearch::shift_linear_lits()
{
    linear_lits[1] = linear_lits[0];
    linear_lits[0].valid = false;
}

// Takes the stored candidate through one of two paths. The first supplies a realising model for an
// optimum already recorded as not good; the second accepts a strictly better value or rejects the
// candidate with false. Accepting returns the refresh argument, not a success flag.
bool LaOptSearch::search_step_sat(bool refresh)
{
    bool min = is_minimize();
    // The last optimum still lacks a realising model and the new candidate does not improve on it.
    // For example, the optimum is minus infinity and the model gives -1200: the optimum stays, and
    // only the model is replaced.
    if (search_was_sat() && !optimum_history.empty() && !optimum_history.back().second &&
        (min ? candidate_value >= optimum_value : candidate_value <= optimum_value)) {
        candidate_optimum_discard();
        store_model(refresh);
        if (!check_model_is_good_for(optimum_value)) return refresh;
        // Repeats the same value with the flag now true, so make_better_than_optvalue switches
        // from the epsilon or infinity target to the exact value. If the model is still not good,
        // the return above leaves history and bounds alone.
        optimum_history.emplace_back(optimum_value, true);
        if (min) {
            upper_bound = optimum_value;
            if (verbose) log_update_upper_bound();
        } else {
            lower_bound = optimum_value;
            if (verbose) log_update_lower_bound();
        }
        update_error();
        do_check_termination();
        shift_linear_lits();
        return refresh;
    }
    // A unit gain stands in when either end is infinite and no difference can be formed.
    DNumber gain(1, 0);
    if (min) {
        // The accepted range is half open: the lower bound itself may be reached, but the upper
        // bound must be beaten. Maximising mirrors this.
        if (candidate_value >= upper_bound || candidate_value < lower_bound) {
            candidate_optimum_discard();
            return false;
        }
        if (!upper_bound.is_infinite() && !candidate_value.is_infinite()) gain = upper_bound - candidate_value;
    } else {
        if (candidate_value > upper_bound || candidate_value <= lower_bound) {
            candidate_optimum_discard();
            return false;
        }
        if (!lower_bound.is_infinite() && !candidate_value.is_infinite()) gain = candidate_value - lower_bound;
    }
    do_search_step_sat();
    uint64_t n = conflicts();
    if (step == linear) {
        // The first solution has no earlier one to improve on, so its conflicts and gain are left
        // out of the linear rate.
        if (stats.get_sat_search_steps() > 1) {
            linear_conflicts += n - last_conflicts;
            linear_gain += gain;
        }
    } else if (step == binary) {
        binary_conflicts += n - last_conflicts;
        binary_gain += gain;
    }
    last_conflicts = n;
    // The model must be stored before check_model_is_good_for reads it, and optimum_value must be
    // copied before the discard below resets candidate_value.
    store_model(refresh);
    optimum_value = candidate_value;
    bool good = check_model_is_good_for(optimum_value);
    optimum_history.emplace_back(optimum_value, good);
    candidate_optimum_discard();
    if (verbose) log_search_step_sat();
    // The bound moves only when a model realises the optimum. Otherwise the interval stays as it
    // was, and a later call closes it through the first path above.
    if (good) {
        if (min) {
            upper_bound = optimum_value;
            if (verbose) log_update_upper_bound();
        } else {
            lower_bound = optimum_value;
            if (verbose) log_update_lower_bound();
        }
        update_error();
        do_check_termination();
    }
    return refresh;
}

// Nothing better than the pivot exists, so the pivot becomes the bound on the better side. The
// conflicts are charged to binary steps even though no solution was found.
void LaOptSearch::search_step_unsat_pivot()
{
    do_search_step_unsat_pivot();
    uint64_t n = conflicts();
    binary_conflicts += n - last_conflicts;
    last_conflicts = n;
    if (is_minimize()) {
        // Measured before the bound is overwritten. Moving off an infinite bound adds no gain.
        if (!lower_bound.is_infinite()) pivot_gain += pivot - lower_bound;
        lower_bound = pivot;
        if (verbose) log_update_lower_bound();
    } else {
        if (!upper_bound.is_infinite()) pivot_gain += upper_bound - pivot;
        upper_bound = pivot;
        if (verbose) log_update_upper_bound();
    }
    update_error();
    do_check_termination();
}

// Nothing beats the current bound, so the interval collapses onto it. Without any accepted
// solution both ends may meet at worst_inf.
void LaOptSearch::search_step_unsat()
{
    do_search_step_unsat();
    if (is_minimize()) {
        lower_bound = upper_bound;
    } else {
        upper_bound = lower_bound;
    }
    update_error();
    if (verbose) log_search_step_unsat();
}

void LaOptSearch::candidate_optimum_discard()
{
    OptSearch::candidate_optimum_discard();
    candidate_value = worst_inf();
}

void LaOptSearch::candidate_optimum_store(const Term_ *t, ValueSource s)
{
    if (!t) return;
    QNumber q(0);
    mgr->is_number(t->symbol, &q);
    candidate_optimum_store(DNumber(q, 0), s);
}

void LaOptSearch::candidate_optimum_store(const DNumber &v, ValueSource s)
{
    OptSearch::candidate_optimum_store();
    switch (s) {
    case from_model:
        candidate_value = v;
        // A value read from a model withdraws the theory's optimum, so nira_requires_binary_step
        // has nothing to propose.
        uflira_optimum = worst_inf();
        break;
    case from_theory_keep_unbounded:
        // An infinite candidate is not replaced by a finite one, and uflira_optimum is left
        // untouched as well.
        if (candidate_value.is_infinite()) break;
        candidate_value = v;
        if (!internal) uflira_optimum_store();
        break;
    case from_theory:
        candidate_value = v;
        if (!internal) uflira_optimum_store();
        break;
    case candidate_only:
        candidate_value = v;
        break;
    }
}

// Tries the arithmetic solver's optimum as the next pivot, unless it is infinite, already excluded
// by the bound, or equal to the accepted optimum. On true, pivot has been set as a side effect.
bool LaOptSearch::nira_requires_binary_step()
{
    if (uflira_optimum.is_infinite()) return false;
    bool min = is_minimize();
    if (min && !lower_bound.is_infinite() && lower_bound >= uflira_optimum) return false;
    if (!min && !upper_bound.is_infinite() && uflira_optimum >= upper_bound) return false;
    if (uflira_optimum == optimum_value) return false;
    int k = uflira_optimum.delta_part().sign();
    if (min) {
        // The bound already sits at the same number, so a strict pivot would advance it by delta
        // alone. With lower bound 3, upper bound 10, theory optimum 3 + delta and epsilon 1/1000,
        // the pivot becomes 3.001.
        if (k > 0 && !lower_bound.is_infinite() && lower_bound.value_part() == uflira_optimum.value_part()) {
            pivot = lower_bound + get_scaled_model_eps(lower_bound, upper_bound);
        } else {
            pivot = uflira_optimum;
        }
    } else {
        if (k < 0 && !upper_bound.is_infinite() && upper_bound.value_part() == uflira_optimum.value_part()) {
            pivot = upper_bound - get_scaled_model_eps(lower_bound, upper_bound);
        } else {
            pivot = uflira_optimum;
        }
    }
    return true;
}

DNumber LaOptSearch::get_scaled_model_eps(DNumber a, DNumber b) const
{
    QNumber e = epsilon_value;
    // On an interval shorter than one, epsilon shrinks with the width so that the shifted value
    // stays inside: for [2, 2.5] and epsilon 1/1000 the result is 0.0005. With an infinite end the
    // full epsilon is used.
    if (!a.is_infinite() && !b.is_infinite()) {
        QNumber d = b.value_part() - a.value_part();
        if (d < QNumber(1)) e = d * epsilon_value;
    }
    return DNumber(e, 0);
}

QNumber LaOptSearch::model_number(const Term_ *t) const
{
    QNumber q(0);
    if (t) mgr->is_number(t->symbol, &q);
    return q;
}

bool LaOptSearch::check_model_is_good_for(const DNumber &v) const
{
    bool min = is_minimize();
    // A finite value without a strict part on the worse side needs no tolerance, so the stored
    // model is not consulted.
    if (min && v != DNumber::minus_inf && v.delta_part().sign() <= 0) return true;
    if (!min && v != DNumber::plus_inf && v.delta_part().sign() >= 0) return true;
    // Asked only once a model is stored (sat_partial or later).
    QNumber x = model_number(last_model->get_value(objective->term));
    if (min) {
        if (v == DNumber::minus_inf) return x <= infinity_value.neg();
        // For v = 3 + delta, upper bound 10 and epsilon 1/1000, a model value of 3.0005 is good
        // and 3.2 is not.
        return x <= v.value_part() + get_scaled_model_eps(v, upper_bound).value_part();
    }
    if (v == DNumber::plus_inf) return x >= infinity_value;
    return x >= v.value_part() - get_scaled_model_eps(lower_bound, v).value_part();
}

// ---------------------------------------------------------------- atoms

const Term_ *LaOptSearch::make_realising_atom(const DNumber &v) const
{
    // Uses the same targets that check_model_is_good_for compares against; the two must change
    // together, or a model meeting this atom could still be judged not good.
    QNumber target;
    if (is_minimize()) {
        target = v.is_infinite() ? infinity_value.neg() : v.value_part() + get_scaled_model_eps(v, upper_bound).value_part();
    } else {
        target = v.is_infinite() ? infinity_value : v.value_part() - get_scaled_model_eps(lower_bound, v).value_part();
    }
    return make_not_worse_than(mgr->make_number(target));
}

const Term_ *LaOptSearch::make_better_than(const Term_ *t) const
{
    const Term_ *c = objective->cost_term;
    // Strict comparisons are written as negated non-strict ones: c < t is "not t <= c".
    return is_minimize() ? mgr->make_not(mgr->make_leq(t, c)) : mgr->make_not(mgr->make_leq(c, t));
}

const Term_ *LaOptSearch::make_worse_than(const Term_ *t) const
{
    const Term_ *c = objective->cost_term;
    return is_minimize() ? mgr->make_not(mgr->make_leq(c, t)) : mgr->make_not(mgr->make_leq(t, c));
}

const Term_ *LaOptSearch::make_not_worse_than(const Term_ *t) const
{
    const Term_ *c = objective->cost_term;
    return is_minimize() ? mgr->make_leq(c, t) : mgr->make_leq(t, c);
}

const Term_ *LaOptSearch::make_not_better_than(const Term_ *t) const
{
    const Term_ *c = objective->cost_term;
    return is_minimize() ? mgr->make_leq(t, c) : mgr->make_leq(c, t);
}

const Term_ *LaOptSearch::make_equal(const Term_ *t) const { return mgr->make_equal(t, objective->cost_term); }

const Term_ *LaOptSearch::make_better_than(const DNumber &v) const
{
    const Term_ *c = objective->cost_term;
    const Term_ *n = mgr->make_number(v.value_part());
    int k = v.delta_part().sign();
    // Beating 3 + delta when minimising allows 3 itself, so the atom is c <= 3; beating plain 3
    // gives c < 3. Maximising does the same for 3 - delta.
    if (is_minimize()) return k > 0 ? mgr->make_leq(c, n) : mgr->make_not(mgr->make_leq(n, c));
    return k < 0 ? mgr->make_leq(n, c) : mgr->make_not(mgr->make_leq(c, n));
}

const Term_ *LaOptSearch::make_better_than_optvalue(bool previous) const
{
    // Needs one history entry, or two when previous is set; the index would wrap around otherwise.
    const std::pair<DNumber, bool> &e = optimum_history[optimum_history.size() - (previous ? 2 : 1)];
    if (e.second) return make_better_than(e.first);
    if (is_minimize()) {
        // The optimum has no realising model yet, so the atom does not ask for a better value but
        // for a model close enough to it: for 3 + delta and epsilon 1/1000, c < 3.001.
        if (!e.first.is_infinite()) return make_better_than(e.first + get_scaled_model_eps(e.first, upper_bound));
        // The positive delta turns the strict comparison into c <= -infinity_value, the very limit
        // check_model_is_good_for accepts.
        return make_better_than(DNumber(infinity_value.neg(), 1));
    }
    if (!e.first.is_infinite()) return make_better_than(e.first - get_scaled_model_eps(lower_bound, e.first));
    return make_better_than(DNumber(infinity_value, -1));
}

const Term_ *LaOptSearch::make_better_than_pivot(bool previous) const
{
    if (!previous) return make_better_than(pivot);
    const QNumber &q = pivot.value_part();
    if (q.is_integer()) return mgr->true_term;
    // A weaker integer form of the pivot atom: pivot 2.5 gives c < 3 when minimising and c > 2
    // when maximising. An integer pivot has no such form and yields true.
    return make_better_than(DNumber(is_minimize() ? q.floor() + QNumber(1) : q.floor(), 0));
}

// ---------------------------------------------------------------- values

const DNumber &LaOptSearch::value_of(api_code c) const
{
    return value_by_code(c, optimum_value, lower_bound, upper_bound, error_value);
}

bool LaOptSearch::value_is_unbounded(api_code c) const { return value_of(c).is_infinite(); }

bool LaOptSearch::value_is_minus_inf(api_code c) const
{
    const DNumber &v = value_of(c);
    return c != error && v == DNumber::minus_inf;
}

bool LaOptSearch::value_is_plus_inf(api_code c) const { return value_of(c) == DNumber::plus_inf; }

int LaOptSearch::value_get_epsilon(api_code c) const
{
    const DNumber &v = value_of(c);
    // Infinite values report no epsilon, so value_is_strict is false for them.
    if (v.is_infinite()) return 0;
    return v.delta_part().sign();
}

std::string LaOptSearch::number_to_str(const DNumber &v) const
{
    if (v == DNumber::plus_inf) return "oo";
    if (v == DNumber::minus_inf) return "(- oo)";
    std::string r = print(mgr->make_number(v.value_part()));
    int k = v.delta_part().sign();
    if (k == 0) return r;
    return "(+ " + r + " " + (k > 0 ? "epsilon" : "(- epsilon)") + ")";
}

std::string LaOptSearch::value_to_str(api_code c) { return number_to_str(value_of(c)); }

const Term_ *LaOptSearch::value_to_term(api_code c, const Term_ *inf, const Term_ *eps) const
{
    const DNumber &v = value_of(c);
    // Without a model, or for any value but the optimum, the term is built from the stored number
    // alone. A null inf or eps is replaced by the configured number.
    if (!last_model || c != optimum) {
        if (value_is_unbounded(c)) {
            bool minus = value_is_minus_inf(c);
            if (!inf) return mgr->make_number(minus ? infinity_value.neg() : infinity_value);
            return minus ? mgr->make_times(inf, mgr->make_number(-1)) : inf;
        }
        const QNumber &x = v.value_part();
        if (value_is_strict(c)) {
            int s = value_get_epsilon(c);
            if (eps) return mgr->make_plus(mgr->make_number(x), s > 0 ? eps : mgr->make_times(eps, mgr->make_number(-1)));
            QNumber e = get_scaled_model_eps(lower_bound, upper_bound).value_part();
            return mgr->make_number(s > 0 ? x + e : x - e);
        }
        return mgr->make_number(x);
    }
    const Term_ *t = last_model->get_value(objective->cost_term);
    QNumber m = model_number(t);
    QNumber n;
    if (value_is_unbounded(optimum)) {
        if (!inf) return t;
        if (mgr->is_number(inf->symbol, &n)) {
            if (n.sign() < 0) throw Exception("inf cannot be a negative value", true);
            // With a numeric inf, whichever lies further out is returned. Minimising with inf
            // 1000, a model at -1200 gives its own value, while one at -900 gives -1000.
            if (!value_is_minus_inf(optimum)) return m >= n ? t : inf;
            return n.neg() < m ? mgr->make_number(n.neg()) : t;
        }
        return value_is_minus_inf(optimum) ? mgr->make_times(inf, mgr->make_number(-1)) : inf;
    }
    if (!value_is_strict(optimum)) return t;
    int s = value_get_epsilon(optimum);
    const QNumber &r = optimum_value.value_part();
    if (!eps) return t;
    if (mgr->is_number(eps->symbol, &n)) {
        if (n.sign() < 0) throw Exception("eps cannot be a negative value", true);
        QNumber y = s > 0 ? r + n : r - n;
        // Picks the value nearer the unattained optimum. For 3 + delta and a model at 3.0005, eps
        // 0.1 returns the model value and eps 0.0001 returns 3.0001.
        if (s > 0) return y < m ? mgr->make_number(y) : t;
        return m < y ? mgr->make_number(y) : t;
    }
    return mgr->make_plus(mgr->make_number(r), s > 0 ? eps : mgr->make_times(eps, mgr->make_number(-1)));
}

} // namespace opt
} // namespace trux
