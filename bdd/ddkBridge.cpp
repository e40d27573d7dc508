// Conversions between BDDs and ADDs. A BDD is built on the TRUE leaf (its
// constant one; zero is the complement mark on it), a boolean ADD has TRUE
// and FALSE leaves and no marks, a 0/1 ADD has the number leaves. Every
// step memoises one-operand entries under its own identity.
#include "bdd/ddkInt.h"

namespace {

inline bool isLeaf(const DdkNode* n) { return n->index == DDK_CONST_INDEX; }

// Converts both children of N with step and makes (N's index, t, e).
template <class Step>
DdkNode* convertNode(DdkManager* dd, DdkNode* N, Step step) {
  return ddkAddExpand(dd, N->index, [&] { return step(N->thenp); }, [&] { return step(N->elsep); });
}

// The converted regular node, complemented for a marked f by cmpl.
template <class Step, class Cmpl>
DdkNode* convertMarked(DdkManager* dd, DdkNode* f, Step step, Cmpl cmpl) {
  DdkNode* r = convertNode(dd, Ddk_Regular(f), step);
  if (r == nullptr || !Ddk_IsComplement(f)) return r;
  r->ref++;
  DdkNode* c = cmpl(r);
  if (c != nullptr) c->ref++;
  Ddk_RecursiveDeref(dd, r);
  if (c != nullptr) c->ref--;
  return c;
}

}  // namespace

DdkNode* addBddBooleanMap(DdkManager* dd, DdkNode* f) {
  if (isLeaf(f)) {
    if (f == dd->trueL) return f;
    if (f == dd->falseL) return Ddk_Not(dd->trueL);
    fprintf(dd->err, "Error: Can only convert Add with FALSE or TRUE leaves to Bdd.");
    return nullptr;
  }
  const DdkOpTag op = DDK_TAG(addBddBooleanMap);
  DdkNode* r = ddkCacheLookup1(dd, op, f);
  if (r != nullptr) return r;
  DdkNode* t = addBddBooleanMap(dd, f->thenp);
  if (t == nullptr) return nullptr;
  Ddk_Regular(t)->ref++;
  DdkNode* e = addBddBooleanMap(dd, f->elsep);
  if (e == nullptr) {
    Ddk_IterDerefBdd(dd, t);
    return nullptr;
  }
  Ddk_Regular(e)->ref++;
  r = ddkBddMakeNodeOver(dd, f->index, t, e);
  if (r == nullptr) return nullptr;
  ddkCacheInsert1(dd, op, f, r);
  return r;
}

DdkNode* ddBddToAddRecur(DdkManager* dd, DdkNode* f) {
  if (Ddk_IsConstant(f)) return f == dd->trueL ? dd->trueL : dd->falseL;
  const DdkOpTag op = DDK_TAG(ddBddToAddRecur);
  DdkNode* r = ddkCacheLookup1(dd, op, f);
  if (r != nullptr) return r;
  r = convertMarked(
      dd, f, [&](DdkNode* c) { return ddBddToAddRecur(dd, c); }, [&](DdkNode* a) { return ddkAddCmplRecur(dd, a); });
  if (r != nullptr) ddkCacheInsert1(dd, op, f, r);
  return r;
}

DdkNode* ddkAddCmpl01Recur(DdkManager* dd, DdkNode* f) {
  if (isLeaf(f)) return f == dd->zero ? dd->one : dd->zero;
  const DdkOpTag op = DDK_TAG(ddkAddCmpl01Recur);
  DdkNode* r = ddkCacheLookup1(dd, op, f);
  if (r != nullptr) return r;
  r = ddkAddExpand(
      dd, f->index, [&] { return ddkAddCmpl01Recur(dd, f->thenp); }, [&] { return ddkAddCmpl01Recur(dd, f->elsep); });
  if (r == nullptr) return nullptr;
  ddkCacheInsert1(dd, op, f, r);
  return r;
}

DdkNode* ddBddTo01AddRecur(DdkManager* dd, DdkNode* f) {
  DdkNode* one = dd->trueL;
  if (f == one) return dd->one;
  if (f == Ddk_Not(one)) return dd->zero;
  const DdkOpTag op = DDK_TAG(ddBddTo01AddRecur);
  DdkNode* r = ddkCacheLookup1(dd, op, f);
  if (r != nullptr) return r;
  r = convertMarked(
      dd, f, [&](DdkNode* c) { return ddBddTo01AddRecur(dd, c); }, [&](DdkNode* a) { return ddkAddCmpl01Recur(dd, a); });
  if (r != nullptr) ddkCacheInsert1(dd, op, f, r);
  return r;
}

DdkNode* Ddk_addBddBooleanMap(DdkManager* dd, DdkNode* f) {
  if (f == nullptr) return ddkInvalidArg(dd);
  return ddkRetry(dd, [&] { return addBddBooleanMap(dd, f); });
}

DdkNode* Ddk_BddToAdd(DdkManager* dd, DdkNode* f) {
  if (f == nullptr) return ddkInvalidArg(dd);
  return ddkRetry(dd, [&] { return ddBddToAddRecur(dd, f); });
}

DdkNode* Ddk_BddTo01Add(DdkManager* dd, DdkNode* f) {
  if (f == nullptr) return ddkInvalidArg(dd);
  return ddkRetry(dd, [&] { return ddBddTo01AddRecur(dd, f); });
}
