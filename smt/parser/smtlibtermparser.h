// The term builder shared by the SMT-LIB readers: resolves a symbol with its
// indices and arguments to a term of the term manager, through let and
// parameter scopes, bound variables, definitions (macros expanded by
// substitution), declared symbols and the table of interpreted-symbol
// handlers. It owns the name tables of one reading, never a term.
#pragma once

#include "smt/terms/termmanager.h"
#include "smt/utils/hashtable.h"
#include "smt/utils/qnumber.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace trux {

class SmtLibTermParser {
public:
    // One interpreted symbol: checks its arguments and indices and builds
    // the term; a null result means the form is not served.
    class SymbolHandler {
    public:
        virtual ~SymbolHandler() {}
        virtual const Term_ *operator()(TermManager *mgr, const char *name, const Type *sort,
                                        const std::vector<const Term_ *> &args) const;
        virtual const Term_ *operator()(TermManager *mgr, const char *name, const Type *sort,
                                        const std::vector<QNumber> &indices,
                                        const std::vector<const Term_ *> &args) const;

    protected:
        void check_arity(const char *sym, size_t n, const std::vector<const Term_ *> &args, bool exact) const;
        void check_idx_arity(const char *sym, size_t n, const std::vector<QNumber> &indices) const;
        int check_idx_int(const char *sym, const std::vector<QNumber> &indices, size_t i) const;
    };

    SmtLibTermParser(TermManager *mgr, bool smtlib1);
    ~SmtLibTermParser();
    SmtLibTermParser(const SmtLibTermParser &) = delete;
    SmtLibTermParser &operator=(const SmtLibTermParser &) = delete;

    [[noreturn]] static void raise_error(const std::string &msg);

    void define_binding(const std::string &name, const Term_ *body);
    void define_binding(const std::string &name, const std::vector<const Term_ *> &params, const Term_ *body);
    void undefine_binding(const std::string &name);
    const Term_ *get_binding(const std::string &name) const { return do_get_binding(name, nullptr); }
    const Term_ *do_get_binding(const std::string &name, const std::vector<const Term_ *> **params) const;
    bool is_builtin(const std::string &name) const { return handlers_.count(name) != 0; }

    void push_let_namespace(bool params);
    void define_let_binding(const std::string &name, const Term_ *t, bool params);
    void pop_let_namespace(bool params);
    // Marks the bindings list of the innermost let as open / closed. While
    // it is open, its bindings are read as SMT-LIB binds them, in parallel:
    // a name bound earlier in the same list that also has a meaning outside
    // it (an outer binding, a bound variable) keeps that meaning; one with
    // no meaning outside refers to the earlier binding.
    void begin_let_bindings();
    void end_let_bindings();
    // Closes every open let and parameter scope and drops the bound
    // variables: after a command that failed half-way, so that its bindings
    // do not leak into the next command. The fresh variables of the closed
    // scopes become free, each once.
    void close_open_scopes();
    const Term_ *make_fresh_variable(const Type *sort);
    const Term_ *make_named_variable(const std::string &name, const Type *sort);
    void push_bound_variable(const std::string &name, const Term_ *var);
    void pop_bound_variables(unsigned n);
    const Term_ *get_bound_variable(const std::string &name) const;

    const Term_ *make_term(const std::string &name, const Type *sort, const std::vector<QNumber> &indices,
                           const std::vector<const Term_ *> &args);
    const Term_ *make_number_term(const std::string &text, unsigned base);
    const Term_ *make_number_term(const std::string &text, unsigned long width, unsigned base);

    void collect_terms_to_keep(std::vector<const Term_ *> &out) const;

    size_t num_handlers() const { return handlers_.size(); }
    // True for the constants the constructor defines (pi, the rounding
    // modes, bit0, bit1) while they have not been removed.
    bool is_predefined(const std::string &name) const { return predefined_.count(name) != 0; }
    // Removes a predefined constant, so that a script may declare a symbol
    // of that name (pi is not an SMT-LIB symbol of the standard theories).
    void drop_predefined(const std::string &name);

    // Text equality of the C-string keys of the name tables.
    struct StrEq {
        bool operator()(const char *a, const char *b) const { return std::strcmp(a, b) == 0; }
    };
    // The definition parameters are keyed by the very key pointer of the
    // definitions table: hashed and compared by address.
    struct TermParams_hash_eq {
        size_t operator()(const char *k) const { return reinterpret_cast<size_t>(k); }
        bool operator()(const char *a, const char *b) const { return a == b; }
    };

private:
    void init_symbol_handlers(bool smtlib1);
    static char *copy_name(const std::string &name);

    TermManager *mgr_;
    // Owns the handlers.
    hsh::HashMap<std::string, SymbolHandler *> handlers_;
    // Each name's bindings in the open scopes, outermost first; the flag is
    // set while the binding's let list is still open. The key is the name
    // copy of the outermost binding on let_names_, which is popped last.
    hsh::HashMap<const char *, std::vector<std::pair<const Term_ *, bool>>, hsh::hash<const char *>, StrEq>
        let_bindings_;
    // Positions in let_names_ where the open let lists start.
    std::vector<size_t> open_let_lists_;
    // Names bound in the open scopes, in binding order; a null entry starts
    // each scope. Every name is a heap copy owned here.
    std::vector<char *> let_names_;
    // Defined name (a heap copy owned here) to its body.
    hsh::HashMap<const char *, const Term_ *, hsh::hash<const char *>, StrEq> definitions_;
    hsh::HashMap<const char *, std::vector<const Term_ *>, TermParams_hash_eq, TermParams_hash_eq> definition_params_;
    hsh::HashSet<const Term_ *> fresh_vars_;
    std::vector<const Term_ *> free_fresh_vars_;
    TermManager::TermMap subst_cache_;
    std::vector<bool> subst_marks_;
    std::string numeral_scratch_;
    std::vector<std::pair<std::string, const Term_ *>> bound_vars_;
    hsh::HashSet<std::string> predefined_;
};

} // namespace trux
