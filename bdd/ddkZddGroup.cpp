// ZDD group sifting: groups of adjacent ZDD levels (kept in the ZDD level
// links like the BDD groups) move as blocks; used to order the children of
// a ZDD group-tree node and for method 14. No aggregation checks and no
// interaction bounds: moves stop on the growth bound only.
#include "bdd/ddkReordShared.h"

#include <cstring>

namespace {

inline unsigned& link(DdkManager* dd, int l) { return dd->subtableZ[l].next; }
inline bool singleton(DdkManager* dd, int x) { return (int)link(dd, x) == x; }
inline int bottomOf(DdkManager* dd, int x) {
  while ((int)link(dd, x) > x) x = (int)link(dd, x);
  return x;
}
inline int topOf(DdkManager* dd, int x) { return (int)link(dd, bottomOf(dd, x)); }
int noCheck(DdkManager*, int, int) { return 0; }

// Undoes one step: singletons are exchanged again, groups moved back. The
// ZDD size after it, 0 on failure.
int undoSize(DdkManager* dd, DdkMove* m) {
  if (singleton(dd, (int)m->x) && singleton(dd, (int)m->y)) return ddkZddSwapInPlace(dd, (int)m->x, (int)m->y);
  DdkMove* tmp = nullptr;
  int size = ddkGroupMove(dd, DdkOrder::Zdd, (int)m->x, (int)m->y, &tmp);
  ddkFreeMoves(dd, tmp);
  return size;
}

int undoStep(DdkManager* dd, DdkMove* m) { return undoSize(dd, m) != 0; }

int zddGroupSiftingBackward(DdkManager* dd, DdkMove* steps, int size) {
  for (DdkMove* m = steps; m != nullptr; m = m->next)
    if (m->size < size) size = m->size;
  for (DdkMove* m = steps; m != nullptr; m = m->next) {
    if (m->size == size) return 1;
    if (!undoStep(dd, m)) return 0;
  }
  return 1;
}

int zddGroupSiftingUp(DdkManager* dd, int y, int lower, DdkMove** steps, int (*check)(DdkManager*, int, int)) {
  int limit = (int)dd->keysZ;
  for (int x = y - 1; x >= lower; x = y - 1) {
    int t = (int)link(dd, x);
    if (check(dd, x, y)) {
      int b = bottomOf(dd, y);
      link(dd, x) = (unsigned)y;
      link(dd, b) = (unsigned)t;
      y = t;
      continue;
    }
    int size;
    if (singleton(dd, x) && singleton(dd, y)) {
      size = ddkZddSwapInPlace(dd, x, y);
      DdkMove* m = size == 0 ? nullptr : ddkNewMove(dd, x, y, 0, size, *steps);
      if (m == nullptr) return 0;
      *steps = m;
    } else {
      size = ddkGroupMove(dd, DdkOrder::Zdd, x, y, steps);
      if (size == 0) return 0;
    }
    if ((double)size > (double)limit * dd->maxGrowth) return 1;
    if (size < limit) limit = size;
    y = t;
  }
  return 1;
}

int zddGroupSiftingDown(DdkManager* dd, int x, int upper, DdkMove** steps, int (*check)(DdkManager*, int, int)) {
  int limit = (int)dd->keysZ;
  for (int y = x + 1; y <= upper; y = x + 1) {
    int b = bottomOf(dd, y);
    if (check(dd, x, y)) {
      unsigned old = link(dd, x);
      link(dd, x) = (unsigned)y;
      link(dd, b) = old;
      x = b;
      continue;
    }
    int size;
    if (singleton(dd, x) && singleton(dd, y)) {
      size = ddkZddSwapInPlace(dd, x, y);
      DdkMove* m = size == 0 ? nullptr : ddkNewMove(dd, x, y, 0, size, *steps);
      if (m == nullptr) return 0;
      *steps = m;
    } else {
      size = ddkGroupMove(dd, DdkOrder::Zdd, x, y, steps);
      if (size == 0) return 0;
    }
    if ((double)size > (double)limit * dd->maxGrowth) return 1;
    if (size < limit) limit = size;
    x = b;
  }
  return 1;
}

}  // namespace

int zddGroupSiftingOne(DdkManager* dd, int x, int lower, int upper, int (*check)(DdkManager*, int, int)) {
  if (check == nullptr) check = noCheck;
  int initial = (int)dd->keysZ;
  DdkMove* steps = nullptr;
  x = bottomOf(dd, x);
  int ok;
  if (x == lower) {
    if (x == upper) return 1;
    ok = zddGroupSiftingDown(dd, x, upper, &steps, check);
  } else if (x + 1 > upper) {
    ok = zddGroupSiftingUp(dd, topOf(dd, x), lower, &steps, check);
  } else if (upper - x < x - lower) {
    ok = zddGroupSiftingDown(dd, x, upper, &steps, check);
    if (ok) ok = zddGroupSiftingUp(dd, topOf(dd, steps != nullptr ? (int)steps->y : x), lower, &steps, check);
  } else {
    int t = topOf(dd, x);
    ok = zddGroupSiftingUp(dd, t, lower, &steps, check);
    if (ok) ok = zddGroupSiftingDown(dd, bottomOf(dd, steps != nullptr ? (int)steps->x : t), upper, &steps, check);
  }
  if (ok) ok = zddGroupSiftingBackward(dd, steps, initial);
  ddkFreeMoves(dd, steps);
  return ok;
}

int zddSymmSiftingUp(DdkManager* dd, int y, int lower, DdkMove** steps) {
  return zddGroupSiftingUp(dd, y, lower, steps, ddkZddSymmCheck);
}

int zddSymmSiftingDown(DdkManager* dd, int x, int upper, DdkMove** steps) {
  return zddGroupSiftingDown(dd, x, upper, steps, ddkZddSymmCheck);
}

// Goes back to the newest step of the smallest size below the start size
// (the first strict minimum from the newest end); with no such step, undoes
// steps until an undo gives the start size back (or none is left).
int zddSymmSiftingBackward(DdkManager* dd, DdkMove* steps, int size) {
  DdkMove* best = nullptr;
  int least = size;
  for (DdkMove* m = steps; m != nullptr; m = m->next) {
    if (m->size < least) {
      least = m->size;
      best = m;
    }
  }
  for (DdkMove* m = steps; m != nullptr && m != best; m = m->next) {
    const int s = undoSize(dd, m);
    if (s == 0) return 0;
    if (best == nullptr && s == size) return 1;
  }
  return 1;
}

int zddGroupSifting(DdkManager* dd, int lower, int upper) {
  int n = dd->sizeZ;
  int nreps;
  int* reps = ddkSiftGroupOrder(dd, DdkOrder::Zdd, &nreps);
  char* sifted = (char*)ddkMalloc((size_t)(n > 0 ? n : 1));
  if (reps == nullptr || sifted == nullptr) {
    ddkFree(reps);
    ddkFree(sifted);
    dd->errorCode = DDK_MEMORY_OUT;
    return 0;
  }
  memset(sifted, 0, (size_t)n);
  int ok = 1;
  int limit = dd->siftMaxVar < nreps ? dd->siftMaxVar : nreps;
  for (int i = 0; i < limit && ok && zddTotalNumberSwapping < dd->siftMaxSwap; i++) {
    int idx = reps[i];
    if (sifted[idx]) continue;
    int x = dd->permZ[idx];
    if (x < lower || x > upper) continue;
    ok = zddGroupSiftingOne(dd, x, lower, upper, noCheck);
    x = dd->permZ[idx];
    int z = x;
    do {
      sifted[dd->invpermZ[z]] = 1;
      z = (int)link(dd, z);
    } while (z != x);
  }
  ddkFree(reps);
  ddkFree(sifted);
  return ok;
}
