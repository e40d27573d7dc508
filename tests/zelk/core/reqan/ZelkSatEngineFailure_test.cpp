// A contract check whose SMT IC3 run ends because a refinement of the
// engine's abstraction failed searched up to no bound: its verdict comes
// from the bounded search, never "no model up to the bound" by default.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "kavri/core/ic3/ic3Smt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkEnvKeys.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/reqan/ZelkSat.h"
#include "zelk/shell/zelk_tool_fixture.h"

namespace {

const std::string kSpec = std::string(ZELK_SOURCE_DIR) + "/tests/e2e/zelk/specs/refine_bad.jov";

// The verdict of the first obligation (the implementation of "resp").
std::string implementation_verdict(const std::string& out)
{
  const size_t at = out.find("Checking the correct implementation of");
  if (at == std::string::npos) return "";
  const size_t open = out.find('[', at), close = out.find(']', open);
  if (open == std::string::npos || close == std::string::npos) return "";
  return out.substr(open + 1, close - open - 1);
}

TEST(ZelkSatEngineFailure, FailedRefinementIsDecidedByTheBoundedSearch)
{
  struct Domain {
    const char* name;
    const char* setting;
  };
  // The engine's end: a failed refinement (-5), or undecided (-4) without
  // a bound of the caller's.
  for (void (*end)(bool) : {&Ic3_smt_fail_refinements, &Ic3_smt_force_undecided})
  for (const Domain& d : {Domain{"discrete", "set zelk_discrete_time"}, Domain{"hybrid", "echo hybrid time"}}) {
    SCOPED_TRACE(std::string(d.name) + (end == &Ic3_smt_force_undecided ? ", undecided" : ", failed refinement"));
    Tool tool;
    tool.run(d.setting);
    end(true);
    const int rc = tool.run("zelk_check_refinement -i " + kSpec + " -a ic3 -k 4");
    end(false);
    EXPECT_EQ(rc, 0);
    const std::string out = tool.take(tool.out);
    EXPECT_EQ(implementation_verdict(out).rfind("NOT OK", 0), 0u) << out;
    EXPECT_EQ(out.find("BOUND OK"), std::string::npos) << out;
    EXPECT_EQ(out.find("limited by the bound"), std::string::npos) << out;
  }
}

// The implementation check has no bounded search of its own beside the
// engine: the failed run is reported as the engine's failure.
TEST(ZelkSatEngineFailure, FailedRefinementFailsTheImplementationCheck)
{
  char tmpl[] = "/tmp/zelk_fail_refine_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string model = std::string(tmpl) + "/stage.smv";
  // o never rises: "always (i -> in the future o)" fails on the first i.
  std::ofstream(model) << "MODULE Stage(i)\nVAR o : boolean;\nASSIGN\n  init(o) := FALSE;\n  next(o) := FALSE;\n\n"
                       << "MODULE main\nVAR i : boolean;\nVAR Stage : Stage(i);\nDEFINE o := Stage.o;\n";
  const std::string check = "zelk_check_implementation -c Stage -a ic3 -I " + model;
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "failed refinement" : "plain run");
    Tool tool;
    tool.run("set zelk_discrete_time");
    ASSERT_EQ(tool.run("zelk_check_syntax -i " + kSpec), 0);
    Ic3_smt_fail_refinements(fail);
    const int rc = tool.run(check);
    Ic3_smt_fail_refinements(false);
    const std::string out = tool.take(tool.out), err = tool.take(tool.err);
    if (!fail) {
      EXPECT_EQ(rc, 0) << err;
      EXPECT_NE(out.find("[NOT OK]"), std::string::npos) << out << err;
    } else {
      EXPECT_NE(rc, 0) << out;
      EXPECT_NE(err.find("Error: something went wrong during the kliveness check"), std::string::npos) << err;
      EXPECT_EQ(out.find("BOUNDED OK"), std::string::npos) << out;
    }
  }
  std::remove(model.c_str());
  rmdir(tmpl);
}

// The k-zeno check's bounded search stops with a failed refinement of the
// engine beside it: the check fails, never "BOUNDED OK" by default; in
// discrete time (-a kzeno) and on a hybrid-language model in hybrid time.
TEST(ZelkSatEngineFailure, FailedRefinementFailsTheKZenoImplementationChecks)
{
  const std::string dir = std::string(ZELK_SOURCE_DIR) + "/tests/e2e/zelk/";
  const struct {
    const char* name;
    std::string setting, load, check;
  } rows[] = {
      {"discrete", "set zelk_discrete_time", "go_zelk -i " + dir + "specs/kzeno.jov",
       "zelk_check_implementation -I " + dir + "impl/kzeno_good.smv -c Sub -a kzeno -t t"},
      {"hybrid", "echo hybrid time", "zelk_check_syntax -i " + dir + "specs/lumo_tank.jov",
       "zelk_check_implementation -c LumoTank -C bounded -I " + dir + "impl/lumo_tank.lumo"},
  };
  for (const auto& row : rows) {
    for (bool fail : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (fail ? ", failed refinement" : ", plain run"));
      Tool tool;
      tool.run(row.setting);
      ASSERT_EQ(tool.run(row.load), 0) << tool.take(tool.err);
      Ic3_smt_fail_refinements(fail);
      const int rc = tool.run(row.check);
      Ic3_smt_fail_refinements(false);
      const std::string out = tool.take(tool.out), err = tool.take(tool.err);
      if (!fail) {
        EXPECT_EQ(rc, 0) << err;
        EXPECT_NE(out.find("[OK]"), std::string::npos) << out << err;
      } else {
        EXPECT_NE(rc, 0) << out;
        EXPECT_NE(err.find("Error: something went wrong during the kzeno check"), std::string::npos) << err;
        EXPECT_EQ(out.find("BOUNDED OK"), std::string::npos) << out;
      }
    }
  }
}

}  // namespace

// BDDs in hybrid time over a continuous variable: the analysis behind the
// proxy refuses the engine and the satisfiability check fails through the
// error manager, with no verdict.
TEST(ZelkSatEngineFailure, BddInHybridTimeOverContinuousVariablesFails)
{
  const std::string spec_file = std::string(ZELK_SOURCE_DIR) + "/tests/e2e/zelk/specs/decay.jov";
  Tool tool;
  ASSERT_EQ(tool.run("go_zelk -i " + spec_file), 0) << tool.take(tool.err);
  auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(tool.env, ZELK_ENV_CMD_STATE);
  ZelkSpec_ptr spec = ZelkCmdState_get_zelk(state);
  // The leaf Core: the component that is not the system.
  ZelkComponent_ptr core = nullptr;
  for (Oiter it = Olist_first(ZelkSpec_get_component_list(spec)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto c = (ZelkComponent_ptr)Oiter_element(it);
    if (!ZelkSpec_is_component_system(spec, c)) core = c;
  }
  ASSERT_NE(core, nullptr);
  auto contract = (ZelkContract_ptr)Oiter_element(Olist_first(ZelkComponent_get_contract_list(core)));
  node_ptr g = ZelkContract_get_norm_guarantee(contract);
  tool.take(tool.err);
  int verdict = -1;
  const bool ended = ErrorMgr_protect(ErrorMgr_of(tool.env), [&] {
    verdict = ZelkSat_check_satisfiability(spec, core, g, ZELK_ALG_BDD, ZELK_SAT_INTERFACE_PROBLEM);
  });
  EXPECT_FALSE(ended);
  EXPECT_EQ(verdict, -1);
  const std::string err = tool.take(tool.err);
  EXPECT_NE(err.find("BDD engines cannot check problems with continuous variables or event clocks in hybrid time"),
            std::string::npos)
      << err;
}
