// The SMT-LIB 1 reader: reads one benchmark and gives its :formula conjoined
// with its :assumption terms. It declares the benchmark's :extrasorts,
// :extrafuns and :extrapreds in the term manager, records :logic and
// :status, and builds every term through the shared term builder in its
// SMT-LIB 1 vocabulary. Every error carries the scanner's line.
#pragma once

#include "smt/parser/parserinterface.h"
#include "smt/utils/hashtable.h"

#include <string>
#include <vector>

namespace trux {

class SmtLibTermParser;
class TermManager;

class SmtLib1Parser : public ParserInterface {
public:
    explicit SmtLib1Parser(TermManager *mgr);
    ~SmtLib1Parser() override;
    SmtLib1Parser(const SmtLib1Parser &) = delete;
    SmtLib1Parser &operator=(const SmtLib1Parser &) = delete;

    const Term_ *parse(std::istream &in) override;
    std::string get_logic() const override { return logic_; }
    int get_status() const override { return status_; }
    void reset();

    // Operations called by the grammar.
    void handle_logic(const std::string &name);
    void handle_status(const std::string &text);
    void handle_attribute(const std::string &, const std::string &) {}
    void handle_extrasort(const std::string &name);
    const Symbol *handle_declaration(const std::string &name, const Type *sort);
    const Type *make_bool_sort();
    const Type *make_sort(const std::string &name);
    const Type *make_sort(const std::string &name, int width);
    const Type *make_sort(const std::string &name, int width1, int width2);
    const Type *make_sort(const std::vector<const Type *> &sorts);
    void handle_formula(const Term_ *t);
    void handle_assumption(const Term_ *t);
    void push_define_namespace();
    void define_symbol(const std::string &name, const Term_ *t);
    void pop_define_namespace();
    const Term_ *make_term(const std::string &name);
    const Term_ *make_term(const std::string &name, const std::vector<const Term_ *> &args);
    const Term_ *make_term(const std::string &name, const QNumber &index, const std::vector<const Term_ *> &args);
    const Term_ *make_term(const std::string &name, const QNumber &index1, const QNumber &index2,
                           const std::vector<const Term_ *> &args);
    const Term_ *make_number_term(const std::string &text);
    const Term_ *make_number_term(const std::string &digits, int width, unsigned base);
    [[noreturn]] void handle_error(const std::string &msg) { raise_error(msg); }
    [[noreturn]] void raise_error(const std::string &msg);

private:
    TermManager *mgr_;
    hsh::HashMap<std::string, const Type *> sorts_;
    SmtLibTermParser *builder_;
    std::vector<const Term_ *> assumptions_;
    const Term_ *formula_ = nullptr;
    std::string logic_;
    int status_ = 0;
    std::vector<QNumber> indices_;
    std::vector<const Term_ *> no_args_;
    void *scanner_ = nullptr;
};

} // namespace trux

namespace trux {
// What the SMT-LIB 1 scanner reads from, and the string or user value it is
// collecting.
struct SmtLib1ScannerInput {
    std::istream *in = nullptr;
    std::string literal;
};
// A token's value: a heap copy of its text (malloc), or null.
union SmtLib1TokenValue {
    char *text;
};
} // namespace trux

// Scanner and grammar entry points (generated).
int trux_smtlib1_parser_lex_init(void **scanner);
void trux_smtlib1_parser_set_extra(trux::SmtLib1ScannerInput *input, void *scanner);
int trux_smtlib1_parser_lex(trux::SmtLib1TokenValue *value, void *scanner);
int trux_smtlib1_parser_get_lineno(void *scanner);
int trux_smtlib1_parser_lex_destroy(void *scanner);
// Non-zero: the grammar traces its states, shifts and reductions to
// standard error.
extern int trux_smtlib1_parser_debug;
// Reads one benchmark; 0 after accepting it (every failure throws).
int trux_smtlib1_parser_parse(void *scanner, trux::SmtLib1Parser *reader);
