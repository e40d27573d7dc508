// Fault trees built from failure states and from prime implicants over the
// history variables of the task file's faults, and the lists of failure
// variables.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rilm/core/rilm.h"
#include "rilm/core/sa/ft/FaultTree.h"
#include "rilm/core/sa/ft/ftBuild.h"
#include "rilm/core/sa/saOpt.h"
#include "rilm/core/sa/saUtils.h"
#include "rilm/core/sa/veltrum/Veltrum.h"
#include "rilm/rilm_test_util.h"
#include "tarvo/core/be/be.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/mc/model_env.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/sat/BeCnf.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/wff/operators.h"

namespace {

bool accepts_nothing(TarvoEnv_ptr, const char*) { return false; }

struct BuildTest : ::testing::Test {
  TempDir tmp;
  ModelEnv m{"MODULE main\nVAR f1 : boolean; f2 : boolean;\nASSIGN init(f1) := FALSE; init(f2) := FALSE;\n"};
  TarvoEnv_ptr env = m.env;
  BddEnc_ptr enc = nullptr;
  DDMgr_ptr dd = nullptr;
  ExprMgr_ptr exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  std::vector<node_ptr> hist;  // history variable of f1, f2
  std::vector<int> number;     // their fault numbers
  node_ptr tle = nullptr;

  void SetUp() override
  {
    Sa_Init(env);
    set_sa_veltrum_task_file(OptsHandler_of(env),
                             tmp.write("task.xml",
                                       "<veltrum><fmlist><fm name=\"f1\" nominal_value=\"FALSE\" probability=\"0.1\"/>"
                                       "<fm name=\"f2\" nominal_value=\"FALSE\" probability=\"0.2\"/></fmlist></veltrum>")
                                 .c_str());
    cmp_struct_set_build_flat_model(cmps);
    ASSERT_EQ(CheckModelBuilt(env, 0, false, true, false, false), 0) << m.take_err();
    enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
    dd = BddEnc_get_dd_manager(enc);
    for (VeltrumFmStruct* fm : Veltrum_task_info->fm_list) {
      string_ptr h = fm->history.front()->history;
      hist.push_back(string2node(enc, UStringMgr_get_string_text(h)));
      number.push_back(Veltrum_get_number_from_history(Veltrum_task_info, h));
    }
    ASSERT_EQ(2u, hist.size());
    tle = hist[0];
  }
  void TearDown() override { Sa_End(env); }

  node_ptr list(std::vector<node_ptr> vs)
  {
    node_ptr l = nullptr;
    for (auto it = vs.rbegin(); it != vs.rend(); ++it) l = NodeMgr_cons(nodes, *it, l);
    return l;
  }
  bdd_handle state(bool a, bool b)
  {
    node_ptr e = ExprMgr_and(exprs, a ? hist[0] : ExprMgr_not(exprs, hist[0]), b ? hist[1] : ExprMgr_not(exprs, hist[1]));
    return BddEnc_expr_to_bdd(enc, e, nullptr);
  }
  std::string printed(node_ptr n)
  {
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
    std::string r = s;
    free(s);
    return r;
  }
  static FaultTree_ptr child(FaultTree_ptr t, int i) { return ft_list_get(ft_get_children(t), i); }
  static int size(FaultTree_ptr t) { return ft_list_get_size(ft_get_children(t)); }
  std::string E(int i) { return "E" + std::to_string(number[(size_t)i]); }
};

TEST_F(BuildTest, TreesFromStates)
{
  // No state: the top over the false leaf, described by the event.
  FaultTree_ptr t = nullptr;
  ArrayOfStates2FaultTree(Veltrum_task_info, enc, nullptr, 0, list(hist), &t, tle);
  EXPECT_STREQ("Top_Level_Event", ft_get_name(t));
  EXPECT_EQ(printed(tle), ft_get_desc(t));
  EXPECT_EQ((unsigned)FT_TYPE_NULL, ft_get_type(t));
  ASSERT_EQ(1, size(t));
  EXPECT_TRUE(ft_is_false_leaf(child(t, 0)));
  ft_free(&t);

  // Both faults, then none: a NULL top over the AND configuration and the
  // true leaf; the inactive value (FALSE) gives no event.
  bdd_handle states[] = {state(true, true), state(false, false), state(true, false)};
  ArrayOfStates2FaultTree(Veltrum_task_info, enc, states, 2, list(hist), &t, tle);
  EXPECT_EQ((unsigned)FT_TYPE_NULL, ft_get_type(t));
  ASSERT_EQ(2, size(t));
  FaultTree_ptr cfg = child(t, 0);
  EXPECT_STREQ("fault_cfg_1", ft_get_name(cfg));
  EXPECT_STREQ("", ft_get_desc(cfg));
  EXPECT_EQ((unsigned)FT_TYPE_AND, ft_get_type(cfg));
  ASSERT_EQ(2, size(cfg));
  EXPECT_EQ(E(0), ft_get_name(child(cfg, 0)));
  EXPECT_STREQ("f1", ft_get_desc(child(cfg, 0)));
  EXPECT_EQ(printed(hist[0]), ft_get_tarvo_node(child(cfg, 0)));
  EXPECT_STREQ("TRUE", ft_get_tarvo_value(child(cfg, 0)));
  EXPECT_EQ(E(1), ft_get_name(child(cfg, 1)));
  EXPECT_TRUE(ft_is_true_leaf(child(t, 1)));
  ft_free(&t);

  // One fault alone: an OR top over a NULL configuration gate.
  ArrayOfStates2FaultTree(Veltrum_task_info, enc, states + 2, 1, list(hist), &t, tle);
  EXPECT_EQ((unsigned)FT_TYPE_OR, ft_get_type(t));
  ASSERT_EQ(1, size(t));
  EXPECT_EQ((unsigned)FT_TYPE_NULL, ft_get_type(child(t, 0)));
  EXPECT_STREQ("fault_cfg_1", ft_get_name(child(t, 0)));
  EXPECT_EQ(E(0), ft_get_name(child(child(t, 0), 0)));
  ft_free(&t);

  // An empty variable list: every state counts as one without faults.
  ArrayOfStates2FaultTree(Veltrum_task_info, enc, states, 1, nullptr, &t, tle);
  ASSERT_EQ(1, size(t));
  EXPECT_TRUE(ft_is_true_leaf(child(t, 0)));
  ft_free(&t);
  for (bdd_handle s : states) bdd_free(dd, s);
}

// A fault of a common cause: its event sits under a gate naming the cause,
// described by the members' names joined by ", "; a joined list of a
// node's text size or more ends the program with status 5.
TEST_F(BuildTest, CommonCauseEventFromStates)
{
  auto add_cc = [&](const std::vector<std::string>& members) {
    auto* cc = new VeltrumCcInfo{Veltrum_intern(Veltrum_task_info, "power"), Veltrum_intern(Veltrum_task_info, "f1"),
                                 0.0, {}};
    for (const std::string& name : members)
      cc->modes.push_back(new VeltrumCcMode{Veltrum_intern(Veltrum_task_info, name.c_str()), 0, 0});
    Veltrum_task_info->cc_by_fm[cc->fm] = cc;
    Veltrum_task_info->cc_list.push_back(cc);
  };
  add_cc({"pump_a", "pump_b"});
  bdd_handle s = state(true, false);
  FaultTree_ptr t = nullptr;
  ArrayOfStates2FaultTree(Veltrum_task_info, enc, &s, 1, list(hist), &t, tle);
  ASSERT_EQ(1, size(t));
  FaultTree_ptr gate = child(child(t, 0), 0);
  EXPECT_EQ((unsigned)FT_TYPE_NULL, ft_get_type(gate));
  EXPECT_EQ(0u, std::string(ft_get_name(gate)).rfind(E(0) + "_", 0)) << ft_get_name(gate);
  EXPECT_STREQ("Fail due to CC: power", ft_get_desc(gate));
  ASSERT_EQ(1, size(gate));
  EXPECT_STREQ("pump_a, pump_b", ft_get_desc(child(gate, 0)));
  EXPECT_EQ(E(0), ft_get_name(child(gate, 0)));
  ft_free(&t);
  // 60 entries of 28 characters: each fits, their joined list does not.
  std::vector<std::string> many;
  for (int i = 0; i < 60; ++i) many.push_back("a_rather_long_mode_name_" + std::to_string(1000 + i));
  add_cc(many);
  EXPECT_EXIT(ArrayOfStates2FaultTree(Veltrum_task_info, enc, &s, 1, list(hist), &t, tle),
              ::testing::ExitedWithCode(5), "String buffer overflow");
  bdd_free(dd, s);
}

TEST_F(BuildTest, TreesFromPrimeImplicants)
{
  auto eq = [&](node_ptr v, bool value) {
    return NodeMgr_find_node(nodes, EQUAL, v, value ? ExprMgr_true(exprs) : ExprMgr_false(exprs));
  };
  node_ptr both = NodeMgr_find_node(nodes, AND, NodeMgr_find_node(nodes, AND, eq(hist[0], true), eq(hist[1], false)),
                                    ExprMgr_true(exprs));
  Set_t set = Set_MakeSingleton(both);
  set = Set_AddMember(set, ExprMgr_true(exprs));
  FaultTree_ptr t = nullptr;
  PrimesSet2FaultTree(Veltrum_task_info, enc, set, list(hist), &t, tle);
  EXPECT_EQ((unsigned)FT_TYPE_NULL, ft_get_type(t));
  ASSERT_EQ(2, size(t));
  FaultTree_ptr cfg = child(t, 0);
  EXPECT_EQ((unsigned)FT_TYPE_AND, ft_get_type(cfg));
  EXPECT_EQ(E(0), ft_get_name(child(cfg, 0)));
  EXPECT_STREQ("f1", ft_get_desc(child(cfg, 0)));
  // A literal with the value FALSE is a negated event.
  EXPECT_EQ("NOT " + E(1), ft_get_name(child(cfg, 1)));
  EXPECT_STREQ("NOT f2", ft_get_desc(child(cfg, 1)));
  EXPECT_STREQ("FALSE", ft_get_tarvo_value(child(cfg, 1)));
  EXPECT_TRUE(ft_is_true_leaf(child(t, 1)));
  ft_free(&t);
  Set_ReleaseSet(set);
}

TEST_F(BuildTest, VariableListsAndCubes)
{
  node_ptr l = nullptr;
  bdd_handle selected = nullptr, rest = nullptr;
  EXPECT_EQ(0, ComputeVariableListBdd(enc, accepts_nothing, &l, &selected, &rest, true));
  EXPECT_EQ(nullptr, l);
  EXPECT_TRUE(bdd_is_true(dd, selected));
  bdd_handle sf = BddEnc_get_state_frozen_vars_cube(enc), in = BddEnc_get_input_vars_cube(enc);
  bdd_handle all = bdd_and(dd, sf, in);
  EXPECT_EQ(all, rest);
  for (bdd_handle h : {selected, rest, sf, in, all}) bdd_free(dd, h);
  // The failure variables: the two history variables, each put in front.
  EXPECT_EQ(2, ComputeVariableListBdd(enc, is_failure_var, &l, &selected, &rest, false));
  EXPECT_EQ(nullptr, selected);
  EXPECT_EQ(nullptr, rest);
  std::vector<node_ptr> found;
  for (node_ptr c = l; c != nullptr; c = cdr(c)) found.push_back(car(c));
  EXPECT_EQ(2u, found.size());
  EXPECT_NE(found.end(), std::find(found.begin(), found.end(), hist[0]));
  EXPECT_NE(found.end(), std::find(found.begin(), found.end(), hist[1]));
  // From an expression: the accepted identifiers left to right.
  node_ptr e = ExprMgr_or(exprs, hist[1], ExprMgr_and(exprs, hist[0], ExprMgr_true(exprs)));
  node_ptr from_expr = ComputeVariableListExpr(env, e, is_failure_var, nullptr);
  ASSERT_NE(nullptr, from_expr);
  EXPECT_EQ(hist[1], car(from_expr));
  EXPECT_EQ(hist[0], car(cdr(from_expr)));
  EXPECT_EQ(nullptr, ComputeVariableListExpr(env, e, accepts_nothing, nullptr));
}

// The preferred literals of a time step: the CNF literals of the failure
// variables, each pushed in front of the list, so in the reverse of the
// order the variables are listed in; a variable whose timed copy has no
// CNF literal yet is skipped (with a note at verbose level above 1).
TEST_F(BuildTest, PreferredLiteralsAtATimeStep)
{
  Be_Init();
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  BeEnc_ptr be = BeEnc_create(st, (BoolEnc_ptr)TarvoEnv_get_value(env, ENV_BOOL_ENCODER));
  array_t* layers = SymbTable_get_class_layer_names(st, nullptr);
  for (int i = 0; layers != nullptr && i < array_count(layers); ++i) {
    BaseEnc_commit_layer(BASE_ENC(be), array_fetch(const char*, layers, i));
  }
  Be_Manager_ptr mgr = BeEnc_get_be_manager(be);
  node_ptr vars = nullptr;
  ASSERT_EQ(2, ComputeVariableListBdd(enc, is_failure_var, &vars, nullptr, nullptr, false));
  std::vector<node_ptr> listed;
  for (node_ptr c = vars; c != nullptr; c = cdr(c)) listed.push_back(car(c));
  auto lit = [&](node_ptr v, int k) {
    return Be_BeIndex2CnfLiteral(mgr, BeEnc_var_to_index(be, BeEnc_name_to_timed(be, v, k)));
  };
  // Both variables at step 1 get literals; at step 2 only the first listed.
  Be_Cnf_ptr cnf1 = Be_ConvertToCnf(mgr, Be_And(mgr, BeEnc_name_to_timed(be, listed[0], 1),
                                                BeEnc_name_to_timed(be, listed[1], 1)), 1, 1);
  Be_Cnf_ptr cnf2 = Be_ConvertToCnf(mgr, BeEnc_name_to_timed(be, listed[0], 2), 1, 1);
  ASSERT_GT(lit(listed[0], 1), 0);
  ASSERT_GT(lit(listed[1], 1), 0);
  ASSERT_EQ(lit(listed[1], 2), 0);
  auto values = [](Olist_ptr l) {
    std::vector<int> r;
    OLIST_FOREACH(l, it) r.push_back((int)(intptr_t)Oiter_element(it));
    Olist_destroy(l);
    return r;
  };
  EXPECT_EQ(values(get_preferred_variables_at_time(be, enc, nullptr, 1, false)),
            (std::vector<int>{lit(listed[1], 1), lit(listed[0], 1)}));
  m.take_err();
  std::vector<int> at2;
  const std::string log =
      logged_during(env, 2, [&] { at2 = values(get_preferred_variables_at_time(be, enc, nullptr, 2, false)); });
  EXPECT_EQ(at2, std::vector<int>{lit(listed[0], 2)});
  const std::string name1 = printed(listed[1]);
  EXPECT_NE(log.find("Adding preferred variable " + printed(listed[0]) + " at k=2\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Adding preferred variable " + name1 + " at k=2\n"), std::string::npos) << log;
  EXPECT_EQ(m.take_err(), "  Variable " + name1 + " not present at k=2: skipped\n");
  Be_Cnf_Delete(cnf2);
  Be_Cnf_Delete(cnf1);
  free_list(nodes, vars);
  BeEnc_destroy(be);
  Be_Quit();
}

}  // namespace
