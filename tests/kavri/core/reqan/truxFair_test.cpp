// The fair path search against the BDD engine's fair states on generated
// finite models (with both reachability engines and stretches 0 and 1),
// LTL satisfiability through the tableau product against the BDD LTL check
// of the negation, and the corner cases: no justice constraint (with and
// without an infinite path), an empty
// initial set, a self-loop skeleton, and an engine that decides nothing.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "../../../tarvo/core/mc/model_env.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/reqan/truxFair.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/prob/prop/Prop.h"

namespace {

SexpFsm_ptr sexp_of(ModelEnv& m) { return (SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM); }

// 1 when some initial state starts a fair path, by the BDD fair states.
int bdd_reference(ModelEnv& m)
{
  DDMgr_ptr dd = BddEnc_get_dd_manager(m.enc());
  bdd_handle fair = BddFsm_get_fair_states(m.fsm());
  bdd_handle init = BddFsm_get_init(m.fsm());
  bdd_handle both = bdd_and(dd, fair, init);
  const int r = bdd_is_false(dd, both) ? 0 : 1;
  bdd_free(dd, both);
  bdd_free(dd, init);
  bdd_free(dd, fair);
  return r;
}

int search(ModelEnv& m, int stretch, int engine)
{
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.enc());
  const int r = TruxFair_GenSolve(m.env, sexp_of(m), enc, stretch, 10, nullptr, 0, engine);
  TruxEnc_destroy(enc);
  return r;
}

struct FairGen {
  std::mt19937 rng;
  explicit FairGen(unsigned seed) : rng(seed) {}
  int pick(int n) { return (int)(rng() % (unsigned)n); }
  std::string atom()
  {
    switch (pick(4)) {
      case 0: return "b" + std::to_string(pick(2));
      case 1: return "!b" + std::to_string(pick(2));
      case 2: return "c = " + std::to_string(pick(4));
      default: return "c < " + std::to_string(1 + pick(3));
    }
  }
  std::string expr(int depth)
  {
    if (depth == 0 || pick(3) == 0) return atom();
    const char* ops[] = {" & ", " | "};
    return "(" + expr(depth - 1) + ops[pick(2)] + expr(depth - 1) + ")";
  }
  std::string model(bool with_justice)
  {
    std::string m = "MODULE main\nVAR b0 : boolean; b1 : boolean; c : 0..3;\nIVAR i : boolean;\nASSIGN\n";
    m += "  init(c) := " + std::to_string(pick(2)) + ";\n";
    m += "  next(b0) := " + expr(2) + ";\n  next(b1) := case i : " + expr(1) + "; TRUE : b1; esac;\n";
    const char* steps[] = {"(c = 3 ? 0 : c + 1)", "(c = 3 ? 3 : c + 1)", "(i ? c : (c = 0 ? 0 : c - 1))",
                           "(b0 ? 0 : c)"};
    m += std::string("  next(c) := case ") + expr(1) + " : " + steps[pick(4)] + "; TRUE : " + steps[pick(4)] +
         "; esac;\n";
    if (pick(3) == 0) m += "TRANS !(b0 & next(b1) & c = 2)\n";
    if (with_justice) {
      const int n = 1 + pick(2);
      for (int k = 0; k < n; ++k) m += "JUSTICE " + expr(1) + "\n";
    }
    return m;
  }
};

TEST(TruxFair, AgreesWithBddFairStates)
{
  int checks = 0, exists = 0, none = 0, undecided = 0;
  for (int seed = 1; seed <= 30; ++seed) {
    FairGen g((unsigned)seed * 6151u);
    const std::string text = g.model(true);
    ModelEnv m(text);
    ASSERT_TRUE(m.ok) << text << m.take_err();
    const int expected = bdd_reference(m);
    for (int engine : {TRUX_FAIR_ENGINE_BDD, TRUX_FAIR_ENGINE_SMT}) {
      for (int stretch : {0, 1}) {
        const int got = search(m, stretch, engine);
        ++checks;
        if (got == 2) {
          ++undecided;
          continue;
        }
        EXPECT_EQ(got, expected) << text << "engine " << engine << " stretch " << stretch;
        (got == 1 ? exists : none) += 1;
      }
    }
    m.take_out();
    m.take_err();
  }
  printf("fair path search against BDD fair states: %d searches, %d found, %d refuted, %d undecided\n", checks, exists,
         none, undecided);
  EXPECT_GT(exists, 10);
  EXPECT_GT(none, 5);
}

// Satisfiability of LTL formulas: a fair path of model x tableau exists
// exactly when the BDD check of the negated formula finds a counterexample.
TEST(TruxFair, LtlSatisfiabilityAgainstBdd)
{
  const char* formulas[] = {"G F b0",         "F G b1",          "G (c < 3)",         "F (c = 3 & b0)",
                            "G (b0 -> X !b0)", "(G F b0) & (G F !b0)", "b1 U (c = 2)", "G !(c = 3)"};
  int checks = 0, sat = 0, unsat = 0;
  for (int seed = 1; seed <= 6; ++seed) {
    FairGen g((unsigned)seed * 7919u);
    const std::string text = g.model(false);
    ModelEnv m(text);
    ASSERT_TRUE(m.ok) << text << m.take_err();
    for (const char* f : formulas) {
      Prop_ptr ref = Prop_create_from_string(m.env, (std::string("!(") + f + ")").c_str(), Prop_Ltl);
      Prop_set_status(ref, Prop_Unchecked);
      Prop_verify(ref);
      const PropStatus negation = Prop_get_status(ref);
      Prop_destroy(ref);
      Prop_ptr p = Prop_create_from_string(m.env, f, Prop_Ltl);
      Prop_set_status(p, Prop_Unchecked);
      TruxEnc_ptr enc = trux_bmc_new_encoder(m.enc());
      const int r = TruxFair_GenSolveLtl(m.env, enc, p, TRUX_FAIR_ENGINE_BDD, 0, 10, nullptr, 0);
      TruxEnc_destroy(enc);
      ++checks;
      EXPECT_EQ(r, negation == Prop_False ? 1 : 0) << text << f;
      EXPECT_EQ(Prop_get_status(p), negation == Prop_False ? Prop_True : Prop_False) << text << f;
      (r == 1 ? sat : unsat) += 1;
      Prop_destroy(p);
      m.take_out();
      m.take_err();
    }
  }
  printf("LTL satisfiability by fair path search: %d formulas, %d satisfiable, %d not\n", checks, sat, unsat);
  EXPECT_GT(sat, 5);
  EXPECT_GT(unsat, 5);
}

TEST(TruxFair, CornerCases)
{
  {
    // Without justice constraints, every infinite path is fair; a machine
    // whose constraints block every path has none.
    ModelEnv m("MODULE main\nVAR b : boolean;\n");
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(search(m, 0, TRUX_FAIR_ENGINE_BDD), 1);
    EXPECT_NE(m.take_out().find("\nFAIR: fair path exists.\n"), std::string::npos);
    ModelEnv dead("MODULE main\nVAR c : 0..3;\nASSIGN init(c) := 0;\nTRANS next(c) = c + 1\n");
    ASSERT_TRUE(dead.ok) << dead.take_err();
    for (int engine : {TRUX_FAIR_ENGINE_BDD, TRUX_FAIR_ENGINE_SMT}) EXPECT_EQ(search(dead, 0, engine), 0) << engine;
  }
  {
    ModelEnv m("MODULE main\nVAR b : boolean;\nINIT FALSE\nJUSTICE b\n");
    ASSERT_TRUE(m.ok) << m.take_err();
    EXPECT_EQ(search(m, 0, TRUX_FAIR_ENGINE_BDD), 0);
    EXPECT_EQ(m.take_out(), "");
  }
  {
    // One justice constraint met in a reachable self-loop state.
    ModelEnv m("MODULE main\nVAR c : 0..3;\nASSIGN init(c) := 0; next(c) := (c = 3 ? 3 : c + 1);\nJUSTICE c = 3\n");
    ASSERT_TRUE(m.ok) << m.take_err();
    for (int engine : {TRUX_FAIR_ENGINE_BDD, TRUX_FAIR_ENGINE_SMT}) {
      for (int stretch : {0, 1, 2}) EXPECT_EQ(search(m, stretch, engine), 1) << engine << " " << stretch;
    }
    EXPECT_NE(m.take_out().find("\nFAIR: fair path exists.\n"), std::string::npos);
    // Visited once only: no fair path.
    ModelEnv once("MODULE main\nVAR c : 0..3;\nASSIGN init(c) := 0; next(c) := (c = 3 ? 0 : c + 1);\n"
                  "JUSTICE c = 1 & FALSE | c = 2\nJUSTICE c = 0\n");
    ASSERT_TRUE(once.ok) << once.take_err();
    EXPECT_EQ(search(once, 0, TRUX_FAIR_ENGINE_BDD), 1);
    ModelEnv never("MODULE main\nVAR c : 0..3;\nASSIGN init(c) := 0; next(c) := (c = 3 ? 3 : c + 1);\n"
                   "JUSTICE c = 2\n");
    ASSERT_TRUE(never.ok) << never.take_err();
    for (int engine : {TRUX_FAIR_ENGINE_BDD, TRUX_FAIR_ENGINE_SMT}) EXPECT_EQ(search(never, 0, engine), 0) << engine;
    // An engine that decides nothing leaves the first skeleton undecided.
    EXPECT_EQ(search(m, 0, 0), 2);
    EXPECT_NE(m.take_out().find("\nFAIR: existence of fair path is undecided.\n"), std::string::npos);
  }
}

}  // namespace
