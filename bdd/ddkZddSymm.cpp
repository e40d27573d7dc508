// ZDD symmetric sifting: ZDD variables that are symmetric with a neighbour
// join it in a group (kept in the ZDD level links) that moves as one block.
#include "bdd/ddkReordShared.h"

#include <cstdlib>

namespace {

inline unsigned& link(DdkManager* dd, int l) { return dd->subtableZ[l].next; }
inline bool singleton(DdkManager* dd, int x) { return (int)link(dd, x) == x; }
inline int bottomOf(DdkManager* dd, int x) {
  while ((int)link(dd, x) > x) x = (int)link(dd, x);
  return x;
}

int grouped(DdkManager* dd, int lower, int upper) {
  int n = 0;
  for (int x = lower; x <= upper; x++) n += !singleton(dd, x);
  return n;
}

// Joins x with symmetric neighbours above and below before it moves.
void joinNeighbours(DdkManager* dd, int x, int lower, int upper) {
  for (int i = x; i > lower;) {
    if (!ddkZddSymmCheck(dd, i - 1, i)) break;
    int t = (int)link(dd, i - 1);
    link(dd, i - 1) = (unsigned)i;
    link(dd, bottomOf(dd, i)) = (unsigned)t;
    i = t;
  }
  for (int i = bottomOf(dd, x); i < upper;) {
    if (!ddkZddSymmCheck(dd, i, i + 1)) break;
    int b = bottomOf(dd, i + 1);
    link(dd, b) = link(dd, i);
    link(dd, i) = (unsigned)(i + 1);
    i = b;
  }
}

inline int topOf(DdkManager* dd, int x) { return (int)link(dd, bottomOf(dd, x)); }
inline int groupSize(DdkManager* dd, int x) { return bottomOf(dd, x) - topOf(dd, x) + 1; }

// Gives a move list back and reports the failure of the move.
DdkMove* failMoves(DdkManager* dd, DdkMove* moves) {
  ddkFreeMoves(dd, moves);
  return DDK_MOVES_FAILED;
}

}  // namespace

int zdd_group_move(DdkManager* dd, int x, int y, DdkMove** steps) {
  const int size = ddkGroupMove(dd, DdkOrder::Zdd, x, y, steps);
  if (size == 0) {
    ddkFreeMoves(dd, *steps);
    *steps = nullptr;
  }
  return size;
}

DdkMove* ddkZddSymmSifting_up(DdkManager* dd, int x, int lower, int initial) {
  DdkMove* moves = nullptr;
  int limit = initial;
  int y = x;  // the top of the moving group
  for (int z = y - 1; z >= lower; z = y - 1) {
    const int t = (int)link(dd, z);
    if (ddkZddSymmCheck(dd, z, y)) {
      const int b = bottomOf(dd, y);
      link(dd, z) = (unsigned)y;
      link(dd, b) = (unsigned)t;
      y = t;
      continue;
    }
    int size;
    if (singleton(dd, z) && singleton(dd, y)) {
      size = ddkZddSwapInPlace(dd, z, y);
      DdkMove* m = size == 0 ? nullptr : ddkNewMove(dd, z, y, 0, size, moves);
      if (m == nullptr) return failMoves(dd, moves);
      moves = m;
    } else {
      size = zdd_group_move(dd, z, y, &moves);
      if (size == 0) return DDK_MOVES_FAILED;
    }
    if ((double)size > (double)limit * dd->maxGrowth) return moves;
    if (size < limit) limit = size;
    y = t;
  }
  return moves;
}

DdkMove* ddkZddSymmSifting_down(DdkManager* dd, int x, int upper, int initial) {
  DdkMove* moves = nullptr;
  int limit = initial;
  for (int y = x + 1; y <= upper; y = x + 1) {  // x: the bottom of the moving group
    const int b = bottomOf(dd, y);
    if (ddkZddSymmCheck(dd, x, y)) {
      const unsigned top = link(dd, x);
      link(dd, x) = (unsigned)y;
      link(dd, b) = top;
      x = b;
      continue;
    }
    int size;
    if (singleton(dd, x) && singleton(dd, y)) {
      size = ddkZddSwapInPlace(dd, x, y);
      DdkMove* m = size == 0 ? nullptr : ddkNewMove(dd, x, y, 0, size, moves);
      if (m == nullptr) return failMoves(dd, moves);
      moves = m;
    } else {
      size = zdd_group_move(dd, x, y, &moves);
      if (size == 0) return DDK_MOVES_FAILED;
    }
    if ((double)size > (double)limit * dd->maxGrowth) return moves;
    if (size < limit) limit = size;
    x = b;
  }
  return moves;
}

int ddkZddSymmSiftingBackward(DdkManager* dd, DdkMove* steps, int size) {
  DdkMove* best = nullptr;
  int least = size;
  for (DdkMove* m = steps; m != nullptr; m = m->next) {
    if (m->size < least) {
      least = m->size;
      best = m;
    }
  }
  for (DdkMove* m = steps; m != nullptr && m != best; m = m->next) {
    int s;
    if (singleton(dd, (int)m->x) && singleton(dd, (int)m->y)) {
      s = ddkZddSwapInPlace(dd, (int)m->x, (int)m->y);
    } else {
      DdkMove* tmp = nullptr;
      s = zdd_group_move(dd, (int)m->x, (int)m->y, &tmp);
      ddkFreeMoves(dd, tmp);
    }
    if (s == 0) return 0;
    if (best == nullptr && s == size) return 1;
  }
  return 1;
}

namespace {

// Sifts the group holding level x. When the group grew on its first way
// (it met symmetric neighbours), it starts again from where it is in the
// other direction only.
int symmSiftingSteps(DdkManager* dd, int x, int lower, int upper) {
  int initial = (int)dd->keysZ;
  // A move downwards starts at the group's bottom, one upwards at its top;
  // after a move the group is found at the newest step's lower (downwards)
  // or upper (upwards) level.
  auto sift = [&](bool down, int from) {
    return down ? ddkZddSymmSifting_down(dd, from, upper, initial) : ddkZddSymmSifting_up(dd, from, lower, initial);
  };
  auto startOf = [&](bool down, int level) { return down ? bottomOf(dd, level) : topOf(dd, level); };
  auto reached = [&](bool down, DdkMove* steps, int from) {
    return steps == nullptr ? from : down ? (int)steps->y : (int)steps->x;
  };
  // Whether the group reached by a move grew past `before` levels (not
  // when the move ended on a singleton).
  auto grew = [&](bool down, DdkMove* steps, int from, int before) {
    const int lv = reached(down, steps, from);
    if (steps != nullptr && singleton(dd, lv)) return false;
    return groupSize(dd, lv) != before;
  };
  DdkMove* first = nullptr;
  DdkMove* second = nullptr;
  int ok = 1;
  if (x == lower || x == upper) {
    const bool down = x == lower;
    const int from = startOf(down, x);
    const int before = groupSize(dd, from);
    first = sift(down, from);
    if (first == DDK_MOVES_FAILED) return 0;
    if (grew(down, first, x, before)) {
      initial = (int)dd->keysZ;
      second = sift(!down, startOf(!down, reached(down, first, x)));
      if (second == DDK_MOVES_FAILED) {
        second = nullptr;
        ok = 0;
      } else {
        ok = ddkZddSymmSiftingBackward(dd, second, initial);
      }
    } else {
      ok = ddkZddSymmSiftingBackward(dd, first, initial);
    }
  } else {
    const bool down = x - lower > upper - x;
    first = sift(down, startOf(down, x));
    if (first == DDK_MOVES_FAILED) return 0;
    const int turn = startOf(!down, reached(down, first, x));
    const int before = groupSize(dd, turn);
    second = sift(!down, turn);
    if (second == DDK_MOVES_FAILED) {
      second = nullptr;
      ok = 0;
    } else if (grew(!down, second, turn, before)) {
      const int back = startOf(down, reached(!down, second, turn));
      ddkFreeMoves(dd, first);
      initial = (int)dd->keysZ;
      first = sift(down, back);
      if (first == DDK_MOVES_FAILED) {
        first = nullptr;
        ok = 0;
      } else {
        ok = ddkZddSymmSiftingBackward(dd, first, initial);
      }
    } else {
      ok = ddkZddSymmSiftingBackward(dd, second, initial);
    }
  }
  ddkFreeMoves(dd, first);
  ddkFreeMoves(dd, second);
  return ok;
}

}  // namespace

int ddkZddSymmSiftingAux(DdkManager* dd, int x, int lower, int upper) {
  joinNeighbours(dd, x, lower, upper);
  return symmSiftingSteps(dd, x, lower, upper);
}

namespace {

// The first pass: every singleton of the range in `order` (all ZDD
// variables, largest levels first), joined with its symmetric neighbours
// before it moves.
int symmPass(DdkManager* dd, int lower, int upper, const int* order, int n) {
  int limit = dd->siftMaxVar < n ? dd->siftMaxVar : n;
  for (int i = 0; i < limit && zddTotalNumberSwapping < dd->siftMaxSwap; i++) {
    int x = dd->permZ[order[i]];
    if (x < lower || x > upper || !singleton(dd, x)) continue;
    if (!ddkZddSymmSiftingAux(dd, x, lower, upper)) return 0;
  }
  return 1;
}

// A converging pass: one representative per group of the range (its
// bottom variable, by node count) at the front of `order`, whose later
// entries keep the previous pass's order; every entry whose level is the
// bottom of its group is sifted as a block, without joining first. Entries
// outside the range belong to other groups of the tree and stay where they
// are.
int symmGroupPass(DdkManager* dd, int lower, int upper, int* order, int n) {
  int k = 0;
  zdd_entry = (int*)ddkMalloc(sizeof(int) * (size_t)(n > 0 ? n : 1));
  if (zdd_entry == nullptr) {
    dd->errorCode = DDK_MEMORY_OUT;
    return 0;
  }
  for (int x = lower; x <= upper && k < n; x++) {
    x = bottomOf(dd, x);
    order[k] = dd->invpermZ[x];
    zdd_entry[order[k]] = (int)dd->subtableZ[x].keys;
    k++;
  }
  qsort(order, (size_t)k, sizeof(int), ddkZddUniqueCompare);
  ddkFree(zdd_entry);
  zdd_entry = nullptr;
  int limit = dd->siftMaxVar < n ? dd->siftMaxVar : n;
  for (int i = 0; i < limit && zddTotalNumberSwapping < dd->siftMaxSwap; i++) {
    int x = dd->permZ[order[i]];
    if (x < lower || x > upper || bottomOf(dd, x) != x) continue;
    if (!symmSiftingSteps(dd, x, lower, upper)) return 0;
  }
  return 1;
}

}  // namespace

int ddkZddSymmCheck(DdkManager* dd, int x, int y) {
  int yindex = dd->invpermZ[y];
  DdkNode* empty = dd->zero;
  DdkSubtable* sx = &dd->subtableZ[x];
  DdkSubtable* sy = &dd->subtableZ[y];
  bool positive = true, negative = true;
  long arcs = 0;
  for (unsigned j = sx->slots; j-- > 0;) {
    for (DdkNode* f = sx->nodelist[j]; f != nullptr; f = f->next) {
      DdkNode* f1 = f->thenp;
      DdkNode* f0 = f->elsep;
      DdkNode *f11, *f10, *f01, *f00;
      if ((int)f1->index == yindex) {
        f11 = f1->thenp;
        f10 = f1->elsep;
        if (f10 != empty) arcs++;
      } else {
        if ((int)f0->index != yindex) return 0;
        f11 = empty;
        f10 = f1;
      }
      if ((int)f0->index == yindex) {
        f01 = f0->thenp;
        f00 = f0->elsep;
        if (f00 != empty) arcs++;
      } else {
        f01 = empty;
        f00 = f0;
      }
      positive = positive && f01 == f10;
      negative = negative && f11 == f00;
      if (!positive && !negative) return 0;
    }
  }
  long refs = 0;
  for (unsigned j = 0; j < sy->slots; j++)
    for (DdkNode* f = sy->nodelist[j]; f != nullptr; f = f->next)
      if (f->elsep != empty) refs += f->ref;
  return arcs == refs;
}

int ddkZddSymmSifting(DdkManager* dd, int lower, int upper) {
  for (int x = lower; x <= upper; x++) link(dd, x) = (unsigned)x;
  const int n = dd->sizeZ;
  int* order = ddkZddSiftOrder(dd);
  if (order == nullptr) return 0;
  int ok = symmPass(dd, lower, upper, order, n);
  ddkFree(order);
  return ok ? 1 + grouped(dd, lower, upper) : 0;
}

int ddkZddSymmSiftingConv(DdkManager* dd, int lower, int upper) {
  for (int x = lower; x <= upper; x++) link(dd, x) = (unsigned)x;
  int before = (int)dd->keysZ;
  const int n = dd->sizeZ;
  int* order = ddkZddSiftOrder(dd);
  if (order == nullptr) return 0;
  int ok = symmPass(dd, lower, upper, order, n);
  while (ok && (int)dd->keysZ < before) {
    before = (int)dd->keysZ;
    ok = symmGroupPass(dd, lower, upper, order, n);
  }
  ddkFree(order);
  return ok ? 1 + grouped(dd, lower, upper) : 0;
}

void Ddk_zddSymmProfile(DdkManager* dd, int lower, int upper) { ddkSymmProfile(dd, DdkOrder::Zdd, lower, upper); }
