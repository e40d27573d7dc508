// The projections of the interval propagator: arithmetic operations,
// conversions and negation, then the atoms and classifiers.
#include "smt/fp/fpicp.h"

#include "smt/terms/termmanager.h"

namespace trux {
namespace fp {

namespace {

// NaN is ruled out before is_zero is asked, so callers may pass an interval end that is NaN. Both
// signs count as zero; code that must tell -0 from +0 has to look at the sign itself.
bool zero(const IEEEFloat &v) { return !v.is_nan() && v.is_zero(); }

// The rounding mode travels inside the value. Working on a copy keeps the interval end that was
// passed in from picking up a mode.
IEEEFloat with_mode(const IEEEFloat &v, IEEEFloat::rounding_mode m)
{
    IEEEFloat r(v);
    r.set_rounding_mode(m);
    return r;
}

// The compound operators round by the mode stored in their left operand, so the mode is set on the
// copy of a and the mode of b plays no part.
IEEEFloat op_value(FpIcp::operation op, const IEEEFloat &a, const IEEEFloat &b, IEEEFloat::rounding_mode m)
{
    IEEEFloat r = with_mode(a, m);
    switch (op) {
    case FpIcp::OP_ADD:
        r += b;
        break;
    case FpIcp::OP_SUB:
        r -= b;
        break;
    case FpIcp::OP_MUL:
        r *= b;
        break;
    case FpIcp::OP_DIV:
        r /= b;
        break;
    }
    return r;
}

// An undecided sign stays undecided. arith_direct uses this to treat x - y as x + (-y).
lbool lneg(lbool b) { return b == l_Undef ? l_Undef : (b == l_True ? l_False : l_True); }
bool ldef(lbool b) { return b != l_Undef; }
bool ltrue(lbool b) { return b == l_True; }
bool lsame(lbool a, lbool b) { return a == b; }
// l_Undef counts as false here, so an unknown sign would be read as positive. A caller must know
// that both signs are settled before it trusts the result.
lbool lxor(lbool a, lbool b) { return (a == l_True) != (b == l_True) ? l_True : l_False; }

// An undecided sign falls through to the positive infinity, so neg has to be settled first. The
// same holds for zero_of.
FpIcp::specialval inf_of(lbool neg) { return neg == l_True ? FpIcp::SPECIAL_MINUS_INF : FpIcp::SPECIAL_PLUS_INF; }
FpIcp::specialval zero_of(lbool neg) { return neg == l_True ? FpIcp::SPECIAL_MINUS_ZERO : FpIcp::SPECIAL_PLUS_ZERO; }

// The upper end of a direct product or quotient. A NaN corner (zero times
// infinity, infinity over infinity) is passed over: the values next to it
// reach no further than the other corners, which get_max keeps.
IEEEFloat corner_max(const std::vector<IEEEFloat> &v)
{
    // The list must hold at least one value, since v[0] is read unconditionally. direct_max
    // returns before this call when it has collected nothing.
    IEEEFloat r = v[0];
    for (size_t i = 1; i < v.size(); ++i) r = FpIcp::get_max(r, v[i]);
    return r;
}

bool any_nan(const std::vector<IEEEFloat> &v)
{
    for (const IEEEFloat &x : v)
        if (x.is_nan()) return true;
    return false;
}

// One NaN in the list makes the result NaN, in contrast to corner_max. narrow ignores a NaN bound,
// so a single undefined corner leaves the lower end of the domain where it is. The list must not
// be empty.
IEEEFloat fold_min(const std::vector<IEEEFloat> &v)
{
    IEEEFloat r = v[0];
    for (size_t i = 1; i < v.size(); ++i) r = FpIcp::get_min(r, v[i]);
    return r;
}

// The ends of an inverse bound fold. There a NaN corner says nothing about
// the operand: x * inf = inf holds for every positive x, while the corner
// bounds around inf / inf would pin x next to zero. Both ends are then NaN,
// which narrows nothing.
IEEEFloat fold_max(const std::vector<IEEEFloat> &v) { return any_nan(v) ? fold_min(v) : corner_max(v); }

// One step from an end of an interval towards its inside, past the other
// zero: the nonzero or finite neighbour of a zero or infinite end.
IEEEFloat inward(const IEEEFloat &end, bool upper_end)
{
    IEEEFloat v(end);
    // The flag true steps upwards, so an upper end moves down and a lower end moves up: +infinity
    // as an upper end becomes the largest finite value, -infinity as a lower end its negation. A
    // second step follows if the first lands on a zero, because a zero would only produce another
    // undefined corner against an infinity.
    v.next_representable(!upper_end);
    if (zero(v)) v.next_representable(!upper_end);
    return v;
}

// The upper end of a direct product or quotient over X and Y. A NaN corner
// (zero times infinity, infinity over infinity) stands for the values next
// to it, which are signed zeros and infinities the other corners need not
// reach: -0 * -max is +0 above every other corner of [-0, +inf] * [-inf, +0],
// and max / +inf is +0 above the corners -1 / +inf of [-1, +inf] / {+inf}.
IEEEFloat direct_max(FpIcp::operation op, const FpValueInterval &X, const FpValueInterval &Y,
                     IEEEFloat::rounding_mode m)
{
    std::vector<IEEEFloat> v;
    // A one-point operand has no inside to step into, so its end must not be replaced by a
    // neighbour that lies outside the interval.
    const bool xs = packed_eq(X.lo(), X.hi()), ys = packed_eq(Y.lo(), Y.hi());
    for (bool xu : {true, false})
        for (bool yu : {true, false}) {
            const IEEEFloat &a = xu ? X.hi() : X.lo(), &b = yu ? Y.hi() : Y.lo();
            IEEEFloat c = op_value(op, a, b, m);
            if (!c.is_nan()) {
                v.push_back(c);
                continue;
            }
            // For the corner -0 * -infinity of [-0, +inf] * [-inf, +0], stepping b gives -0 * -max
            // = +0, and stepping a gives the least positive subnormal times -infinity = -infinity.
            // Both are products close to the corner, and the +0 is the one that raises the bound.
            if (!ys) v.push_back(op_value(op, a, inward(b, yu), m));
            if (!xs) v.push_back(op_value(op, inward(a, xu), b, m));
        }
    // This happens when both operands are single points whose result is NaN, for example {+0} *
    // {+inf}. The NaN returned tells narrow that there is no upper bound to apply.
    if (v.empty()) {
        IEEEFloat nan(X.lo().get_format(), IEEEFloat::ROUND_NEAREST_EVEN);
        nan.self_nan();
        return nan;
    }
    return corner_max(v);
}

} // namespace

// Steps 6 to 8 of a direct projection: raise the lower bound (unless a NaN
// must stay possible), lower the upper bound.
const Term_ *FpIcp::narrow(const Term_ *t, const IEEEFloat &lo, const IEEEFloat &hi, bool allow_lower, bool changed)
{
    FpValueInterval &T = domain(t);
    // A NaN lower end means that NaN is still a possible value, and raising that end would drop
    // it. With allow_lower false such an end stays, while a lower end that is already a number may
    // still be raised.
    if (!lo.is_nan() && packed_lt(T.lo(), lo) && (allow_lower || !T.lo().is_nan())) {
        set_lower(t, lo);
        changed = true;
    }
    // The domain is looked up again because set_lower may just have changed it. Bounds only ever
    // shrink here: a computed bound that is wider than the current one is ignored.
    if (!hi.is_nan() && packed_lt(hi, domain(t).hi())) {
        set_upper(t, hi);
        return t;
    }
    return changed ? t : nullptr;
}

// Shared body of the four forward projections, narrowing z from x and y. Cases with a fixed
// special result come first, since the corner computation can't express them well; the rest
// compute a bound for each end and pass them to narrow. nan_excluded records whether the operands
// rule out a NaN result.
const Term_ *FpIcp::arith_direct(operation op, const ProjData &d)
{
    const Term_ *z = d.result, *x = d.first, *y = d.second;
    if (is_nan(domain(z))) return check_op_conflict(op, z, d, true);
    const FpValueInterval &X = domain(x);
    const FpValueInterval &Y = domain(y);
    lbool nx = X.get_nan(), ny = Y.get_nan();
    if (nx == l_True || ny == l_True) {
        set_nan(z, true);
        return z;
    }
    // While an operand may still be NaN, so may the result, and no numeric bound is derived until
    // that is settled.
    if (nx == l_Undef || ny == l_Undef) return nullptr;
    lbool ix = is_inf(X), iy = is_inf(Y), sx = get_sign(X), sy = get_sign(Y);
    // From here on sy is the sign of the term being added, so the infinity cases serve both
    // operations. For x = {+inf} and y = {-inf}, the flipped sign agrees with sx and the
    // difference is +infinity. The bounds below still use the ends of Y itself.
    if (op == OP_SUB) sy = lneg(sy);
    IEEEFloat::rounding_mode ml = get_rounding(d.rounding, true), mu = get_rounding(d.rounding, false);
    IEEEFloat lo, hi;
    bool nan_excluded = true;
    switch (op) {
    case OP_ADD:
    case OP_SUB: {
        // Infinities with equal effective signs add to that infinity, opposite ones give NaN. With
        // one operand infinite and the other only possibly so, the result is fixed just when the
        // signs agree: {+inf} + [1, +inf] is +infinity, but {+inf} + [-inf, 1] may be NaN and goes
        // on to the general bounds.
        if (ltrue(ix) && ltrue(iy)) return check_set_special(z, lsame(sx, sy) ? inf_of(sx) : SPECIAL_NAN);
        if (ltrue(ix) && iy == l_False) return check_set_special(z, inf_of(sx));
        if (ltrue(ix) && iy == l_Undef && lsame(sy, sx)) return check_set_special(z, inf_of(sx));
        if (!ltrue(ix) && ltrue(iy)) {
            if (ix == l_False) return check_set_special(z, inf_of(sy));
            if (ix == l_Undef && lsame(sx, sy)) return check_set_special(z, inf_of(sy));
        }
        if (op == OP_ADD) {
            lo = op_value(OP_ADD, X.lo(), Y.lo(), ml);
            hi = op_value(OP_ADD, X.hi(), Y.hi(), mu);
        } else {
            // A difference grows with x and shrinks as y grows, so opposite ends are paired: [1,
            // 2] - [3, 5] gives 1 - 5 = -4 and 2 - 3 = -1.
            lo = op_value(OP_SUB, X.lo(), Y.hi(), ml);
            hi = op_value(OP_SUB, X.hi(), Y.lo(), mu);
        }
        // A sum of numbers is NaN only for infinities of opposite sign. That can't happen if one
        // operand is finite or if both effective signs are known and equal.
        nan_excluded = ix == l_False || iy == l_False || (ldef(sx) && ldef(sy) && sx == sy);
        break;
    }
    case OP_MUL: {
        bool xz = contains_zero(X.lo(), X.hi()), yz = contains_zero(Y.lo(), Y.hi());
        if (ltrue(ix) && ltrue(iy)) return check_set_special(z, lsame(sx, sy) ? SPECIAL_PLUS_INF : SPECIAL_MINUS_INF);
        bool special_done = false;
        if (ltrue(ix) != ltrue(iy)) {
            // O is the operand that is not known to be infinite. If it consists of zeros the
            // product is NaN; if it excludes zero and has a known sign the product is a signed
            // infinity; if it merely contains zero among other values, both outcomes remain and
            // the general bounds apply.
            const FpValueInterval &O = ltrue(ix) ? Y : X;
            bool oz = ltrue(ix) ? yz : xz;
            lbool so = ltrue(ix) ? sy : sx;
            if (oz) {
                if (zero(O.lo()) && zero(O.hi())) return check_set_special(z, SPECIAL_NAN);
            } else if (ldef(so)) {
                return check_set_special(z, inf_of(lxor(sx, sy)));
            } else {
                special_done = true;
            }
        }
        // A zero product needs both signs, because -0 and +0 are distinct values in the domain:
        // [-3, -1] * {+0} is -0. The other factor must also be known finite, or the product could
        // be NaN.
        if (!special_done && ldef(sx) && ldef(sy)) {
            if (ix == l_False && zero(Y.lo()) && zero(Y.hi())) return check_set_special(z, zero_of(lxor(sx, sy)));
            if (iy == l_False && zero(X.lo()) && zero(X.hi())) return check_set_special(z, zero_of(lxor(sx, sy)));
        }
        // With one factor fixed the product is monotone in the other, so the extremes lie at the
        // corners: [-2, 3] * [-1, 4] has corners 2, -8, -3 and 12, which give [-8, 12].
        lo = fold_min({op_value(OP_MUL, X.lo(), Y.lo(), ml), op_value(OP_MUL, X.lo(), Y.hi(), ml),
                       op_value(OP_MUL, X.hi(), Y.lo(), ml), op_value(OP_MUL, X.hi(), Y.hi(), ml)});
        hi = direct_max(OP_MUL, X, Y, mu);
        // Infinity times zero is the one way to NaN. It needs its own test because the zero may
        // lie inside an interval, where no corner shows it: [-1, 1] * [1, +inf] has the corners
        // -1, -inf, 1 and +inf, yet 0 * inf is possible.
        nan_excluded = (ix == l_False || !yz) && (iy == l_False || !xz);
        break;
    }
    case OP_DIV: {
        if (ltrue(ix) && ltrue(iy)) return check_set_special(z, SPECIAL_NAN);
        if (ltrue(ix) && iy == l_False && ldef(sy)) return check_set_special(z, inf_of(lxor(sx, sy)));
        if (ix == l_False && ltrue(iy) && ldef(sx)) return check_set_special(z, zero_of(lxor(sx, sy)));
        // The corners bound the quotient only if the divisor keeps one sign and has no zero at its
        // ends. Otherwise the quotient jumps between the infinities inside the interval.
        bool y_nonzero = Y.lo().get_sign() == Y.hi().get_sign() && !zero(Y.lo()) && !zero(Y.hi());
        if (y_nonzero) {
            if (X.singleton() && zero(X.lo()) && ldef(sx) && ldef(sy))
                return check_set_special(z, zero_of(lxor(sx, sy)));
            lo = fold_min({op_value(OP_DIV, X.lo(), Y.lo(), ml), op_value(OP_DIV, X.lo(), Y.hi(), ml),
                           op_value(OP_DIV, X.hi(), Y.lo(), ml), op_value(OP_DIV, X.hi(), Y.hi(), ml)});
            hi = direct_max(OP_DIV, X, Y, mu);
            // NaN can still arise from infinity over infinity, but infinities sit at interval
            // ends, so then a corner is NaN, fold_min yields NaN, and narrow leaves the lower end
            // alone. No separate test is needed, unlike for the product.
            nan_excluded = true;
            break;
        }
        // The divisor is a single zero at this point, since a nonzero one was handled above. Zero
        // over zero is NaN, and a dividend of known sign without zero gives an infinity signed by
        // both operands. A wider divisor that includes zero gives no bound.
        if (Y.singleton()) {
            if (zero(X.lo()) && zero(X.hi())) return check_set_special(z, SPECIAL_NAN);
            if (!zero(X.lo()) && !zero(X.hi()) && ldef(sx) && ldef(sy))
                return check_set_special(z, inf_of(lxor(sx, sy)));
        }
        return check_op_conflict(OP_DIV, z, d, true);
    }
    }
    // The conflict check runs only when neither bound moved, so a projection that made progress
    // returns at once.
    const Term_ *r = narrow(z, lo, hi, nan_excluded, false);
    return r ? r : check_op_conflict(op, z, d, true);
}

const Term_ *FpIcp::proj_add_direct(const ProjData &d) { return arith_direct(OP_ADD, d); }
const Term_ *FpIcp::proj_sub_direct(const ProjData &d) { return arith_direct(OP_SUB, d); }
const Term_ *FpIcp::proj_mul_direct(const ProjData &d) { return arith_direct(OP_MUL, d); }
const Term_ *FpIcp::proj_div_direct(const ProjData &d) { return arith_direct(OP_DIV, d); }

// Steps 1 to 3 and 6 to 8 of an inverse projection around the bounds lo, hi.
const Term_ *FpIcp::arith_inverse(operation op, const Term_ *t, const Term_ *, const IEEEFloat &lo,
                                  const IEEEFloat &hi, const ProjData &d)
{
    const Term_ *r = narrow(t, lo, hi, true, false);
    return r ? r : check_op_conflict(op, t, d, false);
}

// Expands inside a projection that has a parameter d, may return from it, and leaves Ti, Z and O_
// declared for the code that follows. T is the operand to narrow and O the other one. A side that
// is NaN for certain leads to the conflict check, an undecided result or other operand to null. A
// non-null DIVISOR must have a range without zero, as the quotient or product used for the bounds
// says nothing useful otherwise.
#define TRUX_INV_PRELUDE(OP, T, O, DIVISOR)                                                            \
    const FpValueInterval &Ti = domain(T);                                                             \
    if (Ti.get_nan() == l_True) return check_op_conflict(OP, T, d, false);                            \
    lbool nz_ = domain(d.result).get_nan(), no_ = domain(O).get_nan();                                 \
    if (nz_ == l_True || no_ == l_True) return check_op_conflict(OP, T, d, false);                     \
    if (nz_ == l_Undef || no_ == l_Undef) return nullptr;                                              \
    if (DIVISOR) {                                                                                     \
        const FpValueInterval &Dv = domain(DIVISOR);                                                   \
        if (Dv.lo().get_sign() != Dv.hi().get_sign() || zero(Dv.lo()) || zero(Dv.hi()))              \
            return check_op_conflict(OP, T, d, false);                                                 \
    }                                                                                                  \
    const FpValueInterval &Z = domain(d.result);                                                       \
    const FpValueInterval &O_ = domain(O);

// Solves z = x + y for x as z - y, pairing opposite ends: the least x comes from the least z and
// the greatest y. If both ends are zeros the sign of their difference can't be relied on, so the
// bound is set to the outer zero.
const Term_ *FpIcp::proj_add_inv1(const ProjData &d)
{
    // Null switches off the zero test in the prelude, as no division takes part here.
    const Term_ *divisor = nullptr;
    // The zero case for the lower bound matters: with z = +0 and y = +0, x = -0 is a solution
    // because -0 + +0 is +0 when rounding to nearest. A lower bound of +0 would lose it.
    TRUX_INV_PRELUDE(OP_ADD, d.first, d.second, divisor)
    IEEEFloat lo = zero(Z.lo()) && zero(O_.hi()) ? special(Z.lo().get_format(), SPECIAL_MINUS_ZERO)
                                                 : theta_round(OP_SUB, true, Z.lo(), O_.hi(), true);
    IEEEFloat hi = zero(Z.hi()) && zero(O_.lo()) ? special(Z.lo().get_format(), SPECIAL_PLUS_ZERO)
                                                 : theta_round(OP_SUB, false, Z.hi(), O_.lo(), true);
    return arith_inverse(OP_ADD, d.first, d.second, lo, hi, d);
}

const Term_ *FpIcp::proj_add_inv2(const ProjData &d)
{
    // Addition is commutative, so y is narrowed as if it were the first operand. The swap is made
    // on a copy and leaves the caller's data alone.
    ProjData s = d;
    std::swap(s.first, s.second);
    return proj_add_inv1(s);
}

// Solves z = x - y for x as z + y. A sum grows with both terms, so like ends are paired: z = [1,
// 2] and y = [3, 4] bound x around [4, 6].
const Term_ *FpIcp::proj_sub_inv1(const ProjData &d)
{
    const Term_ *divisor = nullptr;
    TRUX_INV_PRELUDE(OP_SUB, d.first, d.second, divisor)
    IEEEFloat lo = zero(Z.lo()) && zero(O_.lo()) ? special(Z.lo().get_format(), SPECIAL_MINUS_ZERO)
                                                 : theta_round(OP_ADD, true, Z.lo(), O_.lo(), true);
    IEEEFloat hi = zero(Z.hi()) && zero(O_.hi()) ? special(Z.lo().get_format(), SPECIAL_PLUS_ZERO)
                                                 : theta_round(OP_ADD, false, Z.hi(), O_.hi(), true);
    return arith_inverse(OP_SUB, d.first, d.second, lo, hi, d);
}

// Solves z = x - y for y as x - z, with opposite ends paired. Here y is the target and x the other
// operand, so the arguments of the prelude are exchanged.
const Term_ *FpIcp::proj_sub_inv2(const ProjData &d)
{
    const Term_ *divisor = nullptr;
    TRUX_INV_PRELUDE(OP_SUB, d.second, d.first, divisor)
    const FpValueInterval &X = O_;
    // In the theta_round calls of the inverse projections, the first flag is true when the lower
    // end of Z is used and false for its upper end, whichever bound is being built. The last flag
    // says whether Z is the left operand, which it is not here. Both must follow the operands if a
    // call is rearranged.
    IEEEFloat lo = zero(Z.hi()) && zero(X.lo()) ? special(Z.lo().get_format(), SPECIAL_MINUS_ZERO)
                                                : theta_round(OP_SUB, false, X.lo(), Z.hi(), false);
    IEEEFloat hi = zero(Z.lo()) && zero(X.hi()) ? special(Z.lo().get_format(), SPECIAL_PLUS_ZERO)
                                                : theta_round(OP_SUB, true, X.hi(), Z.lo(), false);
    return arith_inverse(OP_SUB, d.second, d.first, lo, hi, d);
}

// Solves z = x * y for x as z / y, so y may not include zero. The signs are not known in advance,
// hence four corners: z = [6, 12] and y = [2, 3] give 3, 2, 6 and 4, which bound x around [2, 6].
const Term_ *FpIcp::proj_mul_inv1(const ProjData &d)
{
    TRUX_INV_PRELUDE(OP_MUL, d.first, d.second, d.second)
    std::vector<IEEEFloat> v{theta_round(OP_DIV, true, Z.lo(), O_.lo(), true),
                             theta_round(OP_DIV, true, Z.lo(), O_.hi(), true),
                             theta_round(OP_DIV, false, Z.hi(), O_.lo(), true),
                             theta_round(OP_DIV, false, Z.hi(), O_.hi(), true)};
    return arith_inverse(OP_MUL, d.first, d.second, fold_min(v), fold_max(v), d);
}

const Term_ *FpIcp::proj_mul_inv2(const ProjData &d)
{
    ProjData s = d;
    std::swap(s.first, s.second);
    return proj_mul_inv1(s);
}

// Solves z = x / y for x as z * y. A divisor range with zero is refused because x / 0 is the same
// infinity for each positive x, so the product would say nothing about x.
const Term_ *FpIcp::proj_div_inv1(const ProjData &d)
{
    TRUX_INV_PRELUDE(OP_DIV, d.first, d.second, d.second)
    std::vector<IEEEFloat> v{theta_round(OP_MUL, true, Z.lo(), O_.lo(), true),
                             theta_round(OP_MUL, true, Z.lo(), O_.hi(), true),
                             theta_round(OP_MUL, false, Z.hi(), O_.lo(), true),
                             theta_round(OP_MUL, false, Z.hi(), O_.hi(), true)};
    return arith_inverse(OP_DIV, d.first, d.second, fold_min(v), fold_max(v), d);
}

const Term_ *FpIcp::proj_div_inv2(const ProjData &d)
{
    // Here y is found as x / z, so it is the result whose range must exclude zero, and it is
    // passed as the divisor.
    TRUX_INV_PRELUDE(OP_DIV, d.second, d.first, d.result)
    const FpValueInterval &X = O_;
    // An infinite quotient may come from a zero divisor, which no bound
    // around x / z describes: with X = {-1} and Z = {+inf} the corner
    // bounds end at the negative least subnormal and would drop y = -0.
    if ((Z.lo().is_inf() || Z.hi().is_inf()) && contains_zero(Ti.lo(), Ti.hi()))
        return check_op_conflict(OP_DIV, d.second, d, false);
    std::vector<IEEEFloat> v{theta_round(OP_DIV, true, X.lo(), Z.lo(), false),
                             theta_round(OP_DIV, true, X.hi(), Z.lo(), false),
                             theta_round(OP_DIV, false, X.lo(), Z.hi(), false),
                             theta_round(OP_DIV, false, X.hi(), Z.hi(), false)};
    return arith_inverse(OP_DIV, d.second, d.first, fold_min(v), fold_max(v), d);
}

#undef TRUX_INV_PRELUDE

// ------------------------------------------------------------ cast and negation

const Term_ *FpIcp::proj_cast_direct(const ProjData &d)
{
    const Term_ *z = d.result, *x = d.first;
    if (domain(z).get_nan() == l_True) return check_cast_conflict(z, d, true);
    if (is_nan(domain(x))) {
        set_nan(z, true);
        return z;
    }
    IEEEFloat::format fz = term_format(mgr, z);
    // The mode has to be set before set_format, since the conversion rounds by the mode the value
    // carries. The two ends may be rounded differently.
    IEEEFloat lo = with_mode(domain(x).lo(), get_rounding(d.rounding, true));
    lo.set_format(fz);
    IEEEFloat hi = with_mode(domain(x).hi(), get_rounding(d.rounding, false));
    hi.set_format(fz);
    bool changed = false;
    // z can drop NaN only once x is known not to be NaN. The flag is passed on so that narrow
    // reports the change even if neither bound moves.
    if (domain(z).get_nan() == l_Undef && domain(x).get_nan() == l_False) {
        set_nan(z, false);
        changed = true;
    }
    // Raising the lower end is allowed without a further NaN test: an x that may be NaN has NaN as
    // its lower end, the converted bound is then NaN too, and narrow skips it.
    const Term_ *r = narrow(z, lo, hi, true, changed);
    return r ? r : check_cast_conflict(z, d, true);
}

const Term_ *FpIcp::proj_cast_inv(const ProjData &d)
{
    const Term_ *z = d.result, *x = d.first;
    if (domain(x).get_nan() == l_True) return check_cast_conflict(x, d, false);
    if (is_nan(domain(z))) {
        set_nan(x, true);
        return x;
    }
    IEEEFloat::format fx = term_format(mgr, x);
    IEEEFloat lo = with_mode(domain(z).lo(), IEEEFloat::ROUND_MINUS_INF);
    // An x that rounds to the lower end of z can't lie below the next value down in z's format.
    // The step must therefore come before the change of format; in a finer format it would be too
    // short. For a z of exactly 1, the neighbours of 1 in z's format enclose each x that converts
    // to it. Rounding outwards keeps that true if x's format is the coarser one.
    lo.packed_next(false);
    lo.set_format(fx);
    IEEEFloat hi = with_mode(domain(z).hi(), IEEEFloat::ROUND_PLUS_INF);
    hi.packed_next(true);
    hi.set_format(fx);
    bool changed = false;
    // A conversion yields NaN just for a NaN operand, so a result that is not NaN rules it out for
    // x.
    if (domain(x).get_nan() == l_Undef && domain(z).get_nan() == l_False) {
        set_nan(x, false);
        changed = true;
    }
    const Term_ *r = narrow(x, lo, hi, true, changed);
    return r ? r : check_cast_conflict(x, d, false);
}

const Term_ *FpIcp::proj_neg_direct(const ProjData &d)
{
    const Term_ *z = d.result, *x = d.first;
    const FpValueInterval &Z = domain(z);
    if (Z.get_nan() == l_True) {
        const FpValueInterval &X = domain(x);
        // A z that is certainly NaN is compared with x only when x is a single value. If the
        // negated value is not in z, the two contradict each other and z becomes empty.
        if (!X.singleton()) return nullptr;
        IEEEFloat v(X.lo());
        v.self_neg();
        if (Z.contains(v)) {
            if (Z.singleton()) return nullptr;
            set_lower(z, v);
            set_upper(z, v);
            return z;
        }
        set_empty(z);
        return z;
    }
    const FpValueInterval &X = domain(x);
    if (X.get_nan() == l_True) {
        set_nan(z, true);
        return z;
    }
    // Negation reverses the order, so the ends trade places: [1, 3] becomes [-3, -1].
    IEEEFloat lo(X.hi()), hi(X.lo());
    lo.self_neg();
    hi.self_neg();
    bool changed = false;
    // The lower end of z may rise only if x can't be NaN; otherwise z has to keep NaN at its lower
    // end. In that case x's own lower end is NaN, so hi is NaN as well and the upper end stays
    // too.
    if (X.get_nan() == l_False && !lo.is_nan() && packed_lt(domain(z).lo(), lo)) {
        set_lower(z, lo);
        changed = true;
    }
    if (!hi.is_nan() && packed_lt(hi, domain(z).hi())) {
        set_upper(z, hi);
        return z;
    }
    return changed ? z : check_neg_conflict(z, d, true);
}

const Term_ *FpIcp::proj_neg_inv(const ProjData &d)
{
    // Negation undoes itself, so with result and operand exchanged the forward projection narrows
    // x from z.
    ProjData s = d;
    std::swap(s.result, s.first);
    return proj_neg_direct(s);
}

// ------------------------------------------------------------ abs and sqrt

// z = |x|: the larger magnitude of the ends above, +0 below when x may be a
// zero or change sign; NaN stays possible while it is for x.
const Term_ *FpIcp::proj_abs_direct(const ProjData &d)
{
    const Term_ *z = d.result, *x = d.first;
    const FpValueInterval &X = domain(x);
    lbool nx = X.get_nan();
    if (nx == l_True) {
        set_nan(z, true);
        return z;
    }
    IEEEFloat lo(X.lo()), hi(X.hi());
    // A NaN lower end hides where the numbers of x begin, so they are taken to start at -infinity.
    // The largest magnitude then becomes +infinity.
    if (lo.is_nan()) {
        IEEEFloat ninf(hi.get_format(), IEEEFloat::ROUND_NEAREST_EVEN);
        ninf.self_inf(true);
        lo = ninf;
    }
    IEEEFloat al(lo), ah(hi);
    al.set_sign(false);
    ah.set_sign(false);
    // The ends alone give the magnitudes when x keeps one sign: [-5, -2] becomes [2, 5]. For [-5,
    // 2] they would give [2, 5] as well, so an interval with a zero has its bottom replaced by +0.
    IEEEFloat top = get_max(al, ah), bottom = get_min(al, ah);
    if (contains_zero(lo, hi)) bottom = special(lo.get_format(), SPECIAL_PLUS_ZERO);
    return narrow(z, bottom, top, nx == l_False, false);
}

// x within [-|z|max, |z|max]; no NaN when z has none.
const Term_ *FpIcp::proj_abs_inv(const ProjData &d)
{
    const Term_ *z = d.result, *x = d.first;
    const FpValueInterval &Z = domain(z);
    lbool nz = Z.get_nan();
    if (nz == l_True) {
        set_nan(x, true);
        return x;
    }
    IEEEFloat hi(Z.hi()), lo(Z.hi());
    if (hi.is_nan()) return nullptr;
    hi.set_sign(false);
    lo.set_sign(true);
    // While z may be NaN, so may x. A NaN lower bound makes narrow skip that end, and only the
    // upper end is cut.
    if (nz == l_Undef) {
        IEEEFloat nan(lo.get_format(), IEEEFloat::ROUND_NEAREST_EVEN);
        nan.self_nan();
        lo = nan;
    }
    return narrow(x, lo, hi, true, false);
}

// z = sqrt(x), monotone on [-0, +infinity]; NaN below -0.
const Term_ *FpIcp::proj_sqrt_direct(const ProjData &d)
{
    const Term_ *z = d.result, *x = d.first;
    const FpValueInterval &X = domain(x);
    lbool nx = X.get_nan();
    if (nx == l_True) {
        set_nan(z, true);
        return z;
    }
    if (nx == l_Undef) return nullptr;
    // The comparison is with -0 and not +0, because the square root of -0 is -0, a number. Only
    // values strictly below it give NaN.
    IEEEFloat nzero = special(X.lo().get_format(), SPECIAL_MINUS_ZERO);
    if (packed_lt(X.hi(), nzero)) return check_set_special(z, SPECIAL_NAN);
    IEEEFloat hi = with_mode(X.hi(), get_rounding(d.rounding, false));
    hi.sqrt();
    // Part of x is negative, so NaN stays possible for z. The NaN passed as the lower bound leaves
    // that end alone, while the root of the upper end still limits z from above.
    if (packed_lt(X.lo(), nzero)) return narrow(z, special(nzero.get_format(), SPECIAL_NAN), hi, false, false);
    IEEEFloat lo = with_mode(X.lo(), get_rounding(d.rounding, true));
    lo.sqrt();
    return narrow(z, lo, hi, true, false);
}

// x >= -0 when z is not NaN; around the neighbours of z's ends squared.
const Term_ *FpIcp::proj_sqrt_inv(const ProjData &d)
{
    const Term_ *z = d.result, *x = d.first;
    const FpValueInterval &Z = domain(z);
    // The square root of a negative number is NaN, so x can be bounded from below only after NaN
    // is excluded for z.
    if (Z.get_nan() != l_False) return nullptr;
    const IEEEFloat::format &f = Z.lo().get_format();
    IEEEFloat lo = special(f, SPECIAL_MINUS_ZERO);
    // If the rounded root is at least Z.lo, the exact root can't be below the previous
    // representable value p, so x is at least p squared, rounded down. For a lower end of 2 the
    // bound is just under 4. A zero, negative or infinite end keeps the weaker bound -0.
    if (!Z.lo().get_sign() && !zero(Z.lo()) && !Z.lo().is_inf()) {
        IEEEFloat p(Z.lo());
        p.next_representable(false);
        IEEEFloat sq = with_mode(p, IEEEFloat::ROUND_MINUS_INF);
        sq *= p;
        lo = get_max(lo, sq);
    }
    IEEEFloat hi = special(f, SPECIAL_PLUS_INF);
    // The mirror case uses the next value above and rounds the square up, which may overflow to
    // +infinity and then cuts nothing. An upper end with a negative sign leaves at most a zero
    // root, so x is held to +0.
    if (!Z.hi().get_sign() && !Z.hi().is_inf()) {
        IEEEFloat q(Z.hi());
        q.next_representable(true);
        IEEEFloat sq = with_mode(q, IEEEFloat::ROUND_PLUS_INF);
        sq *= q;
        hi = sq;
    } else if (Z.hi().get_sign()) {
        hi = special(f, SPECIAL_PLUS_ZERO);
    }
    return narrow(x, lo, hi, true, false);
}

// ------------------------------------------------------------ order atoms

const Term_ *FpIcp::do_proj_order(const ProjData &d, bool drop_nan, bool upper, bool strict)
{
    const Term_ *t = upper ? d.first : d.second, *o = upper ? d.second : d.first;
    // A NaN operand makes the atom false: no value of t satisfies it.
    if (domain(o).get_nan() == l_True) {
        set_empty(t);
        return t;
    }
    lbool nt = domain(t).get_nan();
    if (nt == l_True) return nullptr;
    bool changed = false;
    if (nt == l_Undef) {
        // Without drop_nan the operand must already be known to be a number before a bound is
        // applied.
        if (!drop_nan) return nullptr;
        set_nan(t, false);
        changed = true;
    }
    if (upper) {
        // t < o: below the largest value of o, strictly the next one down;
        // t <= o up to a zero: up to +0 (either zero is <= the other).
        IEEEFloat u(domain(o).hi());
        // Stepping down from either zero reaches a negative value and skips the other zero, which
        // is right because -0 < +0 is false.
        if (strict) u.next_representable(false);
        else if (zero(u)) u.set_sign(false);
        if (packed_lt(u, domain(t).hi())) {
            set_upper(t, u);
            return t;
        }
    } else {
        IEEEFloat l(domain(o).lo());
        if (strict) l.next_representable(true);
        else if (zero(l)) l.set_sign(true);
        if (packed_lt(domain(t).lo(), l)) {
            set_lower(t, l);
            return t;
        }
    }
    return changed ? t : nullptr;
}

namespace {
// Returns a copy with the operands exchanged, so that a projection written for the first argument
// also serves the second.
FpIcp::ProjData swapped(const FpIcp::ProjData &d)
{
    FpIcp::ProjData s = d;
    std::swap(s.first, s.second);
    return s;
}
} // namespace

// If neither side is NaN, not (a < b) means b <= a, and after the swap a is the second argument of
// that atom. The guard is essential: with a NaN operand a < b is false as well, but no order
// follows from it.
const Term_ *FpIcp::proj_lt_neg_arg1(const ProjData &d)
{
    if (domain(d.first).get_nan() != l_False || domain(d.second).get_nan() != l_False) return nullptr;
    return do_proj_le_arg2(swapped(d), false);
}

const Term_ *FpIcp::proj_lt_neg_arg2(const ProjData &d)
{
    if (domain(d.first).get_nan() != l_False || domain(d.second).get_nan() != l_False) return nullptr;
    return do_proj_le_arg1(swapped(d), false);
}

// Likewise not (a <= b) means b < a once both operands are known to be numbers, so the bound is
// strict.
const Term_ *FpIcp::proj_le_neg_arg1(const ProjData &d)
{
    if (domain(d.first).get_nan() != l_False || domain(d.second).get_nan() != l_False) return nullptr;
    return do_proj_lt_arg2(swapped(d), false);
}

const Term_ *FpIcp::proj_le_neg_arg2(const ProjData &d)
{
    if (domain(d.first).get_nan() != l_False || domain(d.second).get_nan() != l_False) return nullptr;
    return do_proj_lt_arg1(swapped(d), false);
}

// ------------------------------------------------------------ equalities

const Term_ *FpIcp::proj_eq_arg1(const ProjData &d)
{
    const Term_ *t = d.first, *o = d.second;
    lbool nt = domain(t).get_nan(), no = domain(o).get_nan();
    if (nt == l_True) {
        if (no == l_False) {
            set_empty(t);
            return t;
        }
        return nullptr;
    }
    if (no == l_True) {
        set_nan(t, true);
        return t;
    }
    bool changed = false;
    if (nt == l_Undef && no == l_False) {
        set_nan(t, false);
        changed = true;
    }
    if (packed_lt(domain(t).lo(), domain(o).lo())) {
        set_lower(t, domain(o).lo());
        changed = true;
    }
    if (packed_lt(domain(o).hi(), domain(t).hi())) {
        set_upper(t, domain(o).hi());
        return t;
    }
    return changed ? t : nullptr;
}

const Term_ *FpIcp::proj_eq_arg2(const ProjData &d) { return proj_eq_arg1(swapped(d)); }

// Removes the value of o from t. An interval can't have a hole, so this works only if o is a
// single value lying at an end of t. With fp set, the two zeros count as equal and both are
// removed.
const Term_ *FpIcp::do_proj_eq_neg_arg1(const ProjData &d, bool fp)
{
    const Term_ *t = d.first, *o = d.second;
    const FpValueInterval &O = domain(o);
    if (domain(t).get_nan() == l_True) {
        if (is_nan(O)) {
            set_empty(t);
            return t;
        }
        return nullptr;
    }
    if (is_nan(O)) {
        if (domain(t).get_nan() == l_False) return nullptr;
        set_nan(t, false);
        return t;
    }
    if (O.get_nan() == l_Undef || !O.singleton()) return nullptr;
    IEEEFloat v = O.lo();
    if (fp && zero(v)) {
        bool changed = false;
        if (zero(domain(t).lo())) {
            IEEEFloat l(domain(t).lo());
            // The sign is set first so that the step starts from +0 and passes both zeros: [-0, 5]
            // loses both and starts at the least positive subnormal. The upper end below is
            // treated in the opposite direction.
            l.set_sign(false);
            l.next_representable(true);
            set_lower(t, l);
            changed = true;
        }
        if (!zero(domain(t).hi())) return changed ? t : nullptr;
        IEEEFloat u(domain(t).hi());
        u.set_sign(true);
        u.next_representable(false);
        set_upper(t, u);
        return t;
    }
    if (v.is_nan()) return nullptr;
    // The value next to v within the packed order of numbers: the zeros
    // are neighbours, and the infinities step no further (+infinity at the
    // lower end stays, and the upper end then moves below it; an interval
    // {NaN, -infinity} keeps its NaN).
    bool changed = false;
    if (packed_eq(domain(t).lo(), v)) {
        IEEEFloat l(v);
        // Flipping the sign moves from -0 to +0 without leaving zero, which a step might skip. For
        // v = -0 the interval [-0, 5] becomes [+0, 5].
        if (zero(l) && l.get_sign())
            l.set_sign(false);
        else
            l.next_representable(true);
        set_lower(t, l);
        changed = true;
    }
    if (!packed_eq(domain(t).hi(), v)) return changed ? t : nullptr;
    IEEEFloat u(v);
    if (zero(u) && !u.get_sign())
        u.set_sign(true);
    else
        u.next_representable(false);
    set_upper(t, u);
    return t;
}

const Term_ *FpIcp::proj_eq_neg_arg1(const ProjData &d) { return do_proj_eq_neg_arg1(d, false); }
const Term_ *FpIcp::proj_eq_neg_arg2(const ProjData &d) { return do_proj_eq_neg_arg1(swapped(d), false); }

// Floating-point equality is false for NaN on either side, so unlike in proj_eq_arg1 a NaN in o
// empties t, and t drops NaN even while o is undecided.
const Term_ *FpIcp::proj_fpeq_arg1(const ProjData &d)
{
    const Term_ *t = d.first, *o = d.second;
    if (domain(o).get_nan() == l_True) {
        set_empty(t);
        return t;
    }
    lbool nt = domain(t).get_nan();
    if (nt == l_True) return nullptr;
    bool changed = false;
    if (nt == l_Undef) {
        set_nan(t, false);
        changed = true;
    }
    IEEEFloat lo(domain(o).lo()), hi(domain(o).hi());
    // -0 and +0 are equal here, so a zero end is widened to the outer zero: o = [+0, 4] must still
    // allow t = -0.
    if (zero(lo)) lo.set_sign(true);
    if (zero(hi)) hi.set_sign(false);
    if (packed_lt(domain(t).lo(), lo)) {
        set_lower(t, lo);
        changed = true;
    }
    if (packed_lt(hi, domain(t).hi())) {
        set_upper(t, hi);
        return t;
    }
    return changed ? t : nullptr;
}

const Term_ *FpIcp::proj_fpeq_arg2(const ProjData &d) { return proj_fpeq_arg1(swapped(d)); }

const Term_ *FpIcp::proj_fpeq_neg_arg1(const ProjData &d)
{
    // The negated atom is true whenever an operand is NaN, so nothing can be removed until both
    // are known to be numbers.
    if (domain(d.second).get_nan() != l_False || domain(d.first).get_nan() != l_False) return nullptr;
    return do_proj_eq_neg_arg1(d, true);
}

const Term_ *FpIcp::proj_fpeq_neg_arg2(const ProjData &d) { return proj_fpeq_neg_arg1(swapped(d)); }

// ------------------------------------------------------------ classifiers

namespace {

// The boundary values of one format, between which the classifiers move interval ends. In packed
// order they run from -infinity over -max, the negative normal and subnormal limits and the two
// zeros up to +infinity.
struct Marks {
    IEEEFloat pzero, nzero, pinf, ninf, max, nmax, msub, nmsub, minnorm, nminnorm;
    // The other members are copied from pzero to get its format, so pzero has to stay the first
    // one declared; members are initialised in order of declaration.
    explicit Marks(const IEEEFloat::format &f)
        : pzero(f, IEEEFloat::ROUND_NEAREST_EVEN), nzero(pzero), pinf(pzero), ninf(pzero), max(pzero),
          nmax(pzero), msub(pzero), nmsub(pzero), minnorm(pzero), nminnorm(pzero)
    {
        pzero.self_zero(false);
        nzero.self_zero(true);
        pinf.self_inf(false);
        ninf.self_inf(true);
        max = IEEEFloat::max_value(f);
        nmax = max;
        nmax.self_neg();
        msub = IEEEFloat::max_subnormal_value(f);
        nmsub = msub;
        nmsub.self_neg();
        minnorm = msub;
        // The smallest normal number directly follows the largest subnormal one.
        minnorm.packed_next(true);
        nminnorm = minnorm;
        nminnorm.self_neg();
    }
};

} // namespace

// Pins an undecided operand to NaN. One that can't be NaN contradicts the atom and becomes empty.
const Term_ *FpIcp::proj_isnan(const ProjData &d)
{
    const Term_ *t = d.first;
    lbool s = domain(t).get_nan();
    if (s == l_True) return nullptr;
    if (s == l_Undef) {
        set_nan(t, true);
        return t;
    }
    set_empty(t);
    return t;
}

const Term_ *FpIcp::proj_isnan_neg(const ProjData &d)
{
    const Term_ *t = d.first;
    lbool s = domain(t).get_nan();
    if (s == l_True) {
        set_empty(t);
        return t;
    }
    if (s == l_Undef) {
        set_nan(t, false);
        return t;
    }
    return nullptr;
}

// Opens a classifier that is false for NaN: an operand that is certainly NaN becomes empty, an
// undecided one loses NaN. It may return from the enclosing function and leaves t, changed and k
// declared for the rest of it.
#define TRUX_CLASSIFIER_POS_PRELUDE                                                                   \
    const Term_ *t = d.first;                                                                         \
    lbool s = domain(t).get_nan();                                                                    \
    if (s == l_True) {                                                                                \
        set_empty(t);                                                                                 \
        return t;                                                                                     \
    }                                                                                                 \
    bool changed = false;                                                                             \
    if (s == l_Undef) {                                                                               \
        set_nan(t, false);                                                                            \
        changed = true;                                                                               \
    }                                                                                                 \
    Marks k(term_format(mgr, t));

// A NaN operand satisfies each of these negated classifiers, so nothing may be cut before NaN is
// excluded.
#define TRUX_CLASSIFIER_NEG_PRELUDE                                                                   \
    const Term_ *t = d.first;                                                                         \
    if (domain(t).get_nan() != l_False) return nullptr;                                               \
    bool changed = false;                                                                             \
    Marks k(term_format(mgr, t));

// Relies on t and changed from the prelude. The do-while makes the two statements act as one,
// which lets the macro stand before an else.
#define TRUX_LOWER(V)                                                                                 \
    do {                                                                                              \
        set_lower(t, V);                                                                              \
        changed = true;                                                                               \
    } while (0)
#define TRUX_UPPER(V)                                                                                 \
    do {                                                                                              \
        set_upper(t, V);                                                                              \
        changed = true;                                                                               \
    } while (0)

const Term_ *FpIcp::proj_iszero(const ProjData &d)
{
    TRUX_CLASSIFIER_POS_PRELUDE
    if (packed_lt(domain(t).lo(), k.nzero)) TRUX_LOWER(k.nzero);
    if (packed_lt(k.pzero, domain(t).hi())) TRUX_UPPER(k.pzero);
    return changed ? t : nullptr;
}

// Zeros can be removed only at an end: [+0, 5] starts at the least subnormal afterwards, while
// [-1, 1] keeps its zeros inside and stays unchanged.
const Term_ *FpIcp::proj_iszero_neg(const ProjData &d)
{
    TRUX_CLASSIFIER_NEG_PRELUDE
    IEEEFloat minsub(k.pzero), nminsub(k.nzero);
    minsub.next_representable(true);
    nminsub.next_representable(false);
    if (zero(domain(t).lo())) TRUX_LOWER(minsub);
    if (zero(domain(t).hi())) TRUX_UPPER(nminsub);
    return changed ? t : nullptr;
}

const Term_ *FpIcp::proj_isinf(const ProjData &d)
{
    TRUX_CLASSIFIER_POS_PRELUDE
    if (packed_lt(domain(t).lo(), k.ninf)) TRUX_LOWER(k.ninf);
    if (packed_lt(k.pinf, domain(t).hi())) TRUX_UPPER(k.pinf);
    // An upper end below +infinity leaves -infinity as the only candidate, so [-inf, 3] shrinks to
    // {-inf}. The next line does the opposite: [1, +inf] shrinks to {+inf}. A finite interval such
    // as [1, 3] ends up with its bounds crossed, so no value is left.
    if (packed_lt(domain(t).hi(), k.pinf) && !packed_eq(domain(t).hi(), k.ninf)) TRUX_UPPER(k.ninf);
    if (packed_lt(k.ninf, domain(t).lo()) && !packed_eq(domain(t).lo(), k.pinf)) TRUX_LOWER(k.pinf);
    return changed ? t : nullptr;
}

// The infinities can occur only as the outermost numbers, so clipping to the finite range removes
// them completely.
const Term_ *FpIcp::proj_isinf_neg(const ProjData &d)
{
    TRUX_CLASSIFIER_NEG_PRELUDE
    if (packed_lt(domain(t).lo(), k.nmax)) TRUX_LOWER(k.nmax);
    if (packed_lt(k.max, domain(t).hi())) TRUX_UPPER(k.max);
    return changed ? t : nullptr;
}

const Term_ *FpIcp::proj_issubnormal(const ProjData &d)
{
    TRUX_CLASSIFIER_POS_PRELUDE
    IEEEFloat minsub(k.pzero), nminsub(k.nzero);
    minsub.next_representable(true);
    nminsub.next_representable(false);
    // Clipping to the subnormal range comes first, and the zero tests then look at the updated
    // ends. For [-5, +0] the lower end becomes the largest negative subnormal in magnitude and the
    // upper end the smallest.
    if (packed_lt(domain(t).lo(), k.nmsub)) TRUX_LOWER(k.nmsub);
    if (packed_lt(k.msub, domain(t).hi())) TRUX_UPPER(k.msub);
    if (zero(domain(t).lo())) TRUX_LOWER(minsub);
    if (zero(domain(t).hi())) TRUX_UPPER(nminsub);
    return changed ? t : nullptr;
}

const Term_ *FpIcp::proj_issubnormal_neg(const ProjData &d)
{
    TRUX_CLASSIFIER_NEG_PRELUDE
    const IEEEFloat lo = domain(t).lo();
    // A lower end inside a subnormal band moves up to the first value outside it: from a positive
    // subnormal to the smallest normal, from a negative one to -0. Ends that are zero or normal
    // stay.
    if (packed_le(k.nmsub, lo)) {
        if (packed_lt(k.pzero, lo) && packed_lt(lo, k.minnorm))
            TRUX_LOWER(k.minnorm);
        else if (packed_lt(lo, k.nzero))
            TRUX_LOWER(k.nzero);
    }
    const IEEEFloat hi = domain(t).hi();
    // The upper end moves down in the same way, to the negative normal of least magnitude or to
    // +0. If t lies wholly within one band, the ends cross.
    if (packed_le(hi, k.msub)) {
        if (packed_lt(hi, k.nzero) && packed_lt(k.nminnorm, hi))
            TRUX_UPPER(k.nminnorm);
        else if (packed_lt(k.pzero, hi))
            TRUX_UPPER(k.pzero);
    }
    return changed ? t : nullptr;
}

const Term_ *FpIcp::proj_isnormal(const ProjData &d)
{
    TRUX_CLASSIFIER_POS_PRELUDE
    const IEEEFloat lo = domain(t).lo();
    // The lower end moves up to the nearest normal number. -infinity becomes -max, while a
    // negative subnormal or a zero jumps over the whole gap to the smallest positive normal.
    if (!lo.get_sign()) {
        if (packed_lt(lo, k.minnorm)) TRUX_LOWER(k.minnorm);
    } else if (packed_lt(lo, k.nmax)) {
        TRUX_LOWER(k.nmax);
    } else if (packed_lt(k.nminnorm, lo)) {
        TRUX_LOWER(k.minnorm);
    }
    const IEEEFloat hi = domain(t).hi();
    // The upper end moves down the same way, so +infinity becomes max and a positive value too
    // small to be normal goes to the negative side. As an example, [-inf, +0] becomes [-max,
    // -minnorm].
    if (!hi.get_sign()) {
        if (packed_lt(k.max, hi))
            TRUX_UPPER(k.max);
        else if (packed_lt(hi, k.minnorm))
            TRUX_UPPER(k.nminnorm);
    } else if (packed_lt(k.nminnorm, hi)) {
        TRUX_UPPER(k.nminnorm);
    }
    return changed ? t : nullptr;
}

// What remains allowed is -infinity, the band of subnormals and zeros, and +infinity. An end that
// falls on a normal number moves inwards to the next of these, so [-3, 2] shrinks to the subnormal
// band.
const Term_ *FpIcp::proj_isnormal_neg(const ProjData &d)
{
    TRUX_CLASSIFIER_NEG_PRELUDE
    if (packed_lt(k.ninf, domain(t).lo()) && packed_lt(domain(t).lo(), k.nmsub)) TRUX_LOWER(k.nmsub);
    // An upper end below the band can only fall back to -infinity. If the lower end has already
    // been raised to the band, the ends cross and no value is left, as for [-3, -1].
    if (packed_lt(domain(t).hi(), k.nmsub)) TRUX_UPPER(k.ninf);
    if (packed_lt(domain(t).hi(), k.pinf) && packed_lt(k.msub, domain(t).hi())) TRUX_UPPER(k.msub);
    // Above the band only +infinity remains, so [1, +inf] becomes {+inf}.
    if (packed_lt(k.msub, domain(t).lo())) TRUX_LOWER(k.pinf);
    return changed ? t : nullptr;
}

#undef TRUX_CLASSIFIER_POS_PRELUDE
#undef TRUX_CLASSIFIER_NEG_PRELUDE
#undef TRUX_LOWER
#undef TRUX_UPPER

} // namespace fp
} // namespace trux
