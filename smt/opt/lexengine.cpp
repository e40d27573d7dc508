// Lexicographic engines: one objective at a time over the box engine
// (IteLexEngine), or lexicographically better models through a label
// chain (UniLexEngine).
#include "smt/opt/lexengine.h"

#include "smt/opt/objective.h"
#include "smt/opt/optenvironment.h"
#include "smt/opt/optsearch.h"
#include "smt/preprocessing/modelstore.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/terminationtest.h"

#include <string>
#include <vector>

namespace trux {
namespace opt {

void LexEngine::save_model(ModelStore *m)
{
    reset_model();
    saved_model = m;
    if (saved_model) saved_model->ref();
}

void LexEngine::restore_model() { env->set_model_store(saved_model); }

void LexEngine::reset_model()
{
    if (saved_model) {
        saved_model->unref();
        saved_model = nullptr;
    }
}

template <class F>
int LexEngine::framed(F search)
{
    int base = env->num_backtrack_points();
    if (!env->get_config().debug.solver_enabled) return -1;
    reset_model();
    int r;
    try {
        env->push_backtrack_point();
        r = search();
        env->pop_backtrack_point();
    } catch (...) {
        while (env->num_backtrack_points() > base) env->pop_backtrack_point();
        if (saved_model) restore_model();
        throw;
    }
    if (saved_model) {
        restore_model();
    } else {
        env->reset_model();
    }
    return r;
}

int IteLexEngine::do_check(iterator first, iterator last, bool pareto)
{
    return framed([&]() { return do_lex_search(first, last, pareto); });
}

const Term_ *IteLexEngine::get_search_cut(OptSearch *s, bool only_not_worse)
{
    ModelStore *m = env->build_model_store(false);
    const Term_ *v = m->get_value(s->get_objective()->cost_term);
    m->unref();
    if (only_not_worse) return s->make_not_worse_than(v);
    const Term_ *nb = s->make_not_better_than(v);
    const Term_ *nw = s->make_not_worse_than(v);
    return mgr->make_and(nw, nb);
}

int IteLexEngine::do_lex_search(iterator first, iterator last, bool pareto)
{
    int r = env->do_check();
    if (first == last) return r;
    if (r == 0) {
        for (iterator it = first; it != last; ++it) {
            (*it)->search_start();
            (*it)->search_step_unsat();
        }
        return 0;
    }
    for (iterator cur = first; cur != last; ++cur) {
        int rc = env->do_box_optimize(cur, cur + 1);
        if (rc == -1) return -1;
        if (rc == 0) {
            for (iterator it = cur + 1; it != last; ++it) {
                (*it)->search_start();
                (*it)->search_step_unsat();
            }
            return 0;
        }
        save_model((*cur)->get_model());
        restore_model();
        if (!pareto && (*cur)->value_is_unbounded(OptSearch::optimum)) return rc;
        const Term_ *cut = get_search_cut(*cur, false);
        if (cur + 1 != last) {
            const Term_ *hint = get_search_cut(*(cur + 1), true);
            env->assert_formula(cut);
            if (hint) env->assert_formula(hint);
        } else {
            env->assert_formula(cut);
            return rc;
        }
    }
    return r;
}

int UniLexEngine::do_check(iterator first, iterator last)
{
    return framed([&]() { return do_lex_search(first, last); });
}

int UniLexEngine::do_lex_search(iterator first, iterator last)
{
    size_t n = static_cast<size_t>(last - first);
    if (n == 0) env->assert_formula(mgr->false_term);
    int a;
    bool found = false;
    while ((a = env->do_check()) == 1) {
        found = true;
        ModelStore *m = env->build_model_store(false);
        save_model(m);
        // Fresh labels for each model: a chain shared by all models would
        // keep an old model's "not worse" constraints alive under a label
        // that a later, lexicographically better model needs true, and cut
        // off the optimum. Each model's chain only demands a model
        // lexicographically better than it, which every later model is.
        std::vector<const Term_ *> label;
        for (size_t i = 0; i < n; ++i)
            label.push_back(
                mgr->make_constant(mgr->make_unique_symbol(".unilex_" + std::to_string(i), mgr->bool_type)));
        label.push_back(mgr->false_term);
        if (n > 0) env->assert_formula(label[0]);
        for (size_t i = 0; i < n; ++i) {
            OptSearch *s = *(first + static_cast<long>(i));
            const Term_ *v = m->get_value(s->get_objective()->cost_term);
            const Term_ *nw = s->make_not_worse_than(v);
            const Term_ *b = s->make_better_than(v);
            env->assert_formula(
                mgr->make_or(mgr->make_not(label[i]), mgr->make_and(nw, mgr->make_or(b, label[i + 1]))));
        }
        m->unref();
    }
    if (!found) return a;
    restore_model();
    ModelStore *m = env->build_model_store(false);
    for (iterator it = first; it != last; ++it) {
        OptSearch *s = *it;
        s->search_start();
        s->candidate_optimum_store(m->get_value(s->get_objective()->cost_term));
        s->search_step_sat(false);
        if (s->search_should_continue()) s->search_step_unsat();
    }
    m->unref();
    return 1;
}

} // namespace opt
} // namespace trux
