// Lexicographic engines: one objective at a time over the box engine
// (IteLexEngine), or lexicographically better models through a label
// chain (UniLexEngine).
#include "smt/opt/lexengine.h"

#include "smt/opt/lalocalopt.h"
#include "smt/opt/laoptsearch.h"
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

void IteLexEngine::save_model(OptSearch *s)
{
    reset_model();
    saved_model = s->get_model();
    if (saved_model) saved_model->ref();
}

void IteLexEngine::restore_model() { env->set_model_store(saved_model); }

void IteLexEngine::reset_model()
{
    if (saved_model) {
        saved_model->unref();
        saved_model = nullptr;
    }
}

void UniLexEngine::save_model()
{
    reset_model();
    saved_model = env->get_model_store();
    if (saved_model) saved_model->ref();
}

void UniLexEngine::restore_model() { env->set_model_store(saved_model); }

void UniLexEngine::reset_model()
{
    if (saved_model) {
        saved_model->unref();
        saved_model = nullptr;
    }
}

template <class E, class F>
int LexEngine::framed(E *engine, F search)
{
    int base = env->num_backtrack_points();
    if (!env->get_config().debug.solver_enabled) return -1;
    engine->reset_model();
    int r;
    try {
        env->push_backtrack_point();
        r = search();
        env->pop_backtrack_point();
    } catch (TerminationTest::terminated &) {
        // The best model found so far stays the environment's model.
        env->set_interrupted();
        while (env->num_backtrack_points() > base) env->pop_backtrack_point();
        if (engine->get_saved_model()) engine->restore_model();
        throw;
    } catch (Exception &e) {
        while (env->num_backtrack_points() > base) env->pop_backtrack_point();
        throw Exception(e.get_msg(), false);
    } catch (...) {
        while (env->num_backtrack_points() > base) env->pop_backtrack_point();
        throw;
    }
    if (engine->get_saved_model()) {
        engine->restore_model();
    } else {
        env->reset_model();
    }
    return r;
}

int IteLexEngine::do_check(iterator first, iterator last, bool pareto)
{
    return framed(this, [&]() { return do_lex_search(first, last, pareto); });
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
        save_model(*cur);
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
    return framed(this, [&]() { return do_lex_search(first, last); });
}

// Moves the environment's model, for the linear objective s, to the
// optimum of the model's region when the region attains it (each move is a
// further check under "not worse than it", inside backtrack points counted
// in opened). Answers 1 with the model there, 2 when the region's optimum
// is unbounded or strict (stored in limit: no model reaches it), or the
// answer of a check that gave up.
static int reach_region_optimum(OptEnvironment *env, LaOptSearch *s, la::DNumber *limit, int *opened)
{
    const Objective *obj = s->get_objective();
    bool max = obj->goal == Objective::maximize;
    TermManager *mgr = env->get_term_manager();
    // Each move leaves a region for a strictly better one; the bound only
    // guards against a region that the arithmetic solver cannot close.
    for (int moves = 0; moves < 64; ++moves) {
        LaRegionOptimum o = la_slice_optimum(env, obj->cost_term, max);
        if (o.kind == LaRegionOptimum::unbounded) {
            *limit = max ? la::DNumber::plus_inf : la::DNumber::minus_inf;
            return 2;
        }
        if (o.kind != LaRegionOptimum::value) return 1;
        if (o.all_real && !o.optimum.delta_part().is_zero()) {
            *limit = o.optimum;
            return 2;
        }
        ModelStore *m = env->build_model_store(false);
        const Term_ *v = m->get_value(obj->cost_term);
        QNumber x(0);
        if (v && mgr->is_number(v->symbol, &x) && x == o.optimum.value_part()) {
            m->unref();
            return 1;
        }
        env->push_backtrack_point();
        env->assert_formula(s->make_not_worse_than(mgr->make_number(o.optimum.value_part())));
        int r = env->do_check();
        if (r == 1) {
            ++*opened;
            m->unref();
            continue;
        }
        env->pop_backtrack_point();
        // With integer variables in the region its rational optimum may lie
        // between integer points: the model stays where it was.
        bool keep = r == 0 && !o.all_real;
        if (keep) env->set_model_store(m);
        m->unref();
        return keep ? 1 : r;
    }
    return 1;
}

int UniLexEngine::do_lex_search(iterator first, iterator last)
{
    size_t n = static_cast<size_t>(last - first);
    if (n == 0) env->assert_formula(mgr->false_term);
    int a;
    bool found = false;
    // The objective whose region optimum no model reaches (n: none), and
    // that optimum, for the best model so far.
    size_t limit_at = n;
    la::DNumber limit_value;
    while ((a = env->do_check()) == 1) {
        found = true;
        save_model();
        // Over the reals a chain of ever better models need not end (r = 1,
        // 3/2, 7/4, ... below 5): the model is first moved, objective by
        // objective with the earlier ones held at their values, to the
        // optimum of its region, so that the next model must come from
        // another region. A region optimum that no model reaches (an
        // unbounded or strict one) ends the improvement at that objective.
        int opened = 0, gave_up = 1;
        limit_at = n;
        for (size_t i = 0; i < n; ++i) {
            OptSearch *s = *(first + static_cast<long>(i));
            if (LaOptSearch *la = dynamic_cast<LaOptSearch *>(s)) {
                int r = reach_region_optimum(env, la, &limit_value, &opened);
                if (r == 2) {
                    limit_at = i;
                    break;
                }
                if (r != 1) {
                    gave_up = r;
                    break;
                }
            }
            if (i + 1 == n) break;
            ModelStore *cur = env->build_model_store(false);
            const Term_ *v = cur->get_value(s->get_objective()->cost_term);
            cur->unref();
            env->push_backtrack_point();
            ++opened;
            env->assert_formula(mgr->make_and(s->make_not_worse_than(v), s->make_not_better_than(v)));
            int r = env->do_check();
            if (r != 1) {
                gave_up = r;
                break;
            }
        }
        ModelStore *m = gave_up == 1 ? env->build_model_store(false) : nullptr;
        if (m) save_model();
        while (opened-- > 0)
            env->pop_backtrack_point();
        // A check that gave up while improving: the best model so far is
        // the answer, as when the next check gives up.
        if (!m) break;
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
            if (i == limit_at) {
                // Better than the whole region: an unbounded objective
                // cannot be, so an earlier objective must improve; past a
                // strict optimum the objective must reach its bound.
                const Term_ *beyond = limit_value.is_infinite()
                                          ? mgr->false_term
                                          : s->make_not_worse_than(mgr->make_number(limit_value.value_part()));
                env->assert_formula(mgr->make_or(mgr->make_not(label[i]), beyond));
                break;
            }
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
        if (static_cast<size_t>(it - first) == limit_at) {
            // The region's optimum, which no model reaches: the objectives
            // after it have no lexicographic optimum and stay unstarted.
            static_cast<LaOptSearch *>(s)->candidate_optimum_store(limit_value, LaOptSearch::from_theory);
            s->search_step_sat(false);
            if (s->search_should_continue()) s->search_step_unsat();
            break;
        }
        s->candidate_optimum_store(m->get_value(s->get_objective()->cost_term));
        s->search_step_sat(false);
        if (s->search_should_continue()) s->search_step_unsat();
    }
    m->unref();
    return 1;
}

} // namespace opt
} // namespace trux
