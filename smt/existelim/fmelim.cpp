// Fourier-Motzkin projection of one model cube: triage of the literals,
// equality substitution, pruning of the constraint graph, elimination in
// order of fewest live constraints with a simplex for the redundancy of
// combinations, and a final redundancy pass over the result.
//
// Constraint objects are allocated here and recorded in owned_constraints;
// the cached linear forms of atoms (linear_index) live until destruction,
// everything else is freed as soon as it is superseded.
#include "smt/existelim/fmelim.h"

#include "smt/existelim/simplifiers.h"
#include "smt/la/constraintmapper.h"
#include "smt/la/lasolver.h"
#include "smt/printer/smtlibtermprinter.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/exception.h"
#include "smt/utils/logger.h"
#include "smt/utils/terminationtest.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include "base/Sort.h"

namespace trux {
namespace existelim {

using la::Equation;
using la::LinearTerm;

FMElim::FMElim(TermManager *mgr, Logger *logger, const Term_ *, const std::vector<const Term_ *> &vars,
               bool keep_disequalities, bool split_equalities)
    : term_manager(mgr), logger(logger), mapper(mgr), keep_disequalities(keep_disequalities),
      split_equalities(split_equalities)
{
    // Boolean and arithmetic variables both go into elim_terms, which literals are checked against
    // by term. Only the arithmetic ones get an LA index in elim_vars, which constraints are
    // checked against. The mapper is a member, so these indexes keep their meaning from one call
    // to the next.
    for (const Term_ *v : vars) {
        elim_terms.insert(v);
        if (v->symbol->get_output_type() != mgr->bool_type) elim_vars.insert(mapper.variable(v, false));
    }
}

// The cached forms come from new_linear as well, so this one loop frees them with the rest;
// linear_cache and linear_index only borrow the pointers.
FMElim::~FMElim()
{
    for (LinearTerm *c : owned_constraints) delete c;
}

LinearTerm *FMElim::new_linear()
{
    LinearTerm *c = new LinearTerm();
    owned_constraints.insert(c);
    return c;
}

// Does nothing for null, for a cached form, or for a pointer that is no longer owned. Callers can
// therefore hand over whatever constraint they have just replaced without knowing where it came
// from; a cached one stays for the next cube.
void FMElim::delete_linear(LinearTerm *c)
{
    if (!c || linear_index.count(c) || !owned_constraints.count(c)) return;
    owned_constraints.erase(c);
    delete c;
}

// Looks up the atom itself, not its subterms: a Boolean variable to eliminate gives true, while an
// arithmetic atom such as x <= 3 gives false even if x is to be eliminated.
bool FMElim::all_vars_to_eliminate(TheoryLit l) const { return elim_terms.count(l.atom()) != 0; }

bool FMElim::has_vars_to_eliminate(TheoryLit l) const
{
    std::vector<const Term_ *> stack{l.atom()};
    hsh::HashSet<const Term_ *> seen;
    while (!stack.empty()) {
        const Term_ *u = stack.back();
        stack.pop_back();
        if (!seen.insert(u).second) continue;
        if (u->arity() == 0 && term_manager->is_constant(u->symbol) && !term_manager->is_number(u->symbol) &&
            u != term_manager->true_term && u != term_manager->false_term) {
            if (!elim_terms.count(u)) return false;
        }
        for (uint64_t i = 0; i < u->arity(); ++i) stack.push_back(u->children[i]);
    }
    return true;
}

std::vector<bool> FMElim::minimize_model(const std::vector<TheoryLit> &model)
{
    // The flags run parallel to model, and project skips literal i when flag i is set, so every
    // pass of the loop must push exactly one flag.
    std::vector<bool> removed;
    removed.reserve(model.size());
    for (TheoryLit l : model) {
        if (term_manager->is_equality(l.atom()->symbol) && l.negated()) {
            removed.push_back(keep_disequalities ? has_vars_to_eliminate(l) : true);
        } else {
            removed.push_back(all_vars_to_eliminate(l));
        }
    }
    return removed;
}

LinearTerm *FMElim::get_linear(int index)
{
    auto it = linear_cache.find(index);
    if (it != linear_cache.end()) return it->second;
    LinearTerm *c = new_linear();
    *c = mapper.linear_term(index);
    linear_cache[index] = c;
    // The reverse entry is what marks the form as cached: delete_linear tests it, and without it a
    // substitution step would free a form that linear_cache still hands out.
    linear_index[c] = index;
    return c;
}

// Coefficient of x as if the constraint were written with < or <=. A positive result means an
// upper bound on x and a negative one a lower bound: x >= 3 gives -1. Zero means x does not occur.
QNumber FMElim::get_coeff(int x, const LinearTerm &c) const
{
    QNumber a = c.eq.get_coefficient(x);
    if (c.cmp == LinearTerm::GE || c.cmp == LinearTerm::GT) a.self_neg();
    return a;
}

// Strict bounds have no atom of their own and become negated inequalities: y < 3 is built as not
// (3 <= y). The projection later turns that outer negation into the sign of the literal.
const Term_ *FMElim::get_term(const LinearTerm &c)
{
    TermManager *m = term_manager;
    const Term_ *left = m->make_number(0);
    for (const Equation::VarCoeff &vc : c.eq)
        left = m->make_plus(left, m->make_times(m->make_number(vc.coeff), mapper.term(vc.var)));
    const Term_ *k = m->make_number(c.constant);
    switch (c.cmp) {
    case LinearTerm::LT: return m->make_not(m->make_leq(k, left));
    case LinearTerm::LE: return m->make_leq(left, k);
    case LinearTerm::EQ: return m->make_equal(left, k);
    case LinearTerm::GE: return m->make_leq(k, left);
    case LinearTerm::GT: return m->make_not(m->make_leq(left, k));
    default: return nullptr;
    }
}

// Adds positive multiples of a lower and an upper bound so that x cancels. From 2x + y <= 4 and x
// >= 1 the coefficients are 2 and -1, the factors 1 and -2 (negated because >= is turned round),
// and the sum is y <= 2. The caller owns the new constraint through owned_constraints.
LinearTerm *FMElim::elim_var(int x, const LinearTerm &c1, const LinearTerm &c2)
{
    QNumber a1 = get_coeff(x, c1), a2 = get_coeff(x, c2);
    // Two bounds on the same side of x, or a constraint without x, give no combination; null tells
    // the caller to skip the pair.
    if (a1.is_zero() || a2.is_zero() || a1.sign() == a2.sign()) return nullptr;
    auto flipped = [](const LinearTerm &c) { return c.cmp == LinearTerm::GE || c.cmp == LinearTerm::GT; };
    QNumber m1 = a2.sign() < 0 ? a2.neg() : a2; // |a2| scales c1
    QNumber m2 = a1.sign() < 0 ? a1.neg() : a1;
    if (flipped(c1)) m1.self_neg();
    if (flipped(c2)) m2.self_neg();
    LinearTerm *r = new_linear();
    // One strict parent is enough to make the sum strict: y < x and x <= z give y < z.
    bool strict = c1.cmp == LinearTerm::LT || c1.cmp == LinearTerm::GT || c2.cmp == LinearTerm::LT ||
                  c2.cmp == LinearTerm::GT;
    r->cmp = strict ? LinearTerm::LT : LinearTerm::LE;
    for (const Equation::VarCoeff &vc : c1.eq) r->eq.add_var(vc.coeff * m1, vc.var);
    for (const Equation::VarCoeff &vc : c2.eq) r->eq.add_var(vc.coeff * m2, vc.var);
    r->constant = c2.constant * m2 + c1.constant * m1;
    return r;
}

// --- equality substitution -----------------------------------------------------------

namespace {

// Compares operator, length, variables, coefficients and constant in turn, so the order depends on
// content and not on addresses. That keeps the final redundancy pass, whose outcome depends on the
// order, repeatable.
bool LinearTerm_lt(const LinearTerm *a, const LinearTerm *b)
{
    if (a->cmp != b->cmp) return a->cmp < b->cmp;
    if (a->eq.size() != b->eq.size()) return a->eq.size() < b->eq.size();
    for (size_t i = 0; i < a->eq.size(); ++i) {
        if (a->eq[i].var != b->eq[i].var) return a->eq[i].var < b->eq[i].var;
        if (!(a->eq[i].coeff == b->eq[i].coeff)) return a->eq[i].coeff < b->eq[i].coeff;
    }
    return a->constant < b->constant;
}

} // namespace

// The "less than" of a max-heap: the equality with the fewest coefficients,
// then the smaller index at the first difference, then the smaller
// constant, comes first.
bool FMElim::LinearEq_lt(const LinearTerm *a, const LinearTerm *b)
{
    if (a->eq.size() != b->eq.size()) return a->eq.size() > b->eq.size();
    for (size_t i = 0; i < a->eq.size(); ++i) {
        if (a->eq[i].var != b->eq[i].var) return a->eq[i].var > b->eq[i].var;
    }
    return b->constant < a->constant;
}

// A definition of x is stored as -x + rest = k, that is x = rest - k. Replacing c*x by c*rest -
// c*k moves c*k to the constant side, hence the addition. The coefficient c has to be read before
// the substitution removes x.
void FMElim::eq_substitute_var(LinearTerm &t, int x, const LinearTerm &def)
{
    QNumber c = t.eq.get_coefficient(x);
    Equation d = def.eq;
    t.eq.substitute_var(x, d);
    if (!c.is_zero()) t.constant += c * def.constant;
}

// Turns the equalities into definitions, one pivot variable each. A new definition is first
// cleared of all pivots already in the map, so it can mention only later ones; this keeps the
// definitions free of cycles and lets repeated substitution end.
bool FMElim::get_eq_subst(std::vector<LinearTerm *> &eqs, Subst &map)
{
    std::make_heap(eqs.begin(), eqs.end(), LinearEq_lt);
    while (!eqs.empty()) {
        std::pop_heap(eqs.begin(), eqs.end(), LinearEq_lt);
        LinearTerm l = *eqs.back();
        eqs.pop_back();
        // Replacing one pivot can bring in another that was defined later, so the scan starts
        // again after each step. The value 0 stands for no variable found, which relies on LA
        // indexes never being 0.
        for (;;) {
            int y = 0;
            for (const Equation::VarCoeff &vc : l.eq) {
                if (map.count(vc.var)) {
                    y = vc.var;
                    break;
                }
            }
            if (y == 0) break;
            eq_substitute_var(l, y, map[y]);
        }
        // An equality that follows from earlier ones cancels out and defines nothing: after x = y,
        // the equality 2x = 2y has no variables left.
        if (l.eq.empty()) continue;
        int pivot = 0;
        // The first pass accepts only variables to eliminate, so a kept variable becomes a pivot
        // only when the equality has none of them left. Within a pass a coefficient of 1 or -1
        // ends the search, which avoids dividing the others; failing that, the last candidate is
        // taken.
        for (int pass = 0; pass < 2 && pivot == 0; ++pass) {
            int cand = 0;
            for (const Equation::VarCoeff &vc : l.eq) {
                if (pass == 0 && !elim_vars.count(vc.var)) continue;
                cand = vc.var;
                if (vc.coeff == QNumber(1L) || vc.coeff == QNumber(-1L)) break;
            }
            pivot = cand;
        }
        // Scales the pivot to -1, the form eq_substitute_var and substitute expect. With pivot x,
        // 2x + 4y = 6 is multiplied by -1/2 and stored as -x - 2y = -3, meaning x = -2y + 3.
        QNumber f = QNumber(-1L) / l.eq.get_coefficient(pivot);
        l.eq.mult(f);
        l.constant *= f;
        map[pivot] = l;
    }
    return !map.empty();
}

// Makes one round of replacement and returns t itself when nothing applies, which is how the
// caller sees that it is done. It never changes or frees t. With -x - 2y = -3 stored for x, 4x + z
// <= 5 becomes -8y + z <= -7.
LinearTerm *FMElim::substitute(LinearTerm *t, const Subst &map)
{
    bool any = false;
    for (const Equation::VarCoeff &vc : t->eq) any = any || map.count(vc.var);
    if (!any) return t;
    LinearTerm *n = new_linear();
    n->cmp = t->cmp;
    for (const Equation::VarCoeff &vc : t->eq) {
        auto it = map.find(vc.var);
        if (it == map.end()) {
            n->eq.add_var(vc.coeff, vc.var);
            continue;
        }
        const LinearTerm &d = it->second;
        for (const Equation::VarCoeff &dc : d.eq) {
            // The pivot's own -1 entry is left out, since x has just been replaced by the
            // remaining terms.
            if (dc.var != vc.var) n->eq.add_var(vc.coeff * dc.coeff, dc.var);
        }
        n->constant += vc.coeff * d.constant;
    }
    n->constant += t->constant;
    return n;
}

// Expands every other pivot in the definition of x, but leaves x in place, since the result is
// meant as an equation about x. It sets lit only when no other variable to eliminate is left; on
// false, lit is untouched.
bool FMElim::should_keep_eq_subst(const Subst &map, int x, const LinearTerm &def, TheoryLit &lit)
{
    LinearTerm copy = def;
    for (;;) {
        int y = 0;
        for (const Equation::VarCoeff &vc : copy.eq) {
            if (vc.var != x && map.count(vc.var)) {
                y = vc.var;
                break;
            }
        }
        if (y == 0) break;
        eq_substitute_var(copy, y, map.find(y)->second);
    }
    for (const Equation::VarCoeff &vc : copy.eq) {
        if (vc.var != x && elim_vars.count(vc.var)) return false;
    }
    const Term_ *t = get_term(copy);
    lit = TheoryLit(t, false);
    return true;
}

// --- union-find over LA variables ------------------------------------------------------

int FMElim::uf_find(int x)
{
    int r = x;
    for (;;) {
        auto it = uf_parent.find(r);
        if (it == uf_parent.end() || it->second == r) break;
        r = it->second;
    }
    uf_parent[x] = r;
    return r;
}

void FMElim::uf_union(int x, int y)
{
    int a = uf_find(x), b = uf_find(y);
    if (a == b) return;
    // The smaller index becomes the root, so the representative does not depend on the order in
    // which constraints are joined.
    if (a < b) {
        uf_parent[b] = a;
    } else {
        uf_parent[a] = b;
    }
}

// --- the projection ----------------------------------------------------------------------

size_t FMElim::VarPriority::getsize(int x) const
{
    size_t n = 0;
    auto it = occurrences.find(x);
    if (it == occurrences.end()) return n;
    for (LinearTerm *c : it->second) n += removed.count(c) ? 0 : 1;
    return n;
}

bool FMElim::VarPriority::operator()(int a, int b) const
{
    bool ha = occurrences.count(a) != 0, hb = occurrences.count(b) != 0;
    if (ha != hb) return !ha;
    if (!ha) return a > b;
    size_t sa = getsize(a), sb = getsize(b);
    if (sa != sb) return sa > sb;
    return a > b;
}

namespace {

// A literal in SMT-LIB 2 form for the log.
std::string lit_text(TermManager *m, TheoryLit l)
{
    SmtLib2TermPrinter p(m, nullptr, "", "", false, nullptr);
    std::ostringstream out;
    if (l.negated()) out << "(not ";
    p.print_single_term(out, l.atom(), false);
    if (l.negated()) out << ")";
    return out.str();
}

// Whether the simplex is consistent after pushing c (a failed push counts
// as inconsistent; the push leaves its entry on the stack either way).
bool push_and_check(la::Solver &s, int c)
{
    if (!s.push_constraint(c)) return false;
    return s.check(false);
}

} // namespace

void FMElim::operator()(const std::vector<TheoryLit> &model, std::vector<TheoryLit> &out)
{
    try {
        project(model, out);
    } catch (...) {
        // The simplex is local to project and is gone by now, so current_solver must not keep
        // pointing at it. The occurrence lists are members and would otherwise leak constraints of
        // this cube into the next call.
        for (auto &kv : occurrences) kv.second.clear();
        occurrences.clear();
        current_solver = nullptr;
        throw;
    }
}

void FMElim::project(const std::vector<TheoryLit> &model, std::vector<TheoryLit> &out)
{
    TermManager *m = term_manager;
    bool logging = logger && logger->verbosity() >= 4;
    auto log = [&]() -> Logger & { return (*logger)("EXISTELIM") << loglevel(4); };
    out.clear();
    if (logging) log() << ";   minimizing model..." << endlog;
    std::vector<bool> removed_lit = minimize_model(model);

    la::Solver simplex(false, 0);
    simplex.deduction_level_ = 0;
    simplex.eliminate_unconstrained_ = false;
    simplex.initialize();
    la::ConstraintMapper cmapper(&mapper);
    current_solver = &simplex;
    // Registers a constraint under an index without asserting it; it takes effect only once that
    // index is pushed. Constraints without variables are left out, so their indexes must never be
    // pushed.
    auto tell = [&](int index, const LinearTerm &c) {
        if (!c.eq.empty()) cmapper.tell_constraint(&simplex, index, c, false, nullptr);
    };

    // Triage.
    std::vector<LinearTerm *> equalities, inequalities;
    std::vector<int> kept_indexes;
    for (size_t i = 0; i < model.size(); ++i) {
        TheoryLit l = model[i];
        if (logging) log() << "TL: " << lit_text(m, l) << " removed? " << (removed_lit[i] ? 1 : 0) << endlog;
        if (removed_lit[i]) continue;
        const Term_ *a = l.atom();
        if (keep_disequalities && l.negated() && m->is_equality(a->symbol)) {
            out.push_back(l);
            continue;
        }
        // Boolean variables to eliminate were already flagged above, so any constant that gets
        // here is kept and goes straight to the output, sign included.
        if (a->arity() == 0 && m->is_constant(a->symbol)) {
            out.push_back(l);
            continue;
        }
        int index = mapper.lit_to_constraint(l);
        // Index 0 means the literal has no constraint yet. Both signs are mapped, while index
        // keeps the one for l.
        if (index == 0) {
            index = mapper.map_term(a, l.negated(), nullptr, true);
            mapper.map_term(a, !l.negated(), nullptr, true);
        }
        LinearTerm *c = get_linear(index);
        bool elim = false;
        for (const Equation::VarCoeff &vc : c->eq) elim = elim || elim_vars.count(vc.var);
        if (elim) {
            (c->cmp == LinearTerm::EQ ? equalities : inequalities).push_back(c);
            continue;
        }
        // A constraint on kept variables alone is already part of the projection. It is registered
        // so that the final pass can use it, but not pushed yet, so it plays no part in the checks
        // during elimination.
        tell(index, *c);
        if (!c->eq.empty()) kept_indexes.push_back(index);
        out.push_back(l);
    }

    // Equalities become definitions, substituted into the inequalities.
    if (logging) log() << ";   substituting " << equalities.size() << " equalities..." << endlog;
    Subst subst;
    get_eq_subst(equalities, subst);
    // Repeats until substitute hands back its argument, since one definition may mention another
    // pivot. Each intermediate constraint is dropped once replaced; the cached original survives.
    for (LinearTerm *&c : inequalities) {
        for (;;) {
            LinearTerm *n = substitute(c, subst);
            if (n == c) break;
            delete_linear(c);
            c = n;
        }
    }

    // Components of the constraint graph.
    uf_init();
    kept_vars.clear();
    std::vector<LinearTerm *> result;
    for (LinearTerm *c : inequalities) {
        bool mentions = false;
        // Joining each variable to the one before it is enough to put all variables of a
        // constraint in one class.
        int prev = 0;
        for (const Equation::VarCoeff &vc : c->eq) {
            if (elim_vars.count(vc.var)) {
                occurrences[vc.var].push_back(c);
                mentions = true;
            } else {
                kept_vars.insert(vc.var);
            }
            if (prev != 0) uf_union(prev, vc.var);
            prev = vc.var;
        }
        if (!mentions) result.push_back(c);
    }
    int rep = 0;
    bool has_rep = false;
    // All kept variables are put in one class, so a single comparison below tells whether a
    // variable is connected to any of them.
    for (int k : kept_vars) {
        if (!has_rep) {
            rep = k;
            has_rep = true;
        } else {
            uf_union(rep, k);
        }
    }
    // Later unions may have given the class a smaller root, so the representative is looked up
    // again.
    if (has_rep) rep = uf_find(rep);
    hsh::HashSet<LinearTerm *> removed;
    const VarPriority after{occurrences, removed};
    std::vector<int> heap;
    for (auto &kv : occurrences) {
        // A component without kept variables says nothing about them, and the model shows it can
        // be satisfied: with x and y eliminated, x <= y can go. If there are no kept variables at
        // all, nothing is pruned here and every variable is eliminated.
        if (has_rep && uf_find(kv.first) != rep) {
            for (LinearTerm *c : kv.second) removed.insert(c);
            continue;
        }
        heap.push_back(kv.first);
    }
    trux::sortimpl::sort(heap.data(), heap.size(), [](const auto &x, const auto &y) { return x < y; });
    std::make_heap(heap.begin(), heap.end(), after);

    if (logging) log() << ";   projecting " << inequalities.size() << " inequalities..." << endlog;
    // Indexes from here on are temporary and are given back at the end. The atoms were mapped
    // before this point, so the indexes that key linear_cache are not among them.
    int first_temp = mapper.next_constr_;
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), after);
        int x = heap.back();
        heap.pop_back();
        std::vector<LinearTerm *> list = occurrences[x];
        std::vector<LinearTerm *> fresh;
        size_t accepted = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            if (removed.count(list[i])) continue;
            for (size_t j = i + 1; j < list.size(); ++j) {
                if (removed.count(list[j])) continue;
                if (termination_test) (*termination_test)();
                LinearTerm *r = elim_var(x, *list[i], *list[j]);
                if (!r) continue;
                // A combination without variables cannot be registered in the
                // simplex (its bound is set on the first coefficient). One that
                // holds is implied by anything and goes at once, as its
                // redundancy check would decide (y <= z, z <= 4, 0 < y with y
                // and z eliminated ends in 0 < 4); one that fails only comes
                // from a cube that holds in no model (y <= 0, 1 <= y with y
                // eliminated) and is reported as such.
                if (r->eq.empty()) {
                    if (r->is_true()) {
                        delete_linear(r);
                        continue;
                    }
                    throw Exception("quantifier elimination: internal error: an inconsistent model cube");
                }
                // Implied by the combinations accepted so far for x?
                LinearTerm::op op = r->cmp;
                // r is redundant if its negation contradicts what is on the simplex stack, which
                // at this point holds only the combinations accepted for x. With y <= 2 accepted,
                // y <= 5 is tested as y > 5, fails and is discarded.
                r->cmp = LinearTerm::invert_op(op);
                int a = mapper.next_constr_++;
                tell(a, *r);
                bool sat = push_and_check(simplex, a);
                // Popped whatever the outcome, because a failed push leaves an entry too.
                simplex.pop_constraint();
                if (!sat) {
                    delete_linear(r);
                    simplex.check(false);
                    continue;
                }
                r->cmp = op;
                // The constraint itself needs an index of its own, as the previous one stands for
                // the negation. Its entry stays on the stack for the remaining pairs of x.
                int b = mapper.next_constr_++;
                tell(b, *r);
                ++accepted;
                fresh.push_back(r);
                if (!push_and_check(simplex, b)) {
                    std::cout << "ERROR, UNSAT! Conflict set is: ";
                    std::vector<int> cs = simplex.conflict_;
                    trux::sortimpl::sort(cs.data(), cs.size(), [](const auto &x, const auto &y) { return x < y; });
                    for (int k : cs) std::cout << k << " ";
                    std::cout << std::endl;
                }
            }
        }
        // The combinations now stand for all constraints on x. If x is bounded on one side only,
        // there are no combinations and its constraints simply vanish, since x can be moved far
        // enough to meet them.
        for (LinearTerm *c : list) removed.insert(c);
        for (LinearTerm *r : fresh) {
            if (removed.count(r)) continue;
            // Kept variables get entries here as well; that is how finished combinations are found
            // again after the loop.
            for (const Equation::VarCoeff &vc : r->eq) occurrences[vc.var].push_back(r);
        }
        // The counts behind the order have just changed, so the heap has to be rebuilt before the
        // next pop.
        std::make_heap(heap.begin(), heap.end(), after);
        // Takes off one entry per accepted combination, leaving the stack empty for the next
        // variable.
        for (size_t k = 0; k < accepted; ++k) simplex.pop_constraint();
    }
    // Freed only now because removed is keyed by address: a constraint allocated during the loop
    // could reuse a freed address and be taken for a removed one. The entries left in the lists
    // are only compared below, not read.
    for (LinearTerm *c : removed) delete_linear(c);
    for (auto &kv : occurrences) {
        for (LinearTerm *c : kv.second) {
            // A constraint sits in the list of each of its variables; inserting it into removed
            // makes sure it is collected once.
            if (removed.insert(c).second) result.push_back(c);
        }
    }
    trux::sortimpl::sort(result.data(), result.size(), LinearTerm_lt);

    // Result constraints implied by the kept literals and the rest go.
    if (logging) log() << ";   removing redundancies on " << result.size() << " constraints..." << endlog;
    std::vector<int> pos_index(result.size()), neg_index(result.size());
    std::vector<bool> dropped(result.size(), false);
    for (size_t i = 0; i < result.size(); ++i) {
        LinearTerm *c = result[i];
        pos_index[i] = mapper.next_constr_++;
        // A constant result (x = 1, x <= 3 with x eliminated gives 0 <= 2) is
        // never registered; a false one (x = 1, x <= 0) means the cube holds in
        // no model.
        if (c->eq.empty()) {
            if (!c->is_true())
                throw Exception("quantifier elimination: internal error: an inconsistent model cube");
            dropped[i] = true;
            neg_index[i] = mapper.next_constr_++;
            continue;
        }
        tell(pos_index[i], *c);
        neg_index[i] = mapper.next_constr_++;
        LinearTerm::op op = c->cmp;
        // The operator is inverted only while the negation is registered and then put back, since
        // the output is built from the same constraint.
        c->cmp = LinearTerm::invert_op(op);
        tell(neg_index[i], *c);
        c->cmp = op;
    }
    for (int k : kept_indexes) simplex.push_constraint(k);
    if (termination_test) (*termination_test)();
    simplex.check(false);
    // Tests each constraint against the kept literals and all others not yet dropped. Dropping at
    // once matters: of two equal constraints the first is implied by the second and goes, and the
    // second, now tested without it, stays.
    for (size_t i = 0; i < result.size(); ++i) {
        if (dropped[i]) continue;
        size_t pushed = 1;
        bool ok = simplex.push_constraint(neg_index[i]);
        for (size_t k = 0; k < result.size(); ++k) {
            if (k == i || dropped[k]) continue;
            ++pushed;
            if (ok) {
                ok = simplex.push_constraint(pos_index[k]);
            } else {
                // The push goes on after a failure so that pushed still matches the number of
                // entries to pop. Otherwise the pops would take off the kept literals below.
                simplex.push_constraint(pos_index[k]);
            }
        }
        if (termination_test) (*termination_test)();
        if (ok) ok = simplex.check(false);
        for (size_t k = 0; k < pushed; ++k) simplex.pop_constraint();
        if (!ok) dropped[i] = true;
    }
    for (int k = mapper.next_constr_ - 1; k >= first_temp; --k) mapper.free_constraint(k);

    for (size_t i = 0; i < result.size(); ++i) {
        if (dropped[i]) continue;
        const Term_ *t = get_term(*result[i]);
        // Strict constraints arrive as negated terms; the negation moves into the sign, so y < 3
        // is emitted as the atom 3 <= y with negated set.
        if (t->symbol == m->not_symbol) {
            out.emplace_back(t->children[0], true);
        } else {
            out.emplace_back(t, false);
        }
    }
    for (auto &kv : subst) {
        // The definition of an eliminated variable only says which value it takes, and can be
        // dropped once substituted. Definitions of kept variables restrict the result and must be
        // emitted.
        if (elim_vars.count(kv.first)) continue;
        TheoryLit lit;
        if (!should_keep_eq_subst(subst, kv.first, kv.second, lit)) continue;
        const Term_ *t = lit.atom();
        if (!split_equalities || !m->is_equality(t->symbol) || t->arity() != 2) {
            out.push_back(lit);
            continue;
        }
        out.emplace_back(m->make_leq(t->children[0], t->children[1]), false);
        out.emplace_back(m->make_leq(t->children[1], t->children[0]), false);
    }
    if (logging) log() << ";   generated projection with " << out.size() << " constraints" << endlog;
    for (auto &kv : occurrences) kv.second.clear();
    occurrences.clear();
    // Set only when the projection runs to its end; after an exception the previous count remains.
    last_num_pivots = static_cast<int64_t>(simplex.num_pivots_);
    current_solver = nullptr;
}

} // namespace existelim
} // namespace trux
