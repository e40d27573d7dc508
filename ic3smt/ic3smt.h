// IC3 (property-directed reachability) modulo theories over the model's
// atoms. Frames hold cubes blocked at each level (F_i is the conjunction of
// the clauses of levels i and above; F_0 is the initial formula). Bad
// cubes are the model's state atoms evaluated in a solver model (every
// state of such a cube violates the property); predecessors are points of
// the state variables (each numeric equality split into two bounds), so
// every proof obligation can reach the bad states and a counterexample is
// always real. Blocked cubes are generalised by unsat cores, by dropping
// literals, and by interpolation. With implicit predicate abstraction
// cubes are over predicates, abstract counterexamples are checked on the
// concrete unrolling, and spurious ones add the atoms of sequence interpolants as
// new predicates; the frames are kept across refinements. Safety proofs,
// concrete and with implicit abstraction, run in the generic IC3 engine
// (IC3Core) driving the strategy modules below, bound to its IC3 state:
// the initializer (solver encoding and atoms), the model extractor and
// generaliser (bad cubes and predecessors), the cube generaliser (from
// the blocked obligation's whole cube, which the obligation module keeps:
// its refutation core, the literals that keep it off the initial states,
// interpolation, literal dropping), the cube blocker (semantic
// subsumption), the counterexample handler (abstraction refinement, the
// counterexample filter, the replay) and the debugger. Liveness proofs run
// there as well, with the liveness handler judging the counterexamples of
// each safety question.
#pragma once

#include "ic3smt/ic3sat.h"
#include "ic3smt/ic3types.h"

#include <functional>
#include <memory>
#include <vector>

namespace trux::ic3 {

class IC3ProgressPrinter;

class ModelManager;
class OptionsManager;

// The debugging views of the SMT engine: those of the Boolean engine, with
// a back end always from the SMT solver's factory ("parvend"), whatever
// ic3core.solver names.
class IC3SmtDebugger : public IC3SatDebugger {
public:
    IC3SolverFactory *get_factory() override;
};

class SmtAbstractor;

class IC3SmtAbsInitializer;

// The debugging views of implicit abstraction: a fresh back end from the
// "parvend" factory (without a forced model), the unrolling (owned, made
// by init) and the initial formula of the state's model, and the abstract
// transition relation, the abstraction of the model's with the link
// next(p) <-> abstraction of next(p) of every predicate p of the
// initializer, in ascending term id. The engine sets the initializer (not
// owned), whose abstractor and predicate set are read.
class IC3SmtAbsDebugger : public IC3SmtDebugger {
public:
    IC3SatSolver *new_satsolver() override;
    const Term_ *get_trans() override;

    const IC3SmtAbsInitializer *initializer = nullptr;
};

// Semantic subsumption (ic3smt.cube_semsub): a cube is blocked at frame k
// when F_k and the cube are unsatisfiable in the state's solver (the
// clauses of levels k and up, with the initial formula at k = 0; the
// transition relation, the bad states and the lower frames not switched
// on). Frame 0's label must be the initial one. Off, it answers false.
// The cube's literals go into the assumptions as they are: the solver
// adapter names a compound literal itself.
class IC3SmtCubeBlocker : public IC3CubeBlocker {
public:
    explicit IC3SmtCubeBlocker(bool semsub) : semsub_(semsub) {}
    bool operator()(const Cube &cube, int level) override;

private:
    bool semsub_;
};

// The initializer of the SMT engine. Its run set-up is the Boolean
// initializer's: the state's solver (the SMT engine's labelled solver, from
// the factory below, without a forced model) and the labels init_label,
// trans_label and bad_label, then do_initialize, which is build: the
// engine's solver encoding for a proof and its atoms (set by the engine).
// The module keeps the engine's atoms, which the model extractor reads: the
// atoms of the model's formulas and of every cube and formula the other
// modules produce (with implicit abstraction the predicates and the
// concrete Boolean state variables), sorted by term id, each with a
// variable of the state's solver. They only grow.
class IC3SmtInitializer : public IC3SatInitializer {
public:
    IC3SmtInitializer();
    // The SMT engine's labelled solver over the "parvend" configuration of
    // the IC3 solver role (its reset frequency that of the "parvend"
    // options).
    static IC3SolverFactory *smt_solver_factory();
    void operator()() override { IC3SatInitializer::operator()(); }
    void do_initialize() override { build(); }
    // Registers the atoms of the literals, in their order: an atom not yet
    // known joins the atoms, and the state's solver (when there is one)
    // gets a variable for it, whether it was new or not.
    void add_atoms(const std::vector<TheoryLit> &lits);
    // The same for the literals of the terms (each term with its outer
    // negations taken off, negated when their number is odd).
    void add_atoms(const std::vector<const Term_ *> &terms);
    // The literals of the set's terms in tlit_lt order, so that the order
    // in which atoms reach the solver does not depend on the set's layout.
    void add_atoms(const hsh::HashSet<const Term_ *> &terms);

    std::vector<const Term_ *> atoms;
    std::function<void()> build;
};

class SmtAbsRefiner;
class IC3LabelledSolver;
class LiveEncoder;
class LiveHost;
class LiveRefiner;
struct RankRel;

// The initializer of the implicit-abstraction engines. Besides the atoms
// of the SMT initializer (the predicates and, with vexil.abstract_bool_vars
// off, the concrete Boolean state variables) it owns the predicate
// abstractor and the abstraction refiner of the run, the set of the
// run's predicates (num_preds of them, in predicate_list in the order they
// came) and the predicates handed in before the run, which the run's
// set-up gives the refiner and then drops. Predicates enter the solver
// only through add_abstraction_predicates. A predicate over arguments
// gets a solver label of its own (a fresh variable tied to it for good),
// through which the models are read; a Boolean variable is its own label.
class IC3SmtAbsInitializer : public IC3SmtInitializer {
public:
    IC3SmtAbsInitializer();
    ~IC3SmtAbsInitializer() override;
    // Binds the module to a run of the state's property and sets the run
    // up. With implicit abstraction: "initializing vexil", the property made
    // a single Boolean variable and an initial reset state added when
    // vexil.max_init_preds (when positive) is below the atom counts or the
    // flags vexil.make_simple_property / add_initial_reset ask for them,
    // then the abstractor
    // (vexil.abstract_bool_vars); for a liveness property with live.mode 1
    // the liveness encoder and refiner over it (the liveness handler's);
    // otherwise for a liveness property the k-liveness counter (and k-zeno
    // monitor). A concrete run sets up the k-liveness counter only.
    void init(IC3State *st) override;
    // Builds the run (build); for a liveness property under abstract
    // liveness-to-safety (live.mode 1) the encoding then starts over the
    // refiner's initial predicates: live_preds becomes that set and
    // encode_l2s runs.
    void operator()() override;
    // Abstract liveness to safety: encodes live_preds and rankrels with
    // live_encoder and extends the run with the encoding: its initial
    // constraint under the initial label, the abstraction of its
    // transition constraint under the transition label, the previous bad
    // states retired for good and the negated encoded property under a new
    // bad label, the encoder's predicates as abstraction predicates (also
    // the refiner's), and the refiner's concrete system extended alike.
    // The run's engine does the solver side (live_host); nothing happens
    // without it.
    void encode_l2s();
    // The engine of the run whose liveness handler took this module's
    // encoder and refiner (cleared by init).
    LiveHost *live_host = nullptr;
    // Run first by init, once the state's model is complete: the engine's
    // checks of the property and its liveness handler, when the run's
    // model is built by a derived initializer's init (set by the engine).
    std::function<void()> prepare;
    // The refiner that the solver factory makes for the abstractor,
    // initialised on the property as it stands after the set-up and given
    // the predicates handed in before the run (then dropped). init makes it
    // last with implicit abstraction; CTIGAR's engine makes it itself.
    void make_refiner(IC3State *st);
    // Adds the predicates of ps not in the set yet, in list order: each is
    // logged at level 4 ("adding predicate " n ": " p, n the size of the
    // set), becomes an atom, and its next-state link p' <-> a(p') goes to
    // the solver under label (a the abstraction). The new ones are
    // appended to added when given.
    void add_abstraction_predicates(IC3LabelledSolver *solver, const Term_ *label, const std::vector<const Term_ *> &ps,
                                    std::vector<const Term_ *> *added = nullptr);
    // Exchanges the list with the predicates handed in before the run.
    void set_initial_predicates(std::vector<const Term_ *> &ps) { ps.swap(init_preds); }
    // The label recorded for a predicate, else the term itself.
    const Term_ *to_label(const Term_ *p) const
    {
        auto it = pred2label.find(p);
        return it == pred2label.end() ? p : it->second;
    }
    hsh::HashMap<const Term_ *, const Term_ *> pred2label, label2pred;

    int num_preds = 0;
    std::unique_ptr<SmtAbstractor> abstractor;
    std::unique_ptr<SmtAbsRefiner> refiner;
    hsh::HashSet<const Term_ *> preds;
    std::vector<const Term_ *> predicate_list;
    std::vector<const Term_ *> init_preds;
    // Abstract liveness to safety (live.mode 1): made by init, else null;
    // destroyed before the refiner and the abstractor.
    std::unique_ptr<LiveEncoder> live_encoder;
    std::unique_ptr<LiveRefiner> live_refiner;
    // With them: the ranking relations that liveness refinement found so
    // far and the predicates the encoding is built over (emptied by init).
    std::vector<RankRel> rankrels;
    hsh::HashSet<const Term_ *> live_preds;
    // Boolean state variables are predicates like any other atom (else
    // they stay concrete, in every cube).
    bool abstract_bool_vars = true;
    // Whether the runs work by implicit abstraction (the SMT engine's
    // concrete runs keep their atoms and k-liveness set-up here too).
    bool implicit = true;
};

// Model extraction of the SMT engine: the literals of the last model over
// the engine's atoms, those over current-state variables alone in the
// cube, the others (over inputs or the next state) in the inputs. An atom
// without a value is left out. The frame index is not used.
class IC3SmtModelExtractor : public IC3ModelExtractor {
public:
    bool operator()(int k, Cube &cube, Cube &inputs) override;
    // Whether an atom goes to the state cube: it mentions current-state
    // variables only. Atoms that do not go to the inputs.
    virtual bool is_state(const Term_ *atom);
    // Not called by the extractor itself.
    virtual bool is_input(const Term_ *atom);

    const std::vector<const Term_ *> *atoms = nullptr;
};

// Model extraction of the implicit-abstraction engines: the abstract state
// of the last model, the initializer's predicates (and, with
// vexil.abstract_bool_vars off, its concrete Boolean state variables) that
// have a value, each as itself or its negation, appended to the cube,
// which is then sorted in cube order. The frame index and the inputs are
// not used; it always succeeds.
class IC3SmtAbsModelExtractor : public IC3ModelExtractor {
public:
    bool operator()(int k, Cube &cube, Cube &inputs) override
    {
        extract_preds(k, cube, inputs);
        return true;
    }
    void extract_preds(int k, Cube &cube, Cube &inputs);

    IC3SmtAbsInitializer *initializer = nullptr;
};

// Model generalisation of the SMT engine. For a bad state (no target) the
// extracted cube, with the point of the state variables joined when an
// atom of the property that is one of the engine's atoms has no value, so
// that every state of the cube violates the property (then split by
// split_bad when set). For a predecessor of a target cube the Boolean
// generalisation of the base comes first (the model counts as relational,
// so it keeps the cube whole); with implicit abstraction or a purely
// Boolean model that is the result, otherwise the preimage computer
// projects it, with the extracted inputs and the target, to an
// under-approximated preimage of the target through the last model, in
// cube order with each literal once. The engine supplies the point and the
// bad-cube split; the time goes to the state's generalize_model_time.
// Without abstraction the atoms of the result are registered with the
// initializer (when set), so that later models are read on them too.
class SmtPreimage;

class IC3SmtModelGeneralizer : public IC3SatModelGeneralizer {
public:
    IC3SmtModelGeneralizer();
    ~IC3SmtModelGeneralizer() override;
    // The base's init (the state and the model-generalisation limits),
    // then the preimage computer over the state's model and options.
    void init(IC3State *st) override;
    void operator()(int k, const Cube &cube, const Cube &inputs, const Cube *target, Cube &out) override;
    bool assume_relational_model() override { return true; }
    // A fresh preimage computer over the same model and options, which
    // forgets what the old one knew of the transition relation.
    void reset();

    // The preimage computer, from init on; each one reads the values of
    // the engine's model through caller_value.
    std::unique_ptr<SmtPreimage> smt_preimage;
    std::function<const Term_ *(const Term_ *)> caller_value;

    bool abstract = false;
    IC3SmtInitializer *initializer = nullptr;
    const std::vector<const Term_ *> *atoms = nullptr;
    const std::vector<const Term_ *> *property_atoms = nullptr;
    std::function<void(Cube &)> point;
    std::function<void(Cube &)> split_bad;
    // Preimage computations (every predecessor of a target in a model with
    // theory state) and the CPU seconds they took.
    unsigned long num_preimages = 0;
    double preimage_time = 0;

private:
    void generalize(int k, const Cube &cube, const Cube &inputs, const Cube *target, Cube &out);
    // The base's generalisation of a predecessor (reused between calls).
    Cube base_cube_;
};

// Model generalisation of the implicit-abstraction engines. A predecessor
// of a target cube is an abstract cube over the predicates already: it is
// copied as it is, with no solver call and no generalisation time. A bad
// cube (no target) is generalised by the SMT engine's generaliser
// (bad_cube_gen, not owned): the cube joined with the state's point when
// the predicates leave an atom of the property open, so that every state
// of it violates the property. Without that link the unsat-core
// generalisation of the base runs.
class IC3SmtAbsModelGeneralizer : public IC3SatModelGeneralizer {
public:
    void operator()(int k, const Cube &cube, const Cube &inputs, const Cube *target, Cube &out) override;

    IC3SmtModelGeneralizer *bad_cube_gen = nullptr;
};

class SmtGeneralizer;

// Cube generalisation by interpolation (ic3smt.cubegen_use_itp, fixed at
// construction). init binds the module to a run and, with interpolation
// on, makes its interpolating generaliser over the state's model (made
// again by every init). A cube blocked at a level is given, primed, to the
// generaliser against the frame below the level (the initial formula at
// level 1, else the active cubes of the frames from level - 1 up) and the
// transition relation; the interpolant, read as a cube, replaces the cube
// (sorted, its atoms registered with the initializer) unless it meets the
// initial states. Off, for a purely Boolean model, or before init, cubes
// stay as they are. The level is not changed; the time of every attempt
// counts.
class IC3SmtCubeGeneralizer : public IC3CubeGeneralizer {
public:
    explicit IC3SmtCubeGeneralizer(bool use_itp);
    ~IC3SmtCubeGeneralizer() override;
    void init(IC3State *st) override;
    void operator()(Cube &cube, int &level) override;
    SmtGeneralizer *generalizer() const { return gen_.get(); }

    // CPU seconds of every attempt, and the accepted generalizations.
    double time = 0;
    unsigned long num_generalizations = 0;

protected:
    bool use_itp_;
    std::unique_ptr<SmtGeneralizer> gen_;

public:
    IC3SmtInitializer *initializer = nullptr;
};

// The cube generaliser of parameter synthesis: its interpolating
// generaliser also answers under every bad parameter region blocked so
// far (block_param_region; nothing without a generaliser).
class IC3SmtParamCubeGeneralizer : public IC3SmtCubeGeneralizer {
public:
    explicit IC3SmtParamCubeGeneralizer(bool use_itp) : IC3SmtCubeGeneralizer(use_itp) {}
    void init(IC3State *st) override;
    void block_param_region(const Term_ *t);
};

// The counterexample trace of the SMT engine: the replay of the Boolean
// engine's handler, each step holding, for every state variable and then
// every input variable with a value in the back end's SMT model, the
// literal stating that value (v = value, v <-> value for a Boolean v). The
// SMT model of a replay is built once, at its first step.
class IC3SmtCexHandler : public IC3SatCexHandler {
public:
    explicit IC3SmtCexHandler(IC3SolverFactory *factory) : IC3SatCexHandler(factory) {}
    using IC3SatCexHandler::operator();
    int operator()(Witness &trace) override;
    void get_cex_state(Unroller *u, IC3SatSolver *solver, int step, Cube &out) override;
    // The cube is not used: a step always holds the whole assignment.
    void get_cex_inputs(const Cube &cube, Unroller *u, IC3SatSolver *solver, int step, Cube &out) override;
    TheoryLit make_model_equal(const Term_ *v, const Term_ *value);

    bool model_built = false;
};


// The counterexample handler of implicit abstraction: the chain from the
// top obligation to the bad cube (initial state first) goes to the
// abstraction refiner of the run's initializer. Spurious, the refiner's
// new predicates enter the running solver for good through the
// initializer, and the queue is emptied; the frames stay. Real, the refiner keeps the concrete
// trace, which the trace request hands out.
class IC3SmtAbsCexHandler : public IC3SmtCexHandler {
public:
    explicit IC3SmtAbsCexHandler(IC3SolverFactory *factory) : IC3SmtCexHandler(factory) {}
    using IC3SmtCexHandler::operator();
    bool operator()(ProofObligationQueue &queue) override;
    // The concrete counterexample the refiner stored when it found an
    // abstract one real: -1, or -2 (the trace untouched) when none is.
    int operator()(Witness &trace) override;
    // One refinement step on the chain from o to the root; true when the
    // chain was spurious and predicates were added. The refiner's errors
    // (a failed refinement) pass through; its time is counted all the same.
    virtual bool refine_abstraction(const ProofObligation *o);

    int num_refinements = 0;
    double refinement_time = 0;
    // Not owned; set by the prover that assembles the modules.
    IC3SmtAbsInitializer *initializer = nullptr;
    // The abstract chain of the last refinement step, initial state first.
    Witness abstract_trace;
};

// The end of the frame summary line of a run by implicit abstraction:
// " {predicates|refinements}", the initializer's predicate count and the
// counterexample handler's refinement count. Both links are borrowed and
// null until set; with either one missing it writes nothing.
class IC3SmtAbsProgressPrinter : public IC3ProgressPrinter {
public:
    void operator()(Logger &line) override;

    const IC3SmtAbsCexHandler *cex_handler = nullptr;
    const IC3SmtAbsInitializer *initializer = nullptr;
};

class IC3Smt : public Prover {
public:
    // A prover's own strategy modules, each in place of the engine's of the
    // same role (not owned; they must outlive the engine; null: the
    // engine's). The engine sets them up and binds them to the run's state
    // like its own: the initializer gets its build step; the extractor,
    // model generaliser and cube generaliser of concrete runs, and the abs_
    // ones of runs by implicit abstraction, serve the runs of that kind.
    struct Modules {
        IC3SmtAbsInitializer *initializer = nullptr;
        IC3SmtModelExtractor *extractor = nullptr;
        IC3SmtAbsModelExtractor *abs_extractor = nullptr;
        IC3SmtModelGeneralizer *model_gen = nullptr;
        IC3SmtAbsModelGeneralizer *abs_model_gen = nullptr;
        IC3SmtCubeGeneralizer *cube_gen = nullptr;
        IC3SatCubeGeneralizer *abs_cube_gen = nullptr;
        IC3SmtCubeBlocker *cube_blocker = nullptr;
        // The counterexample handler of runs by implicit abstraction: the
        // set-up of each run gives it the run's refiner and starts its
        // counts and its trace afresh.
        IC3SmtAbsCexHandler *abs_cex_handler = nullptr;
        // The core is given no debugger (the parameter provers have none).
        bool no_debugger = false;
        // The initializer's init builds the run's model (empty until then):
        // the property index is checked and the liveness handler made by
        // the base initialisation, once the model is there.
        bool model_by_initializer = false;
    };
    IC3Smt(Logger *logger, ModelManager *model, OptionsManager *opts, bool abstract, const Modules &modules);
    IC3Smt(Logger *logger, ModelManager *model, OptionsManager *opts, bool abstract = false,
           IC3SmtAbsInitializer *initializer = nullptr, IC3SmtCubeGeneralizer *cube_gen = nullptr);
    ~IC3Smt() override;

    lbool prove(int prop_idx) override;
    int get_counterexample_trace(Witness &trace) override;
    bool get_final_invariant(Witness &clauses) override;
    void get_counterexample_diverging_vars(std::vector<const Term_ *> &out) override;
    Stats get_stats() const override;
    // The invariant of a proof, else the clauses of the last frame; given
    // to a later run, they seed its first frame where they are still valid.
    LearntInfo *get_learnt_info() override;
    void set_learnt_info(LearntInfo *info) override;

    // Decides about each real counterexample of a run (parameter
    // synthesis): true lets it stand; false means the filter excluded it
    // by permanent formulas (add_permanent) and the search goes on. A
    // filter that answers false must exclude at least the states of the
    // trace's first step, so that the same counterexample cannot return.
    class CexFilter {
    public:
        virtual ~CexFilter() {}
        // The counterexample whose obligation is at the top of the queue
        // (at the initial states; its successor links lead to the bad
        // cube): true lets it stand; false means it was handled, the
        // filter took off the queue what it no longer wants, and the
        // search goes on. The base reads the chain as a trace for the
        // trace form and, when that excludes it, empties the queue or
        // drops its top as flush_queue says.
        virtual bool operator()(IC3Smt &engine, ProofObligationQueue &queue);
        // The trace form: the cubes from the initial states to the bad
        // ones (the base lets every counterexample stand).
        virtual bool operator()(IC3Smt &engine, const Witness &trace);
        // After an excluded counterexample: true empties the obligation
        // queue, false drops only its top (the obligations below it, the
        // chain towards the bad states, are blocked again under the new
        // exclusions).
        virtual bool flush_queue() const { return true; }
    };
    void set_cex_filter(CexFilter *filter);
    // Appends the prover's own figures to the frame-size progress line (not
    // owned; null: none).
    void set_progress_printer(IC3ProgressPrinter *printer);
    // A formula over current-state variables asserted for good in the
    // run's solver: it holds in every query of every frame. The caller
    // registers its atoms and blocks it in the cube generaliser where the
    // run needs them (parameter synthesis); the engine only gives the
    // formulas again to a generaliser it remakes (liveness constraints).
    // Formulas given before the run starts wait, and the run's set-up
    // asserts them, registers their atoms and blocks them in the
    // generaliser.
    void add_permanent(const Term_ *f);
    // Strengthens the model's initial formula or transition relation (for
    // good, in the model and in the solver); with abstraction the state
    // atoms of an initial constraint become predicates unless with_atoms
    // is false. Frames stay valid: they over-approximate the states
    // reachable in the weaker system.
    void add_init_constraint(const Term_ *f, bool with_atoms = true);
    void add_trans_constraint(const Term_ *f);
    // Implicit abstraction: the predicates ps extend the abstraction and
    // the abstraction refiner, which then refines over the model's current
    // initial formula and transition relation.
    void add_abstraction_predicates(const std::vector<const Term_ *> &ps);
    // Whether some initial state satisfies the permanent formulas.
    bool initial_states_left();
    int num_frames() const;
    bool is_abstract() const;
    // With abstraction: predicates to start from (those that are state
    // predicates of the model join the initial ones when the run starts),
    // and the predicates of the run so far.
    void add_initial_predicates(const std::vector<const Term_ *> &preds);
    const std::vector<const Term_ *> &predicates() const;
    // Clauses of an earlier run (each a disjunction of literals) for the
    // first frame. Only those that every initial state and every successor
    // of one satisfies are kept (checked when the run starts).
    void add_initial_clauses(const Witness &clauses);
    unsigned long num_initial_clauses_kept() const;
    // The clauses of the last frame (each a disjunction of literals).
    void last_frame_clauses(Witness &clauses) const;
    // The property the run proves at the moment (for a liveness property
    // the current safety question, such as the k-liveness bound).
    const Term_ *current_property() const;
    // Liveness: the BMC falsifier searches lassos in this model instead of
    // the engine's (the concrete model behind a linearized one).
    void set_falsifier_model(ModelManager *m);
    // The vexil engine's runs: the concrete model behind the engine's
    // (not owned). The liveness handler of an abstract run is then the
    // vexil one over it.
    void set_concrete_model(ModelManager *m);
    // The parts of the statistics list that the vexil engine puts together
    // in its own order: the generic engine's list; the predicate count, the
    // refinement count and time of the implicit abstraction; the liveness
    // figures (K only with with_k).
    void get_core_stats(Stats &out) const;
    void get_refinement_stats(Stats &out) const;
    void get_liveness_stats(Stats &out, bool with_k) const;

    struct Impl;

protected:
    std::unique_ptr<Impl> impl_;
};

// IC3 with implicit predicate abstraction and no linearization: the
// engine of IC3Smt with abstraction, with the statistics and learnt
// information of its own (the clauses of the invariant or of the top
// frame, and every predicate of the abstraction).
class IC3SmtAbs : public IC3Smt {
public:
    IC3SmtAbs(Logger *logger, ModelManager *model, OptionsManager *opts) : IC3Smt(logger, model, opts, true) {}

    // The engine's list, then the predicate count, the refinements and
    // their time, and the liveness handler's figures of a liveness run.
    Stats get_stats() const override;
    // An IC3SmtAbsLearntInfo, owned by the caller.
    LearntInfo *get_learnt_info() override;
    // The clauses go into the first frame (where still valid); the
    // predicates replace those given before, which the info receives in
    // exchange.
    void set_learnt_info(LearntInfo *info) override;
};

} // namespace trux::ic3
