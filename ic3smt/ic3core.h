// Strategy modules of the IC3 engines and the generic engine that drives
// them. Every module is bound to the run's IC3State before a proof starts
// (init stores it) and reads and changes that shared state; the engine
// (IC3Core) runs the search and asks the modules for everything that
// depends on the theory or on the variant of the algorithm: building the
// solver encoding, reading and generalising models, generalising blocked
// cubes, deciding counterexample candidates, extra blocking tests,
// creating and vetting proof obligations, and liveness.
//
//   prove: initialize -> check_init -> { get_bad_cube -> rec_block_cube }*
//          -> new_frame -> propagate_blocked_cubes -> fixpoint | cex | limit
//
// The debugger module offers views of the system the run works on (a
// fresh solver, the unrolling, the initial and transition formulas) for
// checks made while debugging; the search never calls it.
#pragma once

#include "ic3smt/ic3types.h"
#include "smt/utils/hashtable.h"

#include <vector>

namespace trux::ic3 {

class IC3SatSolver;
class IC3SolverFactory;
class Unroller;

class IC3Module {
public:
    virtual ~IC3Module() {}
    virtual void init(IC3State *st) { state = st; }

    IC3State *state = nullptr;
};

// Builds the solver encoding at the start of each proof, after all modules
// are bound: state.solver, the initial, transition and bad labels with
// their formulas, state.reset_frequency, and an empty state.cex.
class IC3Initializer : public IC3Module {
public:
    virtual void operator()() = 0;
    // An internal step of the initializer (the base does nothing).
    virtual void do_initialize() {}
};

// Called right after a satisfiable query of the state's solver: appends
// the current-state literals of the model to state_cube and the input
// literals to inputs. False when no usable model was produced (the caller
// then acts as if no state had been found). k is the frame of the query.
class IC3ModelExtractor : public IC3Module {
public:
    virtual bool operator()(int k, Cube &state_cube, Cube &inputs) = 0;
};

// Writes into out a cube that holds the extracted state and whose every
// state reaches next (a cube in next-state form) in one transition, or a
// bad state when next is null. May take extra literals from the inputs.
class IC3ModelGeneralizer : public IC3Module {
public:
    virtual void operator()(int k, const Cube &state_cube, const Cube &inputs, const Cube *next, Cube &out) = 0;
    virtual bool assume_relational_model() { return false; }
};

// May shrink a cube blocked at a level (and raise the level) before the
// core's own inductive generalisation; the result must still be blocked
// at the level.
class IC3CubeGeneralizer : public IC3Module {
public:
    virtual void operator()(Cube &cube, int &level) = 0;
};

// Tells whether a cube is already blocked at a level when no frame cube
// subsumes it syntactically; answering false is always safe.
class IC3CubeBlocker : public IC3Module {
public:
    virtual bool operator()(const Cube &cube, int level) = 0;
};

// Decides a counterexample candidate: the obligation at the top of the
// queue reached the initial states. True when its chain is a real
// counterexample; false when it was spurious and was dealt with (the
// handler may refine an abstraction and empty the queue).
// The second form fills the user-visible trace from state.cex and returns
// its loop-back index (-1 a path, -2 no counterexample); the base copies
// state.cex. get_cex_state and get_cex_inputs read one step of a trace
// from a back end's model of an unrolling: the values of the state
// variables at the step, or the given cube followed by the values of the
// inputs at the step (variables without a value left out).
class IC3CexHandler : public IC3Module {
public:
    virtual bool operator()(ProofObligationQueue &queue) = 0;
    virtual int operator()(Witness &trace);
    virtual void get_cex_state(Unroller *u, IC3SatSolver *solver, int step, Cube &out);
    virtual void get_cex_inputs(const Cube &cube, Unroller *u, IC3SatSolver *solver, int step, Cube &out);
};

// Liveness support, consulted only for a liveness property. The operator
// without arguments runs once at the start of a proof, after the
// initializer; the obligation form decides a counterexample candidate the
// counterexample handler accepted: l_False a real counterexample, l_True
// refined (the search goes on), l_Undef a failure. The trace form and the
// diverging variables serve the prover's witness queries.
class IC3LiveHandler : public IC3Module {
public:
    virtual void get_counterexample_diverging_vars(std::vector<const Term_ *> &out) { (void)out; }
    virtual void operator()() = 0;
    virtual lbool operator()(const ProofObligation *o) = 0;
    virtual int operator()(Witness &trace) = 0;
    // Appends the handler's statistics (the base adds none).
    virtual void get_stats(Stats &out) const { (void)out; }
    virtual const Term_ *getnext(const Term_ *t) = 0;
    virtual void add_new_bad(const Term_ *t) = 0;
};

// Creates every obligation of the search (a subclass may carry more data),
// vets the predecessors found for an obligation, and is told when an
// obligation's cube was blocked. The predecessor check answers l_False to
// accept the predecessor (the normal case); any other value makes the core
// treat the obligation as blocked at its level with state_cube (which the
// manager may have rewritten) as the blocked cube, and l_True also empties
// the queue.
class IC3ProofObligationManager : public IC3Module {
public:
    virtual ProofObligation *operator()(const Cube *cube, int level, int seq, ProofObligation *next) = 0;
    virtual lbool operator()(const ProofObligation *o, int k, Cube &state_cube, Cube &inputs, Cube &next) = 0;
    virtual void operator()(const ProofObligation *o, int level) = 0;
};

// Appends the prover's own figures to the frame-size progress line, which
// the logger holds open.
class IC3ProgressPrinter : public IC3Module {
public:
    virtual void operator()(Logger &line) = 0;
};

class IC3Debugger : public IC3Module {
public:
    // A fresh back end over the state's model, owned by the caller.
    virtual IC3SatSolver *new_satsolver() = 0;
    virtual const Term_ *at_time(const Term_ *t, int k) = 0;
    virtual const Term_ *get_init() = 0;
    virtual const Term_ *get_trans() = 0;
    virtual IC3SolverFactory *get_factory() = 0;
};

// The generic IC3 engine over one IC3State and the strategy modules of a
// prover (not owned; the live handler, obligation manager, progress
// printer and debugger may be null). F_0 is the initial formula with every
// frame clause; F_i (i >= 1) the clauses of the active cubes stored in
// frames i and above; every frame has a label of its own.
class IC3Core final {
public:
    IC3Core(Logger *logger, ModelManager *model, OptionsManager *options, IC3Initializer *initializer,
            IC3ModelExtractor *model_extractor, IC3ModelGeneralizer *model_generalizer,
            IC3CubeGeneralizer *cube_generalizer, IC3CexHandler *cex_handler, IC3CubeBlocker *cube_blocker,
            IC3LiveHandler *live_handler = nullptr, IC3ProofObligationManager *po_manager = nullptr,
            IC3ProgressPrinter *progress_printer = nullptr, IC3Debugger *debugger = nullptr);
    // Not virtual: a prover holds its core by value and no core is
    // deleted through a pointer to a base.
    ~IC3Core() = default;
    IC3Core(const IC3Core &) = delete;
    IC3Core &operator=(const IC3Core &) = delete;

    // l_True holds (an inductive invariant), l_False violated (the trace in
    // state.cex), l_Undef the frame limit or the search-bound callback.
    lbool prove(int prop_idx);
    void set_search_bound_callback(const Prover::SearchBoundCallback *cb) { search_bound_callback = cb; }
    // Takes the clauses (each a disjunction) for frame 1 of the next proof;
    // the caller's vector is left empty. Null is ignored.
    void set_initial_clauses(Witness *clauses);

    void initialize(int prop_idx);
    void reset_main();
    bool extract_model(int k, Cube &state_cube, Cube &inputs);
    void generalize_model(int k, const Cube &state_cube, const Cube &inputs, const Cube *next, Cube &out);

    bool check_init();
    bool get_bad_cube(Cube &out);
    bool rec_block_cube(const Cube &cube, int level);
    bool is_cex(ProofObligationQueue &queue);

    // Consecution of c relative to F_(k-1): l_False with a predecessor
    // (generalised into out when compute_model is set), l_Undef when c is
    // blocked at k (the core-reduced cube, disjoint from the initial
    // states, in out when out is given, and the highest level it is known
    // blocked at in out_level), or the obligation manager's verdict.
    lbool try_blocking(const Cube &c, int k, Cube *out, int *out_level, bool compute_model, ProofObligation *o);
    bool is_initial(const Cube &c);
    // Initial-state queries are answered from what earlier ones refuted
    // where they can: a cube that holds every literal of a cube found
    // disjoint from the initial states is disjoint too. disjoint_known
    // tells whether that settles c; note_disjoint records c (assumed, in
    // a query with the initial label and no other label switched on, that
    // was just found unsatisfiable) by the part of it the refutation used.
    // The initial formula only gains conjuncts during a proof, so a record
    // stays true until the next proof builds its encoding anew.
    bool disjoint_known(const Cube &c);
    void note_disjoint(const Cube &c);
    bool is_blocked(const Cube &c, int level);

    void generalize_and_push_forward(Cube &cube, int &level);
    void generalize(Cube &cube, int &level);
    void generalize_ctg(Cube &cube, int &level, int depth);
    bool ctg_down(Cube &cube, int &level, int depth);
    void push_forward(Cube &cube, int &level);

    void new_frame();
    void add_frame_clause(int i, FrameCube &fc);
    void add_blocked_cube(const Cube &cube, int level);
    void gc_frame(int i);
    bool propagate_blocked_cubes();
    void get_all_clauses(Witness &out, int first) const;
    bool get_final_invariant(Witness &out) const;
    void print_frames(int k) const;
    Stats get_stats() const;

    void get_counterexample_diverging_vars(std::vector<const Term_ *> &out);
    int get_counterexample_trace(Witness &trace);
    virtual std::string cube2str(const Cube &c) const { return state.cube2str(c); }

    // The top frame index N.
    int top() const { return static_cast<int>(state.frames.size()) - 1; }
    bool is_liveness() const;

    // The logger of the run (section "IC3").
    Logger *logger;
    ModelManager *model;
    OptionsManager *options;
    IC3Initializer *initializer;
    IC3ModelExtractor *model_extractor;
    IC3ModelGeneralizer *model_generalizer;
    IC3CubeGeneralizer *cube_generalizer;
    IC3CexHandler *cex_handler;
    IC3CubeBlocker *cube_blocker;
    IC3LiveHandler *live_handler;
    IC3ProofObligationManager *po_manager;
    IC3ProgressPrinter *progress_printer;
    IC3Debugger *debugger;
    const Prover::SearchBoundCallback *search_bound_callback = nullptr;
    // A blocked cube is pushed forward up to the top frame (off: up to the
    // frame below it).
    bool push_to_top = false;
    IC3State state;
    // Literals a generalisation call found it cannot drop; every flag is
    // false between calls.
    hsh::HashMap<TheoryLit, bool> required;
    Witness initial_clauses;

private:
    ProofObligation *make_obligation(const Cube *c, int level, int seq, ProofObligation *next);
    size_t active_count(int i) const { return state.frames[i].size() - state.frame_inactive[i]; }
    bool is_required(const TheoryLit &l) const;
    // Scratch of try_blocking (reused, so that the query allocates nothing
    // once they have grown).
    Cube tb_sorted_, tb_primed_, tb_kept_;
    hsh::HashSet<TheoryLit> core_;
    // The initial-state query of try_blocking on lits (approximate).
    bool meets_initial(const Cube &lits);
    // Cubes known disjoint from the initial states (see disjoint_known),
    // of the encoding whose initial label is disjoint_label_ (emptied when
    // a proof starts or that label changes).
    std::vector<FrameCube> disjoint_;
    TheoryLit disjoint_label_;
    Cube disjoint_scratch_;
    hsh::HashSet<TheoryLit> disjoint_core_;
    // The literals among the top-level conjuncts of the model's initial
    // formula init_lits_of_ (collected again when that formula changes). A
    // cube that holds the complement of one of them is disjoint from the
    // initial states without a query; with latch resets as the initial
    // formula, this settles most of the checks of meets_initial.
    bool contradicts_init(const Cube &c);
    hsh::HashSet<TheoryLit> init_lits_;
    const Term_ *init_lits_of_ = nullptr;
};

} // namespace trux::ic3
