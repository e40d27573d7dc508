// Symmetric sifting: sifting in which a variable that meets a neighbour it is
// symmetric with joins it in a symmetry group, which from then on moves as
// one block. Groups are kept in
// the level links like the groups of group sifting and stay after the pass.
#include "bdd/ddkReordShared.h"

namespace {

inline unsigned& link(DdkManager* dd, int level) { return dd->subtables[level].next; }
inline bool singleton(DdkManager* dd, int x) { return (int)link(dd, x) == x; }

int countGrouped(DdkManager* dd, int lower, int upper) {
  int n = 0;
  for (int x = lower; x <= upper; x++)
    if (!singleton(dd, x)) n++;
  return n;
}

// One pass over the variables of [lower, upper], largest levels first.
int symmPass(DdkManager* dd, int lower, int upper) {
  int n;
  int* order = ddkSiftOrder(dd, DdkOrder::Bdd, &n);
  if (order == nullptr) return 0;
  int ok = 1;
  int limit = dd->siftMaxVar < n ? dd->siftMaxVar : n;
  for (int i = 0; i < limit && ddTotalNumberSwapping < dd->siftMaxSwap && !ddkStopRequested(); i++) {
    int x = dd->perm[order[i]];
    if (x < lower || x > upper || !singleton(dd, x)) continue;
    if (!ddkGroupSiftingOne(dd, x, lower, upper, ddkSymmCheck, 0)) {
      ok = 0;
      break;
    }
  }
  ddkFree(order);
  return ok;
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
  for (int x = lower; x <= upper; x++) link(dd, x) = (unsigned)x;
  if (!symmPass(dd, lower, upper)) return 0;
  return 1 + countGrouped(dd, lower, upper);
}

// Repeats passes, keeping the groups found, while the size shrinks.
int ddkSymmSiftingConv(DdkManager* dd, int lower, int upper) {
  for (int x = lower; x <= upper; x++) link(dd, x) = (unsigned)x;
  unsigned before = (unsigned)ddkReorderSize(dd);
  if (!symmPass(dd, lower, upper)) return 0;
  while ((unsigned)ddkReorderSize(dd) < before) {
    before = (unsigned)ddkReorderSize(dd);
    // Sift each group once more as a block, from its bottom level.
    for (int x = lower; x <= upper; x++) {
      int b = x;
      while ((int)link(dd, b) > b) b = (int)link(dd, b);
      if (!ddkGroupSiftingOne(dd, b, lower, upper, ddkSymmCheck, 0)) return 0;
      x = b;
      while ((int)link(dd, x) > x) x = (int)link(dd, x);
    }
  }
  return 1 + countGrouped(dd, lower, upper);
}

void Ddk_SymmProfile(DdkManager* dd, int lower, int upper) { ddkSymmProfile(dd, DdkOrder::Bdd, lower, upper); }
