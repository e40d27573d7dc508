// The function API: a table of calls with valid and invalid arguments, each
// failure reported by the call's error value and, where the call has an
// environment, by the last error message; and a solving session through
// the API.
#include "smt/api/parvend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// Exercises the API on a small vocabulary: an uninterpreted type U, constants a and b of it, and a
// function f from U to U. The fixture makes a new environment for each test. A table runs failing
// calls one after another in one environment and compares the last error message before and after
// each. The other tests cover literals, configurations, a full session of asserting, solving,
// reading models and backtracking, and recovery from a check that fails midway. That last test
// swaps the fixture's environment for another one, which the destructor then releases.
struct Api : ::testing::Test {
    // Kept alive next to env because later tests use it again: one to make a shared environment,
    // one to build a replacement after changing an option.
    trux_config cfg;
    trux_env env;
    trux_type U, I, B;
    trux_decl a, b, f;
    // Order matters here: options before the environment, the environment before the types, and U
    // before the declarations that use it.
    Api()
    {
        cfg = trux_create_config();
        trux_set_option(cfg, "model_generation", "true");
        env = trux_create_env(cfg);
        U = trux_get_simple_type(env, "U");
        I = trux_get_integer_type(env);
        B = trux_get_bool_type(env);
        a = trux_declare_function(env, "a", U);
        b = trux_declare_function(env, "b", U);
        // The argument types are passed as an array with its length, here the single element U.
        trux_type fu = trux_get_function_type(env, &U, 1, U);
        f = trux_declare_function(env, "f", fu);
    }
    // Destroys whatever environment env holds at the end of the test, so a test that replaces it
    // must destroy the old one itself and store the new one here.
    ~Api() override
    {
        trux_destroy_env(env);
        trux_destroy_config(cfg);
    }
    // Wraps the declaration in a term on each call. Repeated calls give terms that compare equal,
    // so tests need not keep the result.
    trux_term ca() { return trux_make_constant(env, a); }
    trux_term cb() { return trux_make_constant(env, b); }
};

// Rows run from top to bottom in one environment and some rely on that. A few check that an
// earlier failure leaves no trace in the next message, and the to_smtlib1_file row looks up
// symbols that the row before it declared. Reordering or removing rows can therefore break others,
// and names declared in a row stay taken for the rows after it.
TEST_F(Api, FailuresTable)
{
    // The lambda makes the call and reduces its error value to a bool; the loop below checks the
    // message.
    struct Case {
        const char *call;
        std::function<bool(Api &)> failed; // true when the call reported failure
        // Three forms: exact text to match, "*" for any text that is not empty, and "" for calls
        // that must leave the previous message in place.
        const char *message;               // last error message afterwards ("" : unchanged)
    } cases[] = {
        {"make_and of a non-formula", [](Api &t) { return TRUX_ERROR_TERM(trux_make_and(t.env, t.ca(), trux_make_true(t.env))); }, "*"},
        {"make_equal of different sorts", [](Api &t) { return TRUX_ERROR_TERM(trux_make_equal(t.env, t.ca(), trux_make_int_number(t.env, 1))); }, "*"},
        {"make_number of 1/0", [](Api &t) { return TRUX_ERROR_TERM(trux_make_number(t.env, "1/0")); }, "invalid argument to Number::from_str: 1/0"},
        {"make_number of 1.2.3", [](Api &t) { return TRUX_ERROR_TERM(trux_make_number(t.env, "1.2.3")); }, "invalid argument to Number::from_str: 1.2.3"},
        {"make_bv_number ff base 16 width 4", [](Api &t) { return TRUX_ERROR_TERM(trux_make_bv_number(t.env, "ff", 4, 16)); }, "the number 255 doesn't fit in 4 bits"},
        {"make_bv_number fg base 16", [](Api &t) { return TRUX_ERROR_TERM(trux_make_bv_number(t.env, "fg", 8, 16)); }, "bad value for number in base 16: fg"},
        {"make_bv_number 102 base 2", [](Api &t) { return TRUX_ERROR_TERM(trux_make_bv_number(t.env, "102", 8, 2)); }, "bad value for number in base 2: 102"},
        {"make_bv_number base 8", [](Api &t) { return TRUX_ERROR_TERM(trux_make_bv_number(t.env, "7", 8, 8)); }, "unsupported base for number: 8"},
        {"make_bv_int_number -1", [](Api &t) { return TRUX_ERROR_TERM(trux_make_bv_int_number(t.env, -1, 8)); }, "can't make a bv number from a negative number: -1"},
        {"make_uf with a wrong argument sort", [](Api &t) { trux_term x = trux_make_true(t.env); return TRUX_ERROR_TERM(trux_make_uf(t.env, t.f, &x)); }, "type error. term `true` has type Bool, but U was expected. (make_uninterpreted_function)"},
        // The failure before must not leave its operation name behind.
        {"make_term with a wrong argument sort", [](Api &t) { trux_term x = trux_make_true(t.env); return TRUX_ERROR_TERM(trux_make_term(t.env, t.f, &x)); }, "type error. term `true` has type Bool, but U was expected. (f)"},
        {"make_constant of a function", [](Api &t) { return TRUX_ERROR_TERM(trux_make_constant(t.env, t.f)); }, "*"},
        {"make_term after make_constant", [](Api &t) { trux_term x = trux_make_true(t.env); return TRUX_ERROR_TERM(trux_make_term(t.env, t.f, &x)); }, "type error. term `true` has type Bool, but U was expected. (f)"},
        {"declare_function again with another sort", [](Api &t) { return TRUX_ERROR_DECL(trux_declare_function(t.env, "a", t.I)); }, "*"},
        {"declare_function of an empty name", [](Api &t) { return TRUX_ERROR_DECL(trux_declare_function(t.env, "", t.I)); }, "Empty name for symbol"},
        {"get_function_type with no arguments", [](Api &t) { return TRUX_ERROR_TYPE(trux_get_function_type(t.env, nullptr, 0, t.I)); }, ""},
        {"get_fp_type 1 53", [](Api &t) { return TRUX_ERROR_TYPE(trux_get_fp_type(t.env, 1, 53)); }, "*"},
        {"pop without push", [](Api &t) { return trux_pop_backtrack_point(t.env) == -1; }, "no backtrack points to pop"},
        {"model value before a check", [](Api &t) { return TRUX_ERROR_TERM(trux_get_model_value(t.env, t.ca())); }, "model generation not enabled"},
        {"model iterator before a check", [](Api &t) { return TRUX_ERROR_MODEL_ITERATOR(trux_create_model_iterator(t.env)); }, "model generation not enabled"},
        {"assumption that is a conjunction", [](Api &t) {
             // p is a plain Boolean constant and would be a valid assumption by itself; it is the
             // conjunction around it that has to be refused.
             trux_term p = trux_make_constant(t.env, trux_declare_function(t.env, "p", t.B));
             trux_term c = trux_make_and(t.env, p, trux_make_not(t.env, trux_make_equal(t.env, t.ca(), t.cb())));
             // A solve has no -1 to return, so refusal shows as TRUX_UNKNOWN, with the reason in
             // the message.
             return trux_solve_with_assumptions(t.env, &c, 1) == TRUX_UNKNOWN; }, "assumptions can only be literals"},
        {"from_string of an unknown symbol", [](Api &t) { return TRUX_ERROR_TERM(trux_from_string(t.env, "(= a zz)")); }, "unknown symbol: zz"},
        {"from_smtlib2 with a syntax error", [](Api &t) { return TRUX_ERROR_TERM(trux_from_smtlib2(t.env, "(assert (= a b)")); }, "syntax error, unexpected end of file, expecting ')' (line: 1)"},
        {"from_smtlib2 with push", [](Api &t) { return TRUX_ERROR_TERM(trux_from_smtlib2(t.env, "(push 1)")); }, "unsupported command: push (line: 1)"},
        {"solve of an unsupported theory", [](Api &t) {
             // The term log(x) <= 3 can be built and asserted; the solver rejects the operator
             // only when asked to decide it.
             trux_term x = trux_make_constant(t.env, trux_declare_function(t.env, "x", t.I));
             trux_assert_formula(t.env, trux_make_leq(t.env, trux_make_log(t.env, x), trux_make_int_number(t.env, 3)));
             // The result is stored before the reset, because the unsupported formula has to leave
             // the assertion stack or it would still be there for later rows.
             bool r = trux_solve(t.env) == TRUX_UNKNOWN;
             // The reset drops assertions but keeps the declarations that later rows use, such as
             // a and f. It must also keep the error message, which the loop reads only after this
             // lambda returns.
             trux_reset_env(t.env);
             return r; }, "unsupported operator log: the solver decides exp, sin, cos, tan and pi, not logarithms, powers, roots nor inverse trigonometric functions"},
        {"term_get_arg out of range", [](Api &t) { return TRUX_ERROR_TERM(trux_term_get_arg(t.ca(), 0)); }, ""},
        {"decl_get_arg_type at the arity", [](Api &t) { return TRUX_ERROR_TYPE(trux_decl_get_arg_type(t.f, 1)); }, ""},
        {"find_decl of an unknown name", [](Api &t) { return TRUX_ERROR_DECL(trux_find_decl(t.env, "nope")); }, ""},
        {"term_to_number of a constant", [](Api &t) { mpq_t q; mpq_init(q); int r = trux_term_to_number(t.env, t.ca(), q); mpq_clear(q); return r == -1; }, ""},
        // Types and declarations.
        {"get_enum_type again with fewer values", [](Api &t) {
             // The first call declares E with three values. The second offers only two of them,
             // and a subset counts as a different domain.
             const char *v3[] = {"e1", "e2", "e3"}, *v2[] = {"e1", "e2"};
             trux_get_enum_type(t.env, "E", 3, v3);
             return TRUX_ERROR_TYPE(trux_get_enum_type(t.env, "E", 2, v2)); }, "enum type `E' already declared, but with different domain"},
        {"get_enum_type of a simple type's name", [](Api &t) { const char *v[] = {"u1"}; return TRUX_ERROR_TYPE(trux_get_enum_type(t.env, "U", 1, v)); }, "type `U' already declared"},
        {"get_enum_type with a value named like a symbol", [](Api &t) { const char *v[] = {"a"}; return TRUX_ERROR_TYPE(trux_get_enum_type(t.env, "E2", 1, v)); }, "symbol `a' already declared"},
        {"declare_function of a backquoted name", [](Api &t) { return TRUX_ERROR_DECL(trux_declare_function(t.env, "`x", t.I)); }, "Symbols can't start with the \"`\" character"},
        {"declare_function of a quoted name", [](Api &t) { return TRUX_ERROR_DECL(trux_declare_function(t.env, "'x", t.I)); }, "Symbols can't start with the \"'\" character"},
        {"get_function_type over a function type", [](Api &t) { trux_type fu = trux_get_function_type(t.env, &t.U, 1, t.U); return TRUX_ERROR_TYPE(trux_get_function_type(t.env, &fu, 1, t.U)); }, "Higher-order functions not supported"},
        {"get_array_type of Bool elements", [](Api &t) { return TRUX_ERROR_TYPE(trux_get_array_type(t.env, t.I, t.B)); }, "Arrays with Bool as argument are not supported"},
        {"get_fp_type 8 1", [](Api &t) { return TRUX_ERROR_TYPE(trux_get_fp_type(t.env, 8, 1)); }, "too small exponent and/or mantissa width for FP numbers: 8, 1 (min is 2, 2)"},
        // Constructors of every family.
        {"make_variable starting with a digit", [](Api &t) { return TRUX_ERROR_TERM(trux_make_variable(t.env, "1v", t.I)); }, "Variable names can't start with a number"},
        {"make_variable of a function type", [](Api &t) { return TRUX_ERROR_TERM(trux_make_variable(t.env, "v", trux_get_function_type(t.env, &t.U, 1, t.U))); }, "Higher-order variables are not supported"},
        {"make_term with a wrong argument sort", [](Api &t) { trux_term x = trux_make_true(t.env); return TRUX_ERROR_TERM(trux_make_term(t.env, t.f, &x)); }, "*"},
        {"make_bv_plus of different widths", [](Api &t) { return TRUX_ERROR_TERM(trux_make_bv_plus(t.env, trux_make_bv_int_number(t.env, 1, 8), trux_make_bv_int_number(t.env, 1, 4))); }, "*"},
        {"make_bv_extract past the width", [](Api &t) { return TRUX_ERROR_TERM(trux_make_bv_extract(t.env, 9, 0, trux_make_bv_int_number(t.env, 1, 8))); }, "*"},
        {"make_bv_not of an integer", [](Api &t) { return TRUX_ERROR_TERM(trux_make_bv_not(t.env, trux_make_int_number(t.env, 1))); }, "*"},
        {"make_fp_plus with an integer", [](Api &t) { return TRUX_ERROR_TERM(trux_make_fp_plus(t.env, trux_make_fp_roundingmode_zero(t.env), trux_make_int_number(t.env, 1), trux_make_fp_nan(t.env, 8, 23))); }, "*"},
        {"make_fp_rat_number with a rounding mode that is no constant", [](Api &t) {
             // r has the right type but no fixed value, and 1.5 cannot be rounded to a literal
             // until the mode is known.
             trux_term r = trux_make_constant(t.env, trux_declare_function(t.env, "r", trux_get_fp_roundingmode_type(t.env)));
             return TRUX_ERROR_TERM(trux_make_fp_rat_number(t.env, "1.5", 8, 23, r)); }, "unsupported rounding mode: r"},
        {"make_fp_bits_number of a fraction", [](Api &t) { return TRUX_ERROR_TERM(trux_make_fp_bits_number(t.env, "1/2", 8, 23)); }, "can't make a FP number from a fractional number: 1/2"},
        {"make_fp_bits_number too wide", [](Api &t) { return TRUX_ERROR_TERM(trux_make_fp_bits_number(t.env, "4294967296", 8, 23)); }, "the number 4294967296 doesn't fit in 32 bits"},
        {"make_array_const of a non-array type", [](Api &t) { return TRUX_ERROR_TERM(trux_make_array_const(t.env, t.I, trux_make_int_number(t.env, 0))); }, "*"},
        {"make_int_modular_congruence of terms of U", [](Api &t) { mpz_t z; mpz_init_set_ui(z, 3); trux_term r = trux_make_int_modular_congruence(t.env, z, t.ca(), t.cb()); mpz_clear(z); return TRUX_ERROR_TERM(r); }, "*"},
        {"make_forall over a constant", [](Api &t) { return TRUX_ERROR_TERM(trux_make_forall(t.env, t.ca(), trux_make_true(t.env))); }, "*"},
        // Solving and models.
        {"preferred branching of a non-constant", [](Api &t) { return trux_add_preferred_for_branching(t.env, trux_make_equal(t.env, t.ca(), t.cb()), 1) == -1; }, "only Boolean constants can be set as preferred for branching"},
        {"get_model before a check", [](Api &t) { return TRUX_ERROR_MODEL(trux_get_model(t.env)); }, "no model available"},
        // Text.
        {"from_smtlib1 with a second formula", [](Api &t) { return TRUX_ERROR_TERM(trux_from_smtlib1(t.env, "(benchmark x :formula true :formula true)")); }, "only one :formula section can be present (line: 1)"},
        {"to_smtlib1 of an enumeration", [](Api &t) {
             // Declares K, k1, k2 and k for this row and the next one.
             const char *v[] = {"k1", "k2"};
             trux_type e = trux_get_enum_type(t.env, "K", 2, v);
             trux_term k = trux_make_constant(t.env, trux_declare_function(t.env, "k", e));
             // Enumeration values are ordinary declared symbols, so k1 is found by name and turned
             // into a term like any constant.
             trux_term k1 = trux_make_constant(t.env, trux_find_decl(t.env, "k1"));
             return trux_to_smtlib1(t.env, trux_make_equal(t.env, k, k1)) == nullptr; }, "can't print enum type K in SMT-LIB format"},
        {"to_smtlib1_file of an enumeration", [](Api &t) {
             // k and k2 exist only because the previous row declared them; without it both lookups
             // would give error declarations.
             trux_term k = trux_make_constant(t.env, trux_find_decl(t.env, "k"));
             trux_term k2 = trux_make_constant(t.env, trux_find_decl(t.env, "k2"));
             // tmpfile gives a stream whose file disappears on fclose, so the row leaves nothing
             // on disk.
             FILE *f = std::tmpfile();
             int r = trux_to_smtlib1_file(t.env, trux_make_equal(t.env, k, k2), f);
             std::fclose(f);
             // A printing failure is 1 here, while the other rows that test an int result expect
             // -1.
             return r == 1; }, "can't print enum type K in SMT-LIB format"},
        {"to_smtlib2 of a quantified formula without definitions", [](Api &t) {
             // Builds "for all v, f(v) = a". The bound v must be made with trux_make_variable: the
             // make_forall row above shows that a constant is refused in its place.
             trux_term v = trux_make_variable(t.env, "v", t.U);
             trux_term arg = v;
             trux_term q = trux_make_forall(t.env, v, trux_make_equal(t.env, trux_make_uf(t.env, t.f, &arg), t.ca()));
             return trux_to_smtlib2(t.env, q) == nullptr; }, "printing without use-defines is not supported for quantified formulas"},
        {"annotated list from a script naming two terms alike", [](Api &t) {
             // The out-parameters are left uninitialised and are not read or freed, because the
             // call is expected to fail.
             size_t n; trux_term *ts; char **as;
             // The two assertions are different formulas, so it is the repeated name h that gets
             // refused.
             return trux_annotated_list_from_smtlib2(t.env, "(assert (! (= a b) :named h)) (assert (! (= a a) :named h))", &n, &ts, &as) == -1; }, "name `h' already used (line: 1)"},
        // Utilities.
        {"apply_substitution of incompatible sorts", [](Api &t) { trux_term from = t.ca(), to = trux_make_true(t.env); return TRUX_ERROR_TERM(trux_apply_substitution(t.env, t.ca(), 1, &from, &to)); }, "substitution between terms of incompatible types"},
        {"exist_elim with algorithm 2", [](Api &t) { trux_exist_elim_options o{1, 0, 0}; return TRUX_ERROR_TERM(trux_exist_elim(t.env, trux_make_true(t.env), nullptr, 0, 2, o)); }, ""},
        {"exist_elim of a variable that is not arithmetic or Boolean", [](Api &t) { trux_exist_elim_options o{1, 0, 0}; trux_term v = t.ca(); return TRUX_ERROR_TERM(trux_exist_elim(t.env, trux_make_not(t.env, trux_make_equal(t.env, v, t.cb())), &v, 1, 0, o)); }, "quantifier elimination: only Bool, Int and Real constants can be eliminated: a"},
        {"exist_elim_model with a model that falsifies the formula", [](Api &t) {
             // The formula is rx <= ry and the model says rx = 2, ry = 1. Since 2 <= 1 is false,
             // the model does not satisfy the formula that is to be projected.
             trux_type R = trux_get_rational_type(t.env);
             trux_term x = trux_make_constant(t.env, trux_declare_function(t.env, "rx", R));
             trux_term y = trux_make_constant(t.env, trux_declare_function(t.env, "ry", R));
             trux_term phi = trux_make_leq(t.env, x, y);
             trux_term vals[2] = {trux_make_int_number(t.env, 2), trux_make_int_number(t.env, 1)};
             // Keys and values are matched by index, so x gets 2 and y gets 1.
             trux_term keys[2] = {x, y};
             // The first count, 1, is the number of variables to eliminate (only y); the last, 2,
             // is the number of model entries.
             return TRUX_ERROR_TERM(trux_exist_elim_model(t.env, phi, &y, 1, keys, vals, 2)); }, "bad model for formula"},
    };
    for (const Case &c : cases) {
        // Copied into a string, because the call under test may replace the text behind the
        // returned pointer.
        std::string before = trux_last_error_message(env);
        EXPECT_TRUE(c.failed(*this)) << c.call;
        std::string after = trux_last_error_message(env);
        if (std::string(c.message) == "*") {
            // For these rows the wording is left open and only the presence of a message is
            // required.
            EXPECT_FALSE(after.empty()) << c.call;
        } else if (*c.message) {
            EXPECT_EQ(after, c.message) << c.call;
        } else {
            // For example, get_function_type with no arguments follows the row that fails with
            // "Empty name for symbol", so that text must still be there afterwards.
            EXPECT_EQ(after, before) << c.call << " must keep the last message";
        }
    }
}

// Declaring a symbol named like a predefined constant of the SMT-LIB reader
// (pi, RNE) leaves the bit-vector literals of base 2 and 16 to be made: the
// short-lived reader then keeps the declared meaning of the name.
TEST_F(Api, BitVectorLiteralsAfterDeclaringReservedNames)
{
    // Both names get the rational type, which for RNE differs from its predefined meaning as a
    // rounding mode.
    trux_type R = trux_get_rational_type(env);
    ASSERT_FALSE(TRUX_ERROR_DECL(trux_declare_function(env, "pi", R)));
    ASSERT_FALSE(TRUX_ERROR_DECL(trux_declare_function(env, "RNE", R)));
    // The arguments are text, width, base: 1F in base 16 is 1 * 16 + 15 = 31, which fits in 8
    // bits.
    trux_term n = trux_make_bv_number(env, "1F", 8, 16);
    ASSERT_FALSE(TRUX_ERROR_TERM(n));
    char *text = trux_term_repr(n);
    // A bit-vector literal prints as value, underscore, width.
    EXPECT_STREQ(text, "31_8");
    // The text returned by trux_term_repr belongs to the caller.
    trux_free(text);
}

TEST_F(Api, FrameConfigurationsAndEnvironments)
{
    // Has to come first: it shows that the fixture's own setup failed nowhere and that a new
    // environment starts with an empty message.
    EXPECT_STREQ(trux_last_error_message(env), "");
    EXPECT_TRUE(TRUX_ERROR_CONFIG(trux_create_default_config(nullptr)));
    EXPECT_TRUE(TRUX_ERROR_CONFIG(trux_parse_config(nullptr)));
    // The section header is never closed.
    EXPECT_TRUE(TRUX_ERROR_CONFIG(trux_parse_config("[broken\nverbosity = 1")));
    // A closed header that names no section is refused too.
    EXPECT_TRUE(TRUX_ERROR_CONFIG(trux_parse_config("[]")));
    // Text without any setting is valid and gives a configuration that can be used.
    trux_config ok = trux_parse_config("# only comments\n");
    EXPECT_FALSE(TRUX_ERROR_CONFIG(ok));
    // trux_set_option knows the option names and refuses an unknown one at once; the parser,
    // further down, lets one through.
    EXPECT_EQ(trux_set_option(ok, "no.such.option", "1"), -1);
    // The name is right but the value is not a number.
    EXPECT_EQ(trux_set_option(ok, "verbosity", "banana"), -1);
    // The value 4 is accepted at this point; the configuration is turned down only when an
    // environment is made from it.
    EXPECT_EQ(trux_set_option(ok, "debug.api_call_trace", "4"), 0);
    EXPECT_TRUE(TRUX_ERROR_ENV(trux_create_env(ok)));
    trux_destroy_config(ok);
    // Parsing does not check option names, so zap gets through here and makes trux_create_env fail
    // instead.
    trux_config unknown = trux_parse_config("zap = 1\n");
    EXPECT_FALSE(TRUX_ERROR_CONFIG(unknown));
    EXPECT_TRUE(TRUX_ERROR_ENV(trux_create_env(unknown)));
    trux_destroy_config(unknown);
    // "default" in a list of section names is a named section, applied only
    // when it is the active one.
    trux_config listed = trux_parse_config("[a, default]\nzap = 1\n");
    // The same unknown option as before, but now inside named sections that are not active, so
    // creation does not trip over it.
    ASSERT_FALSE(TRUX_ERROR_CONFIG(listed));
    trux_env listed_env = trux_create_env(listed);
    EXPECT_FALSE(TRUX_ERROR_ENV(listed_env));
    trux_destroy_env(listed_env);
    trux_destroy_config(listed);
    trux_destroy_config(trux_config{nullptr});
    trux_destroy_env(trux_env{nullptr});
    char *v = trux_get_version();
    ASSERT_NE(v, nullptr);
    // A prefix test, which leaves the version number itself open.
    EXPECT_EQ(std::string(v).rfind("Parvend5 version ", 0), 0u);
    // The expected ending is 9 characters long, hence the offset from the end.
    EXPECT_EQ(std::string(v).substr(std::strlen(v) - 9), ", 64-bit)");
    trux_free(v);
    // A shared environment sees the same terms.
    trux_env shared = trux_create_shared_env(cfg, env);
    ASSERT_FALSE(TRUX_ERROR_ENV(shared));
    // The declaration a was made in env and is used directly with shared, and the resulting term
    // equals the one built in env.
    EXPECT_TRUE(trux_term_equals(trux_make_constant(shared, a), ca()));
    // Released here, while env is still alive; the destructor takes care of env.
    trux_destroy_env(shared);
}

TEST_F(Api, SolvingSession)
{
    // trux_make_uf takes a pointer to its arguments, so the term needs a variable with an address.
    trux_term arg = ca();
    trux_term fa = trux_make_uf(env, f, &arg);
    trux_term eq = trux_make_equal(env, fa, cb());
    ASSERT_EQ(trux_assert_formula(env, eq), 0);
    // Together the assertions say f(a) = b and a != b. A model exists, for instance a = 0, b = 1
    // and f(0) = 1.
    ASSERT_EQ(trux_assert_formula(env, trux_make_not(env, trux_make_equal(env, ca(), cb()))), 0);
    EXPECT_EQ(trux_solve(env), TRUX_SAT);
    // Values can be asked for now because the check just answered sat. f(a) and b must get the
    // same value and a another one, as asserted.
    trux_term va = trux_get_model_value(env, fa), vb = trux_get_model_value(env, cb());
    EXPECT_TRUE(trux_term_equals(va, vb));
    EXPECT_FALSE(trux_term_equals(trux_get_model_value(env, ca()), vb));
    trux_model_iterator it = trux_create_model_iterator(env);
    ASSERT_FALSE(TRUX_ERROR_MODEL_ITERATOR(it));
    int n = 0;
    trux_term t, val;
    // The usual protocol: ask has_next, then fetch one term with its value. t and val keep the
    // last pair for the check after the loop.
    while (trux_model_iterator_has_next(it)) {
        ASSERT_EQ(trux_model_iterator_next(it, &t, &val), 0);
        ++n;
    }
    // At the end: -1, and the out-parameters keep what they held.
    trux_term t0 = t, v0 = val;
    // Calling next once more must fail without touching t and val, so a caller never sees a
    // half-written pair.
    EXPECT_EQ(trux_model_iterator_next(it, &t, &val), -1);
    EXPECT_EQ(t.object, t0.object);
    EXPECT_EQ(val.object, v0.object);
    EXPECT_EQ(trux_model_iterator_has_next(it), 0);
    // Only a lower bound, since how many entries the model lists beyond two is not fixed here.
    EXPECT_GE(n, 2);
    trux_destroy_model_iterator(it);
    trux_destroy_model_iterator(trux_model_iterator{nullptr});

    // What is asserted from here to the matching pop is temporary; the two assertions above lie
    // below the point and survive it.
    ASSERT_EQ(trux_push_backtrack_point(env), 0);
    EXPECT_EQ(trux_num_backtrack_points(env), 1u);
    trux_term same = trux_make_equal(env, ca(), fa);
    trux_assert_formula(env, same);
    // f(f(a)) = a already follows from a = f(a). It adds a nested application but no new
    // constraint.
    trux_assert_formula(env, trux_make_equal(env, trux_make_uf(env, f, &fa), ca()));
    // a = f(a) = b contradicts a != b.
    EXPECT_EQ(trux_solve(env), TRUX_UNSAT);
    ASSERT_EQ(trux_pop_backtrack_point(env), 0);
    trux_term assume = trux_make_equal(env, ca(), cb());
    // After the pop only f(a) = b and a != b remain, so assuming a = b gives the conflict. The
    // assumption holds for this one check and is not asserted.
    EXPECT_EQ(trux_solve_with_assumptions(env, &assume, 1), TRUX_UNSAT);
    size_t k = 0;
    trux_term *core = trux_get_unsat_assumptions(env, &k);
    ASSERT_NE(core, nullptr);
    // With a single assumption given, the failed set can only be that one.
    EXPECT_EQ(k, 1u);
    trux_free(core);
    trux_term *fs = trux_get_asserted_formulas(env, &k);
    // Two again: the formulas asserted after the push are gone and the assumption was not added.
    EXPECT_EQ(k, 2u);
    trux_free(fs);

    // SMT-LIB text round trip through the API.
    char *text = trux_to_smtlib2(env, eq);
    ASSERT_NE(text, nullptr);
    // Reading the text back in the same environment must give the very term that was printed, not
    // just an equivalent one.
    trux_term back = trux_from_smtlib2(env, text);
    EXPECT_TRUE(trux_term_equals(back, eq)) << text;
    trux_free(text);
    EXPECT_TRUE(trux_term_equals(trux_from_string(env, "(= (f a) b)"), eq));
    EXPECT_TRUE(trux_term_is_true(env, trux_from_string(env, "")));
    size_t nn = 0;
    char **names = nullptr;
    trux_term *terms = nullptr;
    // Gives two parallel arrays, so names[0] labels terms[0], and nn is the length of both.
    ASSERT_EQ(trux_named_list_from_smtlib2(env, "(assert (! (= a b) :named h))", &nn, &names, &terms), 0);
    ASSERT_EQ(nn, 1u);
    EXPECT_STREQ(names[0], "h");
    // The caller owns each name as well as both arrays. The names go first, since their pointers
    // are stored in the array freed next. Terms are plain handles, so only their array is
    // released.
    trux_free(names[0]);
    trux_free(names);
    trux_free(terms);
    EXPECT_EQ(trux_reset_env(env), 0);
    EXPECT_EQ(trux_num_backtrack_points(env), 0u);
    // The reset removed the assertions, so the check is over an empty stack.
    EXPECT_EQ(trux_solve(env), TRUX_SAT);
}

} // namespace

// A check that fails while the assertions are handed to the engine (here
// a floating-point to bit-vector conversion, which the lazy bit-vector
// solver does not support) leaves the engine with part of them: the next
// check fails the same way instead of answering sat on the part, and a pop
// after it does not crash; once the failing formula is popped the session
// goes on.
TEST_F(Api, FailedCheckThenPop)
{
    // The fixture's environment was made before the option below was set, so it is replaced. The
    // fixture's types and declarations belong to the old one and are not used in this test.
    trux_destroy_env(env);
    trux_set_option(cfg, "theory.bv.eager", "false");
    // Stored in the fixture member so that the destructor releases the new environment. cfg still
    // has model generation switched on.
    env = trux_create_env(cfg);
    // F has 3 exponent and 5 mantissa bits, 9 with the sign; the small width keeps the problem
    // cheap.
    trux_type F = trux_get_fp_type(env, 3, 5), W = trux_get_bv_type(env, 8);
    trux_term x = trux_make_constant(env, trux_declare_function(env, "x", F));
    trux_term w = trux_make_constant(env, trux_declare_function(env, "w", W));
    trux_term rne = trux_make_fp_roundingmode_nearest_even(env);
    trux_term y = trux_make_constant(env, trux_declare_function(env, "y", F));
    trux_term z = trux_make_constant(env, trux_declare_function(env, "z", F));
    trux_term rtz = trux_make_fp_roundingmode_zero(env);
    // The bit pattern 128 is 0 100 00000: exponent field 4 minus bias 3 gives 2^1, so the literal
    // is 2.0 and the formula says y + y < 2.0, rounding toward zero.
    trux_term below = trux_make_fp_lt(env, trux_make_fp_plus(env, rtz, y, y), trux_make_fp_bits_number(env, "128", 3, 5));
    // Reads: either the conversion of x is at least w and y + y is not below 2.0, or y <= -|z|.
    // The conversion is thus only part of one disjunct, beside floating-point constraints the
    // formula also needs.
    trux_term conv = trux_make_or(env,
                                  trux_make_and(env, trux_make_not(env, trux_make_bv_ult(env, trux_make_fp_to_ubv(env, 8, rne, x), w)),
                                                trux_make_not(env, below)),
                                  trux_make_fp_leq(env, y, trux_make_fp_neg(env, trux_make_fp_abs(env, z))));
    // Asserted below every backtrack point, and answered sat, so the engine already holds solved
    // state when the failing formula arrives.
    ASSERT_EQ(trux_assert_formula(env, trux_make_fp_isnan(env, x)), 0);
    ASSERT_EQ(trux_solve(env), TRUX_SAT);
    ASSERT_EQ(trux_push_backtrack_point(env), 0);
    ASSERT_EQ(trux_assert_formula(env, conv), 0);
    // A second point with nothing asserted above it, so the failing check runs two levels deep and
    // the first pop does not yet remove conv.
    ASSERT_EQ(trux_push_backtrack_point(env), 0);
    ASSERT_EQ(trux_solve(env), TRUX_UNKNOWN);
    // Nothing changed since the last check, so the answer must be the same.
    EXPECT_EQ(trux_solve(env), TRUX_UNKNOWN);
    EXPECT_EQ(trux_pop_backtrack_point(env), 0);
    // This pop removes conv, and the next check no longer meets the conversion.
    EXPECT_EQ(trux_pop_backtrack_point(env), 0);
    // Contradicts the isnan(x) asserted at the bottom. The unsat answer shows that this first
    // assertion is still in force after the failed checks and both pops.
    ASSERT_EQ(trux_assert_formula(env, trux_make_not(env, trux_make_fp_isnan(env, x))), 0);
    EXPECT_EQ(trux_solve(env), TRUX_UNSAT);
}
