// Cubes with few literals: the largest cube of a BDD (shortest path to one),
// the expansion of a cube into a prime implicant, and the unateness test.
#include "bdd/ddkInt.h"
#include "bdd/ddkPtrMap.h"

namespace {

// Stands for "no path": one step more than it is clamped back to it in getLargest, so it cannot
// creep upwards from level to level.
const unsigned int kInfinity = 1000000;

struct PathPair {
  unsigned int pos;  // shortest path to one
  unsigned int neg;  // shortest path to zero
};

// Module-wide leaves of the current largest-cube computation.
DdkNode* _true = nullptr;
DdkNode* _false = nullptr;

// Fills the table bottom-up with both distances for each regular node below root. For x0 AND x1,
// the x1 node gets (1, 1); the x0 node gets pos = 1 + 1 = 2 and neg = 1 + 0 = 1. False means the
// table could not grow.
bool getLargest(DdkNode* root, DdkPtrMap<PathPair>& table, PathPair* out) {
  DdkNode* N = Ddk_Regular(root);
  if (PathPair* p = table.find(N)) {
    *out = *p;
    return true;
  }
  PathPair pair;
  if (ddkIsConstant(N)) {
    if (N == _false) {
      pair.pos = kInfinity;
      pair.neg = 0;
    } else {
      pair.pos = 0;
      pair.neg = kInfinity;
    }
  } else {
    PathPair t, e;
    if (!getLargest(N->thenp, table, &t)) return false;
    if (!getLargest(N->elsep, table, &e)) return false;
    // A complemented else arc exchanges the roles of the two leaves, so its distances are swapped
    // before the minimum is taken.
    if (Ddk_IsComplement(N->elsep)) {
      unsigned tmp = e.pos;
      e.pos = e.neg;
      e.neg = tmp;
    }
    pair.pos = 1 + (t.pos < e.pos ? t.pos : e.pos);
    pair.neg = 1 + (t.neg < e.neg ? t.neg : e.neg);
    if (pair.pos > kInfinity) pair.pos = kInfinity;
    if (pair.neg > kInfinity) pair.neg = kInfinity;
  }
  if (!table.insert(N, pair)) return false;
  *out = pair;
  return true;
}

// Reads the distance to one for a possibly complemented arc. The node must already be in the
// table, as the lookup result is not tested.
unsigned int posOf(DdkNode* h, DdkPtrMap<PathPair>& table) {
  PathPair* p = table.find(Ddk_Regular(h));
  return Ddk_IsComplement(h) ? p->neg : p->pos;
}

}  // namespace

DdkNode* Ddk_LargestCube(DdkManager* dd, DdkNode* f, int* length) {
  if (f == nullptr) return ddkInvalidArg(dd);
  DdkNode* one = dd->trueL;
  DdkNode* zero = Ddk_Not(one);
  // The zero function has no cube: the length reported is then kInfinity.
  if (f == zero || f == dd->falseL) {
    *length = (int)kInfinity;
    return zero;
  }
  _true = dd->trueL;
  _false = dd->falseL;
  DdkNode* sol = nullptr;
  unsigned int cost = 0;
  // A reordering during the AND steps leaves the table and the partial cube out of date, so both
  // are rebuilt from scratch.
  do {
    dd->reordered = 0;
    DdkPtrMap<PathPair> table;
    PathPair rootPair;
    if (!table.init(64) || !getLargest(f, table, &rootPair)) {
      table.quit();
      dd->errorCode = DDK_MEMORY_OUT;
      return nullptr;
    }
    cost = Ddk_IsComplement(f) ? rootPair.neg : rootPair.pos;
    sol = one;
    sol->ref++;
    DdkNode* node = f;
    unsigned int c = cost;
    while (!ddkIsConstant(Ddk_Regular(node))) {
      // A child on a shortest path costs exactly one less than its parent. The then side is tried
      // first and wins ties.
      c--;
      DdkNode* N = Ddk_Regular(node);
      DdkNode* T = Ddk_NotCond(N->thenp, Ddk_IsComplement(node));
      DdkNode* E = Ddk_NotCond(N->elsep, Ddk_IsComplement(node));
      DdkNode* lit;
      if (posOf(T, table) == c) {
        lit = dd->vars[N->index];
        node = T;
      } else if (posOf(E, table) == c) {
        lit = Ddk_Not(dd->vars[N->index]);
        node = E;
      } else {
        fprintf(dd->err, "We shouldn't be here!\n");
        dd->errorCode = DDK_INTERNAL_ERROR;
        Ddk_RecursiveDeref(dd, sol);
        table.quit();
        return nullptr;
      }
      DdkNode* tmp = ddkBddAndRecur(dd, lit, sol);
      if (tmp == nullptr) {
        Ddk_RecursiveDeref(dd, sol);
        sol = nullptr;
        break;
      }
      Ddk_Regular(tmp)->ref++;
      Ddk_RecursiveDeref(dd, sol);
      sol = tmp;
    }
    table.quit();
  } while (dd->reordered == 1);
  if (sol == nullptr) return nullptr;
  *length = (int)cost;
  // Drops the hold without freeing: the caller receives the cube unreferenced.
  Ddk_Regular(sol)->ref--;
  return sol;
}

// Tries to drop each literal once, from the top down. With cube x0 AND x1 and f = x1, dropping x0
// leaves x1, which still implies f and is kept; dropping x1 would leave one, which does not.
DdkNode* ddkBddMakePrime(DdkManager* dd, DdkNode* cube, DdkNode* f) {
  DdkNode* one = dd->trueL;
  DdkNode* zero = Ddk_Not(one);
  DdkNode* res = cube;
  Ddk_Regular(res)->ref++;
  DdkNode* scan = cube;
  while (!ddkIsConstant(Ddk_Regular(scan))) {
    DdkNode* N = Ddk_Regular(scan);
    DdkNode* x = dd->vars[N->index];
    DdkNode* tmp = ddkBddExistAbstractRecur(dd, res, x);
    if (tmp == nullptr) {
      Ddk_RecursiveDeref(dd, res);
      return nullptr;
    }
    Ddk_Regular(tmp)->ref++;
    if (Ddk_bddLeq(dd, tmp, f)) {
      Ddk_RecursiveDeref(dd, res);
      res = tmp;
    } else {
      Ddk_RecursiveDeref(dd, tmp);
    }
    DdkNode* T = Ddk_NotCond(N->thenp, Ddk_IsComplement(scan));
    DdkNode* E = Ddk_NotCond(N->elsep, Ddk_IsComplement(scan));
    // Exactly one branch of a cube node leads to zero. If neither does, the argument is no cube
    // and the result is null.
    if (T == zero) {
      scan = E;
    } else if (E == zero) {
      scan = T;
    } else {
      Ddk_RecursiveDeref(dd, res);
      return nullptr;
    }
  }
  // Also turns away the zero cube, for which the loop above never runs.
  if (scan != one) {
    Ddk_RecursiveDeref(dd, res);
    return nullptr;
  }
  Ddk_Regular(res)->ref--;
  return res;
}

DdkNode* Ddk_bddMakePrime(DdkManager* dd, DdkNode* cube, DdkNode* f) {
  if (cube == nullptr || f == nullptr) return ddkInvalidArg(dd);
  // Expansion starts only from an implicant of f; otherwise the result is null.
  if (!Ddk_bddLeq(dd, cube, f)) return nullptr;
  DdkNode* res;
  do {
    dd->reordered = 0;
    res = ddkBddMakePrime(dd, cube, f);
  } while (dd->reordered == 1);
  return res;
}

DdkNode* ddkDecreasingRecur(DdkManager* dd, DdkNode* f, DdkNode* var) {
  DdkNode* one = dd->trueL;
  DdkNode* zero = Ddk_Not(one);
  DdkNode* F = Ddk_Regular(f);
  // The variable lies above the top of f, so f does not depend on it and counts as decreasing.
  if ((unsigned)dd->perm[var->index] < ddkLevel(dd, F)) return one;
  DdkNode* res = ddkCacheLookup2(dd, DDK_TAG(Ddk_Decreasing), f, var);
  if (res != nullptr) return res;
  DdkNode* T = Ddk_NotCond(F->thenp, F != f);
  DdkNode* E = Ddk_NotCond(F->elsep, F != f);
  if (F->index == var->index) {
    // With all variables at one, a regular function is one and a complemented function is zero, so
    // T cannot imply E and the full test is spared.
    if (!Ddk_IsComplement(T) && Ddk_IsComplement(E)) return zero;
    res = Ddk_bddLeq(dd, T, E) ? one : zero;
  } else {
    res = ddkDecreasingRecur(dd, T, var);
    // Below another top variable, both cofactors must be decreasing; the else side is visited only
    // when the then side passed.
    if (res == one) res = ddkDecreasingRecur(dd, E, var);
  }
  ddkCacheInsert2(dd, DDK_TAG(Ddk_Decreasing), f, var, res);
  return res;
}

DdkNode* Ddk_Decreasing(DdkManager* dd, DdkNode* f, int i) {
  if (f == nullptr || i < 0 || i >= dd->size) {
    dd->errorCode = DDK_INVALID_ARG;
    return nullptr;
  }
  return ddkDecreasingRecur(dd, f, dd->vars[i]);
}
