// Composition, permutation, swapping and the variable map against
// substitution in truth tables, under natural and reversed variable orders.
#include "ddkRandomFn.h"

#include <algorithm>
#include <vector>

using namespace ddktest;

namespace {

constexpr unsigned kAll = 1u << kMaxVars;

// Truth table of f with variable i replaced by the function subst[i].
TT substituteTT(const TT& f, const std::vector<TT>& subst) {
  TT r;
  for (unsigned a = 0; a < kAll; a++) {
    unsigned b = 0;
    for (int i = 0; i < kMaxVars; i++)
      if (subst[i][a]) b |= 1u << i;
    if (f[b]) r.set(a);
  }
  return r;
}

std::vector<TT> identitySubst() {
  std::vector<TT> s;
  for (int i = 0; i < kMaxVars; i++) s.push_back(varTT(i));
  return s;
}

using ComposeTest = OrderedTest;

TEST_P(ComposeTest, ComposeMatchesSubstitution) {
  for (int round = 0; round < 30; round++) {
    int nv = 2 + pick(7);
    TT ft = randomTT(nv), gt = randomTT(nv);
    DdkNode* f = build(ft, nv);
    DdkNode* g = build(gt, nv);
    int v = pick(nv);
    std::vector<TT> s = identitySubst();
    s[v] = gt;
    for (DdkNode* gg : {g, Ddk_Not(g)}) {
      DdkNode* r = keep(Ddk_bddCompose(dd, f, gg, v));
      s[v] = gg == g ? gt : ~gt;
      EXPECT_EQ(bddTT(dd, r), substituteTT(ft, s)) << "round " << round << " var " << v;
      drop(r);
    }
    // Complemented f goes through the same cache entry with the mark.
    DdkNode* rn = keep(Ddk_bddCompose(dd, Ddk_Not(f), g, v));
    s[v] = gt;
    EXPECT_EQ(bddTT(dd, rn), ~substituteTT(ft, s));
    drop(rn);
    drop(f);
    drop(g);
  }
}

TEST_P(ComposeTest, PermuteSwapAndVarMapMatchRenaming) {
  for (int round = 0; round < 20; round++) {
    int nv = 2 + pick(8);
    TT ft = randomTT(nv);
    DdkNode* f = build(ft, nv);
    std::vector<int> perm(kMaxVars);
    for (int i = 0; i < kMaxVars; i++) perm[i] = i;
    std::shuffle(perm.begin(), perm.end(), rng);
    std::vector<TT> s(kMaxVars);
    for (int i = 0; i < kMaxVars; i++) s[i] = varTT(perm[i]);
    DdkNode* r = keep(Ddk_bddPermute(dd, f, perm.data()));
    EXPECT_EQ(bddTT(dd, r), substituteTT(ft, s));
    drop(r);

    // A shift of the support past the unused variables keeps the relative
    // order of the renamed variables (as current-to-next renaming does),
    // and is built without if-then-else under the natural order.
    std::vector<int> shift(kMaxVars);
    const int off = kMaxVars - nv;
    for (int i = 0; i < kMaxVars; i++) shift[i] = i < nv ? i + off : i - nv;
    for (int i = 0; i < kMaxVars; i++) s[i] = varTT(shift[i]);
    for (DdkNode* ff : {f, Ddk_Not(f)}) {
      DdkNode* rs = keep(Ddk_bddPermute(dd, ff, shift.data()));
      EXPECT_EQ(bddTT(dd, rs), ff == f ? substituteTT(ft, s) : ~substituteTT(ft, s)) << "round " << round;
      drop(rs);
    }

    // Swap the first half of the variables with the second half.
    std::vector<DdkNode*> x, y;
    std::vector<TT> sw = identitySubst();
    for (int i = 0; i < kMaxVars / 2; i++) {
      x.push_back(var(i));
      y.push_back(var(i + kMaxVars / 2));
      sw[i] = varTT(i + kMaxVars / 2);
      sw[i + kMaxVars / 2] = varTT(i);
    }
    DdkNode* sr = keep(Ddk_bddSwapVariables(dd, f, x.data(), y.data(), (int)x.size()));
    TT want = substituteTT(ft, sw);
    EXPECT_EQ(bddTT(dd, sr), want);
    DdkNode* back = Ddk_bddSwapVariables(dd, sr, x.data(), y.data(), (int)x.size());
    EXPECT_EQ(back, f);

    // The variable map performs the same exchange.
    ASSERT_EQ(Ddk_SetVarMap(dd, x.data(), y.data(), (int)x.size()), 1);
    DdkNode* mr = Ddk_bddVarMap(dd, Ddk_Not(f));
    EXPECT_EQ(mr, Ddk_Not(sr));
    drop(sr);
    drop(f);
  }
}

TEST_P(ComposeTest, VectorComposeMatchesSimultaneousSubstitution) {
  for (int round = 0; round < 15; round++) {
    int nv = 2 + pick(6);
    TT ft = randomTT(nv);
    DdkNode* f = build(ft, nv);
    std::vector<DdkNode*> vec(kMaxVars);
    std::vector<TT> s = identitySubst();
    for (int i = 0; i < kMaxVars; i++) {
      // Substitute some variables, keep the others (including the one
      // substituted at the deepest level sometimes).
      if (i < nv && pick(2)) {
        s[i] = randomTT(nv);
        vec[i] = build(s[i], nv);
      } else {
        vec[i] = keep(var(i));
      }
    }
    DdkNode* r = keep(Ddk_bddVectorCompose(dd, f, vec.data()));
    EXPECT_EQ(bddTT(dd, r), substituteTT(ft, s)) << "round " << round;
    drop(r);
    for (DdkNode* v : vec) drop(v);
    drop(f);
  }
}

TEST_P(ComposeTest, IdentitiesAndBadArguments) {
  TT ft = randomTT(6);
  DdkNode* f = build(ft, 6);
  std::vector<int> id(kMaxVars);
  for (int i = 0; i < kMaxVars; i++) id[i] = i;
  EXPECT_EQ(Ddk_bddPermute(dd, f, id.data()), f);
  EXPECT_EQ(Ddk_bddSwapVariables(dd, f, nullptr, nullptr, 0), f);
  std::vector<DdkNode*> vars;
  for (int i = 0; i < kMaxVars; i++) vars.push_back(var(i));
  EXPECT_EQ(Ddk_bddVectorCompose(dd, f, vars.data()), f);

  // Composition: a variable f does not use, its own projection, bad indices.
  EXPECT_EQ(Ddk_bddCompose(dd, f, var(1), 9), f);
  EXPECT_EQ(Ddk_bddCompose(dd, f, var(2), 2), f);
  EXPECT_EQ(Ddk_bddCompose(dd, f, var(1), -1), nullptr);
  EXPECT_EQ(Ddk_bddCompose(dd, f, var(1), kMaxVars), nullptr);
  EXPECT_EQ(Ddk_ReadErrorCode(dd), DDK_NO_ERROR);

  // A permutation naming a variable that does not exist is refused.
  std::vector<int> bad = id;
  bad[3] = kMaxVars;
  EXPECT_EQ(Ddk_bddPermute(dd, f, bad.data()), nullptr);
  EXPECT_EQ(Ddk_ReadErrorCode(dd), DDK_INVALID_ARG);
  Ddk_ClearErrorCode(dd);

  // No map yet; a second map replaces the first and its cached results.
  EXPECT_EQ(Ddk_bddVarMap(dd, f), nullptr);
  DdkNode* x0[] = {var(0)};
  DdkNode* y0[] = {var(7)};
  DdkNode* y1[] = {var(8)};
  ASSERT_EQ(Ddk_SetVarMap(dd, x0, y0, 1), 1);
  DdkNode* m1 = keep(Ddk_bddVarMap(dd, f));
  std::vector<TT> s = identitySubst();
  s[0] = varTT(7);
  s[7] = varTT(0);
  EXPECT_EQ(bddTT(dd, m1), substituteTT(ft, s));
  ASSERT_EQ(Ddk_SetVarMap(dd, x0, y1, 1), 1);
  DdkNode* m2 = keep(Ddk_bddVarMap(dd, f));
  s = identitySubst();
  s[0] = varTT(8);
  s[8] = varTT(0);
  EXPECT_EQ(bddTT(dd, m2), substituteTT(ft, s));
  drop(m1);
  drop(m2);

  // Adjacent exchange: (x0,x1) and (x3,x4) of a six-variable list.
  DdkNode* adj = keep(Ddk_bddAdjPermuteX(dd, f, vars.data(), 6));
  s = identitySubst();
  std::swap(s[0], s[1]);
  std::swap(s[3], s[4]);
  EXPECT_EQ(bddTT(dd, adj), substituteTT(ft, s));
  drop(adj);
  drop(f);
}

INSTANTIATE_TEST_SUITE_P(Orders, ComposeTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "reversed" : "natural"; });

}  // namespace
