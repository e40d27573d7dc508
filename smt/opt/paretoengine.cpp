// Pareto engines: guided improvement and lexicographic points, front cuts,
// incremental and callback modes.
#include "smt/opt/paretoengine.h"

#include "smt/opt/objective.h"
#include "smt/opt/optenvironment.h"
#include "smt/opt/optsearch.h"
#include "smt/preprocessing/modelstore.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/exception.h"
#include "smt/utils/terminationtest.h"

#include <algorithm>

namespace trux {
namespace opt {

// Keeps a model store in a slot: one reference more for the new one, one
// less for the one it replaces (taken in this order, so that keeping the
// store already kept never frees it).
static void keep_model(ModelStore *&slot, ModelStore *m)
{
    // A null store is accepted and simply empties the slot.
    if (m) m->ref();
    if (slot) slot->unref();
    slot = m;
}

// Clearing the slot makes a second call do nothing, so resets may repeat and the destructors may
// call this after a reset.
static void drop_model(ModelStore *&slot)
{
    if (slot) {
        slot->unref();
        slot = nullptr;
    }
}

// The environment's current model store (null when it has none).
static void keep_current_model(OptEnvironment *env, ModelStore *&slot) { keep_model(slot, env->get_model_store()); }

// Allows each search one sat step. The guided improvement engine needs just some model from each
// call, because its own loop does the climbing.
static void limit(Engine::iterator first, Engine::iterator last)
{
    for (Engine::iterator it = first; it != last; ++it) (*it)->search_impose_limit_on_sat_steps(1);
}

// The value of a search's objective in the environment's current model.
static const Term_ *value(OptEnvironment *env, OptSearch *s)
{
    // The store is built for this one lookup and released at once; the value term is handed out
    // after that release.
    ModelStore *m = env->build_model_store(false);
    const Term_ *v = m->get_value(s->get_objective()->cost_term);
    m->unref();
    return v;
}

// The mode of the setting: each check the next point, or the whole front
// through the handler.
template <class I, class C>
static int check_by_mode(OptEnvironment *env, I incremental, C callback)
{
    // The answers used throughout are 1 for a point found, 0 for none left and -1 for unknown. A
    // disabled solver or a mode other than 0 and 1 gives -1.
    if (!env->get_config().debug.solver_enabled) return -1;
    switch (env->get_config().optimization.pareto_mode) {
    case 0:
        return incremental();
    case 1:
        return callback();
    default:
        return -1;
    }
}

// Hands every point of the front to the handler, until it answers false or
// the front is exhausted.
template <class F>
static int callback_loop(OptEnvironment *env, OptModelFoundHook *handler, Engine::iterator first,
                         Engine::iterator last, F incremental)
{
    // With no first point there is nothing to hand over, so 0 (no model at all) and -1 go straight
    // to the caller.
    int r = incremental();
    if (r != 1) return r;
    for (;;) {
        ModelStore *m = env->build_model_store(false);
        bool more;
        // The handler is user code and may throw; the store's reference is released on that path
        // too before the exception goes on.
        try {
            more = (*handler)(first, last, m->begin(), m->end());
        } catch (...) {
            m->unref();
            throw;
        }
        m->unref();
        // A handler that stops early still leaves a valid point behind, so the answer is 1.
        if (!more) return 1;
        r = incremental();
        if (r != 1) break;
    }
    // Here 0 means the front is exhausted after at least one point, which counts as success. For a
    // front of three points the step answers 1, 1, 1, 0, the handler runs three times and the
    // result is 1.
    if (r == 0) {
        OptSearch::reset(first, last);
        return 1;
    }
    return -1;
}

// Runs a step inside a backtrack point; on an exception the enumeration
// restarts and the exception passes on.
template <class E, class F>
static int framed_step(OptEnvironment *env, E *engine, F step)
{
    // The depth is recorded so that the loops below also remove points a step left open when it
    // threw. Whatever the step asserts disappears with the frame, which is why the engines carry
    // the front cut in a field and assert it again in each step.
    int base = env->num_backtrack_points();
    try {
        env->push_backtrack_point();
        int r = step();
        while (env->num_backtrack_points() > base) env->pop_backtrack_point();
        return r;
    } catch (TerminationTest::terminated &e) {
        env->set_interrupted();
        while (env->num_backtrack_points() > base) env->pop_backtrack_point();
        engine->reset();
        throw TerminationTest::terminated(e);
    } catch (Exception &e) {
        while (env->num_backtrack_points() > base) env->pop_backtrack_point();
        engine->reset();
        throw Exception(e);
    }
}

// ---------------------------------------------------------------- guided improvement

void ParetoGiaEngine::do_reset_search()
{
    // The front cut needs no clearing here: the first step with several objectives sets it back to
    // true.
    first_step = true;
    reset_model();
}

void ParetoGiaEngine::notify_check()
{
    // Priority 2 is the one setting under which the enumeration survives from one check to the
    // next.
    if (env->get_config().optimization.priority != 2) do_reset_search();
}

void ParetoGiaEngine::save_model() { keep_current_model(env, saved_model); }

void ParetoGiaEngine::restore_model() { env->set_model_store(saved_model); }

void ParetoGiaEngine::reset_model() { drop_model(saved_model); }

int ParetoGiaEngine::check(iterator first, iterator last)
{
    return check_by_mode(
        env, [&]() { return do_check_incremental(first, last); }, [&]() { return do_check_callback(first, last); });
}

// Goes on from the enumeration's current state.
int ParetoGiaEngine::do_check_callback(iterator first, iterator last)
{
    if (!pareto_handler) throw Environment::error("pareto optimizer: pareto handler was not set.");
    return callback_loop(env, pareto_handler, first, last, [&]() { return do_check_incremental(first, last); });
}

int ParetoGiaEngine::do_check_incremental(iterator first, iterator last)
{
    // The shuffle works on a copy, so the lexicographic order varies between checks while the
    // caller's own order stays as it was.
    std::vector<OptSearch *> copy(first, last);
    shuffle_searches(copy.begin(), copy.end());
    int r = framed_step(env, this, [&]() {
        return first_step ? do_first_pareto_search_step(copy.begin(), copy.end())
                          : do_pareto_search_step(copy.begin(), copy.end());
    });
    if (r == 1) {
        first_step = false;
        // The last optimisation of the climb ends without a model, so the saved point is put back.
        // This must precede restore_objectives, which reads values from the environment's current
        // model.
        restore_model();
    } else {
        // Both 0 and -1 end the enumeration; the next check starts the front afresh.
        first_step = true;
        env->reset_model();
        reset_model();
    }
    restore_objectives(first, last, r);
    return r;
}

int ParetoGiaEngine::do_first_pareto_search_step(iterator first, iterator last)
{
    OptSearch::reset(first, last);
    limit(first, last);
    // One objective has no trade-offs to explore. The model is taken from the search itself, not
    // from the environment.
    if (last - first == 1) {
        int r = env->do_box_optimize(first, last);
        if (r == 1) keep_model(saved_model, (*first)->get_model());
        return r;
    }
    // Drops the cuts of an earlier enumeration, whose points must not block this one.
    front_cut = mgr->true_term;
    int r = env->do_lex_optimize(first, last);
    // A 1 only says that some model exists; the climb turns it into a point that no model
    // dominates. If the climb ends in unknown, the point is not reported.
    if (r == 1) return do_find_pareto_front_model(first, last) ? 1 : -1;
    return r;
}

int ParetoGiaEngine::do_pareto_search_step(iterator first, iterator last)
{
    if (last - first == 1) return 0;
    OptSearch::reset(first, last);
    limit(first, last);
    // Holds only inside the frame of framed_step. If it makes the problem unsatisfiable, no model
    // beats all earlier points somewhere, and the 0 reports the end of the front.
    env->assert_formula(front_cut);
    int r = env->do_lex_optimize(first, last);
    if (r == 1) return do_find_pareto_front_model(first, last) ? 1 : -1;
    return r;
}

// Builds the two halves of "dominates the current model". When minimising x and y with values 3
// and 5, not_worse says x is at most 3 and y at most 5, and better says x is below 3 or y below 5.
// Null arguments start from the neutral terms true and false; others are extended.
void ParetoGiaEngine::get_search_cuts(iterator first, iterator last, const Term_ *&not_worse, const Term_ *&better)
{
    if (!not_worse) not_worse = mgr->true_term;
    if (!better) better = mgr->false_term;
    for (iterator it = first; it != last; ++it) {
        const Term_ *v = value(env, *it);
        not_worse = mgr->make_and(not_worse, (*it)->make_not_worse_than(v));
        better = mgr->make_or(better, (*it)->make_better_than(v));
    }
}

// Climbs until no model dominates the saved one. Minimising x and y, it may pass (5,5), (3,5) and
// (3,4), then get 0; the saved model is then (3,4). The caller needs a current model in the
// environment on entry.
bool ParetoGiaEngine::do_find_pareto_front_model(iterator first, iterator last)
{
    int base = env->num_backtrack_points();
    env->push_backtrack_point();
    const Term_ *better = nullptr;
    int r;
    do {
        // Saved before the next optimisation, because the round that fails gives no model to save.
        save_model();
        const Term_ *nw = nullptr;
        better = nullptr;
        get_search_cuts(first, last, nw, better);
        // The cuts of all rounds pile up in the one backtrack point, which is harmless as each new
        // model already meets the earlier ones.
        env->assert_formula(nw);
        env->assert_formula(better);
        OptSearch::reset(first, last);
        limit(first, last);
        r = env->do_lex_optimize(first, last);
    } while (r == 1);
    while (env->num_backtrack_points() > base) env->pop_backtrack_point();
    // The last better term belongs to the last saved model. Joined to the front cut, it makes
    // later points beat this one in some objective; after (3,4) that is x below 3 or y below 4.
    front_cut = mgr->make_and(front_cut, better);
    return r != -1;
}

void ParetoGiaEngine::restore_objectives(iterator first, iterator last, int r)
{
    // A single search keeps the state its own optimisation left; only a 0 on a search not yet
    // started has to be recorded by hand.
    if (last - first == 1) {
        if (r == 0 && (*first)->search_should_start()) {
            (*first)->search_start();
            (*first)->search_step_unsat();
        }
        return;
    }
    // The climb reset and limited the searches over and over, so their state is rebuilt from the
    // restored model. After -1 they stay reset.
    OptSearch::reset(first, last);
    if (r == -1) return;
    for (iterator it = first; it != last; ++it) {
        OptSearch *s = *it;
        s->search_start();
        if (r == 1) {
            // The point's value is entered as the candidate, followed by a sat step; the unsat
            // step below then ends the search with that value.
            s->candidate_optimum_store(value(env, s));
            s->search_step_sat(false);
        }
        if (s->search_should_continue()) s->search_step_unsat();
    }
}

// ---------------------------------------------------------------- lexicographic points

void ParetoLexEngine::do_reset_search()
{
    first_step = true;
    front_cut = mgr->true_term;
    // The first step appends to both lists, so leaving them filled would enter each objective
    // twice after a restart.
    bounded_objectives.clear();
    unbounded_objectives.clear();
    reset_model();
}

void ParetoLexEngine::notify_check()
{
    if (env->get_config().optimization.priority != 2) do_reset_search();
}

void ParetoLexEngine::save_model() { keep_current_model(env, saved_model); }

void ParetoLexEngine::save_model(OptSearch *s) { keep_model(saved_model, s->get_model()); }

void ParetoLexEngine::restore_model() { env->set_model_store(saved_model); }

void ParetoLexEngine::reset_model() { drop_model(saved_model); }

int ParetoLexEngine::check(iterator first, iterator last)
{
    return check_by_mode(
        env, [&]() { return do_check_incremental(first, last); }, [&]() { return do_check_callback(first, last); });
}

// Each callback check enumerates the front from its start.
int ParetoLexEngine::do_check_callback(iterator first, iterator last)
{
    // Checked before the reset, so a missing handler throws with the enumeration untouched.
    if (!pareto_handler) throw Environment::error("pareto optimizer: pareto handler was not set.");
    do_reset_search();
    return callback_loop(env, pareto_handler, first, last, [&]() { return do_check_incremental(first, last); });
}

int ParetoLexEngine::do_check_incremental(iterator first, iterator last)
{
    // The field is null until the first reset, and the front step asserts it without a test.
    if (!front_cut) front_cut = mgr->true_term;
    int r = framed_step(env, this, [&]() {
        return first_step ? do_first_pareto_search_step(first, last) : do_pareto_search_step(first, last);
    });
    if (r == 1) {
        first_step = false;
        restore_model();
    } else {
        env->reset_model();
        do_reset_search();
    }
    return r;
}

const Term_ *ParetoLexEngine::get_none_worse_cut(iterator first, iterator last, bool bounded_only)
{
    // Conjunction over the current model's values. If no objective contributes, the result is
    // false instead of the empty conjunction's true.
    const Term_ *cut = mgr->true_term;
    bool any = false;
    for (iterator it = first; it != last; ++it) {
        if (bounded_only && (*it)->value_is_unbounded(OptSearch::optimum)) continue;
        cut = mgr->make_and(cut, (*it)->make_not_worse_than(value(env, *it)));
        any = true;
    }
    return any ? cut : mgr->false_term;
}

const Term_ *ParetoLexEngine::get_some_better_cut(iterator first, iterator last, bool bounded_only)
{
    // Starts from false, so if every objective is skipped the cut admits no further model and the
    // next check finds the front exhausted.
    const Term_ *cut = mgr->false_term;
    for (iterator it = first; it != last; ++it) {
        if (bounded_only && (*it)->value_is_unbounded(OptSearch::optimum)) continue;
        cut = mgr->make_or(cut, (*it)->make_better_than(value(env, *it)));
    }
    return cut;
}

// Works by throwing: anything short of a proven optimum would put an objective in the wrong list.
// An objective without limit must also arrive as sat_optimal to get through.
bool ParetoLexEngine::validate_box_optimize_result(OptSearch *s)
{
    switch (s->get_status()) {
    case OptSearch::sat_optimal:
        return true;
    case OptSearch::unknown:
        throw Exception("pareto optimization: failed to optimize objective.", true);
    case OptSearch::sat_partial:
    case OptSearch::sat_approx:
        throw Exception("pareto optimization: partial/incomplete optimization unsupported.", true);
    case OptSearch::unsat:
        throw Exception("pareto optimization: unsat when sat was expected.", true);
    }
    return false;
}

int ParetoLexEngine::do_first_pareto_search_step(iterator first, iterator last)
{
    if (last - first == 1) {
        OptSearch::reset(first, last);
        int r = env->do_box_optimize(first, last);
        if (r == 1) save_model(*first);
        return r;
    }
    std::vector<OptSearch *> arith;
    for (iterator it = first; it != last; ++it) {
        const Type *t = (*it)->get_objective()->term->symbol->get_output_type();
        // Bit-vector and floating-point types have finitely many values, so these objectives are
        // bounded without asking the solver. Integers and reals need a box optimisation to find
        // out.
        if (mgr->is_bv_type(t) || mgr->is_fp_type(t)) {
            bounded_objectives.push_back(*it);
        } else if (t == mgr->int_type || t == mgr->real_type) {
            arith.push_back(*it);
        } else {
            // Objectives already sorted into the lists are cleared again by the reset in
            // framed_step's handler.
            throw Exception("pareto engine: unsupported objective type.", true);
        }
    }
    if (!arith.empty()) {
        OptSearch::reset(arith.begin(), arith.end());
        int r = env->do_box_optimize(arith.begin(), arith.end());
        // No model exists at all; do_check_incremental resets the engine on this answer.
        if (r == 0) return 0;
        if (r == -1) {
            do_reset_search();
            return -1;
        }
        for (OptSearch *s : arith) {
            validate_box_optimize_result(s);
            (s->value_is_unbounded(OptSearch::optimum) ? unbounded_objectives : bounded_objectives).push_back(s);
        }
    }
    return do_find_pareto_front_model(first, last);
}

int ParetoLexEngine::do_pareto_search_step(iterator first, iterator last)
{
    // The single optimum was handed out by the first step. The search is closed with an unsat
    // step, without another solver call.
    if (last - first == 1) {
        (*first)->reset();
        (*first)->search_start();
        (*first)->search_step_unsat();
        return 0;
    }
    return do_find_pareto_front_model(first, last);
}

// The order must hold at least the objectives whose status the caller reads afterwards, since
// their searches are reset and run again here.
int ParetoLexEngine::reoptimise(std::vector<OptSearch *> &order, const Term_ *nw)
{
    int base = env->num_backtrack_points();
    env->push_backtrack_point();
    env->assert_formula(nw);
    OptSearch::reset(order.begin(), order.end());
    int r = env->do_pareto_lex_optimize(order.begin(), order.end());
    // Taken before the frame is popped, so the result no longer depends on what the environment
    // keeps. The caller must call restore_model before it reads values.
    save_model();
    while (env->num_backtrack_points() > base) env->pop_backtrack_point();
    return r;
}

int ParetoLexEngine::do_find_pareto_front_model(iterator first, iterator last)
{
    std::vector<OptSearch *> order = bounded_objectives;
    shuffle_searches(order.begin(), order.end());
    // The bounded objectives are shuffled among themselves; the unbounded ones keep their order at
    // the end, so the bounded ones are settled first.
    order.insert(order.end(), unbounded_objectives.begin(), unbounded_objectives.end());
    env->assert_formula(front_cut);
    OptSearch::reset(first, last);
    int r = env->do_pareto_lex_optimize(order.begin(), order.end());
    if (r == -1) {
        do_reset_search();
        return -1;
    }
    // The front cut leaves no model, so every point has been handed out.
    if (r == 0) return 0;
    bool any_unbounded = false;
    for (iterator it = first; it != last; ++it) any_unbounded = any_unbounded || (*it)->value_is_unbounded(OptSearch::optimum);
    if (!any_unbounded) {
        save_model();
        // The environment still holds the model just found, and the cut is built from its values.
        front_cut = mgr->make_and(front_cut, get_some_better_cut(first, last, false));
        return 1;
    }
    // Some objective has no limit, yet the current model gives it a concrete value. Those values
    // become a floor, and optimising again above it shows which objectives are still without
    // limit.
    const Term_ *nw = get_none_worse_cut(first, last, false);
    r = reoptimise(order, nw);
    if (r == -1) {
        do_reset_search();
        return -1;
    }
    // The model the cut was built from satisfies it, so 0 contradicts the previous result.
    if (r == 0) throw Exception("pareto engine: unsat when sat was expected.", true);
    OptSearch *s = nullptr;
    int count = 0;
    for (OptSearch *u : unbounded_objectives) {
        if (u->value_is_unbounded(OptSearch::optimum)) {
            ++count;
            s = u;
        }
    }
    // With the floor in place every objective reached a limit, so the reoptimised model is the
    // point. It is restored first because the new cut reads its values.
    if (count == 0) {
        restore_model();
        front_cut = mgr->make_and(front_cut, get_some_better_cut(first, last, false));
        return 1;
    }
    // With two or more objectives still without limit the engine gives up on the point and answers
    // unknown.
    if (count > 1) {
        do_reset_search();
        return -1;
    }
    // Unless the remaining unbounded objective already comes last, it is moved there and the
    // optimisation repeated, so that all others are settled before it. The find always succeeds,
    // as the order contains the whole unbounded list.
    if (s != unbounded_objectives.back()) {
        order.erase(std::find(order.begin(), order.end(), s));
        order.push_back(s);
        r = reoptimise(order, nw);
        if (r == -1) {
            do_reset_search();
            return -1;
        }
        if (r == 0) throw Exception("pareto engine: unsat when sat was expected.", true);
    }
    restore_model();
    // Objectives without limit are left out of the cut. If x grows for ever and y is 5, a cut that
    // also accepted a larger x would yield endless points with the same y; this one demands a
    // better y.
    front_cut = mgr->make_and(front_cut, get_some_better_cut(first, last, true));
    return 1;
}

} // namespace opt
} // namespace trux
