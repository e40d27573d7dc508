// Existential and universal quantification over a positive cube of
// variables, and the boolean difference with respect to one variable.
#include "bdd/ddkInt.h"

// Accepts exactly the chains the quantification recursions can walk without checks: a regular
// handle, every else child the complemented one, regular then edges down to one. The constant one
// alone passes as the empty cube; null and zero do not.
bool ddkIsPositiveCube(DdkManager* dd, DdkNode* cube) {
  DdkNode* one = dd->trueL;
  if (cube == nullptr) return false;
  if (Ddk_IsComplement(cube)) return false;
  while (cube != one) {
    if (ddkIsConstant(cube)) return false;
    if (cube->elsep != Ddk_Not(one)) return false;
    cube = cube->thenp;
    if (Ddk_IsComplement(cube)) return false;
  }
  return true;
}

// Needs a cube that passed ddkIsPositiveCube. The result comes back without a reference of its
// own, so a caller must take one before its next step that may collect; null means the step failed
// or was interrupted.
DdkNode* ddkBddExistAbstractRecur(DdkManager* dd, DdkNode* f, DdkNode* cube) {
  DdkNode* one = dd->trueL;
  DdkNode* F = Ddk_Regular(f);
  DDK_COUNT(dd, op[DDK_PROF_EXIST].calls);
  if (cube == one || F == one) return f;
  unsigned topf = ddkLevel(dd, F);
  // Cube variables above the top of f do not occur in f, so quantifying them changes nothing.
  // Dropping them also lets cubes that differ only there share one computed-table entry.
  while ((unsigned)dd->perm[cube->index] < topf) {
    cube = cube->thenp;
    if (cube == one) return f;
  }
  bool useCache = F->ref != 1;
  if (useCache) {
    DDK_COUNT(dd, op[DDK_PROF_EXIST].lookups);
    DdkNode* r = ddkCacheLookup2(dd, DDK_TAG(Ddk_bddExistAbstract), f, cube);
    if (r != nullptr) {
      DDK_COUNT(dd, op[DDK_PROF_EXIST].hits);
      return r;
    }
  } else {
    DDK_COUNT(dd, op[DDK_PROF_EXIST].bypass);
  }
  DdkNode* T = F->thenp;
  DdkNode* E = F->elsep;
  if (f != F) {
    T = Ddk_Not(T);
    E = Ddk_Not(E);
  }
  if (F->index == cube->index) {
    // The result is the disjunction of both quantified halves: one absorbs it, and complementary
    // halves already cover every assignment, so neither recursion is needed.
    if (T == one || E == one || T == Ddk_Not(E)) return one;
    DdkNode* r1 = ddkBddExistAbstractRecur(dd, T, cube->thenp);
    if (r1 == nullptr) return nullptr;
    if (r1 == one) {
      if (useCache) ddkCacheInsert2(dd, DDK_TAG(Ddk_bddExistAbstract), f, cube, one);
      return one;
    }
    Ddk_Regular(r1)->ref++;
    DdkNode* r2 = ddkBddExistAbstractRecur(dd, E, cube->thenp);
    if (r2 == nullptr) {
      Ddk_IterDerefBdd(dd, r1);
      return nullptr;
    }
    Ddk_Regular(r2)->ref++;
    // The disjunction by De Morgan: r1 OR r2 is NOT(NOT r1 AND NOT r2).
    DdkNode* r = ddkBddAndRecur(dd, Ddk_Not(r1), Ddk_Not(r2));
    if (r == nullptr) {
      Ddk_IterDerefBdd(dd, r1);
      Ddk_IterDerefBdd(dd, r2);
      return nullptr;
    }
    r = Ddk_Not(r);
    // r may share nodes with r1 and r2, so it is held until both are released; the plain decrement
    // at the end then hands it back unreferenced without freeing it.
    Ddk_Regular(r)->ref++;
    Ddk_IterDerefBdd(dd, r1);
    Ddk_IterDerefBdd(dd, r2);
    if (useCache) ddkCacheInsert2(dd, DDK_TAG(Ddk_bddExistAbstract), f, cube, r);
    Ddk_Regular(r)->ref--;
    return r;
  }
  DdkNode* r1 = ddkBddExistAbstractRecur(dd, T, cube);
  if (r1 == nullptr) return nullptr;
  Ddk_Regular(r1)->ref++;
  DdkNode* r2 = ddkBddExistAbstractRecur(dd, E, cube);
  if (r2 == nullptr) {
    Ddk_IterDerefBdd(dd, r1);
    return nullptr;
  }
  Ddk_Regular(r2)->ref++;
  DdkNode* r = ddkBddIteRecur(dd, dd->vars[F->index], r1, r2);
  if (r == nullptr) {
    Ddk_IterDerefBdd(dd, r1);
    Ddk_IterDerefBdd(dd, r2);
    return nullptr;
  }
  // r1 and r2 are the cofactors of r, hence part of it, so a plain decrement suffices where the
  // failure path needs a recursive release.
  Ddk_Regular(r1)->ref--;
  Ddk_Regular(r2)->ref--;
  if (useCache) ddkCacheInsert2(dd, DDK_TAG(Ddk_bddExistAbstract), f, cube, r);
  return r;
}

DdkNode* Ddk_bddExistAbstract(DdkManager* dd, DdkNode* f, DdkNode* cube) {
  if (f == nullptr) return ddkInvalidArg(dd);
  if (!ddkIsPositiveCube(dd, cube)) {
    fprintf(dd->err, "Error: Can only abstract positive cubes\n");
    dd->errorCode = DDK_INVALID_ARG;
    return nullptr;
  }
  DdkNode* res;
  do {
    // Cleared before each attempt: a flag left at 1 would repeat the loop even after a success.
    dd->reordered = 0;
    res = ddkBddExistAbstractRecur(dd, f, cube);
  } while (dd->reordered == 1);
  return res;
}

DdkNode* Ddk_bddUnivAbstract(DdkManager* dd, DdkNode* f, DdkNode* cube) {
  if (f == nullptr) return ddkInvalidArg(dd);
  if (!ddkIsPositiveCube(dd, cube)) {
    fprintf(dd->err, "Error: Can only abstract positive cubes\n");
    dd->errorCode = DDK_INVALID_ARG;
    return nullptr;
  }
  DdkNode* res;
  do {
    dd->reordered = 0;
    // For all x, f equals NOT(exists x, NOT f). With f = x AND y and cube x, NOT f quantifies to
    // one, so the result is zero.
    res = ddkBddExistAbstractRecur(dd, Ddk_Not(f), cube);
  } while (dd->reordered == 1);
  return res == nullptr ? nullptr : Ddk_Not(res);
}

// f must be regular, since its fields are read directly. Dropping a complement is harmless: NOT a
// XOR NOT b equals a XOR b.
DdkNode* ddkBddBooleanDiffRecur(DdkManager* dd, DdkNode* f, DdkNode* var) {
  DdkNode* zero = Ddk_Not(dd->trueL);
  unsigned levelF = ddkLevel(dd, f);
  unsigned levelVar = (unsigned)dd->perm[var->index];
  if (levelVar < levelF) return zero;
  // For f = x AND y and var x the cofactors are y and zero, giving y.
  if (f->index == var->index) return ddkBddXorRecur(dd, f->thenp, f->elsep);
  DdkNode* r = ddkCacheLookup2(dd, DDK_TAG(ddkBddBooleanDiffRecur), f, var);
  if (r != nullptr) return r;
  DdkNode* r1 = ddkBddBooleanDiffRecur(dd, f->thenp, var);
  if (r1 == nullptr) return nullptr;
  Ddk_Regular(r1)->ref++;
  DdkNode* r2 = ddkBddBooleanDiffRecur(dd, Ddk_Regular(f->elsep), var);
  if (r2 == nullptr) {
    Ddk_IterDerefBdd(dd, r1);
    return nullptr;
  }
  Ddk_Regular(r2)->ref++;
  r = ddkBddIteRecur(dd, dd->vars[f->index], r1, r2);
  if (r == nullptr) {
    Ddk_IterDerefBdd(dd, r1);
    Ddk_IterDerefBdd(dd, r2);
    return nullptr;
  }
  Ddk_Regular(r1)->ref--;
  Ddk_Regular(r2)->ref--;
  ddkCacheInsert2(dd, DDK_TAG(ddkBddBooleanDiffRecur), f, var, r);
  return r;
}

DdkNode* Ddk_bddBooleanDiff(DdkManager* dd, DdkNode* f, int x) {
  if (f == nullptr) return ddkInvalidArg(dd);
  // An index outside the manager's variables yields zero, as for a variable f does not depend on,
  // and sets no error code.
  if (x < 0 || x >= dd->size) return Ddk_Not(dd->trueL);
  DdkNode* var = dd->vars[x];
  DdkNode* res;
  do {
    dd->reordered = 0;
    res = ddkBddBooleanDiffRecur(dd, Ddk_Regular(f), var);
  } while (dd->reordered == 1);
  return res;
}
