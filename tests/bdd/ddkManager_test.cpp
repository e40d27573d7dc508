// Manager creation, unique table, reference counting and collection, the
// computed table, local caches, operation hash tables and the accessor
// interface.
#include "bdd/mtr.h"
#include "ddkFixture.h"

#include <string>

using namespace ddktest;

namespace {

std::string readAll(FILE* fp) {
  std::string s;
  rewind(fp);
  int c;
  while ((c = fgetc(fp)) != EOF) s.push_back((char)c);
  return s;
}

TEST(DdkInit, SizesFollowParameters) {
  struct Case {
    unsigned vars, slots, cache;
    unsigned wantSlots, wantMaxSize, wantCache;
  } cases[] = {
      {3, 0, 262144, 8, 10, 262144}, {0, 5, 1000, 8, 10, 512},   {0, 256, 1000, 256, 10, 512},
      {0, 256, 262144, 256, 10, 262144}, {12, 256, 1000, 256, 12, 1024},
  };
  for (const Case& c : cases) {
    DdkManager* dd = makeManager(c.vars, c.slots, c.cache, 67108864);
    ASSERT_NE(dd, nullptr);
    EXPECT_EQ(dd->initSlots, c.wantSlots);
    EXPECT_EQ(dd->maxSize, (int)c.wantMaxSize);
    EXPECT_EQ(Ddk_ReadCacheSlots(dd), c.wantCache);
    EXPECT_EQ(Ddk_ReadSize(dd), (int)c.vars);
    EXPECT_EQ(Ddk_ReadSlots(dd), (c.vars + 1) * c.wantSlots);
    Ddk_Quit(dd);
  }
}

// A manager's computed table and death row outlive it for the next manager
// of the same sizes: whatever the last one left in them, the next starts
// with an empty table and an empty death row.
TEST(DdkInit, NextManagerStartsEmptyInMemoryOfTheLast) {
  for (int round = 0; round < 3; round++) {
    DdkManager* last = makeManager(12);
    ASSERT_NE(last, nullptr);
    const unsigned slots = Ddk_ReadCacheSlots(last);
    for (unsigned i = 0; i < slots; i += 1 + round) {
      last->cache[i] = {(uintptr_t)last->vars[i % 12], (uintptr_t)last->vars[(i + 1) % 12], 0x50, last->vars[0]};
    }
    for (int i = 0; i < last->deathRowDepth; i++) last->deathRow[i] = last->vars[i % 12];
    Ddk_Quit(last);
    DdkManager* next = makeManager(12);
    ASSERT_NE(next, nullptr);
    ASSERT_EQ(Ddk_ReadCacheSlots(next), slots);
    for (unsigned i = 0; i < slots; i++) {
      const DdkCacheEntry& e = next->cache[i];
      ASSERT_TRUE(e.f == 0 && e.g == 0 && e.h == 0 && e.data == nullptr) << round << " " << i;
    }
    for (int i = 0; i < next->deathRowDepth; i++) ASSERT_EQ(next->deathRow[i], nullptr) << i;
    EXPECT_EQ(ddkCacheLookup2(next, DDK_TAG(Ddk_bddAnd), next->vars[0], next->vars[1]), nullptr);
    Ddk_Quit(next);
  }
}

TEST(DdkInit, MemoryBudgetDerivedLimits) {
  DdkManager* dd = makeManager(0, 256, 262144, 67108864);
  ASSERT_NE(dd, nullptr);
  EXPECT_EQ(Ddk_ReadLooseUpTo(dd), 67108864u / 160);
  EXPECT_EQ(Ddk_ReadMaxCacheHard(dd), 67108864u / 96);
  EXPECT_EQ(dd->maxmem, (67108864ULL / 10) * 9);
  EXPECT_EQ(dd->deathRowDepth, 65536);  // largest power of two <= 419430 / 4
  EXPECT_NE(dd->stash, nullptr);
  EXPECT_EQ(Ddk_ReadMaxMemory(dd), 9223372036854775807ULL);
  EXPECT_EQ(Ddk_CheckZeroRef(dd), 2);
  Ddk_Quit(dd);
}

TEST(DdkInit, ZddUniverseIsBuiltAndAccounted) {
  DdkManager* dd = Ddk_Init(2, 3, 256, 1024, 0, leafZero(), leafOne(), leafFalse(), leafTrue(), nullptr, nullptr,
                            nullptr, nullptr, nullptr);
  ASSERT_NE(dd, nullptr);
  EXPECT_EQ(Ddk_ReadZddSize(dd), 3);
  DdkNode* u0 = Ddk_ReadZddTrue(dd, 0);
  ASSERT_NE(u0, nullptr);
  EXPECT_EQ(u0->index, 0u);
  EXPECT_EQ(u0->thenp, Ddk_ReadZddTrue(dd, 1));
  EXPECT_EQ(Ddk_ReadZddTrue(dd, 3), Ddk_ReadTrue(dd));
  EXPECT_EQ(Ddk_CheckZeroRef(dd), 2);
  // A ZDD node beyond the ZDD variables grows them and rebuilds the universe.
  DdkNode* n = ddkUniqueInterZdd(dd, 4, Ddk_ReadTrue(dd), Ddk_ReadTrue(dd));
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(Ddk_ReadZddSize(dd), 5);
  EXPECT_EQ(ddkUniqueInterZdd(dd, 4, Ddk_ReadTrue(dd), Ddk_ReadTrue(dd)), n);
  EXPECT_EQ(Ddk_ReadZddTrue(dd, 4), n);  // the universe's last level is this node
  EXPECT_EQ(Ddk_CheckZeroRef(dd), 2);
  Ddk_Quit(dd);
}

class DdkTable : public DdkTest {};

TEST_F(DdkTable, UniqueLookupsAreCanonical) {
  DdkNode* a = keep(ddkUniqueInter(dd, 3, one(), zero()));
  EXPECT_EQ(a, var(3));
  // Leaves are equal exactly when they hold the same expression address.
  int other = 7, twin = 7;
  DdkNode* l1 = keep(ddkUniqueConst(dd, &other));
  DdkNode* l2 = keep(ddkUniqueConst(dd, &other));
  DdkNode* l3 = keep(ddkUniqueConst(dd, &twin));
  EXPECT_EQ(l1, l2);
  EXPECT_NE(l1, l3);
  EXPECT_EQ(ddkUniqueConst(dd, leafTrue()), one());
  for (DdkNode* l : {l1, l2, l3}) drop(l);
  drop(a);
}

TEST(DdkTableGrowth, IndexBeyondSizeGrowsVariables) {
  DdkManager* dd = makeManager(0);
  DdkNode* one = Ddk_ReadTrue(dd);
  DdkNode* n = ddkUniqueInter(dd, 25, one, Ddk_Not(one));
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(Ddk_ReadSize(dd), 26);
  EXPECT_EQ(dd->maxSize, 35);
  EXPECT_EQ(n, Ddk_ReadVars(dd, 25));
  for (int i = 0; i < 26; i++) EXPECT_EQ(Ddk_ReadPerm(dd, i), i);
  EXPECT_EQ(Ddk_CheckZeroRef(dd), 2);
  // Every growth leaves room for ten variables past the new index.
  ASSERT_NE(ddkUniqueInter(dd, 40, one, Ddk_Not(one)), nullptr);
  EXPECT_EQ(dd->maxSize, 50);
  EXPECT_EQ(Ddk_ReadSize(dd), 41);
  Ddk_Quit(dd);
}

// A subtable holds four keys per slot before it is rehashed, and again after
// each doubling.
TEST(DdkTableGrowth, SubtableDoublesPastFourKeysPerSlot) {
  DdkManager* dd = makeManager(1, 8);
  ASSERT_NE(dd, nullptr);
  DdkSubtable* st = &dd->subtables[0];
  ASSERT_EQ(st->slots, 8u);
  EXPECT_EQ(st->maxKeys, 32u);
  static int values[80];
  std::vector<DdkNode*> leaves, nodes;
  auto keepNode = [](DdkNode* n) {
    EXPECT_NE(n, nullptr);
    Ddk_Ref(n);
    return n;
  };
  for (int& v : values) leaves.push_back(keepNode(ddkUniqueConst(dd, &v)));
  // Node i is (x0, leaf i, leaf i + 1): all distinct, all at level 0.
  auto add = [&](size_t i) { nodes.push_back(keepNode(ddkUniqueInter(dd, 0, leaves[i], leaves[i + 1]))); };
  size_t i = 0;
  while (st->keys <= 32) add(i++);  // the projection function is the first key
  EXPECT_EQ(st->slots, 8u);
  add(i++);
  EXPECT_EQ(st->slots, 16u);
  EXPECT_EQ(st->maxKeys, 64u);
  while (st->keys <= 64) add(i++);
  EXPECT_EQ(st->slots, 16u);
  for (DdkNode* n : nodes) Ddk_RecursiveDeref(dd, n);
  for (DdkNode* l : leaves) Ddk_RecursiveDeref(dd, l);
  EXPECT_EQ(Ddk_CheckZeroRef(dd), 2);
  Ddk_Quit(dd);
}

TEST_F(DdkTable, ChainsStaySorted) {
  // Fill one level and check every chain is in decreasing (then, else) order.
  std::vector<DdkNode*> kept;
  for (int i = 1; i < 12; i++) {
    for (int j = i + 1; j < 12; j++) {
      DdkNode* f = keep(Ddk_bddAnd(dd, var(i), var(j)));
      kept.push_back(keep(Ddk_bddIte(dd, var(0), f, var(i))));
      drop(f);
    }
  }
  DdkSubtable* st = &dd->subtables[0];
  for (unsigned s = 0; s < st->slots; s++) {
    for (DdkNode* p = st->nodelist[s]; p != &dd->sentinel && p->next != &dd->sentinel; p = p->next) {
      DdkNode* q = p->next;
      EXPECT_TRUE(p->thenp > q->thenp || (p->thenp == q->thenp && p->elsep > q->elsep));
    }
  }
  for (DdkNode* f : kept) drop(f);
}

TEST_F(DdkTable, DeadNodesAreReclaimedOnLookup) {
  DdkNode* f = keep(Ddk_bddAnd(dd, var(0), var(1)));
  DdkNode* g = keep(Ddk_bddOr(dd, f, var(2)));
  unsigned keys = Ddk_ReadKeys(dd);
  drop(g);
  drop(f);
  EXPECT_EQ(Ddk_ReadKeys(dd), keys);  // dead, not yet collected
  EXPECT_EQ(Ddk_ReadDead(dd), 3u);  // x0&x1, and x0 ? (x1|x2) : x2 with its child
  // Rebuilding the same functions finds the dead nodes and revives them.
  DdkNode* f2 = keep(Ddk_bddAnd(dd, var(0), var(1)));
  DdkNode* g2 = keep(Ddk_bddOr(dd, f2, var(2)));
  EXPECT_EQ(f2, f);
  EXPECT_EQ(g2, g);
  EXPECT_EQ(Ddk_ReadDead(dd), 0u);
  EXPECT_EQ(Ddk_ReadKeys(dd), keys);
  drop(g2);
  drop(f2);
}

// A dead leaf met by a ZDD cache hit or lookup comes back on the counters
// that counted its death (the shared constant subtable's), so that the next
// collection finds the counts consistent instead of aborting.
TEST_F(DdkTable, ZddReclaimOfADeadLeafKeepsTheCountsConsistent) {
  int value = 5;
  DdkNode* leaf = keep(ddkUniqueConst(dd, &value));
  drop(leaf);
  ASSERT_EQ(Ddk_ReadDead(dd), 1u);
  ddkReclaimZdd(dd, leaf);
  EXPECT_EQ(leaf->ref, 0u);  // alive, for the caller to reference
  EXPECT_EQ(Ddk_ReadDead(dd), 0u);
  EXPECT_EQ(dd->constants.dead, 0u);
  EXPECT_EQ(dd->deadZ, 0u);
  Ddk_Ref(leaf);
  EXPECT_EQ(ddkGarbageCollect(dd, 1), 0);
  EXPECT_EQ(ddkUniqueConst(dd, &value), leaf);
  drop(leaf);
}

TEST_F(DdkTable, ReferencesCountOnTheRegularNode) {
  DdkNode* f = keep(Ddk_bddAnd(dd, var(0), var(1)));
  unsigned before = Ddk_Regular(f)->ref;
  Ddk_Ref(Ddk_Not(f));
  EXPECT_EQ(Ddk_Regular(f)->ref, before + 1);
  Ddk_RecursiveDeref(dd, Ddk_Not(f));
  EXPECT_EQ(Ddk_Regular(f)->ref, before);
  drop(f);
}

TEST_F(DdkTable, DroppingARootKillsTheChainUntilCollected) {
  DdkNode* f = one();
  f->ref++;
  for (int i = 11; i >= 0; i--) {
    DdkNode* g = keep(Ddk_bddAnd(dd, var(i), f));
    drop(f);
    f = g;
  }
  unsigned keys = Ddk_ReadKeys(dd);
  unsigned dead = Ddk_ReadDead(dd);
  drop(f);
  EXPECT_EQ(Ddk_ReadKeys(dd), keys);
  EXPECT_EQ(Ddk_ReadDead(dd), dead + 11);  // the chain minus the projection at the bottom
  EXPECT_EQ(ddkGarbageCollect(dd, 1), (int)(dead + 11));
  EXPECT_EQ(Ddk_ReadDead(dd), 0u);
}

int hookCalls = 0;
int countingHook(DdkManager*, const char* text, void*) {
  EXPECT_STREQ(text, "DD");
  hookCalls++;
  return 1;
}
int failingHook(DdkManager*, const char*, void*) { return 0; }

TEST_F(DdkTable, HooksAndCollectionWithoutDeadNodes) {
  EXPECT_EQ(Ddk_AddHook(dd, countingHook, DDK_POST_GC_HOOK), 1);
  EXPECT_EQ(Ddk_AddHook(dd, countingHook, DDK_POST_GC_HOOK), 2);
  EXPECT_EQ(Ddk_AddHook(dd, countingHook, 4), 0);
  EXPECT_EQ(Ddk_IsInHook(dd, countingHook, DDK_POST_GC_HOOK), 1);
  EXPECT_EQ(Ddk_IsInHook(dd, countingHook, DDK_PRE_GC_HOOK), 0);
  hookCalls = 0;
  EXPECT_EQ(ddkGarbageCollect(dd, 1), 0);  // nothing dead: still calls the after hooks
  EXPECT_EQ(hookCalls, 1);
  // A failing before-hook stops the collection before anything is freed.
  DdkNode* f = keep(Ddk_bddAnd(dd, var(0), var(1)));
  drop(f);
  EXPECT_EQ(Ddk_AddHook(dd, failingHook, DDK_PRE_GC_HOOK), 1);
  EXPECT_EQ(ddkGarbageCollect(dd, 1), 0);
  EXPECT_EQ(Ddk_ReadDead(dd), 1u);
  EXPECT_EQ(Ddk_RemoveHook(dd, failingHook, DDK_PRE_GC_HOOK), 1);
  EXPECT_EQ(Ddk_RemoveHook(dd, failingHook, DDK_PRE_GC_HOOK), 0);
  EXPECT_EQ(Ddk_RemoveHook(dd, countingHook, DDK_POST_GC_HOOK), 1);
}

TEST_F(DdkTable, LooseGrowthResetsGcFraction) {
  DdkNode* f = keep(Ddk_bddAnd(dd, var(0), var(1)));
  drop(f);
  dd->gcFrac = 1.0;
  ASSERT_LE(Ddk_ReadSlots(dd), Ddk_ReadLooseUpTo(dd));
  EXPECT_EQ(ddkGarbageCollect(dd, 1), 0);
  EXPECT_EQ(dd->gcFrac, 4.0);
  EXPECT_EQ(Ddk_ReadMinDead(dd), (unsigned)(4.0 * Ddk_ReadSlots(dd)));
  EXPECT_EQ(Ddk_ReadDead(dd), 1u);
}

TEST_F(DdkTable, DeathRowDelaysTheDrop) {
  ddkShrinkDeathRow(dd);
  while (dd->deathRowDepth > 4) ddkShrinkDeathRow(dd);
  int depth = dd->deathRowDepth;
  std::vector<DdkNode*> fs;
  for (int i = 0; i <= depth; i++) fs.push_back(keep(Ddk_bddAnd(dd, var(i), var(i + 1))));
  for (int i = 0; i < depth; i++) Ddk_DelayedDerefBdd(dd, fs[i]);
  EXPECT_EQ(Ddk_Regular(fs[0])->ref, 1u);  // still held by the death row
  Ddk_DelayedDerefBdd(dd, fs[depth]);
  EXPECT_EQ(Ddk_Regular(fs[0])->ref, 0u);  // pushed out by the last one
  EXPECT_EQ(ddkIsInDeathRow(dd, fs[depth]), 0);
  EXPECT_EQ(ddkTimesInDeathRow(dd, fs[1]), 1);
  ddkClearDeathRow(dd);
  EXPECT_EQ(ddkIsInDeathRow(dd, fs[1]), -1);
}

TEST_F(DdkTable, CacheReclaimsDeadResultsAndSeparatesTags) {
  DdkNode* f = keep(Ddk_bddAnd(dd, var(0), var(1)));
  DdkNode* r = keep(Ddk_bddOr(dd, f, var(2)));
  ddkCacheInsert2(dd, DDK_TAG(Ddk_bddXor), f, var(3), r);
  ddkCacheInsert1(dd, DDK_TAG(Ddk_bddAnd), f, var(4));
  ddkCacheInsert1(dd, DDK_TAG(Ddk_bddOr), f, var(5));
  EXPECT_EQ(ddkCacheLookup1(dd, DDK_TAG(Ddk_bddAnd), f), var(4));
  EXPECT_EQ(ddkCacheLookup1(dd, DDK_TAG(Ddk_bddOr), f), var(5));
  EXPECT_EQ(ddkCacheLookup1(dd, DDK_TAG(Ddk_bddXor), f), nullptr);
  ddkCacheInsert(dd, DDK_BDD_ITE_TAG, f, var(3), var(4), r);
  EXPECT_EQ(ddkCacheLookup(dd, DDK_BDD_ITE_TAG, f, var(3), var(4)), r);
  EXPECT_EQ(ddkCacheLookup(dd, DDK_BDD_AND_ABSTRACT_TAG, f, var(3), var(4)), nullptr);
  drop(r);
  ASSERT_EQ(Ddk_Regular(r)->ref, 0u);
  EXPECT_GT(Ddk_ReadDead(dd), 0u);
  EXPECT_EQ(ddkCacheLookup2(dd, DDK_TAG(Ddk_bddXor), f, var(3)), r);
  EXPECT_EQ(Ddk_Regular(r)->ref, 0u);  // alive again, unreferenced
  EXPECT_EQ(Ddk_ReadDead(dd), 0u);
  keep(r);
  drop(r);
  drop(f);
  ddkCacheFlush(dd);
  EXPECT_EQ(ddkCacheLookup1(dd, DDK_TAG(Ddk_bddAnd), f), nullptr);
}

// A flush empties the table whether it walks it (many insertions since the
// last flush) or zeroes it whole in place (a few in a large table), and
// counts a deletion per entry that held a result either way; the table
// keeps its memory and size and stores and finds again afterwards.
TEST_F(DdkTable, FlushEmptiesTheTableByEitherRoute) {
  std::vector<DdkNode*> keys;
  for (int i = 0; i < 12; i++) keys.push_back(var(i));
  for (int i = 0; i < 12; i++)
    for (int j = i + 1; j < 12; j++) keys.push_back(keep(Ddk_bddAnd(dd, var(i), var(j))));
  const unsigned slots = Ddk_ReadCacheSlots(dd);
  dd->cacheSlack = -1;  // no growth while the table is filled
  for (bool many : {false, true}) {
    const size_t n = many ? slots / 64 : 8;
    ASSERT_LE(n, keys.size() * keys.size());
    auto key = [&](size_t i) { return std::pair{keys[i % keys.size()], keys[i / keys.size()]}; };
    for (size_t i = 0; i < n; i++) ddkCacheInsert2(dd, DDK_TAG(Ddk_bddXor), key(i).first, key(i).second, var(0));
    // an insertion over an entry: one more insertion, no more entries
    ddkCacheInsert2(dd, DDK_TAG(Ddk_bddXor), key(0).first, key(0).second, var(1));
    double filled = 0;
    for (unsigned i = 0; i < slots; i++) filled += dd->cache[i].data != nullptr;
    const double deletions = dd->cachedeletions;
    const DdkCacheEntry* before = dd->cache;
    ddkCacheFlush(dd);
    EXPECT_EQ(dd->cachedeletions - deletions, filled);  // one per entry that held a result
    EXPECT_EQ(dd->cache, before);
    EXPECT_EQ(Ddk_ReadCacheSlots(dd), slots);
    for (unsigned i = 0; i < slots; i++) {
      ASSERT_EQ(dd->cache[i].data, nullptr) << i;
      // zeroed whole, as a fresh table, on the few-insertions route
      if (!many) {
        ASSERT_TRUE(dd->cache[i].f == 0 && dd->cache[i].g == 0 && dd->cache[i].h == 0) << i;
      }
    }
    for (size_t i = 0; i < n; i++) {
      ASSERT_EQ(ddkCacheLookup2(dd, DDK_TAG(Ddk_bddXor), key(i).first, key(i).second), nullptr) << i;
    }
    ddkCacheInsert2(dd, DDK_TAG(Ddk_bddXor), var(1), var(2), var(3));
    EXPECT_EQ(ddkCacheLookup2(dd, DDK_TAG(Ddk_bddXor), var(1), var(2)), var(3));
    ddkCacheFlush(dd);
  }
  for (size_t i = 12; i < keys.size(); i++) drop(keys[i]);
}

TEST_F(DdkTable, NegativeSlackStopsCacheGrowth) {
  unsigned slots = Ddk_ReadCacheSlots(dd);
  dd->cacheSlack = -1;
  dd->cacheHits = 1e12;
  for (int i = 0; i < 100; i++) (void)ddkCacheLookup1(dd, DDK_TAG(Ddk_bddAnd), var(i % 12));
  EXPECT_EQ(Ddk_ReadCacheSlots(dd), slots);
  dd->cacheSlack = 1 << 30;
  (void)ddkCacheLookup1(dd, DDK_TAG(Ddk_bddAnd), var(0));
  EXPECT_EQ(Ddk_ReadCacheSlots(dd), 2 * slots);
}

TEST_F(DdkTable, OperationHashTableCountsUses) {
  DdkHashTable* h = ddkHashTableInit(dd, 2, 4);
  ASSERT_NE(h, nullptr);
  DdkNode* v = keep(Ddk_bddAnd(dd, var(0), var(1)));
  ASSERT_EQ(ddkHashTableInsert2(h, var(2), var(3), v, 2), 1);
  EXPECT_EQ(ddkHashTableLookup2(h, var(2), var(3)), v);
  EXPECT_EQ(ddkHashTableLookup2(h, var(2), var(3)), v);
  EXPECT_EQ(ddkHashTableLookup2(h, var(2), var(3)), nullptr);
  // Many items force resizes; a table quit releases what is left.
  for (int i = 0; i < 12; i++)
    for (int j = 0; j < 12; j++) ASSERT_EQ(ddkHashTableInsert2(h, var(i), var(j), v, 1), 1);
  EXPECT_EQ(ddkHashTableLookup2(h, var(5), var(7)), v);
  ddkHashTableQuit(h);
  DdkHashTable* h3 = ddkHashTableInit(dd, 3, 2);
  ASSERT_EQ(ddkHashTableInsert3(h3, var(1), var(2), var(3), v, 1), 1);
  DdkNode* key[3] = {var(1), var(2), var(4)};
  EXPECT_EQ(ddkHashTableLookup(h3, key), nullptr);
  EXPECT_EQ(ddkHashTableLookup3(h3, var(1), var(2), var(3)), v);
  ddkHashTableQuit(h3);
  drop(v);
}

TEST_F(DdkTable, LocalCacheStoresByKey) {
  DdkLocalCache* c = ddkLocalCacheInit(dd, 2, 64, 1024);
  ASSERT_NE(c, nullptr);
  DdkNode* k1[2] = {var(0), var(1)};
  DdkNode* k2[2] = {var(1), var(0)};
  ddkLocalCacheInsert(c, k1, var(5));
  EXPECT_EQ(ddkLocalCacheLookup(c, k1), var(5));
  EXPECT_EQ(ddkLocalCacheLookup(c, k2), nullptr);
  ddkLocalCacheClearAll(dd);
  EXPECT_EQ(ddkLocalCacheLookup(c, k1), nullptr);
  ddkLocalCacheQuit(c);
  EXPECT_EQ(dd->localCaches, nullptr);
}

TEST_F(DdkTable, AccessorsAndMarkers) {
  EXPECT_EQ(Ddk_ReadPerm(dd, 2147483647), 2147483647);
  EXPECT_EQ(Ddk_ReadPerm(dd, kMaxVars), -1);
  EXPECT_EQ(Ddk_ReadInvPerm(dd, -1), -1);
  EXPECT_EQ(Ddk_ReadVars(dd, kMaxVars), nullptr);
  EXPECT_EQ(Ddk_ReadZddTrue(dd, -1), nullptr);
  EXPECT_EQ(Ddk_ReadZddTrue(dd, 0), one());
  EXPECT_EQ(Ddk_ReadMinHit(dd), 30u);
  Ddk_SetMinHit(dd, 50);
  EXPECT_EQ(dd->minHit, 1.0);
  Ddk_SetMinHit(dd, 100);  // an infinite ratio is kept just below it
  EXPECT_EQ(Ddk_ReadMinHit(dd), 99u);
  Ddk_SetMinHit(dd, 150);
  EXPECT_EQ(Ddk_ReadMinHit(dd), 150u);
  Ddk_SetMinHit(dd, 30);
  EXPECT_EQ(Ddk_ReadMinHit(dd), 30u);
  EXPECT_EQ(Ddk_ReadRecursiveCalls(dd), -1.0);
  EXPECT_EQ(Ddk_ReadLogicFalse(dd), Ddk_Not(one()));
  EXPECT_EQ(Ddk_ReadBackground(dd), Ddk_ReadFalse(dd));
  EXPECT_EQ(Ddk_NodeReadIndex(Ddk_Not(var(7))), 7u);

  Ddk_AutodynEnable(dd, 0);
  int method = 0;
  EXPECT_EQ(Ddk_ReorderingStatus(dd, &method), 1);
  EXPECT_EQ(method, 4);
  EXPECT_EQ(dd->deathRowDepth, 1);
  Ddk_AutodynDisable(dd);
  EXPECT_EQ(Ddk_ReorderingStatus(dd, &method), 0);

  EXPECT_EQ(Ddk_bddSetVarToBeUngrouped(dd, 3), 1);
  EXPECT_EQ(Ddk_bddIsVarToBeGrouped(dd, 3), 0);
  EXPECT_EQ(Ddk_bddIsVarToBeUngrouped(dd, 3), 1);
  EXPECT_EQ(Ddk_bddSetVarToBeGrouped(dd, 3), 1);  // a mark above 1 stays
  EXPECT_EQ(Ddk_bddIsVarToBeUngrouped(dd, 3), 1);
  EXPECT_EQ(Ddk_bddSetVarHardGroup(dd, 4), 1);
  EXPECT_EQ(Ddk_bddIsVarHardGroup(dd, 4), 1);
  EXPECT_EQ(Ddk_bddIsVarToBeGrouped(dd, 4), 2);
  EXPECT_EQ(Ddk_bddSetPsVar(dd, 5), 1);
  EXPECT_EQ(Ddk_bddIsPsVar(dd, 5), 1);
  EXPECT_EQ(Ddk_bddIsPiVar(dd, 5), 0);
  EXPECT_EQ(Ddk_bddSetPairIndex(dd, 5, 6), 1);
  EXPECT_EQ(Ddk_bddReadPairIndex(dd, 5), 6);
  EXPECT_EQ(Ddk_bddBindVar(dd, kMaxVars), 0);
  EXPECT_EQ(Ddk_bddVarIsBound(dd, -1), 0);
  EXPECT_EQ(Ddk_bddIsNsVar(dd, kMaxVars), -1);

  FILE* fp = tmpfile();
  EXPECT_EQ(Ddk_PrintInfo(dd, fp), 1);
  std::string info = readAll(fp);
  fclose(fp);
  EXPECT_NE(info.find("**** DDK modifiable parameters ****\n"), std::string::npos);
  EXPECT_NE(info.find("Number of BDD variables: 12\n"), std::string::npos);
}

TEST_F(DdkTable, GroupTreeFollowsLevels) {
  MtrTreeNode* tree = Mtr_InitGroupTree(0, kMaxVars);
  Mtr_MakeGroup(tree, 2, 3, MTR_DEFAULT);
  Ddk_SetTree(dd, tree);
  EXPECT_EQ(Ddk_ReadTree(dd), tree);
  EXPECT_EQ(tree->child->index, 2u);
  // A variable inserted at level 0 moves every group down by one.
  DdkNode* v = Ddk_bddNewVarAtLevel(dd, 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(Ddk_ReadPerm(dd, kMaxVars), 0);
  EXPECT_EQ(Ddk_ReadPerm(dd, 0), 1);
  EXPECT_EQ(tree->child->low, 3u);
  // Existing functions are unchanged by the new level.
  DdkNode* f = keep(Ddk_bddAnd(dd, var(0), v));
  EXPECT_EQ(Ddk_CountMinterm(dd, f, kMaxVars + 1), 1 << (kMaxVars - 1));
  drop(f);
  Ddk_FreeTree(dd);
  EXPECT_EQ(Ddk_ReadTree(dd), nullptr);
  startLive += 1;  // the new projection function stays
}

TEST(DdkTableShape, DestroyAndShrinkSubtables) {
  DdkManager* dd = makeManager(5);
  DdkNode* f = Ddk_bddAnd(dd, Ddk_bddIthVar(dd, 0), Ddk_bddIthVar(dd, 3));
  Ddk_Ref(f);
  EXPECT_EQ(ddkDestroySubtables(dd, 2), 0);  // variable 3 is in use
  EXPECT_EQ(Ddk_ReadSize(dd), 5);
  // Without a variable map the computed table keeps its entries: f's
  // conjunction (stored now that its operands are shared) is still a hit
  // afterwards.
  EXPECT_EQ(Ddk_bddAnd(dd, Ddk_bddIthVar(dd, 0), Ddk_bddIthVar(dd, 3)), f);
  const double deletions = dd->cachedeletions;
  EXPECT_EQ(ddkDestroySubtables(dd, 1), 1);  // variable 4 only has its projection
  EXPECT_EQ(Ddk_ReadSize(dd), 4);
  EXPECT_EQ(Ddk_ReadSlots(dd), 5u * 256);
  EXPECT_EQ(Ddk_ReadVars(dd, 4), nullptr);
  EXPECT_EQ(dd->cachedeletions, deletions);
  const double hits = dd->cacheHits;
  EXPECT_EQ(Ddk_bddAnd(dd, Ddk_bddIthVar(dd, 0), Ddk_bddIthVar(dd, 3)), f);
  EXPECT_EQ(dd->cacheHits, hits + 1);
  // With a map, destroying drops the map and empties the table.
  DdkNode* x[1] = {Ddk_bddIthVar(dd, 0)};
  DdkNode* y[1] = {Ddk_bddIthVar(dd, 1)};
  ASSERT_EQ(Ddk_SetVarMap(dd, x, y, 1), 1);
  DdkNode* g = Ddk_bddIthVar(dd, 4);  // variable 4 again, then gone again
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(ddkDestroySubtables(dd, 1), 1);
  EXPECT_EQ(Ddk_bddVarMap(dd, f), nullptr);
  EXPECT_GT(dd->cachedeletions, deletions);
  // Halving a subtable keeps every node findable.
  unsigned slots = dd->subtables[0].slots;
  EXPECT_EQ(ddkShrinkSubtable(dd, 0), 1);
  EXPECT_EQ(dd->subtables[0].slots, slots / 2);
  EXPECT_EQ(Ddk_bddAnd(dd, Ddk_bddIthVar(dd, 3), Ddk_bddIthVar(dd, 0)), f);
  EXPECT_EQ(Ddk_bddIthVar(dd, 0), ddkUniqueInter(dd, 0, Ddk_ReadTrue(dd), Ddk_ReadLogicFalse(dd)));
  Ddk_RecursiveDeref(dd, f);
  (void)ddkGarbageCollect(dd, 1);
  EXPECT_EQ(Ddk_CheckZeroRef(dd), 2);
  Ddk_Quit(dd);
}

// ---- Bad input and exhausted limits -------------------------------------------

TEST_F(DdkTable, NonCubeArgumentsAreRejected) {
  FILE* err = tmpfile();
  Ddk_SetStderr(dd, err);
  DdkNode* f = keep(Ddk_bddOr(dd, var(0), var(1)));
  DdkNode* notCubes[] = {f, Ddk_Not(var(2)), zero()};
  for (DdkNode* c : notCubes) {
    Ddk_ClearErrorCode(dd);
    EXPECT_EQ(Ddk_bddExistAbstract(dd, f, c), nullptr);
    EXPECT_EQ(Ddk_ReadErrorCode(dd), DDK_INVALID_ARG);
    EXPECT_EQ(Ddk_bddUnivAbstract(dd, f, c), nullptr);
  }
  EXPECT_EQ(Ddk_bddCubeDiff(dd, Ddk_Not(var(0)), var(1)), nullptr);
  EXPECT_EQ(Ddk_bddCubeDiff(dd, var(0), f), nullptr);
  EXPECT_EQ(Ddk_PickAllTerms(dd, f, nullptr, 0, nullptr), 1);
  Ddk_ClearErrorCode(dd);
  EXPECT_EQ(Ddk_Decreasing(dd, f, kMaxVars), nullptr);
  EXPECT_EQ(Ddk_ReadErrorCode(dd), DDK_INVALID_ARG);
  EXPECT_EQ(Ddk_bddIthVar(dd, -1), nullptr);
  EXPECT_EQ(Ddk_addIthVar(dd, -3), nullptr);
  std::string text = readAll(err);
  EXPECT_NE(text.find("Error: Can only abstract positive cubes\n"), std::string::npos);
  EXPECT_NE(text.find("Error: (arg_1) Can only abstract positive cubes\n"), std::string::npos);
  EXPECT_NE(text.find("Error: (arg_2) Can only abstract positive cubes\n"), std::string::npos);
  EXPECT_NE(text.find("Ddk_PickAllTerms: result == NULL\n"), std::string::npos);
  Ddk_SetStderr(dd, stderr);
  fclose(err);
  drop(f);
}

TEST_F(DdkTable, NullOperandsAreInvalidArguments) {
  DdkNode* f = var(0);
  DdkNode* n = nullptr;
  DdkNode* results[] = {
      Ddk_bddIte(dd, n, f, f),         Ddk_bddIte(dd, f, f, n),        Ddk_bddAnd(dd, f, n),
      Ddk_bddAndLimit(dd, n, f, 10),   Ddk_bddOr(dd, n, f),            Ddk_bddNand(dd, f, n),
      Ddk_bddNor(dd, n, n),            Ddk_bddXor(dd, f, n),           Ddk_bddXnor(dd, n, f),
      Ddk_bddExistAbstract(dd, n, f),  Ddk_bddUnivAbstract(dd, f, n),  Ddk_bddAndAbstract(dd, f, f, n),
      Ddk_bddBooleanDiff(dd, n, 0),    Ddk_Support(dd, n),             Ddk_bddCubeDiff(dd, n, f),
      Ddk_bddMakePrime(dd, f, n),      Ddk_Decreasing(dd, n, 0),       Ddk_bddIntersect(dd, n, f),
  };
  for (DdkNode* r : results) EXPECT_EQ(r, nullptr);
  EXPECT_EQ(Ddk_ReadErrorCode(dd), DDK_INVALID_ARG);
  Ddk_ClearErrorCode(dd);
  EXPECT_EQ(Ddk_bddLeq(dd, n, f), 0);
  EXPECT_EQ(Ddk_CountMinterm(dd, n, 3), -1.0);
  EXPECT_EQ(Ddk_ReadErrorCode(dd), DDK_INVALID_ARG);
  int len;
  EXPECT_EQ(Ddk_LargestCube(dd, n, &len), nullptr);
  EXPECT_EQ(Ddk_DagSize(n), 0);
  DdkNode* c;
  EXPECT_EQ(Ddk_ClassifySupport(dd, n, f, &c, &c, &c), 0);
  EXPECT_EQ(Ddk_PickAllTerms(dd, n, &f, 1, &c), 1);
  char s[kMaxVars];
  EXPECT_EQ(Ddk_bddPickOneCube(dd, n, s), 0);
  EXPECT_EQ(Ddk_bddPickOneMintermNR(dd, n, &f, 1), nullptr);
}

TEST(DdkLimits, LiveNodeLimitFailsWithTooManyNodes) {
  DdkManager* dd = makeManager(16);
  std::vector<DdkNode*> vars;
  for (int i = 0; i < 16; i++) vars.push_back(Ddk_bddIthVar(dd, i));
  // An interleaved comparison needs thousands of nodes: far above a limit of 10.
  auto build = [&](unsigned limit) {
    DdkNode* f = Ddk_ReadTrue(dd);
    Ddk_Ref(f);
    for (int i = 0; i < 8; i++) {
      DdkNode* x = Ddk_bddXnor(dd, vars[i], vars[i + 8]);
      if (x == nullptr) break;
      Ddk_Ref(x);
      DdkNode* g = Ddk_bddAndLimit(dd, f, x, limit);
      if (g == nullptr) {
        Ddk_RecursiveDeref(dd, x);
        Ddk_RecursiveDeref(dd, f);
        return (DdkNode*)nullptr;
      }
      Ddk_Ref(g);  // before releasing the operands: g may be one of them
      Ddk_RecursiveDeref(dd, x);
      Ddk_RecursiveDeref(dd, f);
      f = g;
    }
    return f;
  };
  // Fill the free list so the limit is reached by allocation.
  (void)ddkGarbageCollect(dd, 1);
  dd->nextFree = nullptr;  // force allocation to consult the limit
  unsigned maxLive = Ddk_ReadMaxLive(dd);
  EXPECT_EQ(build(0), nullptr);
  EXPECT_EQ(Ddk_ReadErrorCode(dd), DDK_TOO_MANY_NODES);
  EXPECT_EQ(Ddk_ReadMaxLive(dd), maxLive);
  Ddk_ClearErrorCode(dd);
  DdkNode* f = build(1000000);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Ddk_CountMinterm(dd, f, 16), 256.0);
  Ddk_RecursiveDeref(dd, f);
  EXPECT_EQ(Ddk_ReadErrorCode(dd), DDK_NO_ERROR);
  Ddk_Quit(dd);
}

TEST(DdkLimits, HardMemoryLimitFailsWithMemoryExceeded) {
  DdkManager* dd = makeManager(20);
  Ddk_SetMaxMemory(dd, Ddk_ReadMemoryInUse(dd));
  DdkNode* f = Ddk_ReadTrue(dd);
  Ddk_Ref(f);
  DdkNode* failed = f;
  for (int i = 0; i < 10 && failed != nullptr; i++) {
    DdkNode* x = Ddk_bddXor(dd, Ddk_bddIthVar(dd, i), Ddk_bddIthVar(dd, i + 10));
    if (x == nullptr) {
      failed = nullptr;
      break;
    }
    Ddk_Ref(x);
    DdkNode* g = Ddk_bddAnd(dd, f, x);
    if (g == nullptr) {
      Ddk_RecursiveDeref(dd, x);
      failed = nullptr;
      break;
    }
    Ddk_Ref(g);
    Ddk_RecursiveDeref(dd, x);
    Ddk_RecursiveDeref(dd, f);
    f = g;
  }
  EXPECT_EQ(failed, nullptr);
  EXPECT_EQ(Ddk_ReadErrorCode(dd), DDK_MAX_MEM_EXCEEDED);
  Ddk_RecursiveDeref(dd, f);
  Ddk_Quit(dd);
}

// A stop request (the shell's interrupt) fails the operation under way as
// a node limit does, once: the request is taken (cleared), nothing stays
// referenced, no reordering starts for it, and the next operation builds
// its diagram as usual. While deferred, the request waits for the first
// operation after the deferral.
TEST(DdkStop, RequestFailsTheOperationUnderWayOnce) {
  DdkManager* dd = makeManager(32);
  Ddk_AutodynEnable(dd, 4);
  // The disjunction (or conjunction) of x_i op x_(16+i) for i < 16 has tens
  // of thousands of nodes in this order: building it needs fresh nodes far
  // beyond one block.
  auto build = [&](bool disjunction, DdkNode* (*op)(DdkManager*, DdkNode*, DdkNode*)) -> DdkNode* {
    DdkNode* r = disjunction ? Ddk_ReadLogicFalse(dd) : Ddk_ReadTrue(dd);
    Ddk_Ref(r);
    for (int i = 0; i < 16; i++) {
      DdkNode* t = op(dd, Ddk_bddIthVar(dd, i), Ddk_bddIthVar(dd, 16 + i));
      DdkNode* g = t == nullptr ? nullptr : (Ddk_Ref(t), disjunction ? Ddk_bddOr(dd, r, t) : Ddk_bddAnd(dd, r, t));
      if (g != nullptr) Ddk_Ref(g);
      if (t != nullptr) Ddk_RecursiveDeref(dd, t);
      Ddk_RecursiveDeref(dd, r);
      if (g == nullptr) return nullptr;
      r = g;
    }
    return r;
  };
  volatile int stop = 1;
  Ddk_SetStopFlag(&stop);
  const unsigned reorderings = Ddk_ReadReorderings(dd);
  EXPECT_EQ(build(true, Ddk_bddAnd), nullptr);
  EXPECT_EQ(Ddk_ReadErrorCode(dd), DDK_INTERRUPTED);
  EXPECT_EQ(stop, 0);
  EXPECT_EQ(Ddk_ReadReorderings(dd), reorderings);
  Ddk_ClearErrorCode(dd);
  Ddk_AutodynDisable(dd);
  DdkNode* f = build(true, Ddk_bddAnd);
  ASSERT_NE(f, nullptr);
  // Every assignment but those where no pair holds (3 of the 4 values of
  // each pair).
  EXPECT_EQ(Ddk_CountMinterm(dd, f, 32), 4294967296.0 - 43046721.0);
  stop = 1;
  Ddk_DeferStop();
  DdkNode* g = build(false, Ddk_bddXor);
  Ddk_ResumeStop();
  EXPECT_NE(g, nullptr);
  EXPECT_EQ(stop, 1);
  EXPECT_EQ(build(true, Ddk_bddXor), nullptr);
  EXPECT_EQ(stop, 0);
  Ddk_ClearErrorCode(dd);
  Ddk_SetStopFlag(nullptr);
  Ddk_RecursiveDeref(dd, f);
  if (g != nullptr) Ddk_RecursiveDeref(dd, g);
  EXPECT_EQ(Ddk_CheckZeroRef(dd), 2);
  Ddk_Quit(dd);
}

// A request pending while a manager is made (an interrupt as a command
// starts a package) does not fail the making: the manager comes whole, with
// its variables, and the request waits for its first operation.
TEST(DdkStop, RequestDoesNotFailTheMakingOfAManager) {
  volatile int stop = 1;
  Ddk_SetStopFlag(&stop);
  DdkManager* dd = makeManager(4);
  EXPECT_NE(dd, nullptr);
  EXPECT_EQ(stop, 1);
  if (dd != nullptr) {
    EXPECT_EQ(Ddk_ReadSize(dd), 4);
    EXPECT_EQ(Ddk_ReadErrorCode(dd), DDK_NO_ERROR);
    Ddk_Quit(dd);
  }
  Ddk_SetStopFlag(nullptr);
}

}  // namespace
