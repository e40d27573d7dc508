// Boolean operators over ADDs whose leaves are expressions: if-then-else,
// and, or, exclusive or, negation, the complement used by the conversions,
// and the partial if-then / else pair built on the undefined leaf. Only the
// TRUE and FALSE leaves are boolean; FAILURE leaves (evaluation errors
// carried as values) pass through, and any other leaf in a boolean position
// is reported to the manager's type-error callback before a node is made.
#include "bdd/ddkInt.h"

#include <algorithm>

namespace {

inline bool isLeaf(const DdkNode* n) { return n->index == DDK_CONST_INDEX; }

inline bool isFailureLeaf(DdkManager* dd, DdkNode* n) {
  if (!isLeaf(n) || dd->isFailure == nullptr) return false;
  DdkLeaf v = (DdkLeaf)n->thenp;
  return v != DDK_ADD_UNDEFINED && dd->isFailure(v, dd->userData) != 0;
}

// Reports a non-boolean leaf. The core's callback does not return; if one
// does, the operation fails with null.
DdkNode* typeError(DdkManager* dd, DdkNode* leaf) {
  if (dd->typeError != nullptr) dd->typeError(dd, dd->err, (DdkLeaf)leaf->thenp, dd->userData);
  dd->errorCode = DDK_INVALID_ARG;
  return nullptr;
}

// Cofactors of an ADD at level v: its children when it sits there, else itself.
inline void cofactor(DdkManager* dd, DdkNode* f, unsigned v, DdkNode** t, DdkNode** e) {
  if (ddkLevel(dd, f) == v) {
    *t = f->thenp;
    *e = f->elsep;
  } else {
    *t = *e = f;
  }
}

}  // namespace

// The shared expansion of two-operand ADD operators on the top variable of
// f and g: both halves by step, then the canonical node. Null from a step or
// from the unique table releases what was made.
template <class Step>
static DdkNode* addExpand2(DdkManager* dd, DdkNode* f, DdkNode* g, Step step) {
  unsigned lf = ddkLevel(dd, f), lg = ddkLevel(dd, g);
  unsigned v = std::min(lf, lg);
  unsigned index = lf <= lg ? f->index : g->index;
  DdkNode *ft, *fe, *gt, *ge;
  cofactor(dd, f, v, &ft, &fe);
  cofactor(dd, g, v, &gt, &ge);
  return ddkAddExpand(dd, index, [&] { return step(ft, gt); }, [&] { return step(fe, ge); });
}

DdkNode* ddkAddIteRecur(DdkManager* dd, DdkNode* f, DdkNode* g, DdkNode* h) {
  DdkNode* T = dd->trueL;
  DdkNode* F = dd->falseL;
  if (isLeaf(f)) {
    if (f == T) return g;
    if (f == F) return h;
    if (isFailureLeaf(dd, f)) return f;
    return typeError(dd, f);
  }
  if (f == g) {
    if (f == h) return f;
    if (h == T) return h;
    if (h == F) return f;
    g = T;
  } else if (f == h) {
    if (g == F) return g;
    if (g == T) return f;
    h = F;
  }
  if (g == h) return h;
  if (g == T && h == F) return f;
  unsigned lf = ddkInnerLevel(dd, f);
  unsigned v = std::min(ddkLevel(dd, g), ddkLevel(dd, h));
  if (lf < v) {
    if (f->thenp == T && f->elsep == F) return ddkUniqueInter(dd, (int)f->index, g, h);
    if (f->thenp == F && f->elsep == T) return ddkUniqueInter(dd, (int)f->index, h, g);
  }
  DdkNode* r = ddkCacheLookup(dd, DDK_ADD_ITE_TAG, f, g, h);
  if (r != nullptr) return r;
  unsigned top = std::min(lf, v);
  unsigned index = top == lf ? f->index : (top == ddkLevel(dd, g) ? g->index : h->index);
  DdkNode *ft, *fe, *gt, *ge, *ht, *he;
  cofactor(dd, f, top, &ft, &fe);
  cofactor(dd, g, top, &gt, &ge);
  cofactor(dd, h, top, &ht, &he);
  r = ddkAddExpand(
      dd, index, [&] { return ddkAddIteRecur(dd, ft, gt, ht); }, [&] { return ddkAddIteRecur(dd, fe, ge, he); });
  if (r == nullptr) return nullptr;
  ddkCacheInsert(dd, DDK_ADD_ITE_TAG, f, g, h, r);
  return r;
}

// And and or share one body: `absorb` is the leaf that decides the result
// (FALSE for and), `unit` the neutral one.
static DdkNode* andOrRecur(DdkManager* dd, DdkNode* f, DdkNode* g, DdkNode* absorb, DdkNode* unit, DdkOpTag op) {
  if (f == absorb || g == absorb) return absorb;
  if (f == g || g == unit) return f;
  if (f == unit) return g;
  if (isFailureLeaf(dd, f)) return f;
  if (isFailureLeaf(dd, g)) return g;
  if (isLeaf(f)) return typeError(dd, f);
  if (isLeaf(g)) return typeError(dd, g);
  if (f < g) std::swap(f, g);
  DdkNode* r = ddkCacheLookup2(dd, op, f, g);
  if (r != nullptr) return r;
  r = addExpand2(dd, f, g, [&](DdkNode* a, DdkNode* b) { return andOrRecur(dd, a, b, absorb, unit, op); });
  if (r != nullptr) ddkCacheInsert2(dd, op, f, g, r);
  return r;
}

DdkNode* ddk_addAndRecur(DdkManager* dd, DdkNode* f, DdkNode* g) {
  return andOrRecur(dd, f, g, dd->falseL, dd->trueL, DDK_TAG(Ddk_addAnd));
}

DdkNode* ddk_addOrRecur(DdkManager* dd, DdkNode* f, DdkNode* g) {
  return andOrRecur(dd, f, g, dd->trueL, dd->falseL, DDK_TAG(Ddk_addOr));
}

DdkNode* ddk_addXorRecur(DdkManager* dd, DdkNode* f, DdkNode* g) {
  DdkNode* T = dd->trueL;
  DdkNode* F = dd->falseL;
  if (f == T && g == T) return F;
  if (f == F) return g;
  if (g == F) return f;
  if (f == g) return F;
  if (isFailureLeaf(dd, f)) return f;
  if (isFailureLeaf(dd, g)) return g;
  if (f < g) std::swap(f, g);
  const DdkOpTag op = DDK_TAG(Ddk_addXor);
  DdkNode* r = ddkCacheLookup2(dd, op, f, g);
  if (r != nullptr) return r;
  if (isLeaf(f) && isLeaf(g)) {
    if (f != T) return typeError(dd, f);
    return typeError(dd, g);
  }
  r = addExpand2(dd, f, g, [&](DdkNode* a, DdkNode* b) { return ddk_addXorRecur(dd, a, b); });
  if (r != nullptr) ddkCacheInsert2(dd, op, f, g, r);
  return r;
}

DdkNode* ddk_addIfThenRecur(DdkManager* dd, DdkNode* f, DdkNode* g) {
  if (f == dd->falseL) return ddkUniqueConst(dd, DDK_ADD_UNDEFINED);
  if (f == dd->trueL) return g;
  if (isFailureLeaf(dd, f)) return f;
  if (isFailureLeaf(dd, g)) return g;
  if (isLeaf(f)) return typeError(dd, f);
  const DdkOpTag op = DDK_TAG(Ddk_addIfThen);
  DdkNode* r = ddkCacheLookup2(dd, op, f, g);
  if (r != nullptr) return r;
  r = addExpand2(dd, f, g, [&](DdkNode* a, DdkNode* b) { return ddk_addIfThenRecur(dd, a, b); });
  if (r != nullptr) ddkCacheInsert2(dd, op, f, g, r);
  return r;
}

DdkNode* ddk_addElseRecur(DdkManager* dd, DdkNode* f, DdkNode* g) {
  if (isLeaf(f)) return (DdkLeaf)f->thenp == DDK_ADD_UNDEFINED ? g : f;
  const DdkOpTag op = DDK_TAG(Ddk_addElse);
  DdkNode* r = ddkCacheLookup2(dd, op, f, g);
  if (r != nullptr) return r;
  r = addExpand2(dd, f, g, [&](DdkNode* a, DdkNode* b) { return ddk_addElseRecur(dd, a, b); });
  if (r != nullptr) ddkCacheInsert2(dd, op, f, g, r);
  return r;
}

DdkNode* ddkAddCmplRecur(DdkManager* dd, DdkNode* f) {
  if (isLeaf(f)) return f == dd->falseL ? dd->trueL : dd->falseL;
  const DdkOpTag op = DDK_TAG(Ddk_addCmpl);
  DdkNode* r = ddkCacheLookup1(dd, op, f);
  if (r != nullptr) return r;
  r = ddkAddExpand(
      dd, f->index, [&] { return ddkAddCmplRecur(dd, f->thenp); }, [&] { return ddkAddCmplRecur(dd, f->elsep); });
  if (r == nullptr) return nullptr;
  ddkCacheInsert1(dd, op, f, r);
  return r;
}

// ---- Public entries -------------------------------------------------------------

void Ddk_SetFailureTest(DdkManager* dd, DdkIsFailureFn isFailure) { dd->isFailure = isFailure; }

DdkNode* Ddk_addIte(DdkManager* dd, DdkNode* f, DdkNode* g, DdkNode* h) {
  if (f == nullptr || g == nullptr || h == nullptr) return ddkInvalidArg(dd);
  return ddkRetry(dd, [&] { return ddkAddIteRecur(dd, f, g, h); });
}

DdkNode* Ddk_addAnd(DdkManager* dd, DdkNode* f, DdkNode* g) {
  if (f == nullptr || g == nullptr) return ddkInvalidArg(dd);
  return ddkRetry(dd, [&] { return ddk_addAndRecur(dd, f, g); });
}

DdkNode* Ddk_addOr(DdkManager* dd, DdkNode* f, DdkNode* g) {
  if (f == nullptr || g == nullptr) return ddkInvalidArg(dd);
  return ddkRetry(dd, [&] { return ddk_addOrRecur(dd, f, g); });
}

DdkNode* Ddk_addXor(DdkManager* dd, DdkNode* f, DdkNode* g) {
  if (f == nullptr || g == nullptr) return ddkInvalidArg(dd);
  return ddkRetry(dd, [&] { return ddk_addXorRecur(dd, f, g); });
}

DdkNode* Ddk_addNot(DdkManager* dd, DdkNode* f) {
  if (f == nullptr) return ddkInvalidArg(dd);
  return ddkRetry(dd, [&] { return ddk_addXorRecur(dd, dd->trueL, f); });
}

DdkNode* Ddk_addCmpl(DdkManager* dd, DdkNode* f) {
  if (f == nullptr) return ddkInvalidArg(dd);
  return ddkRetry(dd, [&] { return ddkAddCmplRecur(dd, f); });
}

void Ddk_addAccumulateAnd(DdkManager* dd, DdkNode** f, DdkNode* g) {
  DdkNode* r = Ddk_addAnd(dd, *f, g);
  if (r != nullptr) {
    Ddk_Ref(r);
    Ddk_RecursiveDeref(dd, *f);
  }
  *f = r;
}

DdkNode* Ddk_addIfThen(DdkManager* dd, DdkNode* f, DdkNode* g) {
  if (f == nullptr || g == nullptr) return ddkInvalidArg(dd);
  return ddkRetry(dd, [&] { return ddk_addIfThenRecur(dd, f, g); });
}

DdkNode* Ddk_addElse(DdkManager* dd, DdkNode* f, DdkNode* g) {
  if (f == nullptr || g == nullptr) return ddkInvalidArg(dd);
  return ddkRetry(dd, [&] { return ddk_addElseRecur(dd, f, g); });
}

DdkNode* Ddk_addIfThenElse(DdkManager* dd, DdkNode* f, DdkNode* g, DdkNode* h) {
  if (f == nullptr || g == nullptr || h == nullptr) return ddkInvalidArg(dd);
  return ddkRetry(dd, [&]() -> DdkNode* {
    DdkNode* part = ddk_addIfThenRecur(dd, f, g);
    if (part == nullptr) return nullptr;
    part->ref++;
    DdkNode* r = ddk_addElseRecur(dd, part, h);
    if (r != nullptr) r->ref++;
    Ddk_RecursiveDeref(dd, part);
    if (r != nullptr) r->ref--;
    return r;
  });
}
