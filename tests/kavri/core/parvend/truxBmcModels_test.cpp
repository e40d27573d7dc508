// Model enumeration over the SMT encoder, checked against the BDD of the
// same constraint and against the solver (the collected disjunction of
// cubes is equivalent to the projection).
#include <gtest/gtest.h>

#include <string>

#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/bmc/truxBmcModels.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "trux_model.h"

namespace {

using trux_test::Model;

// Enumerates the models of one formula twice, as a BDD and as an expression, and compares both
// with the formula's projection onto its booleans. The projection is (a xor b) & (c -> a), since
// an unbounded x can exceed 2 whatever a, b and c are.
TEST(TruxModels, AllModelsAsBddAndExpression)
{
  Model m("MODULE main\nVAR a : boolean; b : boolean; c : boolean; x : integer;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  node_ptr f = Compile_compile_nextwff_from_string(m.env, m.st(), "(a xor b) & (c -> a) & x > 2");
  ASSERT_NE(f, nullptr);
  NodeList_ptr vars = NodeList_create();
  // x is listed on purpose, to show that the enumeration passes over an integer.
  for (const char* v : {"a", "b", "c", "x"}) NodeList_append(vars, m.atom(v));
  DDMgr_ptr dd = BddEnc_get_dd_manager(m.bdd());
  {
    TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
    TruxEnc_assert_expr(enc, TruxEnc_expr_to_timed_expr(enc, f, 0));
    DdkNode* models = Trux_get_all_models_as_bdd(enc, vars, 0);
    node_ptr boolean = Compile_compile_nextwff_from_string(m.env, m.st(), "(a xor b) & (c -> a)");
    DdkNode* expected = BddEnc_expr_to_bdd(m.bdd(), boolean, nullptr);
    // BDDs in one manager are canonical, so comparing pointers decides equivalence.
    EXPECT_EQ(models, expected) << "the integer x is no important variable";
    bdd_free(dd, models);
    bdd_free(dd, expected);
    TruxEnc_destroy(enc);
  }
  {
    TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
    TruxEnc_assert_expr(enc, TruxEnc_expr_to_timed_expr(enc, f, 0));
    node_ptr cubes = Trux_get_all_models_as_expr(enc, vars, 0);
    TruxEnc_destroy(enc);
    // Three models: (a, !b, c), (a, !b, !c), (!a, b, !c).
    TruxEnc_ptr check = trux_bmc_new_encoder(m.bdd());
    auto x = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
    node_ptr proj = TruxEnc_expr_to_timed_expr(check, Compile_compile_nextwff_from_string(m.env, m.st(), "(a xor b) & (c -> a)"), 0);
    // Unsat means the two agree on all assignments. A lost cube such as (!a, b, !c) or an extra
    // one would satisfy the negation. The new encoder keeps f itself out of this query.
    TruxEnc_assert_expr(check, ExprMgr_not(x, ExprMgr_iff(x, proj, cubes)));
    EXPECT_EQ(TruxEnc_solve(check), 0) << m.print(cubes);
    TruxEnc_destroy(check);
  }
  NodeList_destroy(vars);
}

}  // namespace
