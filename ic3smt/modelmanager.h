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

namespace trux {
class Type;
}

namespace trux::ic3 {

// Feature word bits of a model.
enum ModelFeature : unsigned {
    FEAT_BOOL = 0x001, FEAT_ARITH = 0x002, FEAT_UF = 0x004, FEAT_BV = 0x008, FEAT_ARRAY = 0x010,
    FEAT_FUNCTIONAL = 0x020, FEAT_INT = 0x040, FEAT_REAL = 0x080, FEAT_NONLINEAR = 0x100,
    FEAT_TRANSCENDENTAL = 0x200, FEAT_FP = 0x400
};

class ModelManager;

// Rewrites a witness found on a preprocessed model into one of the model
// before the step (the chain of the model manager applies them in order).
class PropertyWitnessBuilder {
public:
    virtual ~PropertyWitnessBuilder() {}
    virtual bool operator()(ModelManager *model, Property &prop, Witness &w, int &loopback) = 0;
    PropertyWitnessBuilder *next = nullptr;
};

class ModelManager {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, true) {}
    };

    // The k-liveness record of a property: the counter K of counted steps,
    // and for k-zeno the saved time copy, the bound's variable (none with a
    // fixed bound), the bound term, the save variable W (the counted
    // signal) and the freeze variable (or, without one, the keep formula).
    // All none until set_kzeno_bound / setup_klive.
    struct KLiveData {
        const Term_ *counter = nullptr;
        const Term_ *time_copy = nullptr;
        const Term_ *bound_copy = nullptr;
        const Term_ *bound = nullptr;
        const Term_ *save_var = nullptr;
        const Term_ *time_set = nullptr;
        bool initialized = false;
    };

    explicit ModelManager(TermManager *tm);
    ~ModelManager();
    ModelManager(const ModelManager &) = delete;
    ModelManager &operator=(const ModelManager &) = delete;

    // Loads the model: the variables of init and trans that are no state
    // variables are inputs; a parameter without a state pair gets one that
    // keeps its value. Errors: "init and properties can't contain inputs:
    // V", "init and properties can't contain nexts", "unknown variable in
    // init or properties", and those of set_kzeno_bound.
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
    // A state variable that remove_ites made: its value is a function of
    // the other variables of its step.
    bool is_ite_var(const Term_ *v) const { return ite_vars_.count(v) != 0; }
    const Term_ *next_var(const Term_ *v) const;
    const Term_ *cur_var(const Term_ *v) const;
    // The term with every current-state variable replaced by its next-state
    // variable (cur: the other way); memoised.
    const Term_ *next(const Term_ *t);
    const Term_ *cur(const Term_ *t);
    // The term mentions only current-state variables (and inputs when
    // allowed); is_input_predicate: every variable it mentions is an input
    // (true for a term without variables).
    bool is_state_predicate(const Term_ *t, bool inputs_allowed = false);
    bool is_input_predicate(const Term_ *t);

    // The constant named prefix + the name of t's head symbol, of its output
    // type; "aux var clashing with model var" when a model variable has it.
    const Term_ *aux_var(const std::string &prefix, const Term_ *t);

    // The constant named name of the given type; "aux var clashing with
    // model var" when the name is a model variable's.
    const Term_ *aux_var(const std::string &name, const Type *type);

    // --- building after init ---
    // A new state pair; "variable already in the model" when either is known.
    void add_state_var(const Term_ *cur, const Term_ *next);
    // A fresh state pair of the type, named name (or name + a number when
    // taken), next-state variable name + ".next" (numbered likewise);
    // returns the current-state variable. The variable counts as internal.
    const Term_ *new_state_var(const Type *type, const std::string &name);
    // A Boolean pair named "." + "{" + name + "}".
    const Term_ *new_state_var(const std::string &name);
    // A pair of t's type named prefix + the name of t's symbol.
    const Term_ *new_state_var(const std::string &prefix, const Term_ *t);
    void add_input_var(const Term_ *v);
    // A property over state variables only, weakened by the property
    // premise when there is one; it gets no k-liveness record.
    void add_property(const Property &p);
    // init becomes init and t (with an initial reset: a constraint on the
    // state after the reset step).
    void add_init_constraint(const Term_ *t);
    // trans becomes trans and t (weakened by the reset variable when set).
    void add_trans_constraint(const Term_ *t);
    // The constraint of time step k (over state variables), replacing an
    // earlier one of the same step; read by the incremental BMC engine,
    // which sets an entry to null once it has asserted it.
    void add_step_constraint(const Term_ *t, int k);
    hsh::HashMap<int, const Term_ *> &step_constraints() { return step_constraints_; }
    // The largest step ever given a constraint (0 when none).
    int max_step() const { return max_step_; }
    // Raises ModelManager::error when t has a variable the flags do not
    // allow: "formula can't contain inputs", "formula can't contain state
    // vars", "formula can't contain nexts", or "unknown variable X in
    // formula" for one the model does not know.
    void check_good(const Term_ *t, bool allow_state, bool allow_inputs, bool allow_next);
    // The distinct uninterpreted-function applications of init (of trans,
    // and of the properties when asked) appended to out, all of out then
    // ordered by term id.
    void get_init_uninterpreted_functions(std::vector<const Term_ *> &out);
    void get_trans_uninterpreted_functions(std::vector<const Term_ *> &out, bool with_properties);
    // a iff b for Booleans, a = b otherwise.
    const Term_ *make_eq(const Term_ *a, const Term_ *b);
    // The premise by which preprocessing weakened the properties, or null.
    const Term_ *get_property_premise() const { return valid_premise_ ? valid_premise_ : reset_var_; }
    const Term_ *reset_var() const { return reset_var_; }

    // --- witness builders ---
    void add_witness_builder(PropertyWitnessBuilder *b, bool at_front);
    // Stores a verdict (1 holds, 0 violated) and its witness, rewritten by
    // the chain of witness builders.
    void set_witness(int prop_idx, int status, Witness &w, int &loopback);
    void set_witness(int prop_idx, int status, const Witness &w, int loopback);

    // The initial formula, transition relation and invariant property
    // formulas as they were before the first simple-property or
    // initial-reset rewrite (the current ones when there was none): the
    // witness builders map witnesses back to this model, and the witness
    // checker checks invariant properties against it.
    const Term_ *checked_init() const { return orig_init_ ? orig_init_ : init_; }
    const Term_ *checked_trans() const { return orig_trans_ ? orig_trans_ : trans_; }
    const Term_ *checked_property(int prop_idx) const;

    // --- preprocessing (each leaves a witness builder behind) ---
    // Property i becomes a single Boolean state variable .prop<i> tied to
    // its formula (nothing happens when it is a state variable already).
    void make_simple_property(int prop_idx);
    // The initial states are reached by a reset step from a state where the
    // fresh variable .reset holds (only for an initial formula with theory
    // content, and once).
    void add_initial_reset();
    // Every next-state variable becomes equal to a fresh input (.input +
    // its name); a validity variable tracks whether the steps taken so far
    // satisfied the model's initial formula and transition relation.
    // "initial reset detected, can't make functional" after an initial
    // reset of its own.
    void make_functional();
    // Names every term-level if-then-else (and the other operators the
    // constraint encoder defines) of the initial formula, the properties and
    // the transition relation by a fresh constant with its defining
    // constraints: those of init and the properties become state variables,
    // those of the transition relation alone inputs. As state variables their
    // values would depend on the next state: for the counter
    // lx' = ite(lx < 5, lx + 1, lx) with the liveness property lx >= 5,
    // proved by liveness to safety (live.mode 1), the proof's witness then
    // fails its check ("invalid witness"). A witness is mapped back to the
    // named terms.
    void remove_ites();
    bool is_functional() const { return functional_; }

    // --- liveness ---
    const Term_ *kzeno_time_var() const { return kzeno_time_var_; }
    // "time var should be a state variable".
    void set_kzeno_time_var(const Term_ *v);
    // "bad property index", "property already initialized, can't set kzeno bound".
    void set_kzeno_bound(int prop_idx, const Term_ *bound);
    // Adds the k-liveness counter of property i (and, with kzeno, the
    // k-zeno monitor) to the model and records it; see modelmanager.cpp.
    void setup_klive(int prop_idx, bool kzeno, bool fixed_bound);
    // A copy of the record; an all-none record for an index without one.
    KLiveData get_klive_data(int prop_idx) const;
    // Takes over the record of a model this one was made from (its
    // variables and constraints already in this model).
    void set_klive_data(int prop_idx, const KLiveData &d);
    // Variables that may diverge on a lasso, each with the predicates that
    // must hold along the loop (in place of repeating its value).
    const hsh::HashMap<const Term_ *, hsh::HashSet<const Term_ *>> &diverging_var_predicates() const
    {
        return diverging_var_predicates_;
    }

    // --- features, statistics, dump ---
    // The feature bits the classifier finds in t (never FEAT_BOOL or
    // FEAT_FUNCTIONAL); 0 for a purely Boolean term.
    unsigned extract_features(const Term_ *t);
    // sin, cos, tan, exp, log and pi, interpreted or as the uninterpreted
    // "cos"/"tan" of this manager.
    bool is_transcendental(const Symbol *s);
    const Symbol *get_sin_symbol() const;
    const Symbol *get_exp_symbol() const;
    const Symbol *get_ln_symbol() const;
    const Symbol *get_pi_symbol() const;
    // Uninterpreted real-to-real functions, declared on first use.
    const Symbol *get_tan_symbol();
    const Symbol *get_cos_symbol();
    // Lines "statevars = N", "inputs = N", "theories = ...", "trans size = N".
    std::string stats_str() const;
    // The model as an annotated SMT-LIB 2 script (VMT annotations) on the
    // file, or the standard output for "-"; false when it cannot be opened.
    bool dump_smt2(const std::string &path);

private:
    // Collects the uninterpreted constants of t.
    void collect_vars(const Term_ *t, std::vector<const Term_ *> &out);

    TermManager *tm_;
    const Term_ *init_ = nullptr;
    const Term_ *trans_ = nullptr;
    std::vector<const Term_ *> statevars_, nextstatevars_, inputs_, params_, predicates_;
    hsh::HashSet<const Term_ *> statevar_set_, input_set_, nextstatevar_set_;
    hsh::HashMap<const Term_ *, const Term_ *> cur2next_, next2cur_;
    hsh::HashMap<const Term_ *, const Term_ *> next_cache_, cur_cache_;
    hsh::HashMap<const Term_ *, int> state_pred_cache_;
    int var_kinds(const Term_ *t);
    std::vector<Property> properties_;
    bool boolean_model_ = true;
    unsigned features_ = FEAT_BOOL;
    uint64_t name_counter_ = 1;
    bool functional_ = false;
    const Term_ *reset_var_ = nullptr;
    // Snapshot before the first simple-property or initial-reset rewrite.
    void save_original();
    const Term_ *orig_init_ = nullptr, *orig_trans_ = nullptr;
    std::vector<const Term_ *> orig_props_;
    const Term_ *valid_premise_ = nullptr;
    const Term_ *kzeno_time_var_ = nullptr;
    std::vector<KLiveData> klive_data_;
    hsh::HashMap<const Term_ *, hsh::HashSet<const Term_ *>> diverging_var_predicates_;
    PropertyWitnessBuilder *witness_builders_ = nullptr;
    hsh::HashSet<const Term_ *> internal_;
    hsh::HashSet<const Term_ *> ite_vars_;
    hsh::HashMap<int, const Term_ *> step_constraints_;
    int max_step_ = 0;
    void collect_ufs(const Term_ *t, std::vector<const Term_ *> &out);
};

} // namespace trux::ic3
