// ZDD group sifting: groups of adjacent ZDD levels (kept in the ZDD level
// links like the BDD groups) move as blocks; used to order the children of
// a ZDD group-tree node and for method 14. No aggregation checks and no
// interaction bounds: moves stop on the growth bound only.
#include "bdd/ddkReordShared.h"

#include <cstdlib>
#include <cstring>

namespace {

inline unsigned& link(DdkManager* dd, int l) { return dd->subtableZ[l].next; }
inline bool singleton(DdkManager* dd, int x) { return (int)link(dd, x) == x; }
inline int bottomOf(DdkManager* dd, int x) {
  while ((int)link(dd, x) > x) x = (int)link(dd, x);
  return x;
}
inline int topOf(DdkManager* dd, int x) { return (int)link(dd, bottomOf(dd, x)); }

// Sort keys of the group representatives (node count of the bottom level,
// by variable index), read by zddUniqueCompareGroup while they are sorted.
int* entry = nullptr;

int zddUniqueCompareGroup(const void* a, const void* b) { return entry[*(const int*)b] - entry[*(const int*)a]; }

}  // namespace

int zddGroupMove(DdkManager* dd, int x, int y, DdkMove** steps) { return ddkGroupMove(dd, DdkOrder::Zdd, x, y, steps); }

int zddGroupSiftingBackward(DdkManager* dd, DdkMove* steps, int size) {
  for (DdkMove* m = steps; m != nullptr; m = m->next)
    if (m->size < size) size = m->size;
  for (DdkMove* m = steps; m != nullptr; m = m->next) {
    if (m->size == size) return 1;
    if (singleton(dd, (int)m->x) && singleton(dd, (int)m->y)) {
      if (ddkZddSwapInPlace(dd, (int)m->x, (int)m->y) == 0) return 0;
    } else {
      DdkMove* tmp = nullptr;
      const int s = zddGroupMove(dd, (int)m->x, (int)m->y, &tmp);
      ddkFreeMoves(dd, tmp);
      if (s == 0) return 0;
    }
  }
  return 1;
}

// The group whose top is y moves up while the level above is in the range,
// until a step's size exceeds the smallest size met by the growth bound.
int zddGroupSiftingUp(DdkManager* dd, int y, int lower, DdkMove** steps) {
  int limit = (int)dd->keysZ;
  for (int x = y - 1; x >= lower; x = y - 1) {
    const int t = (int)link(dd, x);
    int size;
    if (singleton(dd, x) && singleton(dd, y)) {
      size = ddkZddSwapInPlace(dd, x, y);
      DdkMove* m = size == 0 ? nullptr : ddkNewMove(dd, x, y, 0, size, *steps);
      if (m == nullptr) return 0;
      *steps = m;
    } else {
      size = zddGroupMove(dd, x, y, steps);
      if (size == 0) return 0;
    }
    if ((double)size > (double)limit * dd->maxGrowth) return 1;
    if (size < limit) limit = size;
    y = t;
  }
  return 1;
}

// The mirror image: the group whose bottom is x moves down to upper.
int zddGroupSiftingDown(DdkManager* dd, int x, int upper, DdkMove** steps) {
  int limit = (int)dd->keysZ;
  for (int y = x + 1; y <= upper; y = x + 1) {
    const int b = bottomOf(dd, y);
    int size;
    if (singleton(dd, x) && singleton(dd, y)) {
      size = ddkZddSwapInPlace(dd, x, y);
      DdkMove* m = size == 0 ? nullptr : ddkNewMove(dd, x, y, 0, size, *steps);
      if (m == nullptr) return 0;
      *steps = m;
    } else {
      size = zddGroupMove(dd, x, y, steps);
      if (size == 0) return 0;
    }
    if ((double)size > (double)limit * dd->maxGrowth) return 1;
    if (size < limit) limit = size;
    x = b;
  }
  return 1;
}

namespace {

// Sifts the group holding level x within [lower, upper] and goes back to
// the smallest size met.
int zddGroupSiftingAux(DdkManager* dd, int x, int lower, int upper) {
  const int initial = (int)dd->keysZ;
  DdkMove* steps = nullptr;
  x = bottomOf(dd, x);
  int ok;
  if (x == lower) {
    if (x == upper) return 1;
    ok = zddGroupSiftingDown(dd, x, upper, &steps);
  } else if (x + 1 > upper) {
    ok = zddGroupSiftingUp(dd, topOf(dd, x), lower, &steps);
  } else if (upper - x < x - lower) {
    ok = zddGroupSiftingDown(dd, x, upper, &steps);
    if (ok) ok = zddGroupSiftingUp(dd, topOf(dd, steps != nullptr ? (int)steps->y : x), lower, &steps);
  } else {
    const int t = topOf(dd, x);
    ok = zddGroupSiftingUp(dd, t, lower, &steps);
    if (ok) ok = zddGroupSiftingDown(dd, bottomOf(dd, steps != nullptr ? (int)steps->x : t), upper, &steps);
  }
  if (ok) ok = zddGroupSiftingBackward(dd, steps, initial);
  ddkFreeMoves(dd, steps);
  return ok;
}

}  // namespace

int zddGroupSifting(DdkManager* dd, int lower, int upper) {
  const int n = dd->sizeZ;
  const size_t cells = (size_t)(n > 0 ? n : 1);
  int* var = (int*)ddkMalloc(sizeof(int) * cells);
  entry = (int*)ddkMalloc(sizeof(int) * cells);
  char* sifted = (char*)ddkMalloc(cells);
  if (var == nullptr || entry == nullptr || sifted == nullptr) {
    ddkFree(var);
    ddkFree(entry);
    ddkFree(sifted);
    entry = nullptr;
    dd->errorCode = DDK_MEMORY_OUT;
    return 0;
  }
  memset(sifted, 0, cells);
  // One representative per group: the variable at its bottom level.
  int nvars = 0;
  for (int i = 0; i < n; i++) {
    const int x = dd->permZ[i];
    if ((int)link(dd, x) <= x) {
      var[nvars++] = i;
      entry[i] = (int)dd->subtableZ[x].keys;
    }
  }
  qsort(var, (size_t)nvars, sizeof(int), zddUniqueCompareGroup);
  ddkFree(entry);
  entry = nullptr;
  int ok = 1;
  const int limit = dd->siftMaxVar < nvars ? dd->siftMaxVar : nvars;
  for (int i = 0; i < limit && ok && zddTotalNumberSwapping < dd->siftMaxSwap; i++) {
    const int idx = var[i];
    if (sifted[idx]) continue;
    int x = dd->permZ[idx];
    if (x < lower || x > upper) continue;
    ok = zddGroupSiftingAux(dd, x, lower, upper);
    x = dd->permZ[idx];
    int z = x;
    do {
      sifted[dd->invpermZ[z]] = 1;
      z = (int)link(dd, z);
    } while (z != x);
  }
  ddkFree(var);
  ddkFree(sifted);
  return ok;
}
