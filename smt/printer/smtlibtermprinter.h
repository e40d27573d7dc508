// The SMT-LIB term printers. SmtLibTermPrinter writes SMT-LIB 1 benchmarks
// (flag set) or SMT-LIB 2 text (flag clear) through the hooks of
// TermPrinter: every non-constant subterm is bound by a let (flet for
// formulas in SMT-LIB 1) before the formula. It owns the spelling of names,
// sorts and literals (to_smtlib), kept per printer in three tables that only
// grow, and print_atom, which writes one term on one line and binds only
// subterms that occur several times, each binding placed inside the
// quantifier whose variable it mentions.
//
// SmtLib2TermPrinter writes every SMT-LIB 2 script of the solver: shared
// subterms as let bindings inside one assertion (let mode) or as
// define-fun commands before it (define-fun mode, parameters = the free
// bound variables of the defined term); term annotations as (! t :k v);
// term lists (print_terms) and the call tracer's assertions
// (apitracer_print_term, whose define-fun labels stay valid across calls).
#pragma once

#include "smt/printer/termprinter.h"

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace trux {

class QNumber;

class SmtLibTermPrinter : public TermPrinter {
public:
    SmtLibTermPrinter(bool smtlib1, TermManager *mgr, const Configuration::Printer *options,
                      const std::string &logic, const std::string &status);
    ~SmtLibTermPrinter() override;

    bool is_interpreted(const Symbol *s) const;

    // Names, sorts and literals (in the printer's SMT-LIB version).
    std::string to_smtlib(const std::string &name) const;
    std::string to_smtlib(const Symbol *s);
    std::string to_smtlib(const Type *t);
    std::string to_smtlib(const QNumber &n) const;
    static std::string to_smtlib_bin(const QNumber &value, unsigned long width);
    static std::string to_smtlib_hex(const QNumber &value, unsigned long width);
    std::string type_to_smtlib(const Type *t) { return to_smtlib(t); }

    // One term on one line; with share on, subterms occurring several
    // times are bound by let.
    void print_atom(std::ostream &out, const Term_ *t, bool share);
    void print_single_term(std::ostream &out, const Term_ *t, bool line_breaks) override;

    using Labels = hsh::HashMap<const Term_ *, std::string>;
    void do_print_atom(const Term_ *t, std::ostream &out, Labels &labels);

    static bool print_atom_lt(const Term_ *a, const Term_ *b) { return a->id < b->id; }
    static bool symbol_lt(const Symbol *a, const Symbol *b) { return a->id < b->id; }

protected:
    void print_type_declaration(std::ostream &out, const Type *t) override;
    void print_symbol_declaration(std::ostream &out, const Symbol *s) override;
    void get_define_label(const Term_ *t, std::string &label) override;
    void print_label_application(std::ostream &out, const std::string &label, const Term_ *t,
                                 const std::vector<const Symbol *> &free_vars) override;
    void print_term_and_children(std::ostream &out, const Term_ *t,
                                 const std::vector<std::string> &children) override;
    void print_define_section_start(std::ostream &out) override;
    void print_define_start(std::ostream &out, const std::string &label, const Term_ *t) override;
    void print_define_end(std::ostream &out, const Term_ *t) override;
    void print_start(std::ostream &out) override;
    void print_end(std::ostream &out) override;
    void print_formula_term(std::ostream &out, const std::string &text, const Term_ *t) override;

    // The label of a term with arguments, without the check for arity.
    std::string make_label(const Term_ *t);
    // Whether argument i of a term over s is an Int written at a Real
    // parameter (SMT-LIB 2 writes it through to_real).
    bool needs_to_real(const Symbol *s, uint64_t i, const Term_ *arg) const;
    std::string interpreted_symbol_text(const Symbol *s);
    std::string numeral_text(const Symbol *s, const QNumber &value);
    [[noreturn]] void cannot_print(const Symbol *s) const;

    bool smtlib1_;
    std::string logic_;
    std::string status_;
    int open_bindings_ = 0;
    hsh::HashMap<const Symbol *, std::string> symbol_names_;
    hsh::HashMap<int, std::string> operator_names_;
    hsh::HashMap<const Type *, std::string> sort_names_;
    bool single_term_mode_ = false;
    bool line_breaks_ = true;
    // Constructors of sorts with parameters declared by the current print.
    hsh::HashSet<const Type *> declared_constructors_;

private:
    void sharing_pass(std::ostream &out, const Term_ *t, Labels &labels);
    void print_quantifier_bindings(std::ostream &out, const Term_ *q, Labels &labels);
};

class SmtLib2TermPrinter : public SmtLibTermPrinter {
public:
    // Keyword (without its colon) and value of each annotation of a term.
    using Annotations = hsh::HashMap<const Term_ *, std::vector<std::pair<std::string, std::string>>>;

    SmtLib2TermPrinter(TermManager *mgr, const Configuration::Printer *options, const std::string &logic,
                       const std::string &status, bool use_define_fun, const Annotations *annotations);
    ~SmtLib2TermPrinter() override;

    // Defines each listed term (with its annotations) and asserts true.
    void print_terms(std::ostream &out, const std::vector<const Term_ *> &terms);
    // One assertion of the call tracer, annotated with the given text; in
    // define-fun mode definitions written by earlier calls are reused.
    void apitracer_print_term(std::ostream &out, const Term_ *t, const std::string &annotation);
    void print_free_variable_list(std::ostream &out, const Term_ *t, const std::vector<const Symbol *> &vars);
    void print_label_application(std::ostream &out, const std::string &label, const Term_ *t,
                                 const std::vector<const Symbol *> &free_vars) override;

protected:
    void get_define_label(const Term_ *t, std::string &label) override;
    void print_term_and_children(std::ostream &out, const Term_ *t,
                                 const std::vector<std::string> &children) override;
    void print_define_section_start(std::ostream &out) override;
    void print_define_start(std::ostream &out, const std::string &label, const Term_ *t) override;
    void print_define_end(std::ostream &out, const Term_ *t) override;
    void print_end(std::ostream &out) override;
    void print_formula_term(std::ostream &out, const std::string &text, const Term_ *t) override;

private:
    bool assertion_context() const { return !single_term_mode_ || tracer_assertion_mode_; }
    void open_assertion(std::ostream &out) const;

    bool use_define_fun_;
    bool tracer_assertion_mode_ = false;
    std::string assertion_annotation_;
    TermTextMap persistent_labels_;
    const Annotations *annotations_;
};

// The SMT-LIB 1 benchmark printer of the function API.
class SmtLib1TermPrinter : public SmtLibTermPrinter {
public:
    SmtLib1TermPrinter(TermManager *mgr, const Configuration::Printer *options, const std::string &logic,
                       const std::string &status)
        : SmtLibTermPrinter(true, mgr, options, logic, status)
    {
    }
    ~SmtLib1TermPrinter() override;
};

} // namespace trux
