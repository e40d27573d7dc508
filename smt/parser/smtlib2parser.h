// The SMT-LIB 2 script reader: reads a script from a stream and collects
// its assertions (and, on request, its :named terms and every term
// attribute). Terms are built by the owned term builder, sorts by the sort
// half of this class. Solver-interaction commands are accepted and ignored;
// push, pop, the optimisation commands and unknown commands are refused.
// Subclasses (the script runner, the Horn-clause reader) override the
// operations they give a meaning.
#pragma once

#include "smt/parser/parserinterface.h"
#include "smt/terms/term.h"
#include "smt/utils/hashtable.h"

#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace trux {

class SmtLibTermParser;
class TermManager;

class SmtLib2Parser : public SmtLib2AbstractParser, public ParserInterface {
public:
    struct NamedTerm {
        std::string name;
        const Term_ *term;
    };

    SmtLib2Parser(TermManager *mgr, bool record_named);
    ~SmtLib2Parser() override;
    SmtLib2Parser(const SmtLib2Parser &) = delete;
    SmtLib2Parser &operator=(const SmtLib2Parser &) = delete;

    const Term_ *parse(std::istream &in) override;
    const std::vector<NamedTerm> &parse_named(std::istream &in);
    const std::vector<const Term_ *> &parse_list(std::istream &in);

    const AttributeList *get_annotations(const Term_ *t) const;
    void get_annotated_terms(std::vector<const Term_ *> &out) const;
    std::string get_logic() const override { return logic_; }
    int get_status() const override { return 0; }

    // Operations called by the grammar.
    void set_logic(const std::string &name) override;
    void declare_sort(const std::string &name, unsigned long arity) override;
    const Type *declare_enum_sort(const std::string &name, const std::vector<std::string> &values) override;
    void define_sort(const std::string &name, const std::vector<const Type *> &params, const Type *body) override;
    const Symbol *declare_function(const std::string &name, const Type *sort) override;
    void define_function(const std::string &name, const Type *sort, const Term_ *body) override;
    void define_function(const std::string &name, const std::vector<const Term_ *> &params, const Type *sort,
                         const Term_ *body) override;
    void push(int n) override;
    void pop(int n) override;
    void assert_formula(const Term_ *t) override;
    void check_sat() override { ignored("check-sat"); }
    void get_assertions() override { ignored("get-assertions"); }
    void get_unsat_core() override { ignored("get-unsat-core"); }
    void get_proof() override { ignored("get-proof"); }
    void set_option(const std::string &, const std::string &) override { ignored("set-option"); }
    void set_option(const std::string &, int) override { ignored("set-option"); }
    void set_option(const std::string &, double) override { ignored("set-option"); }
    void get_info(const std::string &) override { ignored("get-info"); }
    void set_info(const std::string &, const std::string &) override { ignored("set-info"); }
    void get_assignment() override { ignored("get-assignment"); }
    void get_model() override { ignored("get-model"); }
    void get_value(const std::vector<const char *> &) override { ignored("get-value"); }
    void exit() override { stop_ = true; }
    void get_interpolant(const std::vector<const char *> &) override { ignored("get-interpolant"); }
    void check_allsat(const std::vector<const Term_ *> &) override { ignored("check-allsat"); }
    void check_sat_assumptions(const std::vector<const Term_ *> &) override { ignored("check-sat-assumptions"); }
    void get_unsat_assumptions() override { ignored("get-unsat-assumptions"); }
    void reset_assertions() override { ignored("reset-assertions"); }
    void generic_command(const std::string &name) override { unsupported(name); }
    void generic_command(const std::string &name, const std::vector<const char *> &) override { unsupported(name); }
    [[noreturn]] void handle_error(const char *msg) override;
    void push_let_namespace(bool params) override;
    void pop_let_namespace(bool params) override;
    void begin_let_bindings() override;
    void end_let_bindings() override;
    void push_bound_variable(const std::string &name, const Term_ *var) override;
    void pop_bound_variables(unsigned n) override;
    const Term_ *make_term(const std::string &name, const Type *sort) override;
    const Term_ *make_term(const std::string &name, const Type *sort, const std::vector<QNumber> &indices) override;
    const Term_ *make_term(const std::string &name, const Type *sort, const std::vector<const Term_ *> &args) override;
    const Term_ *make_term(const std::string &name, const Type *sort, const std::vector<QNumber> &indices,
                           const std::vector<const Term_ *> &args) override;
    const Term_ *make_number_term(const std::string &text) override;
    const Term_ *make_number_term(const std::string &digits, unsigned long width, unsigned base) override;
    const Term_ *make_fresh_variable(const Type *sort) override;
    const Term_ *make_named_variable(const std::string &name, const Type *sort) override;
    const Term_ *make_forall_term(const std::vector<const Term_ *> &vars, const Term_ *body) override;
    const Term_ *make_exists_term(const std::vector<const Term_ *> &vars, const Term_ *body) override;
    void annotate_term(const Term_ *t, const AttributeList &attrs) override;
    void define_let_binding(const std::string &name, const Term_ *t, bool params) override;
    const Type *make_sort(const std::string &name) override;
    const Type *make_sort(const std::string &name, const std::vector<unsigned> &indices) override;
    const Type *make_parametric_sort(const std::string &name, const std::vector<const Type *> &args) override;
    const Type *make_function_sort(const std::vector<const Type *> &sorts) override;
    void internal_set_parsed_terms(const std::vector<const Term_ *> &terms) override;
    void push_minimize(const Term_ *, const opt::OptAttributes &) override { unsupported("minimize"); }
    void push_maximize(const Term_ *, const opt::OptAttributes &) override { unsupported("maximize"); }
    void push_minmax(const std::vector<const Term_ *> &, const opt::OptAttributes &) override { unsupported("minmax"); }
    void push_maxmin(const std::vector<const Term_ *> &, const opt::OptAttributes &) override { unsupported("maxmin"); }
    void assert_soft_formula(const Term_ *, const opt::OptAttributes &) override { unsupported("assert-soft"); }
    void get_objectives() override { unsupported("get-objectives"); }
    void load_objective_model(const std::string &) override { unsupported("load-objective-model"); }

    static void init_builtin_sorts(hsh::HashMap<std::string, const Type *> &table, TermManager *mgr);

    // Largest arity accepted by declare-sort: each parameter is one
    // placeholder sort, so an absurd count would only exhaust memory
    // ((declare-sort Big 1000000000) would make a billion sorts).
    static constexpr unsigned long max_sort_arity = 1u << 16;

protected:
    // Whether a name is the text the term manager gives a numeral (5, -7,
    // 1/2, 121_8 for a bit-vector, 3_8_23 for a float): digits, "/" and
    // "_" after an optional minus sign.
    static bool names_a_numeral(const std::string &name);
    [[noreturn]] void raise(const std::exception &e);
    void unsupported(const std::string &command);
    void check_definition_sort(const std::string &name, const Type *sort, const Term_ *body);
    void ignored(const std::string &) {}
    const Term_ *make_quantifier_term(const char *q, const std::vector<const Term_ *> &vars, const Term_ *body);
    // Runs the grammar over the stream until its end or exit.
    void run(std::istream &in);
    const Type *placeholder(unsigned long i, bool create);
    // Line of the scanner in use (0 with none).
    int current_line() const;

    TermManager *mgr_;
    SmtLibTermParser *builder_;
    hsh::HashMap<std::string, const Type *> builtin_sorts_;
    bool record_named_;
    bool stop_ = false;
    bool logic_settable_ = true;
    std::string logic_;
    std::vector<const Term_ *> parsed_terms_;
    std::vector<NamedTerm> named_terms_;
    hsh::HashMap<std::string, ParametricType> parametric_sorts_;
    // Attribute pairs of each annotated term, in the order they were met.
    hsh::HashMap<const Term_ *, AttributeList> annotations_;
    std::vector<QNumber> empty_indices_;
    std::vector<const Term_ *> empty_args_;
    std::ostringstream placeholder_name_;
    void *scanner_ = nullptr;
    // Grammar calls made so far, and the call in which each simple sort
    // was created by declare_sort: define-sort removes only the parameter
    // sorts its own command created.
    unsigned long commands_run_ = 0;
    std::unordered_map<const Type *, unsigned long> created_in_command_;
};

} // namespace trux
