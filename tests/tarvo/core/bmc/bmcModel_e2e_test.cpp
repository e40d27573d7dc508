// BMC on a model read from text: the package set-up builds the encoding and
// the master machine from the boolean machine, and the engines find the
// counterexamples a hand analysis predicts, with scalar values in the trace.
#include <gtest/gtest.h>

#include "../mc/model_env.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/bmc/bmcCheck.h"
#include "tarvo/core/bmc/sbmc/sbmcIncr.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/enc/bool/compileBEval.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/wff/wffFormulas.h"

namespace {

// With step true, x climbs by one up to 5 and then wraps to 0 through the second case branch; with
// step false it keeps its value. go is a latch set one transition after x = 3, so a run that
// always steps has x = 3 at time 3, go true from time 4 and x = 5 at time 5.
const char* kCounter =
    "MODULE main\n"
    "VAR x : 0..5; go : boolean;\n"
    "IVAR step : boolean;\n"
    "ASSIGN\n"
    "  init(x) := 0;\n"
    "  next(x) := case step & x < 5 : x + 1; step : 0; TRUE : x; esac;\n"
    "  init(go) := FALSE;\n"
    "  next(go) := x = 3 | go;\n";

TEST(BmcModelFile, SetUpAndCheckACounter) {
  ModelEnv m(kCounter);
  ASSERT_TRUE(m.ok) << m.take_err();
  TarvoEnv_ptr env = m.env;
  auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
  BoolSexpFsm_ptr bfsm =
      FsmBuilder_create_boolean_sexp_fsm(m.builder, fh, FlatHierarchy_get_vars(fh), m.enc(), nullptr);
  // The machine has to be in the environment before the set-up call, which takes only the
  // environment and builds its encoding from what is registered there.
  TarvoEnv_set_value(env, ENV_BOOL_FSM, bfsm);
  ASSERT_EQ(Bmc_Pkg_bmc_setup(env, false), 0);
  EXPECT_TRUE(Bmc_IsSetUp(env));
  EXPECT_EQ(Bmc_check_if_model_was_built(env, nullptr, false), 0);
  auto fsm = (BeFsm_ptr)TarvoEnv_get_value(env, ENV_BE_FSM);
  ASSERT_NE(fsm, nullptr);

  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  node_ptr x = NodeMgr_find_node(nodes, DOT, nullptr, sym_intern(env, "x"));
  node_ptr go = NodeMgr_find_node(nodes, DOT, nullptr, sym_intern(env, "go"));
  auto num = [&](int v) { return NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(v), nullptr); };
  // The engines run on the boolean machine, so comparisons over the scalar x are turned into
  // boolean expressions first; go is already boolean and can be used directly.
  auto bexpr = [&](node_ptr e) { return Compile_detexpr2bexpr(m.enc(), e); };
  NodeList_ptr symbols = SexpFsm_get_symbols_list(SEXP_FSM(bfsm));

  // x != 4 fails after four increments; x != 6 holds (no value 6).
  BmcCheckResult r;
  r.trace_symbols = symbols;
  node_ptr not4 = bexpr(NodeMgr_find_node(nodes, NOTEQUAL, x, num(4)));
  ASSERT_EQ(Bmc_Check_InvarZigzag(fsm, not4, 10, "Zsat", &r), 0);
  EXPECT_EQ(r.verdict, BMC_VERDICT_FALSE);
  // x starts at 0 and gains at most one per transition, so time 4 is the earliest violation.
  EXPECT_EQ(r.bound, 4);
  ASSERT_NE(r.trace, nullptr);
  for (int t = 0; t <= 4; ++t) {
    // Trace steps count from 1, so time t is read at step t + 1. Comparing pointers works because
    // find_node returns the same node for equal contents.
    EXPECT_EQ(Trace_step_get_value(r.trace, Trace_ith_iter(r.trace, (unsigned)t + 1), x), num(t));
  }
  Trace_destroy(r.trace);
  Bmc_CheckResult_clear(&r);
  BmcCheckResult r2;
  ASSERT_EQ(Bmc_Check_InvarZigzag(fsm, bexpr(NodeMgr_find_node(nodes, NOTEQUAL, x, num(6))), 10, "Zsat", &r2), 0);
  EXPECT_EQ(r2.verdict, BMC_VERDICT_TRUE);

  // F x = 5 fails on the lasso that never steps; G (x = 5 -> go) holds, and
  // the incremental SBMC proves it by its completeness check.
  BmcCheckResult r3;
  // The LTL engines take the negated property in negation normal form, here G x != 5, and search
  // for a path satisfying it; the invariant check above takes its property unnegated.
  node_ptr never5 = Wff2Nnf(env, Wff_make_not(nodes, Wff_make_eventually(nodes, bexpr(NodeMgr_find_node(nodes, EQUAL, x, num(5))))));
  ASSERT_EQ(Bmc_Check_Ltl(fsm, never5, 5, BMC_ALL_LOOPBACKS, true, true, "Zsat", &r3), 0);
  EXPECT_EQ(r3.verdict, BMC_VERDICT_FALSE);
  // G needs an infinite path, hence a loop with at least one transition: x stays 0 from time 0 to
  // time 1, which loops back to 0.
  EXPECT_EQ(r3.bound, 1);
  EXPECT_EQ(r3.loop, 0);
  Bmc_CheckResult_clear(&r3);
  node_ptr prop = Wff_make_globally(
      nodes, Wff_make_implies(nodes, bexpr(NodeMgr_find_node(nodes, EQUAL, x, num(5))), go));
  node_ptr neg = Wff2Nnf(env, Wff_make_not(nodes, prop));
  BmcCheckResult r4;
  ASSERT_EQ(Bmc_Check_Ltl(fsm, neg, 8, BMC_ALL_LOOPBACKS, true, false, "Zsat", &r4), 0);
  // Finding no counterexample up to bound 8 proves nothing about longer paths, so the verdict
  // stays open although the property holds.
  EXPECT_EQ(r4.verdict, BMC_VERDICT_UNKNOWN);
  BmcCheckResult r5;
  ASSERT_EQ(Bmc_Check_SbmcInc(fsm, m.enc(), neg, nullptr, 30, false, true, "Zsat", &r5), 0);
  EXPECT_EQ(r5.verdict, BMC_VERDICT_TRUE);
  Bmc_CheckResult_clear(&r5);
  // Unregister the machine before destroying it, so the environment never holds a dangling
  // pointer.
  TarvoEnv_remove_value(env, ENV_BOOL_FSM);
  BoolSexpFsm_destroy(bfsm);
}

}  // namespace
