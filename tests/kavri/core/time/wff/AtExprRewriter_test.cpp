// At-expressions in LTL properties, checked by the BDD engine, SMT IC3, AIG
// IC3 and SAT bounded model checking through the at-expression rewriter: verdicts against the meaning of
// "x at the next step where c holds" and "x at the last step where c held"
// on a counter, one monitor per at-expression, and the refusal of an
// unbounded monitor.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../../../tarvo/core/bmc/bmc_env.h"
#include "kavri/core/ic3/ic3Grendal.h"
#include "kavri/core/ic3/ic3Smt.h"
#include "kavri/core/kavri.h"
#include "kavri/core/time/wff/rewrite/AtExprRewriter.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/mc/bmcProp.h"
#include "tarvo/core/ltl/ltl.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/ErrorMgr.h"

namespace {

// x counts 0, 1, 2, 3, 0, ...; c holds where x is 2.
const char* const kCounter = "MODULE main\nVAR x : 0..3;\nDEFINE c := x = 2;\n"
                             "ASSIGN init(x) := 0; next(x) := (x + 1) mod 4;\n";

// A property freed when its check ends, also when an error report
// unwinds the check.
struct OwnedProp {
  Prop_ptr p;
  ~OwnedProp()
  {
    if (p != nullptr) Prop_destroy(p);
  }
};

struct AtModel {
  BmcModel b;
  ModelEnv& m;
  explicit AtModel(const char* text) : b(text), m(b.m) { Kavri_Init(m.env); }
  ~AtModel() { Kavri_Quit(m.env); }
  // The status of an LTL property, or -1 when the check stops with an error.
  int check(const std::string& text)
  {
    int status = -1;
    ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
      OwnedProp owned{Prop_create_from_string(m.env, text.c_str(), Prop_Ltl)};
      Prop_ptr p = owned.p;
      if (p == nullptr) return;
      Ltl_CheckLtlSpec(m.env, p);
      status = Prop_get_status(p) == Prop_True ? 1 : Prop_get_status(p) == Prop_False ? 0 : 2;
    });
    return status;
  }
  // The same by SAT bounded model checking up to bound 10: 0 violated, 2
  // no counterexample, -1 an error.
  int check_bmc(const std::string& text)
  {
    int status = -1;
    ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
      OwnedProp owned{Prop_create_from_string(m.env, text.c_str(), Prop_Ltl)};
      Prop_ptr p = owned.p;
      if (p == nullptr) return;
      Prop_set_status(p, Prop_Unchecked);
      if (Bmc_GenSolveLtl(m.env, p, 10, BMC_ALL_LOOPBACKS, true, true, 0, nullptr) == 0) {
        status = Prop_get_status(p) == Prop_False ? 0 : Prop_get_status(p) == Prop_True ? 1 : 2;
      }
    });
    return status;
  }
  // The same by the AIG library's IC3: 1 holds, 0 violated, 2 undecided.
  int check_aig(const std::string& text)
  {
    int status = -1;
    ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
      OwnedProp owned{Prop_create_from_string(m.env, text.c_str(), Prop_Ltl)};
      Prop_ptr p = owned.p;
      if (p == nullptr) return;
      Prop_set_status(p, Prop_Unchecked);
      Ic3GrendalOpts o;
      Ic3_grendal_opts_init_ltl(&o, m.env);
      o.counterexample = false;
      Ic3_aiger_check_ltl_property_lib(m.env, p, &o, m.enc());
      status = Prop_get_status(p) == Prop_True ? 1 : Prop_get_status(p) == Prop_False ? 0 : 2;
    });
    return status;
  }
  // The same by SMT IC3: 1 holds, 0 violated, 2 undecided, -1 an error.
  int check_ic3(const std::string& text)
  {
    int status = -1;
    ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
      OwnedProp owned{Prop_create_from_string(m.env, text.c_str(), Prop_Ltl)};
      Prop_ptr p = owned.p;
      if (p == nullptr) return;
      Ic3TruxOpts o;
      Ic3_truxic3_opts_init_ltl(&o, m.env);
      o.counterexample = false;
      if (Ic3_smt_check_ltl_property(m.env, p, &o, nullptr, nullptr) == 0) {
        status = Prop_get_status(p) == Prop_True ? 1 : Prop_get_status(p) == Prop_False ? 0 : 2;
      }
    });
    return status;
  }
};

TEST(AtExprRewriter, VerdictsOnACounter)
{
  struct Case {
    const char* property;
    int truth;
  };
  const Case cases[] = {
      {"G ((x @F~ c) = 2)", 1},
      {"G ((x @F~ (x = 1)) = 2)", 0},
      // The next step where x is 3 or 0: from x = 2 it is 3.
      {"G (x = 2 -> (x @F~ (x = 3 | x = 0)) = 3)", 1},
      {"G (x = 3 -> (x @F~ (x = 3 | x = 0)) = 0)", 1},
      // The last step where c held, strictly before: none at the first x = 2.
      {"G (x = 3 -> (x @O~ c) = 2)", 1},
      {"G (x = 2 -> (x @O~ c) = 2)", 0},
      // Next values inside the watched expression.
      {"G (((next(x) + x) @F~ c) = 5)", 1},
      {"G (((next(x) + x) @F~ c) = 1)", 0},
      {"G (x = 0 -> F c)", 1},
      {"G (next(x) = x + 1)", 0},
      {"G (x = 1 -> X (next(x) = 3))", 1},
  };
  for (const Case& c : cases) {
    AtModel a(kCounter);
    ASSERT_TRUE(a.m.ok) << a.m.take_err();
    EXPECT_EQ(a.check(c.property), c.truth) << c.property << "\n" << a.m.take_err();
    const int ic3 = a.check_ic3(c.property);
    EXPECT_EQ(ic3, c.truth) << c.property << " by IC3\n" << a.m.take_err();
    EXPECT_EQ(a.check_aig(c.property), c.truth) << c.property << " by AIG IC3\n" << a.m.take_err();
    // Bounded checking refutes the false ones (their lassos are short) and
    // none of the others.
    EXPECT_EQ(a.check_bmc(c.property), c.truth == 1 ? 2 : 0) << c.property << " by SAT BMC\n" << a.m.take_err();
  }
}

TEST(AtExprRewriter, OneMonitorPerAtExpression)
{
  AtModel a(kCounter);
  ASSERT_TRUE(a.m.ok);
  TarvoEnv_ptr env = a.m.env;
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  SymbLayer_ptr layer = SymbTable_create_layer(st, "at_monitors", SYMB_LAYER_POS_BOTTOM);
  FlatHierarchy_ptr fh = FlatHierarchy_create(st);
  Prop_ptr p = Prop_create_from_string(env, "G ((x @F~ c) = 2 & (x @F~ c) != 3 | (x @O~ c) = 1)", Prop_Ltl);
  ASSERT_NE(p, nullptr) << a.m.take_err();
  Prop_ptr plain = Prop_create_from_string(env, "G (x = 0 -> X x = 1)", Prop_Ltl);
  AtExprRewriter_ptr r = AtExprRewriter_create(env);
  EXPECT_TRUE(AtExprRewriter_is_rewriting_needed(r, Prop_get_expr_core(p)));
  EXPECT_FALSE(AtExprRewriter_is_rewriting_needed(r, Prop_get_expr_core(plain)));
  node_ptr res = AtExprRewriter_rewrite(r, Prop_get_expr_core(p), fh, layer);
  ASSERT_NE(res, nullptr);
  int monitors = 0;
  SymbLayerIter it;
  for (SymbLayer_gen_iter(layer, &it, STT_VAR); !SymbLayer_iter_is_end(layer, &it); SymbLayer_iter_next(layer, &it)) {
    ++monitors;
  }
  EXPECT_EQ(monitors, 2);  // one for x @F~ c, one for x @O~ c
  // What was rewritten needs no more rewriting.
  EXPECT_FALSE(AtExprRewriter_is_rewriting_needed(r, car(res)));
  AtExprRewriter_destroy(r);
  FlatHierarchy_destroy(fh);
  Prop_destroy(p);
  Prop_destroy(plain);
}

// Monitors take the type of what they watch: a boolean for a boolean, the
// range the analysis finds for a ranged counter (0..3 here, not integer).
TEST(AtExprRewriter, MonitorTypesFollowTheWatchedValues)
{
  AtModel a("MODULE main\nVAR x : 0..3; b : boolean;\nDEFINE c := x = 2;\n"
            "ASSIGN init(x) := 0; next(x) := (x + 1) mod 4; next(b) := !b;\n");
  ASSERT_TRUE(a.m.ok) << a.m.take_err();
  TarvoEnv_ptr env = a.m.env;
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  SymbLayer_ptr layer = SymbTable_create_layer(st, "at_monitors", SYMB_LAYER_POS_BOTTOM);
  FlatHierarchy_ptr fh = FlatHierarchy_create(st);
  Prop_ptr p = Prop_create_from_string(env, "G ((b @F~ c) | (x @O~ c) = 1)", Prop_Ltl);
  ASSERT_NE(p, nullptr) << a.m.take_err();
  AtExprRewriter_ptr r = AtExprRewriter_create(env);
  ASSERT_NE(AtExprRewriter_rewrite(r, Prop_get_expr_core(p), fh, layer), nullptr);
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  std::vector<std::string> types;
  SymbLayerIter it;
  for (SymbLayer_gen_iter(layer, &it, STT_VAR); !SymbLayer_iter_is_end(layer, &it); SymbLayer_iter_next(layer, &it)) {
    char* t = SymbType_sprint(SymbTable_get_var_type(st, SymbLayer_iter_get_symbol(layer, &it)), printer);
    types.push_back(t);
    free(t);
  }
  std::sort(types.begin(), types.end());
  EXPECT_EQ(types, (std::vector<std::string>{"boolean", "{3, 2, 1, 0}"}));
  AtExprRewriter_destroy(r);
  FlatHierarchy_destroy(fh);
  Prop_destroy(p);
}

// An element of an integer-indexed array under a variable index, a[i], stays
// an array node after flattening (a finite array becomes a case over its
// elements) and is no symbol of the table: the range analysis answers every
// value for it, silently, and the monitor gets the element type. Stopping
// there as an impossible identifier would end the rewriting of this valid
// property with status 4. The rewriter works in a copy of the model's
// hierarchy, so its range analysis also reads a model that uses a[i]
// itself (next(y) := a[i] mod 4), whose predicates must be extracted.
TEST(AtExprRewriter, ElementOfAnIntegerIndexedArray)
{
  const char* const models[] = {
      "MODULE main\nVAR x : 0..3; i : integer; a : array integer of integer;\nDEFINE c := x = 2;\n"
      "ASSIGN init(x) := 0; next(x) := (x + 1) mod 4;\n",
      "MODULE main\nVAR x : 0..3; i : integer; a : array integer of integer; y : 0..3;\nDEFINE c := x = 2;\n"
      "ASSIGN init(x) := 0; next(x) := (x + 1) mod 4; init(y) := 0; next(y) := a[i] mod 4;\n"};
  for (const char* model : models) {
    SCOPED_TRACE(model);
    ModelEnv m(model);
    m.take_err();  // no BDD machine over infinite-precision variables; the expression-level one is built
    TarvoEnv_ptr env = m.env;
    Kavri_Init(env);
    auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
    SymbLayer_ptr layer = SymbTable_create_layer(st, "at_monitors", SYMB_LAYER_POS_BOTTOM);
    FlatHierarchy_ptr fh = FlatHierarchy_copy((FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY));
    Prop_ptr p = Prop_create_from_string(env, "G ((a[i] @F~ c) >= 0)", Prop_Ltl);
    ASSERT_NE(p, nullptr) << m.take_err();
    AtExprRewriter_ptr r = AtExprRewriter_create(env);
    EXPECT_NE(AtExprRewriter_rewrite(r, Prop_get_expr_core(p), fh, layer), nullptr);
    std::vector<std::string> types;
    SymbLayerIter it;
    auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
    for (SymbLayer_gen_iter(layer, &it, STT_VAR); !SymbLayer_iter_is_end(layer, &it); SymbLayer_iter_next(layer, &it)) {
      char* t = SymbType_sprint(SymbTable_get_var_type(st, SymbLayer_iter_get_symbol(layer, &it)), printer);
      types.push_back(t);
      free(t);
    }
    EXPECT_EQ(types, (std::vector<std::string>{"integer"}));
    EXPECT_EQ(m.take_err(), "");
    AtExprRewriter_destroy(r);
    FlatHierarchy_destroy(fh);
    Prop_destroy(p);
    Kavri_Quit(env);
  }
}

// A real value watched in a finite model would need an infinite monitor.
TEST(AtExprRewriter, UnboundedMonitorInAFiniteModel)
{
  AtModel a(kCounter);
  ASSERT_TRUE(a.m.ok);
  EXPECT_EQ(a.check("G (((x * f'1/2) @F~ c) = 1)"), -1);
  const std::string err = a.m.take_err();
  EXPECT_NE(err.find("failed to compute monitor type"), std::string::npos) << err;
}

}  // namespace
