// ZDD reordering against explicit families of sets: random families are
// built as ZDDs, reordered by every ZDD method code (with and without a ZDD
// group tree), and every handle must still denote its family (read through
// the linear transform after linear sifting) and equal a fresh build.
#include "ddkFixture.h"
#include "bdd/ddkReordShared.h"
#include "bdd/ddkZddReord.h"
#include "bdd/mtr.h"

#include <algorithm>
#include <random>
#include <set>
#include <vector>

using namespace ddktest;

namespace {

constexpr int kZ = 8;

class ZddTest : public ::testing::TestWithParam<int> {
 protected:
  DdkManager* dd = nullptr;
  std::mt19937 rng{11};
  void SetUp() override {
    dd = makeManager(4);
    ASSERT_NE(dd, nullptr);
    ASSERT_EQ(ddkResizeTableZdd(dd, kZ - 1), 1);
    ASSERT_EQ(ddkZddInitUniv(dd), 1);
  }
  void TearDown() override { Ddk_Quit(dd); }

  DdkNode* empty() { return Ddk_ReadZero(dd); }
  DdkNode* base() { return Ddk_ReadTrue(dd); }

  // Referenced ZDD of a family (sets as bit masks over ZDD indices), built
  // along the current ZDD order.
  DdkNode* build(const std::set<unsigned>& fam) {
    DdkNode* r = buildOnce(fam, 0);
    EXPECT_NE(r, nullptr);
    return r;
  }
  // The same from a level on; null after an automatic reordering (the
  // references taken so far are released).
  DdkNode* buildOnce(const std::set<unsigned>& fam, int level) {
    if (fam.empty() || level == kZ) {
      DdkNode* r = fam.count(0) ? base() : empty();
      Ddk_Ref(r);
      return r;
    }
    int v = Ddk_ReadInvPermZdd(dd, level);
    std::set<unsigned> f1, f0;
    for (unsigned s : fam) ((s >> v) & 1 ? f1 : f0).insert(s & ~(1u << v));
    DdkNode* T = buildOnce(f1, level + 1);
    if (T == nullptr) return nullptr;
    DdkNode* E = buildOnce(f0, level + 1);
    if (E == nullptr) {
      Ddk_RecursiveDerefZdd(dd, T);
      return nullptr;
    }
    if (T == empty()) {
      Ddk_RecursiveDerefZdd(dd, T);
      return E;
    }
    DdkNode* r = ddkUniqueInterZdd(dd, v, T, E);
    if (r != nullptr) Ddk_Ref(r);
    Ddk_RecursiveDerefZdd(dd, T);
    Ddk_RecursiveDerefZdd(dd, E);
    return r;
  }
  // The set in the transformed variables.
  unsigned transformed(unsigned s) {
    unsigned t = 0;
    for (int i = 0; i < kZ; i++) {
      unsigned bit = 0;
      for (int j = 0; j < kZ; j++)
        if (Ddk_zddReadLinear(dd, i, j)) bit ^= (s >> j) & 1;
      t |= bit << i;
    }
    return t;
  }
  bool member(DdkNode* f, unsigned s) {
    unsigned t = transformed(s);
    for (int l = 0; l < kZ; l++) {
      int v = Ddk_ReadInvPermZdd(dd, l);
      unsigned bit = (t >> v) & 1;
      if (!Ddk_IsConstant(f) && (int)f->index == v) {
        f = bit ? f->thenp : f->elsep;
      } else if (bit) {
        return false;
      }
    }
    return f == base();
  }
  std::set<unsigned> randomFamily() {
    std::set<unsigned> fam;
    unsigned used = rng() & ((1u << kZ) - 1);
    int n = 1 + (int)(rng() % 20);
    for (int k = 0; k < n; k++) fam.insert((unsigned)rng() & used);
    return fam;
  }
  void verify(const std::vector<std::pair<DdkNode*, std::set<unsigned>>>& fs) {
    for (auto& [f, fam] : fs) {
      for (unsigned s = 0; s < (1u << kZ); s++) ASSERT_EQ(member(f, s), fam.count(s) > 0) << "set " << s;
      std::set<unsigned> tfam;
      for (unsigned s : fam) tfam.insert(transformed(s));
      DdkNode* again = build(tfam);
      EXPECT_EQ(again, f);
      Ddk_RecursiveDerefZdd(dd, again);
    }
    for (int i = 0; i < kZ; i++) EXPECT_EQ(Ddk_ReadPermZdd(dd, Ddk_ReadInvPermZdd(dd, i)), i);
    for (int l = 0; l + 1 < kZ; l++) EXPECT_EQ(dd->univ[l + 1], dd->univ[l]->thenp);
    // Node counts of the tables match the nodes found in them.
    unsigned keys = 0;
    for (int l = 0; l < kZ; l++) {
      unsigned n = 0;
      for (unsigned j = 0; j < dd->subtableZ[l].slots; j++)
        for (DdkNode* p = dd->subtableZ[l].nodelist[j]; p != nullptr; p = p->next) {
          EXPECT_EQ((int)p->index, Ddk_ReadInvPermZdd(dd, l));
          n++;
        }
      EXPECT_EQ(n, dd->subtableZ[l].keys);
      keys += n;
    }
    EXPECT_EQ(keys, dd->keysZ);
  }
};

// Going back over symmetric-sifting steps none of which made the ZDDs
// smaller undoes them until an undo gives the start size back: a step that
// kept the size is undone as well, so the variables return to where they
// were.
TEST_F(ZddTest, SymmetricBackwardWithoutGainRestoresTheOrder) {
  DdkNode* f = build({1u, 2u});  // {{0}, {1}}: the exchange of 0 and 1 keeps its shape
  ASSERT_EQ(Ddk_ReadInvPermZdd(dd, 0), 0);
  const int start = (int)dd->keysZ;
  const int s = ddkZddSwapInPlace(dd, 0, 1);
  ASSERT_EQ(s, start);
  DdkMove* steps = ddkNewMove(dd, 0, 1, 0, s, nullptr);
  ASSERT_NE(steps, nullptr);
  EXPECT_EQ(ddkZddSymmSiftingBackward(dd, steps, start), 1);
  ddkFreeMoves(dd, steps);
  EXPECT_EQ(Ddk_ReadInvPermZdd(dd, 0), 0);
  EXPECT_EQ(Ddk_ReadInvPermZdd(dd, 1), 1);
  verify({{f, {1u, 2u}}});
  Ddk_RecursiveDerefZdd(dd, f);
}

TEST_P(ZddTest, MethodsKeepFamilies) {
  int method = GetParam();
  std::vector<std::pair<DdkNode*, std::set<unsigned>>> fs;
  for (int k = 0; k < 12; k++) {
    std::set<unsigned> fam = randomFamily();
    fs.push_back({build(fam), fam});
  }
  for (int round = 0; round < 2; round++) {
    ASSERT_EQ(Ddk_zddReduceHeap(dd, method, 0), 1) << method;
    verify(fs);
  }
  // With a group tree: ZDD variables at levels 2..4 stay together.
  int g[3] = {Ddk_ReadInvPermZdd(dd, 2), Ddk_ReadInvPermZdd(dd, 3), Ddk_ReadInvPermZdd(dd, 4)};
  MtrTreeNode* group = Ddk_MakeZddTreeNode(dd, (unsigned)g[0], 3, MTR_DEFAULT);
  ASSERT_NE(group, nullptr);
  for (int round = 0; round < 3; round++) {
    ASSERT_EQ(Ddk_zddReduceHeap(dd, method, 0), 1) << method;
    verify(fs);
    std::vector<int> lv = {Ddk_ReadPermZdd(dd, g[0]), Ddk_ReadPermZdd(dd, g[1]), Ddk_ReadPermZdd(dd, g[2])};
    std::sort(lv.begin(), lv.end());
    EXPECT_EQ(lv[2] - lv[0], 2) << method;
    // The kept tree follows its variables: groups made later nest by level.
    EXPECT_EQ((int)group->low, lv[0]) << method;
  }
  if (method == 18 || method == 19) {
    int offDiagonal = 0;
    for (int i = 0; i < kZ; i++)
      for (int j = 0; j < kZ; j++) offDiagonal += i != j && Ddk_zddReadLinear(dd, i, j);
    EXPECT_GT(offDiagonal, 0) << "no transformation kept: the test would not exercise it";
  }
  for (auto& p : fs) Ddk_RecursiveDerefZdd(dd, p.first);
}

INSTANTIATE_TEST_SUITE_P(ZddCodes, ZddTest, ::testing::Values(2, 3, 4, 5, 6, 7, 14, 18, 19));

// An exchange called on its own, before any reordering has started, still
// knows the empty family: {{0, 1}} has a then child whose else child is
// the empty family, the case that goes wrong when the exchange reads a
// constant left over from another manager or never set.
TEST_F(ZddTest, ExchangesOutsideAReorderingKeepFamilies) {
  std::vector<std::pair<DdkNode*, std::set<unsigned>>> fs;
  for (const std::set<unsigned>& fam : std::vector<std::set<unsigned>>{{3u}, {1u, 2u}, {0u, 3u, 6u}}) fs.push_back({build(fam), fam});
  for (int k = 0; k < 6; k++) {
    std::set<unsigned> fam = randomFamily();
    fs.push_back({build(fam), fam});
  }
  for (int x = 0; x + 1 < kZ; x++) ASSERT_NE(ddkZddSwapInPlace(dd, x, x + 1), 0) << x;
  for (int x = kZ - 2; x >= 0; x -= 2) ASSERT_NE(ddkZddSwapInPlace(dd, x, x + 1), 0) << x;
  verify(fs);
  for (auto& p : fs) Ddk_RecursiveDerefZdd(dd, p.first);
}

// Symmetry of the ZDD variables at levels 0 and 1 (variables 0 and 1):
// the cofactor tests over every node of level 0, a node whose children
// both skip level 1, and a level-1 node also reached from elsewhere.
TEST_F(ZddTest, SymmetryOfAdjacentLevels) {
  ASSERT_EQ(Ddk_ReadInvPermZdd(dd, 0), 0);
  struct Case {
    std::vector<std::set<unsigned>> families;
    int symmetric;
  } cases[] = {
      {{{1u, 2u}}, 1},        // {{0}, {1}}
      {{{3u}}, 1},            // {{0, 1}}
      {{{0u, 1u, 2u}}, 1},    // {{}, {0}, {1}}
      {{{1u}}, 0},            // {{0}}: both children skip level 1
      {{{5u, 4u}}, 0},        // {{0, 2}, {2}}: both children skip level 1
      {{{1u, 3u}}, 0},        // {{0}, {0, 1}}
      {{{0u, 1u, 2u}, {0u, 2u}}, 0},  // the level-1 node {{}, {1}} also a root
  };
  for (const Case& c : cases) {
    std::vector<DdkNode*> fs;
    for (const auto& fam : c.families) fs.push_back(build(fam));
    EXPECT_EQ(ddkZddSymmCheck(dd, 0, 1), c.symmetric) << *c.families[0].rbegin();
    for (DdkNode* f : fs) Ddk_RecursiveDerefZdd(dd, f);
  }
}

int countHook(DdkManager*, const char* what, void*) {
  static int calls = 0;
  if (what == nullptr) return calls;
  calls++;
  return 1;
}

// Below minsize live ZDD nodes, or with method 1, the driver does nothing
// (no reordering counted, no hook called) and answers 1.
TEST_F(ZddTest, DriverDoesNothingBelowMinsizeOrForMethodOne) {
  DdkNode* f = build({1u, 6u, 7u});
  ASSERT_EQ(Ddk_AddHook(dd, countHook, DDK_PRE_REORDERING_HOOK), 1);
  const int calls = countHook(dd, nullptr, nullptr);
  const unsigned reorderings = Ddk_ReadReorderings(dd);
  EXPECT_EQ(Ddk_zddReduceHeap(dd, 4, (int)dd->keysZ + 1), 1);
  EXPECT_EQ(Ddk_zddReduceHeap(dd, 1, 0), 1);
  EXPECT_EQ(Ddk_ReadReorderings(dd), reorderings);
  EXPECT_EQ(countHook(dd, nullptr, nullptr), calls);
  EXPECT_EQ(Ddk_zddReduceHeap(dd, 4, 0), 1);
  EXPECT_EQ(Ddk_ReadReorderings(dd), reorderings + 1);
  EXPECT_EQ(countHook(dd, nullptr, nullptr), calls + 1);
  Ddk_RecursiveDerefZdd(dd, f);
}

// Ranges of one level: ZDD sifting cannot make a step there and fails;
// random exchanges make none (drawing a second level would never end); a
// tree group of which only one variable exists is left as it is, so the
// reordering as a whole succeeds, while an unknown method still fails.
TEST_F(ZddTest, OneLevelRanges) {
  DdkNode* f = build({1u, 6u, 0x81u});
  zddTotalNumberSwapping = 0;
  EXPECT_EQ(ddkZddSifting(dd, 3, 3), 0);
  EXPECT_EQ(ddkZddSwapping(dd, 3, 3, 2), 1);
  EXPECT_EQ(ddkZddSwapping(dd, 3, 3, 3), 1);
  EXPECT_EQ(zddTotalNumberSwapping, 0);
  ASSERT_NE(Ddk_MakeZddTreeNode(dd, (unsigned)Ddk_ReadInvPermZdd(dd, kZ - 1), 2, MTR_DEFAULT), nullptr);
  for (int method : {4, 5}) EXPECT_EQ(Ddk_zddReduceHeap(dd, method, 0), 1) << method;
  EXPECT_EQ(Ddk_zddReduceHeap(dd, 8, 0), 0);
  verify({{f, {1u, 6u, 0x81u}}});
  Ddk_RecursiveDerefZdd(dd, f);
}

// Converging symmetric sifting of one tree group leaves the variables of
// the other groups where they are: its later passes also go over entries
// outside the group's range, which are skipped.
TEST_F(ZddTest, ConvergingSymmetricSiftingKeepsTreeGroupsApart) {
  ASSERT_NE(Ddk_MakeZddTreeNode(dd, 0, 4, MTR_DEFAULT), nullptr);
  ASSERT_NE(Ddk_MakeZddTreeNode(dd, 4, 4, MTR_DEFAULT), nullptr);
  for (int round = 0; round < 20; round++) {
    std::vector<std::pair<DdkNode*, std::set<unsigned>>> fs;
    for (int k = 0; k < 10; k++) {
      std::set<unsigned> fam = randomFamily();
      fs.push_back({build(fam), fam});
    }
    ASSERT_EQ(Ddk_zddReduceHeap(dd, 7, 0), 1);
    verify(fs);
    for (int g = 0; g < 2; g++) {
      std::vector<int> lv;
      for (int v = 4 * g; v < 4 * g + 4; v++) lv.push_back(Ddk_ReadPermZdd(dd, v));
      std::sort(lv.begin(), lv.end());
      EXPECT_EQ(lv[3] - lv[0], 3) << round;
    }
    for (auto& p : fs) Ddk_RecursiveDerefZdd(dd, p.first);
  }
}

// Automatic ZDD reordering: a lookup that passes the trigger reorders and
// returns null with the reordered flag at 1, and a builder that restarts on
// the new order gets the family it asked for.
class ZddAutoTest : public ZddTest {
 protected:
  DdkNode* buildRetrying(const std::set<unsigned>& fam) {
    DdkNode* r;
    do {
      dd->reordered = 0;
      r = buildOnce(fam, 0);
    } while (r == nullptr && dd->reordered == 1);
    return r;
  }
};

TEST_F(ZddAutoTest, TriggerReordersAndBuildersRestart) {
  Ddk_AutodynEnableZdd(dd, 4);
  std::vector<std::pair<DdkNode*, std::set<unsigned>>> fs;
  for (int k = 0; k < 30; k++) {
    Ddk_SetNextReordering(dd, dd->keysZ + 3);
    std::set<unsigned> fam = randomFamily();
    DdkNode* f = buildRetrying(fam);
    ASSERT_NE(f, nullptr);
    fs.push_back({f, fam});
  }
  EXPECT_GT(Ddk_ReadReorderings(dd), 0u);
  Ddk_AutodynDisableZdd(dd);
  verify(fs);
  // Below the trigger nothing is reordered.
  Ddk_AutodynEnableZdd(dd, 4);
  Ddk_SetNextReordering(dd, 1u << 30);
  unsigned before = Ddk_ReadReorderings(dd);
  std::set<unsigned> fam = randomFamily();
  DdkNode* f = buildRetrying(fam);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Ddk_ReadReorderings(dd), before);
  fs.push_back({f, fam});
  Ddk_AutodynDisableZdd(dd);
  verify(fs);
  for (auto& [g, fam2] : fs) Ddk_RecursiveDerefZdd(dd, g);
}

// The structure check covers ZDD nodes: each broken node is reported with
// its own message, and the repaired manager checks clean again.
TEST_F(ZddAutoTest, DebugCheckReportsBrokenZddNodes) {
  std::set<unsigned> fam = {0b011, 0b101, 0b110, 0b1000};
  DdkNode* f = build(fam);
  ASSERT_NE(f, nullptr);
  DdkNode* n = Ddk_Regular(f);
  ASSERT_NE(n->index, DDK_CONST_INDEX);
  FILE* err = tmpfile();
  FILE* out = tmpfile();
  Ddk_SetStderr(dd, err);
  Ddk_SetStdout(dd, out);
  EXPECT_EQ(Ddk_DebugCheck(dd), 0);
  auto firstLine = [&]() {
    std::string line = firstLineOf(err);
    fclose(err);
    err = tmpfile();
    Ddk_SetStderr(dd, err);
    return line;
  };
  DdkNode* T = n->thenp;
  DdkNode* E = n->elsep;
  struct Case {
    const char* what;
    DdkNode* thenp;
    DdkNode* elsep;
    const char* message;
  } cases[] = {
      {"zero then", empty(), E, "Error: ZDD node has zero then child\n"},
      {"complemented", T, Ddk_Not(E), "Error: ZDD node has complemented children\n"},
      {"child above", n, E, "Error: ZDD node has illegal children\n"},
      {"null child", nullptr, E, "Error: ZDD node has illegal Then or Else pointers\n"},
  };
  for (const Case& c : cases) {
    n->thenp = c.thenp;
    n->elsep = c.elsep;
    EXPECT_EQ(Ddk_DebugCheck(dd), 1) << c.what;
    n->thenp = T;
    n->elsep = E;
    EXPECT_EQ(firstLine(), c.message) << c.what;
  }
  unsigned index = n->index;
  n->index = (unsigned)Ddk_ReadInvPermZdd(dd, kZ - 1) == index ? (unsigned)Ddk_ReadInvPermZdd(dd, 0)
                                                                : (unsigned)Ddk_ReadInvPermZdd(dd, kZ - 1);
  EXPECT_EQ(Ddk_DebugCheck(dd), 1);
  n->index = index;
  EXPECT_EQ(firstLine(), "Error: ZDD node has illegal index\n");
  // A ZDD child with fewer references than parents: its ZDD parents are listed.
  DdkNode* child = Ddk_Regular(T)->index == DDK_CONST_INDEX ? Ddk_Regular(E) : Ddk_Regular(T);
  ASSERT_NE(child->index, DDK_CONST_INDEX);
  uint32_t saved = child->ref;
  child->ref = 0;
  EXPECT_EQ(Ddk_DebugCheck(dd), 1);
  child->ref = saved;
  std::string line = firstLine();
  EXPECT_NE(line.find("ZDD live node has dead children"), std::string::npos) << line;
  const std::string listed = firstLineOf(out);
  EXPECT_EQ(listed.rfind("parent is at 0x", 0), 0u) << listed;
  EXPECT_EQ(Ddk_DebugCheck(dd), 0);
  Ddk_SetStderr(dd, stderr);
  Ddk_SetStdout(dd, stdout);
  fclose(err);
  fclose(out);
  Ddk_RecursiveDerefZdd(dd, f);
}

// Gives a ZDD level more slots, as its unique table does when it fills.
void growLevel(DdkManager* dd, DdkSubtable* st, unsigned want) {
  if (want <= 4u * st->slots) return;
  unsigned ns = st->slots;
  int nshift = st->shift;
  while (4u * ns < want) {
    ns <<= 1;
    nshift--;
  }
  DdkNode** nl = (DdkNode**)ddkSoftMalloc(sizeof(DdkNode*) * ns);
  if (nl == nullptr) return;
  for (unsigned j = 0; j < ns; j++) nl[j] = nullptr;
  for (unsigned j = 0; j < st->slots; j++) {
    DdkNode* f = st->nodelist[j];
    while (f != nullptr) {
      DdkNode* next = f->next;
      unsigned pos = ddkHash(f->thenp, f->elsep, nshift);
      f->next = nl[pos];
      nl[pos] = f;
      f = next;
    }
  }
  ddkFree(st->nodelist);
  dd->memused += (unsigned long long)(ns - st->slots) * sizeof(DdkNode*);
  dd->slots += ns - st->slots;
  st->nodelist = nl;
  st->slots = ns;
  st->shift = nshift;
  st->maxKeys = 4u * ns;
}

// After a ZDD reordering, a level with at least eight slots per node gives
// half of them back (exchanges carry the tables along with their
// variables), unless more than half of the nodes allocated so far were
// brought back from the dead.
TEST(ZddReorder, EmptiedLevelsShrinkUnlessNodesAreOftenReclaimed) {
  for (bool reclaiming : {false, true}) {
    DdkManager* dd = makeManager(2, 8);
    ASSERT_NE(dd, nullptr);
    ASSERT_EQ(ddkResizeTableZdd(dd, 3), 1);
    DdkSubtable* st = &dd->subtableZ[2];
    growLevel(dd, st, 4 * 64);
    ASSERT_EQ(st->slots, 64u);
    const unsigned slotsBefore = Ddk_ReadSlots(dd);
    dd->allocated = 1000;
    dd->reclaimed = reclaiming ? 501 : 500;
    ASSERT_EQ(Ddk_zddReduceHeap(dd, 4, 0), 1);
    EXPECT_EQ(Ddk_ReadSlots(dd), reclaiming ? slotsBefore : slotsBefore - 32) << reclaiming;
    Ddk_Quit(dd);
  }
}

// A ZDD linear step keeps a transformation that leaves the size as it is
// (the BDD form undoes it): {{0}, {1}} takes as many nodes before as
// after x0 is replaced by x0 xor x1. Undoing the steps gives the nodes back.
TEST(ZddReorder, LinearStepKeepsATransformationOfEqualSize) {
  DdkManager* dd = makeManager(2);
  ASSERT_EQ(ddkResizeTableZdd(dd, 1), 1);
  ddkZddFreeUniv(dd);  // only the two nodes of the family remain
  DdkNode* one = Ddk_ReadTrue(dd);
  DdkNode* zero = Ddk_ReadZero(dd);
  DdkNode* g = ddkUniqueInterZdd(dd, 1, one, zero);
  Ddk_Ref(g);
  DdkNode* f = ddkUniqueInterZdd(dd, 0, one, g);
  Ddk_Ref(f);
  Ddk_RecursiveDerefZdd(dd, g);
  (void)ddkGarbageCollect(dd, 0);
  const unsigned start = dd->keysZ;
  ASSERT_EQ(start, 2u);
  const int transformations = zddTotalNumberLinearTr;
  DdkMove* steps = ddkZddLinearDown(dd, 0, 1, nullptr);
  ASSERT_NE(steps, nullptr);
  ASSERT_NE(steps, DDK_MOVES_FAILED);
  EXPECT_EQ(steps->next, nullptr);
  EXPECT_EQ(steps->flags, 1u);
  EXPECT_EQ(steps->size, (int)start);
  EXPECT_EQ(zddTotalNumberLinearTr, transformations + 1);
  DdkMove* inverse = ddkZddUndoMoves(dd, steps);
  ASSERT_NE(inverse, DDK_MOVES_FAILED);
  EXPECT_EQ(Ddk_ReadInvPermZdd(dd, 0), 0);
  EXPECT_EQ((int)f->index, 0);
  EXPECT_EQ(f->thenp, one);
  EXPECT_EQ((int)f->elsep->index, 1);
  EXPECT_EQ(f->elsep->thenp, one);
  EXPECT_EQ(f->elsep->elsep, zero);
  EXPECT_EQ(dd->keysZ, start);
  ddkFreeMoves(dd, inverse);
  ddkFreeMoves(dd, steps);
  Ddk_RecursiveDerefZdd(dd, f);
  Ddk_Quit(dd);
}

TEST(ZddReorder, AlignsToTheBddOrder) {
  DdkManager* dd = makeManager(3);
  ASSERT_EQ(ddkResizeTableZdd(dd, 5), 1);
  int order[3] = {2, 0, 1};
  ASSERT_EQ(Ddk_ShuffleHeap(dd, order), 1);
  ASSERT_EQ(ddkZddAlignToBdd(dd), 1);
  for (int i = 0; i < 3; i++) {
    int v = order[i];
    std::vector<int> lv = {Ddk_ReadPermZdd(dd, 2 * v), Ddk_ReadPermZdd(dd, 2 * v + 1)};
    std::sort(lv.begin(), lv.end());
    EXPECT_EQ(lv[0], 2 * i);
    EXPECT_EQ(lv[1], 2 * i + 1);
  }
  Ddk_Quit(dd);
  dd = makeManager(3);
  ASSERT_EQ(ddkResizeTableZdd(dd, 6), 1);  // 7 ZDD variables: not a multiple
  EXPECT_EQ(ddkZddAlignToBdd(dd), 0);
  Ddk_Quit(dd);
}

}  // namespace
