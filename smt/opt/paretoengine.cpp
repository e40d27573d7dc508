// Pareto engines by guided improvement: a model, then models that dominate
// it (no objective worse, one better) until none exists; the last one is a
// Pareto point. Points found are kept out of later checks by requiring
// that some objective beats them.
#include "smt/opt/paretoengine.h"

#include "smt/opt/objective.h"
#include "smt/opt/optenvironment.h"
#include "smt/opt/optsearch.h"
#include "smt/preprocessing/modelstore.h"
#include "smt/terms/termmanager.h"

#include <vector>

namespace trux {
namespace opt {

void ParetoEngine::notify_check()
{
    if (env->get_config().optimization.priority != 2) forget();
}

int ParetoEngine::next_point(iterator first, iterator last)
{
    int base = env->num_backtrack_points();
    env->push_backtrack_point();
    for (const Term_ *b : blocked) env->assert_formula(b);
    int r = env->do_check();
    std::vector<const Term_ *> values;
    while (r == 1) {
        values.clear();
        ModelStore *m = env->build_model_store(false);
        for (iterator it = first; it != last; ++it) values.push_back(m->get_value((*it)->get_objective()->cost_term));
        m->unref();
        // Record the point in the searches, each as an optimum found elsewhere.
        size_t i = 0;
        for (iterator it = first; it != last; ++it, ++i) {
            OptSearch *s = *it;
            s->reset();
            s->search_start();
            s->candidate_optimum_store(values[i]);
            s->search_step_sat(false);
            if (s->search_should_continue()) s->search_step_unsat();
        }
        const Term_ *none_worse = mgr->true_term, *one_better = mgr->false_term;
        i = 0;
        for (iterator it = first; it != last; ++it, ++i) {
            none_worse = mgr->make_and(none_worse, (*it)->make_not_worse_than(values[i]));
            one_better = mgr->make_or(one_better, (*it)->make_better_than(values[i]));
        }
        env->push_backtrack_point();
        env->assert_formula(mgr->make_and(none_worse, one_better));
        int q = env->do_check();
        if (q != 1) {
            if (q == -1) r = -1;
            break;
        }
    }
    if (r == 1) {
        const Term_ *one_better = mgr->false_term;
        size_t i = 0;
        for (iterator it = first; it != last; ++it, ++i)
            one_better = mgr->make_or(one_better, (*it)->make_better_than(values[i]));
        blocked.push_back(one_better);
    }
    while (env->num_backtrack_points() > base) env->pop_backtrack_point();
    if (r == 1) env->load_objective_model(*first, false);
    return r;
}

int ParetoEngine::check(iterator first, iterator last)
{
    int mode = env->get_config().optimization.pareto_mode;
    if (mode == 0) return next_point(first, last);
    if (mode != 1) return -1;
    int found = 0, r;
    while ((r = next_point(first, last)) == 1) {
        ++found;
        if (handler) (*handler)(first, last);
    }
    if (r == -1) return -1;
    return found ? 1 : 0;
}

} // namespace opt
} // namespace trux
