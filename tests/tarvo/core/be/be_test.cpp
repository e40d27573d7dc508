// The boolean-expression layer: constants and connectives, literal maps, the
// inlining entry, and by meaning through the SAT-solver abstraction: random
// formulas are converted (both algorithms), solved, and the solver's model,
// read back as BE literals, must satisfy the formula; unsatisfiable answers
// are confirmed on every assignment.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tarvo/core/be/be.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/sat/sat.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Slist.h"

namespace {

// Checks the BE layer in two ways: by comparing handles on small hand-made formulas, and by
// comparing solver answers with truth tables on random ones. Each test, and each round of the
// random test, owns a BeEnv, so CNF numbering from one conversion does not leak into the next.
// random_be pairs a formula with a table computed beside the BE calls, and the solver test uses
// that table as its reference for both satisfiable and unsatisfiable answers.
struct BeEnv {
  TarvoEnv_ptr env = TarvoEnv_create();
  char* buf = nullptr;
  size_t len = 0;
  // Members initialise in declaration order: buf and len must precede log, which keeps their
  // addresses, and log must precede logger.
  FILE* log = open_memstream(&buf, &len);
  Logger_ptr logger = Logger_create(log);
  Be_Manager_ptr be;

  BeEnv() {
    Opt_Pkg_init(env);
    node_init(env);  // the CNF conversion takes list cells from it
    TarvoEnv_set_value(env, ENV_LOGGER, logger);
    be = Be_RbcManager_Create(env, 4);
  }
  ~BeEnv() {
    Be_RbcManager_Delete(be);
    TarvoEnv_remove_value(env, ENV_LOGGER);
    Logger_destroy(logger);
    free(buf);
    node_quit(env);
    Opt_Pkg_deinit(env);
    TarvoEnv_destroy(env);
  }
  std::string logText() {
    // The memory stream brings buf and len up to date only on a flush or close, so reading them
    // without this could miss recent messages.
    fflush(log);
    return std::string(buf, len);
  }
  be_ptr var(int i) { return Be_Index2Var(be, i); }
};

// A random formula built through the BE operations, with its truth table
// over n <= 6 variables computed independently (bit a = assignment a).
struct Built {
  be_ptr f;
  uint64_t truth;
};

// Needs 1 <= n <= 6. The variables come first in made, then one formula per operation; the last
// entry is the result.
Built random_be(BeEnv& e, std::mt19937& rng, int n, int ops) {
  std::vector<Built> made;
  for (int i = 0; i < n; ++i) {
    uint64_t t = 0;
    for (int a = 0; a < 64; ++a) {
      // Variable i is true where bit i of a is set: i = 0 gives 0xAAAA..., i = 1 gives 0xCCCC....
      if ((a >> i) & 1) t |= 1ull << a;
    }
    made.push_back({e.var(i), t});
  }
  auto pick = [&] {
    // Drawing from the five newest entries makes formulas build on earlier results instead of
    // staying shallow.
    Built b = made[made.size() - 1 - rng() % std::min<size_t>(made.size(), 5)];
    if (rng() % 3 == 0) b = {Be_Not(e.be, b.f), ~b.truth};
    return b;
  };
  for (int k = 0; k < ops; ++k) {
    Built a = pick(), b = pick(), c = pick();
    switch (rng() % 6) {
      case 0: made.push_back({Be_And(e.be, a.f, b.f), a.truth & b.truth}); break;
      case 1: made.push_back({Be_Or(e.be, a.f, b.f), a.truth | b.truth}); break;
      case 2: made.push_back({Be_Xor(e.be, a.f, b.f), a.truth ^ b.truth}); break;
      case 3: made.push_back({Be_Iff(e.be, a.f, b.f), ~(a.truth ^ b.truth)}); break;
      case 4: made.push_back({Be_Implies(e.be, a.f, b.f), ~a.truth | b.truth}); break;
      default:
        made.push_back({Be_Ite(e.be, a.f, b.f, c.f), (a.truth & b.truth) | (~a.truth & c.truth)});
        break;
    }
  }
  Built r = made.back();
  // Complements also set bits beyond the 2^n real assignments. For n = 3 the mask is 0xFF; for n =
  // 6 the shift would be by 64, which is undefined, and all 64 bits count anyway.
  if (n < 6) r.truth &= (1ull << (1u << n)) - 1;
  return r;
}

}  // namespace

TEST(Be, ConstantsConnectivesAndLiterals) {
  BeEnv e;
  be_ptr x = e.var(2);
  EXPECT_TRUE(Be_IsConstant(e.be, Be_Truth(e.be)));
  EXPECT_TRUE(Be_IsConstant(e.be, Be_Falsity(e.be)));
  EXPECT_FALSE(Be_IsConstant(e.be, Be_Not(e.be, x)));
  EXPECT_TRUE(Be_IsFalse(e.be, Be_Not(e.be, Be_Truth(e.be))));
  // Equality here is between handles, so it demands simplification to x itself, not merely an
  // equivalent formula.
  EXPECT_EQ(Be_Implies(e.be, Be_Truth(e.be), x), x);
  EXPECT_TRUE(Be_IsTrue(e.be, Be_Iff(e.be, x, x)));
  EXPECT_EQ(Be_Var2Index(e.be, x), 2);
  EXPECT_EQ(Be_Var2Index(e.be, Be_And(e.be, x, e.var(3))), -1);
  // A constant has no variable to look up, which is why null index maps are acceptable here.
  EXPECT_EQ(Be_LogicalShiftVar(e.be, Be_Truth(e.be), 5, nullptr, nullptr), Be_Truth(e.be));
  int ident[16];
  for (int i = 0; i < 16; ++i) ident[i] = i;
  EXPECT_EQ(Be_LogicalShiftVar(e.be, x, 3, ident, ident), e.var(5));
  // Only entry 2 matters for x: it sends index 2 to 7, and the negation must survive the
  // substitution.
  int subst[16] = {0, 1, 7};
  EXPECT_EQ(Be_LogicalVarSubst(e.be, Be_Not(e.be, x), subst, ident, ident), Be_Not(e.be, e.var(7)));

  // Literals are index + 1, so that index 0 can carry a sign too; converting back drops the sign.
  EXPECT_EQ(Be_BeIndex2BeLiteral(e.be, 4), 5);
  EXPECT_EQ(Be_BeLiteral2BeIndex(e.be, -5), 4);
  EXPECT_EQ(Be_BeLiteral2CnfLiteral(e.be, -3), 0);  // variable 2 not converted yet
  Be_Cnf_ptr cnf = Be_ConvertToCnf(e.be, Be_And(e.be, x, e.var(3)), 1, 2);
  const int c2 = Be_BeIndex2CnfLiteral(e.be, 2);
  EXPECT_NE(c2, 0);
  EXPECT_EQ(Be_BeLiteral2CnfLiteral(e.be, -3), -c2);
  EXPECT_EQ(Be_CnfLiteral2BeLiteral(e.be, -c2), -3);
  // The formula literal of the compact conversion is a fresh variable.
  const int lit = Be_Cnf_GetFormulaLiteral(cnf);
  EXPECT_EQ(Be_CnfLiteral2BeLiteral(e.be, lit), 0);
  Slist_ptr model = Slist_create();
  // Three literals go in and two come out, because the formula's own literal has no BE variable.
  // Index 2 true becomes 3, index 3 false becomes -4.
  for (int l : {lit, c2, -Be_BeIndex2CnfLiteral(e.be, 3)}) Slist_push(model, (void*)(intptr_t)l);
  Slist_ptr beModel = Be_CnfModelToBeModel(e.be, model);
  ASSERT_EQ(Slist_get_size(beModel), 2u);
  EXPECT_EQ((int)(intptr_t)Slist_pop(beModel), 3);   // reversed: first model literal on top
  EXPECT_EQ((int)(intptr_t)Slist_pop(beModel), -4);
  Slist_destroy(beModel);
  Slist_destroy(model);
  Be_Cnf_Delete(cnf);
  EXPECT_TRUE(Be_BeLiteral_IsSignPositive(e.be, 3));
  EXPECT_EQ(Be_CnfLiteral_Negate(e.be, 3), -3);

  // False yields one clause starting with 0 and uses no variable, so the maximum index is 0 even
  // though this manager has already numbered others.
  Be_Cnf_ptr f = Be_ConvertToCnf(e.be, Be_Falsity(e.be), 1, 1);
  EXPECT_EQ(Be_Cnf_GetClausesNumber(f), 1u);
  EXPECT_EQ(*(int*)Slist_top(Be_Cnf_GetClausesList(f)), 0);
  EXPECT_EQ(Be_Cnf_GetFormulaLiteral(f), INT_MAX);
  EXPECT_EQ(Be_Cnf_GetMaxVarIndex(f), 0);
  Be_Cnf_Delete(f);
}

TEST(Be, InliningEntryAndLogging) {
  BeEnv e;
  be_ptr x = e.var(1), y = e.var(2), a = e.var(3);
  EXPECT_EQ(Be_apply_inlining(e.be, Be_Falsity(e.be), true), Be_Falsity(e.be));
  // The first conjunct defines x as y AND a, so inlining replaces x in the second. The flag
  // decides whether the definition is kept as a conjunct.
  be_ptr f = Be_And(e.be, Be_Iff(e.be, x, Be_And(e.be, y, a)), Be_Or(e.be, x, a));
  EXPECT_EQ(Be_apply_inlining(e.be, f, false), Be_Or(e.be, Be_And(e.be, y, a), a));
  EXPECT_EQ(Be_apply_inlining(e.be, f, true),
            Be_And(e.be, Be_Iff(e.be, x, Be_And(e.be, y, a)), Be_Or(e.be, Be_And(e.be, y, a), a)));

  set_verbose_level(OptsHandler_of(e.env), 2);
  Be_Cnf_ptr cnf = Be_ConvertToCnf(e.be, Be_And(e.be, x, y), 1, 1);
  const std::string log = e.logText();
  EXPECT_NE(log.find("\nConverting the BE problem into CNF problem...\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" Length of list of clauses = 3\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" Length of list of variables = 2\n"), std::string::npos) << log;
  Be_Cnf_Delete(cnf);
}

TEST(Be, SolverModelsSatisfyRandomFormulas) {
  std::mt19937 rng(111);
  int sat = 0, unsat = 0;
  for (int round = 0; round < 800; ++round) {
    BeEnv e;
    // n stays within 3..6, the most a 64-bit table can hold.
    const int n = 3 + (int)(rng() % 4);
    Built b = random_be(e, rng, n, 4 + (int)(rng() % 20));
    // Constant formulas are skipped before a CNF or solver exists, so nothing needs releasing and
    // neither counter moves.
    if (Be_IsConstant(e.be, b.f)) continue;
    const int alg = 1 + (int)(rng() % 2);
    const int polarity = rng() % 2 ? 1 : -1;
    // Algorithm 2 gets the same polarity that is set on the solver below; a one-sided conversion
    // need only constrain the formula literal in that direction.
    Be_Cnf_ptr cnf = Be_ConvertToCnf(e.be, b.f, alg == 2 ? polarity : 0, alg);
    SatSolver_ptr s = Sat_CreateNonIncSolver(e.env, "Zsat");
    SatSolver_add(s, cnf, SatSolver_get_permanent_group(s));
    SatSolver_set_polarity(s, cnf, polarity, SatSolver_get_permanent_group(s));
    // The negated table needs masking again: for n = 3 and truth 0xF0 it is 0x0F, while stray high
    // bits would break the comparison with 0 in the unsatisfiable branch.
    const uint64_t want = polarity > 0 ? b.truth : ~b.truth & (n < 6 ? (1ull << (1u << n)) - 1 : ~0ull);
    if (SatSolver_solve_all_groups(s) == SAT_RESULT_SATISFIABLE) {
      Slist_ptr beModel = Be_CnfModelToBeModel(e.be, SatSolver_get_model(s));
      int a = 0;  // variables the model does not mention stay false
      SLIST_FOREACH(beModel, it) {
        const int l = (int)(intptr_t)Siter_element(it);
        // Literal 3 is index 2 and sets bit 2, adding 4 to the assignment number used to look up
        // the table.
        if (l > 0) a |= 1 << Be_BeLiteral2BeIndex(e.be, l);
      }
      Slist_destroy(beModel);
      ASSERT_TRUE((want >> a) & 1) << "round " << round;
      ++sat;
    } else {
      ASSERT_EQ(want, 0u) << "round " << round;
      ++unsat;
    }
    SatSolver_destroy(s);
    Be_Cnf_Delete(cnf);
  }
  // These floors keep the test from passing with one kind of answer hardly exercised. The counts
  // depend on the seed and the order of random draws.
  EXPECT_GT(sat, 300);
  EXPECT_GT(unsat, 5);
}
