// Predicate abstraction of LTL over infinite-precision variables. The
// abstraction is cross-checked against the concrete satisfiability check on
// a table of formulas with known answers: the concrete problem goes to SMT
// bounded model checking (and the k-zeno check for proofs), the abstract
// one, over booleans only, to BDD LTL checking. Soundness: a concrete
// witness implies an abstract one, an abstract "unsatisfiable" implies a
// concrete one; where no predicate spans two steps both answers agree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravin/core/hreltl/hreltl.h"
#include "dravin/core/hreltl/hreltlSat.h"
#include "dravin/core/hreltl/hreltlSmtToBool.h"
#include "hreltl_env.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/enc/enc.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/Olist.h"

namespace {

constexpr int S = HRELTL_STATUS_SAT, U = HRELTL_STATUS_UNSAT, B = HRELTL_STATUS_BOUND;

// Encodings of the environment while a translation runs.
struct Encodings {
  TarvoEnv_ptr env;
  explicit Encodings(TarvoEnv_ptr e) : env(e)
  {
    Enc_init_bool_encoding(env);
    Enc_init_bdd_encoding(env, nullptr);
    Trux_init_trux_encoding(env);
  }
  ~Encodings()
  {
    Trux_quit_encodings(env);
    if (auto bdd = (BddEnc_ptr)TarvoEnv_remove_value(env, ENV_BDD_ENCODER)) BddEnc_destroy(bdd);
    if (auto benc = (BoolEnc_ptr)TarvoEnv_remove_value(env, ENV_BOOL_ENCODER)) BoolEnc_destroy(benc);
  }
};

// The abstraction of a problem read from text: its properties as LTL.
HrcNode_ptr abstracted(HreltlEnv& e, const std::string& text)
{
  Hreltl_ptr p = e.read(text);
  hreltl_decide_fragment(p);
  EXPECT_EQ(Hreltl_get_language_fragment(p), HRELTL_FRAGMENT_LTL_SMT) << text;
  HrcNode_ptr module = Hreltl_ltl_hreltl_to_hrc_node(p);
  Hreltl_destroy(p);
  Encodings encodings(e.env);
  return Hreltl_Sat_translate_ltl_smt_to_bool_ltl(module);
}

void drop_problem_layer(TarvoEnv_ptr env)
{
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  if (SymbLayer_ptr l = SymbTable_get_layer(st, "___HE_RELTL_LAYER_PROBLEM__")) SymbTable_remove_layer(st, l);
}

// Satisfiability of the abstract problem by the BDD engine.
int abstract_status(HreltlEnv& e, HrcNode_ptr result)
{
  Hreltl_ptr q = Hreltl_create(e.env);
  auto hrc = (HrcNode_ptr)q;
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(e.env, ENV_NODE_MGR);
  // Declaration lists own their cells.
  auto cell = [&](Oiter it) {
    auto entry = (node_ptr)Oiter_element(it);
    return NodeMgr_cons(nodes, car(entry), cdr(entry));
  };
  for (Oiter it = HrcNode_get_state_variables_iter(result); !Oiter_is_end(it); it = Oiter_next(it))
    HrcNode_add_state_variable(hrc, cell(it));
  for (Oiter it = HrcNode_get_input_variables_iter(result); !Oiter_is_end(it); it = Oiter_next(it))
    HrcNode_add_input_variable(hrc, cell(it));
  for (Oiter it = HrcNode_get_frozen_variables_iter(result); !Oiter_is_end(it); it = Oiter_next(it))
    HrcNode_add_frozen_variable(hrc, cell(it));
  for (Oiter it = HrcNode_get_ltl_properties_iter(result); !Oiter_is_end(it); it = Oiter_next(it))
    Hreltl_add_hreltl_property_expr(
        q, NodeMgr_find_node(nodes, DRAVIN_HRELTLSPEC, car((node_ptr)Oiter_element(it)), nullptr));
  hreltl_decide_fragment(q);
  EXPECT_EQ(Hreltl_get_language_fragment(q), HRELTL_FRAGMENT_LTL);
  hreltl_test_satisfiability(e.env, q, HRELTL_SAT_BDD);
  Hreltl_destroy(q);
  return Hreltl_get_status(e.env);
}

int concrete_status(HreltlEnv& e, const std::string& text, int algorithm)
{
  Hreltl_ptr p = e.read(text);
  hreltl_decide_fragment(p);
  hreltl_test_satisfiability(e.env, p, algorithm);
  Hreltl_destroy(p);
  return Hreltl_get_status(e.env);
}

struct Case {
  const char* text;
  int truth;     // S or U over infinite traces
  int bmc;       // what bounded model checking of the concrete problem finds
  bool exact;    // no predicate spans two steps: the abstraction answers as the truth
};

TEST(HreltlSmtToBool, CrossCheckWithConcreteEngines)
{
  HreltlEnv e;
  e.set_bound(8);
  const std::vector<Case> cases = {
      {"VAR x : integer; CONSTRAINT G (x > 5) & F (x < 3)", U, B, true},
      {"VAR x : integer; CONSTRAINT F (x > 5) & F (x < 3)", S, S, true},
      {"VAR x : integer; y : integer; CONSTRAINT G (x < y) & F (y < x)", U, B, true},
      {"VAR x : real; CONSTRAINT G (x > 1 -> x > 0) & F (x > 1 & x <= 0)", U, B, true},
      {"VAR x : integer; y : integer; z : integer; CONSTRAINT G (x < y & y < z) & F (z < x)", U, B, true},
      {"VAR x : integer; y : integer; z : integer; CONSTRAINT G (x < y) & F (z < x) & F (y < z)", S, S, true},
      {"VAR x : integer; y : integer; CONSTRAINT G (x = y) & F (x != y)", U, B, true},
      {"VAR a : boolean; x : integer; CONSTRAINT G (a -> x > 0) & F a & F (x < 0)", S, S, true},
      {"VAR a : boolean; x : integer; CONSTRAINT G (a -> x > 0) & F (a & x < 0)", U, B, true},
      {"VAR a : boolean; b : boolean; x : integer; CONSTRAINT G (a = b) & F (a != b) & G x > 0", U, B, true},
      {"FROZENVAR k : integer; VAR x : integer; CONSTRAINT G (x < k) & F (x > k)", U, B, true},
      {"FROZENVAR k : integer; VAR x : integer; CONSTRAINT G (x < k) & F (x < k - 10)", S, S, true},
      // Each state alone is realisable, but k > 6 in one and k < 2 in the
      // other: one value of the frozen k must realise every state of a run.
      {"FROZENVAR k : integer; VAR x : integer; CONSTRAINT F (x < k & x > 5) & F (x > k & x < 3)", U, B, true},
      {"VAR x : real; y : real; CONSTRAINT G (x + y = 10) & F (x > 20 & y > -5)", U, B, true},
      {"VAR x : real; y : real; CONSTRAINT G (x + y = 10) & F (x > 20 & y < -5)", S, S, true},
      {"IVAR i : integer; VAR x : integer; CONSTRAINT G (i > x) & F (i < x - 1)", U, B, true},
      // Predicates over two steps: the abstraction only over-approximates.
      {"VAR x : integer; CONSTRAINT x = 0 & G (next(x) = x + 1) & F x = 3", S, B, true},
      {"VAR x : integer; CONSTRAINT x = 0 & G (next(x) = x) & F x = 1", U, B, false},
  };
  int checks = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(concrete_status(e, c.text, HRELTL_SAT_BMC), c.bmc) << c.text;
    HrcNode_ptr result = abstracted(e, c.text);
    const int abs = abstract_status(e, result);
    HrcNode_destroy(result);
    drop_problem_layer(e.env);
    ++checks;
    if (c.truth == S) {
      EXPECT_EQ(abs, S) << "abstraction lost a run: " << c.text;
    }
    if (abs == U) {
      EXPECT_EQ(c.truth, U) << "unsound abstraction: " << c.text;
    }
    EXPECT_EQ(abs, c.exact ? c.truth : S) << c.text;
    EXPECT_EQ(e.take_err(), "") << c.text;
  }
  EXPECT_EQ(checks, (int)cases.size());
}

// Variables of predicates: one per predicate, of the kind its variables
// ask for; boolean relations stay; no predicate gives TRUE.
TEST(HreltlSmtToBool, PredicateVariables)
{
  HreltlEnv e;
  HrcNode_ptr r = abstracted(e, "FROZENVAR k : integer; IVAR i : integer; VAR x : integer; a : boolean; b : boolean;"
                                "CONSTRAINT G (x > 0 | x > 0) & F (k < 3) & G (i = x) & (a = b)");
  std::vector<std::string> state, input, frozen;
  for (Oiter it = HrcNode_get_state_variables_iter(r); !Oiter_is_end(it); it = Oiter_next(it))
    state.push_back(e.print(car((node_ptr)Oiter_element(it))));
  for (Oiter it = HrcNode_get_input_variables_iter(r); !Oiter_is_end(it); it = Oiter_next(it))
    input.push_back(e.print(car((node_ptr)Oiter_element(it))));
  for (Oiter it = HrcNode_get_frozen_variables_iter(r); !Oiter_is_end(it); it = Oiter_next(it))
    frozen.push_back(e.print(car((node_ptr)Oiter_element(it))));
  // The problem's booleans in its own order, then the predicate variables.
  EXPECT_EQ(state, (std::vector<std::string>{"b", "a", "\"__x > 0__\""}));
  EXPECT_EQ(input, (std::vector<std::string>{"\"__i = x__\""}));
  EXPECT_EQ(frozen, (std::vector<std::string>{"\"__k < 3__\""}));
  std::vector<std::string> props;
  for (Oiter it = HrcNode_get_ltl_properties_iter(r); !Oiter_is_end(it); it = Oiter_next(it))
    props.push_back(e.print(car((node_ptr)Oiter_element(it))));
  ASSERT_EQ(props.size(), 2u);
  EXPECT_EQ(props[0], "((( G (\"__x > 0__\" | \"__x > 0__\") &  F \"__k < 3__\") &  G \"__i = x__\") & a = b)");
  // Three independent groups: {x > 0}, {k < 3}, {i = x} joined with x > 0.
  EXPECT_NE(props[1].find("G "), std::string::npos);
  HrcNode_destroy(r);
  drop_problem_layer(e.env);

  // An element of an input array is read through its array's declaration.
  r = abstracted(e, "IVAR u : array 0..1 of integer; VAR x : integer; CONSTRAINT G (u[0] > x)");
  input.clear();
  for (Oiter it = HrcNode_get_input_variables_iter(r); !Oiter_is_end(it); it = Oiter_next(it))
    input.push_back(e.print(car((node_ptr)Oiter_element(it))));
  EXPECT_EQ(input, (std::vector<std::string>{"\"__u[0] > x__\""}));
  HrcNode_destroy(r);
  drop_problem_layer(e.env);

  // A predicate over no variable of the problem is constant: frozen.
  r = abstracted(e, "VAR x : integer; CONSTRAINT G (x > 0) & F (2 > 1)");
  frozen.clear();
  for (Oiter it = HrcNode_get_frozen_variables_iter(r); !Oiter_is_end(it); it = Oiter_next(it))
    frozen.push_back(e.print(car((node_ptr)Oiter_element(it))));
  EXPECT_EQ(frozen, (std::vector<std::string>{"\"__2 > 1__\""}));
  HrcNode_destroy(r);
  drop_problem_layer(e.env);

  r = abstracted(e, "VAR a : boolean; x : integer; CONSTRAINT G a");
  props.clear();
  for (Oiter it = HrcNode_get_ltl_properties_iter(r); !Oiter_is_end(it); it = Oiter_next(it))
    props.push_back(e.print(car((node_ptr)Oiter_element(it))));
  EXPECT_EQ(props, (std::vector<std::string>{" G a", "TRUE"}));
  HrcNode_destroy(r);
  drop_problem_layer(e.env);
}

// The model's constraints are read as LTL properties of the result with
// their scope: an INVAR holds in every state, not only in the first.
TEST(HreltlSmtToBool, ConstraintsKeepTheirScope)
{
  HreltlEnv e;
  Hreltl_ptr c = e.read("VAR x : integer; CONSTRAINT x > 0");
  HrcNode_ptr cm = Hreltl_ltl_hreltl_to_hrc_node(c);
  Hreltl_destroy(c);
  node_ptr positive = car((node_ptr)Oiter_element(HrcNode_get_ltl_properties_iter(cm)));
  HrcNode_destroy(cm);
  HrcNode_ptr r = nullptr;
  {
    Hreltl_ptr p = e.read("VAR x : integer; CONSTRAINT F (x < 0)");
    hreltl_decide_fragment(p);
    HrcNode_ptr module = Hreltl_ltl_hreltl_to_hrc_node(p);
    Hreltl_destroy(p);
    HrcNode_add_invar_expr(module, positive);
    Encodings encodings(e.env);
    r = Hreltl_Sat_translate_ltl_smt_to_bool_ltl(module);
  }
  EXPECT_EQ(abstract_status(e, r), U);
  HrcNode_destroy(r);
  drop_problem_layer(e.env);
  EXPECT_EQ(e.take_err(), "");
}

// A "model" layer the environment already has (a model read before) is
// used by the translation and left in place, with its symbols.
TEST(HreltlSmtToBool, KeepsAModelLayerItDidNotMake)
{
  HreltlEnv e;
  auto st = (SymbTable_ptr)TarvoEnv_get_value(e.env, ENV_SYMB_TABLE);
  SymbLayer_ptr model = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_BOTTOM);
  HrcNode_ptr r = abstracted(e, "VAR x : integer; CONSTRAINT G (x > 0)");
  HrcNode_destroy(r);
  drop_problem_layer(e.env);
  EXPECT_EQ(SymbTable_get_layer(st, "model"), model);
  SymbTable_remove_layer(st, model);
}

// A "model" layer already committed to the encodings (a model read and
// encoded before) is committed once: the owner's one removal takes it out
// of every encoding again.
TEST(HreltlSmtToBool, CommitsAnEncodedModelLayerOnce)
{
  HreltlEnv e;
  auto st = (SymbTable_ptr)TarvoEnv_get_value(e.env, ENV_SYMB_TABLE);
  SymbLayer_ptr model = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_BOTTOM);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(e.env, ENV_NODE_MGR);
  SymbLayer_declare_state_var(model, NodeMgr_find_node(nodes, DOT, nullptr, sym_intern(e.env, "m")),
                              SymbType_create(e.env, SYMB_TYPE_INTEGER, nullptr));
  Hreltl_ptr p = e.read("VAR x : integer; CONSTRAINT G (x > 0)");
  hreltl_decide_fragment(p);
  HrcNode_ptr module = Hreltl_ltl_hreltl_to_hrc_node(p);
  Hreltl_destroy(p);
  {
    Encodings encodings(e.env);
    hreltl_commit_layer(e.env, model);
    HrcNode_destroy(Hreltl_Sat_translate_ltl_smt_to_bool_ltl(module));
    drop_problem_layer(e.env);
    hreltl_remove_layer(e.env, model);
    for (const char* key : {ENV_BOOL_ENCODER, ENV_BDD_ENCODER, ENV_TRUX_ENCODER})
      EXPECT_FALSE(BaseEnc_layer_occurs((BaseEnc_ptr)TarvoEnv_get_value(e.env, key), "model")) << key;
  }
  EXPECT_EQ(e.take_err(), "");
  SymbTable_remove_layer(st, model);
}

}  // namespace
