// IC3 modulo theories: the strategy modules that the generic IC3 engine
// drives over theory atoms (the solver encoding, bad cubes and
// predecessors, generalisation of blocked cubes by unsat cores and
// interpolants, semantic subsumption, abstraction refinement,
// liveness), and counterexamples replayed on an unrolling of the model.
#include "ic3smt/ic3smt.h"
#include "ic3smt/ic3smtabsaxioms.h"
#include "ic3smt/ic3log.h"

#include "ic3smt/ic3smtlive.h"
#include "ic3smt/liveness.h"
#include "ic3smt/smtabsrefiner.h"
#include "ic3smt/smtabstractor.h"
#include "ic3smt/ic3truxsolver.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/predrefminimizer.h"
#include "ic3smt/smtgeneralizer.h"
#include "ic3smt/smtpreimage.h"
#include "ic3smt/unroller.h"
#include "smt/api/environment.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/rusage.h"
#include "base/Sort.h"

#include <algorithm>

namespace trux::ic3 {

namespace {
void sort_cube(Cube &c)
{
    sortimpl::sort(c.data(), c.size(), tlit_lt);
    c.erase(std::unique(c.begin(), c.end()), c.end());
}

} // namespace

namespace {
// The counterexample module of the engine: the queue form decides a chain
// that reached the initial states (abstraction refinement, the
// counterexample filter), the trace form replays the counterexample.
class IC3SmtEngineCexHandler : public IC3CexHandler {
public:
    bool operator()(ProofObligationQueue &queue) override { return accept(queue); }
    int operator()(Witness &trace) override { return replay(trace); }

    std::function<bool(ProofObligationQueue &)> accept;
    std::function<int(Witness &)> replay;
};

// The obligation module of the engine: plain obligations, no predecessor
// check of its own; it remembers the obligation whose cube was blocked
// last, so that generalization starts from the whole cube.
class IC3SmtEngineObligations : public IC3ProofObligationManager {
public:
    ProofObligation *operator()(const Cube *cube, int level, int seq, ProofObligation *next) override
    {
        auto *o = new ProofObligation(cube, level, seq);
        o->next = next;
        return o;
    }
    lbool operator()(const ProofObligation *o, int k, Cube &state_cube, Cube &inputs, Cube &next) override
    {
        (void)o, (void)k, (void)state_cube, (void)inputs, (void)next;
        return l_False;
    }
    void operator()(const ProofObligation *o, int level) override
    {
        (void)level;
        blocked = o->cube;
        blocked_level = o->level;
    }

    // The cube of the obligation blocked last (owned by the engine's
    // blocking call, read once by the generalizer) and its level.
    const Cube *blocked = nullptr;
    int blocked_level = 0;
};

// The cube generalizer handed to the engine (see block_generalize).
class IC3SmtEngineCubeGeneralizer : public IC3CubeGeneralizer {
public:
    void operator()(Cube &cube, int &level) override { generalize(cube, level); }

    std::function<void(Cube &, int &)> generalize;
};
} // namespace

struct IC3Smt::Impl : public LiveHost {
    Logger *logger;
    ModelManager *model;
    OptionsManager *opts;
    TermManager *tm;
    const SearchBoundCallback *const *bound_cb;
    // The labelled solver of the run, owned by the state (state.solver is
    // its adapter to the solver interface, through which queries run).
    IC3LabelledSolver *solver = nullptr;
    // The initializer module keeps the engine's atoms and, with implicit
    // abstraction, the abstractor, the refiner and the predicates: the
    // engine's own, or a prover's that extends it (not owned).
    IC3SmtAbsInitializer own_initializer;
    IC3SmtAbsInitializer &initializer;
    std::vector<const Term_ *> &state_atoms = initializer.atoms;
    std::vector<const Term_ *> prop_atoms;
    // The strategy modules of the search, bound to the state: the engine's
    // own or a prover's (not owned).
    IC3SmtModelExtractor own_extractor;
    IC3SmtModelExtractor &extractor;
    IC3SmtAbsModelExtractor own_abs_extractor;
    IC3SmtAbsModelExtractor &abs_extractor;
    IC3SmtModelGeneralizer own_model_gen;
    IC3SmtModelGeneralizer &model_gen;
    IC3SmtAbsModelGeneralizer own_abs_model_gen;
    IC3SmtAbsModelGeneralizer &abs_model_gen;
    // Interpolation-based cube generalisation of concrete runs: the
    // engine's own module or a prover's (parameter synthesis blocks its bad
    // regions in its generaliser as well); the abstract runs leave their
    // cubes to the core's generalisation.
    IC3SmtCubeGeneralizer own_cube_gen{opts->ic3smt.cubegen_use_itp};
    IC3SmtCubeGeneralizer &cube_gen;
    IC3SatCubeGeneralizer own_abs_cube_gen;
    IC3SatCubeGeneralizer &abs_cube_gen;

    // Implicit predicate abstraction: the transition relation's next-state
    // variables are redirected to abstract copies, and a predicate p reaches
    // the next state only through the link next(p) <-> p(abstract copies).
    bool abstract = false;
    std::vector<const Term_ *> &predicates = initializer.predicate_list;
    std::vector<const Term_ *> &given_predicates = initializer.init_preds;
    // Clauses of an earlier run for the first frame, and how many of them
    // passed the check there.
    Witness given_clauses;
    unsigned long num_given_clauses_kept = 0;
    // Next-state variables to their abstract copies (memoised).
    std::unique_ptr<SmtAbstractor> &abstractor = initializer.abstractor;
    // With vexil.abstract_bool_vars off (implicit abstraction): Boolean
    // state variables stay concrete. Their next-state copies are not
    // redirected, they are no predicates, and every abstract cube holds
    // their values; so do those that a liveness encoding adds later.
    bool concrete_bools = false;
    std::vector<const Term_ *> bool_statevars;
    hsh::HashSet<const Term_ *> bool_statevar_set;
    // Semantic subsumption of cubes by frames, bound to the state.
    IC3SmtCubeBlocker own_cube_blocker{opts->ic3smt.cube_semsub};
    IC3SmtCubeBlocker &cube_blocker;
    // Implicit abstraction: abstract counterexamples go to the refiner.
    // (The engine's own, made for each run, or a prover's.)
    std::unique_ptr<IC3SmtAbsCexHandler> own_cex_handler;
    IC3SmtAbsCexHandler *given_cex_handler = nullptr;
    IC3SmtAbsCexHandler *cex_handler = nullptr;
    // The abstraction refiner of the solver back end: it keeps the same
    // predicate set as the engine (every predicate the engine adds is
    // registered with it), checks abstract counterexamples on the concrete
    // unrolling and finds the predicates of spurious ones.
    std::unique_ptr<SmtAbsRefiner> &refiner = initializer.refiner;

    // Liveness: the handler, and the formulas it asserted for good outside
    // the model (replayed with every transition of a counterexample).
    // The plain prover's handler is its own member, given to the core once;
    // the other provers' handlers are made for each liveness run.
    IC3SmtLiveHandler *live = nullptr;
    std::unique_ptr<IC3SmtLiveHandler> own_live;
    IC3SmtLiveHandler plain_live{model, opts, this};
    bool plain = false;
    std::vector<const Term_ *> extra_formulas;

    // Parameter synthesis: the filter of real counterexamples and the
    // formulas it asserted for good (over current-state variables).
    IC3Smt *self = nullptr;
    IC3Smt::CexFilter *cex_filter = nullptr;
    std::vector<const Term_ *> permanent;

    // The generic IC3 engine drives the modules above. Its state is the
    // run's working state: the property under proof (state.prop: the
    // safety question in force, the property or the liveness handler's
    // reduction of it), the frames, the scratch assumptions, the
    // counterexample chain (obligation cubes, initial state first) and the
    // counters and times. It also owns the solver and holds the activation
    // labels (positive literals of the labelled solver).
    IC3SmtEngineCexHandler core_cex;
    IC3SmtEngineObligations core_obligations;
    IC3SmtEngineCubeGeneralizer core_gen;
    IC3SmtDebugger debugger;
    IC3SmtAbsDebugger abs_debugger;
    // Implicit abstraction: the frame summary line ends with
    // " {predicates|refinements}".
    IC3SmtAbsProgressPrinter abs_printer;
    // The trace of a counterexample of the plain engine.
    IC3SmtCexHandler trace_cex{IC3SolverFactory::get(opts) ? IC3SolverFactory::get(opts)
                                                           : IC3SolverFactory::get("parvend")};
    IC3Core core;
    IC3State &state;
    // The answer of the last proof (an invariant only after l_True).
    lbool last = l_Undef;
    // The run's property checks and liveness handler (from prove, or from
    // the initializer's set-up when it builds the run's model), and the
    // frame bound the run started with.
    void prepare_run(int prop_idx);
    bool model_by_initializer = false;
    int saved_max_frames = 0;

    Impl(Logger *lg, ModelManager *m, OptionsManager *o, const IC3Smt::Modules &mods)
        : logger(lg), model(m), opts(o), tm(m->term_manager()), initializer(mods.initializer ? *mods.initializer : own_initializer),
          extractor(mods.extractor ? *mods.extractor : own_extractor),
          abs_extractor(mods.abs_extractor ? *mods.abs_extractor : own_abs_extractor),
          model_gen(mods.model_gen ? *mods.model_gen : own_model_gen),
          abs_model_gen(mods.abs_model_gen ? *mods.abs_model_gen : own_abs_model_gen),
          cube_gen(mods.cube_gen ? *mods.cube_gen : own_cube_gen),
          abs_cube_gen(mods.abs_cube_gen ? *mods.abs_cube_gen : own_abs_cube_gen),
          cube_blocker(mods.cube_blocker ? *mods.cube_blocker : own_cube_blocker),
          given_cex_handler(mods.abs_cex_handler),
          core(lg, m, o, &initializer, &extractor, &model_gen, &core_gen, &core_cex, &cube_blocker, nullptr,
               &core_obligations, nullptr, &debugger),
          state(core.state)
    {
        // Blocked cubes are pushed forward up to the top frame: stopped at
        // the frame below it, the search on a nonlinear model drew other
        // abstract counterexamples, on which the linearization refinement
        // ran into checks over ever larger rationals that did not end.
        core.push_to_top = true;
        // Bound to the state from the start (atoms may come before a run);
        // a run sets it up when it starts.
        initializer.IC3SmtInitializer::init(&state);
        trace_cex.init(&state);
        initializer.build = [this]() {
            setup();
            if (live) live->init(state.prop_idx);
            seed_initial_clauses();
        };
        core_cex.accept = [this](ProofObligationQueue &queue) { return accept_cex(queue); };
        core_cex.replay = [this](Witness &trace) { return replay(trace); };
        core_gen.generalize = [this](Cube &cube, int &level) { block_generalize(cube, level); };
        cube_gen.initializer = &initializer;
    }

    IC3CubeGeneralizer &cube_generalizer() { return abstract ? static_cast<IC3CubeGeneralizer &>(abs_cube_gen) : cube_gen; }

    // The engine's generalization of a cube it has just blocked (cube, at
    // level) starts over from the obligation's whole cube: the cube's own
    // refutation core, the literals of the
    // cube that keep it off the initial states added back in cube order,
    // interpolation; the result holds at the obligation's level, from
    // which the engine drops literals and pushes it. (Dropping literals
    // here as well, before the engine's own dropping, makes many more
    // consecution queries and leads some searches into blocking one bound
    // after another.) Reducing the
    // cube first to the literals that keep it disjoint from the initial
    // states loses the simple ones (an initial value) for ever more
    // specific ones, and the search then blocks single points.
    void block_generalize(Cube &cube, int &level)
    {
        const Cube *whole = core_obligations.blocked;
        int k = core_obligations.blocked_level;
        core_obligations.blocked = nullptr;
        Cube core;
        if (!whole || k < 1 || !consecution(*whole, k - 1, &core)) {
            cube_generalizer()(cube, level);
            return;
        }
        cube = generalize(*whole, core, k - 1);
        level = k;
    }

    // A label of the run: the adapter's, whose checks assume labels only
    // positively and first.
    TheoryLit new_label() { return state.solver->new_var(); }

    // --- what the liveness handler asks of the engine ---
    void set_bad(const Term_ *bad) override
    {
        solver->kill(state.bad_label.atom());
        state.bad_label = new_label();
        solver->add_labelled(state.bad_label.atom(), bad);
        state.prop = tm->make_not(bad);
        refiner_prop = nullptr;
        prop_atoms.clear();
        PredExtractor cb(tm, &prop_atoms, true);
        TermVisitor<PredExtractor> v(&cb);
        v.visit(state.prop, true);
        if (!atoms_held()) add_atoms(prop_atoms);
    }
    // While the liveness handler holds the atoms of its formulas back, it
    // hands them over itself, in its own order (hand_predicates).
    int atom_holds = 0;
    bool atoms_held() const { return abstract && atom_holds > 0; }
    void hold_atoms(bool on) override { atom_holds += on ? 1 : -1; }
    void hand_predicates(const std::vector<const Term_ *> &ps) override
    {
        if (!implicit_abstraction()) {
            add_atoms(ps);
            return;
        }
        track_bool_statevars();
        std::vector<const Term_ *> ok;
        for (const Term_ *a : ps) {
            if (model->is_state_predicate(a, false)) ok.push_back(a);
        }
        add_abstraction_predicates(ok);
    }
    // The property the refiner decides counterexamples against, when the
    // liveness handler gave one for the current bad states (else their
    // negation).
    const Term_ *refiner_prop = nullptr;
    void extend_refiner_system(const Term_ *init, const Term_ *trans) override
    {
        if (!refiner) return;
        refiner->set_init(tm->make_and(refiner->get_init(), init));
        refiner->set_trans(tm->make_and(refiner->get_trans(), trans));
        refiner->set_property(state.prop);
    }
    void set_refiner_property(const Term_ *p) override
    {
        refiner_prop = p;
        if (refiner) refiner->set_property(p);
    }
    // A formula of the liveness handler as the solver sees it: with
    // abstraction, next-state variables go to their abstract copies (made
    // for variables added since the set-up) and the formula's state atoms
    // become predicates, whose links carry them to the next state.
    const Term_ *for_solver(const Term_ *f)
    {
        if (!abstract) return f;
        track_bool_statevars();
        if (!atoms_held()) {
            std::vector<const Term_ *> atoms;
            PredExtractor cb(tm, &atoms, true);
            TermVisitor<PredExtractor> v(&cb);
            v.visit(f, false);
            add_atoms(atoms);
        }
        return abstract_next(f);
    }
    void add_formula(const Term_ *f) override
    {
        solver->add(for_solver(f));
        extra_formulas.push_back(f);
    }

    // The refiner decides abstract counterexamples on the system this
    // engine proves, as the replay of a counterexample sees it: the
    // model's initial formula, and its transition relation with the
    // formulas asserted for good (the liveness handlers and the
    // linearization extend both during the run).
    void sync_refiner()
    {
        if (!refiner) return;
        const Term_ *trans = model->trans();
        for (const Term_ *f : extra_formulas) trans = tm->make_and(trans, f);
        refiner->set_init(model->init());
        refiner->set_trans(trans);
        refiner->set_property(refiner_prop ? refiner_prop : state.prop);
    }
    void add_init_formula(const Term_ *f) override { solver->add_labelled(state.init_label.atom(), f); }
    void add_trans_formula(const Term_ *f) override { solver->add_labelled(state.trans_label.atom(), for_solver(f)); }
    void add_atoms(const std::vector<const Term_ *> &atoms) override
    {
        if (abstract) {
            track_bool_statevars();
            std::vector<const Term_ *> ok;
            for (const Term_ *a : atoms) {
                if (model->is_state_predicate(a, false)) ok.push_back(a);
            }
            sortimpl::sort(ok.data(), ok.size(), [](const Term_ *a, const Term_ *b) { return a->id < b->id; });
            add_abstraction_predicates(ok);
            return;
        }
        initializer.add_atoms(atoms);
    }
    void reset_preimage() override
    {
        if (model_gen.state) model_gen.reset();
    }
    void add_generalizer_constraints(const Term_ *init_c, const Term_ *trans_c) override
    {
        if (cube_gen.generalizer()) cube_gen.generalizer()->add_constraints(init_c, trans_c);
    }
    // The interpolating generaliser answers under the permanent formulas
    // too (asserted in the group of the transition relation).
    void block_in_generalizer(const Term_ *f)
    {
        if (auto *pg = dynamic_cast<IC3SmtParamCubeGeneralizer *>(&cube_gen)) {
            pg->block_param_region(f);
        } else if (cube_gen.generalizer()) {
            cube_gen.generalizer()->add_constraints(tm->true_term, f);
        }
    }

    // Asserted in the solver for good; the caller registers its atoms and
    // blocks it in its cube generaliser. Before the run starts the formula
    // waits in permanent, and setup asserts it with its atoms and its
    // blocking (apply_permanent).
    void add_permanent(const Term_ *f)
    {
        if (f == tm->true_term) return;
        permanent.push_back(f);
        if (solver) solver->add(abstract ? abstract_next(f) : f);
    }

    // A constraint asserted for good. Without abstraction its atoms become
    // atoms of the frames; with abstraction they are not made abstraction
    // predicates (the constraint is over the parameters, which the
    // abstraction keeps).
    void apply_permanent(const Term_ *f)
    {
        if (!abstract) {
            std::vector<const Term_ *> atoms;
            PredExtractor cb(tm, &atoms, true);
            TermVisitor<PredExtractor> v(&cb);
            v.visit(f, false);
            sortimpl::sort(atoms.data(), atoms.size(), [](const Term_ *a, const Term_ *b) { return a->id < b->id; });
            atoms.erase(std::unique(atoms.begin(), atoms.end()), atoms.end());
            add_atoms(atoms);
        }
        solver->add(abstract ? abstract_next(f) : f);
        block_in_generalizer(f);
    }

    // The initial formula alone: the bad states, the transition relation
    // and every frame off, the initial states on.
    bool initial_states_left()
    {
        state.assumptions.clear();
        state.assumptions.push_back(~state.bad_label);
        state.assumptions.push_back(~state.trans_label);
        for (const TheoryLit &l : state.frame_labels) state.assumptions.push_back(~l);
        state.assumptions.push_back(state.init_label);
        return solve() == l_True;
    }

    int concrete_counterexample(Witness &trace) override { return replay(trace); }
    bool abstract_bool_vars() const override { return abstract && !concrete_bools; }
    ModelManager *falsifier = nullptr;
    ModelManager *falsifier_model() const override { return falsifier; }
    ModelManager *concrete = nullptr;
    SmtAbstractor *live_abstractor() const override { return abstract ? abstractor.get() : nullptr; }
    const std::vector<const Term_ *> *abstraction_predicates() const override
    {
        return abstract ? &predicates : nullptr;
    }
    bool implicit_abstraction() const override { return abstract; }

    const Term_ *abstract_next(const Term_ *t) { return abstractor->abstract(t); }

    bool is_bool_var(const Term_ *t) const
    {
        return t->arity() == 0 && t->symbol->get_output_type() == tm->bool_type && tm->is_constant(t->symbol) &&
               !tm->is_interpreted(t->symbol);
    }
    // With concrete Boolean variables: those of the model not yet in every
    // cube join the cubes (the liveness encodings add state variables).
    void track_bool_statevars()
    {
        if (!concrete_bools) return;
        bool added = false;
        for (const Term_ *sv : model->statevars()) {
            if (!is_bool_var(sv) || bool_statevar_set.count(sv)) continue;
            bool_statevar_set.insert(sv);
            bool_statevars.push_back(sv);
            state_atoms.push_back(sv);
            added = true;
        }
        if (added) {
            sortimpl::sort(state_atoms.data(), state_atoms.size(), [](const Term_ *a, const Term_ *b) { return a->id < b->id; });
        }
    }

    // New predicates: their links join the abstract transition relation,
    // and the refiner registers them unless they are its own (registered).
    void add_abstraction_predicates(const std::vector<const Term_ *> &ps, bool registered = false)
    {
        std::vector<const Term_ *> added;
        initializer.add_abstraction_predicates(solver, state.trans_label.atom(), ps, &added);
        if (!registered && refiner && !added.empty()) refiner->add_predicates(added);
    }

    int top() const { return static_cast<int>(state.frames.size()) - 1; }

    void frame_assumptions(int k)
    {
        if (k == 0) {
            state.assumptions.push_back(state.init_label);
        } else {
            for (int j = k; j <= top(); ++j) state.assumptions.push_back(state.frame_labels[j]);
        }
    }

    // A precise query through the state (counted and timed there); an
    // undecided one raises Prover::error (-4).
    lbool solve() { return state.solve(state.assumptions, false) ? l_True : l_False; }

    // A query of which only a refutation is used (no model, no verdict):
    // with ic3core.solve_approx_limit it gives up after that many
    // decisions, and an undecided answer counts as satisfiable.
    bool solve_approx() { return state.solve(state.assumptions, true); }

    const Term_ *cube_term(const Cube &c, bool negate, bool prime)
    {
        const Term_ *f = tm->true_term;
        for (const TheoryLit &l : c) {
            const Term_ *a = prime ? model->next(l.atom()) : l.atom();
            f = tm->make_and(f, l.negated() ? tm->make_not(a) : a);
        }
        return negate ? tm->make_not(f) : f;
    }

    void add_cube_assumptions(const Cube &c, bool prime, std::vector<TheoryLit> *primed)
    {
        for (const TheoryLit &l : c) {
            TheoryLit a = l;
            if (prime) a = term_to_lit(tm, model->next(lit_to_term(tm, l)));
            if (primed) primed->push_back(a);
            if (a.atom() == tm->true_term) a = TheoryLit(tm->false_term, !a.negated());
            state.assumptions.push_back(a);
        }
    }

    // The run's encoding in the solver and the labels the initializer made
    // (IC3SatInitializer::operator()).
    void setup()
    {
        solver = &static_cast<IC3LabelledSolverAdapter *>(state.solver)->trux();
        cube_blocker.init(&state);
        extractor.init(&state);
        extractor.atoms = &state_atoms;
        abs_extractor.init(&state);
        abs_extractor.initializer = &initializer;
        model_gen.caller_value = [this](const Term_ *v) { return solver->value(v); };
        model_gen.init(&state);
        model_gen.abstract = abstract;
        model_gen.initializer = &initializer;
        model_gen.split_bad = [this](Cube &c) { split_equalities(c); };
        model_gen.atoms = &state_atoms;
        model_gen.property_atoms = &prop_atoms;
        model_gen.point = [this](Cube &c) { c = point_cube(); };
        // The abstract engines' generaliser treats bad cubes alike.
        abs_model_gen.init(&state);
        abs_model_gen.bad_cube_gen = &model_gen;
        abs_cube_gen.init(&state);
        if (!state.prop) state.prop = model->properties()[state.prop_idx].formula;
        solver->add_labelled(state.init_label.atom(), model->init());
        if (abstract) {
            concrete_bools = !opts->vexil.abstract_bool_vars;
            bool_statevars.clear();
            bool_statevar_set.clear();
            abs_debugger.initializer = &initializer;
            sync_refiner();
            if (given_cex_handler) {
                cex_handler = given_cex_handler;
                cex_handler->num_refinements = 0;
                cex_handler->refinement_time = 0;
                cex_handler->abstract_trace.clear();
            } else {
                own_cex_handler.reset(new IC3SmtAbsCexHandler(IC3SolverFactory::get(opts)));
                cex_handler = own_cex_handler.get();
            }
            cex_handler->initializer = &initializer;
            cex_handler->init(&state);
            // Linked again at every set-up: the handler may be a new one.
            abs_printer.initializer = &initializer;
            abs_printer.cex_handler = cex_handler;
            if (!core.progress_printer) core.progress_printer = &abs_printer;
            track_bool_statevars();
            solver->add_labelled(state.trans_label.atom(), abstract_next(model->trans()));
        } else {
            solver->add_labelled(state.trans_label.atom(), model->trans());
        }
        solver->add_labelled(state.bad_label.atom(), tm->make_not(state.prop));
        // The core makes its frames (frame 0 with a label of its own).
        state.frame_labels.clear();
        state.frames.clear();
        state.frame_inactive.clear();
        std::vector<const Term_ *> atoms;
        {
            PredExtractor cb(tm, &atoms, true);
            TermVisitor<PredExtractor> v(&cb);
            v.visit(model->init(), false);
            v.visit(model->trans(), false);
            v.visit(state.prop, false);
        }
        sortimpl::sort(atoms.data(), atoms.size(), [](const Term_ *a, const Term_ *b) { return a->id < b->id; });
        atoms.erase(std::unique(atoms.begin(), atoms.end()), atoms.end());
        if (abstract) {
            // The initial predicates are the refiner's: the atoms of the
            // property and of the initial formula (Boolean variables among
            // them only with Boolean abstraction), the model's declared
            // predicates and the caller's, in ascending term id.
            add_abstraction_predicates(refiner->get_initial_predicates(), true);
        } else {
            // Every atom, also one registered before this run's solver was
            // made, gets a solver variable, so that the solver reports its
            // value in every model.
            initializer.add_atoms(atoms);
            for (const Term_ *a : state_atoms) state.solver->ensure_var(a);
        }
        {
            PredExtractor cb(tm, &prop_atoms, true);
            TermVisitor<PredExtractor> v(&cb);
            v.visit(state.prop, true);
        }
        if (abstract) {
            for (const Term_ *f : permanent) apply_permanent(f);
            return;
        }
        cube_gen.init(&state);
        for (const Term_ *f : permanent) apply_permanent(f);
    }

    void abstraction_stats(Stats &out) const
    {
        add_stat(out, "num_predicates", static_cast<unsigned long>(predicates.size()));
        add_stat(out, "num_refinements", cex_handler ? cex_handler->num_refinements : 0);
        add_stat(out, "refinement_time", cex_handler ? cex_handler->refinement_time : 0.0);
        auto *itp = dynamic_cast<const SmtItpAbsRefiner *>(refiner.get());
        const PredRefMinimizer *m = itp ? itp->minimizer() : nullptr;
        add_stat(out, "num_minimization_checks", m ? m->num_checks : 0ul);
        add_stat(out, "num_minimization_candidates", m ? m->num_candidates : 0ul);
        add_stat(out, "num_minimized_predicates", m ? m->num_removed : 0ul);
    }

    // The point of the state variables in the last model: Boolean variables
    // as literals, numbers as two bounds, other sorts as equalities.
    Cube point_cube()
    {
        Cube c;
        for (const Term_ *v : model->statevars()) {
            const Term_ *val = solver->value(v);
            if (!val) continue;
            const Type *ty = v->symbol->get_output_type();
            if (ty == tm->bool_type) {
                if (val == tm->true_term) c.push_back(TheoryLit(v, false));
                else if (val == tm->false_term) c.push_back(TheoryLit(v, true));
            } else if (ty == tm->int_type || ty == tm->real_type) {
                c.push_back(term_to_lit(tm, tm->make_leq(v, val)));
                c.push_back(term_to_lit(tm, tm->make_leq(val, v)));
            } else {
                c.push_back(term_to_lit(tm, tm->make_equal(v, val)));
            }
        }
        for (auto it = c.begin(); it != c.end();) {
            // A bound that the term manager decided is no constraint.
            if (it->atom() == tm->true_term || it->atom() == tm->false_term) it = c.erase(it);
            else ++it;
        }
        sort_cube(c);
        return c;
    }

    std::string cube_str(const Cube &c)
    {
        std::string s;
        for (const TheoryLit &l : c) s += " " + tm->to_shallow_str_literal(lit_to_term(tm, l));
        return s;
    }

    // Each positive arithmetic equality becomes two bounds, so that
    // generalisation can keep one of them (a half-space instead of a plane).
    void split_equalities(Cube &c)
    {
        if (abstract) return;
        Cube out;
        for (const TheoryLit &l : c) {
            const Term_ *a = l.atom();
            const Type *ty = nullptr;
            if (!l.negated() && a->arity() == 2 && tm->is_equality(a->symbol, &ty) &&
                (ty == tm->int_type || ty == tm->real_type)) {
                for (const Term_ *b : {tm->make_leq(a->children[0], a->children[1]),
                                       tm->make_leq(a->children[1], a->children[0])}) {
                    TheoryLit bl = term_to_lit(tm, b);
                    if (bl.atom() != tm->true_term) out.push_back(bl);
                }
            } else {
                out.push_back(l);
            }
        }
        sort_cube(out);
        c.swap(out);
    }

    // approx: an undecided query counts as meeting them (fix_init reads
    // the model of a precise one).
    bool intersects_init(const Cube &c, bool approx = false)
    {
        state.assumptions.clear();
        state.assumptions.push_back(state.init_label);
        add_cube_assumptions(c, false, nullptr);
        return approx ? solve_approx() : solve() == l_True;
    }

    // F_k and not c (with relative induction) and T and c' unsatisfiable?
    // On unsat, core receives the literals of c whose primed version the
    // refutation used. approx: an undecided query counts as no.
    // relind: the cube's own negation joins the frame (relative
    // induction); by default as ic3core.use_relind says.
    bool consecution(const Cube &c, int k, Cube *core, bool approx = false, int relind = -1)
    {
        state.assumptions.clear();
        frame_assumptions(k);
        state.assumptions.push_back(state.trans_label);
        const Term_ *act = nullptr;
        if (relind < 0 ? opts->ic3core.use_relind : relind != 0) {
            act = solver->new_var();
            solver->add_labelled(act, cube_term(c, true, false));
            state.assumptions.push_back(TheoryLit(act, false));
        }
        std::vector<TheoryLit> primed;
        add_cube_assumptions(c, true, &primed);
        lbool r = approx ? (solve_approx() ? l_True : l_False) : solve();
        if (r == l_False && core) {
            core->clear();
            for (size_t i = 0; i < c.size(); ++i) {
                if (solver->in_core(primed[i]) || primed[i].atom() == tm->false_term ||
                    primed[i].atom() == tm->true_term) {
                    core->push_back(c[i]);
                }
            }
        }
        if (act) solver->kill(act);
        return r == l_False;
    }

    // The cubes (negated clauses) of the given clauses that are valid for
    // this model: over state predicates only, disjoint from the initial
    // states and inductive relative to them. Counts them and drops the
    // given clauses.
    std::vector<Cube> valid_given_cubes()
    {
        num_given_clauses_kept = 0;
        std::vector<Cube> out;
        for (const Cube &clause : given_clauses) {
            Cube g;
            bool ok = !clause.empty();
            for (const TheoryLit &l : clause) {
                if (!model->is_state_predicate(l.atom(), false)) ok = false;
                g.push_back(~l);
            }
            if (!ok) continue;
            sort_cube(g);
            // With abstraction the next state knows the atoms only as
            // predicates.
            if (abstract) {
                std::vector<const Term_ *> atoms;
                for (const TheoryLit &l : g) atoms.push_back(l.atom());
                add_abstraction_predicates(atoms);
            }
            if (intersects_init(g) || !consecution(g, 0, nullptr)) continue;
            out.push_back(std::move(g));
            ++num_given_clauses_kept;
        }
        given_clauses.clear();
        return out;
    }

    // The clauses of an earlier run go to the core's frame 1 when they are
    // valid there for this model (see seed_first_frame).
    void seed_initial_clauses()
    {
        num_given_clauses_kept = 0;
        if (given_clauses.empty()) return;
        Witness kept;
        for (const Cube &g : valid_given_cubes()) {
            Cube c;
            for (const TheoryLit &l : g) c.push_back(~l);
            kept.push_back(std::move(c));
        }
        core.set_initial_clauses(&kept);
    }

    // A chain from the top obligation (at the initial states) to the bad
    // cube. With abstraction it goes to the refiner first, a chain of one
    // state too (a spurious one refines the abstraction and empties the
    // queue; a real one leaves its concrete path with the refiner). A real
    // one becomes state.cex, every cube of the chain, and goes to the
    // counterexample filter.
    bool accept_cex(ProofObligationQueue &queue)
    {
        const ProofObligation *po = queue.top();
        if (cex_handler) {
            sync_refiner();
            if (!(*cex_handler)(queue)) return false;
        }
        state.cex.clear();
        for (const ProofObligation *p = po; p; p = p->next) state.cex.push_back(*p->cube);
        if (cex_filter && !(*cex_filter)(*self, queue)) {
            state.cex.clear();
            return false;
        }
        return true;
    }

    // Adds back literals of c until g misses the initial states (c does).
    void fix_init(Cube &g, const Cube &c)
    {
        while (intersects_init(g)) {
            bool added = false;
            for (const TheoryLit &l : c) {
                if (std::binary_search(g.begin(), g.end(), l, tlit_lt)) continue;
                lbool v = solver->model_value(l.atom());
                if (v != l_Undef && (v == l_False) != l.negated()) {
                    g.push_back(l);
                    sort_cube(g);
                    added = true;
                    break;
                }
            }
            if (!added) {
                g = c;
                return;
            }
        }
    }

    // Generalises a cube c, known to be blocked relative to F_k with the
    // refutation core given, into one still blocked and disjoint from the
    // initial states: the core, the literals of c that keep it off the
    // initial states, interpolation. Literals are not dropped one by one
    // here: the generic engine does that after its cube generaliser.
    Cube generalize(const Cube &c, const Cube &core, int k)
    {
        Cube g = core;
        sort_cube(g);
        fix_init(g, c);
        int level = k + 1;
        cube_generalizer()(g, level);
        return g;
    }
    // Replays the obligation chain on an unrolling and reads the values of
    // the state and input variables at each step, the last one included
    // (the environment's witness drops the inputs of the last step, which
    // no transition reads); -2 when it fails.
    int replay(Witness &trace)
    {
        trace.clear();
        if (state.cex.empty()) return -2;
        // With abstraction and vexil.refine_consider_trace off the concrete
        // path need not follow the intermediate cubes.
        Witness cleared;
        const Witness &cex = cex_handler && !opts->vexil.refine_consider_trace ? cleared : state.cex;
        if (&cex == &cleared) {
            cleared = state.cex;
            for (size_t i = 0; i + 1 < cleared.size(); ++i) cleared[i].clear();
        }
        Configuration config(opts->parvendopts(OptionsManager::IC3SOLVER).config);
        config.model_generation = true;
        Environment env(&config, tm, false);
        Unroller u(model);
        int n = static_cast<int>(cex.size());
        env.assert_formula(u.at_time(model->init(), 0));
        for (int i = 0; i < n; ++i) {
            if (i > 0) env.assert_formula(u.at_time(model->trans(), i - 1));
            if (i > 0) {
                for (const Term_ *f : extra_formulas) env.assert_formula(u.at_time(f, i - 1));
            }
            env.assert_formula(u.at_time(cube_term(cex[i], false, false), i));
        }
        env.assert_formula(u.at_time(tm->make_not(state.prop), n - 1));
        if (env.check() != 1) return -2;
        // The literal stating that the untimed variable v has the value.
        auto make_model_equal = [this](const Term_ *v, const Term_ *val) {
            const Term_ *eq = v->symbol->get_output_type() == tm->bool_type ? tm->make_iff(v, val)
                                                                              : tm->make_equal(v, val);
            return term_to_lit(tm, eq);
        };
        for (int i = 0; i < n; ++i) {
            Cube step;
            auto add = [&](const Term_ *v) {
                const Term_ *val = env.get_model_value(u.at_time(v, i));
                if (val) step.push_back(make_model_equal(v, val));
            };
            for (const Term_ *v : model->statevars()) add(v);
            for (const Term_ *v : model->inputs()) {
                if (!model->is_internal(v)) add(v);
            }
            trace.push_back(step);
        }
        return -1;
    }
};

bool IC3SmtModelExtractor::operator()(int k, Cube &cube, Cube &inputs)
{
    (void)k;
    for (const Term_ *a : *atoms) {
        lbool v = state->solver->get_model_value(TheoryLit(a, false));
        if (v == l_Undef) continue;
        (is_state(a) ? cube : inputs).push_back(TheoryLit(a, v == l_False));
    }
    return true;
}

void IC3SmtAbsModelExtractor::extract_preds(int k, Cube &cube, Cube &inputs)
{
    (void)k;
    (void)inputs;
    // Each predicate is read through its label; a predicate the model
    // leaves open is not in the cube.
    IC3SatSolver *s = state->solver;
    for (const Term_ *p : initializer->preds) {
        lbool v = s->get_model_value(TheoryLit(initializer->to_label(p), false));
        if (v == l_Undef) continue;
        cube.push_back(TheoryLit(p, v == l_False));
    }
    // Concrete Boolean state variables are read as they are.
    if (!initializer->abstract_bool_vars) {
        const Type *b = state->model->term_manager()->bool_type;
        for (const Term_ *sv : state->model->statevars()) {
            if (sv->symbol->get_output_type() != b) continue;
            lbool v = s->get_model_value(TheoryLit(sv, false));
            if (v == l_Undef) continue;
            cube.push_back(TheoryLit(sv, v == l_False));
        }
    }
    sortimpl::sort(cube.data(), cube.size(), cube_lt);
}

bool IC3SmtModelExtractor::is_state(const Term_ *atom)
{
    // Current-state variables only (an atom without variables too).
    return state->model->is_state_predicate(atom, false);
}

bool IC3SmtModelExtractor::is_input(const Term_ *atom)
{
    (void)atom;
    return false;
}

namespace {

// The back end of the SMT engine's runs: the labelled solver behind the
// solver interface, over the IC3 solver role's configuration.
class IC3SmtSolverFactory : public IC3SolverFactory {
public:
    IC3SatSolver *new_satsolver(ModelManager *model, OptionsManager *opts, bool use_ic3_role, bool force_model) override
    {
        (void)use_ic3_role;
        (void)force_model;
        return new IC3LabelledSolverAdapter(model->term_manager(), opts->parvend.reset_frequency,
                                        &opts->parvendopts(OptionsManager::IC3SOLVER).config);
    }
    // Without copying another role's configuration into the record.
    IC3SatSolverOptions *get_solveropts(OptionsManager *opts) override { return &opts->parvend; }
};

} // namespace

IC3SolverFactory *IC3SmtInitializer::smt_solver_factory()
{
    static IC3SmtSolverFactory factory;
    return &factory;
}

IC3SmtInitializer::IC3SmtInitializer() : IC3SatInitializer(smt_solver_factory(), false) {}

IC3SmtAbsInitializer::IC3SmtAbsInitializer() = default;
IC3SmtAbsInitializer::~IC3SmtAbsInitializer() = default;

void IC3SmtAbsInitializer::init(IC3State *st)
{
    IC3SmtInitializer::init(st);
    if (prepare) prepare();
    ModelManager *model = st->model;
    OptionsManager *opts = st->options;
    TermManager *tm = model->term_manager();
    const int prop_idx = st->prop_idx;
    if (implicit) {
        // The initial-predicate budget: a property and an initial formula
        // with more atoms than vexil.max_init_preds allows become a single
        // Boolean variable and a reset state (both counted before either
        // changes the model); the two flags ask for them whatever the
        // counts.
        const bool log = ic3_verbosity(state->logger) >= 4;
        if (log) ic3log(state->logger, 4) << "initializing vexil" << endlog;
        const int n = opts->vexil.max_init_preds;
        unsigned long a_init = 0, a_prop = 0;
        if (n > 0) {
            a_init = SmtAbsRefiner::count_atoms(model, model->init());
            a_prop = SmtAbsRefiner::count_atoms(model, model->properties()[prop_idx].formula);
        }
        const unsigned long un = n > 0 ? static_cast<unsigned long>(n) : 0;
        if (opts->vexil.make_simple_property || (n > 0 && un < a_init + a_prop)) {
            if (log) ic3log(state->logger, 4) << "converting the property " << "to a single Bool var" << endlog;
            model->make_simple_property(prop_idx);
        }
        if (opts->vexil.add_initial_reset || (n > 0 && un < a_init)) {
            if (log) ic3log(state->logger, 4) << "adding initial reset" << endlog;
            model->add_initial_reset();
        }
    }
    live_refiner.reset();
    live_encoder.reset();
    refiner.reset();
    rankrels.clear();
    live_preds.clear();
    live_host = nullptr;
    if (implicit) {
        abstract_bool_vars = opts->vexil.abstract_bool_vars;
        abstractor.reset(new SmtAbstractor(model, abstract_bool_vars));
    }
    if (model->properties()[prop_idx].kind == Property::LIVENESS) {
        // The k-liveness counter (and k-zeno monitor) is part of the model
        // before the solver is made; an earlier proof may have set it up.
        bool kzeno = model->kzeno_time_var() != nullptr && opts->live.use_kzeno;
        const bool log = implicit && ic3_verbosity(state->logger) >= 4;
        if (log) {
            ic3log(state->logger, 4) << "the property is a liveness one" << endlog;
            if (opts->live.mode == 1) ic3log(state->logger, 4) << "using abstract liveness-to-safety" << endlog;
            else ic3log(state->logger, 4) << "using k-" << (kzeno ? "zeno" : "liveness") << endlog;
        }
        // The k-liveness modes work on the k-liveness data (the counter, and
        // the k-zeno monitor when there is a time). Over the implicit
        // abstraction every mode but liveness to safety sets it up (an unused
        // counter is no predicate and costs the search nothing); the
        // concrete engine's absorbing monitors count without it, unless
        // k-zeno needs its signal.
        const bool klive =
            opts->live.mode == 0 ||
            (opts->live.mode == 2 && (implicit || opts->live.klive_use_counter || kzeno));
        if (klive && !model->get_klive_data(prop_idx).initialized) {
            model->setup_klive(prop_idx, kzeno, opts->live.kzeno_increment_frequency < 0);
        }
        if (implicit && opts->live.mode == 1) {
            const Term_ *prop = model->properties()[prop_idx].formula;
            live_encoder.reset(new LiveEncoder(state->logger, model, opts, prop, abstract_bool_vars));
            live_refiner.reset(
                new LiveRefiner(state->logger, model, opts, abstractor.get(), live_encoder.get(), prop, abstract_bool_vars));
        }
        if (log && opts->live.mode != 1) {
            const ModelManager::KLiveData &d = model->get_klive_data(prop_idx);
            auto str = [tm](const Term_ *t) { return t ? tm->to_shallow_str_literal(t) : std::string("null"); };
            ic3log(state->logger, 4) << "k_var = " << str(d.counter) << ", t_var = " << str(d.time_copy) << ", b_var = "
                            << str(d.bound_copy) << ", bound = " << str(d.bound) << ", bad = " << str(d.save_var)
                            << ", tflag = " << str(d.time_set) << endlog;
        }
    }
    if (implicit) make_refiner(st);
}

void IC3SmtAbsInitializer::operator()()
{
    IC3SmtInitializer::operator()();
    if (!live_encoder || !live_host || !refiner) return;
    if (state->model->properties()[state->prop_idx].kind != Property::LIVENESS || state->options->live.mode != 1) {
        return;
    }
    live_preds.clear();
    for (const Term_ *p : refiner->get_initial_predicates()) live_preds.insert(p);
    encode_l2s();
}

void IC3SmtAbsInitializer::encode_l2s()
{
    if (!live_host || !live_encoder) return;
    TermManager *tm = state->model->term_manager();
    live_encoder->encode(live_preds, rankrels);
    const Term_ *init_c = live_encoder->init_formula();
    const Term_ *trans_c = live_encoder->trans_formula();
    // The encoding joins the model too: the abstraction refiner's system is
    // rebuilt from the model, and replays and witness checks read it.
    state->model->add_init_constraint(init_c);
    state->model->add_trans_constraint(trans_c);
    live_host->reset_preimage();
    live_host->add_init_formula(init_c);
    live_host->add_trans_formula(trans_c);
    live_host->set_bad(tm->make_not(live_encoder->prop_formula()));
    live_host->add_generalizer_constraints(init_c, trans_c);
    live_host->add_atoms(live_encoder->predicates());
    live_host->extend_refiner_system(init_c, trans_c);
}

void IC3SmtAbsInitializer::make_refiner(IC3State *st)
{
    ModelManager *model = st->model;
    OptionsManager *opts = st->options;
    const int prop_idx = st->prop_idx;
    IC3SolverFactory *factory = IC3SolverFactory::get(opts);
    if (!factory) throw Prover::error("unknown solver: " + opts->ic3core.solver, -1);
    refiner.reset(factory->new_absrefiner(abstractor.get(), opts));
    if (!refiner) throw Prover::error("the IC3 solver back end has no abstraction refiner", -1);
    refiner->abstract_bool_vars = abstract_bool_vars;
    // The property as it stands now (the liveness set-up may have changed
    // the model).
    refiner->initialize(model->properties()[prop_idx].formula);
    refiner->add_initial_predicates(init_preds);
    init_preds.clear();
}

void IC3SmtAbsInitializer::add_abstraction_predicates(IC3LabelledSolver *solver, const Term_ *label,
                                                      const std::vector<const Term_ *> &ps,
                                                      std::vector<const Term_ *> *added)
{
    ModelManager *model = state->model;
    TermManager *tm = model->term_manager();
    for (const Term_ *p : ps) {
        if (preds.count(p)) continue;
        preds.insert(p);
        ++num_preds;
        if (ic3_verbosity(state->logger) >= 4) {
            ic3log(state->logger, 4) << "adding predicate " << preds.size() << ": " << tm->to_shallow_str_literal(p) << endlog;
        }
        predicate_list.push_back(p);
        // A concrete Boolean state variable is one of the atoms already.
        if (std::find(atoms.begin(), atoms.end(), p) == atoms.end()) atoms.push_back(p);
        if (added) added->push_back(p);
        // A predicate over arguments is read in the models through a
        // solver label of its own, tied to it for good; a Boolean variable
        // is its own label.
        if (p->arity() > 0) {
            const Term_ *l = solver->new_var();
            pred2label[p] = l;
            label2pred[l] = p;
            solver->add(tm->make_iff(p, l));
        } else {
            pred2label[p] = p;
            label2pred[p] = p;
        }
        const Term_ *n = model->next(p);
        solver->add_labelled(label, tm->make_iff(n, abstractor->abstract(n)));
    }
    sortimpl::sort(atoms.data(), atoms.size(), [](const Term_ *a, const Term_ *b) { return a->id < b->id; });
}

void IC3SmtInitializer::add_atoms(const std::vector<TheoryLit> &lits)
{
    for (const TheoryLit &l : lits) {
        const Term_ *a = l.atom();
        // Kept in term-id order: a new atom goes to its place.
        auto it = std::lower_bound(atoms.begin(), atoms.end(), a, term_lt);
        if (it == atoms.end() || *it != a) atoms.insert(it, a);
        if (state->solver) state->solver->ensure_var(a);
    }
}

void IC3SmtInitializer::add_atoms(const std::vector<const Term_ *> &terms)
{
    TermManager *tm = state->model->term_manager();
    std::vector<TheoryLit> lits;
    lits.reserve(terms.size());
    for (const Term_ *t : terms) lits.push_back(term_to_lit(tm, t));
    add_atoms(lits);
}

void IC3SmtInitializer::add_atoms(const hsh::HashSet<const Term_ *> &terms)
{
    TermManager *tm = state->model->term_manager();
    std::vector<TheoryLit> lits;
    lits.reserve(terms.size());
    for (const Term_ *t : terms) lits.push_back(term_to_lit(tm, t));
    sortimpl::sort(lits.data(), lits.size(), tlit_lt);
    add_atoms(lits);
}

IC3SmtModelGeneralizer::IC3SmtModelGeneralizer() = default;
IC3SmtModelGeneralizer::~IC3SmtModelGeneralizer() = default;

void IC3SmtModelGeneralizer::init(IC3State *st)
{
    IC3SatModelGeneralizer::init(st);
    reset();
}

void IC3SmtModelGeneralizer::reset()
{
    smt_preimage.reset();
    smt_preimage.reset(new SmtPreimage(state->model, state->options));
    smt_preimage->caller_value = caller_value;
}

void IC3SmtModelGeneralizer::operator()(int k, const Cube &cube, const Cube &inputs, const Cube *target, Cube &out)
{
    generalize(k, cube, inputs, target, out);
    // Every generalised cube is traced at level 5.
    if (state->options && ic3_verbosity(state->logger) >= 5) {
        ic3log(state->logger, 5) << "[operator():309] preimage: " << outcube{state->model, &out} << endlog;
    }
    // Later models are read on the atoms of the cube as well. An abstract
    // cube is over the predicates already.
    if (initializer && !abstract) initializer->add_atoms(out);
}

void IC3SmtAbsModelGeneralizer::operator()(int k, const Cube &cube, const Cube &inputs, const Cube *target, Cube &out)
{
    if (!target) {
        // The base's shrinking against the property keeps abstract cubes
        // whose states need not violate it, and the refinement then finds
        // no spurious step to remove: on x' = x + 1, y' = y + x from
        // x = y = 0 with y >= 0 (refinement mode 0, the trace not
        // considered) the proof does not end. The SMT generaliser
        // completes a bad cube by the state's point when the predicates
        // leave an atom of the property open.
        if (bad_cube_gen) (*bad_cube_gen)(k, cube, inputs, nullptr, out);
        else IC3SatModelGeneralizer::operator()(k, cube, inputs, nullptr, out);
        return;
    }
    if (&out != &cube) out = cube;
}

void IC3SmtModelGeneralizer::generalize(int k, const Cube &cube, const Cube &inputs, const Cube *target, Cube &out)
{
    if (!target) {
        // The extracted cube, not the base's shrinking against the
        // property: a shrunk cube may hold states that keep the property,
        // and on x' = x + 1, y' = y + x from x = y = 0 with y >= 0 the
        // proof then does not end.
        out = cube;
        sort_cube(out);
        // A property atom without a value: the state's point decides it.
        for (const Term_ *a : *property_atoms) {
            auto it = std::lower_bound(out.begin(), out.end(), TheoryLit(a, false), tlit_lt);
            if (it != out.end() && it->atom() == a) continue;
            if (std::find(atoms->begin(), atoms->end(), a) == atoms->end()) continue;
            Cube p;
            point(p);
            out.insert(out.end(), p.begin(), p.end());
            sort_cube(out);
            break;
        }
        if (split_bad) split_bad(out);
        return;
    }
    if (abstract) {
        // An abstract predecessor is a cube over the predicates already:
        // no solver call, no generalisation time.
        if (&out != &cube) out = cube;
        sort_cube(out);
        return;
    }
    // The base keeps a relational model's predecessor whole (and adds its
    // own time to generalize_model_time).
    double t0 = get_cpu_time_sec();
    IC3SatModelGeneralizer::operator()(k, cube, inputs, target, base_cube_);
    if (state->model->is_boolean_model()) {
        // Without theory state the base's cube is the predecessor, as the
        // base left it: no preimage.
        out = base_cube_;
    } else {
        ++num_preimages;
        CpuTimer timer(preimage_time);
        // The base's cube, the extracted inputs (every other atom of the
        // model, the transition atoms among them) and the target.
        (*smt_preimage)(base_cube_, inputs, *target, &out);
        // In cube order with each literal once.
        sort_cube(out);
    }
    state->generalize_model_time += get_cpu_time_sec() - t0;
}

IC3SmtCubeGeneralizer::IC3SmtCubeGeneralizer(bool use_itp) : use_itp_(use_itp) {}

IC3SmtCubeGeneralizer::~IC3SmtCubeGeneralizer() = default;

void IC3SmtCubeGeneralizer::init(IC3State *st)
{
    IC3CubeGeneralizer::init(st);
    gen_.reset();
    if (use_itp_) gen_.reset(new SmtGeneralizer(st->model, st->options));
}

void IC3SmtCubeGeneralizer::operator()(Cube &cube, int &level)
{
    if (!use_itp_ || !gen_ || state->model->is_boolean_model()) return;
    CpuTimer timer(time);
    // Nothing lies below frame 0: the frames from level - 1 up would start
    // at index -1 (a call at level 0 read outside the frames and crashed).
    if (level < 1) return;
    Cube g;
    bool found = false;
    gen_->begin_compute();
    {
        if (level == 1) {
            gen_->add_init();
        } else {
            const int top = static_cast<int>(state->frames.size()) - 1;
            for (int j = level - 1; j <= top; ++j) {
                for (const FrameCube &fc : state->frames[j]) {
                    if (fc.active) gen_->add_frame_cube(fc.lits);
                }
            }
        }
        found = gen_->compute(cube, &g);
    }
    gen_->end_compute();
    if (!found || state->is_initial(g)) return;
    ++num_generalizations;
    sortimpl::sort(g.data(), g.size(), cube_lt);
    cube.swap(g);
    // Later models are read on the interpolant's atoms as well.
    if (initializer) initializer->add_atoms(cube);
}

void IC3SmtParamCubeGeneralizer::init(IC3State *st)
{
    IC3SmtCubeGeneralizer::init(st);
    if (use_itp_) gen_.reset(new SmtParamGeneralizer(st->model, st->options));
}

void IC3SmtParamCubeGeneralizer::block_param_region(const Term_ *t)
{
    if (gen_) static_cast<SmtParamGeneralizer *>(gen_.get())->block_param_region(t);
}

int IC3SmtCexHandler::operator()(Witness &trace)
{
    model_built = false;
    return IC3SatCexHandler::operator()(trace);
}

void IC3SmtCexHandler::get_cex_state(Unroller *u, IC3SatSolver *solver, int step, Cube &out)
{
    if (!model_built) {
        model_built = true;
        solver->build_smt_model();
    }
    ModelManager *model = state->model;
    auto add = [&](const Term_ *v) {
        const Term_ *timed = u->at_time(v, step);
        if (!timed) return;
        const Term_ *value = solver->get_smt_model_value(timed);
        if (!value) return;
        out.push_back(make_model_equal(v, value));
    };
    for (const Term_ *v : model->statevars()) add(v);
    for (const Term_ *v : model->inputs()) add(v);
}

void IC3SmtCexHandler::get_cex_inputs(const Cube &cube, Unroller *u, IC3SatSolver *solver, int step, Cube &out)
{
    (void)cube;
    get_cex_state(u, solver, step, out);
}

TheoryLit IC3SmtCexHandler::make_model_equal(const Term_ *v, const Term_ *value)
{
    TermManager *tm = state->model->term_manager();
    const Term_ *eq = v->symbol->get_output_type() == tm->bool_type ? tm->make_iff(v, value) : tm->make_equal(v, value);
    bool neg = false;
    while (eq->symbol == tm->not_symbol) {
        eq = eq->children[0];
        neg = !neg;
    }
    return TheoryLit(eq, neg);
}

bool IC3SmtAbsCexHandler::operator()(ProofObligationQueue &queue)
{
    if (!refine_abstraction(queue.top())) return true;
    // The obligations are the core's; the queue only forgets them.
    while (!queue.empty()) queue.pop();
    return false;
}

int IC3SmtAbsCexHandler::operator()(Witness &trace) { return initializer->refiner->get_counterexample_trace(trace); }

bool IC3SmtAbsCexHandler::refine_abstraction(const ProofObligation *o)
{
    struct Timer {
        double t0;
        double *acc;
        ~Timer() { *acc += get_cpu_time_sec() - t0; }
    } timer{get_cpu_time_sec(), &refinement_time};
    ++num_refinements;
    abstract_trace.clear();
    for (const ProofObligation *p = o; p; p = p->next) abstract_trace.push_back(*p->cube);
    int verbosity = ic3_verbosity(state->logger);
    if (verbosity >= 5) {
        ic3log(state->logger, 5) << "[refine_abstraction:487] Abstract cex trace of length " << abstract_trace.size() << ": "
                  << outcubelist{state->model, &abstract_trace} << endlog;
    }
    SmtAbsRefiner *refiner = initializer->refiner.get();
    if (!refiner->refine(abstract_trace)) return false;
    // The definitions and next-state links of the new predicates stay for
    // the rest of the run: they go into the labelled solver under the
    // transition label, outside any group of temporary clauses.
    auto *labelled = dynamic_cast<IC3LabelledSolverAdapter *>(state->solver);
    if (!labelled) throw Prover::error("implicit abstraction needs the labelled SMT back end", -1);
    state->solver->end_temp_clauses();
    initializer->add_abstraction_predicates(&labelled->trux(), state->trans_label.atom(), refiner->get_new_predicates());
    state->solver->begin_temp_clauses();
    return true;
}

bool IC3SmtCubeBlocker::operator()(const Cube &cube, int level)
{
    if (!semsub_) return false;
    IC3State &st = *state;
    // F_level and the cube: the transition relation and the bad states
    // off, the initial formula on only at level 0, the frames below the
    // level off and those from the level up on.
    st.assumptions.clear();
    st.assumptions.push_back(~st.trans_label);
    st.assumptions.push_back(~st.bad_label);
    st.assumptions.push_back(level != 0 ? ~st.init_label : st.init_label);
    for (int j = 0; j < static_cast<int>(st.frame_labels.size()); ++j) {
        st.assumptions.push_back(j < level ? ~st.frame_labels[j] : st.frame_labels[j]);
    }
    st.assumptions.insert(st.assumptions.end(), cube.begin(), cube.end());
    return !st.solve(st.assumptions, false);
}

namespace {
IC3Smt::Modules initializer_and_generalizer(IC3SmtAbsInitializer *initializer, IC3SmtCubeGeneralizer *cube_gen)
{
    IC3Smt::Modules m;
    m.initializer = initializer;
    m.cube_gen = cube_gen;
    return m;
}
} // namespace

IC3Smt::IC3Smt(Logger *logger, ModelManager *model, OptionsManager *opts, bool abstract,
               IC3SmtAbsInitializer *initializer, IC3SmtCubeGeneralizer *cube_gen)
    : IC3Smt(logger, model, opts, abstract, initializer_and_generalizer(initializer, cube_gen))
{
}

IC3Smt::IC3Smt(Logger *logger, ModelManager *model, OptionsManager *opts, bool abstract, const Modules &modules)
    : impl_(new Impl(logger, model, opts, modules))
{
    impl_->bound_cb = &search_bound_cb_;
    impl_->abstract = abstract;
    impl_->self = this;
    if (abstract) {
        impl_->core.debugger = &impl_->abs_debugger;
        impl_->core.model_extractor = &impl_->abs_extractor;
        impl_->core.model_generalizer = &impl_->abs_model_gen;
    }
    if (modules.no_debugger) impl_->core.debugger = nullptr;
    // The plain prover (no abstraction, no modules of another prover): the
    // core runs without a proof-obligation manager, generalizes blocked
    // cubes with the interpolating generalizer itself and pushes them up to
    // the frame below the top, as the generic engine does by itself.
    const bool plain = !abstract && !modules.initializer && !modules.extractor && !modules.model_gen &&
                       !modules.cube_gen && !modules.cube_blocker && !modules.abs_cex_handler;
    if (plain) {
        impl_->plain = true;
        impl_->core.live_handler = &impl_->plain_live;
        impl_->core.cex_handler = &impl_->trace_cex;
        impl_->core.po_manager = nullptr;
        impl_->core.cube_generalizer = &impl_->cube_gen;
        impl_->core.push_to_top = false;
    }
    if (modules.model_by_initializer) {
        impl_->model_by_initializer = true;
        impl_->initializer.prepare = [s = impl_.get()]() { s->prepare_run(s->state.prop_idx); };
    }
}

bool IC3Smt::CexFilter::operator()(IC3Smt &engine, ProofObligationQueue &queue)
{
    Witness trace;
    for (const ProofObligation *p = queue.top(); p; p = p->next) trace.push_back(*p->cube);
    if ((*this)(engine, trace)) return true;
    if (flush_queue()) queue.clear();
    else queue.pop();
    return false;
}

bool IC3Smt::CexFilter::operator()(IC3Smt &, const Witness &) { return true; }

void IC3Smt::set_cex_filter(CexFilter *filter)
{
    impl_->cex_filter = filter;
    // The plain prover's core takes counterexamples from its trace handler;
    // a filter makes it ask the engine's handler, which consults the filter.
    if (impl_->plain) impl_->core.cex_handler = filter ? static_cast<IC3CexHandler *>(&impl_->core_cex) : &impl_->trace_cex;
}

void IC3Smt::set_progress_printer(IC3ProgressPrinter *printer) { impl_->core.progress_printer = printer; }
void IC3Smt::add_permanent(const Term_ *f) { impl_->add_permanent(f); }
bool IC3Smt::initial_states_left() { return impl_->initial_states_left(); }

void IC3Smt::add_init_constraint(const Term_ *f, bool with_atoms)
{
    Impl &s = *impl_;
    s.model->add_init_constraint(f);
    if (!s.solver) return;
    if (!with_atoms) {
        s.add_init_formula(f);
        return;
    }
    std::vector<const Term_ *> atoms;
    PredExtractor cb(s.tm, &atoms, true);
    TermVisitor<PredExtractor> v(&cb);
    v.visit(f, true);
    s.add_atoms(atoms);
    s.add_init_formula(f);
}

void IC3Smt::add_abstraction_predicates(const std::vector<const Term_ *> &ps)
{
    Impl &s = *impl_;
    if (!s.solver || !s.abstract) return;
    s.initializer.add_abstraction_predicates(s.solver, s.state.trans_label.atom(), ps, nullptr);
    if (!s.refiner) return;
    s.refiner->add_predicates(ps);
    s.refiner->set_init(s.model->init());
    s.refiner->set_trans(s.model->trans());
}

void IC3Smt::add_trans_constraint(const Term_ *f)
{
    Impl &s = *impl_;
    s.model->add_trans_constraint(f);
    if (!s.solver) return;
    // Over the abstract next-state copies; its atoms do not become
    // predicates (they would only burden the invariant).
    s.solver->add_labelled(s.state.trans_label.atom(), s.abstract ? s.abstract_next(f) : f);
}
int IC3Smt::num_frames() const { return static_cast<int>(impl_->state.frames.size()); }
void IC3Smt::add_initial_clauses(const Witness &clauses)
{
    impl_->given_clauses.insert(impl_->given_clauses.end(), clauses.begin(), clauses.end());
}
unsigned long IC3Smt::num_initial_clauses_kept() const { return impl_->num_given_clauses_kept; }

void IC3Smt::last_frame_clauses(Witness &clauses) const
{
    const Impl &s = *impl_;
    clauses.clear();
    int top = static_cast<int>(s.state.frames.size()) - 1;
    for (int j = std::max(top, 1); j <= top; ++j) {
        for (const auto &fc : s.state.frames[j]) {
            if (!fc.active) continue;
            Cube clause;
            for (const TheoryLit &l : fc.lits) clause.push_back(~l);
            clauses.push_back(clause);
        }
    }
}

void IC3Smt::add_initial_predicates(const std::vector<const Term_ *> &preds)
{
    Impl &s = *impl_;
    s.given_predicates.insert(s.given_predicates.end(), preds.begin(), preds.end());
}
const std::vector<const Term_ *> &IC3Smt::predicates() const { return impl_->predicates; }
const Term_ *IC3Smt::current_property() const { return impl_->state.prop; }
void IC3Smt::set_falsifier_model(ModelManager *m) { impl_->falsifier = m; }
void IC3Smt::set_concrete_model(ModelManager *m) { impl_->concrete = m; }
bool IC3Smt::is_abstract() const { return impl_->abstract; }

IC3Smt::~IC3Smt() = default;

void IC3Smt::Impl::prepare_run(int prop_idx)
{
    if (prop_idx < 0 || static_cast<size_t>(prop_idx) >= model->properties().size()) {
        throw Prover::error("invalid property index", -2);
    }
    // The plain engine works on a model free of term-level if-then-else, so
    // that every atom it extracts is free of them too (a second proof finds
    // none left).
    if (!abstract) model->remove_ites();
    const Property &p = model->properties()[prop_idx];
    if (p.kind == Property::LIVENESS) {
        if (implicit_abstraction()) {
            auto *h = concrete ? new IC3SmtAbsAxiomsLiveHandler(model, opts, this, concrete)
                               : new IC3SmtAbsLiveHandler(model, opts, this);
            h->initializer = &initializer;
            own_live.reset(h);
            live = h;
        } else if (plain) {
            live = &plain_live;
        } else {
            own_live.reset(new IC3SmtLiveHandler(model, opts, this));
            live = own_live.get();
        }
        live->init(&state);
    } else {
        own_live.reset();
        live = nullptr;
    }
    core.live_handler = plain ? &plain_live : live;
    // A liveness search may also work in the frame its bound names: the
    // bound counts the frames above the initial one, as callers that give
    // the same bound to the frames and to the k-liveness limit expect (the
    // counter's last bound needs that frame).
    if (live && saved_max_frames > 0) opts->ic3core.max_frames = saved_max_frames + 1;
}

lbool IC3Smt::prove(int prop_idx)
{
    Impl &s = *impl_;
    struct FrameBound {
        int &bound, saved;
        ~FrameBound() { bound = saved; }
    } frame_bound{s.opts->ic3core.max_frames, s.opts->ic3core.max_frames};
    s.saved_max_frames = frame_bound.saved;
    // The property's checks and the liveness handler need the run's model:
    // a model that the initializer builds is there once the core has
    // called the initializer, whose set-up then makes them.
    if (!s.model_by_initializer) s.prepare_run(prop_idx);
    // The generic engine with the modules (it adds the time to prove_time
    // itself); the initializer sets the run up.
    s.initializer.implicit = s.implicit_abstraction();
    s.core.search_bound_callback = *s.bound_cb;
    s.last = l_Undef;
    s.last = s.core.prove(prop_idx);
    // A chain the liveness handler refined away leaves no counterexample
    // behind.
    if (s.last == l_True) s.state.cex.clear();
    return s.last;
}

int IC3Smt::get_counterexample_trace(Witness &trace)
{
    if (impl_->live) {
        trace.clear();
        return impl_->live->get_counterexample_trace(trace);
    }
    // With abstraction: the concrete path the refiner found for the last
    // abstract counterexample.
    if (impl_->cex_handler) {
        trace.clear();
        if (impl_->last != l_False) return -2;
        return (*impl_->cex_handler)(trace);
    }
    trace.clear();
    return impl_->trace_cex(trace);
}

// The liveness handler's: the lasso of its falsifier closes its loop only
// up to these variables. Reported empty, the lasso of x.next = x + 1 with
// the predicate 0 <= x of x (property p, p false for ever) would read as
// one whose states repeat (BmcLivenessTest.SmtProverReportsDivergingVariables).
void IC3Smt::get_counterexample_diverging_vars(std::vector<const Term_ *> &out)
{
    if (impl_->live) impl_->live->get_counterexample_diverging_vars(out);
}

// Only a proof that held has an invariant: after a run cut off by
// ic3core.max_frames the core would answer true with every stored clause,
// frame 0 included, which is no inductive invariant (a run with
// max_frames 1 in IC3SmtTest.LearntInfoIsTheInvariantOrTheLastFrame).
bool IC3Smt::get_final_invariant(Witness &clauses)
{
    if (impl_->last != l_True) return false;
    clauses.clear();
    impl_->core.get_final_invariant(clauses);
    return true;
}

Stats IC3Smt::get_stats() const
{
    Stats out;
    const Impl &s = *impl_;
    Stats core = s.core.get_stats();
    out.insert(out.end(), core.begin(), core.end());
    add_stat(out, "num_smt_generalizations", s.cube_gen.num_generalizations);
    add_stat(out, "smt_generalization_time", s.cube_gen.time);
    add_stat(out, "num_smt_preimages", s.model_gen.num_preimages);
    add_stat(out, "smt_preimage_time", s.model_gen.preimage_time);
    if (s.abstract) s.abstraction_stats(out);
    if (s.abstract && s.live) s.live->abstraction_stats(out);
    return out;
}

void IC3Smt::get_core_stats(Stats &out) const
{
    Stats core = impl_->core.get_stats();
    out.insert(out.end(), core.begin(), core.end());
}

void IC3Smt::get_refinement_stats(Stats &out) const
{
    const Impl &s = *impl_;
    add_stat(out, "num_predicates", static_cast<unsigned long>(s.abstract ? s.predicates.size() : 0));
    add_stat(out, "num_refinements", static_cast<unsigned long>(s.cex_handler ? s.cex_handler->num_refinements : 0));
    add_stat(out, "refinement_time", s.cex_handler ? s.cex_handler->refinement_time : 0.0);
}

void IC3Smt::get_liveness_stats(Stats &out, bool with_k) const
{
    if (impl_->live) impl_->live->abstraction_stats(out, with_k);
}

void IC3SmtAbsProgressPrinter::operator()(Logger &line)
{
    if (!cex_handler || !initializer) return;
    line << " {" << static_cast<unsigned>(initializer->predicate_list.size()) << "|"
         << static_cast<unsigned>(cex_handler->num_refinements) << "}" << flushlog;
}

Prover::LearntInfo *IC3Smt::get_learnt_info()
{
    IC3SatLearntInfo *info = new IC3SatLearntInfo();
    if (impl_->core.get_final_invariant(info->clauses)) return info;
    info->clauses.clear();
    impl_->core.get_all_clauses(info->clauses, impl_->core.top());
    return info;
}

// The clauses go to the core's first frame through the check of
// valid_given_cubes: straight into the frame, a clause that does not hold
// there proves a violated property (x <= 0 given for x.next = x + 1 from
// x = 0 made x <= 3 hold; IC3SmtTest.LearntClausesThatDoNotHoldAreLeftOut).
void IC3Smt::set_learnt_info(LearntInfo *info)
{
    const IC3SatLearntInfo *i = dynamic_cast<const IC3SatLearntInfo *>(info);
    if (i) add_initial_clauses(i->clauses);
}

Stats IC3SmtAbs::get_stats() const
{
    Stats out;
    const Impl &s = *impl_;
    Stats core = s.core.get_stats();
    out.insert(out.end(), core.begin(), core.end());
    add_stat(out, "num_predicates", static_cast<unsigned long>(s.predicates.size()));
    add_stat(out, "num_refinements", static_cast<unsigned long>(s.cex_handler ? s.cex_handler->num_refinements : 0));
    add_stat(out, "refinement_time", s.cex_handler ? s.cex_handler->refinement_time : 0.0);
    if (s.live) s.live->abstraction_stats(out);
    return out;
}

Prover::LearntInfo *IC3SmtAbs::get_learnt_info()
{
    IC3SmtAbsLearntInfo *info = new IC3SmtAbsLearntInfo();
    if (!get_final_invariant(info->clauses)) last_frame_clauses(info->clauses);
    info->predicates = predicates();
    return info;
}

void IC3SmtAbs::set_learnt_info(LearntInfo *info)
{
    const IC3SatLearntInfo *i = dynamic_cast<const IC3SatLearntInfo *>(info);
    if (i) add_initial_clauses(i->clauses);
    // The info's predicates change places with those handed in before, so
    // the info takes the earlier list back (empty unless one was set).
    IC3SmtAbsLearntInfo *a = dynamic_cast<IC3SmtAbsLearntInfo *>(info);
    if (a) impl_->initializer.set_initial_predicates(a->predicates);
    else impl_->given_predicates.clear();
}

IC3SolverFactory *IC3SmtDebugger::get_factory() { return IC3SolverFactory::get("parvend"); }

IC3SatSolver *IC3SmtAbsDebugger::new_satsolver()
{
    return get_factory()->new_satsolver(state->model, state->options, true, false);
}

const Term_ *IC3SmtAbsDebugger::get_trans()
{
    if (!initializer || !initializer->abstractor) throw Prover::error("IC3: the abstraction is not set up yet", -1);
    SmtAbstractor *abstractor = initializer->abstractor.get();
    ModelManager *m = state->model;
    TermManager *tm = m->term_manager();
    const Term_ *abs = abstractor->abstract(m->trans());
    std::vector<const Term_ *> preds;
    for (const Term_ *p : initializer->preds) preds.push_back(p);
    sortimpl::sort(preds.data(), preds.size(), [](const Term_ *a, const Term_ *b) { return a->id < b->id; });
    const Term_ *links = tm->true_term;
    for (const Term_ *p : preds) {
        const Term_ *n = m->next(p);
        links = tm->make_and(links, tm->make_iff(n, abstractor->abstract(n)));
    }
    return tm->make_and(abs, links);
}

} // namespace trux::ic3
