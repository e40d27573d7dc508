// Parameter-synthesis provers: the cardinality term, the counterexample
// filter that blocks bad parameter regions, and the plain and layered
// runs of IC3 (concrete or with implicit abstraction) with that filter.
#include "ic3smt/ic3smtparam.h"
#include "ic3smt/ic3log.h"

#include "ic3smt/ic3core.h"
#include "ic3smt/ic3solver.h"
#include "ic3smt/liveness.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/paramregion.h"
#include "smt/api/environment.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/rusage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace trux::ic3 {

// --- cardinality ------------------------------------------------------

const Term_ *CardManager::make_atmost(unsigned int k) const
{
    TermManager *tm = model->term_manager();
    const size_t n = lits->size();
    auto counted = [this](const TheoryLit &l) { return TheoryLit(l.atom(), l.negated() || negate != 0); };
    if (k == 0) {
        // None holds: the conjunction of the counted literals' complements.
        const Term_ *r = tm->true_term;
        for (const TheoryLit &l : *lits) r = tm->make_and(r, lit_to_term(tm, ~counted(l)));
        return r;
    }
    if (k >= n) return tm->true_term;
    std::vector<const Term_ *> terms, sorted;
    for (const TheoryLit &l : *lits) terms.push_back(lit_to_term(tm, counted(l)));
    make_sorting(tm, terms, sorted);
    return tm->make_not(sorted[k]);
}

void CardManager::make_sorting(TermManager *tm, const std::vector<const Term_ *> &input,
                               std::vector<const Term_ *> &output)
{
    const size_t n = input.size();
    if (n == 1) {
        output = input;
        return;
    }
    if (n == 2) {
        output = {tm->make_or(input[0], input[1]), tm->make_and(input[0], input[1])};
        return;
    }
    std::vector<const Term_ *> first(input.begin(), input.begin() + n / 2), second(input.begin() + n / 2, input.end());
    std::vector<const Term_ *> a, b;
    make_sorting(tm, first, a);
    make_sorting(tm, second, b);
    make_merge(tm, &a, &b, &output);
}

// Batcher's odd-even merge for any two sizes: the even-indexed and the
// odd-indexed entries are merged separately, then one row of comparators
// joins them; the parity cases stand in for filler entries.
void CardManager::make_merge(TermManager *tm, const std::vector<const Term_ *> *a, const std::vector<const Term_ *> *b,
                             std::vector<const Term_ *> *output)
{
    size_t n = a->size(), m = b->size();
    if (n == 1 && m == 1) {
        *output = {tm->make_or((*a)[0], (*b)[0]), tm->make_and((*a)[0], (*b)[0])};
        return;
    }
    if (n == 0) {
        *output = *b;
        return;
    }
    if (m == 0) {
        *output = *a;
        return;
    }
    if (n % 2 == 1 && m % 2 == 0) {
        std::swap(a, b);
        std::swap(n, m);
    }
    std::vector<const Term_ *> ae, be, ao, bo, v, w;
    for (size_t i = 0; i < n; ++i) (i % 2 == 0 ? ae : ao).push_back((*a)[i]);
    for (size_t i = 0; i < m; ++i) (i % 2 == 0 ? be : bo).push_back((*b)[i]);
    make_merge(tm, &ae, &be, &v);
    make_merge(tm, &ao, &bo, &w);
    std::vector<const Term_ *> out{v[0]};
    const bool both_even = n % 2 == 0 && m % 2 == 0, both_odd = n % 2 == 1 && m % 2 == 1;
    const size_t c = both_odd ? v.size() - 1 : v.size();
    for (size_t i = 1; i < c; ++i) {
        out.push_back(tm->make_or(w[i - 1], v[i]));
        out.push_back(tm->make_and(w[i - 1], v[i]));
    }
    if (both_even) out.push_back(w.back());
    if (both_odd) out.push_back(v.back());
    *output = out;
}

// --- bad region blocking ----------------------------------------------

namespace {
// Adds the CPU time of a scope to a total, on every way out.
struct BlockTimer {
    double &total, start;
    ~BlockTimer() { total += get_cpu_time_sec() - start; }
};
} // namespace

ParamCexHandler::ParamCexHandler(ModelManager *model, OptionsManager *opts) : model_(model), opts_(opts) {}

ParamCexHandler::~ParamCexHandler() = default;

void ParamCexHandler::init(IC3State *st)
{
    IC3Module::init(st);
    extractor_.reset(new ParamRegionExtractor(model_, opts_));
    extractor_->initialize(st->model->properties().at(st->prop_idx).formula, model_->params());
}

void IC3SmtAbsParamCexHandler::init(IC3State *st)
{
    for (const Term_ *p : model_->params()) {
        if (p->symbol->get_output_type() != model_->term_manager()->bool_type) {
            throw Exception("Only Boolean parameters allowed with implicit abstraction");
        }
    }
    ParamCexHandler::init(st);
    if (opts_->vexil.abstract_bool_vars && engine) engine->add_initial_predicates(model_->params());
}

bool ParamCexHandler::flush_queue() const { return opts_->ic3param.param_blk_preg_qflush; }

void ParamCexHandler::do_add_region(IC3Smt &engine, const Term_ *c)
{
    TermManager *tm = model_->term_manager();
    if (c == tm->true_term) return;
    engine.add_permanent(c);
    if (initializer) {
        std::vector<const Term_ *> atoms;
        PredExtractor cb(tm, &atoms, true);
        TermVisitor<PredExtractor> v(&cb);
        v.visit(c, false);
        initializer->add_atoms(atoms);
    }
    if (generalizer) generalizer->block_param_region(c);
}

void ParamCexHandler::add_pending_blocked_regions(IC3Smt &engine)
{
    for (const Term_ *c : pending_regions) do_add_region(engine, c);
}

void ParamCexHandler::add_pending_blocked_regions()
{
    if (engine) add_pending_blocked_regions(*engine);
}

void ParamCexHandler::report_and_add(IC3Smt &engine, const Term_ *c)
{
    TermManager *tm = model_->term_manager();
    if (region_callback && !(*region_callback)(tm->make_not(c))) throw interrupted();
    do_add_region(engine, c);
    pending_regions.push_back(c);
}

void ParamCexHandler::get_trace(const ProofObligation *po, Witness &out) const
{
    for (const ProofObligation *p = po; p; p = p->next) out.push_back(*p->cube);
}

std::pair<bool, double> ParamCexHandler::block_bad_parameter_region(IC3Smt &engine, const ProofObligation *po)
{
    TermManager *tm = model_->term_manager();
    BlockTimer timer{region_time, get_cpu_time_sec()};
    ++num_regions;
    Witness trace;
    get_trace(po, trace);
    const Term_ *c = extractor_->extract_region(trace, true);
    if (c == tm->false_term) return {false, region_time};
    if (region_callback && !(*region_callback)(tm->make_not(c))) throw interrupted();
    if (ic3_verbosity(logger) >= 3) ic3log(logger, 3) << "blocked bad region: " << outterm{tm, c} << endlog;
    do_add_region(engine, c);
    pending_regions.push_back(c);
    return {engine.initial_states_left(), region_time};
}

std::pair<bool, double> ParamCexHandler::block_bad_parameter_trace(IC3Smt &engine, const ProofObligation *po)
{
    BlockTimer timer{trace_time, get_cpu_time_sec()};
    ++num_traces;
    Witness trace;
    get_trace(po, trace);
    const Term_ *c = extractor_->extract_region(trace, false);
    // No region (the pivot budget ran out): nothing is blocked.
    if (!c) return {true, trace_time};
    report_and_add(engine, c);
    return {engine.initial_states_left(), trace_time};
}

bool ParamCexHandler::operator()(IC3Smt &engine, ProofObligationQueue &queue)
{
    const ProofObligation *po = queue.top();
    if (!block_bad_parameter_region(engine, po).first) return true;
    // The whole trace may hold further valuations with the same
    // counterexample; looked for once the regions outnumber the frames.
    // Its outcome leaves the answer: IC3 goes on (with no initial state
    // left it proves the property for the empty region).
    if (opts_->ic3param.param_blk_ptrace && static_cast<unsigned>(engine.num_frames() - 1) < num_regions) {
        block_bad_parameter_trace(engine, po);
    }
    if (flush_queue()) queue.clear();
    else queue.pop();
    return false;
}

std::pair<const Term_ *, double> ParamCexHandler::get_param_region()
{
    // No run yet: no extractor, no region.
    if (!extractor_) return {nullptr, minimization_time};
    double t0 = get_cpu_time_sec();
    const Term_ *r = extractor_->get_region(false);
    minimization_time += get_cpu_time_sec() - t0;
    return {r, minimization_time};
}

// --- provers ----------------------------------------------------------

void IC3SmtParamInitializer::init(IC3State *st)
{
    if (cex_handler) cex_handler->init(st);
    IC3SmtAbsInitializer::init(st);
}

void IC3SmtParamInitializer::operator()()
{
    IC3SmtInitializer::operator()();
    if (state->options->ic3param.param_monotonic) {
        // Every parameter is Boolean here: the region extractor refuses a
        // monotonic run over any other before the initializer runs.
        for (const Term_ *p : state->model->params()) {
            state->solver->add_preferred_for_branching(TheoryLit(p, false));
        }
    }
    if (cex_handler) cex_handler->add_pending_blocked_regions();
}

void IC3SmtAbsParamInitializer::init(IC3State *st)
{
    st->options->vexil.max_init_preds = 0;
    st->options->vexil.add_initial_reset = false;
    st->options->vexil.make_simple_property = false;
    IC3SmtParamInitializer::init(st);
}

template <class H>
void IC3SmtParamProgressPrinter<H>::operator()(Logger &line)
{
    if (!cex_handler) return;
    line << " [" << cex_handler->num_regions;
    if (state && state->options->ic3param.param_blk_ptrace) line << "/" << cex_handler->num_traces;
    if (atmost >= 0) line << "<" << atmost << ">";
    line << "]";
    // The core ends the line. A muted message is not flushed: the flush
    // ends the logger's message, and the line's end would then print.
    if (line.printable()) line << flushlog;
}

template class IC3SmtParamProgressPrinter<ParamCexHandler>;

IC3SmtParam::ConcreteModules::ConcreteModules(ModelManager *model, OptionsManager *opts)
    : cube_gen(opts->ic3smt.cubegen_use_itp), handler(model, opts)
{
}

IC3SmtParam::IC3SmtParam(Logger *logger, ModelManager *model, OptionsManager *opts, lbool layering, int atmost)
    : model_(model), opts_(opts), logger_(logger), abstract_(false),
      concrete_(new ConcreteModules(model, opts_)), cube_blocker_(opts_->ic3smt.cube_semsub)
{
    set_layering(layering, atmost);
    IC3Smt::Modules modules;
    modules.extractor = &concrete_->extractor;
    modules.model_gen = &concrete_->model_gen;
    modules.cube_gen = &concrete_->cube_gen;
    bind_modules(&concrete_->initializer, &concrete_->handler, modules);
    // Each blocked region is blocked in the interpolating generaliser too,
    // and its atoms join the initializer's.
    concrete_->handler.generalizer = &concrete_->cube_gen;
    concrete_->handler.initializer = &concrete_->initializer;
}

IC3SmtParam::IC3SmtParam(Logger *logger, ModelManager *model, OptionsManager *opts, lbool layering, int atmost,
                         DerivedModules)
    : model_(model), opts_(opts), logger_(logger), abstract_(true), cube_blocker_(opts_->ic3smt.cube_semsub)
{
    set_layering(layering, atmost);
}

void IC3SmtParam::set_layering(lbool layering, int atmost)
{
    if (layering == l_Undef) {
        layered_ = opts_->ic3param.param_monotonic_layering && opts_->ic3param.param_monotonic;
        atmost_ = opts_->ic3param.param_monotonic_atmost;
    } else {
        layered_ = layering == l_True;
        atmost_ = atmost;
    }
    printer_.atmost = atmost_;
}

void IC3SmtParam::bind_modules(IC3SmtParamInitializer *initializer, IC3SmtParamCexHandler *handler,
                               const IC3Smt::Modules &modules)
{
    initializer_ = initializer;
    handler_ = handler;
    handler_->logger = logger_;
    modules_ = modules;
    modules_.initializer = initializer;
    modules_.cube_blocker = &cube_blocker_;
    modules_.no_debugger = true;
    initializer_->cex_handler = handler_;
    printer_.cex_handler = handler_;
}

IC3SmtParam::~IC3SmtParam() { release(); }

IC3SmtParam *IC3SmtParam::new_layer(int atmost) const
{
    if (abstract_) return new IC3SmtAbsParam(logger_, model_, opts_, l_False, atmost);
    return new IC3SmtParam(logger_, model_, opts_, l_False, atmost);
}

IC3SmtAbsParam::IC3SmtAbsParam(Logger *logger, ModelManager *model, OptionsManager *opts, lbool layering,
                               int atmost)
    : IC3SmtParam(logger, model, opts, layering, atmost, DerivedModules{}), handler_(model, opts)
{
    IC3Smt::Modules modules;
    modules.abs_extractor = &extractor_;
    modules.abs_model_gen = &model_gen_;
    modules.abs_cube_gen = &cube_gen_;
    bind_modules(&initializer_, &handler_, modules);
}

IC3SmtAbsParam::~IC3SmtAbsParam() { release(); }

bool IC3SmtParam::set_param_region_callback(const ParamRegionCallback *cb)
{
    handler_->region_callback = cb;
    return true;
}

IC3SmtParamLearntInfo *IC3SmtParam::get_param_learnt_info() const
{
    IC3SmtParamLearntInfo *info = new IC3SmtParamLearntInfo();
    if (core_) {
        if (!core_->get_final_invariant(info->clauses)) core_->last_frame_clauses(info->clauses);
        if (abstract_) info->predicates = core_->predicates();
    }
    info->blocked = handler_->pending_regions;
    return info;
}

void IC3SmtParam::set_param_learnt_info(const IC3SmtParamLearntInfo *info)
{
    initial_clauses_ = info->clauses;
    if (abstract_) initial_predicates_ = info->predicates;
    handler_->pending_regions = info->blocked;
}

// The layers of a monotonic run: layer k asks the question for at most k
// false parameters, starting from what the layer before learnt (its
// clauses as initial clauses, its predicates, its exclusions); after each
// proof, when the layer's clauses with the exclusions already imply the
// full property, the region is complete.
struct LayeredParamSolver {
    ModelManager *model;
    OptionsManager *opts;
    const Term_ *region;
    IC3SmtParam *owner;

    lbool do_prove(int prop_idx, int atmost, const Prover::ParamRegionCallback *cb)
    {
        TermManager *tm = model->term_manager();
        const Term_ *property = model->properties()[prop_idx].formula;
        region = tm->true_term;
        int k = atmost > 0 ? 1 : 0;
        std::unique_ptr<IC3SmtParamLearntInfo> learnt;
        for (;;) {
            std::unique_ptr<IC3SmtParam> layer_prover(owner->new_layer(k));
            IC3SmtParam &layer = *layer_prover;
            layer.set_param_region_callback(cb);
            if (learnt) layer.set_param_learnt_info(learnt.get());
            learnt.reset();
            lbool r;
            try {
                r = layer.prove(prop_idx);
            } catch (ParamCexHandler::interrupted &) {
                owner->update_stats(layer);
                throw;
            }
            owner->update_stats(layer);
            if (r != l_True) return r;
            learnt.reset(layer.get_param_learnt_info());
            if (cb && !(*cb)(k)) return l_Undef;
            if (k == atmost || complete(*learnt, property)) break;
            ++k;
        }
        for (const Term_ *c : learnt->blocked) region = tm->make_and(region, c);
        return l_True;
    }

    // Whether no state of the learnt clauses inside the exclusions
    // violates the property.
    bool complete(const IC3SmtParamLearntInfo &learnt, const Term_ *property)
    {
        TermManager *tm = model->term_manager();
        IC3SolverFactory *factory = IC3SolverFactory::get(opts);
        if (!factory) throw Prover::error("unknown solver: " + opts->ic3core.solver, -1);
        std::unique_ptr<IC3SatSolver> solver(factory->new_satsolver(model, opts, false, false));
        for (const Cube &clause : learnt.clauses) {
            const Term_ *f = tm->false_term;
            for (const TheoryLit &l : clause) f = tm->make_or(f, lit_to_term(tm, l));
            solver->add_formula(f, TheoryLit());
        }
        for (const Term_ *c : learnt.blocked) solver->add_formula(c, TheoryLit());
        solver->add_formula(tm->make_not(property), TheoryLit());
        return !solver->solve({});
    }
};

lbool IC3SmtParam::prove(int prop_idx)
{
    if (prop_idx < 0 || static_cast<size_t>(prop_idx) >= model_->properties().size()) {
        throw Prover::error("invalid property index", -2);
    }
    TermManager *tm = model_->term_manager();
    if (layered_) {
        LayeredParamSolver layers{model_, opts_, tm->true_term, this};
        lbool r;
        try {
            r = layers.do_prove(prop_idx, atmost_, handler_->region_callback);
        } catch (ParamCexHandler::interrupted &) {
            return l_Undef;
        }
        if (r == l_True) handler_->final_region = layers.region;
        return r;
    }
    Property &prop = model_->properties()[prop_idx];
    const Term_ *original = prop.formula;
    // With a bound k the property need only hold while at most k
    // parameters are false.
    if (opts_->ic3param.param_monotonic && atmost_ >= 0) {
        std::vector<TheoryLit> params;
        for (const Term_ *p : model_->params()) params.emplace_back(p, false);
        CardManager card{model_, &params, 1};
        prop.formula = tm->make_or(tm->make_not(card.make_atmost(static_cast<unsigned>(atmost_))), original);
    }
    // The core keeps the engine's obligation manager: without it a blocked
    // cube is generalized from itself rather than from its obligation's
    // whole cube, and the search for a real parameter (x counting from 0 to
    // 10 under x <= p) did not end.
    core_.reset(new IC3Smt(logger_, model_, opts_, abstract_, modules_));
    core_->set_search_bound_callback(search_bound_cb_);
    core_->set_cex_filter(handler_);
    handler_->engine = core_.get();
    core_->set_progress_printer(&printer_);
    if (!initial_clauses_.empty()) core_->add_initial_clauses(initial_clauses_);
    lbool r;
    try {
        if (!initial_predicates_.empty()) core_->add_initial_predicates(initial_predicates_);
        r = core_->prove(prop_idx);
    } catch (...) {
        prop.formula = original;
        throw;
    }
    prop.formula = original;
    return r;
}

int IC3SmtParam::get_counterexample_trace(Witness &trace)
{
    if (layered_ || !core_) return -2;
    if (abstract_) trace.clear();
    return core_->get_counterexample_trace(trace);
}

bool IC3SmtParam::get_final_invariant(Witness &clauses)
{
    // Without a region (no run yet) the clause holds the undefined literal.
    const Term_ *region = handler_->final_region ? handler_->final_region : handler_->get_param_region().first;
    clauses.clear();
    clauses.push_back({region ? TheoryLit(region, false) : TheoryLit()});
    return region != nullptr;
}

namespace {
// The engine's figures of a run: the core's, then the mode's counters (the
// SMT generaliser's and the preimages', or with implicit abstraction the
// predicates and the refinements). A liveness run of the abstraction
// reports the liveness handler's figures first, as the core does with its
// own handler.
Stats engine_stats(const IC3Smt &engine, bool abstract, const OptionsManager &opts)
{
    if (!abstract) return engine.get_stats();
    Stats out;
    engine.get_liveness_stats(out, opts.live.mode == 2);
    engine.get_core_stats(out);
    engine.get_refinement_stats(out);
    return out;
}
} // namespace

void IC3SmtParam::update_stats(const IC3SmtParam &other)
{
    ++layers_;
    if (other.core_) {
        learnt_clauses_kept_ += other.core_->num_initial_clauses_kept();
        // The engine's counters and times, summed by name over the layers
        // (times keep their three decimals).
        const Stats st = engine_stats(*other.core_, abstract_, *opts_);
        for (const auto &e : st) {
            auto it = std::find_if(layer_stats_.begin(), layer_stats_.end(),
                                   [&](const std::pair<std::string, std::string> &x) { return x.first == e.first; });
            if (it == layer_stats_.end()) {
                layer_stats_.push_back(e);
            } else if (e.second.find('.') != std::string::npos || it->second.find('.') != std::string::npos) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%.3f", std::atof(it->second.c_str()) + std::atof(e.second.c_str()));
                it->second = buf;
            } else {
                it->second = std::to_string(std::atol(it->second.c_str()) + std::atol(e.second.c_str()));
            }
        }
    }
    handler_->num_regions += other.handler_->num_regions;
    handler_->num_traces += other.handler_->num_traces;
    handler_->region_time += other.handler_->region_time;
    handler_->trace_time += other.handler_->trace_time;
    handler_->minimization_time += other.handler_->minimization_time;
}

Stats IC3SmtParam::get_stats() const
{
    Stats out;
    if (core_) out = engine_stats(*core_, abstract_, *opts_);
    if (layered_) out.insert(out.end(), layer_stats_.begin(), layer_stats_.end());
    add_stat(out, "num_bad_param_regions", static_cast<unsigned long>(handler_->num_regions));
    add_stat(out, "num_bad_param_traces", static_cast<unsigned long>(handler_->num_traces));
    add_stat(out, "block_param_region_time", handler_->region_time);
    add_stat(out, "block_param_trace_time", handler_->trace_time);
    add_stat(out, "param_region_minimization_time", handler_->minimization_time);
    return out;
}

} // namespace trux::ic3
