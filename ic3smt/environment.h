// The SMT IC3 library's environment: one verification task on one solver
// context. It collects a transition system, holds the options, loads the
// model when initialised for an operating mode, makes a fresh prover for
// each proof and keeps the last verdict and its witness.
//
//   building --initialize(mode)--> initialised --prove(i)--> verdict
//      ^ model, options              properties may still     witness(),
//                                    be added                 stats()
#pragma once

#include "ic3smt/ic3types.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/transitionsystem.h"
#include "smt/utils/logger.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace trux {
class Environment;
}

namespace trux::ic3 {

// Operating modes: 0 IC3, 4 bounded model checking, 6 k-induction (1, 2,
// 3 and 5 are the abstraction, parameter and CTIGAR engines).
enum class Mode { IC3 = 0, IA = 1, PARAM = 2, PARAM_ABS = 3, BMC = 4, CTIGAR = 5, KIND = 6 };

// A new prover for the mode, writing its messages to the logger (null: the
// one the options manager already has).
Prover *new_ic3_prover(Logger *logger, ModelManager *model, OptionsManager *opts, int mode);

// The state of one verification task; the environment's one field.
struct ProverState {
    explicit ProverState(TermManager *tm);
    ~ProverState();
    // Before each proof: the prover that goes on (bmc.incremental) or a
    // new one, seeded with the learnt information carried over; the
    // verdict and witness of the previous proof cleared.
    void reset();

    TermManager *tm;  // of the solver context: terms are never freed here
    std::unique_ptr<ModelManager> model;
    Logger logger;
    OptionsManager options;
    int mode = -1;
    std::unique_ptr<Prover> prover;
    bool initialized = false;
    std::unique_ptr<TransitionSystem> ts;
    lbool last_result = l_Undef;
    int last_property = -1;
    Witness witness;
    int loopback = -1;
    double prove_time = 0;
    uint64_t prove_mem = 0;  // bytes the last completed proof added
    std::unique_ptr<Prover::LearntInfo> learnt_info;
    const Prover::SearchBoundCallback *search_bound_callback = nullptr;
    const Prover::ParamRegionCallback *param_region_callback = nullptr;
    long verbosity = 0;  // as given to set_verbosity
};

class Environment {
public:
    enum PropKind { INVARIANT = 1, LIVENESS = 2 };

    explicit Environment(trux::Environment *solver);
    ~Environment();
    Environment(const Environment &) = delete;
    Environment &operator=(const Environment &) = delete;

    TermManager *term_manager() const { return st_->tm; }

    // The level of the library's messages: 0 for 0, 3 for 1, 4 for 2 and
    // 5 above (a negative level counts as a very large one).
    void set_verbosity(long level)
    {
        st_->verbosity = level;
        st_->logger.set_verbosity(level == 0 ? 0 : level == 1 ? 3 : level == 2 ? 4 : 5);
    }
    // The library's messages (section "IC3", standard error).
    Logger &logger() { return st_->logger; }
    // name is "section.option".
    void set_option(const std::string &name, const std::string &value);
    void parse_options(const std::string &text);
    std::string options_help() const;

    void add_state_var(const Term_ *cur, const Term_ *next);
    void set_init(const Term_ *t);
    void set_trans(const Term_ *t);
    int add_property(const Term_ *t, int kind);
    void add_param(const Term_ *p);
    void add_predicate(const Term_ *p);
    // After initialize only ("state not initialized" before): a constraint
    // of the initial states (state variables only), of every transition
    // (any model variable), or of the states at one time step (state
    // variables only; read by bounded model checking in incremental mode,
    // bmc.incremental).
    void add_init_constraint(const Term_ *t);
    void add_trans_constraint(const Term_ *t);
    void add_step_constraint(const Term_ *t, int step);
    // The k-zeno time variable (a state variable) and the bound of a
    // property; kept with the system and written to VMT.
    void set_kzeno_time_var(const Term_ *v);
    void set_kzeno_bound(int prop_idx, const Term_ *bound);
    // A predicate over a variable whose value may diverge along a lasso
    // (the variable must be a state variable).
    void add_diverging_var_predicate(const Term_ *v, const Term_ *p);

    size_t num_state_vars() const;
    void get_state_var(int idx, const Term_ **cur, const Term_ **next) const;
    const Term_ *get_init() const { return st_->ts->init; }
    const Term_ *get_trans() const { return st_->ts->trans; }
    size_t num_properties() const { return st_->ts->properties.size(); }
    const Term_ *get_property(int idx) const;
    int get_property_kind(int idx) const;
    const TransitionSystem &transition_system() const { return *st_->ts; }
    size_t num_params() const { return st_->ts->params.size(); }
    const Term_ *get_param(int idx) const;
    size_t num_predicates() const { return st_->ts->predicates.size(); }
    const Term_ *get_predicate(int idx) const;

    // What the prover of the last prove learnt (the caller owns it), or
    // null. set_learnt_info, before initialize only ("invalid state"),
    // keeps a copy that the next new prover starts from.
    Prover::LearntInfo *get_learnt_info() const;
    void set_learnt_info(const Prover::LearntInfo *info);

    void initialize(int mode);
    bool is_initialized() const { return st_->initialized; }
    ModelManager &model() { return *st_->model; }
    OptionsManager &options() { return st_->options; }

    // True when the property holds, false when violated; Prover::error
    // with code -2 (bad index), -3 (not initialised), -4 (undecided). Each
    // proof starts a new prover from what the previous one learnt, except
    // with bmc.incremental, where the prover is kept.
    bool prove(int prop_idx);
    // A prover kept between proofs (bmc.incremental) gets the new callback
    // too, so that it never calls one its owner has released.
    void set_search_bound_callback(const Prover::SearchBoundCallback *cb)
    {
        st_->search_bound_callback = cb;
        if (st_->prover) st_->prover->set_search_bound_callback(cb);
    }
    void set_param_region_callback(const Prover::ParamRegionCallback *cb)
    {
        st_->param_region_callback = cb;
        if (st_->prover) st_->prover->set_param_region_callback(cb);
    }

    // The witness of the last proof (invariant clauses or trace), checked
    // by the witness checker when ic3core.debug_check_witness is set.
    const Witness &witness();
    // Flattened: each step's terms then a null, and one more null.
    std::vector<const Term_ *> flat_witness();
    int witness_loopback() const;
    // The witness of a parameter mode (2, 3) that holds is the region of
    // good parameter values: checked by proving the property again on the
    // caller's model with the initial states restricted to the region (and
    // checking that proof's invariant). True when it holds.
    bool check_param_region(int prop_idx, const Term_ *region);
    // The variables the prover reports as diverging on its counterexample.
    std::vector<const Term_ *> witness_diverging_vars() const;
    Stats stats() const;
    // The prover of the last proof (null before one).
    const Prover *prover() const { return st_->prover.get(); }

    // VMT files; failures as Prover::error with code -1.
    void to_vmt(std::ostream &out);
    void from_vmt(std::istream &in);
    // The safety problem of the one invariant property as constrained Horn
    // clauses over an invariant relation ".inv" of the state variables.
    void to_horn(std::ostream &out);

private:
    std::unique_ptr<ProverState> st_;
};

} // namespace trux::ic3
