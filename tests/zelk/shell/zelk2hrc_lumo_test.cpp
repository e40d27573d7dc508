// The translation of an architecture in hybrid time with a hybrid-language
// leaf, in the tool's environment: the leaf is read through the hybrid
// front end and the architecture wrapped into the empty environment.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "dravin/core/hrc/DravinHrcNode.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ustring.h"
#include "zelk/core/Zelk2Hrc.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk_tool_fixture.h"

namespace {

const char* const kSpec = R"(
COMPONENT System system
 INTERFACE
  INPUT PORT req : boolean;
  OUTPUT PORT ack : boolean;
  CONTRACT resp assume : TRUE; guarantee : always (req -> in the future ack);
 REFINEMENT
  SUB a : Stage;
  CONNECTION a.i := req;
  CONNECTION ack := a.o;
  CONTRACT resp REFINEDBY a.pass;
COMPONENT Stage
 INTERFACE
  INPUT PORT i : boolean;
  OUTPUT PORT o : boolean;
  CONTRACT pass assume : TRUE; guarantee : always (i -> in the future o);
)";

struct Zelk2HrcLumo : ::testing::Test {
  Zelk2HrcLumo()
  {
    dir = ::testing::TempDir();
    std::ofstream(dir + "/stages.jov") << kSpec;
    EXPECT_EQ(tool.run("zelk_check_syntax -i " + dir + "/stages.jov"), 0) << tool.take(tool.err);
    auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(tool.env, ZELK_ENV_CMD_STATE);
    spec = ZelkCmdState_get_zelk(state);
    tool.take(tool.out);
  }
  ~Zelk2HrcLumo() override
  {
    if (tr != nullptr) Zelk2Hrc_destroy(tr);
  }
  node_ptr atom(const char* s) { return Zelk_atom(tool.env, s); }
  std::string text(node_ptr n)
  {
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(tool.env, ENV_WFF_PRINTER), n);
    std::string out = s != nullptr ? s : "";
    free(s);
    return out;
  }
  // A translator of the system with `model` as Stage's implementation.
  void translate_with(const std::string& model)
  {
    file = dir + "/stage.lumo";
    std::ofstream(file) << model;
    if (tr != nullptr) Zelk2Hrc_destroy(tr);
    tr = Zelk2Hrc_create(spec, ZELK2HRC_SYSTEM);
    hash_ptr map = new_assoc();
    auto strings = (UStringMgr_ptr)TarvoEnv_get_value(tool.env, ENV_STRING_MGR);
    insert_assoc(map, atom("Stage"), (node_ptr)UStringMgr_find_string(strings, file.c_str()));
    Zelk2Hrc_set_component2impl_file(tr, map);
  }
  Tool tool;
  std::string dir;
  std::string file;
  ZelkSpec_ptr spec = nullptr;
  Zelk2Hrc_ptr tr = nullptr;
};

TEST_F(Zelk2HrcLumo, LeafIsReadThroughTheHybridFrontEnd)
{
  // The input a formal parameter of the file's module (kept as it is: a
  // lookup among the variables would end with an internal error), then a
  // variable of it that becomes one.
  for (const char* model : {"MODULE Stage(i)\nVAR o : boolean;\nASSIGN next(o) := i;\n"
                            "MODULE main\nVAR i : boolean; Stage : Stage(i);\n",
                            "MODULE Stage\nVAR i : boolean; o : boolean;\nASSIGN next(o) := i;\n"
                            "MODULE main\nVAR Stage : Stage;\n"}) {
    SCOPED_TRACE(model);
    translate_with(model);
    HrcNode_ptr main = nullptr;
    const bool ok = ErrorMgr_protect(ErrorMgr_of(tool.env), [&] { main = Zelk2Hrc_get_hrc_node(tr, false); });
    unlink(file.c_str());
    ASSERT_TRUE(ok) << tool.take(tool.err);
    EXPECT_FALSE(TarvoEnv_has_value(tool.env, "DRAVIN_PARSE_TREE"));
    EXPECT_EQ(get_input_file(OptsHandler_of(tool.env)), nullptr);
    // The empty environment: the system's input declared inside its
    // module, no actual parameters.
    HrcNode_ptr system = HrcNode_find_hrc_node_by_instance_name(main, atom("System"));
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(HrcNode_get_formal_parameters_length(system), 0);
    EXPECT_EQ(HrcNode_get_actual_parameters_length(system), 0);
    EXPECT_NE(HrcNode_find_var_all(system, atom("req")), nullptr);
    // The leaf: the hybrid module of the file's instance, its input a
    // formal parameter, without an event variable.
    HrcNode_ptr a = HrcNode_find_hrc_node_by_instance_name(system, atom("a"));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(DravinHrcNode_is_hybrid(a));
    EXPECT_EQ(text(HrcNode_get_name(a)), "Stage");
    ASSERT_EQ(HrcNode_get_formal_parameters_length(a), 1);
    EXPECT_EQ(text(car((node_ptr)Oiter_element(HrcNode_get_formal_parameters_iter(a)))), "i");
    EXPECT_EQ(HrcNode_find_var_all(a, atom("i")), nullptr);
    EXPECT_EQ(DravinHrcNode_get_event_var(DRAVIN_HRC_NODE(a)), nullptr);
    HrcNode_destroy_recur(main);
  }
}

TEST_F(Zelk2HrcLumo, LeafWithoutAnInstanceOrWellTypedModelIsRefused)
{
  const struct {
    const char* model;
    const char* message;
  } cases[] = {
      {"MODULE main\nVAR i : boolean; o : boolean;\nASSIGN next(o) := i;\n",
       "main module must have exactly one module instance"},
      {"MODULE Stage(i)\nVAR o : boolean;\nASSIGN next(o) := 3;\nMODULE main\nVAR i : boolean; Stage : Stage(i);\n",
       "Type System Violation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    translate_with(c.model);
    const bool ok = ErrorMgr_protect(ErrorMgr_of(tool.env), [&] { HrcNode_destroy_recur(Zelk2Hrc_do(tr, false)); });
    unlink(file.c_str());
    EXPECT_FALSE(ok);
    EXPECT_NE(tool.take(tool.err).find(c.message), std::string::npos);
    EXPECT_FALSE(TarvoEnv_has_value(tool.env, "DRAVIN_PARSE_TREE"));
    EXPECT_EQ(get_input_file(OptsHandler_of(tool.env)), nullptr);
  }
}

}  // namespace
