// The property rewriter on a small model: a, b boolean, i an input,
//   INIT !a & !b    TRANS next(a) = (a xor i) & next(b) = a
#include "../fsm/fsm_fixture.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/enc/be/bmcConv.h"
#include "tarvo/core/enc/bool/compileBEval.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/bmc/SATTraceExecutor.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/prob/prop/PropRewriter.h"
#include "tarvo/core/trans/trans.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Sets up a model whose input i decides whether a flips, with b following a one step behind, and
// registers its scalar machine and builder in the environment. The tests create a property, then a
// rewriter for it, rewrite, put a verdict on the result and have the rewriter carry it back to the
// original. The rewriter is destroyed before the original property, and the rewritten property is
// never destroyed by the tests themselves. Several tests also compare layer counts or layer
// membership to see that monitors arrive with the rewrite and leave with the rewriter.
struct RewriterTest : FsmFixture {
  RewriterTest() {
    a = add_bool("a");
    b = add_bool("b");
    i = add_input("i");
    commit();
    ExprMgr_ptr e = t.expr();
    h = FlatHierarchy_create(st);
    for (node_ptr v : {a, b, i}) FlatHierarchy_add_var(h, v);
    FlatHierarchy_set_init(h, ExprMgr_and(e, ExprMgr_not(e, a), ExprMgr_not(e, b)));
    // With i at 1 a flips, with i at 0 it holds: from 00 the inputs 1, 0 lead to (a, b) = 10 and
    // then 11.
    FlatHierarchy_set_trans(h, ExprMgr_and(e, ExprMgr_iff(e, ExprMgr_next(e, a, st), ExprMgr_xor(e, a, i)),
                                           ExprMgr_iff(e, ExprMgr_next(e, b, st), a)));
    builder = FsmBuilder_create(t.env);
    sexp = FsmBuilder_create_scalar_sexp_fsm(builder, h, FlatHierarchy_get_vars(h));
    // No test attaches this machine to its property by hand; it is offered through the
    // environment.
    TarvoEnv_set_value(t.env, ENV_SEXP_FSM, sexp);
    TarvoEnv_set_value(t.env, ENV_FSM_BUILDER, builder);
  }
  ~RewriterTest() override {
    // The environment must let go of both before they are destroyed.
    TarvoEnv_remove_value(t.env, ENV_SEXP_FSM);
    TarvoEnv_remove_value(t.env, ENV_FSM_BUILDER);
    SexpFsm_destroy(sexp);
    FsmBuilder_destroy(builder);
    FlatHierarchy_destroy(h);
  }
  // The operator and the type have to agree: AG goes with Prop_Ctl, OP_GLOBAL with Prop_Ltl.
  Prop_ptr prop(int op, node_ptr f, PropType type) {
    return Prop_create_partial(t.env, t.find(CONTEXT, nullptr, t.find(op, f)), type);
  }
  // Compared before and after a rewrite to tell whether layers were added or left behind.
  int layers() { return NodeList_get_length(SymbTable_get_layers(st)); }
  node_ptr a, b, i;
  FlatHierarchy_ptr h;
  FsmBuilder_ptr builder;
  SexpFsm_ptr sexp;
};

// With neither an input nor a next in the formula there is nothing to monitor: the result is a
// separate property on the same expression, and no layer appears.
TEST_F(RewriterTest, PropertiesWithoutInputsOrNextAreCopied) {
  const int before = layers();
  struct Case {
    int op;
    PropType type;
  };
  for (Case c : {Case{AG, Prop_Ctl}, Case{OP_GLOBAL, Prop_Ltl}}) {
    Prop_ptr p = prop(c.op, a, c.type);
    // An index other than -1 shows two things: the result does not inherit it, and the update
    // leaves it in place on the original.
    Prop_set_index(p, 4);
    Prop_Rewriter_ptr rw = Prop_Rewriter_create(t.env, p, PROP_REWRITE_METHOD_STANDARD, PROP_REWRITE_INPUT_NEXT,
                                                PROP_FSM_SCALAR, enc);
    Prop_ptr r = Prop_Rewriter_rewrite(rw);
    EXPECT_NE(r, p);
    EXPECT_EQ(Prop_get_index(r), -1);
    EXPECT_EQ(Prop_get_expr(r), Prop_get_expr(p));
    EXPECT_EQ(layers(), before);
    // Plays the part of a model checker's verdict, which the update must then copy to p.
    Prop_set_status(r, Prop_True);
    Prop_Rewriter_update_original_property(rw);
    EXPECT_EQ(Prop_get_status(p), Prop_True);
    EXPECT_EQ(Prop_get_index(p), 4);
    Prop_Rewriter_destroy(rw);
    Prop_destroy(p);
  }
}

TEST_F(RewriterTest, InputsUnderTemporalOperatorsGetMonitors) {
  const int before = layers();
  // G (i -> a): the input is read under G.
  Prop_ptr p = prop(OP_GLOBAL, t.find(IMPLIES, i, a), Prop_Ltl);
  EXPECT_TRUE(Prop_needs_rewriting(st, p));
  Prop_Rewriter_ptr rw = Prop_Rewriter_create(t.env, p, PROP_REWRITE_METHOD_STANDARD, PROP_REWRITE_INPUT_NEXT,
                                              PROP_FSM_SCALAR | PROP_FSM_BDD, enc);
  Prop_ptr r = Prop_Rewriter_rewrite(rw);
  ASSERT_NE(r, nullptr);
  EXPECT_GT(layers(), before);  // the monitor layer (and the bits of the boolean encoding)
  EXPECT_FALSE(Prop_needs_rewriting(st, r));
  FlatHierarchy_ptr mon = Prop_Rewriter_get_flat_hierarchy(rw);
  ASSERT_NE(mon, nullptr);
  EXPECT_FALSE(Set_IsEmpty(FlatHierarchy_get_vars(mon)));
  // Monitors are artifacts by default: traces leave them out.
  SymbLayer_ptr layer = rw->layer;
  EXPECT_TRUE(SymbTable_is_layer_in_class(st, SymbLayer_get_name(layer), "Artifacts Class"));
  ASSERT_NE(Prop_get_scalar_sexp_fsm(r), nullptr);
  ASSERT_NE(Prop_get_bdd_fsm(r), nullptr);
  Prop_set_status(r, Prop_False);
  Prop_set_trace(r, 3);
  Prop_Rewriter_update_original_property(rw);
  EXPECT_EQ(Prop_get_status(p), Prop_False);
  EXPECT_EQ(Prop_get_trace(p), 3);
  // Destroying the rewriter removes every layer that the rewrite added, so the count returns to
  // its starting value.
  Prop_Rewriter_destroy(rw);
  EXPECT_EQ(layers(), before);
  Prop_destroy(p);
}

// With monitors defined one step later and started false, each monitor's
// INIT constraint is its negation, and its definition moves to next().
TEST_F(RewriterTest, DeferredMonitorsStartFalse) {
  Prop_ptr p = prop(OP_GLOBAL, t.find(IMPLIES, i, a), Prop_Ltl);
  Prop_Rewriter_ptr rw = Prop_Rewriter_create(t.env, p, PROP_REWRITE_METHOD_DEADLOCK_FREE, PROP_REWRITE_INPUT_NEXT,
                                              PROP_FSM_SCALAR, enc);
  // Has to come before the rewrite, which is when the monitors' constraints are built.
  Prop_Rewriter_initialize_monitor_vars_to_false(rw);
  ASSERT_NE(Prop_Rewriter_rewrite(rw), nullptr);
  FlatHierarchy_ptr mon = Prop_Rewriter_get_flat_hierarchy(rw);
  ASSERT_NE(mon, nullptr);
  MasterPrinter_ptr printer = (MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER);
  char* init = sprint_node(printer, FlatHierarchy_get_init(mon));
  char* trans = sprint_node(printer, FlatHierarchy_get_trans(mon));
  // The texts are copied into strings so that the printed buffers can be freed at once and the
  // failure messages still have something to show.
  const std::string init_text(init), trans_text(trans);
  free(init);
  free(trans);
  EXPECT_NE(init_text.find("!__WFF_MONITOR_"), std::string::npos) << init_text;
  EXPECT_NE(trans_text.find("next(__WFF_MONITOR_"), std::string::npos) << trans_text;
  Prop_Rewriter_update_original_property(rw);
  Prop_Rewriter_destroy(rw);
  Prop_destroy(p);
}

// At the highest verbosity the model of the rewritten property, monitors
// included, is written to the log.
TEST_F(RewriterTest, VerboseRewriteWritesTheRewrittenModel) {
  OptsHandler_ptr opts = OptsHandler_of(t.env);
  ASSERT_TRUE(OptsHandler_set_option_value(opts, "verbose_level", "5"));
  // Empties the captured text so that the log read below starts at this rewrite.
  t.take_err();
  Prop_ptr p = prop(OP_GLOBAL, t.find(IMPLIES, i, a), Prop_Ltl);
  Prop_Rewriter_ptr rw = Prop_Rewriter_create(t.env, p, PROP_REWRITE_METHOD_STANDARD, PROP_REWRITE_INPUT_NEXT,
                                              PROP_FSM_SCALAR, enc);
  ASSERT_NE(Prop_Rewriter_rewrite(rw), nullptr);
  const std::string log = t.take_err();
  const size_t header = log.find("MODULE main");
  ASSERT_NE(header, std::string::npos) << log;
  // The search starts at the module header, so a monitor named earlier in the log does not count
  // as part of the written model.
  EXPECT_NE(log.find("__WFF_MONITOR_", header), std::string::npos) << log;
  EXPECT_NE(log.find("Output property"), std::string::npos);
  // The level goes back to 0 before the clean-up, which keeps the remaining calls quiet.
  ASSERT_TRUE(OptsHandler_set_option_value(opts, "verbose_level", "0"));
  Prop_Rewriter_update_original_property(rw);
  Prop_Rewriter_destroy(rw);
  Prop_destroy(p);
}

// G a has no input and no next, so the input-and-next rewrite would merely copy it. The
// LTL-to-invariant rewrite still changes it, and the result has type Prop_Invar.
TEST_F(RewriterTest, LtlToInvariantAlwaysRewrites) {
  Prop_ptr p = prop(OP_GLOBAL, a, Prop_Ltl);
  Prop_Rewriter_ptr rw = Prop_Rewriter_create(t.env, p, PROP_REWRITE_METHOD_STANDARD, PROP_REWRITE_LTL_2_INVAR,
                                              PROP_FSM_SCALAR, enc);
  // Called before the rewrite, this puts the monitor layer in the model class instead of the
  // default artifacts class.
  Prop_Rewriter_make_monitor_vars_visible(rw);
  Prop_ptr r = Prop_Rewriter_rewrite(rw);
  EXPECT_EQ(Prop_get_type(r), Prop_Invar);
  EXPECT_TRUE(SymbTable_is_layer_in_class(st, SymbLayer_get_name(rw->layer), "Model Class"));
  Prop_Rewriter_update_original_property(rw);
  Prop_Rewriter_destroy(rw);
  Prop_destroy(p);
}

// The BE machine of a rewritten property: the monitors' constraints in
// product with the original BE machine, over the original's BE encoding,
// which holds the monitor layer until the rewriter goes.
TEST_F(RewriterTest, BeMachineOfTheRewrittenProperty) {
  Bmc_init_opt(t.env);
  BeEnc_ptr be = BeEnc_create(st, benc);
  BaseEnc_commit_layer(BASE_ENC(be), "model");
  // INIT, a true invariant and TRANS are each turned into a boolean expression and then into a BE
  // over the same encoding.
  BeFsm_ptr model = BeFsm_create(be, Bmc_Conv_Bexp2Be(be, Compile_detexpr2bexpr(enc, FlatHierarchy_get_init(h))),
                                 Bmc_Conv_Bexp2Be(be, T()),
                                 Bmc_Conv_Bexp2Be(be, Compile_detexpr2bexpr(enc, FlatHierarchy_get_trans(h))), nullptr);
  // The property picks its BE machine up from here, as the check right after the rewriter's
  // creation shows.
  TarvoEnv_set_value(t.env, ENV_BE_FSM, model);
  // The boolean machine is expected on the result in both rounds, even when only the BE machine
  // was asked for.
  for (PropFsmKindMask kinds : {(int)PROP_FSM_BE, PROP_FSM_BOOL | PROP_FSM_BE}) {
    Prop_ptr p = prop(OP_GLOBAL, t.find(IMPLIES, i, a), Prop_Ltl);
    Prop_Rewriter_ptr rw = Prop_Rewriter_create(t.env, p, PROP_REWRITE_METHOD_STANDARD, PROP_REWRITE_INPUT_NEXT,
                                                kinds, enc);
    ASSERT_NE(Prop_get_be_fsm(p), nullptr);
    Prop_Rewriter_make_monitor_vars_visible(rw);  // traces show them
    Prop_ptr r = Prop_Rewriter_rewrite(rw);
    BeFsm_ptr mine = Prop_get_be_fsm(r);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(BeFsm_get_be_encoding(mine), be);
    ASSERT_NE(Prop_get_bool_sexp_fsm(r), nullptr);
    // A copy of the name, because it is still needed after the rewriter, and the layer with it, is
    // gone.
    const std::string layer = SymbLayer_get_name(rw->layer);
    EXPECT_TRUE(BaseEnc_layer_occurs(BASE_ENC(be), layer.c_str()));
    Set_t monitors = FlatHierarchy_get_vars(Prop_Rewriter_get_flat_hierarchy(rw));
    ASSERT_FALSE(Set_IsEmpty(monitors));
    node_ptr m = (node_ptr)Set_GetMember(monitors, Set_GetFirstIter(monitors));

    // Replays on the rewritten machine, monitor included: a monitor is fixed
    // by the state and the input of the transition out of it.
    NodeList_ptr lang = NodeList_create();
    for (node_ptr v : {a, b, i, m}) NodeList_append(lang, v);
    auto replay = [&](const std::vector<std::vector<int>>& rows) {  // (a, b, i, m)
      Trace_ptr tr = Trace_create(st, "t", TRACE_TYPE_CNTEXAMPLE, lang, true);
      TraceIter s = Trace_first_iter(tr);
      const node_ptr vars[4] = {a, b, i, m};
      for (size_t k = 0; k < rows.size(); ++k) {
        if (k > 0) s = Trace_append_step(tr);
        for (int v = 0; v < 4; ++v) {
          // The input in row k drives the transition into row k, so the first row has none to
          // give.
          if (v == 2 && k == 0) continue;
          Trace_step_put_value(tr, s, vars[v], rows[k][(size_t)v] != 0 ? T() : F());
        }
      }
      SATCompleteTraceExecutor_ptr x = SATCompleteTraceExecutor_create(mine, be, enc);
      BaseTraceExecutor_set_output_stream(x, t.out);
      int n = -9;
      CompleteTraceExecutor_execute(x, tr, &n);
      SATCompleteTraceExecutor_destroy(x);
      Trace_destroy(tr);
      t.take_out();
      t.take_err();
      return n;
    };
    // Monitors of the first two states: exactly one choice replays the
    // model's run; with b not copying a, none gets past the first step.
    int accepted = 0;
    // The two bits of ms run through all four pairs (m1, m2); for example ms = 2 gives m1 = 0, m2
    // = 1.
    for (int ms = 0; ms < 4; ++ms) {
      const int m1 = ms & 1, m2 = ms >> 1;
      // Without the monitor this is a run of the model: input 1 flips a from 0 to 1, then input 0
      // holds it while b becomes 1. The last row's monitor is arbitrary, as no transition leaves
      // that state.
      const int n = replay({{0, 0, 0, m1}, {1, 0, 1, m2}, {1, 1, 0, 0}});
      // INIT does not constrain the monitor, so the first state is accepted for either value of
      // m1.
      EXPECT_GE(n, 0);
      accepted += n == 2;
      // b stays 0 although a was 1, so the second transition fails whatever the monitors say.
      EXPECT_LE(replay({{0, 0, 0, m1}, {1, 0, 1, m2}, {1, 0, 0, 0}}), 1);
    }
    // One pair alone gets through both transitions, which shows that the monitor is determined and
    // that it does not block the model's run.
    EXPECT_EQ(accepted, 1);
    NodeList_destroy(lang);

    Prop_Rewriter_update_original_property(rw);
    Prop_Rewriter_destroy(rw);
    EXPECT_FALSE(BaseEnc_layer_occurs(BASE_ENC(be), layer.c_str()));
    Prop_destroy(p);
  }
  // The order matters: first the environment's entry, then the machine, then the encoding it was
  // built over.
  TarvoEnv_remove_value(t.env, ENV_BE_FSM);
  BeFsm_destroy(model);
  BeEnc_destroy(be);
}

}  // namespace
