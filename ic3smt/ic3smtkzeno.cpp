// K-zeno steps of the SMT liveness handler. The counted signal is the save
// variable of the k-zeno monitor: the property false and more time than
// the bound passed since the last counted step. The bound is the user's
// bound term b times a rational multiplier B that starts at 1 and may be
// raised (live.kzeno_increment_frequency >= 0): by a fixed amount
// (live.kzeno_increment > 0), or from the last counterexample, replayed
// concretely, when it let more time pass than B * b allows.
//
// Each bound B is installed under a fresh Boolean guard g that keeps its
// value along a path (g <-> g') and, while true, ties the monitor's bound
// copy to B * b in the current and the next state; the bad states are
// conjoined with g. Installing a new bound asserts the old guard false for
// good, which retires the old bound and the old bad states together.
#include "ic3smt/ic3smtlive.h"

#include "ic3smt/optionsmanager.h"
#include "smt/terms/termmanager.h"

#include <vector>

namespace trux::ic3 {

namespace {

// The values a replayed step gives to its variables: v for a literal
// (v = value) or (value = v), true/false for a Boolean variable.
hsh::HashMap<const Term_ *, const Term_ *> step_values(TermManager *tm, const Cube &step)
{
    hsh::HashMap<const Term_ *, const Term_ *> values;
    for (const TheoryLit &l : step) {
        const Term_ *a = l.atom();
        if (tm->is_constant(a->symbol) && a->symbol->get_output_type() == tm->bool_type) {
            values[a] = l.negated() ? tm->false_term : tm->true_term;
        } else if (!l.negated() && a->arity() == 2 && (a->symbol == tm->iff_symbol || tm->is_equality(a->symbol))) {
            const Term_ *x = a->children[0], *y = a->children[1];
            if (tm->is_constant(x->symbol) && !tm->is_number(x->symbol)) values[x] = y;
            else if (tm->is_constant(y->symbol) && !tm->is_number(y->symbol)) values[y] = x;
        }
    }
    return values;
}

// The value of t in a step as a rational; false when it is not a numeral
// once the step's values are put in.
bool value_in(TermManager *tm, const Term_ *t, const Cube &step, QNumber *out)
{
    hsh::HashMap<const Term_ *, const Term_ *> values = step_values(tm, step);
    std::vector<bool> marks;
    const Term_ *v = tm->substitute(t, values, marks, false);
    return v && tm->is_number(v->symbol, out);
}

} // namespace

const Term_ *IC3SmtLiveHandler::increment_kzeno()
{
    TermManager *tm = model_->term_manager();
    const long f = opts_->live.kzeno_increment_frequency;
    const long d = opts_->live.kzeno_increment;
    if (kzeno_first_) {
        kzeno_first_ = false;
        kzeno_mult_ = QNumber(1);
        live_prop = tm->make_not(klive_data_.save_var);
        if (f < 0) return increment_klive();
    } else {
        if (f < 0) return increment_klive();
        if (f > 0) {
            const int c = kzeno_count_++;
            if (c != f) return increment_klive();
        }
        kzeno_count_ = 0;
        if (d > 0) {
            kzeno_mult_ = kzeno_mult_ + QNumber(d);
        } else {
            QNumber x(0), y(0);
            if (!check_time_bound_violation(x, y)) return increment_klive();
            const QNumber least(-d);
            if (x < y * least) {
                kzeno_mult_ = least;
            } else if (y == QNumber(0)) {
                // A bound of value 0 (the bound term 0, or a bound copy with
                // no numeral value) has no quotient: grow the multiplier by
                // one instead of dividing by zero.
                kzeno_mult_ = kzeno_mult_ + QNumber(1);
            } else {
                kzeno_mult_ = (x / y).floor() + QNumber(1);
            }
        }
    }
    // Install the bound constraint of the current multiplier.
    const Term_ *g = model_->new_state_var("sv");
    const Term_ *gn = getnext(g);
    if (kzeno_guard_) host_->add_formula(tm->make_not(kzeno_guard_));
    kzeno_guard_ = g;
    const Term_ *fixed = tm->make_equal(klive_data_.bound_copy, tm->make_times(tm->make_number(kzeno_mult_), klive_data_.bound));
    std::vector<const Term_ *> formulas{
        tm->make_iff(g, gn),
        tm->make_or(tm->make_not(g), tm->make_and(fixed, getnext(fixed))),
    };
    add_to_trans(formulas);
    return increment_klive();
}

bool IC3SmtLiveHandler::check_time_bound_violation(QNumber &x, QNumber &y)
{
    TermManager *tm = model_->term_manager();
    kzeno_cex_.clear();
    if (host_->concrete_counterexample(kzeno_cex_) == -2 || kzeno_cex_.empty()) return false;
    const Cube &last = kzeno_cex_.back();
    // The bound's value: the bound term itself when it is a numeral, else
    // the value of its copy in the last step (B * b there), rescaled by B
    // once the check is made.
    QNumber b(0);
    bool rescale = false;
    if (!tm->is_number(klive_data_.bound->symbol, &b)) {
        rescale = true;
        b = QNumber(0);
        if (klive_data_.bound_copy) {
            for (const TheoryLit &l : last) {
                const Term_ *a = l.atom();
                if (l.negated() || a->arity() != 2 || !tm->is_equality(a->symbol)) continue;
                const Term_ *other = a->children[0] == klive_data_.bound_copy   ? a->children[1]
                                     : a->children[1] == klive_data_.bound_copy ? a->children[0]
                                                                                : nullptr;
                if (!other) continue;
                if (!tm->is_number(other->symbol, &b)) b = QNumber(0);
                break;
            }
        }
    }
    // The reference step: after the latest step, before the last one, in
    // which the mark-set flag is false (the first step when there is none).
    size_t ref = 0;
    for (size_t i = kzeno_cex_.size() - 1; i-- > 0;) {
        QNumber dummy;
        hsh::HashMap<const Term_ *, const Term_ *> values = step_values(tm, kzeno_cex_[i]);
        auto it = klive_data_.time_set ? values.find(klive_data_.time_set) : values.end();
        if (it != values.end() && it->second == tm->false_term) {
            ref = i + 1;
            break;
        }
    }
    const Term_ *T = model_->kzeno_time_var();
    QNumber t0(0), t1(0);
    if (!value_in(tm, T, kzeno_cex_[ref], &t0)) t0 = QNumber(0);
    if (!value_in(tm, T, last, &t1)) t1 = QNumber(0);
    x = t1;
    y = b;
    const bool violated = y < t1 - t0;
    if (violated && rescale) y = y / kzeno_mult_;
    return violated;
}

} // namespace trux::ic3
