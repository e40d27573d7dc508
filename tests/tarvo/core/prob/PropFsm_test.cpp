// A property's own machines: copies of the environment's, and machines
// built over the property's cone of influence.
#include "../fsm/fsm_fixture.h"
#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/opt/opt.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trans/trans.h"
#include "tarvo/core/utils/Set.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

struct PropFsmTest : FsmFixture {
  PropFsmTest() {
    a = add_bool("a");
    b = add_bool("b");
    c = add_bool("c");
    commit();
    ExprMgr_ptr e = t.expr();
    h = FlatHierarchy_create(st);
    for (node_ptr v : {a, b, c}) FlatHierarchy_add_var(h, v);
    FlatHierarchy_set_init(h, ExprMgr_and(e, ExprMgr_not(e, a), ExprMgr_not(e, b)));
    FlatHierarchy_set_trans(h, ExprMgr_and(e, ExprMgr_iff(e, ExprMgr_next(e, a, st), ExprMgr_not(e, a)),
                                           ExprMgr_iff(e, ExprMgr_next(e, b, st), a)));
    builder = FsmBuilder_create(t.env);
    sexp = FsmBuilder_create_scalar_sexp_fsm(builder, h, FlatHierarchy_get_vars(h));
    bdd = FsmBuilder_create_bdd_fsm(builder, enc, sexp, TRANS_TYPE_MONOLITHIC);
  }
  ~PropFsmTest() override {
    for (const char* key : {ENV_SEXP_FSM, ENV_BDD_FSM, ENV_FLAT_HIERARCHY, ENV_FSM_BUILDER, ENV_BDD_ENCODER}) {
      if (TarvoEnv_has_value(t.env, key)) TarvoEnv_remove_value(t.env, key);
    }
    BddFsm_destroy(bdd);
    SexpFsm_destroy(sexp);
    FsmBuilder_destroy(builder);
    FlatHierarchy_destroy(h);
  }
  Prop_ptr ag(node_ptr p) { return Prop_create_partial(t.env, t.find(CONTEXT, nullptr, t.find(AG, p)), Prop_Ctl); }
  node_ptr a, b, c;
  FlatHierarchy_ptr h;
  FsmBuilder_ptr builder;
  SexpFsm_ptr sexp;
  BddFsm_ptr bdd;
};

TEST_F(PropFsmTest, EnvironmentMachinesAreCopied) {
  Prop_ptr p = ag(b);
  EXPECT_EQ(Prop_compute_ground_sexp_fsm(t.env, p), nullptr);  // nothing built, no cone of influence
  EXPECT_EQ(Prop_get_symb_table(p), nullptr);
  TarvoEnv_set_value(t.env, ENV_SEXP_FSM, sexp);
  TarvoEnv_set_value(t.env, ENV_BDD_FSM, bdd);
  Prop_set_environment_fsms(t.env, p);
  ASSERT_NE(Prop_get_scalar_sexp_fsm(p), nullptr);
  EXPECT_NE(Prop_get_scalar_sexp_fsm(p), sexp);
  ASSERT_NE(Prop_get_bdd_fsm(p), nullptr);
  EXPECT_NE(Prop_get_bdd_fsm(p), bdd);
  EXPECT_EQ(Prop_get_symb_table(p), st);
  Prop_ptr q = Prop_copy(p);
  EXPECT_NE(Prop_get_bdd_fsm(q), Prop_get_bdd_fsm(p));
  Prop_set_bdd_fsm(q, nullptr);
  EXPECT_EQ(Prop_get_bdd_fsm(q), nullptr);
  Prop_destroy(q);
  Prop_destroy(p);
}

TEST_F(PropFsmTest, ConeOfInfluenceMachines) {
  TarvoEnv_set_value(t.env, ENV_FLAT_HIERARCHY, h);
  TarvoEnv_set_value(t.env, ENV_FSM_BUILDER, builder);
  TarvoEnv_set_value(t.env, ENV_BDD_ENCODER, enc);
  // The cone is computed over the environment's table: make it this model's.
  void* env_table = TarvoEnv_set_or_replace_value(t.env, ENV_SYMB_TABLE, st);
  set_cone_of_influence(OptsHandler_of(t.env));
  Prop_ptr p = ag(b);
  SexpFsm_ptr mine = nullptr;
  const bool failed = t.fails([&] { mine = Prop_compute_ground_sexp_fsm(t.env, p); });
  ASSERT_FALSE(failed) << t.take_err();
  ASSERT_NE(mine, nullptr);
  // b depends on a through the transition; c is outside the cone.
  Set_t vars = SexpFsm_get_vars(mine);
  EXPECT_TRUE(Set_IsMember(vars, a));
  EXPECT_TRUE(Set_IsMember(vars, b));
  EXPECT_FALSE(Set_IsMember(vars, c));
  EXPECT_EQ(Set_GiveCardinality(Prop_get_cone(p)), 2);
  BddFsm_ptr mine_bdd = Prop_compute_ground_bdd_fsm(t.env, p);
  ASSERT_NE(mine_bdd, nullptr);
  bdd_handle init = BddFsm_get_init(mine_bdd);
  bdd_handle want = BddEnc_expr_to_bdd(enc, ExprMgr_and(t.expr(), ExprMgr_not(t.expr(), a), ExprMgr_not(t.expr(), b)),
                                       nullptr);
  EXPECT_EQ(init, want);
  bdd_free(dd, init);
  bdd_free(dd, want);
  unset_cone_of_influence(OptsHandler_of(t.env));
  TarvoEnv_set_or_replace_value(t.env, ENV_SYMB_TABLE, env_table);
  Set_ReleaseSet(Prop_get_cone(p));
  Prop_destroy(p);
}

}  // namespace
