// Symmetric sifting: sifting in which a variable that meets a neighbour it is
// symmetric with joins it in a symmetry group, which from then on moves as
// one block. Groups are kept in the level links like the groups of group
// sifting and stay after the pass.
#include "bdd/ddkReordShared.h"

#include <algorithm>
#include <vector>

namespace {

inline unsigned& link(DdkManager* dd, int level) { return dd->subtables[level].next; }
inline bool singleton(DdkManager* dd, int x) { return (int)link(dd, x) == x; }
inline int bottomOf(DdkManager* dd, int x) {
  while ((int)link(dd, x) > x) x = (int)link(dd, x);
  return x;
}
inline int topOf(DdkManager* dd, int x) { return (int)link(dd, bottomOf(dd, x)); }
inline int groupSize(DdkManager* dd, int x) { return bottomOf(dd, x) - topOf(dd, x) + 1; }

int countGrouped(DdkManager* dd, int lower, int upper) {
  int n = 0;
  for (int x = lower; x <= upper; x++)
    if (!singleton(dd, x)) n++;
  return n;
}

// Joins the singleton x with the symmetric neighbours on the side it
// leaves first: above it when it is to go down first, below it otherwise.
void joinBeforeMoving(DdkManager* dd, int x, int lower, int upper) {
  if (x - lower > upper - x) {
    ddkJoinAbove(dd, x, lower, ddkSymmCheck);
  } else {
    ddkJoinBelow(dd, x, upper, ddkSymmCheck);
  }
}

// Sifts the group whose bottom is level x (after looking for symmetric
// neighbours first when `join`). A group that grew on the way (it met
// symmetric neighbours) starts again from where it is, in the other
// direction only.
int symmSiftingAux(DdkManager* dd, int x, int lower, int upper, bool join) {
  int initial = ddkReorderSize(dd);
  if (join) joinBeforeMoving(dd, x, lower, upper);
  x = bottomOf(dd, x);
  // A move downwards starts at the group's bottom, one upwards at its top;
  // after a move the group is found at the newest step's lower (downwards)
  // or upper (upwards) level.
  auto sift = [&](bool down, int from, DdkMove** steps) {
    return down ? ddkSymmSiftingDown(dd, from, upper, steps) : ddkSymmSiftingUp(dd, from, lower, steps);
  };
  auto startOf = [&](bool down, int level) { return down ? bottomOf(dd, level) : topOf(dd, level); };
  auto reached = [&](bool down, DdkMove* steps, int from) {
    return steps == nullptr ? from : down ? (int)steps->y : (int)steps->x;
  };
  DdkMove* first = nullptr;
  DdkMove* second = nullptr;
  int ok = 1;
  if (x == lower || x + 1 > upper) {
    // One direction only; a group grown on the way comes back.
    const bool down = x == lower;
    const int from = startOf(down, x);
    if (down || from != lower) {
      const int before = groupSize(dd, from);
      ok = sift(down, from, &first);
      if (ok && first != nullptr) {
        const int back = startOf(!down, reached(down, first, from));
        if (groupSize(dd, back) == before) {
          ok = ddkSymmSiftingBackward(dd, first, initial);
        } else {
          initial = ddkReorderSize(dd);
          ok = sift(!down, back, &second);
          if (ok) ok = ddkSymmSiftingBackward(dd, second, initial);
        }
      }
    }
  } else {
    // Towards the nearer end first, then all the way to the other.
    const bool down = x - lower > upper - x;
    const int from = startOf(down, x);
    ok = sift(down, from, &first);
    if (ok) {
      const int turn = startOf(!down, reached(down, first, from));
      const int before = groupSize(dd, turn);
      ok = sift(!down, turn, &second);
      if (ok) {
        const int back = startOf(down, reached(!down, second, turn));
        if (groupSize(dd, back) == before) {
          ok = ddkSymmSiftingBackward(dd, second, initial);
        } else {
          ddkFreeMoves(dd, first);
          first = nullptr;
          initial = ddkReorderSize(dd);
          ok = sift(down, back, &first);
          if (ok) ok = ddkSymmSiftingBackward(dd, first, initial);
        }
      }
    }
  }
  ddkFreeMoves(dd, first);
  ddkFreeMoves(dd, second);
  return ok;
}

// One pass over the singletons of [lower, upper], largest levels first.
int symmPass(DdkManager* dd, int lower, int upper) {
  int n;
  int* order = ddkSiftOrder(dd, DdkOrder::Bdd, &n);
  if (order == nullptr) return 0;
  int ok = 1;
  int limit = dd->siftMaxVar < n ? dd->siftMaxVar : n;
  for (int i = 0; i < limit && ddTotalNumberSwapping < dd->siftMaxSwap && !ddkStopRequested(); i++) {
    int x = dd->perm[order[i]];
    if (x < lower || x > upper || !singleton(dd, x)) continue;
    if (!symmSiftingAux(dd, x, lower, upper, true)) {
      ok = 0;
      break;
    }
  }
  ddkFree(order);
  return ok;
}

// One pass over the groups of [lower, upper] as blocks, largest bottom
// levels first, without looking for new symmetries before moving.
int symmGroupPass(DdkManager* dd, int lower, int upper) {
  std::vector<int> reps;
  for (int x = lower; x <= upper; x++) {
    x = bottomOf(dd, x);
    reps.push_back(dd->invperm[x]);
  }
  std::vector<unsigned> key((size_t)dd->size, 0);
  for (int v : reps) key[(size_t)v] = dd->subtables[dd->perm[v]].keys;
  std::stable_sort(reps.begin(), reps.end(), [&](int a, int b) { return key[(size_t)a] > key[(size_t)b]; });
  const int limit = dd->siftMaxVar < (int)reps.size() ? dd->siftMaxVar : (int)reps.size();
  for (int i = 0; i < limit && ddTotalNumberSwapping < dd->siftMaxSwap && !ddkStopRequested(); i++) {
    int x = dd->perm[reps[(size_t)i]];
    if (bottomOf(dd, x) != x) continue;
    if (!symmSiftingAux(dd, x, lower, upper, false)) return 0;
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
    if (!symmGroupPass(dd, lower, upper)) return 0;
  }
  return 1 + countGrouped(dd, lower, upper);
}

void Ddk_SymmProfile(DdkManager* dd, int lower, int upper) { ddkSymmProfile(dd, DdkOrder::Bdd, lower, upper); }
