// Generalised cofactors, cofactors by a cube, essential variables and
// literal sets against their defining laws on truth tables, under natural
// and reversed variable orders.
#include "ddkRandomFn.h"

#include <cstdlib>
#include <vector>

using namespace ddktest;

namespace {

// Checks BDD operations by brute force: a random truth table is built into a diagram, the
// operation runs on the diagram, and its result is converted back and compared with a table
// computed directly from the definition. Fixed examples instead compare node pointers, which works
// because equal functions share one node under a given order. Results that must outlive later
// operations are held with keep and released with drop. The OrderedTest cases run once per
// variable order, while the clause reader test at the end needs no manager.
constexpr unsigned kAll = 1u << kMaxVars;

// Variable i is in the support when flipping bit i of some assignment changes the value. The
// answer goes into dep, which is reset to kMaxVars entries although only the first nv are tested;
// t itself is returned unchanged.
TT supportTT(const TT& t, int nv, std::vector<bool>* dep) {
  dep->assign(kMaxVars, false);
  for (int i = 0; i < nv; i++)
    for (unsigned a = 0; a < kAll; a++)
      if (t[a] != t[a ^ (1u << i)]) (*dep)[i] = true;
  return t;
}

using CofTest = OrderedTest;

// f ↓ c is f at the point of c nearest to x, where a difference in a
// variable weighs more than all differences below its level together.
TEST_P(CofTest, ConstrainIsFAtTheNearestPointOfC) {
  for (int round = 0; round < 25; round++) {
    int nv = 2 + pick(6);
    TT ft = randomTT(nv), ct = randomTT(nv, 1 + pick(6));
    // An empty c has no nearest point, so the law says nothing about it.
    if (ct.none()) continue;
    DdkNode* f = build(ft, nv);
    DdkNode* c = build(ct, nv);
    DdkNode* r = keep(Ddk_bddConstrain(dd, f, c));
    TT want;
    unsigned mask = (1u << nv) - 1;
    for (unsigned x = 0; x < kAll; x++) {
      unsigned best = 0;
      unsigned long bestDist = ~0ul;
      for (unsigned y0 = 0; y0 <= mask; y0++) {
        // Bits nv and above are copied from x, so only the 2^nv settings of the lower variables
        // are tried.
        unsigned y = (x & ~mask) | y0;
        if (!ct[y]) continue;
        unsigned long d = 0;
        // The weight depends on the level, not the index: the three bottom levels weigh 4, 2 and
        // 1, so a difference at the first outweighs both others (3). Different y give different
        // sums, so the nearest point is unique.
        for (int i = 0; i < nv; i++)
          if (((x ^ y) >> i) & 1) d += 1ul << (kMaxVars - 1 - Ddk_ReadPerm(dd, i));
        if (d < bestDist) {
          bestDist = d;
          best = y;
        }
      }
      if (ft[best]) want.set(x);
    }
    EXPECT_EQ(bddTT(dd, r), want) << "round " << round;
    drop(r);
    drop(f);
    drop(c);
  }
}

TEST_P(CofTest, RestrictAgreesOnCareSetAndNeverGrows) {
  for (int round = 0; round < 40; round++) {
    int nv = 2 + pick(8);
    TT ft = randomTT(nv, 1 + pick(6));
    // Care sets sometimes mention variables f does not use.
    TT ct = randomTT(nv + (nv < kMaxVars ? 1 : 0), 1 + pick(6));
    DdkNode* f = build(ft, nv);
    DdkNode* c = build(ct, nv + (nv < kMaxVars ? 1 : 0));
    DdkNode* r = keep(Ddk_bddRestrict(dd, f, c));
    // Outside ct the result is free, so both sides are masked before comparing.
    EXPECT_EQ(bddTT(dd, r) & ct, ft & ct) << "round " << round;
    EXPECT_TRUE(r == f || Ddk_DagSize(r) < Ddk_DagSize(f));
    std::vector<bool> depF, depR;
    // All kMaxVars variables are examined, not just nv, so that one brought in from the care set
    // would show up.
    supportTT(ft, kMaxVars, &depF);
    supportTT(bddTT(dd, r), kMaxVars, &depR);
    for (int i = 0; i < kMaxVars; i++) EXPECT_TRUE(depF[i] || !depR[i]) << "restrict added variable " << i;
    drop(r);
    drop(f);
    drop(c);
  }
}

TEST_P(CofTest, GeneralisedCofactorEdgeCases) {
  DdkNode* x = var(0);
  DdkNode* y = var(1);
  DdkNode* f = keep(Ddk_bddXor(dd, x, var(2)));
  struct {
    DdkNode* f;
    DdkNode* c;
    DdkNode* want;
  } cases[] = {
      {f, one(), f}, {f, zero(), zero()}, {f, y, f},  // no shared variable
      {x, x, one()}, {x, Ddk_Not(x), zero()},
  };
  for (auto& k : cases) EXPECT_EQ(Ddk_bddRestrict(dd, k.f, k.c), k.want);
  // Constrain by a cube is the cofactor; restrict of x ∧ y by x is y.
  DdkNode* xy = keep(Ddk_bddAnd(dd, x, y));
  // With x fixed to 1, x xor var(2) becomes the complement of var(2).
  EXPECT_EQ(Ddk_bddConstrain(dd, f, x), Ddk_Not(var(2)));
  EXPECT_EQ(Ddk_bddRestrict(dd, xy, x), y);
  // Squeeze: equal or ordered bounds answer the lower one.
  EXPECT_EQ(Ddk_bddSqueeze(dd, f, f), f);
  EXPECT_EQ(Ddk_bddSqueeze(dd, xy, x), xy);
  // The bounds are reversed here: x does not imply x ∧ y, so no function lies between them.
  EXPECT_EQ(Ddk_bddSqueeze(dd, x, xy), nullptr);
  Ddk_ClearErrorCode(dd);
  drop(xy);
  drop(f);
}

TEST_P(CofTest, ConstrainDecompositionConjoinsToF) {
  for (int round = 0; round < 20; round++) {
    int nv = 1 + pick(7);
    // Round 0 uses the empty table, which covers the constant zero function.
    TT ft = round == 0 ? TT() : randomTT(nv, 1 + pick(7));
    DdkNode* f = build(ft, nv);
    // The array has one referenced component per variable; each is dropped in the loop and the
    // array itself is freed afterwards.
    DdkNode** comp = Ddk_bddConstrainDecomp(dd, f);
    ASSERT_NE(comp, nullptr);
    DdkNode* conj = keep(one());
    for (int i = 0; i < kMaxVars; i++) {
      // A component mentions its own variable and lower ones only.
      std::vector<bool> dep;
      supportTT(bddTT(dd, comp[i]), kMaxVars, &dep);
      for (int j = 0; j < kMaxVars; j++)
        if (dep[j]) {
          EXPECT_GE(Ddk_ReadPerm(dd, j), Ddk_ReadPerm(dd, i));
        }
      // The new product is held before the old one is dropped, so nodes they share stay
      // referenced.
      DdkNode* t = keep(Ddk_bddAnd(dd, conj, comp[i]));
      drop(conj);
      conj = t;
      drop(comp[i]);
    }
    free(comp);
    EXPECT_EQ(conj, f) << "round " << round;
    drop(conj);
    drop(f);
  }
}

TEST_P(CofTest, CofactorByCubeFixesItsLiterals) {
  for (int round = 0; round < 30; round++) {
    int nv = 2 + pick(8);
    TT ft = randomTT(nv);
    DdkNode* f = build(ft, nv);
    TT ct;
    int lits[kMaxVars];
    DdkNode* c = randomCube(nv, &ct, lits);
    DdkNode* r = keep(Ddk_Cofactor(dd, Ddk_Not(f), c));
    TT want;
    for (unsigned a = 0; a < kAll; a++) {
      // A negative entry in lits means the variable is absent from the cube. With lits[0] = 1,
      // lits[2] = 0 and the rest absent, a = 4 becomes 5 and then b = 1.
      unsigned b = a;
      for (int i = 0; i < kMaxVars; i++)
        if (lits[i] >= 0) b = lits[i] ? b | (1u << i) : b & ~(1u << i);
      // Negated because the cofactor was taken of the complement of f.
      if (!ft[b]) want.set(a);
    }
    EXPECT_EQ(bddTT(dd, r), want) << "round " << round;
    drop(r);
    drop(c);
    drop(f);
  }
  // A disjunction of two variables is not a cube, so the call must return null and set the error
  // code, which is cleared afterwards.
  DdkNode* notCube = keep(Ddk_bddOr(dd, var(0), var(1)));
  EXPECT_EQ(Ddk_Cofactor(dd, var(2), notCube), nullptr);
  EXPECT_EQ(Ddk_ReadErrorCode(dd), DDK_INVALID_ARG);
  Ddk_ClearErrorCode(dd);
  drop(notCube);
}

TEST_P(CofTest, EssentialsAndLiteralSetsMatchBruteForce) {
  for (int round = 0; round < 40; round++) {
    int nv = 2 + pick(8);
    // A cube conjoined with a random function has essentials to find.
    TT ct;
    int lits[kMaxVars];
    DdkNode* c = randomCube(nv, &ct, lits);
    // When pick(4) gives 0 the mask is all ones, leaving the random function without forced
    // literals.
    TT ft = randomTT(nv, 2 + pick(6)) & (pick(4) ? ct : ~TT());
    DdkNode* f = build(ft, nv);
    TT want;
    want.set();
    // An empty function implies every literal and its complement, which would reduce want to the
    // empty set; skipping the loop keeps the expected answer at constant one.
    for (int i = 0; i < kMaxVars && ft.any(); i++) {
      if ((ft & ~varTT(i)).none()) want &= varTT(i);
      if ((ft & varTT(i)).none()) want &= ~varTT(i);
    }
    DdkNode* ess = keep(Ddk_FindEssential(dd, f));
    EXPECT_EQ(bddTT(dd, ess), want) << "round " << round;
    // For the zero function each query must answer 1, even though the essential cube is then
    // constant one; otherwise the literal is essential exactly when the cube implies it.
    for (int i = 0; i < nv; i++)
      for (int phase = 0; phase < 2; phase++)
        EXPECT_EQ(Ddk_bddIsVarEssential(dd, f, i, phase), ft.any() ? Ddk_bddLeq(dd, ess, Ddk_NotCond(var(i), !phase)) : 1);

    // Literal sets of two random cubes.
    TT dt;
    int lits2[kMaxVars];
    DdkNode* d = randomCube(nv, &dt, lits2);
    TT common;
    common.set();
    // A literal is common only if both cubes have the variable in the same phase.
    for (int i = 0; i < kMaxVars; i++)
      if (lits[i] >= 0 && lits[i] == lits2[i]) common &= lits[i] ? varTT(i) : ~varTT(i);
    DdkNode* li = keep(Ddk_bddLiteralSetIntersection(dd, c, d));
    EXPECT_EQ(bddTT(dd, li), common) << "round " << round;
    drop(li);
    drop(d);
    drop(ess);
    drop(f);
    drop(c);
  }
}

TEST_P(CofTest, EssentialAndLiteralSetExamples) {
  DdkNode* x = var(0);
  DdkNode* y = var(1);
  DdkNode* xny = keep(Ddk_bddAnd(dd, x, Ddk_Not(y)));
  DdkNode* xy = keep(Ddk_bddAnd(dd, x, y));
  DdkNode* xoy = keep(Ddk_bddOr(dd, x, y));
  EXPECT_EQ(Ddk_FindEssential(dd, xny), xny);
  EXPECT_EQ(Ddk_FindEssential(dd, xoy), one());
  EXPECT_EQ(Ddk_FindEssential(dd, one()), one());
  EXPECT_EQ(Ddk_bddLiteralSetIntersection(dd, xy, xny), x);
  // Opposite phases share no literal, which leaves the empty cube, constant one.
  EXPECT_EQ(Ddk_bddLiteralSetIntersection(dd, x, Ddk_Not(x)), one());
  EXPECT_EQ(Ddk_bddIsVarEssential(dd, xy, 1, 1), 1);
  EXPECT_EQ(Ddk_bddIsVarEssential(dd, xy, 1, 0), 0);
  drop(xny);
  drop(xy);
  drop(xoy);
}

INSTANTIATE_TEST_SUITE_P(Orders, CofTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "reversed" : "natural"; });

TEST(DdkTlcInfo, ReadIthClause) {
  auto* tlc = (DdkTlcInfo*)malloc(sizeof(DdkTlcInfo));
  tlc->vars = (unsigned*)malloc(4 * sizeof(unsigned));
  tlc->phases = (uint64_t*)malloc(sizeof(uint64_t));
  tlc->vars[0] = 3, tlc->vars[1] = 5, tlc->vars[2] = 7, tlc->vars[3] = 2;
  // Clause i uses entries 2i and 2i+1 of vars and the same bits of phases. Read from bit 0, 0x6 is
  // 0, 1, 1, 0, so clause 1 has variables 7 and 2 with phases 1 and 0.
  tlc->phases[0] = 0x6;  // clause 0: (0, 1), clause 1: (1, 0)
  tlc->cnt = 2;
  unsigned v1, v2;
  int p1, p2;
  ASSERT_EQ(Ddk_ReadIthClause(tlc, 1, &v1, &v2, &p1, &p2), 1);
  EXPECT_EQ(v1, 7u);
  EXPECT_EQ(v2, 2u);
  EXPECT_EQ(p1, 1);
  EXPECT_EQ(p2, 0);
  ASSERT_EQ(Ddk_ReadIthClause(tlc, 0, &v1, &v2, &p1, &p2), 1);
  EXPECT_EQ(p1, 0);
  EXPECT_EQ(p2, 1);
  // With cnt at 2 the valid indices are 0 and 1; an index equal to the count answers 0, as does a
  // null table.
  EXPECT_EQ(Ddk_ReadIthClause(tlc, 2, &v1, &v2, &p1, &p2), 0);
  EXPECT_EQ(Ddk_ReadIthClause(nullptr, 0, &v1, &v2, &p1, &p2), 0);
  Ddk_tlcInfoFree(tlc);
}

}  // namespace
