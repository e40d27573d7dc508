// Constraint mapping: left sides to (possibly shared) equation variables,
// constants and comparisons to delta-rational bounds (strict bounds get a
// delta part of +-1, integer ones are tightened by one unit instead).
#include "smt/la/constraintmapper.h"

#include "smt/dl/dlsolver.h"

#include "smt/la/lasolver.h"
#include "smt/la/termmapper.h"
#include "smt/terms/term.h"
#include "smt/terms/termmanager.h"

#include <algorithm>

namespace trux {
namespace la {

// Turns a linear constraint into a bound on one simplex variable and undoes it again.
// tell_constraint takes a signed answer from map_constraint: 0 means the single variable is
// bounded directly, s is the equation variable of the left side, and -s that of the negated left
// side, so constant and comparison are flipped. equation_of_var owns the heap copies of the rows,
// while var_of_equation uses the same pointers as keys, hashed and compared by content through
// this functor. Retraction must run in reverse order of creation, because variables and equation
// ids are handed back like the top of a stack.
size_t Equation_hash_eq::operator()(const Equation *e) const
{
    uint64_t h = 0;
    for (const Equation::VarCoeff &vc : *e) {
        h ^= vc.coeff.hash() + (h << 6) + (h >> 2) + static_cast<uint64_t>(static_cast<int64_t>(vc.var));
    }
    return static_cast<size_t>(h);
}

// Compares variables and coefficients and nothing else, so rows that differ in basic variable or
// constant are the same key. Going position by position works because entries are sorted by
// variable.
bool Equation_hash_eq::operator()(const Equation *a, const Equation *b) const
{
    if (a->size() != b->size()) return false;
    for (size_t i = 0; i < a->size(); ++i) {
        if ((*a)[i].var != (*b)[i].var || (*a)[i].coeff != (*b)[i].coeff) return false;
    }
    return true;
}

ConstraintMapper::ConstraintMapper(LinearTermMapper *tm) : term_mapper(tm) {}

ConstraintMapper::~ConstraintMapper()
{
    for (auto it = equation_of_var.begin(); it != equation_of_var.end(); ++it) delete it->second;
}

const Equation *ConstraintMapper::get_equation(int var) const
{
    auto it = equation_of_var.find(var);
    return it == equation_of_var.end() ? nullptr : it->second;
}

int ConstraintMapper::get_constraint(int var) const
{
    auto it = eqid_of_var.find(var);
    return it == eqid_of_var.end() ? 0 : it->second;
}

bool ConstraintMapper::is_equation_var(int var) const
{
    return equation_of_var.find(var) != equation_of_var.end();
}

std::vector<int> ConstraintMapper::get_all_equation_vars() const
{
    std::vector<int> out;
    for (auto it = equation_of_var.begin(); it != equation_of_var.end(); ++it) out.push_back(it->first);
    return out;
}

void ConstraintMapper::insert_var(int x)
{
    auto it = std::lower_bound(all_vars.begin(), all_vars.end(), x);
    if (it != all_vars.end() && *it == x) return;
    all_vars.insert(it, x);
}

// Drops x and every variable above it: with 2, 5, 7 and x = 5, just 2 is left.
void ConstraintMapper::remove_vars_upto(int x)
{
    auto it = std::lower_bound(all_vars.begin(), all_vars.end(), x);
    all_vars.erase(it, all_vars.end());
}

void ConstraintMapper::free_vars_upto(int x)
{
    if (!all_vars.empty() && all_vars.back() >= x) remove_vars_upto(x);
}

void ConstraintMapper::clear_cache()
{
    for (auto it = equation_of_var.begin(); it != equation_of_var.end(); ++it) delete it->second;
    eqid_of_var.clear();
    var_of_constraint.clear();
    equation_of_var.clear();
    var_of_equation.clear();
}

// Needs a term whose first two children both have the integer type; a null term counts as not
// integer, so its strict bounds get a delta part.
bool ConstraintMapper::constraint_is_int(const LinearTerm &t) const
{
    if (!t.term || t.term->arity() < 2) return false;
    const TermManager *mgr = term_mapper->get_term_manager();
    if (t.term->children[0]->symbol->get_output_type() != mgr->int_type) return false;
    return t.term->children[1]->symbol->get_output_type() == mgr->int_type;
}

int ConstraintMapper::map_constraint(int c, const LinearTerm &t)
{
    auto vc = var_of_constraint.find(c);
    if (vc != var_of_constraint.end()) return vc->second;
    for (const Equation::VarCoeff &e : t.eq) insert_var(e.var);
    bool eq_like = t.cmp == LinearTerm::EQ || t.cmp == LinearTerm::NE;
    // With proof logging, an equality or disequality does not reuse a negated row and goes through
    // an equation variable even for a left side such as 1*x.
    bool share_negation = !(proof_logging && eq_like);
    if (share_negation && t.eq.is_simple()) return 0;
    auto found = var_of_equation.find(&t.eq);
    if (found != var_of_equation.end()) return found->second;
    Equation *copy = new Equation(t.eq);
    if (share_negation) {
        // Negates the private copy to look for the mirrored left side: with x - y stored as s, y -
        // x finds it and gives -s.
        copy->mult(QNumber(-1L));
        auto neg = var_of_equation.find(copy);
        if (neg != var_of_equation.end()) {
            int s = neg->second;
            delete copy;
            return -s;
        }
        copy->mult(QNumber(-1L));
    }
    int s = term_mapper->next_var_++;
    equation_of_var[s] = copy;
    var_of_equation[copy] = s;
    eqid_of_var[s] = next_eq_id--;
    // Records just the constraint that created s; later sharers return earlier, so retracting them
    // leaves the equation in place.
    var_of_constraint[c] = s;
    return s;
}

bool ConstraintMapper::tell_constraint(Solver *s, int c, const LinearTerm &t, dl::Solver *dls)
{
    return tell_constraint(s, c, t, constraint_is_int(t), dls);
}

bool ConstraintMapper::tell_constraint(Solver *s, int c, const LinearTerm &t, bool is_int, dl::Solver *dls)
{
    if (s->is_told(c)) return false;
    int g = map_constraint(c, t);
    QNumber k = t.constant;
    LinearTerm::op op = t.cmp;
    int var;
    if (g > 0) {
        // The stored equation stays free of s so that lookups by left side keep matching; this
        // copy gets -1*s and reads s = sum of the rest.
        Equation row(*get_equation(g));
        row.add_var(QNumber(-1L), g);
        row.set_basic_var(g);
        s->tell_equation(get_constraint(g), row);
        var = g;
    } else if (g < 0) {
        // With s = x - y, the constraint y - x <= 3 becomes s >= -3.
        var = -g;
        k = -k;
        op = LinearTerm::flip_op(op);
    } else {
        var = t.eq[0].var;
        if (t.eq[0].coeff == -1L) {
            k = -k;
            op = LinearTerm::flip_op(op);
        }
    }
    DNumber b;
    switch (op) {
    // Runs after the flip, so the tightening goes the right way: -x < 3 over integers is x > -3
    // and then x >= -2, while over reals it is x >= <-3,1>. The step of one is exact for an
    // integer k.
    case LinearTerm::LT: b = is_int ? DNumber(k - 1L, 0) : DNumber(k, -1); break;
    case LinearTerm::GT: b = is_int ? DNumber(k + 1L, 0) : DNumber(k, 1); break;
    default: b = DNumber(k, 0); break;
    }
    switch (op) {
    case LinearTerm::LT:
    case LinearTerm::LE: s->tell_upper_bound(c, var, b); break;
    case LinearTerm::EQ: s->tell_equal_bound(c, var, b); break;
    case LinearTerm::NE: s->tell_diseq_bound(c, var, b); break;
    default: s->tell_lower_bound(c, var, b); break;
    }
    if (dls) {
        // The difference-logic solver gets its own copy of the left side's
        // equation (without the -1*s term), none for a single variable.
        Equation tmp;
        if (g != 0) tmp = *get_equation(var);
        const Equation *eq = g != 0 ? &tmp : nullptr;
        switch (op) {
        case LinearTerm::LT:
        case LinearTerm::LE: dls->tell_upper_bound(c, var, eq, b); break;
        case LinearTerm::EQ: dls->tell_equal_bound(c, var, eq, b); break;
        case LinearTerm::NE: dls->tell_diseq_bound(c, var, eq, b); break;
        default: dls->tell_lower_bound(c, var, eq, b); break;
        }
    }
    return true;
}

void ConstraintMapper::retract_constraint(Solver *s, int c, dl::Solver *dls)
{
    auto vc = var_of_constraint.find(c);
    if (vc != var_of_constraint.end()) {
        int w = vc->second;
        if (s) s->retract_equation(get_constraint(w), w);
        // Gives the newest id back, which fits only if w belongs to the last equation created.
        ++next_eq_id;
        eqid_of_var.erase(w);
        var_of_constraint.erase(c);
        if (s) {
            for (int v = term_mapper->next_var_ - 1; v >= w; --v) s->interface_vars_.erase(v);
        }
        term_mapper->free_vars_upto(w);
        remove_vars_upto(w);
        auto eit = equation_of_var.find(w);
        if (eit != equation_of_var.end()) {
            Equation *e = eit->second;
            // Has to come before the delete, because erasing by key needs the row behind the
            // pointer for its hash.
            var_of_equation.erase(e);
            equation_of_var.erase(w);
            delete e;
        }
    }
    if (s && s->is_told(c)) s->retract_bound(c);
    if (dls && dls->has_constraint(c)) dls->retract_bound(c);
}

} // namespace la
} // namespace trux
