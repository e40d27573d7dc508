// The translation pipeline on discrete hybrid-language models: compiled
// asynchronous network -> synchronous network with stuttering -> one
// monolithic machine. A table of networks with known synchronised
// products: every invariant of a model is checked with BDDs on the
// monolithic machine, with and without disjunctive partitioning, and
// compared with the reachability worked out by hand.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dravin/core/compile/DravinCompileStruct.h"
#include "dravin/core/compile/DravinCompiler.h"
#include "dravin/core/network/DravinNetwork.h"
#include "dravin/core/network/DravinNetworkAsync.h"
#include "dravin/core/network/DravinNetworkMatrix.h"
#include "dravin/core/parser/dravinParser.h"
#include "dravin/core/parser/lumo_fixture.h"
#include "dravin/core/prop/DravinProp.h"
#include "dravin/core/translate/DravinAsync2Sync.h"
#include "dravin/core/translate/DravinMcWrapper.h"
#include "dravin/core/translate/DravinMcWrapper_private.h"
#include "dravin/core/translate/DravinNet2Mono.h"
#include "dravin/core/translate/DravinTranslate.h"
#include "dravin/core/translate/DravinTranslateBase.h"
#include "dravin/core/translate/DravinTranslateBase_private.h"
#include "dravin/core/translate/DravinTranslateComp.h"
#include "dravin/core/utils/dravinCmdUtils.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/mc/mc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/prob/Problem.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/utils/lsList.h"

namespace {

struct Case {
  const char* name;
  const char* model;
  // Verdict of each INVARSPEC, in order: true when it holds.
  std::vector<bool> holds;
};

const Case kCases[] = {
    // Two counters moving together on a strong synchronisation: equal.
    {"strong pair",
     "MODULE main VAR p : P; q : P;\n"
     "SYNC p, q EVENTS inc, inc;\n"
     "INVARSPEC p.x = q.x\n"
     "INVARSPEC p.x < 3\n"
     "MODULE P EVENT inc, other;\n"
     "VAR x : 0..3;\nINIT x = 0\n"
     "TRANS (EVENT = inc -> next(x) = (x + 1) mod 4) & (EVENT = other -> next(x) = x)\n",
     {true, false}},
    // Without synchronisation the counters interleave: they drift apart,
    // but only one moves at a time.
    {"interleaving",
     "MODULE main VAR p : P; q : P;\n"
     "INVARSPEC p.x = q.x\n"
     "INVARSPEC p.x <= 1 & q.x <= 1\n"
     "INVARSPEC !(p.x = 1 & q.x = 1) | p.b | q.b\n"
     "MODULE P EVENT go;\n"
     "VAR x : 0..1; b : boolean;\nINIT x = 0 & !b\n"
     "TRANS EVENT = go -> next(x) = 1 & next(b) = (x = 1)\n",
     {false, true, false}},
    // A synchronised handshake: the sender only sends what the receiver
    // takes in the same step, so they always agree.
    {"handshake",
     "MODULE main VAR s : Sender; r : Receiver;\n"
     "SYNC s, r EVENTS send, recv;\n"
     "INVARSPEC s.n = r.n\n"
     "INVARSPEC s.n <= 2\n"
     "MODULE Sender EVENT send, idle;\n"
     "VAR n : 0..2;\nINIT n = 0\n"
     "TRANS (EVENT = send -> next(n) = case n < 2 : n + 1; TRUE : n; esac) & (EVENT = idle -> next(n) = n)\n"
     "MODULE Receiver EVENT recv, tick;\n"
     "VAR n : 0..2; t : boolean;\nINIT n = 0 & !t\n"
     "TRANS (EVENT = recv -> next(n) = case n < 2 : n + 1; TRUE : n; esac & next(t) = t) & (EVENT = tick -> next(n) = n & "
     "next(t) = !t)\n",
     {true, true}},
    // Three processes, one event of p shared with q and r: the closure
    // makes all three move together.
    {"three-way",
     "MODULE main VAR p : P; q : P; r : P;\n"
     "SYNC p, q EVENTS inc, inc;\n"
     "SYNC p, r EVENTS inc, inc;\n"
     "INVARSPEC p.x = q.x & q.x = r.x\n"
     "INVARSPEC p.x != 2\n"
     "MODULE P EVENT inc;\n"
     "VAR x : 0..2;\nINIT x = 0\n"
     "TRANS EVENT = inc -> next(x) = (x + 1) mod 3\n",
     {true, false}},
    // The main process reads the processes; its own variable follows p.
    {"main process",
     "MODULE main VAR p : P; m : boolean;\n"
     "INIT !m\nTRANS next(m) = (p.x = 1)\n"
     "INVARSPEC m -> p.x = 1\n"
     "INVARSPEC !m\n"
     "MODULE P EVENT up;\n"
     "VAR x : 0..1;\nINIT x = 0\nTRANS EVENT = up -> next(x) = 1\n",
     {true, false}},
    // Interleaving: after one step at most one of the processes has moved.
    {"one at a time",
     "MODULE main VAR p : P; q : P; k : 0..2;\n"
     "INIT k = 0\nTRANS next(k) = case k < 2 : k + 1; TRUE : k; esac\n"
     "INVARSPEC k = 1 -> !(p.x = 1 & q.x = 1)\n"
     "INVARSPEC k = 2 -> !(p.x = 1 & q.x = 1)\n"
     "MODULE P EVENT up;\n"
     "VAR x : 0..1;\nINIT x = 0\nTRANS EVENT = up -> next(x) = 1\n",
     {true, false}},
    // A process that stutters keeps every element of its arrays.
    {"arrays kept",
     "MODULE main VAR p : P; q : P;\n"
     "INVARSPEC !p.a[0] & !q.a[1]\n"
     "MODULE P EVENT go;\n"
     "VAR a : array 0..1 of boolean;\nINIT !a[0] & !a[1]\n"
     "TRANS EVENT = go -> next(a[0]) = a[0] & next(a[1]) = a[1]\n",
     {true}},
};

// A full environment (every package started) for the front end's pipeline.
class TranslatePipeline : public LumoTest {
 protected:
  TranslatePipeline()
  {
    env = dravin_env_utils_create(t.env, &env_cmps);
    saved_cmps = cmps;
    cmps = env_cmps;
  }
  ~TranslatePipeline() override
  {
    cmps = saved_cmps;
    dravin_env_utils_destroy(env, env_cmps);
  }

  // Reads and compiles the model as a discrete network; true on success.
  bool compile(const std::string& text)
  {
    auto status = (DravinCompileStruct_ptr)TarvoEnv_get_value(env, DRAVIN_ENV_COMPILE_STRUCT);
    std::string path = write_file("model.lumo", text);
    if (DravinParseFile(env, status, path.c_str()) != 0) return false;
    return DravinCompileModel(env, status, true) == 0;
  }

  TarvoEnv_ptr env = nullptr;
  cmp_struct_ptr env_cmps = nullptr;
  cmp_struct_ptr saved_cmps = nullptr;

  // Verdicts of the monolithic machine's invariants, checked with BDDs.
  std::vector<bool> verdicts(TarvoEnv_ptr mono, cmp_struct_ptr mono_cmps)
  {
    std::vector<bool> out;
    cmp_struct_ptr saved = cmps;
    cmps = mono_cmps;
    EXPECT_EQ(Compile_build_model(mono, -1), 0);
    auto db = (PropDbAccessor_ptr)TarvoEnv_get_value(mono, ENV_PROP_DB);
    ProblemDb_ptr pdb = ProblemDbAccessor_get_db(PROBLEM_DB_ACCESSOR(db));
    for (int i = 0; i < ProblemDb_get_size(pdb); ++i) {
      auto prop = (Prop_ptr)ProblemDb_get_problem_at(pdb, i);
      if (Prop_get_type(prop) != Prop_Invar) continue;
      Mc_CheckInvarSilently(mono, prop, nullptr);
      EXPECT_NE(Prop_get_status(prop), Prop_Unchecked);
      out.push_back(Prop_get_status(prop) == Prop_True);
    }
    cmps = saved;
    return out;
  }

  void reset_model()
  {
    Dravin_reset_for_tests();
  }

  // Resets the front end's pipeline state (stored steps, model, status).
  void Dravin_reset_for_tests()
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
};

TEST_F(TranslatePipeline, KnownProductsAgreeWithAndWithoutPartitioning)
{
  int checks = 0;
  for (const Case& c : kCases) {
    for (bool disjunctive : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (disjunctive ? " (disjunctive)" : ""));
      reset_model();
      ASSERT_TRUE(compile(c.model));
      ASSERT_EQ(DravinTranslate_async2sync(env, false, false), 0);
      ASSERT_EQ(DravinTranslate_net2mono(env, disjunctive), 0);
      DravinTranslateBase_ptr n2m = DravinTranslate_get_net2mono(env);
      EXPECT_EQ(verdicts(DravinTranslateBase_get_dst_env(n2m), DravinTranslateBase_get_dst_cmps(n2m)), c.holds);
      checks += (int)c.holds.size();
    }
  }
  EXPECT_EQ(checks, 28);
}

}  // namespace

namespace {

TEST_F(TranslatePipeline, StagesInOrderAndTheWayBack)
{
  ASSERT_TRUE(compile(kCases[0].model));
  EXPECT_EQ(DravinTranslate_net2mono(env, false), 1);
  EXPECT_EQ(DravinTranslate_get_src2mono(env), nullptr);
  ASSERT_EQ(DravinTranslate_async2sync(env, false, false), 0);
  EXPECT_EQ(DravinTranslate_async2sync(env, false, false), 1);
  ASSERT_EQ(DravinTranslate_net2mono(env, false), 0);
  EXPECT_EQ(DravinTranslate_net2mono(env, false), 1);
  // A discrete model: two steps back to the source.
  DravinTranslateComp_ptr comp = DravinTranslate_get_src2mono(env);
  ASSERT_NE(comp, nullptr);
  int steps = 0;
  for (Oiter it = DravinTranslateComp_get_trans_list_iter(comp); !Oiter_is_end(it); it = Oiter_next(it)) ++steps;
  EXPECT_EQ(steps, 2);
  auto cb = (DravinTranslateBase_ptr)comp;
  EXPECT_EQ(DravinTranslateBase_get_src_env(cb), env);
  EXPECT_FALSE(DravinTranslateBase_is_dst_abstract(cb));
  // Symbols and properties go forward and come back.
  DravinTranslateMap_ptr map = DravinTranslateBase_get_map(cb);
  node_ptr px = CompileFlatten_concat_contexts(env, CompileFlatten_concat_contexts(env, nullptr, sym_intern(env, "p")),
                                               sym_intern(env, "x"));
  node_ptr dst_px = DravinTranslateMap_get_dst_symbol(map, px);
  ASSERT_NE(dst_px, nullptr);
  EXPECT_EQ(DravinTranslateMap_get_src_symbol(map, dst_px), px);
  auto db = (PropDbAccessor_ptr)DravinProp_get_db_accessor(env);
  Prop_ptr p0 = PropDbAccessor_get_prop_at_index(db, 0);
  Prop_ptr d0 = DravinTranslateBase_trans_prop(cb, p0);
  EXPECT_EQ(Prop_get_env(d0), DravinTranslateBase_get_dst_env(cb));
  EXPECT_EQ(DravinTranslateBase_trans_prop(cb, p0), d0);
  DravinTranslateComp_destroy(comp);
}

TEST_F(TranslatePipeline, UnsupportedPropertiesStopTheStage)
{
  ASSERT_TRUE(compile("MODULE main VAR p : P;\nHRELTLSPEC G p.x\nMODULE P VAR x : boolean;\n"));
  EXPECT_EQ(DravinTranslate_async2sync(env, false, false), 1);
  EXPECT_FALSE(DravinTranslate_has_async2sync(env));
}

}  // namespace

namespace {

// Avoiding stuttering in a model without named processes must not remove
// every transition (an empty disjunction): the violation stays reachable.
TEST_F(TranslatePipeline, AvoidStutteringWithoutProcessesKeepsTransitions)
{
  for (bool disjunctive : {false, true}) {
    reset_model();
    ASSERT_TRUE(compile("MODULE main VAR x : boolean;\nINIT !x\nTRANS next(x) = !x\nINVARSPEC !x\n"));
    ASSERT_EQ(DravinTranslate_async2sync(env, false, true), 0);
    ASSERT_EQ(DravinTranslate_net2mono(env, disjunctive), 0);
    DravinTranslateBase_ptr n2m = DravinTranslate_get_net2mono(env);
    EXPECT_EQ(verdicts(DravinTranslateBase_get_dst_env(n2m), DravinTranslateBase_get_dst_cmps(n2m)),
              std::vector<bool>{false});
  }
}

}  // namespace

namespace {

// A process whose only event is never possible: the main module's counter
// moves only in the steps in which every process stutters, and the
// partitioned machine must keep those steps to reach y = 1.
TEST_F(TranslatePipeline, PartitionedMachineKeepsTheStepInWhichEveryProcessStutters)
{
  for (bool disjunctive : {false, true}) {
    SCOPED_TRACE(disjunctive);
    reset_model();
    ASSERT_TRUE(compile("MODULE main VAR p : P; y : 0..1;\nASSIGN init(y) := 0; next(y) := 1;\nINVARSPEC y = 0\n"
                        "MODULE P EVENT go;\nVAR x : boolean;\nTRANS EVENT = go -> FALSE\n"));
    ASSERT_EQ(DravinTranslate_async2sync(env, false, false), 0);
    ASSERT_EQ(DravinTranslate_net2mono(env, disjunctive), 0);
    DravinTranslateBase_ptr n2m = DravinTranslate_get_net2mono(env);
    EXPECT_EQ(verdicts(DravinTranslateBase_get_dst_env(n2m), DravinTranslateBase_get_dst_cmps(n2m)),
              std::vector<bool>{false});
  }
}

}  // namespace

namespace {

// A wrapper whose engine checks invariants with BDDs on the monolithic
// destination (or fails, when asked to).
struct BddInvarWrapper : DravinMcWrapper_TAG {
  bool fail = false;
  int calls = 0;
  // What the engine sees of the destination: its output file and the
  // trace manager's default plug-in.
  FILE* out_seen = nullptr;
  int plugin_seen = -2;
};

int bdd_call_mc_dst(DravinMcWrapper_ptr base, Prop_ptr dst_prop, void*, int* bound)
{
  auto self = (BddInvarWrapper*)base;
  ++self->calls;
  DravinTranslateBase_ptr tr = DravinMcWrapper_get_translation(base);
  TarvoEnv_ptr dst = DravinTranslateBase_get_dst_env(tr);
  self->out_seen = StreamMgr_get_output_stream(StreamMgr_of(dst));
  self->plugin_seen = TraceMgr_get_default_plugin((TraceMgr_ptr)TarvoEnv_get_value(dst, ENV_TRACE_MGR));
  if (self->fail) return 1;
  cmp_struct_ptr saved = cmps;
  cmps = DravinTranslateBase_get_dst_cmps(tr);
  if (!TarvoEnv_has_value(dst, ENV_BDD_FSM)) Compile_build_model(dst, -1);
  set_counter_examples(OptsHandler_of(dst));
  Mc_CheckInvar(dst, dst_prop);
  cmps = saved;
  *bound = 0;
  return 0;
}

// The wrapper is deleted as the type it was made with.
void bdd_wrapper_finalize(Object_ptr o, void*)
{
  auto self = (BddInvarWrapper*)o;
  dravin_mc_wrapper_deinit(self);
  delete self;
}

BddInvarWrapper* bdd_wrapper(DravinTranslateBase_ptr tr)
{
  auto w = new BddInvarWrapper();
  dravin_mc_wrap_mono_init(w, tr, 2);
  w->call_mc_dst = bdd_call_mc_dst;
  w->finalize = bdd_wrapper_finalize;
  return w;
}

TEST_F(TranslatePipeline, WrapperCopiesVerdictsAndMapsTracesBack)
{
  ASSERT_TRUE(compile(kCases[0].model));
  ASSERT_EQ(DravinTranslate_async2sync(env, false, false), 0);
  ASSERT_EQ(DravinTranslate_net2mono(env, false), 0);
  DravinTranslateComp_ptr comp = DravinTranslate_get_src2mono(env);
  BddInvarWrapper* w = bdd_wrapper((DravinTranslateBase_ptr)comp);
  EXPECT_TRUE(DravinMcWrapper_is_initialized(w));
  auto db = (PropDbAccessor_ptr)DravinProp_get_db_accessor(env);
  Prop_ptr equal = PropDbAccessor_get_prop_at_index(db, 0);   // p.x = q.x: holds
  Prop_ptr below = PropDbAccessor_get_prop_at_index(db, 1);   // p.x < 3: fails
  lsList props = lsCreate();
  lsNewEnd(props, (lsGeneric)equal, nullptr);
  lsNewEnd(props, (lsGeneric)below, nullptr);
  // The verdicts are printed on the source environment's output.
  StreamMgr_ptr streams = StreamMgr_of(env);
  FILE* before = StreamMgr_reset_output_stream(streams);
  StreamMgr_set_output_stream(streams, tmpfile());
  EXPECT_EQ(DravinMcWrapper_call_mc_list(w, props), 0);
  FILE* out = StreamMgr_reset_output_stream(streams);
  StreamMgr_set_output_stream(streams, before);
  std::string text;
  rewind(out);
  for (int c; (c = fgetc(out)) != EOF;) text += (char)c;
  fclose(out);
  EXPECT_NE(text.find("-- invariant "), std::string::npos) << text;
  EXPECT_NE(text.find(" is true\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" is false, a counter-example of size "), std::string::npos) << text;
  EXPECT_EQ(Prop_get_status(equal), Prop_True);
  EXPECT_EQ(Prop_get_status(below), Prop_False);
  // The counterexample speaks of the source variables: p.x reaches 3.
  ASSERT_GT(Prop_get_trace(below), 0);
  auto traces = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR);
  Trace_ptr trace = TraceMgr_get_trace_at_index(traces, Prop_get_trace(below) - 1);
  node_ptr px = CompileFlatten_concat_contexts(env, CompileFlatten_concat_contexts(env, nullptr, sym_intern(env, "p")),
                                               sym_intern(env, "x"));
  ASSERT_TRUE(Trace_symbol_in_language(trace, px));
  EXPECT_EQ(Trace_step_get_value(trace, Trace_last_iter(trace), px), NodeMgr_find_node(
      (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), NUMBER, NODE_FROM_INT(3), nullptr));
  // The engine ran quietly: no output file and the empty trace plug-in;
  // both are back afterwards, also when the engine fails.
  TarvoEnv_ptr dst = DravinTranslateBase_get_dst_env((DravinTranslateBase_ptr)comp);
  auto dst_traces = (TraceMgr_ptr)TarvoEnv_get_value(dst, ENV_TRACE_MGR);
  const int empty = (int)(intptr_t)TarvoEnv_get_value(dst, "etraceemptyindex") - 1;
  EXPECT_EQ(w->out_seen, nullptr);
  EXPECT_EQ(w->plugin_seen, empty);
  FILE* dst_out = StreamMgr_get_output_stream(StreamMgr_of(dst));
  const int dst_plugin = TraceMgr_get_default_plugin(dst_traces);
  EXPECT_NE(dst_plugin, empty);
  // Decided properties are not checked again.
  const int calls = w->calls;
  EXPECT_EQ(DravinMcWrapper_call_mc(w, below), 0);
  EXPECT_EQ(w->calls, calls);
  // An engine failure stops the list and leaves the property unchecked.
  Prop_set_status(equal, Prop_Unchecked);
  Prop_set_status(below, Prop_Unchecked);
  w->fail = true;
  EXPECT_EQ(DravinMcWrapper_call_mc_list(w, props), 1);
  EXPECT_EQ(w->calls, calls + 1);
  EXPECT_EQ(Prop_get_status(equal), Prop_Unchecked);
  EXPECT_EQ(w->plugin_seen, empty);
  EXPECT_EQ(StreamMgr_get_output_stream(StreamMgr_of(dst)), dst_out);
  EXPECT_EQ(TraceMgr_get_default_plugin(dst_traces), dst_plugin);
  // A destination that abstracts the source: the violation comes back as
  // Unchecked with its trace mapped all the same, and the source
  // environment is told.
  w->fail = false;
  auto base = (DravinTranslateBase_ptr)comp;
  const DravinTranslateBase_is_dst_abstract_method exact = base->is_dst_abstract;
  base->is_dst_abstract = [](DravinTranslateBase_ptr) { return true; };
  Prop_set_status(below, Prop_Unchecked);
  Prop_set_trace(below, 0);
  before = StreamMgr_reset_output_stream(streams);
  StreamMgr_set_output_stream(streams, tmpfile());
  EXPECT_EQ(DravinMcWrapper_call_mc(w, below), 0);
  fclose(StreamMgr_reset_output_stream(streams));
  StreamMgr_set_output_stream(streams, before);
  base->is_dst_abstract = exact;
  EXPECT_EQ(Prop_get_status(below), Prop_Unchecked);
  EXPECT_GT(Prop_get_trace(below), 0);
  EXPECT_TRUE(TarvoEnv_has_value(env, DRAVIN_ABSTRACT_COUNTEREXAMPLE));
  lsDestroy(props, nullptr);
  DravinMcWrapMono_destroy(w);
  DravinTranslateComp_destroy(comp);
}

}  // namespace

namespace {

std::string printed_in(TarvoEnv_ptr env, node_ptr n)
{
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
  std::string r = s != nullptr ? s : "null";
  free(s);
  return r;
}

TEST_F(TranslatePipeline, CompileModelSteps)
{
  auto status = (DravinCompileStruct_ptr)TarvoEnv_get_value(env, DRAVIN_ENV_COMPILE_STRUCT);
  // Nothing read yet.
  EXPECT_EQ(DravinCompileModel(env, status, true), 1);
  ASSERT_TRUE(compile("MODULE main VAR x : boolean;\n"));
  EXPECT_EQ(DravinGetModelType(env), 2);
  // Only the main process when main declares no instance.
  EXPECT_EQ(DravinNetwork_get_proc_count(DravinGetModel(env)), 1);
  EXPECT_TRUE(DravinNetwork_has_main(DravinGetModel(env)));
  EXPECT_EQ(DravinCompileModel(env, status, true), 1);
  DravinTranslateComp_ptr comp = DravinTranslate_get_src2stutter(env);
  EXPECT_NE(comp, nullptr);
  if (comp != nullptr) DravinTranslateComp_destroy(comp);
}

TEST_F(TranslatePipeline, StutteringStepKeepsTheNetworkAsynchronous)
{
  ASSERT_TRUE(compile(kCases[0].model));
  DravinTranslateComp_ptr comp = DravinTranslate_get_src2stutter(env);
  ASSERT_NE(comp, nullptr);
  DravinTranslateBase_ptr step = DravinTranslate_get_async2stutter(env);
  auto net = (DravinNetwork_ptr)DravinTranslateBase_get_dst_model(step);
  TarvoEnv_ptr dst = DravinTranslateBase_get_dst_env(step);
  ASSERT_TRUE(DravinNetwork_is_disc_async(net));
  EXPECT_EQ(DravinNetwork_get_proc_count(net), 3);
  // The synchronisation came along and the event types gained the stutter value.
  node_ptr p = E2E_port_node(env, dst, CompileFlatten_concat_contexts(env, nullptr, sym_intern(env, "p")));
  node_ptr q = E2E_port_node(env, dst, CompileFlatten_concat_contexts(env, nullptr, sym_intern(env, "q")));
  EXPECT_EQ(printed_in(dst, DravinNetworkAsync_lookup_shared_event(net, p, sym_intern(dst, "inc"), q)), "inc");
  auto dst_st = (SymbTable_ptr)TarvoEnv_get_value(dst, ENV_SYMB_TABLE);
  node_ptr ev = CompileFlatten_concat_contexts(dst, p, sym_intern(dst, "EVENT"));
  ASSERT_TRUE(SymbTable_is_symbol_input_var(dst_st, ev));
  EXPECT_EQ(printed_in(dst, SymbType_get_enum_type_values(SymbTable_get_var_type(dst_st, ev))).find("stutter"), 0u);
  DravinTranslateComp_destroy(comp);
}

TEST_F(TranslatePipeline, MonolithicMachineShapes)
{
  ASSERT_TRUE(compile("MODULE main VAR p : P;\nMODULE P EVENT go;\nVAR x : 0..1;\nASSIGN init(x) := 0;\n"
                      "TRANS EVENT = go -> next(x) = 1\n"));
  ASSERT_EQ(DravinTranslate_async2sync(env, false, false), 0);
  DravinTranslateBase_ptr a2s = DravinTranslate_get_async2sync(env);
  TarvoEnv_ptr sync_env = DravinTranslateBase_get_dst_env(a2s);
  auto sync_net = (DravinNetwork_ptr)DravinTranslateBase_get_dst_model(a2s);
  // With partitioning and an empty vector nothing moves.
  Olist_ptr empty = Olist_create();
  DravinNet2MonoOpt_ptr opt = DravinNet2MonoOpt_create(true);
  DravinTranslateBase_ptr none = DravinNet2Mono_create(sync_env, sync_net, opt, empty);
  DravinTranslateBase_translate(none);
  auto fsm = (SexpFsm_ptr)DravinTranslateBase_get_dst_model(none);
  EXPECT_EQ(printed_in(DravinTranslateBase_get_dst_env(none), SexpFsm_get_trans(fsm)), "FALSE");
  // An init assignment of a process reads as an equality of the initial states.
  EXPECT_NE(printed_in(DravinTranslateBase_get_dst_env(none), SexpFsm_get_init(fsm)).find("p.x = 0"), std::string::npos);
  // Every property type is accepted, unlike in the asynchronous step.
  Prop_ptr ctl = Prop_create_partial(sync_env, sym_intern(sync_env, "TRUE"), Prop_Ctl);
  EXPECT_NE(DravinTranslateBase_trans_prop(none, ctl), nullptr);
  EXPECT_FALSE(DravinTranslateBase_is_dst_abstract(none));
  DravinTranslateBase_destroy(none);
  // Partitioning asked for without a vector keeps the synchronous product.
  DravinTranslateBase_ptr plain = DravinNet2Mono_create(sync_env, sync_net, opt, nullptr);
  DravinTranslateBase_translate(plain);
  auto product = (SexpFsm_ptr)DravinTranslateBase_get_dst_model(plain);
  ASSERT_NE(product, nullptr);
  EXPECT_NE(printed_in(DravinTranslateBase_get_dst_env(plain), SexpFsm_get_trans(product)), "FALSE");
  DravinTranslateBase_destroy(plain);
  Prop_destroy(ctl);
  DravinNet2MonoOpt_destroy(opt);
  Olist_destroy(empty);
}

}  // namespace

namespace {

// The synchronisation constraint in each semantics, and the properties the
// step accepts.
TEST_F(TranslatePipeline, SynchronisationConstraintAndProperties)
{
  struct Row {
    bool step, avoid;
    std::vector<std::string> parts;  // texts the constraint contains
  };
  const Row rows[] = {
      // A strong pair without condition: the two events go together.
      {true, false, {"p.EVENT = inc <-> q.EVENT = inc"}},
      // At least one process moves.
      {true, true, {"!(p.EVENT = stutter) | !(q.EVENT = stutter)"}},
      // Interleaving: an event the partner does not share makes it stutter.
      {false, false, {"!(p.EVENT = other) | q.EVENT = stutter", "!(q.EVENT = other) | p.EVENT = stutter"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.step) + std::to_string(r.avoid));
    reset_model();
    ASSERT_TRUE(compile(kCases[0].model));
    ASSERT_EQ(DravinTranslate_async2sync(env, r.step, r.avoid), 0);
    DravinTranslateBase_ptr step = DravinTranslate_get_async2sync(env);
    TarvoEnv_ptr dst = DravinTranslateBase_get_dst_env(step);
    const std::string c = printed_in(dst, DravinAsync2Sync_encode_sync(step, sym_intern(dst, "EVENT")));
    for (const std::string& part : r.parts) EXPECT_NE(c.find(part), std::string::npos) << c;
  }
  // An LTL property is copied once; a CTL one is refused with the reasons.
  DravinTranslateBase_ptr step = DravinTranslate_get_async2sync(env);
  node_ptr f = ExprMgr_true((ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER));
  Prop_ptr ltl = Prop_create_partial(env, f, Prop_Ltl);
  Prop_ptr once = DravinTranslateBase_trans_prop(step, ltl);
  EXPECT_EQ(DravinTranslateBase_trans_prop(step, ltl), once);
  Prop_ptr ctl = Prop_create_partial(env, f, Prop_Ctl);
  StreamMgr_ptr streams = StreamMgr_of(env);
  FILE* before = StreamMgr_reset_error_stream(streams);
  StreamMgr_set_error_stream(streams, tmpfile());
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(env), [&] { DravinTranslateBase_trans_prop(step, ctl); }));
  FILE* err = StreamMgr_reset_error_stream(streams);
  StreamMgr_set_error_stream(streams, before);
  std::string text;
  rewind(err);
  for (int ch; (ch = fgetc(err)) != EOF;) text += (char)ch;
  fclose(err);
  EXPECT_NE(text.find("The following property is not currently supported by the async2sync process: \n"),
            std::string::npos) << text;
  EXPECT_NE(text.find("Recall that the tool currently handles INVARPSEC and LTLSPEC properties\n"), std::string::npos);
  EXPECT_NE(text.find("Unhandled property type\n"), std::string::npos) << text;
  Prop_destroy(ctl);
  Prop_destroy(ltl);
}

}  // namespace
