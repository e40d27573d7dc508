// The multiplication lemmas; the clauses are listed in the class comment.
#include "smt/na/multaxioms.h"

#include "smt/terms/termmanager.h"

#include <algorithm>

namespace trux {
namespace na {

const Term_ *MultAxioms::le(const Term_ *a, const Term_ *b) { return mgr->make_leq(a, b); }
const Term_ *MultAxioms::eqf(const Term_ *a, const Term_ *b) { return mgr->make_equal(a, b); }
const Term_ *MultAxioms::scale(const QNumber &q, const Term_ *t) { return mgr->make_times(mgr->make_number(q), t); }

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

// A clause is emitted only when it is not trivially true, holds only atoms
// with known values, and is false in the current model.
template <class P>
size_t MultAxioms::add_clause(const std::vector<CLit> &lits, uint64_t &counter, ClauseList &lemmas, ProofList *proofs)
{
    Clause clause;
    for (CLit l : lits) {
        const Term_ *f = l.f;
        bool pos = l.positive;
        while (mgr->get_tag(f->symbol) == SymbolTag::NOT) {
            f = f->children[0];
            pos = !pos;
        }
        if (f == mgr->true_term || f == mgr->false_term) {
            if ((f == mgr->true_term) == pos)
                return 0; // trivially true
            continue;
        }
        if (!emit_all) {
            lbool v = eval_atom(f);
            if (v == l_Undef)
                return 0;
            if ((v == l_True) == pos)
                return 0; // satisfied by the model: no cut
        }
        clause.emplace_back(f, !pos);
    }
    if (clause.empty())
        return 0;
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
inline bool same(const Term_ *a, const Term_ *b) { return a == b; }
} // namespace

size_t MultAxioms::make_zero_lemma(const Term_ *t, ClauseList &lemmas, ProofList *proofs)
{
    const Term_ *x = t->children[0], *y = t->children[1];
    const Term_ *z = num(QNumber(0L));
    bool two = !same(x, y);
    size_t n = add_clause<MulZeroLemma>({{eqf(x, z), false}, {eqf(t, z), true}}, zero, lemmas, proofs);
    if (two) {
        n += add_clause<MulZeroLemma>({{eqf(y, z), false}, {eqf(t, z), true}}, zero, lemmas, proofs);
        n += add_clause<MulZeroLemma>({{eqf(t, z), false}, {eqf(x, z), true}, {eqf(y, z), true}}, zero, lemmas, proofs);
    } else {
        n += add_clause<MulZeroLemma>({{eqf(t, z), false}, {eqf(x, z), true}}, zero, lemmas, proofs);
    }
    const Term_ *xle0 = le(x, z), *x0le = le(z, x), *tle0 = le(t, z), *t0le = le(z, t);
    if (!two) {
        n += add_clause<MulZeroLemma>({{xle0, true}, {tle0, false}}, zero, lemmas, proofs);
        n += add_clause<MulZeroLemma>({{x0le, true}, {tle0, false}}, zero, lemmas, proofs);
        return n;
    }
    const Term_ *yle0 = le(y, z), *y0le = le(z, y);
    // Signs of t from the signs of the factors, and back.
    n += add_clause<MulZeroLemma>({{tle0, true}, {y0le, false}, {xle0, false}}, zero, lemmas, proofs);
    n += add_clause<MulZeroLemma>({{tle0, true}, {x0le, false}, {yle0, false}}, zero, lemmas, proofs);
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
    size_t n = add_clause<MulNeutralLemma>({{eqf(x, one), false}, {eqf(t, y), true}}, neutral, lemmas, proofs);
    n += add_clause<MulNeutralLemma>({{eqf(t, y), false}, {eqf(x, one), true}, {eqf(y, z), true}}, neutral, lemmas, proofs);
    if (!same(x, y)) {
        n += add_clause<MulNeutralLemma>({{eqf(y, one), false}, {eqf(t, x), true}}, neutral, lemmas, proofs);
        n += add_clause<MulNeutralLemma>({{eqf(t, x), false}, {eqf(y, one), true}, {eqf(x, z), true}}, neutral, lemmas, proofs);
    }
    return n;
}

size_t MultAxioms::make_proportionality_lemma(const Term_ *t, const Term_ *x, const Term_ *y, ClauseList &lemmas,
                                              ProofList *proofs)
{
    QNumber vx, vy;
    if (!evaluator->get_model(x, vx) || !evaluator->get_model(y, vy))
        return 0;
    const Term_ *z = num(QNumber(0L)), *one = num(QNumber(1L));
    bool nx = vx < QNumber(0L), ny = vy < QNumber(0L);
    const Term_ *X = nx ? scale(QNumber(-1L), x) : x;
    const Term_ *Y = ny ? scale(QNumber(-1L), y) : y;
    const Term_ *T = nx != ny ? scale(QNumber(-1L), t) : t;
    const Term_ *px = le(z, X), *py = le(z, Y);
    size_t n = add_clause<MulProportionalityLemma>({{px, false}, {py, false}, {le(one, X), false}, {le(Y, T), true}}, proportionality, lemmas, proofs);
    n += add_clause<MulProportionalityLemma>({{px, false}, {py, false}, {le(X, one), false}, {le(T, Y), true}}, proportionality, lemmas, proofs);
    n += add_clause<MulProportionalityLemma>({{px, false}, {py, false}, {le(Y, T), false}, {le(one, X), true}, {eqf(y, z), true}}, proportionality, lemmas, proofs);
    n += add_clause<MulProportionalityLemma>({{px, false}, {py, false}, {le(T, Y), false}, {le(X, one), true}, {eqf(y, z), true}}, proportionality, lemmas, proofs);
    return n;
}

size_t MultAxioms::make_initial_axioms(bool all, const Term_ *t, ClauseList &lemmas, ProofList *proofs)
{
    if (filter && (*filter)(t))
        return 0;
    size_t n = make_zero_lemma(t, lemmas, proofs);
    if (n == 0 || all)
        n += make_neutral_lemma(t, lemmas, proofs);
    if (n == 0 || all) {
        n += make_proportionality_lemma(t, t->children[0], t->children[1], lemmas, proofs);
        if (!same(t->children[0], t->children[1]))
            n += make_proportionality_lemma(t, t->children[1], t->children[0], lemmas, proofs);
    }
    return n;
}

size_t MultAxioms::make_monotonicity_lemma(const Term_ *t1, const Term_ *t2, ClauseList &lemmas, ProofList *proofs)
{
    if (filter && (*filter)(t1, t2))
        return 0;
    const Term_ *z = num(QNumber(0L));
    const Term_ *f[4] = {t1->children[0], t1->children[1], t2->children[0], t2->children[1]};
    QNumber v[4];
    for (int i = 0; i < 4; ++i)
        if (!evaluator->get_model(f[i], v[i]))
            return 0;
    // Small and big factor of each product by absolute value.
    if (abs(v[0]) > abs(v[1])) {
        std::swap(f[0], f[1]);
        std::swap(v[0], v[1]);
    }
    if (abs(v[2]) > abs(v[3])) {
        std::swap(f[2], f[3]);
        std::swap(v[2], v[3]);
    }
    const Term_ *absf[4];
    std::vector<CLit> signs;
    bool neg[4];
    for (int i = 0; i < 4; ++i) {
        neg[i] = v[i] < QNumber(0L);
        absf[i] = neg[i] ? scale(QNumber(-1L), f[i]) : f[i];
        // premise: 0 <= f, or f < 0 (clause literal 0 <= f)
        signs.push_back(neg[i] ? CLit{le(z, f[i]), true} : CLit{le(z, f[i]), false});
    }
    const Term_ *a1 = neg[0] != neg[1] ? scale(QNumber(-1L), t1) : t1;
    const Term_ *a2 = neg[2] != neg[3] ? scale(QNumber(-1L), t2) : t2;
    std::vector<CLit> c = signs;
    c.push_back({le(absf[0], absf[2]), false});
    c.push_back({le(absf[1], absf[3]), false});
    c.push_back({le(a1, a2), true});
    size_t n = add_clause<MulMonotonicityLemma>(c, monotonicity, lemmas, proofs);
    std::vector<CLit> d = signs;
    d.push_back({le(absf[2], absf[0]), false});
    d.push_back({le(absf[3], absf[1]), false});
    d.push_back({le(a2, a1), true});
    n += add_clause<MulMonotonicityLemma>(d, monotonicity, lemmas, proofs);
    return n;
}

size_t MultAxioms::make_tangent_lemma(const Term_ *t, const QNumber &a, const QNumber &b, bool equalities,
                                      ClauseList &lemmas, ProofList *proofs, bool only_violated)
{
    if (filter && (*filter)(t))
        return 0;
    struct Mode {
        bool &flag;
        ~Mode() { flag = false; }
    } mode{emit_all};
    emit_all = !only_violated;
    const Term_ *x = t->children[0], *y = t->children[1];
    size_t n = equalities ? add_clause<MulTangentLemma>({{eqf(x, num(a)), false}, {eqf(t, scale(a, y)), true}}, tangent, lemmas, proofs) : 0;
    if (same(x, y)) {
        // Tangent below the parabola and secants above it.
        const Term_ *tan = mgr->make_plus(scale(a + a, x), num(-(a * a)));
        n += add_clause<MulTangentLemma>({{le(tan, t), true}}, tangent, lemmas, proofs);
        for (int k = 0; k < 2; ++k) {
            QNumber lo = k == 0 ? a : a - QNumber(1L), hi = k == 0 ? a + QNumber(1L) : a;
            const Term_ *sec = mgr->make_plus(scale(lo + hi, x), num(-(lo * hi)));
            n += add_clause<MulTangentLemma>({{le(num(lo), x), false}, {le(x, num(hi)), false}, {le(t, sec), true}}, tangent, lemmas, proofs);
        }
        return n;
    }
    if (equalities)
        n += add_clause<MulTangentLemma>({{eqf(y, num(b)), false}, {eqf(t, scale(b, x)), true}}, tangent, lemmas, proofs);
    const Term_ *T = make_tangent_plane(t, a, b);
    const Term_ *xa = le(x, num(a)), *ax = le(num(a), x), *yb = le(y, num(b)), *by = le(num(b), y);
    n += add_clause<MulTangentLemma>({{xa, false}, {by, false}, {le(t, T), true}}, tangent, lemmas, proofs);
    n += add_clause<MulTangentLemma>({{ax, false}, {yb, false}, {le(t, T), true}}, tangent, lemmas, proofs);
    n += add_clause<MulTangentLemma>({{xa, false}, {yb, false}, {le(T, t), true}}, tangent, lemmas, proofs);
    n += add_clause<MulTangentLemma>({{ax, false}, {by, false}, {le(T, t), true}}, tangent, lemmas, proofs);
    return n;
}


size_t MultAxioms::make_bound_lemma(const Term_ *m, const Term_ *a, const Term_ *b, TheoryLit lit, Op op,
                                    const Term_ *lhs, const Term_ *rhs, ClauseList &lemmas, ProofList *proofs)
{
    if (filter && (*filter)(m, a, b))
        return 0;
    if (mgr->is_number(m->symbol))
        return 0;
    QNumber v;
    if (!evaluator->get_model(m, v) || v.is_zero())
        return 0;
    if (op < Op::LT || op > Op::GT || op == Op::NE)
        return 0;
    const Term_ *z = mgr->make_number(0);
    TheoryLit S = v.sign() > 0 ? lt(z, m) : lt(m, z);
    Op h = v.sign() > 0 ? op : la::LinearTerm::flip_op(op);
    TheoryLit L = make_op(h, lhs, rhs);
    if (L == TheoryLit())
        return 0;
    lbool g = cmp(a, b, op), k = cmp(lhs, rhs, h);
    size_t before = lemmas.size();
    auto emit = [&](std::initializer_list<std::pair<TheoryLit, bool>> lits) {
        Clause c;
        for (const auto &l : lits)
            if (!add_unless_true(mgr, c, l.first, l.second))
                return;
        if (c.empty())
            return;
        ++bound;
        if (proofs)
            mkproof<MulBoundLemma>(mgr, proofs, c);
        lemmas.push_back(std::move(c));
    };
    if (g == l_True && k == l_False)
        emit({{S, true}, {lit, true}, {L, false}});
    // The other direction cuts the model only where the premise literal
    // itself is false in it.
    if (k == l_True && g == l_False && eval_lit(lit) == l_False)
        emit({{L, true}, {lit, false}, {S, true}});
    return lemmas.size() - before;
}

lbool MultAxioms::eval_lit(TheoryLit l)
{
    lbool v = eval_atom(l.atom());
    if (v == l_Undef || !l.negated())
        return v;
    return v == l_True ? l_False : l_True;
}

const Term_ *MultAxioms::make_tangent_plane(const Term_ *t, const QNumber &a, const QNumber &b)
{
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
        if (!skipped && u == f) {
            skipped = true;
            continue;
        }
        bool times = u->symbol == mgr->times_rat_symbol || u->symbol == mgr->times_int_symbol;
        if (!skipped && times) {
            stack.push_back(u->children[1]);
            stack.push_back(u->children[0]);
            continue;
        }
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
