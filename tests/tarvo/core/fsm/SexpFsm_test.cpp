/*
 * Takes a small model of two boolean state variables and one input from a flat hierarchy to
 * expression-level, boolean, BDD and BE machines, and checks what each stage keeps. Tests fill the
 * hierarchy that base() returns, build a machine from it directly or through a builder, and
 * destroy both themselves. Expressions are compared by node pointer where the same node is
 * expected, and by BDD handle where only the meaning must agree. The cache tests tell a fresh
 * machine from a cached one by the text the builder logs, so they swap the log stream and verbose
 * level around the call and put them back.
 */
#include <unistd.h>
// Expression-level machines and the machine builder on small hand-made
// hierarchies: per-variable triples, one entry per conjunct, copies and
// products, the boolean form, refusals, caches and conjunct clustering.
#include <gtest/gtest.h>

#include "fsm_fixture.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/enc/bool/compileBEval.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/bdd/FairnessList.h"
#include "tarvo/core/trans/trans.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/trans/bdd/ClusterList.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

struct SexpFsmTest : FsmFixture {
  node_ptr x = nullptr, y = nullptr, i = nullptr;
  ExprMgr_ptr em = nullptr;
  void SetUp() override {
    em = t.expr();
    x = add_bool("x");
    y = add_bool("y");
    i = add_input("i");
    commit();
  }
  // Looks up the init(v) node. Tests compare the result by pointer with the left side stored in a
  // machine's triple, so both must come from the same shared node.
  node_ptr init_of(node_ptr v) { return t.find(SMALLINIT, v, nullptr); }
  node_ptr next_of(node_ptr v) { return ExprMgr_next(em, v, st); }
  // Declares the three variables and adds no constraint, so whatever a machine holds beyond TRUE
  // comes from what the test itself adds. The caller destroys the result.
  FlatHierarchy_ptr base() {
    FlatHierarchy_ptr h = FlatHierarchy_create(st);
    for (node_ptr v : {x, y, i}) FlatHierarchy_add_var(h, v);
    return h;
  }
  // Walks both sides of every AND and counts the leaves that are the very node c; a null
  // expression counts as 0. In y & (x & y) the count for y is 2. Since AND nodes are opened and
  // never compared, c must not be an AND itself.
  static int count_conjunct(node_ptr e, node_ptr c) {
    if (e == nullptr) return 0;
    if (node_get_type(e) == AND) return count_conjunct(car(e), c) + count_conjunct(cdr(e), c);
    return e == c ? 1 : 0;
  }
  // Runs f inside a recovery point; the error stream text when it failed.
  template <typename F>
  std::string error_of(F&& f) {
    StreamMgr_ptr streams = StreamMgr_of(t.env);
    FILE* tmp = tmpfile();
    // The current stream is taken out and kept before tmp goes in. At the end tmp is taken out the
    // same way before the old one returns, so the manager does not hold tmp when it is closed.
    FILE* old = StreamMgr_reset_error_stream(streams);
    StreamMgr_set_error_stream(streams, tmp);
    // A failure inside f comes back here as false instead of leaving the function, so the stream
    // is restored on both paths. Success gives an empty string, in which a search for a message
    // finds nothing, so a call that should have been refused fails its test.
    const bool ok = ErrorMgr_protect(ErrorMgr_of(t.env), f);
    fflush(tmp);
    rewind(tmp);
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof buf, tmp) != nullptr) out += buf;
    StreamMgr_reset_error_stream(streams);
    StreamMgr_set_error_stream(streams, old);
    fclose(tmp);
    return ok ? std::string() : out;
  }
};

TEST_F(SexpFsmTest, TriplesOfAssignedAndFreeVariables) {
  FlatHierarchy_ptr h = base();
  FlatHierarchy_insert_assign(h, init_of(x), F());
  FlatHierarchy_insert_assign(h, next_of(x), ExprMgr_not(em, x));
  SexpFsm_ptr m = SexpFsm_create(h, FlatHierarchy_get_vars(h));
  node_ptr vi = SexpFsm_get_var_init(m, x), vt = SexpFsm_get_var_trans(m, x);
  ASSERT_EQ(node_get_type(vi), EQDEF);
  EXPECT_EQ(car(vi), init_of(x));
  EXPECT_EQ(cdr(vi), F());
  ASSERT_EQ(node_get_type(vt), EQDEF);
  EXPECT_EQ(car(vt), next_of(x));
  EXPECT_EQ(SexpFsm_get_var_invar(m, x), T());
  // y has no assignment and x no input constraint, and both answer TRUE, not null. Null is the
  // answer for a variable the machine does not have, as the copy test below shows.
  for (node_ptr f : {SexpFsm_get_var_init(m, y), SexpFsm_get_var_invar(m, y), SexpFsm_get_var_trans(m, y),
                     SexpFsm_get_var_input(m, x)}) {
    EXPECT_EQ(f, T());
  }
  // The per-variable definition and the conjunct in the whole section are one node, found exactly
  // once.
  EXPECT_EQ(count_conjunct(SexpFsm_get_init(m), vi), 1);
  EXPECT_EQ(count_conjunct(SexpFsm_get_trans(m), vt), 1);
  EXPECT_FALSE(SexpFsm_is_syntactically_universal(m));
  SexpFsm_destroy(m);
  FlatHierarchy_destroy(h);
}

TEST_F(SexpFsmTest, EveryConjunctEntersOnce) {
  FlatHierarchy_ptr h = base();
  // y stands twice in this expression and arrives once more through the variable constraints
  // computed next, yet the machine's init must hold it once.
  FlatHierarchy_set_init(h, ExprMgr_and(em, y, ExprMgr_and(em, x, y)));
  FlatHierarchy_calculate_vars_constraints(h);  // y also becomes a constraint of y
  SexpFsm_ptr m = SexpFsm_create(h, FlatHierarchy_get_vars(h));
  EXPECT_EQ(count_conjunct(SexpFsm_get_init(m), y), 1);
  EXPECT_EQ(count_conjunct(SexpFsm_get_init(m), x), 1);
  SexpFsm_destroy(m);
  FlatHierarchy_destroy(h);
}

// A null variable set and an empty hierarchy give a machine with no constraints, which counts as
// universal. One justice constraint is enough to end that, even when it is plain TRUE, because the
// test looks at the form and not at the meaning.
TEST_F(SexpFsmTest, UniversalAndEmptyMachines) {
  FlatHierarchy_ptr h = FlatHierarchy_create(st);
  SexpFsm_ptr m = SexpFsm_create(h, nullptr);
  EXPECT_TRUE(SexpFsm_is_syntactically_universal(m));
  EXPECT_EQ(SexpFsm_get_init(m), T());
  SexpFsm_destroy(m);
  FlatHierarchy_set_justice(h, NodeMgr_cons(t.nodes(), T(), nullptr));
  m = SexpFsm_create(h, nullptr);
  EXPECT_FALSE(SexpFsm_is_syntactically_universal(m));
  SexpFsm_destroy(m);
  FlatHierarchy_destroy(h);
}

TEST_F(SexpFsmTest, CopiesShareTriplesAndProductsLeaveTheFamily) {
  FlatHierarchy_ptr h = base();
  // y is taken out so that the first machine speaks of x alone and the second can bring y in
  // through the product.
  FlatHierarchy_remove_var(h, y);
  FlatHierarchy_insert_assign(h, next_of(x), ExprMgr_not(em, x));
  Set_t xs = Set_AddMember(Set_MakeEmpty(), x);
  SexpFsm_ptr a = SexpFsm_create(h, xs);
  SexpFsm_ptr b = SexpFsm_copy(a);
  SexpFsm_ptr c = SexpFsm_copy(a);
  node_ptr tx = SexpFsm_get_var_trans(a, x);
  // b and c still use the triples that a was built with, so destroying a must leave them in place;
  // the lookup through b then has to return the same node.
  SexpFsm_destroy(a);  // not the last member
  EXPECT_EQ(SexpFsm_get_var_trans(b, x), tx);
  // other machine over y
  FlatHierarchy_ptr hy = FlatHierarchy_create(st);
  FlatHierarchy_add_var(hy, y);
  FlatHierarchy_insert_assign(hy, next_of(y), x);
  Set_t ys = Set_AddMember(Set_MakeEmpty(), y);
  SexpFsm_ptr o = SexpFsm_create(hy, ys);
  // b gains y's triple while keeping x's node. c shared its triples with b until now, so it shows
  // whether the product wrote into the shared ones: its lookup of y must still give null.
  SexpFsm_apply_synchronous_product(b, o);
  EXPECT_EQ(SexpFsm_get_var_trans(b, x), tx);
  EXPECT_EQ(SexpFsm_get_var_trans(b, y), SexpFsm_get_var_trans(o, y));
  EXPECT_EQ(Set_GiveCardinality(SexpFsm_get_vars(b)), 2);
  EXPECT_EQ(SexpFsm_get_var_trans(c, y), nullptr);  // c is untouched
  EXPECT_EQ(SexpFsm_get_var_trans(c, x), tx);
  for (SexpFsm_ptr m : {b, c, o}) SexpFsm_destroy(m);
  Set_ReleaseSet(xs);
  Set_ReleaseSet(ys);
  FlatHierarchy_destroy(hy);
  FlatHierarchy_destroy(h);
}

TEST_F(SexpFsmTest, BooleanMachineReversesFairnessAndRefusesInfiniteVariables) {
  FlatHierarchy_ptr h = base();
  node_ptr j1 = x, j2 = ExprMgr_not(em, y);
  FlatHierarchy_set_justice(h, NodeMgr_cons(t.nodes(), j1, NodeMgr_cons(t.nodes(), j2, nullptr)));
  FsmBuilder_ptr builder = FsmBuilder_create(t.env);
  BoolSexpFsm_ptr b = FsmBuilder_create_boolean_sexp_fsm(builder, h, FlatHierarchy_get_vars(h), enc, nullptr);
  node_ptr just = SexpFsm_get_justice(SEXP_FSM(b));
  ASSERT_NE(just, nullptr);
  // The model lists x and then !y, and the boolean machine's list starts with the boolean form of
  // !y, so the order is turned round.
  EXPECT_EQ(car(just), Compile_expr2bexpr(enc, nullptr, j2));
  BoolSexpFsm_destroy(b);
  // an integer variable in another layer
  SymbLayer_ptr other = SymbTable_create_layer(st, "inf", SYMB_LAYER_POS_BOTTOM);
  SymbLayer_declare_state_var(other, top("n"), integer());
  // The hierarchy's set is copied before n is added, so h keeps its own variables and only the
  // test's set, released below, contains the integer.
  Set_t withn = Set_AddMember(Set_Copy(FlatHierarchy_get_vars(h)), top("n"));
  EXPECT_NE(error_of([&] { FsmBuilder_create_boolean_sexp_fsm(builder, h, withn, enc, nullptr); })
                .find("Impossible to build a boolean FSM with infinite precision variables"),
            std::string::npos);
  // An expression-level machine accepts the integer variable; the refusal comes when a BDD machine
  // is asked for.
  SexpFsm_ptr s = SexpFsm_create(h, withn);
  EXPECT_NE(error_of([&] { FsmBuilder_create_bdd_fsm(builder, enc, s, TRANS_TYPE_MONOLITHIC); })
                .find("Impossible to build a BDD FSM with infinite precision variables"),
            std::string::npos);
  SexpFsm_destroy(s);
  Set_ReleaseSet(withn);
  // n only in the transition expression, not among the machine's variables
  FlatHierarchy_ptr hn = base();
  // Here n is reached only through n = 0 inside the transition. A check that looked just at the
  // machine's variable set, which is x, y and i, would let it pass.
  FlatHierarchy_set_trans(hn, ExprMgr_iff(em, next_of(x), ExprMgr_equal(em, top("n"), t.num(0), st)));
  s = SexpFsm_create(hn, FlatHierarchy_get_vars(hn));
  EXPECT_NE(error_of([&] { FsmBuilder_create_bdd_fsm(builder, enc, s, TRANS_TYPE_MONOLITHIC); })
                .find("Impossible to build a BDD FSM with infinite precision variables"),
            std::string::npos);
  SexpFsm_destroy(s);
  FlatHierarchy_destroy(hn);
  FsmBuilder_destroy(builder);
  FlatHierarchy_destroy(h);
}

TEST_F(SexpFsmTest, BuilderCachesAndClusters) {
  FlatHierarchy_ptr h = base();
  FlatHierarchy_set_trans(h, ExprMgr_and(em, ExprMgr_or(em, x, y), ExprMgr_or(em, y, x)));
  FlatHierarchy_set_justice(h, NodeMgr_cons(t.nodes(), x, NodeMgr_cons(t.nodes(), y, nullptr)));
  FsmBuilder_ptr builder = FsmBuilder_create(t.env);
  SexpFsm_ptr s1 = FsmBuilder_create_scalar_sexp_fsm(builder, h, FlatHierarchy_get_vars(h));
  SexpFsm_ptr s2 = FsmBuilder_create_scalar_sexp_fsm(builder, h, FlatHierarchy_get_vars(h));
  // Each request gives a separate machine that the caller destroys, while the transition
  // expression behind both is the same node.
  EXPECT_NE(s1, s2);
  EXPECT_EQ(SexpFsm_get_trans(s1), SexpFsm_get_trans(s2));
  BddFsm_ptr f1 = FsmBuilder_create_bdd_fsm(builder, enc, s1, TRANS_TYPE_THRESHOLD);
  // The second request is a copy of the cached machine, said at level 2.
  OptsHandler_ptr opts = OptsHandler_of(t.env);
  const int level = get_verbose_level(opts);
  set_verbose_level(opts, 2);
  OStream_ptr log = Logger_get_ostream(Logger_of(t.env));
  FILE* old = OStream_reset_stream(log);
  FILE* tmp = tmpfile();
  OStream_set_stream(log, tmp);
  // The request uses s2, not the s1 that filled the cache, so the hit must rest on what the
  // machine contains and not on which object was passed.
  BddFsm_ptr f2 = FsmBuilder_create_bdd_fsm(builder, enc, s2, TRANS_TYPE_THRESHOLD);
  OStream_flush(log);
  // The log is flushed before its stream is taken out, otherwise buffered text could be missing
  // when tmp is read back.
  OStream_reset_stream(log);
  OStream_set_stream(log, old);
  set_verbose_level(opts, level);
  rewind(tmp);
  std::string said;
  for (int ch; (ch = fgetc(tmp)) != EOF;) said += (char)ch;
  fclose(tmp);
  EXPECT_EQ(said, "FsmBuilder: Create bdd fsm -> Returning previously cached FSM\n");
  EXPECT_NE(f1, f2);
  // The copy has a transition object of its own, so f1 and f2 can be destroyed separately below.
  EXPECT_NE(BddFsm_get_trans(f1), BddFsm_get_trans(f2));
  // justice x, y of the model iterate as y, x
  JusticeList_ptr j = BddFsm_get_justice(f1);
  bdd_handle p = JusticeList_get_p(j, FairnessList_begin(j));
  bdd_handle by = BddEnc_expr_to_bdd(enc, y, nullptr);
  EXPECT_EQ(p, by);
  bdd_free(dd, p);
  bdd_free(dd, by);
  // (x | y) and (y | x) have one BDD: one cluster; TRUE gives one true cluster
  ClusterList_ptr cl = FsmBuilder_clusterize_expr(builder, enc, SexpFsm_get_trans(s1));
  EXPECT_EQ(ClusterList_length(cl), 1);
  ClusterList_destroy(cl);
  cl = FsmBuilder_clusterize_expr(builder, enc, T());
  ASSERT_EQ(ClusterList_length(cl), 1);
  bdd_handle only = Cluster_get_trans(ClusterList_get_cluster(cl, ClusterList_begin(cl)));
  EXPECT_TRUE(bdd_is_true(dd, only));
  bdd_free(dd, only);
  ClusterList_destroy(cl);
  // TRUE adds no cluster next to a real conjunct and the repeated x adds no second one, so T & (x
  // & x) gives 1.
  cl = FsmBuilder_clusterize_expr(builder, enc, ExprMgr_and(em, T(), ExprMgr_and(em, x, x)));
  EXPECT_EQ(ClusterList_length(cl), 1);
  ClusterList_destroy(cl);
  BddFsm_destroy(f1);
  BddFsm_destroy(f2);
  SexpFsm_destroy(s1);
  SexpFsm_destroy(s2);
  FsmBuilder_destroy(builder);
  FlatHierarchy_destroy(h);
}

// What the builder logs at verbose level 2 while `run` runs.
template <typename F>
std::string builder_log(TarvoEnv_ptr env, F&& run) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  const int level = get_verbose_level(opts);
  set_verbose_level(opts, 2);
  OStream_ptr log = Logger_get_ostream(Logger_of(env));
  FILE* old = OStream_reset_stream(log);
  FILE* tmp = tmpfile();
  OStream_set_stream(log, tmp);
  run();
  OStream_flush(log);
  OStream_reset_stream(log);
  OStream_set_stream(log, old);
  set_verbose_level(opts, level);
  rewind(tmp);
  std::string said;
  // ch is an int because fgetc returns EOF outside the range of byte values; a char could not keep
  // the two apart.
  for (int ch; (ch = fgetc(tmp)) != EOF;) said += (char)ch;
  fclose(tmp);
  return said;
}

const char* const kCachedBdd = "FsmBuilder: Create bdd fsm -> Returning previously cached FSM\n";

// A cached BDD machine goes with the encoding it was built over: a new
// encoding that gets the released one's variables (and so the same cubes)
// gets a machine of its own, not a copy over the released encoding. The
// builder may go before or after the encodings it cached machines over.
TEST_F(SexpFsmTest, CachedBddMachinesGoWithTheirEncoding) {
  FlatHierarchy_ptr h = base();
  FlatHierarchy_set_trans(h, ExprMgr_iff(em, next_of(x), ExprMgr_not(em, x)));
  FsmBuilder_ptr builder = FsmBuilder_create(t.env);
  SexpFsm_ptr s = FsmBuilder_create_scalar_sexp_fsm(builder, h, FlatHierarchy_get_vars(h));
  // Both encodings made below draw on this one handler, which is how the second can be given the
  // variables the first has released.
  auto* vh = (VarsHandler_ptr)TarvoEnv_get_value(t.env, ENV_DD_VARS_HANDLER);
  auto encoding = [&] {
    BddEnc_ptr e = BddEnc_create(st, benc, vh, nullptr);
    BaseEnc_commit_layer(BASE_ENC(e), "model");
    return e;
  };
  // The layer leaves the encoding before the encoding is destroyed, undoing the steps of
  // encoding() in reverse order.
  auto release = [&](BddEnc_ptr e) {
    BaseEnc_remove_layer(BASE_ENC(e), "model");
    BddEnc_destroy(e);
  };
  BddEnc_ptr first = encoding();
  // The caller's machine is destroyed at once. What stays in the cache is separate from it, as the
  // later hit after BddFsm_destroy(f) also shows.
  BddFsm_destroy(FsmBuilder_create_bdd_fsm(builder, first, s, TRANS_TYPE_THRESHOLD));
  release(first);
  BddEnc_ptr second = encoding();
  BddFsm_ptr f = nullptr;
  EXPECT_EQ(builder_log(t.env, [&] { f = FsmBuilder_create_bdd_fsm(builder, second, s, TRANS_TYPE_THRESHOLD); })
                .find(kCachedBdd),
            std::string::npos);
  EXPECT_EQ(BddFsm_get_bdd_encoding(f), second);
  BddFsm_destroy(f);
  // Over a live encoding the cache still answers.
  EXPECT_EQ(builder_log(t.env, [&] { f = FsmBuilder_create_bdd_fsm(builder, second, s, TRANS_TYPE_THRESHOLD); }),
            kCachedBdd);
  BddFsm_destroy(f);
  // This encoding goes while the builder still has a machine cached over it; the fixture's
  // encoding, used next, covers the opposite order.
  release(second);
  // Cached over the fixture's encoding, which outlives the builder.
  BddFsm_destroy(FsmBuilder_create_bdd_fsm(builder, enc, s, TRANS_TYPE_THRESHOLD));
  SexpFsm_destroy(s);
  FsmBuilder_destroy(builder);
  FlatHierarchy_destroy(h);
}

// A cached BDD machine also goes when a layer of its variables leaves its
// encoding: layers committed again in another order swap their variables'
// indices under the same cubes, and a cached machine would then speak of
// the wrong variables (z1 toggling read as z2 toggling).
TEST_F(SexpFsmTest, CachedBddMachinesGoWithTheLayersOfTheirVariables) {
  SymbLayer_ptr la = SymbTable_create_layer(st, "za", SYMB_LAYER_POS_BOTTOM);
  SymbLayer_ptr lb = SymbTable_create_layer(st, "zb", SYMB_LAYER_POS_BOTTOM);
  node_ptr z1 = top("z1"), z2 = top("z2");
  SymbLayer_declare_state_var(la, z1, boolean());
  SymbLayer_declare_state_var(lb, z2, boolean());
  // Each layer enters the boolean encoding before the BDD encoding. The cleanup at the end of the
  // test goes the other way and takes it out of the BDD encoding first.
  for (const char* l : {"za", "zb"}) {
    BaseEnc_commit_layer(BASE_ENC(benc), l);
    BaseEnc_commit_layer(BASE_ENC(enc), l);
  }
  FlatHierarchy_ptr h = base();
  FlatHierarchy_add_var(h, z1);
  FlatHierarchy_add_var(h, z2);
  // z1 toggles and z2 keeps its value. The two behaviours must differ, or exchanging the
  // variables' indices would leave the relation unchanged.
  FlatHierarchy_set_trans(h, ExprMgr_and(em, ExprMgr_iff(em, next_of(z1), ExprMgr_not(em, z1)),
                                         ExprMgr_iff(em, next_of(z2), z2)));
  FsmBuilder_ptr builder = FsmBuilder_create(t.env);
  SexpFsm_ptr s = FsmBuilder_create_scalar_sexp_fsm(builder, h, FlatHierarchy_get_vars(h));
  BddFsm_destroy(FsmBuilder_create_bdd_fsm(builder, enc, s, TRANS_TYPE_THRESHOLD));
  const int before = BddEnc_get_var_index_from_name(enc, z1);
  for (const char* l : {"za", "zb"}) BaseEnc_remove_layer(BASE_ENC(enc), l);
  // Committing zb before za gives the variables each other's place, while s and the encoding
  // object stay the same.
  for (const char* l : {"zb", "za"}) BaseEnc_commit_layer(BASE_ENC(enc), l);
  // If z1 came back at its old index, a stale machine would still give the right image and the
  // checks below would prove nothing, so the test stops here.
  ASSERT_NE(BddEnc_get_var_index_from_name(enc, z1), before);
  BddFsm_ptr f = nullptr;
  EXPECT_EQ(builder_log(t.env, [&] { f = FsmBuilder_create_bdd_fsm(builder, enc, s, TRANS_TYPE_THRESHOLD); })
                .find(kCachedBdd),
            std::string::npos);
  bdd_handle from = BddEnc_expr_to_bdd(enc, ExprMgr_and(em, z1, ExprMgr_not(em, z2)), nullptr);
  // From z1 = 1, z2 = 0 the right step gives 0, 0. A machine with the two variables exchanged
  // would keep z1 and toggle z2, ending in 1, 1. x and y are unconstrained on both sides, so the
  // handles can be compared directly.
  bdd_handle want = BddEnc_expr_to_bdd(enc, ExprMgr_and(em, ExprMgr_not(em, z1), ExprMgr_not(em, z2)), nullptr);
  bdd_handle image = BddFsm_get_forward_image(f, from);
  EXPECT_EQ(image, want);
  for (bdd_handle b : {from, want, image}) bdd_free(dd, b);
  BddFsm_destroy(f);
  SexpFsm_destroy(s);
  FsmBuilder_destroy(builder);
  FlatHierarchy_destroy(h);
  for (const char* l : {"za", "zb"}) {
    BaseEnc_remove_layer(BASE_ENC(enc), l);
    BaseEnc_remove_layer(BASE_ENC(benc), l);
  }
}

// The trans order file is a list of identifiers; a malformed one ends the
// machine's construction through the error manager, a missing one is
// reported as not found.
TEST_F(SexpFsmTest, TransOrderFileIsAListOfIdentifiers) {
  FlatHierarchy_ptr h = base();
  FlatHierarchy_set_trans(h, ExprMgr_and(em, ExprMgr_or(em, x, y), ExprMgr_or(em, x, ExprMgr_not(em, y))));
  FsmBuilder_ptr builder = FsmBuilder_create(t.env);
  SexpFsm_ptr s = FsmBuilder_create_scalar_sexp_fsm(builder, h, FlatHierarchy_get_vars(h));
  OptsHandler_ptr opts = OptsHandler_of(t.env);
  // mkstemp writes the chosen name over the X's, so these are writable arrays and not pointers to
  // literals. The same template still yields two different files.
  char good[] = "/tmp/transorderXXXXXX";
  char bad[] = "/tmp/transorderXXXXXX";
  const int gfd = mkstemp(good);
  const int bfd = mkstemp(bad);
  ASSERT_GE(gfd, 0);
  ASSERT_GE(bfd, 0);
  ASSERT_EQ(write(gfd, "y\nx\n", 4), 4);
  // The open parenthesis is never closed, so the second entry is not an identifier. The count 5
  // covers y, newline, parenthesis, x and newline.
  ASSERT_EQ(write(bfd, "y\n(x\n", 5), 5);
  close(gfd);
  close(bfd);
  struct Case {
    const char* file;
    bool built;
  } cases[] = {{good, true}, {bad, false}, {"/nonexistent/trans.ord", false}};
  for (const Case& c : cases) {
    set_trans_order_file(opts, c.file);
    // A builder of its own: a cached machine would not read the file.
    FsmBuilder_ptr fresh = FsmBuilder_create(t.env);
    BddFsm_ptr f = nullptr;
    const bool failed = t.fails([&] { f = FsmBuilder_create_bdd_fsm(fresh, enc, s, TRANS_TYPE_MONOLITHIC); });
    EXPECT_EQ(!failed, c.built) << c.file;
    // f stays null when construction fails, since the assignment is never reached, and then there
    // is no machine to destroy.
    if (f != nullptr) BddFsm_destroy(f);
    FsmBuilder_destroy(fresh);
  }
  // The option is cleared before the files are removed, so it does not go on naming a path that is
  // gone.
  reset_trans_order_file(opts);
  t.take_err();
  unlink(good);
  unlink(bad);
  SexpFsm_destroy(s);
  FsmBuilder_destroy(builder);
  FlatHierarchy_destroy(h);
}

}  // namespace

#include "tarvo/core/enc/be/bmcConv.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/fsm/be/BeFsm.h"

namespace {

// Counts cells along cdr; a null list has length 0.
int length(node_ptr l) {
  int n = 0;
  for (; l != nullptr; l = cdr(l)) ++n;
  return n;
}

TEST_F(SexpFsmTest, BooleanExpressionMachine) {
  // The BE encoding sits on the boolean one and needs the model's layer committed before a machine
  // can be built over it. The machines refer to it, so it is destroyed last.
  BeEnc_ptr be = BeEnc_create(st, benc);
  BaseEnc_commit_layer(BASE_ENC(be), "model");
  FlatHierarchy_ptr h = base();
  FlatHierarchy_set_init(h, ExprMgr_and(em, x, ExprMgr_not(em, y)));
  FlatHierarchy_set_invar(h, ExprMgr_or(em, x, y));
  FlatHierarchy_insert_assign(h, next_of(x), ExprMgr_xor(em, y, i));
  FsmBuilder_ptr builder = FsmBuilder_create(t.env);
  BoolSexpFsm_ptr b0 = FsmBuilder_create_boolean_sexp_fsm(builder, h, FlatHierarchy_get_vars(h), enc, nullptr);
  BeFsm_ptr f0 = BeFsm_create_from_sexp_fsm(be, b0);
  // Without justice constraints the list is null, not a list holding TRUE.
  EXPECT_EQ(BeFsm_get_fairness_list(f0), nullptr);
  // The state sections mean what the boolean machine says.
  for (auto [section, expr] : {std::pair{BeFsm_get_init(f0), SexpFsm_get_init(SEXP_FSM(b0))},
                               std::pair{BeFsm_get_invar(f0), SexpFsm_get_invar(SEXP_FSM(b0))}}) {
    // Each section is turned back into a boolean expression and then into a BDD. Equal functions
    // share one BDD in a manager, so a different shape of the expression does not matter here.
    bdd_handle a = BddEnc_expr_to_bdd(enc, Bmc_Conv_Be2Bexp(be, section), nullptr);
    bdd_handle c = BddEnc_expr_to_bdd(enc, expr, nullptr);
    EXPECT_EQ(a, c) << text(Bmc_Conv_Be2Bexp(be, section)) << " vs " << text(expr);
    bdd_free(dd, a);
    bdd_free(dd, c);
  }
  FlatHierarchy_set_justice(h, NodeMgr_cons(t.nodes(), x, NodeMgr_cons(t.nodes(), ExprMgr_not(em, y), nullptr)));
  BoolSexpFsm_ptr b1 = FsmBuilder_create_boolean_sexp_fsm(builder, h, FlatHierarchy_get_vars(h), enc, nullptr);
  BeFsm_ptr f1 = BeFsm_create_from_sexp_fsm(be, b1);
  EXPECT_EQ(length(BeFsm_get_fairness_list(f1)), 2);
  BeFsm_ptr copy = BeFsm_copy(f1);
  // The copy holds the very list; the product only puts cells in front of
  // it, so the copy's list stays as it was.
  node_ptr l1 = BeFsm_get_fairness_list(f1);
  EXPECT_EQ(BeFsm_get_fairness_list(copy), l1);
  BeFsm_apply_synchronous_product(f1, copy);
  EXPECT_EQ(length(BeFsm_get_fairness_list(f1)), 4);
  EXPECT_EQ(length(BeFsm_get_fairness_list(copy)), 2);
  EXPECT_EQ(BeFsm_get_fairness_list(copy), l1);
  // Two cells were put in front, so the third cell of f1's list is the first of the old one,
  // shared by pointer and not copied.
  EXPECT_EQ(cdr(cdr(BeFsm_get_fairness_list(f1))), l1);
  {
    // A machine made from parts holds exactly the list it was given.
    BeFsm_ptr made = BeFsm_create(be, BeFsm_get_init(copy), BeFsm_get_invar(copy), BeFsm_get_trans(copy), l1);
    EXPECT_EQ(BeFsm_get_fairness_list(made), l1);
    BeFsm_destroy(made);
    // Destroying the machine must leave the list it was given intact, because f1 and copy still
    // use it.
    EXPECT_EQ(length(l1), 2);
  }
  // f1 was combined with its own copy, so its init is conjoined with itself and must still mean
  // the same.
  bdd_handle a = BddEnc_expr_to_bdd(enc, Bmc_Conv_Be2Bexp(be, BeFsm_get_init(f1)), nullptr);
  bdd_handle c = BddEnc_expr_to_bdd(enc, Bmc_Conv_Be2Bexp(be, BeFsm_get_init(copy)), nullptr);
  EXPECT_EQ(a, c);
  bdd_free(dd, a);
  bdd_free(dd, c);
  // A temporal justice constraint cannot be unrolled: it is left out.
  FlatHierarchy_set_justice(h, NodeMgr_cons(t.nodes(), t.find(AG, y), NodeMgr_cons(t.nodes(), x, nullptr)));
  BoolSexpFsm_ptr b2 = FsmBuilder_create_boolean_sexp_fsm(builder, h, FlatHierarchy_get_vars(h), enc, nullptr);
  BeFsm_ptr f2 = BeFsm_create_from_sexp_fsm(be, b2);
  // The next line takes the first element, so an empty list has to stop the test here.
  ASSERT_EQ(length(BeFsm_get_fairness_list(f2)), 1);
  be_ptr jx = (be_ptr)car(BeFsm_get_fairness_list(f2));
  // A product puts the other's constraints in front, in reverse order.
  BeFsm_ptr f3 = BeFsm_copy(f2);
  BeFsm_apply_synchronous_product(f3, f1);
  node_ptr l = BeFsm_get_fairness_list(f3);
  std::vector<node_ptr> got, other;
  for (; l != nullptr; l = cdr(l)) got.push_back(car(l));
  for (node_ptr o = BeFsm_get_fairness_list(f1); o != nullptr; o = cdr(o)) other.push_back(car(o));
  // If f1's list is a, b, c, d and f3 starts with jx, putting each in front in turn ends as d, c,
  // b, a, jx. That is the reversed list followed by f3's own constraint.
  std::vector<node_ptr> want(other.rbegin(), other.rend());
  want.push_back((node_ptr)jx);
  EXPECT_EQ(got, want);
  for (BeFsm_ptr f : {f0, f1, copy, f2, f3}) BeFsm_destroy(f);
  BoolSexpFsm_destroy(b0);
  BoolSexpFsm_destroy(b1);
  BoolSexpFsm_destroy(b2);
  FsmBuilder_destroy(builder);
  FlatHierarchy_destroy(h);
  BaseEnc_destroy(BASE_ENC(be));
}

}  // namespace
