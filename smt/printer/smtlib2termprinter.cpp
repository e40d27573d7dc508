// The SMT-LIB 2 script printer: let mode and define-fun mode, annotations,
// term lists and the call tracer's assertions.
#include "base/ScopeGuard.h"
#include "smt/printer/smtlibtermprinter.h"

#include <ostream>

namespace trux {

// Writes terms as SMT-LIB 2 text, naming subterms either by nested lets or by separate define-fun
// commands. use_define_fun_ and assertion_context() decide the form of a definition and when the
// assertion is opened: before the bindings in let mode, after the definitions in define-fun mode.
// print_end closes what is still open, so section start, definitions, formula text and end must
// come in that order, with assertion_annotation_ unchanged between opening and closing.
SmtLib2TermPrinter::SmtLib2TermPrinter(TermManager *mgr, const Configuration::Printer *options,
                                       const std::string &logic, const std::string &status, bool use_define_fun,
                                       const Annotations *annotations)
    : SmtLibTermPrinter(false, mgr, options, logic, status), use_define_fun_(use_define_fun),
      annotations_(annotations)
{
}

SmtLib2TermPrinter::~SmtLib2TermPrinter() {}

void SmtLib2TermPrinter::get_define_label(const Term_ *t, std::string &label)
{
    // Terms with arguments get a label; a constant gets one only if it is annotated.
    if (t->symbol->arity > 0 || (annotations_ && annotations_->size() > 0 && annotations_->count(t))) {
        label = make_label(t);
    }
}

void SmtLib2TermPrinter::print_label_application(std::ostream &out, const std::string &label, const Term_ *,
                                                 const std::vector<const Symbol *> &free_vars)
{
    // SMT-LIB does not allow parentheses around a name alone, so a definition without parameters
    // is used bare; with free variables x and y the use reads (f x y).
    if (free_vars.empty()) {
        out << label;
        return;
    }
    out << "(" << label;
    for (const Symbol *v : free_vars) {
        out << " " << to_smtlib(v);
    }
    out << ")";
}

void SmtLib2TermPrinter::print_free_variable_list(std::ostream &out, const Term_ *,
                                                  const std::vector<const Symbol *> &vars)
{
    // Writes parameters as (x Int) (y Bool). Their order must match the arguments of
    // print_label_application.
    for (size_t i = 0; i < vars.size(); ++i) {
        out << (i ? " " : "") << "(" << to_smtlib(vars[i]) << " " << to_smtlib(vars[i]->get_output_type()) << ")";
    }
}

void SmtLib2TermPrinter::print_term_and_children(std::ostream &out, const Term_ *t,
                                                 const std::vector<std::string> &children)
{
    const std::vector<std::pair<std::string, std::string>> *pairs = nullptr;
    if (annotations_) {
        auto it = annotations_->find(t);
        if (it != annotations_->end()) {
            pairs = &it->second;
        }
    }
    if (!pairs) {
        SmtLibTermPrinter::print_term_and_children(out, t, children);
        return;
    }
    // A pair (named, a1) on x > 0 gives (! (> x 0) :named a1).
    out << "(! ";
    SmtLibTermPrinter::print_term_and_children(out, t, children);
    for (const auto &p : *pairs) {
        out << " :" << p.first << " " << p.second;
    }
    out << ")";
}

void SmtLib2TermPrinter::open_assertion(std::ostream &out) const
{
    // The annotated form opens two parentheses, and print_end tests the same string to close both.
    out << (assertion_annotation_.empty() ? "(assert " : "(assert (! ");
}

void SmtLib2TermPrinter::print_define_section_start(std::ostream &out)
{
    if (!use_define_fun_ && assertion_context()) {
        open_assertion(out);
    }
}

void SmtLib2TermPrinter::print_define_start(std::ostream &out, const std::string &label, const Term_ *t)
{
    if (use_define_fun_) {
        if (assertion_context()) {
            // Writes the head of a complete command, such as (define-fun f ((x Int)) Bool, whose
            // closing parenthesis comes from print_define_end.
            out << "(define-fun " << label << " (";
            print_free_variable_list(out, t, free_vars_[t]);
            out << ") " << to_smtlib(t->symbol->get_output_type()) << " ";
            return;
        }
    } else {
        // A let binding cannot hold a term over a variable bound by a
        // quantifier around it.
        auto fv = free_vars_.find(t);
        if (fv != free_vars_.end() && !fv->second.empty()) {
            throw error("printing without use-defines is not supported for quantified formulas");
        }
    }
    SmtLibTermPrinter::print_define_start(out, label, t);
}

void SmtLib2TermPrinter::print_define_end(std::ostream &out, const Term_ *t)
{
    // Must be the same condition as in print_define_start, since nothing records which form was
    // opened.
    if (use_define_fun_ && assertion_context()) {
        out << ")\n";
        return;
    }
    SmtLibTermPrinter::print_define_end(out, t);
}

void SmtLib2TermPrinter::print_formula_term(std::ostream &out, const std::string &text, const Term_ *)
{
    // define-fun is a top-level command and cannot stand inside an assertion, so the assertion is
    // opened only here, after the definitions.
    if (use_define_fun_ && assertion_context()) {
        open_assertion(out);
    }
    out << text;
}

void SmtLib2TermPrinter::print_end(std::ostream &out)
{
    // Closes from the inside out. With two bindings and the annotation :named a, the text ends in
    // two parentheses, then :named a with one more, then the one for the assert.
    for (int i = 0; i < open_bindings_; ++i) {
        out << ")";
    }
    if (assertion_context()) {
        if (!assertion_annotation_.empty()) {
            out << " " << assertion_annotation_ << ")";
        }
        out << ")";
    }
    if (line_breaks_) {
        out << "\n";
    }
    open_bindings_ = 0;
}

void SmtLib2TermPrinter::print_terms(std::ostream &out, const std::vector<const Term_ *> &terms)
{
    SymbolSet symbols;
    TypeSet types;
    for (const Term_ *t : terms) {
        collect_symbols_and_types(mgr_, t, symbols, types);
    }
    print_start(out);
    // Types are declared before symbols, whose declarations mention them.
    for (const Type *ty : types) {
        print_type_declaration(out, ty);
    }
    for (const Symbol *s : symbols) {
        print_symbol_declaration(out, s);
    }
    print_define_section_start(out);
    TermTextMap texts;
    for (const Term_ *t : terms) {
        std::string text = do_print_term(out, t, texts);
        std::string label;
        get_define_label(t, label);
        if (label != text) {
            print_define_start(out, label, t);
            out << text;
            print_define_end(out, t);
            // Later terms that contain t can now use its label.
            texts[t] = label;
        }
    }
    // The terms are only defined; the asserted formula is the literal true.
    print_formula_term(out, "true", nullptr);
    print_define_section_end(out);
    print_end(out);
}

void SmtLib2TermPrinter::apitracer_print_term(std::ostream &out, const Term_ *t, const std::string &annotation)
{
    // Set up before the members change, so the old annotation is restored even if printing throws,
    // as print_define_start can.
    ScopeGuard restore{[this, saved = assertion_annotation_] {
        assertion_annotation_ = saved;
        tracer_assertion_mode_ = false;
        single_term_mode_ = false;
    }};
    single_term_mode_ = true;
    tracer_assertion_mode_ = true;
    assertion_annotation_ = annotation;
    // Let labels end with their assertion, so the map starts empty here. In define-fun mode it is
    // kept, since earlier definitions remain valid in the script.
    if (!use_define_fun_) {
        persistent_labels_.clear();
        open_assertion(out);
    }
    std::string text = do_print_term(out, t, persistent_labels_);
    // do_print_term may already have written definitions to out, and these have to precede the
    // assertion.
    if (use_define_fun_) {
        open_assertion(out);
    }
    out << text;
    print_end(out);
}

} // namespace trux
