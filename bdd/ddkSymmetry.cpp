// Symmetric sifting: sifting in which a variable that meets a neighbour it is
// symmetric with joins it in a symmetry group, which from then on moves as
// one block. Groups are kept in the level links like the groups of group
// sifting (each level links to the one below, the bottom back to the top)
// and stay after the pass. Steps record the two levels and the size; a join
// records none.
#include "bdd/ddkReordShared.h"

#include <cstdlib>

namespace {

// Node counts by variable index, read by the sort comparison: one symmetric
// sifting runs at a time.
int* symmSortKeys = nullptr;

int ddSymmUniqueCompare(const void* a, const void* b) {
  return symmSortKeys[*(const int*)b] - symmSortKeys[*(const int*)a];
}

inline unsigned& link(DdkManager* dd, int level) { return dd->subtables[level].next; }
inline bool singleton(DdkManager* dd, int x) { return (int)link(dd, x) == x; }
inline int bottomOf(DdkManager* dd, int x) {
  while ((int)link(dd, x) > x) x = (int)link(dd, x);
  return x;
}
inline int topOf(DdkManager* dd, int x) { return (int)link(dd, bottomOf(dd, x)); }
inline int groupLevels(DdkManager* dd, int x) { return bottomOf(dd, x) - topOf(dd, x) + 1; }
// Nodes of level z less its isolated projection function.
inline int nodesLess(DdkManager* dd, int z) { return (int)dd->subtables[z].keys - ddkIsIsolated(dd, dd->invperm[z]); }
// Whether level z's variable counts in the bounds of a move of variable v.
inline bool related(DdkManager* dd, int v, int z) {
  int w = dd->invperm[z];
  return w == v || ddkTestInteract(dd, v, w);
}

int countGrouped(DdkManager* dd, int lower, int upper) {
  int n = 0;
  for (int x = lower; x <= upper; x++)
    if (!singleton(dd, x)) n++;
  return n;
}

// Exchanges the group ending at level x with the group starting at
// y = x + 1: each variable of the lower group moves up through the whole
// upper group, then both groups are relinked. *last gets the levels of the
// last exchange (the bottom of the group now above). The size returned by
// that exchange, 0 on failure.
int groupExchange(DdkManager* dd, int x, int y, int* last) {
  int xtop = (int)link(dd, x);
  int ybot = bottomOf(dd, y);
  int xsize = x - xtop + 1;
  int ysize = ybot - y + 1;
  if (xtop > x || y != x + 1) return 0;  // x is not the bottom of a group
  int size = 0;
  int lo = x;
  for (int i = 1; i <= ysize; i++) {
    for (int z = y + i - 1; z > xtop + i - 1; z--) {
      size = ddkSwapInPlace(dd, z - 1, z);
      if (size == 0) return 0;
      lo = z - 1;
    }
  }
  // The former lower group now holds levels xtop .. xtop + ysize - 1.
  for (int z = xtop; z < xtop + ysize - 1; z++) link(dd, z) = (unsigned)(z + 1);
  link(dd, xtop + ysize - 1) = (unsigned)xtop;
  int ntop = xtop + ysize;
  for (int z = ntop; z < ntop + xsize - 1; z++) link(dd, z) = (unsigned)(z + 1);
  link(dd, ntop + xsize - 1) = (unsigned)ntop;
  *last = lo;
  return size;
}

// Group exchange that records its step (the last exchange's levels and
// size) in front of *steps. The size, 0 on failure.
int ddSymmGroupMove(DdkManager* dd, int x, int y, DdkMove** steps) {
  int lo;
  int size = groupExchange(dd, x, y, &lo);
  if (size == 0) return 0;
  DdkMove* m = ddkNewMove(dd, lo, lo + 1, 0, size, *steps);
  if (m == nullptr) return 0;
  *steps = m;
  return size;
}

// Moves the group whose top is level y up towards `lower`, joining
// symmetric neighbours on the way. Stops when the lower bound L on the size
// reachable further up exceeds the best size met, or when the size grows
// past the growth bound. The steps made, newest first, or DDK_MOVE_FAILED
// (steps given back) when memory runs out.
DdkMove* ddSymmSiftingUp(DdkManager* dd, int y, int lower) {
  DdkMove* moves = nullptr;
  const int v = dd->invperm[y];
  int limit = ddkReorderSize(dd);
  int L = limit;
  const int yb = bottomOf(dd, y);
  for (int z = lower + 1; z <= yb; z++)
    if (related(dd, v, z)) L -= nodesLess(dd, z);
  int x = y - 1;
  while (x >= lower && L <= limit) {
    const int t = (int)link(dd, x);
    if (ddkSymmCheck(dd, x, y)) {
      int b = bottomOf(dd, y);
      link(dd, x) = (unsigned)y;
      link(dd, b) = (unsigned)t;
    } else {
      int size;
      if (singleton(dd, x) && singleton(dd, y)) {
        const int w = dd->invperm[x];
        size = ddkSwapInPlace(dd, x, y);
        if (size == 0) goto fail;
        if (ddkTestInteract(dd, w, v)) L += nodesLess(dd, y);
        DdkMove* m = ddkNewMove(dd, x, y, 0, size, moves);
        if (m == nullptr) goto fail;
        moves = m;
      } else {
        size = ddSymmGroupMove(dd, x, y, &moves);
        if (size == 0) goto fail;
        const int lo = (int)moves->y;
        const int lb = bottomOf(dd, lo);
        for (int z = lo; z <= lb; z++)
          if (ddkTestInteract(dd, v, dd->invperm[z])) L += nodesLess(dd, z);
      }
      if ((double)size > (double)limit * dd->maxGrowth) return moves;
      if (size < limit) limit = size;
    }
    y = t;
    x = t - 1;
  }
  return moves;
fail:
  ddkFreeMoves(dd, moves);
  return DDK_MOVE_FAILED;
}

// Moves the group whose bottom is level x down towards `upper`, joining
// symmetric neighbours on the way; R bounds from above what the levels
// still below can shed. Result as for ddSymmSiftingUp.
DdkMove* ddSymmSiftingDown(DdkManager* dd, int x, int upper) {
  DdkMove* moves = nullptr;
  const int v = dd->invperm[x];
  int R = 0;
  const int top = topOf(dd, x);
  for (int z = upper; z > top; z--)
    if (related(dd, v, z)) R += nodesLess(dd, z);
  int size = ddkReorderSize(dd);
  int limit = size;
  int y = x + 1;
  while (y <= upper && size - R < limit) {
    const int b = bottomOf(dd, y);
    if (ddkSymmCheck(dd, x, y)) {
      unsigned old = link(dd, x);
      link(dd, x) = (unsigned)y;
      link(dd, b) = old;
    } else if (singleton(dd, x) && singleton(dd, y)) {
      if (ddkTestInteract(dd, v, dd->invperm[y])) R -= nodesLess(dd, y);
      size = ddkSwapInPlace(dd, x, y);
      if (size == 0) goto fail;
      DdkMove* m = ddkNewMove(dd, x, y, 0, size, moves);
      if (m == nullptr) goto fail;
      moves = m;
      if ((double)size > (double)limit * dd->maxGrowth) return moves;
      if (size < limit) limit = size;
    } else {
      for (int z = topOf(dd, x) + 1; z <= b; z++)
        if (related(dd, v, z)) R -= nodesLess(dd, z);
      size = ddSymmGroupMove(dd, x, y, &moves);
      if (size == 0) goto fail;
      if ((double)size > (double)limit * dd->maxGrowth) return moves;
      if (size < limit) limit = size;
      const int ntop = (int)moves->y;
      for (int z = ntop + 1; z <= b; z++)
        if (related(dd, v, z)) R += nodesLess(dd, z);
    }
    x = b;
    y = b + 1;
  }
  return moves;
fail:
  ddkFreeMoves(dd, moves);
  return DDK_MOVE_FAILED;
}

// Undoes steps from the newest back to the first whose size is the
// smallest of `size` and every recorded size. 0 when an exchange fails.
int ddSymmSiftingBackward(DdkManager* dd, DdkMove* moves, int size) {
  for (DdkMove* m = moves; m != nullptr; m = m->next)
    if (m->size < size) size = m->size;
  for (DdkMove* m = moves; m != nullptr; m = m->next) {
    if (m->size == size) return 1;
    const int x = (int)m->x, y = (int)m->y;
    if (singleton(dd, x) && singleton(dd, y)) {
      if (ddkSwapInPlace(dd, x, y) == 0) return 0;
    } else {
      // x is the bottom of the group above, y the top of the one below:
      // the lower group goes back up through the upper one.
      int lo;
      if (groupExchange(dd, x, y, &lo) == 0) return 0;
    }
  }
  return 1;
}

// The state of one group's sifting: the two step lists made so far.
struct SymmLists {
  DdkMove* down = nullptr;
  DdkMove* up = nullptr;
};

inline bool failed(DdkMove* m) { return m == DDK_MOVE_FAILED; }

// Sifts the group whose bottom is level x to its best place in
// [lower, upper]. When the group grows on the way (it met symmetric
// neighbours), the list made so far is given back without undoing it and
// the grown group sifts once more from where it stands. `fresh` marks the
// first sifting of a singleton, where x = lower means a singleton and the
// top of the group is taken without looking at lower. 1, or 0 when memory
// runs out (steps given back).
int symmSiftGroup(DdkManager* dd, int x, int lower, int upper, bool fresh) {
  int initial = ddkReorderSize(dd);
  SymmLists s;
  int ok = 1;
  if (x == lower) {
    if (fresh && x == upper) return 1;
    const int before = groupLevels(dd, x);
    s.down = ddSymmSiftingDown(dd, x, upper);
    if (failed(s.down)) goto oom;
    if (s.down != nullptr) {
      const int t = topOf(dd, (int)s.down->y);
      if (groupLevels(dd, t) == before) {
        ok = ddSymmSiftingBackward(dd, s.down, initial);
      } else {
        initial = ddkReorderSize(dd);
        s.up = ddSymmSiftingUp(dd, t, lower);
        if (failed(s.up)) goto oom;
        ok = ddSymmSiftingBackward(dd, s.up, initial);
      }
    }
  } else if (x + 1 > upper) {
    const int t = topOf(dd, x);
    if (!fresh && t == lower) return 1;
    const int before = groupLevels(dd, x);
    s.up = ddSymmSiftingUp(dd, t, lower);
    if (failed(s.up)) goto oom;
    if (s.up != nullptr) {
      const int b = bottomOf(dd, (int)s.up->x);
      if (groupLevels(dd, b) == before) {
        ok = ddSymmSiftingBackward(dd, s.up, initial);
      } else {
        initial = ddkReorderSize(dd);
        s.down = ddSymmSiftingDown(dd, b, upper);
        if (failed(s.down)) goto oom;
        ok = ddSymmSiftingBackward(dd, s.down, initial);
      }
    }
  } else if (x - lower > upper - x) {
    // Down first, then all the way up.
    s.down = ddSymmSiftingDown(dd, x, upper);
    if (failed(s.down)) goto oom;
    const int t = topOf(dd, s.down != nullptr ? (int)s.down->y : x);
    const int before = groupLevels(dd, t);
    s.up = ddSymmSiftingUp(dd, t, lower);
    if (failed(s.up)) goto oom;
    const int b = s.up != nullptr ? bottomOf(dd, (int)s.up->x) : bottomOf(dd, t);
    if (groupLevels(dd, b) == before) {
      ok = ddSymmSiftingBackward(dd, s.up, initial);
    } else {
      ddkFreeMoves(dd, s.down);
      initial = ddkReorderSize(dd);
      s.down = ddSymmSiftingDown(dd, b, upper);
      if (failed(s.down)) goto oom;
      ok = ddSymmSiftingBackward(dd, s.down, initial);
    }
  } else {
    // Up first, then all the way down.
    const int t0 = topOf(dd, x);
    s.up = ddSymmSiftingUp(dd, t0, lower);
    if (failed(s.up)) goto oom;
    const int b = bottomOf(dd, s.up != nullptr ? (int)s.up->x : t0);
    const int before = groupLevels(dd, b);
    s.down = ddSymmSiftingDown(dd, b, upper);
    if (failed(s.down)) goto oom;
    const int t = s.down != nullptr ? topOf(dd, (int)s.down->y) : topOf(dd, b);
    if (groupLevels(dd, t) == before) {
      ok = ddSymmSiftingBackward(dd, s.down, initial);
    } else {
      ddkFreeMoves(dd, s.up);
      initial = ddkReorderSize(dd);
      s.up = ddSymmSiftingUp(dd, t, lower);
      if (failed(s.up)) goto oom;
      ok = ddSymmSiftingBackward(dd, s.up, initial);
    }
  }
  ddkFreeMoves(dd, s.down);
  ddkFreeMoves(dd, s.up);
  return ok;
oom:
  ddkFreeMoves(dd, s.down);
  ddkFreeMoves(dd, s.up);
  return 0;
}

// Sifts the singleton at level x: first joins it with the symmetric
// neighbours on the side it leaves first (above it when it is to go down
// first, below it otherwise), then sifts the group from its bottom.
int ddSymmSiftingAux(DdkManager* dd, int x, int lower, int upper) {
  if (x - lower > upper - x) {
    for (int i = x; i > lower;) {
      if (!ddkSymmCheck(dd, i - 1, i)) break;
      const int t = (int)link(dd, i - 1);
      link(dd, i - 1) = (unsigned)i;
      link(dd, x) = (unsigned)t;
      i = t;
    }
  } else {
    for (int i = x; i < upper;) {
      if (!ddkSymmCheck(dd, i, i + 1)) break;
      const int b = bottomOf(dd, i + 1);
      link(dd, b) = link(dd, i);
      link(dd, i) = (unsigned)(i + 1);
      i = b;
    }
  }
  return symmSiftGroup(dd, bottomOf(dd, x), lower, upper, true);
}

// Sort keys and order of the variables, largest subtable first; 0 with the
// out-of-memory error code when the arrays cannot be had.
int sortVariables(DdkManager* dd, int** keys, int** order) {
  const int n = dd->size;
  *keys = (int*)ddkMalloc(sizeof(int) * (size_t)(n > 0 ? n : 1));
  *order = (int*)ddkMalloc(sizeof(int) * (size_t)(n > 0 ? n : 1));
  if (*keys == nullptr || *order == nullptr) {
    ddkFree(*keys);
    ddkFree(*order);
    dd->errorCode = DDK_MEMORY_OUT;
    return 0;
  }
  for (int i = 0; i < n; i++) {
    (*keys)[i] = (int)dd->subtables[dd->perm[i]].keys;
    (*order)[i] = i;
  }
  symmSortKeys = *keys;
  qsort(*order, (size_t)n, sizeof(int), ddSymmUniqueCompare);
  symmSortKeys = nullptr;
  return 1;
}

// One pass over the singletons of [lower, upper], largest subtables first,
// after every level of the range is reset to a singleton. 0 on failure.
int symmFirstPass(DdkManager* dd, int lower, int upper, const int* order) {
  for (int x = lower; x <= upper; x++) link(dd, x) = (unsigned)x;
  for (int i = 0; i < (dd->siftMaxVar < dd->size ? dd->siftMaxVar : dd->size); i++) {
    if (ddTotalNumberSwapping >= dd->siftMaxSwap || ddkStopRequested()) break;
    const int x = dd->perm[order[i]];
    if (x < lower || x > upper || !singleton(dd, x)) continue;
    if (!ddSymmSiftingAux(dd, x, lower, upper)) return 0;
  }
  return 1;
}

}  // namespace

// Levels x and y = x + 1 are symmetric when every node of x reaches level y
// on both sides in a way that swapping the two variables (or swapping and
// complementing both) maps the function onto itself, and level y is reached
// from level x only.
int ddkSymmCheck(DdkManager* dd, int x, int y) {
  DdkSubtable* sx = &dd->subtables[x];
  DdkSubtable* sy = &dd->subtables[y];
  int yindex = dd->invperm[y];
  if (sx->keys == 1) return 0;
  if (sy->keys == 1 && dd->vars[yindex]->ref == 1) return 0;
  DdkNode* one = dd->trueL;
  DdkNode* sentinel = &dd->sentinel;
  bool positive = true, negative = true;
  long arcs = 0;
  for (unsigned j = 0; j < sx->slots; j++) {
    for (DdkNode* f = sx->nodelist[j]; f != sentinel; f = f->next) {
      DdkNode* f1 = f->thenp;
      DdkNode* f0 = Ddk_Regular(f->elsep);
      int c = Ddk_IsComplement(f->elsep);
      bool isolatedProj = f1 == one && f0 == one && f->ref == 1;
      DdkNode *f11, *f10, *f01, *f00;
      if ((int)f1->index == yindex) {
        arcs++;
        f11 = f1->thenp;
        f10 = f1->elsep;
      } else {
        if ((int)f0->index != yindex && !isolatedProj) return 0;
        f11 = f10 = f1;
      }
      if ((int)f0->index == yindex) {
        arcs++;
        f01 = f0->thenp;
        f00 = f0->elsep;
      } else {
        f01 = f00 = f0;
      }
      if (c) {
        f01 = Ddk_Not(f01);
        f00 = Ddk_Not(f00);
      }
      if (!isolatedProj) {
        positive = positive && f01 == f10;
        negative = negative && f11 == f00;
        if (!positive && !negative) return 0;
      }
    }
  }
  long refs = 0;
  for (unsigned j = 0; j < sy->slots; j++)
    for (DdkNode* f = sy->nodelist[j]; f != sentinel; f = f->next) refs += f->ref;
  return arcs == refs - 1;
}

int ddkSymmSifting(DdkManager* dd, int lower, int upper) {
  int *keys, *order;
  if (!sortVariables(dd, &keys, &order)) return 0;
  int ok = symmFirstPass(dd, lower, upper, order);
  ddkFree(keys);
  ddkFree(order);
  if (!ok) return 0;
  return 1 + countGrouped(dd, lower, upper);
}

// The first pass as in ddkSymmSifting; then, while a pass shrank the
// diagrams, the groups found sift again as blocks (one representative per
// group, its bottom), without looking for new symmetries first.
int ddkSymmSiftingConv(DdkManager* dd, int lower, int upper) {
  unsigned initialSize = (unsigned)ddkReorderSize(dd);
  int *keys, *order;
  if (!sortVariables(dd, &keys, &order)) return 0;
  int ok = symmFirstPass(dd, lower, upper, order);
  while (ok && (unsigned)ddkReorderSize(dd) < initialSize) {
    initialSize = (unsigned)ddkReorderSize(dd);
    int classes = 0;
    for (int x = lower; x <= upper; x++) {
      x = bottomOf(dd, x);
      const int v = dd->invperm[x];
      keys[v] = (int)dd->subtables[x].keys;
      order[classes++] = v;
    }
    symmSortKeys = keys;
    qsort(order, (size_t)classes, sizeof(int), ddSymmUniqueCompare);
    symmSortKeys = nullptr;
    for (int i = 0; i < (dd->siftMaxVar < classes ? dd->siftMaxVar : classes); i++) {
      if (ddTotalNumberSwapping >= dd->siftMaxSwap || ddkStopRequested()) break;
      const int x = dd->perm[order[i]];
      if ((int)link(dd, x) > x) continue;  // no longer the bottom of its group
      if (!symmSiftGroup(dd, x, lower, upper, false)) {
        ok = 0;
        break;
      }
    }
  }
  ddkFree(keys);
  ddkFree(order);
  if (!ok) return 0;
  return 1 + countGrouped(dd, lower, upper);
}

void Ddk_SymmProfile(DdkManager* dd, int lower, int upper) { ddkSymmProfile(dd, DdkOrder::Bdd, lower, upper); }
