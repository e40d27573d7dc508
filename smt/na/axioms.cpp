// Model evaluation in the linear model, the literal builders, the emission
// rule and the lemma protocols shared by the lemma generators.
#include "smt/na/axioms.h"

#include "smt/arith/lasolverinterface.h"
#include "smt/terms/termmanager.h"

namespace trux {
namespace na {

// --- linear model evaluator ----------------------------------------------------

void LinearModelEvaluator::reset()
{
    // The map owns its numbers, so they are freed before the entries go. Null entries are harmless
    // to delete. Run this when the model changes, or old values keep being served.
    for (auto &e : cache)
        delete e.second;
    cache.clear();
}

bool LinearModelEvaluator::get_model(const Term_ *t, QNumber &value)
{
    auto it = cache.find(t);
    if (it != cache.end()) {
        // A null entry records that an earlier lookup found no value, so the solver is not asked
        // again and `value` stays untouched.
        if (!it->second)
            return false;
        value = *it->second;
        return true;
    }
    QNumber q;
    // A numeral is its own value, so it needs no model and is answered before the solver is
    // consulted.
    if (mgr->is_number(t->symbol, &q)) {
        value = q;
        cache[t] = new QNumber(q);
        return true;
    }
    const Term_ *v = la->get_model_value(t);
    // The solver answers with a term. Anything but a numeral counts as no value.
    if (v && mgr->is_number(v->symbol, &q)) {
        value = q;
        cache[t] = new QNumber(q);
        return true;
    }
    cache[t] = nullptr;
    return false;
}

lbool LinearModelEvaluator::cmp_model(const Term_ *a, const Term_ *b, Op op, bool absolute)
{
    QNumber va, vb;
    if (!get_model(a, va) || !get_model(b, vb))
        return l_Undef;
    // Only the local copies are changed here, so the cached numbers keep their sign. With -3 and
    // 2, LT holds on plain values but fails on absolute ones.
    if (absolute) {
        va = abs(va);
        vb = abs(vb);
    }
    bool r;
    switch (op) {
    case Op::LT: r = va < vb; break;
    case Op::LE: r = va <= vb; break;
    case Op::EQ: r = va == vb; break;
    case Op::NE: r = va != vb; break;
    case Op::GE: r = vb <= va; break;
    case Op::GT: r = vb < va; break;
    default: return l_Undef;
    }
    return r ? l_True : l_False;
}

// --- literals ------------------------------------------------------------------

namespace {
// A formula as a literal: negations are folded into the flag.
TheoryLit to_lit(TermManager *mgr, const Term_ *f)
{
    // Each NOT layer flips the flag, so not(not(p)) gives p unnegated and not(p) gives p negated.
    // Atoms therefore never carry a NOT at the top.
    bool neg = false;
    while (mgr->get_tag(f->symbol) == SymbolTag::NOT) {
        f = f->children[0];
        neg = !neg;
    }
    return TheoryLit(f, neg);
}

// l_True when the literal is the constant true, l_False for the constant
// false, l_Undef otherwise.
lbool const_value(TermManager *mgr, TheoryLit l)
{
    if (l.atom() == mgr->true_term)
        return l.negated() ? l_False : l_True;
    if (l.atom() == mgr->false_term)
        return l.negated() ? l_True : l_False;
    return l_Undef;
}
} // namespace

bool add_unless_true(TermManager *mgr, Clause &clause, TheoryLit lit, bool negate)
{
    TheoryLit l = negate ? ~lit : lit;
    // The constant test runs after the negation, so a premise that is constantly false enters as a
    // true literal and makes the clause trivial. On a false answer the clause keeps its earlier
    // literals and the caller has to discard it.
    lbool c = const_value(mgr, l);
    if (c == l_True)
        return false;
    if (c == l_False)
        return true;
    clause.push_back(l);
    return true;
}

const Term_ *make_secant(TermManager *mgr, const Term_ *x, const QNumber &x1, const QNumber &y1, const QNumber &x2,
                         const QNumber &y2)
{
    // The two points need different x values, since the slope divides by x2 - x1. Through (1, 1)
    // and (3, 9), m is 4 and q is -3, giving 4*x - 3.
    QNumber m = (y2 - y1) / (x2 - x1);
    QNumber q = y1 - m * x1;
    return mgr->make_plus(mgr->make_times(mgr->make_number(m), x), mgr->make_number(q));
}

const Term_ *AxiomsProvider::num(const QNumber &q) { return mgr->make_number(q); }
TheoryLit AxiomsProvider::leq(const Term_ *a, const Term_ *b) { return to_lit(mgr, mgr->make_leq(a, b)); }
TheoryLit AxiomsProvider::lt(const Term_ *a, const Term_ *b) { return ~leq(b, a); }
TheoryLit AxiomsProvider::eq(const Term_ *a, const Term_ *b) { return to_lit(mgr, mgr->make_equal(a, b)); }

const Term_ *AxiomsProvider::make_mul(const Term_ *a, const Term_ *b)
{
    // The flag is shared manager state, so its previous value is put back on both the normal and
    // the throwing path. Otherwise later terms would be built unsimplified.
    bool saved = mgr->simplification_enabled;
    mgr->simplification_enabled = false;
    const Term_ *r;
    try {
        r = mgr->make_times(a, b);
    } catch (...) {
        mgr->simplification_enabled = saved;
        throw;
    }
    mgr->simplification_enabled = saved;
    return r;
}

const Term_ *AxiomsProvider::make_neg(const Term_ *t)
{
    SymbolTag::tag tag = mgr->get_tag(t->symbol);
    // The minus is pushed into sums and numeric coefficients instead of wrapping them: x + 3*y
    // becomes -1*x + (-3)*y. Other terms just get the factor -1.
    if (tag == SymbolTag::PLUS && t->arity() == 2)
        return mgr->make_plus(make_neg(t->children[0]), make_neg(t->children[1]));
    if (tag == SymbolTag::TIMES && t->arity() == 2 && mgr->is_number(t->children[0]->symbol))
        return make_mul(make_neg(t->children[0]), t->children[1]);
    return mgr->make_times(mgr->make_number(-1), t);
}

TheoryLit AxiomsProvider::make_op(Op op, const Term_ *a, const Term_ *b)
{
    switch (op) {
    case Op::LT: return ~leq(b, a);
    case Op::LE: return leq(a, b);
    case Op::EQ: return eq(a, b);
    case Op::GE: return leq(b, a);
    case Op::GT: return ~leq(a, b);
    // An operator with no literal form, NE included, yields a default literal, which callers can
    // compare against to detect it.
    default: return TheoryLit();
    }
}

// --- emission rule ---------------------------------------------------------------

namespace {
// 0 false, 1 true, 2 undefined: the value of a literal whose atom has value v.
int lit_value(lbool v, bool negated)
{
    if (v == l_Undef)
        return 2;
    return (v == l_True) != negated ? 1 : 0;
}

bool false_or_unit(const int *vals, int n)
{
    int undef = 0;
    for (int i = 0; i < n; ++i) {
        if (vals[i] == 1)
            return false;
        // One undefined literal is tolerated because the others are false, so the clause still
        // forces its value. With two undefined it forces nothing.
        undef += vals[i] == 2;
    }
    return undef <= 1;
}
} // namespace

bool AxiomsProvider::may_conflict(lbool premise, lbool conclusion)
{
    // The clause is (not premise or conclusion). A true premise needs a conclusion that is not
    // already true; an undefined premise needs a false conclusion.
    return (premise == l_True && conclusion != l_True) || (premise == l_Undef && conclusion == l_False);
}

bool AxiomsProvider::may_conflict(lbool a, lbool b, lbool c, bool na, bool nb, bool nc)
{
    int v[3] = {lit_value(a, na), lit_value(b, nb), lit_value(c, nc)};
    return false_or_unit(v, 3);
}

bool AxiomsProvider::may_conflict(lbool a, lbool b, lbool c, lbool d, bool na, bool nb, bool nc, bool nd)
{
    int v[4] = {lit_value(a, na), lit_value(b, nb), lit_value(c, nc), lit_value(d, nd)};
    return false_or_unit(v, 4);
}

// --- lemma protocol -----------------------------------------------------------------

void AxiomsProvider::begin_lemma(ClauseList &lemmas)
{
    // The list is remembered, not the new clause, because growing the list may move its clauses.
    open = &lemmas;
    lemmas.emplace_back();
}

void AxiomsProvider::lemma_add_lit(TheoryLit l)
{
    if (!open)
        return;
    lbool c = const_value(mgr, l);
    if (c == l_False)
        return;
    // The half-built clause is removed and `open` cleared, so the remaining literals are ignored
    // and end_lemma neither counts nor proves it.
    if (c == l_True) {
        open->pop_back();
        open = nullptr;
        return;
    }
    open->back().push_back(l);
}

} // namespace na
} // namespace trux
