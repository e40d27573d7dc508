// Essential variables of a BDD (those every satisfying assignment fixes to
// the same value), returned as a cube of literals, and the read-only part of
// the two-literal clause record.
#include "bdd/ddkInt.h"

#include <algorithm>
#include <cstring>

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

// Clauses of one or two literals implied by f, found by containment checks
// over the literals of f's support: a unit clause l when f implies l, a pair
// (a, b) when f ∧ ¬a implies b and neither literal holds alone. A unit
// clause has DDK_CONST_INDEX as its second variable. Quadratic in the
// support size; meant for diagnostics.
DdkTlcInfo* Ddk_FindTwoLiteralClauses(DdkManager* dd, DdkNode* f) {
  if (f == nullptr) return (DdkTlcInfo*)(void*)ddkInvalidArg(dd);
  DdkNode* support = Ddk_Support(dd, f);
  if (support == nullptr) return nullptr;
  Ddk_Ref(support);
  int n = 0;
  for (DdkNode* s = support; !Ddk_IsConstant(s); s = Ddk_T(s)) n++;
  int* vars = (int*)ddkMalloc(sizeof(int) * (size_t)(n + 1));
  unsigned* cvars = nullptr;
  uint64_t* phases = nullptr;
  DdkTlcInfo* tlc = (DdkTlcInfo*)ddkMalloc(sizeof(DdkTlcInfo));
  int cnt = 0, cap = 16;
  bool ok = vars != nullptr && tlc != nullptr;
  if (ok) {
    int k = 0;
    for (DdkNode* s = support; !Ddk_IsConstant(s); s = Ddk_T(s)) vars[k++] = (int)Ddk_Regular(s)->index;
    std::sort(vars, vars + n);  // clauses by variable index, whatever the order
    cvars = (unsigned*)ddkMalloc(sizeof(unsigned) * 2 * (size_t)cap);
    phases = (uint64_t*)ddkMalloc(sizeof(uint64_t) * (size_t)(cap / 32 + 1));
    ok = cvars != nullptr && phases != nullptr;
    if (ok) memset(phases, 0, sizeof(uint64_t) * (size_t)(cap / 32 + 1));
  }
  auto add = [&](unsigned v1, int p1, unsigned v2, int p2) -> bool {
    if (cnt == cap) {
      int ncap = cap * 2;
      unsigned* nv = (unsigned*)ddkRealloc(cvars, sizeof(unsigned) * 2 * (size_t)ncap);
      if (nv == nullptr) return false;
      cvars = nv;
      uint64_t* np = (uint64_t*)ddkRealloc(phases, sizeof(uint64_t) * (size_t)(ncap / 32 + 1));
      if (np == nullptr) return false;
      phases = np;
      for (int w = cap / 32 + 1; w < ncap / 32 + 1; w++) phases[w] = 0;
      cap = ncap;
    }
    cvars[2 * cnt] = v1;
    cvars[2 * cnt + 1] = v2;
    unsigned b = 2u * (unsigned)cnt;
    if (p1) phases[b / 64] |= 1ULL << (b % 64);
    if (p2) phases[(b + 1) / 64] |= 1ULL << ((b + 1) % 64);
    cnt++;
    return true;
  };
  auto lit = [&](int i, int phase) { return Ddk_NotCond(dd->vars[vars[i]], phase == 0); };
  // unit[2i + p]: f implies literal (vars[i], p).
  char* unit = ok ? (char*)ddkMalloc((size_t)(2 * n + 1)) : nullptr;
  ok = ok && unit != nullptr;
  for (int i = 0; ok && i < n; i++) {
    for (int p = 0; p < 2 && ok; p++) {
      unit[2 * i + p] = (char)Ddk_bddLeq(dd, f, lit(i, p));
      if (unit[2 * i + p]) ok = add((unsigned)vars[i], p, DDK_CONST_INDEX, 0);
    }
  }
  for (int i = 0; ok && i < n; i++) {
    for (int p = 0; p < 2 && ok; p++) {
      if (unit[2 * i + p]) continue;
      DdkNode* g = Ddk_bddAnd(dd, f, Ddk_Not(lit(i, p)));
      if (g == nullptr) {
        ok = false;
        break;
      }
      Ddk_Ref(g);
      for (int j = i + 1; ok && j < n; j++)
        for (int q = 0; q < 2 && ok; q++)
          if (!unit[2 * j + q] && Ddk_bddLeq(dd, g, lit(j, q))) ok = add((unsigned)vars[i], p, (unsigned)vars[j], q);
      Ddk_IterDerefBdd(dd, g);
    }
  }
  ddkFree(unit);
  ddkFree(vars);
  Ddk_IterDerefBdd(dd, support);
  if (!ok) {
    ddkFree(cvars);
    ddkFree(phases);
    ddkFree(tlc);
    if (dd->errorCode == DDK_NO_ERROR) dd->errorCode = DDK_MEMORY_OUT;
    return nullptr;
  }
  tlc->vars = cvars;
  tlc->phases = phases;
  tlc->cnt = cnt;
  return tlc;
}

// One clause per line: literals joined by " | ", a negative one prefixed by
// "~", variables by name when names are given, else by index.
int Ddk_PrintTwoLiteralClauses(DdkManager* dd, DdkNode* f, char** names, FILE* fp) {
  DdkTlcInfo* tlc = Ddk_FindTwoLiteralClauses(dd, f);
  if (tlc == nullptr) return 0;
  if (fp == nullptr) fp = dd->out;
  auto printLit = [&](unsigned v, int phase) {
    if (!phase) fputc('~', fp);
    if (names != nullptr) fputs(names[v], fp);
    else fprintf(fp, "%u", v);
  };
  unsigned v1, v2;
  int p1, p2;
  for (int i = 0; Ddk_ReadIthClause(tlc, i, &v1, &v2, &p1, &p2); i++) {
    printLit(v1, p1);
    if (v2 != DDK_CONST_INDEX) {
      fputs(" | ", fp);
      printLit(v2, p2);
    }
    fputc('\n', fp);
  }
  Ddk_tlcInfoFree(tlc);
  return 1;
}
