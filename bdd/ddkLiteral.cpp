// Intersection of two cubes seen as sets of literals: the cube of the
// literals (variable and phase) present in both.
#include "bdd/ddkInt.h"

namespace {

// True for either kind of zero: the logical zero or the FALSE leaf.
inline bool isZero(DdkManager* dd, DdkNode* f) { return f == Ddk_Not(dd->trueL) || f == dd->falseL; }

// Next node of cube f below its top literal, and that literal's phase.
inline DdkNode* cubeRest(DdkManager* dd, DdkNode* f, int* phase) {
  DdkNode* F = Ddk_Regular(f);
  DdkNode* t = Ddk_NotCond(F->thenp, F != f);
  if (isZero(dd, t)) {
    *phase = 0;
    return Ddk_NotCond(F->elsep, F != f);
  }
  *phase = 1;
  return t;
}

}  // namespace

DdkNode* ddkBddLiteralSetIntersectionRecur(DdkManager* dd, DdkNode* f, DdkNode* g) {
  DdkNode* one = dd->trueL;
  if (f == g) return f;
  if (Ddk_Regular(f) == Ddk_Regular(g)) return one;
  // Literals of only one cube are skipped.
  unsigned topf = ddkLevel(dd, Ddk_Regular(f));
  unsigned topg = ddkLevel(dd, Ddk_Regular(g));
  int phase;
  while (topf != topg) {
    if (topf < topg) {
      f = cubeRest(dd, f, &phase);
      topf = ddkLevel(dd, Ddk_Regular(f));
    } else {
      g = cubeRest(dd, g, &phase);
      topg = ddkLevel(dd, Ddk_Regular(g));
    }
  }
  if (f == one) return one;
  DdkNode* r = ddkCacheLookup2(dd, DDK_TAG(Ddk_bddLiteralSetIntersection), f, g);
  if (r != nullptr) return r;
  int phasef, phaseg;
  DdkNode* restf = cubeRest(dd, f, &phasef);
  DdkNode* restg = cubeRest(dd, g, &phaseg);
  DdkNode* tmp = ddkBddLiteralSetIntersectionRecur(dd, restf, restg);
  if (tmp == nullptr) return nullptr;
  if (phasef == phaseg) {
    Ddk_Regular(tmp)->ref++;
    DdkNode* lit = Ddk_NotCond(dd->vars[Ddk_Regular(f)->index], phasef == 0);
    r = ddkBddAndRecur(dd, lit, tmp);
    if (r == nullptr) {
      Ddk_IterDerefBdd(dd, tmp);
      return nullptr;
    }
    Ddk_Regular(r)->ref++;
    Ddk_IterDerefBdd(dd, tmp);
    Ddk_Regular(r)->ref--;
  } else {
    r = tmp;
  }
  ddkCacheInsert2(dd, DDK_TAG(Ddk_bddLiteralSetIntersection), f, g, r);
  return r;
}

DdkNode* Ddk_bddLiteralSetIntersection(DdkManager* dd, DdkNode* f, DdkNode* g) {
  if (f == nullptr || g == nullptr) return ddkInvalidArg(dd);
  DdkNode* res;
  do {
    dd->reordered = 0;
    res = ddkBddLiteralSetIntersectionRecur(dd, f, g);
  } while (dd->reordered == 1);
  return res;
}
