// Linear constraints over exact rationals with their own projection: exact
// Fourier-Motzkin elimination and model-based projection of a conjunction,
// each first removing a variable that an equality defines by substitution.
#include "smt/existelim/fmelim.h"

#include "smt/terms/termmanager.h"

namespace trux {
namespace existelim {

// Ordering by id instead of address makes the maps, and the terms built by walking them,
// independent of where terms were allocated.
bool TermIdLess::operator()(const Term_ *a, const Term_ *b) const { return a->id < b->id; }

// Adds factor * o and leaves op alone, so the caller must choose a fitting factor and set op.
// Coefficients that reach zero are erased: other code relies on an empty map meaning a constant
// constraint and on an entry meaning that the variable occurs. o must be a different object, as
// the erase would hit the map being walked.
void LinCons::add(const LinCons &o, const QNumber &factor)
{
    for (const auto &vc : o.coeffs) {
        QNumber &c = coeffs[vc.first];
        c += vc.second * factor;
        if (c == QNumber(0L))
            coeffs.erase(vc.first);
    }
    k += o.k * factor;
}

QNumber LinCons::value(const ValueMap &values) const
{
    QNumber v = k;
    // A variable without a value makes at() throw instead of being read as zero.
    for (const auto &vc : coeffs)
        v += vc.second * values.at(vc.first);
    return v;
}

bool LinCons::holds(const ValueMap &values) const
{
    QNumber v = value(values);
    QNumber z(0L);
    switch (op) {
    case LE:
        return v <= z;
    case LT:
        return v < z;
    case EQ:
        return v == z;
    default:
        return !(v == z);
    }
}

// Walks the term with an explicit stack of subterms and the factor each is multiplied by. For 2 *
// (x + 3), the sum is pushed with factor 2, then x and 3 with 2 each, which gives 2x + 6.
LinCons linear_form(TermManager *mgr, const Term_ *t)
{
    LinCons r;
    std::vector<std::pair<const Term_ *, QNumber>> stack{{t, QNumber(1L)}};
    while (!stack.empty()) {
        auto [u, f] = stack.back();
        stack.pop_back();
        QNumber q;
        if (mgr->is_number(u->symbol, &q)) {
            r.k += f * q;
            continue;
        }
        if (u->symbol == mgr->plus_rat_symbol || u->symbol == mgr->plus_int_symbol) {
            stack.emplace_back(u->children[0], f);
            stack.emplace_back(u->children[1], f);
            continue;
        }
        if (u->symbol == mgr->times_rat_symbol || u->symbol == mgr->times_int_symbol) {
            if (mgr->is_number(u->children[0]->symbol, &q)) {
                stack.emplace_back(u->children[1], f * q);
                continue;
            }
            if (mgr->is_number(u->children[1]->symbol, &q)) {
                stack.emplace_back(u->children[0], f * q);
                continue;
            }
        }
        QNumber &c = r.coeffs[u];
        // The same variable may be reached more than once, so factors are summed; x + (-1) * x
        // leaves no entry.
        c += f;
        if (c == QNumber(0L))
            r.coeffs.erase(u);
    }
    return r;
}

// Moves everything to the left-hand side. For any other atom, including an equality of Booleans,
// it returns false before out is touched.
bool literal_constraint(TermManager *mgr, const Term_ *atom, bool negated, LinCons &out)
{
    SymbolTag::tag tag = mgr->get_tag(atom->symbol);
    if ((tag != SymbolTag::LEQ && tag != SymbolTag::EQ) || atom->arity() != 2)
        return false;
    const Type *ty = atom->children[0]->symbol->get_output_type();
    if (ty != mgr->real_type && ty != mgr->int_type)
        return false;
    // a - b op 0
    out = linear_form(mgr, atom->children[0]);
    out.add(linear_form(mgr, atom->children[1]), QNumber(-1L));
    if (tag == SymbolTag::EQ) {
        out.op = negated ? LinCons::NE : LinCons::EQ;
    } else if (!negated) {
        out.op = LinCons::LE;
    } else {
        // a - b > 0, that is b - a < 0
        LinCons n;
        // Negating x <= 3 starts from x - 3, flips the signs to -x + 3 and makes it strict: -x + 3
        // < 0, that is x > 3.
        n.add(out, QNumber(-1L));
        out = n;
        out.op = LinCons::LT;
    }
    return true;
}

const Term_ *constraint_term(TermManager *mgr, const LinCons &c)
{
    const Term_ *sum = nullptr;
    for (const auto &vc : c.coeffs) {
        const Term_ *m = vc.second == QNumber(1L) ? vc.first : mgr->make_times(mgr->make_number(vc.second), vc.first);
        sum = sum ? mgr->make_plus(sum, m) : m;
    }
    if (!sum)
        sum = mgr->make_number(0);
    // The constant changes sign as it crosses over: x - 3 <= 0 is written x <= 3. Without
    // variables the left side is the numeral 0.
    const Term_ *rhs = mgr->make_number(-c.k);
    switch (c.op) {
    case LinCons::LE:
        return mgr->make_leq(sum, rhs);
    case LinCons::LT:
        return mgr->make_not(mgr->make_leq(rhs, sum));
    case LinCons::EQ:
        return mgr->make_equal(sum, rhs);
    default:
        return mgr->make_not(mgr->make_equal(sum, rhs));
    }
}

namespace {

const QNumber &coeff_of(const LinCons &c, const Term_ *x)
{
    // Static, so that the reference returned for an absent variable stays valid after the call.
    static const QNumber zero(0L);
    auto it = c.coeffs.find(x);
    return it == c.coeffs.end() ? zero : it->second;
}

// Combines a lower bound (negative coefficient of x) and an upper bound
// (positive coefficient) into a constraint without x.
LinCons resolve(const LinCons &lo, const LinCons &up, const Term_ *x)
{
    // Both factors are positive, so neither inequality turns round. From -x + 1 <= 0 and 2x + y -
    // 4 <= 0, a is 2 and b is 1, and the sum is y - 2 <= 0.
    QNumber a = coeff_of(up, x), b = -coeff_of(lo, x); // both > 0
    LinCons r;
    r.add(up, b);
    r.add(lo, a);
    r.coeffs.erase(x);
    r.op = (lo.op == LinCons::LT || up.op == LinCons::LT) ? LinCons::LT : LinCons::LE;
    return r;
}

// Bound value of x given by constraint c under the model: x op -rest/a.
QNumber bound_value(const LinCons &c, const Term_ *x, const ValueMap &m)
{
    QNumber a = coeff_of(c, x);
    QNumber rest = c.k;
    for (const auto &vc : c.coeffs)
        if (vc.first != x)
            rest += vc.second * m.at(vc.first);
    // Dividing by the signed coefficient serves lower and upper bounds alike: 2x + y - 6 <= 0 with
    // y = 2 gives -(-4) / 2 = 2.
    return -rest / a;
}

// Drops constant constraints that hold. On the first that fails it replaces the whole conjunction
// by false and returns false, which tells project to stop.
bool normalise(std::vector<LinCons> &cons)
{
    std::vector<LinCons> out;
    for (LinCons &c : cons) {
        if (!c.coeffs.empty()) {
            out.push_back(std::move(c));
            continue;
        }
        if (!c.holds(ValueMap())) {
            LinCons f;
            f.op = LinCons::LT;
            cons.assign(1, f);
            return false;
        }
    }
    cons = std::move(out);
    return true;
}

} // namespace

void project(std::vector<LinCons> &cons, const std::vector<const Term_ *> &vars, const ValueMap *model)
{
    if (!normalise(cons))
        return;
    for (const Term_ *x : vars) {
        // From here on the constraints without x are done for this round; whatever is derived from
        // the others joins them.
        std::vector<LinCons> with, without;
        for (LinCons &c : cons) {
            if (!c.coeffs.count(x))
                without.push_back(std::move(c));
            else
                with.push_back(std::move(c));
        }
        // Equality substitution: x = -(rest)/a.
        int eq = -1;
        for (size_t i = 0; i < with.size() && eq < 0; ++i)
            if (with[i].op == LinCons::EQ)
                eq = static_cast<int>(i);
        if (eq >= 0) {
            const LinCons e = with[eq];
            QNumber a = coeff_of(e, x);
            for (size_t i = 0; i < with.size(); ++i) {
                if (static_cast<int>(i) == eq)
                    continue;
                LinCons c = with[i];
                // The factor makes x cancel, and since e equals zero its sign does not matter, so
                // c keeps its operator. With 2x - y = 0 and 4x + 1 <= 0, f is -2 and the result is
                // 2y + 1 <= 0. The equality itself goes, as some rational x always satisfies it.
                QNumber f = -coeff_of(c, x) / a;
                c.add(e, f);
                c.coeffs.erase(x);
                without.push_back(std::move(c));
            }
            cons = std::move(without);
            if (!normalise(cons))
                return;
            continue;
        }
        // A disequality over x: in a model, the strict inequality that holds
        // there (it implies the disequality); exactly, it is dropped, since
        // the cube also holds the strict inequality that the split clause of
        // its equality gave.
        std::vector<LinCons> kept;
        for (LinCons &c : with) {
            if (c.op != LinCons::NE) {
                kept.push_back(std::move(c));
            } else if (model) {
                LinCons s;
                // The sign of c in the model picks the side: for x - 3 != 0 and x = 5 the value is
                // 2, so c is negated to -x + 3 < 0, that is x > 3.
                s.add(c, c.value(*model) < QNumber(0L) ? QNumber(1L) : QNumber(-1L));
                s.op = LinCons::LT;
                kept.push_back(std::move(s));
            }
        }
        with = std::move(kept);
        // These point into with, which must not change until the combinations are built. Only
        // inequalities with a nonzero coefficient of x are left, so the sign alone decides the
        // side.
        std::vector<const LinCons *> lows, ups;
        for (const LinCons &c : with)
            (coeff_of(c, x) < QNumber(0L) ? lows : ups).push_back(&c);
        // The exact case pairs every lower bound with every upper one. When either side is empty,
        // in both cases, all constraints on x vanish, since x can be moved far enough to meet
        // them.
        if (!model) {
            for (const LinCons *l : lows)
                for (const LinCons *u : ups)
                    without.push_back(resolve(*l, *u, x));
        } else if (!lows.empty() && !ups.empty()) {
            // The greatest lower bound in the model, strict ones first on ties.
            const LinCons *best = nullptr;
            QNumber bv;
            for (const LinCons *l : lows) {
                QNumber v = bound_value(*l, x, *model);
                // On a tie the strict bound has to win: with x >= 1 and x > 1, choosing the first
                // would demand 1 > 1 below, which fails in the model.
                if (!best || bv < v || (v == bv && l->op == LinCons::LT && best->op != LinCons::LT)) {
                    best = l;
                    bv = v;
                }
            }
            // Only the best lower bound meets the upper ones, and the other lower bounds are
            // placed below it. Three lower and four upper bounds give 4 + 2 = 6 constraints
            // instead of 12, at the price of a result that may be stronger than the exact one.
            for (const LinCons *u : ups)
                without.push_back(resolve(*best, *u, x));
            for (const LinCons *l : lows) {
                if (l == best)
                    continue;
                // best >= l, strictly when l is strict and best is not.
                QNumber a = -coeff_of(*best, x), b = -coeff_of(*l, x);
                LinCons r;
                // Both a and b are positive, and x cancels. For l: -x + y <= 0 and best: -2x + z
                // <= 0, a is 2 and b is 1, giving 2y - z <= 0, that is y <= z/2.
                r.add(*l, a);
                r.add(*best, -b);
                r.coeffs.erase(x);
                r.op = (l->op == LinCons::LT && best->op != LinCons::LT) ? LinCons::LT : LinCons::LE;
                without.push_back(std::move(r));
            }
        }
        cons = std::move(without);
        if (!normalise(cons))
            return;
    }
}

} // namespace existelim
} // namespace trux
