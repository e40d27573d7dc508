// The base of the solver's term printers. It fixes the order of the output
// (header, sort declarations, symbol declarations, definitions of the
// subterms the concrete printer names, the formula, trailer), the order in
// which subterms are visited (a subterm's definition comes after those of
// its arguments), and that each distinct subterm is printed once per term
// text map and referred to by its recorded text afterwards. Which subterms
// get a definition and how anything is spelled belongs to the hooks.
//
//   print_formula:  print_start, print_type_declaration*,
//                   print_symbol_declaration*, print_define_section_start,
//                   [walk: per subterm either inline text, or print_define_start,
//                    print_term_and_children, print_define_end],
//                   print_define_section_end, print_formula_term, print_end
#pragma once

#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/exception.h"
#include "smt/utils/hashtable.h"

#include <iosfwd>
#include <set>
#include <string>
#include <vector>

namespace trux {

class TermPrinter {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, true) {}
    };
    // Orders symbols by id (creation order); sorts: simple before compound,
    // simple by id, compound by component count, then component-wise.
    struct sym_ty_lt {
        bool operator()(const Symbol *a, const Symbol *b) const { return a->id < b->id; }
        bool operator()(const Type *a, const Type *b) const;
    };
    using SymbolSet = std::set<const Symbol *, sym_ty_lt>;
    using TypeSet = std::set<const Type *, sym_ty_lt>;
    // Term -> the text that stands for it wherever it is used.
    using TermTextMap = hsh::HashMap<const Term_ *, std::string>;

    TermPrinter(TermManager *mgr, const Configuration::Printer *options);
    virtual ~TermPrinter();
    // Printers copy and assign as values (a client may replace its printer
    // by a freshly built one); the term manager and the options stay shared.
    TermPrinter(const TermPrinter &) = default;
    TermPrinter &operator=(const TermPrinter &) = default;

    void print_formula(std::ostream &out, const Term_ *t);
    void print_term(std::ostream &out, const Term_ *t, bool flag) { print_single_term(out, t, flag); }
    // Writes the definitions t needs that texts does not hold yet and
    // returns the text that stands for t.
    std::string do_print_term(std::ostream &out, const Term_ *t, TermTextMap &texts);
    static void collect_symbols_and_types(TermManager *mgr, const Term_ *t, SymbolSet &symbols, TypeSet &types);

protected:
    virtual void print_type_declaration(std::ostream &out, const Type *t) = 0;
    virtual void print_symbol_declaration(std::ostream &out, const Symbol *s) = 0;
    virtual void print_single_term(std::ostream &out, const Term_ *t, bool flag) = 0;
    virtual void get_define_label(const Term_ *t, std::string &label) = 0;
    virtual void print_label_application(std::ostream &out, const std::string &label, const Term_ *t,
                                         const std::vector<const Symbol *> &free_vars) = 0;
    virtual void print_term_and_children(std::ostream &out, const Term_ *t,
                                         const std::vector<std::string> &children) = 0;
    virtual void print_define_section_start(std::ostream &) {}
    virtual void print_define_section_end(std::ostream &) {}
    virtual void print_define_start(std::ostream &out, const std::string &label, const Term_ *t) = 0;
    virtual void print_define_end(std::ostream &out, const Term_ *t) = 0;
    virtual void print_start(std::ostream &) {}
    virtual void print_end(std::ostream &) {}
    virtual void print_formula_term(std::ostream &out, const std::string &text, const Term_ *t) = 0;

    TermManager *mgr_;
    const Configuration::Printer *options_;
    // Bound variables free in each subterm of the term being printed.
    TermManager::FreeVariableMap free_vars_;
    // Per subterm, the bound-variable symbols free in it (direct printing).
    TermManager::FreeVariableSetMap term_symbol_sets_;

private:
    class VisitorCallback;
};

} // namespace trux
