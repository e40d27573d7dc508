// Relational product: conjunction and existential quantification in one
// recursion, the core of image and pre-image computation. It never builds
// the full conjunction, and drops the else branch when the then branch
// already absorbs it.
#include "bdd/ddkInt.h"

namespace {

// The levels of f and g (low and high half of levels) and the computed-table
// key with its flag (keyFlags) travel packed, so that every argument of the
// expansion step is passed in a register. The step comes in two copies, one
// for a top variable in the cube and one for a top variable kept: the second,
// by far the more frequent, then holds fewer values across its calls.
enum : uint64_t { kUseCache = 1ull << 32 };
template <bool Quantified>
DdkNode* andAbsStep(DdkManager* dd, DdkNode* f, DdkNode* g, DdkNode* cube, uint64_t levels, uint64_t keyFlags)
    __attribute__((noinline));

// The cheap part of the relational product, inlined at its recursive calls:
// the terminal cases, the operand order, the skip over cube variables above
// both operands and the computed-table look-up (many calls end here).
// CubeLeft: cube is known not to be empty (a step with its top variable kept
// passes its own cube on), so the tests for the empty cube go.
template <bool CubeLeft = false>
__attribute__((always_inline)) inline DdkNode* andAbsRecur(DdkManager* dd, DdkNode* f, DdkNode* g, DdkNode* cube) {
  const bool noCube = !CubeLeft && cube == dd->trueL;
  DdkNode* one = dd->trueL;
  DdkNode* zero = Ddk_Not(one);
  DDK_COUNT(dd, op[DDK_PROF_ANDABS].calls);
  ddkOrderPair(f, g);
  // Terminal cases, settled on the regular nodes: equal or complementary
  // operands, and a constant operand (f, the smaller handle, is the constant
  // when both are). With no cube left the product is the conjunction; one
  // operand true leaves the quantification of the other.
  DdkNode* F = Ddk_Regular(f);
  DdkNode* G = Ddk_Regular(g);
  if (F == G) {
    if (f != g) return zero;
    if (F == one) return f;
    return noCube ? ddkBddAndRecur(dd, f, g) : ddkBddExistAbstractRecur(dd, g, cube);
  }
  if (F == one) {
    if (f != one) return zero;
    return noCube ? ddkBddAndRecur(dd, f, g) : ddkBddExistAbstractRecur(dd, g, cube);
  }
  if (G == one) {
    if (g != one) return zero;
    return noCube ? ddkBddAndRecur(dd, f, g) : ddkBddExistAbstractRecur(dd, f, cube);
  }
  if (noCube) return ddkBddAndRecur(dd, f, g);
  // Neither operand is a constant here.
  unsigned topf = ddkInnerLevel(dd, F);
  unsigned topg = ddkInnerLevel(dd, G);
  unsigned top = topf < topg ? topf : topg;
  unsigned topc;
  while ((topc = (unsigned)dd->perm[cube->index]) < top) {
    cube = cube->thenp;
    if (cube == one) return ddkBddAndRecur(dd, f, g);
  }
  uint64_t levels = topf | (uint64_t)topg << 32;
  uint64_t keyFlags = 0;
  if (F->ref != 1 || G->ref != 1) {
    DDK_COUNT(dd, op[DDK_PROF_ANDABS].lookups);
    unsigned key = ddkCacheKey(DDK_BDD_AND_ABSTRACT_TAG, f, g, cube);
    DdkNode* r = ddkCacheLookupKey(dd, DDK_BDD_AND_ABSTRACT_TAG, f, g, cube, key);
    if (r != nullptr) {
      DDK_COUNT(dd, op[DDK_PROF_ANDABS].hits);
      return r;
    }
    keyFlags |= kUseCache | key;
  } else {
    DDK_COUNT(dd, op[DDK_PROF_ANDABS].bypass);
  }
  return topc == top ? andAbsStep<true>(dd, f, g, cube, levels, keyFlags)
                     : andAbsStep<false>(dd, f, g, cube, levels, keyFlags);
}

// Ddk_DelayedDerefBdd with its common case inline: a node referenced
// elsewhere too (or a constant) only loses one reference.
inline void delayedDeref(DdkManager* dd, DdkNode* n) {
  DdkNode* N = Ddk_Regular(n);
  if (N->ref > 1 || ddkIsConstant(N)) {
    ddkRaisePeak(dd);
    N->ref--;
    return;
  }
  Ddk_DelayedDerefBdd(dd, n);
}

// Starts loading the computed-table entry of the relational product of f
// and g under cube (in either operand order).
inline void prefetchEntry(DdkManager* dd, DdkNode* f, DdkNode* g, DdkNode* cube) {
  if ((uintptr_t)f > (uintptr_t)g) {
    DdkNode* tmp = f;
    f = g;
    g = tmp;
  }
  uintptr_t uf = (uintptr_t)f | (DDK_BDD_AND_ABSTRACT_TAG & 0xe);
  uintptr_t ug = (uintptr_t)g | (DDK_BDD_AND_ABSTRACT_TAG >> 4);
  __builtin_prefetch(&dd->cache[ddkCacheHash3(uf, ug, (uintptr_t)cube, dd->cacheShift)]);
}

// Expansion of the relational product on the top variable of f and g (f the
// smaller handle, cube's top variable not above theirs; Quantified when it is
// their top variable); the low half of keyFlags is the computed-table key of
// (f, g, cube) when kUseCache is set.
template <bool Quantified>
DdkNode* andAbsStep(DdkManager* dd, DdkNode* f, DdkNode* g, DdkNode* cube, uint64_t levels, uint64_t keyFlags) {
  DdkNode* one = dd->trueL;
  const unsigned topf = (unsigned)levels, topg = (unsigned)(levels >> 32);
  const bool useCache = (keyFlags & kUseCache) != 0;
  const unsigned key = (unsigned)keyFlags;
  DdkNode* F = Ddk_Regular(f);
  DdkNode* G = Ddk_Regular(g);
  unsigned top = topf < topg ? topf : topg;
  DdkNode *ft, *fe, *gt, *ge;
  if (topf == top) {
    ft = F->thenp;
    fe = F->elsep;
    if (Ddk_IsComplement(f)) {
      ft = Ddk_Not(ft);
      fe = Ddk_Not(fe);
    }
  } else {
    ft = fe = f;
  }
  if (topg == top) {
    gt = G->thenp;
    ge = G->elsep;
    if (Ddk_IsComplement(g)) {
      gt = Ddk_Not(gt);
      ge = Ddk_Not(ge);
    }
  } else {
    gt = ge = g;
  }
  // The else pair is needed only after the whole then recursion: start
  // loading its nodes and its computed-table entry (under the cube the else
  // call will most often be keyed by) now.
  __builtin_prefetch(Ddk_Regular(fe));
  __builtin_prefetch(Ddk_Regular(ge));
  DdkNode* C = Quantified ? cube->thenp : cube;
  prefetchEntry(dd, fe, ge, C);
  DdkNode* r;
  if constexpr (Quantified) {
    DdkNode* t = andAbsRecur(dd, ft, gt, C);
    if (t == nullptr) return nullptr;
    if (t == one || t == fe || t == ge) {
      if (useCache) ddkCacheInsertKey(dd, DDK_BDD_AND_ABSTRACT_TAG, f, g, cube, key, t);
      return t;
    }
    Ddk_Regular(t)->ref++;
    DdkNode* e;
    if (t == Ddk_Not(fe)) {
      e = ddkBddExistAbstractRecur(dd, ge, C);
    } else if (t == Ddk_Not(ge)) {
      e = ddkBddExistAbstractRecur(dd, fe, C);
    } else {
      e = andAbsRecur(dd, fe, ge, C);
    }
    if (e == nullptr) {
      Ddk_IterDerefBdd(dd, t);
      return nullptr;
    }
    if (t == e) {
      r = t;
      Ddk_Regular(t)->ref--;
    } else {
      Ddk_Regular(e)->ref++;
      r = ddkBddAndRecur(dd, Ddk_Not(t), Ddk_Not(e));
      if (r == nullptr) {
        Ddk_IterDerefBdd(dd, t);
        Ddk_IterDerefBdd(dd, e);
        return nullptr;
      }
      r = Ddk_Not(r);
      Ddk_Regular(r)->ref++;
      delayedDeref(dd, t);
      delayedDeref(dd, e);
      Ddk_Regular(r)->ref--;
    }
  } else {
    DdkNode* t = andAbsRecur<true>(dd, ft, gt, cube);
    if (t == nullptr) return nullptr;
    Ddk_Regular(t)->ref++;
    DdkNode* e = andAbsRecur<true>(dd, fe, ge, cube);
    if (e == nullptr) {
      Ddk_IterDerefBdd(dd, t);
      return nullptr;
    }
    // The node over t and e: the insertion holds both while it may collect.
    Ddk_Regular(t)->ref--;
    // The variable at the top level, read only when a node is made (invperm
    // cannot change during the recursion), rather than held across the calls.
    r = t == e ? t : ddkBddMakeNodeLevel(dd, (unsigned)dd->invperm[top], top, t, e);
    if (r == nullptr) {
      Ddk_Regular(t)->ref++;
      Ddk_Regular(e)->ref++;
      Ddk_IterDerefBdd(dd, t);
      Ddk_IterDerefBdd(dd, e);
      return nullptr;
    }
  }
  if (useCache) ddkCacheInsertKey(dd, DDK_BDD_AND_ABSTRACT_TAG, f, g, cube, key, r);
  return r;
}

}  // namespace

DdkNode* ddkBddAndAbstractRecur(DdkManager* dd, DdkNode* f, DdkNode* g, DdkNode* cube) {
  return andAbsRecur(dd, f, g, cube);
}

DdkNode* Ddk_bddAndAbstract(DdkManager* dd, DdkNode* f, DdkNode* g, DdkNode* cube) {
  if (f == nullptr || g == nullptr || cube == nullptr) return ddkInvalidArg(dd);
  DdkNode* res;
  do {
    dd->reordered = 0;
    res = ddkBddAndAbstractRecur(dd, f, g, cube);
  } while (dd->reordered == 1);
  return res;
}

DdkNode* Ddk_bddAndAbstractLimit(DdkManager* dd, DdkNode* f, DdkNode* g, DdkNode* cube, unsigned int limit) {
  if (f == nullptr || g == nullptr || cube == nullptr) return ddkInvalidArg(dd);
  unsigned int saveLimit = dd->maxLive;
  dd->maxLive = (dd->keys - dd->dead) + (dd->keysZ - dd->deadZ) + limit;
  DdkNode* res;
  do {
    dd->reordered = 0;
    res = ddkBddAndAbstractRecur(dd, f, g, cube);
  } while (dd->reordered == 1);
  dd->maxLive = saveLimit;
  return res;
}
