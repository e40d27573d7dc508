// Where the arithmetic solvers meet the solver's terms. Every arithmetic
// term that is not a sum, a product by a number or a number gets an LA
// variable; every (atom, polarity) and every interface equality gets a
// constraint index; a literal becomes a LinearTerm sum c_i*x_i OP k.
//
// Variables and constraint indices are handed out by two counters from 1
// upward and given back by moving the counters down, following the theory
// solver's backtracking: what was mapped last is unmapped first.
#pragma once

#include "smt/dpll/allsathook.h"
#include "smt/la/laequation.h"
#include "smt/utils/exception.h"
#include "smt/utils/hashtable.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace trux {

struct Term_;
class TermManager;
class Logger;
class TheoryEq;

namespace la {

class LinearTerm {
public:
    enum op { NONE = -1, LT = 0, LE = 1, EQ = 2, NE = 3, GE = 4, GT = 5 };

    static op invert_op(op o);
    static op flip_op(op o);
    static const char *op_str(op o);

    bool is_true() const;
    bool is_false() const;
    bool is_dl() const;
    std::string to_str() const;

    const Term_ *term = nullptr;
    bool negated = false;
    op cmp = NONE;
    Equation eq;
    QNumber constant;
};

std::ostream &operator<<(std::ostream &out, const LinearTerm &t);

struct TheoryLitHash {
    size_t operator()(const TheoryLit &l) const
    {
        return static_cast<size_t>(reinterpret_cast<uintptr_t>(l.atom())) | (l.negated() ? 1u : 0u);
    }
};

class LinearTermMapper {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, true) {}
    };

    struct TEqKey {
        const Term_ *lhs;
        const Term_ *rhs;
        bool operator==(const TEqKey &o) const { return lhs == o.lhs && rhs == o.rhs; }
    };
    struct TEqKeyHash {
        size_t operator()(const TEqKey &k) const;
    };

    explicit LinearTermMapper(TermManager *mgr);
    ~LinearTermMapper();
    LinearTermMapper(const LinearTermMapper &) = delete;
    LinearTermMapper &operator=(const LinearTermMapper &) = delete;

    void set_logger(Logger *l);
    Logger *get_logger() const { return logger_; }
    TermManager *get_term_manager() const { return mgr_; }

    int variable(const Term_ *t, bool lookup_only);
    void set_variable(int v, const Term_ *t);
    const Term_ *term(int v) const
    {
        auto it = var2term_.find(v);
        return it != var2term_.end() ? it->second : nullptr;
    }

    LinearTerm make_linear(const Term_ *t, bool negated);
    bool get_linear(const Term_ *t, LinearTerm &out);

    int map_term(const Term_ *atom, bool negated, LinearTerm *out, bool record_lit);
    int do_map_term(const Term_ *atom, bool negated, LinearTerm *out);
    int map_teq(const TheoryEq *e, LinearTerm *out);
    void map_constr_to_lit(int index, TheoryLit l);
    TheoryLit constraint_to_lit(int index) const;
    int lit_to_constraint(TheoryLit l) const;
    LinearTerm linear_term(int index);
    bool is_mapped(const Term_ *atom) const;
    void unmap_term(const Term_ *atom);
    void unmap_teq(const TheoryEq *e);
    void free_constraint(int) { --next_constr_; }
    void free_vars_upto(int n);

    // Writes the "MAPPER - " prefix when the level is shown.
    Logger &log(int level);
    bool log_on(int level) const;

private:
    LinearTerm::op get_op(const Term_ *t) const;
    bool is_arith(const Term_ *t) const;

    // Terms hash by their unique id.
    struct TermIdHash {
        size_t operator()(const Term_ *t) const;
    };

    TermManager *mgr_;
    Logger *logger_;
    bool own_logger_;

public:
    // Next free constraint index and LA variable; the integer solver's
    // fresh-variable provider takes variables by moving next_var_ on.
    int next_constr_ = 1;
    int next_var_ = 1;

private:
    hsh::HashMap<const Term_ *, int, TermIdHash> term2var_;
    hsh::HashMap<int, const Term_ *> var2term_;
    hsh::HashMap<const Term_ *, std::pair<int, int>, TermIdHash> atom2constr_;
    hsh::HashMap<TEqKey, int, TEqKeyHash> teq2constr_;
    std::vector<TheoryLit> constr2lit_;
    hsh::HashMap<TheoryLit, int, TheoryLitHash> lit2constr_;

public:
    // The LA variables of non-linear products, in creation order.
    std::vector<int> nonlinear_vars_;
};

} // namespace la
} // namespace trux
