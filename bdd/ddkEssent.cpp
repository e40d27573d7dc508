// Essential variables of a BDD (those every satisfying assignment fixes to
// the same value), returned as a cube of literals, and the read-only part of
// the two-literal clause record.
#include "bdd/ddkInt.h"

namespace {

inline bool isZero(DdkManager* dd, DdkNode* f) { return f == Ddk_Not(dd->trueL) || f == dd->falseL; }

}  // namespace

// ess(f) for a node on x with cofactors T, E: a zero cofactor fixes x and
// the essentials of the other side add to it; with both sides satisfiable,
// only literals essential on both sides survive.
DdkNode* ddkFindEssentialRecur(DdkManager* dd, DdkNode* f) {
  DdkNode* one = dd->trueL;
  if (Ddk_IsConstant(f)) return one;
  DdkNode* res = ddkCacheLookup1(dd, DDK_TAG(Ddk_FindEssential), f);
  if (res != nullptr) return res;
  DdkNode* F = Ddk_Regular(f);
  DdkNode* T = Ddk_NotCond(F->thenp, F != f);
  DdkNode* E = Ddk_NotCond(F->elsep, F != f);
  DdkNode* x = dd->vars[F->index];
  if (Ddk_IsConstant(T) && !isZero(dd, T)) {
    res = isZero(dd, E) ? x : one;
  } else if (isZero(dd, T)) {
    if (Ddk_IsConstant(E)) {
      res = Ddk_Not(x);
    } else {
      DdkNode* essE = ddkFindEssentialRecur(dd, E);
      if (essE == nullptr) return nullptr;
      Ddk_Regular(essE)->ref++;
      // ¬x ∧ essE, built directly: essE lies below x.
      res = ddkUniqueInter(dd, (int)F->index, one, Ddk_Not(essE));
      if (res == nullptr) {
        Ddk_IterDerefBdd(dd, essE);
        return nullptr;
      }
      res = Ddk_Not(res);
      Ddk_Regular(essE)->ref--;
    }
  } else if (isZero(dd, E)) {
    DdkNode* essT = ddkFindEssentialRecur(dd, T);
    if (essT == nullptr) return nullptr;
    Ddk_Regular(essT)->ref++;
    res = ddkBddAndRecur(dd, x, essT);
    if (res == nullptr) {
      Ddk_IterDerefBdd(dd, essT);
      return nullptr;
    }
    Ddk_Regular(res)->ref++;
    Ddk_IterDerefBdd(dd, essT);
    Ddk_Regular(res)->ref--;
  } else if (Ddk_IsConstant(E)) {
    res = one;
  } else {
    DdkNode* essT = ddkFindEssentialRecur(dd, T);
    if (essT == nullptr) return nullptr;
    if (essT == one) {
      res = one;
    } else {
      Ddk_Regular(essT)->ref++;
      DdkNode* essE = ddkFindEssentialRecur(dd, E);
      if (essE == nullptr) {
        Ddk_IterDerefBdd(dd, essT);
        return nullptr;
      }
      Ddk_Regular(essE)->ref++;
      res = ddkBddLiteralSetIntersectionRecur(dd, essT, essE);
      if (res == nullptr) {
        Ddk_IterDerefBdd(dd, essT);
        Ddk_IterDerefBdd(dd, essE);
        return nullptr;
      }
      Ddk_Regular(res)->ref++;
      Ddk_IterDerefBdd(dd, essT);
      Ddk_IterDerefBdd(dd, essE);
      Ddk_Regular(res)->ref--;
    }
  }
  ddkCacheInsert1(dd, DDK_TAG(Ddk_FindEssential), f, res);
  return res;
}

DdkNode* Ddk_FindEssential(DdkManager* dd, DdkNode* f) {
  if (f == nullptr) return ddkInvalidArg(dd);
  DdkNode* res;
  do {
    dd->reordered = 0;
    res = ddkFindEssentialRecur(dd, f);
  } while (dd->reordered == 1);
  return res;
}

int Ddk_bddIsVarEssential(DdkManager* dd, DdkNode* f, int id, int phase) {
  if (f == nullptr) return 0;
  DdkNode* var = Ddk_bddIthVar(dd, id);
  if (var == nullptr) return 0;
  return Ddk_bddLeq(dd, f, Ddk_NotCond(var, phase == 0));
}

int Ddk_ReadIthClause(DdkTlcInfo* tlc, int i, unsigned int* var1, unsigned int* var2, int* phase1, int* phase2) {
  if (tlc == nullptr || tlc->vars == nullptr || tlc->phases == nullptr) return 0;
  if (i < 0 || i >= tlc->cnt) return 0;
  *var1 = tlc->vars[2 * i];
  *var2 = tlc->vars[2 * i + 1];
  unsigned b1 = 2u * (unsigned)i;
  unsigned b2 = b1 + 1;
  *phase1 = (int)((tlc->phases[b1 / 64] >> (b1 % 64)) & 1);
  *phase2 = (int)((tlc->phases[b2 / 64] >> (b2 % 64)) & 1);
  return 1;
}

void Ddk_tlcInfoFree(DdkTlcInfo* tlc) {
  if (tlc == nullptr) return;
  ddkFree(tlc->vars);
  ddkFree(tlc->phases);
  ddkFree(tlc);
}
