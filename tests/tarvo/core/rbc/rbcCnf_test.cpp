// Circuit to CNF. Both conversions are checked by meaning against the
// circuit: on small circuits by enumerating every assignment of every CNF
// variable (the literal of the formula can be made true exactly on the
// input assignments where the circuit is true, and false exactly where it is
// false, in the polarities asked for); on larger ones by solving the CNF
// and evaluating the solver's model on the circuit, with unsatisfiable
// answers confirmed by evaluating the circuit on all inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "tarvo/core/rbc/clg.h"
#include "tarvo/core/rbc/rbc.h"
#include "rbc_fixture.h"
#include "sat/zsat/Zsat.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/utils.h"

namespace {

struct Cnf {
  std::vector<std::vector<int>> clauses;
  std::vector<int> vars;
  int literal = 0;
  int maxVar = 0;
};

Cnf convert(RbcFixtureEnv& e, RbcNode f, int polarity, int algorithm) {
  Slist_ptr clauses = Slist_create();
  Slist_ptr vars = Slist_create();
  Cnf out;
  out.maxVar = Rbc_Convert2Cnf(e.mgr, f, polarity, algorithm, clauses, vars, &out.literal);
  SLIST_FOREACH(clauses, it) {
    int* c = (int*)Siter_element(it);
    std::vector<int> cl;
    for (int i = 0; c[i] != 0; ++i) cl.push_back(c[i]);
    out.clauses.push_back(cl);
    MMfree(c);
  }
  SLIST_FOREACH(vars, it) out.vars.push_back((int)(intptr_t)Siter_element(it));
  Slist_destroy(clauses);
  Slist_destroy(vars);
  return out;
}

std::set<std::vector<int>> sorted_clauses(const Cnf& c) {
  std::set<std::vector<int>> s;
  for (auto cl : c.clauses) {
    std::sort(cl.begin(), cl.end());
    s.insert(cl);
  }
  return s;
}

// Exhaustive check of a small conversion (at most 24 CNF variables).
void check_by_enumeration(RbcFixtureEnv& e, RbcNode f, int n, int polarity, int algorithm,
                          const char* what) {
  const Cnf cnf = convert(e, f, polarity, algorithm);
  std::map<int, int> bit;  // CNF variable -> bit position
  auto bit_of = [&](int v) {
    auto it = bit.find(v);
    if (it != bit.end()) return it->second;
    const int b = (int)bit.size();
    bit[v] = b;
    return b;
  };
  struct Masks {
    uint32_t pos = 0, neg = 0;
  };
  std::vector<Masks> clauses;
  for (const auto& cl : cnf.clauses) {
    Masks m;
    for (int l : cl) (l > 0 ? m.pos : m.neg) |= 1u << bit_of(std::abs(l));
    clauses.push_back(m);
  }
  const int litBit = bit_of(std::abs(cnf.literal));
  std::vector<int> inputBit((size_t)n, -1);
  for (int i = 0; i < n; ++i) {
    const int c = Rbc_RbcIndex2CnfVar(e.mgr, i);
    if (c != 0) inputBit[(size_t)i] = bit_of(c);
  }
  const int m = (int)bit.size();
  ASSERT_LE(m, 24) << what;
  // reachable[a][v]: some model has input assignment a and formula literal v.
  std::vector<std::array<bool, 2>> reachable((size_t)1 << n, {false, false});
  for (uint32_t A = 0; A < (1u << m); ++A) {
    bool ok = true;
    for (const Masks& c : clauses) {
      if (((A & c.pos) | (~A & c.neg)) == 0) {
        ok = false;
        break;
      }
    }
    if (!ok) continue;
    uint32_t a = 0;
    for (int i = 0; i < n; ++i) {
      if (inputBit[(size_t)i] >= 0 && ((A >> inputBit[(size_t)i]) & 1)) a |= 1u << i;
    }
    const bool lit = ((A >> litBit) & 1) == (cnf.literal > 0 ? 1u : 0u);
    reachable[a][lit] = true;
  }
  const uint64_t truth = eval_circuit(f, assignment_words(n, 0));
  for (uint32_t a = 0; a < (1u << n); ++a) {
    // Inputs the formula does not mention are left at 0 by the models.
    bool skip = false;
    for (int i = 0; i < n; ++i) skip |= inputBit[(size_t)i] < 0 && ((a >> i) & 1);
    if (skip) continue;
    const bool fa = (truth >> a) & 1;
    if (polarity >= 0) {
      ASSERT_EQ(reachable[a][1], fa) << what << " a=" << a << " " << e.sexpr(f);
    }
    if (polarity <= 0) {
      ASSERT_EQ(reachable[a][0], !fa) << what << " a=" << a << " " << e.sexpr(f);
    }
  }
}

// Solves the CNF with the formula literal asserted with `sign`; returns the
// model's values of circuit variables 0..n-1 (0 for unmentioned ones), or an
// empty vector when unsatisfiable.
std::vector<int> solve(RbcFixtureEnv& e, const Cnf& cnf, int n, int sign) {
  Zsat_ptr s = Zsat_Create();
  for (int v = 0; v < cnf.maxVar; ++v) Zsat_New_Variable(s);
  for (auto cl : cnf.clauses) Zsat_Add_Clause(s, cl.data(), (int)cl.size());
  int unit = sign * cnf.literal;
  Zsat_Add_Clause(s, &unit, 1);
  std::vector<int> model;
  if (Zsat_Solve(s)) {
    model.assign((size_t)n, 0);
    for (int i = 0; i < n; ++i) {
      const int c = Rbc_RbcIndex2CnfVar(e.mgr, i);
      if (c != 0) model[(size_t)i] = Zsat_Get_Value(s, c) == 1;
    }
  }
  Zsat_Delete(s);
  return model;
}

// Whether the circuit (over n <= 26 inputs) takes value v somewhere.
bool takes_value(RbcNode f, int n, bool v) {
  for (uint64_t base = 0; base < (1ull << n); base += 64) {
    uint64_t r = eval_circuit(f, assignment_words(n, base));
    if (!v) r = ~r;
    if (n < 6) r &= (1ull << (1u << n)) - 1;
    if (r != 0) return true;
  }
  return false;
}

}  // namespace

TEST(RbcCnf, ConstantsAndSingleVariables) {
  RbcFixtureEnv e;
  for (int alg : {RBC_TSEITIN_CONVERSION, RBC_SHERIDAN_CONVERSION}) {
    Cnf t = convert(e, e.one(), 1, alg);
    EXPECT_TRUE(t.clauses.empty());
    EXPECT_EQ(t.literal, INT_MAX);
    EXPECT_EQ(t.maxVar, 0);
    Cnf z = convert(e, e.zero(), 1, alg);
    ASSERT_EQ(z.clauses.size(), 1u);
    EXPECT_TRUE(z.clauses[0].empty());
    EXPECT_EQ(z.literal, INT_MAX);
  }
  RbcNode x = e.var(3);
  Cnf v = convert(e, e.no(x), 1, RBC_TSEITIN_CONVERSION);
  EXPECT_TRUE(v.clauses.empty());
  EXPECT_EQ(v.vars, std::vector<int>{3});
  EXPECT_EQ(v.literal, -3);
}

TEST(RbcCnf, TseitinClausesAndStableNumbers) {
  RbcFixtureEnv e;
  RbcNode x = e.var(1), y = e.var(2);
  Cnf c = convert(e, e.land(x, y), 1, RBC_TSEITIN_CONVERSION);
  const int a = c.literal;
  EXPECT_EQ(a, 3);
  EXPECT_EQ(c.clauses.size(), 3u);
  // Pushed in the order (-a, x), (-a, y), (-x, -y, a): the list holds them reversed.
  EXPECT_EQ(c.clauses[2], (std::vector<int>{-a, 1}));
  EXPECT_EQ(c.clauses[1], (std::vector<int>{-a, 2}));
  EXPECT_EQ(c.clauses[0], (std::vector<int>{-1, -2, a}));
  EXPECT_EQ(convert(e, e.land(x, y), 1, RBC_TSEITIN_CONVERSION).clauses, c.clauses);
  EXPECT_EQ(Rbc_CnfVar2RbcIndex(e.mgr, 2), 2);
  EXPECT_EQ(Rbc_CnfVar2RbcIndex(e.mgr, a), -1);
  EXPECT_EQ(Rbc_CnfVar2RbcIndex(e.mgr, 99), -1);
  EXPECT_EQ(Rbc_RbcIndex2CnfVar(e.mgr, 1), 1);
  EXPECT_EQ(Rbc_RbcIndex2CnfVar(e.mgr, 7), 0);
  // After a reset the operator is numbered afresh; variables keep theirs.
  Rbc_ManagerReset(e.mgr);
  Cnf again = convert(e, e.land(x, y), 1, RBC_TSEITIN_CONVERSION);
  EXPECT_GT(again.literal, a);
  EXPECT_EQ(Rbc_RbcIndex2CnfVar(e.mgr, 1), 1);
  // A new variable past the plain range, once fresh numbers exist, gets a fresh number.
  RbcNode z = e.var(5);
  Cnf cz = convert(e, z, 1, RBC_TSEITIN_CONVERSION);
  EXPECT_GT(cz.literal, again.literal);
  EXPECT_EQ(Rbc_CnfVar2RbcIndex(e.mgr, cz.literal), 5);
}

TEST(RbcCnf, CompactShapes) {
  RbcFixtureEnv e;
  RbcNode a = e.var(1), b = e.var(2), c = e.var(3), d = e.var(4), f = e.var(5), g = e.var(6);
  {
    Cnf cnf = convert(e, e.land(a, b), 1, RBC_SHERIDAN_CONVERSION);
    const int lit = cnf.literal;
    EXPECT_EQ(Rbc_CnfVar2RbcIndex(e.mgr, lit), -1);
    EXPECT_EQ(sorted_clauses(cnf), (std::set<std::vector<int>>{{-lit, 1}, {-lit, 2}}));
  }
  {
    Cnf cnf = convert(e, e.lor(e.land(a, b), e.land(c, d)), 1, RBC_SHERIDAN_CONVERSION);
    EXPECT_EQ(cnf.clauses.size(), 4u);
    for (const auto& cl : cnf.clauses) EXPECT_EQ(cl.size(), 3u);
    EXPECT_EQ(cnf.maxVar, cnf.literal);  // no definition variable
  }
  {
    Cnf cnf = convert(e, e.lor(e.lor(e.land(a, b), e.land(c, d)), e.land(f, g)), 1,
                      RBC_SHERIDAN_CONVERSION);
    EXPECT_GT(cnf.maxVar, 7);  // definitions beyond the variables and the root
    EXPECT_LT(cnf.clauses.size(), 8u);
  }
}

TEST(RbcCnf, CompactSharedVertexGetsOneDefinition) {
  RbcFixtureEnv e;
  RbcNode a = e.var(1), b = e.var(2), c = e.var(3), d = e.var(4);
  RbcNode shared = e.land(a, b);
  // (a∧b ∨ c) ∧ (a∧b ∨ d): the conjunction is needed true twice.
  Cnf cnf = convert(e, e.land(e.lor(shared, c), e.lor(shared, d)), 1, RBC_SHERIDAN_CONVERSION);
  // Variables 1-4, the shared conjunction and the root: nothing else.
  EXPECT_EQ(cnf.maxVar, 6);
  const int s = cnf.maxVar == cnf.literal ? 5 : 6;
  EXPECT_EQ(Rbc_CnfVar2RbcIndex(e.mgr, s), -1);
  // Its definition ¬s ∨ (a ∧ b) gives (¬s, a) and (¬s, b).
  const auto all = sorted_clauses(cnf);
  EXPECT_TRUE(all.count({-s, 1}) && all.count({-s, 2}));
}

TEST(RbcCnf, AlgorithmNames) {
  EXPECT_EQ(Rbc_CnfConversionAlgorithmFromStr("tseitin"), 1);
  EXPECT_EQ(Rbc_CnfConversionAlgorithmFromStr("sheridan"), 2);
  EXPECT_EQ(Rbc_CnfConversionAlgorithmFromStr("Tseitin"), 0);
  EXPECT_EQ(Rbc_CnfConversionAlgorithmFromStr(nullptr), 0);
  EXPECT_STREQ(Rbc_CnfConversionAlgorithm2Str(2), "sheridan");
  EXPECT_STREQ(Rbc_CnfConversionAlgorithm2Str(7), "invalid");
  EXPECT_STREQ(Rbc_CnfGetValidRbc2CnfAlgorithms(), "tseitin, sheridan");
  RbcFixtureEnv e;
  EXPECT_DEATH(convert(e, e.var(1), 1, 3), "No RBC2CNF conversion algorithm has been enabled");
}

// Clause extraction: a clause holding a literal and its negation is dropped,
// a literal met twice appears once, a null graph gives no clause, and both
// kinds give the same clauses.
TEST(RbcCnf, ClauseGraphExtractionDropsTautologiesAndRepeats) {
  std::vector<std::vector<int>> got;
  auto commit = [](void* data, int* lits, int len) {
    ((std::vector<std::vector<int>>*)data)->push_back(std::vector<int>(lits, lits + len));
  };
  RbcFixtureEnv e;
  // (1 | (-1 & 2)) & (3 | 3): clauses {1,-1} (dropped), {1,2}, {3}.
  clause_graph g = Clg_Conj(Clg_Disj(Clg_Lit(1), Clg_Conj(Clg_Lit(-1), Clg_Lit(2))),
                            Clg_Disj(Clg_Lit(3), Clg_Lit(3)));
  EXPECT_EQ(Clg_Size(g), 3);
  for (int kind : {CLG_EXTRACT_ARRAY, CLG_EXTRACT_LIST}) {
    got.clear();
    Clg_Extract(e.env, g, kind, commit, &got);
    for (auto& c : got) std::sort(c.begin(), c.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::vector<int>>{{1, 2}, {3}})) << kind;
  }
  got.clear();
  Clg_Extract(e.env, nullptr, CLG_EXTRACT_LIST, commit, &got);
  EXPECT_TRUE(got.empty());
  // Sizes of products too large for an int stay at the largest int.
  clause_graph a = nullptr, b = nullptr;
  for (int i = 1; i <= 50000; ++i) {
    a = Clg_Conj(a, Clg_Lit(i));
    b = Clg_Conj(b, Clg_Lit(-i));
  }
  EXPECT_EQ(Clg_Size(Clg_Disj(a, b)), INT_MAX);
  Clg_Free(g);
}

TEST(RbcCnf, SmallCircuitsByEnumeration) {
  std::mt19937 rng(110);
  int checked = 0;
  for (int round = 0; round < 2000; ++round) {
    RbcFixtureEnv e;
    ExprPool pool;
    const int n = 2 + (int)(rng() % 4);
    RbcNode f;
    random_formula(e, pool, rng, n, 2 + (int)(rng() % 9), &f);
    if (Rbc_IsConstant(e.mgr, f)) continue;
    for (int polarity : {1, -1, 0}) {
      check_by_enumeration(e, f, n, polarity, RBC_SHERIDAN_CONVERSION, "compact");
      if (testing::Test::HasFatalFailure()) return;
      ++checked;
    }
    check_by_enumeration(e, f, n, 0, RBC_TSEITIN_CONVERSION, "tseitin");
    if (testing::Test::HasFatalFailure()) return;
    ++checked;
  }
  EXPECT_GT(checked, 6000);
}

TEST(RbcCnf, LargerCircuitsBySolverModels) {
  std::mt19937 rng(111);
  int sat = 0, unsat = 0;
  for (int round = 0; round < 250; ++round) {
    RbcFixtureEnv e;
    ExprPool pool;
    const int n = 12 + (int)(rng() % 9);  // up to 20 inputs: unsat answers are enumerated
    RbcNode f;
    random_formula(e, pool, rng, n, 60 + (int)(rng() % 200), &f);
    // Conjoin a few literals so that both answers occur.
    for (int k = (int)(rng() % 7); k > 0; --k) {
      RbcNode l = e.var((int)(rng() % n));
      f = e.land(f, rng() % 2 ? l : e.no(l));
    }
    if (Rbc_IsConstant(e.mgr, f)) continue;
    for (int alg : {RBC_TSEITIN_CONVERSION, RBC_SHERIDAN_CONVERSION}) {
      for (int sign : {1, -1}) {
        const Cnf cnf = convert(e, f, alg == RBC_SHERIDAN_CONVERSION ? sign : 0, alg);
        const std::vector<int> model = solve(e, cnf, n, sign);
        if (!model.empty()) {
          std::vector<uint64_t> words((size_t)n);
          for (int i = 0; i < n; ++i) words[(size_t)i] = model[(size_t)i] ? ~0ull : 0;
          ASSERT_EQ(eval_circuit(f, words) & 1, sign > 0 ? 1u : 0u) << "round " << round;
          ++sat;
        } else {
          ASSERT_FALSE(takes_value(f, n, sign > 0)) << "round " << round;
          ++unsat;
        }
      }
    }
  }
  EXPECT_GT(sat, 300);
  EXPECT_GT(unsat, 40);
}

TEST(RbcCnf, DeepCircuitConverts) {
  RbcFixtureEnv e;
  RbcNode f = e.var(0);
  for (int i = 1; i <= 300000; ++i) f = (i % 3) ? e.land(f, e.var(i % 40 + 1)) : e.iff(e.var(i % 40 + 1), f);
  for (int alg : {RBC_TSEITIN_CONVERSION, RBC_SHERIDAN_CONVERSION}) {
    Cnf cnf = convert(e, f, 1, alg);
    EXPECT_GT(cnf.clauses.size(), 300000u);
  }
}
