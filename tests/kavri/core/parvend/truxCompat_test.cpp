// The older solver vocabulary and the operations built from primitives:
// integer division truncated toward zero and ceiling against their
// definitions, word comparisons coming back as the primitives, type codes,
// the readable printer, and the TCC encoder's words as bits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/compat/truxCompat.h"
#include "kavri/core/parvend/enc/TCCTruxEnc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/utils/WordNumber.h"
#include "trux_model.h"

namespace {

using trux_test::Model;

struct Solver {
  trux_config cfg = trux_create_config();
  trux_env env;
  Solver()
  {
    trux_set_option(cfg, "model_generation", "true");
    env = trux_create_env(cfg);
  }
  ~Solver()
  {
    trux_destroy_env(env);
    trux_destroy_config(cfg);
  }
  // Whether the integer or rational term must equal the value.
  bool always(trux_term t, const char* value)
  {
    trux_push_backtrack_point(env);
    trux_assert_formula(env, trux_make_not(env, trux_make_equal(env, t, trux_make_number(env, value))));
    const bool unsat = trux_solve(env) == TRUX_UNSAT;
    trux_pop_backtrack_point(env);
    return unsat;
  }
  trux_term num(const char* v) { return trux_make_number(env, v); }
};

TEST(TruxCompat, DerivedArithmetic)
{
  Solver s;
  struct Case {
    const char *a, *b, *q;
  } divisions[] = {{"-7", "2", "-3"}, {"7", "-2", "-3"}, {"-7", "-2", "3"}, {"0", "5", "0"}, {"7", "2", "3"}};
  for (const Case& c : divisions) {
    EXPECT_TRUE(s.always(trux_make_int_divide(s.env, s.num(c.a), s.num(c.b)), c.q)) << c.a << " / " << c.b;
  }
  EXPECT_TRUE(s.always(trux_make_ceil(s.env, s.num("5/2")), "3"));
  EXPECT_TRUE(s.always(trux_make_ceil(s.env, s.num("-5/2")), "-2"));
  EXPECT_TRUE(s.always(trux_make_minus(s.env, s.num("3"), s.num("5")), "-2"));
  EXPECT_EQ(trux_type_to_enum(s.env, trux_get_bv_type(s.env, 8)), 13);
  EXPECT_TRUE(trux_type_equals(trux_enum_to_type(s.env, 13), trux_get_bv_type(s.env, 8)));
  for (int code : {1, 4, 5, -1}) EXPECT_TRUE(TRUX_ERROR_TYPE(trux_enum_to_type(s.env, code))) << code;
  EXPECT_EQ(trux_type_to_enum(s.env, trux_get_array_type(s.env, trux_get_integer_type(s.env), trux_get_integer_type(s.env))),
            1);
  // The boolean if-then-else is built from connectives, the numeric one is not.
  trux_term c = trux_make_constant(s.env, trux_declare_variable(s.env, "c", trux_get_bool_type(s.env)));
  trux_term x = trux_make_constant(s.env, trux_declare_variable(s.env, "x", trux_get_integer_type(s.env)));
  trux_term y = trux_make_constant(s.env, trux_declare_variable(s.env, "y", trux_get_bool_type(s.env)));
  EXPECT_FALSE(trux_term_is_term_ite(s.env, trux_make_ite(s.env, c, y, c)));
  EXPECT_TRUE(trux_term_is_term_ite(s.env, trux_make_ite(s.env, c, x, s.num("1"))));
  char* text = trux_term_pretty_repr(s.env, trux_make_and(s.env, trux_make_equal(s.env, x, s.num("1")), trux_make_not(s.env, y)));
  // The solver orders the operands of a conjunction its own way.
  const std::string pretty = text;
  EXPECT_TRUE(pretty == "(x = 1) & (!(y))" || pretty == "(!(y)) & (x = 1)") << pretty;
  free(text);
  char* name = trux_term_get_name(s.env, x);
  EXPECT_STREQ(name, "x");
  trux_free(name);
}

TEST(TruxCompat, WordComparisonsComeBackAsPrimitivesAndTccWordsAreBits)
{
  Model m("MODULE main\nVAR w : unsigned word[4]; v : unsigned word[4];\n");
  ASSERT_TRUE(m.ok);
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  trux_env s = TruxEnc_get_environment(enc);
  trux_term w = TruxEnc_term_from_timed_var(enc, m.atom("w"), 0), v = TruxEnc_term_from_timed_var(enc, m.atom("v"), 0);
  EXPECT_EQ(m.print(TruxEnc_term_to_timed_expr(enc, trux_make_bv_ugt(s, w, v))), "@0{v} < @0{w}");
  const std::string geq = m.print(TruxEnc_term_to_timed_expr(enc, trux_make_bv_ugeq(s, w, v)));
  EXPECT_TRUE(geq == "@0{v} <= @0{w}" || geq == "!(@0{w} < @0{v})") << geq;  // the solver may normalise <=
  TruxEnc_destroy(enc);
  TCCTruxEnc_ptr tcc = TCCTruxEnc_create(m.bdd(), 0);
  EXPECT_FALSE(TruxEnc_get_native_word_support(tcc));
  EXPECT_FALSE(TCCTruxEnc_get_tcc_environment(tcc).object == nullptr);
  BaseEnc_commit_layer(BASE_ENC(tcc), "model");
  // No constant of its own for the word: it is encoded by its bits.
  EXPECT_TRUE(TRUX_ERROR_TERM(TruxEnc_term_from_timed_var(tcc, m.atom("w"), 0)));
  TCCTruxEnc_destroy(tcc);
}

}  // namespace

namespace {

// Numbers in exponent notation are exact: 1.5e2 is 150 and 2.5E-1 is 1/4;
// solver bit-vector values read back as unsigned words.
TEST(TruxCompat, ExponentNumbersAndWordValues)
{
  Model m("MODULE main\nVAR r : real;\n");
  ASSERT_TRUE(m.ok);
  Solver s;
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(m.env, ENV_STRING_MGR);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  struct Case {
    const char *text, *value;
  } cases[] = {{"1.5e2", "150"}, {"2.5E-1", "1/4"}, {"3e0", "3"}, {"7.25e-3", "29/4000"}};
  for (const Case& c : cases) {
    node_ptr n = NodeMgr_find_node(nodes, NUMBER_EXP, (node_ptr)UStringMgr_find_string(strings, c.text), nullptr);
    EXPECT_TRUE(s.always(trux_term_make_exp_number(m.env, s.env, n), c.value)) << c.text;
  }
  WordNumber_ptr w = trux_term_repr_bv(m.env, "5_8");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(WordNumber_get_width(w), 8);
  EXPECT_EQ(WordNumber_get_unsigned_value(w), 5u);
  EXPECT_EQ(trux_term_repr_bv(m.env, "58"), nullptr);
}

}  // namespace
