// Shifts by an amount that can leave 0..width: the SMT encoder and the BDD
// encoding of the same expression must both report the out-of-range
// failure, or both accept it and agree on its value.
#include <gtest/gtest.h>

#include <string>

#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "trux_model.h"

namespace {

using trux_test::Model;

const char* kModel =
    "MODULE main\n"
    "VAR x : unsigned word[4]; y : signed word[4]; k : 0..17; j : -1..3; g : 0..4;\n"
    "    s : unsigned word[8]; t : unsigned word[2]; i : integer;\n";

struct Outcome {
  bool error;   // the out-of-range failure was reported
  bool valid;   // otherwise: the expression holds in every state
};

Outcome bdd_outcome(Model& m, node_ptr f)
{
  DDMgr_ptr dd = BddEnc_get_dd_manager(m.bdd());
  bool valid = false;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    bdd_handle b = BddEnc_expr_to_bdd(m.bdd(), f, nullptr);
    valid = bdd_is_true(dd, b);
    bdd_free(dd, b);
  });
  return {!ok, valid};
}

Outcome smt_outcome(Model& m, node_ptr f)
{
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  bool valid = false;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    TruxEnc_assert_expr(enc, TruxEnc_expr_to_timed_expr(enc, ExprMgr_not(x, f), 0));
    valid = TruxEnc_solve(enc) == 0;  // no state falsifies it
  });
  TruxEnc_destroy(enc);
  return {!ok, valid};
}

TEST(TruxEncShift, AmountsOutsideTheWidthAgreeWithTheBddEncoding)
{
  struct Case {
    const char* expr;
    bool error;
    bool valid;
  } cases[] = {
      // An integer amount above the width, and a negative one.
      {"k = 17 -> (0ud4_1 << k) = 0ud4_0", true, false},
      {"j = -1 -> (x >> j) = x", true, false},
      // A word amount wider than the word, whose values reach above the width
      // (17 is 1 in its low four bits).
      {"s = 0ud8_17 -> (0ud4_1 << s) = 0ud4_0", true, false},
      {"(y >> s) = y", true, false},
      // The same shifts where the expression around them keeps the amount
      // within 0..width: no failure, and the shift values of both encodings.
      {"(k <= 4 ? 0ud4_1 << k : 0ud4_0) = 0ud4_0 <-> k >= 4", false, true},
      {"(s <= 0ud8_4 ? 0ud4_1 << s : 0ud4_0) = 0ud4_0 <-> s >= 0ud8_4", false, true},
      {"(j >= 0 ? 0ud4_8 >> j : 0ud4_0) = 0ud4_1 <-> j = 3", false, true},
      // Amounts that never leave 0..width.
      {"(0ud4_1 << g) = 0ud4_0 <-> g = 4", false, true},
      {"(-0sd4_8 >> g) = -0sd4_1 <-> g >= 3", false, true},
      {"(x << t) = x <-> (t = 0ud2_0 | x = 0ud4_0)", false, true},
  };
  for (const Case& c : cases) {
    Model m(kModel);
    ASSERT_TRUE(m.ok) << m.take_err();
    node_ptr f = Compile_compile_nextwff_from_string(m.env, m.st(), c.expr);
    ASSERT_NE(f, nullptr) << c.expr << m.take_err();
    const Outcome b = bdd_outcome(m, f);
    const std::string bdd_err = m.take_err();
    EXPECT_EQ(b.error, c.error) << c.expr << "\n" << bdd_err;
    const Outcome s = smt_outcome(m, f);
    const std::string smt_err = m.take_err();
    EXPECT_EQ(s.error, c.error) << c.expr << "\n" << smt_err;
    if (c.error) {
      EXPECT_NE(smt_err.find("-shift is out of range"), std::string::npos) << c.expr << "\n" << smt_err;
      EXPECT_EQ(smt_err, bdd_err) << c.expr;
    } else {
      EXPECT_EQ(b.valid, c.valid) << c.expr;
      EXPECT_EQ(s.valid, c.valid) << c.expr;
    }
  }
}

TEST(TruxEncShift, WideWordAmountIsNotReduced)
{
  // The comparison around the shift reads an integer, so no BDD encoding
  // can judge it: the encoder computes the shift, and the word amount keeps
  // its high bits (17 shifts everything out, it is not read as 1).
  Model m(kModel);
  ASSERT_TRUE(m.ok) << m.take_err();
  const char* e = "i = 0 -> toint(0ud4_1 << s) = i | s < 0ud8_4";
  node_ptr f = Compile_compile_nextwff_from_string(m.env, m.st(), e);
  ASSERT_NE(f, nullptr) << e;
  const Outcome s = smt_outcome(m, f);
  EXPECT_FALSE(s.error) << m.take_err();
  EXPECT_TRUE(s.valid);
}

}  // namespace
