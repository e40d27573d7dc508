// The property rewriter on a small model: a, b boolean, i an input,
//   INIT !a & !b    TRANS next(a) = (a xor i) & next(b) = a
#include "../fsm/fsm_fixture.h"
#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/prob/prop/PropRewriter.h"
#include "tarvo/core/trans/trans.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Set.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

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
    FlatHierarchy_set_trans(h, ExprMgr_and(e, ExprMgr_iff(e, ExprMgr_next(e, a, st), ExprMgr_xor(e, a, i)),
                                           ExprMgr_iff(e, ExprMgr_next(e, b, st), a)));
    builder = FsmBuilder_create(t.env);
    sexp = FsmBuilder_create_scalar_sexp_fsm(builder, h, FlatHierarchy_get_vars(h));
    TarvoEnv_set_value(t.env, ENV_SEXP_FSM, sexp);
    TarvoEnv_set_value(t.env, ENV_FSM_BUILDER, builder);
  }
  ~RewriterTest() override {
    TarvoEnv_remove_value(t.env, ENV_SEXP_FSM);
    TarvoEnv_remove_value(t.env, ENV_FSM_BUILDER);
    SexpFsm_destroy(sexp);
    FsmBuilder_destroy(builder);
    FlatHierarchy_destroy(h);
  }
  Prop_ptr prop(int op, node_ptr f, PropType type) {
    return Prop_create_partial(t.env, t.find(CONTEXT, nullptr, t.find(op, f)), type);
  }
  int layers() { return NodeList_get_length(SymbTable_get_layers(st)); }
  node_ptr a, b, i;
  FlatHierarchy_ptr h;
  FsmBuilder_ptr builder;
  SexpFsm_ptr sexp;
};

TEST_F(RewriterTest, PropertiesWithoutInputsOrNextAreCopied) {
  const int before = layers();
  struct Case {
    int op;
    PropType type;
  };
  for (Case c : {Case{AG, Prop_Ctl}, Case{OP_GLOBAL, Prop_Ltl}}) {
    Prop_ptr p = prop(c.op, a, c.type);
    Prop_set_index(p, 4);
    Prop_Rewriter_ptr rw = Prop_Rewriter_create(t.env, p, PROP_REWRITE_METHOD_STANDARD, PROP_REWRITE_INPUT_NEXT,
                                                PROP_FSM_SCALAR, enc);
    Prop_ptr r = Prop_Rewriter_rewrite(rw);
    EXPECT_NE(r, p);
    EXPECT_EQ(Prop_get_index(r), -1);
    EXPECT_EQ(Prop_get_expr(r), Prop_get_expr(p));
    EXPECT_EQ(layers(), before);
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
  Prop_Rewriter_destroy(rw);
  EXPECT_EQ(layers(), before);
  Prop_destroy(p);
}

TEST_F(RewriterTest, LtlToInvariantAlwaysRewrites) {
  Prop_ptr p = prop(OP_GLOBAL, a, Prop_Ltl);
  Prop_Rewriter_ptr rw = Prop_Rewriter_create(t.env, p, PROP_REWRITE_METHOD_STANDARD, PROP_REWRITE_LTL_2_INVAR,
                                              PROP_FSM_SCALAR, enc);
  Prop_Rewriter_make_monitor_vars_visible(rw);
  Prop_ptr r = Prop_Rewriter_rewrite(rw);
  EXPECT_EQ(Prop_get_type(r), Prop_Invar);
  EXPECT_TRUE(SymbTable_is_layer_in_class(st, SymbLayer_get_name(rw->layer), "Model Class"));
  Prop_Rewriter_update_original_property(rw);
  Prop_Rewriter_destroy(rw);
  Prop_destroy(p);
}

}  // namespace
