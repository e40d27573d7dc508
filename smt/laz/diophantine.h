// Systems of linear equations with integer coefficients solved over the
// integers by Gaussian elimination with fresh variables: take the variable
// with the coefficient of least absolute value; unless it is -1, split the
// equation with a fresh integer variable into a definition of the variable
// and an equation with smaller coefficients; substitute the definition
// everywhere; test every touched equation with the gcd test. Each input
// equation i carries a label variable -i whose coefficient records how
// often it went into a derived equation, so an infeasible derived equation
// names, with multipliers, the input equations that refute the system.
//
// Incremental mode follows the asserted equalities (add, eliminate at once,
// pop in stack order); the other mode is refilled for one-off tests.
#pragma once

#include "smt/la/laequation.h"
#include "smt/utils/hashtable.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace trux {

class TerminationTest;

namespace la {
class LinearTermMapper;
}

namespace laz {

// sum c_i x_i + k = 0 with integer coefficients (labels are negative
// variables). Zero coefficients may be left in place by a decomposition.
class Equation : public la::Equation {
public:
    Equation() = default;
    Equation(const la::Equation &e) : la::Equation(e) {}
    // def defines v (coefficient -1): replaces v by its definition, constant
    // included.
    Equation &substitute_var(int v, const Equation &def);
    // this += c * o.
    void comb_with(const Equation &o, const QNumber &c);
    // this = c1 * this + c2 * o.
    void comb_with(const QNumber &c1, const Equation &o, const QNumber &c2);
    std::string to_str() const;
};

std::ostream &operator<<(std::ostream &out, const Equation &e);

class FreshVarProvider {
public:
    virtual ~FreshVarProvider() {}
    virtual int new_var() = 0;
    virtual void free_var(int v) = 0;
};

// Fresh variables drawn from the linear term mapper's variable counter;
// numbers given back are reused while they stay in freed_set. handed_out
// holds the numbers given out and not yet given back; when the mapper's
// numbering is reset to n, forget_from(n) drops those from n on, so that a
// late free_var of one of them (the number may belong to a new term by
// then) is ignored.
class TermMapperFreshVarProvider : public FreshVarProvider {
public:
    explicit TermMapperFreshVarProvider(la::LinearTermMapper *m) : mapper(m) {}
    int new_var() override;
    void free_var(int v) override;
    void forget_from(int n);

    la::LinearTermMapper *mapper;
    std::vector<int> freed_stack;
    hsh::HashSet<int> freed_set;
    hsh::HashSet<int> handed_out;
};

class DiophantineSystem {
public:
    struct HeapElem {
        QNumber coeff;
        int var;
        int eq_id;
    };

    DiophantineSystem(FreshVarProvider *provider, bool incremental);
    DiophantineSystem(const DiophantineSystem &) = delete;
    DiophantineSystem &operator=(const DiophantineSystem &) = delete;

    void set_termination_test(const TerminationTest *t) { termination_test = t; }
    size_t size() const { return equations.size(); }
    bool add_equation(int id, const Equation &e);
    bool check();
    bool has_equation(int id) const { return equations.find(id) != equations.end(); }
    int get_last_added_equation() const;
    int pop_equation();
    void reset();
    static bool infeasible(const Equation &e);
    bool is_artificial_var(int v, bool in_model) const;
    bool has_substitution(int v) const { return substituted_vars.find(v) != substituted_vars.end(); }
    void assert_ok(const Equation &) const {}
    void get_unsat_proof(std::vector<int> *ids, std::vector<QNumber> *coeffs) const;
    bool apply_substitution(const Equation &in, Equation *out, std::vector<int> *ids, QNumber *divisor,
                            std::vector<QNumber> *coeffs);
    bool do_apply_substitution(const Equation &in, Equation *out);
    void build_model();
    bool get_model_value(int v, Equation *out) const;
    bool apply_model(la::Equation &e) const;
    void dump_tableau(std::ostream &out) const;
    void dump_tableau() const;
    // The definition of an eliminated variable (for tests).
    const Equation *definition(int v) const;

private:
    bool do_check();
    void init_var_queue();
    void push_var(const Equation &e, int id);
    Equation decompose(int x, Equation &d, int *fresh);
    bool substitute(int x, int id, const Equation &def);
    void heap_push(const HeapElem &e);
    HeapElem heap_pop();
    void undo_definition(int id);
    static bool rewrite(Equation &e, const hsh::HashMap<int, int> &vars, const hsh::HashMap<int, Equation> &eqs);

    FreshVarProvider *var_provider;
    std::vector<int> artificial_stack;
    hsh::HashSet<int> artificial_vars;
    hsh::HashMap<int, Equation> equations;
    hsh::HashMap<int, int> substituted_vars;
    hsh::HashMap<int, int> substituted_eqs;
    std::vector<HeapElem> var_queue;
    bool sat = true;
    Equation conflict_eq;
    bool incremental;
    std::vector<int> equations_stack;
    size_t last_added = 0;
    hsh::HashMap<int, Equation> model_eqs;
    hsh::HashSet<int> model_artificial_vars;
    const TerminationTest *termination_test = nullptr;
};

} // namespace laz
} // namespace trux
