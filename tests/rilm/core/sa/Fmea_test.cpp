// FMEA tables of a small model whose minimal fault configurations are
// known: the task file names the fault modes, the monitors add one history
// variable per mode, the failure states of the top event are reduced to
// their minimal elements and printed as a numbered table with an example
// trace per row; the event-ordering analysis finds that one fault must
// precede the other and builds the PAND gate. Also the check formulas and
// the report formats.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tarvo/core/node/Set.h"
#include "tarvo/core/trace/TraceMgr.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "rilm/core/rilm.h"
#include "rilm/core/sa/fmea/saFmea.h"
#include "rilm/core/sa/ft/FaultTree.h"
#include "rilm/core/sa/ft/ftBuild.h"
#include "rilm/core/sa/saFailureStates.h"
#include "rilm/core/sa/saFtParam.h"
#include "rilm/core/sa/saOpt.h"
#include "rilm/core/sa/saReports.h"
#include "rilm/core/sa/saUtils.h"
#include "rilm/core/sa/veltrum/Veltrum.h"
#include "rilm/core/sa/veltrum/VeltrumMonitors.h"
#include "rilm/core/synth/automata/SynthAutomaton.h"
#include "tarvo/core/automata/labels/AutomataLabel.h"
#include "rilm/rilm_test_util.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/mc/model_env.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"
#include "rilm/core/sa/saCutsets.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

std::string printed(TarvoEnv_ptr env, node_ptr n)
{
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
  std::string r = s;
  free(s);
  return r;
}

node_ptr parse(TarvoEnv_ptr env, const char* text)
{
  node_ptr tree = nullptr;
  EXPECT_EQ(Parser_ReadSimpExprFromString(env, text, &tree), 0) << text;
  node_ptr e = car(tree);
  if (node_get_type(e) == CONTEXT) e = cdr(e);
  return e;
}

const char* kTask = R"(<?xml version="1.0"?>
<veltrum>
 <fmlist>
  <fm name="f1" nominal_value="FALSE" probability="0.1"/>
  <fm name="f2" nominal_value="FALSE" probability="0.2"/>
  <fm name="f3" nominal_value="FALSE" probability="0.05"/>
 </fmlist>
</veltrum>
)";

// Three faults that may occur at any step; the hazard needs f3, or f1 and
// f2 together (at the same step).
const char* kModel = R"(MODULE main
VAR f1 : boolean; f2 : boolean; f3 : boolean;
ASSIGN
  init(f1) := FALSE; init(f2) := FALSE; init(f3) := FALSE;
DEFINE hazard := f3 | (f1 & f2);
)";

// A model environment with the safety layer's options, a task file and
// the history monitors merged into the BDD machine.
struct TaskEnv {
  TempDir tmp;
  ModelEnv m;
  TaskEnv(const char* model, const char* task) : m(model)
  {
    Sa_Init(m.env);
    set_sa_veltrum_task_file(OptsHandler_of(m.env), tmp.write("task.xml", task).c_str());
    cmp_struct_set_build_flat_model(cmps);
  }
  ~TaskEnv() { Sa_End(m.env); }
};

// The failure states of `event`, reduced to their minimal elements over the
// history variables.
bdd_handle minimal_failure_states(TarvoEnv_ptr env, node_ptr event, node_ptr* vars)
{
  auto enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  bdd_handle states = nullptr;
  EvaluateSpecFsm((BddFsm_ptr)TarvoEnv_get_value(env, ENV_BDD_FSM), event, &states);
  bdd_handle cube = nullptr, rest = nullptr;
  ComputeVariableListBdd(enc, is_failure_var, vars, &cube, &rest, true);
  bdd_handle projected = bdd_forsome(dd, states, rest);
  bdd_handle minimal = nullptr;
  ComputeMinimalCutSets(enc, projected, *vars, cube, &minimal);
  for (bdd_handle b : {states, cube, rest, projected}) bdd_free(dd, b);
  return minimal;
}

std::set<std::set<std::string>> rows(const std::string& text) { return report_rows(text); }

TEST(Fmea, TableOfMinimalFaultConfigurationsWithExampleTraces)
{
  TaskEnv t(kModel, kTask);
  TarvoEnv_ptr env = t.m.env;
  ASSERT_TRUE(t.m.ok);
  ASSERT_EQ(CheckModelBuilt(env, 0, false, true, false, false), 0) << t.m.take_err();
  ASSERT_NE(Veltrum_task_info, nullptr);
  // One history variable per fault mode, in task order.
  std::vector<std::string> hist;
  for (VeltrumFmStruct* fm : Veltrum_task_info->fm_list) {
    ASSERT_EQ(fm->history.size(), 1u);
    hist.push_back(UStringMgr_get_string_text(fm->history.front()->history));
  }
  EXPECT_EQ(hist, (std::vector<std::string>{"_hist_var_1_f1_TRUE", "_hist_var_2_f2_TRUE", "_hist_var_3_f3_TRUE"}));
  // A second call adds nothing.
  ASSERT_EQ(CheckModelBuilt(env, 0, false, true, false, false), 0);
  EXPECT_TRUE(Veltrum_history_vars_added(0));

  node_ptr event = parse(env, "hazard");
  node_ptr vars = nullptr;
  bdd_handle mcs = minimal_failure_states(env, event, &vars);
  auto enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  std::vector<bdd_handle> bdd_vars;
  for (node_ptr l = vars; l != nullptr; l = cdr(l)) bdd_vars.push_back(BddEnc_expr_to_bdd(enc, car(l), nullptr));
  // The minterms of the failure states are over the history variables'
  // encoding bits: one per variable here.
  SaOrderStats stats;
  void* ordering[8] = {};
  t.m.take_out();
  const std::string prefix = t.tmp.path("fmea_");
  const int r = show_failure_states(env, nullptr, event, mcs, bdd_vars.data(), (int)bdd_vars.size(), vars,
                                    "\n***************  MINIMAL CUT SETS  *************\n", nullptr, SA_TRACE_BDD_CTL,
                                    10, 0, 0, true, ordering, prefix.c_str(), stats);
  const std::string out = t.m.take_out();
  EXPECT_EQ(r, 0) << out << t.m.take_err();
  EXPECT_NE(out.find("-- minimal cut sets for specification hazard"), std::string::npos) << out;
  EXPECT_EQ(rows(out), (std::set<std::set<std::string>>{{"_hist_var_3_f3_TRUE"},
                                                          {"_hist_var_1_f1_TRUE", "_hist_var_2_f2_TRUE"}}))
      << out;
  EXPECT_EQ(stats[1], 1);
  EXPECT_EQ(stats[2], 1);
  // One example trace per row, each reaching the hazard.
  for (int row = 1; row <= 2; ++row) {
    const std::string trace = read_file(t.tmp.path("fmea_fault_cfg_" + std::to_string(row) + ".trc"));
    EXPECT_NE(trace.find("hazard = TRUE"), std::string::npos) << row << trace;
  }
  // The row of order 2 keeps its assignments for the ordering analysis.
  int kept = 0;
  for (void* l : ordering) {
    if (l == nullptr) continue;
    EXPECT_EQ(fmea_lsLength(l), 2);
    fmea_lsDestroy(l);
    ++kept;
  }
  EXPECT_EQ(kept, 1);
  print_pi_order(env, nullptr, stats);
  EXPECT_NE(t.m.take_out().find("        2               1               2\n"), std::string::npos);
  for (bdd_handle b : bdd_vars) bdd_free(dd, b);
  bdd_free(dd, mcs);
}

// The failure-state report's edges: a false BDD lists nothing, a state with
// every listed variable false is a cut set with no variables (order 0),
// and in mode 4 a stored trace through the state is reused with no new
// check.
TEST(FmeaMonitors, FailureStateReportEdges)
{
  TaskEnv t(kModel, kTask);
  ASSERT_TRUE(t.m.ok);
  TarvoEnv_ptr env = t.m.env;
  ASSERT_EQ(CheckModelBuilt(env, 0, false, true, false, false), 0) << t.m.take_err();
  node_ptr event = parse(env, "hazard");
  node_ptr vars = nullptr;
  bdd_handle mcs = minimal_failure_states(env, event, &vars);
  auto enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  std::vector<bdd_handle> bits;
  bdd_handle none = bdd_true(dd);
  for (node_ptr l = vars; l != nullptr; l = cdr(l)) {
    bits.push_back(BddEnc_expr_to_bdd(enc, car(l), nullptr));
    bdd_handle n = bdd_not(dd, bits.back());
    bdd_and_accumulate(dd, &none, n);
    bdd_free(dd, n);
  }
  SaOrderStats stats;
  const char* title = "\n***************  MINIMAL CUT SETS  *************\n";
  bdd_handle nothing = bdd_false(dd);
  t.m.take_out();
  EXPECT_EQ(show_failure_states(env, nullptr, event, nothing, bits.data(), (int)bits.size(), vars, title, nullptr,
                                SA_TRACE_NONE, 10, 0, 0, false, nullptr, "", stats),
            0);
  std::string out = t.m.take_out();
  EXPECT_NE(out.find(std::string(title) + "\n    [no cut set found]\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("1) ---"), std::string::npos) << out;
  EXPECT_EQ(show_failure_states(env, nullptr, event, none, bits.data(), (int)bits.size(), vars, title, nullptr,
                                SA_TRACE_NONE, 10, 0, 0, false, nullptr, "", stats),
            0);
  out = t.m.take_out();
  EXPECT_NE(out.find("\n1) -------------------------\n    [cut set with no variables]\n"), std::string::npos) << out;
  EXPECT_EQ(stats[0], 1);
  // Mode 1 stores one counterexample per cut set; mode 4 then finds them.
  TraceMgr_ptr traces = TraceMgr_of(env);
  const int first = TraceMgr_get_size(traces);
  EXPECT_EQ(show_failure_states(env, nullptr, event, mcs, bits.data(), (int)bits.size(), vars, title, nullptr,
                                SA_TRACE_BDD_CTL, 10, 0, 0, false, nullptr, t.tmp.path("ctl_").c_str(), stats),
            0)
      << t.m.take_err();
  const int stored = TraceMgr_get_size(traces);
  EXPECT_EQ(stored - first, 2);
  t.m.take_out();
  EXPECT_EQ(show_failure_states(env, nullptr, event, mcs, bits.data(), (int)bits.size(), vars, title, nullptr,
                                SA_TRACE_STORED_OR_CTL, 10, 0, first, false, nullptr, t.tmp.path("inv_").c_str(),
                                stats),
            0)
      << t.m.take_err();
  EXPECT_EQ(TraceMgr_get_size(traces), stored);
  EXPECT_TRUE(file_exists(t.tmp.path("inv_fault_cfg_1.trc")));
  EXPECT_TRUE(file_exists(t.tmp.path("inv_fault_cfg_2.trc")));
  t.m.take_out();
  for (bdd_handle b : bits) bdd_free(dd, b);
  for (bdd_handle b : {none, nothing, mcs}) bdd_free(dd, b);
}

// The hazard needs f1 strictly before f2: f1 arms a latch that f2 then
// fires. The ordering analysis finds "before" and builds one PAND gate.
TEST(Fmea, OrderingAnalysisFindsTheRequiredOrder)
{
  const char* model = R"(MODULE main
VAR f1 : boolean; f2 : boolean; armed : boolean;
ASSIGN
  init(f1) := FALSE; next(f1) := case f1 : TRUE; TRUE : {TRUE, FALSE}; esac;
  init(f2) := FALSE; next(f2) := case f2 : TRUE; TRUE : {TRUE, FALSE}; esac;
  init(armed) := FALSE; next(armed) := case armed : TRUE; f1 & !f2 : TRUE; TRUE : FALSE; esac;
DEFINE hazard := armed & f2;
)";
  const char* task = R"(<?xml version="1.0"?>
<veltrum><fmlist>
  <fm name="f1" nominal_value="FALSE" probability="0.1"/>
  <fm name="f2" nominal_value="FALSE" probability="0.2"/>
</fmlist></veltrum>
)";
  TaskEnv t(model, task);
  TarvoEnv_ptr env = t.m.env;
  ASSERT_TRUE(t.m.ok);
  ASSERT_EQ(CheckModelBuilt(env, 0, false, true, false, false), 0) << t.m.take_err();
  void* faults = fmea_lsCreate();
  for (VeltrumFmStruct* fm : Veltrum_task_info->fm_list) {
    SaAssignment a;
    memset(&a, 0, sizeof a);
    snprintf(a.name, sizeof a.name, "%s", UStringMgr_get_string_text(fm->history.front()->history));
    snprintf(a.value, sizeof a.value, "TRUE");
    fmea_lsNewEnd(faults, &a, sizeof a, nullptr);
  }
  FaultTree_ptr tree = ft_make_or(env, "Top_Level_Event", "hazard", ft_list_init());
  ft_add_child(tree, ft_make_and(env, "cfg", "", ft_list_init()));
  FaultTree_ptr results[1] = {nullptr};
  int configurations = 0, pands = 0;
  void* lists[1] = {faults};
  t.m.take_out();
  const int r = compute_orderings(env, (BddFsm_ptr)TarvoEnv_get_value(env, ENV_BDD_FSM), parse(env, "hazard"), lists, 1,
                                  tree, results, &configurations, &pands);
  const std::string out = t.m.take_out();
  ASSERT_EQ(r, 0) << out << t.m.take_err();
  EXPECT_NE(out.find("************  ORDERING ANALYSIS OUTPUT  **********"), std::string::npos) << out;
  EXPECT_NE(out.find("_hist_var_1_f1_TRUE = TRUE  **before**  _hist_var_2_f2_TRUE = TRUE"), std::string::npos) << out;
  ASSERT_NE(results[0], nullptr);
  FaultTree_ptr pand = ft_make_pand(env, "x", "", ft_list_init());
  EXPECT_EQ(ft_get_type(results[0]), ft_get_type(pand));
  ft_free(&pand);
  EXPECT_STREQ(ft_get_name(results[0]), "fault_cfg_1");
  EXPECT_EQ(pands, 0);  // a configuration of one PAND gate gives its number back
  FaultTreeList_ptr children = ft_get_children(results[0]);
  ASSERT_EQ(ft_list_get_size(children), 2);
  EXPECT_STREQ(ft_get_desc(ft_list_get(children, 0)), "f1");
  EXPECT_STREQ(ft_get_desc(ft_list_get(children, 1)), "f2");
  // The configurations are new trees of the caller's; the input tree stays the caller's too.
  ft_free(&results[0]);
  ft_free(&tree);
  fmea_lsDestroy(faults);
}

// Faults of a sub-module have dotted names; the order monitors built over
// them are flat identifiers with the dots turned into underscores.
TEST(Fmea, OrderingMonitorsOfDottedFaultsHaveFlatNames)
{
  const char* model = R"(MODULE main
VAR m : M;
DEFINE hazard := m.armed & m.f2;
MODULE M
VAR f1 : boolean; f2 : boolean; armed : boolean;
ASSIGN
  init(f1) := FALSE; next(f1) := case f1 : TRUE; TRUE : {TRUE, FALSE}; esac;
  init(f2) := FALSE; next(f2) := case f2 : TRUE; TRUE : {TRUE, FALSE}; esac;
  init(armed) := FALSE; next(armed) := case armed : TRUE; f1 & !f2 : TRUE; TRUE : FALSE; esac;
)";
  const char* task = R"(<?xml version="1.0"?>
<veltrum><fmlist>
  <fm name="m.f1" nominal_value="FALSE" probability="0.1" history="m.f1"/>
  <fm name="m.f2" nominal_value="FALSE" probability="0.2" history="m.f2"/>
</fmlist></veltrum>
)";
  TaskEnv t(model, task);
  TarvoEnv_ptr env = t.m.env;
  ASSERT_TRUE(t.m.ok);
  ASSERT_EQ(CheckModelBuilt(env, 0, false, true, false, false), 0) << t.m.take_err();
  void* faults = fmea_lsCreate();
  for (const char* name : {"m.f1", "m.f2"}) {
    SaAssignment a;
    memset(&a, 0, sizeof a);
    snprintf(a.name, sizeof a.name, "%s", name);
    snprintf(a.value, sizeof a.value, "TRUE");
    fmea_lsNewEnd(faults, &a, sizeof a, nullptr);
  }
  FaultTree_ptr tree = ft_make_or(env, "Top_Level_Event", "hazard", ft_list_init());
  ft_add_child(tree, ft_make_and(env, "cfg", "", ft_list_init()));
  FaultTree_ptr results[1] = {nullptr};
  int configurations = 0, pands = 0;
  void* lists[1] = {faults};
  t.m.take_out();
  const int r = compute_orderings(env, (BddFsm_ptr)TarvoEnv_get_value(env, ENV_BDD_FSM), parse(env, "hazard"), lists, 1,
                                  tree, results, &configurations, &pands);
  const std::string out = t.m.take_out();
  ASSERT_EQ(r, 0) << out << t.m.take_err();
  EXPECT_NE(out.find("m_f1_#_TRUE_#_m_f2_#_TRUE_#_"), std::string::npos) << out;
  EXPECT_EQ(out.find("m.f1_#_"), std::string::npos) << out;
  EXPECT_NE(out.find("m.f1 = TRUE  **before**  m.f2 = TRUE"), std::string::npos) << out;
  ASSERT_NE(results[0], nullptr);
  EXPECT_STREQ(ft_get_name(results[0]), "fault_cfg_1");
  ft_free(&results[0]);
  ft_free(&tree);
  fmea_lsDestroy(faults);
}

TEST(Fmea, CheckFormulasAndReportFormats)
{
  ModelEnv m("MODULE main\nVAR a : boolean; b : boolean;\n");
  ASSERT_TRUE(m.ok);
  TarvoEnv_ptr env = m.env;
  auto enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  node_ptr a = parse(env, "a"), b = parse(env, "b");
  node_ptr vars = NodeMgr_cons(nodes, a, NodeMgr_cons(nodes, b, nullptr));
  bdd_handle state = BddEnc_expr_to_bdd(enc, parse(env, "a & !b"), nullptr);
  std::vector<char> text(SA_FMEA_TEXT_SIZE, '\0');
  GenerateFmeaString(enc, parse(env, "a | b"), state, nullptr, text.data());
  EXPECT_STREQ(text.data(), "AG ! (((a | b)))");
  GenerateFmeaStringBmc(enc, parse(env, "a | b"), state, vars, text.data());
  EXPECT_STREQ(text.data(), "G ! (((a | b)) & a = TRUE & b = FALSE)");
  GenerateFmeaStringProp(enc, parse(env, "a"), state, vars, text.data());
  EXPECT_STREQ(text.data(), "((a) & a = TRUE & b = FALSE)");
  bdd2string(enc, state, vars, text.data(), false);
  EXPECT_STREQ(text.data(), "a = TRUE");
  bdd_handle none = BddEnc_expr_to_bdd(enc, parse(env, "!a & !b"), nullptr);
  bdd2string(enc, none, vars, text.data(), false);
  EXPECT_STREQ(text.data(), "");
  ExprMgr_ptr x = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  node_ptr implicant = NodeMgr_find_node(nodes, EQUAL, a, ExprMgr_true(x));
  GenerateNmFmeaString(enc, parse(env, "a"), implicant, vars, text.data(), true);
  EXPECT_STREQ(text.data(), "G ! ((a) & a = TRUE & b = FALSE)");
  bdd_free(dd, state);
  bdd_free(dd, none);

  char name[1024];
  generate_file_name("out_", 0, 3, name);
  EXPECT_STREQ(name, "out_fault_cfg_3.trc");
  generate_file_name("out_", 0, -1, name);
  EXPECT_STREQ(name, "out_fault_cfg.trc");
  generate_file_name("out_", 1, 2, name);
  EXPECT_STREQ(name, "out_fmea_trace_2.trc");

  SaOrderStats stats = {};
  stats[2] = 1;
  m.take_out();
  print_pi_order(env, nullptr, stats);
  EXPECT_EQ(m.take_out(),
            "***************  STATISTICS  *************\n\n"
            "    Order          Number           Cumul\n"
            "        0               0               0\n"
            "        1               0               0\n"
            "        2               1               1\n\n");
  OStream_ptr out = StreamMgr_get_output_ostream(StreamMgr_of(env));
  print_cutset(env, out, {NodeMgr_find_node(nodes, NOT, NodeMgr_find_node(nodes, NOT, a, nullptr), nullptr),
                          NodeMgr_find_node(nodes, NOT, b, nullptr)},
               4, nullptr, nullptr, nullptr, false, false, "", stats);
  print_cutset(env, out, {}, 5, nullptr, nullptr, nullptr, false, false, "", stats);
  EXPECT_EQ(m.take_out(),
            "4) -------------------------\n    a = TRUE\n    b = FALSE\n"
            "5) -------------------------\n    [cut set with no variables]\n");
  EXPECT_EQ(stats[0], 1);
  EXPECT_EQ(stats[2], 2);

  // A set above the largest order is not counted; its warning goes with
  // the listing (here a file), not to the standard output.
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  OStream_ptr to_file = OStream_create(file);
  print_cutset(env, to_file, std::vector<node_ptr>(SA_MAX_ORDER + 1, a), 6, nullptr, nullptr, nullptr, false, false,
               "", stats);
  OStream_flush(to_file);
  EXPECT_EQ(m.take_out(), "");
  std::string listed(1 << 16, '\0');
  std::rewind(file);
  listed.resize(std::fread(listed.data(), 1, listed.size(), file));
  EXPECT_NE(listed.find("\nWarning: prime implicants with order > 1000\n\n"), std::string::npos);
  EXPECT_EQ(stats[0] + stats[1] + stats[2], 3);
  OStream_destroy_safe(to_file);  // the file stays ours
  std::fclose(file);

  // Prime implicants: one with no variables (order 0), one tree whose
  // false assignments are printed but not collected.
  Set_t implicants = Set_MakeSingleton(ExprMgr_true(x));
  node_ptr tree = NodeMgr_find_node(
      nodes, AND, NodeMgr_find_node(nodes, EQUAL, a, ExprMgr_true(x)),
      NodeMgr_find_node(nodes, AND, NodeMgr_find_node(nodes, EQUAL, b, ExprMgr_false(x)), ExprMgr_true(x)));
  implicants = Set_AddMember(implicants, tree);
  std::vector<void*> lists;
  EXPECT_EQ(print_prime_implicants(env, parse(env, "a"), implicants, vars, nullptr, 0, "", &lists, stats), 0);
  EXPECT_EQ(m.take_out(),
            "\n-- prime implicants for specification a\n\n***************  PRIME IMPLICANTS  *************\n"
            "\n1) -------------------------\n    [implicant with no variables]\n"
            "\n2) -------------------------\n    a = TRUE\n    b = FALSE\n\n");
  EXPECT_EQ(stats[0], 1);
  EXPECT_EQ(stats[1], 1);
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(fmea_lsLength(lists[0]), 0);
  EXPECT_EQ(fmea_lsLength(lists[1]), 1);
  for (void* l : lists) fmea_lsDestroy(l);
  Set_ReleaseSet(implicants);
  EXPECT_EQ(print_prime_implicants(env, parse(env, "a"), nullptr, vars, nullptr, 0, "", nullptr, stats), 0);
  EXPECT_NE(m.take_out().find("*************\n\n    [no implicant found]\n\n"), std::string::npos);
}

// An unknown trace mode stops the report once the example property is
// added, naming the report in the invalid-code message. A trace file that
// cannot be created (a prefix in a directory that does not exist) is
// reported and fails the command, and the shell goes on.
TEST(Fmea, UnknownTraceModeAndUnwritableTraceFile)
{
  ModelEnv m("MODULE main\nVAR a : boolean; b : boolean;\n");
  ASSERT_TRUE(m.ok);
  TarvoEnv_ptr env = m.env;
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  ExprMgr_ptr x = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  node_ptr a = parse(env, "a"), b = parse(env, "b");
  node_ptr vars = NodeMgr_cons(nodes, a, NodeMgr_cons(nodes, b, nullptr));
  node_ptr tree = NodeMgr_find_node(nodes, AND, NodeMgr_find_node(nodes, EQUAL, a, ExprMgr_true(x)), ExprMgr_true(x));
  Set_t implicants = Set_MakeSingleton(tree);
  SaOrderStats stats = {};
  EXPECT_EXIT(print_prime_implicants(env, a, implicants, vars, nullptr, 9, "", nullptr, stats),
              ::testing::ExitedWithCode(4), "print_prime_implicants: reached invalid code");
  Set_ReleaseSet(implicants);

  m.take_err();
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(env), [&] { sa_write_trace_file(env, "/no_such_dir/x_", 1, 0, -1); }));
  EXPECT_NE(m.take_err().find("Unable to create file /no_such_dir/x_fault_cfg_1.trc"), std::string::npos);
}

// Probability bounds of the layered enumeration: cut sets of sizes 1 and 2
// reported through the callbacks; the bounds close on the exact probability
// of the top event once every layer is done.
TEST(Fmea, LayeredEnumerationCallbacksAndBounds)
{
  ModelEnv m("MODULE main\nFROZENVAR p1 : boolean; p2 : boolean; p3 : boolean;\nVAR f1 : boolean; f2 : boolean; f3 : boolean;\n");
  ASSERT_TRUE(m.ok);
  TarvoEnv_ptr env = m.env;
  Sa_Init(env);
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  std::vector<node_ptr> f = {parse(env, "f1"), parse(env, "f2"), parse(env, "f3")};
  std::vector<node_ptr> p = {parse(env, "p1"), parse(env, "p2"), parse(env, "p3")};
  hash_ptr map = new_assoc();
  for (int i = 0; i < 3; ++i) insert_assoc(map, p[(size_t)i], NodeMgr_find_node(nodes, NOT, f[(size_t)i], nullptr));
  SaParamProbMgr_ptr mgr = prob_mgr_create(env, f, {0.1, 0.2, 0.05});
  SaOrderStats stats = {};
  std::vector<std::vector<node_ptr>> cut_sets;
  std::vector<unsigned> counts;
  SaParamCallbackData data{};
  data.env = env;
  data.param_map = map;
  data.prefix = "";
  data.stream = StreamMgr_get_output_ostream(StreamMgr_of(env));
  data.stats = stats;
  data.cut_sets = &cut_sets;
  data.per_cardinality = &counts;
  data.depth = -1;
  data.bounds = mgr;
  m.take_out();
  // Layer 1: f3 (a negated disable parameter gives the fault).
  param_region_callback({NodeMgr_find_node(nodes, NOT, p[2], nullptr)}, &data);
  param_layer_callback(1, &data);
  EXPECT_DOUBLE_EQ(sa_param_prob_mgr_lower_bound(mgr), 0.05);
  // Upper bound: plus every configuration of two or more faults not yet
  // covered, that is f1 & f2 & !f3.
  EXPECT_DOUBLE_EQ(sa_param_prob_mgr_upper_bound(mgr), 0.05 + 0.1 * 0.2 * 0.95);
  // Layer 2: f1 & f2.
  param_region_callback({NodeMgr_find_node(nodes, NOT, p[0], nullptr), NodeMgr_find_node(nodes, NOT, p[1], nullptr)},
                        &data);
  param_layer_callback(2, &data);
  const std::string out = m.take_out();
  EXPECT_NE(out.find("1) -------------------------\n    f3 = TRUE\n"), std::string::npos) << out;
  EXPECT_NE(out.find("2) -------------------------\n    f1 = TRUE\n    f2 = TRUE\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Found 1 minimal cut sets of cardinality 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Found 1 minimal cut sets of cardinality 2\n"), std::string::npos) << out;
  // P(f3 | f1 & f2) = 0.05 + 0.95 * 0.02 = 0.069, exactly.
  EXPECT_DOUBLE_EQ(sa_param_prob_mgr_lower_bound(mgr), 0.05 + 0.95 * 0.1 * 0.2);
  // After layer 2 every configuration of three faults contains f3: the
  // bounds meet.
  EXPECT_DOUBLE_EQ(sa_param_prob_mgr_upper_bound(mgr), sa_param_prob_mgr_lower_bound(mgr));
  prob_mgr_destroy(mgr);
  // f3 may also be latent (parameter p1 stands for it here, probability
  // 0.5): the configurations in which only its latent variant is present
  // are covered by the cut set too, and leave the upper bound.
  mgr = prob_mgr_create(env, {f[0], f[1], f[2], p[0]}, {0.1, 0.2, 0.05, 0.5});
  prob_mgr_set_latent(mgr, f[2], p[0]);
  data.bounds = mgr;
  cut_sets.clear();
  counts.clear();
  param_region_callback({NodeMgr_find_node(nodes, NOT, p[2], nullptr)}, &data);
  param_layer_callback(1, &data);
  EXPECT_DOUBLE_EQ(sa_param_prob_mgr_lower_bound(mgr), 0.05);
  // At least two of the four variables, neither f3 nor its latent variant:
  // f1 & f2 & !f3 & !p1.
  EXPECT_DOUBLE_EQ(sa_param_prob_mgr_upper_bound(mgr), 0.05 + 0.1 * 0.2 * 0.95 * 0.5);
  // A cut set of two latent-capable faults: the mixed variants count as
  // found, the all-latent one does not.
  prob_mgr_destroy(mgr);
  mgr = prob_mgr_create(env, {f[0], f[2], p[0], p[1]}, {0.1, 0.05, 0.5, 0.4});
  prob_mgr_set_latent(mgr, f[2], p[0]);
  prob_mgr_set_latent(mgr, f[0], p[1]);
  prob_mgr_add_cut_set(mgr, {f[0], f[2]});
  prob_mgr_update_lower_bound(mgr);
  // (f1 & f3) | (p2 & f3) | (f1 & p1), without p2 & p1.
  EXPECT_DOUBLE_EQ(sa_param_prob_mgr_lower_bound(mgr), 0.05 * (1 - 0.9 * 0.6) + 0.95 * 0.1 * 0.5);
  prob_mgr_destroy(mgr);
  free_assoc(map);
  Sa_End(env);
}

TEST(Fmea, SynthesisAutomataMoveNextObservationsIntoInvariants)
{
  ModelEnv m("MODULE main\nVAR a : boolean; b : boolean;\n");
  ASSERT_TRUE(m.ok);
  TarvoEnv_ptr env = m.env;
  SynthAutomaton_ptr aut = SynthAutomaton_create();
  SynthAutomatonLoc_ptr from = SynthAutomatonLoc_create();
  SynthAutomatonLoc_ptr to = SynthAutomatonLoc_create();
  AbstractAutomaton_add_location(aut, from);
  AbstractAutomaton_add_location(aut, to);
  node_ptr a = parse(env, "a"), b = parse(env, "b");
  for (node_ptr o : {a, b}) {
    SynthAutomatonLabel_ptr l = SynthAutomatonLabel_create();
    SynthAutomatonLabel_set_next_obs(l, o);
    AutomataLoc_create_transition(from, to, l, ErrorMgr_of(env));
  }
  EXPECT_TRUE(SynthAutomaton_convert_next_obs_to_invariant(env, aut));
  // Transitions are met newest first: b, then a.
  EXPECT_EQ(printed(env, SynthAutomatonLoc_get_invar(to)), "(b & a)");
  EXPECT_EQ(SynthAutomatonLoc_get_invar(from), nullptr);
  for (Siter i = Slist_first(from->transitions); !Siter_is_end(i); i = Siter_next(i)) {
    auto t = (AutomataTransition_ptr)Siter_element(i);
    EXPECT_EQ(SynthAutomatonLabel_get_next_obs((SynthAutomatonLabel_ptr)t->label), nullptr);
  }
  SynthAutomaton_destroy(aut);
}

// A synthesis label's expression is never set directly: the virtual
// set_expr stops the program.
TEST(Fmea, SynthesisLabelRefusesItsExpression)
{
  SynthAutomatonLabel_ptr l = SynthAutomatonLabel_create();
  EXPECT_EXIT(
      {
        dup2(2, 1);
        AutomataLabel_set_expr(l, nullptr);
      },
      testing::ExitedWithCode(4), "Expression member of a Synth Label must not be set directly\\.");
  SynthAutomatonLabel_destroy(l);
}

}  // namespace

namespace {

TEST(FmeaMonitors, FutureAndGuessVariablesAndRefusals)
{
  const char* task = R"(<?xml version="1.0"?>
<veltrum><fmlist>
  <fm name="f1" nominal_value="FALSE" probability="0.1"/>
</fmlist><obslist><obs name="o.x"/></obslist></veltrum>
)";
  {
    TaskEnv t("MODULE main\nVAR f1 : boolean; o : boolean;\n", task);
    ASSERT_TRUE(t.m.ok);
    TarvoEnv_ptr env = t.m.env;
    ASSERT_EQ(CheckModelBuilt(env, 0, false, false, true, true), 0) << t.m.take_err();
    EXPECT_TRUE(Veltrum_future_vars_added(0));
    EXPECT_TRUE(Veltrum_guess_vars_added(0));
    EXPECT_FALSE(Veltrum_history_vars_added(0));
    VeltrumFmStruct* fm = Veltrum_task_info->fm_list.front();
    ASSERT_EQ(fm->history.size(), 1u);
    EXPECT_STREQ(UStringMgr_get_string_text(fm->history.front()->history), "_hist_var_1_f1_TRUE_Future_FM");
    EXPECT_STREQ(Veltrum_task_info->obs_list.front()->guess_var, "_guess_var_1_o_x");
    auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
    auto top = [&](const char* text) {
      return NodeMgr_find_node((NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), DOT, nullptr, sym_intern(env, text));
    };
    EXPECT_TRUE(SymbTable_is_symbol_frozen_var(st, top("_guess_var_1_o_x")));
    EXPECT_TRUE(SymbTable_is_symbol_define(st, top("_def_failure_f1")));
    // Kind 3 runs no model check and only merges the expression-level
    // machine; asking again adds nothing.
    EXPECT_EQ(CheckModelBuilt(env, 3, false, true, false, false), 0) << t.m.take_err();
    EXPECT_TRUE(Veltrum_history_vars_added(3));
    EXPECT_EQ(CheckModelBuilt(env, 3, false, true, false, false), 0);
    EXPECT_EQ(fm->history.size(), 1u);
    // The SMT engine needs its model built first.
    EXPECT_EQ(CheckModelBuilt(env, 2, false, true, false, false), 1);
    EXPECT_NE(t.m.take_err().find("SMT model not built. Use the 'go_trux' command."), std::string::npos);
    EXPECT_FALSE(Veltrum_history_vars_added(2));
  }
  {
    // A kind without an engine of its own still gets the wanted monitors,
    // and asking again adds nothing.
    TaskEnv t("MODULE main\nVAR f1 : boolean; o : boolean;\n", task);
    ASSERT_TRUE(t.m.ok);
    auto st = (SymbTable_ptr)TarvoEnv_get_value(t.m.env, ENV_SYMB_TABLE);
    EXPECT_EQ(CheckModelBuilt(t.m.env, 5, false, true, false, false), 0) << t.m.take_err();
    EXPECT_NE(SymbTable_get_layer(st, "_HISTORY_LAYER_"), nullptr);
    EXPECT_EQ(CheckModelBuilt(t.m.env, 5, false, true, false, false), 0);
    EXPECT_EQ(Veltrum_task_info->fm_list.front()->history.size(), 1u);
  }
  {
    const char* bad = R"(<veltrum><fmlist><fm name="f1" nominal_value="TRUE"/></fmlist></veltrum>)";
    TaskEnv t("MODULE main\nVAR f1 : boolean;\n", bad);
    ASSERT_TRUE(t.m.ok);
    // The error leaves the check through the error manager.
    EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(t.m.env), [&] { CheckModelBuilt(t.m.env, 0, false, true, false, false); }));
    const std::string err = t.m.take_err();
    EXPECT_NE(err.find("Error: fault variable \"f1\" must have a FALSE default value"), std::string::npos) << err;
    EXPECT_NE(err.find("Veltrum_add_history_vars: an error occured, aborting the processing"), std::string::npos);
  }
  {
    const char* missing = R"(<veltrum><fmlist><fm name="nowhere" nominal_value="FALSE"/></fmlist></veltrum>)";
    TaskEnv t("MODULE main\nVAR f1 : boolean;\n", missing);
    ASSERT_TRUE(t.m.ok);
    EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(t.m.env), [&] { CheckModelBuilt(t.m.env, 0, false, true, false, false); }));
    EXPECT_NE(t.m.take_err().find("Error: Fault variable not found: \"nowhere\""), std::string::npos);
  }
  // A fault variable must be boolean, a define by the type of its body.
  const char* fault_d = R"(<veltrum><fmlist><fm name="d" nominal_value="FALSE"/></fmlist></veltrum>)";
  for (const char* model : {"MODULE main\nVAR x : 0..3;\nDEFINE d := x + 1;\n", "MODULE main\nVAR d : 0..3;\n",
                            "MODULE main\nVAR x : 0..3;\nDEFINE d := x = 1;\n"}) {
    TaskEnv t(model, fault_d);
    ASSERT_TRUE(t.m.ok) << model;
    const bool boolean = strstr(model, "x = 1") != nullptr;
    EXPECT_EQ(ErrorMgr_protect(ErrorMgr_of(t.m.env), [&] { CheckModelBuilt(t.m.env, 0, false, true, false, false); }),
              boolean)
        << model;
    const std::string err = t.m.take_err();
    EXPECT_EQ(err.find("Error: Fault variable is not boolean: d") != std::string::npos, !boolean) << model << err;
  }
}

// The shutdown of the safety layer starts the history and guess names
// again at 1; the future names go on counting from one run to the next.
TEST(FmeaMonitors, NamesAfterShutdown)
{
  const char* task = R"(<?xml version="1.0"?>
<veltrum><fmlist>
  <fm name="a.b" nominal_value="FALSE" probability="0.1"/>
  <fm name="c" nominal_value="FALSE" probability="0.1"/>
</fmlist><obslist><obs name="o"/></obslist></veltrum>
)";
  const char* model = "MODULE sub\nVAR b : boolean;\nMODULE main\nVAR a : sub; c : boolean; o : boolean;\n";
  auto history_names = [&] {
    TaskEnv t(model, task);
    EXPECT_TRUE(t.m.ok);
    EXPECT_EQ(CheckModelBuilt(t.m.env, 0, false, true, false, true), 0) << t.m.take_err();
    std::vector<std::string> names;
    for (VeltrumFmStruct* fm : Veltrum_task_info->fm_list) {
      names.push_back(UStringMgr_get_string_text(fm->history.front()->history));
    }
    names.push_back(Veltrum_task_info->obs_list.front()->guess_var);
    return names;
  };
  auto future_name = [&] {
    TaskEnv t(model, task);
    EXPECT_TRUE(t.m.ok);
    EXPECT_EQ(CheckModelBuilt(t.m.env, 0, false, false, true, false), 0) << t.m.take_err();
    return std::string(UStringMgr_get_string_text(Veltrum_task_info->fm_list.front()->history.front()->history));
  };
  const std::vector<std::string> first{"_hist_var_1_a_b_TRUE", "_hist_var_2_c_TRUE", "_guess_var_1_o"};
  EXPECT_EQ(history_names(), first);
  const std::string f1 = future_name();
  EXPECT_EQ(history_names(), first);
  const std::string f2 = future_name();
  // "_hist_var_<k>_a_b_TRUE_Future_FM"
  auto index = [](const std::string& n) { return std::stoi(n.substr(strlen("_hist_var_"))); };
  ASSERT_EQ(f1.substr(f1.find("_a_b")), "_a_b_TRUE_Future_FM");
  EXPECT_GT(index(f2), index(f1));
}

// The generated monitor module goes once it is flattened: the cells of its
// MODULE and MODTYPE nodes are reused by later allocations, while the module
// table's entry (parameters and its own copy of the section list) and the
// machine built from it serve a second engine in the same session.
TEST(FmeaMonitors, GeneratedModuleReleasedAfterFlattening)
{
  TaskEnv t(kModel, kTask);
  ASSERT_TRUE(t.m.ok);
  TarvoEnv_ptr env = t.m.env;
  ASSERT_EQ(CheckModelBuilt(env, 0, false, false, false, false), 0) << t.m.take_err();
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(env), [&] { Veltrum_add_history_vars(env, 0); })) << t.m.take_err();
  // Overwrite whatever cells were given back.
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  for (int i = 0; i < 64; ++i) NodeMgr_new_node(nodes, FAILURE, nullptr, nullptr);
  node_ptr entry = lookup_module_hash(env, sym_intern(env, " HISTORY MODULE "));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(node_get_type(entry), LAMBDA);
  EXPECT_EQ(car(entry), nullptr);
  std::vector<int> kinds;
  for (node_ptr l = cdr(entry); l != nullptr; l = cdr(l)) kinds.push_back(node_get_type(car(l)));
  EXPECT_EQ(kinds, (std::vector<int>{VAR, ASSIGN}));
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(env), [&] { Veltrum_add_history_vars(env, 1); })) << t.m.take_err();
  EXPECT_TRUE(Veltrum_history_vars_added(1));
  std::vector<std::string> names;
  for (VeltrumFmStruct* fm : Veltrum_task_info->fm_list) {
    ASSERT_EQ(fm->history.size(), 1u);
    names.push_back(UStringMgr_get_string_text(fm->history.front()->history));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"_hist_var_1_f1_TRUE", "_hist_var_2_f2_TRUE", "_hist_var_3_f3_TRUE"}));
}

// The fault-tree analysis by parameter synthesis over the history
// variables: plain and layered forms list the same minimal cut sets,
// smallest first; the layered form prints the counts per cardinality and
// the exact probability of the top event; an impossible event has no cut
// set and an unavoidable one the empty cut set.
// A latent fault adds its latent parameter to the probability bounds of the
// layered enumeration only: the cut sets stay those of the faults, and the
// parameters are gone afterwards.
TEST(FmeaMonitors, LayeredBoundsWithLatentFault)
{
  const char* task = R"(<?xml version="1.0"?>
<veltrum><fmlist>
  <fm name="f1" nominal_value="FALSE" probability="0.1"/>
  <fm name="f2" nominal_value="FALSE" probability="0.2"/>
  <fm name="f3" nominal_value="FALSE" probability="0.05"><latent probability="0.5"/></fm>
</fmlist></veltrum>
)";
  TaskEnv t(kModel, task);
  ASSERT_TRUE(t.m.ok);
  TarvoEnv_ptr env = t.m.env;
  ASSERT_EQ(CheckModelBuilt(env, 0, false, true, false, false), 0) << t.m.take_err();
  // The SAT route of an invariant is IC3 on AIGs, made from the boolean
  // machine.
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(env), [&] { Compile_create_boolean_model(env); }));
  for (const bool smt : {false, true}) {
    SCOPED_TRACE(smt ? "smt" : "bdd");
    Prop_ptr prop = Prop_create_partial(env, parse(env, "hazard"), Prop_Invar);
    FaultTree_ptr tree = nullptr;
    t.m.take_out();
    EXPECT_FALSE(ComputeFaultTreeParam(env, prop, nullptr, true, false, false, true, false, false, -1, nullptr, "",
                                       smt, true, false, false, false, &tree))
        << t.m.take_err();
    const std::string out = t.m.take_out();
    EXPECT_EQ(rows(out).size(), 2u) << out;
    EXPECT_EQ(out.find("sa_param_latent"), std::string::npos) << out;
    EXPECT_NE(out.find("6.90e-02"), std::string::npos) << out;
    auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
    EXPECT_EQ(SymbTable_get_layer(st, "_sa_param_latent_layer_"), nullptr);
    ASSERT_NE(tree, nullptr);
    ft_free(&tree);
    Prop_destroy(prop);
  }
}

TEST(FmeaMonitors, ParameterSynthesisCutSetsPlainAndLayered)
{
  TaskEnv t(kModel, kTask);
  ASSERT_TRUE(t.m.ok);
  TarvoEnv_ptr env = t.m.env;
  ASSERT_EQ(CheckModelBuilt(env, 0, false, true, false, false), 0);
  // The SAT route of an invariant is IC3 on AIGs, made from the boolean
  // machine.
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(env), [&] { Compile_create_boolean_model(env); }));
  node_ptr vars = nullptr;
  bdd_handle minimal = minimal_failure_states(env, parse(env, "hazard"), &vars);
  auto enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  bdd_free(BddEnc_get_dd_manager(enc), minimal);
  struct Case {
    const char* event;
    bool layered;
    bool smt;
  };
  std::string plain_out;
  for (const Case& c : {Case{"hazard", false, true}, Case{"hazard", true, true}, Case{"hazard", false, false},
                        Case{"hazard", true, false}}) {
    SCOPED_TRACE(std::string(c.layered ? "layered" : "plain") + (c.smt ? " smt" : ""));
    Prop_ptr prop = Prop_create_partial(env, parse(env, c.event), Prop_Invar);
    FaultTree_ptr tree = nullptr;
    t.m.take_out();
    EXPECT_FALSE(ComputeFaultTreeParam(env, prop, nullptr, true, false, false, c.layered, false, false, -1, nullptr, "",
                                       c.smt, c.layered, false, false, false, &tree))
        << t.m.take_err();
    const std::string out = t.m.take_out();
    EXPECT_NE(out.find("\n-- minimal cut sets for specification hazard\n\n***************  MINIMAL CUT SETS  "
                       "*************\n\n"),
              std::string::npos)
        << out;
    const auto sets = rows(out);
    ASSERT_EQ(sets.size(), 2u) << out;
    // One history variable alone (f3's), two together (f1's and f2's).
    const size_t one = out.find("1) -------------------------\n"), two = out.find("2) -------------------------\n");
    ASSERT_LT(one, two) << out;
    EXPECT_NE(out.find("f3", one), std::string::npos);
    EXPECT_LT(out.find("f3", one), two) << out;
    EXPECT_NE(out.find("f1", two), std::string::npos) << out;
    EXPECT_NE(out.find("f2", two), std::string::npos) << out;
    if (c.layered) {
      EXPECT_NE(out.find("Found 1 minimal cut sets of cardinality 1\n"), std::string::npos) << out;
      EXPECT_NE(out.find("Found 1 minimal cut sets of cardinality 2\n"), std::string::npos) << out;
      // P(f3 | f1 & f2) = 0.05 + 0.95 * 0.1 * 0.2 = 0.069.
      EXPECT_NE(out.find("6.90e-02"), std::string::npos) << out;
    } else {
      plain_out = out;
    }
    ASSERT_NE(tree, nullptr);
    ft_free(&tree);
    Prop_destroy(prop);
  }
  // An intermediate tree written with the top event's probability only
  // carries no probability from the enumeration on its other nodes.
  {
    Prop_ptr prop = Prop_create_partial(env, parse(env, "hazard"), Prop_Invar);
    const std::string prefix = t.tmp.path("mid_");
    FaultTree_ptr tree = nullptr;
    EXPECT_FALSE(ComputeFaultTreeParam(env, prop, nullptr, true, false, false, true, true, false, -1, nullptr,
                                       prefix.c_str(), false, true, false, false, true, &tree))
        << t.m.take_err();
    const std::string out = t.m.take_out();
    EXPECT_NE(out.find("Generating fault tree for intermediate layer 1\n"), std::string::npos) << out;
    const std::string xml = read_file(prefix + "INTERMEDIATE_FT_UP_TO_1_ft.xml");
    EXPECT_NE(xml.find("name=\"Top_Level_Event\" description=\"hazard\" probability=\"5.00e-02\""),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("name=\"fault_cfg_1\" description=\"\" probability=\"NA\""), std::string::npos) << xml;
    if (tree != nullptr) ft_free(&tree);
    Prop_destroy(prop);
  }
  // An impossible event and an unavoidable one.
  for (const bool layered : {false, true}) {
    Prop_ptr never = Prop_create_partial(env, parse(env, "FALSE"), Prop_Invar);
    t.m.take_out();
    EXPECT_FALSE(ComputeFaultTreeParam(env, never, nullptr, false, false, false, false, false, false, -1, nullptr, "",
                                       false, layered, false, false, false, nullptr));
    const std::string none = t.m.take_out();
    // Only the plain form says so; the layered one lists nothing.
    EXPECT_EQ(none.find("    [no cut set found]\n") != std::string::npos, !layered) << none;
    EXPECT_EQ(rows(none).size(), 0u) << none;
    Prop_destroy(never);
    Prop_ptr always = Prop_create_partial(env, parse(env, "TRUE"), Prop_Invar);
    EXPECT_FALSE(ComputeFaultTreeParam(env, always, nullptr, false, false, false, false, false, false, -1, nullptr, "",
                                       false, layered, false, false, false, nullptr));
    const std::string out = t.m.take_out();
    EXPECT_EQ(rows(out).size(), 1u) << out;
    EXPECT_EQ(out.find("[no cut set found]"), std::string::npos) << out;
    Prop_destroy(always);
  }
  Prop_ptr prop = Prop_create_partial(env, parse(env, "hazard"), Prop_Invar);
  FaultTree_ptr tree = nullptr;
  EXPECT_EQ(ComputePrimeImplicantsParam(env, prop, true, false, 0, nullptr, "", false, &tree), 0) << t.m.take_err();
  EXPECT_NE(tree, nullptr);
  if (tree != nullptr) ft_free(&tree);
  Prop_destroy(prop);
}

// An event that reads an input variable is checked as it is by every
// route: the model's two minimal cut sets, under the event's own name.
TEST(FmeaMonitors, ParameterSynthesisOfAnEventOverAnInput)
{
  const std::string model = std::string(kModel) + "IVAR u : boolean;\n";
  TaskEnv t(model.c_str(), kTask);
  ASSERT_TRUE(t.m.ok);
  TarvoEnv_ptr env = t.m.env;
  ASSERT_EQ(CheckModelBuilt(env, 0, false, true, false, false), 0);
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(env), [&] { Compile_create_boolean_model(env); }));
  for (const bool smt : {false, true}) {
    for (const bool layered : {false, true}) {
      SCOPED_TRACE(std::string(smt ? "smt" : "sat") + (layered ? " layered" : ""));
      Prop_ptr prop = Prop_create_partial(env, parse(env, "hazard & u"), Prop_Invar);
      t.m.take_out();
      EXPECT_FALSE(ComputeFaultTreeParam(env, prop, nullptr, false, false, false, false, false, false, -1, nullptr, "",
                                         smt, layered, false, false, false, nullptr))
          << t.m.take_err();
      const std::string out = t.m.take_out();
      EXPECT_EQ(rows(out).size(), 2u) << out;
      EXPECT_NE(out.find("-- minimal cut sets for specification (hazard & u)\n"), std::string::npos) << out;
      Prop_destroy(prop);
    }
  }
}

}  // namespace
namespace {

// Probabilities asked with no task record to read them from: the layered
// enumeration runs without bounds (each query on the record would
// dereference none).
TEST(FmeaMonitors, LayeredProbabilitiesWithoutATask)
{
  TaskEnv t(kModel, kTask);
  ASSERT_TRUE(t.m.ok);
  TarvoEnv_ptr env = t.m.env;
  ASSERT_EQ(CheckModelBuilt(env, 0, false, true, false, false), 0);
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(env), [&] { Compile_create_boolean_model(env); }));
  node_ptr faults = ComputeVariableListEnv(env, is_failure_var, nullptr);
  ASSERT_NE(faults, nullptr);
  VeltrumTaskInfo_ptr saved = Veltrum_task_info;
  Veltrum_task_info = nullptr;
  Prop_ptr prop = Prop_create_partial(env, parse(env, "hazard"), Prop_Invar);
  bool failed = true;
  t.m.take_out();
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    failed = ComputeFaultTreeParam(env, prop, faults, false, false, false, true, false, false, -1, nullptr, "", false,
                                   true, false, false, false, nullptr);
  });
  Veltrum_task_info = saved;
  Prop_destroy(prop);
  ASSERT_TRUE(ok) << t.m.take_err();
  EXPECT_FALSE(failed);
  const std::string out = t.m.take_out();
  EXPECT_EQ(rows(out).size(), 2u) << out;
  EXPECT_EQ(out.find("Probability"), std::string::npos) << out;
}

}  // namespace
