// Optimisation environment: objectives and soft formulas on top of the
// solver environment, the choice of the engine for a check, the objectives
// listing and the loading of an objective's model.
#include "smt/opt/optenvironment.h"

#include "smt/combination/theorymanager.h"
#include "smt/theory/theorysolver.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/opt/boxengine.h"
#include "smt/opt/lexengine.h"
#include "smt/opt/maxresengine.h"
#include "smt/opt/obvbsengine.h"
#include "smt/opt/lemliftengine.h"
#include "smt/opt/ofpbsengine.h"
#include "smt/opt/optsearch.h"
#include "smt/opt/optcapitracer.h"
#include "smt/opt/optsmtlib2apitracer.h"
#include "smt/opt/paretoengine.h"
#include "smt/opt/pbmanager.h"
#include "smt/preprocessing/modelstore.h"
#include "smt/preprocessing/toplevelpropagator.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"
#include "smt/utils/terminationtest.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <ostream>
#include <sstream>

namespace trux {
namespace opt {

// The base sets up no call tracer of its own: the optimisation tracer
// replaces it.
static std::unique_ptr<Configuration> untraced(const Configuration *config)
{
    std::unique_ptr<Configuration> c(new Configuration(*config));
    c->debug.api_call_trace = 0;
    return c;
}

OptEnvironment::OptEnvironment(Configuration *config, bool tracing)
    : Environment(untraced(config).get(), tracing), factory(this)
{
    config->model_generation = true;
    config->preprocessor.toplevel_propagation = false;
    optimizing = false;
    reset_objectives = true;
    config_.debug.api_call_trace = config->debug.api_call_trace;
    init_api_tracer();
    construct_engines();
}

OptEnvironment::OptEnvironment(const Configuration *config, TermManager *shared, bool tracing)
    : Environment(untraced(config).get(), shared, tracing), factory(this)
{
    optimizing = false;
    reset_objectives = true;
    config_.debug.api_call_trace = config->debug.api_call_trace;
    init_api_tracer();
    construct_engines();
}

void OptEnvironment::init_api_tracer()
{
    int mode = config_.debug.api_call_trace;
    if (mode == 0) return;
    const std::string &name = config_.debug.api_call_trace_filename;
    if (name.empty()) {
        trace_stream_ = &std::cout;
    } else {
        trace_stream_ = new std::ofstream(name, std::ios::out | std::ios::trunc);
        owns_trace_stream_ = true;
    }
    if (!*trace_stream_) {
        logger_("ENV") << loglevel(1) << "WARNING: can't open file `" << name
                       << "' for writing, tracing of API calls disabled" << endlog;
        if (owns_trace_stream_) delete trace_stream_;
        trace_stream_ = nullptr;
        owns_trace_stream_ = false;
        return;
    }
    if (mode == 1 || mode == 3) {
        tracer_ = new OptSmtLib2ApiTracer(&config_, term_manager_, trace_stream_, mode == 1,
                                          config_.debug.api_call_trace_dump_config);
    } else if (mode == 2) {
        tracer_ = new OptCApiTracer(&config_, term_manager_, *trace_stream_, config_.debug.api_call_trace_dump_config);
    }
}

void OptEnvironment::trace_ignore(bool ignore)
{
    trace_ignored_ = ignore;
    if (tracer_) tracer_->trace_ignore(ignore);
}

void OptEnvironment::construct_engines()
{
    box_engine = new BoxEngine(this);
    uni_lex_engine = new UniLexEngine(this);
    ite_lex_engine = new IteLexEngine(this);
    pareto_gia_engine = new ParetoGiaEngine(this);
    pareto_lex_engine = new ParetoLexEngine(this);
    maxres_engine = new MaxResEngine(this);
    lemlift_engine = new LemLiftEngine(this);
    obvbs_engine = new OBVBSEngine(this);
    obvwa_engine = new OBVWAEngine(this);
    ofpbs_engine = new OFPBSEngine(this);
    ofpbls_engine = new OFPBLSEngine(this);
    pb_manager = new PBManager(this);
    notify_targets = {box_engine,   uni_lex_engine, ite_lex_engine, pareto_gia_engine,
                      pareto_lex_engine, maxres_engine, lemlift_engine, obvbs_engine, obvwa_engine, ofpbs_engine, ofpbls_engine, pb_manager};
}

void OptEnvironment::protect_term(const Term_ *t)
{
    if (toplevel_propagator_) toplevel_propagator_->set_protected(t);
}

OptEnvironment::~OptEnvironment()
{
    // The teardown (the soft-formula manager closing its temporary
    // backtrack point) is no call of the caller's: it stays out of the trace
    // (soft p, check, teardown: a traced pop ended the replay in a failure).
    trace_ignore(true);
    notify_targets.clear();
    delete box_engine;
    delete uni_lex_engine;
    delete ite_lex_engine;
    delete pareto_gia_engine;
    delete pareto_lex_engine;
    delete maxres_engine;
    delete lemlift_engine;
    delete obvbs_engine;
    delete obvwa_engine;
    delete ofpbs_engine;
    delete ofpbls_engine;
    delete pb_manager;
    // The factory, then the objective stack (each search losing the stack's
    // reference) go with the members, before the base.
}

// What the hooks do in reaction to a caller's call (the soft-formula sums
// leaving the level they pushed for a check) is the environment's own work,
// which a replay of the trace does again: it stays out of the trace. Traced
// (soft p, check, assert q), the replay of its pop found no level of the
// caller's to pop and stopped.
template <class F>
void OptEnvironment::notify(F f)
{
    if (optimizing) return;
    const bool was_ignored = trace_ignored_;
    trace_ignore(was_ignored || !config_.debug.trace_opt_internals);
    try {
        for (notify_iterator it = notify_begin(); it != notify_end(); ++it) f(*it);
    } catch (...) {
        trace_ignore(was_ignored);
        throw;
    }
    trace_ignore(was_ignored);
}

void OptEnvironment::assert_formula(const Term_ *formula)
{
    notify([](OptNotify *n) { n->notify_assert_formula(); });
    Environment::assert_formula(formula);
}

// After a check the soft-formula sums' level is the newest one: moving the
// caller's levels without closing it first would pop it in place of the
// caller's level (soft p, push, not p, check, pop: not p stayed asserted
// and the sums' definitions went, so the id term became unbounded) or
// push above it (a later assertion then closed both). Its closing is the
// environment's own work, which a replay does again: untraced.
void OptEnvironment::close_soft_formula_level()
{
    if (optimizing || !pb_manager || !pb_manager->is_pushed()) return;
    const bool was_ignored = trace_ignored_;
    trace_ignore(was_ignored || !config_.debug.trace_opt_internals);
    try {
        pb_manager->pop();
    } catch (...) {
        trace_ignore(was_ignored);
        throw;
    }
    trace_ignore(was_ignored);
}

void OptEnvironment::push_backtrack_point()
{
    close_soft_formula_level();
    Environment::push_backtrack_point();
}

void OptEnvironment::pop_backtrack_point()
{
    close_soft_formula_level();
    Environment::pop_backtrack_point();
}

// The recovery after an interruption (reset_objectives off) keeps the
// soft-formula groups as it keeps the objectives that read them: their
// definitions, the sums' level among them, come back with the recorded
// assertions. Dropped there (soft p, minimise its id term, push, not p, a
// stopped check, pop, check), the id term was left unbounded: (- oo) for 0.
void OptEnvironment::init()
{
    Environment::init();
    optimizing = false;
    const bool recovering = !reset_objectives;
    reset_objectives = true;
    if (pb_manager && !recovering) pb_manager->reset();
    if (lemlift_engine) lemlift_engine->init();
}

void OptEnvironment::do_reset()
{
    Environment::do_reset();
    if (!box_engine) return; // base construction: nothing of ours yet
    if (reset_objectives) {
        objectives.reset();
        pb_manager->reset();
    }
    box_engine->reset();
    uni_lex_engine->reset();
    ite_lex_engine->reset();
    pareto_gia_engine->reset();
    pareto_lex_engine->reset();
    maxres_engine->reset();
    lemlift_engine->reset();
    obvbs_engine->reset();
    obvwa_engine->reset();
    ofpbs_engine->reset();
    ofpbls_engine->reset();
}

// An engine unwinding its levels after a stop may reach the recovery
// inside the optimisation: the optimisation goes on there, so its flag
// survives the rebuild (cleared by init, the engine's next pops closed the
// soft-formula sums' level and then the caller's).
void OptEnvironment::reset_after_interrupted()
{
    const bool was_optimizing = optimizing;
    reset_objectives = false;
    try {
        Environment::reset_after_interrupted();
    } catch (...) {
        reset_objectives = true;
        optimizing = was_optimizing;
        throw;
    }
    reset_objectives = true;
    optimizing = was_optimizing;
}

int OptEnvironment::check()
{
    trace_ignore(!config_.debug.trace_opt_internals);
    pb_manager->push();
    trace_ignore(true);
    int r;
    try {
        if (objectives.empty()) {
            r = Environment::check();
        } else {
            if (!config_.model_generation) throw error("optimizer: model generation must be enabled.");
            r = do_check_optimize();
        }
    } catch (TerminationTest::terminated &) {
        interrupted_ = true;
        last_result_ = -1;
        trace_ignore(false);
        throw;
    } catch (TheorySolver::unknown &) {
        // An undecided check keeps its kind: callers answer unknown to it.
        trace_ignore(false);
        throw;
    } catch (TheoryManager::incomplete &) {
        trace_ignore(false);
        throw;
    } catch (Exception &e) {
        trace_ignore(false);
        throw Exception(e.get_msg(), false);
    } catch (...) {
        trace_ignore(false);
        throw;
    }
    trace_ignore(false);
    if (tracer_) tracer_->trace_check();
    return r;
}

int OptEnvironment::do_check_optimize()
{
    if (objectives.empty()) throw error("optimize: there are no objectives.");
    OptSearch::reset(optsearch_begin(), optsearch_end());
    int priority = config_.optimization.priority;
    int r = -1;
    int depth = num_backtrack_points();
    // The engines' own backtrack points go whatever happens, so that the
    // caller's assertion stack is what it was (also for the recovery after
    // an interruption, which keeps the recorded stack): a box engine stopped
    // inside a step (x in [-1000, 1000], maximise x, a stop after a few
    // polls) left its levels above the caller's. The levels are popped as
    // they are: the soft-formula sums' level lies below depth and stays.
    auto unwind = [&]() {
        while (num_backtrack_points() > depth) Environment::pop_backtrack_point();
    };
    try {
        if (interrupted_) reset_after_interrupted();
        for (notify_iterator it = notify_begin(); it != notify_end(); ++it) (*it)->notify_check();
        optimizing = true;
        switch (priority) {
        case 0:
            r = do_box_optimize(optsearch_begin(), optsearch_end());
            break;
        case 1:
            r = do_lex_optimize(optsearch_begin(), optsearch_end());
            break;
        case 2:
            r = do_par_optimize(optsearch_begin(), optsearch_end());
            break;
        default:
            r = -1;
        }
    } catch (TerminationTest::terminated &) {
        interrupted_ = true;
        optimizing = false;
        unwind();
        throw;
    } catch (...) {
        optimizing = false;
        unwind();
        throw;
    }
    optimizing = false;
    last_result_ = r;
    return r;
}

int OptEnvironment::do_box_optimize(iterator first, iterator last) { return box_engine->check(first, last); }

int OptEnvironment::do_lex_optimize(iterator first, iterator last)
{
    switch (config_.optimization.lex_engine) {
    case 0:
        return uni_lex_engine->check(first, last);
    case 1:
        return ite_lex_engine->check(first, last);
    default:
        return -1;
    }
}

int OptEnvironment::do_pareto_lex_optimize(iterator first, iterator last)
{
    return ite_lex_engine->check_pareto(first, last);
}

int OptEnvironment::do_par_optimize(iterator first, iterator last)
{
    switch (config_.optimization.pareto_engine) {
    case 0:
        return pareto_gia_engine->check(first, last);
    case 1:
        return pareto_lex_engine->check(first, last);
    default:
        return -1;
    }
}

int OptEnvironment::do_maxres_optimize(iterator it) { return maxres_engine->check(it); }

int OptEnvironment::do_lemlift_optimize(iterator it) { return lemlift_engine->check(it); }

void OptEnvironment::set_maxsat_interface(dpll::MaxSatInterface *m) { lemlift_engine->set_maxsat_interface(m); }

int OptEnvironment::do_obvbs_optimize(iterator it) { return obvbs_engine->check(it); }
int OptEnvironment::do_obvwa_optimize(iterator it) { return obvwa_engine->check(it); }

int OptEnvironment::do_ofpbs_optimize(iterator it) { return ofpbs_engine->check(it); }

int OptEnvironment::do_ofpbls_optimize(iterator it) { return ofpbls_engine->check(it); }

int OptEnvironment::allsat(AllSatModelFoundHook *hook, const std::vector<const Term_ *> &important, lbool polarity)
{
    trace_ignore(!config_.debug.trace_opt_internals);
    pb_manager->push();
    trace_ignore(true);
    int r;
    try {
        r = objectives.empty() ? Environment::allsat(hook, important, polarity) : do_allsat(hook, important, polarity);
    } catch (TerminationTest::terminated &) {
        interrupted_ = true;
        last_result_ = -1;
        optimizing = false;
        trace_ignore(false);
        throw;
    } catch (Exception &e) {
        optimizing = false;
        trace_ignore(false);
        throw Exception(e.get_msg(), false);
    } catch (...) {
        optimizing = false;
        trace_ignore(false);
        throw;
    }
    trace_ignore(false);
    if (tracer_) tracer_->trace_check_allsat(important);
    return r;
}

int OptEnvironment::do_allsat(AllSatModelFoundHook *hook, const std::vector<const Term_ *> &important,
                              lbool polarity)
{
    int priority = config_.optimization.priority;
    if ((priority == 0 || priority == 2) && objectives.size() >= 2)
        throw error("allsat: multiple objectives only supported in lexicographic optimization mode");
    if (do_check_optimize() != 1) return 0;
    optimizing = true;
    const Term_ *f = term_manager_->true_term;
    for (iterator it = optsearch_begin(); it != optsearch_end(); ++it) {
        OptSearch *s = *it;
        if (s->value_is_unbounded(OptSearch::optimum)) {
            optimizing = false;
            throw error("allsat: unbounded objectives not supported");
        }
        if (s->value_is_strict(OptSearch::optimum)) {
            optimizing = false;
            throw error("allsat: strict-valued objectives not supported");
        }
        const Term_ *v = s->value_to_term(OptSearch::optimum, nullptr, nullptr);
        f = term_manager_->make_and(f, s->make_equal(v));
    }
    assert_formula(f);
    int r = Environment::allsat(hook, important, polarity);
    optimizing = false;
    return r;
}

OptSearch *OptEnvironment::make_minimize(const Term_ *t, const std::string &id, bool is_signed)
{
    if (interrupted_) reset_after_interrupted();
    OptSearch *s = factory.make_minimize(t, id, is_signed);
    if (tracer_ && trace_objectives) tracer_->trace_make_minimize(s, t, id, is_signed);
    return s;
}

OptSearch *OptEnvironment::make_maximize(const Term_ *t, const std::string &id, bool is_signed)
{
    if (interrupted_) reset_after_interrupted();
    OptSearch *s = factory.make_maximize(t, id, is_signed);
    if (tracer_ && trace_objectives) tracer_->trace_make_maximize(s, t, id, is_signed);
    return s;
}

OptSearch *OptEnvironment::make_minmax(const std::vector<const Term_ *> &terms, const std::string &id,
                                       bool is_signed)
{
    if (interrupted_) reset_after_interrupted();
    OptSearch *s = factory.make_minmax(terms, id, is_signed);
    if (tracer_ && trace_objectives) tracer_->trace_make_minmax(s, terms, id, is_signed);
    return s;
}

OptSearch *OptEnvironment::make_maxmin(const std::vector<const Term_ *> &terms, const std::string &id,
                                       bool is_signed)
{
    if (terms.empty()) return nullptr;
    if (interrupted_) reset_after_interrupted();
    OptSearch *s = factory.make_maxmin(terms, id, is_signed);
    if (tracer_ && trace_objectives) tracer_->trace_make_maxmin(s, terms, id, is_signed);
    return s;
}

void OptEnvironment::assert_optsearch(OptSearch *s)
{
    if (interrupted_) reset_after_interrupted();
    trace_ignore(true);
    objectives.assert_optsearch(s);
    try {
        assert_formula(s->get_objective()->definition);
    } catch (...) {
        trace_ignore(false);
        throw;
    }
    trace_ignore(false);
    if (tracer_ && trace_objectives) tracer_->trace_assert_optsearch(s);
    notify([](OptNotify *n) { n->notify_assert_objective(); });
}

void OptEnvironment::destroy_optsearch(OptSearch *s)
{
    if (tracer_ && trace_objectives) tracer_->trace_destroy_optsearch(s);
    s->unref();
}

void OptEnvironment::assert_soft_formula(const Term_ *formula, const Term_ *weight, const std::string &id)
{
    if (interrupted_) reset_after_interrupted();
    bool quiet = tracer_ && !config_.debug.trace_opt_internals;
    if (quiet) {
        tracer_->trace_assert_soft_formula(formula, weight, id);
        trace_ignore(true);
    }
    try {
        notify([](OptNotify *n) { n->notify_assert_soft_formula(); });
        pb_manager->assert_soft_formula(formula, weight, id);
    } catch (...) {
        if (quiet) trace_ignore(false);
        throw;
    }
    if (quiet) trace_ignore(false);
}

void OptEnvironment::get_objectives(std::ostream &out)
{
    std::string listing = "(objectives\n";
    for (iterator it = optsearch_begin(); it != optsearch_end(); ++it) listing += (*it)->to_str();
    listing += ")\n";
    out << "\n" << listing;
    out.flush();
    if (tracer_) tracer_->trace_get_objectives();
}

void OptEnvironment::load_objective_model(int index)
{
    if (tracer_) tracer_->trace_load_objective_model(index);
    long n = static_cast<long>(objectives.size());
    if (n == 0) throw error("load-objective-model: there is no objective.");
    long i = index % n;
    if (i < 0) i += n;
    load_objective_model(*(optsearch_begin() + i), false);
}

void OptEnvironment::load_objective_model(OptSearch *s, bool force)
{
    // The engines load models of their own during a check: only the
    // caller's loads are recorded (the box engine's load of its first
    // objective's model, traced, came before the check in the trace, and
    // the replay's load found no solution).
    if (tracer_ && !optimizing) tracer_->trace_load_objective_model(s);
    if (!force && !s->search_was_sat()) throw error("load-objective-model: objective has no solution.");
    set_model_store(nullptr);
    if (!s->search_was_sat()) return;
    ModelStore *m = s->get_model();
    if (!m) throw error("model generation not enabled");
    set_model_store(m);
    if (!m->debug_check()) throw error("invalid model");
}

void OptEnvironment::set_model_store(ModelStore *m)
{
    reset_model();
    if (m) {
        m->ref();
        model_store_ = m;
    }
}

ModelStore *OptEnvironment::build_model_store(bool reset)
{
    if (reset) reset_model();
    if (!model_store_) {
        if (!config_.model_generation && !config_.bool_model_generation)
            throw error("model generation not enabled");
        make_model_store(nullptr);
        if (!model_store_) throw error("model generation not enabled");
    }
    if (model_store_->get_state() == 0) compute_model();
    model_store_->ref();
    return model_store_;
}

void OptEnvironment::push_obj_backtrack_point()
{
    notify([](OptNotify *n) { n->notify_push_backtrack_point(); });
    objectives.push_backtrack_point();
}

void OptEnvironment::pop_obj_backtrack_point()
{
    notify([](OptNotify *n) { n->notify_pop_backtrack_point(); });
    objectives.pop_backtrack_point();
}

void OptEnvironment::set_pareto_model_handler(OptModelFoundHook *h)
{
    switch (config_.optimization.pareto_engine) {
    case 0:
        pareto_gia_engine->set_pareto_model_handler(h);
        break;
    case 1:
        pareto_lex_engine->set_pareto_model_handler(h);
        break;
    default:
        break;
    }
}

void OptEnvironment::set_partial_model_handler(OptModelFoundHook *h)
{
    factory.partial_model_handler = h;
    OptSearch::set_partial_model_handler(h, optsearch_begin(), optsearch_end());
}

} // namespace opt
} // namespace trux
