// The model store: turns a satisfiable check into a model over the asserted
// terms. It collects the engine's truth values and the theories' values,
// replays the preprocessing rewrites newest first (each replaced term gets
// the value of its replacement; free-coded terms get input values that give
// them their proxy's value), and completes the model: every class gets the
// value its terms' structure gives it, a class of free terms a value of its
// own (modelstore_complete.cpp). The model lives in a private congruence
// closure (the model solver): its classes are the model, a class's value is
// what its representative evaluates to.
//
// Depths: constructed (0) --compute--> computed (1): solver values read;
// --compute_full (first value query)--> completed (2): model solver built.
#pragma once

#include "smt/terms/stdtermsimplifier.h"
#include "smt/terms/term.h"
#include "smt/utils/configuration.h"
#include "smt/utils/exception.h"
#include "smt/utils/hashtable.h"

#include <cstdint>
#include <iosfwd>
#include <utility>
#include <vector>

namespace trux {

class TermManager;
class FreeCoder;
class RewriteStack;
class DpllSolver;
class TheoryManager;
class PolarityChecker;
class TermNormalizer;
class TerminationTest;
class Logger;
class QNumber;
class ModelStore;

namespace euf {
class Solver;
class EqRootSelector;
} // namespace euf

namespace adhoccalculator {

// Gives the free inputs of a free-coded term values under which the term
// takes a wanted value.
class AdHocCalculator {
public:
    // What every calculator throws when it cannot give the wanted value.
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, true) {}
    };

    AdHocCalculator(TermManager *m, ModelStore *s, FreeCoder *c) : mgr_(m), store_(s), coder_(c) {}
    virtual ~AdHocCalculator() {}
    virtual void operator()(const Term_ *t, const Term_ *value) = 0;

    // True when the argument a is a free input (a proxy of an unconstrained
    // term) without a value; otherwise a is replaced by its model value,
    // given to its unassigned constants first when it has none.
    bool is_free(const Term_ *&a);
    // Records that the free argument term takes value (logged, and asserted
    // as a model constraint; a Boolean one is also fixed in the model).
    void calculated_value(const Term_ *term, const Term_ *value);

protected:
    // An argument of t that the free coder left free for t (its value may
    // be chosen here).
    bool is_free(const Term_ *a, const Term_ *t) const;
    // Fixes the value of a free input.
    void set(const Term_ *a, const Term_ *value);

    TermManager *mgr_;
    ModelStore *store_;
    FreeCoder *coder_;
};

// Makes the calculator of one operator for a store (the store owns it).
using CalculatorFactory = AdHocCalculator *(*)(TermManager *mgr, ModelStore *store, FreeCoder *coder);

} // namespace adhoccalculator

class ModelStore {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, false) {}
    };

    struct ModelData {
        const Term_ *term;
        const Term_ *value;
        bool flag;
    };

    class ModelIterator {
    public:
        ModelIterator(ModelStore *s, const Term_ *const *p) : store(s), pos(p) {}
        bool operator==(const ModelIterator &o) const { return pos == o.pos; }
        bool operator!=(const ModelIterator &o) const { return pos != o.pos; }
        ModelIterator &operator++()
        {
            ++pos;
            return *this;
        }
        const std::pair<const Term_ *, const Term_ *> &operator*();

    private:
        ModelStore *store;
        const Term_ *const *pos;
        std::pair<const Term_ *, const Term_ *> current;
    };

    // The order of the iteration: by symbol id, then by term id.
    struct ModelIter_lt {
        bool operator()(const Term_ *a, const Term_ *b) const
        {
            if (a->symbol != b->symbol)
                return a->symbol->id < b->symbol->id;
            return a->id < b->id;
        }
    };

    ModelStore(TermManager *mgr, RewriteStack *stack, FreeCoder *coder, DpllSolver *dpll, TheoryManager *tm,
               PolarityChecker *polarity, TermNormalizer *normalizer);
    ~ModelStore();
    ModelStore(const ModelStore &) = delete;
    ModelStore &operator=(const ModelStore &) = delete;

    void ref() { ++refcount; }
    // Drops one reference; deletes the store at zero.
    void unref();
    uint64_t get_refcount() const { return refcount; }
    // Makes a computed store independent of the components it was built
    // over, which its creator is about to change or destroy while others
    // still hold the store: completes the model, keeps a copy of the theory
    // options and forgets the normaliser. Values are then read from the
    // model alone.
    void detach();
    // Called when the environment that owns the store's term manager goes
    // while others still hold the store: everything that reads terms is
    // released now, and the store answers every later request with an
    // error; only its release remains.
    void orphan();
    bool is_orphan() const { return orphaned; }

    void set_logger(Logger *l);
    void set_termination_test(const TerminationTest *t) { termination_test = t; }
    void add_formula(const Term_ *f) { formulas.push_back(f); }
    void compute();
    void compute_full();
    const Term_ *get_value(const Term_ *t);
    // The value that an application the model has not met takes when it is
    // first asked for (its class gets the not-fresh abstract value of its
    // type): the default of a function's table when the model is printed.
    // Null when the store gives such applications no value.
    const Term_ *get_unseen_application_value(const Type *t);
    ModelIterator begin();
    ModelIterator end();
    bool debug_check();
    void dump_congruence_classes(std::ostream &) {}
    void dump_congruence_classes() {}
    void register_ad_hoc_rules();
    void register_ad_hoc_rule(int tag, adhoccalculator::AdHocCalculator *c);
    // The calculator registered for a tag, or null.
    adhoccalculator::AdHocCalculator *get_ad_hoc_rule(int tag) const
    {
        auto it = ad_hoc_rules.find(tag);
        return it == ad_hoc_rules.end() ? nullptr : it->second;
    }
    // A calculator for an operator of a theory outside the store's own
    // table: made and registered with the others when the model is
    // completed. The creator adds them before the first value request.
    void add_calculator_factory(int tag, adhoccalculator::CalculatorFactory f)
    {
        calculator_factories.emplace_back(tag, f);
    }
    void init_aux_structures();
    void test_init_aux_structures()
    {
        init_aux_structures();
        state = 2;
    }
    Logger &log(int level);
    // Whether a message of `level` is printed (its text is built only then).
    bool log_on(int level) const;
    int get_state() const { return state; }

    // Evaluation and values.
    const Term_ *get_normalized(const Term_ *t, bool normalize = false);
    bool is_good_model_value(const Term_ *t) const;
    // A value term rebuilt bottom-up through the model's simplifier: array
    // values come out in their normal form (see modelvalues.h).
    const Term_ *normal_value(const Term_ *v);
    void add_model_constraint(const Term_ *atom, bool polarity);
    bool unmergeable_terms(const Term_ *a, const Term_ *b);
    bool should_tell_to_model_solver(const Term_ *t) const;
    bool can_stand_for(const Term_ *r, const Term_ *t) const;
    const Term_ *assign_free_constants(const Term_ *t, int32_t *counter);
    int32_t set_abstract_model_value(const Term_ *t, int32_t c, bool fresh);
    const Term_ *get_abstract_model_value(const Term_ *t);
    const Term_ *make_number(const QNumber &q, const Type *t);
    const Term_ *make_number(int n, const Type *t);

    // Completion (modelstore_complete.cpp). The value of t's class, given
    // to it when it has none: from the structure of a member whose
    // arguments have values (an operator, an if-then-else, a read of a
    // valued array, a write over a valued array), else, for a class of
    // free terms and only when `fresh` is set, a value no other class
    // has. Null when the class is being completed further up (a cycle) or
    // stays open.
    const Term_ *complete(const Term_ *t, bool fresh = true);
    // complete, and a fresh value for a class whose every member waits for
    // another class under completion.
    const Term_ *complete_forced(const Term_ *t);
    // The truth value of a formula under the model, completing what it
    // needs; null for a formula the model cannot evaluate.
    const Term_ *truth(const Term_ *b);
    // The value fixed for a term by the store, or null.
    const Term_ *fixed_value(const Term_ *t) const;
    void fix_value(const Term_ *t, const Term_ *v) { model_values[t] = v; }
    TermManager *get_term_manager() const { return manager; }
    FreeCoder *get_free_coder() const { return free_coder; }
    euf::Solver *get_model_solver() const { return model_solver; }

private:
    void find_terminals();
    void init_iter_terminals();
    bool known(const Term_ *t) const;
    bool is_array_type(const Term_ *t) const;
    void tell(const Term_ *t);
    const Term_ *representative(const Term_ *t);
    const Term_ *default_value(const Type *t);
    const Configuration::Theory *theory_config() const;
    // Completion helpers.
    const Term_ *class_value(const Term_ *t);
    bool being_completed(const Term_ *t);
    const Term_ *fold(const Term_ *g, bool *blocked);
    const Term_ *fold_values(const Term_ *g, const std::vector<const Term_ *> &values);
    const Term_ *transcendental_value(const Term_ *v);
    const Term_ *fold_read(const Term_ *r, bool *blocked);
    bool join_written_element(const Term_ *g);
    const Term_ *complete_member(const Term_ *g, int pass, bool *blocked);
    const Term_ *free_array_value(const Term_ *t);
    const Term_ *complete_class(const Term_ *t, bool fresh);
    void bind(const Term_ *g, const Term_ *v);
    const Term_ *join(const Term_ *g, const Term_ *b, bool *blocked);
    bool same_value(const Term_ *a, const Term_ *b);

    uint64_t refcount = 1;
    bool orphaned = false;
    // Set once a value of exp, sin or pi was refused: the model was left
    // half built, and every later request is refused too.
    bool transcendental_refused = false;
    Configuration *own_config = nullptr;
    TermManager *manager;
    FreeCoder *free_coder;
    RewriteStack *rewrite_stack;
    DpllSolver *dpll;
    TheoryManager *theory_manager;
    PolarityChecker *polarity_checker;
    TermNormalizer *normalizer;
    const TerminationTest *termination_test = nullptr;
    Logger *logger;
    bool owns_logger = true;
    euf::Solver *model_solver = nullptr;
    euf::EqRootSelector *root_selector = nullptr;
    int32_t state = 0;
    StdTermSimplifier simplifier;
    std::vector<const Term_ *> formulas;
    std::vector<const Term_ *> formula_terminals;
    std::vector<const Term_ *> theory_terminals;
    std::vector<int32_t> dpll_vars;
    std::vector<const Term_ *> iter_terminals;
    hsh::HashMap<const Term_ *, const Term_ *> model_values;
    hsh::HashMap<const Type *, const Term_ *> abstract_values;
    hsh::HashMap<int, adhoccalculator::AdHocCalculator *> ad_hoc_rules;
    std::vector<std::pair<int, adhoccalculator::CalculatorFactory>> calculator_factories;
    std::vector<ModelData> solver_values;
    std::vector<ModelData> rewrite_records;
    std::vector<const Term_ *> eval_stack, eval_args, iter_args;
    hsh::HashMap<const Term_ *, const Term_ *> eval_cache;
    // The keys of eval_cache: an evaluation empties the cache entry by
    // entry, since clearing the table walks every bucket it ever grew to.
    std::vector<const Term_ *> eval_keys;
    hsh::HashSet<const Term_ *> in_progress;
    // Completion: the classes under completion (one member each, innermost
    // last) and the counter of fresh values, shared by all completions so
    // that fresh values never repeat.
    std::vector<const Term_ *> completing;
    int32_t fresh_counter = 0;
    // Set while a class that every way of valuing waits for (a cycle the
    // engine's model does not decide) takes a fresh value all the same.
    bool forcing = false;
    // True while compute_full builds the model.
    bool building = false;
    // Classes (by representative) that completion could not value, without
    // and with fresh values, during the outermost completion.
    hsh::HashSet<const Term_ *> failed[2];
    // The outermost position in completing of the classes that the class
    // being completed waited for; no_wait when it waited for none, 0 when
    // what it waited for is not known.
    static constexpr size_t no_wait = static_cast<size_t>(-1);
    size_t waited = no_wait;
};

// Orders the classes the store visits: equalities last, then the
// representative preference (values, no circles, smaller terms first).
// Exposed for tests.
bool model_lt(euf::EqRootSelector *selector, const Term_ *a, const Term_ *b);
struct Model_lt {
    euf::EqRootSelector *selector;
    bool operator()(const Term_ *a, const Term_ *b) const { return model_lt(selector, a, b); }
};
euf::EqRootSelector *new_model_root_selector(TermManager *mgr, euf::Solver *solver);

} // namespace trux
