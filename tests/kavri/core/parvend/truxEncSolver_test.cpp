// The SMT encoder's declarations: the terms, their ids and the back maps
// do not depend on when the solver is first asked for, also when a layer
// committed in between has left the symbol table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/parvend/enc/TruxEncInt.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "trux_model.h"

namespace {

using trux_test::Model;

const char* const kModel =
    "MODULE main\nVAR x : integer; r : real; b : boolean; w : unsigned word[8];\nFROZENVAR f : integer;\n"
    "IVAR i : 0..3;\nASSIGN init(x) := 0; next(x) := x + i;\n";

const char* const kVars[] = {"x", "r", "b", "w", "f", "i"};

struct Declared {
  std::vector<size_t> ids;
  std::vector<std::string> back;
  int vars = 0;
};

// Each variable's term at steps 0 to 3 (its id), and the variable and step
// its term maps back to.
Declared declared(const Model& m, TruxEnc_ptr enc)
{
  Declared d;
  TruxEnc_allocates_vars_upto_time(enc, 3);
  for (const char* name : kVars) {
    for (int t = 0; t <= 3; ++t) {
      trux_term term = TruxEnc_term_from_timed_var(enc, m.atom(name), t);
      d.ids.push_back(TRUX_ERROR_TERM(term) ? 0 : trux_term_id(term));
      node_ptr var = nullptr;
      int step = -1;
      TruxEnc_timed_var_from_term(enc, term, &var, &step);
      d.back.push_back(var == nullptr ? "-" : m.print(var) + "@" + std::to_string(step));
    }
  }
  return d;
}

// An encoder over the model and, committed before it and gone from the
// symbol table since, a layer of one real variable; its solver made first
// or last.
Declared run(const Model& m, bool solver_first)
{
  TruxEnc_ptr enc = TruxEnc_create(m.bdd(), true);
  if (solver_first) TruxEnc_get_environment(enc);
  SymbLayer_ptr gone = SymbTable_create_layer(m.st(), "gone", SYMB_LAYER_POS_BOTTOM);
  SymbLayer_declare_state_var(gone, m.atom("z"), SymbType_create(m.env, SYMB_TYPE_REAL, nullptr));
  BaseEnc_commit_layer(BASE_ENC(enc), "gone");
  BaseEnc_remove_layer(BASE_ENC(enc), "gone");
  SymbTable_remove_layer(m.st(), gone);
  BaseEnc_commit_layer(BASE_ENC(enc), "model");
  Declared d = declared(m, enc);
  d.vars = NodeList_get_length(TruxEnc_get_vars(enc));
  TruxEnc_destroy(enc);
  return d;
}

TEST(TruxEncSolver, DeclarationsDoNotDependOnWhenTheSolverIsAskedFor)
{
  Model m{kModel};
  ASSERT_TRUE(m.ok);
  const Declared want = run(m, true), got = run(m, false);
  EXPECT_EQ(got.ids, want.ids);
  EXPECT_EQ(got.back, want.back);
  EXPECT_EQ(got.vars, want.vars);
  EXPECT_EQ(got.back[0], "x@0");
  // A frozen variable has one term for every step.
  EXPECT_EQ(got.back[4 * 4 + 3], "f@0");
}

// A commit declares its variables at steps 0 and 1, each variable at all
// its steps in turn; a layer committed later is declared up to the current
// last step.
TEST(TruxEncSolver, CommitsDeclareEachVariableAtItsSteps)
{
  Model m{"MODULE main\nVAR a : integer; c : real;\n"};
  ASSERT_TRUE(m.ok);
  TruxEnc_ptr enc = TruxEnc_create(m.bdd(), false);
  EXPECT_EQ(TruxEnc_get_max_time(enc), -1);
  EXPECT_EQ(TruxEnc_terms_from_untimed_var(enc, m.atom("a")), nullptr);
  BaseEnc_commit_layer(BASE_ENC(enc), "model");
  EXPECT_EQ(TruxEnc_get_max_time(enc), 1);
  auto id = [&](const char* v, int t) {
    trux_term term = TruxEnc_term_from_timed_var(enc, m.atom(v), t);
    return TRUX_ERROR_TERM(term) ? (size_t)0 : trux_term_id(term);
  };
  ASSERT_NE(id("a", 1), 0u);
  EXPECT_LT(id("a", 0), id("a", 1));
  EXPECT_LT(id("a", 1), id("c", 0));
  EXPECT_LT(id("c", 0), id("c", 1));
  EXPECT_EQ(id("a", 2), 0u);
  TruxEnc_allocates_vars_upto_time(enc, 3);
  SymbLayer_ptr later = SymbTable_create_layer(m.st(), "later", SYMB_LAYER_POS_BOTTOM);
  SymbLayer_declare_state_var(later, m.atom("z"), SymbType_create(m.env, SYMB_TYPE_INTEGER, nullptr));
  BaseEnc_commit_layer(BASE_ENC(enc), "later");
  EXPECT_NE(id("z", 3), 0u);
  EXPECT_EQ(id("z", 4), 0u);
  EXPECT_EQ(TruxEnc_get_max_time(enc), 3);
  BaseEnc_remove_layer(BASE_ENC(enc), "later");
  TruxEnc_destroy(enc);
  SymbTable_remove_layer(m.st(), later);
}

// The global encoder: none before it is made; made again with interpolation,
// the one before it is gone; quitting twice destroys it once.
TEST(TruxEncSolver, GlobalEncoder)
{
  Model m{kModel};
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(Trux_get_trux_encoding(m.env), nullptr);
  Trux_quit_encodings(m.env);
  Trux_init_trux_encoding(m.env);
  TruxEnc_ptr first = Trux_get_trux_encoding(m.env);
  ASSERT_NE(first, nullptr);
  TruxEnc_ptr second = Trux_init_trux_encoding_with_itp_modelgen_proofgen(m.env);
  EXPECT_EQ(Trux_get_trux_encoding(m.env), second);
  Trux_quit_encodings(m.env);
  EXPECT_EQ(Trux_get_trux_encoding(m.env), nullptr);
  Trux_quit_encodings(m.env);
}

}  // namespace
