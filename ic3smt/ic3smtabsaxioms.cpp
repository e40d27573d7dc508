// The vexil engine: IC3 with implicit predicate abstraction on the
// linearized model (operating mode 1). The runs' counterexample handler hands
// every abstract counterexample that the predicate refinement found feasible
// to the linearization refiner; when it is spurious the lemmas strengthen the
// running IC3 (model, solver and predicates; the frames are kept) until a
// counterexample is real or the property is proved. Lemmas are valid for
// the concrete functions, so the linearized model always over-approximates
// the concrete one and a proof carries over.
#include "ic3smt/ic3smtabsaxioms.h"
#include "ic3smt/ic3log.h"

#include "ic3smt/bmc.h"
#include "ic3smt/ic3smt.h"
#include "ic3smt/ic3solver.h"
#include "ic3smt/linearization.h"
#include "ic3smt/linutils.h"
#include "ic3smt/liveness.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/smtabsrefiner.h"
#include "ic3smt/smtabstractor.h"
#include "ic3smt/transitionsystem.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/rusage.h"
#include "smt/utils/terminationtest.h"
#include "base/Sort.h"

#include <algorithm>

namespace trux::ic3 {

namespace {

void collect_free_vars(TermManager *tm, const Term_ *t, std::vector<const Term_ *> &out)
{
    UninterpretedConstantCollector cb(tm, out);
    TermVisitor<UninterpretedConstantCollector> v(&cb);
    v.visit(t, true);
}

} // namespace

// The linearization step of the IC3 run (through the counterexample
// handler of the abstract runs, as the filter of the plain fall-back run):
// every counterexample of the linearized model that the predicate
// refinement found feasible goes to the linearization refiner; when it is spurious the new lemmas strengthen the
// running IC3 (its frames stay valid) and the search goes on.
class LinearizationCexFilter : public IC3Smt::CexFilter, public LinearizationStep {
public:
    enum Outcome { NONE, REAL };

    LinearizationCexFilter(LinearizationRefiner *r, ModelManager *m, OptionsManager *o, Logger *lg, double *t,
                           uint32_t *n)
        : refiner(r), model(m), opts(o), logger(lg), time(t), count(n)
    {
    }

    // As the filter of the plain fall-back run: the step counted and timed
    // on its own.
    using IC3Smt::CexFilter::operator();
    bool operator()(IC3Smt &engine, const Witness &trace) override
    {
        double t0 = get_cpu_time_sec();
        ++*count;
        try {
            bool r = !refine(engine, trace);
            if (!r) strengthen(engine);
            *time += get_cpu_time_sec() - t0;
            return r;
        } catch (...) {
            *time += get_cpu_time_sec() - t0;
            throw;
        }
    }

    // Checks the trace against the non-linear semantics: true when it is
    // spurious there (the refiner then holds new lemmas).
    bool refine(IC3Smt &engine, const Witness &trace) override
    {
        // A liveness run's bad states are those of its current safety
        // question.
        if (live) refiner->bad_prop = engine.current_property();
        bool spurious = refiner->refine(trace);
        // Neither refinement removes it: the counterexample stands. (One the
        // refiner could not decide brings no trace of its own, and the proof
        // ends without a verdict when the trace is asked for.)
        outcome = spurious ? NONE : REAL;
        return spurious;
    }

    // Adds the refiner's lemmas to the run's solver (the initial ones under
    // the initial label, the transition ones in their abstract form under
    // the transition label), and the state atoms of its init lemmas as
    // predicates. The lemmas join the run's model as well: in the solver
    // alone the same abstract counterexample came back without end (x = 1,
    // y = 1, x' = x * y, y' = y + 1, property x < 20: the refiner's model,
    // of which the run's model is a copy, holds the lemmas, the run's
    // did not).
    void strengthen(IC3Smt &engine) override
    {
        TermManager *tm = model->term_manager();
        for (const Term_ *l : refiner->init_lemmas) {
            engine.add_init_constraint(l, false);
            if (ic3_verbosity(logger) >= 4) ic3log(logger, 4) << "adding init lemma: " << l->to_str() << endlog;
        }
        for (const Term_ *l : refiner->trans_lemmas) {
            engine.add_trans_constraint(l);
            if (ic3_verbosity(logger) >= 4) ic3log(logger, 4) << "adding trans lemma: " << l->to_str() << endlog;
        }
        *init_count += refiner->init_lemmas.size();
        *trans_count += refiner->trans_lemmas.size();
        // The state atoms of the init lemmas become predicates of the run;
        // atoms over inputs do not, nor do those of the trans lemmas.
        hsh::HashSet<const Term_ *> atoms;
        PredExtractor cb(tm, &atoms, opts->vexil.abstract_bool_vars);
        for (const Term_ *l : refiner->init_lemmas) {
            TermVisitor<PredExtractor> v(&cb);
            v.visit(l, true);
        }
        std::vector<const Term_ *> kept;
        for (const Term_ *a : atoms) {
            if (model->is_state_predicate(a, false)) kept.push_back(a);
        }
        *pred_count += kept.size();
        if (ic3_verbosity(logger) >= 3) {
            ic3log(logger, 3) << "...... [+" << refiner->init_lemmas.size() << "|+" << refiner->trans_lemmas.size() << "] {+"
                      << kept.size() << "}" << endlog;
        }
        engine.add_abstraction_predicates(kept);
    }

    LinearizationRefiner *refiner;
    ModelManager *model;
    OptionsManager *opts;
    Logger *logger;
    double *time;
    uint32_t *count;
    unsigned long *init_count = nullptr, *trans_count = nullptr, *pred_count = nullptr;
    Outcome outcome = NONE;
    bool live = false;
};

namespace {
// Sets an option for the life of a scope (restored on every exit).
template <class T> class OptionOverride {
public:
    OptionOverride(T &field, T value) : field_(field), saved_(field) { field_ = value; }
    ~OptionOverride() { field_ = saved_; }
    OptionOverride(const OptionOverride &) = delete;
    OptionOverride &operator=(const OptionOverride &) = delete;

private:
    T &field_;
    T saved_;
};
} // namespace

unsigned long count_atoms(TermManager *tm, const Term_ *f)
{
    AtomCollector cb(tm, nullptr);
    TermVisitor<AtomCollector> v(&cb);
    v.visit(f, true);
    return cb.count;
}

IC3SmtAbsAxioms::IC3SmtAbsAxioms(Logger *logger, ModelManager *model, OptionsManager *opts)
    : model_(model), opts_(opts), logger_(logger), init_(model, abs_model_, opts_),
      cex_handler_(IC3SolverFactory::get(opts_))
{
    cex_handler_.initializer = &init_;
    init_.logger = logger_;
    init_.lin_refinement_time = &lin_refinement_time_;
}

void IC3SmtAbsAxioms::set_search_bound_callback(const SearchBoundCallback *cb)
{
    // The runs' engines are made by prove: each one is given the callback,
    // the one at hand at once.
    Prover::set_search_bound_callback(cb);
    if (engine_) engine_->set_search_bound_callback(cb);
}

bool IC3SmtAbsAxiomsCexHandler::refine_abstraction(const ProofObligation *o)
{
    if (IC3SmtAbsCexHandler::refine_abstraction(o)) return true;
    // Feasible for the predicates: the linearization step, counted and
    // timed (also when it throws) whether or not the model is non-linear.
    const double t0 = get_cpu_time_sec();
    ++num_lin_refinements;
    struct Timer {
        double &total;
        double t0;
        ~Timer() { total += get_cpu_time_sec() - t0; }
    } timer{lin_refinement_time, t0};
    if (!linearization || !engine) return false;
    if (!linearization->refine(*engine, abstract_trace)) return false;
    // The lemmas hold for good: for a blocking over more than one step
    // they go in outside the temporary-clause section.
    const bool temp = o->length() > 1 && state && state->solver;
    if (temp) state->solver->end_temp_clauses();
    linearization->strengthen(*engine);
    if (temp) state->solver->begin_temp_clauses();
    return true;
}

int IC3SmtAbsAxiomsCexHandler::operator()(Witness &trace)
{
    ModelManager *concrete = initializer ? initializer->concrete : nullptr;
    if (concrete && initializer->lin_refiner && (concrete->features() & (FEAT_NONLINEAR | FEAT_TRANSCENDENTAL)) != 0) {
        return initializer->lin_refiner->get_counterexample_trace(trace);
    }
    return IC3SmtAbsCexHandler::operator()(trace);
}

namespace {
// An abstract run of the vexil engine: the prover's counterexample handler
// in place of the engine's, linked to the run's engine and linearization
// step for the life of the scope.
struct AbstractRun {
    IC3SmtAbsAxiomsCexHandler &handler;
    IC3SmtAbsAxiomsInitializer &initializer;
    ~AbstractRun()
    {
        handler.engine = nullptr;
        handler.linearization = nullptr;
    }
    // Called with no run left (the modules of the last one are dropped).
    // The run's model is built by the initializer's init unless the run is
    // over the concrete model.
    IC3Smt *make(IC3SmtAbsAxiomsInitializer::RunKind kind, ModelManager *model, OptionsManager *opts, Logger *logger)
    {
        IC3Smt::Modules modules;
        initializer.start_run(kind, model);
        modules.initializer = &initializer;
        modules.abs_cex_handler = &handler;
        modules.model_by_initializer = kind != IC3SmtAbsAxiomsInitializer::LIVENESS_CONCRETE;
        IC3Smt *engine = new IC3Smt(logger, model, opts, true, modules);
        handler.engine = engine;
        handler.linearization = nullptr;
        return engine;
    }
};
} // namespace

IC3SmtAbsAxioms::~IC3SmtAbsAxioms()
{
    // The run and what the initializer holds for it (over the run's
    // model), then the set-up (the linearization refiner, then its
    // abstractor), the abstract model last.
    engine_.reset();
    init_.start_run(IC3SmtAbsAxiomsInitializer::INVARIANT, nullptr);
    lin_step_.reset();
    round_.reset();
    refiner_.reset();
    abstractor_.reset();
    abs_model_.reset();
}

namespace {
// live.mode 2 for a scope when the vexil model is non-linear.
class KLiveMode {
public:
    KLiveMode(OptionsManager *opts, bool nonlinear) : mode_(opts->live.mode), saved_(mode_)
    {
        if (nonlinear) mode_ = 2;
    }
    ~KLiveMode() { mode_ = saved_; }
    KLiveMode(const KLiveMode &) = delete;
    KLiveMode &operator=(const KLiveMode &) = delete;

private:
    int &mode_;
    int saved_;
};
} // namespace

bool IC3SmtAbsAxiomsLiveHandler::nonlinear() const
{
    return (concrete_->features() & (FEAT_NONLINEAR | FEAT_TRANSCENDENTAL)) != 0;
}

void IC3SmtAbsAxiomsLiveHandler::init(int prop_idx)
{
    KLiveMode mode(opts_, nonlinear());
    IC3SmtLiveHandler::init(prop_idx);
    if (!nonlinear() || !opts_->live.klive_use_bmc) return;
    // Lassos of a non-linear model are searched by BMC on the concrete
    // model, not on the linearized one the run works on; the falsifier
    // searches lassos, whatever the BMC option says.
    delete bmc;
    bmc = nullptr;
    OptionOverride<bool> no_klive(opts_->bmc.use_kliveness, false);
    bmc = new BmcProver(state->logger, concrete_, opts_);
    bmc->initialize(prop_idx);
}

void IC3SmtAbsAxiomsLiveHandler::operator()()
{
    KLiveMode mode(opts_, nonlinear());
    IC3SmtAbsLiveHandler::operator()();
}

lbool IC3SmtAbsAxiomsLiveHandler::operator()(const ProofObligation *o)
{
    KLiveMode mode(opts_, nonlinear());
    return IC3SmtAbsLiveHandler::operator()(o);
}

int IC3SmtAbsAxiomsLiveHandler::operator()(Witness &trace)
{
    KLiveMode mode(opts_, nonlinear());
    return IC3SmtAbsLiveHandler::operator()(trace);
}

bool IC3SmtAbsAxioms::nonlinear() const { return (model_->features() & (FEAT_NONLINEAR | FEAT_TRANSCENDENTAL)) != 0; }

IC3SmtAbsAxiomsInitializer::IC3SmtAbsAxiomsInitializer(ModelManager *concrete_model,
                                                       std::unique_ptr<ModelManager> &abstract_model,
                                                       OptionsManager *options)
    : concrete(concrete_model), abs_model(abstract_model), opts(options)
{
}

IC3SmtAbsAxiomsInitializer::~IC3SmtAbsAxiomsInitializer()
{
    lin_refiner.reset();
    lin_abstractor.reset();
}

void IC3SmtAbsAxiomsInitializer::init(IC3State *st)
{
    const int prop_idx = st->prop_idx;
    TermManager *tm = concrete->term_manager();
    if (run_kind == LIVENESS_CONCRETE) {
        // The run is over the concrete model: the base initialisation only,
        // which transforms nothing (see IC3SmtAbsAxioms::prove).
        OptionOverride<int> no_init_preds(opts->vexil.max_init_preds, 0);
        OptionOverride<bool> no_simple(opts->vexil.make_simple_property, false);
        OptionOverride<bool> no_reset(opts->vexil.add_initial_reset, false);
        IC3SmtAbsInitializer::init(st);
        return;
    }
    if (run_kind == INVARIANT) {
        transform(prop_idx);
    } else if (!concrete->get_klive_data(prop_idx).initialized) {
        // The counter (and k-zeno monitor) joins the concrete model, and
        // the linearization carries it over.
        const bool kzeno = concrete->kzeno_time_var() != nullptr && opts->live.use_kzeno;
        concrete->setup_klive(prop_idx, kzeno, opts->live.kzeno_increment_frequency < 0);
    }
    // The solver roles are set up for the linearized model's theories (a
    // liveness run keeps those of the concrete model).
    linearize(prop_idx, run_kind == INVARIANT);
    // The transformations were made on the concrete model: neither the
    // refinement nor the base initialisation is to convert the property or
    // add a reset state a second time.
    OptionOverride<int> no_init_preds(opts->vexil.max_init_preds, 0);
    OptionOverride<bool> no_simple(opts->vexil.make_simple_property, false);
    OptionOverride<bool> no_reset(opts->vexil.add_initial_reset, false);
    lin_refiner->init();
    lin_refiner->prop_index = prop_idx;
    if (run_kind == INVARIANT) {
        // The initial states first: lemmas that exclude spurious bad
        // initial states (they enter the linearized model).
        double t0 = get_cpu_time_sec();
        lin_refiner->refine_initial(lin_abstractor->abstract(tm->make_not(concrete->properties()[prop_idx].formula)));
        if (lin_refinement_time) *lin_refinement_time += get_cpu_time_sec() - t0;
    } else {
        // Most counterexamples to a k-liveness bound are real (the bound
        // must grow), and one that no model confirms costs the refiner its
        // whole budget; an undecided refinement only raises the bound, so
        // the budget is kept small.
        lin_refiner->max_iterations = 40;
        lin_refiner->check_decisions = opts->live.klive_refine_decisions;
    }
    // The IC3 run works on a copy of the linearized model, which the
    // linearization step strengthens with the lemmas of each refinement;
    // its safety questions carry no k-zeno bounds.
    TransitionSystem ts(abs_model.get());
    ts.remove_kzeno_bounds();
    ts.kzeno_time_var = nullptr;
    if (run_kind == LIVENESS_LINEARIZED) {
        // The tangent lemmas at the constants the factors of the state
        // products are compared with hold in every state: the run holds
        // them from the start (in the initial states and on both ends of a
        // step) instead of learning each from a refinement of a long
        // counterexample.
        for (const Term_ *l : lin_refiner->state_bound_lemmas()) {
            ts.add_init(l);
            ts.add_trans(l);
            ts.add_trans(abs_model->next(l));
        }
    }
    run_model->init(ts);
    // The k-liveness data of a liveness run is the concrete model's: the
    // linearized model's own k-zeno bounds and time variable would be
    // encoded a second time.
    if (run_kind == LIVENESS_LINEARIZED) run_model->set_klive_data(prop_idx, concrete->get_klive_data(prop_idx));
    if (linearized) linearized();
    IC3SmtAbsInitializer::init(st);
}

void IC3SmtAbsAxiomsInitializer::start_run(RunKind kind, ModelManager *model)
{
    run_kind = kind;
    run_model = model;
    linearized = nullptr;
    state = nullptr;
    atoms.clear();
    build = nullptr;
    live_host = nullptr;
    prepare = nullptr;
    pred2label.clear();
    label2pred.clear();
    num_preds = 0;
    live_refiner.reset();
    live_encoder.reset();
    refiner.reset();
    abstractor.reset();
    preds.clear();
    predicate_list.clear();
    init_preds.clear();
    rankrels.clear();
    live_preds.clear();
    abstract_bool_vars = true;
    implicit = true;
}

void IC3SmtAbsAxiomsInitializer::transform(int prop_idx)
{
    int m = opts->vexil.max_init_preds;
    bool simple = opts->vexil.make_simple_property, reset = opts->vexil.add_initial_reset;
    uint64_t c = 0, d = 0;
    if (m > 0 || (m < 0 && (simple || reset))) {
        c = SmtAbsRefiner::count_atoms(concrete, concrete->init());
        if (m != 0) d = SmtAbsRefiner::count_atoms(concrete, concrete->properties()[prop_idx].formula);
    }
    // Compared as unsigned: a negative M is never smaller than a count.
    uint64_t um = static_cast<uint64_t>(static_cast<int64_t>(m));
    if (simple || (m > 0 && um < c + d)) concrete->make_simple_property(prop_idx);
    if (reset || (m > 0 && um < c)) concrete->add_initial_reset();
}

void IC3SmtAbsAxiomsInitializer::linearize(int prop_idx, bool set_up_roles)
{
    lin_abstractor.reset(new LinearizationAbstractor(logger, concrete, opts));
    lin_abstractor->init(concrete->properties()[prop_idx].formula);
    lin_abstractor->print_ts_stats();
    abs_model.reset(new ModelManager(concrete->term_manager()));
    abs_model->init(*lin_abstractor->abstract_system());
    if (set_up_roles) opts->update_options(abs_model->features());
    lin_refiner.reset(new LinearizationRefiner(logger, lin_abstractor.get(), abs_model.get(), opts));
}

lbool IC3SmtAbsAxioms::prove(int prop_idx)
{
    if (prop_idx < 0 || static_cast<size_t>(prop_idx) >= model_->properties().size()) {
        throw Prover::error("invalid property index", -2);
    }
    has_invariant_ = has_trace_ = false;
    live_linearized_ = false;
    engine_.reset();
    lin_step_.reset();
    round_.reset();
    liveness_ = model_->properties()[prop_idx].kind != Property::INVARIANT;
    if (liveness_) return prove_liveness(prop_idx);
    return prove_invariant(prop_idx);
}

void IC3SmtAbsAxioms::start_linearization_step(bool live)
{
    lin_step_.reset(new LinearizationCexFilter(refiner_.get(), round_.get(), opts_, logger_, &lin_refinement_time_,
                                               &lin_refinements_));
    lin_step_->init_count = &init_lemmas_;
    lin_step_->trans_count = &trans_lemmas_;
    lin_step_->pred_count = &lemma_predicates_;
    lin_step_->live = live;
    cex_handler_.linearization = lin_step_.get();
}

// Liveness: on a non-linear model always as k-liveness. With the counter,
// or with the k-zeno monitor (time bound, save variable and counter), the
// counter joins the concrete model, which is then linearized like an
// invariant's (a flow with a parameter rate, x' = x + r * delta, is such a
// model; the non-linear solver in every IC3 query drowns in ever larger
// rationals): IC3 with implicit abstraction
// runs on the linearized model, every counterexample to the current bound
// that the predicate refinement finds feasible goes to the linearization
// refiner (lemmas, or a raise of the bound), and the falsifier searches
// lassos by BMC on the concrete model. Otherwise IC3 with implicit
// abstraction runs on the concrete model. A liveness property keeps its
// model as it is (no simple property, no reset state: the initializer's
// init clears the options for the base set-up): with the property made a
// single Boolean variable before the k-zeno set-up, the refinement check
// of a tank whose rate is the difference of two bounded inputs (the 'slow'
// contract of tests/zelk/shell/hybrid_input_rates_test.cpp) stays in the
// linearization refiner's check and never ends.
lbool IC3SmtAbsAxioms::prove_liveness(int prop_idx)
{
    OptionOverride<int> mode(opts_->live.mode, nonlinear() ? 2 : opts_->live.mode);
    // K-zeno counts with the monitor's save variable, whatever the counter
    // option says.
    const bool kzeno = model_->kzeno_time_var() != nullptr && opts_->live.use_kzeno;
    // A linear model, or one without the counter, stays concrete: run on
    // the linearized copy (without its k-zeno bounds), the k-zeno proof of
    // a timed latch (t' = t + d, b' = b or t' >= 5, F G b; the model of
    // VexilTest.KZenoStepsHandOverTheirPredicates) did not end.
    live_linearized_ = nonlinear() && (opts_->live.klive_use_counter || kzeno);
    if (!live_linearized_) {
        AbstractRun run{cex_handler_, init_};
        engine_.reset(run.make(IC3SmtAbsAxiomsInitializer::LIVENESS_CONCRETE, model_, opts_, logger_));
        if (search_bound_cb_) engine_->set_search_bound_callback(search_bound_cb_);
        engine_->set_concrete_model(model_);
        engine_->add_initial_predicates(initial_predicates_);
        engine_->add_initial_clauses(initial_clauses_);
        lbool r = engine_->prove(prop_idx);
        initial_clauses_kept_ = engine_->num_initial_clauses_kept();
        return r;
    }
    // The run's model is made by the initializer's init, called by the
    // run's core: the counter, the linearization and the copy of the
    // linearized model.
    round_.reset(new ModelManager(model_->term_manager()));
    AbstractRun run{cex_handler_, init_};
    engine_.reset(run.make(IC3SmtAbsAxiomsInitializer::LIVENESS_LINEARIZED, round_.get(), opts_, logger_));
    init_.linearized = [this]() { start_linearization_step(true); };
    if (search_bound_cb_) engine_->set_search_bound_callback(search_bound_cb_);
    engine_->set_concrete_model(model_);
    engine_->add_initial_predicates(initial_predicates_);
    engine_->add_initial_clauses(initial_clauses_);
    lbool r;
    try {
        OptionOverride<bool> minimize(opts_->vexil.refine_minimize_preds, false);
        r = engine_->prove(prop_idx);
        initial_clauses_kept_ = engine_->num_initial_clauses_kept();
    } catch (Prover::error &e) {
        if (e.code() != -5 || !lin_step_) throw;
        r = prove_without_abstraction(prop_idx, e, *lin_step_, true);
        initial_clauses_kept_ = engine_->num_initial_clauses_kept();
    }
    if (r != l_True) return r;
    Witness abs_inv;
    if (!engine_->get_final_invariant(abs_inv) || !map_invariant(abs_inv)) return l_Undef;
    has_invariant_ = true;
    return l_True;
}

// The invariant of the linearized model over the concrete model's terms;
// false when it mentions variables the concrete model does not have.
bool IC3SmtAbsAxioms::map_invariant(const Witness &abs_inv)
{
    TermManager *tm = model_->term_manager();
    invariant_.clear();
    // Products and divisions back, integer product variables replaced
    // by the product they stand for (they equal it in every reachable
    // state of the linearized model).
    hsh::HashMap<const Term_ *, const Term_ *> subst_map;
    for (const Term_ *v : abs_model_->statevars()) {
        if (const Term_ *d = abstractor_->int_product_def(v)) subst_map[v] = abstractor_->conc(d);
    }
    for (const Cube &c : abs_inv) {
        Cube out;
        for (const TheoryLit &l : c) {
            const Term_ *t = abstractor_->conc(lit_to_term(tm, l));
            // Divisions back too (nested ones over the rounds).
            for (int i = 0; i < 8; ++i) {
                TermManager::TermMap m(subst_map);
                for (const Term_ *d : get_fterms(tm, t, abstractor_->fdiv_symbol())) {
                    m[d] = tm->make_divide(d->children[0], d->children[1]);
                }
                if (m.empty()) break;
                std::vector<bool> marks;
                const Term_ *u = tm->substitute(t, m, marks, false);
                if (u == t) break;
                t = u;
            }
            out.push_back(term_to_lit(tm, t));
        }
        invariant_.push_back(out);
    }
    // Shift variables of the sine and named arguments of nested
    // transcendental functions have no concrete counterpart: an
    // invariant over them is no proof for the concrete model.
    if (model_->features() & FEAT_TRANSCENDENTAL) {
        std::vector<const Term_ *> vars;
        for (const Cube &c : invariant_) {
            for (const TheoryLit &l : c) collect_free_vars(tm, lit_to_term(tm, l), vars);
        }
        for (const Term_ *v : vars) {
            if (!model_->has_var(v)) return false;
        }
    }
    return true;
}

// A predicate refinement that fails (the interpolating solver finds no
// interpolant, no new predicate) would end the proof without a verdict,
// and the caller would then report a violated contract as holding up to
// its bound: plain IC3 on the same linearized model, still refined by the
// linearization, decides instead.
lbool IC3SmtAbsAxioms::prove_without_abstraction(int prop_idx, const Prover::error &e, IC3Smt::CexFilter &filter,
                                                 bool liveness)
{
    if (ic3_verbosity(logger_) >= 2) ic3log(logger_, 2) << "vexil: " << e.what() << ", plain IC3 on the linearized model" << endlog;
    ++ic3_fallbacks_;
    engine_.reset(new IC3Smt(logger_, round_.get(), opts_, false));
    if (search_bound_cb_) engine_->set_search_bound_callback(search_bound_cb_);
    engine_->set_cex_filter(&filter);
    if (liveness) engine_->set_falsifier_model(model_);
    engine_->add_initial_clauses(initial_clauses_);
    // When plain IC3 cannot go on either (a preimage whose projection meets
    // a non-linear term), the refinement failure stands.
    try {
        return engine_->prove(prop_idx);
    } catch (TerminationTest::terminated &) {
        throw;
    } catch (Prover::error &) {
        throw e;
    } catch (Exception &) {
        throw e;
    }
}

lbool IC3SmtAbsAxioms::prove_invariant(int prop_idx)
{
    TermManager *tm = model_->term_manager();
    // The run's model is made by the initializer's init, called by the
    // run's core: the model transformations, the linearization, the
    // refinement of the initial states and the copy of the linearized
    // model.
    round_.reset(new ModelManager(tm));
    AbstractRun run{cex_handler_, init_};
    engine_.reset(run.make(IC3SmtAbsAxiomsInitializer::INVARIANT, round_.get(), opts_, logger_));
    init_.linearized = [this]() { start_linearization_step(false); };
    if (search_bound_cb_) engine_->set_search_bound_callback(search_bound_cb_);
    engine_->add_initial_predicates(initial_predicates_);
    engine_->add_initial_clauses(initial_clauses_);
    lbool r;
    try {
        // Predicate minimisation is off on a non-linear model: its blocking
        // check is not reliable on predicates over abstract products.
        OptionOverride<bool> minimize(opts_->vexil.refine_minimize_preds,
                                      nonlinear() ? false : opts_->vexil.refine_minimize_preds);
        r = engine_->prove(prop_idx);
        initial_clauses_kept_ = engine_->num_initial_clauses_kept();
    } catch (Prover::error &e) {
        if (e.code() != -5 || !lin_step_) throw;
        r = prove_without_abstraction(prop_idx, e, *lin_step_, false);
        initial_clauses_kept_ = engine_->num_initial_clauses_kept();
    }
    if (r == l_Undef) return l_Undef;
    if (r == l_True) {
        Witness abs_inv;
        if (!engine_->get_final_invariant(abs_inv)) return l_Undef;
        if (!map_invariant(abs_inv)) return l_Undef;
        has_invariant_ = true;
        return l_True;
    }
    // A counterexample stands only when the refiner found it real: on a
    // non-linear model the refiner's own trace (checked against the
    // non-linear semantics), on a linear one the run's trace replayed on
    // the model.
    if (!lin_step_ || lin_step_->outcome != LinearizationCexFilter::REAL) return l_Undef;
    Witness cex;
    if (nonlinear()) {
        if (cex_handler_(cex) < -1) return l_Undef;
    } else if (engine_->get_counterexample_trace(cex) < -1) {
        return l_Undef;
    }
    // Only the concrete model's variables: the integer product variables
    // of the linearization have no place there.
    trace_.clear();
    for (const Cube &c : cex) {
        Cube out;
        for (const TheoryLit &l : c) {
            const Term_ *a = lit_to_term(tm, l);
            const Term_ *atom = a;
            while (atom->symbol == tm->not_symbol) atom = atom->children[0];
            const Term_ *v = atom->arity() == 2 ? atom->children[0] : atom;
            if (model_->has_var(v)) out.push_back(l);
        }
        trace_.push_back(out);
    }
    has_trace_ = true;
    return l_False;
}

int IC3SmtAbsAxioms::get_counterexample_trace(Witness &trace)
{
    trace.clear();
    if (liveness_) {
        if (!engine_) return -2;
        return engine_->get_counterexample_trace(trace);
    }
    if (!has_trace_) return -2;
    trace = trace_;
    return -1;
}

bool IC3SmtAbsAxioms::get_final_invariant(Witness &clauses)
{
    if (liveness_ && !live_linearized_) return engine_ && engine_->get_final_invariant(clauses);
    if (!has_invariant_) return false;
    clauses = invariant_;
    return true;
}

void IC3SmtAbsAxioms::get_counterexample_diverging_vars(std::vector<const Term_ *> &out)
{
    if (engine_) engine_->get_counterexample_diverging_vars(out);
}

Stats IC3SmtAbsAxioms::get_stats() const
{
    Stats out;
    // The generic engine's list, the abstraction's predicates and
    // refinements, the linearization refinements, then the liveness
    // figures. K is reported only when the option itself asks for
    // k-liveness (on a non-linear model the run forces it, the option keeps
    // its value).
    if (engine_) engine_->get_core_stats(out);
    if (engine_) {
        engine_->get_refinement_stats(out);
    } else {
        add_stat(out, "num_predicates", 0ul);
        add_stat(out, "num_refinements", 0ul);
        add_stat(out, "refinement_time", 0.0);
    }
    add_stat(out, "num_lin_refinements", static_cast<unsigned long>(lin_refinements_));
    add_stat(out, "lin_refinement_time", lin_refinement_time_);
    if (engine_ && liveness_) engine_->get_liveness_stats(out, opts_->live.mode == 2);
    return out;
}

Prover::LearntInfo *IC3SmtAbsAxioms::get_learnt_info()
{
    // The clauses are the invariant of the run's model as the IC3 run found
    // it, else its last frame (not mapped back to the concrete products),
    // for a liveness run as for an invariant: the next run checks each
    // clause before use.
    IC3SmtAbsLearntInfo *info = new IC3SmtAbsLearntInfo();
    if (engine_ && !engine_->get_final_invariant(info->clauses)) engine_->last_frame_clauses(info->clauses);
    if (engine_) info->predicates = engine_->predicates();
    return info;
}

void IC3SmtAbsAxioms::set_learnt_info(LearntInfo *info)
{
    // The predicates of an earlier run seed the abstraction (extra
    // predicates never make a verdict wrong). Its clauses go into the first
    // frame of the next run, each only when every initial state and
    // every successor of one satisfies it on the model as it is now: the
    // model may have changed since (a reset state, a simple property), and a
    // clause that excludes an initial state would make a proof wrong.
    const IC3SmtAbsLearntInfo *a = dynamic_cast<const IC3SmtAbsLearntInfo *>(info);
    if (a) {
        initial_predicates_ = a->predicates;
        initial_clauses_ = a->clauses;
    }
}

} // namespace trux::ic3
