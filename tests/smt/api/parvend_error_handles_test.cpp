// The function API given the error handle of a failed call (an undeclared
// name, an ill-typed term, a missing model): every call answers its error
// value, with a message where it has an environment, instead of
// dereferencing the handle; queries answer 0, and the environment stays
// usable.
#include "smt/api/parvend.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

// Pairs null handles with valid operands, so that a refused call can be blamed on one argument.
// The fixture supplies both: null members for a term, a type and a declaration, and a live
// environment with an Int constant and the formula true. One test starts from the handle of a real
// failed lookup, one runs a table of calls that must set a message, and one checks return values
// alone. googletest builds a new fixture for each test, so messages and declarations carry over
// between the rows of the table but not between tests.
struct ErrorHandles : ::testing::Test {
    trux_config cfg;
    trux_env env;
    // bad stays null for the whole test, while x and t are filled in by the constructor and serve
    // as the valid operands.
    trux_term bad{nullptr}, x, t;
    trux_type badty{nullptr}, I;
    trux_decl baddecl{nullptr};
    ErrorHandles()
    {
        cfg = trux_create_config();
        trux_set_option(cfg, "model_generation", "true");
        env = trux_create_env(cfg);
        I = trux_get_integer_type(env);
        x = trux_make_constant(env, trux_declare_function(env, "x", I));
        t = trux_make_true(env);
    }
    // Releases in reverse order of creation. cfg is kept until here because QueriesAnswerNothing
    // still passes it to trux_create_shared_env.
    ~ErrorHandles() override
    {
        trux_destroy_env(env);
        trux_destroy_config(cfg);
    }
};

TEST_F(ErrorHandles, ConstructorsRefuseErrorHandles)
{
    // This handle comes from a lookup that really fails, not from a null written by hand, so the
    // test follows an error from declaration to term to larger term.
    trux_decl undeclared = trux_find_decl(env, "nowhere");
    ASSERT_TRUE(TRUX_ERROR_DECL(undeclared));
    trux_term b = trux_make_constant(env, undeclared);
    EXPECT_TRUE(TRUX_ERROR_TERM(b));
    // A substring search: the message may carry more text around these words.
    EXPECT_NE(std::string(trux_last_error_message(env)).find("invalid declaration"), std::string::npos);
    // The bad term stands first in some of these calls and second in others, so both operand
    // positions get checked.
    EXPECT_TRUE(TRUX_ERROR_TERM(trux_make_and(env, b, t)));
    EXPECT_TRUE(TRUX_ERROR_TERM(trux_make_not(env, b)));
    EXPECT_TRUE(TRUX_ERROR_TERM(trux_make_equal(env, b, x)));
    EXPECT_TRUE(TRUX_ERROR_TERM(trux_make_leq(env, x, b)));
    EXPECT_TRUE(TRUX_ERROR_TERM(trux_make_plus(env, b, x)));
    EXPECT_TRUE(TRUX_ERROR_TERM(trux_make_times(env, x, b)));
    EXPECT_TRUE(TRUX_ERROR_TERM(trux_make_iff(env, t, b)));
    // The argument x is valid here, which leaves the declaration as the only reason to refuse.
    EXPECT_TRUE(TRUX_ERROR_TERM(trux_make_uf(env, undeclared, &x)));
    // The control case: the same constructor with two good operands still works after all the
    // failures above.
    EXPECT_FALSE(TRUX_ERROR_TERM(trux_make_and(env, t, t)));
}

// Calls with an environment: the error value and the message "invalid ...".
TEST_F(ErrorHandles, CallsWithAnEnvironmentReportThem)
{
    using Call = std::function<bool(ErrorHandles &)>; // true: the call failed
    // Failure looks different from call to call: an error handle tested by a macro, -1 for an int
    // result, nullptr for text, TRUX_UNKNOWN for a solve. Each row's lambda turns its own
    // convention into one bool, so a single loop can judge them all. A new row must do the same
    // conversion and release whatever it creates, as the mpz_t and tmpfile rows do.
    struct Case {
        const char *call;
        // The lambdas capture nothing and get the fixture as a parameter, since the table names no
        // particular object.
        Call failed;
        // Only the start of the expected message; the loop accepts further text after it.
        const char *message;
    } cases[] = {
        {"get_array_type", [](ErrorHandles &f) { return TRUX_ERROR_TYPE(trux_get_array_type(f.env, f.badty, f.I)); }, "invalid type"},
        {"get_function_type", [](ErrorHandles &f) { return TRUX_ERROR_TYPE(trux_get_function_type(f.env, &f.I, 1, f.badty)); }, "invalid type"},
        {"declare_function", [](ErrorHandles &f) { return TRUX_ERROR_DECL(trux_declare_function(f.env, "y", f.badty)); }, "invalid type"},
        {"is_enum_type", [](ErrorHandles &f) { size_t n; trux_decl *v; return trux_is_enum_type(f.env, f.badty, &n, &v) == -1; }, "invalid type"},
        {"make_variable", [](ErrorHandles &f) { return TRUX_ERROR_TERM(trux_make_variable(f.env, "v", f.badty)); }, "invalid type"},
        {"make_array_const", [](ErrorHandles &f) { return TRUX_ERROR_TERM(trux_make_array_const(f.env, f.badty, f.x)); }, "invalid type"},
        {"make_term", [](ErrorHandles &f) { return TRUX_ERROR_TERM(trux_make_term(f.env, f.baddecl, &f.x)); }, "invalid declaration"},
        {"make_bv_extract", [](ErrorHandles &f) { return TRUX_ERROR_TERM(trux_make_bv_extract(f.env, 1, 0, f.bad)); }, "invalid term"},
        {"make_term_ite", [](ErrorHandles &f) { return TRUX_ERROR_TERM(trux_make_term_ite(f.env, f.bad, f.x, f.x)); }, "invalid term"},
        {"make_copy_from", [](ErrorHandles &f) { return TRUX_ERROR_TERM(trux_make_copy_from(f.env, f.bad, f.env)); }, "invalid term"},
        {"term_is_int_modular_congruence", [](ErrorHandles &f) { mpz_t z; mpz_init(z); int r = trux_term_is_int_modular_congruence(f.env, f.bad, z); mpz_clear(z); return r == -1; }, "invalid term"},
        {"assert_formula", [](ErrorHandles &f) { return trux_assert_formula(f.env, f.bad) == -1; }, "invalid term"},
        {"add_preferred_for_branching", [](ErrorHandles &f) { return trux_add_preferred_for_branching(f.env, f.bad, 1) == -1; }, "invalid term"},
        {"solve_with_assumptions", [](ErrorHandles &f) { trux_term a[2] = {f.t, f.bad}; return trux_solve_with_assumptions(f.env, a, 2) == TRUX_UNKNOWN; }, "invalid term"},
        {"get_model_value", [](ErrorHandles &f) { return TRUX_ERROR_TERM(trux_get_model_value(f.env, f.bad)); }, "invalid term"},
        {"to_smtlib2", [](ErrorHandles &f) { return trux_to_smtlib2(f.env, f.bad) == nullptr; }, "invalid term"},
        {"to_smtlib1", [](ErrorHandles &f) { return trux_to_smtlib1(f.env, f.bad) == nullptr; }, "invalid term"},
        {"to_smtlib2_term", [](ErrorHandles &f) { return trux_to_smtlib2_term(f.env, f.bad) == nullptr; }, "invalid term"},
        {"to_smtlib2_file", [](ErrorHandles &f) { FILE *o = std::tmpfile(); int r = trux_to_smtlib2_file(f.env, f.bad, o); std::fclose(o); return r == -1; }, "invalid term"},
        {"named_list_to_smtlib2", [](ErrorHandles &f) { char n[] = "a"; char *names[1] = {n}; return trux_named_list_to_smtlib2(f.env, 1, names, &f.bad) == nullptr; }, "invalid term"},
        {"gc_env", [](ErrorHandles &f) { return trux_gc_env(f.env, &f.bad, 1) == -1; }, "invalid term"},
        {"simplify", [](ErrorHandles &f) { return TRUX_ERROR_TERM(trux_simplify(f.env, f.bad, nullptr, 0)); }, "invalid term"},
        {"apply_substitution", [](ErrorHandles &f) { return TRUX_ERROR_TERM(trux_apply_substitution(f.env, f.x, 1, &f.x, &f.bad)); }, "invalid term"},
        {"visit_term", [](ErrorHandles &f) { return trux_visit_term(f.env, f.bad, [](trux_env, trux_term, int, void *) { return TRUX_VISIT_PROCESS; }, nullptr) == -1; }, "invalid term"},
        {"aig_simplify", [](ErrorHandles &f) { return TRUX_ERROR_TERM(trux_aig_simplify(f.env, f.bad)); }, "invalid term"},
        {"to_nnf", [](ErrorHandles &f) { return TRUX_ERROR_TERM(trux_to_nnf(f.env, f.bad)); }, "invalid term"},
        {"exist_elim", [](ErrorHandles &f) { trux_exist_elim_options o{1, 0, 0}; return TRUX_ERROR_TERM(trux_exist_elim(f.env, f.bad, nullptr, 0, 0, o)); }, "invalid term"},
        {"all_sat", [](ErrorHandles &f) { return trux_all_sat(f.env, &f.bad, 1, nullptr, nullptr) == -1; }, "invalid term"},
        // Null texts and arrays where a name or a list of names is asked.
        {"get_enum_type null values", [](ErrorHandles &f) { return TRUX_ERROR_TYPE(trux_get_enum_type(f.env, "E", 2, nullptr)); }, "invalid enum type: null array"},
        {"get_enum_type null value", [](ErrorHandles &f) { const char *v[2] = {"e0", nullptr}; return TRUX_ERROR_TYPE(trux_get_enum_type(f.env, "E", 2, v)); }, "invalid enum value name"},
        {"get_enum_type null name", [](ErrorHandles &f) { const char *v[1] = {"e0"}; return TRUX_ERROR_TYPE(trux_get_enum_type(f.env, nullptr, 1, v)); }, "invalid type name"},
        {"get_simple_type null name", [](ErrorHandles &f) { return TRUX_ERROR_TYPE(trux_get_simple_type(f.env, nullptr)); }, "invalid type name"},
        {"declare_function null name", [](ErrorHandles &f) { return TRUX_ERROR_DECL(trux_declare_function(f.env, nullptr, f.I)); }, "invalid symbol name"},
    };
    // The rows run in order on one environment, so a declaration that a refused call left behind
    // would be visible to later rows and to the checks after the loop.
    for (const Case &c : cases) {
        EXPECT_TRUE(c.failed(*this)) << c.call;
        std::string msg = trux_last_error_message(env);
        // rfind with position 0 can match only at index 0, which makes this a prefix test:
        // "invalid term" against "invalid term: x" gives 0, and a text that merely contains the
        // words later gives npos.
        EXPECT_EQ(msg.rfind(c.message, 0), 0u) << c.call << ": " << msg;
    }
    // Nothing of it reached the assertion stack.
    size_t n = 1;
    // n starts at 1, so reading 0 afterwards proves that the call wrote the count.
    trux_term *fs = trux_get_asserted_formulas(env, &n);
    EXPECT_EQ(n, 0u);
    trux_free(fs);
    // Rows such as solve_with_assumptions must not leave a backtrack point open when they refuse
    // their input.
    EXPECT_EQ(trux_num_backtrack_points(env), 0u);
    // With nothing asserted the check is trivially satisfiable, so any other answer means a
    // refused formula got in or the environment broke.
    EXPECT_EQ(trux_solve(env), TRUX_SAT);
    // The refused enumerations made nothing: the type and its values are
    // still free, and an empty list of names needs no array.
    EXPECT_TRUE(TRUX_ERROR_DECL(trux_find_decl(env, "e0")));
    // A null name counts as not found.
    EXPECT_TRUE(TRUX_ERROR_DECL(trux_find_decl(env, nullptr)));
    // The refused rows used the same names, and in one of them e0 came before the null entry. Had
    // that call declared e0 before noticing the null, e0 would now be taken and this enumeration
    // would fail.
    const char *v[2] = {"e0", "e1"};
    trux_type E = trux_get_enum_type(env, "E", 2, v);
    ASSERT_FALSE(TRUX_ERROR_TYPE(E));
    size_t count = 0;
    // The answer is 1 for an enumeration and -1 for an error handle. The values pointer may be
    // null when only the count is wanted.
    EXPECT_EQ(trux_is_enum_type(env, E, &count, nullptr), 1);
    EXPECT_EQ(count, 2u);
    // A null array is accepted with count 0, whereas the table shows it refused with count 2.
    EXPECT_FALSE(TRUX_ERROR_TYPE(trux_get_enum_type(env, "Empty", 0, nullptr)));
}

// Calls without an environment: their error value or 0.
TEST_F(ErrorHandles, QueriesAnswerNothing)
{
    // An id of 0 stands for no object, for terms here and for types and declarations below.
    EXPECT_EQ(trux_term_id(bad), 0u);
    EXPECT_EQ(trux_term_arity(bad), 0u);
    EXPECT_TRUE(TRUX_ERROR_TERM(trux_term_get_arg(bad, 0)));
    EXPECT_TRUE(TRUX_ERROR_TYPE(trux_term_get_type(bad)));
    EXPECT_TRUE(TRUX_ERROR_DECL(trux_term_get_decl(bad)));
    // The text functions answer nullptr, so there is no string to free.
    EXPECT_EQ(trux_term_repr(bad), nullptr);
    EXPECT_EQ(trux_type_id(badty), 0u);
    EXPECT_EQ(trux_type_repr(badty), nullptr);
    EXPECT_EQ(trux_decl_id(baddecl), 0u);
    EXPECT_EQ(trux_decl_get_arity(baddecl), 0u);
    // This query does take an environment, yet it too answers a plain 0.
    EXPECT_EQ(trux_decl_get_tag(env, baddecl), 0);
    EXPECT_TRUE(TRUX_ERROR_TYPE(trux_decl_get_arg_type(baddecl, 0)));
    EXPECT_TRUE(TRUX_ERROR_TYPE(trux_decl_get_return_type(baddecl)));
    EXPECT_EQ(trux_decl_get_name(baddecl), nullptr);
    EXPECT_EQ(trux_decl_repr(baddecl), nullptr);
    // Every predicate is 0 on the error term.
    EXPECT_EQ(trux_term_is_true(env, bad), 0);
    EXPECT_EQ(trux_term_is_constant(env, bad), 0);
    EXPECT_EQ(trux_term_is_atom(env, bad), 0);
    EXPECT_EQ(trux_term_is_and(env, bad), 0);
    EXPECT_EQ(trux_term_is_variable(env, bad), 0);
    // The out-parameters are null as well, so the predicate has to answer without writing through
    // them.
    EXPECT_EQ(trux_term_is_bv_extract(env, bad, nullptr, nullptr), 0);
    EXPECT_EQ(trux_term_is_bv_zext(env, bad, nullptr), 0);
    EXPECT_EQ(trux_term_is_fp_roundingmode_zero(env, bad), 0);
    EXPECT_EQ(trux_is_bool_type(env, badty), 0);
    EXPECT_EQ(trux_is_bv_type(env, badty, nullptr), 0);
    EXPECT_EQ(trux_is_array_type(env, badty, nullptr, nullptr), 0);
    EXPECT_EQ(trux_is_fp_type(env, badty, nullptr, nullptr), 0);
    mpq_t q;
    mpq_init(q);
    // The failure value is -1 here, not 0 as for the predicates. GMP requires q to be initialised
    // before the call and cleared after it, whatever the result.
    EXPECT_EQ(trux_term_to_number(env, bad, q), -1);
    mpq_clear(q);
    // Models and iterators.
    trux_model none = trux_get_model(env);
    // No check has run in this environment, so there is no model to hand out. The calls below go
    // on with this handle: evaluation, an iterator over it, and both destroy functions.
    EXPECT_TRUE(TRUX_ERROR_MODEL(none));
    EXPECT_TRUE(TRUX_ERROR_TERM(trux_model_eval(none, x)));
    trux_model_iterator it = trux_model_create_iterator(none);
    EXPECT_TRUE(TRUX_ERROR_MODEL_ITERATOR(it));
    // Answering 0 means that a has_next loop over an error iterator does not run its body.
    EXPECT_EQ(trux_model_iterator_has_next(it), 0);
    trux_term a = x, v = x;
    // a and v hold valid terms and have valid addresses, so the iterator is the only bad argument.
    EXPECT_EQ(trux_model_iterator_next(it, &a, &v), -1);
    trux_destroy_model_iterator(it);
    trux_destroy_model(none);
    // Configurations and environments.
    trux_config badcfg{nullptr};
    // Option name and value are ordinary ones; only the configuration is null.
    EXPECT_EQ(trux_set_option(badcfg, "verbosity", "1"), -1);
    EXPECT_TRUE(TRUX_ERROR_ENV(trux_create_env(badcfg)));
    // cfg is valid here, so the refusal must come from the null environment to share with.
    EXPECT_TRUE(TRUX_ERROR_ENV(trux_create_shared_env(cfg, trux_env{nullptr})));
    // Destroying a null handle has to return quietly, which lets callers clean up without testing
    // first.
    trux_destroy_config(badcfg);
    trux_destroy_env(trux_env{nullptr});
}

} // namespace
