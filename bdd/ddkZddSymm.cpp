// ZDD symmetric sifting: ZDD variables that are symmetric with a neighbour
// join it in a group (kept in the ZDD level links) that moves as one block.
#include "bdd/ddkReordShared.h"

#include <algorithm>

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

// Sifts the group holding level x (after joining symmetric neighbours
// first when `join`). When the group grew on its first way (it met
// symmetric neighbours), it starts again from where it is in the other
// direction only.
int symmSiftingAux(DdkManager* dd, int x, int lower, int upper, bool join) {
  if (join) joinNeighbours(dd, x, lower, upper);
  int initial = (int)dd->keysZ;
  // A move downwards starts at the group's bottom, one upwards at its top;
  // after a move the group is found at the newest step's lower (downwards)
  // or upper (upwards) level.
  auto sift = [&](bool down, int from, DdkMove** steps) {
    return down ? zddSymmSiftingDown(dd, from, upper, steps) : zddSymmSiftingUp(dd, from, lower, steps);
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
    ok = sift(down, from, &first);
    if (ok && grew(down, first, x, before)) {
      initial = (int)dd->keysZ;
      ok = sift(!down, startOf(!down, reached(down, first, x)), &second);
      if (ok) ok = zddSymmSiftingBackward(dd, second, initial);
    } else if (ok) {
      ok = zddSymmSiftingBackward(dd, first, initial);
    }
  } else {
    const bool down = x - lower > upper - x;
    ok = sift(down, startOf(down, x), &first);
    if (ok) {
      const int turn = startOf(!down, reached(down, first, x));
      const int before = groupSize(dd, turn);
      ok = sift(!down, turn, &second);
      if (ok && grew(!down, second, turn, before)) {
        const int back = startOf(down, reached(!down, second, turn));
        ddkFreeMoves(dd, first);
        first = nullptr;
        initial = (int)dd->keysZ;
        ok = sift(down, back, &first);
        if (ok) ok = zddSymmSiftingBackward(dd, first, initial);
      } else if (ok) {
        ok = zddSymmSiftingBackward(dd, second, initial);
      }
    }
  }
  ddkFreeMoves(dd, first);
  ddkFreeMoves(dd, second);
  return ok;
}

// The first pass: every singleton of the range in `order` (all ZDD
// variables, largest levels first), joined with its symmetric neighbours
// before it moves.
int symmPass(DdkManager* dd, int lower, int upper, const int* order, int n) {
  int limit = dd->siftMaxVar < n ? dd->siftMaxVar : n;
  for (int i = 0; i < limit && zddTotalNumberSwapping < dd->siftMaxSwap; i++) {
    int x = dd->permZ[order[i]];
    if (x < lower || x > upper || !singleton(dd, x)) continue;
    if (!symmSiftingAux(dd, x, lower, upper, true)) return 0;
  }
  return 1;
}

// A converging pass: one representative per group of the range (its
// bottom variable, by node count) at the front of `order`, whose later
// entries keep the previous pass's order; every entry whose level is the
// bottom of its group is sifted as a block, without joining first.
int symmGroupPass(DdkManager* dd, int lower, int upper, int* order, int n) {
  int k = 0;
  for (int x = lower; x <= upper && k < n; x++) {
    x = bottomOf(dd, x);
    order[k++] = dd->invpermZ[x];
  }
  std::stable_sort(order, order + k, [&](int a, int b) {
    return dd->subtableZ[dd->permZ[a]].keys > dd->subtableZ[dd->permZ[b]].keys;
  });
  int limit = dd->siftMaxVar < n ? dd->siftMaxVar : n;
  for (int i = 0; i < limit && zddTotalNumberSwapping < dd->siftMaxSwap; i++) {
    int x = dd->permZ[order[i]];
    if (x < lower || x > upper || bottomOf(dd, x) != x) continue;
    if (!symmSiftingAux(dd, x, lower, upper, false)) return 0;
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
  int n;
  int* order = ddkSiftOrder(dd, DdkOrder::Zdd, &n);
  if (order == nullptr) return 0;
  int ok = symmPass(dd, lower, upper, order, n);
  ddkFree(order);
  return ok ? 1 + grouped(dd, lower, upper) : 0;
}

int ddkZddSymmSiftingConv(DdkManager* dd, int lower, int upper) {
  for (int x = lower; x <= upper; x++) link(dd, x) = (unsigned)x;
  int before = (int)dd->keysZ;
  int n;
  int* order = ddkSiftOrder(dd, DdkOrder::Zdd, &n);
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
