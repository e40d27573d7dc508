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

}  // namespace
