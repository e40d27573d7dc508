// Lexicographic engines over the box engine.
#include "smt/opt/lexengine.h"

#include "smt/opt/optenvironment.h"
#include "smt/opt/optsearch.h"
#include "smt/terms/termmanager.h"

namespace trux {
namespace opt {

// An attained optimum is fixed by equality; an unbounded or strict one by
// "not worse than" the model's value (the best the model gives), so that
// the later levels stay satisfiable.
void LexEngine::fix_optimum(OptSearch *s)
{
    if (!s->value_is_unbounded(OptSearch::optimum) && !s->value_is_strict(OptSearch::optimum)) {
        env->assert_formula(s->make_equal(s->value_to_term(OptSearch::optimum, nullptr, nullptr)));
    } else {
        env->assert_formula(s->make_not_worse_than(s->value_to_term(OptSearch::optimum, nullptr, nullptr)));
    }
}

int LexEngine::check(iterator first, iterator last)
{
    if (first == last) return -1;
    int base = env->num_backtrack_points();
    int r = 1;
    ModelStore *model = nullptr;
    OptSearch *first_search = *first;
    try {
        for (iterator it = first; it != last; ++it) {
            env->push_backtrack_point();
            r = env->do_box_optimize(it, it + 1);
            if (r != 1) break;
            if ((*it)->get_status() != OptSearch::sat_optimal && (*it)->get_status() != OptSearch::sat_approx) {
                r = -1;
                break;
            }
            fix_optimum(*it);
        }
    } catch (...) {
        while (env->num_backtrack_points() > base) env->pop_backtrack_point();
        throw;
    }
    while (env->num_backtrack_points() > base) env->pop_backtrack_point();
    (void)model;
    if (r == 0) {
        for (iterator it = first; it != last; ++it) {
            if ((*it)->search_should_start()) {
                (*it)->search_start();
                (*it)->search_step_unsat();
            }
        }
    }
    if (r == 1 || first_search->search_was_sat()) {
        // The model of the last level realises every optimum.
        OptSearch *lastsearch = *(last - 1);
        if (r == 1 && lastsearch->search_was_sat()) env->load_objective_model(lastsearch, false);
    }
    return r;
}

int IteLexEngine::check_pareto(iterator first, iterator last) { return check(first, last); }

} // namespace opt
} // namespace trux
