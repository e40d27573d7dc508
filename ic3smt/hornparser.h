// Reader of constrained Horn clauses: an SMT-LIB 2 reader that, once the
// script sets the logic HORN, takes every declared function as a relation
// and turns every assertion into one normalised HornClause. Before that (or
// with another logic) it reads plain SMT-LIB 2.
//
// Invariants of every clause it produces: body and head are relation
// applications; each relation argument is a variable of `vars` and no
// variable is used twice as an argument in one clause (others are replaced
// by fresh variables tied to them in the constraint); the constraint holds
// no quantifier; the body is sorted by symbol_term_lt.
//
// Quantifiers are not the solver's: forall x. F is the application of the
// symbol ".{forall}_S" (S the sort of x) to (x, F), and exists is NOT
// forall NOT. The parser's term manager must allow Boolean function
// arguments and should simplify at make time.
#pragma once

#include "ic3smt/horn.h"
#include "smt/parser/smtlib2parser.h"
#include "smt/utils/exception.h"

#include <sstream>
#include <string>
#include <vector>

namespace trux::ic3 {

class Smt2HornParser : public SmtLib2Parser {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, true) {}
    };

    // The walker callback of quantifier_check: after a subterm's arguments
    // it tests the subterm's symbol; the first forall symbol sets found and
    // ends the walk. A relation symbol met on the way sets relation.
    class VisitCheckQuantifiers : public TermVisitorCallback {
    public:
        explicit VisitCheckQuantifiers(const Smt2HornParser *p) : parser(p) {}
        int visit(const Term_ *t, bool preorder) override;
        const Smt2HornParser *parser;
        bool found = false;
        bool relation = false;
    };

    explicit Smt2HornParser(TermManager *tm);
    ~Smt2HornParser() override;

    void set_logic(const std::string &name) override;
    const Symbol *declare_function(const std::string &name, const Type *sort) override;
    void assert_formula(const Term_ *t) override;
    void push_let_namespace(bool params) override;
    void pop_let_namespace(bool params) override;
    const Term_ *make_fresh_variable(const Type *sort) override;
    const Term_ *make_named_variable(const std::string &name, const Type *sort) override;
    const Term_ *make_forall_term(const std::vector<const Term_ *> &vars, const Term_ *body) override;
    const Term_ *make_exists_term(const std::vector<const Term_ *> &vars, const Term_ *body) override;
    void define_let_binding(const std::string &name, const Term_ *t, bool params) override;

    void make_horn_clause(const Term_ *t, HornClause &clause);
    // Strips the leading quantifiers of t; set ends holding the bound
    // variables that occur in the rest, which is returned.
    const Term_ *split_forall(const Term_ *t, hsh::HashSet<const Term_ *> &set);
    const Term_ *new_variable(const Type *sort, const std::string *name);
    const Term_ *make_forall(const Term_ *x, const Term_ *body);
    const Symbol *make_forall_symbol(const Type *sort);
    const Term_ *make_equal(const Term_ *a, const Term_ *b);
    bool is_forall(const Symbol *s) const { return forall_symbols.count(s) != 0; }
    bool is_relation(const Symbol *s) const { return relations.count(s) != 0; }

    TermManager *term_manager() const { return mgr_; }

    bool horn_mode = false;
    hsh::HashSet<const Symbol *, Symbol_hash> relations;
    hsh::HashSet<const Term_ *> vars;
    hsh::HashSet<const Term_ *> clause_vars;
    std::ostringstream name_buffer;
    int var_counter = 1;
    std::vector<HornClause> clauses;
    std::vector<const Term_ *> work_stack;
    std::vector<bool> polarity_stack;
    hsh::HashSet<const Term_ *> arg_vars;
    VisitCheckQuantifiers quantifier_callback{this};
    TermVisitor<VisitCheckQuantifiers> quantifier_check{&quantifier_callback, &marks_};
    hsh::HashSet<const Symbol *, Symbol_hash> forall_symbols;
    hsh::HashMap<const Type *, const Symbol *> forall_symbol_by_sort;
    bool in_param_scope = false;
    hsh::HashMap<std::string, const Term_ *> param_constants;
    hsh::HashMap<const Term_ *, const Term_ *> param_map;

private:
    // Walks the constraint with quantifier_check. A relation application
    // left inside the constraint (under an equality, say) would make the
    // relation an ordinary function of the encoded system: refused. Let
    // through, the satisfiable clauses (=> (= x 0) (inv x)) and
    // (=> (and (inv x) (= x 0) (xor (not (inv x)) (> x 5))) false) were
    // answered unsafe.
    void check_constraint(const Term_ *constraint);
    // Marks of the parser's walks, cleared after each.
    std::vector<bool> marks_;
    // Scratch: the argument sorts of the relation whose arguments are fixed.
    std::vector<const Type *> arg_sorts_;
};

} // namespace trux::ic3
