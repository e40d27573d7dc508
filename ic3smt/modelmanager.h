// The model the provers work on, loaded from a transition system: variables
// classified as current-state, next-state and input, the formulas checked
// to be over the right variables, and the feature word recorded. It maps
// terms between the current and the next state, makes auxiliary constants
// (step copies of the unroller), and keeps each property's verdict and
// witness. Invariants after init: statevars and nextstatevars are
// parallel; init and every property mention current-state variables only;
// every other variable of trans is an input.
#pragma once

#include "ic3smt/transitionsystem.h"

#include <string>
#include <vector>

namespace trux::ic3 {

// Feature word bits of a model.
enum ModelFeature : unsigned {
    FEAT_BOOL = 0x001, FEAT_ARITH = 0x002, FEAT_UF = 0x004, FEAT_BV = 0x008, FEAT_ARRAY = 0x010,
    FEAT_FUNCTIONAL = 0x020, FEAT_INT = 0x040, FEAT_REAL = 0x080, FEAT_NONLINEAR = 0x100,
    FEAT_TRANSCENDENTAL = 0x200, FEAT_FP = 0x400
};

class ModelManager {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, true) {}
    };

    explicit ModelManager(TermManager *tm);
    ModelManager(const ModelManager &) = delete;
    ModelManager &operator=(const ModelManager &) = delete;

    // Loads the model; errors: "invalid state var" (a variable that is not
    // an uninterpreted constant, or a next variable of another type),
    // "init formula can't contain next-state vars or inputs", "property
    // formula can't contain next-state vars or inputs".
    void init(const TransitionSystem &ts);

    TermManager *term_manager() const { return tm_; }
    const Term_ *init() const { return init_; }
    const Term_ *trans() const { return trans_; }
    const std::vector<const Term_ *> &statevars() const { return statevars_; }
    const std::vector<const Term_ *> &nextstatevars() const { return nextstatevars_; }
    const std::vector<const Term_ *> &inputs() const { return inputs_; }
    const std::vector<const Term_ *> &params() const { return params_; }
    const std::vector<const Term_ *> &predicates() const { return predicates_; }
    std::vector<Property> &properties() { return properties_; }
    const std::vector<Property> &properties() const { return properties_; }
    bool is_boolean_model() const { return boolean_model_; }
    unsigned features() const { return features_; }

    bool is_statevar(const Term_ *t) const { return statevar_set_.count(t) != 0; }
    bool is_inputvar(const Term_ *t) const { return input_set_.count(t) != 0; }
    bool is_nextstatevar(const Term_ *t) const { return next2cur_.count(t) != 0; }
    bool has_var(const Term_ *t) const { return is_statevar(t) || is_inputvar(t) || is_nextstatevar(t); }
    bool has_var(const std::string &name) const;
    // A variable the model manager made (not the caller's).
    bool is_internal(const Term_ *v) const { return internal_.count(v) != 0; }
    const Term_ *next_var(const Term_ *v) const;
    const Term_ *cur_var(const Term_ *v) const;
    // The term with every current-state variable replaced by its next-state
    // variable (cur: the other way); memoised.
    const Term_ *next(const Term_ *t);
    const Term_ *cur(const Term_ *t);
    // The term mentions only current-state variables (and inputs when
    // allowed); is_input_predicate: it mentions an input.
    bool is_state_predicate(const Term_ *t, bool inputs_allowed = false);
    bool is_input_predicate(const Term_ *t);

    // The constant named prefix + the name of t's head symbol, of its output
    // type; "aux var clashing with model var" when a model variable has it.
    const Term_ *aux_var(const std::string &prefix, const Term_ *t);

    // Stores a verdict (1 holds, 0 violated) and its witness.
    void set_witness(int prop_idx, int status, const Witness &w, int loopback);

    std::string stats_str() const;

private:
    // Collects the uninterpreted constants of t.
    void collect_vars(const Term_ *t, std::vector<const Term_ *> &out);
    void record_features(const Term_ *t);
    // Replaces each term-level if-then-else of the transition relation by a
    // fresh input constrained to its value.
    void remove_ites();

    TermManager *tm_;
    const Term_ *init_ = nullptr;
    const Term_ *trans_ = nullptr;
    std::vector<const Term_ *> statevars_, nextstatevars_, inputs_, params_, predicates_;
    hsh::HashSet<const Term_ *> statevar_set_, input_set_, nextstatevar_set_;
    hsh::HashMap<const Term_ *, const Term_ *> cur2next_, next2cur_;
    hsh::HashMap<const Term_ *, const Term_ *> next_cache_, cur_cache_;
    hsh::HashMap<const Term_ *, int> state_pred_cache_, input_pred_cache_;
    std::vector<Property> properties_;
    bool boolean_model_ = true;
    unsigned features_ = FEAT_BOOL;
    std::vector<bool> marks_;
    hsh::HashSet<const Term_ *> internal_;
};

} // namespace trux::ic3
