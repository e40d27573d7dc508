// Arithmetic simplifiers (sums, products, division, floor, power) and the
// linear normal form of equalities, inequalities and congruences over Int
// and Real: both sides are collected into one polynomial with exact
// rational coefficients, monomials ordered by term id, coefficients made
// coprime integers with a positive leading one, the constant moved to the
// right-hand side and integer constraints tightened. Equal constraints
// written differently thus become one term.
#include "smt/termsimplifications/simplifierutils.h"
#include "base/Sort.h"

namespace trux {
namespace termsimpl {

namespace {

bool is_plus(const TermManager *mgr, const Symbol *s)
{
    return s == mgr->plus_rat_symbol || s == mgr->plus_int_symbol;
}
bool is_times(const TermManager *mgr, const Symbol *s)
{
    return s == mgr->times_rat_symbol || s == mgr->times_int_symbol;
}
const Type *type_of(const Term_ *t) { return t->symbol->get_output_type(); }
// Decides between the Int and the Real version of a symbol: Int is chosen when the common
// supertype of both terms is Int itself, and every other pair falls to the Real symbol.
bool int_super(const TermManager *mgr, const Term_ *a, const Term_ *b)
{
    return mgr->get_supertype(type_of(a), type_of(b)) == mgr->int_type;
}

} // namespace

// The incoming symbol is ignored. Two numbers are folded, a zero summand is dropped, and otherwise
// the symbol is chosen again from the types of the arguments, so a sum of two Int terms gets the
// Int symbol even when the caller passed the Real one.
const Term_ *PlusSimpl::operator()(TermManager *mgr, const Symbol *, const Args &args)
{
    const Term_ *a = args[0], *b = args[1];
    QNumber va, vb;
    bool na = num_value(mgr, a, &va), nb = num_value(mgr, b, &vb);
    if (na && nb) return mgr->make_number(va + vb);
    if (na && va.is_zero()) return b;
    if (nb && vb.is_zero()) return a;
    const Symbol *s = int_super(mgr, a, b) ? mgr->plus_int_symbol : mgr->plus_rat_symbol;
    return build_ordered(mgr, s, a, b);
}

// Folds two numbers, and otherwise handles the factors 0 and 1 before a product is built. As in
// PlusSimpl, the symbol follows the argument types and not the symbol passed in.
const Term_ *TimesSimpl::operator()(TermManager *mgr, const Symbol *, const Args &args)
{
    const Term_ *a = args[0], *b = args[1];
    QNumber va, vb;
    bool na = num_value(mgr, a, &va), nb = num_value(mgr, b, &vb);
    if (na && nb) return mgr->make_number(va * vb);
    const Symbol *s = int_super(mgr, a, b) ? mgr->times_int_symbol : mgr->times_rat_symbol;
    if (na || nb) {
        const QNumber &c = na ? va : vb;
        const Term_ *t = na ? b : a;
        if (c.is_zero()) return mgr->make_number(0);
        if (c == 1L) return t;
        // A numeric factor goes first whichever side it came from, so x * 3 and 3 * x both become
        // 3 * x. The ordering of build_ordered is used just for products without a number.
        return build2(mgr, s, na ? a : b, t);
    }
    return build_ordered(mgr, s, a, b);
}

// Division by a nonzero number becomes multiplication by its inverse, so x / 4 turns into 1/4 * x
// and poly_norm can read the 1/4 as a coefficient. A divisor that is zero or not a number leaves
// the division as it stands; is_value later counts a value divided by 0 as a value of its own.
const Term_ *DivideSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    const Term_ *a = args[0], *b = args[1];
    QNumber va, vb;
    if (!num_value(mgr, b, &vb) || vb.is_zero()) return mgr->do_make_term(s, args);
    if (num_value(mgr, a, &va)) return mgr->make_number(va / vb);
    if (vb == 1L) return a;
    return mgr->make_times(mgr->make_number(vb.inv()), a);
}

// Uses floor(i + r) = i + floor(r) for integral i: the Int summands of a sum move outside and the
// floor stays around the rest. With n of type Int, floor(n + 5/2) gives ipart n and rest 5/2,
// hence n + 2.
const Term_ *FloorSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    const Term_ *x = args[0];
    QNumber v;
    if (type_of(x) == mgr->int_type) return x;
    if (num_value(mgr, x, &v)) return mgr->make_number(v.floor());
    if (!is_plus(mgr, x->symbol)) return mgr->do_make_term(s, args);
    // Split the sum into its Int summands and the rest, depth first, last
    // child first.
    std::vector<const Term_ *> stack{x->children[0], x->children[1]};
    const Term_ *ipart = nullptr, *rest = nullptr;
    while (!stack.empty()) {
        const Term_ *t = stack.back();
        stack.pop_back();
        // The Int test comes before the sum test, so a nested sum that is Int as a whole moves to
        // ipart in one piece instead of being split.
        if (type_of(t) == mgr->int_type) {
            ipart = ipart ? mgr->make_plus(ipart, t) : t;
        } else if (is_plus(mgr, t->symbol)) {
            stack.push_back(t->children[0]);
            stack.push_back(t->children[1]);
        } else {
            rest = rest ? mgr->make_plus(rest, t) : t;
        }
    }
    // The loop built sums through the manager's scratch list, which args
    // may be: rebuild from x.
    if (!ipart) return build1(mgr, s, x);
    // Every summand was an Int: the sum is integral and is its own floor.
    if (!rest) return ipart;
    const Term_ *fl = num_value(mgr, rest, &v) ? mgr->make_number(v.floor()) : build1(mgr, s, rest);
    return mgr->make_plus(ipart, fl);
}

// Exponents above this bound are left as powers: the expansion builds one
// product per unit of the exponent.
static const long kPowExpansionBound = 64;

// Expands a power into repeated products when the exponent is an integer number from -64 to 64.
// Exponent 0 gives 1 for every base, and a negative one gives the inverse of the positive power,
// so x to the -2 becomes 1 divided by x * x.
const Term_ *PowSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    const Term_ *x = args[0], *e = args[1];
    QNumber v;
    int n = 0;
    // The order of the tests matters: n is compared with the bound only after get_int has
    // succeeded in storing it. The bound also keeps the later negation of n within the range of
    // int.
    if (!num_value(mgr, e, &v) || !v.get_int(&n) || n > kPowExpansionBound || n < -kPowExpansionBound) {
        return mgr->do_make_term(s, args);
    }
    const Term_ *p = mgr->make_number(1);
    for (int k = 0; k < (n < 0 ? -n : n); ++k) {
        p = mgr->make_times(p, x);
    }
    return n < 0 ? mgr->make_divide(mgr->make_number(1), p) : p;
}

// --- linear normal form ---------------------------------------------------------------

// Reads both factors of a product, each into its own value when it is a
// number; true when at least one of them is.
static bool numeric_factors(const TermManager *mgr, const Term_ *t, QNumber *vx, QNumber *vy)
{
    // Both factors are read before the results are combined. A direct || of the two calls would
    // skip the second one when the first factor is a number, and poly_norm would then multiply by
    // a stale vy.
    const bool x = num_value(mgr, t->children[0], vx);
    const bool y = num_value(mgr, t->children[1], vy);
    return x || y;
}

// Writes t1 - t2, or just t1 when t2 is null, as the sum of coeffs[m] * m over monomials, plus k.
// Results are added to what the caller passes in, so monomials and coeffs must start empty and k
// at zero. A monomial that cancels keeps a zero entry in coeffs but is missing from monomials, so
// the latter is the list to go by.
void poly_norm(TermManager *mgr, const Term_ *t1, const Term_ *t2, bool integral, Args &monomials,
               CoeffTable &coeffs, QNumber &k, bool &all_int)
{
    all_int = true;
    std::vector<std::pair<const Term_ *, QNumber>> stack;
    stack.emplace_back(t1, QNumber(1L));
    if (t2) stack.emplace_back(t2, QNumber(-1L));
    QNumber vx, vy;
    while (!stack.empty()) {
        const Term_ *t = stack.back().first;
        // The multiplier is copied because pop_back destroys the stack entry that holds it.
        QNumber m = stack.back().second;
        stack.pop_back();
        if (num_value(mgr, t, &vx)) {
            k += m * vx;
        } else if (is_plus(mgr, t->symbol)) {
            stack.emplace_back(t->children[0], m);
            stack.emplace_back(t->children[1], m);
        } else if (is_times(mgr, t->symbol) && numeric_factors(mgr, t, &vx, &vy)) {
            bool nx = is_num(mgr, t->children[0]), ny = is_num(mgr, t->children[1]);
            if (nx && ny) {
                k += m * vx * vy;
            } else if (nx) {
                // The numeric factor moves into the multiplier, which distributes it over whatever
                // the other factor contains: 2 * (3 * x + 5) adds 6 to the coefficient of x and 10
                // to k. A product without a numeric factor falls to the last branch and is one
                // opaque monomial.
                stack.emplace_back(t->children[1], m * vx);
            } else {
                stack.emplace_back(t->children[0], m * vy);
            }
        } else {
            coeffs[t] += m;
            // A Real monomial clears the flag even if it cancels later; that merely withholds the
            // integer tightening in EqLeqSimpl.
            if (type_of(t) != mgr->int_type) all_int = false;
        }
    }
    for (auto &e : coeffs) {
        if (!e.second.is_zero()) monomials.push_back(e.first);
    }
    // The monomials were gathered in hash table order, so they need sorting before equal
    // polynomials can yield equal terms. Short lists use a selection sort in place; the keys of
    // coeffs are distinct, so there are no ties to settle.
    if (monomials.size() <= 15) {
        for (size_t i = 0; i < monomials.size(); ++i) {
            size_t best = i;
            for (size_t j = i + 1; j < monomials.size(); ++j) {
                if (Term_lt(monomials[j], monomials[best])) best = j;
            }
            std::swap(monomials[i], monomials[best]);
        }
    } else {
        sortimpl::sort(monomials.data(), monomials.size(), Term_lt);
    }
    // Multiplies by the common denominator d, then divides by the gcd g of the coefficients: 2/3 *
    // x + 4/3 * y - 1 becomes 2 * x + 4 * y - 3 with d = 3, then x + 2 * y - 3/2 with g = 2. The
    // constant may stay a fraction, which the tightening relies on. Both factors are positive, so
    // an inequality against zero keeps its direction, but the value of the polynomial changes;
    // callers that need the value pass integral = false.
    if (integral && !monomials.empty()) {
        QNumber d(1L);
        for (const Term_ *m : monomials) d = lcm(d, coeffs[m].get_den());
        QNumber g(0L);
        for (const Term_ *m : monomials) {
            QNumber &c = coeffs[m];
            c *= d;
            g = gcd(g, abs(c));
        }
        k *= d;
        if (!g.is_zero()) {
            QNumber gi = g.inv();
            for (const Term_ *m : monomials) coeffs[m] *= gi;
            k *= gi;
        }
    }
}

// Builds the sum from the last monomial to the first, so it nests to the right as m0 + (m1 + m2),
// and a coefficient of 1 leaves the bare monomial. Returns null for an empty list. Each monomial
// needs an entry in coeffs, and scratch must already have two elements, since they are assigned by
// index.
const Term_ *poly_to_term(TermManager *mgr, const Args &monomials, const CoeffTable &coeffs, Args &scratch)
{
    const Term_ *res = nullptr;
    for (size_t i = monomials.size(); i-- > 0;) {
        const Term_ *m = monomials[i];
        const QNumber &c = coeffs.find(m)->second;
        const Term_ *summand = m;
        if (c != 1L) {
            const Term_ *n = mgr->make_number(c);
            scratch[0] = n;
            scratch[1] = m;
            summand = mgr->do_make_term(int_super(mgr, n, m) ? mgr->times_int_symbol : mgr->times_rat_symbol,
                                        scratch);
        }
        if (!res) {
            res = summand;
        } else {
            scratch[0] = summand;
            scratch[1] = res;
            res = mgr->do_make_term(int_super(mgr, summand, res) ? mgr->plus_int_symbol : mgr->plus_rat_symbol,
                                    scratch);
        }
    }
    return res;
}

// Here s tells only whether an inequality or an equality is wanted; the Int or Real version comes
// from the two final sides, whose types can differ from those of the original arguments.
const Symbol *eqleq(TermManager *mgr, const Symbol *s, const Term_ *a, const Term_ *b)
{
    const Type *sup = mgr->get_supertype(type_of(a), type_of(b));
    if (s == mgr->leq_rat_symbol || s == mgr->leq_int_symbol) {
        return sup == mgr->int_type ? mgr->leq_int_symbol : mgr->leq_rat_symbol;
    }
    return mgr->make_equality_symbol(sup);
}

const Term_ *EqLeqSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    const Term_ *a = args[0], *b = args[1];
    // Holds for both relations, since equality and <= are reflexive.
    if (a == b) return mgr->true_term;
    const Type *ta = type_of(a);
    if (ta != real_type && ta != int_type) return generic(mgr, s, args);
    bool is_eq = mgr->is_equality(s);
    QNumber va, vb;
    bool na = num_value(mgr, a, &va), nb = num_value(mgr, b, &vb);
    if (na && nb) {
        bool r = is_eq ? va == vb : va <= vb;
        return r ? mgr->true_term : mgr->false_term;
    }
    // Shortcut for equalities whose sides are each a number or headed by an uninterpreted symbol.
    // No polynomial is needed: two such terms are ordered by id, and a number goes to the right.
    if (is_eq && (na || !mgr->is_interpreted(a->symbol)) && (nb || !mgr->is_interpreted(b->symbol))) {
        if (!na && !nb) {
            if (b->id < a->id) std::swap(a, b);
        } else {
            if (na) {
                std::swap(a, b);
                std::swap(va, vb);
            }
            // An Int term cannot equal a fraction, so x = 1/2 is false for x of type Int.
            if (type_of(a) == int_type && !vb.is_integer()) return mgr->false_term;
        }
        return build2(mgr, eqleq(mgr, s, a, b), a, b);
    }
    Args mons;
    CoeffTable coeffs;
    QNumber k;
    bool all_int = true;
    poly_norm(mgr, a, b, true, mons, coeffs, k, all_int);
    // All monomials cancelled, so the constraint reads k = 0 or k <= 0 and is decided by the
    // constant alone.
    if (mons.empty()) {
        bool r = is_eq ? k.is_zero() : k.sign() <= 0;
        return r ? mgr->true_term : mgr->false_term;
    }
    QNumber r;
    bool reversed = false;
    // The constraint is now P + k <= 0 (or = 0). With a positive leading coefficient it reads P <=
    // -k. Otherwise P is negated, which turns an inequality round to k <= -P; reversed records
    // that the number belongs on the left. An equality needs no such turn.
    if (coeffs[mons[0]].sign() > 0) {
        r = -k;
    } else {
        for (auto &e : coeffs) e.second.self_neg();
        r = k;
        reversed = !is_eq;
    }
    // The coefficients are integers here, so over Int monomials the left side is an integer and a
    // fractional bound can be rounded inwards. 2 * x <= 5 arrives as x <= 5/2 and becomes x <= 2,
    // while 5 <= 2 * x arrives as 5/2 <= x and becomes 3 <= x. Since r is known not to be an
    // integer, floor plus one is its ceiling. 2 * x = 5 has no solution.
    if (all_int && !r.is_integer()) {
        if (is_eq) return mgr->false_term;
        r = reversed ? r.floor() + 1L : r.floor();
    }
    const Term_ *lhs;
    const Term_ *rhs;
    // The coefficient can be left out: dividing by the gcd made it 1 or -1, and the sign step
    // above made it 1.
    if (mons.size() == 1) {
        lhs = mons[0];
        rhs = mgr->make_number(r);
    } else if (mons.size() == 2 && coeffs[mons[0]] == 1L && coeffs[mons[1]] == -1L && r.is_zero()) {
        lhs = mons[0];
        rhs = mons[1];
        // x - y with bound 0 is written as a plain comparison of x and y. When reversed, 0 <= x -
        // y means y <= x, hence the swap.
        if (reversed) std::swap(lhs, rhs);
        return build2(mgr, eqleq(mgr, s, lhs, rhs), lhs, rhs);
    } else {
        Args scratch(2, nullptr);
        lhs = poly_to_term(mgr, mons, coeffs, scratch);
        rhs = mgr->make_number(r);
    }
    if (reversed) std::swap(lhs, rhs);
    return build2(mgr, eqleq(mgr, s, lhs, rhs), lhs, rhs);
}

// Remainder of x on division by the positive integer m, in [0, m).
static QNumber mod_floor(const QNumber &x, const QNumber &m)
{
    // Rounding the quotient down rather than towards zero keeps the result non-negative for
    // negative x: for x = -7 and m = 3 the floor of -7/3 is -3, which gives -7 + 9 = 2.
    QNumber r = x - (x / m).floor() * m;
    return r;
}

// Brings a congruence into the form P = r modulo m, with a positive leading coefficient in P and r
// in [0, m). The modulus is carried by the symbol s, so the result is built with s again. Only the
// constant is reduced modulo m; the coefficients stay as they are.
const Term_ *IntModCongrSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    const Term_ *a = args[0], *b = args[1];
    QNumber m;
    mgr->is_int_modular_congruence(s, &m);
    if (m == 1L) return mgr->true_term;
    QNumber va, vb;
    if (num_value(mgr, a, &va) && num_value(mgr, b, &vb)) {
        return mod_floor(va - vb, m).is_zero() ? mgr->true_term : mgr->false_term;
    }
    Args mons;
    CoeffTable coeffs;
    QNumber k;
    bool all_int = true;
    // No scaling here, because dividing by a common factor is not valid modulo m: 2 * x = 0 modulo
    // 4 holds for x = 2, but x = 0 modulo 4 does not.
    poly_norm(mgr, a, b, false, mons, coeffs, k, all_int);
    if (mons.empty()) return mod_floor(k, m).is_zero() ? mgr->true_term : mgr->false_term;
    QNumber r;
    // Negating both sides preserves a congruence, so the sign can be chosen freely. For x + 5 = 0
    // modulo 3, r starts as -5 and is reduced to 1.
    if (coeffs[mons[0]].sign() < 0) {
        for (auto &e : coeffs) e.second.self_neg();
        r = k;
    } else {
        r = -k;
    }
    r = mod_floor(r, m);
    Args scratch(2, nullptr);
    const Term_ *lhs = poly_to_term(mgr, mons, coeffs, scratch);
    return build2(mgr, s, lhs, mgr->make_number(r));
}

// --- uninterpreted functions and arrays ----------------------------------------------------

const Term_ *UfArgArithSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    // Rewrites each Int or Real argument to its polynomial form, so that f(x + 1) and f(1 + x)
    // become the same term; other arguments pass through unchanged. The working lists live outside
    // this call, so a nested call sharing them would overwrite a list still in use.
    work_args.assign(args.begin(), args.end());
    for (size_t i = 0; i < work_args.size(); ++i) {
        const Term_ *x = work_args[i];
        const Type *tx = type_of(x);
        if (tx != real_type && tx != int_type) continue;
        // poly_norm adds to these three, so what the previous argument left behind must go first.
        coeffs.clear();
        monomials.clear();
        constant = 0L;
        bool all_int = true;
        // Scaling is off because the argument has to keep its value: f(2 * x) is not f(x).
        poly_norm(mgr, x, nullptr, false, monomials, coeffs, constant, all_int);
        build.assign(2, nullptr);
        const Term_ *t = poly_to_term(mgr, monomials, coeffs, build);
        // Null means that no monomial is left and the argument is just its constant. Otherwise a
        // nonzero constant is appended last, so 3 + x + x becomes 2 * x + 3.
        if (!t) {
            t = mgr->make_number(constant);
        } else if (!constant.is_zero()) {
            build[0] = t;
            build[1] = mgr->make_number(constant);
            t = mgr->do_make_term(tx == int_type ? mgr->plus_int_symbol : mgr->plus_rat_symbol, build);
        }
        work_args[i] = t;
    }
    return mgr->do_make_term(s, work_args);
}

const Term_ *ArrayWriteSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    // The parts are copied out of args first, because args may be the manager's scratch list,
    // which the loop refills.
    const Term_ *a = args[0], *i = args[1], *v = args[2];
    for (;;) {
        const Term_ *r = nullptr;
        // A second write to the same index hides the first, so the inner one is dropped, or the
        // outer one if both store the same value. Indices are compared as pointers, and only the
        // directly enclosed write is looked at.
        if (mgr->is_array_write(a->symbol) && a->children[1] == i) {
            if (a->children[2] == v) {
                r = a;
            } else {
                mgr->scratch_args.assign({a->children[0], i, v});
                r = uf(mgr, s, mgr->scratch_args);
            }
        } else if (mgr->is_array_const(a->symbol) && a->children[0] == v) {
            r = a;
        } else if (mgr->is_array_read(v->symbol) && v->children[0] == a && v->children[1] == i) {
            // Writing back what the array already holds at that index changes nothing.
            r = a;
        } else {
            mgr->scratch_args.assign({a, i, v});
            return uf(mgr, s, mgr->scratch_args);
        }
        // Dropping a write can bring a further match to the surface, so a result that is itself a
        // write goes through the rules again with its own parts.
        if (r->symbol != s) return r;
        a = r->children[0];
        i = r->children[1];
        v = r->children[2];
    }
}

const Term_ *ArrayReadSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    const Term_ *a = args[0], *i = args[1];
    if (mgr->is_array_const(a->symbol)) return a->children[0];
    // With a constant array and index, the writes are searched from the outermost inwards: reading
    // index 1 of a constant array of 0 with 5 written at 1 and then 7 at 2 skips the write at 2
    // and returns 5.
    if (is_value(mgr, a, false) && is_value(mgr, i, false)) {
        const Term_ *c = a;
        for (;;) {
            if (mgr->is_array_const(c->symbol)) return c->children[0];
            if (!mgr->is_array_write(c->symbol)) break;
            const Term_ *j = c->children[1], *u = c->children[2], *b = c->children[0];
            const Term_ *e = mgr->make_equal(j, i);
            if (e == mgr->true_term) return u;
            // An undecided comparison stops the search, since this write might be the one that is
            // read. The writes already skipped have different indices and are left out of the
            // remaining read.
            if (e != mgr->false_term) break;
            c = b;
        }
        a = c;
    }
    mgr->scratch_args.assign({a, i});
    return uf(mgr, s, mgr->scratch_args);
}

// --- values and generic equality -------------------------------------------------------------

bool is_value(TermManager *mgr, const Term_ *t, bool accept_at_names)
{
    // Decides by the shape of the term whether it denotes a fixed value, with a separate test per
    // kind of type. Booleans, numbers, rounding modes and arrays return from their own branch, so
    // the final test for names starting with @ applies to the remaining types.
    const Type *ty = type_of(t);
    if (ty == mgr->bool_type) return t == mgr->true_term || t == mgr->false_term;
    const auto &c = ty->components;
    bool array = c.size() == 3 && c[0] == mgr->array_ctor_type;
    if (ty == mgr->int_type || ty == mgr->real_type || mgr->is_bv_type(ty) ||
        (c.size() == 2 && c[0] == mgr->fp_ctor_type)) {
        if (is_num(mgr, t)) return true;
        return mgr->get_tag(t->symbol) == SymbolTag::DIVIDE && t->children[1] == mgr->make_number(0) &&
               is_value(mgr, t->children[0], accept_at_names);
    }
    if (ty == mgr->fprounding_type) {
        const Symbol *s = t->symbol;
        return mgr->is_fprounding_even(s) || mgr->is_fprounding_zero(s) || mgr->is_fprounding_plus_inf(s) ||
               mgr->is_fprounding_minus_inf(s);
    }
    if (array) {
        // An array is a value when its chain of writes ends in a constant array and every index,
        // stored element and the default are values. The loop follows the writes, so recursion
        // deepens with nested element terms and not with the number of writes.
        const Term_ *x = t;
        while (!mgr->is_array_const(x->symbol)) {
            if (!mgr->is_array_write(x->symbol) || !is_value(mgr, x->children[1], accept_at_names) ||
                !is_value(mgr, x->children[2], accept_at_names)) {
                return false;
            }
            x = x->children[0];
        }
        return is_value(mgr, x->children[0], accept_at_names);
    }
    if (t->symbol->arity == 0 && mgr->is_enum_value(t->symbol)) return true;
    return accept_at_names && t->symbol->name[0] == '@';
}

namespace {
struct ArrayTable {
    hsh::HashMap<const Term_ *, const Term_ *> entries;
    // Element at every index not in entries; stays null when the chain of writes does not end in a
    // constant array.
    const Term_ *deflt = nullptr;
};

void fill_array_table(TermManager *mgr, const Term_ *a, ArrayTable &tbl)
{
    std::vector<const Term_ *> writes;
    for (const Term_ *x = a; x;) {
        if (mgr->is_array_const(x->symbol)) {
            tbl.deflt = x->children[0];
            break;
        }
        if (!mgr->is_array_write(x->symbol)) break;
        writes.push_back(x);
        x = x->children[0];
    }
    // Inner writes first, so an outer write of the same index wins.
    for (size_t k = writes.size(); k-- > 0;) {
        tbl.entries[writes[k]->children[1]] = writes[k]->children[2];
    }
}
} // namespace

// Returns 1 when the arrays are equal, -1 when they differ and 0 when that cannot be decided.
// Entries are matched by index pointer, so the indices have to be values, which GenericEqSimpl
// checks before calling.
int eval_array_values(TermManager *mgr, const Term_ *a, const Term_ *b)
{
    ArrayTable ta, tb;
    fill_array_table(mgr, a, ta);
    fill_array_table(mgr, b, tb);
    if (!ta.deflt || !tb.deflt) return 0;
    auto cmp = [mgr](const Term_ *x, const Term_ *y) {
        const Term_ *e = mgr->make_equal(x, y);
        return e == mgr->true_term ? 1 : e == mgr->false_term ? -1 : 0;
    };
    // The defaults matter only at an index that neither table lists; over a
    // finite index sort the listed indices (distinct values) may be all.
    uint64_t listed = ta.entries.size();
    for (auto &e : tb.entries)
        listed += ta.entries.count(e.first) ? 0 : 1;
    QNumber size;
    const Type *ty = type_of(a);
    // With a one-bit index type and both indices listed, listed = 2 reaches size = 2, so no index
    // reads a default and arrays with different defaults can still be equal.
    bool covered = mgr->is_finite_domain_type(ty->components[1], &size) &&
                   !(QNumber(static_cast<long>(listed)) < size);
    int r = 1;
    if (!covered) {
        r = cmp(ta.deflt, tb.deflt);
        if (r != 1) return r;
    }
    for (auto &e : ta.entries) {
        auto it = tb.entries.find(e.first);
        if (it != tb.entries.end()) {
            r = cmp(e.second, it->second);
            // Removing the shared index leaves the second loop with those that only b lists, which
            // are compared with the default of a.
            tb.entries.erase(e.first);
        } else {
            r = cmp(e.second, tb.deflt);
        }
        if (r != 1) return r;
    }
    for (auto &e : tb.entries) {
        auto it = ta.entries.find(e.first);
        r = cmp(it != ta.entries.end() ? it->second : ta.deflt, e.second);
        if (r != 1) return r;
    }
    return 1;
}

const Term_ *GenericEqSimpl::operator()(TermManager *mgr, const Symbol *, const Args &args)
{
    const Term_ *a = args[0], *b = args[1];
    if (a == b) return mgr->true_term;
    bool na = is_num(mgr, a), nb = is_num(mgr, b);
    // The pointers are already known to differ, so this relies on equal numbers being one shared
    // term.
    if (na && nb) return mgr->false_term;
    const Type *ta = type_of(a);
    if (ta->components.size() == 3 && ta->components[0] == mgr->array_ctor_type) {
        if (mgr->is_array_const(a->symbol) && mgr->is_array_const(b->symbol)) {
            // Two constant arrays are equal exactly when their elements are, so the question
            // passes to the element type.
            return mgr->make_equal(a->children[0], b->children[0]);
        }
        if (is_value(mgr, a, true) && is_value(mgr, b, true)) {
            // An undecided result of 0 falls through, and an ordinary equation is built below.
            int r = eval_array_values(mgr, a, b);
            if (r == -1) return mgr->false_term;
            if (r == 1) return mgr->true_term;
        }
    }
    if (na) {
        std::swap(a, b);
    } else if (!nb) {
        if (a->symbol->arity == 0 && b->symbol->arity == 0 && mgr->is_enum_value(a->symbol) &&
            mgr->is_enum_value(b->symbol)) {
            return mgr->false_term;
        }
        // Two different rounding-mode constants are different modes.
        if (ta == mgr->fprounding_type && is_value(mgr, a, false) && is_value(mgr, b, false)) {
            return mgr->false_term;
        }
        // Ordering by id makes a = b and b = a the same term; a number has already been moved to
        // the right instead.
        if (b->id < a->id) std::swap(a, b);
    }
    const Symbol *eq = mgr->make_equality_symbol(mgr->get_supertype(type_of(a), type_of(b)));
    return build2(mgr, eq, a, b);
}

} // namespace termsimpl
} // namespace trux
