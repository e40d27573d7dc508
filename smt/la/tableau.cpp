// Simplex tableau: rows in solved form, columns as sorted sets, pivoting by
// one row re-solve plus substitution into the rows of the entering column,
// and elimination / unelimination of variables.
#include "smt/la/tableau.h"

#include "base/Sort.h"

#include <algorithm>

namespace trux {
namespace la {

Tableau::Tableau(int) {}

Tableau::~Tableau() = default;

// Rows, eliminations and callers hold raw pointers to the copy. They stay valid because a
// std::list does not move its elements. eq_pos_ maps the address back to the list position so that
// destroy need not search.
Equation *Tableau::own(const Equation &eq)
{
    equations_.push_back(eq);
    auto it = std::prev(equations_.end());
    eq_pos_[&*it] = it;
    return &*it;
}

void Tableau::destroy(Equation *eq)
{
    auto it = eq_pos_.find(eq);
    if (it == eq_pos_.end()) return;
    // The list element goes first, since its iterator is read from the map entry erased next.
    equations_.erase(it->second);
    eq_pos_.erase(it);
}

void Tableau::col_insert(int x, int b)
{
    cols_[x].insert(b);
}

// Drops a column with its last member, so that has_col means that some row contains x.
void Tableau::col_erase(int x, int b)
{
    auto it = cols_.find(x);
    if (it == cols_.end()) return;
    it->second.erase(b);
    if (it->second.empty()) cols_.erase(it);
}

// With now false the copy is only stored, and the first check enters it. After that build, now
// must be true for an equation to reach the rows.
void Tableau::add_equation(const Equation &eq, bool now, std::vector<int> *unelim)
{
    Equation *e = own(eq);
    if (now) do_add_equation(e, unelim);
}

bool Tableau::check()
{
    if (!matrix_built_) {
        build_initial_matrix();
        // Set only after the build, so that do_add_equation takes its direct path for the
        // collected equations. These are not substituted into each other, so none may mention
        // another's basic variable.
        matrix_built_ = true;
    }
    return true;
}

void Tableau::build_initial_matrix()
{
    if (equations_.empty()) return;
    int m = 0;
    for (const Equation &e : equations_) m = std::max(m, e.get_basic_var());
    rows_.reserve(static_cast<size_t>(m) + 1);
    std::vector<Equation *> all;
    for (Equation &e : equations_) all.push_back(&e);
    for (Equation *e : all) do_add_equation(e, nullptr);
}

void Tableau::add_row(int b, Equation *eq)
{
    rows_[b] = eq;
    for (const Equation::VarCoeff &vc : *eq) {
        if (vc.var >= 1 && vc.var != b) col_insert(vc.var, b);
    }
}

// b must have a row. The equation is only detached and stays owned by equations_, so the caller
// can re-enter it, keep it as an elimination or destroy it.
Equation *Tableau::remove_row(int b)
{
    Equation *eq = rows_[b];
    for (const Equation::VarCoeff &vc : *eq) {
        if (vc.var >= 1 && vc.var != b) col_erase(vc.var, b);
    }
    rows_.erase(b);
    return eq;
}

void Tableau::do_add_equation(Equation *eq, std::vector<int> *unelim)
{
    int b = eq->get_basic_var();
    if (!matrix_built_) {
        add_row(b, eq);
        return;
    }
    // The variables are collected first because the substitutions rewrite the row being walked.
    // For x9 = x4 + x6 with x4 basic (x4 = x2) and x6 eliminated (x6 = x3), x6 gets its row back,
    // then both are replaced, giving x9 = x2 + x3.
    std::vector<int> subst, unel;
    for (const Equation::VarCoeff &vc : *eq) {
        int x = vc.var;
        if (x == b && b >= 1) continue;
        if (is_basic(x)) {
            subst.push_back(x);
        } else if (is_eliminated(x)) {
            subst.push_back(x);
            unel.push_back(x);
        }
    }
    if (!unel.empty()) {
        // Most recently eliminated first: a later elimination never mentions
        // a variable eliminated before it.
        sortimpl::sort(unel.data(), unel.size(), Unelim_lt(elim_index_));
        if (unelim) unelim->insert(unelim->end(), unel.begin(), unel.end());
        for (int x : unel) uneliminate(x, unelim);
    }
    for (int x : subst) {
        // An earlier substitution may already have removed x from the row.
        if (eq->get_coefficient(x).is_zero()) continue;
        subst_buf_.clear();
        // No cancelled list is needed, as this row is not in any column until add_row.
        eq->substitute_var(x, *rows_.get(x), nullptr, subst_buf_);
    }
    add_row(b, eq);
}

// entering must occur in the row of leaving. Detaching that row first keeps it out of the
// substitution into the remaining rows of entering's column. Entering it again last registers it
// under its new basic variable, also in the column of leaving.
void Tableau::pivot(int leaving, int entering)
{
    Equation *r = remove_row(leaving);
    r->change_basic_var(entering);
    substitute_var(entering, *r);
    add_row(entering, r);
}

void Tableau::substitute_var(int v, const Equation &def)
{
    if (cols_.size() == 0) return;
    auto vc = cols_.find(v);
    if (vc == cols_.end()) return;
    // Entries of the hash map never move, so v's column stays in place
    // while other columns are made or removed.
    const VarSet &members = vc->second;
    // Each variable of def may now occur in every row that held v, so its column first grows by
    // all of them. The loop over the rows then takes out those where it cancelled. With v in rows
    // {1, 3} and x in {3, 7}, x gets {1, 3, 7}, and {1, 7} if it cancels in row 3.
    for (const Equation::VarCoeff &e : def) {
        int x = e.var;
        if (x < 1 || x == v) continue;
        VarSet &cx = cols_[x];
        VarSet merged;
        merged.assign_union(cx, members);
        cx = std::move(merged);
    }
    // The column of v is not touched by the row substitutions below (v is
    // never reported as cancelled), so it can be walked in place.
    for (VarSet::iterator it = members.begin(); it != members.end(); ++it) {
        int r = *it;
        cancelled_vars_.clear();
        subst_buf_.clear();
        rows_[r]->substitute_var(v, def, &cancelled_vars_, subst_buf_);
        for (int c : cancelled_vars_) {
            if (has_col(c)) col_erase(c, r);
        }
    }
    cols_.erase(v);
}

// Returns -1 if v has no column. Among equally short rows the smallest index wins, as the column
// is walked in ascending order. Pivoting on a short row brings fewer new entries into the others.
int Tableau::shortest_row_of(int v) const
{
    int best = -1;
    size_t best_len = 0;
    const VarSet &c = col(v);
    for (VarSet::iterator it = c.begin(); it != c.end(); ++it) {
        size_t len = rows_.get(*it)->size();
        if (best < 0 || len < best_len) {
            best = *it;
            best_len = len;
        }
    }
    return best;
}

void Tableau::eliminate_variables(const VarSet &vars)
{
    elim_eqs_.reserve(elim_eqs_.size() + vars.size());
    for (VarSet::iterator it = vars.begin(); it != vars.end(); ++it) {
        int v = *it;
        if (!is_basic(v)) {
            int d = shortest_row_of(v);
            // A variable without any row is skipped and not recorded as eliminated.
            if (d < 1) continue;
            pivot(d, v);
        }
        // Taken before the append, so it is the position the new pair will get.
        elim_index_[v] = elim_eqs_.size();
        Equation *eq = remove_row(v);
        elim_eqs_.emplace_back(v, eq);
        // The flag is not set back once false, not even by an unelimination, so later equations
        // need no scan.
        if (elim_integral_) {
            for (const Equation::VarCoeff &vc : *eq) {
                if (!vc.coeff.is_integer()) {
                    elim_integral_ = false;
                    break;
                }
            }
        }
    }
}

// v must be eliminated at present. Its pair stays in elim_eqs_, so the positions stored for other
// variables remain right.
void Tableau::uneliminate(int v, std::vector<int> *unelim)
{
    Equation *eq = elim_eqs_[elim_index_.find(v)->second].second;
    do_add_equation(eq, unelim);
    elim_index_.erase(v);
}

// Once v is basic it occurs in its own row only, so dropping that row leaves the others unchanged.
// A non-basic v is pivoted in first; one without a row changes nothing.
void Tableau::remove_variable(int v)
{
    Equation *eq = nullptr;
    if (is_basic(v)) {
        eq = remove_row(v);
    } else {
        int b = shortest_row_of(v);
        if (b >= 1) {
            pivot(b, v);
            eq = remove_row(v);
        }
    }
    if (eq) destroy(eq);
}

std::vector<int> Tableau::get_all_variables() const
{
    std::vector<int> out;
    out.reserve(get_num_variables());
    for (size_t v = 0; v < rows_.size(); ++v) {
        if (is_basic(static_cast<int>(v))) out.push_back(static_cast<int>(v));
    }
    // A basic variable has no column, so nothing is listed twice. Eliminated variables appear in
    // neither part.
    for (auto it = cols_.begin(); it != cols_.end(); ++it) out.push_back(it->first);
    return out;
}

std::string Tableau::to_str() const
{
    std::string s = "ROWS:\n";
    for (size_t v = 0; v < rows_.size(); ++v) {
        if (!rows_.has(static_cast<int>(v))) continue;
        const Equation *e = rows_.get(static_cast<int>(v));
        s += "s: " + std::to_string(v) + " <--> " + (e ? e->to_str(false) : std::string(" NULL! ")) + "\n";
    }
    s += "\nCOLS:\n";
    return s;
}

std::string Tableau::check_invariants() const
{
    for (size_t b = 0; b < rows_.size(); ++b) {
        if (!is_basic(static_cast<int>(b))) continue;
        const Equation &r = *rows_.get(static_cast<int>(b));
        if (r.get_basic_var() != static_cast<int>(b)) return "row of x" + std::to_string(b) + " has another basic variable";
        if (r.get_coefficient(static_cast<int>(b)) != -1L) return "basic x" + std::to_string(b) + " not at -1";
        if (has_col(static_cast<int>(b))) return "basic x" + std::to_string(b) + " has a column";
        for (const Equation::VarCoeff &vc : r) {
            if (vc.coeff.is_zero()) return "zero entry in row of x" + std::to_string(b);
            if (vc.var == static_cast<int>(b) || vc.var < 1) continue;
            if (is_basic(vc.var)) return "basic x" + std::to_string(vc.var) + " in row of x" + std::to_string(b);
            if (is_eliminated(vc.var)) return "eliminated x" + std::to_string(vc.var) + " in a row";
            if (!col(vc.var).contains(static_cast<int>(b)))
                return "x" + std::to_string(b) + " missing from column of x" + std::to_string(vc.var);
        }
    }
    // The loop above proved that no column lacks a row; this one proves that columns list nothing
    // else.
    for (auto ct = cols_.begin(); ct != cols_.end(); ++ct) {
        int x = ct->first;
        const VarSet &c = ct->second;
        if (c.empty()) return "empty column of x" + std::to_string(x) + " kept";
        for (VarSet::iterator it = c.begin(); it != c.end(); ++it) {
            if (!is_basic(*it) || rows_.get(*it)->get_coefficient(static_cast<int>(x)).is_zero())
                return "column of x" + std::to_string(x) + " lists x" + std::to_string(*it) + " wrongly";
        }
    }
    return std::string();
}

} // namespace la
} // namespace trux
