// The solver environment: one independent SMT problem. It keeps its own
// copy of the configuration, a term manager (its own or a shared one), the
// preprocessing chain, the Tseitin clausifier, the CDCL engine with its
// theory manager, and the model store of the last satisfiable check.
// Asserted formulas and backtrack points are recorded on the assertion
// stack and handed to the pipeline lazily, at the next check. Every failure
// of the environment itself is thrown as Environment::error.
//
//   assert/push/pop (recorded) --check--> pipeline gets the pending entries
//     check sat  --> model store (computed on the first value request)
//     check unsat --> trivially unsatisfiable at this depth until a pop
//   reset_assertions, gc, an interrupted check: pipeline rebuilt, the
//   recorded stack handed over again at the next check.
#pragma once

#include "smt/dpll/allsathook.h"
#include "smt/preprocessing/modelstore.h"
#include "smt/proof/unsatcore.h"
#include "smt/utils/configuration.h"
#include "smt/utils/exception.h"
#include "smt/utils/hashtable.h"
#include "smt/utils/logger.h"
#include "smt/utils/terminationtest.h"

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <unordered_set>
#include <string>
#include <utility>
#include <vector>

namespace trux {
namespace proof {
class Proof;
}

class ConstraintEncoder;
class CNFGenerator;
class DpllClauseSink;
class DpllSolver;
class ModelStore;
class FreeCoder;
class NNFGenerator;
class PolarityChecker;
class RewriteStack;
class StdTermSimplifier;
class TermManager;
class TermNormalizer;
class TerminationTest;
class TheoryManager;
class UnsatCoreStore;
class ProofManager;
class ApiTracer;
class AllSatModelFoundHook;
class lbool;
namespace itp {
class AtomClassifier;
}
class BooleanUnsatCoreExtractor;
namespace dpll {
class ExternalDpllInterface;
}
class ToplevelPropagator;
class Type;
struct Symbol;
struct Term_;

// The objective stack of an optimising environment. The function API tests
// at run time whether an environment has one (the optimisation environment
// derives from it), so that its push and pop of a backtrack point move the
// objective stack first.
class ObjectiveBacktracking {
public:
    virtual ~ObjectiveBacktracking() = default;
    virtual void push_obj_backtrack_point() = 0;
    virtual void pop_obj_backtrack_point() = 0;
};

class Environment {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, true) {}
    };
    // The clausifier's sink while interpolation or unsat cores are on.
    class ClassifierSink;

    // A term with a negation flag: assumptions and unsatisfiable
    // assumptions.
    struct Literal {
        const Term_ *term;
        bool negated;
    };

    Environment(const Configuration *config, bool tracing);
    Environment(const Configuration *config, TermManager *shared, bool tracing);
    virtual ~Environment();
    Environment(const Environment &) = delete;
    Environment &operator=(const Environment &) = delete;

    virtual void init();
    virtual void do_reset();
    void reset_external_interface();
    virtual void reset_model();
    virtual void reset_after_interrupted();
    void set_termination_test(const TerminationTest *t);

    // Declarations and types.
    const Symbol *declare_function(const std::string &name, const Type *type);
    const Symbol *get_symbol(const std::string &name) const;
    const Type *get_compound_type(const std::vector<const Type *> &components);
    const Type *get_simple_type(const std::string &name);
    const Type *get_enum_type(const std::string &name);
    void declare_simple_type(const std::string &name);
    void declare_enum_type(const std::string &name, const std::vector<std::string> &values);

    // Assertion stack. The optimisation environment extends the moves of
    // the caller's levels (its soft-formula sums keep a level of their own
    // open after a check).
    virtual void push_backtrack_point();
    virtual void pop_backtrack_point();
    int num_backtrack_points() const;
    virtual void assert_formula(const Term_ *formula);
    void reset_assertions();
    void get_asserted_formulas(std::vector<const Term_ *> &out) const;

    // Checks: 1 satisfiable, 0 unsatisfiable, -1 unknown.
    virtual int check();
    // The check itself (traced, answered -1 with the solver disabled): an
    // interruption passes out as TerminationTest::terminated. check adds
    // the environment's handling of interruptions around it.
    int do_check();
    // The assumptions as theory literals (an atom with a negation flag).
    int check_with_assumptions(const std::vector<TheoryLit> &assumptions);
    // The same for assumptions kept as Literal records.
    template <class L = Literal>
    int check_with_assumptions(const std::vector<L> &assumptions)
    {
        return check_with_literals(assumptions);
    }
    // Decision limit of the checks with assumptions (0: none). A check
    // that reaches it answers unknown (-1) and leaves the engine usable.
    void set_decision_budget(uint64_t decisions) { decision_budget_ = decisions; }
    // While suspended, checks build no model, also with model generation
    // on: a caller that reads only the answer and the unsat core is spared
    // its cost. The model of such a check is not available.
    void set_model_suspended(bool yes) { model_suspended_ = yes; }
    // The assumptions that made the last check with assumptions unsatisfiable.
    void get_unsat_assumptions(std::vector<Literal> &out) const;
    // Iterates over the same assumptions, each in the form in which it was
    // given; the caller's assumptions only (no internal labels).
    class unsat_assumptions_iterator {
    public:
        unsat_assumptions_iterator(const Environment *env, const Literal *at) : env_(env), at_(at) {}
        TheoryLit operator*() const { return TheoryLit(at_->term, at_->negated); }
        const TheoryLit *operator->() const
        {
            last_ = **this;
            return &last_;
        }
        unsat_assumptions_iterator &operator++()
        {
            ++at_;
            return *this;
        }
        unsat_assumptions_iterator operator++(int)
        {
            unsat_assumptions_iterator r = *this;
            ++at_;
            return r;
        }
        bool operator==(const unsat_assumptions_iterator &o) const { return at_ == o.at_; }
        bool operator!=(const unsat_assumptions_iterator &o) const { return at_ != o.at_; }
        const Environment *environment() const { return env_; }

    private:
        const Environment *env_;
        const Literal *at_;
        mutable TheoryLit last_;
    };
    // The first traces the request; the end does not.
    unsat_assumptions_iterator unsat_assumptions_begin() const;
    unsat_assumptions_iterator unsat_assumptions_end() const;
    int last_result() const { return last_result_; }
    // The assertions are known to be unsatisfiable at the current depth.
    bool is_refuted() const { return trivial_unsat_level_ >= 0; }

    // Preferred branching: only Boolean constants; the engine decides the
    // constant early, first with the given value (l_Undef: its own choice).
    void add_preferred_for_branching(const Term_ *t, lbool polarity);
    // The polarity as lbool's code: 0 true, 1 false, 2 none.
    void add_preferred_for_branching(const Term_ *t, int polarity);
    void clear_preferred_for_branching();

    // Models of the last satisfiable check (model store, computed lazily).
    void compute_model();
    const Term_ *get_model_value(const Term_ *t);
    // The truth value that the model of the last check with assumptions
    // gives an atom of the engine, read from the engine's assignment: the
    // value that the model store records for the atom, without completing
    // the theory model. l_Undef when the store does not take the atom's
    // value from the engine (no variable, no value, no such check): its
    // model then decides, through get_model_value.
    lbool get_engine_model_value(const Term_ *t) const;
    // The store's (term, value) pairs: the constants of the asserted
    // formulas and the applications of their functions to values.
    void get_model(std::vector<std::pair<const Term_ *, const Term_ *>> &out);
    // The current store, computed (null when there is none).
    ModelStore *get_model_store();
    // The store's pairs through its iterators; the first traces the
    // request, the end does not. Both fail without a model store.
    ModelStore::ModelIterator model_begin();
    ModelStore::ModelIterator model_end();
    // The unsat core through the store's iterators (the first traced).
    UnsatCoreStore::iterator unsat_core_begin();
    UnsatCoreStore::iterator unsat_core_end();
    // The engine's stored theory lemmas, each read as the disjunction of
    // its literals' terms (from false; literals without a term skipped).
    class theory_lemmas_iterator {
    public:
        theory_lemmas_iterator(const Environment *env, const dpll::Clause *const *at) : env_(env), at_(at) {}
        const Term_ *operator*() const;
        const Term_ *const *operator->() const
        {
            **this;
            return &lemma_;
        }
        theory_lemmas_iterator &operator++()
        {
            ++at_;
            return *this;
        }
        theory_lemmas_iterator operator++(int)
        {
            theory_lemmas_iterator r = *this;
            ++at_;
            return r;
        }
        bool operator==(const theory_lemmas_iterator &o) const { return at_ == o.at_; }
        bool operator!=(const theory_lemmas_iterator &o) const { return at_ != o.at_; }

    private:
        const Environment *env_;
        const dpll::Clause *const *at_;
        mutable const Term_ *lemma_ = nullptr;
    };
    theory_lemmas_iterator theory_lemmas_begin() const;
    theory_lemmas_iterator theory_lemmas_end() const;
    // Unsat cores (unsat_core_generation not 0): the asserted formulas of
    // a core of the last unsatisfiable check, computed on the first request.
    void get_unsat_core(std::vector<const Term_ *> &out);
    // Installs (or, with null, removes) a caller's extractor; not owned.
    void set_external_core_extractor(BooleanUnsatCoreExtractor *e);
    // Runs the propositional search in an external SAT engine from now on
    // (not owned); only on an empty assertion stack. The pipeline is rebuilt
    // around it.
    void set_external_solver(dpll::ExternalDpllInterface *e);
    // A new exporter of the engine's proof of the last unsatisfiable check
    // (null when there is none), owned by the caller.
    ProofManager *new_proof_manager();
    // All-SAT: the models of the asserted formulas over the important
    // atoms (every Boolean atom of the engine when none is given), each
    // reported to the hook and blocked by the atoms whose value matches the
    // polarity (undefined: all). Returns the number of models, 0 when the
    // level is known unsatisfiable, -2 when the enumeration ended without
    // exhausting them, -1 with the solver disabled. Afterwards the level is
    // unsatisfiable until it is popped.
    virtual int allsat(AllSatModelFoundHook *hook, const std::vector<const Term_ *> &important, lbool polarity);
    // Diversification: checks again and again, each time excluding the
    // values the last model gave the diversifiers (by an asserted blocking
    // formula); the hook sees each model's pairs (begin and end position of
    // its store) and returns false to stop.
    class ModelFoundHook {
    public:
        virtual ~ModelFoundHook() {}
        virtual bool operator()(ModelStore::ModelIterator, ModelStore::ModelIterator) const { return true; }
    };
    int diversify(ModelFoundHook *hook, const std::vector<const Term_ *> &diversifiers);

    // Interpolation (option interpolation on): formulas asserted while a
    // group is current belong to it; after an unsatisfiable check the
    // interpolant of the listed groups (A) against all others (B).
    int new_interpolation_group();
    void set_interpolation_group(int group);
    const Term_ *get_interpolant(const std::vector<int> &groups);
    // The engine's stored theory lemmas, each as a disjunction.
    void get_theory_lemmas(std::vector<const Term_ *> &out) const;

    // Garbage collection: rebuilds the pipeline and, with an own term
    // manager, frees every term not reachable from the roots, the asserted
    // formulas and what the hook adds.
    class gc_hook {
    public:
        virtual ~gc_hook() {}
        virtual void operator()(std::vector<const Term_ *> &terms, std::vector<const Symbol *> &symbols,
                                std::vector<const Type *> &types)
        {
            (void)terms;
            (void)symbols;
            (void)types;
        }
    };
    // The roots are a hash set of terms. A braced list of terms is refused
    // at compile time: two pointers would read as the set's range
    // constructor.
    using TermSet = hsh::HashSet<const Term_ *>;
    void gc(const TermSet &roots, gc_hook *hook);
    void gc(const TermSet &roots);
    void gc(std::initializer_list<const Term_ *> roots, gc_hook *hook = nullptr) = delete;
    // Substitution: every occurrence of a key of the map is replaced by its
    // value, bottom-up. The first form works on copies; the second
    // memoises in the caller's map and visit bits, which later calls may
    // share. The list form builds the map from two parallel lists.
    using TermMap = hsh::HashMap<const Term_ *, const Term_ *>;
    const Term_ *apply_substitution(const Term_ *t, const TermMap &map);
    const Term_ *apply_substitution(const Term_ *t, TermMap &map, std::vector<bool> &marks);
    const Term_ *apply_substitution(const Term_ *t, const std::vector<const Term_ *> &from,
                                    const std::vector<const Term_ *> &to, std::vector<bool> *marks = nullptr);
    const Term_ *simplify(const Term_ *t, const std::vector<const Term_ *> &protect, bool toplevel);

    // Statistics of the current pipeline.
    struct stats {
        uint32_t cnf_variables = 0, cnf_literals = 0, cnf_clauses = 0;
        // The engine's statistics record: the ten counters that are
        // printed, then five that are not (the last one a double's bits).
        uint64_t engine[15] = {};
        std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> theories;
    };
    stats get_raw_stats() const;
    static std::vector<std::pair<std::string, std::string>> get_stats(const stats &raw);
    std::vector<std::pair<std::string, std::string>> get_stats() const { return get_stats(get_raw_stats()); }
    void print_stats(std::ostream &out, const std::string &prefix) const;
    void dump_config(std::ostream &out) const;
    void dump_config() const;

    // SMT-LIB 2 text. outsmt2term writes a term as to_smt2_string does,
    // outsmt2script a formula as a complete script.
    struct outsmt2term {
        const Environment *env;
        const Term_ *term;
    };
    struct outsmt2script {
        const Environment *env;
        const Term_ *term;
        std::string logic;
        bool use_defines;
    };
    std::string to_smt2_string(const Term_ *t) const;
    // The term (the conjunction of several, true for none) of an SMT-LIB 2
    // text; the stream is read up to what the reader consumes.
    const Term_ *from_smt2(std::istream &in);
    const Term_ *from_smt2(const std::string &text);
    const Term_ *from_smt2_script(std::istream &in);
    void from_smt2_script(std::istream &in, std::vector<const Term_ *> &terms,
                          std::vector<std::pair<std::string, std::string>> &annotations);
    void dump_assertion_stack(std::ostream &out) const;
    void dump_assertion_stack() const;
    // The conjunction of the stack as a script, to the file or the standard
    // output; a file that cannot be opened receives nothing.
    void dump_assertion_stack_smtlib(const char *file_name) const;
    // The terms as a script in which each is defined with its annotations.
    void to_smt2_script(std::ostream &out, const std::vector<const Term_ *> &terms,
                        const std::vector<std::pair<std::string, std::string>> &annotations) const;
    // The formula as a complete script.
    void to_smt2_script(std::ostream &out, const Term_ *formula, const std::string &logic, bool use_defines) const;

    // The CDCL engine of the current pipeline (for stores that drive it
    // directly).
    DpllSolver *get_engine() const { return dpll_; }
    // The theory manager of the current pipeline and, with interpolation
    // on, the interpolation atom classifier (else null): an interpolator
    // of the client's own is built over the engine and these two.
    TheoryManager *get_theory_manager() const { return theory_manager_; }
    itp::AtomClassifier *get_atom_classifier() const { return classifier_; }
    // The call tracer chosen by debug.api_call_trace (null without one).
    ApiTracer *get_tracer() const { return tracer_; }
    TermManager *get_term_manager() const { return term_manager_; }
    // The record of the signs with which atoms occur in what was asserted
    // (null before the pipeline is built). Clients that feed clauses to the
    // engine past the assertion stack record their literals in it.
    PolarityChecker *get_polarity_checker() const { return polarity_checker_; }
    // The constraint encoder (kept across pipeline rebuilds): clients that
    // feed atoms to the engine past the assertion stack take the
    // definitions of new atoms from it.
    ConstraintEncoder *get_constraint_encoder() const { return constraint_encoder_; }
    const Configuration &get_config() const { return config_; }
    Logger &get_logger() { return logger_; }

protected:
    int check_with_literals(const std::vector<Literal> &assumptions);
    void construct(const Configuration *config, bool tracing);
    void setup_tracer();
    void assert_stack_or_mark_broken();
    bool solve_engine(const std::vector<int32_t> &lits, bool limited = false);
    // After a satisfiable check: a new model store when models are asked
    // for; the assumptions of the check, if any, are part of its model.
    void make_model_store(const std::vector<Literal> *assumptions);
    void do_assert_stack();
    // Ties an assumption's subterms to the values top-level propagation
    // substituted for them; the engine variable of the atom, or -1 when it
    // has none yet.
    int assumption_restore_substituted(const Term_ *atom);
    // Asserts the definitions the free coder gives back because an
    // assumption constrains inputs it had found free.
    void assumption_restore_freed(const Term_ *atom);
    // The proxy of an atom met outside the asserted formulas; a new proxy
    // comes with the definitions of the operators in the atom.
    int define_atom(const Term_ *atom);
    void do_assert_formula(const Term_ *formula, bool encode);
    void do_push_backtrack_point();
    void do_pop_backtrack_point();
    // Shallow backtrack points (shallow_incrementality): each level is a
    // fresh Boolean label, false while the level is open; formulas handed
    // over inside it are guarded by the label, and popping the level makes
    // the label true for good. Both return the label's engine variable.
    int do_push_shallow_backtrack_point();
    int do_pop_shallow_backtrack_point();
    // Appends the negations of the open labels to the literals of a check.
    void add_shallow_assumptions(std::vector<int32_t> &lits) const;
    void destroy_pipeline();
    // The engine's depth of open backtrack points.
    int engine_depth() const;
    void drop_last_group();

    Configuration config_;
    // The log's stream: a stdio buffer on the process's standard output, so
    // that the logger's terminal test sees the descriptor.
    file_ostream *log_stream_ = nullptr;
    Logger logger_;
    TermManager *term_manager_ = nullptr;
    bool owns_term_manager_ = false;
    StdTermSimplifier *term_simplifier_ = nullptr;
    DpllSolver *dpll_ = nullptr;
    dpll::ExternalDpllInterface *external_dpll_ = nullptr;
    TheoryManager *theory_manager_ = nullptr;
    int trivial_unsat_level_ = -1;
    const TerminationTest *termination_test_ = nullptr;
    // What the components poll: the stop request, then termination_test_.
    StopFlagTest stop_test_;
    RewriteStack *rewrite_stack_ = nullptr;
    ToplevelPropagator *toplevel_propagator_ = nullptr;
    TermNormalizer *term_normalizer_ = nullptr;
    FreeCoder *free_coder_ = nullptr;
    ConstraintEncoder *constraint_encoder_ = nullptr;
    PolarityChecker *polarity_checker_ = nullptr;
    // The clause-sink slot: the sink the clausifier's clauses go to (owned).
    // A derived environment may replace it after init; the clausifier
    // writes through slot_sink_, which reads the slot at every call.
    DpllClauseSink *clause_sink_ = nullptr;
    ClassifierSink *classifier_sink_ = nullptr;
    DpllClauseSink *slot_sink_ = nullptr;
    CNFGenerator *cnf_generator_ = nullptr;
    NNFGenerator *nnf_generator_ = nullptr;
    ModelStore *model_store_ = nullptr;
    // Released models that others still held when they were released: the
    // environment keeps a reference to each until it is the last holder.
    std::vector<ModelStore *> held_models_;
    bool release_held_models();
    // When the model of an incremental check cannot be completed, the same
    // formulas are checked again by a fresh environment over the same
    // terms, whose model then serves; it lives as long as that model.
    Environment *model_rebuild_ = nullptr;
    bool rebuild_model();
    bool rebuild_model_with(bool keep_answers);
    // The values the current store answered before it completed its model
    // (the store may still refuse that model), in the order given.
    std::vector<std::pair<const Term_ *, const Term_ *>> model_answers_;
    UnsatCoreStore *unsat_core_store_ = nullptr;
    ApiTracer *tracer_ = nullptr;
    std::ostream *trace_stream_ = nullptr;
    bool owns_trace_stream_ = false;
    itp::AtomClassifier *classifier_ = nullptr;
    // The group of each entry of the assertion stack (entries past the end
    // have none); groups made so far and the current one; the group of a
    // formula that preprocessing made false, and the depth it was at.
    std::vector<int> assertion_groups_;
    int num_itp_groups_ = 0;
    int current_itp_group_ = -1;
    int false_formula_group_ = -1;
    std::vector<const Term_ *> model_assumptions_;
    // The variables of the assumptions of the last satisfiable check with
    // assumptions, sorted, while its store is current: the store read
    // their values as those of problem variables. Empty otherwise, and
    // engine_model_ is false then.
    std::vector<int> model_assumption_vars_;
    bool engine_model_ = false;
    std::vector<const Term_ *> assertion_stack_;
    // Backtrack markers on the assertion stack.
    int num_markers_ = 0;
    size_t num_asserted_ = 0;
    std::vector<const Term_ *> shallow_labels_;
    int64_t next_label_id_ = 1;
    int engine_depth_ = 0;
    int last_result_ = -1;
    // The interface-equality-local form of the last unsatisfiable result's
    // proof, made for the first interpolant asked of it, and that proof.
    proof::Proof *ie_local_proof_ = nullptr;
    proof::Proof *ie_local_source_ = nullptr;
    void forget_ie_local_proof();
    uint64_t decision_budget_ = 0;
    bool model_suspended_ = false;
    // The last limited engine run stopped at the decision budget.
    bool budget_reached_ = false;
    bool interrupted_ = false;
    std::vector<Literal> unsat_assumptions_;
};

std::ostream &operator<<(std::ostream &out, const Environment::outsmt2term &t);
std::ostream &operator<<(std::ostream &out, const Environment::outsmt2script &s);
// Debugging aid: each term's shallow text on the standard output.
void print_list(const std::vector<const Term_ *> &terms);

} // namespace trux
