// Formula rewriters: monitors for sub-expressions over inputs and next under
// temporal operators, both monitor methods, invariant shapes turned into
// invariants, and the refusals.
#include "tarvo/core/compile/wff/WffRewriter.h"

#include <gtest/gtest.h>

#include <string>

#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/pkg_test_env.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/utils/utils.h"

namespace {

struct WffRewrite : ::testing::Test {
  PkgTestEnv t;
  SymbTable_ptr st = SymbTable_create(t.env);
  SymbLayer_ptr layer = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_DEFAULT);
  SymbLayer_ptr monitors = SymbTable_create_layer(st, "monitors", SYMB_LAYER_POS_DEFAULT);
  FlatHierarchy_ptr fh = FlatHierarchy_create(st);
  MasterWffRewriter_ptr master = MasterWffRewriter_create(t.env);
  node_ptr x = name("x"), y = name("y"), i = name("i");

  WffRewrite() {
    for (node_ptr v : {x, y})
      SymbLayer_declare_state_var(layer, v, SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
    SymbLayer_declare_input_var(layer, i, SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
  }
  ~WffRewrite() override {
    MasterWffRewriter_destroy(master);
    FlatHierarchy_destroy(fh);
    SymbTable_destroy(st);
  }
  node_ptr name(const char* s) { return t.find(DOT, nullptr, t.atom(s)); }
  node_ptr n(int type, node_ptr l = nullptr, node_ptr r = nullptr) { return t.find(type, l, r); }
  std::string text(node_ptr e) {
    if (e == nullptr) return "<none>";
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER), e);
    std::string out = s;
    free(s);
    return out;
  }
  // "formula @type" of a rewrite.
  std::string rewrite(node_ptr f, int type, int method = WFF_REWRITE_METHOD_STANDARD,
                      int kind = WFF_REWRITER_REWRITE_INPUT_NEXT, bool init = true) {
    Pair_ptr p = MasterWffRewriter_rewrite_formula(master, method, kind, monitors, fh, f, type, init,
                                                   false);
    std::string out = text((node_ptr)Pair_get_first(p)) + " @" +
                      std::to_string((int)(intptr_t)Pair_get_second(p));
    Pair_destroy(p);
    return out;
  }
};

TEST_F(WffRewrite, MonitorsReplaceInputsAndNextUnderTemporalOperators) {
  // G(x = i), method 0: a monitor equal to (x = i) on each transition.
  node_ptr eq = n(EQUAL, x, i);
  std::string r = rewrite(n(OP_GLOBAL, eq), LTLSPEC);
  EXPECT_EQ(r.substr(0, 17), " G __WFF_MONITOR_") << r;
  EXPECT_NE(r.find(" @109"), std::string::npos);
  std::string trans = text(FlatHierarchy_get_trans(fh));
  EXPECT_NE(trans.find("__WFF_MONITOR_"), std::string::npos) << trans;
  EXPECT_NE(trans.find("<-> x = i"), std::string::npos) << trans;
  EXPECT_EQ(Set_GiveCardinality(FlatHierarchy_get_vars(fh)), 1);
  EXPECT_EQ(SymbLayer_get_vars_num(monitors), 1);
}

// A sub-expression that occurs twice under temporal operators shares one
// monitor: G(x = i) & F(x = i) becomes G m & F m with one TRANS m <-> x = i.
TEST_F(WffRewrite, RepeatedSubExpressionsShareAMonitor) {
  node_ptr eq = n(EQUAL, x, i);
  std::string r = rewrite(n(AND, n(OP_GLOBAL, eq), n(OP_FUTURE, eq)), LTLSPEC);
  EXPECT_EQ(Set_GiveCardinality(FlatHierarchy_get_vars(fh)), 1);
  EXPECT_EQ(SymbLayer_get_vars_num(monitors), 1);
  const size_t g = r.find("G __WFF_MONITOR_"), f = r.find("F __WFF_MONITOR_");
  ASSERT_NE(g, std::string::npos) << r;
  ASSERT_NE(f, std::string::npos) << r;
  auto name_at = [&](size_t at) { return r.substr(at + 2, r.find_first_of(" )", at + 2) - at - 2); };
  EXPECT_EQ(name_at(g), name_at(f)) << r;
  EXPECT_NE(text(FlatHierarchy_get_trans(fh)).find(name_at(g) + " <-> x = i"), std::string::npos);
}

TEST_F(WffRewrite, NextStateMonitors) {
  // Method 1: G(X m), INIT m, TRANS next(m) <-> (x = i).
  std::string r = rewrite(n(OP_GLOBAL, n(EQUAL, x, i)), LTLSPEC, WFF_REWRITE_METHOD_DEADLOCK_FREE);
  EXPECT_EQ(r.substr(0, 20), " G ( X __WFF_MONITOR") << r;
  std::string init = text(FlatHierarchy_get_init(fh));
  std::string trans = text(FlatHierarchy_get_trans(fh));
  EXPECT_NE(init.find("__WFF_MONITOR_"), std::string::npos) << init;
  EXPECT_EQ(init.find("!"), std::string::npos) << init;
  EXPECT_NE(trans.find("next(__WFF_MONITOR_"), std::string::npos) << trans;
}

TEST_F(WffRewrite, WhatIsRewritten) {
  // No input, no next: unchanged, same type.
  node_ptr plain = n(AND, n(OP_GLOBAL, x), n(OP_FUTURE, y));
  EXPECT_EQ(rewrite(plain, LTLSPEC), text(plain) + " @109");
  EXPECT_EQ(FlatHierarchy_get_trans(fh), nullptr);
  // A sibling of a temporal operand gets the monitor.
  std::string r = rewrite(n(AND, n(EQUAL, x, i), n(OP_GLOBAL, y)), LTLSPEC);
  EXPECT_EQ(r.find("(__WFF_MONITOR_"), 0u) << r;
  EXPECT_NE(r.find("G y"), std::string::npos) << r;
  // next(...) under G: the NEXT itself is kept inside the monitored part.
  r = rewrite(n(OP_GLOBAL, n(EQUAL, n(NEXT, x), y)), LTLSPEC);
  EXPECT_EQ(r.find(" G __WFF_MONITOR_"), 0u) << r;
  EXPECT_NE(text(FlatHierarchy_get_trans(fh)).find("next(x) = y"), std::string::npos);
  // An invariant over an input becomes the invariant of a monitor.
  r = rewrite(n(EQUAL, x, i), INVARSPEC);
  EXPECT_EQ(r.find("__WFF_MONITOR_"), 0u) << r;
  EXPECT_NE(r.find(" @111"), std::string::npos) << r;
}

TEST_F(WffRewrite, InvariantShapesBecomeInvariants) {
  EXPECT_EQ(rewrite(n(OP_GLOBAL, x), LTLSPEC, 0, WFF_REWRITER_LTL_2_INVAR), "x @111");
  // p -> G q: INIT p, invariant q.
  EXPECT_EQ(rewrite(n(IMPLIES, y, n(OP_GLOBAL, x)), LTLSPEC, 0, WFF_REWRITER_LTL_2_INVAR), "x @111");
  EXPECT_NE(text(FlatHierarchy_get_init(fh)).find("y"), std::string::npos);
  // G p -> G q: INVAR p; with an input in p: TRANS.
  EXPECT_EQ(rewrite(n(IMPLIES, n(OP_GLOBAL, y), n(OP_GLOBAL, x)), LTLSPEC, 0, WFF_REWRITER_LTL_2_INVAR),
            "x @111");
  EXPECT_NE(text(FlatHierarchy_get_invar(fh)).find("y"), std::string::npos);
  EXPECT_EQ(rewrite(n(IMPLIES, n(OP_GLOBAL, n(EQUAL, y, i)), n(OP_GLOBAL, x)), LTLSPEC, 0,
                    WFF_REWRITER_LTL_2_INVAR),
            "x @111");
  EXPECT_NE(text(FlatHierarchy_get_trans(fh)).find("y = i"), std::string::npos);
  // Another shape without inputs stays as it is.
  node_ptr f = n(OP_FUTURE, x);
  EXPECT_EQ(rewrite(f, LTLSPEC, 0, WFF_REWRITER_LTL_2_INVAR), text(f) + " @109");
}

TEST_F(WffRewrite, Refusals) {
  // A CTL operator has no core rule.
  EXPECT_TRUE(t.fails([&] { rewrite(n(AG, n(EQUAL, x, i)), SPEC); }));
  EXPECT_NE(t.take_err().find("unexpected operator of type 181"), std::string::npos);
  // An undeclared name inside a temporal operator.
  EXPECT_TRUE(t.fails([&] {
    rewrite(n(OP_GLOBAL, n(AND, n(EQUAL, x, i), name("ghost"))), LTLSPEC);
  }));
  EXPECT_EQ(MasterWffRewriter_rewrite_formula(master, 0, 0, monitors, fh, nullptr, LTLSPEC, true, false),
            nullptr);
}

// A rewriter of another package built from the base pieces: it rewrites
// the operand of its own node type through the master, and replaces the
// whole node by a monitor when the operand reads inputs.
int sine_rewrite(WffRewriterBase_ptr self, int method, SymbLayer_ptr layer, FlatHierarchy_ptr outfh,
                 node_ptr* expr, int spec_type, NodeList_ptr vars) {
  node_ptr operand = car(*expr);
  const int code = wff_rewriter_base_throw_rewrite_formula(self, method, layer, outfh, &operand, spec_type, vars);
  if (code & WFF_REWRITER_CODE_INPUT) {
    *expr = master_wff_rewriter_create_substitution((MasterWffRewriter_ptr)NODE_WALKER(self)->master, method,
                                                    outfh, *expr, spec_type, vars);
    return WFF_REWRITER_CODE_PLAIN;
  }
  return code;
}

TEST_F(WffRewrite, RewritersOfOtherPackagesUseTheBasePieces) {
  auto sine = ALLOC(WffRewriterBase_TAG, 1);
  wff_rewriter_base_init(sine, t.env, "sine", SIN_FUN, 1, false);
  sine->rewrite_formula = sine_rewrite;
  sine->is_rewriting_needed = [](WffRewriterBase_ptr, SymbTable_ptr, int, node_ptr, node_ptr) { return true; };
  // A copy carries both operations.
  auto copy = ALLOC(WffRewriterBase_TAG, 1);
  wff_rewriter_base_copy_aux(sine, copy);
  EXPECT_EQ(copy->rewrite_formula, sine_rewrite);
  EXPECT_NE(copy->is_rewriting_needed, nullptr);
  WffRewriterBase_destroy(copy);
  MasterNodeWalker_register_walker(MASTER_NODE_WALKER(master), NODE_WALKER(sine));

  node_ptr over_state = n(SIN_FUN, x);
  int code = WffRewriterBase_rewrite_formula(sine, WFF_REWRITE_METHOD_STANDARD, monitors, fh, &over_state,
                                             LTLSPEC, nullptr);
  EXPECT_EQ(code, WFF_REWRITER_CODE_PLAIN);
  EXPECT_EQ(over_state, n(SIN_FUN, x));

  NodeList_ptr vars = NodeList_create();
  node_ptr over_input = n(SIN_FUN, i);
  code = WffRewriterBase_rewrite_formula(sine, WFF_REWRITE_METHOD_STANDARD, monitors, fh, &over_input, LTLSPEC,
                                         vars);
  EXPECT_EQ(code, WFF_REWRITER_CODE_PLAIN);
  EXPECT_EQ(text(over_input).find("__WFF_MONITOR_"), 0u) << text(over_input);
  ASSERT_EQ(NodeList_get_length(vars), 1);
  auto pair = (Pair_ptr)NodeList_get_elem_at(vars, NodeList_get_first_iter(vars));
  EXPECT_EQ((node_ptr)Pair_get_first(pair), over_input);
  EXPECT_EQ((node_ptr)Pair_get_second(pair), n(SIN_FUN, i));
  Pair_destroy(pair);
  NodeList_destroy(vars);
}

}  // namespace
