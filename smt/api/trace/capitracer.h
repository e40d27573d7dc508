// The calls made to an environment as a C program that repeats them
// through the function API: a fixed header (includes, helper functions and
// the start of main with the configuration and the environment), one group
// of statements per call, and a footer written when the tracer dies. Types,
// declarations and terms are rebuilt once each into variables named "tp"
// with a counter, "d" with the symbol's id and "t" with the term's id; the
// program prints the outcome of every check on its standard output.
#pragma once

#include "smt/api/trace/apitracer.h"
#include "smt/terms/term.h"
#include "smt/utils/hashtable.h"

#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace trux {

class Configuration;
class TermManager;

namespace str {
// A copy of text with every occurrence of c replaced by with.
std::string replace(char c, const std::string &with, const std::string &text);
} // namespace str

class CApiTracer : public ApiTracer {
public:
    CApiTracer(const Configuration *config, TermManager *mgr, std::ostream &out, bool dump_config);
    ~CApiTracer() override;

    void trace_type_declaration(const Type *t) override;
    void trace_symbol_declaration(const Symbol *s) override;
    void trace_push_backtrack_point() override;
    void trace_pop_backtrack_point() override;
    void trace_assert_formula(const Term_ *t) override;
    void trace_check() override;
    void trace_check_allsat(const std::vector<const Term_ *> &terms) override;
    void trace_check_with_assumptions(const std::vector<TheoryLit> &lits) override;
    void trace_reset_assertions() override;
    void trace_new_interpolation_group() override;
    void trace_set_interpolation_group(int g) override;
    void trace_get_interpolant(const std::vector<int> &groups) override;
    void trace_get_unsat_core() override;
    void trace_get_unsat_assumptions() override;
    void trace_get_model() override;
    void trace_get_model_value(const Term_ *t) override;
    // The optimisation calls and trace_ignore write nothing here: the
    // optimisation extension's own tracers override them.
    void trace_make_minimize(const opt::OptSearch *, const Term_ *, const std::string &, bool) override {}
    void trace_make_maximize(const opt::OptSearch *, const Term_ *, const std::string &, bool) override {}
    void trace_make_minmax(const opt::OptSearch *, const std::vector<const Term_ *> &, const std::string &,
                           bool) override
    {
    }
    void trace_make_maxmin(const opt::OptSearch *, const std::vector<const Term_ *> &, const std::string &,
                           bool) override
    {
    }
    void trace_assert_optsearch(const opt::OptSearch *) override {}
    void trace_destroy_optsearch(const opt::OptSearch *) override {}
    void trace_assert_soft_formula(const Term_ *, const Term_ *, const std::string &) override {}
    void trace_load_objective_model(int) override {}
    void trace_load_objective_model(const opt::OptSearch *) override {}
    void trace_get_objectives() override {}
    void trace_ignore(bool) override {}

    // Header texts a derived tracer may change.
    virtual std::string do_get_parvend_include();
    virtual std::string do_get_make_env();

protected:
    // For derived tracers: the header is not written; the derived
    // constructor calls print_header once its hooks are in place.
    struct DeferHeader {};
    CApiTracer(const Configuration *config, TermManager *mgr, std::ostream &out, DeferHeader);

    // Statements giving the term and its subterms not yet built a variable.
    void do_print_formula(const Term_ *t);
    // The variable of a type; declaration statements go to pending_type_lines.
    std::string do_get_type(const Type *t);
    // The start of the constructor call for a term with this symbol.
    std::string do_get_str(const Symbol *s);
    void print_header(const Configuration *config);
    void print_footer();

    const Configuration *config;
    TermManager *term_manager;
    std::ostream &out;

private:
    struct print_lt {
        bool operator()(const std::pair<const Term_ *, std::string> &a,
                        const std::pair<const Term_ *, std::string> &b) const;
    };
    std::string declaration(const Symbol *s);
    std::string extended_call(const Symbol *s, SymbolTag::tag tag);
    static std::string term_var(const Term_ *t);

    std::vector<const Term_ *> dfs_stack;
    std::vector<std::pair<const Term_ *, std::string>> term_texts;
    std::vector<std::pair<const Symbol *, std::string>> pending_decls;
    hsh::HashSet<const Symbol *> declared_symbols;
    hsh::HashMap<const Type *, std::string> type_names;
    int next_type_id = 1;
    std::vector<std::string> pending_type_lines;
    hsh::HashSet<const Term_ *> printed_terms;
    std::ostringstream scratch;
};

} // namespace trux
