// The function API with valid arguments: every constructor builds the
// operator its predicate recognises (and no other predicate does), the
// numerals and parametric operators answer their values, models live on
// in model handles, SMT-LIB text of both versions goes to and from strings
// and FILE streams, and the term utilities (collection, simplification,
// substitution, visits, normal forms, descriptors, subprocesses).
#include "smt/api/parvend.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Fixture holding one config, one environment and a set of types and constants made in it. Every
// handle here belongs to the current env, so a test that needs other options destroys env and cfg
// and calls build again, which reassigns them all; a handle copied out before that must not be
// used afterwards.
struct ApiCalls : ::testing::Test {
    trux_config cfg;
    trux_env env;
    trux_type U, I, R, B, BV8, F32, RM;
    // Sorts: a is of U, x and y are integers, r and r2 rationals, p and q Booleans, v8 and w8 of
    // BV8, fa and fb of F32. rne is a rounding-mode value, not a declared constant.
    trux_term a, x, y, r, r2, p, q, v8, w8, fa, fb, rne;
    ApiCalls() { build(true); }
    // simplify false: terms are built exactly as asked (no make-time
    // simplification, and so none of the encoder's that needs it).
    void build(bool simplify)
    {
        // The old cfg and env are overwritten without being released, so the caller destroys both
        // first. The constructor has none to release.
        cfg = trux_create_config();
        // Several tests read models back through trux_get_model and trux_get_model_value, so the
        // option is set for the whole fixture, before the environment is made from the config.
        trux_set_option(cfg, "model_generation", "true");
        if (!simplify) {
            trux_set_option(cfg, "debug.term_simplifications", "false");
            trux_set_option(cfg, "preprocessor.simplification", "54");
        }
        env = trux_create_env(cfg);
        U = trux_get_simple_type(env, "U");
        I = trux_get_integer_type(env);
        R = trux_get_rational_type(env);
        B = trux_get_bool_type(env);
        BV8 = trux_get_bv_type(env, 8);
        // The two widths leave out the sign bit: 1 + 8 + 23 gives the 32 bits of the name.
        F32 = trux_get_fp_type(env, 8, 23);
        RM = trux_get_fp_roundingmode_type(env);
        a = c("a", U);
        x = c("x", I);
        y = c("y", I);
        r = c("r", R);
        r2 = c("r2", R);
        p = c("p", B);
        q = c("q", B);
        v8 = c("v8", BV8);
        w8 = c("w8", BV8);
        fa = c("fa", F32);
        fb = c("fb", F32);
        rne = trux_make_fp_roundingmode_nearest_even(env);
    }
    ~ApiCalls() override
    {
        // Releases whichever pair is current, also after a test has rebuilt it. The environment
        // goes first, the reverse of creation, although ModelReleasedAfterItsEnvironment shows
        // that a config may go before its environment.
        trux_destroy_env(env);
        trux_destroy_config(cfg);
    }
    // Declares n with type t and makes the constant of it. A name already declared with the same
    // type gives the old symbol again; with another type the declaration is an error handle, as
    // TypesAndDeclarations checks.
    trux_term c(const char *n, trux_type t) { return trux_make_constant(env, trux_declare_function(env, n, t)); }
    // Copies the library's text into a std::string and gives the buffer back with trux_free, so
    // callers own nothing. A null text becomes "(null)", because std::string must not be built
    // from a null pointer.
    std::string repr(trux_term t)
    {
        char *s = trux_term_repr(t);
        std::string r(s ? s : "(null)");
        trux_free(s);
        return r;
    }
};

using Predicate = int (*)(trux_env, trux_term);

// Each constructor's result is recognised by its own predicate, and by no
// other predicate of the table.
TEST_F(ApiCalls, ConstructorsAndTheirPredicates)
{
    // The environment from the constructor simplifies while terms are made, so an operator could
    // fold away before its predicate sees it. This test needs the literal applications and starts
    // over with build(false).
    trux_destroy_env(env);
    trux_destroy_config(cfg);
    build(false);
    // One row of the table. pred is a plain function pointer, so a lambda put there must capture
    // nothing; make is a std::function because the congruence row captures the modulus.
    struct Entry {
        const char *name;
        Predicate pred;
        std::function<trux_term(ApiCalls &)> make;
    };
    // The congruence row holds a reference to this number, so it is cleared after the loop that
    // calls the make functions has run.
    mpz_t three;
    mpz_init_set_ui(three, 3);
    // The order of the rows matters. The array_write row looks up the constant m that the
    // array_read row declared, and the checks further down pick terms by position: 2 is and, 7
    // equal, 19 forall, 20 exists. A new row belongs at the end.
    std::vector<Entry> table = {
        {"true", trux_term_is_true, [](ApiCalls &t) { return trux_make_true(t.env); }},
        {"false", trux_term_is_false, [](ApiCalls &t) { return trux_make_false(t.env); }},
        {"and", trux_term_is_and, [](ApiCalls &t) { return trux_make_and(t.env, t.p, t.q); }},
        {"or", trux_term_is_or, [](ApiCalls &t) { return trux_make_or(t.env, t.p, t.q); }},
        {"not", trux_term_is_not, [](ApiCalls &t) { return trux_make_not(t.env, t.p); }},
        {"iff", trux_term_is_iff, [](ApiCalls &t) { return trux_make_iff(t.env, t.p, t.q); }},
        {"term_ite", trux_term_is_term_ite, [](ApiCalls &t) { return trux_make_term_ite(t.env, t.p, t.x, t.y); }},
        {"equal", trux_term_is_equal, [](ApiCalls &t) { return trux_make_equal(t.env, t.x, t.y); }},
        {"leq", trux_term_is_leq, [](ApiCalls &t) { return trux_make_leq(t.env, t.x, t.y); }},
        {"plus", trux_term_is_plus, [](ApiCalls &t) { return trux_make_plus(t.env, t.r, t.r2); }},
        {"times", trux_term_is_times, [](ApiCalls &t) { return trux_make_times(t.env, t.x, t.y); }},
        {"divide", trux_term_is_divide, [](ApiCalls &t) { return trux_make_divide(t.env, t.r, t.r2); }},
        {"floor", trux_term_is_floor, [](ApiCalls &t) { return trux_make_floor(t.env, t.r); }},
        {"pi", trux_term_is_pi, [](ApiCalls &t) { return trux_make_pi(t.env); }},
        {"exp", trux_term_is_exp, [](ApiCalls &t) { return trux_make_exp(t.env, t.r); }},
        {"sin", trux_term_is_sin, [](ApiCalls &t) { return trux_make_sin(t.env, t.r); }},
        {"log", trux_term_is_log, [](ApiCalls &t) { return trux_make_log(t.env, t.r); }},
        {"pow", trux_term_is_pow, [](ApiCalls &t) { return trux_make_pow(t.env, t.r, t.r2); }},
        {"asin", trux_term_is_asin, [](ApiCalls &t) { return trux_make_asin(t.env, t.r); }},
        {"forall", trux_term_is_forall, [](ApiCalls &t) { trux_term v = trux_make_variable(t.env, "v", t.I); return trux_make_forall(t.env, v, trux_make_leq(t.env, v, t.x)); }},
        {"exists", trux_term_is_exists, [](ApiCalls &t) { trux_term v = trux_make_variable(t.env, "v", t.I); return trux_make_exists(t.env, v, trux_make_leq(t.env, v, t.x)); }},
        {"variable", trux_term_is_variable, [](ApiCalls &t) { return trux_make_variable(t.env, "v", t.I); }},
        {"modular congruence", [](trux_env e, trux_term t) { mpz_t z; mpz_init(z); int k = trux_term_is_int_modular_congruence(e, t, z); mpz_clear(z); return k; },
         [&three](ApiCalls &t) { return trux_make_int_modular_congruence(t.env, three, t.x, t.y); }},
        {"array_read", trux_term_is_array_read, [](ApiCalls &t) { trux_term m = t.c("m", trux_get_array_type(t.env, t.I, t.I)); return trux_make_array_read(t.env, m, t.x); }},
        {"array_write", trux_term_is_array_write, [](ApiCalls &t) { trux_term m = trux_make_constant(t.env, trux_find_decl(t.env, "m")); return trux_make_array_write(t.env, m, t.x, t.y); }},
        {"array_const", trux_term_is_array_const, [](ApiCalls &t) { return trux_make_array_const(t.env, trux_get_array_type(t.env, t.I, t.I), t.x); }},
        {"bv_concat", trux_term_is_bv_concat, [](ApiCalls &t) { return trux_make_bv_concat(t.env, t.v8, t.w8); }},
        {"bv_or", trux_term_is_bv_or, [](ApiCalls &t) { return trux_make_bv_or(t.env, t.v8, t.w8); }},
        {"bv_xor", trux_term_is_bv_xor, [](ApiCalls &t) { return trux_make_bv_xor(t.env, t.v8, t.w8); }},
        {"bv_and", trux_term_is_bv_and, [](ApiCalls &t) { return trux_make_bv_and(t.env, t.v8, t.w8); }},
        {"bv_not", trux_term_is_bv_not, [](ApiCalls &t) { return trux_make_bv_not(t.env, t.v8); }},
        {"bv_plus", trux_term_is_bv_plus, [](ApiCalls &t) { return trux_make_bv_plus(t.env, t.v8, t.w8); }},
        {"bv_minus", trux_term_is_bv_minus, [](ApiCalls &t) { return trux_make_bv_minus(t.env, t.v8, t.w8); }},
        {"bv_times", trux_term_is_bv_times, [](ApiCalls &t) { return trux_make_bv_times(t.env, t.v8, t.w8); }},
        {"bv_neg", trux_term_is_bv_neg, [](ApiCalls &t) { return trux_make_bv_neg(t.env, t.v8); }},
        {"bv_udiv", trux_term_is_bv_udiv, [](ApiCalls &t) { return trux_make_bv_udiv(t.env, t.v8, t.w8); }},
        {"bv_urem", trux_term_is_bv_urem, [](ApiCalls &t) { return trux_make_bv_urem(t.env, t.v8, t.w8); }},
        {"bv_sdiv", trux_term_is_bv_sdiv, [](ApiCalls &t) { return trux_make_bv_sdiv(t.env, t.v8, t.w8); }},
        {"bv_srem", trux_term_is_bv_srem, [](ApiCalls &t) { return trux_make_bv_srem(t.env, t.v8, t.w8); }},
        {"bv_ult", trux_term_is_bv_ult, [](ApiCalls &t) { return trux_make_bv_ult(t.env, t.v8, t.w8); }},
        {"bv_uleq", trux_term_is_bv_uleq, [](ApiCalls &t) { return trux_make_bv_uleq(t.env, t.v8, t.w8); }},
        {"bv_slt", trux_term_is_bv_slt, [](ApiCalls &t) { return trux_make_bv_slt(t.env, t.v8, t.w8); }},
        {"bv_sleq", trux_term_is_bv_sleq, [](ApiCalls &t) { return trux_make_bv_sleq(t.env, t.v8, t.w8); }},
        {"bv_lshl", trux_term_is_bv_lshl, [](ApiCalls &t) { return trux_make_bv_lshl(t.env, t.v8, t.w8); }},
        {"bv_lshr", trux_term_is_bv_lshr, [](ApiCalls &t) { return trux_make_bv_lshr(t.env, t.v8, t.w8); }},
        {"bv_ashr", trux_term_is_bv_ashr, [](ApiCalls &t) { return trux_make_bv_ashr(t.env, t.v8, t.w8); }},
        {"bv_comp", trux_term_is_bv_comp, [](ApiCalls &t) { return trux_make_bv_comp(t.env, t.v8, t.w8); }},
        {"bv_extract", [](trux_env e, trux_term t) { return trux_term_is_bv_extract(e, t, nullptr, nullptr); }, [](ApiCalls &t) { return trux_make_bv_extract(t.env, 7, 4, t.v8); }},
        {"bv_zext", [](trux_env e, trux_term t) { return trux_term_is_bv_zext(e, t, nullptr); }, [](ApiCalls &t) { return trux_make_bv_zext(t.env, 3, t.v8); }},
        {"bv_sext", [](trux_env e, trux_term t) { return trux_term_is_bv_sext(e, t, nullptr); }, [](ApiCalls &t) { return trux_make_bv_sext(t.env, 3, t.v8); }},
        {"bv_rol", [](trux_env e, trux_term t) { return trux_term_is_bv_rol(e, t, nullptr); }, [](ApiCalls &t) { return trux_make_bv_rol(t.env, 2, t.v8); }},
        {"bv_ror", [](trux_env e, trux_term t) { return trux_term_is_bv_ror(e, t, nullptr); }, [](ApiCalls &t) { return trux_make_bv_ror(t.env, 2, t.v8); }},
        {"int_to_bv", trux_term_is_int_to_bv, [](ApiCalls &t) { return trux_make_int_to_bv(t.env, 8, t.x); }},
        {"int_from_ubv", trux_term_is_int_from_ubv, [](ApiCalls &t) { return trux_make_int_from_ubv(t.env, t.v8); }},
        {"int_from_sbv", trux_term_is_int_from_sbv, [](ApiCalls &t) { return trux_make_int_from_sbv(t.env, t.v8); }},
        {"rm nearest even", trux_term_is_fp_roundingmode_nearest_even, [](ApiCalls &t) { return trux_make_fp_roundingmode_nearest_even(t.env); }},
        {"rm zero", trux_term_is_fp_roundingmode_zero, [](ApiCalls &t) { return trux_make_fp_roundingmode_zero(t.env); }},
        {"rm plus inf", trux_term_is_fp_roundingmode_plus_inf, [](ApiCalls &t) { return trux_make_fp_roundingmode_plus_inf(t.env); }},
        {"rm minus inf", trux_term_is_fp_roundingmode_minus_inf, [](ApiCalls &t) { return trux_make_fp_roundingmode_minus_inf(t.env); }},
        {"fp_equal", trux_term_is_fp_equal, [](ApiCalls &t) { return trux_make_fp_equal(t.env, t.fa, t.fb); }},
        {"fp_lt", trux_term_is_fp_lt, [](ApiCalls &t) { return trux_make_fp_lt(t.env, t.fa, t.fb); }},
        {"fp_leq", trux_term_is_fp_leq, [](ApiCalls &t) { return trux_make_fp_leq(t.env, t.fa, t.fb); }},
        {"fp_neg", trux_term_is_fp_neg, [](ApiCalls &t) { return trux_make_fp_neg(t.env, t.fa); }},
        {"fp_plus", trux_term_is_fp_plus, [](ApiCalls &t) { return trux_make_fp_plus(t.env, t.rne, t.fa, t.fb); }},
        {"fp_minus", trux_term_is_fp_minus, [](ApiCalls &t) { return trux_make_fp_minus(t.env, t.rne, t.fa, t.fb); }},
        {"fp_times", trux_term_is_fp_times, [](ApiCalls &t) { return trux_make_fp_times(t.env, t.rne, t.fa, t.fb); }},
        {"fp_div", trux_term_is_fp_div, [](ApiCalls &t) { return trux_make_fp_div(t.env, t.rne, t.fa, t.fb); }},
        {"fp_sqrt", trux_term_is_fp_sqrt, [](ApiCalls &t) { return trux_make_fp_sqrt(t.env, t.rne, t.fa); }},
        {"fp_abs", trux_term_is_fp_abs, [](ApiCalls &t) { return trux_make_fp_abs(t.env, t.fa); }},
        {"fp_min", trux_term_is_fp_min, [](ApiCalls &t) { return trux_make_fp_min(t.env, t.fa, t.fb); }},
        {"fp_max", trux_term_is_fp_max, [](ApiCalls &t) { return trux_make_fp_max(t.env, t.fa, t.fb); }},
        {"fp_round_to_int", trux_term_is_fp_round_to_int, [](ApiCalls &t) { return trux_make_fp_round_to_int(t.env, t.rne, t.fa); }},
        {"fp_cast", trux_term_is_fp_cast, [](ApiCalls &t) { return trux_make_fp_cast(t.env, 11, 52, t.rne, t.fa); }},
        {"fp_to_sbv", trux_term_is_fp_to_sbv, [](ApiCalls &t) { return trux_make_fp_to_sbv(t.env, 8, t.rne, t.fa); }},
        {"fp_to_ubv", trux_term_is_fp_to_ubv, [](ApiCalls &t) { return trux_make_fp_to_ubv(t.env, 8, t.rne, t.fa); }},
        {"fp_from_sbv", trux_term_is_fp_from_sbv, [](ApiCalls &t) { return trux_make_fp_from_sbv(t.env, 8, 23, t.rne, t.v8); }},
        {"fp_from_ubv", trux_term_is_fp_from_ubv, [](ApiCalls &t) { return trux_make_fp_from_ubv(t.env, 8, 23, t.rne, t.v8); }},
        {"fp_as_ieeebv", trux_term_is_fp_as_ieeebv, [](ApiCalls &t) { return trux_make_fp_as_ieeebv(t.env, t.fa); }},
        {"fp_from_ieeebv", trux_term_is_fp_from_ieeebv, [](ApiCalls &t) { return trux_make_fp_from_ieeebv(t.env, 3, 4, t.v8); }},
        {"fp_isnan", trux_term_is_fp_isnan, [](ApiCalls &t) { return trux_make_fp_isnan(t.env, t.fa); }},
        {"fp_isinf", trux_term_is_fp_isinf, [](ApiCalls &t) { return trux_make_fp_isinf(t.env, t.fa); }},
        {"fp_iszero", trux_term_is_fp_iszero, [](ApiCalls &t) { return trux_make_fp_iszero(t.env, t.fa); }},
        {"fp_issubnormal", trux_term_is_fp_issubnormal, [](ApiCalls &t) { return trux_make_fp_issubnormal(t.env, t.fa); }},
        {"fp_isnormal", trux_term_is_fp_isnormal, [](ApiCalls &t) { return trux_make_fp_isnormal(t.env, t.fa); }},
        {"fp_isneg", trux_term_is_fp_isneg, [](ApiCalls &t) { return trux_make_fp_isneg(t.env, t.fa); }},
        {"fp_ispos", trux_term_is_fp_ispos, [](ApiCalls &t) { return trux_make_fp_ispos(t.env, t.fa); }},
        {"uf", trux_term_is_uf, [](ApiCalls &t) { trux_type ft = trux_get_function_type(t.env, &t.U, 1, t.U); trux_decl g = trux_declare_function(t.env, "g", ft); return trux_make_uf(t.env, g, &t.a); }},
    };
    std::vector<trux_term> made;
    for (Entry &e : table) {
        // Each term is built once, in table order and in the same environment, so made[i] is the
        // term of table[i].
        trux_term t = e.make(*this);
        // Stops at the first constructor that fails, since the loops below would otherwise put an
        // error term to every predicate.
        ASSERT_FALSE(TRUX_ERROR_TERM(t)) << e.name << ": " << trux_last_error_message(env);
        made.push_back(t);
    }
    // Puts every predicate to every term: the answer must be exactly 1 on the diagonal and 0
    // elsewhere. With i at iff and j at equal, for instance, trux_term_is_equal must answer 0
    // although both are equalities of a kind.
    for (size_t i = 0; i < table.size(); ++i) {
        for (size_t j = 0; j < table.size(); ++j) {
            EXPECT_EQ(table[j].pred(env, made[i]), i == j ? 1 : 0) << table[j].name << " of " << table[i].name;
        }
    }
    mpz_clear(three);
    // Predicates not in the table.
    EXPECT_TRUE(trux_term_is_constant(env, x));
    // A constant in this sense is a declared symbol without arguments: neither true nor the
    // numeral 3 counts as one.
    EXPECT_FALSE(trux_term_is_constant(env, trux_make_true(env)));
    EXPECT_FALSE(trux_term_is_constant(env, trux_make_int_number(env, 3)));
    EXPECT_TRUE(trux_term_is_boolean_constant(env, p));
    EXPECT_FALSE(trux_term_is_boolean_constant(env, x));
    // A Boolean constant, an equality and a quantified formula are atoms, whereas a conjunction
    // and the truth value are not.
    EXPECT_TRUE(trux_term_is_atom(env, p));
    EXPECT_TRUE(trux_term_is_atom(env, made[7]));           // equality
    EXPECT_TRUE(trux_term_is_atom(env, made[19]));          // forall
    EXPECT_FALSE(trux_term_is_atom(env, made[2]));          // and
    EXPECT_FALSE(trux_term_is_atom(env, trux_make_true(env)));
    EXPECT_TRUE(trux_term_is_quantifier(env, made[20]));
    EXPECT_TRUE(trux_term_is_fp_to_bv(env, trux_make_fp_to_bv(env, 8, rne, fa)));
    // The plain conversion to bit-vectors is the signed one: it gives the very same term as the
    // sbv constructor, and its predicate rejects the unsigned one.
    EXPECT_TRUE(trux_term_equals(trux_make_fp_to_bv(env, 8, rne, fa), trux_make_fp_to_sbv(env, 8, rne, fa)));
    EXPECT_FALSE(trux_term_is_fp_to_bv(env, trux_make_fp_to_ubv(env, 8, rne, fa)));
    // r <= r is trivially true and could fold when made; it stays an application because this
    // environment was built without simplification.
    EXPECT_TRUE(trux_term_is_leq(env, trux_make_leq(env, r, r)));
    const char *vals[] = {"c", "a2", "b2"};
    trux_type E = trux_get_enum_type(env, "E", 3, vals);
    // The values of an enumeration are declared under their own names, so "c" is found like any
    // other symbol. The term made from it is an enum value and is not counted as a constant.
    trux_decl c_decl = trux_find_decl(env, "c");
    EXPECT_TRUE(trux_term_is_enum_value(env, trux_make_constant(env, c_decl)));
    EXPECT_FALSE(trux_term_is_constant(env, trux_make_constant(env, c_decl)));
    size_t n = 0;
    trux_decl *values = nullptr;
    EXPECT_EQ(trux_is_enum_type(env, E, &n, &values), 1);
    ASSERT_EQ(n, 3u);
    // The first value is "c", the first one declared, not "a2", which would come first in a sorted
    // list. The name and the array are separate allocations and are freed one by one.
    char *first = trux_decl_get_name(values[0]);
    EXPECT_STREQ(first, "c");
    trux_free(first);
    trux_free(values);
    // For a type that is no enumeration the count is set to 0, and the array argument may be null.
    EXPECT_EQ(trux_is_enum_type(env, U, &n, nullptr), 0);
    EXPECT_EQ(n, 0u);
}

// Builds numerals from text, machine integers and GMP numbers and reads each back as a rational,
// then checks the indices of parametric operators, copies between environments and the lookup of
// declarations.
TEST_F(ApiCalls, NumeralsIndicesAndDeclarations)
{
    trux_destroy_env(env);
    trux_destroy_config(cfg);
    build(false);
    mpq_t val;
    mpq_init(val);
    // Reads a numeral into val and returns it as decimal text, so each call overwrites val. The
    // check inside is an EXPECT because a failing ASSERT returns without a value, which a lambda
    // returning a string cannot do.
    auto number = [&](trux_term t) {
        EXPECT_EQ(trux_term_to_number(env, t, val), 0);
        char *s = mpq_get_str(nullptr, 10, val);
        std::string r(s);
        // mpq_get_str with a null buffer allocates through GMP's current allocator, so the text
        // goes back through GMP's own release function. That function also wants the size of the
        // block, which is the text plus its terminating zero.
        void (*release)(void *, size_t) = nullptr;
        mp_get_memory_functions(nullptr, nullptr, &release);
        release(s, std::strlen(s) + 1);
        return r;
    };
    EXPECT_EQ(number(trux_make_number(env, "3")), "3");
    // The form of the text decides the type: "3" gives an integer numeral, "1.5" a rational one.
    EXPECT_TRUE(trux_is_integer_type(env, trux_term_get_type(trux_make_number(env, "3"))));
    EXPECT_EQ(number(trux_make_number(env, "1.5")), "3/2");
    EXPECT_TRUE(trux_is_rational_type(env, trux_term_get_type(trux_make_number(env, "1.5"))));
    // The value is kept in lowest terms: 2.0 prints without a denominator, and 6/4 below comes
    // back as 3/2.
    EXPECT_EQ(number(trux_make_number(env, "2.0")), "2");
    EXPECT_EQ(number(trux_make_number(env, "6/4")), "3/2");
    EXPECT_EQ(number(trux_make_number(env, "")), "0");
    // Exponents are applied exactly, without rounding: 25e3 is 25 * 1000, and 1.5E-2 is 15/1000,
    // which reduces to 3/200.
    EXPECT_EQ(number(trux_make_number(env, "25e3")), "25000");
    EXPECT_EQ(number(trux_make_number(env, "-5e2")), "-500");
    EXPECT_EQ(number(trux_make_number(env, "1.5E-2")), "3/200");
    // The arguments after the digits are the width and then the base: "ff" in 8 bits and base 16
    // is 255, "101" in 3 bits and base 2 is 5.
    EXPECT_EQ(number(trux_make_bv_number(env, "ff", 8, 16)), "255");
    EXPECT_EQ(number(trux_make_bv_number(env, "101", 3, 2)), "5");
    EXPECT_EQ(number(trux_make_bv_int_number(env, 255, 8)), "255");
    mpz_t z;
    mpz_init_set_str(z, "123456789012345678901234567890", 10);
    // The value lies between 2^96 and 2^97, so it does not fit a 64-bit integer but fits the 100
    // bits asked for.
    EXPECT_EQ(number(trux_make_bv_mpz_number(env, z, 100)), "123456789012345678901234567890");
    mpz_clear(z);
    // A floating-point numeral reads back as the unsigned value of its bit pattern, not as the
    // number it denotes. Plus infinity has all eight exponent bits set and a zero mantissa: 255 *
    // 2^23 = 2139095040.
    EXPECT_EQ(number(trux_make_fp_plus_inf(env, 8, 23)), "2139095040");
    EXPECT_EQ(number(trux_make_fp_bits_number(env, "0", 8, 23)), "0");
    EXPECT_TRUE(trux_term_is_number(env, trux_make_fp_nan(env, 8, 23)));
    // 1.0 has the biased exponent 127 and a zero mantissa, so its bits read 127 * 2^23 =
    // 1065353216.
    EXPECT_EQ(number(trux_make_fp_rat_number(env, "1", 8, 23, rne)), "1065353216");
    // val serves as input here and is overwritten by number() after the term has been made from
    // it. mpq_set_si does not reduce, but -7/3 is already in lowest terms.
    mpq_set_si(val, -7, 3);
    EXPECT_EQ(number(trux_make_mpq_number(env, val)), "-7/3");
    mpq_clear(val);
    size_t h = 0, l = 0, k = 0;
    // The high index comes first and both ends are included: 7 down to 4 are the upper four bits
    // of v8.
    EXPECT_EQ(trux_term_is_bv_extract(env, trux_make_bv_extract(env, 7, 4, v8), &h, &l), 1);
    EXPECT_EQ(h, 7u);
    EXPECT_EQ(l, 4u);
    // The index is the number of bits added, not the resulting width: 3 is less than the 8 bits
    // that v8 already has.
    EXPECT_EQ(trux_term_is_bv_zext(env, trux_make_bv_zext(env, 3, v8), &k), 1);
    EXPECT_EQ(k, 3u);
    EXPECT_EQ(trux_term_is_bv_ror(env, trux_make_bv_ror(env, 5, v8), &k), 1);
    EXPECT_EQ(k, 5u);
    mpz_t m;
    mpz_init_set_ui(m, 7);
    trux_term congr = trux_make_int_modular_congruence(env, m, x, y);
    // Clearing m first shows two things at once: the 7 read below is written by the predicate, and
    // the term holds its own modulus, which does not change with the caller's number.
    mpz_set_ui(m, 0);
    EXPECT_EQ(trux_term_is_int_modular_congruence(env, congr, m), 1);
    EXPECT_EQ(mpz_get_ui(m), 7u);
    mpz_clear(m);
    // Polymorphic equality, copies, variables.
    EXPECT_TRUE(trux_term_equals(trux_make_eq(env, p, q), trux_make_iff(env, p, q)));
    EXPECT_TRUE(trux_term_equals(trux_make_eq(env, x, y), trux_make_equal(env, x, y)));
    // Copying a term into the environment it already lives in gives the same term back.
    EXPECT_TRUE(trux_term_equals(trux_make_copy_from(env, x, env), x));
    // Every call makes a new variable, even under the same name. To bind a variable, the body and
    // the quantifier must therefore use one handle, as the forall and exists rows of the table do.
    EXPECT_FALSE(trux_term_equals(trux_make_variable(env, "w", I), trux_make_variable(env, "w", I)));
    trux_env other = trux_create_env(cfg);
    // The second environment has not declared x and y; the copy brings them along.
    trux_term copy = trux_make_copy_from(other, trux_make_plus(env, x, y), env);
    ASSERT_FALSE(TRUX_ERROR_TERM(copy));
    // The two terms live in different environments, so they are compared by their text and not by
    // trux_term_equals.
    EXPECT_EQ(repr(copy), repr(trux_make_plus(env, x, y)));
    // The copy goes with its environment, so it must not be used after this point.
    trux_destroy_env(other);
    // Structure and declarations.
    trux_term sum = trux_make_plus(env, x, y);
    EXPECT_EQ(trux_term_arity(sum), 2u);
    // Arguments are counted from 0 and keep the order they were given in, so index 1 is y.
    EXPECT_TRUE(trux_term_equals(trux_term_get_arg(sum, 1), y));
    EXPECT_EQ(repr(trux_make_and(env, p, q)), "(`and` p q)");
    // Built-in operators are declared under names that start with a backquote. The bare name "and"
    // finds nothing, and declaring a name with that prefix is refused, so user symbols cannot
    // collide with operators.
    trux_decl and_decl = trux_find_decl(env, "`and`");
    ASSERT_FALSE(TRUX_ERROR_DECL(and_decl));
    EXPECT_EQ(trux_decl_get_tag(env, and_decl), 3);
    EXPECT_TRUE(TRUX_ERROR_DECL(trux_find_decl(env, "and")));
    EXPECT_EQ(trux_decl_get_tag(env, trux_term_get_decl(x)), 0);
    trux_term args[2] = {p, q};
    // Building through the declaration and an argument array gives the identical term to the
    // dedicated constructor.
    EXPECT_TRUE(trux_term_equals(trux_make_term(env, and_decl, args), trux_make_and(env, p, q)));
    char *dr = trux_decl_repr(trux_term_get_decl(x));
    EXPECT_STREQ(dr, "x:Int");
    trux_free(dr);
    char *tr = trux_type_repr(BV8);
    // A bit-vector type prints as T and its id, while TypesAndDeclarations shows that the integer
    // type prints by its name.
    EXPECT_EQ(std::string(tr), "T(" + std::to_string(trux_type_id(BV8)) + ")");
    trux_free(tr);
    EXPECT_TRUE(trux_is_fp_roundingmode_type(env, RM));
    EXPECT_FALSE(trux_is_rational_type(env, I));
    // Starts at 1 so that the 0 expected below must have been written by the call. A width of zero
    // is accepted as a type.
    size_t w = 1;
    EXPECT_TRUE(trux_is_bv_type(env, trux_get_bv_type(env, 0), &w));
    EXPECT_EQ(w, 0u);
}

// Types and declarations: format limits, reuse of equal requests, the
// refused redeclarations and the declaration order of enumeration values.
// Make-time simplification follows debug.term_simplifications: off, the
// conjunction with true is an application of and; on, it may fold. An
// application reads exactly its declaration's arity from the array.
TEST_F(ApiCalls, SimplificationSwitchAndApplicationArity)
{
    // This environment is still the constructor's, with simplification on, so the neutral true is
    // dropped and p alone remains.
    EXPECT_EQ(repr(trux_make_and(env, p, trux_make_true(env))), "p");
    trux_destroy_env(env);
    trux_destroy_config(cfg);
    build(false);
    EXPECT_EQ(repr(trux_make_and(env, p, trux_make_true(env))), "(`and` p `true`)");
    trux_type args[2] = {I, I};
    // The number of arguments is given here, with the type. trux_make_uf gets none and takes the 2
    // from g, so its array must hold at least that many terms.
    trux_decl g = trux_declare_function(env, "g", trux_get_function_type(env, args, 2, I));
    trux_term two[2] = {x, y};
    EXPECT_EQ(repr(trux_make_uf(env, g, two)), "(g x y)");
}

// Refused requests answer with an error handle. Most of them here also set the last error message,
// which is compared word for word, but some leave the earlier message standing; those are checked
// by saving it before the call.
TEST_F(ApiCalls, TypesAndDeclarations)
{
    // The exponent width 1 is below the minimum of 2, which is enough to refuse the type although
    // 53 is a valid mantissa width. The pair 2, 2 below lies exactly on the limit and is accepted.
    EXPECT_TRUE(TRUX_ERROR_TYPE(trux_get_fp_type(env, 1, 53)));
    EXPECT_STREQ(trux_last_error_message(env),
                 "too small exponent and/or mantissa width for FP numbers: 1, 53 (min is 2, 2)");
    EXPECT_FALSE(TRUX_ERROR_TYPE(trux_get_fp_type(env, 2, 2)));
    EXPECT_TRUE(trux_type_equals(trux_get_fp_type(env, 8, 24), trux_get_fp_type(env, 8, 24)));
    // A function type needs an argument; the refusal leaves the last message.
    EXPECT_TRUE(TRUX_ERROR_TYPE(trux_get_fp_type(env, 0, 0)));
    // Kept as a std::string, so that the comparison after the call is with the text as it was
    // before, whatever the call does to the library's own buffer.
    std::string before = trux_last_error_message(env);
    EXPECT_TRUE(TRUX_ERROR_TYPE(trux_get_function_type(env, nullptr, 0, I)));
    EXPECT_EQ(before, trux_last_error_message(env));

    // Declaring x again with the same type is not an error and gives the same declaration object;
    // a different type is refused and leaves the first declaration in place.
    trux_decl x1 = trux_declare_function(env, "x", I);
    EXPECT_EQ(x1.object, trux_term_get_decl(x).object);
    EXPECT_TRUE(TRUX_ERROR_DECL(trux_declare_function(env, "x", R)));
    EXPECT_STREQ(trux_last_error_message(env), "A symbol with name `x' already exists, with type: Int");
    EXPECT_EQ(trux_find_decl(env, "x").object, x1.object);
    // The backquote starts the names of built-in operators, and the single quote starts bound
    // variables in printed terms, such as 'ey in EliminationsAndRedundantConstraints.
    for (const char *bad : {"`x", "'x", ""}) EXPECT_TRUE(TRUX_ERROR_DECL(trux_declare_function(env, bad, I))) << bad;

    trux_type args[2] = {I, R};
    trux_decl f = trux_declare_function(env, "f2", trux_get_function_type(env, args, 2, B));
    EXPECT_EQ(trux_decl_get_arity(f), 2u);
    EXPECT_TRUE(trux_type_equals(trux_decl_get_arg_type(f, 1), R));
    // The function has arity 2, so valid argument indices are 0 and 1, and index 2 is just past
    // the end.
    EXPECT_TRUE(TRUX_ERROR_TYPE(trux_decl_get_arg_type(f, 2)));
    EXPECT_TRUE(trux_type_equals(trux_decl_get_return_type(f), B));

    const char *vals[3] = {"ec", "ea", "eb"};
    trux_type E = trux_get_enum_type(env, "E", 3, vals);
    ASSERT_FALSE(TRUX_ERROR_TYPE(E));
    // The domain is compared as a set: the same three values in another order name the same type,
    // while two of the three are a different domain and are refused.
    const char *shuffled[3] = {"eb", "ec", "ea"};
    EXPECT_TRUE(trux_type_equals(trux_get_enum_type(env, "E", 3, shuffled), E));
    EXPECT_TRUE(TRUX_ERROR_TYPE(trux_get_enum_type(env, "E", 2, vals)));
    EXPECT_STREQ(trux_last_error_message(env), "enum type `E' already declared, but with different domain");
    // Enumerations and simple types share one set of names, so U, declared by the fixture, cannot
    // be reused.
    EXPECT_TRUE(TRUX_ERROR_TYPE(trux_get_enum_type(env, "U", 2, vals)));
    EXPECT_STREQ(trux_last_error_message(env), "type `U' already declared");
    size_t n = 0;
    trux_decl *ds = nullptr;
    ASSERT_EQ(trux_is_enum_type(env, E, &n, &ds), 1);
    ASSERT_EQ(n, 3u);
    for (size_t i = 0; i < n; ++i) {
        char *name = trux_decl_get_name(ds[i]);
        // The values come back in the order of the first declaration, ec, ea, eb; the later
        // request in shuffled order has not changed it.
        EXPECT_STREQ(name, vals[i]);
        trux_free(name);
    }
    trux_free(ds);
    // A value other than 0, so that the check below proves the count is written for a type that is
    // no enumeration too.
    n = 7;
    EXPECT_EQ(trux_is_enum_type(env, I, &n, nullptr), 0);
    EXPECT_EQ(n, 0u);
    char *ir = trux_type_repr(I);
    EXPECT_STREQ(ir, "Int");
    trux_free(ir);

    // Numeral refusals, each with its own message.
    struct Bad {
        // Deferred, so that each refused call runs in the loop just before its message is read. If
        // all ran while the array was built, only the last message would be left to compare.
        std::function<trux_term()> make;
        const char *message;
    } bad[] = {
        {[&] { return trux_make_bv_number(env, "fg", 8, 16); }, "bad value for number in base 16: fg"},
        {[&] { return trux_make_bv_number(env, "102", 8, 2); }, "bad value for number in base 2: 102"},
        {[&] { return trux_make_bv_number(env, "7", 8, 8); }, "unsupported base for number: 8"},
        {[&] { return trux_make_number(env, "1.2.3"); }, "invalid argument to Number::from_str: 1.2.3"},
    };
    for (Bad &b : bad) {
        EXPECT_TRUE(TRUX_ERROR_TERM(b.make())) << b.message;
        EXPECT_STREQ(trux_last_error_message(env), b.message);
    }
    // 0xff is 255, which needs 8 bits, while 4 bits reach 15. The next two are refused for a
    // negative value and for a zero denominator.
    EXPECT_TRUE(TRUX_ERROR_TERM(trux_make_bv_number(env, "ff", 4, 16)));
    EXPECT_TRUE(TRUX_ERROR_TERM(trux_make_bv_int_number(env, -1, 8)));
    EXPECT_TRUE(TRUX_ERROR_TERM(trux_make_number(env, "1/0")));
    // Queries that fail without a message.
    before = trux_last_error_message(env);
    mpq_t val;
    mpq_init(val);
    // x is a constant and not a numeral, so the answer is -1 instead of the 0 that marks success.
    EXPECT_EQ(trux_term_to_number(env, x, val), -1);
    mpq_clear(val);
    // A constant has no arguments, so even index 0 is out of range.
    EXPECT_TRUE(TRUX_ERROR_TERM(trux_term_get_arg(x, 0)));
    EXPECT_EQ(before, trux_last_error_message(env));
    EXPECT_EQ(trux_term_is_constant(env, trux_make_true(env)), 0);
    EXPECT_EQ(trux_term_is_constant(env, x), 1);
    EXPECT_EQ(trux_term_is_boolean_constant(env, p), 1);
    // The same handle is bound by the quantifier and used in its body; a second variable named z
    // would be a different term and would stay free.
    trux_term bound = trux_make_variable(env, "z", I);
    EXPECT_EQ(trux_term_is_atom(env, trux_make_forall(env, bound, trux_make_leq(env, bound, x))), 1);
    EXPECT_EQ(trux_term_is_atom(env, trux_make_and(env, p, q)), 0);
    EXPECT_EQ(trux_term_is_atom(env, trux_make_true(env)), 0);
}

// A model iterator made from an environment is a model request of the
// trace; the end position alone, and a model snapshot, are not traced.
TEST(ApiTrace, ModelIteratorIsTraced)
{
    std::string path = ::testing::TempDir() + "trace_model_iterator.smt2";
    trux_config cfg = trux_create_config();
    trux_set_option(cfg, "model_generation", "true");
    // The trace options are part of the config and are set before the environment is made from it.
    trux_set_option(cfg, "debug.api_call_trace", "1");
    trux_set_option(cfg, "debug.api_call_trace_filename", path.c_str());
    trux_env env = trux_create_env(cfg);
    trux_term p = trux_make_constant(env, trux_declare_function(env, "p", trux_get_bool_type(env)));
    trux_assert_formula(env, p);
    ASSERT_EQ(trux_solve(env), TRUX_SAT);
    // Takes and releases a snapshot before the iterator, so that a trace entry from it would show
    // up as a second get-model in the count below.
    trux_model m = trux_get_model(env);
    trux_destroy_model(m);
    trux_model_iterator it = trux_create_model_iterator(env);
    ASSERT_FALSE(TRUX_ERROR_MODEL_ITERATOR(it));
    trux_term t, v;
    int pairs = 0;
    while (trux_model_iterator_has_next(it)) pairs += trux_model_iterator_next(it, &t, &v) == 0;
    EXPECT_GE(pairs, 1);
    trux_destroy_model_iterator(it);
    // The file is read once the environment is gone, when no further call can add to the trace.
    trux_destroy_env(env);
    trux_destroy_config(cfg);
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t first = text.find("(get-model)");
    EXPECT_NE(first, std::string::npos) << text;
    // The search resumes one character after the first hit, so together the two checks demand
    // exactly one request.
    EXPECT_EQ(text.find("(get-model)", first + 1), std::string::npos) << text;
    std::remove(path.c_str());
}

// A check with an empty assumption array is still a check with
// assumptions: the trace writes it so, and the answer is that of the
// assertions alone.
TEST(ApiTrace, EmptyAssumptionArrayIsACheckWithAssumptions)
{
    std::string path = ::testing::TempDir() + "trace_empty_assumptions.smt2";
    trux_config cfg = trux_create_config();
    trux_set_option(cfg, "debug.api_call_trace", "1");
    trux_set_option(cfg, "debug.api_call_trace_filename", path.c_str());
    trux_env env = trux_create_env(cfg);
    trux_term p = trux_make_constant(env, trux_declare_function(env, "p", trux_get_bool_type(env)));
    trux_assert_formula(env, p);
    // The array may be null because its length is 0. With p asserted the answer is satisfiable;
    // once its negation is asserted too, the same call must answer unsatisfiable.
    EXPECT_EQ(trux_solve_with_assumptions(env, nullptr, 0), TRUX_SAT);
    trux_assert_formula(env, trux_make_not(env, p));
    EXPECT_EQ(trux_solve_with_assumptions(env, nullptr, 0), TRUX_UNSAT);
    trux_destroy_env(env);
    trux_destroy_config(cfg);
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("(check-sat-assuming ())"), std::string::npos) << text;
    // The closing parenthesis belongs to the search text: without it the plain form would also
    // match the start of the check-sat-assuming line.
    EXPECT_EQ(text.find("(check-sat)"), std::string::npos) << text;
    std::remove(path.c_str());
}

// Follows one model handle through later checks and a reset of its environment, then goes on with
// checks under assumptions, preferred branching, lemmas and statistics in the same environment.
// Each part relies on the assertions that the previous reset left.
TEST_F(ApiCalls, ModelsOutliveTheirCheck)
{
    trux_term eq = trux_make_equal(env, x, y);
    trux_assert_formula(env, p);
    // With p asserted, the clause q or not p forces q. The model is fully determined, which is
    // what lets the test demand exact values from it.
    trux_assert_formula(env, trux_make_or(env, q, trux_make_not(env, p)));
    ASSERT_EQ(trux_solve(env), TRUX_SAT);
    trux_model m1 = trux_get_model(env);
    trux_model m2 = trux_get_model(env);
    ASSERT_FALSE(TRUX_ERROR_MODEL(m1));
    // Two requests after one check share the same model object, yet each handle is released
    // separately: destroying m2 leaves m1 able to answer below.
    EXPECT_EQ(m1.object, m2.object);
    trux_destroy_model(m2);
    EXPECT_TRUE(trux_term_is_true(env, trux_model_eval(m1, trux_make_and(env, p, q))));
    // Later checks, a reset and a new model leave the first one as it was.
    trux_assert_formula(env, trux_make_not(env, q));
    EXPECT_EQ(trux_solve(env), TRUX_UNSAT);
    // Drops the assertions but keeps the declarations and terms, so p and q remain valid without
    // being made again.
    trux_reset_env(env);
    trux_assert_formula(env, trux_make_not(env, p));
    ASSERT_EQ(trux_solve(env), TRUX_SAT);
    // The environment's current model now says p is false, while m1 still answers true for it.
    EXPECT_TRUE(trux_term_is_false(env, trux_get_model_value(env, p)));
    EXPECT_TRUE(trux_term_is_true(env, trux_model_eval(m1, p)));
    EXPECT_TRUE(trux_term_is_true(env, trux_model_eval(m1, q)));
    trux_model_iterator it = trux_model_create_iterator(m1);
    ASSERT_FALSE(TRUX_ERROR_MODEL_ITERATOR(it));
    int pairs = 0;
    trux_term t, v;
    while (trux_model_iterator_has_next(it)) {
        ASSERT_EQ(trux_model_iterator_next(it, &t, &v), 0);
        // Both constants are true in the first model, so the value can be checked without knowing
        // the order in which the iterator delivers the pairs.
        EXPECT_TRUE(trux_term_is_true(env, v)) << repr(t);
        ++pairs;
    }
    // Just two pairs: x = y was made at the top but not asserted, so neither x nor y adds an
    // entry.
    EXPECT_EQ(pairs, 2);
    // The iterator is released before the model it walks over.
    trux_destroy_model_iterator(it);
    trux_destroy_model(m1);
    (void)eq;
    // Assumptions: one negation is unwrapped, a double one constrains the
    // inner negation.
    trux_term notnot = trux_make_not(env, trux_make_not(env, q));
    // The stack holds just the negation of p here, so the value of q is decided by the assumption.
    // Neither assumption outlasts its check: the next one asks for the opposite value of q and is
    // satisfiable as well.
    EXPECT_EQ(trux_solve_with_assumptions(env, &notnot, 1), TRUX_SAT);
    EXPECT_TRUE(trux_term_is_true(env, trux_get_model_value(env, q)));
    trux_term nq = trux_make_not(env, q);
    EXPECT_EQ(trux_solve_with_assumptions(env, &nq, 1), TRUX_SAT);
    EXPECT_TRUE(trux_term_is_false(env, trux_get_model_value(env, q)));
    // Preferred branching, lemmas and statistics.
    trux_reset_env(env);
    // The disjunction alone allows p to be true or false. After the two preference calls the model
    // has p false, so q must be the one that satisfies it.
    trux_assert_formula(env, trux_make_or(env, p, q));
    EXPECT_EQ(trux_add_preferred_for_branching(env, p, 0), 0);
    EXPECT_EQ(trux_add_preferred_for_branching(env, q, 7), 0);
    ASSERT_EQ(trux_solve(env), TRUX_SAT);
    EXPECT_TRUE(trux_term_is_false(env, trux_get_model_value(env, p)));
    EXPECT_EQ(trux_clear_preferred_for_branching(env), 0);
    // Starts at 5 to show that the count is written. With no lemmas the array is still not null,
    // and it is freed like any other.
    size_t n = 5;
    trux_term *lemmas = trux_get_theory_lemmas(env, &n);
    ASSERT_NE(lemmas, nullptr);
    EXPECT_EQ(n, 0u);
    trux_free(lemmas);
    char *stats = trux_get_search_stats(env);
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(std::string(stats).rfind(":cnf-variables ", 0), 0u);
    // Several checks ran before the last reset, but just the one after it is counted. The newline
    // in the search text keeps a count such as 10 from matching.
    EXPECT_NE(std::string(stats).find(":sat-checks 1\n"), std::string::npos);
    trux_free(stats);
}

// A model handle released after its environment (and the environment's
// term manager) is gone: the release is safe, and the handle answers
// nothing in between.
TEST(ApiModels, ModelReleasedAfterItsEnvironment)
{
    trux_config cfg = trux_create_config();
    trux_set_option(cfg, "model_generation", "true");
    trux_env env = trux_create_env(cfg);
    // The environment goes on working without its config, which can be released as soon as the
    // environment exists.
    trux_destroy_config(cfg);
    trux_term x = trux_make_constant(env, trux_declare_function(env, "x", trux_get_integer_type(env)));
    trux_term y = trux_make_constant(env, trux_declare_function(env, "y", trux_get_integer_type(env)));
    // An integer bound and a disequality, so the model holds values of the arithmetic solver and
    // not just Boolean ones.
    trux_assert_formula(env, trux_make_leq(env, trux_make_plus(env, x, y), trux_make_int_number(env, 3)));
    trux_assert_formula(env, trux_make_not(env, trux_make_equal(env, x, y)));
    ASSERT_EQ(trux_solve(env), TRUX_SAT);
    trux_model m = trux_get_model(env);
    ASSERT_FALSE(TRUX_ERROR_MODEL(m));
    EXPECT_FALSE(TRUX_ERROR_TERM(trux_model_eval(m, x)));
    // From here on x, y and the other terms are gone. Asking m for an iterator gives an error, and
    // releasing m is the one thing left to do with it.
    trux_destroy_env(env);
    EXPECT_TRUE(TRUX_ERROR_MODEL_ITERATOR(trux_model_create_iterator(m)));
    trux_destroy_model(m);
}

// Termination callback with its counter in data: calls one to three answer 0 and let the solver go
// on, the fourth and later ones answer 1 and ask it to stop.
int stop_after_three(void *data)
{
    int *calls = static_cast<int *>(data);
    return ++*calls > 3;
}

// Checks that a stopped solve answers unknown with its own message, and that the environment can
// solve again once the callback is removed and the assertions are reset.
TEST_F(ApiCalls, TerminationTest)
{
    // A pigeonhole formula keeps the engine busy long enough to be polled.
    const int holes = 9;
    // in[i][j] says that item i sits in hole j. There are 10 items for 9 holes, so the formula is
    // unsatisfiable, and such formulas are hard for clause learning.
    std::vector<std::vector<trux_term>> in(holes + 1, std::vector<trux_term>(holes));
    for (int i = 0; i <= holes; ++i) {
        trux_term some = trux_make_false(env);
        for (int j = 0; j < holes; ++j) {
            in[i][j] = c(("h" + std::to_string(i) + "_" + std::to_string(j)).c_str(), B);
            // Each item sits in at least one hole: a disjunction over the 9 holes. The first
            // literal replaces the initial false, so no false ends up inside the disjunction.
            some = j == 0 ? in[i][j] : trux_make_or(env, some, in[i][j]);
        }
        trux_assert_formula(env, some);
    }
    // No two items share a hole: 45 pairs for each of the 9 holes make 405 clauses of two
    // literals.
    for (int j = 0; j < holes; ++j)
        for (int i = 0; i <= holes; ++i)
            for (int k = i + 1; k <= holes; ++k)
                trux_assert_formula(env, trux_make_or(env, trux_make_not(env, in[i][j]), trux_make_not(env, in[k][j])));
    // The solver is given the address of this counter, so the counter must live as long as the
    // callback is installed; the callback is removed before the test ends.
    int calls = 0;
    ASSERT_EQ(trux_set_termination_test(env, stop_after_three, &calls), 0);
    // Unknown is the answer of the stop. A solver that finished within the first three polls would
    // answer unsatisfiable and fail the test.
    EXPECT_EQ(trux_solve(env), TRUX_UNKNOWN);
    EXPECT_STREQ(trux_last_error_message(env), "user-requested termination");
    EXPECT_EQ(trux_set_termination_test(env, nullptr, nullptr), 0);
    trux_reset_env(env);
    trux_assert_formula(env, p);
    EXPECT_EQ(trux_solve(env), TRUX_SAT);
}

// Writes formulas out and reads them back in the same environment. Names in the text then resolve
// to the declarations that already exist, so an exact round trip gives the identical term and can
// be checked with trux_term_equals.
TEST_F(ApiCalls, SmtLibTextAndFiles)
{
    trux_type fu = trux_get_function_type(env, &U, 1, U);
    trux_decl f = trux_declare_function(env, "f", fu);
    trux_term b = c("b", U);
    // A copy of the handle, because trux_make_uf takes the address of an argument array. The
    // trailing underscore in the next name keeps it apart from the fixture's fa, which is a
    // floating-point constant.
    trux_term arg = a;
    trux_term fa_ = trux_make_uf(env, f, &arg);
    trux_term formula = trux_make_and(env, trux_make_equal(env, fa_, b), trux_make_not(env, trux_make_equal(env, a, b)));
    // SMT-LIB 1 both ways.
    char *v1 = trux_to_smtlib1(env, formula);
    ASSERT_NE(v1, nullptr) << trux_last_error_message(env);
    EXPECT_EQ(std::string(v1).rfind("(benchmark unnamed\n", 0), 0u);
    EXPECT_TRUE(trux_term_equals(trux_from_smtlib1(env, v1), formula)) << v1;
    trux_free(v1);
    // SMT-LIB 2 script with a logic, and the term alone.
    char *v2 = trux_to_smtlib2_ext(env, formula, "QF_UF", 1);
    ASSERT_NE(v2, nullptr);
    EXPECT_EQ(std::string(v2).rfind("(set-logic QF_UF)\n", 0), 0u);
    EXPECT_TRUE(trux_term_equals(trux_from_smtlib2(env, v2), formula));
    trux_free(v2);
    char *plain = trux_to_smtlib2(env, formula);
    // This call takes no logic, and no set-logic line is written.
    EXPECT_EQ(std::string(plain).find("(set-logic"), std::string::npos);
    EXPECT_TRUE(trux_term_equals(trux_from_smtlib2(env, plain), formula));
    trux_free(plain);
    char *term = trux_to_smtlib2_term(env, fa_);
    EXPECT_STREQ(term, "(f a)");
    trux_free(term);
    // A script without any assertion reads as the empty conjunction, which is true.
    EXPECT_TRUE(trux_term_is_true(env, trux_from_smtlib2(env, "(check-sat)")));
    // Files: the FILE stays open and usable.
    FILE *out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    // Text from the caller goes in before and between the library's own output. It can stay in
    // order just if both pass through the same stream position, which the checks on the whole text
    // verify.
    std::fputs("; header\n", out);
    ASSERT_EQ(trux_to_smtlib2_file(env, formula, out), 0);
    std::fputs("; trailer\n", out);
    ASSERT_EQ(trux_to_smtlib1_file(env, formula, out), 0);
    // A stream that was written to must be flushed or repositioned before it is read.
    std::fflush(out);
    std::rewind(out);
    std::string all;
    char buf[256];
    while (std::fgets(buf, sizeof buf, out)) all += buf;
    EXPECT_EQ(all.rfind("; header\n(set-info", 0), 0u) << all;
    EXPECT_NE(all.find(")\n; trailer\n(benchmark"), std::string::npos) << all;
    std::fclose(out);
    FILE *in = std::tmpfile();
    // The script declares zz but uses a and b without declaring them: they are taken from the
    // environment. Its two assertions come back as one conjunction.
    std::fputs("(declare-fun zz () Bool) (assert zz) (assert (= a b))", in);
    std::rewind(in);
    trux_term read = trux_from_smtlib2_file(env, in);
    std::fclose(in);
    ASSERT_FALSE(TRUX_ERROR_TERM(read)) << trux_last_error_message(env);
    EXPECT_TRUE(trux_term_is_and(env, read));
    // A FILE that the caller has begun to read through its own buffer: the
    // script is read from where the caller stopped.
    FILE *part = std::tmpfile();
    std::fputs("x(assert (= a b))", part);
    std::rewind(part);
    // This fgetc may pull the whole file into the stdio buffer, which moves the descriptor to the
    // end. A reader working on the descriptor alone would then find nothing left to parse.
    ASSERT_EQ(std::fgetc(part), 'x');
    trux_term rest = trux_from_smtlib2_file(env, part);
    std::fclose(part);
    ASSERT_FALSE(TRUX_ERROR_TERM(rest)) << trux_last_error_message(env);
    EXPECT_TRUE(trux_term_is_equal(env, rest));
    FILE *in1 = std::tmpfile();
    // An extrapreds entry without arguments declares a Boolean constant, and the formula is just
    // that constant.
    std::fputs("(benchmark t :extrapreds ((zq)) :formula zq)", in1);
    std::rewind(in1);
    EXPECT_TRUE(trux_term_is_boolean_constant(env, trux_from_smtlib1_file(env, in1)));
    std::fclose(in1);
    // Named lists round trip in order.
    trux_term list[2] = {formula, trux_make_equal(env, fa_, a)};
    // The parameter is an array of plain char pointers, so the string literals need the casts.
    char *names[2] = {const_cast<char *>("first"), const_cast<char *>("second")};
    char *script = trux_named_list_to_smtlib2(env, 2, names, list);
    ASSERT_NE(script, nullptr);
    EXPECT_NE(std::string(script).find(":named first)"), std::string::npos);
    // The last 14 characters: 13 of the closing assertion and one newline.
    EXPECT_EQ(std::string(script).substr(std::strlen(script) - 14), "(assert true)\n");
    size_t n = 0;
    char **rnames = nullptr;
    trux_term *rterms = nullptr;
    // The names, their array and the array of terms are allocated for the caller and freed below.
    // The terms themselves stay with the environment, so only their array is released.
    ASSERT_EQ(trux_named_list_from_smtlib2(env, script, &n, &rnames, &rterms), 0) << trux_last_error_message(env);
    ASSERT_EQ(n, 2u);
    EXPECT_STREQ(rnames[0], "first");
    EXPECT_STREQ(rnames[1], "second");
    EXPECT_TRUE(trux_term_equals(rterms[0], formula));
    EXPECT_TRUE(trux_term_equals(rterms[1], list[1]));
    for (size_t i = 0; i < n; ++i) trux_free(rnames[i]);
    trux_free(rnames);
    trux_free(rterms);
    trux_free(script);
    // An annotated term at two positions: one definition, both pairs.
    trux_term twice[2] = {list[1], list[1]};
    // A flat array with two strings per term, key then value: the pair a, 1 belongs to the first
    // position and b, 2 to the second. For n terms there are 2 * n strings, both here and on the
    // way back.
    char *anns[4] = {const_cast<char *>("a"), const_cast<char *>("1"), const_cast<char *>("b"), const_cast<char *>("2")};
    char *ascript = trux_annotated_list_to_smtlib2(env, 2, twice, anns);
    ASSERT_NE(ascript, nullptr);
    EXPECT_NE(std::string(ascript).find(" :a 1 :b 2))"), std::string::npos) << ascript;
    trux_term *aterms = nullptr;
    char **atexts = nullptr;
    ASSERT_EQ(trux_annotated_list_from_smtlib2(env, ascript, &n, &aterms, &atexts), 0);
    // The single definition with two pairs reads back as two entries, one for each pair, both with
    // the same term.
    ASSERT_EQ(n, 2u);
    EXPECT_TRUE(trux_term_equals(aterms[0], list[1]));
    EXPECT_TRUE(trux_term_equals(aterms[1], list[1]));
    EXPECT_STREQ(atexts[0], "a");
    EXPECT_STREQ(atexts[3], "2");
    for (size_t i = 0; i < 2 * n; ++i) trux_free(atexts[i]);
    trux_free(atexts);
    trux_free(aterms);
    trux_free(ascript);
    // No :named at all: a count of 0 and valid arrays.
    ASSERT_EQ(trux_named_list_from_smtlib2(env, "(assert (= a b))", &n, &rnames, &rterms), 0);
    EXPECT_EQ(n, 0u);
    // Both arrays are freed even though the count is 0 and there are no names in them.
    trux_free(rnames);
    trux_free(rterms);
}

// Record and settings of one walk with log_visit. The length of calls serves as the number of the
// current call, so each walk needs a fresh object.
struct VisitLog {
    std::vector<std::string> calls;
    ApiCalls *fixture;
    // Counted from 1, because the call is logged before the comparison. The default -1 equals no
    // count, so the walk runs to its end.
    int abort_at = -1; // call number that answers abort
    // Applies to pre-order calls; post-order calls answer process unless they are the aborting
    // one.
    int answer_pre = TRUX_VISIT_PROCESS;
    // Makes the first pre-order call walk the same term again, with a log of its own.
    bool nested = false;
    // (from, to): a substitution made in the first pre-order call, its
    // result kept.
    trux_term sub_from{}, sub_to{}, sub_result{};
};

// Visitor that writes down each call and then acts as the VisitLog in data says. It logs first, so
// that a call which aborts the walk is part of the record too.
trux_visit_status log_visit(trux_env env, trux_term t, int preorder, void *data)
{
    VisitLog *log = static_cast<VisitLog *>(data);
    log->calls.push_back(log->fixture->repr(t) + (preorder ? " pre" : " post"));
    // A length of 1 means the pre-order call on the root. The inner log leaves nested false, so
    // the recursion stops after one level.
    if (log->nested && preorder && log->calls.size() == 1) {
        VisitLog inner{{}, log->fixture};
        EXPECT_EQ(trux_visit_term(env, t, log_visit, &inner), 0);
        // The term g(a, b) has three distinct subterms, each seen before and after its arguments,
        // which makes six calls.
        EXPECT_EQ(inner.calls.size(), 6u);
    }
    // The handles are null by default, so a null object here means that no substitution was
    // requested.
    if (log->sub_from.object && preorder && log->calls.size() == 1)
        log->sub_result = trux_apply_substitution(env, t, 1, &log->sub_from, &log->sub_to);
    if (static_cast<int>(log->calls.size()) == log->abort_at) return static_cast<trux_visit_status>(5);
    return preorder ? static_cast<trux_visit_status>(log->answer_pre) : TRUX_VISIT_PROCESS;
}

// Exercises walks, substitution, simplification, garbage collection and normal forms, mostly on
// g(a, b) and on p with q. The collection comes late because it drops terms that are neither
// asserted nor kept; afterwards just p and q are used.
TEST_F(ApiCalls, TermUtilities)
{
    trux_type ft = trux_get_function_type(env, &U, 1, U);
    trux_type gt_args[2] = {U, U};
    trux_decl f = trux_declare_function(env, "f", ft);
    trux_decl g = trux_declare_function(env, "g", trux_get_function_type(env, gt_args, 2, U));
    trux_term b = c("b", U);
    trux_term ab[2] = {a, b};
    trux_term gab = trux_make_uf(env, g, ab);
    // Visits: f(a, b) as g(a, b): pre g, pre b, post b, pre a, post a, post g.
    VisitLog log{{}, this};
    EXPECT_EQ(trux_visit_term(env, gab, log_visit, &log), 0);
    // Arguments are taken from the last to the first, so b comes before a, and each term's
    // post-order call follows those of its arguments.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"(g a b) pre", "b pre", "b post", "a pre", "a post", "(g a b) post"}));
    VisitLog again{{}, this};
    trux_visit_term(env, gab, log_visit, &again);
    // The second walk sees every term again, so a walk leaves nothing marked as visited for the
    // next one.
    EXPECT_EQ(again.calls, log.calls);
    VisitLog skip{{}, this};
    // Skipping leaves out the arguments but not the post-order call of the skipped term itself.
    skip.answer_pre = TRUX_VISIT_SKIP;
    trux_visit_term(env, gab, log_visit, &skip);
    EXPECT_EQ(skip.calls, (std::vector<std::string>{"(g a b) pre", "(g a b) post"}));
    VisitLog stop{{}, this};
    // The third call is the post-order one on b, so a is not reached. An aborted walk still
    // returns 0, just like a complete one.
    stop.abort_at = 3;
    EXPECT_EQ(trux_visit_term(env, gab, log_visit, &stop), 0);
    EXPECT_EQ(stop.calls.size(), 3u);
    // An abort in the root's pre-order call: that call and nothing else.
    VisitLog at_root{{}, this};
    at_root.abort_at = 1;
    EXPECT_EQ(trux_visit_term(env, gab, log_visit, &at_root), 0);
    EXPECT_EQ(at_root.calls, std::vector<std::string>{"(g a b) pre"});
    trux_term aa[2] = {a, a};
    VisitLog shared{{}, this};
    trux_visit_term(env, trux_make_uf(env, g, aa), log_visit, &shared);
    // The shared argument a is visited once although it stands in two places: two distinct terms
    // give four calls, not six.
    EXPECT_EQ(shared.calls.size(), 4u);
    VisitLog outer{{}, this};
    outer.nested = true;
    trux_visit_term(env, gab, log_visit, &outer);
    // The inner walk over the same term runs to its end without disturbing what the outer one has
    // visited.
    EXPECT_EQ(outer.calls, log.calls);
    // A substitution inside a callback works on marks of its own: the
    // walk goes on undisturbed.
    VisitLog subst{{}, this};
    subst.sub_from = a;
    subst.sub_to = b;
    trux_visit_term(env, gab, log_visit, &subst);
    EXPECT_EQ(subst.calls, log.calls);
    trux_term bb[2] = {b, b};
    EXPECT_TRUE(trux_term_equals(subst.sub_result, trux_make_uf(env, g, bb)));
    // Substitution: the last pair of a term wins.
    trux_term from[2] = {a, a}, to[2] = {b, trux_make_uf(env, f, &b)};
    trux_term s = trux_apply_substitution(env, gab, 2, from, to);
    // The later pair turns a into f(b), so g(a, b) becomes g(f(b), b).
    trux_term want[2] = {to[1], b};
    EXPECT_TRUE(trux_term_equals(s, trux_make_uf(env, g, want)));
    // With a count of 0 both arrays may be null, and the term comes back unchanged.
    EXPECT_TRUE(trux_term_equals(trux_apply_substitution(env, gab, 0, nullptr, nullptr), gab));
    // Simplification: without a protect array no top-level propagation.
    trux_term fact = trux_make_and(env, p, trux_make_or(env, trux_make_not(env, p), q));
    EXPECT_TRUE(trux_term_equals(trux_simplify(env, fact, nullptr, 0), fact) ||
                !trux_term_is_true(env, trux_simplify(env, fact, nullptr, 0)));
    // A non-null array asks for propagation, and its count says how many terms are protected. With
    // none protected, the top-level fact p may be used in the other conjunct, where it reduces not
    // p or q to q. With p protected, below, the formula stays as it is.
    trux_term propagated = trux_simplify(env, fact, &p, 0);
    EXPECT_FALSE(trux_term_equals(propagated, fact)) << repr(propagated);
    EXPECT_TRUE(trux_term_equals(trux_simplify(env, fact, &p, 1), fact));
    // Garbage collection keeps the stack and the named terms.
    trux_assert_formula(env, trux_make_equal(env, gab, a));
    trux_push_backtrack_point(env);
    // The two levels contradict each other, while the lower one alone is satisfiable. The answers
    // after the collection therefore show whether both the assertions and the border between the
    // levels survived.
    trux_assert_formula(env, trux_make_not(env, trux_make_equal(env, gab, a)));
    EXPECT_EQ(trux_solve(env), TRUX_UNSAT);
    // Terms not kept (and not asserted) are gone afterwards: keep p and q.
    trux_term keep[2] = {p, q};
    EXPECT_EQ(trux_gc_env(env, keep, 2), 0);
    EXPECT_EQ(trux_num_backtrack_points(env), 1u);
    EXPECT_EQ(trux_solve(env), TRUX_UNSAT);
    trux_pop_backtrack_point(env);
    EXPECT_EQ(trux_solve(env), TRUX_SAT);
    // Normal forms and AIG simplification keep the meaning.
    trux_term nnf = trux_to_nnf(env, trux_make_not(env, trux_make_and(env, p, q)));
    // Pushing the negation inwards turns not (p and q) into not p or not q, so the top operator is
    // a disjunction.
    EXPECT_TRUE(trux_term_is_or(env, nnf)) << repr(nnf);
    trux_term simp = trux_aig_simplify(env, trux_make_and(env, p, trux_make_and(env, p, q)));
    EXPECT_FALSE(TRUX_ERROR_TERM(simp));
}

// True when the environment proves a and b equivalent.
bool equivalent(trux_env env, trux_term a, trux_term b)
{
    // The test formula lives on its own level, so the caller's stack is the same after the call as
    // before.
    trux_push_backtrack_point(env);
    // Two formulas are equivalent exactly when the negation of their equivalence has no model.
    // Assertions already on the stack take part as well, so the answer holds under them.
    trux_assert_formula(env, trux_make_not(env, trux_make_iff(env, a, b)));
    trux_result r = trux_solve(env);
    trux_pop_backtrack_point(env);
    // An unknown result counts as not equivalent, so a check that expects equivalence fails rather
    // than passing undecided.
    return r == TRUX_UNSAT;
}

// Compares results by meaning through equivalent() where their form may vary. The test itself
// asserts nothing, so those proofs hold without side conditions.
TEST_F(ApiCalls, EliminationsAndRedundantConstraints)
{
    // Rational constants with names of their own; the locals x and y hide the fixture's integer
    // ones.
    trux_term x = c("ex", R), y = c("ey", R), z = c("ez", R);
    // A strict u < v is written as the negation of v <= u.
    auto lt = [&](trux_term u, trux_term v) { return trux_make_not(env, trux_make_leq(env, v, u)); };
    // exists y. x < y < z  is  x < z, by both algorithms and every option.
    // (The two atoms are made in a fixed order: the printed form below
    // follows the order in which terms were made.)
    trux_term y_below_z = lt(y, z);
    trux_term x_below_y = lt(x, y);
    trux_term phi = trux_make_and(env, x_below_y, y_below_z);
    for (int algorithm = 0; algorithm < 2; ++algorithm) {
        for (int opts = 0; opts < 8; ++opts) {
            // The three lowest bits of opts become the three flags, so 0 to 7 covers every
            // combination: 5, for example, gives 1, 0, 1.
            trux_exist_elim_options o{opts & 1, (opts >> 1) & 1, (opts >> 2) & 1};
            trux_term r = trux_exist_elim(env, phi, &y, 1, algorithm, o);
            ASSERT_FALSE(TRUX_ERROR_TERM(r)) << trux_last_error_message(env);
            // The form may differ between algorithms and options, so the result is compared with x
            // < z by meaning.
            EXPECT_TRUE(equivalent(env, r, lt(x, z))) << algorithm << " " << opts << ": " << repr(r);
        }
    }
    // Quantification alone: the constants become bound variables of their
    // names, the first one outermost; x stays free.
    EXPECT_TRUE(trux_term_equals(trux_existentially_quantify(env, phi, nullptr, 0), phi));
    trux_term zy[2] = {z, y};
    trux_term ex = trux_existentially_quantify(env, phi, zy, 2);
    ASSERT_TRUE(trux_term_is_exists(env, ex)) << trux_last_error_message(env);
    // A quantified term has the bound variable as argument 0 and its body as argument 1.
    trux_term outer = trux_term_get_arg(ex, 0), inner = trux_term_get_arg(ex, 1);
    EXPECT_TRUE(trux_term_is_variable(env, outer));
    EXPECT_EQ(repr(outer), "'ez");
    ASSERT_TRUE(trux_term_is_exists(env, inner));
    EXPECT_EQ(repr(trux_term_get_arg(inner, 0)), "'ey");
    // Bound variables carry a leading quote, while the free ex is printed without one. The negated
    // atoms are the strict comparisons: not ('ey <= ex) is ex < 'ey.
    EXPECT_EQ(repr(ex), "(`exists_rat` 'ez (`exists_rat` 'ey (`and` (`not` (`<=_rat` 'ey ex)) (`not` (`<=_rat` 'ez 'ey)))))");
    // A null handle among the constants is refused, and this refusal leaves a message.
    trux_term bad[1] = {trux_term{nullptr}};
    EXPECT_TRUE(TRUX_ERROR_TERM(trux_existentially_quantify(env, phi, bad, 1)));
    EXPECT_STRNE(trux_last_error_message(env), "");
    // Projection through the model x = 0, y = 1, z = 2: holds there and
    // implies exists y. phi.
    trux_term keys[3] = {x, y, z};
    // The values satisfy the formula, since 0 < 1 < 2. They are also reused below as the
    // replacements that evaluate the projection at this model.
    trux_term vals[3] = {trux_make_int_number(env, 0), trux_make_int_number(env, 1), trux_make_int_number(env, 2)};
    trux_term proj = trux_exist_elim_model(env, phi, &y, 1, keys, vals, 3);
    ASSERT_FALSE(TRUX_ERROR_TERM(proj)) << trux_last_error_message(env);
    trux_term from[3] = {x, y, z};
    trux_term at_model = trux_apply_substitution(env, proj, 3, from, vals);
    EXPECT_TRUE(equivalent(env, at_model, trux_make_true(env))) << repr(proj);
    // Implication is checked in one direction, as not proj or x < z being valid. A projection
    // through one model may cover just part of the solutions, so equivalence with x < z is not
    // demanded.
    EXPECT_TRUE(equivalent(env, trux_make_or(env, trux_make_not(env, proj), lt(x, z)), trux_make_true(env)));
    // An unknown algorithm gives the null term without a message; no
    // variables still gives an equivalent formula.
    std::string before = trux_last_error_message(env);
    trux_exist_elim_options none{0, 0, 0};
    // The loop above uses the algorithms 0 and 1; 2 is the first number outside that range.
    EXPECT_TRUE(TRUX_ERROR_TERM(trux_exist_elim(env, phi, &y, 1, 2, none)));
    EXPECT_EQ(before, trux_last_error_message(env));
    trux_term kept = trux_exist_elim(env, phi, nullptr, 0, 0, none);
    ASSERT_FALSE(TRUX_ERROR_TERM(kept)) << trux_last_error_message(env);
    EXPECT_TRUE(equivalent(env, kept, phi)) << repr(kept);
    // Redundant constraints go, the meaning stays.
    trux_term one = trux_make_int_number(env, 1), two = trux_make_int_number(env, 2);
    // x < 1 implies x < 2, so the second constraint can go without changing the meaning. The
    // result must be equivalent to the input and yet a different term.
    trux_term red = trux_make_and(env, lt(x, one), lt(x, two));
    trux_term simp = trux_lra_simplify(env, red);
    ASSERT_FALSE(TRUX_ERROR_TERM(simp)) << trux_last_error_message(env);
    EXPECT_TRUE(equivalent(env, simp, red));
    EXPECT_FALSE(trux_term_equals(simp, red)) << repr(simp);
}

// What talk records and what it should answer: the three descriptors it was given, the text read
// from the child and its own return value.
struct PipeResult {
    int fds[3];
    std::string out;
    int answer;
};

// Callback that talks to the child process: it sends one line, collects the whole output and
// closes what it was given. A negative descriptor means that there is no pipe for that stream, and
// it is skipped.
int talk(int in_fd, int out_fd, int err_fd, void *data)
{
    PipeResult *r = static_cast<PipeResult *>(data);
    r->fds[0] = in_fd;
    r->fds[1] = out_fd;
    r->fds[2] = err_fd;
    if (in_fd >= 0) {
        FILE *in = trux_open_fd(in_fd, "w");
        std::fputs("hello\n", in);
        // Must come before the reading. A child such as cat runs until its input ends, so with
        // this end still open the read loop would wait forever.
        std::fclose(in);
    }
    if (out_fd >= 0) {
        FILE *out = trux_open_fd(out_fd, "r");
        char buf[64];
        while (std::fgets(buf, sizeof buf, out)) r->out += buf;
        std::fclose(out);
    }
    // The error stream is closed without being read.
    if (err_fd >= 0) trux_close_fd(err_fd);
    return r->answer;
}

TEST_F(ApiCalls, DescriptorsAndSubprocesses)
{
    char cat[] = "/bin/cat";
    char *argv[] = {cat, nullptr};
    PipeResult all{{0, 0, 0}, "", 0};
    // The 7 asks for all three pipes, while the 0 in the later calls asks for none and the
    // callback sees -1 three times.
    EXPECT_EQ(trux_subprocess_popen("/bin/cat", argv, talk, &all, 7, nullptr), 0);
    EXPECT_EQ(all.out, "hello\n");
    EXPECT_GE(all.fds[0], 0);
    EXPECT_GE(all.fds[2], 0);
    PipeResult none{{0, 0, 0}, "", 5};
    char truebin[] = "/bin/true";
    char *targv[] = {truebin, nullptr};
    // The child exits with 0, so the 5 is the callback's answer: one that is not 0 is what the
    // call returns.
    EXPECT_EQ(trux_subprocess_popen("/bin/true", targv, talk, &none, 0, nullptr), 5);
    EXPECT_EQ(none.fds[0], -1);
    EXPECT_EQ(none.fds[1], -1);
    EXPECT_EQ(none.fds[2], -1);
    char falsebin[] = "/bin/false";
    char *fargv[] = {falsebin, nullptr};
    PipeResult status{{0, 0, 0}, "", 0};
    // Here the callback answers 0, and the exit status 1 of the child comes through.
    EXPECT_EQ(trux_subprocess_popen("/bin/false", fargv, talk, &status, 0, nullptr), 1);
    FILE *f = std::tmpfile();
    // The descriptor is the stream's own and not a duplicate, so closing the stream takes care of
    // it.
    int fd = trux_get_fd(f);
    EXPECT_EQ(fd, fileno(f));
    std::fclose(f);
    EXPECT_EQ(trux_close_fd(-1), -1);
}

// A model over a term that shares its subterms: each level reads the one
// below twice, so written out as a tree it doubles at every level. The
// model store built the text of every theory value's equality, printed or
// not, and a model over 40 levels took forever (and all memory).
TEST(ApiModels, SharedTermsDoNotGrowTheModel)
{
    trux_config cfg = trux_create_config();
    trux_set_option(cfg, "model_generation", "true");
    trux_env env = trux_create_env(cfg);
    trux_type I = trux_get_integer_type(env);
    trux_type B = trux_get_bool_type(env);
    trux_term t = trux_make_constant(env, trux_declare_function(env, "x", I));
    trux_term one = trux_make_number(env, "1");
    for (int k = 0; k < 40; ++k) {
        const std::string name = "p" + std::to_string(k);
        trux_term p = trux_make_constant(env, trux_declare_function(env, name.c_str(), B));
        // Level k is t + 1 if pk holds and t + t otherwise. Each level adds a few new terms that
        // point to the one t below, so the term stays small in memory while its written-out form
        // explodes.
        t = trux_make_term_ite(env, p, trux_make_plus(env, t, one), trux_make_plus(env, t, t));
    }
    trux_assert_formula(env, trux_make_equal(env, t, trux_make_number(env, "7")));
    // A solution exists: with every pk true, t is x + 40, so x = -33 gives 7.
    ASSERT_EQ(trux_solve(env), TRUX_SAT);
    // The equality is built a second time and evaluated in the model, which has to work through
    // all 40 shared levels.
    EXPECT_TRUE(trux_term_is_true(env, trux_get_model_value(env, trux_make_equal(env, t, trux_make_number(env, "7")))));
    trux_destroy_env(env);
    trux_destroy_config(cfg);
}

} // namespace
