// The contract layer's requirements-analysis requests: the engine that each
// algorithm code selects (as logged at verbose level 2), the language
// fragment of a specification, and the codes this layer refuses.
#include <gtest/gtest.h>

#include <string>

#include "tarvo/core/utils/opt.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/reqan/ZelkReqan.h"
#include "zelk/shell/zelk_tool_fixture.h"

namespace {

const std::string kSpec = std::string(ZELK_SOURCE_DIR) + "/tests/e2e/zelk/specs/refine_bad.jov";

std::string logged_check(const char* algorithm)
{
  Tool tool;
  tool.run("set zelk_discrete_time");
  tool.run("set verbose_level 2");
  testing::internal::CaptureStderr();
  EXPECT_EQ(tool.run("zelk_check_refinement -i " + kSpec + " -a " + algorithm + " -k 4"), 0);
  tool.run("set verbose_level 0");
  return testing::internal::GetCapturedStderr();
}

TEST(ZelkReqan, AlgorithmCodesSelectTheProxyEngine) {
  struct Case {
    const char* option;
    const char* proxy_algorithm;
  };
  for (const Case& c : {Case{"bdd", "\nAlgorithm: BDD\n"}, Case{"bmc", "\nAlgorithm: SAT BMC\n"}}) {
    SCOPED_TRACE(c.option);
    const std::string log = logged_check(c.option);
    for (const char* line : {"Begin printing ReqanProxy instance", "Type             : discrete\n",
                             "Language fragment: default\n", "Empty FSM        : false\n",
                             "Begin performing reqan consistency check\nRequirements:\n", c.proxy_algorithm,
                             "End performing reqan consistency check\n"}) {
      EXPECT_NE(log.find(line), std::string::npos) << line;
    }
  }
}

TEST(ZelkReqan, LanguageFragmentAndRefusedCodes) {
  Tool tool;
  tool.run("set zelk_discrete_time");
  ASSERT_EQ(tool.run("zelk_check_refinement -i " + kSpec + " -a bdd"), 0);
  auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(tool.env, ZELK_ENV_CMD_STATE);
  ZelkSpec_ptr spec = ZelkCmdState_get_zelk(state);
  ASSERT_NE(spec, nullptr);
  // A propositional specification: BDDs apply, no SMT solver needed.
  EXPECT_EQ(ZelkReqan_get_language_fragment(spec), 5);
  // Fair BMC, fair BDD and the unresolved automatic choice never reach
  // this layer.
  for (int algorithm : {1, 2, 4}) {
    EXPECT_EXIT(ZelkReqan_check_consistency(nullptr, nullptr, algorithm, nullptr, spec, nullptr),
                ::testing::ExitedWithCode(4), "reached invalid code")
        << algorithm;
  }
}

// A k-zeno check logs its option record: the time port resolved in the
// problem, both searches unbounded, bounded model checking in lockstep.
TEST(ZelkReqan, KZenoOptionsAreLoggedUnbounded) {
  Tool tool;
  tool.run("set zelk_discrete_time");
  ASSERT_EQ(tool.run("go_zelk -i " + std::string(ZELK_SOURCE_DIR) + "/tests/e2e/zelk/specs/kzeno.jov"), 0);
  tool.run("set verbose_level 2");
  testing::internal::CaptureStderr();
  tool.run("zelk_check_refinement -a kzeno -t t -C never_b");
  tool.run("set verbose_level 0");
  const std::string log = testing::internal::GetCapturedStderr();
  for (const char* line : {"KZeno options:\nPrenvoZenoOpts instance:\ncompute_cex: true\n", "bmc_max_k: 0\n",
                           "bmc_lockstep: true\nk_zeno_max_k: 0\n", "\nAlgorithm: KZeno\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
  EXPECT_NE(log.find("time_var: System.t\n"), std::string::npos);
}

// Dynamic reordering is switched on by a discrete check and stays on; a
// hybrid check leaves the setting as it was.
TEST(ZelkReqan, DynamicReorderOnlyForDiscreteAndTimedChecks) {
  {
    Tool tool;
    ASSERT_FALSE(opt_dynamic_reorder(OptsHandler_of(tool.env)));
    ASSERT_EQ(tool.run("zelk_check_refinement -i " + kSpec + " -a bmc -k 2"), 0);
    EXPECT_FALSE(opt_dynamic_reorder(OptsHandler_of(tool.env)));
  }
  {
    Tool tool;
    tool.run("set zelk_discrete_time");
    ASSERT_EQ(tool.run("zelk_check_refinement -i " + kSpec + " -a bmc -k 2"), 0);
    EXPECT_TRUE(opt_dynamic_reorder(OptsHandler_of(tool.env)));
  }
}

}  // namespace
