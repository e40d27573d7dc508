// The hybrid-to-discrete step in the pipeline: hybrid-language models with
// flows are discretised, made synchronous and monolithic, and their
// invariants checked by SMT bounded model checking against reachability
// worked out by hand from the exact solutions of the flows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravin/core/compile/DravinCompileStruct.h"
#include "dravin/core/compile/DravinCompiler.h"
#include "dravin/core/h2d/DravinHyb2Disc.h"
#include "dravin/core/network/DravinNetwork.h"
#include "dravin/core/parser/dravinParser.h"
#include "dravin/core/parser/lumo_fixture.h"
#include "dravin/core/prop/DravinProp.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "dravin/core/translate/DravinAsync2Sync.h"
#include "dravin/core/translate/DravinTranslate.h"
#include "dravin/core/translate/DravinTranslateBase.h"
#include "dravin/core/utils/dravinCmdUtils.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/prob/Problem.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/OptsHandler.h"

namespace {

class Hyb2DiscPipeline : public LumoTest {
 protected:
  Hyb2DiscPipeline()
  {
    env = dravin_env_utils_create(t.env, &env_cmps);
    saved_cmps = cmps;
    cmps = env_cmps;
  }
  ~Hyb2DiscPipeline() override
  {
    cmps = saved_cmps;
    dravin_env_utils_destroy(env, env_cmps);
  }

  bool compile(const std::string& text)
  {
    auto status = (DravinCompileStruct_ptr)TarvoEnv_get_value(env, DRAVIN_ENV_COMPILE_STRUCT);
    std::string path = write_file("model.lumo", text);
    if (DravinParseFile(env, status, path.c_str()) != 0) return false;
    return DravinCompileModel(env, status, false) == 0;
  }

  // Verdicts of the invariants on the monolithic machine by SMT BMC up to
  // bound k: 'F' falsified, 'U' no counterexample up to k. One timed step
  // reaches every value of these flows; a first-order explicit step would miss the
  // curve (y stays 0 while x moves).
  std::string verdicts(int k)
  {
    DravinTranslateBase_ptr n2m = DravinTranslate_get_net2mono(env);
    TarvoEnv_ptr mono = DravinTranslateBase_get_dst_env(n2m);
    cmp_struct_ptr saved = cmps;
    cmps = DravinTranslateBase_get_dst_cmps(n2m);
    std::string out;
    auto db = (PropDbAccessor_ptr)TarvoEnv_get_value(mono, ENV_PROP_DB);
    ProblemDb_ptr pdb = ProblemDbAccessor_get_db(PROBLEM_DB_ACCESSOR(db));
    for (int i = 0; i < ProblemDb_get_size(pdb); ++i) {
      auto prop = (Prop_ptr)ProblemDb_get_problem_at(pdb, i);
      if (Prop_get_type(prop) != Prop_Invar) continue;
      EXPECT_EQ(Parvend_bmc_check_invar(mono, prop, k, 1, 3, true, false, false, 0, nullptr), 0);
      out += Prop_get_status(prop) == Prop_False ? 'F' : 'U';
    }
    cmps = saved;
    return out;
  }

  TarvoEnv_ptr env = nullptr;
  cmp_struct_ptr env_cmps = nullptr;
  cmp_struct_ptr saved_cmps = nullptr;
};

// x' = 2, y' = x from 0: y = x^2 / 4 at every point of time, discrete
// steps keep both values.
const char* kParabola =
    "MODULE main VAR p : P;\n"
    "INVARSPEC p.x <= 7\n"
    "INVARSPEC p.y <= 15\n"
    "INVARSPEC p.x = 4 -> p.y = 4\n"
    "INVARSPEC p.x = 6 -> p.y >= 8.9\n"
    "INVARSPEC p.x >= 0\n"
    "MODULE P EVENT tick;\n"
    "VAR x : continuous; y : continuous;\n"
    "INIT x = 0 & y = 0\n"
    "FLOW der(x) = 2 & der(y) = x\n"
    "TRANS next(x) = x & next(y) = y\n";

// A tank between 0 and 10 filled at rate 1 or 2 (a rate bound): the level
// never leaves [0, 10] (the invariant cuts the flow), and reaches 10.
const char* kTank =
    "MODULE main VAR t : Tank;\n"
    "INVARSPEC t.level <= 10\n"
    "INVARSPEC t.level < 10\n"
    "INVARSPEC t.level >= 0\n"
    "MODULE Tank EVENT drain;\n"
    "VAR level : continuous;\n"
    "INIT level = 0\n"
    "INVAR level <= 10\n"
    "FLOW der(level) >= 1 & der(level) <= 2\n"
    "TRANS next(level) = 0\n";

TEST_F(Hyb2DiscPipeline, ExactSolutionsAndRateBounds)
{
  struct Case {
    const char* model;
    const char* expected;
  } cases[] = {
      {kParabola, "FFUUU"},
      {kTank, "UFU"},
  };
  for (const Case& c : cases) {
    // A fresh front end: no steps, model, symbols or properties left.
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
    ASSERT_TRUE(compile(c.model)) << c.model;
    ASSERT_EQ(DravinTranslate_hyb2disc(env, false, false), 0);
    EXPECT_EQ(DravinTranslate_hyb2disc(env, false, false), 1);  // once only
    EXPECT_FALSE(DravinTranslateBase_is_dst_abstract(DravinTranslate_get_hyb2disc(env)));
    ASSERT_EQ(DravinTranslate_async2sync(env, false, true), 0);
    ASSERT_EQ(DravinTranslate_net2mono(env, false), 0);
    EXPECT_EQ(verdicts(1), c.expected) << c.model;
  }
}

}  // namespace

namespace {

// With relational abstraction: x' = -x from 1 stays in (0, 1] and comes
// below 1/2; the destination is abstract.
TEST_F(Hyb2DiscPipeline, RelationalAbstractionOfDecay)
{
  ASSERT_TRUE(compile("MODULE main VAR p : P;\n"
                      "INVARSPEC p.x > 0\n"
                      "INVARSPEC p.x <= 1\n"
                      "INVARSPEC p.x >= 0.5\n"
                      "MODULE P EVENT tick;\n"
                      "VAR x : continuous;\nINIT x = 1\nFLOW der(x) = -x\nTRANS next(x) = x\n"));
  ASSERT_EQ(DravinTranslate_hyb2disc(env, false, true), 0);
  EXPECT_TRUE(DravinTranslateBase_is_dst_abstract(DravinTranslate_get_hyb2disc(env)));
  ASSERT_EQ(DravinTranslate_async2sync(env, false, true), 0);
  ASSERT_EQ(DravinTranslate_net2mono(env, false), 0);
  EXPECT_EQ(verdicts(2), "UUF");
}

}  // namespace

namespace {

// The stage with every option given: the stored step keeps them; local
// time over a process that reads another's variable is refused before any step is
// made, and the stage can then run with global time.
TEST_F(Hyb2DiscPipeline, DiscretiseWithOptions)
{
  ASSERT_TRUE(compile("MODULE main VAR p : P; q : Q(p.x);\n"
                      "MODULE P EVENT tick;\n"
                      "VAR x : continuous;\nINIT x = 0\nFLOW der(x) = 1\nTRANS next(x) = 0\n"
                      "MODULE Q(v) EVENT go;\n"
                      "VAR y : continuous;\nINIT y = 0\nFLOW der(y) = 1\nTRANS next(y) = v\n"));
  StreamMgr_ptr streams = StreamMgr_of(env);
  FILE* err = tmpfile();
  StreamMgr_set_error_stream(streams, err);
  EXPECT_EQ(DravinTranslate_discretize(env, 2, false, true, true, false, false, 0, 0, 0, true), 1);
  StreamMgr_reset_error_stream(streams);
  std::string text(1024, '\0');
  rewind(err);
  text.resize(fread(text.data(), 1, text.size(), err));
  fclose(err);
  EXPECT_NE(text.find("Cannot use local-time semantic when the model contains shared constraints!"), std::string::npos)
      << text;
  EXPECT_FALSE(DravinTranslate_has_hyb2disc(env));

  ASSERT_EQ(DravinTranslate_discretize(env, 1, true, true, false, true, false, 1, 2, 3, false), 0);
  auto opt = (DravinHyb2DiscOpt_ptr)DravinTranslateBase_get_opt(DravinTranslate_get_hyb2disc(env));
  EXPECT_EQ(DravinHyb2DiscOpt_get_untime_mode(opt), 1);
  EXPECT_TRUE(DravinHyb2DiscOpt_is_avoid_cons_timed(opt));
  EXPECT_TRUE(DravinHyb2DiscOpt_is_add_time_var(opt));
  EXPECT_FALSE(DravinHyb2DiscOpt_is_merge_time_vars(opt));
  EXPECT_TRUE(DravinHyb2DiscOpt_is_invar_add_lemmas(opt));
  EXPECT_EQ(DravinHyb2DiscOpt_get_rel_abs_l(opt) * 100 + DravinHyb2DiscOpt_get_rel_abs_m(opt) * 10 +
                DravinHyb2DiscOpt_get_rel_abs_n(opt),
            123);
  DravinAsync2SyncOpt_ptr a2s = DravinAsync2SyncOpt_create(false, true);
  DravinAsync2SyncOpt_set_step_semantics(a2s, true);
  DravinAsync2SyncOpt_set_avoid_stuttering(a2s, false);
  EXPECT_TRUE(DravinAsync2SyncOpt_is_step_semantics(a2s));
  EXPECT_FALSE(DravinAsync2SyncOpt_is_avoid_stuttering(a2s));
  DravinAsync2SyncOpt_destroy(a2s);
  // A second run is refused and keeps the stored step.
  DravinTranslateBase_ptr first = DravinTranslate_get_hyb2disc(env);
  EXPECT_EQ(DravinTranslate_discretize(env, 1, false, false, true, false, false, 0, 0, 0, true), 1);
  EXPECT_EQ(DravinTranslate_get_hyb2disc(env), first);
}


// At verbose level 2 every symbol the discretisation declares is named on
// the error stream: with global time, merged time variables and no
// constraints on timed steps, the global time, its delta and the global
// flag of timed events, and the per-process defines over them.
TEST_F(Hyb2DiscPipeline, DeclarationsAreNamedAtVerboseTwo)
{
  ASSERT_TRUE(compile("MODULE main VAR p : P;\n"
                      "MODULE P EVENT tick;\n"
                      "VAR x : continuous;\nINIT x = 0\nFLOW der(x) = 1\nTRANS next(x) = 0\n"));
  StreamMgr_ptr streams = StreamMgr_of(env);
  FILE* err = tmpfile();
  StreamMgr_set_error_stream(streams, err);
  set_verbose_level(OptsHandler_of(env), 2);
  const int r = DravinTranslate_discretize(env, 1, true, true, true, false, false, 0, 0, 0, true);
  set_verbose_level(OptsHandler_of(env), 0);
  StreamMgr_reset_error_stream(streams);
  std::string text(1 << 16, '\0');
  rewind(err);
  text.resize(fread(text.data(), 1, text.size(), err));
  fclose(err);
  ASSERT_EQ(r, 0) << text;
  for (const char* line : {"DravinHyb2Disc: Populate symbol table\n", "DravinHyb2Disc: declaring global time var  time\n",
                           "DravinHyb2Disc: declaring local time define  p.time\n",
                           "DravinHyb2Disc: declaring global delta define delta\n",
                           "DravinHyb2Disc: declaring global evt_is_timed var event_is_timed\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
}

}  // namespace

namespace {

// Continuous variables become real variables of the destination layer named
// as their source layer, in the source layer's class.
TEST_F(Hyb2DiscPipeline, ContinuousVariablesKeepTheirLayers)
{
  ASSERT_TRUE(compile(kTank));
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  SymbLayer_ptr extra = SymbTable_create_layer(st, "extra_layer", SYMB_LAYER_POS_BOTTOM);
  SymbTable_layer_add_to_class(st, "extra_layer", "extra_class");
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  node_ptr w = NodeMgr_find_node(nodes, DOT, nullptr, sym_intern(env, "w"));
  SymbLayer_declare_state_var(extra, w, SymbTablePkg_continuous_type(env));
  ASSERT_EQ(DravinTranslate_hyb2disc(env, false, false), 0);
  TarvoEnv_ptr dst = DravinTranslateBase_get_dst_env(DravinTranslate_get_hyb2disc(env));
  auto dst_st = (SymbTable_ptr)TarvoEnv_get_value(dst, ENV_SYMB_TABLE);
  auto dst_nodes = (NodeMgr_ptr)TarvoEnv_get_value(dst, ENV_NODE_MGR);
  node_ptr dw = NodeMgr_find_node(dst_nodes, DOT, nullptr, sym_intern(dst, "w"));
  node_ptr level = NodeMgr_find_node(dst_nodes, DOT, NodeMgr_find_node(dst_nodes, DOT, nullptr, sym_intern(dst, "t")),
                                     sym_intern(dst, "level"));
  const std::pair<node_ptr, const char*> cases[] = {{dw, "extra_layer"}, {level, "model"}};
  for (const auto& [var, layer] : cases) {
    ASSERT_TRUE(SymbTable_is_symbol_state_var(dst_st, var)) << layer;
    EXPECT_TRUE(SymbType_is_real(SymbTable_get_var_type(dst_st, var))) << layer;
    SymbLayer_ptr l = SymbTable_symbol_get_layer(dst_st, var);
    ASSERT_NE(l, nullptr) << layer;
    EXPECT_STREQ(SymbLayer_get_name(l), layer);
  }
  const char* cls = SymbTable_get_class_of_layer(dst_st, "extra_layer");
  ASSERT_NE(cls, nullptr);
  EXPECT_STREQ(cls, "extra_class");
}

}  // namespace

namespace {

// With global time and no timed constraint chains, the network's flag of
// timed steps is tied, in the unnamed process, to the time event of the
// first event variable and alternates.
TEST_F(Hyb2DiscPipeline, GlobalTimedFlagFollowsTheTimeEvent)
{
  ASSERT_TRUE(compile("MODULE main VAR p : P;\n"
                      "MODULE P EVENT tick;\n"
                      "VAR x : continuous;\nINIT x = 0\nFLOW der(x) = 1\nTRANS next(x) = 0\n"));
  ASSERT_EQ(DravinTranslate_discretize(env, 1, true, true, false, false, false, 0, 0, 0, true), 0);
  DravinTranslateBase_ptr step = DravinTranslate_get_hyb2disc(env);
  TarvoEnv_ptr dst = DravinTranslateBase_get_dst_env(step);
  auto net = (DravinNetwork_ptr)DravinTranslateBase_get_dst_model(step);
  DravinNetworkIter it = DravinNetworkIter_get_first(net, DRAVIN_NET_ITER_MAIN);
  ASSERT_FALSE(DravinNetworkIter_is_end(it));
  auto proc = (DravinNetworkProcDisc_ptr)DravinNetworkIter_get_proc(it);
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(dst, ENV_WFF_PRINTER);
  char* text = sprint_node(printer, SexpFsm_get_trans(DravinNetworkProcDisc_get_fsm(proc)));
  const std::string trans = text;
  free(text);
  EXPECT_NE(trans.find("event_is_timed"), std::string::npos) << trans;
  EXPECT_NE(trans.find("next(event_is_timed)"), std::string::npos) << trans;
}

}  // namespace

namespace {

// Assignments stay assignments of the destination processes: those of the
// unnamed process with its next assignments, a hybrid process's initial
// and invariant ones (its next assignments constrain its discrete steps).
TEST_F(Hyb2DiscPipeline, AssignmentsStayAssignments)
{
  ASSERT_TRUE(compile("MODULE main VAR p : P; m : 0..3;\n"
                      "ASSIGN init(m) := 0; next(m) := (m + 1) mod 4;\n"
                      "MODULE P EVENT tick;\n"
                      "VAR x : continuous; k : 0..3; j : 0..3;\n"
                      "ASSIGN init(k) := 1; next(j) := k;\n"
                      "INIT x = 0\nFLOW der(x) = 1\nTRANS next(x) = x\n"));
  ASSERT_EQ(DravinTranslate_hyb2disc(env, false, false), 0);
  DravinTranslateBase_ptr step = DravinTranslate_get_hyb2disc(env);
  TarvoEnv_ptr dst = DravinTranslateBase_get_dst_env(step);
  auto net = (DravinNetwork_ptr)DravinTranslateBase_get_dst_model(step);
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(dst, ENV_WFF_PRINTER);
  auto text = [&](node_ptr n) {
    if (n == nullptr) return std::string();
    char* t = sprint_node(printer, n);
    std::string r = t;
    free(t);
    return r;
  };
  std::string main_assign, main_trans, p_assign, p_trans;
  for (DravinNetworkIter it = DravinNetworkIter_get_first(net, DRAVIN_NET_ITER_ALL); !DravinNetworkIter_is_end(it);
       DravinNetworkIter_get_next(&it)) {
    DravinNetworkProcess_ptr proc = DravinNetworkIter_get_proc(it);
    SexpFsm_ptr fsm = DravinNetworkProcDisc_get_fsm((DravinNetworkProcDisc_ptr)proc);
    node_ptr assign = FlatHierarchy_get_assign(SexpFsm_get_hierarchy(fsm));
    std::string a = assign == nullptr ? "" : text(cdr(car(assign)));
    (DravinNetworkProcess_get_name(proc) == nullptr ? main_assign : p_assign) = a;
    (DravinNetworkProcess_get_name(proc) == nullptr ? main_trans : p_trans) = text(SexpFsm_get_trans(fsm));
  }
  EXPECT_NE(main_assign.find("next(m) := "), std::string::npos) << main_assign;
  EXPECT_NE(main_assign.find("init(m) := 0"), std::string::npos) << main_assign;
  EXPECT_EQ(main_trans.find("next(m) ="), std::string::npos) << main_trans;
  EXPECT_NE(p_assign.find("init(p.k) := 1"), std::string::npos) << p_assign;
  EXPECT_EQ(p_assign.find("next(p.j)"), std::string::npos) << p_assign;
  EXPECT_NE(p_trans.find("next(p.j) = p.k"), std::string::npos) << p_trans;
}

}  // namespace

namespace {

// Local time with one process: the synchronised-state define is TRUE and
// an invariant is guarded by it; a property translated twice gives the
// same destination property; LTL is refused under local time.
TEST_F(Hyb2DiscPipeline, LocalTimeGuardsInvariantsAndRefusesLtl)
{
  ASSERT_TRUE(compile("MODULE main VAR p : P;\n"
                      "MODULE P EVENT tick;\n"
                      "VAR x : continuous;\nINIT x = 0\nFLOW der(x) = 1\nTRANS next(x) = 0\n"));
  ASSERT_EQ(DravinTranslate_discretize(env, 2, false, false, true, false, false, 0, 0, 0, true), 0);
  DravinTranslateBase_ptr step = DravinTranslate_get_hyb2disc(env);
  TarvoEnv_ptr dst = DravinTranslateBase_get_dst_env(step);
  auto dst_st = (SymbTable_ptr)TarvoEnv_get_value(dst, ENV_SYMB_TABLE);
  node_ptr sync = NodeMgr_find_node((NodeMgr_ptr)TarvoEnv_get_value(dst, ENV_NODE_MGR), DOT, nullptr,
                                    sym_intern(dst, "_sync_state_"));
  ASSERT_TRUE(SymbTable_is_symbol_define(dst_st, sync));
  EXPECT_EQ(node_get_type(SymbTable_get_define_body(dst_st, sync)), TRUEEXP);

  Prop_ptr inv = Prop_create_from_string(env, "p.x >= 0", Prop_Invar);
  ASSERT_NE(inv, nullptr);
  Prop_ptr once = DravinTranslateBase_trans_prop(step, inv);
  ASSERT_NE(once, nullptr);
  EXPECT_EQ(DravinTranslateBase_trans_prop(step, inv), once);
  // The implication from the define, not the bare formula.
  EXPECT_NE(node_get_type(Prop_get_expr_core(once)), GE);

  Prop_ptr ltl = Prop_create_from_string(env, "G p.x >= 0", Prop_Ltl);
  ASSERT_NE(ltl, nullptr);
  StreamMgr_ptr streams = StreamMgr_of(env);
  FILE* err = tmpfile();
  StreamMgr_set_error_stream(streams, err);
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(env), [&] { DravinTranslateBase_trans_prop(step, ltl); }));
  StreamMgr_reset_error_stream(streams);
  std::string text(4096, '\0');
  rewind(err);
  text.resize(fread(text.data(), 1, text.size(), err));
  fclose(err);
  EXPECT_NE(text.find("\nLTL properties are not supported when using the local-time semantic.\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Unhandled property type"), std::string::npos) << text;
  Prop_destroy(ltl);
  Prop_destroy(inv);
}

}  // namespace
