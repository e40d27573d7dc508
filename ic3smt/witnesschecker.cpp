// Witness checker: initiation, consecution and safety of an invariant, and
// satisfiability of a counterexample path, each with a fresh solver.
#include "ic3smt/witnesschecker.h"

#include "ic3smt/modelmanager.h"
#include "ic3smt/unroller.h"
#include "smt/api/environment.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

namespace trux::ic3 {

const Term_ *witness_clauses_formula(TermManager *tm, const Witness &clauses)
{
    const Term_ *inv = tm->true_term;
    for (const Cube &c : clauses) {
        const Term_ *cl = tm->false_term;
        for (const TheoryLit &l : c) cl = tm->make_or(cl, lit_to_term(tm, l));
        inv = tm->make_and(inv, cl);
    }
    return inv;
}

namespace {
void max_numeral(TermManager *tm, const Term_ *t, QNumber &out)
{
    QNumber v;
    if (tm->is_number(t->symbol, &v)) {
        if (v > out) out = v;
        return;
    }
    for (uint64_t i = 0; i < t->arity(); ++i) max_numeral(tm, t->children[i], out);
}

bool mentions(const Term_ *t, const Term_ *v)
{
    if (t == v) return true;
    for (uint64_t i = 0; i < t->arity(); ++i) {
        if (mentions(t->children[i], v)) return true;
    }
    return false;
}
} // namespace

bool WitnessChecker::check(int prop_idx)
{
    const Property &p = model_->properties().at(prop_idx);
    Witness empty;
    const Witness &w = p.witness ? *p.witness : empty;
    if (p.status == 1) return check_safe(prop_idx, w);
    if (p.kind == Property::LIVENESS) return check_lasso(prop_idx, w, p.loopback);
    return check_unsafe(prop_idx, w);
}

// A lasso s_0 .. s_n looping back to s_L: a path of the model whose last
// state repeats the loop state on every variable of the caller's model
// (the time of a k-zeno model and diverging variables may move on), with
// the property false at some step of the loop.
bool WitnessChecker::check_lasso(int prop_idx, const Witness &trace, int loopback)
{
    int n = static_cast<int>(trace.size());
    if (loopback < 0 || loopback >= n - 1) return false;
    TermManager *tm = model_->term_manager();
    Configuration config;
    Environment env(&config, tm, false);
    Unroller u(model_);
    env.assert_formula(u.at_time(model_->init(), 0));
    for (int i = 1; i < n; ++i) env.assert_formula(u.at_time(model_->trans(), i - 1));
    for (int i = 0; i < n; ++i) {
        const Term_ *c = tm->true_term;
        for (const TheoryLit &l : trace[i]) c = tm->make_and(c, lit_to_term(tm, l));
        env.assert_formula(u.at_time(c, i));
    }
    for (const Term_ *v : model_->statevars()) {
        if (model_->is_internal(v) || v == model_->kzeno_time_var() || model_->diverging_var_predicates().count(v)) {
            continue;
        }
        env.assert_formula(model_->make_eq(u.at_time(v, loopback), u.at_time(v, n - 1)));
    }
    const Term_ *bad = tm->false_term;
    const Term_ *np = tm->make_not(model_->properties().at(prop_idx).formula);
    for (int i = loopback; i < n; ++i) bad = tm->make_or(bad, u.at_time(np, i));
    env.assert_formula(bad);
    return env.check() == 1;
}

bool WitnessChecker::check_safe(int prop_idx, const Witness &clauses)
{
    TermManager *tm = model_->term_manager();
    Configuration config;
    Environment env(&config, tm, false);
    Unroller u(model_);
    const Term_ *inv = witness_clauses_formula(tm, clauses);
    const Term_ *i0 = u.at_time(inv, 0);
    const Property &p = model_->properties().at(prop_idx);
    // An invariant property's witness is over the model before its
    // simple-property and initial-reset rewrites.
    bool inv_prop = p.kind != Property::LIVENESS;
    const Term_ *init = inv_prop ? model_->checked_init() : model_->init();
    const Term_ *trans = inv_prop ? model_->checked_trans() : model_->trans();
    env.push_backtrack_point();
    env.assert_formula(u.at_time(init, 0));
    env.assert_formula(tm->make_not(i0));
    if (env.check() != 0) return false;
    env.pop_backtrack_point();
    env.push_backtrack_point();
    env.assert_formula(i0);
    env.assert_formula(u.at_time(trans, 0));
    env.assert_formula(tm->make_not(u.at_time(inv, 1)));
    if (env.check() != 0) return false;
    env.pop_backtrack_point();
    env.assert_formula(i0);
    if (inv_prop) {
        env.assert_formula(tm->make_not(u.at_time(model_->checked_property(prop_idx), 0)));
        return env.check() == 0;
    }
    // A liveness proof by k-liveness: the invariant bounds the counter of
    // the steps where the property is false, so no path has infinitely
    // many of them. The bound is the largest numeral of the invariant.
    // Without a counter (liveness to safety) the invariant speaks of the
    // encoding's variables, which the model holds: it is checked for
    // initiation and consecution only.
    // A proof by absorbing monitors leaves the counter, when the model has
    // one, unbounded: only an invariant that speaks of the counter is a
    // proof by the counter.
    ModelManager::KLiveData d = model_->get_klive_data(prop_idx);
    if (!d.initialized || !d.counter) return true;
    QNumber bound(0);
    bool counted = false;
    for (const Cube &c : clauses) {
        for (const TheoryLit &l : c) {
            max_numeral(tm, l.atom(), bound);
            counted = counted || mentions(l.atom(), d.counter);
        }
    }
    if (!counted) return true;
    env.assert_formula(tm->make_not(u.at_time(tm->make_leq(d.counter, tm->make_number(bound)), 0)));
    return env.check() == 0;
}

bool WitnessChecker::check_unsafe(int prop_idx, const Witness &trace)
{
    if (trace.empty()) return false;
    TermManager *tm = model_->term_manager();
    Configuration config;
    Environment env(&config, tm, false);
    Unroller u(model_);
    int n = static_cast<int>(trace.size());
    env.assert_formula(u.at_time(model_->checked_init(), 0));
    for (int i = 1; i < n; ++i) env.assert_formula(u.at_time(model_->checked_trans(), i - 1));
    env.assert_formula(u.at_time(tm->make_not(model_->checked_property(prop_idx)), n - 1));
    for (int i = 0; i < n; ++i) {
        const Term_ *c = tm->true_term;
        for (const TheoryLit &l : trace[i]) c = tm->make_and(c, lit_to_term(tm, l));
        env.assert_formula(u.at_time(c, i));
    }
    return env.check() == 1;
}

} // namespace trux::ic3
