// Generic ADD operators driven by a leaf operator of the caller (pointwise
// apply and abstraction over a cube), the search for a leaf value, the walk
// over the distinct leaves and the difference of positive ADD cubes. The
// leaf operator alone decides every pair of leaves; it reports failure by
// returning null, which ends the operation with null.
#include "bdd/ddkInt.h"
#include "bdd/ddkPtrMap.h"

#include <algorithm>
#include <cstdlib>

namespace {

inline bool isLeaf(const DdkNode* n) { return n->index == DDK_CONST_INDEX; }

inline void cofactor(DdkManager* dd, DdkNode* f, unsigned v, DdkNode** t, DdkNode** e) {
  if (ddkLevel(dd, f) == v) {
    *t = f->thenp;
    *e = f->elsep;
  } else {
    *t = *e = f;
  }
}

// Positive ADD cube: then-chain of internal nodes with FALSE else children,
// ending at the TRUE leaf.
bool isPositiveAddCube(DdkManager* dd, DdkNode* cube) {
  if (Ddk_IsComplement(cube)) return false;
  while (!isLeaf(cube)) {
    if (cube->elsep != dd->falseL) return false;
    cube = cube->thenp;
  }
  return cube == dd->trueL;
}

// The leaf operator at the node of its own two halves.
DdkNode* combine(DdkManager* dd, DdkAddLeafOp op, DdkNode* r1, DdkNode* r2, void* data) {
  DdkNode* r = ddk_addApplyRecur(dd, op, r1, r2, data);
  if (r != nullptr) r->ref++;
  Ddk_RecursiveDeref(dd, r1);
  Ddk_RecursiveDeref(dd, r2);
  if (r != nullptr) r->ref--;
  return r;
}

}  // namespace

DdkNode* ddk_addApplyRecur(DdkManager* dd, DdkAddLeafOp op, DdkNode* f, DdkNode* g, void* data) {
  if (isLeaf(f) && isLeaf(g)) {
    DdkLeaf x = op((DdkLeaf)f->thenp, (DdkLeaf)g->thenp, data);
    if (x == nullptr) return nullptr;
    return ddkUniqueConst(dd, x);
  }
  const DdkOpTag tag = DDK_TAG(op);
  DdkNode* r = ddkCacheLookup2(dd, tag, f, g);
  if (r != nullptr) return r;
  unsigned lf = ddkLevel(dd, f), lg = ddkLevel(dd, g);
  unsigned v = std::min(lf, lg);
  unsigned index = lf <= lg ? f->index : g->index;
  DdkNode *ft, *fe, *gt, *ge;
  cofactor(dd, f, v, &ft, &fe);
  cofactor(dd, g, v, &gt, &ge);
  r = ddkAddExpand(
      dd, index, [&] { return ddk_addApplyRecur(dd, op, ft, gt, data); },
      [&] { return ddk_addApplyRecur(dd, op, fe, ge, data); });
  if (r != nullptr) ddkCacheInsert2(dd, tag, f, g, r);
  return r;
}

DdkNode* addAbstractRecur(DdkManager* dd, DdkAddLeafOp op, DdkNode* f, DdkNode* cube, void* data) {
  if (f == dd->falseL || isLeaf(cube)) return f;
  unsigned lf = ddkLevel(dd, f);
  unsigned lc = ddkInnerLevel(dd, cube);
  if (lc < lf) {
    // The cube variable does not occur in f: both halves are equal.
    DdkNode* r = addAbstractRecur(dd, op, f, cube->thenp, data);
    if (r == nullptr) return nullptr;
    r->ref++;
    DdkNode* res = ddk_addApplyRecur(dd, op, r, r, data);
    if (res != nullptr) res->ref++;
    Ddk_RecursiveDeref(dd, r);
    if (res != nullptr) res->ref--;
    return res;
  }
  const DdkOpTag tag = DDK_TAG(op) + 1;
  DdkNode* res = ddkCacheLookup2(dd, tag, f, cube);
  if (res != nullptr) return res;
  DdkNode* sub = lf == lc ? cube->thenp : cube;
  DdkNode* r1 = addAbstractRecur(dd, op, f->thenp, sub, data);
  if (r1 == nullptr) return nullptr;
  r1->ref++;
  DdkNode* r2 = addAbstractRecur(dd, op, f->elsep, sub, data);
  if (r2 == nullptr) {
    Ddk_RecursiveDeref(dd, r1);
    return nullptr;
  }
  r2->ref++;
  res = lf == lc ? combine(dd, op, r1, r2, data) : ddkAddMakeNode(dd, f->index, r1, r2);
  if (res != nullptr) ddkCacheInsert2(dd, tag, f, cube, res);
  return res;
}

DdkNode* ddk_addCubeDiffRecur(DdkManager* dd, DdkNode* f, DdkNode* g) {
  for (;;) {
    if (f == dd->falseL || g == dd->falseL) {
      if (dd->fatalError != nullptr)
        dd->fatalError(dd, dd->err, "ddk_addCubeDiff: f == FALSE || g == FALSE", dd->userData);
      dd->errorCode = DDK_INVALID_ARG;
      return nullptr;
    }
    if (f == dd->trueL) return f;
    unsigned lf = ddkLevel(dd, f), lg = ddkLevel(dd, g);
    if (lf < lg) {
      DdkNode* F = dd->falseL;
      F->ref++;
      DdkNode* r = ddk_addCubeDiffRecur(dd, f->thenp, g);
      DdkNode* res = nullptr;
      if (r != nullptr) {
        if (r == F) {
          res = r;
        } else {
          r->ref++;
          res = ddkUniqueInter(dd, (int)f->index, r, F);
          if (res == nullptr) Ddk_RecursiveDeref(dd, r);
          else r->ref--;
        }
      }
      F->ref--;
      return res;
    }
    if (lf == lg) f = f->thenp;
    g = g->thenp;
  }
}

// ---- Public entries -------------------------------------------------------------

DdkNode* Ddk_addApply(DdkManager* dd, DdkAddLeafOp op, DdkNode* f, DdkNode* g, void* data) {
  if (op == nullptr || f == nullptr || g == nullptr) return ddkInvalidArg(dd);
  return ddkRetry(dd, [&] { return ddk_addApplyRecur(dd, op, f, g, data); });
}

DdkNode* Ddk_addAbstract(DdkManager* dd, DdkAddLeafOp op, DdkNode* f, DdkNode* cube, void* data) {
  if (op == nullptr || f == nullptr || cube == nullptr) return ddkInvalidArg(dd);
  if (!isPositiveAddCube(dd, cube)) {
    fprintf(dd->err, "Error: Can only abstract cubes");
    return nullptr;
  }
  return ddkRetry(dd, [&] { return addAbstractRecur(dd, op, f, cube, data); });
}

DdkNode* Ddk_addCubeDiff(DdkManager* dd, DdkNode* f, DdkNode* g) {
  if (f == nullptr || g == nullptr) return ddkInvalidArg(dd);
  return ddkRetry(dd, [&] { return ddk_addCubeDiffRecur(dd, f, g); });
}

// The first defined leaf in else-before-then depth-first order.
DdkLeaf Ddk_add_value(DdkNode* f) {
  if (isLeaf(f)) return (DdkLeaf)f->thenp;
  DdkLeaf v = Ddk_add_value(f->elsep);
  if (v != DDK_ADD_UNDEFINED) return v;
  return Ddk_add_value(f->thenp);
}

void Ddk_addWalkLeaves(DdkManager* dd, DdkAddLeafVisitor visitor, DdkNode* f, void* arg) {
  DdkPtrMap<char> seen;
  if (!seen.init(64)) {
    fprintf(dd->err, "Ddk_addWalkLeaves: tmp_table == NULL\n");
    exit(1);
  }
  // Then-first depth-first walk with an explicit stack: at most one pending
  // else child per level plus the node at hand.
  DdkNode** stack = (DdkNode**)ddkMalloc(sizeof(DdkNode*) * (size_t)(dd->size + 3));
  if (stack == nullptr) {
    fprintf(dd->err, "ddk_addWalkLeavesRecur: ST_OUT_OF_MEM\n");
    exit(1);
  }
  // The visitor may leave by an exception (an error reported while a leaf
  // is evaluated): the walk's memory goes on every exit.
  struct Release {
    DdkPtrMap<char>& seen;
    DdkNode** stack;
    ~Release() {
      ddkFree(stack);
      seen.quit();
    }
  } release{seen, stack};
  int sp = 0;
  stack[sp++] = f;
  while (sp > 0) {
    DdkNode* n = stack[--sp];
    if (seen.find(n) != nullptr) continue;
    if (!seen.insert(n, 1)) {
      fprintf(dd->err, "ddk_addWalkLeavesRecur: ST_OUT_OF_MEM\n");
      exit(1);
    }
    if (isLeaf(n)) {
      visitor(arg, (DdkLeaf)n->thenp);
    } else {
      stack[sp++] = n->elsep;
      stack[sp++] = n->thenp;
    }
  }
}
