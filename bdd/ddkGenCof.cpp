// Generalised cofactors of a BDD with respect to a care set c: restrict
// (which may only drop variables, so its result is never larger than f) and
// constrain (f ↓ c, which may mention variables of c). Both agree with f
// wherever c holds. Also the constrain decomposition of a BDD and squeeze.
// Restrict and constrain are the two classical generalised cofactors.
#include "bdd/ddkInt.h"

#include <cstring>

namespace {

// Shared recursion of restrict and constrain. They differ only where c's
// top variable lies above f's: restrict quantifies it out of c, constrain
// expands f on it.
DdkNode* genCofRecur(DdkManager* dd, DdkNode* f, DdkNode* c, bool restrict_) {
  DdkNode* one = dd->trueL;
  DdkNode* zero = Ddk_Not(one);
  if (c == one) return f;
  if (c == zero) return zero;
  if (Ddk_IsConstant(f)) return f;
  if (f == c) return one;
  if (f == Ddk_Not(c)) return zero;
  DdkNode* F = Ddk_Regular(f);
  int comple = F != f;
  DdkOpTag op = restrict_ ? DDK_TAG(Ddk_bddRestrict) : DDK_TAG(Ddk_bddConstrain);
  DdkNode* r = ddkCacheLookup2(dd, op, F, c);
  if (r != nullptr) return Ddk_NotCond(r, comple);

  DdkNode* C = Ddk_Regular(c);
  unsigned topf = ddkInnerLevel(dd, F);
  unsigned topc = ddkInnerLevel(dd, C);
  DdkNode* c1 = c;
  DdkNode* c0 = c;
  if (topc <= topf) {
    c1 = Ddk_NotCond(C->thenp, C != c);
    c0 = Ddk_NotCond(C->elsep, C != c);
  }
  unsigned index;
  DdkNode* f1;
  DdkNode* f0;
  if (topc < topf) {
    if (restrict_) {
      // c's variable is not in f: keep what c allows on either side.
      DdkNode* d = ddkBddAndRecur(dd, Ddk_Not(c1), Ddk_Not(c0));
      if (d == nullptr) return nullptr;
      d = Ddk_Not(d);
      Ddk_Regular(d)->ref++;
      r = genCofRecur(dd, F, d, true);
      if (r == nullptr) {
        Ddk_IterDerefBdd(dd, d);
        return nullptr;
      }
      Ddk_Regular(r)->ref++;
      Ddk_IterDerefBdd(dd, d);
      Ddk_Regular(r)->ref--;
      ddkCacheInsert2(dd, op, F, c, r);
      return Ddk_NotCond(r, comple);
    }
    index = C->index;
    f1 = f0 = F;
  } else {
    index = F->index;
    f1 = F->thenp;
    f0 = F->elsep;
  }

  DdkNode* t;
  if (!Ddk_IsConstant(c1)) {
    t = genCofRecur(dd, f1, c1, restrict_);
    if (t == nullptr) return nullptr;
  } else if (c1 == one) {
    t = f1;
  } else {
    // Nothing of the then side is cared for: the else side is the answer.
    if (c0 == one) return Ddk_NotCond(f0, comple);
    r = genCofRecur(dd, f0, c0, restrict_);
    return r == nullptr ? nullptr : Ddk_NotCond(r, comple);
  }
  Ddk_Regular(t)->ref++;
  DdkNode* e;
  if (!Ddk_IsConstant(c0)) {
    e = genCofRecur(dd, f0, c0, restrict_);
    if (e == nullptr) {
      Ddk_IterDerefBdd(dd, t);
      return nullptr;
    }
  } else if (c0 == one) {
    e = f0;
  } else {
    Ddk_Regular(t)->ref--;
    return Ddk_NotCond(t, comple);
  }
  Ddk_Regular(e)->ref++;
  r = ddkBddMakeNodeOver(dd, index, t, e);
  if (r == nullptr) return nullptr;
  ddkCacheInsert2(dd, op, F, c, r);
  return Ddk_NotCond(r, comple);
}

}  // namespace

DdkNode* ddkBddRestrictRecur(DdkManager* dd, DdkNode* f, DdkNode* c) { return genCofRecur(dd, f, c, true); }

DdkNode* ddkBddConstrainRecur(DdkManager* dd, DdkNode* f, DdkNode* c) { return genCofRecur(dd, f, c, false); }

DdkNode* Ddk_bddRestrict(DdkManager* dd, DdkNode* f, DdkNode* c) {
  if (f == nullptr || c == nullptr) return ddkInvalidArg(dd);
  DdkNode* one = dd->trueL;
  if (c == Ddk_Not(one)) return Ddk_Not(one);
  if (Ddk_IsConstant(f)) return f;
  if (f == c) return one;
  if (f == Ddk_Not(c)) return Ddk_Not(one);

  DdkNode *common, *onlyF, *onlyC;
  if (!Ddk_ClassifySupport(dd, f, c, &common, &onlyF, &onlyC)) return nullptr;
  Ddk_Ref(common);
  Ddk_Ref(onlyF);
  Ddk_Ref(onlyC);
  bool disjoint = common == one;
  Ddk_IterDerefBdd(dd, common);
  Ddk_IterDerefBdd(dd, onlyF);
  if (disjoint) {
    Ddk_IterDerefBdd(dd, onlyC);
    return f;
  }
  // Variables only c mentions cannot help simplify f: quantify them out.
  DdkNode* cplus = Ddk_bddExistAbstract(dd, c, onlyC);
  if (cplus == nullptr) {
    Ddk_IterDerefBdd(dd, onlyC);
    return nullptr;
  }
  Ddk_Ref(cplus);
  Ddk_IterDerefBdd(dd, onlyC);

  DdkNode* res;
  do {
    dd->reordered = 0;
    res = ddkBddRestrictRecur(dd, f, cplus);
  } while (dd->reordered == 1);
  if (res == nullptr) {
    Ddk_IterDerefBdd(dd, cplus);
    return nullptr;
  }
  Ddk_Ref(res);
  Ddk_IterDerefBdd(dd, cplus);
  if (Ddk_DagSize(res) < Ddk_DagSize(f)) {
    Ddk_Deref(res);
    return res;
  }
  Ddk_IterDerefBdd(dd, res);
  return f;
}

DdkNode* Ddk_bddConstrain(DdkManager* dd, DdkNode* f, DdkNode* c) {
  if (f == nullptr || c == nullptr) return ddkInvalidArg(dd);
  DdkNode* res;
  do {
    dd->reordered = 0;
    res = ddkBddConstrainRecur(dd, f, c);
  } while (dd->reordered == 1);
  return res;
}

// Fills decomp[i] with the constrain component of f at variable i: f is the
// conjunction of its top component f ↓ ∃x.f and the decomposition of ∃x.f,
// whose top variable is strictly lower, so each index is written once.
int ddkBddConstrainDecomp(DdkManager* dd, DdkNode* f, DdkNode** decomp) {
  if (Ddk_IsConstant(f)) return 1;
  DdkNode* F = Ddk_Regular(f);
  DdkNode* fv = Ddk_NotCond(F->thenp, F != f);
  DdkNode* fvn = Ddk_NotCond(F->elsep, F != f);
  DdkNode* fAbs = ddkBddAndRecur(dd, Ddk_Not(fv), Ddk_Not(fvn));
  if (fAbs == nullptr) return 0;
  fAbs = Ddk_Not(fAbs);
  Ddk_Ref(fAbs);
  if (!ddkBddConstrainDecomp(dd, fAbs, decomp)) {
    Ddk_IterDerefBdd(dd, fAbs);
    return 0;
  }
  DdkNode* res = ddkBddConstrainRecur(dd, f, fAbs);
  if (res == nullptr) {
    Ddk_IterDerefBdd(dd, fAbs);
    return 0;
  }
  Ddk_Ref(res);
  decomp[F->index] = res;
  Ddk_IterDerefBdd(dd, fAbs);
  return 1;
}

DdkNode** Ddk_bddConstrainDecomp(DdkManager* dd, DdkNode* f) {
  if (f == nullptr) {
    dd->errorCode = DDK_INVALID_ARG;
    return nullptr;
  }
  int size = dd->size;
  DdkNode** decomp = (DdkNode**)ddkMalloc(sizeof(DdkNode*) * (size_t)(size > 0 ? size : 1));
  if (decomp == nullptr) {
    dd->errorCode = DDK_MEMORY_OUT;
    return nullptr;
  }
  int ok;
  do {
    dd->reordered = 0;
    memset(decomp, 0, sizeof(DdkNode*) * (size_t)(size > 0 ? size : 1));
    ok = ddkBddConstrainDecomp(dd, f, decomp);
    if (!ok) {
      // Release the components an interrupted or failed pass made.
      for (int i = 0; i < size; i++) {
        if (decomp[i] != nullptr) Ddk_IterDerefBdd(dd, decomp[i]);
        decomp[i] = nullptr;
      }
    }
  } while (dd->reordered == 1);
  if (!ok) {
    ddkFree(decomp);
    return nullptr;
  }
  // The constant zero has no variable to carry it: without this its
  // components would all be one and their conjunction would not be f.
  if (f == Ddk_Not(dd->trueL) && size > 0) {
    decomp[0] = f;
    Ddk_Ref(f);
  }
  for (int i = 0; i < size; i++) {
    if (decomp[i] == nullptr) {
      decomp[i] = dd->trueL;
      Ddk_Ref(decomp[i]);
    }
  }
  return decomp;
}

// Any function between l and u is an admissible answer; no minimisation is
// attempted, so the lower bound is returned when the bounds are ordered.
DdkNode* Ddk_bddSqueeze(DdkManager* dd, DdkNode* l, DdkNode* u) {
  if (l == nullptr || u == nullptr) return ddkInvalidArg(dd);
  if (l == u || Ddk_bddLeq(dd, l, u)) return l;
  return ddkInvalidArg(dd);
}

// Restrict of an ADD by a boolean ADD care set: the same recursion as BDD
// restrict with the TRUE and FALSE leaves as one and zero (any other leaf of
// c counts as FALSE).
DdkNode* ddkAddRestrictRecur(DdkManager* dd, DdkNode* f, DdkNode* c) {
  DdkNode* T = dd->trueL;
  if (c == T) return f;
  if (c == dd->falseL) return c;
  if (ddkIsConstant(f)) return f;
  if (f == c) return T;
  const DdkOpTag op = DDK_TAG(Ddk_addRestrict);
  DdkNode* r = ddkCacheLookup2(dd, op, f, c);
  if (r != nullptr) return r;
  unsigned topf = ddkInnerLevel(dd, f);
  unsigned topc = ddkLevel(dd, c);
  if (topc < topf) {
    DdkNode* d = ddk_addOrRecur(dd, c->thenp, c->elsep);
    if (d == nullptr) return nullptr;
    d->ref++;
    r = ddkAddRestrictRecur(dd, f, d);
    if (r != nullptr) r->ref++;
    Ddk_RecursiveDeref(dd, d);
    if (r == nullptr) return nullptr;
    r->ref--;
    ddkCacheInsert2(dd, op, f, c, r);
    return r;
  }
  DdkNode* c1 = topc == topf ? c->thenp : c;
  DdkNode* c0 = topc == topf ? c->elsep : c;
  DdkNode* t;
  if (!ddkIsConstant(c1)) {
    t = ddkAddRestrictRecur(dd, f->thenp, c1);
    if (t == nullptr) return nullptr;
  } else if (c1 == T) {
    t = f->thenp;
  } else {
    if (c0 == T) return f->elsep;
    return ddkAddRestrictRecur(dd, f->elsep, c0);
  }
  t->ref++;
  DdkNode* e;
  if (!ddkIsConstant(c0)) {
    e = ddkAddRestrictRecur(dd, f->elsep, c0);
    if (e == nullptr) {
      Ddk_RecursiveDeref(dd, t);
      return nullptr;
    }
  } else if (c0 == T) {
    e = f->elsep;
  } else {
    t->ref--;
    return t;
  }
  e->ref++;
  r = ddkAddMakeNode(dd, f->index, t, e);
  if (r == nullptr) return nullptr;
  ddkCacheInsert2(dd, op, f, c, r);
  return r;
}

DdkNode* Ddk_addRestrict(DdkManager* dd, DdkNode* f, DdkNode* c) {
  if (f == nullptr || c == nullptr) return ddkInvalidArg(dd);
  DdkNode* sf = Ddk_Support(dd, f);
  if (sf == nullptr) return nullptr;
  Ddk_Ref(sf);
  DdkNode* sc = Ddk_Support(dd, c);
  if (sc == nullptr) {
    Ddk_IterDerefBdd(dd, sf);
    return nullptr;
  }
  Ddk_Ref(sc);
  DdkNode* common = Ddk_bddLiteralSetIntersection(dd, sf, sc);
  if (common == nullptr) {
    Ddk_IterDerefBdd(dd, sf);
    Ddk_IterDerefBdd(dd, sc);
    return nullptr;
  }
  Ddk_Ref(common);
  bool disjoint = common == dd->trueL;
  Ddk_IterDerefBdd(dd, common);
  Ddk_IterDerefBdd(dd, sf);
  Ddk_IterDerefBdd(dd, sc);
  if (disjoint) return f;
  DdkNode* r = ddkRetry(dd, [&] { return ddkAddRestrictRecur(dd, f, c); });
  if (r == nullptr) return nullptr;
  if (Ddk_DagSize(r) < Ddk_DagSize(f)) return r;
  Ddk_Ref(r);
  Ddk_RecursiveDeref(dd, r);
  return f;
}
