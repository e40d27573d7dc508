// Weighted maximum resolution (after Narodytska and Bacchus, AAAI 2014):
// check under the assumption that every soft formula holds; an unsat core
// of them raises the lower bound by its least weight w, takes w from each
// member and adds, for the core b1..bk, the new soft formulas
// b(i+1) or (b1 and ... and bi) of weight w. The first satisfiable check
// meets the lower bound: its model is optimal.
#include "smt/opt/maxresengine.h"

#include "smt/opt/objective.h"
#include "smt/opt/optenvironment.h"
#include "smt/opt/optsearch.h"
#include "smt/opt/pbmanager.h"
#include "smt/opt/pbsum.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <vector>

namespace trux {
namespace opt {

bool MaxResEngine::should_handle(iterator it)
{
    const Objective *o = (*it)->get_objective();
    return env->get_config().optimization.maxsmt_engine == 1 && o->goal_ == Objective::minimize &&
           env->get_pb_manager()->is_tracked_pseudo_boolean(o->term);
}

int MaxResEngine::check(iterator first, iterator last)
{
    if (first + 1 != last) {
        int r = -1;
        for (iterator it = first; it != last; ++it) r = check(it);
        return r;
    }
    OptSearch *s = *first;
    PBSum *sum = env->get_pb_manager()->get_sum(s->get_objective()->term);
    s->search_start();
    if (!sum) return -1;
    int base = env->num_backtrack_points();
    env->push_backtrack_point();
    struct Soft {
        const Term_ *lit;
        QNumber weight;
    };
    std::vector<Soft> softs;
    for (const PBSum::Entry &e : sum->entries()) {
        QNumber w;
        mgr->is_number(e.second->symbol, &w);
        const Term_ *b = mgr->make_constant(mgr->make_unique_symbol(".maxres_b", mgr->bool_type));
        env->assert_formula(mgr->make_iff(b, e.first));
        if (w.sign() < 0) {
            // A negative weight rewards violation: the same as weight -w on
            // the negation, with the constant -w added to the sum.
            const Term_ *nb = mgr->make_constant(mgr->make_unique_symbol(".maxres_b", mgr->bool_type));
            env->assert_formula(mgr->make_iff(nb, mgr->make_not(e.first)));
            softs.push_back({nb, w.neg()});
        } else {
            softs.push_back({b, w});
        }
    }
    int r;
    for (;;) {
        std::vector<Environment::Literal> assumptions;
        for (const Soft &x : softs) {
            if (x.weight.sign() > 0) assumptions.push_back({x.lit, false});
        }
        r = env->check_with_assumptions(assumptions);
        if (r != 0) break;
        std::vector<Environment::Literal> core;
        env->get_unsat_assumptions(core);
        if (core.empty()) break;
        std::vector<size_t> members;
        for (const Environment::Literal &c : core) {
            for (size_t i = 0; i < softs.size(); ++i) {
                if (softs[i].lit == c.term && softs[i].weight.sign() > 0) {
                    members.push_back(i);
                    break;
                }
            }
        }
        if (members.empty()) {
            r = 0;
            break;
        }
        QNumber wmin = softs[members[0]].weight;
        for (size_t i : members) {
            if (softs[i].weight < wmin) wmin = softs[i].weight;
        }
        for (size_t i : members) softs[i].weight -= wmin;
        // d: conjunction of the core's first members so far.
        const Term_ *d = softs[members[0]].lit;
        for (size_t k = 1; k < members.size(); ++k) {
            const Term_ *bk = softs[members[k]].lit;
            const Term_ *e = mgr->make_constant(mgr->make_unique_symbol(".maxres_e", mgr->bool_type));
            env->assert_formula(mgr->make_iff(e, mgr->make_or(bk, d)));
            softs.push_back({e, wmin});
            if (k + 1 < members.size()) {
                const Term_ *nd = mgr->make_constant(mgr->make_unique_symbol(".maxres_d", mgr->bool_type));
                env->assert_formula(mgr->make_iff(nd, mgr->make_and(d, bk)));
                d = nd;
            }
        }
        if (members.size() == 1) {
            // A single soft formula that cannot hold: nothing to relax.
        }
    }
    if (r == 1) {
        s->candidate_optimum_store(env->get_model_value(s->get_objective()->cost_term));
        s->search_step_sat(false);
        if (s->search_should_continue()) s->search_step_unsat();
    } else if (r == 0) {
        s->search_step_unsat();
    }
    while (env->num_backtrack_points() > base) env->pop_backtrack_point();
    return r;
}

} // namespace opt
} // namespace trux
