// The region search of a counterexample: on the trace itself (every
// assignment the trace violates the condition for), or on its first state
// (the first assignment that agrees with the parameter values the trace
// fixes, only that one, and the empty list, every assignment, when none
// agrees).
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tarvo/core/node/Set.h"
#include "tarvo/core/trace/Trace.h"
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

// The refinement problem of a one-parameter system (n : 1..3) whose every
// configuration fails, with the last counterexample of its check.
class ZelkGetParamRegionTest : public ::testing::Test {
 protected:
  const std::string text = "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n"
                           "  INPUT PORT req : boolean;\n  OUTPUT PORT ack : boolean;\n"
                           "  CONTRACT resp assume : TRUE; guarantee : always (ack);\n"
                           " REFINEMENT\n  SUB s : Stage;\n  CONNECTION s.i := req;\n  CONNECTION ack := s.o;\n"
                           "  CONTRACT resp REFINEDBY s.pass;\n"
                           "COMPONENT Stage\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
                           "  CONTRACT pass assume : TRUE; guarantee : always (o <-> i);\n";
  void SetUp() override
  {
    // Every configuration fails, each with a trace of its own.
    std::ofstream(path) << text;
    ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
    ASSERT_EQ(tool.run("zelk_check_param_refinement -i " + path + " -a bdd"), 0) << tool.take(tool.err);
    env = tool.env;
    nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
    auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE);
    // The command state keeps the parametric specification, not built.
    ASSERT_NE(ZelkCmdState_get_zelk(state), nullptr);
    ASSERT_FALSE(ZelkCmdState_is_zelk_built(state));
    ASSERT_EQ(CheckRefinementResult_get_zelk(&ZelkCmdState_get_param_refinement(state)->base), ZelkCmdState_get_zelk(state));
    // The specification the checks ran on: the one of the file (the command
    // state keeps it with the largest sizes the preparation declared),
    // instantiated with no values and compiled, the parameter a frozen
    // variable.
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
    trace = TraceMgr_get_trace_at_index(traces, TraceMgr_get_size(traces) - 1);
  }
  void TearDown() override
  {
    if (spec != nullptr) ZelkSpec_destroy(spec);
    unlink(path.c_str());
  }
  node_ptr number(int v) { return NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(v), nullptr); }
  // Errors of the search leave through the error manager, as inside the
  // command's recovery point.
  int find(Set_t set, node_ptr f, Set_t* found)
  {
    int r = -1;
    const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      r = ZelkGetParamRegion_find_region(spec, ZelkSpec_get_system(spec), set, trace, f, found);
    });
    EXPECT_TRUE(ok) << tool.take(tool.err);
    return r;
  }

  const std::string path = ::testing::TempDir() + "param_region_" + std::to_string(getpid()) + ".jov";
  Tool tool;
  TarvoEnv_ptr env = nullptr;
  NodeMgr_ptr nodes = nullptr;
  ZelkSpec_ptr spec = nullptr;
  Trace_ptr trace = nullptr;
};

TEST_F(ZelkGetParamRegionTest, FirstStateTakesTheFirstAgreeingAssignmentOrAll)
{
  // A past-time condition: the first state decides.
  node_ptr f = NodeMgr_find_node(nodes, OP_ONCE, NodeMgr_find_node(nodes, TRUEEXP, nullptr, nullptr), nullptr);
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
  int shown = 0;
  for (int n = 1; n <= 3; ++n) {
    Set_t one = Set_MakeSingleton(list(n));
    Set_t found = Set_MakeEmpty();
    ASSERT_EQ(find(one, f, &found), 0);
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
    ASSERT_EQ(find(all, f, &found), 0);
    ASSERT_EQ(Set_GiveCardinality(found), 1) << "at most one list is taken";
    EXPECT_EQ((node_ptr)Set_GetMember(found, Set_GetFirstIter(found)), c.taken);
    Set_ReleaseSet(found);
    Set_ReleaseSet(all);
  }
}

// The trace check: each assignment's values put into the condition, every
// assignment the trace violates it for is taken in one call, none when it
// violates it for no assignment; a name with an empty context is the bare
// name of the condition. The environment keeps its own symbol table.
TEST_F(ZelkGetParamRegionTest, TraceCheckTakesEveryViolatedAssignment)
{
  ASSERT_TRUE(Trace_has_loopback(trace));
  node_ptr n = Zelk_atom(env, "n");
  node_ptr ack = Zelk_atom(env, "ack");
  // n >= 2 & F (ack | !ack)
  node_ptr f = NodeMgr_find_node(
      nodes, AND, NodeMgr_find_node(nodes, GE, n, number(2)),
      NodeMgr_find_node(nodes, OP_FUTURE,
                        NodeMgr_find_node(nodes, OR, ack, NodeMgr_find_node(nodes, NOT, ack, nullptr)), nullptr));
  auto list = [&](node_ptr name, int v) {
    return NodeMgr_find_node(nodes, CONS, NodeMgr_find_node(nodes, EQDEF, name, number(v)), nullptr);
  };
  node_ptr bare = NodeMgr_find_node(nodes, DOT, nullptr, n);
  struct Case {
    std::vector<node_ptr> lists;
    std::vector<node_ptr> taken;
  };
  const Case cases[] = {
      {{list(n, 1), list(n, 2), list(n, 3)}, {list(n, 2), list(n, 3)}},
      {{list(n, 1)}, {}},
      {{list(bare, 1), list(bare, 3)}, {list(bare, 3)}},
  };
  auto table = TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  for (const Case& c : cases) {
    Set_t all = Set_MakeEmpty();
    for (node_ptr l : c.lists) all = Set_AddMember(all, l);
    Set_t found = Set_MakeEmpty();
    ASSERT_EQ(find(all, f, &found), 0);
    std::vector<node_ptr> got;
    for (Set_Iterator_t it = Set_GetFirstIter(found); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      got.push_back((node_ptr)Set_GetMember(found, it));
    }
    EXPECT_EQ(got, c.taken);
    EXPECT_EQ(TarvoEnv_get_value(env, ENV_SYMB_TABLE), table);
    Set_ReleaseSet(found);
    Set_ReleaseSet(all);
  }
}

}  // namespace
