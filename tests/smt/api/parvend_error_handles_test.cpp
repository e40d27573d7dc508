// The term constructors of the function API given the error handle of a
// failed call (an undeclared name, an ill-typed term) answer the error
// term with a message instead of dereferencing it.
#include "smt/api/parvend.h"

#include <gtest/gtest.h>

#include <string>

TEST(ParvendErrorHandles, ConstructorsRefuseErrorHandles)
{
    trux_config cfg = trux_create_config();
    trux_env env = trux_create_env(cfg);
    trux_decl undeclared = trux_find_decl(env, "nowhere");
    ASSERT_TRUE(TRUX_ERROR_DECL(undeclared));
    trux_term bad = trux_make_constant(env, undeclared);
    EXPECT_TRUE(TRUX_ERROR_TERM(bad));
    EXPECT_NE(std::string(trux_last_error_message(env)).find("invalid declaration"), std::string::npos);
    trux_term x = trux_make_constant(env, trux_declare_function(env, "x", trux_get_integer_type(env)));
    trux_term t = trux_make_true(env);
    EXPECT_TRUE(TRUX_ERROR_TERM(trux_make_and(env, bad, t)));
    EXPECT_TRUE(TRUX_ERROR_TERM(trux_make_not(env, bad)));
    EXPECT_TRUE(TRUX_ERROR_TERM(trux_make_equal(env, bad, x)));
    EXPECT_TRUE(TRUX_ERROR_TERM(trux_make_leq(env, x, bad)));
    EXPECT_TRUE(TRUX_ERROR_TERM(trux_make_plus(env, bad, x)));
    EXPECT_TRUE(TRUX_ERROR_TERM(trux_make_times(env, x, bad)));
    EXPECT_TRUE(TRUX_ERROR_TERM(trux_make_iff(env, t, bad)));
    EXPECT_TRUE(TRUX_ERROR_TERM(trux_make_uf(env, undeclared, &x)));
    EXPECT_FALSE(TRUX_ERROR_TERM(trux_make_and(env, t, t)));
    trux_destroy_env(env);
    trux_destroy_config(cfg);
}
