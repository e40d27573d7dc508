// The SMT routes of the safety layer on a model with integer variables,
// where no BDD engine applies: the history monitors committed for the SMT
// engine, minimal cut sets and prime implicants by parameter synthesis with
// one example trace per set found by SMT bounded model checking, and the
// failure-state report in its SMT trace modes. The cut sets are checked
// against a brute-force enumeration of the fault configurations and against
// the BDD engine on a finite twin of the model; every example trace ends in
// the hazard with exactly its set's faults.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "../../../tarvo/core/mc/model_env.h"
#include "kavri/core/kavri.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/utils/Olist.h"
#include "rilm/core/sa/ft/ftBuild.h"
#include "kavri/core/parvend/parvend.h"
#include "rilm/core/rilm.h"
#include "rilm/core/sa/ft/FaultTree.h"
#include "rilm/core/sa/saFailureStates.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/utils/lsList.h"
#include "rilm/core/sa/saFtParam.h"
#include "rilm/core/sa/saOpt.h"
#include "rilm/core/sa/saReports.h"
#include "rilm/core/sa/veltrum/Veltrum.h"
#include "rilm/core/sa/veltrum/VeltrumMonitors.h"
#include "rilm/rilm_test_util.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// A model with integer variables built for the SMT engines (no BDD
// machine), the safety layer's options and a task file.
struct SmtTaskEnv {
  TempDir tmp;
  TarvoEnv_ptr env = nullptr;
  FILE* out = tmpfile();
  FILE* err = tmpfile();
  bool ok = false;
  SmtTaskEnv(const std::string& model, const char* task, bool build = true)
  {
    static const FP_V_E_pair kPackages[] = {{Kavri_Init, Kavri_Quit}};
    TarvoCore_init_data();
    env = TarvoEnv_create();
    TarvoCore_init(env, kPackages, 1);
    OptsHandler_ptr opts = OptsHandler_of(env);
    unset_batch(opts);
    StreamMgr_set_output_stream(StreamMgr_of(env), out);
    StreamMgr_set_error_stream(StreamMgr_of(env), err);
    set_input_file(opts, tmp.write("model.smv", model).c_str());
    Sa_Init(env);
    set_sa_veltrum_task_file(opts, tmp.write("task.xml", task).c_str());
    ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      if (build) {
        ok = Parvend_go(env, true) == 0;
      } else {
        ok = Parser_read_model(env, get_input_file(opts)) == 0 && CompileFlatten_flatten_smv(env, true) == 0;
      }
    }) && ok;
  }
  ~SmtTaskEnv()
  {
    Sa_End(env);
    TarvoCore_quit_extended(env, false);
    TarvoEnv_destroy(env);
  }
  std::string take_out() { return drain_stream(out); }
  std::string take_err() { return drain_stream(err); }
  node_ptr parse(const char* text)
  {
    node_ptr tree = nullptr;
    EXPECT_EQ(Parser_ReadSimpExprFromString(env, text, &tree), 0) << text;
    node_ptr e = car(tree);
    return node_get_type(e) == CONTEXT ? cdr(e) : e;
  }
  // A declared symbol by name.
  node_ptr var(const std::string& name)
  {
    return SymbTable_get_symbol_from_str((SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE), name.c_str());
  }
  std::string printed(node_ptr n)
  {
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
    std::string r = s;
    free(s);
    return r;
  }
};

const char* kTask = R"(<?xml version="1.0"?>
<veltrum><fmlist>
  <fm name="f1" nominal_value="FALSE" probability="0.1"/>
  <fm name="f2" nominal_value="FALSE" probability="0.2"/>
  <fm name="f3" nominal_value="FALSE" probability="0.05"/>
</fmlist></veltrum>
)";

// A sensor reading `out` of an integer temperature: f3 biases it low,
// f1 and f2 together zero it, f1 alone biases it high; the hazard is a
// reading below the temperature. `TEMP` is the type of the temperature.
std::string sensor_model(const char* temp_type)
{
  return std::string("MODULE main\nVAR f1 : boolean; f2 : boolean; f3 : boolean; temp : ") + temp_type +
         ";\n"
         "ASSIGN init(f1) := FALSE; init(f2) := FALSE; init(f3) := FALSE;\n"
         "INVAR temp >= 1\n"
         "DEFINE out := case f3 : temp - 1; f1 & f2 : 0; f1 : temp + 1; TRUE : temp; esac;\n"
         "  hazard := out < temp;\n";
}

// Brute force: the fault configurations (bit i for f(i+1)) under which some
// temperature gives the hazard, reduced to the minimal ones, as sets of
// fault names.
std::set<std::set<std::string>> brute_force_cut_sets()
{
  std::vector<unsigned> bad;
  for (unsigned c = 0; c < 8; ++c) {
    const bool f1 = c & 1, f2 = c & 2, f3 = c & 4;
    for (int temp = 1; temp <= 4; ++temp) {
      const int out = f3 ? temp - 1 : (f1 && f2) ? 0 : f1 ? temp + 1 : temp;
      if (out < temp) {
        bad.push_back(c);
        break;
      }
    }
  }
  std::set<std::set<std::string>> minimal;
  for (unsigned c : bad) {
    bool is_minimal = true;
    for (unsigned d : bad) is_minimal = is_minimal && !(d != c && (d & c) == d);
    if (!is_minimal) continue;
    std::set<std::string> s;
    for (int i = 0; i < 3; ++i)
      if (c & (1u << i)) s.insert("f" + std::to_string(i + 1));
    minimal.insert(s);
  }
  return minimal;
}

// The history variable's fault: _hist_var_2_f2_TRUE gives f2.
std::string fault_of(const std::string& history)
{
  const size_t a = history.find("_f"), b = history.rfind("_TRUE");
  return a == std::string::npos || b == std::string::npos ? history : history.substr(a + 1, b - a - 1);
}

// The numbered entries of a report as sets of faults, and their number.
std::set<std::set<std::string>> entries(const std::string& text)
{
  std::set<std::set<std::string>> out;
  for (const auto& row : report_rows(text)) {
    std::set<std::string> faults;
    for (const std::string& v : row) faults.insert(fault_of(v));
    out.insert(faults);
  }
  return out;
}

size_t count_entries(const std::string& text)
{
  size_t n = 0;
  for (size_t at = text.find(") -------------------------"); at != std::string::npos;
       at = text.find(") -------------------------", at + 1))
    ++n;
  return n;
}

// The traces registered from `first` on: each must end in the hazard with
// exactly the faults of one expected set (read from the history
// variables), and the sets met are returned.
std::set<std::set<std::string>> trace_fault_sets(SmtTaskEnv& t, int first)
{
  TraceMgr_ptr traces = TraceMgr_of(t.env);
  std::set<std::set<std::string>> sets;
  for (int i = first; i < TraceMgr_get_size(traces); ++i) {
    Trace_ptr trace = TraceMgr_get_trace_at_index(traces, i);
    TraceIter last = Trace_last_iter(trace);
    std::set<std::string> faults;
    bool hazard_seen = false;
    for (VeltrumFmStruct* fm : Veltrum_task_info->fm_list) {
      const std::string h = UStringMgr_get_string_text(fm->history.front()->history);
      node_ptr var = t.var(h);
      EXPECT_TRUE(Trace_symbol_in_language(trace, var)) << h;
      if (!Trace_symbol_in_language(trace, var)) continue;
      node_ptr v = Trace_step_get_value(trace, last, var);
      if (v != nullptr && node_get_type(v) == TRUEEXP) faults.insert(fault_of(h));
    }
    // The hazard is a define: its value comes from the state's variables.
    TraceIter it;
    for (const char* v : {"temp", "f1", "f2", "f3"}) EXPECT_TRUE(Trace_symbol_in_language(trace, t.var(v))) << v;
    if (!Trace_symbol_in_language(trace, t.var("temp"))) continue;
    TRACE_FOREACH(trace, it)
    {
      node_ptr temp = Trace_step_get_value(trace, it, t.var("temp"));
      node_ptr f1 = Trace_step_get_value(trace, it, t.var("f1"));
      node_ptr f2 = Trace_step_get_value(trace, it, t.var("f2"));
      node_ptr f3 = Trace_step_get_value(trace, it, t.var("f3"));
      if (temp == nullptr || f1 == nullptr || f2 == nullptr || f3 == nullptr) continue;
      const int tv = atoi(t.printed(temp).c_str());
      const bool b1 = node_get_type(f1) == TRUEEXP, b2 = node_get_type(f2) == TRUEEXP, b3 = node_get_type(f3) == TRUEEXP;
      const int out = b3 ? tv - 1 : (b1 && b2) ? 0 : b1 ? tv + 1 : tv;
      hazard_seen = hazard_seen || out < tv;
    }
    EXPECT_TRUE(hazard_seen) << "trace " << i;
    sets.insert(faults);
  }
  return sets;
}

TEST(SafetySmt, MonitorsCommittedForTheSmtEngine)
{
  {
    SmtTaskEnv t(sensor_model("integer"), kTask);
    ASSERT_TRUE(t.ok) << t.take_err();
    ASSERT_EQ(CheckModelBuilt(t.env, 2, false, true, true, true), 0) << t.take_err();
    EXPECT_TRUE(Veltrum_history_vars_added(2));
    EXPECT_TRUE(Veltrum_future_vars_added(2));
    EXPECT_TRUE(Veltrum_guess_vars_added(2));
    EXPECT_FALSE(Veltrum_history_vars_added(0));
    auto trux = (BaseEnc_ptr)TarvoEnv_get_value(t.env, ENV_TRUX_ENCODER);
    ASSERT_NE(trux, nullptr);
    // The failure variables' terms at a step the encoder has declared (none
    // before that step exists).
    auto bdd_enc = (BddEnc_ptr)TarvoEnv_get_value(t.env, ENV_BDD_ENCODER);
    auto enc = (TruxEnc_ptr)trux;
    TruxEnc_allocates_vars_upto_time(enc, 1);
    Olist_ptr none = trux_get_preferred_variables_at_time(bdd_enc, enc, TruxEnc_get_max_time(enc) + 1);
    EXPECT_EQ(Olist_get_size(none), 0);
    Olist_destroy(none);
    Olist_ptr terms = trux_get_preferred_variables_at_time(bdd_enc, enc, 1);
    EXPECT_GT(Olist_get_size(terms), 0);
    OLIST_FOREACH(terms, it)
    {
      auto cell = (trux_term*)Oiter_element(it);
      EXPECT_NE(cell->object, nullptr);
      free(cell);
    }
    Olist_destroy(terms);
    // History and future share one layer: the first to run names it.
    EXPECT_TRUE(BaseEnc_layer_occurs(trux, "_FUTURE_LAYER_"));
    EXPECT_TRUE(BaseEnc_layer_occurs(trux, "_DET_FUTURE_LAYER_"));
    // The guess variables go to the boolean and BDD encodings only.
    EXPECT_FALSE(BaseEnc_layer_occurs(trux, "_GUESS_LAYER_"));
    EXPECT_TRUE(BaseEnc_layer_occurs((BaseEnc_ptr)TarvoEnv_get_value(t.env, ENV_BDD_ENCODER), "_GUESS_LAYER_"));
    // A second call adds nothing.
    const size_t entries_before = Veltrum_task_info->fm_list.front()->history.size();
    ASSERT_EQ(CheckModelBuilt(t.env, 2, false, true, true, true), 0);
    EXPECT_EQ(Veltrum_task_info->fm_list.front()->history.size(), entries_before);
    EXPECT_EQ(t.take_err().find("not available"), std::string::npos);
  }
  {
    // A model not built for the SMT engine is refused with its message.
    SmtTaskEnv t(sensor_model("integer"), kTask, false);
    ASSERT_TRUE(t.ok) << t.take_err();
    EXPECT_EQ(CheckModelBuilt(t.env, 2, false, true, false, false), 1);
    EXPECT_NE(t.take_err().find("SMT model not built. Use the 'go_trux' command."), std::string::npos);
    EXPECT_FALSE(Veltrum_history_vars_added(2));
  }
}

// Which encodings receive the shared monitor layers when the families are
// added for the SAT and the SMT engines in turn.
// An engine kind without a model check (3): a model not built for any
// engine passes, the task file is read and the wanted monitors are added
// once; an unreadable task file is still refused with its message.
TEST(SafetySmt, ModelCheckOfAnotherEngineKindOnlyReadsTheTaskAndAddsMonitors)
{
  {
    SmtTaskEnv t(sensor_model("integer"), kTask, false);
    ASSERT_TRUE(t.ok) << t.take_err();
    ASSERT_EQ(CheckModelBuilt(t.env, 3, false, true, false, false), 0) << t.take_err();
    ASSERT_NE(Veltrum_task_info, nullptr);
    EXPECT_TRUE(Veltrum_history_vars_added(3));
    EXPECT_FALSE(Veltrum_history_vars_added(2));
    EXPECT_FALSE(Veltrum_future_vars_added(3));
    const size_t entries_before = Veltrum_task_info->fm_list.front()->history.size();
    EXPECT_GT(entries_before, 0u);
    ASSERT_EQ(CheckModelBuilt(t.env, 3, false, true, false, false), 0) << t.take_err();
    EXPECT_EQ(Veltrum_task_info->fm_list.front()->history.size(), entries_before);
    EXPECT_EQ(t.take_err().find("not built"), std::string::npos);
  }
  {
    SmtTaskEnv t(sensor_model("integer"), "<veltrum><fmlist>", false);
    ASSERT_TRUE(t.ok) << t.take_err();
    EXPECT_EQ(CheckModelBuilt(t.env, 3, false, true, false, false), 1);
    EXPECT_NE(t.take_err().find("Error: the Veltrum task file could not be read\n"), std::string::npos);
    EXPECT_FALSE(Veltrum_history_vars_added(3));
  }
}

TEST(SafetySmt, MonitorLayersCommittedPerEngine)
{
  {
    // The future monitors alone bring only their determinisation layer to
    // the boolean and BDD encodings for the SMT engine.
    SmtTaskEnv t(sensor_model("integer"), kTask);
    ASSERT_TRUE(t.ok) << t.take_err();
    ASSERT_EQ(CheckModelBuilt(t.env, 2, false, false, true, false), 0) << t.take_err();
    auto trux = (BaseEnc_ptr)TarvoEnv_get_value(t.env, ENV_TRUX_ENCODER);
    auto bdd = (BaseEnc_ptr)TarvoEnv_get_value(t.env, ENV_BDD_ENCODER);
    auto boolean = (BaseEnc_ptr)TarvoEnv_get_value(t.env, ENV_BOOL_ENCODER);
    EXPECT_TRUE(BaseEnc_layer_occurs(bdd, "_FUTURE_LAYER_"));
    EXPECT_TRUE(BaseEnc_layer_occurs(bdd, "_DET_FUTURE_LAYER_"));
    EXPECT_TRUE(BaseEnc_layer_occurs(boolean, "_DET_FUTURE_LAYER_"));
    EXPECT_FALSE(BaseEnc_layer_occurs(trux, "_FUTURE_LAYER_"));
    EXPECT_FALSE(BaseEnc_layer_occurs(trux, "_DET_FUTURE_LAYER_"));
    // The history monitors for the same engine then commit the shared layers.
    ASSERT_EQ(CheckModelBuilt(t.env, 2, false, true, false, false), 0) << t.take_err();
    EXPECT_TRUE(BaseEnc_layer_occurs(trux, "_FUTURE_LAYER_"));
    EXPECT_TRUE(BaseEnc_layer_occurs(trux, "_DET_FUTURE_LAYER_"));
  }
  {
    // History variables added for the BDD and SAT engines first (which marks
    // them merged for the SMT machines) still reach the SMT encoding when they
    // are added for the SMT engine (a finite model, which both engines encode).
    SmtTaskEnv t(sensor_model("1..4"), kTask);
    ASSERT_TRUE(t.ok) << t.take_err();
    ASSERT_EQ(CheckModelBuilt(t.env, 2, false, false, false, false), 0) << t.take_err();
    ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(t.env), [&] { Veltrum_add_history_vars(t.env, 0); })) << t.take_err();
    ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(t.env), [&] { Veltrum_add_history_vars(t.env, 1); })) << t.take_err();
    auto trux = (BaseEnc_ptr)TarvoEnv_get_value(t.env, ENV_TRUX_ENCODER);
    EXPECT_FALSE(BaseEnc_layer_occurs(trux, "_HISTORY_LAYER_"));
    ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(t.env), [&] { Veltrum_add_history_vars(t.env, 2); })) << t.take_err();
    EXPECT_TRUE(Veltrum_history_vars_added(1));
    EXPECT_TRUE(Veltrum_history_vars_added(2));
    EXPECT_TRUE(BaseEnc_layer_occurs(trux, "_HISTORY_LAYER_"));
    EXPECT_TRUE(BaseEnc_layer_occurs(trux, "_DET_HISTORY_LAYER_"));
  }
  {
    // The future monitors' SAT commit marks the SMT commit done without
    // making it; the history monitors for the SMT engine still make it.
    SmtTaskEnv t(sensor_model("1..4"), kTask);
    ASSERT_TRUE(t.ok) << t.take_err();
    ASSERT_EQ(CheckModelBuilt(t.env, 2, false, false, false, false), 0) << t.take_err();
    ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(t.env), [&] { Veltrum_add_future_vars(t.env, 1); })) << t.take_err();
    auto trux = (BaseEnc_ptr)TarvoEnv_get_value(t.env, ENV_TRUX_ENCODER);
    EXPECT_FALSE(BaseEnc_layer_occurs(trux, "_FUTURE_LAYER_"));
    ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(t.env), [&] { Veltrum_add_history_vars(t.env, 2); })) << t.take_err();
    EXPECT_TRUE(BaseEnc_layer_occurs(trux, "_FUTURE_LAYER_"));
    EXPECT_TRUE(BaseEnc_layer_occurs(trux, "_DET_FUTURE_LAYER_"));
  }
}

// Minimal cut sets with traces, plain and layered, and prime implicants
// with traces: the sets of the brute force, one trace per set, each ending
// in the hazard with exactly the set's faults.
TEST(SafetySmt, CutSetsAndPrimeImplicantsWithSmtTraces)
{
  const auto expected = brute_force_cut_sets();
  ASSERT_EQ(expected, (std::set<std::set<std::string>>{{"f3"}, {"f1", "f2"}}));
  // The BDD engine on the finite twin of the model agrees.
  {
    ModelEnv m(sensor_model("1..4"));
    ASSERT_TRUE(m.ok);
    Sa_Init(m.env);
    TempDir tmp;
    set_sa_veltrum_task_file(OptsHandler_of(m.env), tmp.write("task.xml", kTask).c_str());
    cmp_struct_set_build_flat_model(cmps);
    ASSERT_EQ(CheckModelBuilt(m.env, 0, false, true, false, false), 0) << m.take_err();
    // The SAT route of an invariant is IC3 on AIGs, made from the boolean
    // machine.
    ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { Compile_create_boolean_model(m.env); }));
    node_ptr tree = nullptr;
    ASSERT_EQ(Parser_ReadSimpExprFromString(m.env, "hazard", &tree), 0);
    node_ptr hazard = node_get_type(car(tree)) == CONTEXT ? cdr(car(tree)) : car(tree);
    Prop_ptr prop = Prop_create_partial(m.env, hazard, Prop_Invar);
    m.take_out();
    EXPECT_FALSE(ComputeFaultTreeParam(m.env, prop, nullptr, false, false, false, false, false, false, -1, nullptr, "",
                                       false, false, false, false, false, nullptr))
        << m.take_err();
    EXPECT_EQ(entries(m.take_out()), expected);
    Prop_destroy(prop);
    Sa_End(m.env);
  }
  SmtTaskEnv t(sensor_model("integer"), kTask);
  ASSERT_TRUE(t.ok) << t.take_err();
  // The guess variables join the machine without reaching the SMT encoding.
  ASSERT_EQ(CheckModelBuilt(t.env, 2, false, true, false, true), 0) << t.take_err();
  TraceMgr_ptr traces = TraceMgr_of(t.env);
  set_bmc_pb_length(OptsHandler_of(t.env), 4);
  for (const bool layered : {false, true}) {
    SCOPED_TRACE(layered ? "layered" : "plain");
    Prop_ptr prop = Prop_create_partial(t.env, t.parse("hazard"), Prop_Invar);
    const int first = TraceMgr_get_size(traces);
    const std::string prefix = t.tmp.path(layered ? "layered_" : "plain_");
    t.take_out();
    EXPECT_FALSE(ComputeFaultTreeParam(t.env, prop, nullptr, false, false, true, false, false, false, -1, nullptr,
                                       prefix.c_str(), true, layered, false, false, false, nullptr));
    const std::string out = t.take_out(), err = t.take_err();
    EXPECT_EQ(err.find("TRUX property verification failure!"), std::string::npos) << err;
    EXPECT_EQ(err.find("not available"), std::string::npos) << err;
    EXPECT_EQ(entries(out), expected) << out;
    EXPECT_EQ(count_entries(out), 2u) << out;
    EXPECT_NE(out.find("Printing example trace for minimal cut set"), std::string::npos) << out;
    EXPECT_EQ(TraceMgr_get_size(traces) - first, 2);
    EXPECT_EQ(trace_fault_sets(t, first), expected);
    for (int n = 1; n <= 2; ++n) EXPECT_TRUE(file_exists(prefix + "fault_cfg_" + std::to_string(n) + ".trc")) << n;
    Prop_destroy(prop);
  }
  Prop_ptr prop = Prop_create_partial(t.env, t.parse("hazard"), Prop_Invar);
  const int first = TraceMgr_get_size(traces);
  const std::string prefix = t.tmp.path("pi_");
  t.take_out();
  EXPECT_EQ(ComputePrimeImplicantsParam(t.env, prop, false, true, 0, nullptr, prefix.c_str(), true, nullptr), 0)
      << t.take_err();
  const std::string out = t.take_out();
  EXPECT_EQ(entries(out), expected) << out;
  EXPECT_NE(out.find("Printing example trace for prime implicant 2:"), std::string::npos) << out;
  EXPECT_EQ(trace_fault_sets(t, first), expected);
  EXPECT_TRUE(file_exists(prefix + "fault_cfg_2.trc"));
  Prop_destroy(prop);
}

// The failure-state report in trace mode 3 (SMT bounded model checking)
// and mode 6 (the stored traces searched by their final fault values, a
// new SMT check only where none fits).
TEST(SafetySmt, FailureStatesByTraceModesThreeAndSix)
{
  SmtTaskEnv t(sensor_model("integer"), kTask);
  ASSERT_TRUE(t.ok) << t.take_err();
  ASSERT_EQ(CheckModelBuilt(t.env, 2, false, true, false, false), 0) << t.take_err();
  auto enc = (BddEnc_ptr)TarvoEnv_get_value(t.env, ENV_BDD_ENCODER);
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(t.env, ENV_NODE_MGR);
  std::vector<std::string> h;
  for (VeltrumFmStruct* fm : Veltrum_task_info->fm_list) h.push_back(UStringMgr_get_string_text(fm->history.front()->history));
  node_ptr vars = nullptr;
  std::vector<bdd_handle> bits;
  for (auto it = h.rbegin(); it != h.rend(); ++it) vars = NodeMgr_cons(nodes, t.var(*it), vars);
  for (const std::string& v : h) bits.push_back(BddEnc_expr_to_bdd(enc, t.var(v), nullptr));
  // The minimal failure states: f3 alone, f1 and f2 together.
  const std::string states_text = "(!" + h[0] + " & !" + h[1] + " & " + h[2] + ") | (" + h[0] + " & " + h[1] + " & !" +
                                  h[2] + ")";
  bdd_handle states = BddEnc_expr_to_bdd(enc, t.parse(states_text.c_str()), nullptr);
  TraceMgr_ptr traces = TraceMgr_of(t.env);
  node_ptr spec = t.parse("hazard");
  Prop_ptr prop = Prop_create_partial(t.env, spec, Prop_Invar);
  Prop_set_scalar_sexp_fsm(prop, (SexpFsm_ptr)TarvoEnv_get_value(t.env, ENV_SEXP_FSM));
  const int first = TraceMgr_get_size(traces);
  SaOrderStats stats;
  t.take_out();
  EXPECT_EQ(show_failure_states(t.env, prop, spec, states, bits.data(), (int)bits.size(), vars,
                                "\n***************  MINIMAL CUT SETS  *************\n", nullptr, SA_TRACE_SMT_BMC, 5,
                                Bmc_Utils_GetAllLoopbacks(), 0, false, nullptr, t.tmp.path("fs_").c_str(), stats),
            0)
      << t.take_err();
  std::string out = t.take_out();
  EXPECT_EQ(entries(out), brute_force_cut_sets()) << out;
  EXPECT_EQ(TraceMgr_get_size(traces) - first, 2);
  EXPECT_EQ(trace_fault_sets(t, first), brute_force_cut_sets());
  EXPECT_TRUE(file_exists(t.tmp.path("fs_fault_cfg_1.trc")));
  EXPECT_TRUE(file_exists(t.tmp.path("fs_fault_cfg_2.trc")));
  // Mode 6 finds both sets in the stored traces: no new check runs.
  const int stored = TraceMgr_get_size(traces);
  EXPECT_EQ(show_failure_states(t.env, prop, spec, states, bits.data(), (int)bits.size(), vars, "", nullptr, 6, 5,
                                Bmc_Utils_GetAllLoopbacks(), first, false, nullptr, t.tmp.path("again_").c_str(), stats),
            0)
      << t.take_err();
  EXPECT_EQ(TraceMgr_get_size(traces), stored);
  EXPECT_EQ(t.take_err().find("property not in DB"), std::string::npos);
  EXPECT_TRUE(file_exists(t.tmp.path("again_fault_cfg_2.trc")));
  t.take_out();
  // Nothing stored to search: each state warns and runs one new SMT check
  // of its own formula, added once to the property database.
  auto db = (PropDbAccessor_ptr)TarvoEnv_get_value(t.env, ENV_PROP_DB);
  auto ltl_count = [&] {
    lsList l = PropDbAccessor_get_props_of_type(db, Prop_Ltl);
    const int n = lsLength(l);
    lsDestroy(l, nullptr);
    return n;
  };
  const int props_before = ltl_count();
  const int stored_now = TraceMgr_get_size(traces);
  EXPECT_EQ(show_failure_states(t.env, prop, spec, states, bits.data(), (int)bits.size(), vars, "", nullptr, 6, 5,
                                Bmc_Utils_GetAllLoopbacks(), stored_now, false, nullptr, t.tmp.path("fresh_").c_str(),
                                stats),
            0)
      << t.take_err();
  EXPECT_NE(t.take_err().find("\nWarning: property not in DB\n"), std::string::npos);
  EXPECT_EQ(TraceMgr_get_size(traces) - stored_now, 2);
  EXPECT_EQ(ltl_count() - props_before, 2);
  t.take_out();
  Prop_destroy(prop);
  for (bdd_handle b : bits) bdd_free(dd, b);
  bdd_free(dd, states);
}

}  // namespace
