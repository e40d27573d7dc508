// If-then-else and the boolean connectives on canonical BDDs with complement
// edges. Each public operation is a retry loop (repeated while an automatic
// reordering interrupted the step) around a recursive step that tries the
// terminal cases, normalises its operands so that equivalent calls share one
// computed-table entry, and combines the results of the two cofactors.
#include "bdd/ddkInt.h"

namespace {

#define kAndTag DDK_TAG(Ddk_bddAnd)

DdkNode* andStep(DdkManager* dd, DdkNode* f, DdkNode* g, bool useCache, unsigned key) __attribute__((noinline));

// The terminal cases of f AND g: the result, or null when there is none.
__attribute__((always_inline)) inline DdkNode* andTerminal(DdkNode* one, DdkNode* f, DdkNode* g) {
  DdkNode* F = Ddk_Regular(f);
  DdkNode* G = Ddk_Regular(g);
  if (F == G) return f == g ? f : Ddk_Not(one);
  if (F == one) return f == one ? g : f;
  if (G == one) return g == one ? f : g;
  return nullptr;
}

// f AND g past the terminal cases, f the smaller handle, key its
// computed-table key: the look-up (two operands referenced once each are
// unlikely to meet again and leave the table alone) or the expansion.
__attribute__((always_inline)) inline DdkNode* andLookup(DdkManager* dd, DdkNode* f, DdkNode* g, unsigned key) {
  bool useCache = Ddk_Regular(f)->ref != 1 || Ddk_Regular(g)->ref != 1;
  if (useCache) {
    DDK_COUNT(dd, op[DDK_PROF_AND].lookups);
    DdkNode* r = ddkCacheLookup2Key(dd, kAndTag, f, g, key);
    if (r != nullptr) {
      DDK_COUNT(dd, op[DDK_PROF_AND].hits);
      return r;
    }
  } else {
    DDK_COUNT(dd, op[DDK_PROF_AND].bypass);
  }
  return andStep(dd, f, g, useCache, key);
}

// The cheap part of the conjunction, inlined at every recursive call: the
// terminal cases, the operand order and the computed-table look-up. About
// half of all calls end here, and so never pay for the call and the register
// saves of the expansion step.
__attribute__((always_inline)) inline DdkNode* andRecur(DdkManager* dd, DdkNode* f, DdkNode* g) {
  DDK_COUNT(dd, op[DDK_PROF_AND].calls);
  if (DdkNode* r = andTerminal(dd->trueL, f, g)) return DDK_COUNT(dd, op[DDK_PROF_AND].terminal), r;
  if ((uintptr_t)f > (uintptr_t)g) {
    DdkNode* tmp = f;
    f = g;
    g = tmp;
  }
  // The key is only needed for a look-up: a bypass skips the hashing.
  bool useCache = Ddk_Regular(f)->ref != 1 || Ddk_Regular(g)->ref != 1;
  return andLookup(dd, f, g, useCache ? ddkCacheKey2(kAndTag, f, g) : 0);
}

// Expansion of f AND g (f the smaller handle, neither a leaf, no usable
// computed-table entry) on the top variable; key is the computed-table key
// of (f, g) when useCache is set.
DdkNode* andStep(DdkManager* dd, DdkNode* f, DdkNode* g, bool useCache, unsigned key) {
  DdkNode* F = Ddk_Regular(f);
  DdkNode* G = Ddk_Regular(g);
  unsigned topf = ddkInnerLevel(dd, F);
  unsigned topg = ddkInnerLevel(dd, G);
  DdkNode *fv, *fnv, *gv, *gnv;
  if (topf <= topg) {
    fv = F->thenp;
    fnv = F->elsep;
    if (Ddk_IsComplement(f)) {
      fv = Ddk_Not(fv);
      fnv = Ddk_Not(fnv);
    }
  } else {
    fv = fnv = f;
  }
  if (topg <= topf) {
    gv = G->thenp;
    gnv = G->elsep;
    if (Ddk_IsComplement(g)) {
      gv = Ddk_Not(gv);
      gnv = Ddk_Not(gnv);
    }
  } else {
    gv = gnv = g;
  }
  // The else pair is needed only after the whole then recursion. Its
  // terminal cases are settled now; otherwise its nodes and its
  // computed-table entry start loading, and the key is kept for its look-up.
  DdkNode* e = andTerminal(dd->trueL, fnv, gnv);
  unsigned ekey = 0;
  if (e == nullptr) {
    if ((uintptr_t)fnv > (uintptr_t)gnv) {
      DdkNode* tmp = fnv;
      fnv = gnv;
      gnv = tmp;
    }
    __builtin_prefetch(Ddk_Regular(fnv));
    __builtin_prefetch(Ddk_Regular(gnv));
    ekey = ddkCacheKey2(kAndTag, fnv, gnv);
    __builtin_prefetch(&dd->cache[ekey >> dd->cacheShift]);
  }
  DdkNode* t = andRecur(dd, fv, gv);
  if (t == nullptr) return nullptr;
  if (e == nullptr) {
    DDK_COUNT(dd, op[DDK_PROF_AND].calls);
    Ddk_Regular(t)->ref++;
    e = andLookup(dd, fnv, gnv, ekey);
    Ddk_Regular(t)->ref--;
    if (e == nullptr) {
      Ddk_Regular(t)->ref++;
      Ddk_IterDerefBdd(dd, t);
      return nullptr;
    }
  } else {
    DDK_COUNT(dd, op[DDK_PROF_AND].calls);
    DDK_COUNT(dd, op[DDK_PROF_AND].terminal);
  }
  // The node over t and e: the insertion holds both while it may collect.
  DdkNode* r = t;
  if (t != e) {
    // The variable at the top level is read only when a node is made
    // (invperm cannot change during the recursion).
    const unsigned top = topf < topg ? topf : topg;
    r = ddkBddMakeNodeLevel(dd, (unsigned)dd->invperm[top], top, t, e);
    if (r == nullptr) {
      Ddk_Regular(t)->ref++;
      Ddk_Regular(e)->ref++;
      Ddk_IterDerefBdd(dd, t);
      Ddk_IterDerefBdd(dd, e);
      return nullptr;
    }
  }
  if (useCache) ddkCacheInsert2Key(dd, kAndTag, f, g, key, r);
  return r;
}

}  // namespace

DdkNode* ddkBddAndRecur(DdkManager* dd, DdkNode* f, DdkNode* g) { return andRecur(dd, f, g); }

namespace {

#define kXorTag DDK_TAG(Ddk_bddXor)

DdkNode* xorStep(DdkManager* dd, DdkNode* f, DdkNode* g, unsigned key) __attribute__((noinline));

// The terminal cases and the normal form of f XOR g: the result when a
// terminal case applies; otherwise null, with f regular and the smaller
// handle (equivalent calls share one computed-table entry).
__attribute__((always_inline)) inline DdkNode* xorNormal(DdkNode* one, DdkNode*& f, DdkNode*& g) {
  DdkNode* zero = Ddk_Not(one);
  if (f == g) return zero;
  if (f == Ddk_Not(g)) return one;
  if ((uintptr_t)f > (uintptr_t)g) {
    DdkNode* tmp = f;
    f = g;
    g = tmp;
  }
  if (g == zero) return f;
  if (g == one) return Ddk_Not(f);
  if (Ddk_IsComplement(f)) {
    f = Ddk_Not(f);
    g = Ddk_Not(g);
  }
  if (f == one) return Ddk_Not(g);
  return nullptr;
}

// f XOR g in normal form, key its computed-table key: the look-up or the
// expansion.
__attribute__((always_inline)) inline DdkNode* xorLookup(DdkManager* dd, DdkNode* f, DdkNode* g, unsigned key) {
  DDK_COUNT(dd, op[DDK_PROF_XOR].lookups);
  DdkNode* r = ddkCacheLookup2Key(dd, kXorTag, f, g, key);
  if (r != nullptr) {
    DDK_COUNT(dd, op[DDK_PROF_XOR].hits);
    return r;
  }
  return xorStep(dd, f, g, key);
}

// Terminal cases, normal form and look-up of the exclusive or, inlined at
// the recursive calls as for the conjunction.
inline DdkNode* xorRecur(DdkManager* dd, DdkNode* f, DdkNode* g) {
  DDK_COUNT(dd, op[DDK_PROF_XOR].calls);
  if (DdkNode* r = xorNormal(dd->trueL, f, g)) return r;
  return xorLookup(dd, f, g, ddkCacheKey2(kXorTag, f, g));
}

// Expansion of f XOR g in normal form (f regular and the smaller handle,
// neither a leaf) after a computed-table miss; key is its computed-table key.
DdkNode* xorStep(DdkManager* dd, DdkNode* f, DdkNode* g, unsigned key) {
  DdkNode* F = f;  // regular here
  DdkNode* G = Ddk_Regular(g);
  unsigned topf = ddkInnerLevel(dd, F);
  unsigned topg = ddkInnerLevel(dd, G);
  unsigned index;
  DdkNode *fv, *fnv, *gv, *gnv;
  if (topf <= topg) {
    index = F->index;
    fv = F->thenp;
    fnv = F->elsep;
  } else {
    index = G->index;
    fv = fnv = f;
  }
  if (topg <= topf) {
    gv = G->thenp;
    gnv = G->elsep;
    if (Ddk_IsComplement(g)) {
      gv = Ddk_Not(gv);
      gnv = Ddk_Not(gnv);
    }
  } else {
    gv = gnv = g;
  }
  // As in the conjunction: the else pair's terminal cases now, otherwise its
  // nodes and its computed-table entry start loading and its key is kept.
  DdkNode* e = xorNormal(dd->trueL, fnv, gnv);
  unsigned ekey = 0;
  if (e == nullptr) {
    __builtin_prefetch(Ddk_Regular(fnv));
    __builtin_prefetch(Ddk_Regular(gnv));
    ekey = ddkCacheKey2(kXorTag, fnv, gnv);
    __builtin_prefetch(&dd->cache[ekey >> dd->cacheShift]);
  }
  DdkNode* t = xorRecur(dd, fv, gv);
  if (t == nullptr) return nullptr;
  DDK_COUNT(dd, op[DDK_PROF_XOR].calls);
  if (e == nullptr) {
    Ddk_Regular(t)->ref++;
    e = xorLookup(dd, fnv, gnv, ekey);
    Ddk_Regular(t)->ref--;
    if (e == nullptr) {
      Ddk_Regular(t)->ref++;
      Ddk_IterDerefBdd(dd, t);
      return nullptr;
    }
  }
  // The node over t and e: the insertion holds both while it may collect.
  DdkNode* r = t;
  if (t != e) {
    r = ddkBddMakeNodeLevel(dd, index, topf < topg ? topf : topg, t, e);
    if (r == nullptr) {
      Ddk_Regular(t)->ref++;
      Ddk_Regular(e)->ref++;
      Ddk_IterDerefBdd(dd, t);
      Ddk_IterDerefBdd(dd, e);
      return nullptr;
    }
  }
  ddkCacheInsert2Key(dd, kXorTag, f, g, key, r);
  return r;
}

}  // namespace

DdkNode* ddkBddXorRecur(DdkManager* dd, DdkNode* f, DdkNode* g) { return xorRecur(dd, f, g); }

DdkNode* ddkBddIteRecur(DdkManager* dd, DdkNode* f, DdkNode* g, DdkNode* h) {
  DdkNode* one = dd->trueL;
  DdkNode* zero = Ddk_Not(one);
  if (f == one) return g;
  if (f == zero) return h;
  if (g == one || f == g) {
    if (h == zero) return f;
    DdkNode* r = ddkBddAndRecur(dd, Ddk_Not(f), Ddk_Not(h));
    return r == nullptr ? nullptr : Ddk_Not(r);
  }
  if (g == zero || f == Ddk_Not(g)) {
    if (h == one) return Ddk_Not(f);
    return ddkBddAndRecur(dd, Ddk_Not(f), h);
  }
  if (h == zero || f == h) return ddkBddAndRecur(dd, f, g);
  if (h == one || f == Ddk_Not(h)) {
    DdkNode* r = ddkBddAndRecur(dd, f, Ddk_Not(g));
    return r == nullptr ? nullptr : Ddk_Not(r);
  }
  if (g == h) return g;
  if (g == Ddk_Not(h)) return ddkBddXorRecur(dd, f, h);

  if (Ddk_IsComplement(f)) {
    f = Ddk_Not(f);
    DdkNode* tmp = g;
    g = h;
    h = tmp;
  }
  int comple = 0;
  if (Ddk_IsComplement(g)) {
    g = Ddk_Not(g);
    h = Ddk_Not(h);
    comple = 1;
  }
  DdkNode* F = f;
  DdkNode* G = g;
  DdkNode* H = Ddk_Regular(h);
  unsigned topf = ddkInnerLevel(dd, F);
  unsigned topg = ddkInnerLevel(dd, G);
  unsigned toph = ddkInnerLevel(dd, H);
  unsigned v = topg < toph ? topg : toph;
  if (topf < v && F->thenp == one && F->elsep == zero) {
    DdkNode* r = ddkUniqueInterInline(dd, F->index, g, h);
    return r == nullptr ? nullptr : Ddk_NotCond(r, comple);
  }
  DDK_COUNT(dd, op[DDK_PROF_ITE].lookups);
  DdkNode* r = ddkCacheLookup(dd, DDK_BDD_ITE_TAG, f, g, h);
  if (r != nullptr) {
    DDK_COUNT(dd, op[DDK_PROF_ITE].hits);
    return Ddk_NotCond(r, comple);
  }

  unsigned index;
  DdkNode *fv, *fnv, *gv, *gnv, *hv, *hnv;
  if (topf <= v) {
    v = topf;
    index = F->index;
    fv = F->thenp;
    fnv = F->elsep;
  } else {
    index = topg <= toph ? G->index : H->index;
    fv = fnv = f;
  }
  if (topg == v) {
    gv = G->thenp;
    gnv = G->elsep;
  } else {
    gv = gnv = g;
  }
  if (toph == v) {
    hv = H->thenp;
    hnv = H->elsep;
    if (Ddk_IsComplement(h)) {
      hv = Ddk_Not(hv);
      hnv = Ddk_Not(hnv);
    }
  } else {
    hv = hnv = h;
  }
  DdkNode* t = ddkBddIteRecur(dd, fv, gv, hv);
  if (t == nullptr) return nullptr;
  Ddk_Regular(t)->ref++;
  DdkNode* e = ddkBddIteRecur(dd, fnv, gnv, hnv);
  if (e == nullptr) {
    Ddk_IterDerefBdd(dd, t);
    return nullptr;
  }
  Ddk_Regular(e)->ref++;
  r = ddkBddMakeNodeOver(dd, index, t, e);
  if (r == nullptr) return nullptr;
  ddkCacheInsert(dd, DDK_BDD_ITE_TAG, f, g, h, r);
  return Ddk_NotCond(r, comple);
}

DdkNode* Ddk_bddIte(DdkManager* dd, DdkNode* f, DdkNode* g, DdkNode* h) {
  if (f == nullptr || g == nullptr || h == nullptr) return ddkInvalidArg(dd);
  return ddkRetry(dd, [&] { return ddkBddIteRecur(dd, f, g, h); });
}

DdkNode* Ddk_bddAnd(DdkManager* dd, DdkNode* f, DdkNode* g) {
  if (f == nullptr || g == nullptr) return ddkInvalidArg(dd);
  return ddkRetry(dd, [&] { return ddkBddAndRecur(dd, f, g); });
}

DdkNode* Ddk_bddAndLimit(DdkManager* dd, DdkNode* f, DdkNode* g, unsigned int limit) {
  if (f == nullptr || g == nullptr) return ddkInvalidArg(dd);
  unsigned int saveLimit = dd->maxLive;
  dd->maxLive = (dd->keys - dd->dead) + (dd->keysZ - dd->deadZ) + limit;
  DdkNode* res = ddkRetry(dd, [&] { return ddkBddAndRecur(dd, f, g); });
  dd->maxLive = saveLimit;
  return res;
}

DdkNode* Ddk_bddOr(DdkManager* dd, DdkNode* f, DdkNode* g) {
  if (f == nullptr || g == nullptr) return ddkInvalidArg(dd);
  DdkNode* res = ddkRetry(dd, [&] { return ddkBddAndRecur(dd, Ddk_Not(f), Ddk_Not(g)); });
  return res == nullptr ? nullptr : Ddk_Not(res);
}

DdkNode* Ddk_bddNand(DdkManager* dd, DdkNode* f, DdkNode* g) {
  if (f == nullptr || g == nullptr) return ddkInvalidArg(dd);
  DdkNode* res = ddkRetry(dd, [&] { return ddkBddAndRecur(dd, f, g); });
  return res == nullptr ? nullptr : Ddk_Not(res);
}

DdkNode* Ddk_bddNor(DdkManager* dd, DdkNode* f, DdkNode* g) {
  if (f == nullptr || g == nullptr) return ddkInvalidArg(dd);
  return ddkRetry(dd, [&] { return ddkBddAndRecur(dd, Ddk_Not(f), Ddk_Not(g)); });
}

DdkNode* Ddk_bddXor(DdkManager* dd, DdkNode* f, DdkNode* g) {
  if (f == nullptr || g == nullptr) return ddkInvalidArg(dd);
  return ddkRetry(dd, [&] { return ddkBddXorRecur(dd, f, g); });
}

DdkNode* Ddk_bddXnor(DdkManager* dd, DdkNode* f, DdkNode* g) {
  if (f == nullptr || g == nullptr) return ddkInvalidArg(dd);
  return ddkRetry(dd, [&] { return ddkBddXorRecur(dd, f, Ddk_Not(g)); });
}

int Ddk_bddLeq(DdkManager* dd, DdkNode* f, DdkNode* g) {
  if (f == nullptr || g == nullptr) {
    dd->errorCode = DDK_INVALID_ARG;
    return 0;
  }
  return ddkBddLeqRecur(dd, f, g);
}

// The implication test proper; it never fails and never creates nodes.
int ddkBddLeqRecur(DdkManager* dd, DdkNode* f, DdkNode* g) {
  DdkNode* one = dd->trueL;
  DdkNode* zero = Ddk_Not(one);
  if (f == g) return 1;
  if (Ddk_IsComplement(g)) {
    if (!Ddk_IsComplement(f)) return 0;
    DdkNode* tmp = g;
    g = Ddk_Not(f);
    f = Ddk_Not(tmp);
  } else if (Ddk_IsComplement(f) && (uintptr_t)g < (uintptr_t)f) {
    DdkNode* tmp = g;
    g = Ddk_Not(f);
    f = Ddk_Not(tmp);
  }
  if (g == one) return 1;
  if (f == one) return 0;
  if (g == Ddk_Not(f)) return 0;
  if (f == zero) return 1;
  DdkNode* tmp = ddkCacheLookup2(dd, DDK_TAG(Ddk_bddLeq), f, g);
  if (tmp != nullptr) return tmp == one;
  DdkNode* F = Ddk_Regular(f);
  unsigned topf = ddkInnerLevel(dd, F);
  unsigned topg = ddkInnerLevel(dd, g);
  DdkNode *fv, *fnv, *gv, *gnv;
  if (topf <= topg) {
    fv = F->thenp;
    fnv = F->elsep;
    if (Ddk_IsComplement(f)) {
      fv = Ddk_Not(fv);
      fnv = Ddk_Not(fnv);
    }
  } else {
    fv = fnv = f;
  }
  if (topg <= topf) {
    gv = g->thenp;
    gnv = g->elsep;
  } else {
    gv = gnv = g;
  }
  int res = ddkBddLeqRecur(dd, fnv, gnv) && ddkBddLeqRecur(dd, fv, gv);
  ddkCacheInsert2(dd, DDK_TAG(Ddk_bddLeq), f, g, res ? one : zero);
  return res;
}

// Intersection witness: any function below f and g that is zero exactly when
// f and g are disjoint; the conjunction itself serves.
DdkNode* ddkBddIntersectRecur(DdkManager* dd, DdkNode* f, DdkNode* g) { return ddkBddAndRecur(dd, f, g); }

DdkNode* Ddk_bddIntersect(DdkManager* dd, DdkNode* f, DdkNode* g) {
  if (f == nullptr || g == nullptr) return ddkInvalidArg(dd);
  return ddkRetry(dd, [&] { return ddkBddIntersectRecur(dd, f, g); });
}
