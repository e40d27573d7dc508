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

bool WitnessChecker::check(int prop_idx)
{
    const Property &p = model_->properties().at(prop_idx);
    Witness empty;
    const Witness &w = p.witness ? *p.witness : empty;
    return p.status == 1 ? check_safe(prop_idx, w) : check_unsafe(prop_idx, w);
}

bool WitnessChecker::check_safe(int prop_idx, const Witness &clauses)
{
    TermManager *tm = model_->term_manager();
    Configuration config;
    Environment env(&config, tm, false);
    Unroller u(model_);
    const Term_ *inv = witness_clauses_formula(tm, clauses);
    const Term_ *i0 = u.at_time(inv, 0);
    env.push_backtrack_point();
    env.assert_formula(u.at_time(model_->init(), 0));
    env.assert_formula(tm->make_not(i0));
    if (env.check() != 0) return false;
    env.pop_backtrack_point();
    env.push_backtrack_point();
    env.assert_formula(i0);
    env.assert_formula(u.at_time(model_->trans(), 0));
    env.assert_formula(tm->make_not(u.at_time(inv, 1)));
    if (env.check() != 0) return false;
    env.pop_backtrack_point();
    env.assert_formula(i0);
    env.assert_formula(tm->make_not(u.at_time(model_->properties().at(prop_idx).formula, 0)));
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
    env.assert_formula(u.at_time(model_->init(), 0));
    for (int i = 1; i < n; ++i) env.assert_formula(u.at_time(model_->trans(), i - 1));
    env.assert_formula(u.at_time(tm->make_not(model_->properties().at(prop_idx).formula), n - 1));
    for (int i = 0; i < n; ++i) {
        const Term_ *c = tm->true_term;
        for (const TheoryLit &l : trace[i]) c = tm->make_and(c, lit_to_term(tm, l));
        env.assert_formula(u.at_time(c, i));
    }
    return env.check() == 1;
}

} // namespace trux::ic3
