// Exact reordering of a level range: on a table of small functions of eight
// variables, the range of levels 1..6 is ordered to the minimum found by
// trying every order of its variables, with each pruning on and off; the
// prunings cut the subsets expanded and never change the minimum.
#include "ddkFixture.h"

#include "tests/campaign.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

using namespace ddktest;

namespace {

constexpr int kVars = 8;
constexpr int kLower = 1, kUpper = 6;

int sizeNow(DdkManager* dd) {
  int iso = 0;
  for (int i = 0; i < Ddk_ReadSize(dd); i++)
    if (Ddk_ReadVars(dd, i)->ref == 1) iso++;
  return (int)(Ddk_ReadKeys(dd) - Ddk_ReadDead(dd)) - iso;
}

// Readies the tables as the reordering driver does (no cache entries, no
// dead nodes, isolated projections counted), then orders the range.
int exactOn(DdkManager* dd, int lower, int upper) {
  ddkCacheFlush(dd);
  (void)ddkGarbageCollect(dd, 0);
  dd->isolated = 0;
  for (int i = 0; i < dd->size; i++) dd->isolated += ddkIsIsolated(dd, i);
  return ddkExact(dd, lower, upper);
}

// The smallest size over every order of levels lower..upper, the other
// levels as in `start`; 0 when an order cannot be installed.
int minimumOverOrders(DdkManager* dd, const std::vector<int>& start, int lower, int upper) {
  std::vector<int> order = start;
  std::sort(order.begin() + lower, order.begin() + upper + 1);
  int best = 1 << 30;
  do {
    if (Ddk_ShuffleHeap(dd, order.data()) != 1) return 0;
    (void)ddkGarbageCollect(dd, 1);
    best = std::min(best, sizeNow(dd));
  } while (std::next_permutation(order.begin() + lower, order.begin() + upper + 1));
  return best;
}

bool bit(unsigned a, int i) { return ((a >> i) & 1) != 0; }
int ones(unsigned a, int from, int to) {
  int n = 0;
  for (int i = from; i <= to; i++) n += bit(a, i);
  return n;
}

struct Case {
  const char* name;
  std::vector<std::function<bool(unsigned)>> fns;  // each over variables 0..7
  unsigned seed;  // of the start order of the range
};

std::vector<Case> cases() {
  std::vector<Case> cs;
  // Random functions: little symmetry, nodes held inside the range.
  cs.push_back({"random", {}, 11});
  for (unsigned s : {1u, 2u, 3u}) {
    auto rng = std::make_shared<std::mt19937>(s);
    std::vector<char> table(1u << kVars);
    for (char& c : table) c = (*rng)() % 3 == 0;
    cs.back().fns.push_back([table](unsigned a) { return table[a] != 0; });
  }
  // Totally symmetric in the range: a threshold steered from above and below.
  cs.push_back({"threshold",
                {[](unsigned a) { return bit(a, 0) ? ones(a, 1, 6) >= 3 : bit(a, 7) && ones(a, 1, 6) >= 2; }},
                5});
  // Products of pairs that the start order pulls apart.
  cs.push_back({"pairs",
                {[](unsigned a) {
                  return (bit(a, 1) && bit(a, 4)) || (bit(a, 2) && bit(a, 5)) || (bit(a, 3) && bit(a, 6)) ||
                         (bit(a, 0) != bit(a, 7));
                }},
                7});
  // Comparator of x1x2x3 and x4x5x6, and its inputs held alone.
  cs.push_back({"comparator",
                {[](unsigned a) { return ((a >> 1) & 7) < ((a >> 4) & 7); },
                 [](unsigned a) { return bit(a, 0) && (bit(a, 3) != bit(a, 6)); }},
                3});
  // Variables 2, 4 and 6 are used by nothing.
  cs.push_back({"unused",
                {[](unsigned a) { return (bit(a, 1) && bit(a, 5)) != (bit(a, 3) || bit(a, 7)) || bit(a, 0); }},
                9});
  return cs;
}

struct ExactRun {
  int size;
  unsigned long long expanded;
};

}  // namespace

TEST(ExactReorder, PruningsKeepTheMinimumAndCutTheSubsets) {
  // Prunings switched off: none, the whole bound, only the bound's estimate
  // of the part above, symmetry.
  const int kNone = 1 | 4, kPlainBound = 2 | 4, kFullBound = 4, kSymmOnly = 1, kAll = 0;
  unsigned long long plainTotal = 0, fullTotal = 0;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    DdkManager* dd = makeManager(kVars);
    std::vector<DdkNode*> fs;
    for (auto& fn : c.fns) fs.push_back(bddOfMinterms(dd, kVars, fn));
    std::vector<int> start(kVars);
    std::iota(start.begin(), start.end(), 0);
    std::mt19937 rng(c.seed);
    std::shuffle(start.begin() + kLower, start.begin() + kUpper + 1, rng);
    const int best = minimumOverOrders(dd, start, kLower, kUpper);
    ASSERT_GT(best, 0);
    std::vector<ExactRun> runs;
    for (int off : {kNone, kPlainBound, kFullBound, kSymmOnly, kAll}) {
      ASSERT_EQ(Ddk_ShuffleHeap(dd, start.data()), 1);
      dd->exactPruneOff = off;
      dd->exactExpanded = 0;
      ASSERT_EQ(exactOn(dd, kLower, kUpper), 1) << off;
      (void)ddkGarbageCollect(dd, 1);
      EXPECT_EQ(sizeNow(dd), best) << "prunings off " << off;
      EXPECT_EQ(Ddk_ReadInvPerm(dd, 0), start[0]);
      EXPECT_EQ(Ddk_ReadInvPerm(dd, kVars - 1), start[kVars - 1]);
      EXPECT_EQ(Ddk_DebugCheck(dd), 0);
      runs.push_back({sizeNow(dd), dd->exactExpanded});
    }
    EXPECT_LE(runs[1].expanded, runs[0].expanded);
    EXPECT_LE(runs[2].expanded, runs[1].expanded);
    EXPECT_LE(runs[3].expanded, runs[0].expanded);
    EXPECT_LE(runs[4].expanded, std::min(runs[2].expanded, runs[3].expanded));
    if (std::string(c.name) == "threshold") {
      // Six symmetric variables: only subsets closed under the group's
      // order of joining are grown, against all 63 without the check.
      EXPECT_EQ(runs[0].expanded, 63u);
      EXPECT_LT(runs[3].expanded, 20u);
    }
    plainTotal += runs[1].expanded;
    fullTotal += runs[2].expanded;
    for (DdkNode* f : fs) Ddk_RecursiveDeref(dd, f);
    Ddk_Quit(dd);
  }
  // The node-count estimate of the part above beats the bare cost of the
  // bottom part.
  EXPECT_LT(fullTotal, plainTotal);
}

// The roots of a range are its nodes that no node of the range reaches:
// a node held from outside that also has a parent in the range is not one.
TEST(ExactReorder, RootsAreTheNodesNoNodeOfTheRangeReaches) {
  DdkManager* dd = makeManager(4);
  DdkNode* g = Ddk_bddAnd(dd, Ddk_bddIthVar(dd, 1), Ddk_bddIthVar(dd, 2));
  Ddk_Ref(g);
  DdkNode* f = Ddk_bddAnd(dd, Ddk_bddIthVar(dd, 0), g);
  Ddk_Ref(f);
  DdkNode* h = Ddk_bddOr(dd, Ddk_bddIthVar(dd, 2), Ddk_bddIthVar(dd, 3));
  Ddk_Ref(h);
  (void)ddkGarbageCollect(dd, 0);
  struct Case {
    int lower, upper, roots;
  };
  // f at level 0 reaches g (level 1), held too; h is at level 2; the
  // projection functions never count.
  const Case cases[] = {{0, 2, 2}, {0, 1, 1}, {1, 2, 2}, {1, 1, 1}, {2, 3, 1}, {3, 3, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(ddkExactRoots(dd, c.lower, c.upper), c.roots) << c.lower << ".." << c.upper;
  }
  for (DdkNode* n : {f, g, h}) Ddk_RecursiveDeref(dd, n);
  Ddk_Quit(dd);
}

// A range whose variables are all unused but one is left alone; one with 34
// used variables is refused with the out-of-memory code after symmetric
// sifting has improved it; the order left is never worse than sifting's.
TEST(ExactReorder, NarrowedAndRefusedRanges) {
  {
    DdkManager* dd = makeManager(6);
    DdkNode* f = Ddk_bddIthVar(dd, 3);
    Ddk_Ref(f);
    unsigned long changes = dd->orderChanges;
    EXPECT_EQ(exactOn(dd, 0, 5), 1);
    EXPECT_EQ(dd->orderChanges, changes);
    Ddk_RecursiveDeref(dd, f);
    Ddk_Quit(dd);
  }
  {
    // x_i & y_i pairs of 17, with all x above all y: sifting alone shrinks
    // the diagram a lot.
    const int n = 17;
    DdkManager* dd = makeManager(2 * n);
    DdkNode* f = bddOfPairs(dd, n, Ddk_ReadLogicFalse(dd), Ddk_bddAnd, Ddk_bddOr);
    (void)ddkGarbageCollect(dd, 1);
    int before = sizeNow(dd);
    dd->errorCode = DDK_NO_ERROR;
    EXPECT_EQ(exactOn(dd, 0, 2 * n - 1), 0);
    EXPECT_EQ(dd->errorCode, DDK_MEMORY_OUT);
    EXPECT_LT(sizeNow(dd), before / 4);
    EXPECT_EQ(Ddk_DebugCheck(dd), 0);
    Ddk_RecursiveDeref(dd, f);
    Ddk_Quit(dd);
  }
  {
    // Never worse than symmetric sifting from the same start.
    std::mt19937 rng(21);
    for (int round = 0; round < 3; round++) {
      DdkManager* dd = makeManager(7);
      std::vector<DdkNode*> fs;
      for (int k = 0; k < 2; k++) fs.push_back(bddOfMinterms(dd, 7, [&](unsigned) { return rng() % 4 == 0; }));
      std::vector<int> start(7);
      std::iota(start.begin(), start.end(), 0);
      std::shuffle(start.begin(), start.end(), rng);
      ASSERT_EQ(Ddk_ShuffleHeap(dd, start.data()), 1);
      ASSERT_EQ(Ddk_ReduceHeap(dd, 7, 0), 1);  // symmetric sifting to convergence
      int sifted = sizeNow(dd);
      ASSERT_EQ(Ddk_ShuffleHeap(dd, start.data()), 1);
      ASSERT_EQ(Ddk_ReduceHeap(dd, 21, 0), 1);
      EXPECT_LE(sizeNow(dd), sifted);
      for (DdkNode* f : fs) Ddk_RecursiveDeref(dd, f);
      Ddk_Quit(dd);
    }
  }
}

// Random ranges of random managers: functions from random truth tables,
// from symmetric pieces (a random function of the number of true variables
// of a random set, combined with another variable) and held cofactors (so
// that nodes inside the range are referenced from outside), some variables
// left unused. Exact reordering of a random range of at most six levels
// must reach the minimum over every order of the range and keep every
// function.
TEST(ExactCampaign, MinimumOverAllOrdersOfRandomRanges) {
  const int rounds = zelk_test::campaign_rounds(20, 3000);
  zelk_test::CampaignRandom rnd(20270102);
  for (int round = 0; round < rounds; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int nv = rnd.pick(5, 8);
    DdkManager* dd = makeManager((unsigned)nv);
    unsigned usedMask = (1u << nv) - 1;
    if (rnd.pick(0, 2) == 0) usedMask &= ~(1u << rnd.pick(0, nv - 1));
    std::vector<std::vector<char>> tables;
    const int nf = rnd.pick(1, 3);
    for (int k = 0; k < nf; k++) {
      std::vector<char> t(1u << nv);
      int kind = rnd.pick(0, 1);
      unsigned set = (unsigned)rnd.pick(1, (1 << nv) - 1) & usedMask;
      std::vector<char> ofCount((size_t)nv + 1);
      for (char& c : ofCount) c = (char)rnd.pick(0, 1);
      int side = rnd.pick(0, nv - 1);
      int density = rnd.pick(2, 5);
      for (unsigned a = 0; a < (1u << nv); a++) {
        unsigned b = a & usedMask;
        if (kind == 0) {
          t[a] = (char)(rnd.pick(0, density - 1) == 0);
          t[a] = t[b];  // unused variables do not matter
        } else {
          bool s = ofCount[(size_t)__builtin_popcount(b & set)] != 0;
          t[a] = (char)(((usedMask >> side) & 1) && ((b >> side) & 1) && !((set >> side) & 1) ? !s : s);
        }
      }
      tables.push_back(t);
    }
    std::vector<DdkNode*> fs;
    for (auto& t : tables) fs.push_back(bddOfMinterms(dd, nv, [&](unsigned a) { return t[a] != 0; }));
    // Held cofactors of the first function.
    for (int k = rnd.pick(0, 2); k > 0; k--) {
      DdkNode* lit = Ddk_NotCond(Ddk_bddIthVar(dd, rnd.pick(0, nv - 1)), rnd.pick(0, 1));
      DdkNode* c = Ddk_Cofactor(dd, fs[0], lit);
      ASSERT_NE(c, nullptr);
      Ddk_Ref(c);
      fs.push_back(c);
    }
    std::vector<TT> tts;
    for (DdkNode* f : fs) tts.push_back(bddTT(dd, f));
    std::vector<int> start(nv);
    std::iota(start.begin(), start.end(), 0);
    std::shuffle(start.begin(), start.end(), rnd.engine());
    const int lower = rnd.pick(0, nv - 2);
    const int upper = std::min(nv - 1, lower + rnd.pick(1, 5));
    const int best = minimumOverOrders(dd, start, lower, upper);
    ASSERT_GT(best, 0);
    ASSERT_EQ(Ddk_ShuffleHeap(dd, start.data()), 1);
    // Every other round starts from the shuffled order itself, without the
    // symmetric sifting that would often find the minimum before the
    // subsets are grown: the bound then has to do the pruning.
    dd->exactPruneOff = round % 2 == 1 ? 8 : 0;
    ASSERT_EQ(exactOn(dd, lower, upper), 1);
    (void)ddkGarbageCollect(dd, 1);
    EXPECT_EQ(sizeNow(dd), best) << "range " << lower << ".." << upper << ", prunings off " << dd->exactPruneOff;
    for (int l = 0; l < nv; l++) {
      if (l < lower || l > upper) {
        EXPECT_EQ(Ddk_ReadInvPerm(dd, l), start[(size_t)l]);
      }
    }
    for (size_t i = 0; i < fs.size(); i++) EXPECT_EQ(bddTT(dd, fs[i]), tts[i]) << i;
    EXPECT_EQ(Ddk_DebugCheck(dd), 0);
    for (DdkNode* f : fs) Ddk_RecursiveDeref(dd, f);
    Ddk_Quit(dd);
  }
}
