// The multiplication lemmas; the clauses are listed in the class comment.
#include "smt/na/multaxioms.h"

#include "smt/terms/termmanager.h"

#include <algorithm>

namespace trux {
namespace na {

const Term_ *MultAxioms::le(const Term_ *a, const Term_ *b) { return mgr->make_leq(a, b); }
const Term_ *MultAxioms::eqf(const Term_ *a, const Term_ *b) { return mgr->make_equal(a, b); }
const Term_ *MultAxioms::scale(const QNumber &q, const Term_ *t) { return mgr->make_times(mgr->make_number(q), t); }

// Values an atom, not a negation. Anything other than a binary `<=` or `=` over reals or integers
// is undefined, which add_clause counts toward its limit of one undefined literal.
lbool MultAxioms::eval_atom(const Term_ *f)
{
    SymbolTag::tag tag = mgr->get_tag(f->symbol);
    if ((tag != SymbolTag::LEQ && tag != SymbolTag::EQ) || f->arity() != 2)
        return l_Undef;
    const Type *ty = f->children[0]->symbol->get_output_type();
    if (ty != mgr->real_type && ty != mgr->int_type)
        return l_Undef;
    return cmp(f->children[0], f->children[1], tag == SymbolTag::EQ ? Op::EQ : Op::LE);
}

// The clause holds the negated premise, b <= a, but the model test looks at not(a <= b) instead.
// The two differ only when a equals b: there the premise a < b is treated as met, so a model
// sitting on the boundary does not block the lemma.
MultAxioms::CLit MultAxioms::premise_lt(const Term_ *a, const Term_ *b) { return {le(b, a), true, le(a, b), false}; }
// The clause holds a < b as not(b <= a), while the test looks at a <= b. With equal values the
// test sees the conclusion as satisfied and no clause results, unless exact_conclusions makes
// add_clause test the strict literal itself.
MultAxioms::CLit MultAxioms::conclusion_lt(const Term_ *a, const Term_ *b) { return {le(b, a), false, le(a, b), true}; }

// A clause is emitted only when it is not trivially true and the current
// model makes it false or unit: no tested literal true, at most one tested
// literal whose atom has no value.
template <class P>
size_t MultAxioms::add_clause(const std::vector<CLit> &lits, uint64_t &counter, ClauseList &lemmas, ProofList *proofs)
{
    Clause clause;
    int undefined = 0;
    for (CLit l : lits) {
        const Term_ *f = l.f;
        bool pos = l.positive;
        // Builders may hand back negated formulas, so NOT layers are folded into the polarity
        // before constants are compared or the literal is stored.
        while (mgr->get_tag(f->symbol) == SymbolTag::NOT) {
            f = f->children[0];
            pos = !pos;
        }
        if (f == mgr->true_term || f == mgr->false_term) {
            // A constant whose truth agrees with its polarity satisfies the clause, so nothing is
            // emitted. The opposite constant can never help and is left out. This holds even under
            // emit_all.
            if ((f == mgr->true_term) == pos)
                return 0; // trivially true
            continue;
        }
        if (!emit_all && l.tested) {
            // The substitute atom stands in for the literal during the test only; the clause below
            // still receives f. Under exact_conclusions, literals of negative polarity ignore
            // their substitute, which affects strict conclusions but not strict premises, whose
            // polarity is positive.
            const bool by_chk = l.chk && !(exact_conclusions && !l.positive);
            const Term_ *g = by_chk ? l.chk : f;
            bool gpos = by_chk ? l.chk_pos : pos;
            while (mgr->get_tag(g->symbol) == SymbolTag::NOT) {
                g = g->children[0];
                gpos = !gpos;
            }
            // The substitute can also fold to a constant, which eval_atom would report as
            // undefined, so constants are valued here first.
            lbool v = g == mgr->true_term ? l_True : g == mgr->false_term ? l_False : eval_atom(g);
            if (v == l_Undef) {
                // The first literal without a value is accepted since the clause may still be
                // unit; the second ends the attempt. Untested literals never reach this count.
                if (++undefined > 1)
                    return 0;
            } else if ((v == l_True) == gpos) {
                return 0; // satisfied by the model: no cut
            }
        }
        clause.emplace_back(f, !pos);
    }
    // Counter, proof and clause are updated only after every literal has passed, so a rejected
    // clause leaves no trace. The proof copies the clause, so it must be made before the move.
    ++counter;
    if (proofs)
        mkproof<P>(mgr, proofs, clause);
    lemmas.push_back(std::move(clause));
    return 1;
}

template <class P>
size_t MultAxioms::add_clause(std::initializer_list<CLit> lits, uint64_t &counter, ClauseList &lemmas,
                              ProofList *proofs)
{
    return add_clause<P>(std::vector<CLit>(lits), counter, lemmas, proofs);
}

namespace {
// Factors are compared by pointer, so a product is treated as a square only when both children are
// the same term object.
inline bool same(const Term_ *a, const Term_ *b) { return a == b; }
} // namespace

// t equals each of the products of the factors with their signs moved
// around. The right-hand sides are built without normalisation; a side the
// model has no value for (a product the problem does not hold) gives no
// lemma.
size_t MultAxioms::make_sign_lemma(const Term_ *t, ClauseList &lemmas, ProofList *proofs)
{
    const Term_ *x = t->children[0], *y = t->children[1];
    const Term_ *nx = make_neg(x), *ny = make_neg(y);
    // The three forms are (-x)*(-y), -((-x)*y) and -(x*(-y)). make_mul keeps the signs in place;
    // normalising could fold these products back into t and leave nothing to compare.
    const Term_ *rhs[3] = {make_mul(nx, ny), make_neg(make_mul(nx, y)), make_neg(make_mul(x, ny))};
    size_t n = 0;
    for (const Term_ *r : rhs)
        if (cmp(t, r, Op::NE) == l_True)
            n += add_clause<MulSignLemma>({{eqf(t, r), true}}, sign, lemmas, proofs);
    return n;
}

size_t MultAxioms::make_zero_lemma(const Term_ *t, ClauseList &lemmas, ProofList *proofs)
{
    const Term_ *x = t->children[0], *y = t->children[1];
    const Term_ *z = num(QNumber(0L));
    bool two = !same(x, y);
    // The first clauses state that t is zero exactly when some factor is. For a square, the second
    // factor's clause would repeat the first, and the converse needs only one disjunct.
    size_t n = add_clause<MulZeroLemma>({{eqf(x, z), false}, {eqf(t, z), true}}, zero, lemmas, proofs);
    if (two) {
        n += add_clause<MulZeroLemma>({{eqf(y, z), false}, {eqf(t, z), true}}, zero, lemmas, proofs);
        n += add_clause<MulZeroLemma>({{eqf(t, z), false}, {eqf(x, z), true}, {eqf(y, z), true}}, zero, lemmas, proofs);
    } else {
        n += add_clause<MulZeroLemma>({{eqf(t, z), false}, {eqf(x, z), true}}, zero, lemmas, proofs);
    }
    const Term_ *xle0 = le(x, z), *x0le = le(z, x), *tle0 = le(t, z), *t0le = le(z, t);
    if (!two) {
        // For a square, x > 0 gives t > 0 and x < 0 gives t > 0. As clauses these read (x <= 0 or
        // t > 0) and (0 <= x or t > 0), with t > 0 written as not(t <= 0).
        n += add_clause<MulZeroLemma>({{xle0, true}, {tle0, false}}, zero, lemmas, proofs);
        n += add_clause<MulZeroLemma>({{x0le, true}, {tle0, false}}, zero, lemmas, proofs);
        return n;
    }
    const Term_ *yle0 = le(y, z), *y0le = le(z, y);
    // Signs of t from the signs of the factors, and back.
    n += add_clause<MulZeroLemma>({{tle0, true}, {y0le, false}, {xle0, false}}, zero, lemmas, proofs);
    n += add_clause<MulZeroLemma>({{tle0, true}, {x0le, false}, {yle0, false}}, zero, lemmas, proofs);
    // This and the next clause are strict: factors both positive or both negative force t > 0. If
    // x = 2, y = 3 and t = -1, then x <= 0 and y <= 0 are false and t <= 0 is true, so all three
    // literals fail and the clause is emitted.
    n += add_clause<MulZeroLemma>({{xle0, true}, {yle0, true}, {tle0, false}}, zero, lemmas, proofs);
    n += add_clause<MulZeroLemma>({{x0le, true}, {y0le, true}, {tle0, false}}, zero, lemmas, proofs);
    n += add_clause<MulZeroLemma>({{t0le, true}, {y0le, false}, {x0le, false}}, zero, lemmas, proofs);
    n += add_clause<MulZeroLemma>({{t0le, true}, {xle0, false}, {yle0, false}}, zero, lemmas, proofs);
    n += add_clause<MulZeroLemma>({{xle0, true}, {y0le, true}, {t0le, false}}, zero, lemmas, proofs);
    n += add_clause<MulZeroLemma>({{x0le, true}, {yle0, true}, {t0le, false}}, zero, lemmas, proofs);
    return n;
}

size_t MultAxioms::make_neutral_lemma(const Term_ *t, ClauseList &lemmas, ProofList *proofs)
{
    const Term_ *x = t->children[0], *y = t->children[1];
    const Term_ *z = num(QNumber(0L)), *one = num(QNumber(1L));
    // Together these three say that t = y holds exactly when x = 1 or y = 0. The block below does
    // the same for t = x with the factors exchanged, which for a square would repeat them.
    size_t n = add_clause<MulNeutralLemma>({{eqf(x, one), false}, {eqf(t, y), true}}, neutral, lemmas, proofs);
    n += add_clause<MulNeutralLemma>({{eqf(y, z), false}, {eqf(t, y), true}}, neutral, lemmas, proofs);
    n += add_clause<MulNeutralLemma>({{eqf(t, y), false}, {eqf(x, one), true}, {eqf(y, z), true}}, neutral, lemmas, proofs);
    if (!same(x, y)) {
        n += add_clause<MulNeutralLemma>({{eqf(y, one), false}, {eqf(t, x), true}}, neutral, lemmas, proofs);
        n += add_clause<MulNeutralLemma>({{eqf(x, z), false}, {eqf(t, x), true}}, neutral, lemmas, proofs);
        n += add_clause<MulNeutralLemma>({{eqf(t, x), false}, {eqf(y, one), true}, {eqf(x, z), true}}, neutral, lemmas, proofs);
    }
    return n;
}

size_t MultAxioms::make_proportionality_lemma(const Term_ *t, const Term_ *x, const Term_ *y, ClauseList &lemmas,
                                              ProofList *proofs)
{
    const Term_ *z = num(QNumber(0L)), *one = num(QNumber(1L));
    // The sign region of the model: a factor without a value counts as
    // non-negative.
    bool nx = cmp(x, z, Op::LT) == l_True, ny = cmp(y, z, Op::LT) == l_True;
    // X, Y and T stand for the absolute values of x, y and x*y under the assumed signs. T flips t
    // when exactly one factor is negative, whatever sign t itself has in the model.
    const Term_ *X = nx ? scale(QNumber(-1L), x) : x;
    const Term_ *Y = ny ? scale(QNumber(-1L), y) : y;
    const Term_ *T = nx != ny ? scale(QNumber(-1L), t) : t;
    const Term_ *p0x = le(z, X), *p0y = le(z, Y), *y0 = eqf(y, z);
    // A premise that folds to false makes every clause trivially true.
    if (p0x == mgr->false_term || p0y == mgr->false_term)
        return 0;
    // The two sign premises are in every clause but not in its model test.
    const CLit px = untested({p0x, false}), py = untested({p0y, false});
    // The first three clauses tie |y| <= |t| to |x| >= 1 or y = 0, the last three tie |t| <= |y|
    // to |x| <= 1 or y = 0. Take x = -3, y = 2, t = -2, with the scaled terms valued alike: X = 3,
    // Y = 2, T = 2. Only the sixth clause fails, because T <= Y holds while X <= 1 and y = 0 do
    // not.
    size_t n = add_clause<MulProportionalityLemma>({px, py, {le(one, X), false}, {le(Y, T), true}}, proportionality, lemmas, proofs);
    n += add_clause<MulProportionalityLemma>({px, py, {y0, false}, {le(Y, T), true}}, proportionality, lemmas, proofs);
    n += add_clause<MulProportionalityLemma>({px, py, {le(Y, T), false}, {le(one, X), true}, {y0, true}}, proportionality, lemmas, proofs);
    n += add_clause<MulProportionalityLemma>({px, py, {le(X, one), false}, {le(T, Y), true}}, proportionality, lemmas, proofs);
    n += add_clause<MulProportionalityLemma>({px, py, {y0, false}, {le(T, Y), true}}, proportionality, lemmas, proofs);
    n += add_clause<MulProportionalityLemma>({px, py, {le(T, Y), false}, {le(X, one), true}, {y0, true}}, proportionality, lemmas, proofs);
    return n;
}

size_t MultAxioms::make_initial_axioms(bool all, const Term_ *t, ClauseList &lemmas, ProofList *proofs)
{
    if (filter && (*filter)(t))
        return 0;
    size_t n = make_sign_lemma(t, lemmas, proofs);
    // Families run in this order, and without `all` a later one is tried only while nothing has
    // been emitted. `all` does not lift the model test, which add_clause still applies to each
    // clause.
    if (n == 0 || all)
        n += make_zero_lemma(t, lemmas, proofs);
    if (n == 0 || all)
        n += make_neutral_lemma(t, lemmas, proofs);
    if (n == 0 || all) {
        n += make_proportionality_lemma(t, t->children[0], t->children[1], lemmas, proofs);
        // The lemma compares t with its second factor argument only, so the swapped call covers
        // the other factor. For a square it would produce the same clauses again.
        if (!same(t->children[0], t->children[1]))
            n += make_proportionality_lemma(t, t->children[1], t->children[0], lemmas, proofs);
    }
    return n;
}

// |t1| below |t2| from the factors of t1 below those of t2, each product's
// factors paired small with small and big with big (by absolute model
// value). Products that share a factor compare by the other factors
// through a bound lemma multiplied by the shared one.
size_t MultAxioms::make_monotonicity_lemma(const Term_ *t1, const Term_ *t2, ClauseList &lemmas, ProofList *proofs)
{
    if (filter && (*filter)(t1, t2))
        return 0;
    const Term_ *z = num(QNumber(0L));
    const Term_ *f[4] = {t1->children[0], t1->children[1], t2->children[0], t2->children[1]};
    // After the swaps f[0] and f[2] are the smaller factors. Where a value is missing the
    // comparison is undefined and the original order stays.
    if (cmp(f[0], f[1], Op::GT, true) == l_True)
        std::swap(f[0], f[1]);
    if (cmp(f[2], f[3], Op::GT, true) == l_True)
        std::swap(f[2], f[3]);
    const Term_ *s1 = f[0], *g1 = f[1], *s2 = f[2], *g2 = f[3];
    struct Shared {
        const Term_ *m, *a, *b;
    };
    Shared sh{nullptr, nullptr, nullptr};
    // Looks for a factor common to both products, leaving a and b as the remaining factors of t1
    // and t2. The first match wins.
    if (s1 == s2)
        sh = {s1, g1, g2};
    else if (s1 == g2)
        sh = {s1, g1, s2};
    else if (g1 == s2)
        sh = {g1, s1, g2};
    else if (g1 == g2)
        sh = {g1, s1, s2};
    if (sh.m) {
        // make_bound_lemma counts its clauses in `bound`. On success that is undone and they are
        // booked as monotonicity lemmas instead. If it emits nothing, the general clauses below
        // are still tried.
        const uint64_t saved = bound;
        size_t n = make_bound_lemma(sh.m, sh.a, sh.b, lt(sh.a, sh.b), Op::LT, t1, t2, lemmas, proofs);
        if (n > 0) {
            bound = saved;
            monotonicity += n;
            return n;
        }
    }
    const Term_ *absf[4];
    CLit loose[4], strict[4];
    bool neg[4];
    for (int i = 0; i < 4; ++i) {
        // A factor without a model value counts as not negative.
        neg[i] = cmp(f[i], z, Op::LT) == l_True;
        absf[i] = neg[i] ? scale(QNumber(-1L), f[i]) : f[i];
        // A negative factor: f < 0 (clause literal 0 <= f) in both forms;
        // otherwise 0 <= f, or 0 < f. The sign premises are not part of the
        // model test.
        loose[i] = untested(neg[i] ? CLit{le(z, f[i]), true} : CLit{le(z, f[i]), false});
        strict[i] = untested(neg[i] ? CLit{le(z, f[i]), true} : CLit{le(f[i], z), true});
    }
    // The products are flipped by the signs of their factors, not by their own model value, so a1
    // and a2 denote |t1| and |t2| wherever the sign premises hold.
    const Term_ *a1 = neg[0] != neg[1] ? scale(QNumber(-1L), t1) : t1;
    const Term_ *a2 = neg[2] != neg[3] ? scale(QNumber(-1L), t2) : t2;
    // x < y enters a clause as the literal y <= x (positive), a premise
    // x < y as y <= x (positive: its negation is the premise).
    const CLit s_le{le(absf[0], absf[2]), false}, g_le{le(absf[1], absf[3]), false};
    const CLit s_lt{le(absf[2], absf[0]), true}, g_lt{le(absf[3], absf[1]), true};
    // Weakly smaller factors give |t1| <= |t2|. With factors 2, -3 against 4, 5 and model values
    // t1 = -30, t2 = 20, both factor premises hold (2 <= 4, 3 <= 5) but 30 <= 20 fails, so the
    // clause is emitted.
    size_t n = add_clause<MulMonotonicityLemma>({loose[0], loose[1], loose[2], loose[3], s_le, g_le, {le(a1, a2), true}},
                                                monotonicity, lemmas, proofs);
    // A strict result needs one strictly smaller factor, and the other pair must be nonzero: with
    // g1 = g2 = 0 both products would be 0. Hence the strict sign premises on indices 1 and 3
    // here, and on 0 and 2 in the next clause.
    n += add_clause<MulMonotonicityLemma>({loose[0], strict[1], loose[2], strict[3], s_lt, g_le, {le(a2, a1), false}},
                                          monotonicity, lemmas, proofs);
    n += add_clause<MulMonotonicityLemma>({strict[0], loose[1], strict[2], loose[3], s_le, g_lt, {le(a2, a1), false}},
                                          monotonicity, lemmas, proofs);
    return n;
}

size_t MultAxioms::make_tangent_lemma(const Term_ *t, const QNumber &a, const QNumber &b, bool only_violated,
                                      ClauseList &lemmas, ProofList *proofs)
{
    if (filter && (*filter)(t))
        return 0;
    // The destructor clears the flag on every way out, including an exception, so the unfiltered
    // mode cannot leak into later lemmas.
    struct Mode {
        bool &flag;
        ~Mode() { flag = false; }
    } mode{emit_all};
    // Without only_violated the model is not consulted and each clause is kept unless a constant
    // makes it trivially true.
    emit_all = !only_violated;
    return tangent_clauses(t, t->children[0], t->children[1], a, b, tangent, lemmas, proofs);
}

size_t MultAxioms::make_factored_tangent_lemma(const Term_ *t, const Term_ *x, const Term_ *y, const QNumber &a,
                                               const QNumber &b, ClauseList &lemmas, ProofList *proofs)
{
    // Squares are left out here. For other factors, x and y need not be the children of t, but the
    // clauses are valid only if t equals x*y.
    if (same(x, y))
        return 0;
    struct Mode {
        bool &flag;
        ~Mode() { flag = false; }
    } mode{exact_conclusions};
    // With strict conclusions tested exactly, a model where t equals the tangent plane value no
    // longer counts as satisfying them, so such a point can still yield a clause.
    exact_conclusions = true;
    return tangent_clauses(t, x, y, a, b, factored, lemmas, proofs);
}

// The tangent-plane clauses of t = x*y at (a, b), emitted as add_clause
// decides.
size_t MultAxioms::tangent_clauses(const Term_ *t, const Term_ *x, const Term_ *y, const QNumber &a, const QNumber &b,
                                   uint64_t &counter, ClauseList &lemmas, ProofList *proofs)
{
    const bool square = same(x, y);
    // On the line x = a the product is linear, t = a*y, and likewise t = b*x on y = b. For a
    // square with a equal to b the second clause would duplicate the first.
    size_t n = add_clause<MulTangentLemma>({{eqf(x, num(a)), false}, {eqf(t, scale(a, y)), true}}, counter, lemmas, proofs);
    if (!square || a != b)
        n += add_clause<MulTangentLemma>({{eqf(y, num(b)), false}, {eqf(t, scale(b, x)), true}}, counter, lemmas, proofs);
    // T is b*x + a*y - a*b, so x*y - T equals (x - a)*(y - b). The sign of that product decides
    // each clause below.
    const Term_ *T = mgr->make_plus(mgr->make_plus(scale(b, x), scale(a, y)),
                                    mgr->make_times(mgr->make_number(-1), mgr->make_number(a * b)));
    const Term_ *na = num(a), *nb = num(b);
    const CLit x_lt_a = premise_lt(x, na), x_gt_a = premise_lt(na, x);
    const CLit t_lt_T = conclusion_lt(t, T), t_gt_T = conclusion_lt(T, t);
    if (square) {
        // T is the tangent of the parabola at a (a = b) or its secant
        // through a and b: the parabola lies above T outside the two
        // points and below it between them.
        const CLit x_lt_b = premise_lt(x, nb), x_gt_b = premise_lt(nb, x);
        if (a == b) {
            n += add_clause<MulTangentLemma>({x_lt_a, t_gt_T}, counter, lemmas, proofs);
            n += add_clause<MulTangentLemma>({x_gt_a, t_gt_T}, counter, lemmas, proofs);
        } else if (a < b) {
            // With a = 2 and b = 5, T is 7*x - 10. At x = 3 the square 9 lies below 11; at x = 1
            // the square 1 lies above -3, as the next clause states.
            n += add_clause<MulTangentLemma>({x_gt_a, x_lt_b, t_lt_T}, counter, lemmas, proofs);
            n += add_clause<MulTangentLemma>({x_lt_a, t_gt_T}, counter, lemmas, proofs);
            n += add_clause<MulTangentLemma>({x_gt_b, t_gt_T}, counter, lemmas, proofs);
        } else {
            n += add_clause<MulTangentLemma>({x_lt_a, x_gt_b, t_lt_T}, counter, lemmas, proofs);
            n += add_clause<MulTangentLemma>({x_gt_a, t_gt_T}, counter, lemmas, proofs);
            n += add_clause<MulTangentLemma>({x_lt_b, t_gt_T}, counter, lemmas, proofs);
        }
        return n;
    }
    const CLit y_lt_b = premise_lt(y, nb), y_gt_b = premise_lt(nb, y);
    // Opposite sides of a and b put t below T, equal sides put it above. For a = 2, b = 3, x = 1,
    // y = 5, T is 3 + 10 - 6 = 7 and x*y is 5.
    n += add_clause<MulTangentLemma>({x_lt_a, y_gt_b, t_lt_T}, counter, lemmas, proofs);
    n += add_clause<MulTangentLemma>({x_gt_a, y_lt_b, t_lt_T}, counter, lemmas, proofs);
    n += add_clause<MulTangentLemma>({x_lt_a, y_lt_b, t_gt_T}, counter, lemmas, proofs);
    n += add_clause<MulTangentLemma>({x_gt_a, y_gt_b, t_gt_T}, counter, lemmas, proofs);
    return n;
}

size_t MultAxioms::make_bound_lemma(const Term_ *m, const Term_ *a, const Term_ *b, TheoryLit lit, Op op,
                                    const Term_ *lhs, const Term_ *rhs, ClauseList &lemmas, ProofList *proofs)
{
    if (filter && (*filter)(m, a, b))
        return 0;
    // A numeral m or one valued zero or not at all gives no lemma: the last two leave no strict
    // sign to use as a premise.
    if (mgr->is_number(m->symbol))
        return 0;
    QNumber v;
    if (!evaluator->get_model(m, v) || v.is_zero())
        return 0;
    // The range test relies on the comparison operators lying between LT and GT in the
    // enumeration.
    if (op < Op::LT || op > Op::GT || op == Op::NE)
        return 0;
    const Term_ *z = mgr->make_number(0);
    // Multiplying by m keeps the comparison when m is positive and reverses it when negative, so S
    // fixes the sign and h is flipped to match. The caller must pass lhs and rhs equal to m*a and
    // m*b, and `lit` must state a op b.
    TheoryLit S = v.sign() > 0 ? lt(z, m) : lt(m, z);
    Op h = v.sign() > 0 ? op : la::LinearTerm::flip_op(op);
    TheoryLit L = make_op(h, lhs, rhs);
    if (L == TheoryLit())
        return 0;
    lbool g = cmp(a, b, op), k = cmp(lhs, rhs, h);
    size_t before = lemmas.size();
    // The clause is appended empty and filled literal by literal; a
    // literal that makes it trivially true removes it again.
    auto emit = [&](std::initializer_list<std::pair<TheoryLit, bool>> lits) {
        lemmas.emplace_back();
        for (const auto &l : lits) {
            if (!add_unless_true(mgr, lemmas.back(), l.first, l.second)) {
                lemmas.pop_back();
                return;
            }
        }
        ++bound;
        if (proofs)
            mkproof<MulBoundLemma>(mgr, proofs, lemmas.back());
    };
    // From S and a op b follows lhs h rhs. With m = -2, a = 1, b = 3 and LT, h is GT and the
    // products should be -2 and -6; if the model gives lhs = -7, the conclusion fails and the
    // clause is emitted.
    if (g == l_True && k == l_False)
        emit({{S, true}, {lit, true}, {L, false}});
    // The converse direction, valid because m is nonzero under S. It needs g false where the first
    // needs it true, so one call adds at most one clause.
    if (k == l_True && g == l_False)
        emit({{L, true}, {lit, false}, {S, true}});
    return lemmas.size() - before;
}

const Term_ *MultAxioms::make_tangent_plane(const Term_ *t, const QNumber &a, const QNumber &b)
{
    // Builds the same plane as tangent_clauses but emits no lemma; t must have two children.
    const Term_ *x = t->children[0], *y = t->children[1];
    return mgr->make_plus(mgr->make_plus(scale(b, x), scale(a, y)),
                          mgr->make_times(mgr->make_number(-1), mgr->make_number(a * b)));
}

const Term_ *MultAxioms::remove_factor(const Term_ *p, const Term_ *f)
{
    const Term_ *acc = mgr->make_number(1);
    bool skipped = false;
    std::vector<const Term_ *> stack{p};
    while (!stack.empty()) {
        const Term_ *u = stack.back();
        stack.pop_back();
        // Tested before splitting, so f may itself be a product. Only the first match is dropped:
        // removing x from x*x leaves one x.
        if (!skipped && u == f) {
            skipped = true;
            continue;
        }
        bool times = u->symbol == mgr->times_rat_symbol || u->symbol == mgr->times_int_symbol;
        if (!skipped && times) {
            // The right child is pushed first so the left one is visited first. For (f*g)*h this
            // drops f, then multiplies g and h into the result. If f never matches, the result is
            // the product of all factors.
            stack.push_back(u->children[1]);
            stack.push_back(u->children[0]);
            continue;
        }
        // Once f has been dropped, remaining subproducts are multiplied in whole, since there is
        // nothing left to search for.
        acc = mgr->make_times(acc, u);
    }
    return acc;
}

Stats MultAxioms::get_stats() const
{
    return {{"num_zero_lemmas", std::to_string(zero)},
            {"num_sign_lemmas", std::to_string(sign)},
            {"num_neutral_lemmas", std::to_string(neutral)},
            {"num_proportionality_lemmas", std::to_string(proportionality)},
            {"num_bound_lemmas", std::to_string(bound)},
            {"num_tangent_lemmas", std::to_string(tangent)},
            {"num_monotonicity_lemmas", std::to_string(monotonicity)}};
}

} // namespace na
} // namespace trux
