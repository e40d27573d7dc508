// Encoders of division, floor, congruence, products over if-then-else,
// products by sign, power, logarithm and arc sine. Every constraint is built
// through the term manager's constructors, so make-time simplification
// applies to it.
#include <cstring>
#include "smt/preprocessing/constraintencoder.h"

#include "smt/terms/termmanager.h"

#include <string>

namespace trux {

namespace {

using TermList = ConstraintEncoder::TermList;

// Strict comparisons are spelled through make_leq alone: x > 0 is the negation of x <= 0, and x <
// 0 the negation of 0 <= x.
const Term_ *gt0(TermManager *m, const Term_ *x) { return m->make_not(m->make_leq(x, m->make_number(0))); }
const Term_ *lt0(TermManager *m, const Term_ *x) { return m->make_not(m->make_leq(m->make_number(0), x)); }
const Term_ *implies(TermManager *m, const Term_ *a, const Term_ *b) { return m->make_or(m->make_not(a), b); }

// x * x * ... * x with n factors, left nested.
const Term_ *power(TermManager *m, const Term_ *x, long n)
{
    // The product starts at x, so n = 3 gives (x * x) * x, and any n below 2 gives x itself: n = 0
    // does not yield 1.
    const Term_ *p = x;
    for (long i = 1; i < n; ++i) p = m->make_times(p, x);
    return p;
}

} // namespace

bool DivideEncoder::operator()(TermManager *m, const Term_ *t, const Term_ *&, TermList &cs,
                               ConstraintEncoder::TermSet &)
{
    // Made on the first call and kept in the encoder, so that all its divisions by zero share one
    // function symbol.
    if (!uf_symbol) {
        std::string name = ".uf." + SymbolTag::to_str(SymbolTag::DIVIDE).substr(11);
        uf_symbol = m->make_symbol(name, m->get_function_type({m->real_type}, m->real_type));
    }
    const Term_ *a = t->children[0], *b = t->children[1];
    const Term_ *z = m->make_equal(b, m->make_number(0));
    // Multiplying back avoids the quotient: for 7 / 2 the clause is 2 * t = 7. When b is zero the
    // clause holds whatever t is, and the cases below settle t.
    cs.push_back(m->make_or(z, m->make_equal(m->make_times(b, t), a)));
    if (use_uf) {
        // A divisor known to be nonzero folds z to false, and the zero case needs no constraint.
        if (z == m->false_term) return false;
        // The function takes the numerator alone, so two divisions by zero with equal numerators
        // get equal results, while the value itself stays open.
        cs.push_back(implies(m, z, m->make_equal(t, m->make_uninterpreted_function(uf_symbol, {a}))));
    } else {
        cs.push_back(implies(m, z, m->make_equal(t, m->make_number(0))));
    }
    return false;
}

bool RemainderByZeroEncoder::operator()(TermManager *m, const Term_ *t, const Term_ *&out, TermList &,
                                        ConstraintEncoder::TermSet &)
{
    // The match is by arity and name. The application is replaced by its own argument through out,
    // and no constraint is added.
    if (t->arity() == 1 && m->is_uninterpreted_function(t->symbol) &&
        std::strcmp(t->symbol->name, ".uf.mod") == 0) {
        out = t->children[0];
    }
    return false;
}

bool FloorEncoder::operator()(TermManager *m, const Term_ *t, const Term_ *&, TermList &cs,
                              ConstraintEncoder::TermSet &)
{
    const Term_ *a = t->children[0];
    // Together the two bounds say t <= a < t + 1. For a = -2.5 the integer that fits is -3, not
    // -2. Integrality is not stated here; the bounds alone admit a whole unit interval of reals.
    cs.push_back(m->make_leq(t, a));
    cs.push_back(m->make_not(m->make_leq(m->make_plus(t, m->make_number(1)), a)));
    return true;
}

bool LogEncoder::operator()(TermManager *m, const Term_ *t, const Term_ *&, TermList &cs,
                            ConstraintEncoder::TermSet &)
{
    const Term_ *a = t->children[0];
    // The logarithm is defined through its inverse, exp(t) = a. For a <= 0 the first disjunct
    // holds and t is left open; without it, the positive exp(t) would contradict such an a.
    cs.push_back(m->make_or(m->make_leq(a, m->make_number(0)), m->make_equal(m->make_exp(t), a)));
    return true;
}

bool ASinEncoder::operator()(TermManager *m, const Term_ *t, const Term_ *&, TermList &cs,
                             ConstraintEncoder::TermSet &)
{
    const Term_ *a = t->children[0];
    const Term_ *in = m->make_and(m->make_leq(m->make_number(-1), a), m->make_leq(a, m->make_number(1)));
    // Outside [-1, 1] no sine equals a, so the equation is guarded: asin(2) leaves t open instead
    // of making the constraints unsatisfiable.
    cs.push_back(implies(m, in, m->make_equal(m->make_sin(t), a)));
    return true;
}

bool IntModCongrEncoder::operator()(TermManager *m, const Term_ *t, const Term_ *&, TermList &cs,
                                    ConstraintEncoder::TermSet &added)
{
    m->is_int_modular_congruence(t->symbol, &modulus);
    const Term_ *a = t->children[0], *b = t->children[1];
    // The term's id in both names keeps the witnesses of different congruences apart. The buffer
    // is reused, so it must be emptied before each name.
    name_buffer.str("");
    name_buffer << ".int_mod_x_" << t->id;
    const Term_ *x = m->make_constant(m->make_symbol(name_buffer.str(), m->int_type));
    name_buffer.str("");
    name_buffer << ".int_mod_y_" << t->id;
    const Term_ *y = m->make_constant(m->make_symbol(name_buffer.str(), m->int_type));
    added.insert(x);
    added.insert(y);
    // The shared part b + modulus * x. With modulus 5 and b = 3, a = 13 is congruent with x = 2; a
    // = 14 is not, and needs x = 2 and y = 1.
    const Term_ *bnx = m->make_plus(b, m->make_times(m->make_number(modulus), x));
    cs.push_back(m->make_or(m->make_not(t), m->make_equal(a, bnx)));
    cs.push_back(m->make_or(t, m->make_equal(a, m->make_plus(y, bnx))));
    // y is a nonzero remainder, from 1 to modulus - 1. Were 0 or the modulus allowed, the negated
    // congruence could hold for congruent numbers.
    cs.push_back(m->make_leq(m->make_number(1), y));
    cs.push_back(m->make_leq(y, m->make_number(modulus - 1)));
    return true;
}

// Walks a nested if-then-else and pairs each numeral leaf with the condition of its path: ite(c,
// 2, ite(d, 3, 4)) gives 4 under not c and not d, 3 under not c and d, then 2 under c. s must be
// an if-then-else. On false the lists may be partly filled and must not be used.
bool TimesIteEncoder::collect_terminals(TermManager *m, const Term_ *s, TermList &conds, TermList &leaves)
{
    std::vector<std::pair<const Term_ *, const Term_ *>> st;
    hsh::HashSet<const Term_ *> met;
    const Term_ *c = s->children[0];
    st.emplace_back(s->children[1], c);
    st.emplace_back(s->children[2], m->make_not(c));
    while (!st.empty()) {
        // A copy, not a reference: the entry is overwritten and the stack may reallocate while u
        // and pc are still needed.
        auto [u, pc] = st.back();
        if (m->is_term_ite(u->symbol)) {
            // Gives up on an inner if-then-else reached twice, since walking shared subterms once
            // per path could multiply the leaves exponentially.
            if (!met.insert(u).second) return false;
            const Term_ *d = u->children[0];
            st.back() = {u->children[1], m->make_and(pc, d)};
            st.emplace_back(u->children[2], m->make_and(pc, m->make_not(d)));
            continue;
        }
        if (!m->is_number(u->symbol)) return false;
        st.pop_back();
        conds.push_back(pc);
        leaves.push_back(u);
    }
    return true;
}

void TimesIteEncoder::add_axioms(TermManager *m, const Term_ *t, const Term_ *other, const TermList &conds,
                                 const TermList &leaves, TermList &cs)
{
    for (size_t i = 0; i < conds.size(); ++i) {
        // On each path the factor is a numeral, so the product becomes linear: for ite(c, 2, 3) *
        // y, c implies t = 2 * y and not c implies t = 3 * y.
        cs.push_back(implies(m, conds[i], m->make_equal(t, m->make_times(leaves[i], other))));
    }
}

bool TimesIteEncoder::operator()(TermManager *m, const Term_ *t, const Term_ *&, TermList &cs,
                                 ConstraintEncoder::TermSet &)
{
    const Term_ *p = t->children[0], *q = t->children[1];
    const Term_ *ite = p, *other = q;
    if (!m->is_term_ite(p->symbol)) {
        ite = q;
        other = p;
    }
    if (!m->is_term_ite(ite->symbol)) return false;
    TermList conds, leaves;
    if (!collect_terminals(m, ite, conds, leaves)) return false;
    add_axioms(m, t, other, conds, leaves, cs);
    if (m->is_term_ite(other->symbol)) {
        // collect_terminals appends, so the first factor's entries must go before the roles are
        // swapped. If this second walk fails, the axioms already added stay.
        conds.clear();
        leaves.clear();
        if (collect_terminals(m, other, conds, leaves)) add_axioms(m, t, ite, conds, leaves, cs);
    }
    return false;
}

bool TimesZeroLineEncoder::operator()(TermManager *m, const Term_ *t, const Term_ *&, TermList &cs,
                                      ConstraintEncoder::TermSet &)
{
    const Term_ *a = t->children[0], *b = t->children[1];
    if (m->is_number(a->symbol) || m->is_number(b->symbol)) return false;
    const Term_ *zero = m->make_number(0);
    cs.push_back(m->make_iff(m->make_or(m->make_equal(a, zero), m->make_equal(b, zero)), m->make_equal(t, zero)));
    cs.push_back(m->make_iff(gt0(m, t), m->make_or(m->make_and(gt0(m, a), gt0(m, b)), m->make_and(lt0(m, a), lt0(m, b)))));
    // For a square the two equivalences above suffice: t is zero exactly when a is, and positive
    // for any other a, so it cannot be negative.
    if (a != b) {
        cs.push_back(
            m->make_iff(lt0(m, t), m->make_or(m->make_and(gt0(m, a), lt0(m, b)), m->make_and(lt0(m, a), gt0(m, b)))));
    }
    return true;
}

bool PowEncoder::operator()(TermManager *m, const Term_ *t, const Term_ *&out, TermList &cs,
                            ConstraintEncoder::TermSet &added)
{
    const Term_ *b = t->children[0], *e = t->children[1];
    QNumber ev;
    if (m->is_number(e->symbol, &ev)) {
        QNumber num = ev.get_num(), den = ev.get_den();
        int l = 0;
        // An exponent 1/l is encoded as a root, b = t^l. A denominator that does not fit an int
        // falls through to the general encoding.
        if (num == 1 && den.get_int(&l)) {
            const Term_ *eq = m->make_equal(b, power(m, t, l));
            // An even power is never negative, so the equation is guarded by 0 <= b; an odd root
            // needs no guard: b = -8 with exponent 1/3 gives t = -2.
            cs.push_back(l % 2 == 0 ? implies(m, m->make_leq(m->make_number(0), b), eq) : eq);
            return true;
        }
    }
    const Term_ *zero = m->make_number(0), *one = m->make_number(1), *m1 = m->make_number(-1);
    const Term_ *bz = m->make_equal(b, zero), *ez = m->make_equal(e, zero);
    cs.push_back(implies(m, m->make_and(bz, m->make_not(ez)), m->make_equal(t, zero)));
    LogEncoder log_enc;
    IntModCongrEncoder congr_enc;
    const Term_ *lb = m->make_log(b);
    log_enc(m, lb, out, cs, added);
    // For a positive base, b^e = exp(log(b) * e). The constraint just added for lb ties it to b;
    // without it the value of t would rest on an unconstrained logarithm.
    cs.push_back(m->make_or(m->make_leq(b, zero), m->make_equal(t, m->make_exp(m->make_times(lb, e)))));
    // A negative base: the sign follows the parity of the exponent, which
    // only an integer exponent has; a real one leaves these cases open (the
    // congruence takes integers only: pow(r, 3/2) would be a type error).
    if (e->symbol->get_output_type() == m->int_type) {
        const Term_ *g = m->make_int_modular_congruence(QNumber(2), e, zero);
        // A numeral exponent folds the congruence to true or false, which is
        // no congruence term to encode (pow(i, 100)).
        if (m->is_int_modular_congruence(g->symbol)) congr_enc(m, g, out, cs, added);
        // For b < 0 the logarithm is taken of -b, which is positive. With b = -2, ex is 8 for e =
        // 3 and t is -8; for e = 2, t is 4.
        const Term_ *lnb = m->make_log(m->make_times(m1, b));
        log_enc(m, lnb, out, cs, added);
        const Term_ *neg = m->make_not(m->make_leq(zero, b));
        const Term_ *ex = m->make_exp(m->make_times(lnb, e));
        cs.push_back(implies(m, m->make_and(neg, g), m->make_equal(t, ex)));
        cs.push_back(implies(m, m->make_and(neg, m->make_not(g)), m->make_equal(t, m->make_times(m1, ex))));
    }
    // The guard on b leaves 0^0 open, as does the zero-base constraint above.
    cs.push_back(implies(m, m->make_and(m->make_not(bz), ez), m->make_equal(t, one)));
    // Small exponents also tie t to plain products, such as t = (b * b) * b when e = 3. This holds
    // for a base of any sign and for a real-typed e, where the parity cases are not added.
    for (long i = 1; i <= 5; ++i) {
        cs.push_back(implies(m, m->make_equal(e, m->make_number(static_cast<int>(i))), m->make_equal(t, power(m, b, i))));
    }
    out = nullptr;
    return true;
}

} // namespace trux
