// The leaf checks over hybrid time on a hybrid-language model, driven
// through the leaf-check functions in the tool's environment: the model is
// read in an environment of its own, matched against the interface,
// translated, and each contract becomes an HRELTL property of the
// refinement problem in the property database, with the verdict the
// HRELTL wrapper gives.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "dravin/core/prop/DravinProp.h"
#include "dravin/core/reqan/ReqanEngine.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/node.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkImplementation.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/dumpers/CheckImplementationDumper.h"
#include "zelk/core/dumpers/ZelkOutputMgr.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk_tool_fixture.h"

namespace {

const char* const kSpec =
    "COMPONENT LumoTank system\n"
    " INTERFACE\n"
    "  OUTPUT PORT level : continuous;\n"
    "  CONTRACT bounded assume : TRUE; guarantee : always (level >= 0 and level <= 10);\n"
    "  CONTRACT low assume : TRUE; guarantee : always (level < 10);\n";

const char* const kModel =
    "MODULE main\n"
    "VAR t : LumoTank;\n"
    "DEFINE level := t.level;\n"
    "MODULE LumoTank\n"
    "EVENT drain;\n"
    "VAR level : continuous;\n"
    "INIT level = 0\n"
    "INVAR level <= 10\n"
    "FLOW der(level) >= 1 & der(level) <= 2\n"
    "TRANS next(level) = 0\n";

struct HybridLeafCheck : ::testing::Test {
  HybridLeafCheck()
  {
    dir = ::testing::TempDir();
    std::ofstream(dir + "/tank.jov") << kSpec;
    EXPECT_EQ(tool.run("zelk_check_syntax -i " + dir + "/tank.jov"), 0) << tool.take(tool.err);
    auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(tool.env, ZELK_ENV_CMD_STATE);
    spec = ZelkCmdState_get_zelk(state);
    component = ZelkSpec_get_system_component(spec);
    tool.take(tool.out);
  }
  std::string write_model(const std::string& text)
  {
    const std::string file = dir + "/tank.lumo";
    std::ofstream(file) << text;
    return file;
  }
  // Reads, builds and checks every contract on the model in `file`; false
  // when the check ended through the error manager.
  bool check(const std::string& file, int algorithm)
  {
    ZelkOutputMgr_ptr manager = ZelkOutputMgr_create(tool.env, ZELK_OUTPUT_TEXT);
    CheckImplementationDumper_ptr dumper = CheckImplementationDumper_create(tool.env, manager);
    const bool ok = ErrorMgr_protect(ErrorMgr_of(tool.env), [&] {
      if (ZelkImplementation_compile_flatten_input_model(tool.env, file.c_str()) != 0 ||
          ZelkImplementation_build_input_model(tool.env, file.c_str(), algorithm) != 0)
        ErrorMgr_tarvo_exit(ErrorMgr_of(tool.env), 1);
      ZelkImplementation_check(spec, component, dumper, algorithm, 10, 10);
    });
    CheckImplementationDumper_destroy(dumper);
    ZelkOutputMgr_destroy(manager);
    ZelkImplementation_release_model(tool.env);
    return ok;
  }
  // The properties of the tool's database, in index order (the slots of
  // other problems are skipped).
  std::vector<Prop_ptr> properties()
  {
    std::vector<Prop_ptr> r;
    PropDbAccessor_ptr db = PropDbAccessor_of(tool.env);
    for (int i = 0; i < 4096; ++i) {
      if (Prop_ptr p = PropDbAccessor_get_prop_at_index(db, i)) r.push_back(p);
    }
    return r;
  }
  std::string text(node_ptr n)
  {
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(tool.env, ENV_WFF_PRINTER), n);
    std::string r = s;
    free(s);
    return r;
  }
  Tool tool;
  std::string dir;
  ZelkSpec_ptr spec = nullptr;
  ZelkComponent_ptr component = nullptr;
};

TEST_F(HybridLeafCheck, ContractsBecomeHreltlPropertiesOfTheRefinementProblem)
{
  ASSERT_NE(component, nullptr);
  for (const int algorithm : {ZELK_ALG_AUTO, ZELK_ALG_BMC}) {
    const size_t before = properties().size();
    ASSERT_TRUE(check(write_model(kModel), algorithm)) << tool.take(tool.err);
    const std::string out = tool.take(tool.out);
    EXPECT_NE(out.find("Checking implementation of contract LumoTank.bounded ..."), std::string::npos) << out;
    EXPECT_NE(out.find("The implementation violates the contract"), std::string::npos) << out;
    // One property a contract, in their order, over the names of the
    // component's instance in its refinement problem.
    const std::vector<Prop_ptr> all = properties();
    ASSERT_EQ(all.size(), before + 2);
    Prop_ptr bounded = all[before], low = all[before + 1];
    EXPECT_EQ((int)Prop_get_type(bounded), (int)Prop_Hreltl);
    EXPECT_EQ((int)Prop_get_type(low), (int)Prop_Hreltl);
    EXPECT_NE(text(Prop_get_expr(low)).find("LumoTank.level"), std::string::npos) << text(Prop_get_expr(low));
    // k-zeno proves the bound; bounded model checking finds no violation
    // of it up to the bound.
    EXPECT_EQ(Prop_get_status(bounded), algorithm == ZELK_ALG_AUTO ? Prop_True : Prop_Unchecked) << algorithm;
    EXPECT_EQ(Prop_get_status(low), Prop_False) << algorithm;
    // The counterexample is a trace of the tool's environment, recorded
    // for the component.
    ASSERT_GT(Prop_get_trace(low), 0);
    EXPECT_EQ(ZelkSpec_get_comp_info_from_trace(spec, Prop_get_trace(low) - 1), component);
  }
}

TEST_F(HybridLeafCheck, SmtIc3HasNoMachineOfTheModelAndFailsTheCheck)
{
  ASSERT_NE(component, nullptr);
  EXPECT_FALSE(check(write_model(kModel), ZELK_ALG_IC3));
  EXPECT_NE(tool.take(tool.err).find("Error: something went wrong during the kliveness check"), std::string::npos);
}

TEST_F(HybridLeafCheck, ModelWithoutAPortFailsItsCompatibilityBeforeAnyContract)
{
  ASSERT_NE(component, nullptr);
  std::string model = kModel;
  // The component's instance has no level either.
  for (size_t at; (at = model.find("level")) != std::string::npos;) model.replace(at, 5, "height");
  EXPECT_FALSE(check(write_model(model), ZELK_ALG_AUTO));
  EXPECT_NE(tool.take(tool.err).find("the port level of component LumoTank is not declared"), std::string::npos);
  EXPECT_EQ(tool.take(tool.out).find("Checking implementation"), std::string::npos);
}

}  // namespace
