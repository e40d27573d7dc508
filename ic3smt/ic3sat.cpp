// The Boolean IC3 prover and its modules: the initializer (one main back
// end holding the initial formula, the transition relation and the negated
// property, each under an activation label), the model extractor (values
// of the state and input variables), model generalisation by unsat cores,
// the counterexample handler (obligation chains read off an unrolling),
// the liveness handler (absorbing monitors with a BMC falsifier, or
// liveness to safety) and the debugger; the search is the generic core's.
#include "ic3smt/ic3sat.h"
#include "ic3smt/ic3log.h"

#include "ic3smt/bmc.h"
#include "ic3smt/ic3solver.h"
#include "ic3smt/liveness.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/unroller.h"
#include "smt/api/environment.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/rusage.h"
#include "base/Sort.h"

#include <algorithm>
#include <memory>

namespace trux::ic3 {

namespace {

void sort_cube(Cube &c) { sortimpl::sort(c.data(), c.size(), cube_lt); }

// 48-bit linear congruential generator of the model generaliser (its draws
// decide nothing; the state advances as literals would be shuffled).
uint64_t lcg_next(uint64_t s) { return (s * 0x5DEECE66DULL + 11) & ((1ULL << 48) - 1); }

// v = value: an equivalence for a Boolean v, an equality otherwise.
const Term_ *make_eq(TermManager *tm, const Term_ *v, const Term_ *value)
{
    return v->symbol->get_output_type() == tm->bool_type ? tm->make_iff(v, value) : tm->make_equal(v, value);
}

const Term_ *property_in_force(const IC3State &s)
{
    return s.prop ? s.prop : s.model->properties().at(s.prop_idx).formula;
}

} // namespace

// --- initializer ---

void IC3SatInitializer::operator()()
{
    IC3State &s = *state;
    delete s.solver;
    s.solver = nullptr;
    s.solver = factory->new_satsolver(s.model, s.options, true, force_model);
    s.reset_frequency = static_cast<uint64_t>(factory->get_solveropts(s.options)->reset_frequency);
    s.init_label = s.solver->new_var();
    s.trans_label = s.solver->new_var();
    s.bad_label = s.solver->new_var();
    s.cex.clear();
    do_initialize();
}

void IC3SatInitializer::do_initialize()
{
    IC3State &s = *state;
    ModelManager *m = s.model;
    s.solver->add_formula(m->init(), s.init_label);
    s.solver->add_formula(m->trans(), s.trans_label);
    s.solver->add_formula(m->term_manager()->make_not(m->properties().at(s.prop_idx).formula), s.bad_label);
}

// --- model extractor ---

bool IC3SatModelExtractor::operator()(int k, Cube &state_cube, Cube &inputs)
{
    (void)k;
    IC3State &s = *state;
    for (const Term_ *v : s.model->statevars()) {
        lbool b = s.solver->get_model_value(TheoryLit(v, false));
        if (b != l_Undef) state_cube.push_back(TheoryLit(v, b == l_False));
    }
    for (const Term_ *v : s.model->inputs()) {
        lbool b = s.solver->get_model_value(TheoryLit(v, false));
        if (b != l_Undef) inputs.push_back(TheoryLit(v, b == l_False));
    }
    return true;
}

// --- model generalizer ---

void IC3SatModelGeneralizer::init(IC3State *st)
{
    IC3ModelGeneralizer::init(st);
    genmodel_maxfail = static_cast<uint64_t>(static_cast<int64_t>(st->options->ic3core.genmodel_maxfail));
    genmodel_maxiter = static_cast<uint64_t>(static_cast<int64_t>(st->options->ic3core.genmodel_maxiter));
}

bool IC3SatModelGeneralizer::assume_relational_model() { return !state->model->is_functional(); }

void IC3SatModelGeneralizer::operator()(int k, const Cube &cube, const Cube &inputs, const Cube *next, Cube &out)
{
    // The time counts also when a solver exception ends the call.
    CpuTimer timer(state->generalize_model_time);
    if (next && assume_relational_model()) {
        out = cube;
    } else if (!generalize_model_uc(k, cube, inputs, next, out)) {
        out = cube;
    }
}

bool IC3SatModelGeneralizer::generalize_model_uc(int frame, const Cube &cube, const Cube &inputs, const Cube *next,
                                                  Cube &out)
{
    IC3State &s = *state;
    IC3SatSolver *solver = s.solver;
    TermManager *tm = s.model->term_manager();
    s.assumptions.clear();
    TheoryLit act;
    if (next) {
        act = solver->new_var();
        s.add_cube_as_clause(*next, ~act);
        ++s.num_act_vars;
    } else {
        // The property itself, without the negations stacked on it.
        const Term_ *p = property_in_force(s);
        bool odd = false;
        while (p->symbol == tm->not_symbol) {
            p = p->children[0];
            odd = !odd;
        }
        solver->begin_temp_clauses();
        solver->add_formula(odd ? tm->make_not(p) : p, TheoryLit());
    }
    out = cube;
    sort_cube(out);
    for (const TheoryLit &l : s.frame_labels) s.assumptions.push_back(~l);
    s.assumptions.push_back(frame == 0 ? s.init_label : ~s.init_label);
    s.assumptions.push_back(~s.bad_label);
    s.assumptions.push_back(next ? s.trans_label : ~s.trans_label);
    if (next) s.assumptions.push_back(act);
    size_t base = s.assumptions.size();
    bool result = true;
    if (genmodel_maxfail != 0) {
        hsh::HashSet<TheoryLit> core;
        uint64_t iter = 0, fails = 0;
        for (;;) {
            if (iter >= genmodel_maxiter) break;
            s.assumptions.resize(base);
            size_t size = out.size();
            if (iter > 0) {
                for (size_t i = 0; i < out.size() + (next ? inputs.size() : 0); ++i) s.seed = lcg_next(s.seed);
            }
            if (next) s.assumptions.insert(s.assumptions.end(), inputs.begin(), inputs.end());
            s.assumptions.insert(s.assumptions.end(), out.begin(), out.end());
            if (s.solve(s.assumptions, false)) {
                result = false;
                break;
            }
            solver->get_unsat_core(core);
            // Kept in place: the literals whose complement the core holds.
            size_t kept = 0;
            for (const TheoryLit &l : out) {
                if (core.count(~l)) out[kept++] = l;
            }
            out.resize(kept);
            if (out.size() == size) ++fails;
            ++iter;
            if (fails >= genmodel_maxfail) break;
        }
    }
    if (next) solver->add_clause(~act);
    sort_cube(out);
    if (!next) solver->end_temp_clauses();
    return result;
}

// --- cube generalizer and blocker: nothing beyond the core's own ---

void IC3SatCubeGeneralizer::operator()(Cube &cube, int &level)
{
    (void)cube;
    (void)level;
}

bool IC3SatCubeBlocker::operator()(const Cube &cube, int level)
{
    (void)cube;
    (void)level;
    return false;
}

// --- counterexample handler ---

bool IC3SatCexHandler::operator()(ProofObligationQueue &queue)
{
    (void)queue;
    return true;
}

int IC3SatCexHandler::operator()(Witness &trace)
{
    IC3State &s = *state;
    if (s.cex.empty()) return -2;
    ModelManager *model = s.model;
    TermManager *tm = model->term_manager();
    // A back end and an unrolling of their own, released on every way out.
    std::unique_ptr<IC3SatSolver> solver(factory->new_satsolver(model, s.options, true, true));
    Unroller u(model);
    int n = static_cast<int>(s.cex.size());
    solver->add_formula(u.at_time(model->init(), 0), TheoryLit());
    for (int i = 0; i < n; ++i) {
        for (const TheoryLit &l : s.cex[i]) {
            const Term_ *a = u.at_time(l.atom(), i);
            solver->add_formula(l.negated() ? tm->make_not(a) : a, TheoryLit());
        }
        if (i + 1 < n) solver->add_formula(u.at_time(model->trans(), i), TheoryLit());
    }
    // The chain is a path of the model: the values read below are those of
    // one of its runs.
    solver->solve({});
    if (n == 1) {
        trace.emplace_back();
        get_cex_state(&u, solver.get(), 0, trace.back());
    } else {
        for (int i = 0; i < n; ++i) {
            trace.emplace_back();
            get_cex_inputs(s.cex[i], &u, solver.get(), i, trace.back());
        }
    }
    return -1;
}

int IC3SatCexHandler::replay(const Witness &chain, Witness &trace, bool last_inputs)
{
    trace.clear();
    if (chain.empty()) return -2;
    ModelManager *model = state->model;
    TermManager *tm = model->term_manager();
    // The configuration of the IC3 solver role, with the full model.
    Configuration config(state->options->parvendopts(OptionsManager::IC3SOLVER).config);
    config.model_generation = true;
    Environment env(&config, tm, false);
    Unroller u(model);
    int n = static_cast<int>(chain.size());
    env.assert_formula(u.at_time(model->init(), 0));
    for (int i = 0; i < n; ++i) {
        if (i > 0) env.assert_formula(u.at_time(model->trans(), i - 1));
        const Term_ *c = tm->true_term;
        for (const TheoryLit &l : chain[i]) c = tm->make_and(c, lit_to_term(tm, l));
        env.assert_formula(u.at_time(c, i));
    }
    env.assert_formula(u.at_time(tm->make_not(property_in_force(*state)), n - 1));
    if (env.check() != 1) return -2;
    for (int i = 0; i < n; ++i) {
        Cube step;
        auto add = [&](const Term_ *v) {
            const Term_ *val = env.get_model_value(u.at_time(v, i));
            if (val == tm->true_term) step.push_back(TheoryLit(v, false));
            else if (val == tm->false_term) step.push_back(TheoryLit(v, true));
        };
        for (const Term_ *v : model->statevars()) add(v);
        if (i + 1 < n || (last_inputs && n > 1)) {
            for (const Term_ *v : model->inputs()) {
                if (!model->is_internal(v)) add(v);
            }
        }
        trace.push_back(step);
    }
    return -1;
}

// --- liveness handler ---

IC3SatLiveHandler::~IC3SatLiveHandler()
{
    delete bmc;
    delete encoder;
}

void IC3SatLiveHandler::init(IC3State *st)
{
    IC3LiveHandler::init(st);
    ModelManager *model = st->model;
    OptionsManager *opts = st->options;
    mode = opts->live.mode;
    k = 0;
    live_prop = model->properties().at(st->prop_idx).formula;
    if (mode == 1) {
        delete encoder;
        encoder = nullptr;
        // An exact encoding, without the ranking layer: its counterexamples
        // are lassos of the model, which the replay of a chain finds. With
        // the ranking layer the replay of some chains finds no lasso and a
        // violated property ends in "live refinement failure", as for b0
        // and b1 with init (not b0), trans b0' = b0 and b1' = true, live
        // b0 (seed 47 of tests/ic3smt/live_check.py; seed 56 likewise).
        bool saved = opts->live.l2s_use_ranking;
        if (exact_encoding) opts->live.l2s_use_ranking = false;
        try {
            encoder = new LiveEncoder(st->logger, model, opts, live_prop, false);
        } catch (...) {
            opts->live.l2s_use_ranking = saved;
            throw;
        }
        opts->live.l2s_use_ranking = saved;
    } else if (mode == 2 && opts->live.klive_use_bmc) {
        delete bmc;
        bmc = nullptr;
        bool saved = opts->bmc.use_kliveness;
        opts->bmc.use_kliveness = false;
        try {
            bmc = new BmcProver(st->logger, model, opts);
            bmc->initialize(st->prop_idx);
        } catch (...) {
            opts->bmc.use_kliveness = saved;
            throw;
        }
        opts->bmc.use_kliveness = saved;
    }
}

void IC3SatLiveHandler::operator()()
{
    IC3State &s = *state;
    if (mode == 1) {
        hsh::HashSet<const Term_ *> none;
        encoder->encode(none, {});
        // The encoding joins the model as well, so that the replay of a
        // counterexample (and a witness check) sees the encoded system.
        // Kept out of the model, the replay closes no loop and a violated
        // property ends in "live refinement failure", as for b0, b1, b2
        // with init (not b1) and (not b2), trans b0' = b0, b1' = not in0,
        // b2' = ite(b0, not b2, true), live b0 (seed 10 of
        // tests/ic3smt/live_check.py); the invariant of a proof, over the
        // encoding's variables, fails the witness check (seed 6).
        ModelManager *model = s.model;
        model->add_init_constraint(encoder->init_formula());
        model->add_trans_constraint(encoder->trans_formula());
        s.solver->add_formula(encoder->init_formula(), s.init_label);
        s.solver->add_formula(encoder->trans_formula(), s.trans_label);
        s.solver->add_clause(~s.bad_label);
        s.bad_label = s.solver->new_var();
        s.prop = encoder->prop_formula();
        s.solver->add_formula(model->term_manager()->make_not(s.prop), s.bad_label);
    } else if (mode == 2) {
        increment_klive();
    }
}

void IC3SatLiveHandler::increment(const Term_ *&v, const Term_ *&init, const Term_ *&next)
{
    ModelManager *model = state->model;
    TermManager *tm = model->term_manager();
    ++k;
    v = model->new_state_var("sv");
    init = tm->true_term;
    // Built one term after the other, so that the terms (and their ids)
    // come in a fixed order: (not live_prop or v) and (live_prop or false).
    const Term_ *stays = tm->make_or(tm->make_not(live_prop), v);
    const Term_ *holds = tm->make_or(live_prop, tm->false_term);
    next = tm->make_and(stays, holds);
    model->add_init_constraint(make_eq(tm, v, init));
    model->add_trans_constraint(make_eq(tm, getnext(v), next));
    live_prop = tm->make_or(live_prop, v);
}

void IC3SatLiveHandler::add(const Term_ *v, const Term_ *v_next, const Term_ *init, const Term_ *next)
{
    IC3State &s = *state;
    TermManager *tm = s.model->term_manager();
    s.solver->add_formula(make_eq(tm, v, init), s.init_label);
    s.solver->add_formula(make_eq(tm, v_next, next), s.trans_label);
    add_new_bad(tm->make_not(live_prop));
}

const Term_ *IC3SatLiveHandler::increment_klive()
{
    const Term_ *v, *init, *next;
    increment(v, init, next);
    add(v, getnext(v), init, next);
    return v;
}

void IC3SatLiveHandler::add_new_bad(const Term_ *t)
{
    IC3State &s = *state;
    s.solver->add_clause(~s.bad_label);
    s.bad_label = s.solver->new_var();
    s.solver->add_formula(t, s.bad_label);
    s.prop = s.model->term_manager()->make_not(t);
}

const Term_ *IC3SatLiveHandler::getnext(const Term_ *t) { return state->model->next(t); }

lbool IC3SatLiveHandler::operator()(const ProofObligation *o)
{
    if (mode == 1) {
        // The chain is replayed on the encoded model, and the replay is the
        // lasso. The chain's cubes without the bad cube hold no literal of
        // the encoded property ("l2s.bad" holds in the bad cube alone), so
        // the encoder finds no loop start in them and the trace of a
        // violated property is lost ("error computing counterexample
        // trace"), as for b0 and b1 with init (not b0), trans b0' = b0 and
        // b1' = true, live b0. The loop start is read from the values of
        // the replay (the first state the last one repeats, with the
        // property false from there on).
        Witness chain;
        for (const ProofObligation *p = o; p; p = p->next) chain.push_back(*p->cube);
        Witness trace;
        if (cex_handler->replay(chain, trace) == -2) return l_Undef;
        int li = loop_of(trace);
        if (li < 0) return l_Undef;
        lasso = trace;
        loop_index = li;
        return l_False;
    }
    if (mode == 2) {
        if (check_cex(o->length())) return l_False;
        int max_k = state->options->live.klive_max_k;
        if (max_k <= 0 || k < max_k) {
            increment_klive();
            last_k = k;
            return l_True;
        }
        throw Prover::error("exceeded maximum K for K-liveness: " + std::to_string(k), -4);
    }
    return l_Undef;
}

bool IC3SatLiveHandler::check_cex(int bound)
{
    if (!state->options->live.klive_use_bmc || !bmc) return false;
    while (bmc->reached_k() < bound) {
        if (bmc->step() == l_False) return true;
    }
    return false;
}

int IC3SatLiveHandler::operator()(Witness &trace)
{
    if (mode == 1) {
        trace = lasso;
        return loop_index;
    }
    if (mode == 2 && bmc) return bmc->get_counterexample_trace(trace);
    return -2;
}

void IC3SatLiveHandler::get_counterexample_diverging_vars(std::vector<const Term_ *> &out)
{
    if (bmc) bmc->get_counterexample_diverging_vars(out);
}

// The loop start of a replayed encoding counterexample: the first step
// whose values of the model's own variables repeat in the last step,
// with the property false from there on at least once.
int IC3SatLiveHandler::loop_of(const Witness &trace)
{
    int n = static_cast<int>(trace.size());
    if (n < 2) return -2;
    ModelManager *model = state->model;
    const Term_ *p = model->properties().at(state->prop_idx).formula;
    auto visible = [&](const Cube &c) {
        Cube out;
        for (const TheoryLit &l : c) {
            if (model->is_statevar(l.atom()) && !model->is_internal(l.atom())) out.push_back(l);
        }
        sort_cube(out);
        return out;
    };
    Cube last = visible(trace[n - 1]);
    TermManager *tm = model->term_manager();
    std::vector<bool> violated(n);
    for (int i = 0; i < n; ++i) {
        hsh::HashMap<const Term_ *, const Term_ *> values;
        for (const TheoryLit &l : trace[i]) values[l.atom()] = l.negated() ? tm->false_term : tm->true_term;
        std::vector<bool> marks;
        violated[i] = tm->substitute(p, values, marks, false) == tm->false_term;
    }
    for (int i = 0; i + 1 < n; ++i) {
        if (visible(trace[i]) != last) continue;
        for (int j = i; j < n; ++j) {
            if (violated[j]) return i;
        }
    }
    return -2;
}


// --- the prover ---

IC3Sat::IC3Sat(Logger *logger, ModelManager *model, OptionsManager *opts)
    : factory_(IC3SolverFactory::get(opts)), initializer_(factory_, false), cex_handler_(factory_),
      live_handler_(&cex_handler_),
      core_(logger, model, opts, &initializer_, &extractor_, &model_generalizer_, &cube_generalizer_, &cex_handler_,
            &cube_blocker_, &live_handler_, nullptr, nullptr, &debugger_)
{
    if (!factory_) throw Prover::error("unknown solver: " + opts->ic3core.solver, -1);
}

IC3Sat::~IC3Sat()
{
    delete core_.state.solver;
    core_.state.solver = nullptr;
}

// The property index is not tested here: the library environment refuses
// an invalid one before any engine runs.
lbool IC3Sat::prove(int prop_idx)
{
    // A proof starts from fresh frames: the frames of an earlier proof
    // hold clauses over that proof's back end and property.
    core_.state.frames.clear();
    core_.state.frame_labels.clear();
    core_.state.frame_inactive.clear();
    core_.state.cex.clear();
    last_ = l_Undef;
    last_ = core_.prove(prop_idx);
    return last_;
}

void IC3Sat::set_search_bound_callback(const SearchBoundCallback *cb) { core_.set_search_bound_callback(cb); }

// Only a proof that failed has a trace: the liveness handler keeps the
// lasso of an earlier failed proof through a later one that held.
int IC3Sat::get_counterexample_trace(Witness &trace)
{
    if (last_ != l_False) return -2;
    return core_.get_counterexample_trace(trace);
}

// Only a proof that held has an invariant: the frames of one cut off by
// the frame limit make none.
bool IC3Sat::get_final_invariant(Witness &clauses)
{
    if (last_ != l_True) return false;
    return core_.get_final_invariant(clauses);
}

Prover::LearntInfo *IC3Sat::get_learnt_info()
{
    IC3SatLearntInfo *info = new IC3SatLearntInfo();
    if (core_.get_final_invariant(info->clauses)) return info;
    info->clauses.clear();
    core_.get_all_clauses(info->clauses, core_.top());
    return info;
}

void IC3Sat::set_learnt_info(LearntInfo *info)
{
    const IC3SatLearntInfo *i = dynamic_cast<const IC3SatLearntInfo *>(info);
    if (!i) return;
    Witness clauses = i->clauses;
    core_.set_initial_clauses(&clauses);
}

int IC3Sat::num_frames() const { return static_cast<int>(core_.state.frames.size()); }

Stats IC3Sat::get_stats() const
{
    Stats out;
    Stats s = core_.get_stats();
    out.insert(out.end(), s.begin(), s.end());
    return out;
}

// --- debugger ---

IC3SatDebugger::~IC3SatDebugger() { delete unroller; }

void IC3SatDebugger::init(IC3State *st)
{
    IC3Debugger::init(st);
    delete unroller;
    unroller = new Unroller(st->model);
}

IC3SatSolver *IC3SatDebugger::new_satsolver()
{
    return get_factory()->new_satsolver(state->model, state->options, true, true);
}

const Term_ *IC3SatDebugger::at_time(const Term_ *t, int k) { return unroller->at_time(t, k); }
const Term_ *IC3SatDebugger::get_init() { return state->model->init(); }
const Term_ *IC3SatDebugger::get_trans() { return state->model->trans(); }
IC3SolverFactory *IC3SatDebugger::get_factory() { return IC3SolverFactory::get(state->options); }

} // namespace trux::ic3
