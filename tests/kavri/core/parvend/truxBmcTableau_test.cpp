// The SMT LTL tableau: the all-loopbacks tableau by temporal depth with and
// without bmc_optimized_tableau (the loop part, the loops vector), the memo
// table shared across bounds and loopbacks, and the future tableau's
// bounded semantics at the ends of a path, checked equivalent by the
// solver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../tarvo/core/bmc/bmc_env.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/wff/wffFormulas.h"

namespace {

#define TABLEAU_MODEL                                                                                   \
  "MODULE main\nVAR a : boolean; b : boolean; f : boolean;\nFROZENVAR g : boolean;\nIVAR i : boolean;\n" \
  "ASSIGN init(a) := FALSE; next(a) := !a; next(b) := i; next(f) := f;\n"
const char* const kModel = TABLEAU_MODEL;

struct Tableau {
  BmcModel sat;
  TruxEnc_ptr enc = nullptr;
  ExprMgr_ptr x = nullptr;
  std::vector<Prop_ptr> props;
  SymbTable_ptr st() const { return (SymbTable_ptr)TarvoEnv_get_value(sat.m.env, ENV_SYMB_TABLE); }
  explicit Tableau(const std::string& model) : sat(model.c_str())
  {
    if (!sat.m.ok) return;
    enc = trux_bmc_new_encoder(sat.m.enc());
    x = (ExprMgr_ptr)TarvoEnv_get_value(sat.m.env, ENV_EXPR_MANAGER);
  }
  ~Tableau()
  {
    for (Prop_ptr p : props) Prop_destroy(p);
    if (enc != nullptr) TruxEnc_destroy(enc);
    set_bmc_optimized_tableau(OptsHandler_of(sat.m.env));
  }
  SexpFsm_ptr fsm()
  {
    if (props.empty()) props.push_back(Prop_create_from_string(sat.m.env, "TRUE", Prop_Ltl));
    return Prop_compute_ground_sexp_fsm(sat.m.env, props.front());
  }
  // The NNF of an LTL formula given as text.
  node_ptr nnf(const char* text)
  {
    Prop_ptr p = Prop_create_from_string(sat.m.env, text, Prop_Ltl);
    props.push_back(p);
    return trux_bmc_make_nnf(st(), Prop_get_flattened_expr(p, st()));
  }
  node_ptr var(const char* name, int t)
  {
    return TruxBmc_untimed_expr_to_time(x, Compile_compile_nextwff_from_string(sat.m.env, st(), name), t);
  }
  // The solver finds no assignment telling the two apart.
  bool equivalent(node_ptr a, node_ptr b)
  {
    TruxEnc_push_backtrack_point(enc);
    TruxEnc_assert_expr(enc, ExprMgr_not(x, ExprMgr_iff(x, a, b)));
    const int r = TruxEnc_solve(enc);
    TruxEnc_pop_backtrack_point(enc);
    return r == 0;
  }
  std::vector<node_ptr> loops()
  {
    std::vector<node_ptr> v;
    for (int i = 0; i < TruxEnc_get_loop_conditions_num(enc); ++i) v.push_back(TruxEnc_get_loop_condition(enc, i));
    return v;
  }
};

const int kAll = Bmc_Utils_GetAllLoopbacks();

TEST(TruxBmcTableau, AllLoopsByTemporalDepthWithAndWithoutTheOption)
{
  Tableau t(kModel);
  ASSERT_TRUE(t.sat.m.ok);
  OptsHandler_ptr opts = OptsHandler_of(t.sat.m.env);
  ASSERT_TRUE(OptsHandler_is_option_registered(opts, "bmc_optimized_tableau"));
  ASSERT_TRUE(opt_bmc_optimized_tableau(opts));  // on by default
  SexpFsm_ptr fsm = t.fsm();
  const int k = 3;
  auto no_loop = [&](node_ptr f, int bound) { return TruxBmc_Tableau_GetNoLoop(t.enc, fsm, f, bound); };
  auto conditions = [&](int bound) {
    std::vector<node_ptr> v;
    for (int i = 0; i < bound; ++i) v.push_back(TruxBmc_Tableau_GetLoopCondition(t.enc, fsm, bound, i));
    return v;
  };
  // Depth 0: the loop-free tableau alone, and no loop to mark.
  node_ptr a = t.nnf("a");
  EXPECT_EQ(TruxBmc_Tableau_GetLtlTableau(fsm, t.enc, a, k, kAll), no_loop(a, k));
  EXPECT_TRUE(t.loops().empty());
  // Depth 1: the loop-condition disjunction with the loop-0 tableau; the
  // loops vector holds the bare loop conditions.
  node_ptr g = t.nnf("G a");
  node_ptr disj = TruxBmc_Tableau_GetAllLoopsDisjunction(t.enc, fsm, k);
  EXPECT_EQ(t.loops(), conditions(k));
  EXPECT_EQ(TruxBmc_Tableau_GetLtlTableau(fsm, t.enc, g, k, kAll),
            ExprMgr_or(t.x, no_loop(g, k), ExprMgr_and(t.x, disj, TruxBmcInt_Tableau_GetAtTime(t.enc, g, 0, k, 0))));
  EXPECT_EQ(t.loops(), conditions(k));
  // A propositional formula leaves the loops vector as it was.
  EXPECT_EQ(TruxBmc_Tableau_GetLtlTableau(fsm, t.enc, a, k, kAll), no_loop(a, k));
  EXPECT_EQ(t.loops(), conditions(k));
  // F and U need no lasso at all, and no loop marks their traces; R reads
  // b for ever on the loop.
  for (const char* text : {"F a", "(a U b)"}) {
    node_ptr f = t.nnf(text);
    EXPECT_EQ(TruxBmc_Tableau_GetLtlTableau(fsm, t.enc, f, k, kAll), no_loop(f, k)) << text;
    EXPECT_TRUE(t.loops().empty()) << text;
  }
  node_ptr r = t.nnf("(a V b)");
  node_ptr gb = TruxBmcInt_Tableau_GetAtTime(t.enc, t.nnf("G b"), 0, k, 0);
  EXPECT_EQ(TruxBmc_Tableau_GetLtlTableau(fsm, t.enc, r, k, kAll),
            ExprMgr_or(t.x, no_loop(r, k), ExprMgr_and(t.x, disj, gb)));
  // X over an input: at bound 1 the input of step 1 is missing on a
  // loop-free path, so the self-loop stays; from bound 2 on it is FALSE.
  node_ptr xi = t.nnf("X i");
  EXPECT_TRUE(ExprMgr_is_false(t.x, no_loop(xi, 1)));
  EXPECT_FALSE(ExprMgr_is_false(t.x, TruxBmc_Tableau_GetLtlTableau(fsm, t.enc, xi, 1, kAll)));
  EXPECT_EQ(TruxBmc_Tableau_GetLtlTableau(fsm, t.enc, xi, 2, kAll), no_loop(xi, 2));
  // Depth 2: a tableau per loopback, each in its slot.
  node_ptr gf = t.nnf("G F a");
  node_ptr all = TruxBmc_Tableau_GetLtlTableau(fsm, t.enc, gf, k, kAll);
  std::vector<node_ptr> slots = t.loops();
  EXPECT_EQ(all, ExprMgr_or(t.x, no_loop(gf, k), TruxBmc_Tableau_GetAllLoops(t.enc, fsm, gf, k, 0)));
  ASSERT_EQ(slots.size(), (size_t)k);
  for (int i = 0; i < k; ++i) {
    node_ptr ti = ExprMgr_and(t.x, TruxBmcInt_Tableau_GetAtTime(t.enc, gf, 0, k, i),
                              TruxBmc_Tableau_GetLoopCondition(t.enc, fsm, k, i));
    EXPECT_EQ(slots[(size_t)i], ti) << i;
  }
  // Bound 0: the loop-free tableau, the loops vector left as it was.
  EXPECT_EQ(TruxBmc_Tableau_GetLtlTableau(fsm, t.enc, gf, 0, kAll), no_loop(gf, 0));
  EXPECT_EQ(t.loops(), slots);
  // A single loopback: k slots, only its own set; no loopback: none.
  node_ptr single = TruxBmc_Tableau_GetLtlTableau(fsm, t.enc, g, k, 1);
  EXPECT_EQ(t.loops(), (std::vector<node_ptr>{nullptr, single, nullptr}));
  TruxBmc_Tableau_GetLtlTableau(fsm, t.enc, g, k, Bmc_Utils_GetNoLoopback());
  EXPECT_TRUE(t.loops().empty());
  // Without the option every formula gets the tableau of every loopback.
  unset_bmc_optimized_tableau(opts);
  for (node_ptr f : {a, g}) {
    node_ptr off = TruxBmc_Tableau_GetLtlTableau(fsm, t.enc, f, k, kAll);
    EXPECT_EQ(t.loops().size(), (size_t)k);
    EXPECT_EQ(off, ExprMgr_or(t.x, no_loop(f, k), TruxBmc_Tableau_GetAllLoops(t.enc, fsm, f, k, 0)));
    EXPECT_NE(off, no_loop(f, k));
  }
  // Frozen variables never enter a loop condition.
  EXPECT_TRUE(t.equivalent(TruxBmc_Tableau_GetLoopCondition(t.enc, fsm, 2, 0),
                           ExprMgr_and(t.x, ExprMgr_iff(t.x, t.var("a", 0), t.var("a", 2)),
                                       ExprMgr_and(t.x, ExprMgr_iff(t.x, t.var("b", 0), t.var("b", 2)),
                                                   ExprMgr_iff(t.x, t.var("f", 0), t.var("f", 2))))));
}

// The temporal depth is not defined over next() (the depth walk stops on
// it with an internal error): with bmc_optimized_tableau such a formula,
// "X next(a)" at bound 3, takes the tableau of every loopback.
TEST(TruxBmcTableau, NextInsideAFormulaTakesEveryLoopback)
{
  Tableau t(kModel);
  ASSERT_TRUE(t.sat.m.ok);
  ASSERT_TRUE(opt_bmc_optimized_tableau(OptsHandler_of(t.sat.m.env)));
  SexpFsm_ptr fsm = t.fsm();
  node_ptr f = t.nnf("X next(a)");
  node_ptr all = TruxBmc_Tableau_GetLtlTableau(fsm, t.enc, f, 3, kAll);
  EXPECT_EQ(t.loops().size(), (size_t)3);
  EXPECT_EQ(all, ExprMgr_or(t.x, TruxBmc_Tableau_GetNoLoop(t.enc, fsm, f, 3),
                            TruxBmc_Tableau_GetAllLoops(t.enc, fsm, f, 3, 0)));
}

TEST(TruxBmcTableau, JusticeKeepsEveryLoopback)
{
  Tableau t(TABLEAU_MODEL "JUSTICE a;\n");
  ASSERT_TRUE(t.sat.m.ok);
  SexpFsm_ptr fsm = t.fsm();
  node_ptr g = t.nnf("G b");
  EXPECT_EQ(TruxBmc_Tableau_GetLtlTableau(fsm, t.enc, g, 3, kAll),
            ExprMgr_or(t.x, TruxBmc_Tableau_GetNoLoop(t.enc, fsm, g, 3), TruxBmc_Tableau_GetAllLoops(t.enc, fsm, g, 3, 0)));
  // With justice no loop-free path is fair.
  EXPECT_TRUE(ExprMgr_is_false(t.x, TruxBmc_Tableau_GetNoLoop(t.enc, fsm, g, 3)));
}

TEST(TruxBmcTableau, MemoSharedAcrossBoundsAndLoopbacks)
{
  Tableau t(kModel);
  ASSERT_TRUE(t.sat.m.ok);
  TarvoEnv_ptr env = t.sat.m.env;
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  hash_ptr memo = trux_bmc_tableau_memo_table(env, ENV_TRUX_BMC_TABLEAU_MEMO);
  node_ptr f = t.nnf("G (a -> F b)");
  EXPECT_EQ(trux_bmc_tableau_memoization_get_key(nodes, f, 1, 3, 2), trux_bmc_tableau_memoization_get_key(nodes, f, 1, 3, 2));
  EXPECT_NE(trux_bmc_tableau_memoization_get_key(nodes, f, 1, 3, 2), trux_bmc_tableau_memoization_get_key(nodes, f, 2, 3, 1));
  EXPECT_EQ(trux_bmc_tableau_memoization_lookup(memo, trux_bmc_tableau_memoization_get_key(nodes, f, 0, 3, 0)), nullptr);
  SexpFsm_ptr fsm = t.fsm();
  TruxBmc_Tableau_GetLtlTableau(fsm, t.enc, f, 3, kAll);
  TruxBmc_Tableau_GetLtlTableau(fsm, t.enc, f, 4, kAll);
  // Every loopback of both bounds is in the package's table, and asking
  // again gives the stored node.
  for (int k : {3, 4}) {
    for (int l = 0; l < k; ++l) {
      node_ptr stored = trux_bmc_tableau_memoization_lookup(memo, trux_bmc_tableau_memoization_get_key(nodes, f, 0, k, l));
      ASSERT_NE(stored, nullptr) << k << " " << l;
      EXPECT_EQ(TruxBmcInt_Tableau_GetAtTime(t.enc, f, 0, k, l), stored);
    }
    EXPECT_NE(trux_bmc_tableau_memoization_lookup(
                  memo, trux_bmc_tableau_memoization_get_key(nodes, f, 0, k, Bmc_Utils_GetNoLoopback())),
              nullptr);
  }
  // The sub-formula F b is shared by the enclosing G at every step.
  node_ptr fb = t.nnf("F b");
  EXPECT_NE(trux_bmc_tableau_memoization_lookup(memo, trux_bmc_tableau_memoization_get_key(nodes, fb, 2, 4, 1)), nullptr);
}

TEST(TruxBmcTableau, BoundedSemanticsAtThePathEnds)
{
  Tableau t(kModel);
  ASSERT_TRUE(t.sat.m.ok);
  const int k = 3, none = Bmc_Utils_GetNoLoopback();
  auto at = [&](const char* text, int time, int l) { return TruxBmcInt_Tableau_GetAtTime(t.enc, t.nnf(text), time, k, l); };
  for (int time = 0; time <= k; ++time) EXPECT_TRUE(ExprMgr_is_false(t.x, at("G a", time, none))) << time;
  EXPECT_TRUE(t.equivalent(at("F a", k, none), t.var("a", k)));
  EXPECT_TRUE(t.equivalent(at("(a U b)", k, none), t.var("b", k)));
  EXPECT_TRUE(t.equivalent(at("(a V b)", k, none), ExprMgr_and(t.x, t.var("a", k), t.var("b", k))));
  EXPECT_TRUE(ExprMgr_is_false(t.x, at("X a", k, none)));
  // An atom over an input is false at the last state, in both polarities,
  // and its timed copy before it.
  EXPECT_TRUE(ExprMgr_is_false(t.x, at("i", k, none)));
  EXPECT_TRUE(ExprMgr_is_false(t.x, at("!i", k, none)));
  EXPECT_TRUE(t.equivalent(at("i", 1, none), t.var("i", 1)));
  // On the lasso 0 1 2 (1 2)*: F and G from step 2 read steps 1 and 2, U
  // and R visit 2 and then 1.
  EXPECT_TRUE(t.equivalent(at("F a", 2, 1), ExprMgr_or(t.x, t.var("a", 1), t.var("a", 2))));
  EXPECT_TRUE(t.equivalent(at("G a", 0, 1), ExprMgr_and(t.x, t.var("a", 0), ExprMgr_and(t.x, t.var("a", 1), t.var("a", 2)))));
  EXPECT_TRUE(t.equivalent(at("X a", 2, 1), t.var("a", 1)));
  node_ptr a1 = t.var("a", 1), a2 = t.var("a", 2), b1 = t.var("b", 1), b2 = t.var("b", 2);
  EXPECT_TRUE(t.equivalent(at("(a U b)", 2, 1), ExprMgr_or(t.x, b2, ExprMgr_and(t.x, a2, b1))));
  EXPECT_TRUE(t.equivalent(at("(a V b)", 2, 1), ExprMgr_and(t.x, b2, ExprMgr_or(t.x, a2, b1))));
  EXPECT_FALSE(t.equivalent(at("(a V b)", 2, 1), ExprMgr_and(t.x, b2, ExprMgr_or(t.x, a2, ExprMgr_and(t.x, a1, b1)))));
}

// A node the future tableau has no rule for ends the program as an
// impossible case, after naming the node.
TEST(TruxBmcTableauDeathTest, UnsupportedNodeEndsTheProgram)
{
  Tableau t(kModel);
  ASSERT_TRUE(t.sat.m.ok);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(t.sat.m.env, ENV_NODE_MGR);
  node_ptr f = NodeMgr_find_node(nodes, XOR, t.nnf("a"), t.nnf("b"));
  StreamMgr_set_error_stream(StreamMgr_of(t.sat.m.env), stderr);
  EXPECT_EXIT(TruxBmcInt_Tableau_GetAtTime(t.enc, f, 0, 2, Bmc_Utils_GetNoLoopback()), testing::ExitedWithCode(4),
              "unsupported node: .*\n.*reached invalid code");
}

// The negation normal form works on normalised predicates: defines are
// expanded before the negation is pushed down to the atoms.
bool has_define(SymbTable_ptr st, node_ptr n)
{
  if (n == nullptr) return false;
  const int t = node_get_type(n);
  if (t == ATOM || t == DOT || t == ARRAY) {
    if (SymbTable_is_symbol_define(st, n)) return true;
    if (t == ATOM) return false;
  }
  if (t == NUMBER || t == TRUEEXP || t == FALSEEXP || t == ATOM || t == BIT) return false;
  return has_define(st, car(n)) || has_define(st, cdr(n));
}

TEST(TruxBmcTableau, NegationNormalFormExpandsDefines)
{
  Tableau t(TABLEAU_MODEL "DEFINE d := a & b; e := a ? b : f;\n");
  ASSERT_TRUE(t.sat.m.ok);
  const char* const texts[] = {"!(G d)", "F (e -> X d)", "!(d U e)"};
  for (const char* text : texts) {
    node_ptr n = t.nnf(text);
    ASSERT_NE(n, nullptr) << text;
    EXPECT_FALSE(has_define(t.st(), n)) << text;
    EXPECT_NE(node_get_type(n), NOT) << text;
  }
}

TEST(TruxBmcTableau, PureFutureTestKeepsItsAnswersPerNode)
{
  Tableau t(kModel);
  ASSERT_TRUE(t.sat.m.ok);
  struct Case {
    const char* text;
    bool pure;
  };
  const Case cases[] = {{"G (a -> F b)", true}, {"G (a -> Y b)", false}, {"(a S b)", false},
                        {"X (next(a) = b)", true}, {"F (a & O b)", false}, {"(a U (b V H a))", false},
                        {"G (a S[1,2] b)", false}};
  for (const Case& c : cases) {
    Prop_ptr p = Prop_create_from_string(t.sat.m.env, c.text, Prop_Ltl);
    ASSERT_NE(p, nullptr) << c.text;
    t.props.push_back(p);
    node_ptr f = Prop_get_expr_core(p);
    EXPECT_EQ(Trux_Bmc_Utils_is_pure_future(f), c.pure) << c.text;
    hash_ptr memo = new_assoc();
    EXPECT_EQ(trux_bmc_isPureFuture_aux(f, memo), c.pure) << c.text;
    EXPECT_EQ((size_t)find_assoc(memo, f), c.pure ? 2u : 1u) << c.text;
    free_assoc(memo);
  }
  // A bit of a boolean-encoded variable is a leaf: its second child is the
  // bit's index, not a node.
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(t.sat.m.env, ENV_NODE_MGR);
  Prop_ptr a = Prop_create_from_string(t.sat.m.env, "a", Prop_Invar);
  ASSERT_NE(a, nullptr);
  t.props.push_back(a);
  node_ptr bit = NodeMgr_find_node(nodes, BIT, Prop_get_expr_core(a), NODE_FROM_INT(1));
  EXPECT_TRUE(Trux_Bmc_Utils_is_pure_future(NodeMgr_find_node(nodes, OP_GLOBAL, bit, nullptr)));
}

}  // namespace
