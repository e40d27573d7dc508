// The sparse tableau of the simplex: rows in solved form (each basic
// variable expressed through non-basic ones, its own coefficient -1), the
// column of every non-basic variable (the basic variables whose rows contain
// it), and the equations of variables taken out of the problem by
// elimination, which come back on demand.
//
// Invariants after every public operation: a basic variable occurs in its
// own row only and has no column; for every row of b and every other
// variable x >= 1 of it, b is in the column of x and columns hold nothing
// else; an eliminated variable occurs in no row and has no column.
//
// Life: store (add_equation before the first check only collects) ->
// built (check builds the rows once; later equations are substituted and
// bring eliminated variables back).
#pragma once

#include "smt/la/laequation.h"
#include "smt/la/lavarmaps.h"
#include "smt/utils/hashtable.h"

#include <list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace trux {
namespace la {

class Tableau {
public:
    explicit Tableau(int debug_level = 0);
    ~Tableau();
    Tableau(const Tableau &) = delete;
    Tableau &operator=(const Tableau &) = delete;

    // Keeps a copy; enters it into the matrix at once when now is true,
    // appending to unelim the variables brought back from elimination.
    void add_equation(const Equation &eq, bool now, std::vector<int> *unelim);
    bool check();
    void pivot(int leaving, int entering);
    void eliminate_variables(const VarSet &vars);
    void uneliminate(int v, std::vector<int> *unelim);
    void remove_variable(int v);

    bool is_basic(int v) const { return rows_.has(v) && rows_.get(v) != nullptr; }
    bool is_eliminated(int v) const { return elim_index_.size() != 0 && elim_index_.find(v) != elim_index_.end(); }
    bool has_eliminated() const { return elim_index_.size() != 0; }
    const Equation *get_eliminated_equation(int v) const { return elim_eqs_[elim_index_.find(v)->second].second; }
    // The row of a basic variable.
    const Equation &row(int v) const { return *rows_.get(v); }
    VarSet::iterator basics_of_begin(int v) const { return col(v).begin(); }
    VarSet::iterator basics_of_end(int v) const { return col(v).end(); }
    // The column of a variable, looked up without creating it.
    const VarSet &col(int v) const
    {
        auto it = cols_.find(v);
        return it != cols_.end() ? it->second : empty_col_;
    }
    bool has_col(int v) const { return cols_.find(v) != cols_.end(); }
    std::vector<int> get_all_variables() const;
    size_t get_num_variables() const { return num_rows() + cols_.size(); }
    size_t num_rows() const { return static_cast<size_t>(rows_.num_present_); }
    bool elim_integral() const { return elim_integral_; }
    // Every elimination made, in order (pairs left by an unelimination stay).
    const std::vector<std::pair<int, Equation *>> &eliminations() const { return elim_eqs_; }
    // Largest variable index that has a row slot (for iteration).
    size_t row_capacity() const { return rows_.size(); }

    std::string to_str() const;
    // Debug check of the invariants above; returns a description of the
    // first violation, or an empty string.
    std::string check_invariants() const;

    // Order of unelimination: the most recently eliminated variable first.
    struct Unelim_lt {
        explicit Unelim_lt(const hsh::HashMap<int, size_t> &idx) : elim_index(idx) {}
        bool operator()(int a, int b) const { return elim_index.find(a)->second > elim_index.find(b)->second; }
        const hsh::HashMap<int, size_t> &elim_index;
    };

private:
    void build_initial_matrix();
    void do_add_equation(Equation *eq, std::vector<int> *unelim);
    void add_row(int b, Equation *eq);
    Equation *remove_row(int b);
    void substitute_var(int v, const Equation &def);
    void col_insert(int x, int b);
    void col_erase(int x, int b);
    int shortest_row_of(int v) const;
    Equation *own(const Equation &eq);
    void destroy(Equation *eq);

    VarMap<Equation *, true, true> rows_;
    // Columns of the non-basic variables that occur in some row; no empty
    // column stays.
    hsh::HashMap<int, VarSet> cols_;
    std::vector<std::pair<int, Equation *>> elim_eqs_;
    // Elimination index (position in elim_eqs_) of each eliminated variable.
    hsh::HashMap<int, size_t> elim_index_;
    bool elim_integral_ = true;
    std::list<Equation> equations_;
    std::unordered_map<const Equation *, std::list<Equation>::iterator> eq_pos_;
    bool matrix_built_ = false;
    std::vector<int> cancelled_vars_;
    std::vector<Equation::VarCoeff> subst_buf_;
    VarSet empty_col_;
};

} // namespace la
} // namespace trux
