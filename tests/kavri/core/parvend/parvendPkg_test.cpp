// The SMT package's life cycle, options and expression normalisation.
#include <gtest/gtest.h>

#include <string>

#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/parvend/parvend.h"
#include "tarvo/core/opt/OptsHandler.h"
#include "trux_model.h"

namespace {

using trux_test::Model;

TEST(ParvendPkg, LifeCycleAndOptions)
{
  Model m("MODULE main\nVAR x : integer; r : real; s : {a, b};\nASSIGN init(x) := 0; next(x) := x + 1;\n");
  ASSERT_TRUE(m.ok);
  OptsHandler_ptr opts = OptsHandler_of(m.env);
  Parvend_quit(m.env);  // not initialised: nothing happens
  OptsHandler_set_int_option_value(opts, "verbose_level", 1);
  Parvend_init(m.env);
  Parvend_init(m.env);
  OptsHandler_set_int_option_value(opts, "verbose_level", 0);
  const std::string log = m.take_err();
  EXPECT_EQ(log.find("Initializing the Parvend package"), log.rfind("Initializing the Parvend package")) << log;
  EXPECT_TRUE(opt_trux_native_word_support(opts));
  EXPECT_FALSE(opt_trux_dump_frac_as_float(opts));
  EXPECT_EQ(get_trux_dump_format(opts), 2);
  EXPECT_TRUE(set_trux_dump_format(opts, 1));
  EXPECT_EQ(get_trux_dump_format(opts), 1);
  reset_trux_dump_format(opts);
  EXPECT_EQ(get_trux_dump_format(opts), 2);
  EXPECT_TRUE(OptsHandler_is_option_registered(opts, "trux_constant_array_expand_type"));
  // The model build: an encoder already there only gets the flag.
  Trux_init_trux_encoding(m.env);
  TruxEnc_ptr before = Trux_get_trux_encoding(m.env);
  EXPECT_EQ(Parvend_compile_encode_variables(m.env), 0);
  EXPECT_EQ(Trux_get_trux_encoding(m.env), before);
  EXPECT_EQ(Parvend_check_if_model_was_built(m.env, nullptr), 0);
  Parvend_quit(m.env);
  EXPECT_FALSE(OptsHandler_is_option_registered(opts, "trux_constant_array_expand_type"));
  EXPECT_TRUE(OptsHandler_is_option_registered(opts, "trux_dump_format"));
  EXPECT_EQ(Trux_get_trux_encoding(m.env), nullptr);
  FILE* hint = tmpfile();
  EXPECT_EQ(Parvend_check_if_model_was_built(m.env, hint), 1);
  EXPECT_EQ(Model::drain(hint), "SMT model not built. Use the 'go_trux' command.\n");
  fclose(hint);
}

TEST(ParvendPkg, NormalizeExpression)
{
  Model m("MODULE main\nVAR x : integer; r : real; s : {a, b};\n");
  ASSERT_TRUE(m.ok);
  Parvend_init(m.env);
  EXPECT_EQ(Parvend_normalize_expression(m.env, m.st(), "x + 1 = 3 & x >= 0"), 0);
  const std::string out = m.take_err();
  EXPECT_NE(out.find("Normalized expression:\n"), std::string::npos) << out;
  EXPECT_EQ(Parvend_normalize_expression(m.env, m.st(), "s"), 1);
  EXPECT_NE(m.take_err().find("Cannot normalize expression 's'"), std::string::npos);
  // The normal form is equivalent to the expression.
  node_ptr e = Compile_compile_nextwff_from_string(m.env, m.st(), "(r * 2 <= 3 | x = 2) & !(x = 2 & r > 5)");
  node_ptr n = Parvend_normalize_expr(m.bdd(), e);
  ASSERT_NE(n, nullptr);
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  trux_env s = TruxEnc_get_environment(enc);
  trux_assert_formula(s, trux_make_not(s, trux_make_iff(s, TruxEnc_expr_to_term(enc, e), TruxEnc_expr_to_term(enc, n))));
  EXPECT_EQ(TruxEnc_solve(enc), 0) << m.print(n);
  TruxEnc_destroy(enc);
  Parvend_quit(m.env);
}

}  // namespace

namespace {

// The transcendental functions print in both forms once the package runs,
// also when they come back from solver terms.
TEST(ParvendPkg, TranscendentalNodesPrint)
{
  Model m("MODULE main\nVAR r : real;\n");
  ASSERT_TRUE(m.ok);
  Parvend_init(m.env);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  node_ptr r = m.atom("r");
  node_ptr pi = NodeMgr_find_node(nodes, PI_CONST, nullptr, nullptr);
  node_ptr e = NodeMgr_find_node(nodes, PLUS, NodeMgr_find_node(nodes, SIN_FUN, r, nullptr),
                                 NodeMgr_find_node(nodes, POW_FUN, r, pi));
  EXPECT_EQ(m.print(e), "sin(r) + pow(r,PI)");
  auto sexp = (MasterPrinter_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_PRINTER);
  char* text = sprint_node(sexp, NodeMgr_find_node(nodes, SQRT_FUN, pi, nullptr));
  EXPECT_STREQ(text, "\n(SQRT_FUN \nPI_CONST)");
  free(text);
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  trux_env s = TruxEnc_get_environment(enc);
  trux_term t = trux_make_exp(s, trux_make_plus(s, TruxEnc_term_from_timed_var(enc, r, 0), trux_make_pi(s)));
  const std::string back = m.print(TruxEnc_term_to_timed_expr(enc, t));
  EXPECT_NE(back.find("exp("), std::string::npos) << back;
  EXPECT_NE(back.find("PI"), std::string::npos) << back;
  TruxEnc_destroy(enc);
  Parvend_quit(m.env);
}

}  // namespace
