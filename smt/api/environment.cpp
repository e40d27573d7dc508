// Solver environment: construction, pipeline, assertion stack, checks and
// models.
#include "smt/api/environment.h"

#include "smt/api/lemmaoracle.h"
#include "smt/api/multistream.h"
#include "smt/api/theoryregistry.h"
#include "smt/api/trace/capitracer.h"
#include "smt/api/trace/smtlib2apitracer.h"
#include "smt/dpll/allsathook.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/dpll/externaldpllenginehook.h"
#include "smt/dpll/tseitincnfgenerator_impl.h"
#include "smt/itp/atomclassifier.h"
#include "smt/itp/classifierdpllclausesink.h"
#include "smt/dpll/dpllproof.h"
#include "smt/itp/ielocalproofbuilder.h"
#include "smt/combination/interpolator.h"
#include "smt/parser/smtlib2parser.h"
#include "smt/preprocessing/constraintencoder.h"
#include "smt/preprocessing/freecoder.h"
#include "smt/preprocessing/modelstore.h"
#include "smt/preprocessing/nnfgenerator.h"
#include "smt/preprocessing/normalizer.h"
#include "smt/terms/polaritychecker.h"
#include "smt/preprocessing/rewritestack.h"
#include "smt/preprocessing/toplevelpropagator.h"
#include "smt/printer/smtlibtermprinter.h"
#include "smt/proof/proofmanager.h"
#include "smt/proof/unsatcore.h"
#include "smt/terms/stdtermsimplifier.h"
#include "smt/terms/termaig.h"
#include "smt/terms/termmanager.h"
#include "smt/terms/termnormalizer.h"
#include "smt/termsimplifications/termsimpl.h"
#include "smt/combination/theorymanager.h"
#include "smt/utils/configurationsetter.h"
#include "smt/utils/terminationtest.h"

#include <algorithm>
#include <bit>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <typeinfo>
#include <unordered_set>
#include "base/Sort.h"

namespace trux {

// The sink between the clausifier and the engine while interpolation or
// unsat cores are on. Clause requests go to the interpolation atom
// classifier's sink when there is one (it files atoms and clauses under
// the current group and forwards to the DPLL sink), else straight to the
// DPLL sink; every clause that ending a clause produces is recorded in the
// unsat core store against the formula being asserted.
class Environment::ClassifierSink {
public:
    ClassifierSink(TermManager *mgr, itp::AtomClassifier *classifier, UnsatCoreStore *store,
                   DpllClauseSink *dpll_sink)
        : dpll_sink(dpll_sink), core_store(store)
    {
        if (classifier) {
            itp_sink = new itp::AtomClassifierSink(mgr, classifier, dpll_sink);
        }
    }
    ~ClassifierSink() { delete itp_sink; }
    ClassifierSink(const ClassifierSink &) = delete;
    ClassifierSink &operator=(const ClassifierSink &) = delete;

    void begin_clause(bool b)
    {
        if (itp_sink) {
            itp_sink->begin_clause(b);
        } else {
            dpll_sink->begin_clause(b);
        }
    }
    int create_label(const Term_ *t) { return itp_sink ? itp_sink->create_label(t) : dpll_sink->create_label(t); }
    dpll::Lit add_literal(const Term_ *t, bool negated)
    {
        return itp_sink ? itp_sink->add_literal(t, negated) : dpll_sink->add_literal(t, negated);
    }
    dpll::Clause *end_clause()
    {
        dpll::Clause *c = itp_sink ? itp_sink->end_clause() : dpll_sink->end_clause();
        if (c && core_store) {
            core_store->add_clause(c);
        }
        // A detached clause (lemma-lifting cores: the engine kept none)
        // belongs to this sink: its reference is given back once the store
        // (and the classifier) took theirs; null when nobody kept it.
        if (c && dpll_sink->made_detached()) {
            bool kept = c->refcount() > 1;
            c->destroy();
            if (!kept) {
                return nullptr;
            }
        }
        return c;
    }

private:
    DpllClauseSink *dpll_sink;
    itp::AtomClassifierSink *itp_sink = nullptr;
    UnsatCoreStore *core_store;
};

template class TseitinCNFGenerator<Environment::ClassifierSink>;

namespace {

// What the clausifier writes to: the sink that the environment's
// clause-sink slot holds at the time of each call, so that a sink a
// derived environment puts into the slot after init receives every later
// clause.
class SlotSink : public DpllClauseSink {
public:
    SlotSink(TermManager *mgr, DpllSolver *solver, DpllClauseSink *const *slot)
        : DpllClauseSink(mgr, solver), slot(slot)
    {
    }
    void begin_clause(bool b) override { (*slot)->begin_clause(b); }
    dpll::Clause *end_clause() override
    {
        dpll::Clause *c = (*slot)->end_clause();
        last_detached = (*slot)->made_detached();
        return c;
    }
    int create_label(const Term_ *t) override { return (*slot)->create_label(t); }
    dpll::Lit add_literal(const Term_ *t, bool negated) override { return (*slot)->add_literal(t, negated); }

private:
    DpllClauseSink *const *slot;
};

} // namespace

Environment::Environment(const Configuration *config, bool tracing)
{
    term_manager_ = new TermManager();
    owns_term_manager_ = true;
    construct(config, tracing);
}

Environment::Environment(const Configuration *config, TermManager *shared, bool tracing)
{
    term_manager_ = shared;
    owns_term_manager_ = false;
    construct(config, tracing);
}

// The tracing switch says whether this environment may trace API calls at
// all: the caller's own (the function API's) may, the helper environments
// that components make for themselves on the same configuration may not.
void Environment::construct(const Configuration *config, bool tracing)
{
    install_lemma_oracle_solver();
    config->copy_to(&config_);
    // Interpolants are read off the unsat proof, and top-level propagation
    // would drop atoms from their groups: a configuration with interpolation
    // on gets the same dependent settings the option setter applies.
    // Shallow levels are not used with interpolation: a popped level's
    // formulas stay in the engine and in their groups, so the symbols they
    // named would still count as shared, and interpolants could name
    // symbols of one side only; engine levels forget them.
    // Free-input propagation is off for the same reason as top-level
    // propagation: it replaces a formula's unconstrained part by a proxy
    // constant and, once a later formula of another group constrains an
    // input again, files the proxy's definition under that later group, so
    // the proxy becomes shared and interpolants name it.
    if (config_.interpolation) {
        config_.proof_generation = true;
        config_.preprocessor.toplevel_propagation = false;
        config_.preprocessor.free_input_propagation = false;
        config_.shallow_incrementality = false;
    }
    log_stream_ = new file_ostream(stdout);
    logger_.set_stream(log_stream_);
    if (owns_term_manager_) {
        term_simplifier_ = new StdTermSimplifier(term_manager_);
        term_manager_->simplifier = term_simplifier_;
        term_manager_->simplification_enabled = true;
        term_simplifier_->set_logger(&logger_);
        term_manager_->bool_args_forbidden = !config_.allow_bool_function_args;
    }
    if (!config_.debug.term_simplifications) {
        term_manager_->simplification_enabled = false;
    }
    logger_.set_verbosity(static_cast<int>(config_.verbosity));
    if (config_.debug.log_sections.empty()) {
        logger_.enable_all_sections(true);
    } else {
        for (const std::string &s : config_.debug.log_sections) {
            logger_.enable_section(s.c_str());
        }
    }
    try {
        init();
        if (tracing) {
            setup_tracer();
        }
    } catch (...) {
        delete tracer_;
        if (owns_trace_stream_) {
            delete trace_stream_;
        }
        destroy_pipeline();
        delete constraint_encoder_;
        if (owns_term_manager_) {
            delete term_manager_;
            delete term_simplifier_;
        }
        throw;
    }
}

void Environment::setup_tracer()
{
    int mode = config_.debug.api_call_trace;
    if (mode == 0) {
        return;
    }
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
        if (owns_trace_stream_) {
            delete trace_stream_;
        }
        trace_stream_ = nullptr;
        owns_trace_stream_ = false;
        return;
    }
    if (mode == 1 || mode == 3) {
        tracer_ = new SmtLib2ApiTracer(&config_, term_manager_, trace_stream_, mode == 1,
                                       config_.debug.api_call_trace_dump_config);
    } else if (mode == 2) {
        tracer_ = new CApiTracer(&config_, term_manager_, *trace_stream_, config_.debug.api_call_trace_dump_config);
    }
}

Environment::~Environment()
{
    delete constraint_encoder_;
    constraint_encoder_ = nullptr;
    delete tracer_;
    if (owns_trace_stream_) {
        delete trace_stream_;
    }
    destroy_pipeline();
    for (ModelStore *s : held_models_) {
        // A model handle that outlives the terms its store reads keeps only
        // its release.
        if (owns_term_manager_ && s->get_refcount() > 1) {
            s->orphan();
        }
        s->unref();
    }
    if (owns_term_manager_) {
        delete term_manager_;
        delete term_simplifier_;
    }
    logger_.set_stream(&std::cout);
    delete log_stream_;
}

void Environment::init()
{
    interrupted_ = false;
    trivial_unsat_level_ = -1;
    last_result_ = -1;
    num_asserted_ = 0;
    model_store_ = nullptr;
    engine_depth_ = 0;
    shallow_labels_.clear();
    next_label_id_ = 1;
    if (external_dpll_) {
        auto *hook = new ExternalDpllEngineHook(&config_.dpll, term_manager_);
        hook->set_dpll_engine_interface(external_dpll_);
        dpll_ = hook;
    } else {
        dpll_ = new DpllSolver(&config_.dpll, term_manager_);
    }
    theory_manager_ = new TheoryManager(&config_.theory, term_manager_, dpll_);
    dpll_->set_theory_manager(theory_manager_);
    theory_manager_->set_logger(&logger_);
    theory_manager_->set_termination_test(&stop_test_);
    for (int k = 0; k < static_cast<int>(TheoryKind::NUM_KINDS); ++k) {
        const TheoryEntry &e = theory_entry(static_cast<TheoryKind>(k));
        if (e.available && e.attach) {
            e.attach(*theory_manager_, *term_manager_, config_);
        }
    }
    dpll_->set_logger(&logger_, config_.verbosity > 2 ? "DPLL" : "", "");
    rewrite_stack_ = new RewriteStack();
    if (config_.preprocessor.toplevel_propagation) {
        toplevel_propagator_ = new ToplevelPropagator(term_manager_, rewrite_stack_, config_.model_generation, true,
                                                      config_.theory.na.div_by_zero_mode == 1);
        toplevel_propagator_->set_logger(&logger_);
    }
    if (config_.preprocessor.simplification & (2 | 4 | 8 | 16 | 32)) {
        term_normalizer_ = new TermNormalizer(term_manager_);
        term_normalizer_->set_logger(&logger_);
        register_preprocessing_normalizations(&config_, term_normalizer_, rewrite_stack_);
    }
    if (config_.preprocessor.free_input_propagation) {
        free_coder_ = new FreeCoder(term_manager_, rewrite_stack_);
        free_coder_->set_logger(&logger_);
    }
    if (constraint_encoder_) {
        constraint_encoder_->reset(rewrite_stack_);
    } else {
        ConstraintEncoder::config c;
        c.constr_abstraction = config_.interpolation && config_.preprocessor.interpolation_ite_elimination;
        c.ite_simplification = (config_.preprocessor.simplification & 1) != 0;
        c.ite_minimization = config_.preprocessor.ite_minimization;
        c.ite_minimization_call_limit = config_.preprocessor.ite_minimization_call_limit;
        c.bv_div_by_zero_uf = config_.theory.bv.div_by_zero_mode == 1;
        c.fp_minmax_zero_uf = config_.theory.fp.minmax_zero_mode == 4;
        c.times_zero_line = false;
        c.div_by_zero_uf = config_.theory.na.div_by_zero_mode == 1;
        c.fp_to_bv_overflow_uf = config_.theory.fp.to_bv_overflow_mode == 1;
        constraint_encoder_ = new ConstraintEncoder(term_manager_, c, rewrite_stack_);
    }
    polarity_checker_ = new PolarityChecker(term_manager_);
    // The theory solvers read the polarities only for the pure-literal
    // filter: with polarities, the arithmetic solver also leaves the split
    // of an equality that occurs only positively, which the interpolation of
    // mixed equalities does not cope with yet.
    if (config_.theory.pure_literal_filtering) {
        theory_manager_->set_polarity_checker(polarity_checker_);
    }
    if (config_.unsat_core_generation != 0) {
        unsat_core_store_ = new UnsatCoreStore(dpll_);
    }
    if (config_.interpolation) {
        classifier_ = new itp::AtomClassifier();
        classifier_->solver = dpll_;
        for (int i = 0; i < num_itp_groups_; ++i) {
            classifier_->new_group_index();
        }
        theory_manager_->set_classifier(classifier_);
    }
    constraint_encoder_->set_classifier(classifier_);
    false_formula_group_ = -1;
    clause_sink_ = new DpllClauseSink(term_manager_, dpll_, polarity_checker_, config_.unsat_core_generation == 2);
    slot_sink_ = new SlotSink(term_manager_, dpll_, &clause_sink_);
    if (config_.interpolation || config_.unsat_core_generation != 0) {
        classifier_sink_ = new ClassifierSink(term_manager_, classifier_, unsat_core_store_, slot_sink_);
        cnf_generator_ = new TseitinCNFGenerator<ClassifierSink>(term_manager_, classifier_sink_,
                                                                 config_.preprocessor.full_cnf_conversion);
    } else {
        cnf_generator_ = new TseitinCNFGenerator<DpllClauseSink>(term_manager_, slot_sink_,
                                                                 config_.preprocessor.full_cnf_conversion);
    }
    if (config_.preprocessor.partial_nnf_conversion) {
        nnf_generator_ = new NNFGenerator(term_manager_);
    }
    set_termination_test(termination_test_);
}

void Environment::forget_ie_local_proof()
{
    proof::release(ie_local_proof_);
    proof::release(ie_local_source_);
    ie_local_proof_ = nullptr;
    ie_local_source_ = nullptr;
}

void Environment::destroy_pipeline()
{
    forget_ie_local_proof();
    // First, while every component a held model may still need is there.
    reset_model();
    delete toplevel_propagator_;
    delete term_normalizer_;
    delete free_coder_;
    delete nnf_generator_;
    delete cnf_generator_;
    delete classifier_sink_;
    delete clause_sink_;
    delete slot_sink_;
    delete rewrite_stack_;
    delete polarity_checker_;
    delete unsat_core_store_;
    unsat_core_store_ = nullptr;
    if (theory_manager_) {
        theory_manager_->set_classifier(nullptr);
    }
    delete classifier_;
    classifier_ = nullptr;
    delete theory_manager_;
    delete dpll_;
    toplevel_propagator_ = nullptr;
    term_normalizer_ = nullptr;
    free_coder_ = nullptr;
    nnf_generator_ = nullptr;
    cnf_generator_ = nullptr;
    classifier_sink_ = nullptr;
    clause_sink_ = nullptr;
    slot_sink_ = nullptr;
    rewrite_stack_ = nullptr;
    polarity_checker_ = nullptr;
    theory_manager_ = nullptr;
    dpll_ = nullptr;
}

void Environment::do_reset()
{
    if (constraint_encoder_) {
        constraint_encoder_->reset(rewrite_stack_);
    }
    destroy_pipeline();
    assertion_stack_.clear();
    assertion_groups_.clear();
    shallow_labels_.clear();
    num_markers_ = 0;
}

// The next pipeline numbers its variables from the start again: the
// external engine forgets what it was given.
void Environment::reset_external_interface()
{
    if (external_dpll_) {
        external_dpll_->reset_interface();
    }
}

void Environment::set_external_solver(dpll::ExternalDpllInterface *e)
{
    if (!assertion_stack_.empty()) {
        throw error("can't set external solver, assertion stack is not empty");
    }
    reset_model();
    external_dpll_ = e;
    do_reset();
    init();
}

// A store that model handles still hold is completed and detached from the
// pipeline first: the pipeline changes with the next check and goes with a
// reset.
void Environment::reset_model()
{
    if (!held_models_.empty()) {
        release_held_models();
    }
    engine_model_ = false;
    model_assumption_vars_.clear();
    model_answers_.clear();
    if (!model_store_) {
        return;
    }
    if (model_store_->get_refcount() > 1) {
        try {
            if (model_store_->get_state() == 0) {
                compute_model();
            }
            model_store_->detach();
        } catch (const Exception &) {
            // An invalid model stays as far as it was built; its holders
            // see the error on their next request.
        }
        // The environment keeps its reference while others hold the store:
        // a garbage collection must not free the terms it still reads.
        held_models_.push_back(model_store_);
    } else {
        model_store_->unref();
    }
    model_store_ = nullptr;
    delete model_rebuild_;
    model_rebuild_ = nullptr;
}

// The incremental pipeline can leave the theories' values of a check
// inconsistent with one another (the store then refuses the model): the
// formulas of that check are checked again from scratch, in one level, and
// the fresh environment's model takes the place of the store's. The store
// answers the values the engine fixed before it completes the model, so
// the caller may already hold some values of the refused model: the fresh
// check keeps them first (a caller reading a trace step by step would
// otherwise get a mix of two models, which is no model at all), and only
// when no model has them all does it go without. False when neither
// check answers sat (the error stands).
bool Environment::rebuild_model()
{
    if (model_rebuild_ || !config_.model_generation || !term_manager_) {
        return false;
    }
    if (!model_answers_.empty() && rebuild_model_with(true)) {
        return true;
    }
    return rebuild_model_with(false);
}

bool Environment::rebuild_model_with(bool keep_answers)
{
    Environment *fresh = new Environment(&config_, term_manager_, false);
    try {
        fresh->set_termination_test(termination_test_);
        for (size_t i = 0; i < num_asserted_ && i < assertion_stack_.size(); ++i) {
            if (assertion_stack_[i]) {
                fresh->assert_formula(assertion_stack_[i]);
            }
        }
        for (const Term_ *a : model_assumptions_) {
            fresh->assert_formula(a);
        }
        if (keep_answers) {
            TermManager &tm = *term_manager_;
            // (abstract values of uninterpreted sorts name nothing the
            // fresh check knows: those are not kept)
            for (const auto &[t, v] : model_answers_) {
                if (t->symbol->get_output_type() == tm.bool_type) {
                    if (v == tm.true_term || v == tm.false_term) {
                        fresh->assert_formula(v == tm.true_term ? t : tm.make_not(t));
                    }
                } else if (termsimpl::is_value(&tm, v, false)) {
                    fresh->assert_formula(tm.make_equal(t, v));
                }
            }
        }
        if (fresh->check() != 1 || !fresh->get_model_store()) {
            delete fresh;
            return false;
        }
        ModelStore *store = fresh->get_model_store();
        // Completes and checks the fresh model at once.
        if (!store->debug_check()) {
            delete fresh;
            return false;
        }
        store->ref();
        if (model_store_) {
            model_store_->unref();
        }
        model_store_ = store;
        model_rebuild_ = fresh;
    } catch (const Exception &) {
        delete fresh;
        return false;
    }
    return true;
}

void Environment::reset_after_interrupted()
{
    interrupted_ = false;
    reset_model();
    std::vector<const Term_ *> stack = std::move(assertion_stack_);
    std::vector<int> groups = std::move(assertion_groups_);
    do_reset();
    reset_external_interface();
    init();
    assertion_stack_ = std::move(stack);
    assertion_groups_ = std::move(groups);
    num_markers_ = static_cast<int>(std::count(assertion_stack_.begin(), assertion_stack_.end(), nullptr));
}

void Environment::set_termination_test(const TerminationTest *t)
{
    termination_test_ = t;
    stop_test_.user = t;
    if (dpll_) {
        dpll_->set_termination_test(&stop_test_);
    }
    if (theory_manager_) {
        theory_manager_->set_termination_test(&stop_test_);
    }
    if (cnf_generator_) {
        cnf_generator_->set_termination_test(&stop_test_);
    }
    if (toplevel_propagator_) {
        toplevel_propagator_->set_termination_test(&stop_test_);
    }
    if (model_store_) {
        model_store_->set_termination_test(&stop_test_);
    }
}

// --- declarations ----------------------------------------------------------------

const Symbol *Environment::declare_function(const std::string &name, const Type *type)
{
    const Symbol *s = term_manager_->make_symbol(name, type);
    if (tracer_) {
        tracer_->trace_symbol_declaration(s);
    }
    return s;
}

const Symbol *Environment::get_symbol(const std::string &name) const
{
    return term_manager_->signature->get_symbol(name.c_str());
}

const Type *Environment::get_compound_type(const std::vector<const Type *> &components)
{
    return term_manager_->get_compound_type(components);
}

const Type *Environment::get_simple_type(const std::string &name)
{
    const Type *t = term_manager_->get_simple_type(name, true);
    if (!t) {
        throw error("Undeclared type: " + name);
    }
    return t;
}

const Type *Environment::get_enum_type(const std::string &name)
{
    const Type *t = get_simple_type(name);
    if (!term_manager_->is_enum_type(t)) {
        throw error("Not an enum type: " + name);
    }
    return t;
}

void Environment::declare_simple_type(const std::string &name)
{
    if (term_manager_->get_simple_type(name, true)) {
        throw error("Already-declared type: " + name);
    }
    const Type *t = term_manager_->get_simple_type(name);
    if (tracer_) {
        tracer_->trace_type_declaration(t);
    }
}

void Environment::declare_enum_type(const std::string &name, const std::vector<std::string> &values)
{
    if (term_manager_->get_simple_type(name, true)) {
        throw error("Already-declared type: " + name);
    }
    const Type *t = term_manager_->get_enum_type(name, values);
    if (tracer_) {
        tracer_->trace_type_declaration(t);
    }
}

// --- assertion stack ----------------------------------------------------------------

void Environment::push_backtrack_point()
{
    if (tracer_) {
        tracer_->trace_push_backtrack_point();
    }
    assertion_stack_.push_back(nullptr);
    if (config_.interpolation) {
        assertion_groups_.push_back(-1);
    }
    ++num_markers_;
}

// With interpolation on, the group of each stack entry (-1 for a marker)
// leaves with the entry.
void Environment::drop_last_group()
{
    if (config_.interpolation && !assertion_groups_.empty()) {
        assertion_groups_.pop_back();
    }
}

int Environment::num_backtrack_points() const
{
    return num_markers_;
}

int Environment::engine_depth() const
{
    return config_.shallow_incrementality ? static_cast<int>(shallow_labels_.size()) : engine_depth_;
}

void Environment::pop_backtrack_point()
{
    if (tracer_) {
        tracer_->trace_pop_backtrack_point();
    }
    if (num_backtrack_points() == 0) {
        throw error("no backtrack points to pop");
    }
    // After a failed check the engine is rebuilt from the assertion stack
    // first: its own backtrack points may not match the stack's.
    if (interrupted_) {
        reset_after_interrupted();
    }
    while (assertion_stack_.size() > num_asserted_) {
        const Term_ *t = assertion_stack_.back();
        assertion_stack_.pop_back();
        drop_last_group();
        if (!t) {
            --num_markers_;
            return;
        }
    }
    do_pop_backtrack_point();
}

void Environment::do_pop_backtrack_point()
{
    logger_("") << loglevel(1) << "pop" << endlog;
    reset_model();
    // The classifier goes first: undoing an atom's symbol counts reads the
    // atom's term, which the engine's pop forgets.
    if (classifier_ && !config_.shallow_incrementality) {
        classifier_->pop_backtrack_point();
    }
    while (!assertion_stack_.empty()) {
        const Term_ *t = assertion_stack_.back();
        assertion_stack_.pop_back();
        drop_last_group();
        --num_asserted_;
        if (!t) {
            --num_markers_;
            break;
        }
    }
    if (config_.shallow_incrementality) {
        do_pop_shallow_backtrack_point();
        constraint_encoder_->reset(rewrite_stack_);
        return;
    }
    dpll_->pop_backtrack_point();
    --engine_depth_;
    if (trivial_unsat_level_ >= 0 && engine_depth() < trivial_unsat_level_) {
        trivial_unsat_level_ = -1;
        false_formula_group_ = -1;
    }
    constraint_encoder_->reset(rewrite_stack_);
    rewrite_stack_->pop_backtrack_point();
    cnf_generator_->pop_backtrack_point();
    if (toplevel_propagator_) {
        toplevel_propagator_->pop_backtrack_point();
    }
    if (free_coder_) {
        free_coder_->pop_backtrack_point();
    }
    polarity_checker_->pop_backtrack_point();
    if (unsat_core_store_) {
        unsat_core_store_->pop_backtrack_point();
    }
}

void Environment::do_push_backtrack_point()
{
    logger_("") << loglevel(1) << "push" << endlog;
    if (config_.shallow_incrementality) {
        int v = do_push_shallow_backtrack_point();
        if (classifier_) {
            classifier_->add_btpoint_atom(v);
        }
        return;
    }
    rewrite_stack_->push_backtrack_point();
    if (toplevel_propagator_) {
        toplevel_propagator_->push_backtrack_point();
    }
    if (free_coder_) {
        free_coder_->push_backtrack_point();
    }
    polarity_checker_->push_backtrack_point();
    cnf_generator_->push_backtrack_point();
    int guard = dpll_->push_backtrack_point();
    if (classifier_) {
        classifier_->push_backtrack_point();
        classifier_->add_btpoint_atom(guard);
    }
    if (unsat_core_store_) {
        unsat_core_store_->push_backtrack_point();
    }
    ++engine_depth_;
}

int Environment::do_push_shallow_backtrack_point()
{
    std::string name = ".btlabel" + std::to_string(next_label_id_++);
    const Term_ *label = term_manager_->make_constant(term_manager_->make_symbol(name, term_manager_->bool_type));
    shallow_labels_.push_back(label);
    if (toplevel_propagator_) {
        toplevel_propagator_->set_protected(label);
    }
    int v = -1;
    dpll_->make_proxy(label, &v);
    return v;
}

int Environment::do_pop_shallow_backtrack_point()
{
    const Term_ *label = shallow_labels_.back();
    shallow_labels_.pop_back();
    // The unit clause goes straight to the engine: it is no formula of the
    // caller's (no core, no interpolation group).
    clause_sink_->begin_clause(true);
    clause_sink_->add_literal(label, false);
    dpll::Clause *c = clause_sink_->end_clause();
    if (c && clause_sink_->made_detached()) {
        c->destroy();
    }
    if (trivial_unsat_level_ >= 0 && static_cast<int>(shallow_labels_.size()) < trivial_unsat_level_) {
        trivial_unsat_level_ = -1;
        false_formula_group_ = -1;
    }
    return dpll_->proxy_for_term(label);
}

void Environment::add_shallow_assumptions(std::vector<dpll::Lit> &lits) const
{
    for (const Term_ *label : shallow_labels_) {
        lits.push_back(static_cast<dpll::Lit>(2 * dpll_->proxy_for_term(label) + 1));
    }
}

void Environment::assert_formula(const Term_ *formula)
{
    if (config_.interpolation && current_itp_group_ < 0) {
        throw error("Interpolation enabled, but no interpolation group set");
    }
    assertion_stack_.push_back(formula);
    if (config_.interpolation) {
        assertion_groups_.push_back(current_itp_group_);
    }
    if (tracer_) {
        tracer_->trace_assert_formula(formula);
    }
}

void Environment::reset_assertions()
{
    if (tracer_) {
        tracer_->trace_reset_assertions();
    }
    do_reset();
    reset_external_interface();
    num_itp_groups_ = 0;
    current_itp_group_ = -1;
    init();
}

void Environment::get_asserted_formulas(std::vector<const Term_ *> &out) const
{
    out.clear();
    for (const Term_ *t : assertion_stack_) {
        if (t) {
            out.push_back(t);
        }
    }
}

void Environment::do_assert_stack()
{
    // Formulas of theories that are not built are refused before any
    // pending entry reaches the engine; they stay pending, so every later
    // check is refused too (none may answer without them).
    for (size_t i = num_asserted_; i < assertion_stack_.size(); ++i) {
        const Term_ *t = assertion_stack_[i];
        if (!t) {
            continue;
        }
        std::string why = check_formula(*term_manager_, t);
        if (!why.empty()) {
            throw error(why);
        }
        if (t->symbol->get_output_type() != term_manager_->bool_type) {
            throw error("asserted term is not a formula: " + to_smt2_string(t));
        }
    }
    bool batch = !config_.interpolation && config_.unsat_core_generation == 0 && !config_.proof_generation;
    const Term_ *pending = nullptr;
    while (num_asserted_ < assertion_stack_.size()) {
        const Term_ *t = assertion_stack_[num_asserted_++];
        if (t) {
            if (batch) {
                pending = pending ? term_manager_->make_and(pending, t) : t;
            } else {
                if (classifier_) {
                    size_t i = num_asserted_ - 1;
                    classifier_->cur_group = i < assertion_groups_.size() ? assertion_groups_[i] : -1;
                }
                do_assert_formula(t, true);
            }
        } else {
            if (pending) {
                do_assert_formula(pending, true);
                pending = nullptr;
            }
            do_push_backtrack_point();
        }
    }
    if (pending) {
        do_assert_formula(pending, true);
    }
}

void Environment::do_assert_formula(const Term_ *formula, bool encode)
{
    const Term_ *f = formula;
    if (unsat_core_store_) {
        f = unsat_core_store_->add_formula(f);
        // The label is assumed at every check: the free coder must not take
        // it for an unconstrained input.
        if (free_coder_ && unsat_core_store_->last_label()) {
            free_coder_->set_protected(unsat_core_store_->last_label());
        }
    }
    if (trivial_unsat_level_ >= 0) {
        return;
    }
    if (config_.shallow_incrementality && !shallow_labels_.empty()) {
        f = term_manager_->make_or(shallow_labels_.back(), f);
    }
    if (nnf_generator_) {
        f = nnf_generator_->apply_partial(f);
    }
    logger_("") << loglevel(1) << "preprocessing..." << endlog;
    if (free_coder_) {
        free_coder_->open_session();
    }
    auto step = [&](const char *what) { logger_("") << loglevel(2) << what << flushlog; };
    auto done = [&] { logger_("") << loglevel(2) << "done" << endlog; };
    if (toplevel_propagator_) {
        step(" propagating top-level information...");
        f = (*toplevel_propagator_)(f, config_.preprocessor.toplevel_propagation_limit);
        done();
    }
    if (free_coder_) {
        step(" propagating free inputs...");
        f = (*free_coder_)(f);
        done();
        const Term_ *side = nullptr;
        free_coder_->close_session(side);
        if (side) {
            f = term_manager_->make_and(f, side);
        }
    }
    if (term_normalizer_) {
        step(" simplifying...");
        f = (*term_normalizer_)(f);
        done();
    }
    if (encode) {
        // A reset encoder has lost its test; constr constants carry the
        // group of the formula they were made for.
        constraint_encoder_->set_termination_test(&stop_test_);
        if (classifier_) {
            constraint_encoder_->set_classifier(classifier_);
        }
        step(" constraint encoding...");
        f = (*constraint_encoder_)(f);
    }
    done();
    polarity_checker_->add_formula(f);
    done();
    if (f == term_manager_->false_term) {
        reset_model();
        trivial_unsat_level_ = engine_depth();
        if (unsat_core_store_) {
            unsat_core_store_->set_trivial_unsat_core();
        }
        if (classifier_) {
            false_formula_group_ = classifier_->cur_group;
        }
    } else if (f != term_manager_->true_term) {
        reset_model();
        step(" converting to cnf...");
        (*cnf_generator_)(f);
        done();
    }
}

// --- checks ---------------------------------------------------------------------

namespace {

// Switches the term manager's type checking off for a scope.
struct NoTypecheck {
    TermManager *m;
    bool saved;
    explicit NoTypecheck(TermManager *mgr) : m(mgr), saved(mgr->typecheck_enabled) { m->typecheck_enabled = false; }
    ~NoTypecheck() { m->typecheck_enabled = saved; }
};

} // namespace

// Hands the recorded assertions to the pipeline; a failure on the way (a
// theory refusing an atom, say) leaves the engine with part of them, so it
// is rebuilt before its next use.
void Environment::assert_stack_or_mark_broken()
{
    try {
        do_assert_stack();
    } catch (...) {
        interrupted_ = true;
        throw;
    }
}

int Environment::check()
{
    try {
        return do_check();
    } catch (TerminationTest::terminated &) {
        // The engine stopped anywhere in its search: it is rebuilt before
        // its next use.
        interrupted_ = true;
        last_result_ = -1;
        throw;
    }
}

int Environment::do_check()
{
    NoTypecheck no_tc(term_manager_);
    if (tracer_) {
        tracer_->trace_check();
    }
    if (!config_.debug.solver_enabled) {
        return -1;
    }
    if (interrupted_) {
        reset_after_interrupted();
    }
    assert_stack_or_mark_broken();
    reset_model();
    unsat_assumptions_.clear();
    last_result_ = -1;
    forget_ie_local_proof();
    if (trivial_unsat_level_ >= 0) {
        last_result_ = 0;
        return 0;
    }
    logger_("") << loglevel(1) << "searching..." << endlog;
    std::vector<dpll::Lit> labels;
    add_shallow_assumptions(labels);
    if (unsat_core_store_) {
        unsat_core_store_->get_assumptions(labels);
    }
    bool sat;
    try {
        sat = solve_engine(labels);
    } catch (...) {
        // A stop or a failure inside the search (the non-linear refinement
        // finding no new lemma, theories that cannot combine their models)
        // leaves the engine anywhere in it: it is rebuilt before its next
        // use, and the failure reaches the caller as it is.
        interrupted_ = true;
        throw;
    }
    if (sat) {
        last_result_ = 1;
        make_model_store(nullptr);
        return 1;
    }
    trivial_unsat_level_ = engine_depth();
    last_result_ = 0;
    return 0;
}

int Environment::check_with_assumptions(const std::vector<TheoryLit> &assumptions)
{
    std::vector<Literal> lits;
    lits.reserve(assumptions.size());
    for (const TheoryLit &a : assumptions) {
        lits.push_back(Literal{a.atom(), a.negated()});
    }
    return check_with_literals(lits);
}

int Environment::check_with_literals(const std::vector<Literal> &assumptions)
{
    NoTypecheck no_tc(term_manager_);
    if (tracer_) {
        std::vector<TheoryLit> lits;
        for (const Literal &a : assumptions) {
            lits.emplace_back(a.term, a.negated);
        }
        tracer_->trace_check_with_assumptions(lits);
    }
    if (!config_.debug.solver_enabled) {
        return -1;
    }
    if (interrupted_) {
        reset_after_interrupted();
    }
    assert_stack_or_mark_broken();
    std::vector<dpll::Lit> lits;
    for (const Literal &a : assumptions) {
        // A negation is given by the literal's flag, never by a negated
        // term: the atom itself must be a Boolean atom.
        const Term_ *t = a.term;
        const bool neg = a.negated;
        SymbolTag::tag tag = term_manager_->get_tag(t->symbol);
        if (t->symbol->get_output_type() != term_manager_->bool_type || tag == SymbolTag::AND ||
            tag == SymbolTag::OR || tag == SymbolTag::NOT || tag == SymbolTag::IFF || tag == SymbolTag::TRUE ||
            tag == SymbolTag::FALSE) {
            throw error("assumptions can only be literals");
        }
        if (free_coder_) {
            assumption_restore_freed(t);
        }
        int v = toplevel_propagator_ ? assumption_restore_substituted(t) : dpll_->proxy_for_term(t);
        if (v < 0) {
            v = define_atom(t);
        }
        lits.push_back(static_cast<dpll::Lit>(2 * v + (neg ? 1 : 0)));
        dpll_->set_frozen(v, true);
    }
    reset_model();
    last_result_ = -1;
    forget_ie_local_proof();
    unsat_assumptions_.clear();
    if (trivial_unsat_level_ >= 0) {
        last_result_ = 0;
        return 0;
    }
    // Formulas of open shallow levels hold under assumptions too.
    add_shallow_assumptions(lits);
    if (unsat_core_store_) {
        unsat_core_store_->get_assumptions(lits);
    }
    bool sat;
    try {
        sat = solve_engine(lits, true);
    } catch (...) {
        interrupted_ = true;
        throw;
    }
    // A run stopped at the decision budget decided nothing: read as an
    // unsatisfiable answer it refuted a satisfiable query (four pigeons in
    // four holes under a budget of one decision, IC3SolverTest.
    // DecisionLimitedQueries).
    if (budget_reached_) {
        return -1;
    }
    if (sat) {
        last_result_ = 1;
        make_model_store(&assumptions);
        if (model_store_) {
            // The store reads the values of problem variables only: the
            // assumptions' variables count as such while it reads the
            // values of this check (an old assumption's atom can mention a
            // constant that top-level propagation has substituted since).
            // Left to a later, lazy computation, the values of the atoms
            // outside the assertions are lost: assumed f(a) = b and a != b,
            // the model made (and (= (f a) b) (not (= a b))) false
            // (EnvFixture.ModelUnderAssumptionsOutsideTheAssertions).
            std::vector<int> marked;
            for (dpll::Lit l : lits) {
                int v = static_cast<int>(l >> 1);
                if (!dpll_->is_problem_var(v)) {
                    dpll_->set_problem_var(v, true);
                    marked.push_back(v);
                }
            }
            compute_model();
            for (int v : marked) {
                dpll_->set_problem_var(v, false);
            }
            trux::sortimpl::sort(marked.data(), marked.size(), [](const auto &x, const auto &y) { return x < y; });
            model_assumption_vars_.swap(marked);
            engine_model_ = true;
        }
        return 1;
    }
    for (dpll::Lit l : dpll_->get_conflict()) {
        if (unsat_core_store_ && unsat_core_store_->is_label_assumption(dpll::neg(l))) {
            continue;
        }
        int v = l >> 1;
        const Term_ *t = dpll_->var_term(v);
        if (t && std::find(shallow_labels_.begin(), shallow_labels_.end(), t) != shallow_labels_.end()) {
            continue;
        }
        if (t) {
            unsat_assumptions_.push_back(Literal{t, (l & 1) == 0});
        }
    }
    last_result_ = 0;
    return 0;
}

void Environment::assumption_restore_freed(const Term_ *atom)
{
    // Without its definition, a proxy of a freed term and the input the
    // assumption fixes would be unrelated: the model store would then
    // recompute the input from the proxy's value against the assumption.
    const Term_ *defs = free_coder_->restore_for_external_term(atom);
    if (trivial_unsat_level_ >= 0 || defs == term_manager_->true_term) {
        return;
    }
    if (term_normalizer_) {
        defs = (*term_normalizer_)(defs);
    }
    defs = (*constraint_encoder_)(defs);
    polarity_checker_->add_formula(defs);
    reset_model();
    (*cnf_generator_)(defs);
}

int Environment::assumption_restore_substituted(const Term_ *atom)
{
    TermManager &m = *term_manager_;
    auto tie = [&](const Term_ *t, const Term_ *s) {
        const Term_ *e = t->symbol->get_output_type() == m.bool_type ? m.make_iff(t, s) : m.make_equal(t, s);
        if (e != m.true_term) {
            (*cnf_generator_)((*constraint_encoder_)(e));
        }
    };
    if (atom->symbol->arity == 0 && m.is_constant(atom->symbol)) {
        if (const Term_ *s = toplevel_propagator_->get_substitution(atom)) {
            tie(atom, s);
        }
        return dpll_->proxy_for_term(atom);
    }
    // Every subterm once, parents before children.
    std::vector<const Term_ *> stack{atom};
    std::unordered_set<const Term_ *> seen{atom};
    while (!stack.empty()) {
        const Term_ *t = stack.back();
        stack.pop_back();
        if (const Term_ *s = toplevel_propagator_->get_substitution(t)) {
            tie(t, s);
        }
        for (uint64_t i = 0; i < t->symbol->arity; ++i) {
            if (seen.insert(t->children[i]).second) {
                stack.push_back(t->children[i]);
            }
        }
    }
    return dpll_->proxy_for_term(atom);
}

// The definitions of floor, division, congruences, term if-then-else and
// the other encoded operators hold whatever the atom's value: they are
// asserted on their own, not as consequences of the atom (an atom assumed
// false would leave them open). They go straight to the clause generator:
// outside any shallow label, since the proxy outlives a shallow level, and
// past top-level propagation, which must not substitute into formulas
// whose atoms already have proxies (asserted like a formula, under a shallow
// level, the floor definition of an assumption (<= (floor x) -1) made
// there is gone after the pop, and with x = 1/2 asserted the assumption
// is then found satisfiable). Fresh constants an encoder introduces
// are named after the encoded term, so defining a term again is harmless.
// An atom the encoder replaces is a Boolean proxy of its encoded form and
// nothing more: the theories never see it, as they never see it in an
// assertion (they would decide, say, an out-of-range floating-point
// conversion with its fixed value, where the assertions speak of the free
// function that replaces it).
int Environment::define_atom(const Term_ *atom)
{
    int v = dpll_->proxy_for_term(atom);
    if (v >= 0) {
        return v;
    }
    TermManager &m = *term_manager_;
    ConstraintEncoder::TermList defs;
    const Term_ *enc = constraint_encoder_->encode(atom, &defs);
    if (enc != atom) {
        dpll_->make_boolean_proxy(atom, &v);
        defs.push_back(m.make_iff(atom, enc));
    } else {
        dpll_->make_proxy(atom, &v);
    }
    // Under interpolation the definitions follow the defined atom's groups
    // rather than the current one (there may be none yet).
    if (classifier_) {
        classifier_->begin_definition(v);
    }
    try {
        for (const Term_ *d : defs) {
            if (d == m.true_term) {
                continue;
            }
            reset_model();
            polarity_checker_->add_formula(d);
            (*cnf_generator_)(d);
        }
    } catch (...) {
        if (classifier_) {
            classifier_->end_definition();
        }
        throw;
    }
    if (classifier_) {
        classifier_->end_definition();
    }
    return v;
}

void Environment::get_unsat_assumptions(std::vector<Literal> &out) const
{
    if (tracer_) {
        tracer_->trace_get_unsat_assumptions();
    }
    out = unsat_assumptions_;
}

Environment::unsat_assumptions_iterator Environment::unsat_assumptions_begin() const
{
    if (tracer_) {
        tracer_->trace_get_unsat_assumptions();
    }
    return unsat_assumptions_iterator(this, unsat_assumptions_.data());
}

Environment::unsat_assumptions_iterator Environment::unsat_assumptions_end() const
{
    return unsat_assumptions_iterator(this, unsat_assumptions_.data() + unsat_assumptions_.size());
}

// --- models -----------------------------------------------------------------------

// Solves under the literals. When models are asked for, the satisfying
// trail is kept until the engine's and the theories' models are taken
// (the theories read the engine's model and their own state), then the
// engine returns to its backtrack-point level.
bool Environment::solve_engine(const std::vector<dpll::Lit> &lits, bool limited)
{
    bool want_model = !model_suspended_ && (config_.model_generation || config_.bool_model_generation);
    budget_reached_ = false;
    if (limited && decision_budget_ != 0) {
        lbool r = dpll_->solve_limited(lits, 0, 0, decision_budget_, want_model);
        budget_reached_ = r == l_Undef;
        if (want_model) {
            if (r == l_True) {
                dpll_->build_model();
                if (config_.model_generation) {
                    theory_manager_->build_model();
                }
            }
            dpll_->cancel_until(static_cast<size_t>(engine_depth_));
        }
        return r == l_True;
    }
    if (!want_model) {
        return dpll_->solve(lits);
    }
    bool sat = dpll_->solve(lits, true);
    if (sat) {
        dpll_->build_model();
        if (config_.model_generation) {
            theory_manager_->build_model();
        }
    }
    dpll_->cancel_until(static_cast<size_t>(engine_depth_));
    return sat;
}

// Under assumptions the store gets no polarity checker: the polarity of an
// atom in the asserted formulas says nothing about the assumption that
// fixed its value, so every value the engine gave is kept.
void Environment::make_model_store(const std::vector<Literal> *assumptions)
{
    model_assumptions_.clear();
    if (model_suspended_ || (!config_.model_generation && !config_.bool_model_generation)) {
        return;
    }
    if (assumptions) {
        for (const Literal &a : *assumptions) {
            model_assumptions_.push_back(a.negated ? term_manager_->make_not(a.term) : a.term);
        }
    }
    // Under assumptions the store goes without the polarity checker, which
    // knows the polarities of the assertions only: with it, the model gave
    // an atom another value than the engine's assignment (the QF_UF campaign
    // with its oracle, round 20 step 2, atom (P (f c1))).
    model_store_ = new ModelStore(term_manager_, rewrite_stack_, free_coder_, dpll_,
                                  config_.model_generation ? theory_manager_ : nullptr,
                                  assumptions ? nullptr : polarity_checker_, term_normalizer_);
    model_store_->set_termination_test(&stop_test_);
    model_store_->set_logger(&logger_);
    for (int k = 0; k < static_cast<int>(TheoryKind::NUM_KINDS); ++k) {
        const TheoryEntry &e = theory_entry(static_cast<TheoryKind>(k));
        if (e.available && e.model_calculators) {
            e.model_calculators(*model_store_);
        }
    }
}

// The store is given every formula of the assertion stack in stack order,
// pending ones included (a formula asserted after the check names terms
// whose values the caller may ask for). The assumptions of a check are no
// formulas of the stack: the store reads their atoms' values from the
// engine, and the model lists only the terms of the assertions.
void Environment::compute_model()
{
    if (config_.model_generation) {
        for (const Term_ *t : assertion_stack_) {
            if (t) {
                model_store_->add_formula(t);
            }
        }
    }
    model_store_->compute();
}

ModelStore *Environment::get_model_store()
{
    if (model_store_ && model_store_->get_state() == 0) {
        compute_model();
    }
    return model_store_;
}

const Term_ *Environment::get_model_value(const Term_ *t)
{
    if (tracer_) {
        tracer_->trace_get_model_value(t);
    }
    if (!model_store_) {
        throw error("model generation not enabled");
    }
    // A term with an operator the solver does not decide has no value in
    // the model: the store would evaluate it anyway (log(x) gave 0 with
    // x > 1).
    std::string why = check_formula(*term_manager_, t);
    if (!why.empty()) {
        throw error(why);
    }
    // An error of the store (a model it cannot complete) reaches the
    // caller as it is. The answer is recorded: a later rebuild of the whole
    // model (get_model) keeps the values already handed out.
    const Term_ *v = get_model_store()->get_value(t);
    model_answers_.emplace_back(t, v);
    return v;
}

lbool Environment::get_engine_model_value(const Term_ *t) const
{
    // The store of a check with assumptions takes no polarities into
    // account: it records every problem variable's atom with its value,
    // and its model keeps that value (a completion that would change it is
    // an invalid model). A rebuilt model is another model: it answers alone.
    if (!engine_model_ || !model_store_ || model_rebuild_ || last_result_ != 1) {
        return l_Undef;
    }
    int v = dpll_->proxy_for_term(t);
    if (v < 0 || dpll_->var_term(v) != t) {
        return l_Undef;
    }
    if (!dpll_->is_problem_var(v) &&
        !std::binary_search(model_assumption_vars_.begin(), model_assumption_vars_.end(), v)) {
        return l_Undef;
    }
    // An atom held back from the theories has no recorded value: the
    // store's model gives it the value of the theory model, which may
    // differ from the engine's.
    if (theory_manager_ && theory_manager_->held_back(v)) {
        return l_Undef;
    }
    // The store takes Boolean atoms only, no connectives.
    SymbolTag::tag tag = term_manager_->get_tag(t->symbol);
    if (t->symbol->get_output_type() != term_manager_->bool_type ||
        (tag >= SymbolTag::TRUE && tag <= SymbolTag::IFF)) {
        return l_Undef;
    }
    return dpll_->get_model_value(v);
}

void Environment::get_model(std::vector<std::pair<const Term_ *, const Term_ *>> &out)
{
    if (tracer_) {
        tracer_->trace_get_model();
    }
    if (!model_store_) {
        throw error("model generation not enabled");
    }
    ModelStore *store = get_model_store();
    out.clear();
    if (store->get_state() == 1) {
        try {
            store->debug_check();
        } catch (const ModelStore::error &) {
            if (!rebuild_model()) {
                throw;
            }
            store = get_model_store();
        }
    }
    for (auto it = store->begin(), end = store->end(); it != end; ++it) {
        out.push_back(*it);
    }
}

ModelStore::ModelIterator Environment::model_begin()
{
    if (tracer_) {
        tracer_->trace_get_model();
    }
    if (!model_store_) {
        throw error("model generation not enabled");
    }
    return get_model_store()->begin();
}

ModelStore::ModelIterator Environment::model_end()
{
    if (!model_store_) {
        throw error("model generation not enabled");
    }
    return get_model_store()->end();
}

UnsatCoreStore::iterator Environment::unsat_core_begin()
{
    if (tracer_) {
        tracer_->trace_get_unsat_core();
    }
    if (!unsat_core_store_) {
        throw error("unsat core generation not enabled");
    }
    return unsat_core_store_->begin();
}

UnsatCoreStore::iterator Environment::unsat_core_end()
{
    if (!unsat_core_store_) {
        throw error("unsat core generation not enabled");
    }
    return unsat_core_store_->end();
}

void Environment::get_unsat_core(std::vector<const Term_ *> &out)
{
    if (tracer_) {
        tracer_->trace_get_unsat_core();
    }
    if (!unsat_core_store_) {
        throw error("unsat core generation not enabled");
    }
    out.clear();
    auto e = unsat_core_store_->end();
    for (auto it = unsat_core_store_->begin(); it != e; ++it) {
        out.push_back(*it);
    }
}

void Environment::set_external_core_extractor(BooleanUnsatCoreExtractor *e)
{
    if (!unsat_core_store_) {
        throw error("unsat core generation not enabled");
    }
    unsat_core_store_->set_external_core_extractor(e);
}


int Environment::allsat(AllSatModelFoundHook *hook, const std::vector<const Term_ *> &important, lbool polarity)
{
    NoTypecheck no_tc(term_manager_);
    if (tracer_) {
        tracer_->trace_check_allsat(important);
    }
    if (!config_.debug.solver_enabled) {
        return -1;
    }
    if (config_.proof_generation) {
        throw error("allsat is not compatible with proof generation");
    }
    if (interrupted_) {
        reset_after_interrupted();
    }
    do_assert_stack();
    reset_model();
    TermManager &m = *term_manager_;
    std::vector<int> vars;
    // Side constraints of the substitutions' encodings, shared by all terms.
    ConstraintEncoder::TermList side_constraints;
    for (const Term_ *t : important) {
        while (t->symbol == m.not_symbol) {
            t = t->children[0];
        }
        int v = dpll_->proxy_for_term(t);
        if (v < 0 && toplevel_propagator_) {
            if (const Term_ *s = toplevel_propagator_->get_substitution(t)) {
                const Term_ *e = m.make_iff(t, s);
                if (e != m.true_term) {
                    (*cnf_generator_)(constraint_encoder_->encode(e, &side_constraints));
                }
                v = dpll_->proxy_for_term(t);
            }
        }
        if (v < 0) {
            logger_("ENV") << loglevel(1) << "WARNING: unknown allsat important symbol: " << t->to_shallow_str()
                           << ", assuming it is unconstrained" << endlog;
            // A bare variable: no definition ties it, so both of its values
            // are enumerated.
            dpll_->make_proxy(t, &v);
        }
        // A Boolean constant has a proxy of its own that no clause fixes:
        // its value is the constant's.
        if (t == m.true_term || t == m.false_term) {
            std::vector<dpll::Lit> unit{dpll::mk_lit(v, t == m.false_term)};
            dpll_->add_clause_inplace(unit);
        }
        vars.push_back(v);
    }
    const Term_ *side = m.true_term;
    for (const Term_ *c : side_constraints) {
        side = m.make_and(side, c);
    }
    if (side != m.true_term) {
        (*cnf_generator_)(side);
    }
    if (important.empty()) {
        for (int v = 0; v < dpll_->next_var(); ++v) {
            const Term_ *t = dpll_->var_term(v);
            if (!t || t->symbol->get_output_type() != m.bool_type) {
                continue;
            }
            const Symbol *s = t->symbol;
            if (s == m.true_term->symbol || s == m.false_term->symbol || s == m.and_symbol || s == m.or_symbol ||
                s == m.not_symbol || s == m.iff_symbol) {
                continue;
            }
            vars.push_back(v);
        }
    }
    last_result_ = -1;
    forget_ie_local_proof();
    if (trivial_unsat_level_ >= 0) {
        last_result_ = 0;
        return 0;
    }
    // The unsat core store's labels stay assumed, so that the formulas
    // they guard hold in every model enumerated: with
    // "unsat_core_generation" 3, the clauses (x1 | x2) and (~x1 | ~x2)
    // asserted and all-SAT over x1 and x2, a search without the labels
    // reports all four cubes instead of two (AllSat.ModelsAreTheProjectedSolutions,
    // mode 3, and AllSat.LabelsAndShallowGuardBoundTheModels).
    std::vector<dpll::Lit> labels;
    add_shallow_assumptions(labels);
    if (unsat_core_store_) {
        unsat_core_store_->get_assumptions(labels);
    }
    // In shallow mode the blocking clauses are guarded by the innermost
    // label: popping the level releases the models it blocked. Unguarded,
    // push, all-SAT, pop leaves every model blocked and the next check
    // answers unsat for a satisfiable formula (same tests, shallow mode).
    dpll::Lit guard = -1;
    if (config_.shallow_incrementality && !shallow_labels_.empty()) {
        guard = static_cast<dpll::Lit>(2 * dpll_->proxy_for_term(shallow_labels_.back()));
    }
    int r = dpll_->allsat(hook, vars, polarity, labels, guard);
    if (r == -2) {
        last_result_ = 1;
    } else {
        trivial_unsat_level_ = engine_depth();
        last_result_ = 0;
    }
    return r;
}

int Environment::diversify(ModelFoundHook *hook, const std::vector<const Term_ *> &diversifiers)
{
    NoTypecheck no_tc(term_manager_);
    if (config_.proof_generation) {
        throw error("diversification is not compatible with proof generation");
    }
    if (!config_.model_generation) {
        throw error("model generation must be enabled for diversification");
    }
    if (interrupted_) {
        reset_after_interrupted();
    }
    TermManager &m = *term_manager_;
    int count = 0;
    for (;;) {
        do_assert_stack();
        reset_model();
        if (trivial_unsat_level_ >= 0) {
            break;
        }
        std::vector<dpll::Lit> labels;
        add_shallow_assumptions(labels);
        if (unsat_core_store_) {
            unsat_core_store_->get_assumptions(labels);
        }
        if (!solve_engine(labels)) {
            trivial_unsat_level_ = engine_depth();
            break;
        }
        ++count;
        make_model_store(nullptr);
        compute_model();
        if (hook && !(*hook)(model_store_->begin(), model_store_->end())) {
            return count;
        }
        const Term_ *block = m.false_term;
        for (const Term_ *t : diversifiers) {
            const Term_ *v = model_store_->get_value(t);
            if (t->symbol->get_output_type() == m.bool_type) {
                block = m.make_or(block, v == m.true_term ? m.make_not(t) : t);
            } else {
                if (!m.is_number(v->symbol)) {
                    throw Exception("bad model value for diversifier: " + v->to_shallow_str(), false);
                }
                block = m.make_or(block, m.make_not(m.make_equal(v, t)));
            }
        }
        assert_formula(block);
        last_result_ = 1;
    }
    last_result_ = 0;
    return count;
}

ProofManager *Environment::new_proof_manager()
{
    proof::Proof *p = dpll_ ? dpll_->get_unsat_proof() : nullptr;
    if (!p || last_result_ != 0) {
        return nullptr;
    }
    return new ProofManager(term_manager_, dpll_, theory_manager_, p);
}

int Environment::new_interpolation_group()
{
    if (tracer_) {
        tracer_->trace_new_interpolation_group();
    }
    if (!config_.interpolation) {
        throw error("Interpolation not enabled in this environment");
    }
    int g = classifier_->new_group_index();
    num_itp_groups_ = g + 1;
    return g;
}

void Environment::set_interpolation_group(int group)
{
    if (tracer_) {
        tracer_->trace_set_interpolation_group(group);
    }
    if (!config_.interpolation) {
        throw error("Interpolation not enabled in this environment");
    }
    if (group < 0 || group >= num_itp_groups_) {
        throw error("Invalid interpolation group");
    }
    current_itp_group_ = group;
}

const Term_ *Environment::get_interpolant(const std::vector<int> &groups)
{
    if (tracer_) {
        tracer_->trace_get_interpolant(groups);
    }
    if (!config_.interpolation) {
        throw error("Interpolation not enabled in this environment");
    }
    if (last_result_ != 0) {
        throw error("the environment status is not UNSAT");
    }
    TermManager &m = *term_manager_;
    if (false_formula_group_ >= 0) {
        bool in = std::find(groups.begin(), groups.end(), false_formula_group_) != groups.end();
        return in ? m.false_term : m.true_term;
    }
    // Resolutions on mixed interface equalities are first moved next to
    // the theory lemmas they join, so that each such region can be
    // interpolated as one combined lemma; once per unsatisfiable result
    // (every check forgets the last one; the rewriting does not depend on
    // the A groups). The source proof is held with it, so that a later
    // result's proof cannot take its address.
    if (!ie_local_proof_) {
        proof::Proof *p = dpll_->get_unsat_proof();
        if (!p) {
            throw error("no unsat proof for computing the interpolant");
        }
        proof::Proof *q = proof::share(p);
        if (auto *chain = dynamic_cast<dpll::proof::BooleanResolutionChain *>(p)) {
            itp::IeLocalProofBuilder builder(classifier_);
            proof::release(q);
            q = builder.make_ie_local(chain);
        }
        ie_local_source_ = proof::share(p);
        ie_local_proof_ = q;
    }
    classifier_->set_A_groups(groups);
    classifier_->context_A.clear();
    classifier_->context_B.clear();
    for (size_t i = 0; i < num_asserted_ && i < assertion_stack_.size() && i < assertion_groups_.size(); ++i) {
        int g = assertion_groups_[i];
        if (!assertion_stack_[i] || g < 0)
            continue;
        bool in_A = std::find(groups.begin(), groups.end(), g) != groups.end();
        (in_A ? classifier_->context_A : classifier_->context_B).push_back(assertion_stack_[i]);
    }
    int mode = config_.dpll.interpolation_mode;
    auto alg = mode == 1 ? itp::Interpolator::SYMMETRIC
               : mode == 2 ? itp::Interpolator::MCMILLAN_PRIME
                           : itp::Interpolator::MCMILLAN;
    classifier_->shared_atoms_on_A = alg == itp::Interpolator::MCMILLAN_PRIME;
    proof::Proof *q = ie_local_proof_;
    itp::Interpolator interpolator(dpll_, theory_manager_, classifier_);
    const Term_ *res = interpolator.get_interpolant(q, alg);
    TermAigSimplifier simplifier(term_manager_);
    return simplifier(res);
}

const Term_ *Environment::theory_lemmas_iterator::operator*() const
{
    TermManager &m = *env_->term_manager_;
    const Term_ *lemma = m.false_term;
    for (dpll::Lit l : **at_) {
        const Term_ *t = env_->dpll_->var_term(dpll::var(l));
        if (!t) {
            continue;
        }
        lemma = m.make_or(lemma, dpll::sign(l) ? m.make_not(t) : t);
    }
    lemma_ = lemma;
    return lemma;
}

Environment::theory_lemmas_iterator Environment::theory_lemmas_begin() const
{
    return theory_lemmas_iterator(this, dpll_->get_stored_theory_lemmas().data());
}

Environment::theory_lemmas_iterator Environment::theory_lemmas_end() const
{
    const auto &v = dpll_->get_stored_theory_lemmas();
    return theory_lemmas_iterator(this, v.data() + v.size());
}

void Environment::get_theory_lemmas(std::vector<const Term_ *> &out) const
{
    out.clear();
    for (const dpll::Clause *c : dpll_->get_stored_theory_lemmas()) {
        const Term_ *lemma = term_manager_->false_term;
        for (dpll::Lit l : *c) {
            const Term_ *t = dpll_->var_term(dpll::var(l));
            if (!t) {
                continue;
            }
            lemma = term_manager_->make_or(lemma, dpll::sign(l) ? term_manager_->make_not(t) : t);
        }
        out.push_back(lemma);
    }
}

void Environment::add_preferred_for_branching(const Term_ *t, int polarity)
{
    add_preferred_for_branching(t, lbool(static_cast<uint8_t>(polarity)));
}

void Environment::add_preferred_for_branching(const Term_ *t, lbool polarity)
{
    TermManager &m = *term_manager_;
    if (t->symbol->arity != 0 || !m.is_constant(t->symbol) || t->symbol->type != m.bool_type) {
        throw error("only Boolean constants can be set as preferred for branching");
    }
    int v = dpll_->proxy_for_term(t);
    if (v < 0 && toplevel_propagator_) {
        if (const Term_ *s = toplevel_propagator_->get_substitution(t)) {
            const Term_ *e = m.make_iff(t, s);
            if (e != m.true_term) {
                ConstraintEncoder::TermList side;
                const Term_ *enc = constraint_encoder_->encode(e, &side);
                for (const Term_ *c : side) {
                    enc = m.make_and(enc, c);
                }
                (*cnf_generator_)(enc);
            }
            v = dpll_->proxy_for_term(t);
        }
    }
    if (v < 0) {
        dpll_->make_proxy(t, &v);
        if (toplevel_propagator_) {
            toplevel_propagator_->set_protected(t);
        }
    }
    dpll_->add_preferred_for_branching(v);
    dpll_->set_polarity(v, polarity);
}

void Environment::clear_preferred_for_branching()
{
    dpll_->clear_preferred_for_branching();
}

// --- garbage collection, substitution, simplification -----------------------------------

void Environment::gc(const TermSet &roots)
{
    gc_hook nothing;
    gc(roots, &nothing);
}

// Releases the environment's references to models that nobody else holds
// any more; true when some model is still held.
bool Environment::release_held_models()
{
    size_t kept = 0;
    for (ModelStore *s : held_models_) {
        if (s->get_refcount() > 1) {
            held_models_[kept++] = s;
        } else {
            s->unref();
        }
    }
    held_models_.resize(kept);
    return kept != 0;
}

void Environment::gc(const TermSet &roots, gc_hook *hook)
{
    logger_("") << loglevel(2) << "gc" << endlog;
    std::vector<const Term_ *> stack = std::move(assertion_stack_);
    std::vector<int> groups = std::move(assertion_groups_);
    std::vector<const Term_ *> labels = std::move(shallow_labels_);
    shallow_labels_.clear();
    do_reset();
    // The new pipeline numbers its variables from 0: an external engine
    // that kept the old clauses would read them over other atoms.
    reset_external_interface();
    // A traced session must stay replayable: its terms are not freed. Nor
    // are they while a model handed out is still held: its store reads
    // terms of its own (the values and the congruences it completed)
    // until it is released (reading a model held across a collection
    // crashed otherwise).
    bool held = release_held_models();
    if (owns_term_manager_ && !tracer_ && !held) {
        std::vector<const Term_ *> keep;
        for (const Term_ *t : roots) {
            keep.push_back(t);
        }
        for (const Term_ *t : stack) {
            if (t) {
                keep.push_back(t);
            }
        }
        keep.insert(keep.end(), labels.begin(), labels.end());
        std::vector<const Symbol *> symbols;
        std::vector<const Type *> types;
        if (hook && typeid(*hook) != typeid(gc_hook)) {
            (*hook)(keep, symbols, types);
        }
        term_manager_->gc(keep, symbols, types);
        StdTermSimplifier *fresh = new StdTermSimplifier(term_manager_);
        term_manager_->simplifier = fresh;
        fresh->set_logger(&logger_);
        delete term_simplifier_;
        term_simplifier_ = fresh;
    }
    init();
    assertion_stack_ = std::move(stack);
    assertion_groups_ = std::move(groups);
    num_markers_ = static_cast<int>(std::count(assertion_stack_.begin(), assertion_stack_.end(), nullptr));
}

const Term_ *Environment::apply_substitution(const Term_ *t, const TermMap &map)
{
    TermMap work = map;
    std::vector<bool> marks;
    return apply_substitution(t, work, marks);
}

const Term_ *Environment::apply_substitution(const Term_ *t, TermMap &map, std::vector<bool> &marks)
{
    return term_manager_->substitute(t, map, marks, true);
}

const Term_ *Environment::apply_substitution(const Term_ *t, const std::vector<const Term_ *> &from,
                                             const std::vector<const Term_ *> &to, std::vector<bool> *marks)
{
    TermMap map;
    for (size_t i = 0; i < from.size(); ++i) {
        map[from[i]] = to[i];
    }
    std::vector<bool> own;
    return apply_substitution(t, map, marks ? *marks : own);
}

const Term_ *Environment::simplify(const Term_ *t, const std::vector<const Term_ *> &protect, bool toplevel)
{
    if (term_normalizer_) {
        t = (*term_normalizer_)(t);
    }
    if (!toplevel) {
        return t;
    }
    if (t->symbol->get_output_type() == term_manager_->bool_type && t->symbol->arity > 0) {
        ToplevelPropagator tlp(term_manager_, nullptr, false, true, true);
        for (const Term_ *p : protect) {
            tlp.set_protected(p);
        }
        return tlp(t, -1);
    }
    return t;
}

// --- statistics and configuration ----------------------------------------------------------

Environment::stats Environment::get_raw_stats() const
{
    stats s;
    // The slot's sink counts (a sink a derived environment put there
    // counts for itself).
    const DpllClauseSink &counts = *clause_sink_;
    s.cnf_variables = counts.num_new_vars;
    s.cnf_literals = counts.num_literals;
    s.cnf_clauses = counts.num_clauses;
    DpllSolver::Stats e = dpll_->get_stats();
    uint64_t engine[15] = {e.solves,       e.searches,
                           e.decisions,    e.random_decisions,
                           e.propagations, e.theory_propagations,
                           e.watched_clauses_visited, e.binary_watched_clauses_visited,
                           e.conflicts,    e.theory_conflicts,
                           e.unused1,      e.unused2,
                           e.unused3,      e.unused4,
                           std::bit_cast<uint64_t>(e.unused5)};
    std::copy(engine, engine + 15, s.engine);
    s.theories = theory_manager_->get_stats();
    return s;
}

std::vector<std::pair<std::string, std::string>> Environment::get_stats(const stats &raw)
{
    std::vector<std::pair<std::string, std::string>> out;
    out.emplace_back(":cnf-variables", std::to_string(raw.cnf_variables));
    out.emplace_back(":cnf-literals", std::to_string(raw.cnf_literals));
    out.emplace_back(":cnf-clauses", std::to_string(raw.cnf_clauses));
    static const char *words[10] = {"checks",       "restarts",           "decisions",
                                    "random-decisions", "propagations",   "theory-propagations",
                                    "watched-clauses-visited", "binary-watched-clauses-visited",
                                    "conflicts",    "theory-conflicts"};
    for (int i = 0; i < 10; ++i) {
        out.emplace_back(std::string(":sat-") + words[i], std::to_string(raw.engine[i]));
    }
    for (const auto &entry : raw.theories) {
        std::string prefix = ":" + (entry.first.empty() ? std::string("theory") : entry.first) + "-";
        for (const auto &kv : entry.second) {
            std::string key;
            for (char c : kv.first) {
                key += c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            out.emplace_back(prefix + key, kv.second);
        }
    }
    return out;
}

void Environment::print_stats(std::ostream &out, const std::string &prefix) const
{
    for (const auto &kv : get_stats()) {
        out << prefix << kv.first << " " << kv.second << "\n";
    }
    out.flush();
}

void Environment::dump_config(std::ostream &out) const
{
    ConfigurationSetter::dump(&config_, out, "");
}

void Environment::dump_config() const
{
    dump_config(std::cout);
}

// --- SMT-LIB 2 text ---------------------------------------------------------------

std::ostream &operator<<(std::ostream &out, const Environment::outsmt2term &t)
{
    SmtLib2TermPrinter p(t.env->get_term_manager(), &t.env->get_config().printer, "", "", true, nullptr);
    p.print_atom(out, t.term, true);
    return out;
}

std::ostream &operator<<(std::ostream &out, const Environment::outsmt2script &s)
{
    SmtLib2TermPrinter p(s.env->get_term_manager(), &s.env->get_config().printer, s.logic, "", s.use_defines,
                         nullptr);
    p.print_formula(out, s.term);
    out.flush();
    return out;
}

void print_list(const std::vector<const Term_ *> &terms)
{
    for (const Term_ *t : terms) {
        std::cout << "  " << t->to_shallow_str();
    }
    std::cout << std::endl;
}

std::string Environment::to_smt2_string(const Term_ *t) const
{
    std::ostringstream out;
    out << outsmt2term{this, t};
    return out.str();
}

const Term_ *Environment::from_smt2(std::istream &in)
{
    // The internal command needs at least one term; an empty (or blank)
    // text such as " \n\t" is true instead of a parse error.
    in >> std::ws;
    if (in.peek() == std::char_traits<char>::eof()) {
        return term_manager_->true_term;
    }
    // The closing text starts on a new line, so that a comment on the
    // text's last line cannot swallow it ("(and p q) ; note" would not
    // parse).
    std::stringbuf head("(.internal-parse-terms ("), tail("\n))");
    multi_istream all({&head, in.rdbuf(), &tail});
    return from_smt2_script(all);
}

const Term_ *Environment::from_smt2(const std::string &text)
{
    std::istringstream in(text);
    return from_smt2(in);
}

const Term_ *Environment::from_smt2_script(std::istream &in)
{
    SmtLib2Parser p(term_manager_, false);
    return p.parse(in);
}

void Environment::from_smt2_script(std::istream &in, std::vector<const Term_ *> &terms,
                                   std::vector<std::pair<std::string, std::string>> &annotations)
{
    SmtLib2Parser p(term_manager_, true);
    p.parse(in);
    std::vector<const Term_ *> annotated;
    p.get_annotated_terms(annotated);
    terms.clear();
    annotations.clear();
    for (const Term_ *t : annotated) {
        for (const auto &a : *p.get_annotations(t)) {
            terms.push_back(t);
            annotations.emplace_back(a.first.substr(1), a.second);
        }
    }
}

void Environment::to_smt2_script(std::ostream &out, const Term_ *formula, const std::string &logic,
                                 bool use_defines) const
{
    out << outsmt2script{this, formula, logic, use_defines};
}

void Environment::to_smt2_script(std::ostream &out, const std::vector<const Term_ *> &terms,
                                 const std::vector<std::pair<std::string, std::string>> &annotations) const
{
    if (terms.size() != annotations.size()) {
        throw error("terms and annotations must have the same size");
    }
    SmtLib2TermPrinter::Annotations map;
    for (size_t i = 0; i < terms.size(); ++i) {
        map[terms[i]].push_back(annotations[i]);
    }
    SmtLib2TermPrinter p(term_manager_, &config_.printer, "", "", true, &map);
    p.print_terms(out, terms);
}

void Environment::dump_assertion_stack_smtlib(const char *file_name) const
{
    const Term_ *all = term_manager_->true_term;
    for (const Term_ *t : assertion_stack_) {
        if (t) {
            all = term_manager_->make_and(all, t);
        }
    }
    SmtLib2TermPrinter p(term_manager_, nullptr, "", "", true, nullptr);
    if (!file_name) {
        p.print_formula(std::cout, all);
        std::cout.flush();
        return;
    }
    std::ofstream out(file_name, std::ios::out | std::ios::trunc);
    if (out) {
        p.print_formula(out, all);
    }
}

void Environment::dump_assertion_stack(std::ostream &out) const
{
    SmtLib2TermPrinter p(term_manager_, nullptr, "", "", true, nullptr);
    for (size_t i = 0; i < assertion_stack_.size(); ++i) {
        if (assertion_stack_[i]) {
            p.print_atom(out, assertion_stack_[i], false);
            out << "\n";
        } else {
            out << "----- " << i << " -----\n";
        }
    }
    out << "\n";
    out.flush();
}

void Environment::dump_assertion_stack() const
{
    dump_assertion_stack(std::cout);
}

} // namespace trux
