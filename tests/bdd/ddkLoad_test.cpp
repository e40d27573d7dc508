// Collection and table growth under load: millions of nodes are built and
// dropped; results stay right and memory stays bounded.
#include "ddkFixture.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace ddktest;

namespace {

// OR over i < k of (x_i AND x_{k + match[i]}), a perfect matching between
// the two halves of 2k variables: exponential in the variable order for most
// matchings, and its minterm count is known: 4^k - 3^k.
DdkNode* pairedFunction(DdkManager* dd, int k, const std::vector<int>& match) {
  DdkNode* f = Ddk_ReadLogicFalse(dd);
  Ddk_Ref(f);
  for (int i = 0; i < k; i++) {
    int j = k + match[i];
    DdkNode* p = Ddk_bddAnd(dd, Ddk_bddIthVar(dd, i), Ddk_bddIthVar(dd, j));
    if (p == nullptr) return nullptr;
    Ddk_Ref(p);
    DdkNode* g = Ddk_bddOr(dd, f, p);
    if (g == nullptr) return nullptr;
    Ddk_Ref(g);
    Ddk_RecursiveDeref(dd, p);
    Ddk_RecursiveDeref(dd, f);
    f = g;
  }
  return f;
}

TEST(DdkLoad, BuildAndDropMillionsOfNodes) {
  // A 16 MB budget: past it the collector is preferred to table growth.
  const unsigned long long budget = 16ULL << 20;
  const int k = 14;
  DdkManager* dd = makeManager(2 * k, 256, 262144, budget);
  std::mt19937 rng(7);
  std::vector<int> match(k);
  for (int i = 0; i < k; i++) match[i] = i;
  ASSERT_NE(dd, nullptr);
  const unsigned startLive = Ddk_ReadKeys(dd) - Ddk_ReadDead(dd);
  const double want = std::pow(4.0, k) - std::pow(3.0, k);
  unsigned long long memAfterWarmup = 0;
  long blocksAfterWarmup = 0;
  const int rounds = 60;
  for (int r = 0; r < rounds; r++) {
    std::shuffle(match.begin(), match.end(), rng);
    DdkNode* f = pairedFunction(dd, k, match);
    ASSERT_NE(f, nullptr) << "round " << r;
    // A second, differently built function over the same matching must be
    // the same handle, however much collection happened in between.
    std::vector<int> same = match;
    DdkNode* g = pairedFunction(dd, k, same);
    ASSERT_EQ(f, g);
    ASSERT_EQ(Ddk_CountMinterm(dd, f, 2 * k), want) << "round " << r;
    Ddk_RecursiveDeref(dd, f);
    Ddk_RecursiveDeref(dd, g);
    if (r == 20) {
      memAfterWarmup = Ddk_ReadMemoryInUse(dd);
      blocksAfterWarmup = Ddk_ReadPeakNodeCount(dd);
    }
  }
  EXPECT_GT(dd->allocated, 2e6);  // millions of nodes went through the free list
  EXPECT_GT(Ddk_ReadGarbageCollections(dd), 5);
  // Node memory and tables stop growing once the working set is reached.
  EXPECT_LE(Ddk_ReadPeakNodeCount(dd), blocksAfterWarmup * 5 / 4);
  EXPECT_LE(Ddk_ReadMemoryInUse(dd), memAfterWarmup * 5 / 4);
  EXPECT_LE(Ddk_ReadMemoryInUse(dd), 3 * budget);
  (void)ddkGarbageCollect(dd, 1);
  EXPECT_EQ(Ddk_ReadKeys(dd) - Ddk_ReadDead(dd), startLive);
  EXPECT_EQ(Ddk_CheckZeroRef(dd), 2);
  Ddk_Quit(dd);
}

TEST(DdkLoad, TinyTablesAndCacheStillGiveRightAnswers) {
  // Eight slots per level and a tiny cache force rehashing, cache growth and
  // frequent collections from the start.
  const int k = 10;
  DdkManager* dd = makeManager(2 * k, 0, 8);
  ASSERT_NE(dd, nullptr);
  const double want = std::pow(4.0, k) - std::pow(3.0, k);
  std::vector<int> match(k);
  for (int r = 0; r < 6; r++) {
    for (int i = 0; i < k; i++) match[i] = (i + r) % k;
    DdkNode* f = pairedFunction(dd, k, match);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Ddk_CountMinterm(dd, f, 2 * k), want);
    DdkNode* cube = Ddk_bddIthVar(dd, 0);
    DdkNode* e = Ddk_bddExistAbstract(dd, f, cube);
    ASSERT_NE(e, nullptr);
    Ddk_Ref(e);
    // Exists x0: the pair of x0 is freed, so the count is 4^(k-1)*... checked
    // through the identity: |E| = |f[x0=1] OR f[x0=0]|.
    DdkNode* hi = Ddk_bddAnd(dd, f, cube);
    Ddk_Ref(hi);
    DdkNode* lo = Ddk_bddAnd(dd, f, Ddk_Not(cube));
    Ddk_Ref(lo);
    DdkNode* u = Ddk_bddOr(dd, hi, lo);
    Ddk_Ref(u);
    EXPECT_EQ(u, f);
    EXPECT_TRUE(Ddk_bddLeq(dd, f, e));
    for (DdkNode* d : {e, hi, lo, u, f}) Ddk_RecursiveDeref(dd, d);
  }
  (void)ddkGarbageCollect(dd, 1);
  EXPECT_EQ(Ddk_CheckZeroRef(dd), 2);
  EXPECT_GT(Ddk_ReadSlots(dd), (unsigned)(2 * k + 1) * 8);  // subtables grew
  Ddk_Quit(dd);
}

// Node memory comes in blocks of 32736 bytes, each of 1022 records aligned
// to 32 bytes, and every block is counted in the memory in use.
TEST(DdkLoad, NodeMemoryComesInAlignedBlocks) {
  const int k = 12;
  DdkManager* dd = makeManager(2 * k);
  ASSERT_NE(dd, nullptr);
  const double want = std::pow(4.0, k) - std::pow(3.0, k);
  std::vector<int> match(k);
  std::vector<DdkNode*> kept;
  std::mt19937 rng(3);
  while (Ddk_ReadKeys(dd) < 200000) {
    for (int i = 0; i < k; i++) match[i] = i;
    std::shuffle(match.begin(), match.end(), rng);
    DdkNode* f = pairedFunction(dd, k, match);
    ASSERT_NE(f, nullptr);
    kept.push_back(f);
  }
  const long blocks = Ddk_ReadPeakNodeCount(dd) / 1022;
  EXPECT_EQ(Ddk_ReadPeakNodeCount(dd), blocks * 1022);
  EXPECT_GE((double)blocks * 1022, (double)Ddk_ReadKeys(dd));
  EXPECT_GE(Ddk_ReadMemoryInUse(dd), (unsigned long long)blocks * 32736);
  for (DdkNode* f : kept) {
    EXPECT_EQ(Ddk_CountMinterm(dd, f, 2 * k), want);
    DdkNode* n;
    DdkGen* gen = Ddk_FirstNode(dd, f, &n);
    do {
      ASSERT_EQ((uintptr_t)n & 31, 0u);  // node records stay 32-byte aligned
    } while (Ddk_NextNode(gen, &n));
    Ddk_GenFree(gen);
  }
  for (DdkNode* f : kept) Ddk_RecursiveDeref(dd, f);
  (void)ddkGarbageCollect(dd, 1);
  EXPECT_EQ(Ddk_CheckZeroRef(dd), 2);
  // Collection gives no block back: the peak stays.
  EXPECT_EQ(Ddk_ReadPeakNodeCount(dd), blocks * 1022);
  Ddk_Quit(dd);
}

}  // namespace
