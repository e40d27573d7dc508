// The solver environment: one independent SMT problem. It keeps its own
// copy of the configuration, a term manager (its own or a shared one), the
// preprocessing chain, the Tseitin clausifier, the CDCL engine with its
// theory manager, and the model of the last satisfiable check. Asserted
// formulas and backtrack points are recorded on the assertion stack and
// handed to the pipeline lazily, at the next check. Every failure of the
// environment itself is thrown as Environment::error.
#pragma once

#include "smt/utils/configuration.h"
#include "smt/utils/exception.h"
#include "smt/utils/logger.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace trux {

class ConstraintEncoder;
class CNFGenerator;
class DpllClauseSink;
class DpllSolver;
class EnvModel;
class FreeCoder;
class NNFGenerator;
class PolarityChecker;
class RewriteStack;
class StdTermSimplifier;
class TermManager;
class TermNormalizer;
class TerminationTest;
class TheoryManager;
class ToplevelPropagator;
class Type;
struct Symbol;
struct Term_;

class Environment {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, true) {}
    };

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

    // Assertion stack.
    void push_backtrack_point();
    void pop_backtrack_point();
    int num_backtrack_points() const;
    virtual void assert_formula(const Term_ *formula);
    void reset_assertions();
    void get_asserted_formulas(std::vector<const Term_ *> &out) const;

    // Checks: 1 satisfiable, 0 unsatisfiable, -1 unknown.
    virtual int check();
    int check_with_assumptions(const std::vector<Literal> &assumptions);
    // The assumptions that made the last check with assumptions unsatisfiable.
    void get_unsat_assumptions(std::vector<Literal> &out) const;
    int last_result() const { return last_result_; }

    // Models of the last satisfiable check.
    const Term_ *get_model_value(const Term_ *t);
    // Every declared constant and function of the term manager with its
    // value (functions as their tables, see EnvModel).
    void get_model(std::vector<std::pair<const Term_ *, const Term_ *>> &out);

    // SMT-LIB 2 text.
    std::string to_smt2_string(const Term_ *t) const;
    const Term_ *from_smt2(const std::string &text);
    const Term_ *from_smt2_script(std::istream &in);
    void from_smt2_script(std::istream &in, std::vector<const Term_ *> &terms,
                          std::vector<std::pair<std::string, std::string>> &annotations);
    void dump_assertion_stack(std::ostream &out) const;

    TermManager *get_term_manager() const { return term_manager_; }
    const Configuration &get_config() const { return config_; }
    Logger &get_logger() { return logger_; }

protected:
    void construct(const Configuration *config);
    void do_assert_stack();
    // Ties an assumption's subterms to the values top-level propagation
    // substituted for them; the engine variable of the atom.
    int assumption_restore_substituted(const Term_ *atom);
    void do_assert_formula(const Term_ *formula, bool encode);
    void do_push_backtrack_point();
    void do_pop_backtrack_point();
    void destroy_pipeline();
    // The engine's depth of open backtrack points.
    int engine_depth() const;

    Configuration config_;
    Logger logger_;
    TermManager *term_manager_ = nullptr;
    bool owns_term_manager_ = false;
    StdTermSimplifier *term_simplifier_ = nullptr;
    DpllSolver *dpll_ = nullptr;
    TheoryManager *theory_manager_ = nullptr;
    int trivial_unsat_level_ = -1;
    const TerminationTest *termination_test_ = nullptr;
    RewriteStack *rewrite_stack_ = nullptr;
    ToplevelPropagator *toplevel_propagator_ = nullptr;
    TermNormalizer *term_normalizer_ = nullptr;
    FreeCoder *free_coder_ = nullptr;
    ConstraintEncoder *constraint_encoder_ = nullptr;
    PolarityChecker *polarity_checker_ = nullptr;
    DpllClauseSink *clause_sink_ = nullptr;
    CNFGenerator *cnf_generator_ = nullptr;
    NNFGenerator *nnf_generator_ = nullptr;
    EnvModel *model_ = nullptr;
    std::vector<const Term_ *> assertion_stack_;
    size_t num_asserted_ = 0;
    int engine_depth_ = 0;
    int last_result_ = -1;
    bool interrupted_ = false;
    std::vector<Literal> unsat_assumptions_;
};

} // namespace trux
