// Box engine: specialised engines first, then the searches left over, one
// objective at a time with one solver check per step.
#include "smt/opt/boxengine.h"

#include "smt/opt/laoptsearch.h"
#include "smt/opt/lalocalopt.h"
#include "smt/opt/maxresengine.h"
#include "smt/opt/lemliftengine.h"
#include "smt/opt/obvbsengine.h"
#include "smt/opt/ofpbsengine.h"
#include "smt/opt/objective.h"
#include "smt/opt/optenvironment.h"
#include "smt/preprocessing/modelstore.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/exception.h"

#include <algorithm>
#include <vector>

namespace trux {
namespace opt {

int BoxEngine::check(iterator first, iterator last)
{
    if (!env->get_config().debug.solver_enabled) return -1;
    reset_model();
    int r = do_box_search(first, last);
    if (first != last && (*first)->search_was_sat()) env->load_objective_model(*first, false);
    reset_model();
    return r;
}

int BoxEngine::do_box_search(iterator first, iterator last)
{
    if (first == last) return -1;
    bool any_sat = false, any_unknown = false, dpll_pending = false, unsat_seen = false, closed = false;
    // The answer of the last specialised engine, or of the DPLL phase.
    int r = -1;
    for (iterator it = first; it != last; ++it) {
        OptSearch *s = *it;
        if (closed) {
            s->search_start();
            s->search_step_unsat();
            continue;
        }
        if (!s->search_should_start() || !s->theory_solver_enabled()) continue;
        check_config_is_supported(it);
        if (env->get_maxres_engine()->should_handle(it)) {
            r = env->do_maxres_optimize(it);
        } else if (env->get_lemlift_engine()->should_handle(it)) {
            r = env->do_lemlift_optimize(it);
        } else if (env->get_obvbs_engine()->should_handle(it)) {
            r = env->do_obvbs_optimize(it);
        } else if (env->get_obvwa_engine()->should_handle(it)) {
            r = env->do_obvwa_optimize(it);
        } else if (env->get_ofpbs_engine()->should_handle(it)) {
            r = env->do_ofpbs_optimize(it);
        } else if (env->get_ofpbls_engine()->should_handle(it)) {
            r = env->do_ofpbls_optimize(it);
        } else {
            dpll_pending = true;
            if (unsat_seen && !mgr->is_fp_type(s->get_objective()->term->symbol->get_output_type())) closed = true;
            continue;
        }
        if (r == 1) any_sat = true;
        if (r == -1) any_unknown = true;
        if (r == 0 || unsat_seen) {
            // An unsat answer about a floating-point objective may concern
            // that objective alone: the later ones still run.
            unsat_seen = true;
            if (!mgr->is_fp_type(s->get_objective()->term->symbol->get_output_type())) closed = true;
        }
    }
    if (dpll_pending && !closed) {
        std::vector<OptSearch *> copy(first, last);
        const Configuration::Optimization &o = env->get_config().optimization;
        switch (o.box_strategy) {
        case 0:
            r = do_box_dpll_search(copy.begin(), copy.end(), o.box_shuffle);
            break;
        case 1:
            r = do_incr_dpll_search(copy.begin(), copy.end(), 0, o.box_shuffle);
            break;
        case 2:
            r = do_incr_dpll_search(copy.begin(), copy.end(), 1, o.box_shuffle);
            break;
        default:
            break;
        }
        if (r == 1) return 1;
        if (r == 0) unsat_seen = true;
        if (r == -1) any_unknown = true;
    }
    if (any_sat) return 1;
    if (any_unknown) return -1;
    if (!unsat_seen) return -1;
    for (iterator it = first; it != last; ++it) {
        if ((*it)->search_should_start()) {
            (*it)->search_start();
            (*it)->search_step_unsat();
        }
    }
    return 0;
}

// Floating-point objectives need a floating-point set-up their engine
// supports.
void BoxEngine::check_config_is_supported(iterator it)
{
    const Term_ *t = (*it)->get_objective()->term;
    if (!mgr->is_fp_type(t->symbol->get_output_type())) return;
    const Configuration::Theory::Fp &fp = env->get_config().theory.fp;
    switch (fp.opt_engine) {
    case 1:
        if (fp.mode != 1) throw Exception("OFPBS requires eager FP engine (-theory.fp.mode=1)", true);
        break;
    case 2:
        if (fp.mode == 2) throw Exception("OFPBLS is not supported with the ACDCL FP T-Solver.", true);
        if (fp.mode == 0 && fp.bv_combination_enabled)
            throw Exception("OFPBLS with lazy FP engine is supported only when bv combination disabled "
                            "(-theory.fp.bv_combination_enabled=False)", true);
        break;
    case 0:
        if (fp.mode == 2) throw Exception("OMT-based optimization is not supported with the ACDCL FP T-Solver.", true);
        if (fp.mode == 0 && fp.bv_combination_enabled)
            throw Exception("OMT-based optimization with lazy FP engine is supported only when bv combination "
                            "disabled (-theory.fp.bv_combination_enabled=False)", true);
        break;
    default:
        break;
    }
}

// One propositional search for all objectives: the range, shuffled once,
// is optimised inside one backtrack point of the engine. What the DPLL
// solver's optimisation hooks would do inside one check is done by
// dpll_optimize_all: the searches are stepped one objective at a time
// without a limit on sat steps, each model handed to the other open
// searches.
int BoxEngine::do_box_dpll_search(iterator first, iterator last, bool shuffle)
{
    if (shuffle && last - first > 1) shuffle_searches(first, last);
    env->push_backtrack_point();
    int r = dpll_optimize_all(first, last);
    env->pop_backtrack_point();
    return r;
}

Engine::iterator BoxEngine::next_objective(iterator first, iterator last, size_t limit, bool shuffle)
{
    if (shuffle) shuffle_searches(first, last);
    for (iterator it = first; it != last; ++it) (*it)->search_impose_limit_on_sat_steps(limit);
    for (iterator it = first; it != last; ++it) {
        if ((*it)->search_should_continue()) return it;
    }
    return last;
}

// The candidate of a linear objective in the current model: the model's
// value, unless the model's region shows the objective unbounded or its
// optimum strict; a reachable region optimum not met by the model is
// reached by a further check under "not worse than it". Answers the number
// of backtrack points opened for such checks.
static int la_candidate(OptEnvironment *env, LaOptSearch *s, int *result)
{
    const Objective *obj = s->get_objective();
    bool max = obj->goal == Objective::maximize;
    TermManager *mgr = env->get_term_manager();
    int opened = 0;
    for (int round = 0; round < 64; ++round) {
        ModelStore *m = env->build_model_store(false);
        const Term_ *v = m->get_value(obj->cost_term);
        m->unref();
        QNumber x(0);
        if (v) mgr->is_number(v->symbol, &x);
        LaRegionOptimum o = la_slice_optimum(env, obj->cost_term, max);
        if (o.kind == LaRegionOptimum::unbounded ||
            (o.kind == LaRegionOptimum::value && o.all_real && !o.optimum.delta_part().is_zero())) {
            la::DNumber v = o.kind == LaRegionOptimum::value ? o.optimum
                                                             : (max ? la::DNumber::plus_inf : la::DNumber::minus_inf);
            // The region reaches as far as the model must go to realise v.
            env->push_backtrack_point();
            ++opened;
            env->assert_formula(s->make_realising_atom(v));
            int r = env->do_check();
            if (r != 1) {
                *result = r;
                return opened;
            }
            s->candidate_optimum_store(v, LaOptSearch::from_theory);
            return opened;
        }
        if (o.kind != LaRegionOptimum::value) break;
        if (o.optimum.value_part() == x) break;
        ModelStore *before = env->build_model_store(false);
        env->push_backtrack_point();
        env->assert_formula(s->make_not_worse_than(mgr->make_number(o.optimum.value_part())));
        int r = env->do_check();
        if (r == 0 && !o.all_real) {
            // With integer variables in the region its rational optimum may
            // lie between integer points: keep the model as it was. Without
            // the attempt a real variable beside them could creep towards
            // the optimum one linear step after another.
            env->pop_backtrack_point();
            env->set_model_store(before);
            before->unref();
            break;
        }
        before->unref();
        ++opened;
        if (r != 1) {
            *result = r;
            return opened;
        }
    }
    ModelStore *m = env->build_model_store(false);
    s->candidate_optimum_store(m->get_value(obj->cost_term));
    m->unref();
    return opened;
}

int BoxEngine::do_search_step(iterator first, iterator last, OptSearch *cur, bool hand_over, bool *linear)
{
    OptSearch::search_step kind = cur->search_propose_next_step();
    *linear = kind == OptSearch::linear;
    cur->search_step_start(kind);
    int base = env->num_backtrack_points();
    env->push_backtrack_point();
    if (hand_over && env->get_config().optimization.box_incr_step_labels) {
        for (iterator it = first; it != last; ++it) {
            OptSearch *s = *it;
            if (!s->search_should_continue()) continue;
            const Term_ *label = mgr->make_constant(mgr->make_unique_symbol(".incr_dpll_", mgr->bool_type));
            env->assert_formula(mgr->make_or(mgr->make_not(label), s->search_get_linear_step_term(false)));
            env->add_preferred_for_branching(label, l_True);
        }
    }
    env->assert_formula(kind == OptSearch::binary ? cur->search_get_binary_step_term(false)
                                                  : cur->search_get_linear_step_term(false));
    int r = env->do_check();
    if (r == 1) {
        LaOptSearch *la = dynamic_cast<LaOptSearch *>(cur);
        int probe = 1;
        if (la) {
            la_candidate(env, la, &probe);
        } else {
            cur->candidate_optimum_store(get_model_value(cur->get_objective()->cost_term));
        }
        if (probe != 1) {
            // A check reaching the region's optimum gave up: keep the model
            // value of the step's own model.
            cur->candidate_optimum_discard();
            r = probe;
        } else {
            cur->search_step_sat(false);
            for (iterator it = first; hand_over && it != last; ++it) {
                OptSearch *s = *it;
                if (s == cur || !s->search_should_continue()) continue;
                s->candidate_optimum_store(get_model_value(s->get_objective()->cost_term));
                s->search_step_sat(false);
            }
        }
    }
    while (env->num_backtrack_points() > base) env->pop_backtrack_point();
    if (r == 0) {
        if (kind == OptSearch::binary) {
            cur->search_step_unsat_pivot();
        } else if (cur->search_was_sat()) {
            // The best model so far is cur's optimum.
            cur->search_step_unsat();
        } else if (!hand_over) {
            // No model at all: the incremental pass settles who is closed.
        } else {
            for (iterator it = first; it != last; ++it) {
                if ((*it)->search_should_continue()) (*it)->search_step_unsat();
            }
        }
    }
    return r;
}

// The steps of cur within one pass, as the DPLL solver's optimisation hooks
// would take them within one check: as long as cur may continue, one check
// per step under its step constraint. Like a check, the pass answers 1
// when cur has a model (its best so far), -1 when a check gave up and 0
// when a linear step found no model at all.
int BoxEngine::dpll_optimize(iterator first, iterator last, OptSearch *cur, bool hand_over)
{
    while (cur->search_should_continue()) {
        bool linear = false;
        int r = do_search_step(first, last, cur, hand_over, &linear);
        if (r == -1) return -1;
        if (r == 0 && linear && !cur->search_was_sat()) return 0;
    }
    return cur->search_was_sat() ? 1 : 0;
}

// The whole DPLL phase of one check for all searches of the range: each
// search is taken to its end in turn, every model handed to the others.
int BoxEngine::dpll_optimize_all(iterator first, iterator last)
{
    for (iterator it = first; it != last; ++it) {
        if ((*it)->search_should_start() && (*it)->theory_solver_enabled()) (*it)->search_start();
    }
    int result = 1;
    iterator it = next_objective(first, last, 0, false);
    while (it != last) {
        OptSearch *cur = *it;
        int r = dpll_optimize(first, last, cur, true);
        result = r;
        if (r == -1) break;
        if (cur->search_was_sat()) {
            save_model(cur);
            restore_model();
        }
        it = next_objective(first, last, 0, false);
    }
    return result;
}

int BoxEngine::do_incr_dpll_search(iterator first, iterator last, size_t limit, bool shuffle)
{
    for (iterator it = first; it != last; ++it) {
        if ((*it)->search_should_start() && (*it)->theory_solver_enabled()) (*it)->search_start();
    }
    int result = 1;
    iterator it = next_objective(first, last, limit, shuffle);
    while (it != last) {
        OptSearch *cur = *it;
        int base = env->num_backtrack_points();
        env->push_backtrack_point();
        // Each open objective's linear step behind a label the DPLL search
        // first tries true: one model may meet several of them at once.
        if (env->get_config().optimization.box_incr_step_labels) {
            for (iterator j = first; j != last; ++j) {
                OptSearch *s = *j;
                if (!s->search_should_continue()) continue;
                const Term_ *label = mgr->make_constant(mgr->make_unique_symbol(".incr_dpll_", mgr->bool_type));
                env->assert_formula(mgr->make_or(mgr->make_not(label), s->search_get_linear_step_term(false)));
                env->add_preferred_for_branching(label, l_True);
            }
        }
        int r = dpll_optimize(first, last, cur, false);
        while (env->num_backtrack_points() > base) env->pop_backtrack_point();
        result = r;
        if (r == -1) break;
        if (r == 0) {
            if (cur->search_was_sat()) {
                if (cur->search_should_continue()) cur->search_step_unsat();
            } else {
                // cur never had a model: the formulas themselves are
                // unsatisfiable.
                for (iterator j = first; j != last; ++j) {
                    if ((*j)->search_should_continue()) (*j)->search_step_unsat();
                }
            }
        } else {
            save_model(cur);
            restore_model();
            for (iterator j = first; j != last; ++j) {
                OptSearch *s = *j;
                if (s == cur || !s->search_should_continue()) continue;
                s->candidate_optimum_store(get_model_value(s->get_objective()->cost_term));
                s->search_step_sat(false);
            }
            for (iterator j = first; j != last; ++j) (*j)->search_impose_limit_on_sat_steps(0);
        }
        it = next_objective(first, last, limit, shuffle);
    }
    return result;
}

const Term_ *BoxEngine::get_model_value(const Term_ *t)
{
    ModelStore *m = env->build_model_store(false);
    const Term_ *v = m->get_value(t);
    m->unref();
    return v;
}

void BoxEngine::save_model(OptSearch *s)
{
    reset_model();
    saved_model = s->get_model();
    if (saved_model) saved_model->ref();
}

void BoxEngine::restore_model() { env->set_model_store(saved_model); }

void BoxEngine::reset_model()
{
    if (saved_model) {
        saved_model->unref();
        saved_model = nullptr;
    }
}

} // namespace opt
} // namespace trux
