// ZDD symmetric sifting: ZDD variables that are symmetric with a neighbour
// join it in a group (kept in the ZDD level links) that moves as one block.
#include "bdd/ddkReordShared.h"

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

int symmPass(DdkManager* dd, int lower, int upper, bool join) {
  int n;
  int* order = ddkSiftOrder(dd, DdkOrder::Zdd, &n);
  if (order == nullptr) return 0;
  int ok = 1;
  int limit = dd->siftMaxVar < n ? dd->siftMaxVar : n;
  for (int i = 0; i < limit && ok && zddTotalNumberSwapping < dd->siftMaxSwap; i++) {
    int x = dd->permZ[order[i]];
    if (x < lower || x > upper) continue;
    if (join) {
      if (!singleton(dd, x)) continue;
      joinNeighbours(dd, x, lower, upper);
    } else if (bottomOf(dd, x) != x) {
      continue;
    }
    ok = zddGroupSiftingOne(dd, x, lower, upper, ddkZddSymmCheck);
  }
  ddkFree(order);
  return ok;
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
  if (!symmPass(dd, lower, upper, true)) return 0;
  return 1 + grouped(dd, lower, upper);
}

int ddkZddSymmSiftingConv(DdkManager* dd, int lower, int upper) {
  for (int x = lower; x <= upper; x++) link(dd, x) = (unsigned)x;
  int before = (int)dd->keysZ;
  if (!symmPass(dd, lower, upper, true)) return 0;
  while ((int)dd->keysZ < before) {
    before = (int)dd->keysZ;
    if (!symmPass(dd, lower, upper, false)) return 0;
  }
  return 1 + grouped(dd, lower, upper);
}

void Ddk_zddSymmProfile(DdkManager* dd, int lower, int upper) { ddkSymmProfile(dd, DdkOrder::Zdd, lower, upper); }
