// IC3 for purely Boolean models: the generic IC3 engine (IC3Core) with
// the Boolean strategy modules. Cubes are literals over the model's
// Boolean state variables; the main back end holds the initial formula,
// the transition relation and the negated property under activation
// labels; models are read as the values of the state and input variables
// and predecessor and bad states shrunk by unsat cores; every chain that
// reaches the initial states is a counterexample, read off an
// unrolling. Liveness properties (p holds from some point on) are reduced
// to safety by absorbing monitors (k-liveness, with a BMC lasso search as
// falsifier) or by liveness to safety.
#pragma once

#include "ic3smt/ic3core.h"
#include "ic3smt/ic3types.h"

namespace trux::ic3 {

class ModelManager;
class OptionsManager;

// The clauses a run learnt: the invariant after a proof, else the clauses
// of its last frame. A later run puts them into its frame 1, which is sound
// for the same model: both over-approximate the states reachable in one
// step.
class IC3SatLearntInfo : public Prover::LearntInfo {
public:
    IC3SatLearntInfo *clone() const override { return new IC3SatLearntInfo(*this); }
    Witness clauses;
};

class Unroller;
class IC3SolverFactory;
class BmcProver;
class LiveEncoder;

// Builds the one main back end of a run (from the factory, IC3 role) with
// the initial, transition and bad labels, and asserts the model under them
// (do_initialize: the initial formula, the transition relation and the
// negated property).
class IC3SatInitializer : public IC3Initializer {
public:
    IC3SatInitializer(IC3SolverFactory *factory, bool force_model) : factory(factory), force_model(force_model) {}
    void operator()() override;
    void do_initialize() override;

protected:
    IC3SolverFactory *factory;
    bool force_model;
};

// The values of the state variables, then of the inputs, in the model's
// order; variables without a value are left out.
class IC3SatModelExtractor : public IC3ModelExtractor {
public:
    bool operator()(int k, Cube &state_cube, Cube &inputs) override;
};

// Shrinks a state cube to the literals that an unsat core needs: with a
// successor cube, those that (with the inputs) force every transition into
// it; without, those that force the violation of the property. Repeats
// while the cube shrinks, up to ic3core.genmodel_maxiter checks and
// ic3core.genmodel_maxfail checks that do not shrink it.
class IC3SatModelGeneralizer : public IC3ModelGeneralizer {
public:
    void init(IC3State *st) override;
    void operator()(int k, const Cube &state_cube, const Cube &inputs, const Cube *next, Cube &out) override;
    // In a relational model a state may have no successor with these
    // inputs: keeping only the literals that force the successor cube
    // could admit such states, so predecessors stay whole.
    bool assume_relational_model() override;
    // False when a check came out satisfiable (the cube does not force the
    // target).
    bool generalize_model_uc(int k, const Cube &cube, const Cube &inputs, const Cube *next, Cube &out);

    uint64_t genmodel_maxfail = 2;
    uint64_t genmodel_maxiter = 32;
};

class IC3SatCubeGeneralizer : public IC3CubeGeneralizer {
public:
    void operator()(Cube &cube, int &level) override;
};

// Accepts every chain that reaches the initial states. The trace is read
// from a fresh back end holding the chain on an unrolling of the model (the
// initial formula at step 0, each cube at its step, the transition relation
// between): a chain of one state gives the values of the state variables;
// a longer one gives, for each step, the chain's cube followed by the
// values of the inputs at that step.
class IC3SatCexHandler : public IC3CexHandler {
public:
    explicit IC3SatCexHandler(IC3SolverFactory *factory) : factory(factory) {}
    using IC3CexHandler::operator();
    bool operator()(ProofObligationQueue &queue) override;
    // Appends the trace and answers -1; -2 (nothing appended) when no
    // counterexample is stored.
    int operator()(Witness &trace) override;
    // The replay of a chain of cubes (initial state first) that must end
    // in a state violating the property in force; -2 when it is no such
    // path. Without last_inputs the last step has no input values (a
    // lasso's last step is the loop's state again: no transition reads
    // inputs there).
    int replay(const Witness &chain, Witness &trace, bool last_inputs = false);

protected:
    IC3SolverFactory *factory;
};

class IC3SatCubeBlocker : public IC3CubeBlocker {
public:
    bool operator()(const Cube &cube, int level) override;
};

// Turns "the property's formula holds from some point on" into safety
// questions and judges their counterexamples.
//   live.mode 2: absorbing monitors v_1..v_k; v_j starts true and stays
//     true while the live formula (the formula or'ed with v_1..v_(j-1))
//     holds; the bad states (formula and every monitor false) are those of
//     the (k+1)-th step with the formula false. A counterexample stands
//     only when the BMC falsifier (live.klive_use_bmc) finds a lasso;
//     otherwise one more monitor is added, up to live.klive_max_k.
//   live.mode 1: liveness to safety; every counterexample of the encoding
//     is a lasso of the model, read from its replay.
//   other modes: no support (a counterexample ends the proof in an error).
class IC3SatLiveHandler : public IC3LiveHandler {
public:
    // The counterexample handler replays the chains of mode 1. With
    // exact_encoding the liveness-to-safety encoder leaves out the ranking
    // layer (l2s_use_ranking off while it is made).
    explicit IC3SatLiveHandler(IC3SatCexHandler *cex, bool exact_encoding = true)
        : cex_handler(cex), exact_encoding(exact_encoding)
    {
    }
    ~IC3SatLiveHandler() override;
    void init(IC3State *st) override;
    void get_counterexample_diverging_vars(std::vector<const Term_ *> &out) override;
    void operator()() override;
    lbool operator()(const ProofObligation *o) override;
    int operator()(Witness &trace) override;
    const Term_ *getnext(const Term_ *t) override;
    void add_new_bad(const Term_ *t) override;

    // One more monitor: v initially true, v' = live formula and v.
    void increment(const Term_ *&v, const Term_ *&init, const Term_ *&next);
    const Term_ *increment_klive();
    void add(const Term_ *v, const Term_ *v_next, const Term_ *init, const Term_ *next);
    // Steps the falsifier up to the bound; true on a real lasso.
    bool check_cex(int bound);

    int last_k = 0;
    int k = 0;
    const Term_ *live_prop = nullptr;
    BmcProver *bmc = nullptr;
    LiveEncoder *encoder = nullptr;
    Witness lasso;
    int loop_index = -2;

private:
    // The loop start of a replayed encoding counterexample.
    int loop_of(const Witness &trace);

    IC3SatCexHandler *cex_handler;
    bool exact_encoding;
    int mode = 0;
};

// The debugging views of the plain engines: a fresh back end (IC3 role,
// model forced) from the factory that get_factory names, the model's
// unrolling, initial formula and transition relation. init makes the
// unroller over the state's model.
class IC3SatDebugger : public IC3Debugger {
public:
    ~IC3SatDebugger() override;
    void init(IC3State *st) override;
    IC3SatSolver *new_satsolver() override;
    const Term_ *at_time(const Term_ *t, int k) override;
    const Term_ *get_init() override;
    const Term_ *get_trans() override;
    // The factory named by ic3core.solver.
    IC3SolverFactory *get_factory() override;

protected:
    Unroller *unroller = nullptr;
};

// The generic IC3 loop over the Boolean modules.
class IC3Sat : public Prover {
public:
    IC3Sat(Logger *logger, ModelManager *model, OptionsManager *opts);
    ~IC3Sat() override;

    lbool prove(int prop_idx) override;
    int get_counterexample_trace(Witness &trace) override;
    bool get_final_invariant(Witness &clauses) override;
    Stats get_stats() const override;
    void set_search_bound_callback(const SearchBoundCallback *cb) override;
    void set_learnt_info(LearntInfo *info) override;
    LearntInfo *get_learnt_info() override;

    int num_frames() const;

private:
    IC3SolverFactory *factory_;
    IC3SatInitializer initializer_;
    IC3SatModelExtractor extractor_;
    IC3SatModelGeneralizer model_generalizer_;
    IC3SatCubeGeneralizer cube_generalizer_;
    IC3SatCexHandler cex_handler_;
    IC3SatCubeBlocker cube_blocker_;
    IC3SatLiveHandler live_handler_;
    IC3SatDebugger debugger_;
    // The answer of the last proof (an invariant only after l_True).
    lbool last_ = l_Undef;
    IC3Core core_;
};

} // namespace trux::ic3
