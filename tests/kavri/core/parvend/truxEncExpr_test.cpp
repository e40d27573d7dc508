// The forward translation of model expressions into solver terms: time
// codes, the operators whose encoding depends on operand types, ranges in
// set membership, and the refusals; answers checked by our solver.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "trux_model.h"

namespace {

using trux_test::Model;

const char* const kModel =
    "MODULE main\nVAR x : integer; y : integer; r : real; b : boolean; c : boolean; k : 0..7;\n"
    "u : unsigned word[8]; v : signed word[8]; a : unsigned word[4];\n";

struct TruxEncExpr : ::testing::Test {
  Model m{kModel};
  TruxEnc_ptr enc = nullptr;
  trux_env s{nullptr};
  void SetUp() override
  {
    ASSERT_TRUE(m.ok);
    enc = trux_bmc_new_encoder(m.bdd());
    s = TruxEnc_get_environment(enc);
  }
  void TearDown() override
  {
    if (enc != nullptr) TruxEnc_destroy(enc);
  }
  node_ptr parse(const char* text) { return Compile_compile_nextwff_from_string(m.env, m.st(), text); }
  bool fails(const std::function<void()>& f) { return !ErrorMgr_protect(ErrorMgr_of(m.env), f); }
  // Whether the expression is satisfiable together with `with`.
  int sat(const char* text, const char* with = "TRUE")
  {
    TruxEnc_push_backtrack_point(enc);
    TruxEnc_assert_expr(enc, parse(text));
    TruxEnc_assert_expr(enc, parse(with));
    const int r = TruxEnc_solve(enc);
    TruxEnc_pop_backtrack_point(enc);
    return r;
  }
};

// A range or a union of values on the right of "in", over integers, reals
// and ranges: membership, also under a negation.
TEST_F(TruxEncExpr, RangesInSetMembership)
{
  struct Case {
    const char* expr;
    const char* with;
    int sat;
  } cases[] = {
      {"x in 1..3", "x = 2", 1},         {"x in 1..3", "x = 4", 0},         {"x in 1..3", "x = 0", 0},
      {"!(x in 1..3)", "x = 1", 0},      {"!(x in 1..3)", "x = 5", 1},      {"x in {y, 7}", "x = y + 3", 1},
      {"!(x in {1, 2})", "x = 1", 0},    {"x in {1, 4..6}", "x = 5", 1},    {"x in {1, 4..6}", "x = 3", 0},
      {"k in 2..4", "k = 5", 0},
      {"!(k in {2, 5..6})", "k = 6", 0}, {"!(k in {2, 5..6})", "k = 4", 1},
  };
  for (const Case& c : cases) {
    int r = -5;
    const bool failed = fails([&] { r = sat(c.expr, c.with); });
    EXPECT_FALSE(failed) << c.expr << "\n" << m.take_err();
    EXPECT_EQ(r, c.sat) << c.expr << " with " << c.with;
  }
}

}  // namespace
