// The region search on the first state of a trace: the first assignment
// (in set order) that agrees with the parameter values the trace fixes is
// taken, only that one, and the empty list (every assignment) when none
// agrees.
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tarvo/core/node/Set.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "zelk/core/ParamCheckRefinementResult.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkCompile.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/param/ZelkInstantiator.h"
#include "zelk/core/param/ZelkGetParamRegion.h"
#include "zelk/core/parser/zelkParser.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/shell/zelk_tool_fixture.h"

namespace {

TEST(ZelkGetParamRegion, FirstStateTakesTheFirstAgreeingAssignmentOrAll)
{
  const std::string path = ::testing::TempDir() + "param_region_" + std::to_string(getpid()) + ".jov";
  // Every configuration fails, each with a trace of its own.
  const std::string text = "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n"
                           "  INPUT PORT req : boolean;\n  OUTPUT PORT ack : boolean;\n"
                           "  CONTRACT resp assume : TRUE; guarantee : always (ack);\n"
                           " REFINEMENT\n  SUB s : Stage;\n  CONNECTION s.i := req;\n  CONNECTION ack := s.o;\n"
                           "  CONTRACT resp REFINEDBY s.pass;\n"
                           "COMPONENT Stage\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
                           "  CONTRACT pass assume : TRUE; guarantee : always (o <-> i);\n";
  std::ofstream(path) << text;
  Tool tool;
  ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
  ASSERT_EQ(tool.run("zelk_check_param_refinement -i " + path + " -a bdd"), 0) << tool.take(tool.err);
  TarvoEnv_ptr env = tool.env;
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE);
  ASSERT_NE(ZelkCmdState_get_param_refinement(state)->spec, nullptr);
  // The specification the checks ran on: the one of the file (the command
  // state keeps it with the largest sizes the preparation declared),
  // instantiated with no values and compiled, the parameter a frozen
  // variable.
  ZelkSpec_ptr spec = nullptr;
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(env), [&] {
    ASSERT_EQ(ZelkParser_ReadJOVFromString(env, text.c_str(), false), 0);
    ZelkSpec_ptr copy = ZelkCompile_compile_partial(ZelkSpec_create(env), zelk_parsed);
    ASSERT_NE(copy, nullptr);
    ZelkInstantiator_ptr inst = ZelkInstantiator_create(copy, nullptr);
    ZelkInstantiator_preprocess_arch_parameters(inst);
    ZelkInstantiator_instantiate(inst);
    ZelkInstantiator_set_zelk_spec(inst, nullptr);
    ZelkInstantiator_destroy(inst);
    spec = ZelkCompile_complete_compilation(copy);
    ASSERT_NE(spec, nullptr);
    ZelkSpec_normalize(spec);
  })) << tool.take(tool.err);
  TraceMgr_ptr traces = TraceMgr_of(env);
  ASSERT_GT(TraceMgr_get_size(traces), 0);
  Trace_ptr trace = TraceMgr_get_trace_at_index(traces, TraceMgr_get_size(traces) - 1);
  // A past-time condition: the first state decides.
  node_ptr f = NodeMgr_find_node(nodes, OP_ONCE, NodeMgr_find_node(nodes, TRUEEXP, nullptr, nullptr), nullptr);
  auto number = [&](int v) { return NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(v), nullptr); };
  // n = value, and with `deep` a parameter of a sub-component's
  // sub-component (s.t.p = deep), which is no variable of the problem.
  auto list = [&](int n, int deep = 0) {
    node_ptr rest = nullptr;
    if (deep != 0) {
      node_ptr stp = NodeMgr_find_node(
          nodes, DOT, NodeMgr_find_node(nodes, DOT, Zelk_atom(env, "s"), Zelk_atom(env, "t")), Zelk_atom(env, "p"));
      rest = NodeMgr_find_node(nodes, CONS, NodeMgr_find_node(nodes, EQDEF, stp, number(deep)), nullptr);
    }
    return NodeMgr_find_node(nodes, CONS, NodeMgr_find_node(nodes, EQDEF, Zelk_atom(env, "n"), number(n)), rest);
  };
  // Errors of the search leave through the error manager, as inside the
  // command's recovery point.
  auto find = [&](Set_t set, Set_t* found) {
    int r = -1;
    const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      r = ZelkGetParamRegion_find_region(spec, ZelkSpec_get_system(spec), set, trace, f, found);
    });
    EXPECT_TRUE(ok) << tool.take(tool.err);
    return r;
  };
  int shown = 0;
  for (int n = 1; n <= 3; ++n) {
    Set_t one = Set_MakeSingleton(list(n));
    Set_t found = Set_MakeEmpty();
    ASSERT_EQ(find(one, &found), 0);
    ASSERT_EQ(Set_GiveCardinality(found), 1);
    if ((node_ptr)Set_GetMember(found, Set_GetFirstIter(found)) != nullptr) shown = n;
    Set_ReleaseSet(found);
    Set_ReleaseSet(one);
  }
  ASSERT_NE(shown, 0) << "no value of n agrees with the trace";
  const int other = shown % 3 + 1;
  const int third = other % 3 + 1;
  struct Case {
    std::vector<node_ptr> lists;  // the assignment set, in order
    node_ptr taken;               // the list taken (none: the empty list)
  };
  const Case cases[] = {
      {{list(1), list(2), list(3)}, list(shown)},
      {{list(other), list(shown)}, list(shown)},
      // Both agree on the problem's parameters: only the first is taken.
      {{list(shown, 2), list(shown, 1)}, list(shown, 2)},
      {{list(other, 1), list(shown, 1), list(shown, 2)}, list(shown, 1)},
      {{list(other)}, nullptr},
      {{list(other), list(third, 1)}, nullptr},
  };
  for (const Case& c : cases) {
    Set_t all = Set_MakeEmpty();
    for (node_ptr l : c.lists) all = Set_AddMember(all, l);
    Set_t found = Set_MakeEmpty();
    ASSERT_EQ(find(all, &found), 0);
    ASSERT_EQ(Set_GiveCardinality(found), 1) << "at most one list is taken";
    EXPECT_EQ((node_ptr)Set_GetMember(found, Set_GetFirstIter(found)), c.taken);
    Set_ReleaseSet(found);
    Set_ReleaseSet(all);
  }
  ZelkSpec_destroy(spec);
  unlink(path.c_str());
}

}  // namespace
