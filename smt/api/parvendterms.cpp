// The function API's term constructors and term queries: thin boundaries
// around the term manager, numerals read from text or GMP values.
#include "smt/api/parvend.h"

#include "smt/api/parvendinternal.h"
#include "smt/parser/smtlibtermparser.h"

namespace trux {
namespace api {
namespace {

// T throws for the error handle, so a caller that runs outside guard has to test t.object first,
// as TRUX_TAG_PREDICATE does.
SymbolTag::tag tag_of(trux_env env, trux_term t)
{
    return mgr_of(env)->get_tag(T(t)->symbol);
}

// The parameter is GMP's read-only pointer type, to which an mpz_t argument converts directly.
QNumber from_mpz(mpz_srcptr z)
{
    return QNumber::from_mpz(z);
}

} // namespace
} // namespace api
} // namespace trux

using namespace trux;
using namespace trux::api;

// The constructors refuse the error handle of a failed call (an undeclared
// name, an ill-typed term) with the environment's error instead of
// dereferencing it; they run inside guard, which turns the exception into
// the error result.
static const Symbol *checked_decl(trux_decl d)
{
    return D(d);
}

static const Term_ *checked_term(trux_term t)
{
    return T(t);
}

// Forms the whole body of a constructor: it evaluates expr inside guard with m bound to the
// environment's manager and wraps the result in a handle. The expansion contains the return, so
// nothing placed after it would run. The cast to void avoids an unused-variable warning should an
// expression not mention m.
#define TRUX_TERM_CALL(expr)                                                                                 \
    return guard(env, error_term, [&] {                                                                    \
        TermManager *m = mgr_of(env);                                                                      \
        (void)m;                                                                                           \
        return mk(expr);                                                                                   \
    })
// Takes a full expression, unlike the macros below, which take a method name. TRUX_CONST(pi,
// m->make_pi()) defines trux_make_pi(env).
#define TRUX_CONST(NAME, expr)                                                                               \
    trux_term trux_make_##NAME(trux_env env) { TRUX_TERM_CALL(expr); }
// TRUX_UNARY(floor, make_floor) defines trux_make_floor(env, a), which calls m->make_floor on the
// checked term. The exported name and the method name are separate arguments because they can
// differ.
#define TRUX_UNARY(NAME, method)                                                                             \
    trux_term trux_make_##NAME(trux_env env, trux_term a) { TRUX_TERM_CALL(m->method(checked_term(a))); }
// NAME must be used for pasting alone. That is what allows names such as or and and, which are
// operator tokens in C++ when they stand by themselves. The two names differ for some entries:
// bv_plus calls make_bv_add and bv_uleq calls make_bv_ule.
#define TRUX_BINARY(NAME, method)                                                                            \
    trux_term trux_make_##NAME(trux_env env, trux_term a, trux_term b) { TRUX_TERM_CALL(m->method(checked_term(a), checked_term(b))); }
// The three operands reach the method in the order of the C arguments, so an if-then-else gets its
// condition first.
#define TRUX_TERNARY(NAME, method)                                                                           \
    trux_term trux_make_##NAME(trux_env env, trux_term a, trux_term b, trux_term c)                         \
    {                                                                                                      \
        TRUX_TERM_CALL(m->method(checked_term(a), checked_term(b), checked_term(c)));                                                       \
    }
// For operations with one numeric parameter. The number comes before the term, both in the C
// function and in the manager's method, and is passed on without a check here.
#define TRUX_INDEXED(NAME, method)                                                                           \
    trux_term trux_make_##NAME(trux_env env, size_t n, trux_term a) { TRUX_TERM_CALL(m->method(n, checked_term(a))); }

extern "C" {

// --- constructors ------------------------------------------------------------------------------

trux_term trux_make_true(trux_env env) { return mk(mgr_of(env)->true_term); }
// Like the true term, this one already exists in the manager. Nothing is built, so there is no
// guard around it.
trux_term trux_make_false(trux_env env) { return mk(mgr_of(env)->false_term); }
TRUX_CONST(pi, m->make_pi())
TRUX_CONST(fp_roundingmode_nearest_even, m->make_fprounding_even())
TRUX_CONST(fp_roundingmode_zero, m->make_fprounding_zero())
TRUX_CONST(fp_roundingmode_plus_inf, m->make_fprounding_plus_inf())
TRUX_CONST(fp_roundingmode_minus_inf, m->make_fprounding_minus_inf())

TRUX_UNARY(not, make_not)
TRUX_UNARY(floor, make_floor)
TRUX_UNARY(exp, make_exp)
TRUX_UNARY(sin, make_sin)
TRUX_UNARY(log, make_log)
TRUX_UNARY(asin, make_asin)
TRUX_UNARY(bv_not, make_bv_not)
TRUX_UNARY(bv_neg, make_bv_neg)
TRUX_UNARY(fp_neg, make_fp_neg)
TRUX_UNARY(fp_abs, make_fp_abs)
TRUX_UNARY(fp_as_ieeebv, make_fp_as_ieeebv)
TRUX_UNARY(fp_isnan, make_fp_isnan)
TRUX_UNARY(fp_isinf, make_fp_isinf)
TRUX_UNARY(fp_iszero, make_fp_iszero)
TRUX_UNARY(fp_issubnormal, make_fp_issubnormal)
TRUX_UNARY(fp_isnormal, make_fp_isnormal)
TRUX_UNARY(fp_isneg, make_fp_isneg)
TRUX_UNARY(fp_ispos, make_fp_ispos)
TRUX_UNARY(int_from_ubv, make_int_from_ubv)
TRUX_UNARY(int_from_sbv, make_int_from_sbv)

TRUX_BINARY(iff, make_iff)
TRUX_BINARY(or, make_or)
TRUX_BINARY(and, make_and)
TRUX_BINARY(equal, make_equal)
TRUX_BINARY(leq, make_leq)
TRUX_BINARY(plus, make_plus)
TRUX_BINARY(times, make_times)
TRUX_BINARY(divide, make_divide)
TRUX_BINARY(pow, make_pow)
TRUX_BINARY(array_read, make_array_read)
TRUX_BINARY(bv_concat, make_bv_concat)
TRUX_BINARY(bv_or, make_bv_or)
TRUX_BINARY(bv_xor, make_bv_xor)
TRUX_BINARY(bv_and, make_bv_and)
TRUX_BINARY(bv_lshl, make_bv_lshl)
TRUX_BINARY(bv_lshr, make_bv_lshr)
TRUX_BINARY(bv_ashr, make_bv_ashr)
TRUX_BINARY(bv_plus, make_bv_add)
TRUX_BINARY(bv_minus, make_bv_sub)
TRUX_BINARY(bv_times, make_bv_mul)
// The names under which the C call traces build these terms.
TRUX_BINARY(bv_add, make_bv_add)
TRUX_BINARY(bv_sub, make_bv_sub)
TRUX_BINARY(bv_mul, make_bv_mul)
TRUX_BINARY(bv_udiv, make_bv_udiv)
TRUX_BINARY(bv_urem, make_bv_urem)
TRUX_BINARY(bv_sdiv, make_bv_sdiv)
TRUX_BINARY(bv_srem, make_bv_srem)
TRUX_BINARY(bv_ult, make_bv_ult)
TRUX_BINARY(bv_uleq, make_bv_ule)
TRUX_BINARY(bv_slt, make_bv_slt)
TRUX_BINARY(bv_sleq, make_bv_sle)
TRUX_BINARY(bv_comp, make_bv_comp)
TRUX_BINARY(fp_equal, make_fp_equal)
TRUX_BINARY(fp_lt, make_fp_lt)
TRUX_BINARY(fp_leq, make_fp_le)
TRUX_BINARY(fp_min, make_fp_min)
TRUX_BINARY(fp_max, make_fp_max)
TRUX_BINARY(fp_sqrt, make_fp_sqrt)
TRUX_BINARY(fp_round_to_int, make_fp_round_to_int)
TRUX_BINARY(forall, make_forall)
TRUX_BINARY(exists, make_exists)

trux_term trux_make_eq(trux_env env, trux_term a, trux_term b)
{
    // Equality between Booleans is built as iff, and all other equality as an equal term. The
    // choice looks at the type of a alone; a b of another type is left for the chosen method to
    // deal with. With a Boolean p, eq(p, q) becomes iff(p, q), while for integer x and y it
    // becomes equal(x, y).
    TRUX_TERM_CALL(checked_term(a)->symbol->get_output_type() == m->bool_type ? m->make_iff(checked_term(a), checked_term(b))
                                                                   : m->make_equal(checked_term(a), checked_term(b)));
}

TRUX_TERNARY(term_ite, make_term_ite)
TRUX_TERNARY(array_write, make_array_write)
TRUX_TERNARY(fp_plus, make_fp_add)
TRUX_TERNARY(fp_minus, make_fp_sub)
TRUX_TERNARY(fp_times, make_fp_mul)
TRUX_TERNARY(fp_div, make_fp_div)

trux_term trux_make_bv_extract(trux_env env, size_t msb, size_t lsb, trux_term t)
{
    // The high bit comes first and both ends are included, as in SMT-LIB: msb 7 and lsb 4 select
    // four bits.
    TRUX_TERM_CALL(m->make_bv_extract(msb, lsb, checked_term(t)));
}
TRUX_INDEXED(bv_rol, make_bv_rotate_left)
TRUX_INDEXED(bv_ror, make_bv_rotate_right)
TRUX_INDEXED(bv_zext, make_bv_zero_extend)
TRUX_INDEXED(bv_sext, make_bv_sign_extend)
TRUX_INDEXED(int_to_bv, make_int_to_bv)

trux_term trux_make_fp_to_sbv(trux_env env, size_t width, trux_term rm, trux_term t)
{
    TRUX_TERM_CALL(m->make_fp_to_sbv(width, checked_term(rm), checked_term(t)));
}
trux_term trux_make_fp_to_bv(trux_env env, size_t width, trux_term rm, trux_term t)
{
    // The name without a sign means the signed conversion. The query side agrees, since
    // trux_term_is_fp_to_bv and trux_term_is_fp_to_sbv test the same tag.
    return trux_make_fp_to_sbv(env, width, rm, t);
}
trux_term trux_make_fp_to_ubv(trux_env env, size_t width, trux_term rm, trux_term t)
{
    TRUX_TERM_CALL(m->make_fp_to_ubv(width, checked_term(rm), checked_term(t)));
}
trux_term trux_make_fp_cast(trux_env env, size_t e, size_t mw, trux_term rm, trux_term t)
{
    TRUX_TERM_CALL(m->make_fp_cast(e, mw, checked_term(rm), checked_term(t)));
}
trux_term trux_make_fp_from_sbv(trux_env env, size_t e, size_t mw, trux_term rm, trux_term t)
{
    TRUX_TERM_CALL(m->make_fp_from_sbv(e, mw, checked_term(rm), checked_term(t)));
}
trux_term trux_make_fp_from_ubv(trux_env env, size_t e, size_t mw, trux_term rm, trux_term t)
{
    TRUX_TERM_CALL(m->make_fp_from_ubv(e, mw, checked_term(rm), checked_term(t)));
}
trux_term trux_make_fp_from_ieeebv(trux_env env, size_t e, size_t mw, trux_term t)
{
    TRUX_TERM_CALL(m->make_fp_from_ieeebv(e, mw, checked_term(t)));
}
trux_term trux_make_fp_plus_inf(trux_env env, size_t e, size_t mw) { TRUX_TERM_CALL(m->make_fp_plus_inf(e, mw)); }
trux_term trux_make_fp_minus_inf(trux_env env, size_t e, size_t mw) { TRUX_TERM_CALL(m->make_fp_minus_inf(e, mw)); }
trux_term trux_make_fp_nan(trux_env env, size_t e, size_t mw) { TRUX_TERM_CALL(m->make_fp_nan(e, mw)); }

trux_term trux_make_array_const(trux_env env, trux_type array_type, trux_term value)
{
    // Ty refuses the error type just as checked_term refuses the error term, so either bad handle
    // gives the error term and a message.
    TRUX_TERM_CALL(m->make_array_const(Ty(array_type), checked_term(value)));
}
trux_term trux_make_constant(trux_env env, trux_decl d) { TRUX_TERM_CALL(m->make_constant(checked_decl(d))); }

trux_term trux_make_uf(trux_env env, trux_decl d, trux_term *args)
{
    return guard(env, error_term, [&] {
        std::vector<const Term_ *> a;
        // The number of arguments is taken from the declaration, as the C signature has no length.
        // The caller must supply at least that many handles; for arity 0 args is not read and may
        // be null. An error declaration is refused before its arity is looked at.
        for (size_t i = 0; i < checked_decl(d)->arity; ++i) a.push_back(checked_term(args[i]));
        return mk(mgr_of(env)->make_uninterpreted_function(D(d), a));
    });
}

trux_term trux_make_function(trux_env env, trux_decl d, trux_term *args)
{
    // A second exported name for the same construction, with the same rules for args.
    return trux_make_uf(env, d, args);
}

trux_term trux_make_term(trux_env env, trux_decl d, trux_term *args)
{
    return guard(env, error_term, [&] {
        std::vector<const Term_ *> a;
        // Reads args by the declaration's arity, as trux_make_uf does. The difference lies in the
        // last step, which goes through the general make_term and so is not tied to uninterpreted
        // functions.
        for (size_t i = 0; i < checked_decl(d)->arity; ++i) a.push_back(checked_term(args[i]));
        // The general construction is an operation of its own: a type error
        // names the declaration, never an operation that failed before it.
        TermManager *m = mgr_of(env);
        m->op_name = "";
        return mk(m->make_term(D(d), a));
    });
}

trux_term trux_make_copy_from(trux_env env, trux_term t, trux_env src)
{
    // Environments can share a manager, and then the term is already usable in both and is
    // returned as it is. This shortcut runs before any check, so an error handle comes back
    // unchanged and no message is recorded.
    if (mgr_of(env) == mgr_of(src)) return t;
    // The copy is created in the manager of env, and an error message also goes to env, not to
    // src.
    TRUX_TERM_CALL(m->copy_term(mgr_of(src), checked_term(t)));
}

trux_term trux_make_variable(trux_env env, const char *name, trux_type type)
{
    // Ty is evaluated inside the guard, so the error type of a failed call is reported and not
    // dereferenced.
    TRUX_TERM_CALL(m->make_named_variable(name, Ty(type)));
}

// The text is parsed inside the guard, so a solver exception raised by the number reader becomes
// the error term.
trux_term trux_make_number(trux_env env, const char *text) { TRUX_TERM_CALL(m->make_number(QNumber::from_str(text))); }
trux_term trux_make_int_number(trux_env env, int value) { TRUX_TERM_CALL(m->make_number(value)); }
trux_term trux_make_mpq_number(trux_env env, mpq_t value)
{
    // Splits the GMP rational into its two integers. A value of 3/4 is passed as numerator 3 and
    // denominator 4, with no detour through text.
    TRUX_TERM_CALL(m->make_number(QNumber(mpq_numref(value), mpq_denref(value))));
}
trux_term trux_make_int_modular_congruence(trux_env env, mpz_t modulus, trux_term a, trux_term b)
{
    // The modulus is a plain GMP integer and becomes part of the operation, while a and b are the
    // terms compared.
    TRUX_TERM_CALL(m->make_int_modular_congruence(from_mpz(modulus), checked_term(a), checked_term(b)));
}

trux_term trux_make_bv_number(trux_env env, const char *text, size_t width, int base)
{
    return guard(env, error_term, [&] {
        // Decimal text is read directly as a number. Every other base goes to the SMT-LIB term
        // parser's number reader, which receives the base along with the width.
        if (base == 10) {
            return mk(mgr_of(env)->make_bv_number(QNumber::from_str(text), width));
        }
        // The parser object serves this one conversion and is gone when the call returns.
        SmtLibTermParser builder(mgr_of(env), false);
        return mk(builder.make_number_term(text, width, static_cast<unsigned>(base)));
    });
}
trux_term trux_make_bv_int_number(trux_env env, int value, size_t width)
{
    // The cast selects the constructor for long and keeps the sign: -1 arrives at make_bv_number
    // as -1, and how it fits into width bits is decided there.
    TRUX_TERM_CALL(m->make_bv_number(QNumber(static_cast<long>(value)), width));
}
trux_term trux_make_bv_mpz_number(trux_env env, mpz_t value, size_t width)
{
    TRUX_TERM_CALL(m->make_bv_number(from_mpz(value), width));
}
trux_term trux_make_fp_rat_number(trux_env env, const char *text, size_t e, size_t mw, trux_term rm)
{
    // The text is read as a rational value, which the chosen format may not hold exactly; this is
    // why the additional term rm is required.
    TRUX_TERM_CALL(m->make_fp_rat_number(QNumber::from_str(text), e, mw, checked_term(rm)));
}
trux_term trux_make_fp_bits_number(trux_env env, const char *text, size_t e, size_t mw)
{
    // Here the number read from the text stands for the bit pattern itself. Nothing has to be
    // rounded, so there is no rm argument.
    TRUX_TERM_CALL(m->make_fp_bits_number(QNumber::from_str(text), e, mw));
}

// --- queries ----------------------------------------------------------------------------------

size_t trux_term_id(trux_term t) { if (!t.object) return 0; return T(t)->id; }
// The term queries answer a null handle with 0 or a null handle of their own, because they run
// without guard and T would throw. An arity of 0 can therefore mean a constant or the error term.
size_t trux_term_arity(trux_term t) { if (!t.object) return 0; return T(t)->symbol->arity; }
// Valid indices run from 0 to arity - 1. For a term with two arguments, index 2 gives the error
// term, and no message is recorded.
trux_term trux_term_get_arg(trux_term t, size_t i) { if (!t.object) return trux_term{nullptr}; return i < T(t)->symbol->arity ? mk(T(t)->children[i]) : error_term; }
// Gives the type of the term's value. For a function application this is the result type, not the
// type of the function.
trux_type trux_term_get_type(trux_term t) { if (!t.object) return trux_type{nullptr}; return mk(T(t)->symbol->get_output_type()); }
// Compares the object pointers and not the structure of the terms. Two error handles count as
// equal.
int trux_term_equals(trux_term a, trux_term b) { return a.object == b.object; }

char *trux_term_repr(trux_term t)
{
    try {
        // The text is allocated for the caller, who has to release it. Calling T inside the try
        // block turns an error handle into a null result.
        return copy_text(T(t)->to_str());
    } catch (const Exception &) {
        return nullptr;
    }
}

// Returns 0 on success and -1 otherwise, unlike the trux_term_is_ queries, where 0 means no. The
// value must have been initialized with mpq_init, because its two parts are written in place.
int trux_term_to_number(trux_env env, trux_term t, mpq_t value)
{
    try {
        QNumber q;
        // The test also delivers the value in q. If the term is not a number, the caller's
        // rational stays unchanged.
        if (!mgr_of(env)->is_number(T(t)->symbol, &q)) return -1;
        q.get_mpz_num(mpq_numref(value));
        q.get_mpz_den(mpq_denref(value));
        return 0;
    } catch (const Exception &) {
        return -1;
    }
}

// Defines a query that compares the tag of the term's top symbol. The handle is tested before
// tag_of is called, because T would throw for null and no guard stands between this function and
// the C caller.
#define TRUX_TAG_PREDICATE(NAME, TAG)                                                                        \
    int trux_term_is_##NAME(trux_env env, trux_term t) { return t.object && tag_of(env, t) == SymbolTag::TAG; }

// Compares the symbol with the one the manager holds for true, so no tag lookup is needed.
int trux_term_is_true(trux_env env, trux_term t) { if (!t.object) return 0; return T(t)->symbol == mgr_of(env)->true_symbol; }
int trux_term_is_false(trux_env env, trux_term t) { if (!t.object) return 0; return T(t)->symbol == mgr_of(env)->false_symbol; }
int trux_term_is_constant(trux_env env, trux_term t) { if (!t.object) return 0; return mgr_of(env)->is_constant(T(t)->symbol); }
int trux_term_is_boolean_constant(trux_env env, trux_term t)
{
    if (!t.object) return 0;
    // A constant takes no arguments, so the type of its symbol is compared directly. The constant
    // test comes first and rules out applications that merely return a Boolean.
    return trux_term_is_constant(env, t) && T(t)->symbol->type == mgr_of(env)->bool_type;
}
int trux_term_is_atom(trux_env env, trux_term t)
{
    if (!t.object) return 0;
    SymbolTag::tag g = tag_of(env, t);
    // An atom is a Boolean term whose top symbol is none of the listed connectives or truth
    // values. So x <= y is an atom and its negation is not. Quantifiers and Boolean if-then-else
    // terms are not in the list and count as atoms. Only the top symbol is examined, not the
    // subterms.
    return T(t)->symbol->get_output_type() == mgr_of(env)->bool_type && g != SymbolTag::AND && g != SymbolTag::OR &&
           g != SymbolTag::NOT && g != SymbolTag::IFF && g != SymbolTag::TRUE && g != SymbolTag::FALSE;
}
int trux_term_is_number(trux_env env, trux_term t) { if (!t.object) return 0; return mgr_of(env)->is_number(T(t)->symbol); }
int trux_term_is_enum_value(trux_env env, trux_term t) { if (!t.object) return 0; return mgr_of(env)->is_enum_value(T(t)->symbol); }
int trux_term_is_uf(trux_env env, trux_term t) { if (!t.object) return 0; return mgr_of(env)->is_uninterpreted_function(T(t)->symbol); }
// Variables are recognized by their name: a symbol without arguments whose name starts with a
// single quote. The environment is not consulted.
int trux_term_is_variable(trux_env, trux_term t) { if (!t.object) return 0; return T(t)->symbol->arity == 0 && T(t)->symbol->name[0] == '\''; }
int trux_term_is_quantifier(trux_env env, trux_term t) { if (!t.object) return 0; return mgr_of(env)->is_quantifier(T(t)->symbol); }
// The first argument is the exported name and the second the solver's tag, and the two may be
// spelled differently: bv_plus tests BV_ADD, and fp_leq tests FP_LE. A wrong pairing would still
// compile, so compare a new entry with the method its constructor calls.
TRUX_TAG_PREDICATE(and, AND)
TRUX_TAG_PREDICATE(or, OR)
TRUX_TAG_PREDICATE(not, NOT)
TRUX_TAG_PREDICATE(iff, IFF)
TRUX_TAG_PREDICATE(term_ite, ITE)
TRUX_TAG_PREDICATE(equal, EQ)
TRUX_TAG_PREDICATE(leq, LEQ)
TRUX_TAG_PREDICATE(plus, PLUS)
TRUX_TAG_PREDICATE(times, TIMES)
TRUX_TAG_PREDICATE(divide, DIVIDE)
TRUX_TAG_PREDICATE(floor, FLOOR)
TRUX_TAG_PREDICATE(pi, PI)
TRUX_TAG_PREDICATE(exp, EXP)
TRUX_TAG_PREDICATE(sin, SIN)
TRUX_TAG_PREDICATE(log, LOG)
TRUX_TAG_PREDICATE(pow, POW)
TRUX_TAG_PREDICATE(asin, ASIN)
TRUX_TAG_PREDICATE(forall, FORALL)
TRUX_TAG_PREDICATE(exists, EXISTS)
TRUX_TAG_PREDICATE(array_read, ARRAY_READ)
TRUX_TAG_PREDICATE(array_write, ARRAY_WRITE)
TRUX_TAG_PREDICATE(array_const, ARRAY_CONST)
TRUX_TAG_PREDICATE(bv_concat, BV_CONCAT)
TRUX_TAG_PREDICATE(bv_or, BV_OR)
TRUX_TAG_PREDICATE(bv_xor, BV_XOR)
TRUX_TAG_PREDICATE(bv_and, BV_AND)
TRUX_TAG_PREDICATE(bv_not, BV_NOT)
TRUX_TAG_PREDICATE(bv_plus, BV_ADD)
TRUX_TAG_PREDICATE(bv_minus, BV_SUB)
TRUX_TAG_PREDICATE(bv_times, BV_MUL)
TRUX_TAG_PREDICATE(bv_neg, BV_NEG)
TRUX_TAG_PREDICATE(bv_udiv, BV_UDIV)
TRUX_TAG_PREDICATE(bv_urem, BV_UREM)
TRUX_TAG_PREDICATE(bv_sdiv, BV_SDIV)
TRUX_TAG_PREDICATE(bv_srem, BV_SREM)
TRUX_TAG_PREDICATE(bv_ult, BV_ULT)
TRUX_TAG_PREDICATE(bv_uleq, BV_ULE)
TRUX_TAG_PREDICATE(bv_slt, BV_SLT)
TRUX_TAG_PREDICATE(bv_sleq, BV_SLE)
TRUX_TAG_PREDICATE(bv_lshl, BV_LSHL)
TRUX_TAG_PREDICATE(bv_lshr, BV_LSHR)
TRUX_TAG_PREDICATE(bv_ashr, BV_ASHR)
TRUX_TAG_PREDICATE(bv_comp, BV_COMP)
TRUX_TAG_PREDICATE(fp_equal, FP_EQ)
TRUX_TAG_PREDICATE(fp_lt, FP_LT)
TRUX_TAG_PREDICATE(fp_leq, FP_LE)
TRUX_TAG_PREDICATE(fp_neg, FP_NEG)
TRUX_TAG_PREDICATE(fp_plus, FP_ADD)
TRUX_TAG_PREDICATE(fp_minus, FP_SUB)
TRUX_TAG_PREDICATE(fp_times, FP_MUL)
TRUX_TAG_PREDICATE(fp_div, FP_DIV)
TRUX_TAG_PREDICATE(fp_sqrt, FP_SQRT)
TRUX_TAG_PREDICATE(fp_abs, FP_ABS)
TRUX_TAG_PREDICATE(fp_min, FP_MIN)
TRUX_TAG_PREDICATE(fp_max, FP_MAX)
TRUX_TAG_PREDICATE(fp_round_to_int, FP_ROUND_TO_INT)
TRUX_TAG_PREDICATE(fp_cast, FP_CAST)
TRUX_TAG_PREDICATE(fp_to_bv, FP_TO_SBV)
TRUX_TAG_PREDICATE(fp_to_sbv, FP_TO_SBV)
TRUX_TAG_PREDICATE(fp_to_ubv, FP_TO_UBV)
TRUX_TAG_PREDICATE(fp_from_sbv, FP_FROM_SBV)
TRUX_TAG_PREDICATE(fp_from_ubv, FP_FROM_UBV)
TRUX_TAG_PREDICATE(fp_as_ieeebv, FP_AS_IEEEBV)
TRUX_TAG_PREDICATE(fp_from_ieeebv, FP_FROM_IEEEBV)
TRUX_TAG_PREDICATE(fp_isnan, FP_ISNAN)
TRUX_TAG_PREDICATE(fp_isinf, FP_ISINF)
TRUX_TAG_PREDICATE(fp_iszero, FP_ISZERO)
TRUX_TAG_PREDICATE(fp_issubnormal, FP_ISSUBNORMAL)
TRUX_TAG_PREDICATE(fp_isnormal, FP_ISNORMAL)
TRUX_TAG_PREDICATE(fp_isneg, FP_ISNEG)
TRUX_TAG_PREDICATE(fp_ispos, FP_ISPOS)
TRUX_TAG_PREDICATE(int_to_bv, INT_TO_BV)
TRUX_TAG_PREDICATE(int_from_ubv, INT_FROM_UBV)
TRUX_TAG_PREDICATE(int_from_sbv, INT_FROM_SBV)

int trux_term_is_fp_roundingmode_nearest_even(trux_env env, trux_term t)
{
    if (!t.object) return 0;
    // Rounding modes are recognized through the manager's symbol tests, not through tags, so these
    // four queries are written out by hand.
    return mgr_of(env)->is_fprounding_even(T(t)->symbol);
}
int trux_term_is_fp_roundingmode_zero(trux_env env, trux_term t) { if (!t.object) return 0; return mgr_of(env)->is_fprounding_zero(T(t)->symbol); }
int trux_term_is_fp_roundingmode_plus_inf(trux_env env, trux_term t)
{
    if (!t.object) return 0;
    return mgr_of(env)->is_fprounding_plus_inf(T(t)->symbol);
}
int trux_term_is_fp_roundingmode_minus_inf(trux_env env, trux_term t)
{
    if (!t.object) return 0;
    return mgr_of(env)->is_fprounding_minus_inf(T(t)->symbol);
}

// Has three answers: 1 for a congruence, 0 for another term and -1 for an error. Unlike the plain
// queries it runs in guard, so an error handle gives -1 and a message instead of 0. A caller
// should compare with 1, since -1 also counts as true in C.
int trux_term_is_int_modular_congruence(trux_env env, trux_term t, mpz_t modulus)
{
    return guard(env, -1, [&] {
        QNumber q;
        if (!mgr_of(env)->is_int_modular_congruence(T(t)->symbol, &q)) return 0;
        // The numerator is the complete value, since a modulus is an integer. It is written only
        // when the term is a congruence, into an mpz_t the caller has initialized.
        q.get_mpz_num(modulus);
        return 1;
    });
}

int trux_term_is_bv_extract(trux_env env, trux_term t, size_t *msb, size_t *lsb)
{
    if (!t.object) return 0;
    // The manager reports the bounds as unsigned long, so they pass through locals before being
    // stored as size_t.
    unsigned long h = 0, l = 0;
    if (!mgr_of(env)->is_bv_extract(T(t)->symbol, &h, &l)) return 0;
    // Either output may be null if the caller does not need it. Both stay untouched when the
    // answer is 0.
    if (msb) *msb = h;
    if (lsb) *lsb = l;
    return 1;
}

// Defines a query that also delivers the operation's numeric parameter, the counterpart of
// TRUX_INDEXED. For a zero extension by 4 it returns 1 and sets *amount to 4. A null amount asks
// for the yes or no answer alone, and a null term gives 0 before the manager is called.
#define TRUX_AMOUNT_PREDICATE(NAME, method)                                                                  \
    int trux_term_is_##NAME(trux_env env, trux_term t, size_t *amount)                                    \
    {                                                                                                      \
        unsigned long n = 0;                                                                               \
        if (!t.object || !mgr_of(env)->method(T(t)->symbol, &n)) return 0;                                 \
        if (amount) *amount = n;                                                                           \
        return 1;                                                                                          \
    }
TRUX_AMOUNT_PREDICATE(bv_zext, is_bv_zero_extend)
TRUX_AMOUNT_PREDICATE(bv_sext, is_bv_sign_extend)
TRUX_AMOUNT_PREDICATE(bv_rol, is_bv_rotate_left)
TRUX_AMOUNT_PREDICATE(bv_ror, is_bv_rotate_right)
}
