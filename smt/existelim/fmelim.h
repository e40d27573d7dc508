// Fourier-Motzkin projection of model cubes, and linear constraints over
// exact rationals with a projection of their own.
//
// FMElim projects one model cube (literals over Boolean variables and
// linear arithmetic atoms that hold together in one model) onto the
// variables that are not eliminated: equalities define variables and are
// substituted, components of the constraint graph that reach no kept
// variable are dropped, the variable with the fewest live constraints is
// eliminated next, and combinations that the ones already accepted imply,
// and finally result constraints that the rest implies, are removed with a
// simplex. Every arithmetic variable is read as rational: for integer
// variables to eliminate the projection is the rational one, weaker than
// the integer projection.
#pragma once

#include "smt/dpll/allsathook.h"
#include "smt/la/termmapper.h"
#include "smt/utils/hashtable.h"
#include "smt/utils/qnumber.h"

#include <cstdint>
#include <map>
#include <vector>

namespace trux {

class Logger;
class TermManager;
class TerminationTest;
struct Term_;

namespace la {
class Solver;
}

namespace existelim {

// Projects a model cube: out gets the literals of a conjunction free of the
// variables to eliminate.
class Projection {
public:
    virtual ~Projection() {}
    virtual void operator()(const std::vector<TheoryLit> &model, std::vector<TheoryLit> &out) = 0;
};

class FMElim : public Projection {
public:
    FMElim(TermManager *mgr, Logger *logger, const Term_ *formula, const std::vector<const Term_ *> &vars,
           bool keep_disequalities, bool split_equalities);
    ~FMElim() override;
    FMElim(const FMElim &) = delete;
    FMElim &operator=(const FMElim &) = delete;

    // Polled before every combination and every redundancy query; it stops
    // the projection by throwing TerminationTest::terminated.
    void set_termination_test(const TerminationTest *t) { termination_test = t; }
    void operator()(const std::vector<TheoryLit> &model, std::vector<TheoryLit> &out) override;

    // The simplex of the running call (null between calls) and the pivots
    // of the last completed one, for callers that budget the work.
    la::Solver *current_solver = nullptr;
    int64_t last_num_pivots = 0;

    using Subst = hsh::HashMap<int, la::LinearTerm>;

    std::vector<bool> minimize_model(const std::vector<TheoryLit> &model);
    bool all_vars_to_eliminate(TheoryLit l) const;
    bool has_vars_to_eliminate(TheoryLit l) const;
    la::LinearTerm *get_linear(int index);
    const Term_ *get_term(const la::LinearTerm &c);
    QNumber get_coeff(int x, const la::LinearTerm &c) const;
    la::LinearTerm *elim_var(int x, const la::LinearTerm &c1, const la::LinearTerm &c2);
    void delete_linear(la::LinearTerm *c);
    bool should_keep_eq_subst(const Subst &map, int x, const la::LinearTerm &def, TheoryLit &lit);
    static bool LinearEq_lt(const la::LinearTerm *a, const la::LinearTerm *b);
    bool get_eq_subst(std::vector<la::LinearTerm *> &eqs, Subst &map);
    void eq_substitute_var(la::LinearTerm &t, int x, const la::LinearTerm &def);
    la::LinearTerm *substitute(la::LinearTerm *t, const Subst &map);
    // Order of the variable heap: the variable with the fewest live
    // constraints (those of its occurrence list outside the removed set),
    // then the smaller LA index, comes out first; one without an occurrence
    // entry comes after every one with an entry.
    struct VarPriority {
        const hsh::HashMap<int, std::vector<la::LinearTerm *>> &occurrences;
        const hsh::HashSet<la::LinearTerm *> &removed;
        size_t getsize(int x) const;
        // True when a comes after b.
        bool operator()(int a, int b) const;
    };

    void uf_init() { uf_parent.clear(); }
    int uf_find(int x);
    void uf_union(int x, int y);

private:
    la::LinearTerm *new_linear();
    void project(const std::vector<TheoryLit> &model, std::vector<TheoryLit> &out);

    TermManager *term_manager;
    Logger *logger;
    la::LinearTermMapper mapper;
    hsh::HashSet<int> elim_vars;
    hsh::HashMap<int, std::vector<la::LinearTerm *>> occurrences;
    hsh::HashSet<la::LinearTerm *> owned_constraints;
    hsh::HashMap<int, la::LinearTerm *> linear_cache;
    hsh::HashMap<la::LinearTerm *, int> linear_index;
    hsh::HashSet<const Term_ *> elim_terms;
    bool keep_disequalities;
    bool split_equalities;
    const TerminationTest *termination_test = nullptr;
    hsh::HashMap<int, int> uf_parent;
    hsh::HashSet<int> kept_vars;
};

struct TermIdLess {
    bool operator()(const Term_ *a, const Term_ *b) const;
};

using ValueMap = std::map<const Term_ *, QNumber, TermIdLess>;

// sum of coeffs[v] * v + k, compared with 0 by op.
struct LinCons {
    enum Op { LE, LT, EQ, NE };
    std::map<const Term_ *, QNumber, TermIdLess> coeffs;
    QNumber k;
    Op op = LE;

    void add(const LinCons &o, const QNumber &factor);
    bool holds(const ValueMap &values) const; // every variable must have a value
    QNumber value(const ValueMap &values) const;
};

// The linear form of an arithmetic term; a subterm that is neither a
// numeral, a sum nor a product with a numeral is a variable of its own.
LinCons linear_form(TermManager *mgr, const Term_ *t);
// The constraint of a literal over an arithmetic atom (an inequality or an
// equality of arithmetic terms); false for any other atom.
bool literal_constraint(TermManager *mgr, const Term_ *atom, bool negated, LinCons &out);
// The formula of a constraint.
const Term_ *constraint_term(TermManager *mgr, const LinCons &c);

// Eliminates the variables (in order) from the conjunction, in place. Exact
// when model is null; otherwise a model-based projection that holds in
// the model (which must satisfy every constraint). A constant constraint
// that holds is dropped; one that fails makes the result the single
// constraint 0 < 0 (false).
void project(std::vector<LinCons> &cons, const std::vector<const Term_ *> &vars, const ValueMap *model);

} // namespace existelim
} // namespace trux
