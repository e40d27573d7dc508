/*
 * Works backwards through bit-vector operators: given a term and the value it must have, it picks
 * operand values that make the term evaluate to it. register_bv_ad_hoc_rules creates one
 * calculator per operator tag, all bound to the same model store. A calculator first asks is_free
 * about its operands, which also replaces an operand that is not free by its normalised form, and
 * therefore keeps the original pointers beforehand. It then applies the inverse operation, or a
 * neutral choice when both operands are free, and hands each result to calculated_value, which
 * adds it to the store as a constraint. Cases with no usable free operand or no fitting value end
 * in an exception.
 */
#include "smt/preprocessing/bvadhoccalculators.h"

#include "smt/numbers/bvnumber.h"
#include "smt/preprocessing/freecoder.h"
#include "smt/terms/termmanager.h"
#include "smt/termsimplifications/termsimpl.h"
#include "smt/utils/logger.h"

namespace trux {
namespace adhoccalculator {

namespace {
const char *const E1 = "Error: term is not free, cannot compute model!";
const char *const NO_VALUE = "We cannot find a value for this atom!";
} // namespace

// Corrects n by at most one 2^w, so n has to lie from -2^w up to, but not including, 2^(w+1). With
// w = 4, 16 becomes 0 and -1 becomes 15. The callers here pass a w-bit value plus or minus one.
QNumber twos_complement(const QNumber &n, unsigned long w)
{
    QNumber M = BVNumber::pow2(w);
    if (n >= M) return n - M;
    if (n < QNumber(0)) return n + M;
    return n;
}

// True means the caller may choose a value for a, which is then left as it was. On false, a has
// been overwritten with its normalised form, so callers that still need the original term must
// copy the pointer first. An operand that already has a model value is not free, even if the coder
// knows it as a proxy.
bool AdHocCalculator::is_free(const Term_ *&a)
{
    const Term_ *n = store_->get_normalized(a);
    if (store_->is_good_model_value(n)) {
        a = n;
        return false;
    }
    // Without a coder no term is ever reported as free.
    if (coder_ && coder_->is_proxy_for_unconstrained_term(a)) return true;
    int32_t counter = 0;
    // The operand has no value yet and may not be chosen here, so the free constants in it are
    // assigned first; normalising a again then picks up those assignments.
    store_->assign_free_constants(n, &counter);
    a = store_->get_normalized(a);
    return false;
}

// Records a := value as a constraint that holds in the model. Boolean terms are linked by iff and
// also fixed in the store, other terms by an equality. Pass the original operand as a, not the
// pointer that is_free may have replaced.
void AdHocCalculator::calculated_value(const Term_ *a, const Term_ *value)
{
    store_->log(2) << "calculated adhoc " << a->to_shallow_str() << " := " << value->to_shallow_str() << " .."
                  << endlog;
    const Term_ *f;
    if (a->symbol->get_output_type() == mgr_->bool_type) {
        f = mgr_->make_iff(a, value);
        store_->fix_value(a, value);
    } else {
        f = mgr_->make_equal(a, value);
    }
    store_->add_model_constraint(f, true);
}

// Always throws, so the calculators call it as a guard and need no return after it.
void BvAdHocCalculator::not_free() const { throw error(E1); }

// v must be a numeral: the answer of is_number is not looked at, and q starts out as 0.
QNumber BvAdHocCalculator::value_of(const Term_ *v) const
{
    QNumber q(0);
    mgr_->is_number(v->symbol, &q);
    return q;
}

// Meant for terms of bit-vector type. An ordering such as bvult is Boolean, so its calculators
// take the width from an operand or from the symbol.
unsigned long BvAdHocCalculator::width_of(const Term_ *t) const
{
    unsigned long w = 0;
    mgr_->is_bv_type(t->symbol->get_output_type(), &w);
    return w;
}

const Term_ *BvAdHocCalculator::bv(const QNumber &n, unsigned long w) const { return mgr_->make_bv_number(n, w); }

namespace {

using Args = std::vector<const Term_ *>;

// Evaluates one operator on numerals through its simplifier, which keeps the arithmetic modulo 2^w
// in one place. The result goes straight to calculated_value, which dereferences it.
template <class Simpl>
const Term_ *fold(TermManager *mgr, const Symbol *s, const Args &args)
{
    Simpl f;
    return f(mgr, s, args);
}

// The calculators of one operand: the free operand takes the inverse
// operation's value.
class BVNotAdHocCalculator : public BvAdHocCalculator {
public:
    using BvAdHocCalculator::BvAdHocCalculator;
    void operator()(const Term_ *t, const Term_ *value) override
    {
        const Term_ *x = t->children[0];
        if (!is_free(x)) not_free();
        unsigned long w = width_of(t);
        // Complement is its own inverse: in 4 bits a wanted 0101 gives x = 1010.
        calculated_value(x, fold<termsimpl::BVNotSimpl>(mgr_, mgr_->make_bv_not_symbol(w), {value}));
    }
};

class BVNegAdHocCalculator : public BvAdHocCalculator {
public:
    using BvAdHocCalculator::BvAdHocCalculator;
    void operator()(const Term_ *t, const Term_ *value) override
    {
        const Term_ *x = t->children[0];
        if (!is_free(x)) not_free();
        unsigned long w = width_of(t);
        // Negation modulo 2^w undoes itself: with w = 4 a wanted 3 gives x = 13, and -13 is 3
        // modulo 16.
        calculated_value(x, fold<termsimpl::BVNegSimpl>(mgr_, mgr_->make_bv_neg_symbol(w), {value}));
    }
};

// Both operands take the wanted value: v & v = v | v = v.
class BVAndAdHocCalculator : public BvAdHocCalculator {
public:
    using BvAdHocCalculator::BvAdHocCalculator;
    void operator()(const Term_ *t, const Term_ *value) override
    {
        const Term_ *x = t->children[0], *y = t->children[1];
        const Term_ *ox = x, *oy = y;
        bool fx = is_free(x), fy = is_free(y);
        // Both operands must be free, since a valued one can rule out the target: 0 & y is never
        // 1.
        if (!fx || !fy) not_free();
        unsigned long w = width_of(t);
        calculated_value(ox, bv(value_of(value), w));
        calculated_value(oy, bv(value_of(value), w));
    }
};

class BVOrAdHocCalculator : public BVAndAdHocCalculator {
public:
    using BVAndAdHocCalculator::BVAndAdHocCalculator;
    void operator()(const Term_ *t, const Term_ *value) override { BVAndAdHocCalculator::operator()(t, value); }
};

class BVXorAdHocCalculator : public BvAdHocCalculator {
public:
    using BvAdHocCalculator::BvAdHocCalculator;
    // Xor with the valued operand is its own inverse, so one free operand is enough: a wanted 1100
    // with y = 1010 gives x = 0110. With both free, x takes the value and y takes 0. By then
    // is_free has replaced the valued operand by its value, which is what the fold reads.
    void operator()(const Term_ *t, const Term_ *value) override
    {
        const Term_ *x = t->children[0], *y = t->children[1];
        const Term_ *ox = x, *oy = y;
        bool fx = is_free(x), fy = is_free(y);
        unsigned long w = width_of(t);
        if (fx && fy) {
            calculated_value(ox, bv(value_of(value), w));
            calculated_value(oy, bv(0, w));
        } else if (fx) {
            calculated_value(ox, fold<termsimpl::BVXorSimpl>(mgr_, mgr_->make_bv_xor_symbol(w), {value, y}));
        } else if (fy) {
            calculated_value(oy, fold<termsimpl::BVXorSimpl>(mgr_, mgr_->make_bv_xor_symbol(w), {value, x}));
        } else {
            not_free();
        }
    }
};

class BVConcatAdHocCalculator : public BvAdHocCalculator {
public:
    using BvAdHocCalculator::BvAdHocCalculator;
    // Cuts the wanted value in two: x gets the upper w1 bits, y the lower w2. With w1 = 4 and w2 =
    // 8, 0xABC gives x = 0xA and y = 0xBC. Both must be free, as a valued half might not match its
    // slice.
    void operator()(const Term_ *t, const Term_ *value) override
    {
        const Term_ *x = t->children[0], *y = t->children[1];
        const Term_ *ox = x, *oy = y;
        bool fx = is_free(x), fy = is_free(y);
        if (!fx || !fy) not_free();
        unsigned long w1 = 0, w2 = 0;
        mgr_->is_bv_concat(t->symbol, &w1, &w2);
        calculated_value(ox, fold<termsimpl::BVSelectSimpl>(mgr_, mgr_->make_bv_extract_symbol(w1 + w2 - 1, w2, w1 + w2),
                                                            {value}));
        calculated_value(oy,
                         fold<termsimpl::BVSelectSimpl>(mgr_, mgr_->make_bv_extract_symbol(w2 - 1, 0, w1 + w2), {value}));
    }
};

// The selected bits carry the wanted value, all other bits are 0.
class BVSelectAdHocCalculator : public BvAdHocCalculator {
public:
    using BvAdHocCalculator::BvAdHocCalculator;
    // Example with n = 8, msb = 5, lsb = 2 and a wanted 1011: len is 4, two zero bits appended
    // below give 101100, and two more above give 00101100.
    void operator()(const Term_ *t, const Term_ *value) override
    {
        unsigned long msb = 0, lsb = 0, n = 0;
        mgr_->is_bv_extract(t->symbol, &msb, &lsb, &n);
        const Term_ *x = t->children[0];
        if (!is_free(x)) not_free();
        unsigned long len = msb - lsb + 1;
        const Term_ *r = bv(value_of(value), len);
        // Both padding steps are guarded because a bit-vector of width 0 does not exist: the first
        // is left out when the slice starts at bit 0, the second when it reaches the top bit.
        if (lsb > 0) r = fold<termsimpl::BVConcatSimpl>(mgr_, mgr_->make_bv_concat_symbol(len, lsb), {r, bv(0, lsb)});
        if (lsb + len < n)
            r = fold<termsimpl::BVZextSimpl>(mgr_, mgr_->make_bv_zero_extend_symbol(n - lsb - len, lsb + len), {r});
        calculated_value(x, r);
    }
};

class BVRolAdHocCalculator : public BvAdHocCalculator {
public:
    using BvAdHocCalculator::BvAdHocCalculator;
    void operator()(const Term_ *t, const Term_ *value) override
    {
        const Term_ *x = t->children[0];
        if (!is_free(x)) not_free();
        unsigned long k = 0, w = 0;
        mgr_->is_bv_rotate_left(t->symbol, &k, &w);
        // Rotating back by the same k undoes the rotation: for k = 1 in 4 bits a wanted 0011 gives
        // x = 1001.
        calculated_value(x, fold<termsimpl::BVRorSimpl>(mgr_, mgr_->make_bv_rotate_right_symbol(k, w), {value}));
    }
};

class BVRorAdHocCalculator : public BvAdHocCalculator {
public:
    using BvAdHocCalculator::BvAdHocCalculator;
    void operator()(const Term_ *t, const Term_ *value) override
    {
        const Term_ *x = t->children[0];
        if (!is_free(x)) not_free();
        unsigned long k = 0, w = 0;
        mgr_->is_bv_rotate_right(t->symbol, &k, &w);
        // The mirror case: for k = 1 in 4 bits a wanted 0011 gives x = 0110.
        calculated_value(x, fold<termsimpl::BVRolSimpl>(mgr_, mgr_->make_bv_rotate_left_symbol(k, w), {value}));
    }
};

// Both operands free: x takes the wanted value and y the neutral amount
// (shifts: 0, divisions: 1).
template <int Neutral>
class NeutralRightAdHocCalculator : public BvAdHocCalculator {
public:
    using BvAdHocCalculator::BvAdHocCalculator;
    // A shift by 0 or a division by 1 returns x unchanged, so any wanted value can be reached.
    // With just one operand free this may fail, for instance 1 shifted left never gives 3, hence
    // the demand for both.
    void operator()(const Term_ *t, const Term_ *value) override
    {
        const Term_ *x = t->children[0], *y = t->children[1];
        const Term_ *ox = x, *oy = y;
        bool fx = is_free(x), fy = is_free(y);
        if (!fx || !fy) not_free();
        unsigned long w = width_of(t);
        calculated_value(ox, bv(value_of(value), w));
        calculated_value(oy, bv(Neutral, w));
    }
};

// Gives each operator a class of its own with the inherited three-argument constructor, which the
// factory template make needs. N is the value given to the right operand.
#define TRUX_NEUTRAL_CALCULATOR(NAME, N)                                                                              \
    class NAME : public NeutralRightAdHocCalculator<N> {                                                              \
    public:                                                                                                           \
        using NeutralRightAdHocCalculator::NeutralRightAdHocCalculator;                                               \
        void operator()(const Term_ *t, const Term_ *v) override { NeutralRightAdHocCalculator::operator()(t, v); }   \
    };
TRUX_NEUTRAL_CALCULATOR(BVLslAdHocCalculator, 0)
TRUX_NEUTRAL_CALCULATOR(BVLsrAdHocCalculator, 0)
TRUX_NEUTRAL_CALCULATOR(BVAsrAdHocCalculator, 0)
TRUX_NEUTRAL_CALCULATOR(BVUdivAdHocCalculator, 1)
TRUX_NEUTRAL_CALCULATOR(BVSdivAdHocCalculator, 1)
#undef TRUX_NEUTRAL_CALCULATOR

// The eliminator never frees the inputs of these operators.
class BVUremAdHocCalculator : public BvAdHocCalculator {
public:
    using BvAdHocCalculator::BvAdHocCalculator;
    // Reaching this is an error in the caller. The remainder and extension classes below inherit
    // it, so their tags are still registered and a stray call fails with this message.
    void operator()(const Term_ *, const Term_ *) override { throw error("Should not be called is never free!"); }
};
class BVSremAdHocCalculator : public BVUremAdHocCalculator {
public:
    using BVUremAdHocCalculator::BVUremAdHocCalculator;
};
class BVZextAdHocCalculator : public BVUremAdHocCalculator {
public:
    using BVUremAdHocCalculator::BVUremAdHocCalculator;
};
class BVSextAdHocCalculator : public BVUremAdHocCalculator {
public:
    using BVUremAdHocCalculator::BVUremAdHocCalculator;
};

// bvcomp: the wanted value 1 asks for equal arguments.
class BVCompAdHocCalculator : public BvAdHocCalculator {
public:
    using BvAdHocCalculator::BvAdHocCalculator;
    // The term itself is one bit wide, so the width comes from an operand. With both free, the
    // pair is 0 and 0 for equal, 1 and 0 for different.
    void operator()(const Term_ *t, const Term_ *value) override
    {
        const bool eq = value_of(value) == QNumber(1);
        const Term_ *x = t->children[0], *y = t->children[1];
        const Term_ *ox = x, *oy = y;
        const bool fx = is_free(x), fy = is_free(y);
        const unsigned long w = width_of(ox);
        if (fx && fy) {
            calculated_value(ox, bv(eq ? 0 : 1, w));
            calculated_value(oy, bv(0, w));
        } else if (fx || fy) {
            const Term_ *f = fx ? ox : oy, *c = fx ? y : x;
            // For a wanted 0 the free side gets c + 1 modulo 2^w, which differs from c at every
            // width: with w = 4, c = 15 gives 0.
            calculated_value(f, eq ? c : fold<termsimpl::BVAddSimpl>(mgr_, mgr_->make_bv_add_symbol(w), {c, bv(1, w)}));
        } else {
            not_free();
        }
    }
};

class BVAddAdHocCalculator : public BvAdHocCalculator {
public:
    using BvAdHocCalculator::BvAdHocCalculator;
    // A single free operand is the wanted value minus the other one, modulo 2^w: with w = 4, value
    // 2 and y = 5 give x = 13, and 13 + 5 = 18 is 2 modulo 16. With both free, x takes the value
    // and y takes 0.
    void operator()(const Term_ *t, const Term_ *value) override
    {
        const QNumber V = value_of(value);
        const Term_ *x = t->children[0], *y = t->children[1];
        const Term_ *ox = x, *oy = y;
        const bool fx = is_free(x), fy = is_free(y);
        const unsigned long w = width_of(t);
        if (fx && fy) {
            calculated_value(ox, bv(V, w));
            calculated_value(oy, bv(0, w));
        } else if (fx) {
            calculated_value(ox, fold<termsimpl::BVSubSimpl>(mgr_, mgr_->make_bv_sub_symbol(w), {value, y}));
        } else if (fy) {
            calculated_value(oy, fold<termsimpl::BVSubSimpl>(mgr_, mgr_->make_bv_sub_symbol(w), {value, x}));
        } else {
            throw error("term was not free..\n");
        }
    }
};

class BVSubAdHocCalculator : public BvAdHocCalculator {
public:
    using BvAdHocCalculator::BvAdHocCalculator;
    // The two sides invert differently. From x - y = value follows y = x - value when y is free,
    // and x = y + value when x is free. With w = 4, x = 3 and a wanted 5 give y = 14, and 3 - 14 =
    // -11 is 5 modulo 16.
    void operator()(const Term_ *t, const Term_ *value) override
    {
        const QNumber V = value_of(value);
        const Term_ *x = t->children[0], *y = t->children[1];
        const Term_ *ox = x, *oy = y;
        const bool fx = is_free(x), fy = is_free(y);
        const unsigned long w = width_of(t);
        if (fx && fy) {
            calculated_value(ox, bv(V, w));
            calculated_value(oy, bv(0, w));
        } else if (fy) {
            calculated_value(oy, fold<termsimpl::BVSubSimpl>(mgr_, mgr_->make_bv_sub_symbol(w), {x, value}));
        } else if (fx) {
            calculated_value(ox, fold<termsimpl::BVAddSimpl>(mgr_, mgr_->make_bv_add_symbol(w), {y, value}));
        } else {
            not_free();
        }
    }
};

// One factor free and the other odd: the free one is the wanted value times
// the inverse of the odd factor modulo 2^w.
class BVMulAdHocCalculator : public BvAdHocCalculator {
public:
    using BvAdHocCalculator::BvAdHocCalculator;
    void operator()(const Term_ *t, const Term_ *value) override
    {
        const QNumber V = value_of(value);
        const Term_ *x = t->children[0], *y = t->children[1];
        const Term_ *ox = x, *oy = y;
        const bool fx = is_free(x), fy = is_free(y);
        const unsigned long w = width_of(t);
        if (!fx && !fy) not_free();
        // With both factors free no inverse is needed: x takes the value and y is 1.
        if (fx && fy) {
            calculated_value(ox, bv(V, w));
            calculated_value(oy, bv(1, w));
            return;
        }
        const Term_ *f = fx ? ox : oy;
        QNumber C = value_of(fx ? y : x);
        // Half of C being an integer means C is even. An even factor, 0 included, has no inverse
        // modulo 2^w, and the Euclid steps below rely on C and M having no common factor.
        if ((C * QNumber(1, 2)).is_integer()) throw error(NO_VALUE);
        QNumber M = BVNumber::pow2(w);
        // Extended Euclid on (M, C); t0 ends as the coefficient of C.
        QNumber r0 = M, r1 = C, t0(0), t1(1), s0(1), s1(0);
        // Each round keeps r0 = s0 * M + t0 * C, so when r0 reaches the common divisor 1, t0 * C
        // is 1 modulo M. For w = 4 and C = 3 the remainders run 16, 3, 1, 0 and t0 ends as -5.
        while (!r1.is_zero()) {
            QNumber q = (r0 / r1).floor();
            QNumber r2 = r0 - q * r1, t2 = t0 - q * t1, s2 = s0 - q * s1;
            r0 = r1;
            r1 = r2;
            t0 = t1;
            t1 = t2;
            s0 = s1;
            s1 = s2;
        }
        // The coefficient can be negative but is smaller than M in size, so one addition brings it
        // into range: -5 becomes 11, and 3 * 11 = 33 is 1 modulo 16.
        if (t0 < QNumber(0)) t0 += M;
        QNumber qq, rr;
        (t0 * V).divmod(M, qq, rr);
        // The remainder lies between 0 and M - 1. Continuing the example, a wanted 5 gives 11 * 5
        // = 55, which is 7 modulo 16, and 3 * 7 = 21 is indeed 5.
        calculated_value(f, bv(rr, w));
    }
};

// The strict orderings: the free operand is placed just below or just above
// the valued one (or at it, for a wanted false).
class OrderingAdHocCalculator : public BvAdHocCalculator {
public:
    OrderingAdHocCalculator(TermManager *m, ModelStore *s, FreeCoder *c, bool is_signed)
        : BvAdHocCalculator(m, s, c), is_signed(is_signed)
    {
    }
    // Solves x < y for a wanted true or false. Values are handled as unsigned bit patterns from 0
    // to 2^w - 1, also in the signed case, so signed bounds appear here as patterns.
    void operator()(const Term_ *t, const Term_ *value) override
    {
        bool v = value->symbol == mgr_->true_symbol;
        const Term_ *x = t->children[0], *y = t->children[1];
        const Term_ *ox = x, *oy = y;
        bool fx = is_free(x), fy = is_free(y);
        unsigned long w = 0;
        if (is_signed) {
            w = width_of(x);
        } else {
            mgr_->is_bv_ult(t->symbol, &w);
        }
        if (fx && fy) {
            // The general choice of 0 and 1 below would fail in this case, because 0 < 1 does not
            // hold for signed one-bit numbers.
            if (is_signed && w == 1) {
                // In one bit, 1 is -1.
                calculated_value(ox, bv(v ? 1 : 0, 1));
                calculated_value(oy, bv(0, 1));
            } else {
                calculated_value(ox, bv(0, w));
                calculated_value(oy, bv(v ? 1 : 0, w));
            }
            return;
        }
        if (fx) {
            QNumber Y = value_of(y);
            // For a wanted false equality is enough, since Y < Y does not hold; it also exists for
            // every Y, unlike a neighbouring value.
            if (!v) {
                calculated_value(ox, bv(Y, w));
                return;
            }
            // Nothing lies below the minimum, which is the pattern 2^(w-1) when signed and 0 when
            // unsigned. This check must come before the subtraction, which would otherwise wrap or
            // go negative.
            if (is_signed ? Y == BVNumber::pow2(w - 1) : Y.is_zero()) throw error(NO_VALUE);
            // A signed Y of 0 gives -1, which twos_complement turns into the pattern of all ones:
            // 15 for w = 4.
            calculated_value(ox, bv(is_signed ? twos_complement(Y - QNumber(1), w) : Y - QNumber(1), w));
            return;
        }
        if (fy) {
            QNumber X = value_of(x);
            if (!v) {
                calculated_value(oy, bv(X, w));
                return;
            }
            // The mirror check: nothing lies above the maximum, 2^(w-1) - 1 when signed and 2^w -
            // 1 when unsigned.
            if (is_signed ? X == BVNumber::pow2(w - 1) - QNumber(1) : X == BVNumber::pow2(w) - QNumber(1))
                throw error(NO_VALUE);
            // Signed -1 is the largest pattern, so adding one overflows the width and has to be
            // brought back: for w = 4, 15 + 1 = 16 becomes 0. The unsigned sum cannot overflow
            // after the check above.
            calculated_value(oy, bv(is_signed ? twos_complement(X + QNumber(1), w) : X + QNumber(1), w));
            return;
        }
        not_free();
    }

private:
    bool is_signed;
};

// Fixes the signedness and offers the three-argument constructor that both make and the non-strict
// template call; the base class takes four arguments.
class BVUltAdHocCalculator : public OrderingAdHocCalculator {
public:
    BVUltAdHocCalculator(TermManager *m, ModelStore *s, FreeCoder *c) : OrderingAdHocCalculator(m, s, c, false) {}
};
class BVSltAdHocCalculator : public OrderingAdHocCalculator {
public:
    BVSltAdHocCalculator(TermManager *m, ModelStore *s, FreeCoder *c) : OrderingAdHocCalculator(m, s, c, true) {}
};

// x <= y holds exactly when y < x does not: the strict calculator of the
// same signedness solves (y < x) for the negated wanted value.
template <class Strict>
class NonStrictOrderingAdHocCalculator : public BvAdHocCalculator {
public:
    NonStrictOrderingAdHocCalculator(TermManager *m, ModelStore *s, FreeCoder *c, bool is_signed)
        : BvAdHocCalculator(m, s, c), is_signed(is_signed)
    {
    }
    // Example: x <= y with x free and y = 7. A wanted true asks for 7 < x to be false, which gives
    // x = 7; a wanted false asks for it to be true, which gives x = 8.
    void operator()(const Term_ *t, const Term_ *value) override
    {
        bool v = value->symbol == mgr_->true_symbol;
        const Term_ *x = t->children[0], *y = t->children[1];
        // After these calls a valued operand is replaced by its value while a free one keeps its
        // original term. The swapped term is built from these, and the strict calculator runs
        // is_free on them once more.
        bool fx = is_free(x), fy = is_free(y);
        if (!fx && !fy) not_free();
        unsigned long w = 0;
        if (is_signed) {
            mgr_->is_bv_sle(t->symbol, &w);
        } else {
            mgr_->is_bv_ule(t->symbol, &w);
        }
        const Symbol *lt = is_signed ? mgr_->make_bv_slt_symbol(w) : mgr_->make_bv_ult_symbol(w);
        // Built as written: make-time simplification may turn (y < x) into
        // another operator (0 < x becomes (not (= x 0))), which the strict
        // calculator cannot read.
        const Term_ *swapped = mgr_->do_make_term(lt, {y, x});
        // This temporary calculator shares the store and coder, so what it computes lands in the
        // same model.
        Strict strict(mgr_, store_, coder_);
        strict(swapped, v ? mgr_->false_term : mgr_->true_term);
    }

private:
    bool is_signed;
};

class BVUleAdHocCalculator : public NonStrictOrderingAdHocCalculator<BVUltAdHocCalculator> {
public:
    BVUleAdHocCalculator(TermManager *m, ModelStore *s, FreeCoder *c) : NonStrictOrderingAdHocCalculator(m, s, c, false)
    {
    }
};
class BVSleAdHocCalculator : public NonStrictOrderingAdHocCalculator<BVSltAdHocCalculator> {
public:
    BVSleAdHocCalculator(TermManager *m, ModelStore *s, FreeCoder *c) : NonStrictOrderingAdHocCalculator(m, s, c, true)
    {
    }
};


// Gives all the constructors one common function type, so that a plain table can hold them. The
// object is allocated with new and handed out as a raw pointer.
template <class C>
AdHocCalculator *make(TermManager *m, ModelStore *s, FreeCoder *c)
{
    return new C(m, s, c);
}

} // namespace
} // namespace adhoccalculator

// The table is static and holds factories, not calculators, so each call makes a fresh set bound
// to the given store, manager and coder. These are kept as pointers by the calculators and must
// outlive them.
void register_bv_ad_hoc_rules(ModelStore *store, TermManager *mgr, FreeCoder *coder)
{
    using namespace adhoccalculator;
    using Factory = AdHocCalculator *(*)(TermManager *, ModelStore *, FreeCoder *);
    // In tag order, BV_CONCAT through BV_SEXT.
    static const std::pair<SymbolTag::tag, Factory> calculators[] = {
        {SymbolTag::BV_CONCAT, make<BVConcatAdHocCalculator>}, {SymbolTag::BV_EXTRACT, make<BVSelectAdHocCalculator>},
        {SymbolTag::BV_NOT, make<BVNotAdHocCalculator>},       {SymbolTag::BV_AND, make<BVAndAdHocCalculator>},
        {SymbolTag::BV_OR, make<BVOrAdHocCalculator>},         {SymbolTag::BV_XOR, make<BVXorAdHocCalculator>},
        {SymbolTag::BV_ULT, make<BVUltAdHocCalculator>},       {SymbolTag::BV_SLT, make<BVSltAdHocCalculator>},
        {SymbolTag::BV_ULE, make<BVUleAdHocCalculator>},       {SymbolTag::BV_SLE, make<BVSleAdHocCalculator>},
        {SymbolTag::BV_COMP, make<BVCompAdHocCalculator>},     {SymbolTag::BV_NEG, make<BVNegAdHocCalculator>},
        {SymbolTag::BV_ADD, make<BVAddAdHocCalculator>},       {SymbolTag::BV_SUB, make<BVSubAdHocCalculator>},
        {SymbolTag::BV_MUL, make<BVMulAdHocCalculator>},       {SymbolTag::BV_UDIV, make<BVUdivAdHocCalculator>},
        {SymbolTag::BV_SDIV, make<BVSdivAdHocCalculator>},     {SymbolTag::BV_UREM, make<BVUremAdHocCalculator>},
        {SymbolTag::BV_SREM, make<BVSremAdHocCalculator>},     {SymbolTag::BV_LSHL, make<BVLslAdHocCalculator>},
        {SymbolTag::BV_LSHR, make<BVLsrAdHocCalculator>},      {SymbolTag::BV_ASHR, make<BVAsrAdHocCalculator>},
        {SymbolTag::BV_ROL, make<BVRolAdHocCalculator>},       {SymbolTag::BV_ROR, make<BVRorAdHocCalculator>},
        {SymbolTag::BV_ZEXT, make<BVZextAdHocCalculator>},     {SymbolTag::BV_SEXT, make<BVSextAdHocCalculator>},
    };
    // The new object is passed on as a raw pointer and nothing here deletes it. A further operator
    // needs a class with the three-argument constructor and an entry in the table.
    for (const auto &e : calculators) store->register_ad_hoc_rule(e.first, e.second(mgr, store, coder));
}

} // namespace trux
