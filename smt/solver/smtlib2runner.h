// Runs an SMT-LIB 2 script against a solver environment and writes what the
// script asks for, one answer a line, as SMT-LIB solvers do: sat, unsat or
// unknown for checks, the values of get-value, the model of get-model, and
// (error "...") for a command that fails. A failing command is skipped up to
// its closing parenthesis and the script goes on. Declarations and
// definitions belong to the assertion level that made them: pop and
// reset-assertions remove them again, unless :global-declarations is set;
// reset forgets everything. get-proof and check-allsat are answered
// unsupported. (set-option :config "key=value") sets a solver option, as
// the API call tracer writes them, before the script uses the solver.
// Interpolation (option interpolation on): (! F :interpolation-group g) makes
// g the current group, created on first use, and asserts F in it; later
// assertions without the attribute stay in the current group. After an
// unsatisfiable check, (get-interpolant (g ...)) writes the interpolant of
// the named groups (A) against all the others (B).
#pragma once

#include "smt/parser/smtlib2parser.h"
#include "smt/utils/configuration.h"

#include <chrono>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace trux {

class Environment;
class TerminationTest;
namespace opt {
class OptEnvironment;
class OptSearch;
} // namespace opt

// Made before the reader, which needs the environment's term manager.
struct RunnerEnvironment {
    // base: the configuration to start from (default values when null).
    explicit RunnerEnvironment(const Configuration *base = nullptr);
    ~RunnerEnvironment();
    // Replaces the environment by one over the same term manager and the
    // configuration config_ holds now (models stay on). The first
    // environment owns the term manager and is kept, unused, in owner_.
    void rebuild();
    std::unique_ptr<Configuration> config_;
    std::unique_ptr<Environment> owner_;
    std::unique_ptr<Environment> env_;
    // The same environment as an optimisation environment.
    opt::OptEnvironment *opt_env_ = nullptr;
};

class SmtLib2Runner : private RunnerEnvironment, public SmtLib2Parser {
public:
    // The runner's environment owns the term manager the script is read into.
    // timeout_seconds > 0 limits the CPU time of the process from here on,
    // for the whole script: a check still running when it passes answers
    // unknown, and so does every check after it.
    SmtLib2Runner(std::ostream &out, double timeout_seconds = 0, const Configuration *base = nullptr);
    ~SmtLib2Runner() override;

    // Reads and runs the whole script.
    void run_script(std::istream &in);

    Environment &environment() { return *env_; }
    // Largest count accepted by one push command.
    static constexpr int max_push_levels = 1000000;
    // Number of (error ...) lines written.
    int num_errors() const { return num_errors_; }

    void set_logic(const std::string &name) override;
    void push(int n) override;
    void pop(int n) override;
    void assert_formula(const Term_ *t) override;
    void check_sat() override;
    void check_sat_assumptions(const std::vector<const Term_ *> &terms) override;
    void get_value(const std::vector<const char *> &terms) override;
    void get_model() override;
    void get_assertions() override;
    void get_assignment() override;
    void get_unsat_core() override;
    void get_unsat_assumptions() override;
    void get_proof() override;
    void get_interpolant(const std::vector<const char *> &groups) override;
    void check_allsat(const std::vector<const Term_ *> &terms) override;
    void get_info(const std::string &key) override;
    void set_info(const std::string &key, const std::string &value) override;
    void set_option(const std::string &key, const std::string &value) override;
    void set_option(const std::string &key, int value) override;
    void set_option(const std::string &key, double value) override;
    void reset_assertions() override;
    void push_minimize(const Term_ *t, const opt::OptAttributes &a) override;
    void push_maximize(const Term_ *t, const opt::OptAttributes &a) override;
    void push_minmax(const std::vector<const Term_ *> &t, const opt::OptAttributes &a) override;
    void push_maxmin(const std::vector<const Term_ *> &t, const opt::OptAttributes &a) override;
    void assert_soft_formula(const Term_ *t, const opt::OptAttributes &a) override;
    void get_objectives() override;
    void load_objective_model(const std::string &index) override;
    void generic_command(const std::string &name) override;
    void generic_command(const std::string &name, const std::vector<const char *> &args) override;
    void internal_set_parsed_terms(const std::vector<const Term_ *> &terms) override;
    void annotate_term(const Term_ *t, const AttributeList &attrs) override;
    using SmtLib2Parser::make_term;
    const Term_ *make_term(const std::string &name, const Type *sort, const std::vector<QNumber> &indices,
                           const std::vector<const Term_ *> &args) override;
    const Symbol *declare_function(const std::string &name, const Type *sort) override;
    void define_function(const std::string &name, const Type *sort, const Term_ *body) override;
    void define_function(const std::string &name, const std::vector<const Term_ *> &params, const Type *sort,
                         const Term_ *body) override;
    void declare_sort(const std::string &name, unsigned long arity) override;
    const Type *declare_enum_sort(const std::string &name, const std::vector<std::string> &values) override;
    void define_sort(const std::string &name, const std::vector<const Type *> &params, const Type *body) override;
    const Type *make_sort(const std::string &name) override;
    const Type *make_parametric_sort(const std::string &name, const std::vector<const Type *> &args) override;

private:
    void success();
    void add_objective(opt::OptSearch *s);
    void print_error(const std::string &msg);
    void answer(int result);
    int run_check(const std::vector<const Term_ *> &assumptions);
    std::string print_term(const Term_ *t);
    // The text of a value of the given sort: a Real value is a term of sort
    // Real (a decimal or a quotient of decimals), also when it is integral.
    std::string print_value(const Term_ *v, const Type *sort);
    const Term_ *parse_term_text(const std::string &text);
    // Whether the term text is of sort Real as written: Int is a subsort
    // of Real in the term manager, so (to_real i) is the term i itself and
    // only the text still says that its value is a real.
    bool written_real(const std::string &text);
    void option(const std::string &key, bool value, bool known);
    // (set-option :config "key=value"), as the call tracer writes its
    // configuration: the option is set through the configuration's option
    // table and the environment made again with it. Only before the script
    // has asserted, pushed, checked or set an objective: a new environment
    // would lose that state.
    void set_config_option(const std::string &entry);
    bool env_used_ = false;
    // What a declaration made, to be undone when its level is popped.
    struct ScopedDecl {
        enum Kind { FUNCTION, DEFINITION, SORT, PARAMETRIC_SORT, NAME } kind;
        std::string name;
        const Term_ *named = nullptr;
    };
    void record(ScopedDecl::Kind kind, const std::string &name, const Term_ *named = nullptr);
    // Undoes the declarations of the innermost level and drops the level.
    void pop_declarations();
    // Undoes a list of declarations, the last one first.
    void undo(const std::vector<ScopedDecl> &decls);
    // The reset command: assertions, declarations (global ones too),
    // definitions, names, the logic and the script options start afresh.
    void reset();
    void get_option(const std::string &key);

    std::ostream &out_;
    std::unique_ptr<TerminationTest> deadline_;
    bool print_success_ = false;
    bool answered_ = false;
    bool produce_unsat_cores_ = false;
    bool capturing_ = false;
    std::vector<const Term_ *> captured_;
    int num_errors_ = 0;
    int last_result_ = -1;
    // Whether a check has answered since the start or the last reset of
    // the assertions (last_result_ -1 is then "unknown").
    bool checked_ = false;
    // The error of a model query without a model: why there is none.
    ParserInterface::error no_model(const char *command) const;
    // :named assertions under unsat-core generation: each is guarded by a
    // label constant assumed at every check, so that the labels in the
    // final conflict name the core.
    std::vector<std::pair<const Term_ *, std::string>> core_labels_;
    // One entry per level the script pushed: the size of core_labels_ then.
    std::vector<size_t> core_label_marks_;
    int pushed_levels() const;
    // Every :named term in scope with its name, in the order of naming (a
    // term named twice is here twice), and the term that the last :named
    // annotation of the current command labelled: an assertion is named
    // only when its own outermost annotation names it.
    std::vector<std::pair<const Term_ *, std::string>> names_;
    const Term_ *named_term_ = nullptr;
    std::string named_name_;
    // The term last annotated with :interpolation-group and its group name
    // (taken by the assertion of that term), and the environment's group of
    // each group name.
    const Term_ *itp_annotated_ = nullptr;
    std::string itp_annotation_;
    std::unordered_map<std::string, int> itp_groups_;
    std::vector<std::string> last_core_;
    std::vector<const Term_ *> last_assumptions_;
    bool global_declarations_ = false;
    // Level 0 first; one more per open backtrack point.
    std::vector<std::vector<ScopedDecl>> decl_scopes_{1};
    // Declarations made under :global-declarations (undone only by reset).
    std::vector<ScopedDecl> global_decls_;
    // Sorts declared in a popped level: unknown until declared again.
    std::unordered_set<std::string> hidden_sorts_;
    // Definitions whose declared sort is Real (their body may be an Int term).
    std::unordered_set<std::string> real_definitions_;
};

} // namespace trux
