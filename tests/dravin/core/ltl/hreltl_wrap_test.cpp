// HRELTL properties of hybrid networks checked through the translation
// chain and the model-checking wrappers, against the HRELTL satisfiability
// check of the same model written as HRELTL constraints: a property fails
// exactly when the constraints and its negation are satisfiable.
#include <gtest/gtest.h>

#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/OStream.h"
#include "tests/campaign.h"

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dravin/core/compile/DravinCompileStruct.h"
#include "dravin/core/compile/DravinCompiler.h"
#include "dravin/core/hrc/DravinHrcNode.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "dravin/core/h2d/DravinHyb2Disc.h"
#include "dravin/core/hreltl/DravinHreltl2Ltl.h"
#include "dravin/core/hreltl/DravinHreltlWrap.h"
#include "dravin/core/hreltl/hreltl.h"
#include "dravin/core/hreltl/hreltlSat.h"
#include "../hreltl/hreltl_env.h"
#include "dravin/core/ltl/DravinKZeno.h"
#include "dravin/core/ltl/DravinLtlBounds.h"
#include "dravin/core/ltl/DravinLtlWrap.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/node/compileContexts.h"
#include "dravin/core/parser/dravinParser.h"
#include "dravin/core/parser/hreltlParser.h"
#include "dravin/core/parser/lumo_fixture.h"
#include "dravin/core/prop/DravinProp.h"
#include "dravin/core/translate/DravinMcWrapper.h"
#include "dravin/core/translate/DravinTranslate.h"
#include "dravin/core/translate/DravinTranslateBase.h"
#include "dravin/core/translate/DravinTranslateComp.h"
#include "dravin/core/utils/dravinCmdUtils.h"
#include "dravin/core/network/DravinNetwork.h"
#include "dravin/core/network/DravinNetworkAsync.h"
#include "tarvo/core/node/Set.h"
#include "dravin/core/utils/dravinTraceUtils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/enc.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/prob/Problem.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "dravin/core/reqan/DravinReqan.h"
#include "dravin/core/reqan/ReqanProxy.h"
#include "tarvo/core/node/Set.h"

namespace {

// One state of a mapped trace: the values of the process's variables (as
// numbers, booleans as 0/1) and the event of the step that led to it.
struct State {
  std::map<std::string, double> v;
  std::string event;
};

class HreltlWrapTest : public LumoTest {
 protected:
  HreltlWrapTest()
  {
    env = dravin_env_utils_create(t.env, &env_cmps);
    set_counter_examples(OptsHandler_of(env));
    saved_cmps = cmps;
    cmps = env_cmps;
  }
  ~HreltlWrapTest() override
  {
    cmps = saved_cmps;
    dravin_env_utils_destroy(env, env_cmps);
  }

  void reset()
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
    auto db = (PropDbAccessor_ptr)DravinProp_get_db_accessor(env);
    ProblemDb_remove_problems(ProblemDbAccessor_get_db(PROBLEM_DB_ACCESSOR(db)), ~(uint64_t)0);
  }

  // Compiles the model and runs the chain hybrid -> discrete -> synchronous
  // -> monolithic; the composite, or null.
  DravinTranslateComp_ptr chain(const std::string& model, bool add_time_var = false)
  {
    reset();
    auto status = (DravinCompileStruct_ptr)TarvoEnv_get_value(env, DRAVIN_ENV_COMPILE_STRUCT);
    std::string path = write_file("model.lumo", model);
    if (DravinParseFile(env, status, path.c_str()) != 0) return nullptr;
    if (DravinCompileModel(env, status, false) != 0) return nullptr;
    if (DravinTranslate_hyb2disc(env, add_time_var, false) != 0) return nullptr;
    if (DravinTranslate_async2sync(env, false, true) != 0) return nullptr;
    if (DravinTranslate_net2mono(env, false) != 0) return nullptr;
    return DravinTranslate_get_src2mono(env);
  }

  // The hierarchy of a model as the front end reads it, not yet compiled:
  // a copy the caller destroys (DravinHrcNode_destroy_recur).
  HrcNode_ptr hierarchy(const std::string& model)
  {
    reset();
    auto status = (DravinCompileStruct_ptr)TarvoEnv_get_value(env, DRAVIN_ENV_COMPILE_STRUCT);
    std::string path = write_file("model.lumo", model);
    if (DravinParseFile(env, status, path.c_str()) != 0) return nullptr;
    DravinCompiler_ptr c = DravinCompiler_create(env, false, (node_ptr)TarvoEnv_get_value(env, "DRAVIN_PARSE_TREE"));
    HrcNode_ptr root = nullptr;
    if (ErrorMgr_protect(ErrorMgr_of(env), [&] { DravinCompiler_construct_hierarchy(c); })) {
      root = HrcNode_recursive_copy(HRC_NODE(DravinCompiler_get_hrc_node(c)));
    }
    DravinCompiler_destroy(c);
    return root;
  }

  // One assertion check (no requirement) of a requirements analysis under
  // a recovery point: whether it returned, the verdict in `status`, the
  // error output in `err`.
  bool assertion_check(DravinReqan_ptr a, const char* decls, const char* text, int code, PropStatus* status,
                       std::string* err, Prop_ptr* kept = nullptr)
  {
    Set_t none = Set_MakeEmpty();
    Prop_ptr assertion = Prop_create_partial(env, formula(decls, text), Prop_Ltl);
    StreamMgr_ptr streams = StreamMgr_of(env);
    FILE* file = tmpfile();
    StreamMgr_set_error_stream(streams, file);
    Prop_ptr r = nullptr;
    const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] { r = DravinReqan_check_assertion(a, none, assertion, code); });
    StreamMgr_reset_error_stream(streams);
    err->assign(1 << 16, '\0');
    rewind(file);
    err->resize(fread(err->data(), 1, err->size(), file));
    fclose(file);
    *status = r != nullptr ? Prop_get_status(r) : Prop_Unchecked;
    if (kept != nullptr) {
      *kept = r;
    } else if (r != nullptr) {
      Prop_destroy(r);
    }
    Prop_destroy(assertion);
    Set_ReleaseSet(none);
    return ok;
  }

  // Removes what a compilation of a model declared in the environment's
  // table, for the next analysis to compile it again.
  void forget_model()
  {
    auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
    for (const char* name : {"model", "dravin_reserved_symbols_layer"}) {
      SymbLayer_ptr layer = SymbTable_get_layer(st, name);
      if (layer != nullptr) SymbTable_remove_layer(st, layer);
    }
  }

  // The formula of "VAR decls CONSTRAINT text" read in the environment.
  node_ptr formula(const std::string& decls, const std::string& text)
  {
    std::string all = "VAR " + decls + " CONSTRAINT " + text;
    EXPECT_EQ(Hreltl_parser_read_from_string(env, all.c_str()), 0) << all;
    Hreltl_ptr p = Hreltl_compile(env, hreltl_parsed);
    node_ptr f = car((node_ptr)Oiter_element(Olist_first(Hreltl_get_hreltl_properties(p))));
    Hreltl_destroy(p);
    return f;
  }

  // The satisfiability check's answer: 'S' satisfiable, 'B' no witness up
  // to the bound, 'U' unsatisfiable.
  char sat(const std::string& decls, const std::string& text, int algorithm = HRELTL_SAT_BMC)
  {
    std::string all = "VAR " + decls + " CONSTRAINT " + text;
    EXPECT_EQ(Hreltl_parser_read_from_string(env, all.c_str()), 0) << all;
    Hreltl_ptr p = Hreltl_compile(env, hreltl_parsed);
    hreltl_test_satisfiability(env, p, algorithm);
    Hreltl_destroy(p);
    switch (Hreltl_get_status(env)) {
      case HRELTL_STATUS_SAT: return 'S';
      case HRELTL_STATUS_UNSAT: return 'U';
      default: return 'B';
    }
  }

  // The verdict of a property of a problem without continuous variables,
  // checked by BDD through the HRELTL-to-LTL step that reads it as plain
  // LTL; the step translates a property once.
  PropStatus no_continuous_bdd_status(const std::string& decls, const std::string& property)
  {
    std::string text = "VAR " + decls + " CONSTRAINT TRUE";
    EXPECT_EQ(Hreltl_parser_read_from_string(env, text.c_str()), 0);
    Hreltl_ptr problem = Hreltl_compile(env, hreltl_parsed);
    DravinTranslateBase_ptr step = DravinHreltlNoContinuous2Ltl_create(env, (HrcNode_ptr)problem);
    EXPECT_FALSE(DravinTranslateBase_is_dst_abstract(step));
    Prop_ptr prop = Prop_create_partial(env, formula(decls, property), Prop_Ltl);
    Prop_ptr dst = DravinTranslateBase_trans_prop(step, prop);
    EXPECT_NE(dst, nullptr);
    EXPECT_EQ(DravinTranslateBase_trans_prop(step, prop), dst);
    EXPECT_EQ(DravinTranslate_go_trux(DravinTranslateBase_get_dst_env(step), DravinTranslateBase_get_dst_cmps(step),
                                      (SexpFsm_ptr)DravinTranslateBase_get_dst_model(step)),
              0);
    DravinMcWrapper_ptr w = DravinHreltlWrap_create(step, 2, DRAVIN_HRELTL_WRAP_BDD, nullptr);
    EXPECT_EQ(DravinMcWrapper_call_mc(w, prop), 0);
    const PropStatus status = Prop_get_status(prop);
    DravinHreltlWrap_destroy(w);
    Prop_destroy(prop);
    DravinHreltlNoContinuous2Ltl_destroy(step);
    Hreltl_destroy(problem);
    return status;
  }

  // The states of a trace of the environment, values read as numbers.
  std::vector<State> states(int trace)
  {
    auto traces = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR);
    Trace_ptr tr = TraceMgr_get_trace_at_index(traces, trace - 1);
    std::vector<State> out;
    if (tr == nullptr) return out;
    TraceIter step;
    TRACE_FOREACH(tr, step)
    {
      State st;
      TraceSymbolsIter si;
      node_ptr sym;
      TRACE_SYMBOLS_FOREACH(tr, TRACE_ITER_ALL, si, sym)
      {
        node_ptr v = Trace_step_get_value(tr, step, sym);
        if (v == nullptr) continue;
        const std::string name = in_env(sym), text = in_env(v);
        if (name.size() > 6 && name.compare(name.size() - 6, 6, ".EVENT") == 0) {
          st.event = text;
        } else if (text == "TRUE" || text == "FALSE") {
          st.v[name] = text == "TRUE";
        } else if (text.rfind("f'", 0) == 0) {
          const size_t slash = text.find('/');
          st.v[name] = std::stod(text.substr(2, slash - 2)) / std::stod(text.substr(slash + 1));
        } else {
          st.v[name] = std::stod(text);
        }
      }
      out.push_back(st);
    }
    return out;
  }

  std::string in_env(node_ptr n)
  {
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
    std::string out = s;
    free(s);
    return out;
  }

  TarvoEnv_ptr env = nullptr;
  cmp_struct_ptr env_cmps = nullptr;
  cmp_struct_ptr saved_cmps = nullptr;
};

// A tank filled at a rate between 1 and 2 up to 10, drained to 0.
const char* kTank =
    "MODULE main VAR t : Tank;\n"
    "MODULE Tank EVENT drain;\n"
    "VAR level : continuous;\n"
    "INIT level = 0\n"
    "INVAR level <= 10\n"
    "FLOW der(level) >= 1 & der(level) <= 2\n"
    "TRANS next(level) = 0\n";
const char* kTankDecls = "t.level : continuous;";
const char* kTankHreltl =
    "t.level = 0 & G (t.level <= 10) & G (der(t.level) >= 1 & der(t.level) <= 2) & G (STEP -> next(t.level) = 0)";

// A thermostat between 18 and 22 heating and cooling at rate 1.
const char* kThermo =
    "MODULE main VAR h : Heater;\n"
    "MODULE Heater EVENT switch;\n"
    "VAR temp : continuous; on : boolean;\n"
    "INIT temp = 20 & on\n"
    "INVAR (on -> temp <= 22) & (!on -> temp >= 18)\n"
    "FLOW (on -> der(temp) = 1) & (!on -> der(temp) = -1)\n"
    "TRANS next(on) = !on & next(temp) = temp\n";
const char* kThermoDecls = "h.temp : continuous; h.on : boolean;";
const char* kThermoHreltl =
    "h.temp = 20 & h.on & G (h.on -> h.temp <= 22) & G (!h.on -> h.temp >= 18) & G (h.on -> der(h.temp) = 1) & "
    "G (!h.on -> der(h.temp) = -1) & G (STEP -> next(h.on) = !h.on & next(h.temp) = h.temp)";


// Replays a run: the initial state, every state within the invariant,
// every step a discrete step of the model or a timed step whose change has
// the flow's sign.
using Replay = bool (*)(const std::vector<State>& run);

bool tank_run(const std::vector<State>& run)
{
  if (run.empty() || run[0].v.at("t.level") != 0) return false;
  for (size_t i = 0; i < run.size(); ++i) {
    const double l = run[i].v.at("t.level");
    if (l < 0 || l > 10) return false;
    if (i == 0) continue;
    const double before = run[i - 1].v.at("t.level");
    if (run[i].event == "drain" && l != 0) return false;
    if (run[i].event == "timed" && l < before) return false;
  }
  return true;
}

bool thermo_run(const std::vector<State>& run)
{
  if (run.empty() || run[0].v.at("h.temp") != 20 || run[0].v.at("h.on") != 1) return false;
  for (size_t i = 0; i < run.size(); ++i) {
    const double t = run[i].v.at("h.temp");
    const bool on = run[i].v.at("h.on") != 0;
    if (on ? t > 22 : t < 18) return false;
    if (i == 0) continue;
    const State& b = run[i - 1];
    if (run[i].event == "switch" && (t != b.v.at("h.temp") || on == (b.v.at("h.on") != 0))) return false;
    if (run[i].event == "timed" && (on != (b.v.at("h.on") != 0) || (on ? t < b.v.at("h.temp") : t > b.v.at("h.temp"))))
      return false;
  }
  return true;
}

struct Case {
  const char* model;
  const char* decls;
  const char* constraints;
  const char* property;
  bool holds;
  Replay replay;
  // A state that shows the violation: one exists for G, every state is
  // one for F.
  bool (*bad)(const State& s);
  bool globally;
};

const Case kCases[] = {
    {kTank, kTankDecls, kTankHreltl, "G t.level <= 10", true, tank_run, nullptr, true},
    {kTank, kTankDecls, kTankHreltl, "G t.level < 10", false, tank_run,
     [](const State& s) { return s.v.at("t.level") >= 10; }, true},
    {kTank, kTankDecls, kTankHreltl, "G t.level >= 0", true, tank_run, nullptr, true},
    {kTank, kTankDecls, kTankHreltl, "F t.level >= 5", false, tank_run,
     [](const State& s) { return s.v.at("t.level") < 5; }, false},
    {kTank, kTankDecls, kTankHreltl, "G (t.level = 10 -> X t.level = 0)", true, tank_run, nullptr, true},
    {kThermo, kThermoDecls, kThermoHreltl, "G (h.temp >= 18 & h.temp <= 22)", true, thermo_run, nullptr, true},
    {kThermo, kThermoDecls, kThermoHreltl, "G h.temp <= 21", false, thermo_run,
     [](const State& s) { return s.v.at("h.temp") > 21; }, true},
    {kThermo, kThermoDecls, kThermoHreltl, "G h.temp > 17", true, thermo_run, nullptr, true},
    {kThermo, kThermoDecls, kThermoHreltl, "G (h.on | h.temp < 22)", false, thermo_run,
     [](const State& s) { return s.v.at("h.on") == 0 && s.v.at("h.temp") >= 22; }, true},
};

TEST_F(HreltlWrapTest, BmcVerdictsAgreeWithSatisfiability)
{
  OptsHandler_set_int_option_value(OptsHandler_of(env), "bmc_length", 10);
  int replayed = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.property);
    const char oracle = sat(c.decls, std::string(c.constraints) + " & !(" + c.property + ")");
    EXPECT_EQ(oracle, c.holds ? 'B' : 'S');
    for (int engine : {DRAVIN_HRELTL_WRAP_BMC, DRAVIN_HRELTL_WRAP_SBMC}) {
      DravinTranslateComp_ptr comp = chain(c.model);
      ASSERT_NE(comp, nullptr);
      Prop_ptr prop = Prop_create_partial(env, formula(c.decls, c.property), Prop_Ltl);
      auto opts = new DravinHreltlWrapAlgOpts{0, 10, 10};
      DravinMcWrapper_ptr w = DravinHreltlWrap_create((DravinTranslateBase_ptr)comp, 1, engine, opts);
      ASSERT_TRUE(DravinMcWrapper_is_initialized(w));
      // The verdict is printed on the source output with the bound the
      // inner wrapper was given.
      StreamMgr_ptr streams = StreamMgr_of(env);
      FILE* before = StreamMgr_reset_output_stream(streams);
      StreamMgr_set_output_stream(streams, tmpfile());
      EXPECT_EQ(DravinMcWrapper_call_mc(w, prop), 0);
      FILE* out = StreamMgr_reset_output_stream(streams);
      StreamMgr_set_output_stream(streams, before);
      std::string printed(8192, '\0');
      rewind(out);
      printed.resize(fread(printed.data(), 1, printed.size(), out));
      fclose(out);
      if (c.holds) {
        EXPECT_NE(printed.find(" is unknown\n--  no proof or counter-example found with bound 10\n"), std::string::npos)
            << printed;
      }
      EXPECT_EQ(Prop_get_status(prop), c.holds ? Prop_Unchecked : Prop_False);
      if (!c.holds && Prop_get_status(prop) == Prop_False) {
        // The counterexample speaks of the network's variables and is a
        // run of the network that violates the property.
        std::vector<State> run = states(Prop_get_trace(prop));
        EXPECT_TRUE(c.replay(run));
        bool shown = !c.globally;
        for (const State& st : run) shown = c.globally ? shown || c.bad(st) : shown && c.bad(st);
        EXPECT_TRUE(shown);
        ++replayed;
      }
      DravinHreltlWrap_destroy(w);
      Prop_destroy(prop);
      DravinTranslateComp_destroy(comp);
    }
  }
  EXPECT_EQ(replayed, 8);
}

}  // namespace

namespace {

// One HRELTL-to-LTL step serves one property: asked again it answers with
// the same destination property, a second property is an internal error.
TEST_F(HreltlWrapTest, OneHreltlToLtlStepTranslatesOneProperty)
{
  DravinTranslateComp_ptr comp = chain(kTank);
  ASSERT_NE(comp, nullptr);
  DravinTranslateBase_ptr step = DravinHreltl2Ltl_create((DravinTranslateBase_ptr)comp);
  EXPECT_EQ(DravinHreltl2Ltl_get_trans_comp(step), (DravinTranslateBase_ptr)comp);
  Prop_ptr prop = Prop_create_partial(env, formula(kTankDecls, "G t.level <= 10"), Prop_Ltl);
  Prop_ptr dst = DravinTranslateBase_trans_prop(step, prop);
  ASSERT_NE(dst, nullptr);
  EXPECT_NE(dst, prop);
  EXPECT_EQ(DravinTranslateBase_trans_prop(step, prop), dst);
  Prop_ptr other = Prop_create_partial(env, formula(kTankDecls, "G t.level >= 0"), Prop_Ltl);
  EXPECT_DEATH(DravinTranslateBase_trans_prop(step, other), "");
  Prop_destroy(other);
  DravinHreltl2Ltl_destroy(step);
  Prop_destroy(prop);
  DravinTranslateComp_destroy(comp);
}

// The HRELTL-to-LTL step discretises its formula in an environment of its
// own: the source environment keeps no symbol table of it and its table
// gains no symbol, while the destination declares the discretisation's
// step length and time point.
TEST_F(HreltlWrapTest, HreltlToLtlStepLeavesTheSourceEnvironmentAlone)
{
  DravinTranslateComp_ptr comp = chain(kTank);
  ASSERT_NE(comp, nullptr);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  auto kept = [&] {
    auto tables = (Olist_ptr)TarvoEnv_get_value(env, "ehreltlsattables");
    return tables != nullptr ? Olist_get_size(tables) : 0;
  };
  const int tables = kept(), symbols = SymbTable_get_symbols_num(st);
  DravinTranslateBase_ptr step = DravinHreltl2Ltl_create((DravinTranslateBase_ptr)comp);
  Prop_ptr prop = Prop_create_partial(env, formula(kTankDecls, "G (t.level <= 10 & F t.level > 1)"), Prop_Ltl);
  ASSERT_NE(DravinTranslateBase_trans_prop(step, prop), nullptr);
  EXPECT_EQ(kept(), tables);
  EXPECT_EQ(SymbTable_get_symbols_num(st), symbols);
  TarvoEnv_ptr dst = DravinTranslateBase_get_dst_env(step);
  auto dst_st = (SymbTable_ptr)TarvoEnv_get_value(dst, ENV_SYMB_TABLE);
  auto declared = [&](const char* name) {
    node_ptr sym = sym_intern(dst, name);
    return SymbTable_is_symbol_declared(dst_st, sym) ||
           SymbTable_is_symbol_declared(dst_st, CompileFlatten_concat_contexts(dst, nullptr, sym));
  };
  EXPECT_TRUE(declared("delta_time"));
  EXPECT_TRUE(declared("time_point"));
  DravinHreltl2Ltl_destroy(step);
  Prop_destroy(prop);
  DravinTranslateComp_destroy(comp);
}

}  // namespace

namespace {

// Properties on derivatives. At a discrete step of the network the
// derivative a property reads is the one of the current mode's flow, as on
// timed steps: "G der(t.level) <= 2" holds on the tank, whose flow keeps the
// rate within [1, 2] (it used to come back false through a free value
// there), and "G (h.on -> der(h.temp) > 0)" on the thermostat. Violations
// are genuine counterexamples, decided both by bounded model checking and
// by the k-zeno check, and agree with the satisfiability check of the model
// written as constraints. The k-zeno check gets 8 frames: with implicit
// abstraction its counterexample for "G (h.on -> der(h.temp) >= 2)" needs
// a seventh frame.
TEST_F(HreltlWrapTest, DerivativePropertiesAreDecided)
{
  OptsHandler_set_int_option_value(OptsHandler_of(env), "bmc_length", 6);
  struct DerCase {
    const char* model;
    const char* decls;
    const char* constraints;
    const char* property;
    bool holds;
  } cases[] = {
      {kTank, kTankDecls, kTankHreltl, "G der(t.level) <= 2", true},
      {kTank, kTankDecls, kTankHreltl, "G der(t.level) >= 1", true},
      {kTank, kTankDecls, kTankHreltl, "G der(t.level) <= 1", false},
      {kTank, kTankDecls, kTankHreltl, "G (t.level > 0 -> der(t.level) < 2)", false},
      {kThermo, kThermoDecls, kThermoHreltl, "G (h.on -> der(h.temp) > 0)", true},
      {kThermo, kThermoDecls, kThermoHreltl, "G (!h.on -> der(h.temp) = -1)", true},
      {kThermo, kThermoDecls, kThermoHreltl, "G (h.on -> der(h.temp) >= 2)", false},
      {kThermo, kThermoDecls, kThermoHreltl, "G der(h.temp) > 0", false},
  };
  for (const DerCase& c : cases) {
    SCOPED_TRACE(c.property);
    const std::string negation = std::string(c.constraints) + " & !(" + c.property + ")";
    EXPECT_EQ(sat(c.decls, negation), c.holds ? 'B' : 'S');
    EXPECT_EQ(sat(c.decls, negation, HRELTL_SAT_KZENO), c.holds ? 'U' : 'S');
    for (int engine : {DRAVIN_HRELTL_WRAP_BMC, DRAVIN_HRELTL_WRAP_KZENO}) {
      const bool kzeno = engine == DRAVIN_HRELTL_WRAP_KZENO;
      DravinTranslateComp_ptr comp = chain(c.model, kzeno);
      ASSERT_NE(comp, nullptr);
      Prop_ptr prop = Prop_create_partial(env, formula(c.decls, c.property), Prop_Ltl);
      DravinMcWrapper_ptr w =
          DravinHreltlWrap_create((DravinTranslateBase_ptr)comp, 1, engine, new DravinHreltlWrapAlgOpts{0, 8, 6});
      EXPECT_EQ(DravinMcWrapper_call_mc(w, prop), 0);
      const PropStatus holds = kzeno ? Prop_True : Prop_Unchecked;
      EXPECT_EQ(Prop_get_status(prop), c.holds ? holds : Prop_False) << (kzeno ? "k-zeno" : "BMC");
      if (!c.holds) {
        EXPECT_GT(Prop_get_trace(prop), 0);
      }
      DravinHreltlWrap_destroy(w);
      Prop_destroy(prop);
      DravinTranslateComp_destroy(comp);
    }
  }
}

// A decided property is left alone; a wrapper made without options has
// them zeroed.
TEST_F(HreltlWrapTest, DecidedPropertiesAndDefaultOptions)
{
  DravinTranslateComp_ptr comp = chain(kTank);
  ASSERT_NE(comp, nullptr);
  DravinMcWrapper_ptr plain = DravinHreltlWrap_create((DravinTranslateBase_ptr)comp, 1, DRAVIN_HRELTL_WRAP_BMC, nullptr);
  const DravinHreltlWrapAlgOpts* o = DravinHreltlWrap_get_opts(plain);
  EXPECT_EQ(o->candidate_mode + o->bound + o->limit, 0);
  DravinHreltlWrap_destroy(plain);

  Prop_ptr prop = Prop_create_partial(env, formula(kTankDecls, "G t.level < 10"), Prop_Ltl);
  DravinMcWrapper_ptr w =
      DravinHreltlWrap_create((DravinTranslateBase_ptr)comp, 1, DRAVIN_HRELTL_WRAP_BMC, new DravinHreltlWrapAlgOpts{0, 4, 4});
  EXPECT_EQ(DravinMcWrapper_call_mc(w, prop), 0);
  ASSERT_EQ(Prop_get_status(prop), Prop_False);
  const int trace = Prop_get_trace(prop);
  EXPECT_EQ(DravinMcWrapper_call_mc(w, prop), 0);
  EXPECT_EQ(Prop_get_trace(prop), trace);
  DravinHreltlWrap_destroy(w);
  Prop_destroy(prop);
  DravinTranslateComp_destroy(comp);
}

// The requirements analysis of no model checks the formulas on the
// translation of the model the front end holds, taken at its first check
// and kept for the later ones: an assertion under no requirement is the
// assertion itself, decided as the wrapper decides it.
TEST_F(HreltlWrapTest, RequirementsWithoutAModelAreCheckedOnTheHeldTranslation)
{
  DravinTranslateComp_ptr comp = chain(kTank);
  ASSERT_NE(comp, nullptr);
  DravinTranslateComp_destroy(comp);
  OptsHandler_set_int_option_value(OptsHandler_of(env), "bmc_length", 4);
  DravinReqan_ptr a = DravinReqan_create(env, nullptr, REQAN_LANGUAGE_HRELTL);
  Set_t none = Set_MakeEmpty();
  for (const char* text : {"G t.level < 10", "G t.level < 12"}) {
    Prop_ptr assertion = Prop_create_partial(env, formula(kTankDecls, text), Prop_Ltl);
    Prop_ptr r = DravinReqan_check_assertion(a, none, assertion, DRAVIN_REQAN_SMT_BMC);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Prop_get_expr_core(r), Prop_get_expr_core(assertion)) << text;
    Prop_ptr direct = Prop_create_partial(env, formula(kTankDecls, text), Prop_Ltl);
    DravinMcWrapper_ptr w = DravinHreltlWrap_create((DravinTranslateBase_ptr)(comp = DravinTranslate_get_src2mono(env)), 1,
                                                    DRAVIN_HRELTL_WRAP_BMC, new DravinHreltlWrapAlgOpts{0, 4, 4});
    EXPECT_EQ(DravinMcWrapper_call_mc(w, direct), 0);
    EXPECT_EQ(Prop_get_status(r), Prop_get_status(direct)) << text;
    if (text[12] == '0') { EXPECT_EQ(Prop_get_status(r), Prop_False); }
    DravinHreltlWrap_destroy(w);
    DravinTranslateComp_destroy(comp);
    Prop_destroy(direct);
    Prop_destroy(r);
    Prop_destroy(assertion);
  }
  Set_ReleaseSet(none);
  DravinReqan_destroy(a);
}

}  // namespace

namespace {

// Each engine refuses the translations it cannot serve, says why, and the
// check does not reach it.
// A network whose only process is the unnamed main one gives the BMC
// wrapper no delta or event variable: its fairness machine stays empty and
// the check runs on the copy of the destination model.
// The requirements analysis of a model compiles a copy of it and builds
// the chain at its first check; a later check with another code reuses
// that chain, and an engine that refuses it fails the check (the wrapper's
// message, then the analysis's). The chain of BMC has no time variable,
// which k-zeno needs; the chain of k-zeno has it, which BMC refuses.
TEST_F(HreltlWrapTest, RequirementsOfAModelReuseTheFirstTranslation)
{
  OptsHandler_set_int_option_value(OptsHandler_of(env), "bmc_length", 8);
  HrcNode_ptr model = hierarchy(kTank);
  ASSERT_NE(model, nullptr);
  struct Order {
    int first, second;
    const char* refusal;
  } orders[] = {
      {DRAVIN_REQAN_SMT_BMC, DRAVIN_REQAN_KZENO, "KZeno check cannot be applied without a time variable!"},
      {DRAVIN_REQAN_KZENO, DRAVIN_REQAN_SMT_BMC, "This algorithm only works without the additional time variable!"},
  };
  for (const Order& o : orders) {
    SCOPED_TRACE(o.refusal);
    forget_model();
    DravinReqan_ptr a = DravinReqan_create(env, model, REQAN_LANGUAGE_HRELTL);
    PropStatus status = Prop_Unchecked;
    std::string err;
    Prop_ptr first = nullptr;
    ASSERT_TRUE(assertion_check(a, kTankDecls, "G t.level < 10", o.first, &status, &err, &first)) << err;
    EXPECT_EQ(status, Prop_False) << err;
    EXPECT_GT(Prop_get_trace(first), 0);
    // The property: TRUE implies the assertion, with the assertion's type.
    EXPECT_EQ(in_env(Prop_get_expr_core(first)), in_env(formula(kTankDecls, "G t.level < 10")));
    EXPECT_EQ(Prop_get_type(first), Prop_Ltl);
    Prop_destroy(first);
    // (the wrapper reports on the error stream of the chain's environment)
    testing::internal::CaptureStderr();
    EXPECT_FALSE(assertion_check(a, kTankDecls, "G t.level < 12", o.second, &status, &err));
    const std::string chain_err = testing::internal::GetCapturedStderr();
    EXPECT_NE(chain_err.find(o.refusal), std::string::npos) << chain_err;
    EXPECT_NE(err.find("The hybrid requirements check failed.\n"), std::string::npos) << err;
    DravinReqan_destroy(a);
  }
  DravinHrcNode_destroy_recur(DRAVIN_HRC_NODE(model));
}

// A type error in the compiled copy of the model raises the type-system
// error to the caller's recovery point.
TEST_F(HreltlWrapTest, RequirementsOfAnIllTypedModelRaiseTheTypeError)
{
  std::string ill = kTank;
  ill.replace(ill.find("INIT level = 0"), 14, "INIT level = TRUE");
  HrcNode_ptr model = hierarchy(ill);
  ASSERT_NE(model, nullptr);
  forget_model();
  DravinReqan_ptr a = DravinReqan_create(env, model, REQAN_LANGUAGE_HRELTL);
  PropStatus status = Prop_Unchecked;
  std::string err;
  EXPECT_FALSE(assertion_check(a, kTankDecls, "G t.level < 10", DRAVIN_REQAN_SMT_BMC, &status, &err));
  EXPECT_NE(err.find("Type System Violation detected"), std::string::npos) << err;
  DravinReqan_destroy(a);
  DravinHrcNode_destroy_recur(DRAVIN_HRC_NODE(model));
}

TEST_F(HreltlWrapTest, BmcWithoutANamedProcessChecksTheModelAsItIs)
{
  const char* model =
"MODULE main\nVAR b : boolean;\nINIT b\nTRANS next(b) = b\n";
  DravinTranslateComp_ptr comp = chain(model);
  ASSERT_NE(comp, nullptr);
  DravinMcWrapper_ptr w = DravinLtlBmcWrap_create((DravinTranslateBase_ptr)comp, 1, 3, 1);
  ASSERT_TRUE(DravinMcWrapper_is_initialized(w));
  for (auto [text, status] : {std::pair{"G b", Prop_Unchecked}, std::pair{"F !b", Prop_False},
                              std::pair{"G !b", Prop_False}}) {
    Prop_ptr prop = Prop_create_partial(env, formula("b : boolean;", text), Prop_Ltl);
    StreamMgr_ptr streams = StreamMgr_of(env);
    FILE* before = StreamMgr_reset_output_stream(streams);
    StreamMgr_set_output_stream(streams, tmpfile());
    EXPECT_EQ(DravinMcWrapper_call_mc(w, prop), 0) << text;
    fclose(StreamMgr_reset_output_stream(streams));
    StreamMgr_set_output_stream(streams, before);
    EXPECT_EQ(Prop_get_status(prop), status) << text;
    Prop_destroy(prop);
  }
  DravinLtlBmcWrap_destroy(w);
  DravinTranslateComp_destroy(comp);
}

TEST_F(HreltlWrapTest, EnginesRefuseTranslationsTheyCannotServe)
{
  struct Refusal {
    bool add_time_var;
    bool local_time;  // the untiming options say local time (checked first)
    int engine;
    const char* message;
  } refusals[] = {
      {true, false, DRAVIN_HRELTL_WRAP_BMC, "This algorithm only works without the additional time variable!\n"},
      {true, false, DRAVIN_HRELTL_WRAP_SBMC, "This algorithm only works without the additional time variable!\n"},
      {false, false, DRAVIN_HRELTL_WRAP_KZENO,
       "KZeno check cannot be applied without a time variable!\n(do NOT use the option \"-n\" in "
       "dravin_untime_network).\n"},
      {true, true, DRAVIN_HRELTL_WRAP_BMC, "This algorithm only works with global-time semantic!\n"},
      {false, true, DRAVIN_HRELTL_WRAP_KZENO, "KZeno check cannot be applied when using local-time semantic.\n"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.message);
    DravinTranslateComp_ptr comp = chain(kTank, r.add_time_var);
    ASSERT_NE(comp, nullptr);
    auto h2d = (DravinHyb2DiscOpt_ptr)DravinTranslateBase_get_opt(DravinTranslate_get_hyb2disc(env));
    const int untime = DravinHyb2DiscOpt_get_untime_mode(h2d);
    if (r.local_time) DravinHyb2DiscOpt_set_untime_mode(h2d, 2);
    Prop_ptr prop = Prop_create_partial(env, formula(kTankDecls, "G t.level < 10"), Prop_Ltl);
    StreamMgr_ptr streams = StreamMgr_of(env);
    FILE* err = tmpfile();
    StreamMgr_set_error_stream(streams, err);
    DravinMcWrapper_ptr w =
        DravinHreltlWrap_create((DravinTranslateBase_ptr)comp, 1, r.engine, new DravinHreltlWrapAlgOpts{0, 4, 4});
    EXPECT_EQ(DravinMcWrapper_call_mc(w, prop), 1);
    StreamMgr_reset_error_stream(streams);
    EXPECT_EQ(Prop_get_status(prop), Prop_Unchecked);
    std::string text(4096, '\0');
    rewind(err);
    text.resize(fread(text.data(), 1, text.size(), err));
    fclose(err);
    // The message, once, after the encoder's warnings.
    const std::string m = r.message;
    EXPECT_EQ(text.find(m), text.size() - std::min(text.size(), m.size())) << text;
    // and no other refusal
    for (const char* other : {"This algorithm", "KZeno check"}) {
      const size_t at = text.find(other);
      EXPECT_TRUE(at == std::string::npos || at == text.find(m)) << text;
    }
    DravinHyb2DiscOpt_set_untime_mode(h2d, untime);
    DravinHreltlWrap_destroy(w);
    Prop_destroy(prop);
    DravinTranslateComp_destroy(comp);
  }
}

// The k-zeno check over a network with the time variable decides both
// ways; the satisfiability check by k-zeno on the constraints agrees, and
// every counterexample replays.
TEST_F(HreltlWrapTest, KZenoVerdictsAgreeWithSatisfiability)
{
  OptsHandler_set_int_option_value(OptsHandler_of(env), "bmc_length", 10);
  int replayed = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.property);
    const char oracle = sat(c.decls, std::string(c.constraints) + " & !(" + c.property + ")", HRELTL_SAT_KZENO);
    EXPECT_EQ(oracle, c.holds ? 'U' : 'S');
    DravinTranslateComp_ptr comp = chain(c.model, true);
    ASSERT_NE(comp, nullptr);
    Prop_ptr prop = Prop_create_partial(env, formula(c.decls, c.property), Prop_Ltl);
    DravinMcWrapper_ptr w = DravinHreltlWrap_create((DravinTranslateBase_ptr)comp, 1, DRAVIN_HRELTL_WRAP_KZENO,
                                                    new DravinHreltlWrapAlgOpts{0, 10, 10});
    EXPECT_EQ(DravinMcWrapper_call_mc(w, prop), 0);
    EXPECT_EQ(Prop_get_status(prop), c.holds ? Prop_True : Prop_False);
    if (!c.holds && Prop_get_status(prop) == Prop_False) {
      std::vector<State> run = states(Prop_get_trace(prop));
      EXPECT_TRUE(c.replay(run));
      bool shown = !c.globally;
      for (const State& st : run) shown = c.globally ? shown || c.bad(st) : shown && c.bad(st);
      EXPECT_TRUE(shown);
      ++replayed;
    }
    DravinHreltlWrap_destroy(w);
    Prop_destroy(prop);
    DravinTranslateComp_destroy(comp);
  }
  EXPECT_EQ(replayed, 4);
}

}  // namespace

namespace {

// Factor candidates: mode 0 is the number 1 alone; the weak bound lists
// the frozen variables and non-integer constants of invariants and
// transitions, then the largest integer (flows and INIT do not count).
TEST_F(HreltlWrapTest, FactorCandidates)
{
  DravinTranslateComp_ptr comp = chain(
      "MODULE main VAR t : Proc;\n"
      "MODULE Proc EVENT go;\n"
      "VAR x : continuous;\nFROZENVAR p : real;\n"
      "INIT x = 0 & p = 20\n"
      "INVAR x <= 7 & x >= p - 3\n"
      "FLOW der(x) = 5\n"
      "TRANS next(x) = 2.5\n");
  ASSERT_NE(comp, nullptr);
  DravinLtlBounds_ptr b = DravinLtlBounds_create(DravinTranslate_get_hyb2disc(env));
  auto texts = [&](Olist_ptr l) {
    std::string out;
    for (Oiter it = Olist_first(l); !Oiter_is_end(it); it = Oiter_next(it)) out += in_env((node_ptr)Oiter_element(it)) + ";";
    Olist_destroy(l);
    return out;
  };
  EXPECT_EQ(texts(DravinLtlBounds_compute_bound(b, 0)), "1;");
  EXPECT_EQ(texts(DravinLtlBounds_compute_weak_bound(b)), "t.p;2.5;7;");
  EXPECT_EQ(texts(DravinLtlBounds_compute_bound(b, 1)), "t.p;2.5;7;1;");
  DravinLtlBounds_destroy(b);
  DravinTranslateComp_destroy(comp);
  // Assignments count as the invariant and transition constraints they are.
  comp = chain(
      "MODULE main VAR t : Proc;\n"
      "MODULE Proc EVENT go;\n"
      "VAR x : continuous; k : 0..20; m : 0..20;\n"
      "INVAR x <= 7\n"
      "FLOW der(x) = 1\n"
      "ASSIGN next(k) := 11; m := 13;\n");
  ASSERT_NE(comp, nullptr);
  b = DravinLtlBounds_create(DravinTranslate_get_hyb2disc(env));
  EXPECT_EQ(texts(DravinLtlBounds_compute_weak_bound(b)), "13;");
  DravinLtlBounds_destroy(b);
  DravinTranslateComp_destroy(comp);
}

// The model bound: the time after which a linear predicate over a
// continuous variable is crossed in a mode; predicates on discrete
// variables (k <= 2, next(k) = k) give none. The rate of a mode's
// equality used to end the program as an impossible case.
TEST_F(HreltlWrapTest, ModelBoundsAreCrossingTimes)
{
  DravinTranslateComp_ptr comp = chain(
      "MODULE main VAR t : Proc;\n"
      "MODULE Proc EVENT go;\n"
      "VAR x : continuous; fast : boolean; k : 0..3;\n"
      "INIT x = 0\n"
      "INVAR x <= 10 & k <= 2\n"
      "FLOW (fast -> der(x) = 2) & (!fast -> der(x) = 2)\n"
      "TRANS next(x) = x & next(k) = k\n");
  ASSERT_NE(comp, nullptr);
  DravinLtlBounds_ptr b = DravinLtlBounds_create(DravinTranslate_get_hyb2disc(env));
  std::string out;
  Olist_ptr l = DravinLtlBounds_compute_bound_model(b);
  for (Oiter it = Olist_first(l); !Oiter_is_end(it); it = Oiter_next(it)) out += in_env((node_ptr)Oiter_element(it)) + ";";
  Olist_destroy(l);
  // The two modes (fast and !fast; both guards together cannot hold) cross
  // x <= 10 after the same time (10 - x) / 2, with the rate from the flow
  // analysis as the exact quotient 2 / 1: one bound.
  EXPECT_EQ(out, "(10 - t.x) / (2 / f'1/1);");
  DravinLtlBounds_destroy(b);
  DravinTranslateComp_destroy(comp);
  // The consequent of an invariant implication and the antecedent of a
  // transition implication (negated: x < 3) are crossed at rate 2; the
  // discrete predicate and the relations over next values give nothing.
  comp = chain(
      "MODULE main VAR t : Proc;\n"
      "MODULE Proc EVENT go;\n"
      "VAR x : continuous; fast : boolean; k : 0..3;\n"
      "INIT x = 0\n"
      "INVAR (fast -> x <= 5) & k <= 2\n"
      "FLOW der(x) = 2\n"
      "TRANS (x >= 3 -> next(k) = k) & next(x) = x\n");
  ASSERT_NE(comp, nullptr);
  b = DravinLtlBounds_create(DravinTranslate_get_hyb2disc(env));
  out.clear();
  l = DravinLtlBounds_compute_bound_model(b);
  for (Oiter it = Olist_first(l); !Oiter_is_end(it); it = Oiter_next(it)) out += in_env((node_ptr)Oiter_element(it)) + ";";
  Olist_destroy(l);
  EXPECT_EQ(out, "(5 - t.x) / (2 / f'1/1);(3 - t.x) / (2 / f'1/1);");
  DravinLtlBounds_destroy(b);
  DravinTranslateComp_destroy(comp);
}

}  // namespace

namespace {

// BDD LTL checking of a discrete network through the wrapper: verdicts
// both ways, and the counterexample maps back to the processes.
TEST_F(HreltlWrapTest, BddVerdictsOnADiscreteNetwork)
{
  reset();
  auto status = (DravinCompileStruct_ptr)TarvoEnv_get_value(env, DRAVIN_ENV_COMPILE_STRUCT);
  std::string path = write_file("pair.lumo",
                                "MODULE main VAR p : P; q : P;\n"
                                "SYNC p, q EVENTS inc, inc;\n"
                                "LTLSPEC G p.x = q.x\n"
                                "LTLSPEC G p.x < 3\n"
                                "LTLSPEC G F p.x = 0\n"
                                "MODULE P EVENT inc, other;\n"
                                "VAR x : 0..3;\nINIT x = 0\n"
                                "TRANS (EVENT = inc -> next(x) = (x + 1) mod 4) & (EVENT = other -> next(x) = x)\n");
  ASSERT_EQ(DravinParseFile(env, status, path.c_str()), 0);
  ASSERT_EQ(DravinCompileModel(env, status, true), 0);
  ASSERT_EQ(DravinTranslate_async2sync(env, false, true), 0);
  ASSERT_EQ(DravinTranslate_net2mono(env, false), 0);
  DravinTranslateComp_ptr comp = DravinTranslate_get_src2mono(env);
  ASSERT_NE(comp, nullptr);
  DravinMcWrapper_ptr w = DravinHreltlWrap_create((DravinTranslateBase_ptr)comp, 2, DRAVIN_HRELTL_WRAP_BDD, nullptr);
  auto db = (PropDbAccessor_ptr)DravinProp_get_db_accessor(env);
  // Equal counters; a reachable 3; p may stay away from 0 (q's other).
  const PropStatus expected[] = {Prop_True, Prop_False, Prop_False};
  // Each check stores a flat hierarchy of its own over the destination
  // table, and the destination flattener runs.
  TarvoEnv_ptr dst = DravinTranslateBase_get_dst_env((DravinTranslateBase_ptr)comp);
  void* stored = nullptr;
  for (int i = 0; i < 3; ++i) {
    Prop_ptr prop = PropDbAccessor_get_prop_at_index(db, i);
    EXPECT_EQ(DravinMcWrapper_call_mc(w, prop), 0);
    EXPECT_EQ(Prop_get_status(prop), expected[i]) << i;
    ASSERT_TRUE(TarvoEnv_has_value(dst, ENV_FLAT_HIERARCHY)) << i;
    auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(dst, ENV_FLAT_HIERARCHY);
    EXPECT_NE((void*)fh, stored) << i;
    EXPECT_EQ(FlatHierarchy_get_symb_table(fh), (SymbTable_ptr)TarvoEnv_get_value(dst, ENV_SYMB_TABLE));
    EXPECT_TRUE(TarvoEnv_has_flag(dst, "flattener_initialized") && TarvoEnv_get_flag(dst, "flattener_initialized"));
    stored = fh;
  }
  Prop_ptr below = PropDbAccessor_get_prop_at_index(db, 1);
  ASSERT_GT(Prop_get_trace(below), 0);
  auto traces = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR);
  Trace_ptr trace = TraceMgr_get_trace_at_index(traces, Prop_get_trace(below) - 1);
  bool reached = false;
  TraceIter step;
  TRACE_FOREACH(trace, step)
  {
    for (const char* name : {"p.x", "q.x"}) {
      node_ptr sym = nullptr;
      TraceSymbolsIter si;
      node_ptr s;
      TRACE_SYMBOLS_FOREACH(trace, TRACE_ITER_ALL, si, s) if (in_env(s) == name) sym = s;
      ASSERT_NE(sym, nullptr) << name;
      node_ptr v = Trace_step_get_value(trace, step, sym);
      if (v != nullptr && in_env(v) == "3") reached = true;
    }
  }
  EXPECT_TRUE(reached);
  DravinHreltlWrap_destroy(w);
  DravinTranslateComp_destroy(comp);
}

}  // namespace

namespace {

// HRELTL properties of a problem without continuous variables, checked by
// BDD LTL model checking through the HRELTL-to-LTL step that reads them as
// plain LTL (time elapses between discrete steps, variables keep their
// values while it does; infinite-precision variables by predicate
// abstraction). Verdicts agree with the k-zeno satisfiability check of the
// negation, and a translated property is translated once.
TEST_F(HreltlWrapTest, PropertiesWithoutContinuousVariablesByBdd)
{
  struct NcCase {
    const char* decls;
    const char* property;
    bool holds;
  } cases[] = {
      {"a : boolean; n : 0..3;", "TRUE", true},
      {"a : boolean; n : 0..3;", "G a", false},
      {"a : boolean; n : 0..3;", "a -> G a", false},
      // Only discrete steps change a: with none changing it, a stays.
      {"a : boolean; n : 0..3;", "(a & G (STEP -> next(a) = a)) -> G a", true},
      {"a : boolean; n : 0..3;", "F G a | G F !a", true},
      {"a : boolean; n : 0..3;", "G (n < 3) | F n = 3", true},
      // X speaks of a discrete step, which need not come.
      {"a : boolean; n : 0..3;", "a -> X a", false},
      // The predicate x > -1 is declared by the abstraction alone: declared
      // again with the module it ended the check with "multiple declaration
      // of identifier".
      {"x : real;", "G (x > 0 -> x > -1)", true},
      {"x : real;", "G x > 0", false},
      // A frozen value is the same in every state: states that each need
      // another value of it do not make a run.
      {"x : integer; FROZENVAR p : integer;", "!(F (x = 3 & x > p) & F (x = 10 & x < p))", true},
      {"x : integer; FROZENVAR p : integer;", "F (x = 3 & x > p) -> G (x < 10 | x > p)", true},
      {"x : integer; FROZENVAR p : integer;", "!(F (x = 3 & x > p) & F (x = 10 & x > p))", false},
  };
  for (const NcCase& c : cases) {
    SCOPED_TRACE(c.property);
    EXPECT_EQ(sat(c.decls, std::string("!(") + c.property + ")", HRELTL_SAT_KZENO), c.holds ? 'U' : 'S');
    reset();
    EXPECT_EQ(no_continuous_bdd_status(c.decls, c.property), c.holds ? Prop_True : Prop_False);
  }
}

// Translating a formula logs nothing of the satisfiability check's stages
// (its rewriting and discretising messages).
TEST_F(HreltlWrapTest, TranslationsDoNotLogTheCheckStages)
{
  OptsHandler_set_int_option_value(OptsHandler_of(env), "verbose_level", 1);
  OStream_ptr log = Logger_get_ostream(Logger_of(env));
  FILE* before = OStream_reset_stream(log);
  OStream_set_stream(log, tmpfile());
  EXPECT_EQ(no_continuous_bdd_status("a : boolean;", "G a"), Prop_False);
  FILE* err = OStream_reset_stream(log);
  OStream_set_stream(log, before);
  OptsHandler_set_int_option_value(OptsHandler_of(env), "verbose_level", 0);
  std::string text(1 << 16, '\0');
  rewind(err);
  text.resize(fread(text.data(), 1, text.size(), err));
  fclose(err);
  EXPECT_EQ(text.find("Rewriting the time_until operator"), std::string::npos) << text;
  EXPECT_EQ(text.find("Discretizing ..."), std::string::npos) << text;
}

// Random properties over a state and a frozen number, checked by BDD
// through the predicate abstraction: every verdict is that of the k-zeno
// satisfiability check of the negation whenever that check decides.
std::string random_frozen(std::mt19937& rng, int depth)
{
  static const char* atoms[] = {"x = 3", "x > p", "x < p", "x = 10", "p > 0", "x > 5"};
  std::uniform_int_distribution<int> pick(0, depth <= 0 ? 0 : 5);
  switch (pick(rng)) {
    case 0: return atoms[std::uniform_int_distribution<int>(0, 5)(rng)];
    case 1: return "G (" + random_frozen(rng, depth - 1) + ")";
    case 2: return "F (" + random_frozen(rng, depth - 1) + ")";
    case 3: return "!(" + random_frozen(rng, depth - 1) + ")";
    case 4: return "(" + random_frozen(rng, depth - 1) + ") | (" + random_frozen(rng, depth - 1) + ")";
    default: return "(" + random_frozen(rng, depth - 1) + ") & (" + random_frozen(rng, depth - 1) + ")";
  }
}

TEST_F(HreltlWrapTest, RandomPropertiesOverAFrozenNumberAgreeWithTheKZenoCheck)
{
  const char* decls = "x : integer; FROZENVAR p : integer;";
  std::mt19937 rng(zelk_test::campaign_seed(20270101));
  const int n = zelk_test::campaign_rounds(8, 60);
  int decided = 0;
  // Half of the properties join two sub-formulas that each need states of
  // their own: those are the runs that a single frozen value must serve.
  auto conj = [&] {
    static const char* rel[] = {"<", ">", "<=", ">=", "="};
    return "x = " + std::to_string(std::uniform_int_distribution<int>(0, 10)(rng)) + " & x " +
           rel[std::uniform_int_distribution<int>(0, 4)(rng)] + " p";
  };
  for (int i = 0; i < n; ++i) {
    const int shape = std::uniform_int_distribution<int>(0, 3)(rng);
    const std::string property = shape == 0   ? "!(F (" + conj() + ") & F (" + conj() + "))"
                                 : shape == 1 ? "F (" + conj() + ") -> G (" + random_frozen(rng, 1) + ")"
                                              : random_frozen(rng, 3);
    SCOPED_TRACE(property);
    const char answer = sat(decls, "!(" + property + ")", HRELTL_SAT_KZENO);
    reset();
    if (answer == 'B') continue;
    ++decided;
    EXPECT_EQ(no_continuous_bdd_status(decls, property), answer == 'U' ? Prop_True : Prop_False);
    reset();
  }
  EXPECT_GT(decided * 2, n);
}

// The k-zeno wrapper starts the flattener of the destination environment
// when it is not running, and stops it again when it goes; one that runs
// already is left running.
TEST_F(HreltlWrapTest, KZenoWrapperStartsOnlyTheFlattenerItStops)
{
  DravinTranslateComp_ptr comp = chain(kTank, true);
  ASSERT_NE(comp, nullptr);
  TarvoEnv_ptr dst = DravinTranslateBase_get_dst_env((DravinTranslateBase_ptr)comp);
  auto running = [&] { return TarvoEnv_has_flag(dst, "flattener_initialized") && TarvoEnv_get_flag(dst, "flattener_initialized"); };
  CompileFlatten_quit_flattener(dst);
  ASSERT_FALSE(running());
  DravinMcWrapper_ptr w = DravinKZenoWrap_create((DravinTranslateBase_ptr)comp, 1, 0, true, true, 4, 4, 0, true);
  ASSERT_TRUE(DravinMcWrapper_is_initialized(w));
  EXPECT_TRUE(running());
  Prop_ptr prop = Prop_create_partial(env, formula(kTankDecls, "G t.level <= 10"), Prop_Ltl);
  EXPECT_EQ(DravinMcWrapper_call_mc(w, prop), 0);
  EXPECT_NE(Prop_get_status(prop), Prop_Unchecked);
  DravinKZenoWrap_destroy(w);
  EXPECT_FALSE(running());
  Prop_destroy(prop);

  CompileFlatten_init_flattener(dst);
  w = DravinKZenoWrap_create((DravinTranslateBase_ptr)comp, 1, 0, true, true, 4, 4, 0, true);
  DravinKZenoWrap_destroy(w);
  EXPECT_TRUE(running());
  DravinTranslateComp_destroy(comp);
}

// The k-zeno problem of a property written as VMT: the monolithic model,
// the property and the factor of the time divergence; a wrapper whose
// preconditions failed writes nothing.
TEST_F(HreltlWrapTest, KZenoProblemAsVmt)
{
  DravinTranslateComp_ptr comp = chain(kTank, true);
  ASSERT_NE(comp, nullptr);
  Prop_ptr prop = Prop_create_partial(env, formula(kTankDecls, "G t.level <= 10"), Prop_Ltl);
  DravinMcWrapper_ptr w = DravinKZenoWrap_create((DravinTranslateBase_ptr)comp, 1, 0, true, true, 4, 4, 0, true);
  ASSERT_TRUE(DravinMcWrapper_is_initialized(w));
  FILE* f = tmpfile();
  EXPECT_EQ(DravinKZenoWrap_write_vmt(w, prop, f), 0);
  rewind(f);
  std::string text(1 << 16, '\0');
  text.resize(fread(text.data(), 1, text.size(), f));
  fclose(f);
  EXPECT_NE(text.find(":live-property"), std::string::npos) << text;
  EXPECT_NE(text.find("factor"), std::string::npos) << text;
  EXPECT_NE(text.find("t.level"), std::string::npos) << text;
  DravinKZenoWrap_destroy(w);

  // Without the time variable the wrapper refuses, and writes nothing.
  DravinTranslateComp_destroy(comp);
  comp = chain(kTank, false);
  ASSERT_NE(comp, nullptr);
  StreamMgr_ptr streams = StreamMgr_of(env);
  FILE* err = tmpfile();
  StreamMgr_set_error_stream(streams, err);
  w = DravinKZenoWrap_create((DravinTranslateBase_ptr)comp, 1, 0, true, true, 4, 4, 0, true);
  StreamMgr_reset_error_stream(streams);
  fclose(err);
  f = tmpfile();
  EXPECT_EQ(DravinKZenoWrap_write_vmt(w, prop, f), 1);
  EXPECT_EQ(ftell(f), 0);
  fclose(f);
  DravinKZenoWrap_destroy(w);
  Prop_destroy(prop);
  DravinTranslateComp_destroy(comp);
}

}  // namespace

namespace {

// The global trace of a discrete asynchronous network from traces of its
// processes: a local event moves its process alone, a shared event moves
// both partners in one step when both show it, a process whose trace ended
// stutters, and a process whose partner's trace ended waits: the trace
// stops once no process can move.
TEST_F(HreltlWrapTest, GlobalTraceOfProcessTraces)
{
  reset();
  auto status = (DravinCompileStruct_ptr)TarvoEnv_get_value(env, DRAVIN_ENV_COMPILE_STRUCT);
  std::string path = write_file("pair.lumo",
                                "MODULE main VAR p : P; q : P;\n"
                                "SYNC p, q EVENTS inc, inc;\n"
                                "MODULE P EVENT inc, other;\n"
                                "VAR x : 0..3;\nINIT x = 0\n"
                                "TRANS (EVENT = inc -> next(x) = (x + 1) mod 4) & (EVENT = other -> next(x) = x)\n");
  ASSERT_EQ(DravinParseFile(env, status, path.c_str()), 0);
  ASSERT_EQ(DravinCompileModel(env, status, true), 0);
  auto net = (DravinNetwork_ptr)DravinGetModel(env);
  Enc_init_bool_encoding(env);
  Enc_init_bdd_encoding(env, nullptr);
  for (const char* key : {ENV_BOOL_ENCODER, ENV_BDD_ENCODER}) BaseEnc_commit_layer((BaseEnc_ptr)TarvoEnv_get_value(env, key), "model");
  Trux_init_trux_encoding(env);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  auto traces = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR);
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  // The symbols by their printed names.
  std::map<std::string, node_ptr> by_name;
  SymbTableIter si;
  SYMB_TABLE_FOREACH(st, si, STT_VAR) by_name[in_env(SymbTable_iter_get_symbol(st, &si))] = SymbTable_iter_get_symbol(st, &si);
  ASSERT_TRUE(by_name.count("p.x") && by_name.count("q.x") && by_name.count("p.EVENT") && by_name.count("q.EVENT"));
  node_ptr inc = nullptr, other = nullptr;
  SymbType_ptr ev_type = SymbTable_get_var_type(st, by_name["p.EVENT"]);
  for (node_ptr l = SymbType_get_enum_type_values(ev_type); l != nullptr; l = cdr(l)) {
    if (in_env(car(l)) == "inc") inc = car(l);
    if (in_env(car(l)) == "other") other = car(l);
  }
  ASSERT_NE(inc, nullptr);
  ASSERT_NE(other, nullptr);
  auto process_trace = [&](const char* proc, std::vector<std::pair<int, node_ptr>> steps) {
    node_ptr xv = by_name[std::string(proc) + ".x"], ev = by_name[std::string(proc) + ".EVENT"];
    NodeList_ptr lang = NodeList_create();
    NodeList_append(lang, xv);
    NodeList_append(lang, ev);
    Trace_ptr t = Trace_create(st, proc, TRACE_TYPE_CNTEXAMPLE, lang, false);
    NodeList_destroy(lang);
    TraceIter pos = Trace_first_iter(t);
    for (size_t i = 0; i < steps.size(); ++i) {
      if (i > 0) pos = Trace_append_step(t);
      Trace_step_put_value(t, pos, xv, ExprMgr_number(x, steps[i].first));
      Trace_step_put_value(t, pos, ev, steps[i].second);
    }
    return TraceMgr_register_trace(traces, t) + 1;
  };
  {
    Set_t local = DravinNetworkAsync_get_local_alphabet(net, DravinNetworkIter_get_proc(DravinNetworkIter_get_first(net, 1)));
    EXPECT_FALSE(Set_IsMember(local, (Set_Element_t)inc));
    EXPECT_TRUE(Set_IsMember(local, (Set_Element_t)other));
    Set_ReleaseSet(local);
  }
  hash_ptr map = new_assoc();
  insert_assoc(map, DravinNetworkProcess_get_name(DravinNetworkIter_get_proc(DravinNetworkIter_get_first(net, 1))),
               (node_ptr)(intptr_t)process_trace("p", {{0, other}, {0, inc}, {1, inc}}));
  DravinNetworkIter second = DravinNetworkIter_get_first(net, 1);
  DravinNetworkIter_get_next(&second);
  insert_assoc(map, DravinNetworkProcess_get_name(DravinNetworkIter_get_proc(second)),
               (node_ptr)(intptr_t)process_trace("q", {{0, inc}, {1, inc}}));
  const int index = dravin_trace_utils_construct_global_trace(Trux_get_trux_encoding(env), net, map);
  free_assoc(map);
  ASSERT_GE(index, 0);
  Trace_ptr global = TraceMgr_get_trace_at_index(traces, index);
  std::vector<std::string> rows;
  TraceIter step;
  TRACE_FOREACH(global, step)
  {
    std::string row;
    for (const char* n : {"p.x", "p.EVENT", "q.x", "q.EVENT"}) {
      node_ptr v = Trace_step_get_value(global, step, by_name[n]);
      row += (v != nullptr ? in_env(v) : std::string("-")) + " ";
    }
    rows.push_back(row);
  }
  // Both start; p takes inc with q; then q has ended and p waits for it.
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0], "0 other 0 inc ");
  EXPECT_EQ(rows[1], "0 inc 1 inc ");
  EXPECT_LE(rows.size(), 3u);
  if (rows.size() == 3) {
    EXPECT_EQ(rows[2].substr(0, 2), "- ") << rows[2];
  }

  // A step whose event has no value (the inputs of a trace's last step)
  // has no partner to wait for: it is copied, not stuttered away.
  {
    node_ptr xv = by_name["p.x"], ev = by_name["p.EVENT"];
    NodeList_ptr lang = NodeList_create();
    NodeList_append(lang, xv);
    NodeList_append(lang, ev);
    Trace_ptr t = Trace_create(st, "p", TRACE_TYPE_CNTEXAMPLE, lang, false);
    NodeList_destroy(lang);
    TraceIter pos = Trace_first_iter(t);
    Trace_step_put_value(t, pos, xv, ExprMgr_number(x, 0));
    Trace_step_put_value(t, pos, ev, other);
    pos = Trace_append_step(t);
    Trace_step_put_value(t, pos, xv, ExprMgr_number(x, 2));
    hash_ptr last = new_assoc();
    insert_assoc(last, DravinNetworkProcess_get_name(DravinNetworkIter_get_proc(DravinNetworkIter_get_first(net, 1))),
                 (node_ptr)(intptr_t)(TraceMgr_register_trace(traces, t) + 1));
    insert_assoc(last, DravinNetworkProcess_get_name(DravinNetworkIter_get_proc(second)),
                 (node_ptr)(intptr_t)process_trace("q", {{0, inc}}));
    const int at = dravin_trace_utils_construct_global_trace(Trux_get_trux_encoding(env), net, last);
    free_assoc(last);
    ASSERT_GE(at, 0);
    Trace_ptr g = TraceMgr_get_trace_at_index(traces, at);
    ASSERT_GE(Trace_get_length(g), 1u);
    node_ptr v = Trace_step_get_value(g, Trace_ith_iter(g, 2), xv);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(in_env(v), "2");
  }

  // A network without named processes gives the initial step and one more.
  {
    DravinNetwork_ptr empty = DravinNetworkDiscAsync_create(env, DravinNetworkAsync_get_event_symbol(net));
    hash_ptr none = new_assoc();
    const int at = dravin_trace_utils_construct_global_trace(Trux_get_trux_encoding(env), empty, none);
    free_assoc(none);
    DravinNetwork_destroy(empty);
    ASSERT_GE(at, 0);
    EXPECT_EQ(Trace_get_length(TraceMgr_get_trace_at_index(traces, at)), 1u);
  }

  // An unregistered trace prints with the default plug-in.
  StreamMgr_ptr streams = StreamMgr_of(env);
  FILE* out = tmpfile();
  StreamMgr_set_output_stream(streams, out);
  Trace_ptr copy = dravin_trace_utils_map(env, env, global, nullptr, false);
  EXPECT_EQ(dravin_trace_utils_print_unregistered_trace(env, copy, nullptr, -1), 0);
  StreamMgr_reset_output_stream(streams);
  std::string text(1 << 14, '\0');
  rewind(out);
  text.resize(fread(text.data(), 1, text.size(), out));
  fclose(out);
  EXPECT_NE(text.find("q.x = 1"), std::string::npos) << text;
  Trace_destroy(copy);
}

}  // namespace

namespace {

// The factor candidates of the translated model printed one per line (an
// invariant's bound, 1, then a crossing time of the level), and
// HRELTL property strings parsed into the property database: a formula is
// added, a syntax error and an ill-typed formula are reported and not.
TEST_F(HreltlWrapTest, BoundsListAndPropertyStrings)
{
  DravinTranslateComp_ptr comp = chain(kTank);
  ASSERT_NE(comp, nullptr);
  FILE* out = tmpfile();
  EXPECT_EQ(DravinLtl_get_bounds(env, out), 0);
  std::string text(4096, '\0');
  rewind(out);
  text.resize(fread(text.data(), 1, text.size(), out));
  fclose(out);
  EXPECT_EQ(text.rfind("List of bounds found for the models:\n", 0), 0u) << text;
  EXPECT_NE(text.find("\n10\n"), std::string::npos) << text;
  // The weak bounds, 1, then the crossing times of the model's predicates.
  const size_t one = text.find("\n1\n");
  ASSERT_NE(one, std::string::npos) << text;
  EXPECT_LT(text.find("\n10\n"), one);
  EXPECT_NE(text.find("t.level", one), std::string::npos) << text;
  DravinTranslateComp_destroy(comp);

  StreamMgr_ptr streams = StreamMgr_of(env);
  FILE* err = tmpfile();
  StreamMgr_set_error_stream(streams, err);
  const int good = Hreltl_parse_prop_str_opt(env, "G (der(t.level) <= 2 & t.level <= 10)");
  const int syntax = Hreltl_parse_prop_str_opt(env, "G (t.level <=");
  const int typed = Hreltl_parse_prop_str_opt(env, "G (t.level + 1)");
  StreamMgr_reset_error_stream(streams);
  std::string errors(4096, '\0');
  rewind(err);
  errors.resize(fread(errors.data(), 1, errors.size(), err));
  fclose(err);
  EXPECT_GE(good, 0);
  EXPECT_EQ(syntax, -1);
  EXPECT_EQ(typed, -1);
  EXPECT_NE(errors.find("Parsing error: expected an \"HRELTLSPEC\" expression.\n"), std::string::npos) << errors;
  EXPECT_NE(errors.find("is not correct or not well typed.\n"), std::string::npos) << errors;
  auto db = (PropDbAccessor_ptr)TarvoEnv_get_value(env, ENV_PROP_DB);
  Prop_ptr p = PropDbAccessor_get_prop_at_index(db, good);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Prop_get_type(p), Prop_NoType);
}

}  // namespace

namespace {

// A define over a derivative stays out of the property's problem (its
// der() term would not type there): the check of the tank with
// "DEFINE rate := der(level)" ends with the verdicts of the tank without it.
TEST_F(HreltlWrapTest, DefinesOverDerivativesStayOutOfTheProblem)
{
  const std::string tank = std::string(kTank) + "DEFINE rate := der(level);\n";
  OptsHandler_set_int_option_value(OptsHandler_of(env), "bmc_length", 10);
  struct Row {
    const char* property;
    PropStatus status;
  } rows[] = {{"G t.level <= 10", Prop_Unchecked}, {"G t.level <= 5", Prop_False}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.property);
    DravinTranslateComp_ptr comp = chain(tank);
    ASSERT_NE(comp, nullptr);
    Prop_ptr prop = Prop_create_partial(env, formula(kTankDecls, row.property), Prop_Ltl);
    auto opts = new DravinHreltlWrapAlgOpts{0, 10, 10};
    DravinMcWrapper_ptr w = DravinHreltlWrap_create((DravinTranslateBase_ptr)comp, 1, DRAVIN_HRELTL_WRAP_BMC, opts);
    ASSERT_TRUE(DravinMcWrapper_is_initialized(w));
    EXPECT_EQ(DravinMcWrapper_call_mc(w, prop), 0);
    EXPECT_EQ(Prop_get_status(prop), row.status);
    DravinHreltlWrap_destroy(w);
    Prop_destroy(prop);
    DravinTranslateComp_destroy(comp);
  }
}

}  // namespace
