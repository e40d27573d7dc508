// The incremental SBMC encoding on a small model: the numbering of the
// fresh variables, the translation vectors, InLoop and simple paths, the
// shape of the constraint lists, and the drivers' edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bmc_env.h"
#include "tarvo/core/be/be.h"
#include "tarvo/core/bmc/sbmc/sbmcIncr.h"
#include "tarvo/core/bmc/sbmc/sbmcUtils.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/wff/wffFormulas.h"

namespace {

const char* kModel =
    "MODULE main\n"
    "VAR p : boolean; q : boolean; r : boolean;\n"
    "IVAR i : boolean;\n"
    "ASSIGN init(p) := FALSE; next(p) := p; init(q) := FALSE; next(q) := !q;\n"
    "LTLSPEC G !p;\n"
    "LTLSPEC G !q;\n";

// The model with a state vector record and the layer of one run.
struct Encoding {
  BmcModel b{kModel};
  TarvoEnv_ptr env = b.m.env;
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  BeFsm_ptr fsm = (BeFsm_ptr)TarvoEnv_get_value(env, ENV_BE_FSM);
  BeEnc_ptr enc = BeFsm_get_be_encoding(fsm);
  Be_Manager_ptr mgr = BeEnc_get_be_manager(enc);
  BddEnc_ptr bdd = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  state_vars_struct_ptr svs = nullptr;
  hash_ptr map = nullptr;
  node_ptr sp = nullptr;
  node_ptr phi = nullptr;
  be_ptr LE = nullptr;

  node_ptr var(const char* text) {
    SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
    node_ptr tree = nullptr;
    EXPECT_EQ(Parser_ReadSimpExprFromString(env, text, &tree), 0) << text;
    return Compile_FlattenSexp(st, car(tree), nullptr);
  }
  node_ptr op(int type, node_ptr a, node_ptr b = nullptr) { return NodeMgr_find_node(nodes, type, a, b); }
  std::string text(node_ptr n) {
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
    std::string out = s;
    std::free(s);
    return out;
  }
  std::vector<std::string> texts(lsList l) {
    std::vector<std::string> out;
    lsGen gen = lsStart(l);
    lsGeneric x;
    while (lsNext(gen, &x, nullptr) == lsStatusOk) out.push_back(text((node_ptr)x));
    lsFinish(gen);
    return out;
  }
  // "<id>_#LTL_t<n>" of this run.
  std::string t(int n) { return std::to_string(sbmc_get_unique_id(env)) + "_#LTL_t" + std::to_string(n); }

  void setup(node_ptr formula, bool virtual_unrolling) {
    phi = formula;
    svs = sbmc_state_vars_create(env);
    map = sbmc_bmc_inc_setup_layer(env, fsm, bdd, svs, phi, virtual_unrolling, &sp);
    LE = BeEnc_name_to_timed(enc, sbmc_state_vars_get_LoopExists_var(svs), 0);
  }
  // Vectors at L, E and the steps 0 .. n.
  void vectors(unsigned n) {
    node_ptr ls = sbmc_state_vars_get_LastState_var(svs);
    sbmc_init_state_vector(enc, phi, map, sbmc_L_state(), ls, LE);
    sbmc_init_state_vector(enc, phi, map, sbmc_E_state(), ls, LE);
    for (unsigned s = 0; s <= n; ++s) sbmc_init_state_vector(enc, phi, map, sbmc_real_k(s), ls, LE);
  }
  sbmc_node_info* info(node_ptr n) { return sbmc_node_info_assoc_find(map, n); }
  be_ptr tr(node_ptr n, unsigned s, unsigned d) {
    auto* vec = array_fetch(array_t*, sbmc_node_info_get_trans_bes(info(n)), (int)s);
    return array_fetch(be_ptr, vec, (int)d);
  }
  be_ptr at(node_ptr x, unsigned s) { return BeEnc_name_to_timed(enc, x, (int)s); }
  ~Encoding() {
    if (svs != nullptr) {
      sbmc_bmc_inc_shutdown_layer(fsm, bdd, map);
      sbmc_state_vars_destroy(svs);
    }
  }
};

std::vector<be_ptr> items(lsList l) {
  std::vector<be_ptr> out;
  lsGen gen = lsStart(l);
  lsGeneric x;
  while (lsNext(gen, &x, nullptr) == lsStatusOk) out.push_back((be_ptr)x);
  lsFinish(gen);
  lsDestroy(l, nullptr);
  return out;
}

}  // namespace

// (p U q) & (F q & X r): the walk handles X r (its own variable, then r's),
// F q (its own, then q's eventually variable), p, then p U q, which finds
// q's eventually variable already made; the lists take them at the front.
TEST(SbmcIncrEncoding, FreshVariablesAreNumberedInTraversalOrder) {
  Encoding e;
  ASSERT_TRUE(e.b.m.ok) << e.b.m.take_err();
  node_ptr p = e.var("p"), q = e.var("q"), r = e.var("r");
  node_ptr u = e.op(UNTIL, p, q), fq = e.op(OP_FUTURE, q), xr = e.op(OP_NEXT, r);
  e.setup(e.op(AND, u, e.op(AND, fq, xr)), false);
  const int id = sbmc_get_unique_id(e.env);
  EXPECT_EQ(e.text(sbmc_state_vars_get_l_var(e.svs)), std::to_string(id) + "_#LTL_l");
  EXPECT_EQ(e.text(sbmc_state_vars_get_LoopExists_var(e.svs)), std::to_string(id) + "_#LTL_LoopExists");
  EXPECT_EQ(e.text(e.sp), std::to_string(id) + "_#LTL_ass_SimplePath");
  EXPECT_EQ(e.text(sbmc_state_vars_get_LastState_var(e.svs)), std::to_string(id) + "_#LTL_LastState");
  auto var0 = [&](node_ptr n) { return e.text(array_fetch(node_ptr, sbmc_node_info_get_trans_vars(e.info(n)), 0)); };
  EXPECT_EQ(var0(xr), e.t(0));
  EXPECT_EQ(var0(r), e.t(1));
  EXPECT_EQ(var0(fq), e.t(2));
  EXPECT_EQ(e.text(sbmc_node_info_get_aux_F_node(e.info(q))), e.t(3));
  EXPECT_EQ(var0(u), e.t(4));
  EXPECT_EQ(sbmc_node_info_get_trans_vars(e.info(p)), nullptr);
  EXPECT_EQ(sbmc_node_info_get_trans_vars(e.info(q)), nullptr);
  EXPECT_EQ(e.texts(sbmc_state_vars_get_translation_vars_pd0(e.svs)),
            (std::vector<std::string>{e.t(4), e.t(2), e.t(1), e.t(0)}));
  EXPECT_EQ(e.texts(sbmc_state_vars_get_translation_vars_aux(e.svs)), std::vector<std::string>{e.t(3)});
  EXPECT_EQ(lsLength(sbmc_state_vars_get_translation_vars_pdx(e.svs)), 0);
}

// Past depths with virtual unrolling: Y Y p has depth 2 and vectors of
// three entries, p S (Y q) depth 2; without it every depth is 0.
TEST(SbmcIncrEncoding, PastDepthsAndVectors) {
  for (bool vu : {true, false}) {
    SCOPED_TRACE(vu);
    Encoding e;
    ASSERT_TRUE(e.b.m.ok) << e.b.m.take_err();
    node_ptr p = e.var("p"), q = e.var("q");
    node_ptr yyp = e.op(OP_PREC, e.op(OP_PREC, p)), since = e.op(SINCE, p, e.op(OP_PREC, q));
    e.setup(e.op(OR, yyp, since), vu);
    e.vectors(1);
    EXPECT_EQ(sbmc_node_info_get_past_depth(e.info(yyp)), vu ? 2u : 0u);
    EXPECT_EQ(sbmc_node_info_get_past_depth(e.info(since)), vu ? 2u : 0u);
    auto* vec = array_fetch(array_t*, sbmc_node_info_get_trans_bes(e.info(yyp)), (int)sbmc_real_k(1));
    EXPECT_EQ(array_count(vec), vu ? 3 : 1);
    EXPECT_EQ(lsLength(sbmc_state_vars_get_translation_vars_pdx(e.svs)) > 0, vu);
    // An or without variables is the or of its operands at every depth.
    EXPECT_EQ(e.tr(e.phi, sbmc_E_state(), 0), Be_Or(e.mgr, e.tr(yyp, sbmc_E_state(), 0), e.tr(since, sbmc_E_state(), 0)));
  }
}

// Atoms: an input is masked at the last state, a state variable is not;
// a formula outside negation normal form has its information built but no
// vectors.
TEST(SbmcIncrEncoding, AtomsAndFormulasOutsideNnf) {
  Encoding e;
  ASSERT_TRUE(e.b.m.ok) << e.b.m.take_err();
  node_ptr p = e.var("p"), in = e.var("i");
  e.setup(e.op(AND, p, in), false);
  e.vectors(0);
  const unsigned s = sbmc_real_k(0);
  be_ptr ls = e.at(sbmc_state_vars_get_LastState_var(e.svs), s);
  EXPECT_EQ(e.tr(p, s, 0), e.at(p, s));
  EXPECT_EQ(e.tr(in, s, 0), Be_And(e.mgr, e.at(in, s), Be_Or(e.mgr, Be_Not(e.mgr, ls), e.LE)));

  Encoding f;
  node_ptr bad = f.op(IMPLIES, f.var("p"), f.op(OP_FUTURE, f.var("q")));
  f.setup(bad, false);
  EXPECT_NE(f.info(bad), nullptr);
  f.b.m.take_err();
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(f.env), [&] {
    sbmc_init_state_vector(f.enc, bad, f.map, sbmc_L_state(), nullptr, f.LE);
  }));
  EXPECT_NE(f.b.m.take_err().find("Formula not in NNF"), std::string::npos);
}

// InLoop_0 is FALSE and gives no constraint however often it is built;
// InLoop_i is InLoop_{i-1} | l_i, its constraint the same on every call.
// Simple paths: none at step 0, then one per earlier step in order.
TEST(SbmcIncrEncoding, InLoopAndSimplePaths) {
  Encoding e;
  ASSERT_TRUE(e.b.m.ok) << e.b.m.take_err();
  e.setup(e.op(OP_FUTURE, e.var("p")), false);
  e.vectors(3);
  array_t* il = array_alloc(be_ptr, 1);
  EXPECT_EQ(sbmc_build_InLoop_i(e.enc, e.svs, il, 0), nullptr);
  EXPECT_EQ(sbmc_build_InLoop_i(e.enc, e.svs, il, 0), nullptr);
  EXPECT_EQ(array_fetch(be_ptr, il, 0), Be_Falsity(e.mgr));
  be_ptr l1 = e.at(sbmc_state_vars_get_l_var(e.svs), sbmc_real_k(1));
  be_ptr c1 = sbmc_build_InLoop_i(e.enc, e.svs, il, 1);
  EXPECT_EQ(c1, Be_Implies(e.mgr, Be_Falsity(e.mgr), Be_Not(e.mgr, l1)));
  EXPECT_EQ(sbmc_build_InLoop_i(e.enc, e.svs, il, 1), c1);
  EXPECT_EQ(array_fetch(be_ptr, il, 1), Be_Or(e.mgr, Be_Falsity(e.mgr), l1));
  for (unsigned i = 2; i <= 3; ++i) sbmc_build_InLoop_i(e.enc, e.svs, il, i);
  EXPECT_TRUE(items(sbmc_SimplePaths(e.enc, e.svs, il, 0)).empty());
  std::vector<be_ptr> paths = items(sbmc_SimplePaths(e.enc, e.svs, il, 3));
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_NE(paths[0], paths[1]);
  EXPECT_NE(paths[1], paths[2]);
  lsList none = lsCreate();
  EXPECT_EQ(sbmc_equal_vectors_formula(e.enc, none, 2, 3), Be_Truth(e.mgr));
  lsDestroy(none, nullptr);
  array_free(il);
}

// The builders put their constraints at the front (the last made comes
// first); the bound-dependent list appends, its three loop constraints
// first. A propositional formula has no step or formula constraints.
TEST(SbmcIncrEncoding, ConstraintLists) {
  {
    Encoding e;
    ASSERT_TRUE(e.b.m.ok) << e.b.m.take_err();
    node_ptr p = e.var("p");
    node_ptr g = e.op(OP_GLOBAL, p);
    e.setup(g, false);
    e.vectors(3);
    const unsigned E = sbmc_E_state(), L = sbmc_L_state();
    node_ptr ag = sbmc_node_info_get_aux_G_node(e.info(p));
    std::vector<be_ptr> base = items(sbmc_unroll_base(e.enc, g, e.map, e.LE, true));
    ASSERT_EQ(base.size(), 4u);
    EXPECT_EQ(base.front(), Be_Implies(e.mgr, Be_Not(e.mgr, e.LE), Be_Not(e.mgr, e.tr(g, L, 0))));
    EXPECT_EQ(base.back(), Be_Implies(e.mgr, e.LE, Be_Implies(e.mgr, e.at(ag, E), e.tr(g, E, 0))));
    // Without the additional rows: the LoopExists row and the L row.
    EXPECT_EQ(items(sbmc_unroll_base(e.enc, g, e.map, e.LE, false)).size(), 2u);
    array_t* il = array_alloc(be_ptr, 1);
    for (unsigned i = 0; i <= 3; ++i) sbmc_build_InLoop_i(e.enc, e.svs, il, i);
    const size_t step0 = items(sbmc_unroll_invariant(e.enc, g, -1000, 0, e.svs, il, e.map, e.LE, true)).size();
    be_ptr l0 = e.at(sbmc_state_vars_get_l_var(e.svs), sbmc_real_k(0));
    be_ptr ls0 = e.at(sbmc_state_vars_get_LastState_var(e.svs), sbmc_real_k(0));
    EXPECT_EQ(step0, items(sbmc_unroll_invariant_f(e.enc, g, 0, e.map, Be_Falsity(e.mgr), l0, ls0, e.LE, true)).size() +
                         items(sbmc_unroll_invariant_p(e.enc, g, 0, e.map, Be_Falsity(e.mgr), l0, true)).size());
    EXPECT_GT(step0, 0u);
    EXPECT_TRUE(items(sbmc_unroll_invariant(e.enc, g, 2, 2, e.svs, il, e.map, e.LE, true)).empty());
    std::vector<be_ptr> dep = items(sbmc_dependent(e.enc, g, 2, e.svs, il, e.LE, e.map));
    ASSERT_EQ(dep.size(), 3u + 3u);  // G p: E = 2, 3 = L, and its G variable of p at E and 2
    EXPECT_EQ(dep[0], Be_Iff(e.mgr, e.at(sbmc_state_vars_get_l_var(e.svs), sbmc_real_k(3)), Be_Falsity(e.mgr)));
    EXPECT_EQ(dep[2], Be_Iff(e.mgr, e.LE, array_fetch(be_ptr, il, 2)));
    // p is handled before G p, so its G variable's row is made first and
    // ends the list; G p's step-3 row, made last, comes first.
    EXPECT_EQ(dep[3], Be_Iff(e.mgr, e.tr(g, sbmc_real_k(3), 0), e.tr(g, L, 0)));
    EXPECT_EQ(dep[5], Be_Iff(e.mgr, e.at(ag, E), e.at(ag, sbmc_real_k(2))));
    array_free(il);
  }
  {
    Encoding e;
    node_ptr prop = e.op(AND, e.var("p"), e.op(NOT, e.var("q")));
    e.setup(prop, false);
    e.vectors(1);
    array_t* il = array_alloc(be_ptr, 1);
    sbmc_build_InLoop_i(e.enc, e.svs, il, 0);
    EXPECT_TRUE(items(sbmc_unroll_invariant(e.enc, prop, -1, 0, e.svs, il, e.map, e.LE, true)).empty());
    EXPECT_EQ(items(sbmc_dependent(e.enc, prop, 0, e.svs, il, e.LE, e.map)).size(), 3u);
    array_free(il);
  }
}

// Step 0 of the past operators: Y is FALSE, Z TRUE, S and T equal their
// second operand, at every depth.
TEST(SbmcIncrEncoding, PastOperatorsAtStepZero) {
  Encoding e;
  ASSERT_TRUE(e.b.m.ok) << e.b.m.take_err();
  node_ptr p = e.var("p"), q = e.var("q");
  node_ptr y = e.op(OP_PREC, p), z = e.op(OP_NOTPRECNOT, p), s = e.op(SINCE, p, q), t = e.op(TRIGGERED, p, q);
  e.setup(e.op(AND, e.op(AND, y, z), e.op(OR, s, t)), true);
  e.vectors(1);
  const unsigned S = sbmc_real_k(0);
  be_ptr l0 = e.at(sbmc_state_vars_get_l_var(e.svs), S);
  std::vector<be_ptr> past = items(sbmc_unroll_invariant_p(e.enc, e.phi, 0, e.map, Be_Falsity(e.mgr), l0, true));
  auto has = [&](be_ptr c) { return std::find(past.begin(), past.end(), c) != past.end(); };
  for (unsigned d = 0; d <= 1; ++d) {
    EXPECT_TRUE(has(Be_Iff(e.mgr, e.tr(y, S, d), Be_Falsity(e.mgr)))) << d;
    EXPECT_TRUE(has(Be_Iff(e.mgr, e.tr(z, S, d), Be_Truth(e.mgr)))) << d;
    EXPECT_TRUE(has(Be_Iff(e.mgr, e.tr(s, S, d), e.tr(q, S, 0)))) << d;
    EXPECT_TRUE(has(Be_Iff(e.mgr, e.tr(t, S, d), e.tr(q, S, 0)))) << d;
  }
  EXPECT_EQ(past.size(), 8u);
}

// The drivers' edge cases: a decided property is left alone; a negative
// bound prints only the end line; bound 0 of a holding property prints its
// line and the end; a counterexample ends with "is false" and its trace.
TEST(SbmcIncrDrivers, EdgeCases) {
  {
    BmcModel b(kModel);
    ASSERT_TRUE(b.m.ok) << b.m.take_err();
    Prop_set_status(b.prop(0), Prop_True);
    EXPECT_EQ(Sbmc_zigzag_incr(b.m.env, b.prop(0), 3, false, true), 0);
    EXPECT_EQ(b.m.take_out(), "");
    EXPECT_EQ(Prop_get_status(b.prop(0)), Prop_True);
  }
  {
    BmcModel b(kModel);
    EXPECT_EQ(Sbmc_zigzag_incr(b.m.env, b.prop(0), -1, false, true), 0);
    EXPECT_EQ(b.m.take_out(), "-- terminating with bound -1000.\n");
  }
  {
    BmcModel b(kModel);
    EXPECT_EQ(Sbmc_zigzag_incr(b.m.env, b.prop(0), 0, false, false), 0);
    EXPECT_EQ(b.m.take_out(), "-- no counterexample found with bound 0\n-- terminating with bound 0.\n");
    EXPECT_EQ(Prop_get_status(b.prop(0)), Prop_Unchecked);
  }
  {
    BmcModel b(kModel);
    EXPECT_EQ(Sbmc_zigzag_incr(b.m.env, b.prop(1), 5, false, true), 0);
    const std::string out = b.m.take_out();
    EXPECT_NE(out.find("-- could not terminate yet with bound 1\n-- terminating with bound 1.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  is false\n   the execution has no loop\n"), std::string::npos) << out;
    EXPECT_EQ(Prop_get_status(b.prop(1)), Prop_False);
    EXPECT_GE(Prop_get_trace(b.prop(1)), 1);
  }
}

// A counterexample without loop whose last state has no successor shows no
// violation on an infinite execution: the run says so after the trace.
TEST(SbmcIncrDrivers, FinitePathIntoADeadlockIsFlagged) {
  BmcModel b("MODULE main\nVAR x : boolean;\nASSIGN init(x) := FALSE;\nTRANS !x -> next(x);\nTRANS x -> FALSE;\n"
             "LTLSPEC G !x;\n");
  ASSERT_TRUE(b.m.ok) << b.m.take_err();
  b.m.take_err();
  EXPECT_EQ(Sbmc_zigzag_incr(b.m.env, b.prop(0), 3, false, true), 0);
  const std::string out = b.m.take_out();
  EXPECT_NE(out.find("is false"), std::string::npos) << out;
  EXPECT_NE(out.find("the execution has no loop"), std::string::npos) << out;
  const std::string err = b.m.take_err();
  EXPECT_NE(err.find("WARNING"), std::string::npos) << err;
}
