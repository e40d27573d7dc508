// Turns each linear constraint into a bound on one variable of the simplex.
// A left side of one variable with coefficient 1 or -1 bounds that variable;
// any other left side gets an equation variable s defined by s = sum c_i x_i,
// told once to the simplex under a negative equation id and shared by every
// later constraint with the same left side (or, without proof logging, the
// negated one). Constraints are retracted last-created first, so equation
// variables and ids are reused in stack order.
#pragma once

#include "smt/la/deltanumber.h"
#include "smt/la/laequation.h"
#include "smt/la/termmapper.h"
#include "smt/utils/hashtable.h"

#include <vector>

namespace trux {
namespace dl {
class Solver;
}
namespace la {

class Solver;

struct Equation_hash_eq {
    size_t operator()(const Equation *e) const;
    bool operator()(const Equation *a, const Equation *b) const;
};

class ConstraintMapper {
public:
    explicit ConstraintMapper(LinearTermMapper *tm);
    ~ConstraintMapper();
    ConstraintMapper(const ConstraintMapper &) = delete;
    ConstraintMapper &operator=(const ConstraintMapper &) = delete;

    void set_proof_logging(bool on) { proof_logging = on; }

    // Tells constraint c (and, the first time, the equation of its left
    // side) to the simplex, and, when a difference-logic solver is given,
    // the same bound to it. False when c was told before (nothing done).
    bool tell_constraint(Solver *s, int c, const LinearTerm &t, bool is_int, dl::Solver *dls);
    bool tell_constraint(Solver *s, int c, const LinearTerm &t, dl::Solver *dls);
    int map_constraint(int c, const LinearTerm &t);
    // Undoes tell_constraint in the simplex and the difference-logic
    // solver (each when given).
    void retract_constraint(Solver *s, int c, dl::Solver *dls);

    const Equation *get_equation(int var) const;
    int get_constraint(int var) const;
    bool is_equation_var(int var) const;
    std::vector<int> get_all_equation_vars() const;
    const std::vector<int> &get_all_vars() const { return all_vars; }
    void insert_var(int x);
    void remove_vars_upto(int x);
    void free_vars_upto(int x);
    void clear_cache();
    bool constraint_is_int(const LinearTerm &t) const;

private:
    LinearTermMapper *term_mapper;
    hsh::HashMap<int, int> eqid_of_var;
    hsh::HashMap<int, int> var_of_constraint;
    hsh::HashMap<int, Equation *> equation_of_var;
    hsh::HashMap<const Equation *, int, Equation_hash_eq, Equation_hash_eq> var_of_equation;
    int next_eq_id = -1;
    bool proof_logging = false;
    std::vector<int> all_vars;
};

} // namespace la
} // namespace trux
