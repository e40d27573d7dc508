// Reordering must never change a function: random functions are built,
// reordered by sifting, random exchanges, explicit orders and automatic
// reordering under load, and every handle is checked against its truth table,
// against a rebuilt copy (canonicity) and by the consistency checks.
#include "ddkFixture.h"
#include "bdd/ddkReordShared.h"
#include "bdd/mtr.h"

#include <algorithm>
#include <random>
#include <vector>

using namespace ddktest;

namespace {

struct Fn {
  DdkNode* f;  // referenced
  TT t;
  int seed;
  int depth;
};

class ReorderTest : public DdkTest {
 protected:
  // A random formula from its own seed, so it can be rebuilt after reordering.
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
      return {keep(Ddk_NotCond(var(i), neg)), neg ? ~varTT(i) : varTT(i), 0, 0};
    }
    Fn a = rec(rng, depth - 1);
    Fn b = rec(rng, depth - 1);
    Fn r;
    switch (rng() % 3) {
      case 0: r = {keep(Ddk_bddAnd(dd, a.f, b.f)), a.t & b.t, 0, 0}; break;
      case 1: r = {keep(Ddk_bddOr(dd, a.f, b.f)), a.t | b.t, 0, 0}; break;
      default: r = {keep(Ddk_bddXor(dd, a.f, b.f)), a.t ^ b.t, 0, 0};
    }
    drop(a.f);
    drop(b.f);
    return r;
  }
  std::vector<Fn> many(int n, int depth) {
    std::vector<Fn> v;
    for (int i = 0; i < n; i++) v.push_back(build(1000 + i, depth));
    return v;
  }
  // Every handle keeps its function and equals a fresh build of the same
  // formula; the tables are consistent.
  void verify(const std::vector<Fn>& fns) {
    for (const Fn& f : fns) {
      ASSERT_EQ(bddTT(dd, f.f), f.t) << "seed " << f.seed;
      Fn again = build(f.seed, f.depth);
      EXPECT_EQ(again.f, f.f) << "seed " << f.seed;
      drop(again.f);
    }
    EXPECT_EQ(Ddk_DebugCheck(dd), 0);
    EXPECT_EQ(Ddk_CheckKeys(dd), 0);
    for (int i = 0; i < Ddk_ReadSize(dd); i++) EXPECT_EQ(Ddk_ReadPerm(dd, Ddk_ReadInvPerm(dd, i)), i);
  }
  void dropAll(std::vector<Fn>& fns) {
    for (Fn& f : fns) drop(f.f);
  }
};

TEST_F(ReorderTest, MethodsKeepFunctions) {
  Ddk_SetStdout(dd, tmpfile());
  std::vector<Fn> fns = many(30, 6);
  for (int method : {4, 5, 2, 3, 0}) {
    unsigned before = Ddk_ReadReorderings(dd);
    ASSERT_EQ(Ddk_ReduceHeap(dd, method, 0), 1) << method;
    EXPECT_EQ(Ddk_ReadReorderings(dd), before + 1);
    verify(fns);
  }
  dropAll(fns);
  fclose(Ddk_ReadStdout(dd));
  Ddk_SetStdout(dd, stdout);
}

TEST_F(ReorderTest, RandomAdjacentExchangesKeepFunctions) {
  std::vector<Fn> fns = many(25, 6);
  (void)ddkGarbageCollect(dd, 1);  // exchanges expect a table without dead nodes
  ddkCacheFlush(dd);
  dd->isolated = 0;
  for (int i = 0; i < kMaxVars; i++) dd->isolated += Ddk_ReadVars(dd, i)->ref == 1;
  std::mt19937 rng(99);
  for (int round = 0; round < 8; round++) {
    for (int k = 0; k < 15; k++) {
      int x = (int)(rng() % (kMaxVars - 1));
      int size = ddkSwapInPlace(dd, x, x + 1);
      ASSERT_GT(size, 0);
      int iso = 0;
      for (int i = 0; i < kMaxVars; i++) iso += Ddk_ReadVars(dd, i)->ref == 1;
      ASSERT_EQ(size, (int)Ddk_ReadKeys(dd) - iso);  // the size is live nodes minus isolated projections
    }
    for (const Fn& f : fns) ASSERT_EQ(bddTT(dd, f.f), f.t);
    EXPECT_EQ(Ddk_DebugCheck(dd), 0);
    EXPECT_EQ(Ddk_ReadDead(dd), 0u);  // freed at once, never left dead
  }
  verify(fns);
  dropAll(fns);
}

// A random exchange stops once the size passes maxGrowth times the best
// size seen. Over (x0, x1, x2), with the most nodes on level 1, the pivot
// variant trades levels 0 and 2: the first exchange shrinks the diagrams
// from 8 to 7 nodes, the second grows them back to 8, which passes the best
// size (growth 1.0) but not the starting one. The move stops there and
// undoes its second exchange: three exchanges, order (x1, x0, x2).
TEST(ReorderRandom, ExchangeStopsPastTheBestSizeSeen) {
  DdkManager* dd = makeManager(3);
  DdkNode* f = bddOfMinterms(dd, 3, [](unsigned a) { return ((28u >> a) & 1) != 0; });  // truth table 28
  Ddk_SetMaxGrowth(dd, 1.0);
  Ddk_SetSiftMaxSwap(dd, 1);  // one move only
  const unsigned long before = Ddk_ReadOrderChanges(dd);
  ASSERT_EQ(Ddk_ReduceHeap(dd, 3, 0), 1);
  EXPECT_EQ(Ddk_ReadOrderChanges(dd) - before, 3u);
  EXPECT_EQ(Ddk_ReadInvPerm(dd, 0), 1);
  EXPECT_EQ(Ddk_ReadInvPerm(dd, 1), 0);
  EXPECT_EQ(Ddk_ReadInvPerm(dd, 2), 2);
  for (unsigned m = 0; m < 8; m++) EXPECT_EQ(evalBdd(dd, f, m), ((28u >> m) & 1) != 0) << m;
  Ddk_RecursiveDeref(dd, f);
  EXPECT_EQ(Ddk_DebugCheck(dd), 0);
  Ddk_Quit(dd);
}

TEST_F(ReorderTest, SiftingShrinksABadOrder) {
  // (x0 & x6) | (x1 & x7) | ...: interleaving the pairs is linear, the
  // order 0..11 is exponential; sifting must get well below it.
  DdkNode* f = keep(zero());
  TT t;
  for (int i = 0; i < 6; i++) {
    DdkNode* p = keep(Ddk_bddAnd(dd, var(i), var(i + 6)));
    DdkNode* g = keep(Ddk_bddOr(dd, f, p));
    drop(p);
    drop(f);
    f = g;
    t |= varTT(i) & varTT(i + 6);
  }
  int before = Ddk_DagSize(f);
  ASSERT_EQ(Ddk_ReduceHeap(dd, 4, 0), 1);
  EXPECT_LT(Ddk_DagSize(f), before / 2);
  EXPECT_EQ(bddTT(dd, f), t);
  EXPECT_EQ(Ddk_DebugCheck(dd), 0);
  drop(f);
}

// Cubes and clauses over every variable (an encoding keeps such cubes of
// all its current- or next-state variables) have one node per variable in
// any order; like any other diagram they make every pair of their variables
// interact, for exchanges and for the bounds of sifting alike. Sifting
// keeps every function.
TEST_F(ReorderTest, CubesAndClausesInteractLikeAnyDiagram) {
  std::vector<DdkNode*> pairs;
  std::vector<TT> tts;
  for (int i = 0; i < 6; i++) {
    pairs.push_back(keep(Ddk_bddXor(dd, var(i), var(i + 6))));
    tts.push_back(varTT(i) ^ varTT(i + 6));
  }
  auto sift = [&] { EXPECT_EQ(Ddk_ReduceHeap(dd, 4, 0), 1); };
  // A cube and a clause over all variables, with literals of both signs.
  DdkNode* cube = keep(one());
  DdkNode* clause = keep(zero());
  TT cubeTT, clauseTT;
  cubeTT.set();
  for (int i = 0; i < kMaxVars; i++) {
    DdkNode* lit = Ddk_NotCond(var(i), i % 3 == 0);
    TT litTT = i % 3 == 0 ? ~varTT(i) : varTT(i);
    DdkNode* c = keep(Ddk_bddAnd(dd, cube, lit));
    drop(cube);
    cube = c;
    cubeTT &= litTT;
    DdkNode* d = keep(Ddk_bddOr(dd, clause, Ddk_Not(lit)));
    drop(clause);
    clause = d;
    clauseTT |= ~litTT;
  }
  ASSERT_EQ(ddkInitInteract(dd), 1);
  EXPECT_TRUE(ddkTestInteract(dd, 0, 11));
  EXPECT_TRUE(ddkTestInteract(dd, 11, 0));
  EXPECT_TRUE(ddkTestInteract(dd, 0, 6));
  ddkFreeInteract(dd);
  sift();
  // A chain with an inner disjunction, added after the first sifting.
  DdkNode* bc = keep(Ddk_bddOr(dd, var(1), var(2)));
  DdkNode* chain = keep(Ddk_bddAnd(dd, var(0), bc));
  drop(bc);
  ASSERT_EQ(ddkInitInteract(dd), 1);
  EXPECT_TRUE(ddkTestInteract(dd, 0, 2));
  EXPECT_TRUE(ddkTestInteract(dd, 0, 11));
  ddkFreeInteract(dd);
  sift();
  for (size_t i = 0; i < pairs.size(); i++) EXPECT_EQ(bddTT(dd, pairs[i]), tts[i]);
  EXPECT_EQ(bddTT(dd, cube), cubeTT);
  EXPECT_EQ(bddTT(dd, clause), clauseTT);
  EXPECT_EQ(bddTT(dd, chain), varTT(0) & (varTT(1) | varTT(2)));
  EXPECT_EQ(Ddk_DebugCheck(dd), 0);
  for (DdkNode* f : pairs) drop(f);
  for (DdkNode* f : {cube, clause, chain}) drop(f);
}

TEST_F(ReorderTest, ShuffleHeapInstallsOrders) {
  std::vector<Fn> fns = many(20, 6);
  std::mt19937 rng(7);
  std::vector<int> order(kMaxVars);
  for (int round = 0; round < 5; round++) {
    for (int i = 0; i < kMaxVars; i++) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    ASSERT_EQ(Ddk_ShuffleHeap(dd, order.data()), 1);
    for (int i = 0; i < kMaxVars; i++) EXPECT_EQ(Ddk_ReadInvPerm(dd, i), order[i]);
    verify(fns);
  }
  // The current order again: nothing to do, not even a collection.
  Fn extra = build(5, 5);
  drop(extra.f);  // leaves dead nodes behind
  int gcs = Ddk_ReadGarbageCollections(dd);
  ASSERT_EQ(Ddk_ShuffleHeap(dd, order.data()), 1);
  EXPECT_EQ(Ddk_ReadGarbageCollections(dd), gcs);
  // Not a permutation: refused.
  std::vector<int> bad(kMaxVars, 0);
  EXPECT_EQ(Ddk_ShuffleHeap(dd, bad.data()), 0);
  EXPECT_EQ(Ddk_ReadErrorCode(dd), DDK_INVALID_ARG);
  Ddk_ClearErrorCode(dd);
  // An order that splits a group is refused after the tables were collected.
  ASSERT_NE(Ddk_MakeTreeNode(dd, (unsigned)order[0], 2, MTR_DEFAULT), nullptr);
  std::vector<int> split = order;
  std::swap(split[1], split[2]);
  ASSERT_GT(Ddk_ReadDead(dd), 0u);
  EXPECT_EQ(Ddk_ShuffleHeap(dd, split.data()), 0);
  EXPECT_EQ(Ddk_ReadDead(dd), 0u);
  for (int i = 0; i < kMaxVars; i++) EXPECT_EQ(Ddk_ReadInvPerm(dd, i), order[i]);
  Ddk_FreeTree(dd);
  dropAll(fns);
}

// Orders that move unused variables and whole independent blocks, and those
// that cross an edge: every function survives, the diagrams are canonical
// for the new order, and sifting afterwards still works.
TEST_F(ReorderTest, ShuffleHeapKeepsIndependentBlocksAndUnusedVariables) {
  // f over 0..3, g over 4..6: variables 7.. are unused.
  auto buildF = [&] {
    DdkNode* a = keep(Ddk_bddXor(dd, var(0), var(1)));
    DdkNode* b = keep(Ddk_bddOr(dd, var(2), var(3)));
    DdkNode* r = keep(Ddk_bddAnd(dd, a, b));
    drop(a);
    drop(b);
    return r;
  };
  DdkNode* f = buildF();
  DdkNode* a = keep(Ddk_bddAnd(dd, var(4), var(5)));
  DdkNode* g = keep(Ddk_bddXor(dd, a, var(6)));
  drop(a);
  const TT ft = (varTT(0) ^ varTT(1)) & (varTT(2) | varTT(3));
  const TT gt = (varTT(4) & varTT(5)) ^ varTT(6);
  struct Case {
    const char* what;
    std::vector<int> order;
  };
  const std::vector<Case> cases = {
      {"unused variables to the top", {7, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6}},
      {"unused variables between", {0, 8, 1, 9, 2, 10, 3, 4, 11, 5, 7, 6}},
      {"g's block above f's", {4, 5, 6, 0, 1, 2, 3, 7, 8, 9, 10, 11}},
      {"f's variables interleaved with g's", {0, 4, 1, 5, 2, 6, 3, 7, 8, 9, 10, 11}},
      {"an edge crossed: 1 above 0", {1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"a reversal", {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Ddk_ShuffleHeap(dd, const_cast<int*>(c.order.data())), 1);
    for (int i = 0; i < kMaxVars; i++) ASSERT_EQ(Ddk_ReadInvPerm(dd, i), c.order[(size_t)i]);
    for (int i = 0; i < kMaxVars; i++) ASSERT_EQ(Ddk_ReadPerm(dd, c.order[(size_t)i]), i);
    EXPECT_EQ(bddTT(dd, f), ft);
    EXPECT_EQ(bddTT(dd, g), gt);
    EXPECT_EQ(Ddk_DebugCheck(dd), 0);
    // Canonical for the new order: building again gives the same handles.
    DdkNode* f2 = buildF();
    EXPECT_EQ(f2, f);
    drop(f2);
  }
  ASSERT_EQ(Ddk_ReduceHeap(dd, 4, 0), 1);  // sifting
  EXPECT_EQ(bddTT(dd, f), ft);
  EXPECT_EQ(bddTT(dd, g), gt);
  EXPECT_EQ(Ddk_DebugCheck(dd), 0);
  drop(f);
  drop(g);
}

TEST_F(ReorderTest, NoOpCallsChangeNothing) {
  std::vector<Fn> fns = many(3, 4);
  unsigned before = Ddk_ReadReorderings(dd);
  EXPECT_EQ(Ddk_ReduceHeap(dd, 1, 0), 1);          // method "none"
  EXPECT_EQ(Ddk_ReduceHeap(dd, 4, 1000000), 1);    // below minsize
  EXPECT_EQ(Ddk_ReadReorderings(dd), before);
  for (int i = 0; i < kMaxVars; i++) EXPECT_EQ(Ddk_ReadPerm(dd, i), i);
  dropAll(fns);
}

// The count of order changes moves with every way a variable in the order
// changes level (exchanges, a relabelling that no node crosses, levels
// inserted above), and stays put when nothing moves or variables are added
// at the bottom.
TEST_F(ReorderTest, OrderChangesCountLevelMoves) {
  std::vector<Fn> fns = many(10, 5);
  unsigned long n = Ddk_ReadOrderChanges(dd);
  EXPECT_EQ(Ddk_ReduceHeap(dd, 1, 0), 1);  // method "none"
  EXPECT_EQ(Ddk_ReadOrderChanges(dd), n);
  std::vector<int> order(kMaxVars);
  for (int i = 0; i < kMaxVars; i++) order[i] = kMaxVars - 1 - i;
  ASSERT_EQ(Ddk_ShuffleHeap(dd, order.data()), 1);  // nodes cross: exchanges
  EXPECT_GT(Ddk_ReadOrderChanges(dd), n);
  n = Ddk_ReadOrderChanges(dd);
  const int collections = Ddk_ReadGarbageCollections(dd);
  ASSERT_EQ(Ddk_ShuffleHeap(dd, order.data()), 1);  // the current order: nothing to do
  EXPECT_EQ(Ddk_ReadOrderChanges(dd), n);
  EXPECT_EQ(Ddk_ReadGarbageCollections(dd), collections);
  dropAll(fns);
  // Only the variables' own nodes are left (no edge between levels): the
  // order is installed by relabelling the levels.
  for (int i = 0; i < kMaxVars; i++) order[i] = i;
  ASSERT_EQ(Ddk_ShuffleHeap(dd, order.data()), 1);
  EXPECT_GT(Ddk_ReadOrderChanges(dd), n);
}

TEST(DdkOrderChanges, NewVariablesMoveLevelsOnlyWhenInsertedAbove) {
  DdkManager* dd = makeManager(4);
  const unsigned long n = Ddk_ReadOrderChanges(dd);
  ASSERT_NE(Ddk_bddNewVar(dd), nullptr);  // at the bottom
  EXPECT_EQ(Ddk_ReadOrderChanges(dd), n);
  ASSERT_NE(Ddk_bddNewVarAtLevel(dd, 0), nullptr);  // every level below moves
  EXPECT_GT(Ddk_ReadOrderChanges(dd), n);
  for (int i = 0; i < Ddk_ReadSize(dd); i++) EXPECT_EQ(Ddk_ReadPerm(dd, Ddk_ReadInvPerm(dd, i)), i);
  Ddk_Quit(dd);
}

// Sifting a group down reads its levels from the bottom up to the one that
// links back to the bottom: a pair whose bottom level holds one node stays
// where it is, whatever the level above it holds.
TEST(GroupSifting, PairWithOneNodeAtTheBottomIsNotSiftedDown) {
  DdkManager* dd = makeManager(3);
  ASSERT_NE(dd, nullptr);
  DdkNode* f = Ddk_bddAnd(dd, Ddk_bddIthVar(dd, 0), Ddk_bddIthVar(dd, 2));
  Ddk_Ref(f);
  DdkNode* g = Ddk_bddOr(dd, Ddk_bddIthVar(dd, 0), Ddk_bddIthVar(dd, 2));
  Ddk_Ref(g);
  // Variables 0 and 1 as one fixed block; level 1 holds only its projection
  // function, referenced from outside (so the block's own nodes bound no
  // move); variable 2 stays where it is.
  DdkNode* x1 = Ddk_bddIthVar(dd, 1);
  Ddk_Ref(x1);
  ASSERT_NE(Ddk_MakeTreeNode(dd, 0, 2, MTR_FIXED), nullptr);
  Ddk_bddBindVar(dd, 2);
  ASSERT_EQ(dd->subtables[1].keys, 1u);
  ASSERT_GT(dd->subtables[0].keys, 1u);
  ASSERT_EQ(Ddk_ReduceHeap(dd, 14, 0), 1);
  EXPECT_EQ(ddTotalNumberSwapping, 0);
  for (int i = 0; i < 3; i++) EXPECT_EQ(Ddk_ReadPerm(dd, i), i);
  Ddk_RecursiveDeref(dd, x1);
  Ddk_RecursiveDeref(dd, f);
  Ddk_RecursiveDeref(dd, g);
  Ddk_Quit(dd);
}

// Variables interact only when they meet in the support of one root; a
// variable alone, or unused, interacts with nothing.
TEST(GroupSifting, InteractionFollowsSupportsOfRoots) {
  DdkManager* dd = makeManager(4);
  DdkNode* f = Ddk_bddAnd(dd, Ddk_bddIthVar(dd, 0), Ddk_bddIthVar(dd, 1));
  Ddk_Ref(f);
  DdkNode* g = Ddk_Not(Ddk_bddIthVar(dd, 2));
  Ddk_Ref(g);
  ASSERT_EQ(ddkInitInteract(dd), 1);
  const struct {
    int x, y, want;
  } cases[] = {{0, 1, 1}, {1, 0, 1}, {0, 2, 0}, {1, 2, 0}, {2, 3, 0}, {0, 3, 0}};
  for (const auto& c : cases) EXPECT_EQ(ddkTestInteract(dd, c.x, c.y), c.want) << c.x << " " << c.y;
  ddkFreeInteract(dd);
  EXPECT_EQ(Ddk_DebugCheck(dd), 0);  // the marks of the walk are gone
  Ddk_RecursiveDeref(dd, f);
  Ddk_RecursiveDeref(dd, g);
  Ddk_Quit(dd);
}

// An unknown aggregation setting fails group sifting; its converging form
// goes on with the window pass and prints the message once per pass.
TEST(GroupSifting, UnknownAggregationSetting) {
  for (int method : {14, 15}) {
    DdkManager* dd = makeManager(3);
    FILE* err = tmpfile();
    Ddk_SetStderr(dd, err);
    DdkNode* f = Ddk_bddAnd(dd, Ddk_bddIthVar(dd, 0), Ddk_bddIthVar(dd, 1));
    Ddk_Ref(f);
    Ddk_SetGroupcheck(dd, 3);
    EXPECT_EQ(Ddk_ReduceHeap(dd, method, 0), method == 14 ? 0 : 1) << method;
    fflush(err);
    rewind(err);
    std::string all;
    for (int ch; (ch = fgetc(err)) != EOF;) all += (char)ch;
    EXPECT_EQ(all, "Unknown group ckecking method\n") << method;  // one pass: the order is already best
    Ddk_RecursiveDeref(dd, f);
    Ddk_SetStderr(dd, stderr);
    fclose(err);
    Ddk_Quit(dd);
  }
}

// The exchange of random swapping and annealing trades the two variables:
// the levels between them keep their order.
TEST(ReorderExchange, TradesTheTwoVariables) {
  struct Case {
    int x, y;
    std::vector<int> want;  // variables from the top after the exchange
  } cases[] = {
      {0, 1, {1, 0, 2, 3, 4}}, {0, 2, {2, 1, 0, 3, 4}}, {0, 3, {3, 1, 2, 0, 4}},
      {0, 4, {4, 1, 2, 3, 0}}, {1, 4, {0, 4, 2, 3, 1}},
  };
  for (const Case& c : cases) {
    DdkManager* dd = makeManager(5);
    ASSERT_NE(dd, nullptr);
    DdkMove* moves = ddkExchangeMoves(dd, c.x, c.y, ddkReorderSize(dd), 1e9, [&](int lo, int hi, DdkMove* ms) {
      int size = ddkSwapInPlace(dd, lo, hi);
      return size == 0 ? nullptr : ddkNewMove(dd, lo, hi, 0, size, ms);
    });
    ASSERT_NE(moves, DDK_MOVES_FAILED);
    ddkFreeMoves(dd, moves);
    for (int l = 0; l < 5; l++) EXPECT_EQ(Ddk_ReadInvPerm(dd, l), c.want[(size_t)l]) << c.x << " " << c.y << " " << l;
    Ddk_Quit(dd);
  }
  // Stopped by the growth bound after the third exchange of a trade over
  // levels 0..3 (variable 3 then at level 1): one more exchange at the
  // lower walk's end brings it to level 0.
  DdkManager* dd = makeManager(5);
  ASSERT_NE(dd, nullptr);
  int made = 0;
  const int start = ddkReorderSize(dd);
  DdkMove* moves = ddkExchangeMoves(dd, 0, 3, start, 1.5, [&](int lo, int hi, DdkMove* ms) {
    int size = ddkSwapInPlace(dd, lo, hi);
    if (++made == 3) size = 1000 * start;
    return size == 0 ? nullptr : ddkNewMove(dd, lo, hi, 0, size, ms);
  });
  ASSERT_NE(moves, DDK_MOVES_FAILED);
  ddkFreeMoves(dd, moves);
  EXPECT_EQ(made, 4);
  const int want[] = {3, 1, 0, 2, 4};
  for (int l = 0; l < 5; l++) EXPECT_EQ(Ddk_ReadInvPerm(dd, l), want[l]) << l;
  Ddk_Quit(dd);
}

TEST_F(ReorderTest, BoundVariableIsNotSifted) {
  std::vector<Fn> fns = many(20, 6);
  // Bind all but one: only exchanges made by the free variable move others.
  for (int i = 1; i < kMaxVars; i++) Ddk_bddBindVar(dd, i);
  std::vector<int> rel;
  for (int i = 0; i < kMaxVars; i++)
    if (i != 0) rel.push_back(Ddk_ReadPerm(dd, i));
  ASSERT_EQ(Ddk_ReduceHeap(dd, 4, 0), 1);
  std::vector<int> after;
  for (int i = 0; i < kMaxVars; i++)
    if (i != 0) after.push_back(Ddk_ReadPerm(dd, i));
  EXPECT_TRUE(std::is_sorted(after.begin(), after.end()));  // relative order of bound ones kept
  for (int i = 1; i < kMaxVars; i++) Ddk_bddUnbindVar(dd, i);
  verify(fns);
  dropAll(fns);
}

TEST_F(ReorderTest, NextThresholdAndCycle) {
  std::vector<Fn> fns = many(10, 6);
  Ddk_SetReorderingCycle(dd, 3);
  double mg = Ddk_ReadMaxGrowth(dd);
  for (int i = 0; i < 22; i++) ASSERT_EQ(Ddk_ReduceHeap(dd, 4, 0), 1);
  EXPECT_EQ(Ddk_ReadMaxGrowth(dd), mg);
  // From the 20th reordering on, a threshold not above the old one grows by 20.
  Ddk_SetNextReordering(dd, 1000000);
  ASSERT_EQ(Ddk_ReduceHeap(dd, 4, 0), 1);
  EXPECT_EQ(Ddk_ReadNextReordering(dd), 1000020u);
  verify(fns);
  dropAll(fns);
}

TEST_F(ReorderTest, AutomaticReorderingUnderLoad) {
  for (int method : {4, 2, 5}) {
    SCOPED_TRACE(method);
    Ddk_AutodynEnable(dd, method);
    Ddk_SetNextReordering(dd, 200);
    unsigned start = Ddk_ReadReorderings(dd);
    std::vector<Fn> fns = many(60, 7);
    EXPECT_GT(Ddk_ReadReorderings(dd), start);
    verify(fns);
    // Quantification restarts after a reordering in its middle, too.
    int vars[] = {1, 4, 7, 10};
    DdkNode* cube = keep(Ddk_IndicesToCube(dd, vars, 4));
    unsigned before = Ddk_ReadReorderings(dd);
    for (size_t i = 0; i + 1 < fns.size(); i += 2) {
      Ddk_SetNextReordering(dd, Ddk_ReadKeys(dd) - Ddk_ReadDead(dd) + 5);
      DdkNode* e = keep(Ddk_bddAndAbstract(dd, fns[i].f, fns[i + 1].f, cube));
      TT want = fns[i].t & fns[i + 1].t;
      for (int v : vars) want = existTT(want, v);
      EXPECT_EQ(bddTT(dd, e), want);
      drop(e);
    }
    drop(cube);
    EXPECT_GT(Ddk_ReadReorderings(dd), before);
    EXPECT_EQ(Ddk_DebugCheck(dd), 0);
    Ddk_AutodynDisable(dd);
    dropAll(fns);
  }
}

TEST_F(ReorderTest, AutomaticMethodNoneDoesNotBlockOperations) {
  Ddk_AutodynEnable(dd, 1);
  Ddk_SetNextReordering(dd, 10);
  std::vector<Fn> fns = many(5, 5);
  for (const Fn& f : fns) EXPECT_EQ(bddTT(dd, f.f), f.t);
  Ddk_AutodynDisable(dd);
  dropAll(fns);
}

TEST_F(ReorderTest, ReportHooksPrint) {
  FILE* out = tmpfile();
  Ddk_SetStdout(dd, out);
  ASSERT_EQ(Ddk_EnableReorderingReporting(dd), 1);
  EXPECT_EQ(Ddk_ReorderingReporting(dd), 1);
  std::vector<Fn> fns = many(5, 5);
  ASSERT_EQ(Ddk_ReduceHeap(dd, 5, 0), 1);
  rewind(out);
  char buf[256] = {0};
  ASSERT_NE(fgets(buf, sizeof buf, out), nullptr);
  EXPECT_EQ(std::string(buf).rfind("BDD reordering with converging sifting: from ", 0), 0u) << buf;
  EXPECT_NE(std::string(buf).find(" nodes in "), std::string::npos);
  // An unknown method: the line is begun, then the hook gives up.
  EXPECT_EQ(Ddk_StdPreReordHook(dd, "ZDD", (void*)(intptr_t)99), 0);
  fflush(out);
  rewind(out);
  std::string all;
  for (int ch; (ch = fgetc(out)) != EOF;) all += (char)ch;
  const std::string tail = "ZDD reordering with ";
  ASSERT_GE(all.size(), tail.size());
  EXPECT_EQ(all.substr(all.size() - tail.size()), tail) << all;
  ASSERT_EQ(Ddk_DisableReorderingReporting(dd), 1);
  EXPECT_EQ(Ddk_ReorderingReporting(dd), 0);
  Ddk_SetStdout(dd, stdout);
  fclose(out);
  dropAll(fns);
}

TEST_F(ReorderTest, DebugCheckReportsRefCountErrors) {
  FILE* err = tmpfile();
  Ddk_SetStderr(dd, err);
  EXPECT_EQ(Ddk_DebugCheck(dd), 0);
  DdkNode* a = keep(Ddk_bddAnd(dd, var(0), var(1)));
  DdkNode* f = keep(Ddk_bddOr(dd, a, var(2)));
  DdkNode* g = keep(Ddk_bddXor(dd, a, var(2)));
  DdkNode* child = Ddk_Regular(var(2));  // a child of nodes of both f and g
  uint32_t saved = child->ref;
  child->ref = 1;  // fewer than its parents
  EXPECT_EQ(Ddk_DebugCheck(dd), 1);
  child->ref = saved;
  const std::string line = firstLineOf(err);
  EXPECT_EQ(line.rfind("ref count error at node", 0), 0u) << line;
  EXPECT_EQ(Ddk_DebugCheck(dd), 0);
  Ddk_SetStderr(dd, stderr);
  fclose(err);
  // Branches of a complemented handle are complemented.
  DdkNode *t, *e;
  ddkGetBranches(Ddk_Not(f), &t, &e);
  EXPECT_EQ(t, Ddk_Not(Ddk_Regular(f)->thenp));
  EXPECT_EQ(e, Ddk_Not(Ddk_Regular(f)->elsep));
  drop(a);
  drop(f);
  drop(g);
}

// Wrong counters and a corrupted permutation are reported, and the nodes of
// a level whose permutation entry is wrong are still checked.
TEST_F(ReorderTest, DebugCheckReportsCountersAndPermutation) {
  FILE* err = tmpfile();
  Ddk_SetStderr(dd, err);
  DdkNode* f = keep(Ddk_bddAnd(dd, var(0), var(1)));
  dd->keys++;
  EXPECT_EQ(Ddk_DebugCheck(dd), 1);
  EXPECT_EQ(firstLineOf(err), "Error: wrong number of total nodes\n");
  EXPECT_EQ(Ddk_CheckKeys(dd), 0);  // only a table's own keys count
  dd->keys--;
  EXPECT_EQ(Ddk_DebugCheck(dd), 0);

  fclose(err);
  err = tmpfile();
  Ddk_SetStderr(dd, err);
  const int saved = dd->invperm[0];
  dd->invperm[0] = dd->invperm[1];
  EXPECT_EQ(Ddk_DebugCheck(dd), 1);
  dd->invperm[0] = saved;
  fflush(err);
  rewind(err);
  std::string all;
  for (int ch; (ch = fgetc(err)) != EOF;) all += (char)ch;
  EXPECT_EQ(all.rfind("Permutation corrupted: invperm[0] = 1\t perm[1] = 1\n", 0), 0u) << all;
  EXPECT_NE(all.find("Error: node has illegal index\n"), std::string::npos) << all;
  EXPECT_EQ(Ddk_DebugCheck(dd), 0);
  Ddk_SetStderr(dd, stderr);
  fclose(err);
  drop(f);
}

// N-queens with automatic reordering gives the known solution counts.
TEST(ReorderQueens, AutomaticReorderingKeepsAnswers) {
  const double want[] = {0, 1, 0, 0, 2, 10, 4, 40};
  for (int N : {4, 5, 6}) {
    DdkManager* dd = makeManager(N * N);
    Ddk_AutodynEnable(dd, 4);
    Ddk_SetNextReordering(dd, 60);
    auto X = [&](int r, int c) { return Ddk_bddIthVar(dd, r * N + c); };
    DdkNode* q = Ddk_ReadTrue(dd);
    Ddk_Ref(q);
    auto conj = [&](DdkNode* g) {
      Ddk_Ref(g);
      DdkNode* r = Ddk_bddAnd(dd, q, g);
      ASSERT_NE(r, nullptr);
      Ddk_Ref(r);
      Ddk_RecursiveDeref(dd, g);
      Ddk_RecursiveDeref(dd, q);
      q = r;
    };
    for (int r = 0; r < N; r++) {
      DdkNode* row = Ddk_ReadLogicFalse(dd);
      Ddk_Ref(row);
      for (int c = 0; c < N; c++) {
        DdkNode* o = Ddk_bddOr(dd, row, X(r, c));
        Ddk_Ref(o);
        Ddk_RecursiveDeref(dd, row);
        row = o;
      }
      conj(row);
      Ddk_RecursiveDeref(dd, row);
    }
    for (int r = 0; r < N; r++)
      for (int c = 0; c < N; c++)
        for (int r2 = 0; r2 < N; r2++)
          for (int c2 = 0; c2 < N; c2++) {
            if (r * N + c >= r2 * N + c2) continue;
            if (r == r2 || c == c2 || r - c == r2 - c2 || r + c == r2 + c2)
              conj(Ddk_bddNand(dd, X(r, c), X(r2, c2)));
          }
    EXPECT_EQ(Ddk_CountMinterm(dd, q, N * N), want[N]) << N;
    EXPECT_GT(Ddk_ReadReorderings(dd), 0u) << N;
    EXPECT_EQ(Ddk_DebugCheck(dd), 0);
    Ddk_RecursiveDeref(dd, q);
    Ddk_Quit(dd);
  }
}

}  // namespace

namespace {

TEST(ReorderAlign, BddOrderFollowsZddGroups) {
  for (auto [nz, want] : {std::pair{7, 0}, std::pair{6, 1}}) {
    DdkManager* dd = Ddk_Init(3, (unsigned)nz, 256, 4096, 0, leafZero(), leafOne(), leafFalse(), leafTrue(), printLeaf,
                              nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(ddkBddAlignToZdd(dd), want) << nz;
    EXPECT_EQ(Ddk_DebugCheck(dd), 0);
    Ddk_Quit(dd);
  }
}

// A group of which only one variable exists yet leaves a one-level range:
// every method treats it as done (annealing and random exchange would
// otherwise draw a second level forever, the windows would fail).
TEST(ReorderTree, OneExistingLevelOfAGroupIsLeftAsItIs) {
  for (int method : {2, 4, 8, 11, 16, 21}) {
    DdkManager* dd = makeManager(1);
    ASSERT_NE(Ddk_MakeTreeNode(dd, 0, 2, MTR_DEFAULT), nullptr);
    EXPECT_EQ(Ddk_ReduceHeap(dd, method, 0), 1) << method;
    EXPECT_EQ(Ddk_ReadInvPerm(dd, 0), 0);
    Ddk_Quit(dd);
  }
}

TEST(ReorderCheck, HeapProfileListsLevels) {
  DdkManager* dd = makeManager(3);
  FILE* out = tmpfile();
  Ddk_SetStdout(dd, out);
  DdkNode* f = Ddk_bddAnd(dd, Ddk_bddIthVar(dd, 0), Ddk_bddIthVar(dd, 2));
  Ddk_Ref(f);
  ASSERT_EQ(ddkHeapProfile(dd), 1);
  rewind(out);
  std::string text;
  char buf[256];
  while (fgets(buf, sizeof buf, out) != nullptr) text += buf;
  EXPECT_NE(text.find("*** DD heap profile for 0x"), std::string::npos);
  EXPECT_NE(text.find("    0:     2 nodes\n"), std::string::npos) << text;  // x0 and x0 & x2; the four leaves are the largest table
  EXPECT_NE(text.find("Summary: 4 tables, 4 non-empty, largest: 2147483647 (with 4 nodes)\n"), std::string::npos) << text;
  Ddk_RecursiveDeref(dd, f);
  Ddk_SetStdout(dd, stdout);
  fclose(out);
  Ddk_Quit(dd);
}

}  // namespace
