// Random functions for truth-table tests of the BDD operators, on managers
// whose variable order is either natural or reversed, so that operators
// that confuse a variable's index with its level are caught.
#pragma once

#include "ddkFixture.h"

#include <random>

namespace ddktest {

class OrderedTest : public DdkTest, public ::testing::WithParamInterface<bool> {
 protected:
  std::mt19937 rng{4711};

  void SetUp() override {
    if (!GetParam()) {
      DdkTest::SetUp();
      return;
    }
    // Each new variable goes to the top: variable 11 ends at level 0.
    dd = makeManager(0);
    ASSERT_NE(dd, nullptr);
    for (int i = 0; i < kMaxVars; i++) ASSERT_NE(Ddk_bddNewVarAtLevel(dd, 0), nullptr);
    startLive = Ddk_ReadKeys(dd) - Ddk_ReadDead(dd);
  }

  int pick(int n) { return (int)(rng() % (unsigned)n); }

  // A random truth table over variables 0 .. nv-1, with about density/8
  // of its assignments true.
  TT randomTT(int nv, int density = 4) {
    TT t;
    for (unsigned a = 0; a < (1u << nv); a++)
      if (pick(8) < density) t.set(a);
    for (unsigned a = 1u << nv; a < (1u << kMaxVars); a++)
      if (t[a & ((1u << nv) - 1)]) t.set(a);
    return t;
  }

  // Referenced BDD of a truth table over variables 0 .. nv-1.
  DdkNode* build(const TT& t, int nv, int i = 0, unsigned base = 0) {
    if (i == nv) return keep(t[base] ? one() : zero());
    DdkNode* hi = build(t, nv, i + 1, base | (1u << i));
    DdkNode* lo = build(t, nv, i + 1, base);
    DdkNode* r = keep(Ddk_bddIte(dd, var(i), hi, lo));
    drop(hi);
    drop(lo);
    return r;
  }

  // Referenced random cube over variables 0 .. nv-1 (each variable absent,
  // positive or negative), with its truth table.
  DdkNode* randomCube(int nv, TT* t, int lits[kMaxVars]) {
    DdkNode* c = keep(one());
    t->set();
    for (int i = 0; i < nv; i++) {
      lits[i] = pick(3) - 1;  // -1 absent, 0 negative, 1 positive
      if (lits[i] < 0) continue;
      DdkNode* r = keep(Ddk_bddAnd(dd, c, Ddk_NotCond(var(i), lits[i] == 0)));
      drop(c);
      c = r;
      *t &= lits[i] ? varTT(i) : ~varTT(i);
    }
    for (int i = nv; i < kMaxVars; i++) lits[i] = -1;
    return c;
  }
};

}  // namespace ddktest
