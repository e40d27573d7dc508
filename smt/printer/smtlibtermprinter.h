// SMT-LIB 2 text of single terms. print_atom writes one term on one line;
// with sharing on, every closed subterm that occurs at several argument
// positions is bound once by a let whose label is the definition prefix
// followed by the subterm's id.
#pragma once

#include "smt/terms/term.h"
#include "smt/utils/configuration.h"
#include "smt/utils/hashtable.h"

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace trux {

class TermManager;

class SmtLibTermPrinter {
public:
    using Annotations = hsh::HashMap<const Term_ *, std::vector<std::pair<std::string, std::string>>>;

    SmtLibTermPrinter(TermManager *mgr, const Configuration::Printer *config, const std::string &logic,
                      const std::string &status, bool use_defs, const Annotations *annotations);
    virtual ~SmtLibTermPrinter();

    void print_atom(std::ostream &out, const Term_ *t, bool share);
    // A complete script: header, declarations of the sorts and symbols the
    // formula uses, and the formula as an assertion (shared subterms bound
    // by let).
    void print_formula(std::ostream &out, const Term_ *t);
    // The sorts and uninterpreted symbols below t, in creation order.
    void collect(const Term_ *t, std::vector<const Symbol *> &symbols, std::vector<const Type *> &sorts) const;

    // SMT-LIB text of a symbol's head and of a type.
    std::string to_smtlib(const Symbol *s) const;
    std::string type_to_smtlib(const Type *t) const;

protected:
    using Labels = hsh::HashMap<const Term_ *, std::string>;
    void do_print_atom(const Term_ *t, std::ostream &out, const Labels &labels) const;
    std::string get_define_label(const Term_ *t) const;
    // A symbol's text; a bound variable without its leading apostrophe.
    std::string var_name(const Symbol *s) const;

    TermManager *mgr_;
    std::string defines_prefix_;
    std::string logic_;
    std::string status_;
    bool use_defs_;
    const Annotations *annotations_;
};

class SmtLib2TermPrinter : public SmtLibTermPrinter {
public:
    SmtLib2TermPrinter(TermManager *mgr, const Configuration::Printer *config, const std::string &logic,
                       const std::string &status, bool use_defs, const Annotations *annotations);
    ~SmtLib2TermPrinter() override;
};

} // namespace trux
