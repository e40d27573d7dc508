// Scenario monitors over a network: the invariant "the monitors never all
// reach their final state" fails exactly when the network can run through
// the chart, and the counterexample is such a run. Checked with both
// monitor constructions on charts with known answers.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../parser/lumo_fixture.h"
#include "dravin/core/compile/DravinCompileStruct.h"
#include "dravin/core/compile/DravinCompiler.h"
#include "dravin/core/h2d/DravinHyb2Disc.h"
#include "dravin/core/network/DravinNetwork.h"
#include "dravin/core/parser/dravinParser.h"
#include "dravin/core/prop/DravinProp.h"
#include "dravin/core/scenario/DravinMSC.h"
#include "dravin/core/scenario/DravinScenarioMonitor.h"
#include "dravin/core/translate/DravinMcWrapper_private.h"
#include "dravin/core/translate/DravinTranslate.h"
#include "dravin/core/translate/DravinTranslateBase.h"
#include "dravin/core/translate/DravinTranslateComp.h"
#include "dravin/core/utils/dravinCmdUtils.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// p takes a (together with q's b), and c only after a.
const char* kModel =
    "MODULE main VAR p : P; q : Q;\n"
    "SYNC p, q EVENTS a, b;\n"
    "MODULE P EVENT a, c;\n"
    "VAR x : 0..2;\nINIT x = 0\n"
    "TRANS (EVENT = a -> next(x) = 1) & (EVENT = c -> x = 1 & next(x) = 2)\n"
    "MODULE Q EVENT b, d;\n"
    "VAR y : boolean;\nINIT !y\n"
    "TRANS (EVENT = b -> next(y)) & (EVENT = d -> next(y) = y)\n";

class ScenarioMonitor : public LumoTest {
 protected:
  ScenarioMonitor()
  {
    env = dravin_env_utils_create(t.env, &env_cmps);
    set_counter_examples(OptsHandler_of(env));
    saved_cmps = cmps;
    cmps = env_cmps;
  }
  ~ScenarioMonitor() override
  {
    cmps = saved_cmps;
    dravin_env_utils_destroy(env, env_cmps);
  }

  node_ptr atom(const char* s) { return sym_intern(env, s); }

  static std::string read_file(const std::string& path)
  {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The model of `text` read, compiled and discretised under local time,
  // the step kept in the environment as the pipeline keeps it.
  DravinTranslateBase_ptr discretise_local(const char* file, const std::string& text, bool rel_abs = false)
  {
    auto status = (DravinCompileStruct_ptr)TarvoEnv_get_value(env, DRAVIN_ENV_COMPILE_STRUCT);
    std::string path = write_file(file, text);
    if (DravinParseFile(env, status, path.c_str()) != 0 || DravinCompileModel(env, status, false) != 0) return nullptr;
    DravinHyb2DiscOpt_ptr opt = DravinHyb2DiscOpt_create(2, false, false, false, false, rel_abs, 0, 0, 0, true);
    DravinTranslateBase_ptr h2d = DravinHyb2Disc_create(env, DravinGetModel(env), opt);
    DravinHyb2DiscOpt_destroy(opt);
    DravinTranslateBase_translate(h2d);
    TarvoEnv_set_value(env, DRAVIN_ENV_TRANSLATE_HYB2DISC, h2d);
    DravinCompileStruct_set_status(status,
                                   DravinCompileStruct_get_status(status) | DRAVIN_STATUS_DISCRETE_ASYNC_NETWORK);
    return h2d;
  }

  // A chart of one sequence per (process, events) entry.
  DravinExtendedMSC_ptr chart(const std::vector<std::pair<const char*, std::vector<const char*>>>& seqs)
  {
    auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
    DravinMSC_ptr msc = DravinMSC_create(nodes, atom("m"));
    for (const auto& [proc, events] : seqs) {
      std::string name = std::string(proc) + "_ms";
      DravinMessageSequence_ptr ms = DravinMessageSequence_create(env, atom(name.c_str()), atom(proc));
      node_ptr T = ExprMgr_true((ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER));
      for (const char* e : events) DravinMessageSequence_append_event(ms, T, atom(e), T, T);
      DravinMessageSequence_append_last_invariant(ms, T);
      DravinMSC_add_ms(msc, ms, DravinMessageSequence_get_context(ms));
    }
    DravinExtendedMSC_ptr ext = DravinExtendedMSC_create(atom("x"));
    DravinExtendedMSC_append_msc(ext, ExprMgr_true((ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER)), msc);
    return ext;
  }

  // Compiles the model, adds the monitors, translates and checks the
  // invariant: 'F' with the events of p along the counterexample in
  // `events`, 'U' when none up to the bound.
  // The discrete network of kModel, freshly compiled.
  DravinNetwork_ptr network()
  {
    DravinTranslate_quit(env);
    DravinCompile_free_model(env);
    auto status = (DravinCompileStruct_ptr)TarvoEnv_get_value(env, DRAVIN_ENV_COMPILE_STRUCT);
    DravinCompileStruct_set_status(status, 0);
    auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
    for (const char* name : {"model", "dravin_reserved_symbols_layer"}) {
      SymbLayer_ptr layer = SymbTable_get_layer(st, name);
      if (layer != nullptr) SymbTable_remove_layer(st, layer);
    }
    std::string path = write_file("model.lumo", kModel);
    EXPECT_EQ(DravinParseFile(env, status, path.c_str()), 0);
    EXPECT_EQ(DravinCompileModel(env, status, true), 0);
    return dravin_translate_get_async_disc_net(env);
  }

  char feasible(DravinExtendedMSC_ptr ext, bool centralised, std::string* events)
  {
    DravinNetwork_ptr net = network();
    node_ptr T = ExprMgr_true((ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER));
    Prop_ptr P = dravin_scenario_monitor_compile(env, net, ext, T, centralised);
    DravinExtendedMSC_destroy(ext);
    EXPECT_EQ(DravinTranslate_async2sync(env, false, true), 0);
    EXPECT_EQ(DravinTranslate_net2mono(env, false), 0);
    DravinTranslateComp_ptr comp = DravinTranslate_get_src2mono(env);
    auto tr = (DravinTranslateBase_ptr)comp;
    Prop_ptr P2 = DravinTranslateBase_trans_prop(tr, P);
    TarvoEnv_ptr mono = DravinTranslateBase_get_dst_env(tr);
    cmp_struct_ptr saved = cmps;
    cmps = DravinTranslateBase_get_dst_cmps(DravinTranslate_get_net2mono(env));
    Prop_set_scalar_sexp_fsm(P2, (SexpFsm_ptr)DravinTranslateBase_get_dst_model(tr));
    EXPECT_EQ(Parvend_bmc_check_invar(mono, P2, 8, 1, 3, true, false, false, 0, nullptr), 0);
    cmps = saved;
    dravin_mc_wrapper_copy_result(tr, P, P2);
    char verdict = Prop_get_status(P) == Prop_False ? 'F' : 'U';
    if (verdict == 'F' && events != nullptr) {
      auto traces = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR);
      Trace_ptr trace = TraceMgr_get_trace_at_index(traces, Prop_get_trace(P) - 1);
      node_ptr ev = CompileFlatten_concat_contexts(env, CompileFlatten_concat_contexts(env, nullptr, atom("p")), atom("EVENT"));
      TraceIter step;
      TRACE_FOREACH(trace, step)
      {
        node_ptr v = Trace_symbol_in_language(trace, ev) ? Trace_step_get_value(trace, step, ev) : nullptr;
        if (v == nullptr) continue;
        char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), v);
        if (std::string(s) == "a" || std::string(s) == "c") *events += s;
        free(s);
      }
    }
    Prop_destroy(P);
    DravinTranslateComp_destroy(comp);
    return verdict;
  }

  TarvoEnv_ptr env = nullptr;
  cmp_struct_ptr env_cmps = nullptr;
  cmp_struct_ptr saved_cmps = nullptr;
};

TEST_F(ScenarioMonitor, FeasibleChartsAreRunThrough)
{
  for (bool centralised : {true, false}) {
    SCOPED_TRACE(centralised ? "centralised" : "per process");
    std::string events;
    EXPECT_EQ(feasible(chart({{"p", {"a", "c"}}, {"q", {"b"}}}), centralised, &events), 'F');
    // The run takes p's events in the chart's order.
    EXPECT_EQ(events.substr(0, 2), "ac");
    // c cannot come before a. A per-process monitor synchronised with p
    // on shared events only took p's local c on its own and found this
    // chart feasible.
    EXPECT_EQ(feasible(chart({{"p", {"c", "a"}}, {"q", {"b"}}}), centralised, nullptr), 'U');
  }
}

// The monitors' shape: the centralised one counts the steps outside the
// final group and names one monitor event per (event, process); a
// per-process monitor of an empty sequence has no event variable.
TEST_F(ScenarioMonitor, MonitorConstruction)
{
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  auto text = [&](node_ptr n) {
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
    std::string r(s);
    free(s);
    return r;
  };
  node_ptr T = ExprMgr_true((ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER));
  DravinNetwork_ptr net = network();
  DravinExtendedMSC_ptr ext = chart({{"p", {"a", "c", "c"}}, {"q", {"b"}}});
  Prop_ptr P = dravin_scenario_monitor_compile(env, net, ext, T, true);
  DravinExtendedMSC_destroy(ext);
  // Steps [b, a], [c], [c]: states 0..3.
  EXPECT_NE(text(Prop_get_expr(P)).find("dravin_scenario_monitor.monitor_state = 3"), std::string::npos)
      << text(Prop_get_expr(P));
  EXPECT_EQ(text(Prop_get_name(P)), "x");
  EXPECT_TRUE(SymbTable_is_symbol_constant(st, atom("cp")));
  EXPECT_TRUE(SymbTable_is_symbol_constant(st, atom("bq")));
  EXPECT_FALSE(SymbTable_is_symbol_declared(st, atom("cpcp")));
  EXPECT_TRUE(SymbTable_is_symbol_constant(st, NodeMgr_find_node((NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR),
                                                                 NUMBER, NODE_FROM_INT(3), nullptr)));
  Prop_destroy(P);

  net = network();
  ext = chart({{"p", {"a"}}, {"q", {}}});
  P = dravin_scenario_monitor_compile(env, net, ext, T, false);
  DravinExtendedMSC_destroy(ext);
  node_ptr qm = CompileFlatten_concat_contexts(env, nullptr, atom("qdravin_scenario_monitor"));
  node_ptr pm = CompileFlatten_concat_contexts(env, nullptr, atom("pdravin_scenario_monitor"));
  EXPECT_TRUE(SymbTable_is_symbol_state_var(st, CompileFlatten_concat_contexts(env, qm, atom("monitor_state"))));
  EXPECT_FALSE(SymbTable_is_symbol_declared(st, CompileFlatten_concat_contexts(env, qm, atom("EVENT"))));
  EXPECT_TRUE(SymbTable_is_symbol_input_var(st, CompileFlatten_concat_contexts(env, pm, atom("EVENT"))));
  Prop_destroy(P);

  // A second per-process construction on the same network finds the
  // monitor names taken: the symbol layer refuses them.
  EXPECT_DEATH(
      {
        DravinNetwork_ptr again = network();
        DravinExtendedMSC_ptr x = chart({{"p", {"a", "c"}}, {"q", {"b"}}});
        Prop_destroy(dravin_scenario_monitor_compile(env, again, x, T, false));
        dravin_scenario_monitor_compile(env, again, x, T, false);
      },
      "Error: Cannot declare state variable 'pdravin_scenario_monitor.monitor_state'");
}

// The check needs the discretised network made under local time: under
// global time it says so and reads no scenario.
TEST_F(ScenarioMonitor, FeasibilityCheckNeedsLocalTime)
{
  auto status = (DravinCompileStruct_ptr)TarvoEnv_get_value(env, DRAVIN_ENV_COMPILE_STRUCT);
  std::string path = write_file("tank.lumo",
                                "MODULE main VAR t : Tank;\nMODULE Tank EVENT drain;\nVAR level : continuous;\n"
                                "INIT level = 0\nFLOW der(level) = 1\nTRANS next(level) = 0\n");
  ASSERT_EQ(DravinParseFile(env, status, path.c_str()), 0);
  ASSERT_EQ(DravinCompileModel(env, status, false), 0);
  StreamMgr_ptr streams = StreamMgr_of(env);
  FILE* err = tmpfile();
  StreamMgr_set_error_stream(streams, err);
  const int before = DravinScenario_check_feasibility_monitor(env, true, true, false, "/nonexistent.scen", nullptr);
  ASSERT_EQ(DravinTranslate_hyb2disc(env, false, false), 0);
  const int global = DravinScenario_check_feasibility_monitor(env, true, true, false, "/nonexistent.scen", nullptr);
  StreamMgr_reset_error_stream(streams);
  std::string text(4096, '\0');
  rewind(err);
  text.resize(fread(text.data(), 1, text.size(), err));
  fclose(err);
  EXPECT_EQ(before, 1);
  EXPECT_EQ(global, 1);
  EXPECT_NE(text.find("The monitor construction works only when using local time semantic!\n"), std::string::npos)
      << text;
}

// End to end under local time: a scenario file read over the discretised
// network, the monitors added, the network made synchronous and monolithic,
// and the invariant checked (the verdict printed by the engine).
TEST_F(ScenarioMonitor, FeasibilityUnderLocalTime)
{
  DravinTranslateBase_ptr h2d = discretise_local("pair.lumo",
                             "MODULE main VAR p : P; q : Q;\nSYNC p, q EVENTS a, b;\n"
                             "MODULE P EVENT a, c;\nVAR x : continuous;\nINIT x = 0\nFLOW der(x) = 1\n"
                             "TRANS (EVENT = a -> next(x) = 0) & (EVENT = c -> next(x) = x)\n"
                             "MODULE Q EVENT b, d;\nVAR y : continuous;\nINIT y = 0\nFLOW der(y) = 1\n"
                             "TRANS next(y) = y\n");
  ASSERT_NE(h2d, nullptr);
  std::string scen = write_file("s.scen",
                                "MS NAME s { INVAR TRUE; {EVENT := a; EVENT_CONDITION := TRUE}; NEXT_EVENT_CONDITION TRUE; "
                                "INVAR TRUE; {EVENT := c; EVENT_CONDITION := TRUE}; NEXT_EVENT_CONDITION TRUE; INVAR TRUE } IN p;"
                                "MS NAME r { INVAR TRUE; {EVENT := b; EVENT_CONDITION := TRUE}; NEXT_EVENT_CONDITION TRUE; "
                                "INVAR TRUE } IN q;"
                                "MSC NAME m { s && r };"
                                "ESMC NAME e { TRUE; m; TRUE }");
  testing::internal::CaptureStdout();
  const int rc = DravinScenario_check_feasibility_monitor(env, true, true, false, scen.c_str(), nullptr);
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_EQ(rc, 0);
  // The counterexample runs through the chart: a with b, then c.
  EXPECT_NE(text.find("is false"), std::string::npos) << text;
  const size_t a = text.find("p.EVENT = a"), c = text.find("p.EVENT = c");
  EXPECT_TRUE(a != std::string::npos && c != std::string::npos && a < c) << text;
  // The witness is registered in the discrete network's environment, with
  // its steps: b and a together, then c.
  auto traces = (TraceMgr_ptr)TarvoEnv_get_value(DravinTranslateBase_get_dst_env(h2d), ENV_TRACE_MGR);
  ASSERT_GT(TraceMgr_get_size(traces), 0);
  EXPECT_GE(Trace_get_length(TraceMgr_get_trace_at_index(traces, TraceMgr_get_size(traces) - 1)), 2u);
}

// With an output path the synchronous monolithic model is written with the
// monitor's invariant among its properties (named after the extended chart),
// and no bounded model checking runs.
TEST_F(ScenarioMonitor, FeasibilityModelWrittenToAFile)
{
  ASSERT_NE(discretise_local("pair.lumo",
                             "MODULE main VAR p : P;\n"
                             "MODULE P EVENT a, c;\nVAR x : continuous;\nINIT x = 0\nFLOW der(x) = 1\n"
                             "TRANS (EVENT = a -> next(x) = 0) & (EVENT = c -> next(x) = x)\n"),
            nullptr);
  std::string scen = write_file("w.scen",
                                "MS NAME s { INVAR TRUE; {EVENT := a; EVENT_CONDITION := TRUE}; NEXT_EVENT_CONDITION TRUE; "
                                "INVAR TRUE } IN p; MSC NAME m { s }; ESMC NAME e { TRUE; m; TRUE }");
  std::string out = write_file("w.smv", "");
  testing::internal::CaptureStdout();
  const int rc = DravinScenario_check_feasibility_monitor(env, true, true, false, scen.c_str(), out.c_str());
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(text.find("is false"), std::string::npos) << text;
  std::string model = read_file(out);
  EXPECT_NE(model.find("\nMODULE main"), std::string::npos) << model;
  EXPECT_NE(model.find("dravin_scenario_monitor.monitor_state"), std::string::npos) << model;
  EXPECT_NE(model.find("INVARSPEC\n NAME e := "), std::string::npos) << model;
}

// A process whose flow is a rotation is discretised by relational
// abstraction when it is asked for: the run found through the chart need not be one of the
// model, and the check says so.
TEST_F(ScenarioMonitor, RunOnAnAbstractedFlowIsUndecided)
{
  DravinTranslateBase_ptr h2d =
      discretise_local("turn.lumo",
                       "MODULE main VAR p : P;\n"
                       "MODULE P EVENT a, c;\nVAR x : continuous; y : continuous;\nINIT x = 1 & y = 0\n"
                       "FLOW der(x) = -y & der(y) = x\nTRANS next(x) = x & next(y) = y\n",
                       true);
  ASSERT_NE(h2d, nullptr);
  ASSERT_TRUE(DravinTranslateBase_is_dst_abstract(h2d));
  std::string scen = write_file("t.scen",
                                "MS NAME s { INVAR TRUE; {EVENT := a; EVENT_CONDITION := TRUE}; NEXT_EVENT_CONDITION TRUE; "
                                "INVAR TRUE; {EVENT := c; EVENT_CONDITION := TRUE}; NEXT_EVENT_CONDITION TRUE; INVAR TRUE } IN p;"
                                "MSC NAME m { s };"
                                "ESMC NAME e { TRUE; m; TRUE }");
  StreamMgr_ptr streams = StreamMgr_of(env);
  FILE* err = tmpfile();
  StreamMgr_set_error_stream(streams, err);
  testing::internal::CaptureStdout();
  const int rc = DravinScenario_check_feasibility_monitor(env, true, true, false, scen.c_str(), nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  StreamMgr_reset_error_stream(streams);
  std::string text(4096, '\0');
  rewind(err);
  text.resize(fread(text.data(), 1, text.size(), err));
  fclose(err);
  EXPECT_EQ(rc, 0);
  EXPECT_NE(text.find("the scenario's feasibility is undecided"), std::string::npos) << text << out;
}

}  // namespace
