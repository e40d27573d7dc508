// Virtual term substitution: reading the bounds of a variable, choosing the
// test point in a model, substituting it, and the projections of a general
// formula, of a conjunction of literals and of all models of a formula.
//
// An integer's bound T <= d*x over integer terms is read as T - 1 < d*x. A
// bound whose term also has real parts may take part in the comparisons, but it is never made an
// integer test term, which would not be an integer: when such a bound (or
// equality) is the one the model picks, the integer variable takes its
// value in the model instead, which keeps the projection true in the model
// and sound.
#include "smt/existelim/vtsexistelim.h"

#include "smt/api/environment.h"
#include "smt/existelim/simplifiers.h"
#include "smt/itp/atomclassifier.h"
#include "smt/preprocessing/nnfgenerator.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/exception.h"
#include "smt/utils/logger.h"
#include "base/Sort.h"

#include <algorithm>
#include <memory>

namespace trux {
namespace existelim {

using la::Equation;
using la::LinearTerm;

namespace {

// Whether x occurs in t, by a depth-first walk over the given stack. It
// marks nothing (atoms are small), so a shared subterm may be walked twice.
bool has_var(std::vector<const Term_ *> &stack, const Term_ *t, const Term_ *x)
{
    stack.clear();
    stack.push_back(t);
    while (!stack.empty()) {
        const Term_ *u = stack.back();
        stack.pop_back();
        if (u == x) return true;
        for (uint64_t i = 0; i < u->arity(); ++i) stack.push_back(u->children[i]);
    }
    return false;
}

// Distinct nodes of the term's DAG, counted by a marked walk.
struct SizeCounter {
    size_t nodes = 0;
    int visit(const Term_ *, bool entering)
    {
        if (entering) ++nodes;
        return DESCEND;
    }
};

size_t get_size(TermManager *mgr, const Term_ *t)
{
    SizeCounter counter;
    TermVisitor<SizeCounter> walk(&counter, &mgr->scratch_flags);
    walk.visit(t, true);
    return counter.nodes;
}

// a - floor(a / m) * m, in [0, m) for m > 0.
QNumber floor_mod(const QNumber &a, const QNumber &m)
{
    // Rounding down, not toward zero, keeps the result non-negative for a negative a: for a = -7
    // and m = 3 the floor of -7/3 is -3, and the result is -7 + 9 = 2.
    QNumber q = a / m;
    return a - q.floor() * m;
}

QNumber qabs(const QNumber &q) { return q.sign() < 0 ? q.neg() : q; }

QNumber sign_of(const QNumber &q) { return QNumber(static_cast<long>(q.sign())); }

// A null term counts as not an integer.
bool is_int_term(const TermManager *m, const Term_ *t) { return t && t->symbol->get_output_type() == m->int_type; }

// Whether every term of a linear constraint is an integer term.
bool integer_terms(const TermManager *m, const la::LinearTermMapper &mapper, const LinearTerm &a)
{
    for (const Equation::VarCoeff &vc : a.eq) {
        if (!is_int_term(m, mapper.term(vc.var))) return false;
    }
    return true;
}

// A bound whose term is an integer for every integer value of its terms.
bool integral_bound(const TermManager *m, const la::LinearTermMapper &mapper, const LinearTerm &b, int xv)
{
    // The constant and the coefficients must all be whole: y + 1/2 fails on its constant, and
    // (1/2)*y on its coefficient.
    if (!b.constant.is_integer()) return false;
    for (const Equation::VarCoeff &vc : b.eq) {
        // The entry of x is the other side of the comparison, not part of the bound's term.
        if (vc.var == xv) continue;
        if (!vc.coeff.is_integer() || !is_int_term(m, mapper.term(vc.var))) return false;
    }
    return true;
}


} // namespace

// --- bound collection --------------------------------------------------------------

class VtsExistElim::BoundsVisitor {
public:
    // Set as soon as x occurs in an atom, even when its coefficient is zero and no bound is filed,
    // so the caller still goes on to substitute.
    bool found = false;

    BoundsVisitor(TermManager *mgr, const Term_ *x, la::LinearTermMapper *mapper, Bounds &bounds)
        : mgr(mgr), x(x), is_int(x->symbol->get_output_type() == mgr->int_type), mapper(mapper), bounds(bounds)
    {
        // One is the neutral start for both least common multiples. For a rational x, whose bounds
        // are scaled to coefficient 1, coeff_lcm stays at 1.
        bounds.coeff_lcm = QNumber(1L);
        bounds.modulus_lcm = QNumber(1L);
    }

    int visit(const Term_ *t, bool entering)
    {
        if (!entering) return DESCEND;
        bool negated = false;
        const Term_ *a = t;
        // A negation is consumed together with its atom because it turns the comparison round: not
        // (x <= 3) is filed as 3 < x. A negation above a conjunction or disjunction is not carried
        // down, so the formula has to be in negation normal form.
        if (a->symbol == mgr->not_symbol) {
            a = a->children[0];
            negated = true;
        }
        SymbolTag::tag tag = mgr->get_tag(a->symbol);
        if (tag == SymbolTag::LEQ || tag == SymbolTag::EQ || tag == SymbolTag::INT_MOD_CONGR) {
            do_map_bounds(a, negated);
            return SKIP_CHILDREN;
        }
        return DESCEND;
    }

    void do_map_bounds(const Term_ *atom, bool negated)
    {
        if (mgr->get_tag(atom->symbol) == SymbolTag::INT_MOD_CONGR) {
            // The sign is dropped, since a congruence and its negation have the same modulus and
            // the same coefficient of x.
            do_map_bounds_mod_congr(atom);
        } else {
            do_map_bounds_linear(atom, negated);
        }
    }

    void do_map_bounds_linear(const Term_ *atom, bool negated)
    {
        if (!has_var(stack, atom, x)) return;
        found = true;
        LinearTerm a = mapper->make_linear(atom, negated);
        int xv = mapper->variable(x, false);
        QNumber c = a.eq.get_coefficient(xv);
        // x may cancel out, or occur only inside a term that the mapper treats as a variable of
        // its own; there is no bound to file then.
        if (c.is_zero()) return;
        // An integer's atom over real terms is filed as a rational one's:
        // T <= d*x gives no T - 1 < d*x there.
        bool integral = true;
        if (is_int) {
            integral = integer_terms(mgr, *mapper, a);
            // An integer's atoms keep their own coefficients, and their common multiple L becomes
            // the scale for comparing them: 2*x and 3*x give L = 6, and test terms then stand for
            // 6*x.
            bounds.coeff_lcm = lcm(bounds.coeff_lcm, c.neg());
            // The entry of x is made negative so that T can be read off the rest. For 2*x - y <=
            // 3, s is -1, the atom turns into y - 2*x >= -3, and T = y + 3 is an upper bound of
            // 2*x.
            QNumber s = sign_of(c.neg());
            if (s.sign() < 0) {
                a.eq.mult(s);
                a.constant *= s;
                a.cmp = LinearTerm::flip_op(a.cmp);
            }
        } else {
            // A rational x is scaled to the entry -1. Here 2*x - y <= 3 is multiplied by -1/2 into
            // y/2 - x >= -3/2, so T = y/2 + 3/2 is an upper bound of x itself.
            QNumber f = QNumber(-1L) / c;
            a.eq.mult(f);
            a.constant *= f;
            if (f.sign() < 0) a.cmp = LinearTerm::flip_op(a.cmp);
        }
        // The copy reads T op d*x.
        LinearTerm b = a;
        switch (a.cmp) {
        case LinearTerm::LT:
            bounds.lower_bounds.push_back(b);
            break;
        case LinearTerm::LE:
            if (is_int && integral) {
                b.cmp = LinearTerm::LT;
                // Raising the constant lowers T, because make_term negates it: 5 <= x is held with
                // constant -5, which becomes -4 and reads 4 < x.
                b.constant += QNumber(1L);
                bounds.lower_bounds.push_back(b);
            } else {
                // With no next integer to step to, a non-strict bound is filed as two cases: x
                // lies on T, or strictly beyond it.
                b.cmp = LinearTerm::EQ;
                bounds.equalities.push_back(b);
                b.cmp = LinearTerm::LT;
                bounds.lower_bounds.push_back(b);
            }
            break;
        case LinearTerm::EQ:
            bounds.equalities.push_back(b);
            break;
        case LinearTerm::NE:
            // A disequality is filed on both sides. Only the one that is true in the model can be
            // picked later, because eval_pivots leaves out bounds that do not hold there.
            b.cmp = LinearTerm::GT;
            bounds.upper_bounds.push_back(b);
            b.cmp = LinearTerm::LT;
            bounds.lower_bounds.push_back(b);
            break;
        case LinearTerm::GE:
            if (is_int && integral) {
                b.cmp = LinearTerm::GT;
                b.constant -= QNumber(1L);
                bounds.upper_bounds.push_back(b);
            } else {
                b.cmp = LinearTerm::EQ;
                bounds.equalities.push_back(b);
                b.cmp = LinearTerm::GT;
                bounds.upper_bounds.push_back(b);
            }
            break;
        case LinearTerm::GT:
            bounds.upper_bounds.push_back(b);
            break;
        default:
            break;
        }
    }

    void do_map_bounds_mod_congr(const Term_ *atom)
    {
        if (!has_var(stack, atom, x)) return;
        found = true;
        QNumber m;
        mgr->is_int_modular_congruence(atom->symbol, &m);
        int xv = mapper->variable(x, false);
        LinearTerm a = mapper->make_linear(atom->children[0], false);
        LinearTerm b = mapper->make_linear(atom->children[1], false);
        QNumber c = a.eq.get_coefficient(xv) - b.eq.get_coefficient(xv);
        // x on both sides alike: the congruence does not depend on it.
        if (c.is_zero()) return;
        bounds.coeff_lcm = lcm(bounds.coeff_lcm, c);
        // Moving x by a multiple of this number changes no congruence: the moduli 4 and 6 give 12.
        bounds.modulus_lcm = lcm(bounds.modulus_lcm, m);
    }

    TermManager *mgr;
    const Term_ *x;
    bool is_int;
    la::LinearTermMapper *mapper;
    Bounds &bounds;
    std::vector<const Term_ *> stack;
};

// --- substitution -------------------------------------------------------------------

class VtsExistElim::SubstVisitor {
public:
    SubstVisitor(TermManager *mgr, la::LinearTermMapper *mapper, const Term_ *x, const Value &value,
                 const QNumber &lcm)
        : mgr(mgr), mapper(mapper), x(x), value(value), coeff_lcm(lcm)
    {
    }

    int visit(const Term_ *t, bool entering)
    {
        SymbolTag::tag tag = mgr->get_tag(t->symbol);
        bool atom = tag == SymbolTag::LEQ || tag == SymbolTag::EQ || tag == SymbolTag::INT_MOD_CONGR;
        if (entering) {
            if (!atom) return DESCEND;
            // Only atoms that mention x get an entry. One without x stays out of the cache, and
            // get then treats it as unchanged.
            if (has_var(stack, t, x)) cache[t] = apply_subst(t);
            return SKIP_CHILDREN;
        }
        if (atom) return DESCEND;
        // On leaving, the children are finished, so get finds their replacements in the cache and
        // rebuilds this term from them.
        const Term_ *r = get(t);
        if (r != t) cache[t] = r;
        return DESCEND;
    }

    const Term_ *get(const Term_ *t)
    {
        auto it = cache.find(t);
        if (it != cache.end()) return it->second;
        if (t->arity() == 0) return t;
        bool changed = false;
        std::vector<const Term_ *> args(t->children, t->children + t->arity());
        for (const Term_ *&a : args) {
            auto c = cache.find(a);
            if (c != cache.end()) {
                a = c->second;
                changed = true;
            }
        }
        if (!changed) return t;
        // The term is rebuilt with type checking off. The manager is shared with the environment,
        // so the previous setting is put back on the normal path and on an exception alike.
        bool saved = mgr->typecheck_enabled;
        mgr->typecheck_enabled = false;
        try {
            const Term_ *r = mgr->make_term(t->symbol, args);
            mgr->typecheck_enabled = saved;
            return r;
        } catch (...) {
            mgr->typecheck_enabled = saved;
            throw;
        }
    }

    const Term_ *apply_subst(const Term_ *atom)
    {
        if (mgr->get_tag(atom->symbol) == SymbolTag::INT_MOD_CONGR) return apply_subst_mod_congr(atom);
        return apply_subst_linear(atom);
    }

    const Term_ *apply_subst_linear(const Term_ *atom)
    {
        // The atom is read without its negation, which stays in the surrounding term, so the
        // replacement must be equivalent to the atom itself.
        LinearTerm a = mapper->make_linear(atom, false);
        int xv = mapper->variable(x, false);
        QNumber c = a.eq.get_coefficient(xv);
        if (c.is_zero()) return atom;
        // R = k - (the other entries), scaled by |L/c| for an integer x.
        const Term_ *r = mgr->make_number(a.constant);
        for (const Equation::VarCoeff &vc : a.eq) {
            if (vc.var == xv) continue;
            r = mgr->make_plus(r, mgr->make_times(mgr->make_number(vc.coeff.neg()), mapper->term(vc.var)));
        }
        if (!(coeff_lcm == QNumber(1L))) {
            // For an integer x the test term stands for L*x, so the atom is multiplied until x has
            // a coefficient of size L: 2*x <= y with L = 6 gives f = 3 and 6*x <= 3*y. Since f is
            // positive, the comparison keeps its direction.
            QNumber f = qabs(coeff_lcm / c);
            if (!f.is_integer())
                throw Exception("quantifier elimination: coefficient " + c.to_str() + " of " + x->to_shallow_str() +
                                " does not divide " + coeff_lcm.to_str());
            r = mgr->make_times(mgr->make_number(f), r);
        }
        LinearTerm::op op = a.cmp;
        bool pos = c.sign() > 0;
        const Term_ *l = nullptr;
        switch (value.kind) {
        case Value::TERM:
            // An integer's test term already includes the factor L, so only the sign of c is left
            // to apply. A rational's test term stands for x and takes the whole coefficient.
            l = x->symbol->get_output_type() == mgr->int_type ? mgr->make_times(mgr->make_number(sign_of(c)), value.term)
                       : mgr->make_times(mgr->make_number(c), value.term);
            break;
        case Value::PLUS_INF:
        case Value::PLUS_INF_MOD:
        case Value::MINUS_INF:
        case Value::MINUS_INF_MOD: {
            bool plus = value.kind == Value::PLUS_INF || value.kind == Value::PLUS_INF_MOD;
            // At infinity the sign of c decides the atom and R plays no part: 2*x <= R is false at
            // plus infinity, and -2*x <= R is true there. The residue that the integer kinds carry
            // matters only to congruences.
            switch (op) {
            case LinearTerm::EQ: return mgr->false_term;
            case LinearTerm::NE: return mgr->true_term;
            case LinearTerm::LT:
            case LinearTerm::LE: return (plus ? !pos : pos) ? mgr->true_term : mgr->false_term;
            default: return (plus ? pos : !pos) ? mgr->true_term : mgr->false_term;
            }
        }
        case Value::TERM_PLUS_EPS:
        case Value::TERM_MINUS_EPS: {
            // A point infinitesimally off t satisfies no equality over x, so an equality is false
            // and a disequality true, whatever R is.
            if (op == LinearTerm::EQ) return mgr->false_term;
            if (op == LinearTerm::NE) return mgr->true_term;
            l = mgr->make_times(mgr->make_number(c), value.term);
            bool plus = value.kind == Value::TERM_PLUS_EPS;
            // c*(t + e) <= R: c*t < R when c*e > 0, c*t <= R otherwise.
            bool up = plus ? pos : !pos;
            if (op == LinearTerm::LT || op == LinearTerm::LE) {
                // At t + e, x <= 5 becomes t < 5, while -x <= 5 becomes -t <= 5. Whether the atom
                // was strict makes no difference, because the infinitesimal settles the case of
                // equal sides.
                op = up ? LinearTerm::LT : LinearTerm::LE;
            } else {
                // For >= and > the roles swap: at c*t = R the atom holds exactly when c*e is
                // positive.
                op = up ? LinearTerm::GE : LinearTerm::GT;
            }
            break;
        }
        default:
            return atom;
        }
        // Strict comparisons are written as negations of <=, so the result may start with a
        // negation; mb_elim_conj strips it again.
        switch (op) {
        case LinearTerm::LT: return mgr->make_not(mgr->make_leq(r, l));
        case LinearTerm::LE: return mgr->make_leq(l, r);
        case LinearTerm::EQ: return mgr->make_equal(l, r);
        case LinearTerm::NE: return mgr->make_not(mgr->make_equal(l, r));
        case LinearTerm::GE: return mgr->make_leq(r, l);
        default: return mgr->make_not(mgr->make_leq(l, r));
        }
    }

    const Term_ *apply_subst_mod_congr(const Term_ *atom)
    {
        QNumber m;
        mgr->is_int_modular_congruence(atom->symbol, &m);
        LinearTerm d = mapper->make_linear(atom->children[0], false);
        LinearTerm b = mapper->make_linear(atom->children[1], false);
        // The right side is subtracted from the left, which leaves x a single coefficient. This is
        // the coefficient that do_map_bounds_mod_congr put into L, so L/c is whole.
        for (const Equation::VarCoeff &vc : b.eq) d.eq.add_var(vc.coeff.neg(), vc.var);
        d.constant -= b.constant;
        int xv = mapper->variable(x, false);
        QNumber c = d.eq.get_coefficient(xv);
        if (c.is_zero()) return atom;
        QNumber f = qabs(coeff_lcm / c);
        if (!f.is_integer())
            throw Exception("quantifier elimination: coefficient " + c.to_str() + " of " + x->to_shallow_str() +
                            " does not divide " + coeff_lcm.to_str());
        // The modulus grows by the same factor as the congruence: 2*x == 1 (mod 3) with L = 6 has
        // f = 3 and becomes 6*x == 3 (mod 9).
        d.eq.mult(f);
        d.constant *= f;
        // An infinitesimal or a plain infinity has no residue to put into a congruence.
        // eval_pivots gives those kinds to rational variables only.
        if (value.kind != Value::TERM && value.kind != Value::PLUS_INF_MOD && value.kind != Value::MINUS_INF_MOD)
            return nullptr;
        // sign(c)*t + (the other entries) == constant (mod m*f).
        const Term_ *l = mgr->make_times(mgr->make_number(sign_of(c)), value.term);
        for (const Equation::VarCoeff &vc : d.eq) {
            if (vc.var != xv) l = mgr->make_plus(l, mgr->make_times(mgr->make_number(vc.coeff), mapper->term(vc.var)));
        }
        return mgr->make_int_modular_congruence(m * f, l, mgr->make_number(d.constant));
    }

    TermManager *mgr;
    la::LinearTermMapper *mapper;
    const Term_ *x;
    // Held by reference, so the value passed in must outlive the visitor.
    const Value &value;
    std::vector<const Term_ *> stack;
    hsh::HashMap<const Term_ *, const Term_ *> cache;
    QNumber coeff_lcm;
};

// --- the eliminator -------------------------------------------------------------------

VtsExistElim::VtsExistElim(Environment *env, Logger *logger, const Term_ *formula,
                           const std::vector<const Term_ *> &vars, BoolSimplifier *simplifier)
    : env_(env), mgr_(env->get_term_manager()), logger_(logger), simplifier_(simplifier), formula_(formula),
      mapper_(new la::LinearTermMapper(env->get_term_manager()))
{
    for (const Term_ *v : vars) vars_.insert(v);
}

VtsExistElim::~VtsExistElim() { delete mapper_; }

bool VtsExistElim::is_int(const Term_ *x) const { return x->symbol->get_output_type() == mgr_->int_type; }

bool VtsExistElim::is_bool(const Term_ *x) const { return x->symbol->get_output_type() == mgr_->bool_type; }

const Term_ *VtsExistElim::to_nnf(const Term_ *formula)
{
    NNFGenerator nnf(mgr_);
    return nnf(formula);
}

const Term_ *VtsExistElim::make_term(const LinearTerm &lt, int var)
{
    // A filed bound reads (the other entries) - d*x op k, so T is the other entries minus k; hence
    // the negated constant and the skipped entry of x.
    const Term_ *r = mgr_->make_number(lt.constant.neg());
    for (const Equation::VarCoeff &vc : lt.eq) {
        if (vc.var == var) continue;
        r = mgr_->make_plus(r, mgr_->make_times(mgr_->make_number(vc.coeff), mapper_->term(vc.var)));
    }
    return r;
}

bool VtsExistElim::model_number(const Term_ *t, Model &model, QNumber &q)
{
    // Succeeds only when the term reduces to a numeral under the model.
    return mgr_->is_number(mgr_->substitute(t, model, mgr_->scratch_flags, false)->symbol, &q);
}

bool VtsExistElim::holds(const Term_ *t, Model &model)
{
    // A formula that does not reduce to true counts as not holding, and that includes one whose
    // truth the model leaves open.
    return mgr_->substitute(t, model, mgr_->scratch_flags, false) == mgr_->true_term;
}

bool VtsExistElim::collect_bounds(const Term_ *x, const Term_ *formula, Bounds &bounds)
{
    BoundsVisitor cb(mgr_, x, mapper_, bounds);
    TermVisitor<BoundsVisitor> walk(&cb, &mgr_->scratch_flags);
    walk.visit(formula, true);
    return cb.found;
}

// Tries in turn an equality that holds in the model, the tightest bound on the requested side, and
// infinity when no bound on that side holds. For an integer x the returned term stands for L*x and
// the kind is TERM or an infinity with a residue; for a rational x a term stands for x itself.
// Both coeff_lcm and modulus_lcm must be final, so the bounds of all atoms have to be collected
// first.
VtsExistElim::Value VtsExistElim::eval_pivots(bool lower, const Term_ *x, const Term_ *v, Bounds &bounds,
                                              Model &model)
{
    const QNumber &L = bounds.coeff_lcm;
    const QNumber &P = bounds.modulus_lcm;
    bool integer = is_int(x);
    int xv = mapper_->variable(x, false);
    QNumber xval;
    if (!mgr_->is_number(v->symbol, &xval))
        throw Exception("quantifier elimination: the model value of " + x->to_shallow_str() + " is not a number");
    auto d_of = [&](const LinearTerm &b) { return qabs(b.eq.get_coefficient(xv)); };
    // abs(L/d)*T of a bound (T itself for a rational variable).
    auto scaled_term = [&](const LinearTerm &b, const Term_ *t) {
        return integer ? mgr_->make_times(mgr_->make_number(qabs(L / d_of(b))), t) : t;
    };
    Value r;
    // An equality that holds gives the test point exactly; values are
    // equal in the model when they substitute to the same term.
    bool mixed_equality = false;
    for (const LinearTerm &e : bounds.equalities) {
        const Term_ *t = make_term(e, xv);
        // The test compares T with d*v, so T is not divided by d.
        const Term_ *dv = mgr_->make_times(v, mgr_->make_number(d_of(e)));
        std::vector<bool> &marks = mgr_->scratch_flags;
        if (mgr_->substitute(dv, model, marks, false) != mgr_->substitute(t, model, marks, false)) continue;
        // This equality holds but cannot serve as a test term. The search goes on, because a later
        // equality may hold with an integer term.
        if (integer && !integral_bound(mgr_, *mapper_, e, xv)) {
            mixed_equality = true;
            continue;
        }
        r.kind = Value::TERM;
        r.term = scaled_term(e, t);
        return r;
    }
    // The integer's value is fixed by a term that is not an integer: the
    // test term is the value of L*x in the model. Complete elimination
    // refuses instead: one projection per integer value need not end.
    auto model_point = [&]() {
        if (complete_)
            throw Exception("quantifier elimination: cannot eliminate the integer variable " + x->to_shallow_str() +
                            ": its value in the model is fixed by a term that is not an integer");
        r.kind = Value::TERM;
        r.term = mgr_->make_number(L * xval);
        return r;
    };
    if (mixed_equality) return model_point();
    // The greatest lower (least upper) bound among those that hold, the
    // first of equal ones.
    const std::vector<LinearTerm> &cands = lower ? bounds.lower_bounds : bounds.upper_bounds;
    std::vector<const Term_ *> terms;
    std::vector<bool> ok;
    for (const LinearTerm &b : cands) {
        const Term_ *t = make_term(b, xv);
        const Term_ *dv = mgr_->make_times(v, mgr_->make_number(d_of(b)));
        // A bound that fails in the model keeps its slot with ok set to false, so that ok, terms
        // and cands share their indices.
        ok.push_back(holds(mgr_->make_not(lower ? mgr_->make_leq(dv, t) : mgr_->make_leq(t, dv)), model));
        // Bounds with different coefficients become comparable once scaled to L: y < 2*x and z <
        // 3*x turn into 3*y < 6*x and 2*z < 6*x.
        terms.push_back(scaled_term(b, t));
    }
    size_t best = cands.size();
    // The search stops at the first bound that no other valid one exceeds; best stays at
    // cands.size() when no bound qualifies.
    for (size_t i = 0; i < cands.size() && best == cands.size(); ++i) {
        if (!ok[i]) continue;
        bool greatest = true;
        for (size_t j = 0; j < cands.size() && greatest; ++j) {
            if (j == i || !ok[j]) continue;
            greatest = holds(lower ? mgr_->make_leq(terms[j], terms[i]) : mgr_->make_leq(terms[i], terms[j]), model);
        }
        if (greatest) best = i;
    }
    if (best < cands.size()) {
        const LinearTerm &b = cands[best];
        const Term_ *t = make_term(b, xv);
        if (!integer) {
            // A rational x is placed infinitesimally beyond the bound, since the strict bound
            // itself is not a solution and no other valid bound on this side is tighter.
            r.kind = lower ? Value::TERM_PLUS_EPS : Value::TERM_MINUS_EPS;
            r.term = t;
            return r;
        }
        if (!integral_bound(mgr_, *mapper_, b, xv)) return model_point();
        // s < L*x (or L*x < s): the test term lies just beyond s and has the
        // residue of L*v modulo the period L*P of the congruences and of
        // the divisibility by L, so it keeps every literal true at v.
        const Term_ *s = terms[best];
        // A bound whose value the model does not give (it cancels an
        // application the model has no value for) fixes no residue.
        QNumber sv;
        if (!model_number(s, model, sv)) return model_point();
        QNumber yv = L * xval, period = L * P;
        r.kind = Value::TERM;
        if (lower) {
            // With L = 1, P = 3, a lower bound of value 4 and x = 10 in the model, res is (10 - 5)
            // mod 3 = 2 and the test term has the value 4 + 1 + 2 = 7. That is congruent to 10
            // modulo 3 and lies between the bound and 10.
            QNumber res = floor_mod(yv - (sv + QNumber(1L)), period);
            r.term = mgr_->make_plus(s, mgr_->make_plus(mgr_->make_number(1), mgr_->make_number(res)));
        } else {
            // The mirror image: an upper bound of value 12 with x = 4 and period 3 gives res = (11
            // - 4) mod 3 = 1, and the test term has the value 12 - 1 - 1 = 10, congruent to 4.
            QNumber res = floor_mod((sv - QNumber(1L)) - yv, period);
            r.term = mgr_->make_plus(mgr_->make_plus(s, mgr_->make_number(-1)), mgr_->make_number(res.neg()));
        }
        return r;
    }
    if (integer) {
        // No bound on this side holds, so x can move away without limit in steps of the period;
        // what must be kept is its residue.
        r.kind = lower ? Value::MINUS_INF_MOD : Value::PLUS_INF_MOD;
        if (L == QNumber(1L)) {
            // The remainder of v by P (its sign is v's): a residue and that
            // residue plus P make every congruence alike.
            QNumber q, res;
            xval.divmod(P, q, res);
            r.term = mgr_->make_number(res);
        } else {
            // The residue is that of L*x modulo L*P, so divisibility by L is kept as well: x = 5
            // with L = 2 and P = 3 gives 10 mod 6 = 4.
            r.term = mgr_->make_number(floor_mod(L * xval, L * P));
        }
    } else {
        r.kind = lower ? Value::MINUS_INF : Value::PLUS_INF;
        r.term = nullptr;
    }
    return r;
}

const Term_ *VtsExistElim::apply_subst(const Term_ *formula, const Term_ *x, const Value &value, const QNumber &lcm)
{
    SubstVisitor cb(mgr_, mapper_, x, value, lcm);
    TermVisitor<SubstVisitor> walk(&cb, &mgr_->scratch_flags);
    walk.visit(formula, true);
    // When no atom mentions x the cache has no entries, and get hands back the formula unchanged.
    return cb.get(formula);
}

const Term_ *VtsExistElim::eval_bool(const Term_ *formula, const Term_ *x, const Term_ *v)
{
    hsh::HashMap<const Term_ *, const Term_ *> m;
    m[x] = v;
    return mgr_->substitute(formula, m, mgr_->scratch_flags, false);
}

// The test term stands for L*x, so it has to be a multiple of L. Without this condition the
// projection could hold where no integer x exists: from 2*x = y the test term is y, and y == 0
// (mod 2) has to be added.
const Term_ *VtsExistElim::make_congr(const QNumber &lcm, const Value &value)
{
    if (value.kind != Value::TERM && value.kind != Value::PLUS_INF_MOD && value.kind != Value::MINUS_INF_MOD)
        return nullptr;
    return mgr_->make_int_modular_congruence(lcm, value.term, mgr_->make_number(0));
}

// --- projections ------------------------------------------------------------------------

namespace {

// The variables that occur in the formula first, each group by decreasing
// term id. The key of a variable (1 when it occurs) is found by a walk of
// the formula's DAG, once per variable.
struct Eval_lt {
    struct Finder {
        const Term_ *x;
        bool found = false;
        int visit(const Term_ *t, bool entering)
        {
            if (entering && t == x) {
                found = true;
                return STOP;
            }
            return DESCEND;
        }
    };

    TermManager *mgr;
    const Term_ *formula;
    hsh::HashMap<const Term_ *, int> cache;

    Eval_lt(TermManager *m, const Term_ *f) : mgr(m), formula(f) {}
    int getn(const Term_ *x)
    {
        auto it = cache.find(x);
        if (it != cache.end()) return it->second;
        Finder finder{x};
        TermVisitor<Finder> walk(&finder);
        walk.visit(formula, true);
        int n = finder.found ? 1 : 0;
        cache[x] = n;
        return n;
    }
    bool operator()(const Term_ *a, const Term_ *b)
    {
        int na = getn(a), nb = getn(b);
        if (na != nb) return na > nb;
        // Ids break the ties, so the order does not depend on how the hash set of variables was
        // iterated.
        return a->id > b->id;
    }
};

} // namespace

// Eliminates one variable after another, each from the result of the one before, which is why
// bounds are collected anew in each round. It expects the formula in negation normal form and a
// number or truth value in the model for each variable, and it sorts the caller's vector in place.
const Term_ *VtsExistElim::mb_elim(std::vector<const Term_ *> &vars, const Term_ *formula, Model &model)
{
    Eval_lt order(mgr_, formula);
    trux::sortimpl::sort(vars.data(), vars.size(), [&](const Term_ *a, const Term_ *b) { return order(a, b); });
    const Term_ *result = formula;
    for (const Term_ *x : vars) {
        const Term_ *v = model[x];
        if (is_bool(x)) {
            result = eval_bool(result, x, v);
            continue;
        }
        Bounds bounds;
        // x no longer occurs in an atom of the kinds that carry bounds, so there is nothing to
        // substitute and no divisibility condition to add.
        if (!collect_bounds(x, result, bounds)) continue;
        Value k1 = eval_pivots(true, x, v, bounds, model);
        const Term_ *r1 = apply_subst(result, x, k1, bounds.coeff_lcm);
        Value chosen = k1;
        // A test term from the lower side is taken at once. Otherwise the upper side is tried too,
        // and the smaller of the two results wins, the lower one on a tie.
        if (k1.kind == Value::TERM) {
            result = r1;
        } else {
            Value k2 = eval_pivots(false, x, v, bounds, model);
            const Term_ *r2 = apply_subst(result, x, k2, bounds.coeff_lcm);
            if (get_size(mgr_, r2) < get_size(mgr_, r1)) {
                result = r2;
                chosen = k2;
            } else {
                result = r1;
            }
        }
        // The condition must use the value that was chosen, not the first one tried. For an
        // integer x eval_pivots returns only kinds for which make_congr yields a term.
        if (is_int(x)) result = mgr_->make_and(result, make_congr(bounds.coeff_lcm, chosen));
    }
    return result;
}

// The same projection on a list of literals, which it rewrites in place. Only literals that
// mention x are touched, and only the lower side is tried, so no second result is built for a size
// comparison. The model has to satisfy the literals.
const Term_ *VtsExistElim::mb_elim_conj(std::vector<const Term_ *> &vars, std::vector<TheoryLit> &lits, Model &model)
{
    trux::sortimpl::sort(vars.data(), vars.size(), trux::term_lt);
    std::vector<const Term_ *> stack;
    for (const Term_ *x : vars) {
        const Term_ *v = model[x];
        if (is_bool(x)) {
            size_t j = 0;
            for (size_t i = 0; i < lits.size(); ++i) {
                // A literal whose atom is x itself is true in the model, so dropping it is the
                // same as replacing x by its value.
                if (lits[i].atom() != x) lits[j++] = lits[i];
            }
            lits.resize(j);
            continue;
        }
        Bounds bounds;
        BoundsVisitor cb(mgr_, x, mapper_, bounds);
        std::vector<size_t> positions;
        for (size_t i = 0; i < lits.size(); ++i) {
            if (!has_var(stack, lits[i].atom(), x)) continue;
            // Substitution has to wait for a second pass over these positions, because L and the
            // test point depend on all literals of x.
            positions.push_back(i);
            cb.do_map_bounds(lits[i].atom(), lits[i].negated());
        }
        Value value = eval_pivots(true, x, v, bounds, model);
        SubstVisitor sv(mgr_, mapper_, x, value, bounds.coeff_lcm);
        for (size_t i : positions) {
            const Term_ *a = sv.apply_subst(lits[i].atom());
            bool neg = lits[i].negated();
            // The substituted atom may come back negated, for instance t < 5 as not (5 <= t). The
            // negations are folded into the literal's sign so that it again holds a plain atom.
            while (a->symbol == mgr_->not_symbol) {
                a = a->children[0];
                neg = !neg;
            }
            lits[i] = TheoryLit(a, neg);
        }
        if (is_int(x)) {
            const Term_ *c = make_congr(bounds.coeff_lcm, value);
            // The condition joins the list, so a later variable that occurs in it is eliminated
            // from it too.
            if (c != mgr_->true_term) lits.emplace_back(c, false);
        }
    }
    const Term_ *result = mgr_->true_term;
    for (const TheoryLit &l : lits) {
        result = mgr_->make_and(result, l.negated() ? mgr_->make_not(l.atom()) : l.atom());
    }
    return result;
}

namespace {

// A projection that still mentions a variable of the set (it occurs in a
// term that is not linear) is no elimination: projecting x from
// (< (g x) y), g uninterpreted, returns (< (g x) y) itself.
void check_eliminated(const Term_ *p, const hsh::HashSet<const Term_ *> &vars)
{
    std::vector<const Term_ *> stack{p};
    hsh::HashSet<const Term_ *> seen;
    while (!stack.empty()) {
        const Term_ *u = stack.back();
        stack.pop_back();
        if (!seen.insert(u).second) continue;
        if (vars.count(u))
            throw Exception("quantifier elimination: cannot eliminate " + u->to_shallow_str() +
                            ": it occurs in a term that is not linear arithmetic");
        for (uint64_t i = 0; i < u->arity(); ++i) stack.push_back(u->children[i]);
    }
}

} // namespace

// Projects the formula around one given model. A conjunction of literals is flattened and goes
// through mb_elim_conj; a formula with other Boolean structure goes through mb_elim.
const Term_ *VtsExistElim::operator()(const Model &model)
{
    std::vector<const Term_ *> vars;
    for (const Term_ *v : vars_) vars.push_back(v);
    for (const Term_ *x : vars) {
        // Tested up front because the projections look values up with model[x], which would add an
        // entry for an absent variable instead of failing.
        if (model.find(x) == model.end()) throw Exception("variable " + x->to_shallow_str() + " not in model");
    }
    Model copy = model;
    const Term_ *nnf = to_nnf(formula_);
    std::vector<const Term_ *> conjuncts, stack{nnf};
    hsh::HashSet<const Term_ *> seen;
    while (!stack.empty()) {
        const Term_ *t = stack.back();
        stack.pop_back();
        if (!seen.insert(t).second) continue;
        if (t->symbol == mgr_->and_symbol) {
            for (uint64_t i = 0; i < t->arity(); ++i) stack.push_back(t->children[i]);
        } else {
            conjuncts.push_back(t);
        }
    }
    std::vector<TheoryLit> lits;
    const Term_ *p = nullptr;
    for (const Term_ *c : conjuncts) {
        bool neg = false;
        while (c->symbol == mgr_->not_symbol) {
            c = c->children[0];
            neg = !neg;
        }
        const Symbol *s = c->symbol;
        // A single conjunct with Boolean structure, or a Boolean constant term, sends the whole
        // normal form to mb_elim; the literals gathered so far are then unused.
        if (s->get_output_type() != mgr_->bool_type || s == mgr_->and_symbol || s == mgr_->or_symbol ||
            s == mgr_->not_symbol || s == mgr_->iff_symbol || s == mgr_->true_symbol || s == mgr_->false_symbol) {
            p = mb_elim(vars, nnf, copy);
            break;
        }
        lits.emplace_back(c, neg);
    }
    if (!p) p = mb_elim_conj(vars, lits, copy);
    check_eliminated(p, vars_);
    return p;
}

// Builds the result as a disjunction of projections. Each round takes a model of the formula that
// no earlier projection covers, projects around it, adds the projection to the result and blocks
// it. When no model is left the disjunction covers the formula; an unsatisfiable formula gives
// false in the first round.
const Term_ *VtsExistElim::operator()()
{
    Configuration c;
    env_->get_config().copy_to(&c);
    c.model_generation = true;
    Environment priv(&c, mgr_, true);
    // The flag makes eval_pivots refuse a test point that is just the model's value. Clearing it
    // in the destructor also covers the exceptions thrown below, so that a later projection around
    // a single model is not refused.
    struct Complete {
        bool &flag;
        explicit Complete(bool &f) : flag(f) { flag = true; }
        ~Complete() { flag = false; }
    } complete(complete_);
    const Term_ *result = mgr_->false_term;
    const Term_ *nnf = to_nnf(formula_);
    std::vector<const Term_ *> vars;
    for (const Term_ *v : vars_) vars.push_back(v);
    priv.assert_formula(formula_);
    for (;;) {
        int r = priv.check();
        if (r == 0) break;
        Model model;
        std::vector<std::pair<const Term_ *, const Term_ *>> pairs;
        priv.get_model(pairs);
        for (const auto &kv : pairs) model[kv.first] = kv.second;
        for (const Term_ *x : vars) {
            // Variables absent from the listed model are asked for one by one, since mb_elim needs
            // a value for each.
            if (model.find(x) == model.end()) model[x] = priv.get_model_value(x);
        }
        // Copied before mb_elim, which receives the model by non-const reference, so that the test
        // below uses the values as the solver gave them.
        Model at = model;
        const Term_ *p = mb_elim(vars, nnf, model);
        check_eliminated(p, vars_);
        // The next check must exclude this model, or the loop would not end.
        if (mgr_->substitute(p, at, mgr_->scratch_flags, false) == mgr_->false_term)
            throw Exception("quantifier elimination: internal error: a projection does not exclude its model");
        result = mgr_->make_or(result, p);
        priv.assert_formula(mgr_->make_not(p));
    }
    return result;
}

} // namespace existelim
} // namespace trux
