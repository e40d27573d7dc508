// A property's own machines: copies of the environment's, and machines
// built over the property's cone of influence.
#include "../fsm/fsm_fixture.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/bmc/SATTraceExecutor.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trans/trans.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Builds a three-variable model in which a and b start false, a flips at each step, b takes a's
// last value and c is unconstrained. The tests give a property either the environment's machines,
// expecting copies, or let it compute its own over the cone of its formula. Results are judged by
// pointer identity, by the variables kept and by replaying traces. The fixture keeps ownership of
// the originals, so the environment only borrows them and must forget them before they are
// destroyed.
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
    // The only run over (a, b) is 00, 10, 01, 10 and so on. The constraint on b reads a, while
    // nothing reads c, so the cone of b is {a, b}.
    FlatHierarchy_set_trans(h, ExprMgr_and(e, ExprMgr_iff(e, ExprMgr_next(e, a, st), ExprMgr_not(e, a)),
                                           ExprMgr_iff(e, ExprMgr_next(e, b, st), a)));
    builder = FsmBuilder_create(t.env);
    sexp = FsmBuilder_create_scalar_sexp_fsm(builder, h, FlatHierarchy_get_vars(h));
    bdd = FsmBuilder_create_bdd_fsm(builder, enc, sexp, TRANS_TYPE_MONOLITHIC);
  }
  ~PropFsmTest() override {
    // Entries are dropped before the objects behind them are freed, so the environment keeps no
    // dangling pointer. Each test sets only some of the keys, hence the check.
    for (const char* key : {ENV_SEXP_FSM, ENV_BDD_FSM, ENV_BE_FSM, ENV_FLAT_HIERARCHY, ENV_FSM_BUILDER, ENV_BDD_ENCODER,
                             ENV_BE_ENCODER}) {
      if (TarvoEnv_has_value(t.env, key)) TarvoEnv_remove_value(t.env, key);
    }
    // The machine goes before the encoding it was created over. Both stay null in tests that make
    // neither.
    if (be_fsm != nullptr) BeFsm_destroy(be_fsm);
    if (be != nullptr) BeEnc_destroy(be);
    BddFsm_destroy(bdd);
    SexpFsm_destroy(sexp);
    FsmBuilder_destroy(builder);
    FlatHierarchy_destroy(h);
  }
  // The formula is wrapped in a CONTEXT node with a null context. The caller destroys the
  // property.
  Prop_ptr ag(node_ptr p) { return Prop_create_partial(t.env, t.find(CONTEXT, nullptr, t.find(AG, p)), Prop_Ctl); }
  node_ptr a, b, c;
  FlatHierarchy_ptr h;
  FsmBuilder_ptr builder;
  SexpFsm_ptr sexp;
  BddFsm_ptr bdd;
  BeEnc_ptr be = nullptr;
  BeFsm_ptr be_fsm = nullptr;

  // A BE encoding of the model and the environment set up for cones.
  void* use_cone_environment() {
    be = BeEnc_create(st, benc);
    BaseEnc_commit_layer(BASE_ENC(be), "model");
    TarvoEnv_set_value(t.env, ENV_FLAT_HIERARCHY, h);
    TarvoEnv_set_value(t.env, ENV_FSM_BUILDER, builder);
    TarvoEnv_set_value(t.env, ENV_BDD_ENCODER, enc);
    TarvoEnv_set_value(t.env, ENV_BE_ENCODER, be);
    set_cone_of_influence(OptsHandler_of(t.env));
    // The cone is computed over the environment's table: make it this model's.
    return TarvoEnv_set_or_replace_value(t.env, ENV_SYMB_TABLE, st);
  }
};

// A new property has no machine and no symbol table. It takes copies once the environment holds
// machines, and Prop_copy duplicates them again.
TEST_F(PropFsmTest, EnvironmentMachinesAreCopied) {
  Prop_ptr p = ag(b);
  EXPECT_EQ(Prop_compute_ground_sexp_fsm(t.env, p), nullptr);  // nothing built, no cone of influence
  EXPECT_EQ(Prop_get_symb_table(p), nullptr);
  TarvoEnv_set_value(t.env, ENV_SEXP_FSM, sexp);
  TarvoEnv_set_value(t.env, ENV_BDD_FSM, bdd);
  Prop_set_environment_fsms(t.env, p);
  ASSERT_NE(Prop_get_scalar_sexp_fsm(p), nullptr);
  // A different pointer matters here: the fixture destroys its own sexp and bdd, so the property
  // must not hold those same objects.
  EXPECT_NE(Prop_get_scalar_sexp_fsm(p), sexp);
  ASSERT_NE(Prop_get_bdd_fsm(p), nullptr);
  EXPECT_NE(Prop_get_bdd_fsm(p), bdd);
  EXPECT_EQ(Prop_get_symb_table(p), st);
  Prop_ptr q = Prop_copy(p);
  EXPECT_NE(Prop_get_bdd_fsm(q), Prop_get_bdd_fsm(p));
  // Clearing the copy's machine leaves p's alone, since the two are separate objects.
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
  // The computation runs inside t.fails so that an error becomes a test failure with its message;
  // mine is captured by reference to bring the result out.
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
  // BDDs are canonical within one manager, so equal handles mean equal functions. Both the cone's
  // machine and this expression go through enc, which makes the comparison valid.
  bdd_handle want = BddEnc_expr_to_bdd(enc, ExprMgr_and(t.expr(), ExprMgr_not(t.expr(), a), ExprMgr_not(t.expr(), b)),
                                       nullptr);
  EXPECT_EQ(init, want);
  // Both handles are held by the test and have to be released here.
  bdd_free(dd, init);
  bdd_free(dd, want);
  unset_cone_of_influence(OptsHandler_of(t.env));
  TarvoEnv_set_or_replace_value(t.env, ENV_SYMB_TABLE, env_table);
  Prop_destroy(p);
}

// The BE machine over the cone: a replay with SAT accepts the model's runs
// over the variables of the cone and rejects others; the layer of the
// cone's machine comes and goes with it.
TEST_F(PropFsmTest, ConeOfInfluenceBeMachine) {
  Bmc_init_opt(t.env);
  void* env_table = use_cone_environment();
  Prop_ptr p = ag(b);
  BeFsm_ptr mine = nullptr;
  ASSERT_FALSE(t.fails([&] { mine = Prop_compute_ground_be_fsm(t.env, p); })) << t.take_err();
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(BeFsm_get_be_encoding(mine), be);
  // Asking for the BE machine also leaves a boolean machine in the property.
  ASSERT_NE(Prop_get_bool_sexp_fsm(p), nullptr);
  EXPECT_EQ(Set_GiveCardinality(Prop_get_cone(p)), 2);
  EXPECT_TRUE(SymbTable_has_layer(st, "determ_-01"));
  EXPECT_TRUE(BaseEnc_layer_occurs(BASE_ENC(be), "determ_-01"));
  // A second call keeps the machine.
  EXPECT_EQ(Prop_compute_ground_be_fsm(t.env, p), mine);

  NodeList_ptr lang = NodeList_create();
  NodeList_append(lang, a);
  NodeList_append(lang, b);
  // Replays rows of (a, b) values on the cone's machine and returns the number the executor
  // stores: the transitions accepted, or -1 when the first state is not initial. Starting n at -9
  // exposes an executor that stores nothing.
  auto replay = [&](const std::vector<std::pair<int, int>>& rows) {
    Trace_ptr tr = Trace_create(st, "t", TRACE_TYPE_CNTEXAMPLE, lang, true);
    TraceIter s = Trace_first_iter(tr);
    for (size_t r = 0; r < rows.size(); ++r) {
      // The trace already has its first step, so row 0 appends none.
      if (r > 0) s = Trace_append_step(tr);
      Trace_step_put_value(tr, s, a, rows[r].first != 0 ? T() : F());
      Trace_step_put_value(tr, s, b, rows[r].second != 0 ? T() : F());
    }
    SATCompleteTraceExecutor_ptr x = SATCompleteTraceExecutor_create(mine, be, enc);
    BaseTraceExecutor_set_output_stream(x, t.out);
    int n = -9;
    CompleteTraceExecutor_execute(x, tr, &n);
    SATCompleteTraceExecutor_destroy(x);
    Trace_destroy(tr);
    // Captured output is drained so that one replay's text does not reach the next.
    t.take_out();
    t.take_err();
    return n;
  };
  // Four states that follow the model give three transitions.
  EXPECT_EQ(replay({{0, 0}, {1, 0}, {0, 1}, {1, 0}}), 3);
  // 00 to 10 is accepted, but a must then fall back to 0 and the row keeps it at 1, so the count
  // stops at 1.
  EXPECT_EQ(replay({{0, 0}, {1, 0}, {1, 1}}), 1);
  // a is 1 in the first row, which INIT forbids.
  EXPECT_EQ(replay({{1, 0}, {0, 1}}), -1);
  NodeList_destroy(lang);

  Prop_ptr q = Prop_copy(p);
  ASSERT_NE(Prop_get_be_fsm(q), nullptr);
  EXPECT_NE(Prop_get_be_fsm(q), mine);
  EXPECT_EQ(Prop_get_symb_table(q), st);
  Prop_destroy(q);

  Prop_destroy_coi_for_bmc(p);
  EXPECT_FALSE(SymbTable_has_layer(st, "determ_-01"));
  EXPECT_FALSE(BaseEnc_layer_occurs(BASE_ENC(be), "determ_-01"));
  unset_cone_of_influence(OptsHandler_of(t.env));
  TarvoEnv_set_or_replace_value(t.env, ENV_SYMB_TABLE, env_table);
  Prop_destroy(p);
}

TEST_F(PropFsmTest, EnvironmentBeMachineIsCopied) {
  be = BeEnc_create(st, benc);
  BaseEnc_commit_layer(BASE_ENC(be), "model");
  // The constraints can all be null, because the test looks only at which machine the property
  // holds.
  be_fsm = BeFsm_create(be, nullptr, nullptr, nullptr, nullptr);
  TarvoEnv_set_value(t.env, ENV_BE_FSM, be_fsm);
  Prop_ptr p = ag(b);
  ASSERT_NE(Prop_compute_ground_be_fsm(t.env, p), nullptr);
  EXPECT_NE(Prop_get_be_fsm(p), be_fsm);
  EXPECT_EQ(Prop_get_symb_table(p), st);
  // Only the property's copy is dropped; be_fsm remains the fixture's to destroy.
  Prop_set_be_fsm(p, nullptr);
  EXPECT_EQ(Prop_get_be_fsm(p), nullptr);
  Prop_destroy(p);
}

TEST_F(PropFsmTest, ConeLayerNameMustFit) {
  Prop_ptr p = ag(b);
  Prop_set_index(p, 10000);
  // EXPECT_EXIT runs the call in a child process, so p is still usable afterwards. Index 10000
  // makes the layer name too long for its buffer, while 9999 is the largest index that fits.
  EXPECT_EXIT(Prop_destroy_coi_for_bmc(p), ::testing::ExitedWithCode(5), "String buffer overflow");
  Prop_set_index(p, 9999);
  Prop_destroy_coi_for_bmc(p);  // no such layer anywhere: nothing happens
  Prop_destroy(p);
}

}  // namespace
