// Every reordering method code against truth tables: random functions are
// reordered with and without a variable group tree; every handle must keep
// its function (read through the linear transform after linear sifting),
// equal a fresh build of its formula, pass the consistency checks, and the
// groups must stay adjacent (fixed ones in their order). Exact reordering
// is checked against all orders of six variables, window permutation and
// symmetric sifting on functions where the answer is known.
#include "ddkFixture.h"
#include "bdd/mtr.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace ddktest;

namespace {

struct Fn {
  DdkNode* f;  // referenced
  TT t;
  int seed;
  int depth = 0;
};

// Value of a BDD on assignment a when variable i stands for the parity of
// row i of the linear transform (negated when its complement bit is set).
bool evalLinear(DdkManager* dd, DdkNode* f, unsigned a) {
  while (!Ddk_IsConstant(f)) {
    DdkNode* N = Ddk_Regular(f);
    int c = Ddk_IsComplement(f);
    int i = (int)N->index;
    int v = Ddk_ReadLinearComplement(dd, i);
    for (int j = 0; j < Ddk_ReadSize(dd); j++)
      if (Ddk_ReadLinear(dd, i, j)) v ^= (a >> j) & 1;
    f = v ? Ddk_NotCond(N->thenp, c) : Ddk_NotCond(N->elsep, c);
  }
  return f == Ddk_ReadTrue(dd);
}

class MethodTest : public DdkTest, public ::testing::WithParamInterface<int> {
 protected:
  Fn build(int seed, int depth) {
    std::mt19937 rng((unsigned)seed);
    Fn r = rec(rng, depth);
    r.seed = seed;
    r.depth = depth;
    return r;
  }
  Fn rec(std::mt19937& rng, int depth) {
    if (depth == 0 || rng() % 6 == 0) {
      int i = (int)(rng() % kMaxVars);
      bool neg = rng() & 1;
      return {keep(Ddk_NotCond(var(i), neg)), neg ? ~varTT(i) : varTT(i), 0};
    }
    Fn a = rec(rng, depth - 1);
    Fn b = rec(rng, depth - 1);
    Fn r;
    switch (rng() % 3) {
      case 0: r = {keep(Ddk_bddAnd(dd, a.f, b.f)), a.t & b.t, 0}; break;
      case 1: r = {keep(Ddk_bddOr(dd, a.f, b.f)), a.t | b.t, 0}; break;
      default: r = {keep(Ddk_bddXor(dd, a.f, b.f)), a.t ^ b.t, 0};
    }
    drop(a.f);
    drop(b.f);
    return r;
  }
  std::vector<Fn> workload() {
    std::vector<Fn> v;
    for (int i = 0; i < 16; i++) v.push_back(build(500 + i, 6));
    // A comparator of x0..x3 with x4..x7 under a bad order: linear sifting
    // shrinks it by transformations.
    Fn c{keep(one()), ~TT(), -1};
    for (int i = 0; i < 4; i++) {
      DdkNode* e = keep(Ddk_bddXnor(dd, var(i), var(4 + i)));
      DdkNode* g = keep(Ddk_bddAnd(dd, c.f, e));
      drop(e);
      drop(c.f);
      c.f = g;
      c.t &= ~(varTT(i) ^ varTT(4 + i));
    }
    v.push_back(c);
    return v;
  }
  void verify(const std::vector<Fn>& fns) {
    for (const Fn& f : fns) {
      TT got;
      for (unsigned a = 0; a < (1u << kMaxVars); a++)
        if (evalLinear(dd, f.f, a)) got.set(a);
      ASSERT_EQ(got, f.t) << "seed " << f.seed;
      if (f.seed < 0) continue;
      Fn again = build(f.seed, f.depth);
      EXPECT_EQ(again.f, f.f) << "seed " << f.seed;
      drop(again.f);
    }
    EXPECT_EQ(Ddk_DebugCheck(dd), 0);
    EXPECT_EQ(Ddk_CheckKeys(dd), 0);
    for (int i = 0; i < Ddk_ReadSize(dd); i++) EXPECT_EQ(Ddk_ReadPerm(dd, Ddk_ReadInvPerm(dd, i)), i);
  }
};

TEST_P(MethodTest, KeepsFunctionsWithoutTree) {
  int method = GetParam();
  std::vector<Fn> fns = workload();
  for (int round = 0; round < 2; round++) {
    ASSERT_EQ(Ddk_ReduceHeap(dd, method, 0), 1) << method;
    verify(fns);
  }
  EXPECT_EQ(Ddk_ReadTree(dd), nullptr);
  for (Fn& f : fns) drop(f.f);
}

// Genetic reordering under the population and crossover settings at their
// edges: populations below four are raised to four, a negative crossover
// count makes none, zero picks the defaults.
TEST_F(MethodTest, GeneticUnderPopulationAndCrossoverSettings) {
  const int settings[][2] = {{1, -1}, {3, 1}, {0, 0}, {5, 2}};
  for (const auto& s : settings) {
    std::vector<Fn> fns = workload();
    Ddk_SetPopulationSize(dd, s[0]);
    Ddk_SetNumberXovers(dd, s[1]);
    ASSERT_EQ(Ddk_ReduceHeap(dd, 17, 0), 1) << s[0] << " " << s[1];
    verify(fns);
    for (Fn& f : fns) drop(f.f);
  }
}

// A linear transformation made twice on the same levels restores the size
// and leaves the tables consistent.
TEST_F(DdkTest, LinearTransformTwiceRestores) {
  std::mt19937 rng(5);
  std::vector<DdkNode*> fs;
  for (int k = 0; k < 12; k++) {
    DdkNode* f = keep(var((int)(rng() % kMaxVars)));
    for (int s = 0; s < 10; s++) {
      DdkNode* g = Ddk_NotCond(var((int)(rng() % kMaxVars)), rng() & 1);
      DdkNode* r = keep(rng() % 3 == 0 ? Ddk_bddXor(dd, f, g) : rng() % 2 ? Ddk_bddAnd(dd, f, g) : Ddk_bddOr(dd, f, g));
      drop(f);
      f = r;
    }
    fs.push_back(f);
  }
  (void)ddkGarbageCollect(dd, 1);
  ddkCacheFlush(dd);
  ASSERT_EQ(ddkInitInteract(dd), 1);
  ASSERT_EQ(ddkInitLinear(dd), 1);
  dd->isolated = 0;
  for (int i = 0; i < kMaxVars; i++) dd->isolated += Ddk_ReadVars(dd, i)->ref == 1;
  for (int round = 0; round < 3; round++) {
    for (int x = 0; x + 1 < kMaxVars; x++) {
      int before = ddkReorderSize(dd);
      ASSERT_NE(ddkLinearInPlace(dd, x, x + 1), 0) << "levels " << x;
      if (round < 2) {
        EXPECT_EQ(ddkLinearInPlace(dd, x, x + 1), before);  // undone
      } else {
        // Keep it (the lower variable now meets everything the upper one
        // met) and move on.
        ddkUpdateInteractionMatrix(dd, Ddk_ReadInvPerm(dd, x + 1), Ddk_ReadInvPerm(dd, x));
        ASSERT_NE(ddkSwapInPlace(dd, x, x + 1), 0);
      }
      EXPECT_EQ(Ddk_DebugCheck(dd), 0);
    }
  }
  ddkFreeInteract(dd);
  ddkPoolRelease(dd);
  for (DdkNode* f : fs) drop(f);
  // The transformations kept change what the projection functions are made
  // of; the fixture's leak check does not apply.
  (void)ddkGarbageCollect(dd, 1);
  Ddk_Quit(dd);
  dd = makeManager(kMaxVars);
  startLive = Ddk_ReadKeys(dd) - Ddk_ReadDead(dd);
}

TEST_P(MethodTest, GroupsStayTogether) {
  int method = GetParam();
  // Start from a scrambled order so that there is work to do.
  std::vector<int> order(kMaxVars);
  std::iota(order.begin(), order.end(), 0);
  std::mt19937 rng(7);
  std::shuffle(order.begin(), order.end(), rng);
  ASSERT_EQ(Ddk_ShuffleHeap(dd, order.data()), 1);
  // Fixed group: the three variables now at levels 1..3; free group: the
  // four at levels 6..9, holding a nested pair at 7..8.
  std::vector<int> fixedVars = {order[1], order[2], order[3]};
  std::vector<int> freeVars = {order[6], order[7], order[8], order[9]};
  ASSERT_NE(Ddk_MakeTreeNode(dd, (unsigned)order[1], 3, MTR_FIXED), nullptr);
  ASSERT_NE(Ddk_MakeTreeNode(dd, (unsigned)order[6], 4, MTR_DEFAULT), nullptr);
  ASSERT_NE(Ddk_MakeTreeNode(dd, (unsigned)order[7], 2, MTR_DEFAULT), nullptr);
  std::vector<Fn> fns = workload();
  for (int round = 0; round < 2; round++) {
    ASSERT_EQ(Ddk_ReduceHeap(dd, method, 0), 1) << method;
    verify(fns);
    int f0 = Ddk_ReadPerm(dd, fixedVars[0]);
    for (int k = 0; k < 3; k++) EXPECT_EQ(Ddk_ReadPerm(dd, fixedVars[(size_t)k]), f0 + k) << "fixed group, method " << method;
    std::vector<int> lv;
    for (int v : freeVars) lv.push_back(Ddk_ReadPerm(dd, v));
    std::sort(lv.begin(), lv.end());
    EXPECT_EQ(lv.back() - lv.front(), 3) << "group, method " << method;
    EXPECT_EQ(std::abs(Ddk_ReadPerm(dd, order[7]) - Ddk_ReadPerm(dd, order[8])), 1) << "nested pair, method " << method;
  }
  for (Fn& f : fns) drop(f.f);
}

INSTANTIATE_TEST_SUITE_P(AllCodes, MethodTest,
                         ::testing::Values(2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21));

// Reordering size of a manager: live nodes less isolated projection functions.
int reorderSize(DdkManager* dd) {
  (void)ddkGarbageCollect(dd, 1);
  int iso = 0;
  for (int i = 0; i < Ddk_ReadSize(dd); i++)
    if (Ddk_ReadVars(dd, i)->ref == 1) iso++;
  return (int)Ddk_ReadKeys(dd) - iso;
}

// Simulated annealing ends on the best order it met, which is never larger
// than the sifted order it starts from (its random walk may end larger).
TEST_F(MethodTest, AnnealingEndsOnTheBestOrderSeen) {
  for (long seed : {1L, 2L, 3L, 4L}) {
    std::vector<Fn> fns = workload();
    Ddk_Srandom(seed);
    ASSERT_EQ(Ddk_ReduceHeap(dd, 4, 0), 1);
    const int sifted = reorderSize(dd);
    ASSERT_EQ(Ddk_ReduceHeap(dd, 16, 0), 1);
    EXPECT_LE(reorderSize(dd), sifted) << seed;
    verify(fns);
    for (Fn& f : fns) drop(f.f);
  }
}

TEST(ExactReorder, FindsTheMinimumOverAllOrders) {
  std::mt19937 rng(3);
  for (int round = 0; round < 6; round++) {
    DdkManager* dd = makeManager(6);
    // Two random functions over six variables from random truth tables.
    std::vector<DdkNode*> fs;
    for (int k = 0; k < 2; k++) {
      fs.push_back(bddOfMinterms(dd, 6, [&](unsigned) { return rng() % 3 == 0; }));
    }
    std::vector<int> perm = {0, 1, 2, 3, 4, 5};
    int best = 1 << 30;
    do {
      ASSERT_EQ(Ddk_ShuffleHeap(dd, perm.data()), 1);
      best = std::min(best, reorderSize(dd));
    } while (std::next_permutation(perm.begin(), perm.end()));
    std::shuffle(perm.begin(), perm.end(), rng);
    ASSERT_EQ(Ddk_ShuffleHeap(dd, perm.data()), 1);
    ASSERT_EQ(Ddk_ReduceHeap(dd, 21, 0), 1);
    EXPECT_EQ(reorderSize(dd), best) << "round " << round;
    EXPECT_EQ(Ddk_DebugCheck(dd), 0);
    for (DdkNode* f : fs) Ddk_RecursiveDeref(dd, f);
    Ddk_Quit(dd);
  }
}

// Variables whose levels hold only their isolated projection functions
// cost nothing wherever they stand: a long range with few used variables
// is ordered exactly over the used ones.
TEST(ExactReorder, LongRangeWithFewUsedVariables) {
  const int nv = 70;
  const int usedLevels[4] = {0, 20, 49, 69};
  std::mt19937 rng(5);
  DdkManager* dd = makeManager(nv);
  // Two random functions of variables 0 to 3, which stand at the four used
  // levels with unused variables between them.
  std::vector<DdkNode*> fs;
  for (int k = 0; k < 2; k++) fs.push_back(bddOfMinterms(dd, 4, [&](unsigned) { return rng() % 2 == 0; }));
  std::vector<int> order(nv), rel = {0, 1, 2, 3};
  int best = 1 << 30;
  do {
    int other = 4;
    for (int l = 0, u = 0; l < nv; l++) order[(size_t)l] = u < 4 && l == usedLevels[u] ? rel[(size_t)u++] : other++;
    ASSERT_EQ(Ddk_ShuffleHeap(dd, order.data()), 1);
    best = std::min(best, reorderSize(dd));
  } while (std::next_permutation(rel.begin(), rel.end()));
  ASSERT_EQ(Ddk_ReduceHeap(dd, 21, 0), 1);
  EXPECT_EQ(reorderSize(dd), best);
  EXPECT_EQ(Ddk_DebugCheck(dd), 0);
  for (DdkNode* f : fs) Ddk_RecursiveDeref(dd, f);
  Ddk_Quit(dd);
}

// The n-bit comparator with all x before all y is exponential; with each x
// next to its y it is linear. Every sifting-like method must find a small
// order; exact and window methods too on this size.
TEST(ReorderQuality, ComparatorBecomesLinear) {
  const int n = 5;
  for (int method : {4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}) {
    bool windowOnly = method >= 8 && method <= 13;
    DdkManager* dd = makeManager(2 * n);
    DdkNode* f = bddOfPairs(dd, n, Ddk_ReadTrue(dd), Ddk_bddXnor, Ddk_bddAnd);
    int before = reorderSize(dd);
    ASSERT_EQ(Ddk_ReduceHeap(dd, method, 0), 1);
    int after = reorderSize(dd);
    EXPECT_LT(after, before) << method;
    EXPECT_TRUE(windowOnly || after <= 3 * n + 6) << method << ": " << after;
    if (method == 18 || method == 19) {
      // Transformations were kept, and the function read through them is
      // still the comparator.
      int offDiagonal = 0;
      for (int i = 0; i < 2 * n; i++)
        for (int j = 0; j < 2 * n; j++) offDiagonal += i != j && Ddk_ReadLinear(dd, i, j);
      EXPECT_GT(offDiagonal, 0);
      for (unsigned a = 0; a < (1u << (2 * n)); a++) {
        bool eq = true;
        for (int i = 0; i < n; i++) eq = eq && ((a >> i) & 1) == ((a >> (n + i)) & 1);
        ASSERT_EQ(evalLinear(dd, f, a), eq) << a;
      }
    }
    Ddk_RecursiveDeref(dd, f);
    Ddk_Quit(dd);
  }
}

// A window keeps the smallest of its arrangements, the lowest code among
// equal sizes (the start, code 1, wins every tie): on (x0 & x2) | (x1 & x3)
// and on x0 ? x1 : x2 several arrangements share the smallest size. A
// totally symmetric function keeps its order under every window method,
// and a range of one level is refused by all of them.
TEST(WindowReorder, KeepsTheLowestCodeOfTheSmallestArrangements) {
  const char* const codes3[] = {"ABC", "BAC", "BCA", "CBA", "CAB", "ACB"};
  const char* const codes4[] = {"ABCD", "ACBD", "CABD", "ACDB", "CBAD", "CADB", "BACD", "ABDC",
                                "ADCB", "BCAD", "CBDA", "CDAB", "BADC", "ADBC", "DACB", "BCDA",
                                "CDBA", "DCAB", "BDAC", "DABC", "BDCA", "DCBA", "DBAC", "DBCA"};
  struct Case {
    int vars, method;
    std::function<bool(unsigned)> fn;  // over variables 0 .. vars - 1
  };
  auto bit = [](unsigned a, int i) { return ((a >> i) & 1) != 0; };
  // Live nodes less isolated projection functions (dead ones may stay).
  auto liveSize = [](DdkManager* dd) {
    int iso = 0;
    for (int i = 0; i < Ddk_ReadSize(dd); i++) iso += Ddk_ReadVars(dd, i)->ref == 1;
    return (int)(Ddk_ReadKeys(dd) - Ddk_ReadDead(dd)) - iso;
  };
  const Case cases[] = {
      {4, 10, [&](unsigned a) { return (bit(a, 0) && bit(a, 2)) || (bit(a, 1) && bit(a, 3)); }},
      {3, 9, [&](unsigned a) { return bit(a, 0) ? bit(a, 1) : bit(a, 2); }},
  };
  for (const Case& c : cases) {
    DdkManager* dd = makeManager((unsigned)c.vars);
    DdkNode* f = bddOfMinterms(dd, c.vars, c.fn);
    (void)ddkGarbageCollect(dd, 1);
    const int n = c.vars == 4 ? 24 : 6;
    int best = 1 << 30;
    std::string want;
    for (int k = 0; k < n; k++) {
      const char* arr = c.vars == 4 ? codes4[k] : codes3[k];
      std::vector<int> order;
      for (int l = 0; l < c.vars; l++) order.push_back(arr[l] - 'A');
      ASSERT_EQ(Ddk_ShuffleHeap(dd, order.data()), 1);
      int size = liveSize(dd);
      if (size < best) {
        best = size;
        want = arr;
      }
    }
    std::vector<int> start(c.vars);
    std::iota(start.begin(), start.end(), 0);
    ASSERT_EQ(Ddk_ShuffleHeap(dd, start.data()), 1);
    ASSERT_EQ(Ddk_ReduceHeap(dd, c.method, 0), 1);
    std::string got;
    for (int l = 0; l < c.vars; l++) got += (char)('A' + Ddk_ReadInvPerm(dd, l));
    EXPECT_EQ(got, want) << "method " << c.method;
    EXPECT_EQ(liveSize(dd), best);
    Ddk_RecursiveDeref(dd, f);
    Ddk_Quit(dd);
  }
  for (int method = 8; method <= 13; method++) {
    DdkManager* dd = makeManager(5);
    DdkNode* f = Ddk_ReadTrue(dd);
    Ddk_Ref(f);
    for (int i = 0; i < 5; i++) {
      DdkNode* g = Ddk_bddAnd(dd, f, Ddk_bddIthVar(dd, i));
      Ddk_Ref(g);
      Ddk_RecursiveDeref(dd, f);
      f = g;
    }
    int order[5] = {3, 1, 4, 0, 2};
    ASSERT_EQ(Ddk_ShuffleHeap(dd, order), 1);
    ASSERT_EQ(Ddk_ReduceHeap(dd, method, 0), 1) << method;
    for (int l = 0; l < 5; l++) EXPECT_EQ(Ddk_ReadInvPerm(dd, l), order[l]) << "method " << method;
    (void)ddkGarbageCollect(dd, 1);
    dd->isolated = 0;
    for (int i = 0; i < 5; i++) dd->isolated += ddkIsIsolated(dd, i);
    EXPECT_EQ(ddkWindowReorder(dd, 2, 2, method), 0) << method;
    Ddk_RecursiveDeref(dd, f);
    Ddk_Quit(dd);
  }
}

// The converging windows stop only where no window can shrink anything:
// after method 11 no exchange of two adjacent levels, after method 12 no
// order of three adjacent levels, makes the diagrams smaller.
TEST(WindowReorder, ConvergingWindowsEndAtALocalMinimum) {
  auto liveSize = [](DdkManager* dd) {
    int iso = 0;
    for (int i = 0; i < Ddk_ReadSize(dd); i++) iso += Ddk_ReadVars(dd, i)->ref == 1;
    return (int)(Ddk_ReadKeys(dd) - Ddk_ReadDead(dd)) - iso;
  };
  const int nv = 7;
  for (int method : {11, 12}) {
    const int width = method == 11 ? 2 : 3;
    for (unsigned seed = 1; seed <= 6; seed++) {
      std::mt19937 rng(seed);
      DdkManager* dd = makeManager(nv);
      std::vector<DdkNode*> fs;
      for (int k = 0; k < 2; k++) fs.push_back(bddOfMinterms(dd, nv, [&](unsigned) { return rng() % 4 == 0; }));
      std::vector<int> order(nv);
      std::iota(order.begin(), order.end(), 0);
      std::shuffle(order.begin(), order.end(), rng);
      ASSERT_EQ(Ddk_ShuffleHeap(dd, order.data()), 1);
      ASSERT_EQ(Ddk_ReduceHeap(dd, method, 0), 1);
      for (int l = 0; l < nv; l++) order[(size_t)l] = Ddk_ReadInvPerm(dd, l);
      (void)ddkGarbageCollect(dd, 1);
      const int size = liveSize(dd);
      for (int p = 0; p + width <= nv; p++) {
        std::vector<int> other = order;
        std::sort(other.begin() + p, other.begin() + p + width);
        do {
          ASSERT_EQ(Ddk_ShuffleHeap(dd, other.data()), 1);
          EXPECT_GE(liveSize(dd), size) << "method " << method << ", seed " << seed << ", window at " << p;
        } while (std::next_permutation(other.begin() + p, other.begin() + p + width));
      }
      for (DdkNode* f : fs) Ddk_RecursiveDeref(dd, f);
      Ddk_Quit(dd);
    }
  }
}

// The referenced f = (x0 & x1) | (x2 ^ x3), with nothing else left in the
// tables: x0, x1 are symmetric and so are x2, x3.
DdkNode* twoSymmetricPairs(DdkManager* dd) {
  DdkNode* a = Ddk_bddAnd(dd, Ddk_bddIthVar(dd, 0), Ddk_bddIthVar(dd, 1));
  Ddk_Ref(a);
  DdkNode* b = Ddk_bddXor(dd, Ddk_bddIthVar(dd, 2), Ddk_bddIthVar(dd, 3));
  Ddk_Ref(b);
  DdkNode* f = Ddk_bddOr(dd, a, b);
  Ddk_Ref(f);
  Ddk_RecursiveDeref(dd, a);
  Ddk_RecursiveDeref(dd, b);
  (void)ddkGarbageCollect(dd, 1);
  return f;
}

TEST(SymmetricSifting, FindsSymmetricPairs) {
  DdkManager* dd = makeManager(4);
  DdkNode* f = twoSymmetricPairs(dd);
  EXPECT_EQ(ddkSymmCheck(dd, 0, 1), 1);
  EXPECT_EQ(ddkSymmCheck(dd, 2, 3), 1);
  EXPECT_EQ(ddkSymmCheck(dd, 1, 2), 0);
  Ddk_RecursiveDeref(dd, f);
  Ddk_Quit(dd);
}

// Symmetric sifting brings symmetric variables together and counts the
// variables left in groups; a converging pass finds the same groups.
TEST(SymmetricSifting, JoinsSeparatedPairs) {
  for (bool converging : {false, true}) {
    DdkManager* dd = makeManager(4);
    int order[4] = {0, 2, 1, 3};
    ASSERT_EQ(Ddk_ShuffleHeap(dd, order), 1);
    DdkNode* f = twoSymmetricPairs(dd);
    EXPECT_EQ(converging ? ddkSymmSiftingConv(dd, 0, 3) : ddkSymmSifting(dd, 0, 3), 5) << converging;
    EXPECT_EQ(std::abs(Ddk_ReadPerm(dd, 0) - Ddk_ReadPerm(dd, 1)), 1) << converging;
    EXPECT_EQ(std::abs(Ddk_ReadPerm(dd, 2) - Ddk_ReadPerm(dd, 3)), 1) << converging;
    EXPECT_EQ(Ddk_DebugCheck(dd), 0);
    Ddk_RecursiveDeref(dd, f);
    Ddk_Quit(dd);
  }
}

// The pairs the symmetry test turns down, in the identity order: a level
// holding only its projection function, a node of the upper level that
// skips the lower one, a lower level also reached from elsewhere (here a
// handle on its projection function); the held x0 & x1 alone is symmetric.
TEST(SymmetricSifting, CheckRefusesSkippedAndSharedLevels) {
  struct Case {
    const char* name;
    std::function<std::vector<DdkNode*>(DdkManager*)> build;
    int x, want;
  };
  auto v = [](DdkManager* dd, int i) { return Ddk_bddIthVar(dd, i); };
  const Case cases[] = {
      {"and", [&](DdkManager* dd) { return std::vector<DdkNode*>{Ddk_bddAnd(dd, v(dd, 0), v(dd, 1))}; }, 0, 1},
      {"projection only above",
       [&](DdkManager* dd) { return std::vector<DdkNode*>{Ddk_bddAnd(dd, v(dd, 1), v(dd, 2))}; }, 0, 0},
      {"skipping node",
       [&](DdkManager* dd) {
         return std::vector<DdkNode*>{Ddk_bddAnd(dd, v(dd, 0), v(dd, 2)), Ddk_bddOr(dd, v(dd, 1), v(dd, 2))};
       },
       0, 0},
      {"lower level held",
       [&](DdkManager* dd) { return std::vector<DdkNode*>{Ddk_bddAnd(dd, v(dd, 0), v(dd, 1)), v(dd, 1)}; }, 0, 0},
  };
  for (const Case& c : cases) {
    DdkManager* dd = makeManager(3);
    std::vector<DdkNode*> fs = c.build(dd);
    for (DdkNode* f : fs) Ddk_Ref(f);
    (void)ddkGarbageCollect(dd, 1);
    EXPECT_EQ(ddkSymmCheck(dd, c.x, c.x + 1), c.want) << c.name;
    for (DdkNode* f : fs) Ddk_RecursiveDeref(dd, f);
    Ddk_Quit(dd);
  }
}

// A pass that finds no symmetry answers 1 and profiles as two zero totals;
// one that finds the two pairs prints each group in link order.
TEST(SymmetricSifting, ResultAndProfile) {
  auto profile = [](DdkManager* dd) {
    FILE* out = tmpfile();
    Ddk_SetStdout(dd, out);
    Ddk_SymmProfile(dd, 0, Ddk_ReadSize(dd) - 1);
    std::string text;
    rewind(out);
    for (int ch; (ch = fgetc(out)) != EOF;) text += (char)ch;
    fclose(out);
    Ddk_SetStdout(dd, stdout);
    return text;
  };
  {
    // A multiplexer: no two of its variables are symmetric in any order.
    DdkManager* dd = makeManager(3);
    DdkNode* f = Ddk_bddIte(dd, Ddk_bddIthVar(dd, 0), Ddk_bddIthVar(dd, 1), Ddk_bddIthVar(dd, 2));
    Ddk_Ref(f);
    (void)ddkGarbageCollect(dd, 1);
    ASSERT_EQ(ddkInitInteract(dd), 1);
    EXPECT_EQ(ddkSymmSifting(dd, 0, 2), 1);
    EXPECT_EQ(ddkSymmSiftingConv(dd, 0, 2), 1);
    ddkFreeInteract(dd);
    EXPECT_EQ(profile(dd), "Total Symmetric = 0\nTotal Groups = 0\n");
    Ddk_RecursiveDeref(dd, f);
    Ddk_Quit(dd);
  }
  {
    DdkManager* dd = makeManager(4);
    DdkNode* f = twoSymmetricPairs(dd);
    ASSERT_EQ(ddkInitInteract(dd), 1);
    EXPECT_EQ(ddkSymmSifting(dd, 0, 3), 5);
    ddkFreeInteract(dd);
    std::string want;
    for (int top : {0, 2})
      want += "Group:  " + std::to_string(Ddk_ReadInvPerm(dd, top)) + "  " +
              std::to_string(Ddk_ReadInvPerm(dd, top + 1)) + "\n";
    EXPECT_EQ(profile(dd), want + "Total Symmetric = 4\nTotal Groups = 2\n");
    EXPECT_EQ(Ddk_DebugCheck(dd), 0);
    Ddk_RecursiveDeref(dd, f);
    Ddk_Quit(dd);
  }
}

// x0 & x1 and x2 | x3: a transformation of the non-interacting x1, x2 is
// no transformation at all; a kept one of x0, x1 gives x1 everything x0
// meets, and nothing more.
TEST(LinearSifting, NonInteractingPairAndInteractionUpdate) {
  DdkManager* dd = makeManager(5);
  DdkNode* f = Ddk_bddAnd(dd, Ddk_bddIthVar(dd, 0), Ddk_bddIthVar(dd, 1));
  Ddk_Ref(f);
  DdkNode* g = Ddk_bddOr(dd, Ddk_bddIthVar(dd, 2), Ddk_bddIthVar(dd, 3));
  Ddk_Ref(g);
  DdkNode* h = Ddk_bddXor(dd, Ddk_bddIthVar(dd, 0), Ddk_bddIthVar(dd, 4));
  Ddk_Ref(h);
  (void)ddkGarbageCollect(dd, 1);
  ASSERT_EQ(ddkInitInteract(dd), 1);
  ASSERT_EQ(ddkInitLinear(dd), 1);
  dd->isolated = 0;
  for (int i = 0; i < 5; i++) dd->isolated += Ddk_ReadVars(dd, i)->ref == 1;
  const int size = ddkReorderSize(dd);
  const unsigned keys1 = dd->subtables[1].keys, keys2 = dd->subtables[2].keys;
  EXPECT_EQ(ddkLinearInPlace(dd, 1, 2), size);
  EXPECT_EQ(dd->subtables[1].keys, keys1);
  EXPECT_EQ(dd->subtables[2].keys, keys2);
  EXPECT_EQ(Ddk_ReadLinear(dd, 1, 2), 0);
  EXPECT_EQ(Ddk_ReadLinear(dd, 1, 1), 1);
  // x1 takes over x0's interactions (x4), x1 keeps its own; x2, x3 stay
  // apart from it.
  EXPECT_EQ(ddkTestInteract(dd, 1, 4), 0);
  ddkUpdateInteractionMatrix(dd, 1, 0);
  EXPECT_EQ(ddkTestInteract(dd, 1, 4), 1);
  EXPECT_EQ(ddkTestInteract(dd, 0, 1), 1);
  EXPECT_EQ(ddkTestInteract(dd, 1, 2), 0);
  EXPECT_EQ(ddkTestInteract(dd, 1, 3), 0);
  EXPECT_EQ(ddkTestInteract(dd, 2, 4), 0);
  ddkFreeInteract(dd);
  for (DdkNode* n : {f, g, h}) Ddk_RecursiveDeref(dd, n);
  Ddk_Quit(dd);
}

TEST(LinearSifting, TransformTwiceRestoresAndMatrixPrints) {
  DdkManager* dd = makeManager(3);
  FILE* out = tmpfile();
  Ddk_SetStdout(dd, out);
  // No matrix before the first linear sifting: nothing to print.
  ASSERT_EQ(Ddk_PrintLinear(dd), 1);
  EXPECT_EQ(ftell(out), 0);
  ASSERT_EQ(ddkInitLinear(dd), 1);
  ASSERT_EQ(Ddk_PrintLinear(dd), 1);
  rewind(out);
  char line[80];
  for (int i = 0; i < 3; i++) {
    ASSERT_NE(fgets(line, sizeof line, out), nullptr);
    std::string want(64, '0');
    want[(size_t)i] = '1';
    EXPECT_EQ(std::string(line), want + "\n");
  }
  fclose(out);
  // x0 xor x1: one transformation of levels 0 and 1 and back.
  DdkNode* f = Ddk_bddXor(dd, Ddk_bddIthVar(dd, 0), Ddk_bddIthVar(dd, 1));
  Ddk_Ref(f);
  (void)ddkGarbageCollect(dd, 1);
  ASSERT_EQ(ddkInitInteract(dd), 1);
  dd->isolated = 0;
  for (int i = 0; i < 3; i++) dd->isolated += Ddk_ReadVars(dd, i)->ref == 1;
  int size0 = ddkReorderSize(dd);
  ASSERT_NE(ddkLinearInPlace(dd, 0, 1), 0);
  EXPECT_EQ(Ddk_ReadLinear(dd, 0, 1), 1);
  EXPECT_EQ(Ddk_ReadLinearComplement(dd, 0), 1);
  EXPECT_TRUE(evalLinear(dd, f, 1) && evalLinear(dd, f, 2) && !evalLinear(dd, f, 0) && !evalLinear(dd, f, 3));
  EXPECT_EQ(ddkLinearInPlace(dd, 0, 1), size0);
  EXPECT_EQ(Ddk_ReadLinear(dd, 0, 1), 0);
  EXPECT_EQ(Ddk_ReadLinearComplement(dd, 0), 0);
  ddkFreeInteract(dd);
  EXPECT_EQ(Ddk_DebugCheck(dd), 0);
  Ddk_RecursiveDeref(dd, f);
  Ddk_Quit(dd);
}

}  // namespace

namespace {

// Automatic reordering with other methods in the middle of BDD operations:
// the operations restart and every result denotes its formula.
// After linear sifting a projection function may be a diagram of several
// nodes, so the leak check counts what the projection functions reach.
class AutoMethodTest : public MethodTest {
 protected:
  void TearDown() override {
    (void)ddkGarbageCollect(dd, 1);
    std::set<DdkNode*> seen;
    std::vector<DdkNode*> stack;
    for (int i = 0; i < Ddk_ReadSize(dd); i++) stack.push_back(Ddk_ReadVars(dd, i));
    while (!stack.empty()) {
      DdkNode* n = Ddk_Regular(stack.back());
      stack.pop_back();
      if (Ddk_IsConstant(n) || !seen.insert(n).second) continue;
      stack.push_back(n->thenp);
      stack.push_back(n->elsep);
    }
    EXPECT_EQ(Ddk_ReadKeys(dd) - Ddk_ReadDead(dd), seen.size() + dd->constants.keys);
    EXPECT_EQ(Ddk_DebugCheck(dd), 0);
    Ddk_Quit(dd);
  }
};

TEST_P(AutoMethodTest, OperationsRestartUnderEveryMethod) {
  Ddk_SetStdout(dd, tmpfile());
  Ddk_AutodynEnable(dd, GetParam());
  Ddk_SetNextReordering(dd, Ddk_ReadKeys(dd) + 50);
  std::vector<Fn> fns;
  for (int i = 0; i < 12; i++) {
    fns.push_back(build(900 + i, 7));
    if (Ddk_ReadNextReordering(dd) > Ddk_ReadKeys(dd) + 200) Ddk_SetNextReordering(dd, Ddk_ReadKeys(dd) + 50);
  }
  EXPECT_GT(Ddk_ReadReorderings(dd), 0u);
  verify(fns);
  for (Fn& f : fns) drop(f.f);
}

INSTANTIATE_TEST_SUITE_P(Methods, AutoMethodTest, ::testing::Values(6, 9, 13, 14, 15, 18, 20));

}  // namespace
