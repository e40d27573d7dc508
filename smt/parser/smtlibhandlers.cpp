// The interpreted-symbol handlers of the SMT-LIB readers: one object per
// symbol name, checking the number of arguments and indices and building
// the term with the term manager's constructors. n-ary and chainable uses
// are folded into the two-argument constructors.
#include "smt/parser/parserinterface.h"
#include "smt/parser/smtlibtermparser.h"

#include "smt/numbers/ieeefloat.h"


namespace trux {

using Args = std::vector<const Term_ *>;
using Indices = std::vector<QNumber>;
using Handler = SmtLibTermParser::SymbolHandler;

// The two base overloads are the refusals: a handler class overrides the form its symbol takes,
// plain or indexed, and the other form lands here and answers null. The using-declaration in those
// classes is needed for this, since an override of one overload would otherwise hide the other
// from a call made through the derived type.
const Term_ *Handler::operator()(TermManager *, const char *, const Type *, const Args &) const
{
    return nullptr;
}

// The indexed counterpart: reached when indices are given to a symbol that takes none, such as ((_
// and 3) a b).
const Term_ *Handler::operator()(TermManager *, const char *, const Type *, const Indices &, const Args &) const
{
    return nullptr;
}

// Handlers index the argument vector without further tests, so this check has to come before the
// first a[i]. With exact set the count must equal n (NaN passes 0, for a symbol that takes only
// indices); otherwise n is a lower bound.
void Handler::check_arity(const char *sym, size_t n, const Args &args, bool exact) const
{
    if (exact ? args.size() != n : args.size() < n) {
        SmtLibTermParser::raise_error(std::string("ERROR: ") + sym + " takes " + (exact ? "exactly " : "at least ") +
                                      std::to_string(n) + " arguments (" + std::to_string(args.size()) + " given)");
    }
}

// Index counts have no "at least" form. The check must precede check_idx_int, which reads
// indices[i] without looking at the size.
void Handler::check_idx_arity(const char *sym, size_t n, const Indices &indices) const
{
    if (indices.size() != n) {
        SmtLibTermParser::raise_error(std::string("ERROR: ") + sym + " takes exactly " + std::to_string(n) +
                                      " index arguments (" + std::to_string(indices.size()) + " given)");
    }
}

// Narrows an index of arbitrary precision to an int and refuses one that does not fit. The sign is
// not looked at: nonneg, sig, expw and repeat test the range their operator needs. The position in
// the message counts from 0.
int Handler::check_idx_int(const char *sym, const Indices &indices, size_t i) const
{
    int v;
    if (!indices[i].get_int(&v)) {
        SmtLibTermParser::raise_error("ERROR: " + std::to_string(i) + "-th index value of " + sym +
                                      " must be a native integer (" + indices[i].to_str() + " given)");
    }
    return v;
}

namespace {

// Types are compared by address, here and in is_rm_sort, so the test relies on the term manager
// giving out one object for the Boolean type. It looks at the output type of the top symbol, not
// at the arguments below it.
bool is_bool(TermManager *m, const Term_ *t)
{
    return t->symbol->get_output_type() == m->bool_type;
}

// Subtraction and negation in these handlers go through this product, so a - b is stored as a + -1
// * b.
const Term_ *neg_one_times(TermManager *m, const Term_ *a)
{
    return m->make_times(m->make_number(-1), a);
}

// Encodes the choice as (not c or a) and (c or b): with c true the second clause holds and a
// remains, with c false the first holds and b remains. No term-level ite is made, so the result
// stays a plain formula.
const Term_ *bool_ite(TermManager *m, const Term_ *c, const Term_ *a, const Term_ *b)
{
    return m->make_and(m->make_or(m->make_not(c), a), m->make_or(c, b));
}

// Integer division with a remainder that is never negative, whatever the signs. A divisor of at
// least 0 gives floor(acc / d), a negative one -floor(acc / -d). So -7 div 2 is floor(-3.5) = -4
// with remainder 1, and 7 div -2 is -floor(3.5) = -3, again with remainder 1. The sign test is
// part of the term, because d need not be a literal.
const Term_ *int_div_step(TermManager *m, const Term_ *acc, const Term_ *d)
{
    const Term_ *zero = m->make_number(0);
    return m->make_term_ite(m->make_leq(zero, d), m->make_floor(m->make_divide(acc, d)),
                            neg_one_times(m, m->make_floor(m->make_divide(acc, neg_one_times(m, d)))));
}

// Folds the sign into a literal, so (- 5) becomes the numeral -5 and is still seen as a number by
// handlers that ask is_number, such as mod for its divisor and to_fp for its rational. Other terms
// become a product with -1.
const Term_ *negate(TermManager *m, const Term_ *a)
{
    QNumber v;
    if (m->is_number(a->symbol, &v)) {
        return m->make_number(v.neg());
    }
    return neg_one_times(m, a);
}

// Groups from the left: (- 10 3 2) becomes (10 + -1 * 3) + -1 * 2, that is 5. A single argument
// would come back unchanged, so negation has to be decided by the caller.
const Term_ *subtract(const Args &a, TermManager *m)
{
    const Term_ *acc = a[0];
    for (size_t i = 1; i < a.size(); ++i) {
        acc = m->make_plus(acc, neg_one_times(m, a[i]));
    }
    return acc;
}

// Signed modulo whose result takes the sign of the divisor t. It is composed from the unsigned
// remainder of the magnitudes and then corrected according to the two sign bits.
const Term_ *bv_smod(TermManager *m, const Term_ *s, const Term_ *t)
{
    // The sorts are checked first because the width read below stays 0 for a term that is no
    // bit-vector, and w - 1 would then wrap around.
    for (const Term_ *x : {s, t}) {
        if (!m->is_bv_type(x->symbol->get_output_type())) {
            throw TermManager::error("type error. term " + x->to_shallow_str() + " is not a bit-vector");
        }
    }
    unsigned long w = 0;
    m->is_bv_type(s->symbol->get_output_type(), &w);
    const Term_ *z1 = m->make_bv_number(0, 1);
    // ps and pt are true when the top bit is clear, so they stand for "not negative"; the case
    // split at the end reads them in that sense.
    const Term_ *ps = m->make_equal(m->make_bv_extract(w - 1, w - 1, s), z1);
    const Term_ *pt = m->make_equal(m->make_bv_extract(w - 1, w - 1, t), z1);
    // Magnitudes are taken as unsigned values, which also fits the smallest number: at width 4,
    // negating -8 gives the pattern 1000 again, read here as 8.
    const Term_ *u = m->make_bv_urem(m->make_term_ite(ps, s, m->make_bv_neg(s)), m->make_term_ite(pt, t, m->make_bv_neg(t)));
    const Term_ *nu = m->make_bv_neg(u);
    // Worked at width 4, with u = 7 urem 3 = 1: 7 smod 3 is u = 1, -7 smod 3 is -u + t = 2, 7 smod
    // -3 is u + t = -2, and -7 smod -3 is -u = -1. The test for u = 0 comes first because -6 smod
    // 3 would otherwise give 0 + 3 instead of 0.
    return m->make_term_ite(
        m->make_or(m->make_equal(u, m->make_bv_number(0, w)), m->make_and(ps, pt)), u,
        m->make_term_ite(m->make_and(m->make_not(ps), pt), m->make_bv_add(nu, t),
                         m->make_term_ite(m->make_and(ps, m->make_not(pt)), m->make_bv_add(u, t), nu)));
}

// Lets bvredor and bvredand build their constant inside a single expression; those handlers make
// no sort check of their own. The reset to 0 makes the result independent of what a failed
// is_bv_type leaves in w.
unsigned long bv_width_or_zero(TermManager *m, const Term_ *a)
{
    unsigned long w = 0;
    if (!m->is_bv_type(a->symbol->get_output_type(), &w)) {
        w = 0;
    }
    return w;
}

bool is_bv_sort(TermManager *m, const Term_ *a)
{
    return m->is_bv_type(a->symbol->get_output_type());
}

// Lets to_fp tell its two-argument forms, which start with a rounding mode, from other uses.
bool is_rm_sort(TermManager *m, const Term_ *a)
{
    return a->symbol->get_output_type() == m->get_fprounding_type();
}


// The term manager's widths of an SMT-LIB format index pair. A significand
// index of 0 would wrap around to a huge width and an exponent width of 0
// makes the literal constructors ask GMP for a number it cannot hold (the
// process aborts), so both are refused here; other formats too small to
// be used are left to the term manager's own check.
size_t sig(int sb)
{
    if (sb < 1) {
        SmtLibTermParser::raise_error("ERROR: floating-point significand width must be positive (" +
                                      std::to_string(sb) + " given)");
    }
    // For the format (8, 24) this gives 23, the number of significand bits that are stored. An
    // index of 1 passes and gives 0.
    return static_cast<size_t>(sb) - 1;
}

size_t expw(int eb)
{
    if (eb < 1) {
        SmtLibTermParser::raise_error("ERROR: floating-point exponent width must be positive (" +
                                      std::to_string(eb) + " given)");
    }
    // The exponent width is the same in both conventions, so unlike the significand it is passed
    // on unreduced.
    return static_cast<size_t>(eb);
}

// --- the handler classes ----------------------------------------------------------
//
// Each interpreted symbol has a class of its own, with no fields: its name
// (written in its messages), its argument and index checks and the term it
// builds are all in the class. Folds, chains and fixed-arity forms share
// their code through templates over a small operation record.

// Left fold of Op::apply over at least Op::min arguments.
template <class Op>
class FoldOf : public Handler {
public:
    // With three arguments the result is apply(apply(a0, a1), a2), so for "/" the grouping
    // matters: (/ 24 4 2) is 3. Where Op::min is 1 a single argument is returned as it is, without
    // any constructor being called on it.
    const Term_ *operator()(TermManager *m, const char *, const Type *, const Args &a) const override
    {
        check_arity(Op::name, Op::min, a, false);
        const Term_ *acc = a[0];
        for (size_t i = 1; i < a.size(); ++i) {
            acc = Op::apply(m, acc, a[i]);
        }
        return acc;
    }
    using Handler::operator();
};

// Conjunction, from the left, of Op::apply(a_i, a_i+1); at least two arguments.
template <class Op>
class ChainOf : public Handler {
public:
    // Turns (< a b c) into (a < b) and (b < c). Inner arguments occur in two links, as the same
    // term pointer.
    const Term_ *operator()(TermManager *m, const char *, const Type *, const Args &a) const override
    {
        check_arity(Op::name, 2, a, false);
        // The first link seeds the result, so two arguments give the bare relation with no
        // conjunction around it.
        const Term_ *acc = Op::apply(m, a[0], a[1]);
        for (size_t i = 2; i < a.size(); ++i) {
            acc = m->make_and(acc, Op::apply(m, a[i - 1], a[i]));
        }
        return acc;
    }
    using Handler::operator();
};

// Op::apply of exactly one argument.
template <class Op>
class UnaryOf : public Handler {
public:
    const Term_ *operator()(TermManager *m, const char *, const Type *, const Args &a) const override
    {
        check_arity(Op::name, 1, a, true);
        return Op::apply(m, a[0]);
    }
    using Handler::operator();
};

// Op::apply of exactly two arguments.
template <class Op>
class BinaryOf : public Handler {
public:
    const Term_ *operator()(TermManager *m, const char *, const Type *, const Args &a) const override
    {
        check_arity(Op::name, 2, a, true);
        return Op::apply(m, a[0], a[1]);
    }
    using Handler::operator();
};

// One argument and one integer index n (arguments checked first):
// Op::apply(m, n, a).
template <class Op>
class IndexedUnaryOf : public Handler {
public:
    // The index is passed to Op::apply as a plain int that may still be negative; the operations
    // below guard it with nonneg or a range test of their own.
    const Term_ *operator()(TermManager *m, const char *, const Type *, const Indices &i,
                            const Args &a) const override
    {
        check_arity(Op::name, 1, a, true);
        check_idx_arity(Op::name, 1, i);
        return Op::apply(m, check_idx_int(Op::name, i, 0), a[0]);
    }
    using Handler::operator();
};

// The expression is pasted into the body of apply and must use the parameter names m, x and y. A
// comma outside parentheses would split the macro argument, which is why the sequence in to_real
// is wrapped. The closing semicolon of the struct comes from the place of use.
#define TRUX_OP2(Class, sym, expr)                                                             \
    struct Class##Op {                                                                         \
        static constexpr const char *name = sym;                                               \
        static const Term_ *apply(TermManager *m, const Term_ *x, const Term_ *y) { return expr; } \
    }
#define TRUX_OP1(Class, sym, expr)                                                             \
    struct Class##Op {                                                                         \
        static constexpr const char *name = sym;                                               \
        static const Term_ *apply(TermManager *m, const Term_ *x) { return expr; }             \
    }
// Adds the least argument count, which FoldOf reads as Op::min, and names the handler in the same
// step.
#define TRUX_FOLD(Class, sym, min_args, expr)                                                  \
    struct Class##Op {                                                                         \
        static constexpr const char *name = sym;                                               \
        static constexpr size_t min = min_args;                                                \
        static const Term_ *apply(TermManager *m, const Term_ *x, const Term_ *y) { return expr; } \
    };                                                                                         \
    using Class = FoldOf<Class##Op>
// Each of these makes two names: the operation record Class##Op and the handler Class, an alias of
// the template over that record. Since the records are distinct types, two handlers never share a
// class even when their templates agree.
#define TRUX_CHAIN(Class, sym, expr) TRUX_OP2(Class, sym, expr); using Class = ChainOf<Class##Op>
#define TRUX_UNARY(Class, sym, expr) TRUX_OP1(Class, sym, expr); using Class = UnaryOf<Class##Op>
#define TRUX_BINARY(Class, sym, expr) TRUX_OP2(Class, sym, expr); using Class = BinaryOf<Class##Op>

// The minimum of 1 lets scripts write (and a), which is simply a; an empty conjunction is refused
// rather than read as true.
TRUX_FOLD(AndHandler, "and", 1, m->make_and(x, y));
TRUX_FOLD(OrHandler, "or", 1, m->make_or(x, y));
TRUX_UNARY(NotHandler, "not", m->make_not(x));
TRUX_BINARY(IffHandler, "iff", m->make_iff(x, y));
TRUX_FOLD(PlusHandler, "+", 2, m->make_plus(x, y));
TRUX_FOLD(TimesHandler, "*", 2, m->make_times(x, y));
TRUX_FOLD(DivideHandler, "/", 2, m->make_divide(x, y));
// This is the one-argument negation for SMT-LIB 1, where "-" demands two arguments; it is
// registered for both versions.
TRUX_UNARY(NegateHandler, "~", negate(m, x));
TRUX_UNARY(ToIntHandler, "to_int", m->make_floor(x));
// Returns the argument itself, so an integer term keeps its integer sort and no conversion appears
// in the term. Code that needs a real must therefore accept subtypes of it, as to_fp does. The
// cast to void only marks m as used.
TRUX_UNARY(ToRealHandler, "to_real", ((void)m, x));
TRUX_CHAIN(LeqHandler, "<=", m->make_leq(x, y));
// The four orderings are all expressed through make_leq: a < b is not (b <= a), and a >= b is b <=
// a. This relies on the order being total, which is why the floating-point comparisons further
// down do not use the negated form.
TRUX_CHAIN(LtHandler, "<", m->make_not(m->make_leq(y, x)));
TRUX_CHAIN(GeqHandler, ">=", m->make_leq(y, x));
TRUX_CHAIN(GtHandler, ">", m->make_not(m->make_leq(x, y)));
// Used for SMT-LIB 1 only, where equivalence of formulas has its own symbol, iff. The SMT-LIB 2
// "=" is EqIffHandler, which has to look at the sort.
TRUX_CHAIN(EqualityHandler, "=", m->make_equal(x, y));
// Folded from the left, this is true when an odd number of arguments is true: (xor true true true)
// goes through false to true.
TRUX_FOLD(XorHandler, "xor", 2, m->make_not(m->make_iff(x, y)));
TRUX_BINARY(NandHandler, "nand", m->make_not(m->make_and(x, y)));
// A number is an integer exactly when it equals its floor: 2.5 against 2 fails, -3 against -3
// holds.
TRUX_UNARY(IsIntHandler, "is_int", m->make_equal(x, m->make_floor(x)));
TRUX_UNARY(IntAbsHandler, "abs", m->make_term_ite(m->make_leq(m->make_number(0), x), x, neg_one_times(m, x)));
// Left-associative like the other folds: (div 17 5 2) is 17 div 5 = 3, then 3 div 2 = 1.
TRUX_FOLD(IntDivHandler, "div", 2, int_div_step(m, x, y));
TRUX_BINARY(BVConcatHandler, "concat", m->make_bv_concat(x, y));
TRUX_UNARY(BVNotHandler, "bvnot", m->make_bv_not(x));
TRUX_UNARY(BVNegHandler, "bvneg", m->make_bv_neg(x));
TRUX_FOLD(BVAndHandler, "bvand", 1, m->make_bv_and(x, y));
TRUX_FOLD(BVOrHandler, "bvor", 1, m->make_bv_or(x, y));
// Takes exactly two arguments, because nesting a complemented operation would not give the
// complement of the whole conjunction.
TRUX_BINARY(BVNandHandler, "bvnand", m->make_bv_not(m->make_bv_and(x, y)));
TRUX_BINARY(BVNorHandler, "bvnor", m->make_bv_not(m->make_bv_or(x, y)));
TRUX_FOLD(BVXorHandler, "bvxor", 2, m->make_bv_xor(x, y));
// The complement is applied at every step of the fold, so with three arguments the two complements
// cancel and the result is a xor b xor c.
TRUX_FOLD(BVXnorHandler, "bvxnor", 2, m->make_bv_not(m->make_bv_xor(x, y)));
TRUX_FOLD(BVAddHandler, "bvadd", 2, m->make_bv_add(x, y));
TRUX_FOLD(BVMulHandler, "bvmul", 2, m->make_bv_mul(x, y));
TRUX_FOLD(BVUdivHandler, "bvudiv", 2, m->make_bv_udiv(x, y));
TRUX_FOLD(BVUremHandler, "bvurem", 2, m->make_bv_urem(x, y));
TRUX_FOLD(BVLshlHandler, "bvshl", 2, m->make_bv_lshl(x, y));
TRUX_FOLD(BVLshrHandler, "bvlshr", 2, m->make_bv_lshr(x, y));
TRUX_BINARY(BVSubHandler, "bvsub", m->make_bv_sub(x, y));
TRUX_BINARY(BVSdivHandler, "bvsdiv", m->make_bv_sdiv(x, y));
TRUX_BINARY(BVSremHandler, "bvsrem", m->make_bv_srem(x, y));
TRUX_BINARY(BVAshrHandler, "bvashr", m->make_bv_ashr(x, y));
TRUX_BINARY(BVCompHandler, "bvcomp", m->make_bv_comp(x, y));
TRUX_BINARY(BVSmodHandler, "bvsmod", bv_smod(m, x, y));
TRUX_BINARY(BVUltHandler, "bvult", m->make_bv_ult(x, y));
TRUX_BINARY(BVUleHandler, "bvule", m->make_bv_ule(x, y));
TRUX_BINARY(BVSltHandler, "bvslt", m->make_bv_slt(x, y));
TRUX_BINARY(BVSleHandler, "bvsle", m->make_bv_sle(x, y));
// The "greater" comparisons reuse the "less" constructors with the operands swapped, so no
// separate greater-than terms arise from scripts.
TRUX_BINARY(BVUgtHandler, "bvugt", m->make_bv_ult(y, x));
TRUX_BINARY(BVUgeHandler, "bvuge", m->make_bv_ule(y, x));
TRUX_BINARY(BVSgtHandler, "bvsgt", m->make_bv_slt(y, x));
TRUX_BINARY(BVSgeHandler, "bvsge", m->make_bv_sle(y, x));
// bvcomp yields one bit that is 1 on equality. Comparing with zero and complementing gives 1 as
// soon as any bit is set: 0100 compares as 0, which becomes 1.
TRUX_UNARY(BVRedOrHandler, "bvredor", m->make_bv_not(m->make_bv_comp(x, m->make_bv_number(0, bv_width_or_zero(m, x)))));
// The all-ones constant is written as the complement of zero at the same width, so no large number
// has to be computed. The result is 1 for 1111 and 0 for 1101.
TRUX_UNARY(BVRedAndHandler, "bvredand",
           m->make_bv_comp(x, m->make_bv_not(m->make_bv_number(0, bv_width_or_zero(m, x)))));
TRUX_BINARY(ArrayReadHandler, "select", m->make_array_read(x, y));
TRUX_UNARY(IntFromUBvHandler, "ubv_to_int", m->make_int_from_ubv(x));
TRUX_UNARY(IntFromSBvHandler, "sbv_to_int", m->make_int_from_sbv(x));
TRUX_UNARY(ExpHandler, "exp", m->make_exp(x));
TRUX_UNARY(SinHandler, "sin", m->make_sin(x));
TRUX_UNARY(LogHandler, "log", m->make_log(x));
TRUX_UNARY(ASinHandler, "asin", m->make_asin(x));
TRUX_BINARY(PowHandler, "pow", m->make_pow(x, y));
TRUX_BINARY(ForallHandler, "forall", m->make_forall(x, y));
TRUX_BINARY(ExistsHandler, "exists", m->make_exists(x, y));

// The count of an index-taking bit-vector operator: unreachable from the
// readers below 0 (indices are numerals), refused all the same before it
// turns into a huge unsigned width: ((_ zero_extend -1) a) given through
// make_term would make a term whose sort is one bit narrower than a.
unsigned long nonneg(const char *name, int n)
{
    // The message can name position 0 outright, because the callers pass their operator's first
    // and only index. Zero itself is let through.
    if (n < 0) {
        SmtLibTermParser::raise_error(std::string("ERROR: 0-th index value of ") + name + " must not be negative");
    }
    return static_cast<unsigned long>(n);
}

// The expression sees m, the index n, the operand x and also the static member name, which the
// uses below hand to nonneg for its message.
#define TRUX_INDEXED(Class, sym, expr)                                                          \
    struct Class##Op {                                                                          \
        static constexpr const char *name = sym;                                                \
        static const Term_ *apply(TermManager *m, int n, const Term_ *x) { return expr; }       \
    };                                                                                          \
    using Class = IndexedUnaryOf<Class##Op>

// The index counts the bits added, not the final width: ((_ zero_extend 4) a) over 8 bits has 12
// bits.
TRUX_INDEXED(BVZeroExtendHandler, "zero_extend", m->make_bv_zero_extend(nonneg(name, n), x));
TRUX_INDEXED(BVSignExtendHandler, "sign_extend", m->make_bv_sign_extend(nonneg(name, n), x));
TRUX_INDEXED(BVRotateLeftHandler, "rotate_left", m->make_bv_rotate_left(nonneg(name, n), x));
TRUX_INDEXED(BVRotateRightHandler, "rotate_right", m->make_bv_rotate_right(nonneg(name, n), x));
// Here the index is the width of the result, unlike the extension operators above.
TRUX_INDEXED(IntToBvHandler, "to_bv", m->make_int_to_bv(nonneg(name, n), x));

// Each copy is one concatenation; a count beyond this bound would only
// exhaust memory.
constexpr int max_repeat = 1 << 20;
// Joins copies from the left, so a count of 3 gives (x x) x, three times as wide as x. The loop
// starts at 1 because acc already holds the first copy.
const Term_ *repeat(TermManager *m, int n, const Term_ *x)
{
    // Tested before any concatenation is built. The bound itself, 1048576, is still accepted.
    if (n < 0 || n > max_repeat) {
        SmtLibTermParser::raise_error("ERROR: repeat count " + std::to_string(n) + " out of range");
    }
    const Term_ *acc = x;
    for (int k = 1; k < n; ++k) {
        acc = m->make_bv_concat(acc, x);
    }
    return acc;
}
TRUX_INDEXED(BVRepeatHandler, "repeat", repeat(m, n, x));

// => (implies in SMT-LIB 1, which still says =>): a1 => (a2 => ... an).
class ImpliesHandler : public Handler {
public:
    // Implication groups from the right, so FoldOf does not fit: the fold starts with the last
    // argument and walks back to the first. (=> a b c) becomes not a or (not b or c).
    const Term_ *operator()(TermManager *m, const char *, const Type *, const Args &a) const override
    {
        check_arity("=>", 2, a, false);
        const Term_ *acc = a.back();
        // The condition decrements before the body runs, so with three arguments the body sees i =
        // 1 and then i = 0. The last argument is skipped since it is already in acc, and the
        // unsigned counter is not used after it wraps.
        for (size_t i = a.size() - 1; i-- > 0;) {
            acc = m->make_or(m->make_not(a[i]), acc);
        }
        return acc;
    }
    using Handler::operator();
};

// The SMT-LIB 1 choice between formulas. The symbol itself tells that the branches are Boolean, so
// no sort is inspected.
class BoolIteHandler : public Handler {
public:
    const Term_ *operator()(TermManager *m, const char *, const Type *, const Args &a) const override
    {
        check_arity("if_then_else", 3, a, true);
        return bool_ite(m, a[0], a[1], a[2]);
    }
    using Handler::operator();
};

// The SMT-LIB 1 choice between terms; formulas have if_then_else there, so this one goes straight
// to the term constructor.
class TermIteHandler : public Handler {
public:
    const Term_ *operator()(TermManager *m, const char *, const Type *, const Args &a) const override
    {
        check_arity("ite", 3, a, true);
        return m->make_term_ite(a[0], a[1], a[2]);
    }
    using Handler::operator();
};

// SMT-LIB 2 ite: Boolean if-then-else over formulas, a term ite otherwise.
class IteHandler : public Handler {
public:
    const Term_ *operator()(TermManager *m, const char *, const Type *, const Args &a) const override
    {
        check_arity("ite", 3, a, true);
        // The sort of the "then" branch alone picks the encoding. Both branches are expected to
        // agree in sort, and the "else" branch is not inspected here.
        return is_bool(m, a[1]) ? bool_ite(m, a[0], a[1], a[2]) : m->make_term_ite(a[0], a[1], a[2]);
    }
    using Handler::operator();
};

// In SMT-LIB 1 "-" is subtraction alone, hence the minimum of two; a single operand belongs to
// "~".
class MinusHandler : public Handler {
public:
    const Term_ *operator()(TermManager *m, const char *, const Type *, const Args &a) const override
    {
        check_arity("-", 2, a, false);
        return subtract(a, m);
    }
    using Handler::operator();
};

// SMT-LIB 2 "-": negation of one argument, subtraction of more.
class MinusNegateHandler : public Handler {
public:
    const Term_ *operator()(TermManager *m, const char *, const Type *, const Args &a) const override
    {
        // The split on one argument must come before subtract, which would hand a lone operand
        // back without changing its sign.
        return a.size() == 1 ? negate(m, a[0]) : subtract(a, m);
    }
    using Handler::operator();
};

// SMT-LIB 2 "=": a chain of equivalences over formulas, of equalities otherwise.
class EqIffHandler : public Handler {
public:
    const Term_ *operator()(TermManager *m, const char *, const Type *, const Args &a) const override
    {
        check_arity("=", 2, a, false);
        // The choice between equivalence and equality is made once, from the first argument, and
        // then holds for the whole chain.
        const bool b = is_bool(m, a[0]);
        const Term_ *acc = nullptr;
        for (size_t i = 1; i < a.size(); ++i) {
            const Term_ *r = b ? m->make_iff(a[i - 1], a[i]) : m->make_equal(a[i - 1], a[i]);
            // A null acc marks the first link, so (= a b) yields the bare relation and (= a b c)
            // yields (a = b) and (b = c). Linking neighbours is enough because equality is
            // transitive; distinct below cannot do the same.
            acc = acc ? m->make_and(acc, r) : r;
        }
        return acc;
    }
    using Handler::operator();
};

// Pairwise distinctness, compared as the first argument's sort says; fewer
// than two arguments is not served.
class DistinctHandler : public Handler {
public:
    const Term_ *operator()(TermManager *m, const char *, const Type *, const Args &a) const override
    {
        // Answers null, the same reply as the base overloads give, instead of raising an error
        // through check_arity.
        if (a.size() < 2) {
            return nullptr;
        }
        const bool b = is_bool(m, a[0]);
        const Term_ *r = nullptr;
        for (size_t i = 0; i < a.size(); ++i) {
            // Distinctness is not transitive, so all pairs i < j are needed: 4 arguments give 6
            // disequalities, 100 give 4950. The term grows with the square of the argument count.
            for (size_t j = i + 1; j < a.size(); ++j) {
                const Term_ *d = m->make_not(b ? m->make_iff(a[i], a[j]) : m->make_equal(a[i], a[j]));
                r = r ? m->make_and(r, d) : d;
            }
        }
        return r;
    }
    using Handler::operator();
};

// The remainder a - b * (a div b). By a divisor that may be zero it is an
// unspecified function of the dividend: read as a - 0 * q, the dividend
// itself, (= (mod 6 x) 8) with x = 0 would be answered unsat.
class IntModHandler : public Handler {
public:
    const Term_ *operator()(TermManager *m, const char *, const Type *, const Args &a) const override
    {
        check_arity("mod", 2, a, true);
        // Uses the same quotient as div, so that a = b * (div a b) + (mod a b) holds between the
        // two operators. For (mod -7 2) the quotient is -4 and the remainder -7 - 2 * -4 = 1.
        const Term_ *q = int_div_step(m, a[0], a[1]);
        const Term_ *r = m->make_plus(a[0], neg_one_times(m, m->make_times(a[1], q)));
        QNumber v;
        // A literal divisor other than zero needs no case split and gives the bare remainder. A
        // literal 0 and a symbolic divisor both go on to the guarded form.
        if (m->is_number(a[1]->symbol, &v) && !v.is_zero()) {
            return r;
        }
        // The function gets a fixed name rather than a fresh one, and the dividend as its
        // argument, because mod by zero may have any value but must give equal values for equal
        // dividends.
        const Symbol *f = m->make_symbol(".uf.mod", m->get_function_type({m->int_type}, m->int_type));
        return m->make_term_ite(m->make_equal(a[1], m->make_number(0)), m->make_uninterpreted_function(f, {a[0]}), r);
    }
    using Handler::operator();
};

class DivisibleHandler : public Handler {
public:
    const Term_ *operator()(TermManager *m, const char *, const Type *, const Indices &i,
                            const Args &a) const override
    {
        check_arity("divisible", 1, a, true);
        check_idx_arity("divisible", 1, i);
        // The modulus is handed over as the arbitrary-precision index, without check_idx_int, so
        // it is not limited to the range of an int. ((_ divisible 3) x) becomes x congruent to 0
        // modulo 3.
        return m->make_int_modular_congruence(i[0], a[0], m->make_number(0));
    }
    using Handler::operator();
};

// The indices are given high bit first and both ends are included: ((_ extract 7 4) a) takes the
// four bits 7 to 4. Whether the range fits the operand is left to the term manager.
class BVExtractHandler : public Handler {
public:
    const Term_ *operator()(TermManager *m, const char *, const Type *, const Indices &i,
                            const Args &a) const override
    {
        check_arity("extract", 1, a, true);
        check_idx_arity("extract", 2, i);
        // A negative index (only a caller of make_term can give one) reads
        // as a huge unsigned one, which the term manager refuses as an empty
        // or too large range.
        int hi = check_idx_int("extract", i, 0), lo = check_idx_int("extract", i, 1);
        return m->make_bv_extract(static_cast<unsigned long>(static_cast<long>(hi)),
                                  static_cast<unsigned long>(static_cast<long>(lo)), a[0]);
    }
    using Handler::operator();
};

// The arguments are the array, the index and the new element, in that order.
class ArrayWriteHandler : public Handler {
public:
    const Term_ *operator()(TermManager *m, const char *, const Type *, const Args &a) const override
    {
        check_arity("store", 3, a, true);
        return m->make_array_write(a[0], a[1], a[2]);
    }
    using Handler::operator();
};

// ((as const (Array I E)) v): the constant array of v.
class ArrayConstHandler : public Handler {
public:
    const Term_ *operator()(TermManager *m, const char *, const Type *sort, const Args &a) const override
    {
        check_arity("const", 1, a, true);
        // The sort from the "as" qualifier is needed because the element value alone does not tell
        // the index sort. This is the one handler here that reads its sort parameter; it is null
        // when the identifier was written without a qualifier.
        if (!sort) {
            SmtLibTermParser::raise_error("unqualified const identifier, please use (as const sort)");
        }
        // An array sort has three components: the array constructor, then the index and element
        // sorts. The size is tested first so that components[0] is not read from an empty list.
        if (sort->components.size() != 3 || sort->components[0] != m->array_ctor_type) {
            SmtLibTermParser::raise_error("qualifier for const identifier must be an Array sort");
        }
        return m->make_array_const(sort, a[0]);
    }
    using Handler::operator();
};


// --- floating point ----------------------------------------------------------

// Op::apply of exactly three arguments.
template <class Op>
class TernaryOf : public Handler {
public:
    const Term_ *operator()(TermManager *m, const char *, const Type *, const Args &a) const override
    {
        check_arity(Op::name, 3, a, true);
        return Op::apply(m, a[0], a[1], a[2]);
    }
    using Handler::operator();
};

// The parameter names are r for the rounding mode and x and y for the operands. Unlike TRUX_OP1
// and TRUX_OP2, this macro also defines the handler name.
#define TRUX_OP3(Class, sym, expr)                                                             \
    struct Class##Op {                                                                         \
        static constexpr const char *name = sym;                                               \
        static const Term_ *apply(TermManager *m, const Term_ *r, const Term_ *x, const Term_ *y) { return expr; } \
    };                                                                                         \
    using Class = TernaryOf<Class##Op>

TRUX_OP3(FpAddHandler, "fp.add", m->make_fp_add(r, x, y));
TRUX_OP3(FpSubHandler, "fp.sub", m->make_fp_sub(r, x, y));
TRUX_OP3(FpMulHandler, "fp.mul", m->make_fp_mul(r, x, y));
TRUX_OP3(FpDivHandler, "fp.div", m->make_fp_div(r, x, y));
// In the two-argument forms with a rounding mode, here and in fp.roundToIntegral, x is the mode
// and y the operand.
TRUX_BINARY(FpSqrtHandler, "fp.sqrt", m->make_fp_sqrt(x, y));
TRUX_BINARY(FpRoundToIntHandler, "fp.roundToIntegral", m->make_fp_round_to_int(x, y));
TRUX_UNARY(FpNegHandler, "fp.neg", m->make_fp_neg(x));
TRUX_UNARY(FpAbsHandler, "fp.abs", m->make_fp_abs(x));
TRUX_BINARY(FpMinHandler, "fp.min", m->make_fp_min(x, y));
TRUX_BINARY(FpMaxHandler, "fp.max", m->make_fp_max(x, y));
// This is IEEE equality, not the "=" of the logic: a NaN is not fp.eq to itself, while +zero and
// -zero are. Hence its own constructor instead of make_equal.
TRUX_CHAIN(FpEqHandler, "fp.eq", m->make_fp_equal(x, y));
TRUX_CHAIN(FpLtHandler, "fp.lt", m->make_fp_lt(x, y));
TRUX_CHAIN(FpLeHandler, "fp.leq", m->make_fp_le(x, y));
// Written by swapping the operands, not by negating fp.leq: with a NaN operand both x <= y and x >
// y must be false, and a negation would make one of them true.
TRUX_CHAIN(FpGtHandler, "fp.gt", m->make_fp_lt(y, x));
TRUX_CHAIN(FpGeHandler, "fp.geq", m->make_fp_le(y, x));
TRUX_UNARY(FpIsNaNHandler, "fp.isNaN", m->make_fp_isnan(x));
TRUX_UNARY(FpIsInfHandler, "fp.isInfinite", m->make_fp_isinf(x));
TRUX_UNARY(FpIsZeroHandler, "fp.isZero", m->make_fp_iszero(x));
TRUX_UNARY(FpIsSubnormalHandler, "fp.isSubnormal", m->make_fp_issubnormal(x));
TRUX_UNARY(FpIsNormalHandler, "fp.isNormal", m->make_fp_isnormal(x));
TRUX_UNARY(FpIsPositiveHandler, "fp.isPositive", m->make_fp_ispos(x));
TRUX_UNARY(FpIsNegativeHandler, "fp.isNegative", m->make_fp_isneg(x));
TRUX_UNARY(FpAsIEEEBvHandler, "fp.as_ieee_bv", m->make_fp_as_ieeebv(x));

// (fp s e m): a literal when the three fields are numerals (assembled
// exactly, at any width), else the bit-pattern reinterpretation of their
// concatenation.
class FpNumHandler : public Handler {
public:
    const Term_ *operator()(TermManager *m, const char *, const Type *, const Args &a) const override
    {
    check_arity("fp", 3, a, true);
        unsigned long w[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i) {
            // Fills in the three field widths while checking the sorts; the literal and the
            // reinterpreted form below both depend on them.
            if (!m->is_bv_type(a[i]->symbol->get_output_type(), &w[i])) {
                throw Exception("ERROR: fp argument " + std::to_string(i + 1) + " must be a bit-vector term (" +
                                    a[i]->to_shallow_str() + " given)",
                                true);
            }
        }
        if (w[0] != 1) {
            SmtLibTermParser::raise_error("ERROR: fp argument 1 must have width 1");
        }
        QNumber vs, ve, vm;
        // All three fields must be numerals for the literal form; a single symbolic field sends
        // the whole term to the concatenation below.
        if (m->is_number(a[0]->symbol, &vs) && m->is_number(a[1]->symbol, &ve) && m->is_number(a[2]->symbol, &vm)) {
            mpz_t bits, t;
            mpz_init(bits);
            mpz_init(t);
            ve.get_mpz_num(bits);
            // Lays the fields out as sign, exponent, significand from the top bit down. For (fp
            // #b1 #b10 #b01) the exponent shifted by 2 is 1000, the significand makes it 1001, and
            // the sign sets bit 2 + 2 = 4, giving 11001, or 25. GMP integers keep this exact for
            // fields wider than a machine word.
            mpz_mul_2exp(bits, bits, w[2]);
            vm.get_mpz_num(t);
            mpz_ior(bits, bits, t);
            if (!vs.is_zero()) {
                mpz_setbit(bits, w[2] + w[1]);
            }
            QNumber q = QNumber::from_mpz(bits);
            mpz_clear(bits);
            mpz_clear(t);
            // The third field holds the stored bits only, so its width is already in the term
            // manager's convention and must not go through sig.
            return m->make_fp_bits_number(q, w[1], w[2]);
        }
        // Nested so that the sign ends up on top, the same layout as the literal case builds by
        // shifting.
        return m->make_fp_from_ieeebv(w[1], w[2], m->make_bv_concat(a[0], m->make_bv_concat(a[1], a[2])));
    }
    using Handler::operator();
};

// The special values, with their two integer indices (arguments first).
template <const Term_ *(TermManager::*F)(size_t, size_t)>
class FpSpecialHandler : public Handler {
public:
    // Keeps the pointer, not a copy of the text, so the name must outlive the handler; the derived
    // classes pass string literals.
    explicit FpSpecialHandler(const char *n) : name(n) {}
    const Term_ *operator()(TermManager *m, const char *, const Type *, const Indices &i, const Args &a) const override
    {
        check_arity(name, 0, a, true);
        check_idx_arity(name, 2, i);
        int eb = check_idx_int(name, i, 0), sb = check_idx_int(name, i, 1);
        // F is a member-function pointer fixed at compile time, so the classes for NaN and the two
        // infinities differ only in the constructor and the name they supply.
        return (m->*F)(expw(eb), sig(sb));
    }
    using Handler::operator();

private:
    const char *name;
};
class FpNaNHandler : public FpSpecialHandler<&TermManager::make_fp_nan> {
public:
    FpNaNHandler() : FpSpecialHandler("NaN") {}
};
class FpPInfHandler : public FpSpecialHandler<&TermManager::make_fp_plus_inf> {
public:
    FpPInfHandler() : FpSpecialHandler("+oo") {}
};
class FpMInfHandler : public FpSpecialHandler<&TermManager::make_fp_minus_inf> {
public:
    FpMInfHandler() : FpSpecialHandler("-oo") {}
};

// Zero of a format: the bit pattern of an IEEE zero with the sign clear or
// set.
class FpZeroHandler : public Handler {
public:
    // As in FpSpecialHandler, the name is kept by pointer and must outlive the handler.
    FpZeroHandler(const char *n, bool negative) : name(n), negative(negative) {}
    const Term_ *operator()(TermManager *m, const char *, const Type *, const Indices &i, const Args &a) const override
    {
        check_arity(name, 0, a, true);
        check_idx_arity(name, 2, i);
        size_t eb = expw(check_idx_int(name, i, 0)), sb = sig(check_idx_int(name, i, 1));
        // The rounding mode is there only because the float object needs one; zero is exact in
        // every format. For -zero with the indices 8 and 24 the widths are 8 and 23, and the
        // pattern has just the top bit, 31, set.
        IEEEFloat z(IEEEFloat::format(eb, sb), IEEEFloat::ROUND_NEAREST_EVEN);
        z.self_zero(negative);
        return m->make_fp_bits_number(z.get_bits(), eb, sb);
    }
    using Handler::operator();

private:
    const char *name;
    bool negative;
};
class FpPZeroHandler : public FpZeroHandler {
public:
    FpPZeroHandler() : FpZeroHandler("+zero", false) {}
};
class FpMZeroHandler : public FpZeroHandler {
public:
    FpMZeroHandler() : FpZeroHandler("-zero", true) {}
};

// ((_ to_fp eb sb) ...) by the sorts of its arguments (indices first).
class ToFpHandler : public Handler {
public:
    const Term_ *operator()(TermManager *m, const char *, const Type *, const Indices &i, const Args &a) const override
    {
        // The format is validated before the arguments are looked at, since all the forms below
        // use it. The sorts then select among reinterpretation, cast, rational literal and signed
        // conversion.
        check_idx_arity("to_fp", 2, i);
        size_t eb = expw(check_idx_int("to_fp", i, 0));
        size_t sb = sig(check_idx_int("to_fp", i, 1));
        // A lone bit-vector is taken as the bit pattern of the float, while the form with a
        // rounding mode reads it as a signed integer. In the format (8, 24), #x3f800000 is 1.0
        // here but 1065353216 there.
        if (a.size() == 1 && is_bv_sort(m, a[0])) {
            return m->make_fp_from_ieeebv(eb, sb, a[0]);
        }
        if (a.size() == 2 && is_rm_sort(m, a[0])) {
            const Type *t = a[1]->symbol->get_output_type();
            if (m->is_fp_type(t)) {
                return m->make_fp_cast(eb, sb, a[0], a[1]);
            }
            // Integer terms are admitted through the subtype test, so both (/ 1 3) and 2 qualify
            // as long as they are literals.
            if (t == m->real_type || m->is_subtype(t, m->real_type)) {
                QNumber q;
                // Rounding happens while the literal is built, so the exact value has to be known
                // now; a symbolic real is refused.
                if (!m->is_number(a[1]->symbol, &q)) {
                    SmtLibTermParser::raise_error("ERROR: fprat argument 2 must be a positive rational literal (" +
                                                  a[1]->to_shallow_str() + " given)");
                }
                const Term_ *rm = a[0];
                // The mode is recognised by comparing term pointers with the four constants. A
                // match means one literal, already rounded, is enough.
                if (rm == m->make_fprounding_even() || rm == m->make_fprounding_zero() ||
                    rm == m->make_fprounding_plus_inf() || rm == m->make_fprounding_minus_inf()) {
                    return m->make_fp_rat_number(q, eb, sb, rm);
                }
                // With a symbolic mode the rounding cannot be decided yet, so the number is
                // rounded under each of the four modes and the mode picks among the literals when
                // it gets a value.
                auto lit = [&](const Term_ *r) { return m->make_fp_rat_number(q, eb, sb, r); };
                const Term_ *even = m->make_fprounding_even(), *zero = m->make_fprounding_zero();
                const Term_ *plus = m->make_fprounding_plus_inf(), *minus = m->make_fprounding_minus_inf();
                // Only three comparisons are made; the literal for rounding towards minus infinity
                // is the final alternative, without a test of its own.
                return m->make_term_ite(
                    m->make_equal(rm, even), lit(even),
                    m->make_term_ite(m->make_equal(rm, zero), lit(zero),
                                     m->make_term_ite(m->make_equal(rm, plus), lit(plus), lit(minus))));
            }
            // The two-argument bit-vector form is the signed conversion; the unsigned one has its
            // own symbol, to_fp_unsigned.
            if (is_bv_sort(m, a[1])) {
                return m->make_fp_from_sbv(eb, sb, a[0], a[1]);
            }
        }
        // Reached by argument counts and sorts that none of the forms above take. The call has to
        // end the function by raising, as there is no value to return after it.
        SmtLibTermParser::raise_error("wrong arguments for to_fp");
    }
    using Handler::operator();
};

// ((_ to_fp_unsigned eb sb) rm b): indices first.
class ToFpUnsignedHandler : public Handler {
public:
    const Term_ *operator()(TermManager *m, const char *, const Type *, const Indices &i, const Args &a) const override
    {
        check_idx_arity("to_fp_unsigned", 2, i);
        // Both indices are converted to int before the arguments are counted, while the range
        // checks in expw and sig come last, inside the constructor call.
        int eb = check_idx_int("to_fp_unsigned", i, 0), sb = check_idx_int("to_fp_unsigned", i, 1);
        check_arity("to_fp_unsigned", 2, a, true);
        return m->make_fp_from_ubv(expw(eb), sig(sb), a[0], a[1]);
    }
    using Handler::operator();
};

// ((_ fp.to_ubv w) rm x), ((_ fp.to_sbv w) rm x): arguments first.
template <bool Signed>
class FpToBvHandler : public Handler {
public:
    explicit FpToBvHandler(const char *n) : name(n) {}
    const Term_ *operator()(TermManager *m, const char *, const Type *, const Indices &i, const Args &a) const override
    {
        check_arity(name, 2, a, true);
        check_idx_arity(name, 1, i);
        // The single index is the width of the resulting bit-vector. A negative one is refused
        // here, before it could turn into a huge unsigned width.
        unsigned long w = nonneg(name, check_idx_int(name, i, 0));
        // The choice is a template parameter, so the two symbols share the checks and differ only
        // in the name and the constructor.
        return Signed ? m->make_fp_to_sbv(w, a[0], a[1]) : m->make_fp_to_ubv(w, a[0], a[1]);
    }
    using Handler::operator();

private:
    const char *name;
};
class FpToUBvHandler : public FpToBvHandler<false> {
public:
    FpToUBvHandler() : FpToBvHandler("fp.to_ubv") {}
};
class FpToSBvHandler : public FpToBvHandler<true> {
public:
    FpToSBvHandler() : FpToBvHandler("fp.to_sbv") {}
};

#undef TRUX_OP1
#undef TRUX_OP2
#undef TRUX_FOLD
#undef TRUX_CHAIN
#undef TRUX_UNARY
#undef TRUX_BINARY
#undef TRUX_INDEXED
#undef TRUX_OP3

} // namespace

// Fills the table from symbol names to handler objects. The flag selects the SMT-LIB 1 or SMT-LIB
// 2 reading where the two differ in a symbol's name or meaning; a name missing from the table has
// no interpreted handler.
void SmtLibTermParser::init_symbol_handlers(bool smtlib1)
{
    // The table holds raw pointers to objects allocated here, and an assignment replaces an
    // earlier entry without deleting it. So each name is to be added once per table, and a branch
    // on the flag must add a name on one side or the other, not in addition to a common entry.
    auto add = [this](const char *n, SymbolHandler *h) { handlers_[n] = h; };

    add("and", new AndHandler);
    add("or", new OrHandler);
    add("not", new NotHandler);
    // The same class serves both spellings.
    add(smtlib1 ? "implies" : "=>", new ImpliesHandler);
    // SMT-LIB 1 separates formulas from terms, hence two symbols for the choice; in SMT-LIB 2 the
    // single ite has to decide from the sort.
    if (smtlib1) {
        add("iff", new IffHandler);
        add("if_then_else", new BoolIteHandler);
        add("ite", new TermIteHandler);
    } else {
        add("ite", new IteHandler);
    }
    add("+", new PlusHandler);
    add("*", new TimesHandler);
    add("/", new DivideHandler);
    if (smtlib1) {
        add("-", new MinusHandler);
    } else {
        add("-", new MinusNegateHandler);
    }
    add("~", new NegateHandler);
    add("to_int", new ToIntHandler);
    add("to_real", new ToRealHandler);
    add("<=", new LeqHandler);
    add("<", new LtHandler);
    add(">=", new GeqHandler);
    add(">", new GtHandler);
    if (smtlib1) {
        add("=", new EqualityHandler);
    } else {
        add("=", new EqIffHandler);
    }
    add("distinct", new DistinctHandler);
    add("xor", new XorHandler);
    add("nand", new NandHandler);
    add("divisible", new DivisibleHandler);
    add("is_int", new IsIntHandler);
    if (smtlib1) {
        // A second object rather than a second pointer to the first, so no two names in the table
        // share a handler.
        add("IsInt", new IsIntHandler);
    } else {
        add("abs", new IntAbsHandler);
        add("div", new IntDivHandler);
        add("mod", new IntModHandler);
    }
    add("extract", new BVExtractHandler);
    add("concat", new BVConcatHandler);
    add("bvnot", new BVNotHandler);
    add("bvneg", new BVNegHandler);
    add("bvand", new BVAndHandler);
    add("bvor", new BVOrHandler);
    add("bvnand", new BVNandHandler);
    add("bvnor", new BVNorHandler);
    add("bvxor", new BVXorHandler);
    add("bvxnor", new BVXnorHandler);
    add("bvadd", new BVAddHandler);
    add("bvmul", new BVMulHandler);
    add("bvudiv", new BVUdivHandler);
    add("bvurem", new BVUremHandler);
    add("bvshl", new BVLshlHandler);
    add("bvlshr", new BVLshrHandler);
    add("bvsub", new BVSubHandler);
    add("bvsdiv", new BVSdivHandler);
    add("bvsrem", new BVSremHandler);
    add("bvashr", new BVAshrHandler);
    add("bvcomp", new BVCompHandler);
    add("bvsmod", new BVSmodHandler);
    add("bvult", new BVUltHandler);
    add("bvule", new BVUleHandler);
    add("bvslt", new BVSltHandler);
    add("bvsle", new BVSleHandler);
    add("bvugt", new BVUgtHandler);
    add("bvuge", new BVUgeHandler);
    add("bvsgt", new BVSgtHandler);
    add("bvsge", new BVSgeHandler);
    add("repeat", new BVRepeatHandler);
    add("zero_extend", new BVZeroExtendHandler);
    add("sign_extend", new BVSignExtendHandler);
    add("rotate_left", new BVRotateLeftHandler);
    add("rotate_right", new BVRotateRightHandler);
    add("bvredor", new BVRedOrHandler);
    add("bvredand", new BVRedAndHandler);
    add("select", new ArrayReadHandler);
    add("store", new ArrayWriteHandler);
    add("exp", new ExpHandler);
    add("sin", new SinHandler);
    add("log", new LogHandler);
    add("asin", new ASinHandler);
    add("pow", new PowHandler);
    add("forall", new ForallHandler);
    add("exists", new ExistsHandler);
    // What follows is registered for SMT-LIB 2 only. A symbol meant for both versions must be
    // added above this return.
    if (smtlib1) {
        return;
    }

    add("const", new ArrayConstHandler);
    add("to_bv", new IntToBvHandler);
    add("ubv_to_int", new IntFromUBvHandler);
    add("sbv_to_int", new IntFromSBvHandler);

    // Floating point. A format (eb, sb) counts the hidden bit in sb; the
    // term manager's widths do not.
    add("fp.add", new FpAddHandler);
    add("fp.sub", new FpSubHandler);
    add("fp.mul", new FpMulHandler);
    add("fp.div", new FpDivHandler);
    add("fp.sqrt", new FpSqrtHandler);
    add("fp.roundToIntegral", new FpRoundToIntHandler);
    add("fp.neg", new FpNegHandler);
    add("fp.abs", new FpAbsHandler);
    add("fp.min", new FpMinHandler);
    add("fp.max", new FpMaxHandler);
    add("fp.eq", new FpEqHandler);
    add("fp.lt", new FpLtHandler);
    add("fp.leq", new FpLeHandler);
    add("fp.gt", new FpGtHandler);
    add("fp.geq", new FpGeHandler);
    add("fp.isNaN", new FpIsNaNHandler);
    add("fp.isInfinite", new FpIsInfHandler);
    add("fp.isZero", new FpIsZeroHandler);
    add("fp.isSubnormal", new FpIsSubnormalHandler);
    add("fp.isNormal", new FpIsNormalHandler);
    add("fp.isPositive", new FpIsPositiveHandler);
    add("fp.isNegative", new FpIsNegativeHandler);
    add("fp.as_ieee_bv", new FpAsIEEEBvHandler);
    add("fp", new FpNumHandler);
    // The special values take no arguments: the format comes as indices, as in (_ NaN 8 24), so
    // these names are served by the indexed overload only.
    add("NaN", new FpNaNHandler);
    add("+oo", new FpPInfHandler);
    add("-oo", new FpMInfHandler);
    add("+zero", new FpPZeroHandler);
    add("-zero", new FpMZeroHandler);
    add("to_fp", new ToFpHandler);
    add("to_fp_unsigned", new ToFpUnsignedHandler);
    add("fp.to_ubv", new FpToUBvHandler);
    add("fp.to_sbv", new FpToSBvHandler);
}

} // namespace trux
