// Cofactor of a diagram by a cube: the function f takes when the cube's
// literals are fixed. Works on BDDs and on ADDs (whose cubes end in the
// FALSE leaf rather than the logical zero).
#include "bdd/ddkInt.h"

namespace {

// A BDD's zero is the complemented TRUE node while an ADD's is a leaf of its own, so both are
// tested.
inline bool isZero(DdkManager* dd, DdkNode* f) { return f == Ddk_Not(dd->trueL) || f == dd->falseL; }

}  // namespace

// Walks down g and returns 1 only if at each node one branch is logical zero and the path along
// the other branches ends in TRUE. TRUE itself passes as the empty cube; logical zero is refused.
int ddkCheckCube(DdkManager* dd, DdkNode* g) {
  DdkNode* zero = Ddk_Not(dd->trueL);
  while (g != dd->trueL) {
    if (Ddk_IsConstant(g)) return 0;
    DdkNode* G = Ddk_Regular(g);
    DdkNode* t = Ddk_NotCond(G->thenp, G != g);
    DdkNode* e = Ddk_NotCond(G->elsep, G != g);
    if (t == zero) g = e;
    else if (e == zero) g = t;
    else return 0;
  }
  return 1;
}

DdkNode* ddkCofactorRecur(DdkManager* dd, DdkNode* f, DdkNode* g) {
  DdkNode* F = Ddk_Regular(f);
  if (ddkIsConstant(F) || g == dd->trueL) return f;
  int comple = F != f;
  // The cache is keyed on the uncomplemented F, so f and its complement share one entry and comple
  // is applied on the way out.
  DdkNode* r = ddkCacheLookup2(dd, DDK_TAG(Ddk_Cofactor), F, g);
  if (r != nullptr) return Ddk_NotCond(r, comple);
  DdkNode* G = Ddk_Regular(g);
  unsigned topf = ddkInnerLevel(dd, F);
  unsigned topg = ddkLevel(dd, G);
  if (topg > topf) {
    DdkNode* t = ddkCofactorRecur(dd, F->thenp, g);
    if (t == nullptr) return nullptr;
    Ddk_Regular(t)->ref++;
    DdkNode* e = ddkCofactorRecur(dd, F->elsep, g);
    if (e == nullptr) {
      Ddk_RecursiveDeref(dd, t);
      return nullptr;
    }
    Ddk_Regular(e)->ref++;
    r = ddkBddMakeNode(dd, F->index, t, e);
    if (r == nullptr) {
      Ddk_RecursiveDeref(dd, t);
      Ddk_RecursiveDeref(dd, e);
      return nullptr;
    }
    // Plain decrements, because r is built on t and e and they must not be freed here.
    Ddk_Regular(t)->ref--;
    Ddk_Regular(e)->ref--;
  } else {
    DdkNode* g1 = Ddk_NotCond(G->thenp, G != g);
    DdkNode* g0 = Ddk_NotCond(G->elsep, G != g);
    // With equal levels the literal picks a branch of F and the variable vanishes; with g higher,
    // F does not depend on that variable and only g advances. For f = x AND y and g = x, g0 is
    // zero, so the call becomes y by TRUE and returns y.
    bool same = topf == topg;
    if (isZero(dd, g0)) {
      r = ddkCofactorRecur(dd, same ? F->thenp : F, g1);
    } else if (isZero(dd, g1)) {
      r = ddkCofactorRecur(dd, same ? F->elsep : F, g0);
    } else {
      fprintf(dd->out, "Ddk_Cofactor: Invalid restriction 2\n");
      dd->errorCode = DDK_INVALID_ARG;
      return nullptr;
    }
    if (r == nullptr) return nullptr;
  }
  ddkCacheInsert2(dd, DDK_TAG(Ddk_Cofactor), F, g, r);
  return Ddk_NotCond(r, comple);
}

DdkNode* Ddk_Cofactor(DdkManager* dd, DdkNode* f, DdkNode* g) {
  if (f == nullptr || g == nullptr) return ddkInvalidArg(dd);
  if (!ddkCheckCube(dd, g)) {
    fprintf(dd->out, "Ddk_Cofactor: Invalid restriction 1\n");
    return ddkInvalidArg(dd);
  }
  DdkNode* res;
  do {
    dd->reordered = 0;
    res = ddkCofactorRecur(dd, f, g);
  } while (dd->reordered == 1);
  return res;
}
