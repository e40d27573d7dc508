// The calls made to an environment as an SMT-LIB 2 script: declarations
// (made once each, before first use), scopes, assertions and queries, in
// call order, so that the script replays the session on an SMT-LIB 2
// reader. Global mode: the script asks for global declarations and every
// term is written through define-fun labels, each subterm defined once.
// Scoped mode: declarations made inside a scope are forgotten when it is
// popped and made again on their next use; terms are written in full.
#pragma once

#include "smt/api/trace/apitracer.h"
#include "smt/utils/hashtable.h"

#include <iosfwd>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace trux {

class Configuration;
class TermManager;
class SmtLib2TermPrinter;

class SmtLib2ApiTracer : public ApiTracer {
public:
    SmtLib2ApiTracer(const Configuration *config, TermManager *mgr, std::ostream *out, bool global_declarations,
                     bool dump_config);
    ~SmtLib2ApiTracer() override;

    void trace_type_declaration(const Type *t) override;
    void trace_symbol_declaration(const Symbol *s) override;
    void trace_push_backtrack_point() override;
    void trace_pop_backtrack_point() override;
    void trace_assert_formula(const Term_ *t) override;
    void trace_check() override;
    void trace_check_allsat(const std::vector<const Term_ *> &terms) override;
    void trace_check_with_assumptions(const std::vector<TheoryLit> &lits) override;
    void trace_reset_assertions() override;
    void trace_new_interpolation_group() override {}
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

protected:
    struct TypeLt {
        bool operator()(const Type *a, const Type *b) const;
    };
    struct SymbolLt {
        bool operator()(const Symbol *a, const Symbol *b) const;
    };
    class Printer;

    void visit_type(const Type *t, std::set<const Type *, TypeLt> &out) const;
    // The undeclared symbols and the sorts of a term, declared (by the
    // two declaration slots).
    void do_print_new_declarations(const Term_ *t);
    void find_symbols_and_types_to_declare(const Term_ *t);
    // The term as written inside a command: its label in global mode
    // (after do_print_formula), the term itself otherwise.
    void print_item(const Term_ *t);
    bool has_quantifier(const Term_ *t) const;
    // Global mode: one define-fun per subterm not defined yet, by id.
    void do_print_formula(const Term_ *t);
    std::string label(const Term_ *t) const;
    // Writes the term's label to the stream (the trace stream by default).
    void outlabel(const Term_ *t, std::ostream *stream = nullptr) const;
    // The SMT-LIB name of a symbol (a numeral's text for a number).
    std::string symbol_text(const Symbol *s);
    void flush();

    const Configuration *config;
    TermManager *term_manager;
    std::ostream *out;
    std::unique_ptr<Printer> printer;
    std::set<const Symbol *, SymbolLt> declared_symbols;
    std::vector<const Symbol *> symbol_trail;
    std::set<const Type *, TypeLt> declared_types;
    std::vector<const Type *> type_trail;
    std::set<const Symbol *, SymbolLt> pending_symbols;
    std::set<const Type *, TypeLt> pending_types;
    int current_group = -1;
    bool global_declarations;
    hsh::HashSet<const Term_ *> defined_terms;
    std::vector<const Term_ *> visit_stack;
    std::ostringstream definition_buffer;
    std::vector<std::pair<const Term_ *, std::string>> pending_definitions;
    // Declaration walk: bit 2 id "entered", 2 id + 1 "finished"; the bits a
    // walk sets are cleared at its end.
    std::vector<bool> visit_marks;
};

} // namespace trux
