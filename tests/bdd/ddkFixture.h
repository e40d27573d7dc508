// Shared test fixture: a manager whose leaves are addresses of four local
// objects, plus truth-table helpers for brute-force checks over at most 12
// variables.
#pragma once

#include "bdd/ddk.h"
#include "bdd/ddkInt.h"

#include <gtest/gtest.h>

#include <bitset>
#include <string>

namespace ddktest {

inline int leafStore[4];  // number 0, number 1, FALSE, TRUE
inline DdkLeaf leafZero() { return &leafStore[0]; }
inline DdkLeaf leafOne() { return &leafStore[1]; }
inline DdkLeaf leafFalse() { return &leafStore[2]; }
inline DdkLeaf leafTrue() { return &leafStore[3]; }

inline void printLeaf(DdkManager*, FILE* fp, DdkLeaf leaf, void*) {
  const char* names[4] = {"0", "1", "FALSE", "TRUE"};
  for (int i = 0; i < 4; i++)
    if (leaf == &leafStore[i]) fputs(names[i], fp);
}

// The first line written to a temporary stream so far.
inline std::string firstLineOf(FILE* f) {
  fflush(f);
  rewind(f);
  char buf[256] = {0};
  return fgets(buf, sizeof buf, f) != nullptr ? std::string(buf) : std::string();
}

inline DdkManager* makeManager(unsigned vars, unsigned slots = 256, unsigned cache = 262144,
                               unsigned long long mem = 0) {
  return Ddk_Init(vars, 0, slots, cache, mem, leafZero(), leafOne(), leafFalse(), leafTrue(), printLeaf, nullptr,
                  nullptr, nullptr, nullptr);
}

constexpr int kMaxVars = 12;
using TT = std::bitset<1 << kMaxVars>;

inline TT varTT(int i) {
  TT t;
  for (int a = 0; a < (1 << kMaxVars); a++)
    if ((a >> i) & 1) t.set(a);
  return t;
}

// Value of a BDD on assignment a (bit i = variable i).
inline bool evalBdd(DdkManager* dd, DdkNode* f, unsigned a) {
  while (!Ddk_IsConstant(f)) {
    DdkNode* N = Ddk_Regular(f);
    int c = Ddk_IsComplement(f);
    f = ((a >> N->index) & 1) ? Ddk_NotCond(N->thenp, c) : Ddk_NotCond(N->elsep, c);
  }
  return f == Ddk_ReadTrue(dd);
}

inline TT bddTT(DdkManager* dd, DdkNode* f) {
  TT t;
  for (unsigned a = 0; a < (1u << kMaxVars); a++)
    if (evalBdd(dd, f, a)) t.set(a);
  return t;
}

inline TT existTT(const TT& t, int var) {
  TT r;
  for (unsigned a = 0; a < (1u << kMaxVars); a++)
    if (t[a & ~(1u << var)] || t[a | (1u << var)]) r.set(a);
  return r;
}

// f := join(f, p) for referenced f and p: the result is referenced, both
// operands are released.
template <class Join>
void joinInto(DdkManager* dd, DdkNode*& f, DdkNode* p, Join join) {
  DdkNode* g = join(dd, f, p);
  Ddk_Ref(g);
  Ddk_RecursiveDeref(dd, f);
  Ddk_RecursiveDeref(dd, p);
  f = g;
}

// The referenced BDD over variables 0 .. nv - 1 of the assignments a
// (bit i = variable i) that `take` accepts, as a disjunction of minterms;
// `take` is asked once per assignment, in increasing order.
template <class Take>
DdkNode* bddOfMinterms(DdkManager* dd, int nv, Take take) {
  DdkNode* f = Ddk_ReadLogicFalse(dd);
  Ddk_Ref(f);
  for (unsigned a = 0; a < (1u << nv); a++) {
    if (!take(a)) continue;
    DdkNode* m = Ddk_ReadTrue(dd);
    Ddk_Ref(m);
    for (int i = 0; i < nv; i++) {
      DdkNode* t = Ddk_bddAnd(dd, m, Ddk_NotCond(Ddk_bddIthVar(dd, i), !((a >> i) & 1)));
      Ddk_Ref(t);
      Ddk_RecursiveDeref(dd, m);
      m = t;
    }
    joinInto(dd, f, m, Ddk_bddOr);
  }
  return f;
}

// The referenced join(... join(join(init, pair(x0, xn)), pair(x1, xn+1)) ...,
// pair(xn-1, x2n-1)) over the variables 0 .. 2n - 1 of the manager: a
// function of n pairs with all first members above all second ones.
template <class Pair, class Join>
DdkNode* bddOfPairs(DdkManager* dd, int n, DdkNode* init, Pair pair, Join join) {
  DdkNode* f = init;
  Ddk_Ref(f);
  for (int i = 0; i < n; i++) {
    DdkNode* p = pair(dd, Ddk_bddIthVar(dd, i), Ddk_bddIthVar(dd, n + i));
    Ddk_Ref(p);
    joinInto(dd, f, p, join);
  }
  return f;
}

// Manager fixture that checks, at the end of every test, that all nodes
// were released: after a collection only the projection functions and the
// leaves are alive.
class DdkTest : public ::testing::Test {
 protected:
  DdkManager* dd = nullptr;
  unsigned startLive = 0;
  void SetUp() override {
    dd = makeManager(kMaxVars);
    ASSERT_NE(dd, nullptr);
    startLive = Ddk_ReadKeys(dd) - Ddk_ReadDead(dd);
  }
  void TearDown() override {
    (void)ddkGarbageCollect(dd, 1);
    EXPECT_EQ(Ddk_ReadKeys(dd) - Ddk_ReadDead(dd), startLive);
    EXPECT_EQ(Ddk_CheckZeroRef(dd), 2);  // only the two number leaves
    Ddk_Quit(dd);
  }
  DdkNode* one() { return Ddk_ReadTrue(dd); }
  DdkNode* zero() { return Ddk_ReadLogicFalse(dd); }
  DdkNode* var(int i) { return Ddk_bddIthVar(dd, i); }
  // Referenced result of an operation, failing the test on null.
  DdkNode* keep(DdkNode* f) {
    EXPECT_NE(f, nullptr);
    if (f != nullptr) Ddk_Ref(f);
    return f;
  }
  void drop(DdkNode* f) { Ddk_RecursiveDeref(dd, f); }
};

}  // namespace ddktest
