// Tree-structured reordering and group sifting. The variable group tree is
// walked bottom-up: each group's range is reordered with the chosen method,
// then linked into one block so that the level above moves it whole; the
// children of a group are ordered among themselves by group sifting, which
// moves blocks of adjacent levels as units and may join neighbours that a
// check function finds related.
//
// Group links: subtables[l].next is the level of the next variable of l's
// group; the bottom level links back to the top, a singleton to itself. So a
// level x is the bottom of its group exactly when its link is not above x.
#include "bdd/ddkInt.h"
#include "bdd/ddkReordShared.h"
#include "bdd/mtr.h"

#include <cstdlib>
#include <cstring>

namespace {

typedef int (*GroupCheck)(DdkManager*, int, int);

// The size at the start of the current sifting (read by the lazy check):
// one group sifting runs at a time.
int originalSize = 0;

inline unsigned& link(DdkManager* dd, int level) { return dd->subtables[level].next; }
inline bool singleton(DdkManager* dd, int x) { return (int)link(dd, x) == x; }
inline int bottomOf(DdkManager* dd, int x) {
  while ((int)link(dd, x) > x) x = (int)link(dd, x);
  return x;
}
inline int topOf(DdkManager* dd, int x) { return (int)link(dd, bottomOf(dd, x)); }
inline int nodesLess(DdkManager* dd, int z) { return (int)dd->subtables[z].keys - ddkIsIsolated(dd, dd->invperm[z]); }
// Whether the variable at level z counts in v's lower bounds.
inline bool related(DdkManager* dd, int v, int z) {
  int w = dd->invperm[z];
  return w == v || ddkTestInteract(dd, v, w);
}


int ddNoCheck(DdkManager*, int, int) { return 0; }

// Joins two neighbours whose second difference of level sizes is small and
// which interact.
int ddSecDiffCheck(DdkManager* dd, int x, int y) {
  if (x == 0) return 0;
  double Nx = (double)dd->subtables[x].keys;
  double Nx1 = (double)dd->subtables[x - 1].keys;
  double Ny = (double)dd->subtables[y].keys;
  if (Ny / Nx - Nx / Nx1 < (double)dd->recomb / 100.0) return ddkTestInteract(dd, dd->invperm[x], dd->invperm[y]);
  return 0;
}

// The aggregation check of the default setting: neighbours are joined when
// they are symmetric.
int ddExtSymmCheck(DdkManager* dd, int x, int y) { return ddkSymmCheck(dd, x, y); }

// Lazy sifting joins a variable with its pair once one of them is handled
// and the size has not grown.
int ddVarGroupCheck(DdkManager* dd, int x, int y) {
  int xindex = dd->invperm[x];
  int yindex = dd->invperm[y];
  DdkSubtable* sx = &dd->subtables[x];
  if (sx->varToBeGrouped == 3 || sx->pairIndex != yindex) return 0;
  bool hx = xindex >= dd->size || sx->varHandled;
  bool hy = yindex >= dd->size || dd->subtables[y].varHandled;
  if (!hx && !hy) return 0;
  if ((sx->varToBeGrouped == 1 || sx->varToBeGrouped == 2) ||
      (dd->subtables[y].varToBeGrouped == 1 || dd->subtables[y].varToBeGrouped == 2))
    return ddkReorderSize(dd) <= originalSize;
  return 0;
}

// Steps are undone from the newest: two singletons are exchanged again, a
// join is split, a group move is made again (it is its own inverse).
int undoStep(DdkManager* dd, DdkMove* m) {
  int x = (int)m->x, y = (int)m->y;
  if (singleton(dd, x) && singleton(dd, y)) return ddkSwapInPlace(dd, x, y) != 0;
  if (m->flags == 8) {
    int b = bottomOf(dd, y);
    int t = (int)link(dd, b);
    link(dd, x) = (unsigned)t;
    link(dd, b) = (unsigned)y;
    return 1;
  }
  DdkMove* tmp = nullptr;
  int ok = ddkGroupMove(dd, DdkOrder::Bdd, x, y, &tmp) != 0;
  ddkFreeMoves(dd, tmp);
  return ok;
}

int ddGroupSiftingBackward(DdkManager* dd, DdkMove* steps, int size, bool up, bool lazy) {
  int best = size;
  for (DdkMove* m = steps; m != nullptr; m = m->next)
    if (m->size < best) best = m->size;
  DdkMove* target = nullptr;
  if (!lazy) {
    for (DdkMove* m = steps; m != nullptr; m = m->next)
      if (m->size == best) {
        target = m;
        break;
      }
  } else if (steps != nullptr) {
    // Among the positions of smallest size, prefer the one nearest to the
    // moving variable's pair.
    int lvl = up ? (int)steps->x : (int)steps->y;
    int u = dd->invperm[lvl];
    int pair = dd->subtables[lvl].pairIndex;
    int p = pair >= 0 && pair < dd->size ? dd->perm[pair] : lvl;
    (void)u;
    int bestDist = 2147483647;
    for (DdkMove* m = steps; m != nullptr; m = m->next) {
      if (m->size != best) continue;
      int l = up ? (int)m->x : (int)m->y;
      int d = abs(l - p);
      if (d < bestDist) {
        bestDist = d;
        target = m;
      }
    }
  }
  for (DdkMove* m = steps; m != nullptr && m != target; m = m->next)
    if (!undoStep(dd, m)) return 0;
  return 1;
}

int ddGroupSiftingUp(DdkManager* dd, int y, int lower, GroupCheck check, DdkMove** steps, bool recordJoins) {
  int v = dd->invperm[y];
  int limit = ddkReorderSize(dd);
  int L = limit;
  int yb = bottomOf(dd, y);
  for (int z = lower + 1; z <= yb; z++)
    if (related(dd, v, z)) L -= nodesLess(dd, z);
  int x = y - 1;
  while (x >= lower && L <= limit) {
    int t = (int)link(dd, x);
    int size;
    if (check(dd, x, y)) {
      int b = bottomOf(dd, y);
      link(dd, x) = (unsigned)y;
      link(dd, b) = (unsigned)t;
      if (recordJoins) {
        DdkMove* m = ddkNewMove(dd, x, y, 8, ddkReorderSize(dd), *steps);
        if (m == nullptr) return 0;
        *steps = m;
      }
    } else {
      if (singleton(dd, x) && singleton(dd, y)) {
        int w = dd->invperm[x];
        size = ddkSwapInPlace(dd, x, y);
        if (size == 0) return 0;
        if (ddkTestInteract(dd, w, v)) L += nodesLess(dd, y);
        DdkMove* m = ddkNewMove(dd, x, y, 0, size, *steps);
        if (m == nullptr) return 0;
        *steps = m;
      } else {
        size = ddkGroupMove(dd, DdkOrder::Bdd, x, y, steps);
        if (size == 0) return 0;
        int lo = (int)(*steps)->y;
        int lb = bottomOf(dd, lo);
        for (int z = lo; z <= lb; z++)
          if (dd->invperm[z] != v && ddkTestInteract(dd, v, dd->invperm[z])) L += nodesLess(dd, z);
      }
      if ((double)size > (double)limit * dd->maxGrowth) return 1;
      if (size < limit) limit = size;
    }
    y = t;
    x = t - 1;
  }
  return 1;
}

int ddGroupSiftingDown(DdkManager* dd, int x, int upper, GroupCheck check, DdkMove** steps, bool recordJoins,
                       bool oneNodeShortcut = true) {
  int v = dd->invperm[x];
  // A group whose levels each hold one node cannot shrink anything below.
  // The levels are read in link order from the bottom (the bottom, then the
  // top downwards) up to the one that links back to the bottom, which is not
  // read: a singleton reads itself only, a pair its bottom only.
  if (oneNodeShortcut) {
    bool allOne = true;
    int z = x;
    do {
      if (dd->subtables[z].keys != 1) allOne = false;
      z = (int)link(dd, z);
    } while ((int)link(dd, z) != x && allOne);
    if (allOne) return 1;
  }
  int top = topOf(dd, x);
  int R = 0;
  for (int z = upper; z > top; z--)
    if (related(dd, v, z)) R += nodesLess(dd, z);
  int size = ddkReorderSize(dd);
  int limit = size;
  if (R == 0) return 1;
  int y = x + 1;
  while (y <= upper && size - R < limit) {
    int b = bottomOf(dd, y);
    if (check(dd, x, y)) {
      unsigned old = link(dd, x);
      link(dd, x) = (unsigned)y;
      link(dd, b) = old;
      if (recordJoins) {
        DdkMove* m = ddkNewMove(dd, x, y, 8, ddkReorderSize(dd), *steps);
        if (m == nullptr) return 0;
        *steps = m;
      }
    } else {
      if (singleton(dd, x) && singleton(dd, y)) {
        if (ddkTestInteract(dd, v, dd->invperm[y])) R -= nodesLess(dd, y);
        size = ddkSwapInPlace(dd, x, y);
        if (size == 0) return 0;
        DdkMove* m = ddkNewMove(dd, x, y, 0, size, *steps);
        if (m == nullptr) return 0;
        *steps = m;
      } else {
        for (int z = topOf(dd, x) + 1; z <= b; z++)
          if (related(dd, v, z)) R -= nodesLess(dd, z);
        size = ddkGroupMove(dd, DdkOrder::Bdd, x, y, steps);
        if (size == 0) return 0;
        int ntop = (int)(*steps)->y;
        for (int z = ntop + 1; z <= b; z++)
          if (related(dd, v, z)) R += nodesLess(dd, z);
      }
      if ((double)size > (double)limit * dd->maxGrowth) return 1;
      if (size < limit) limit = size;
    }
    x = b;
    y = b + 1;
  }
  return 1;
}

int ddGroupSiftingAux(DdkManager* dd, int x, int lower, int upper, GroupCheck check, bool lazy) {
  int initial = ddkReorderSize(dd);
  originalSize = initial;
  DdkMove* steps = nullptr;
  if (singleton(dd, x) && check != ddNoCheck) {
    ddkJoinAbove(dd, x, lower, check);
    ddkJoinBelow(dd, x, upper, check);
  }
  x = bottomOf(dd, x);
  bool up;
  int ok = 1;
  if (x == lower) {
    if (x == upper) return 1;
    ok = ddGroupSiftingDown(dd, x, upper, check, &steps, true);
    up = false;
  } else if (x + 1 > upper) {
    ok = ddGroupSiftingUp(dd, topOf(dd, x), lower, check, &steps, true);
    up = true;
  } else if (upper - x < x - lower) {
    ok = ddGroupSiftingDown(dd, x, upper, check, &steps, true);
    if (ok) ok = ddGroupSiftingUp(dd, topOf(dd, steps != nullptr ? (int)steps->y : x), lower, check, &steps, true);
    up = true;
  } else {
    int t = topOf(dd, x);
    ok = ddGroupSiftingUp(dd, t, lower, check, &steps, true);
    if (ok) ok = ddGroupSiftingDown(dd, bottomOf(dd, steps != nullptr ? (int)steps->x : t), upper, check, &steps, true);
    up = false;
  }
  if (ok) ok = ddGroupSiftingBackward(dd, steps, initial, up, lazy);
  ddkFreeMoves(dd, steps);
  return ok;
}

int ddGroupSifting(DdkManager* dd, int lower, int upper, GroupCheck check, bool lazy) {
  int n = dd->size;
  int nreps;
  int* reps = ddkSiftGroupOrder(dd, DdkOrder::Bdd, &nreps);
  char* sifted = (char*)ddkMalloc((size_t)(n > 0 ? n : 1));
  if (reps == nullptr || sifted == nullptr) {
    ddkFree(reps);
    ddkFree(sifted);
    dd->errorCode = DDK_MEMORY_OUT;
    return 0;
  }
  memset(sifted, 0, (size_t)n);
  if (lazy)
    for (int i = 0; i < n; i++) dd->subtables[i].varHandled = 0;
  int ok = 1;
  int limit = dd->siftMaxVar < nreps ? dd->siftMaxVar : nreps;
  for (int i = 0; i < limit && ok; i++) {
    if (ddTotalNumberSwapping >= dd->siftMaxSwap || ddkStopRequested()) break;
    int idx = reps[i];
    if (sifted[idx]) continue;
    int x = dd->perm[idx];
    if (x < lower || x > upper || dd->subtables[x].bindVar == 1) continue;
    bool wasSingleton = singleton(dd, x);
    ok = ddGroupSiftingAux(dd, x, lower, upper, wasSingleton ? check : ddNoCheck, lazy);
    if (!ok) break;
    if (!lazy && dd->groupcheck == 7) {
      x = dd->perm[idx];
      bool joined = false;
      if (singleton(dd, x)) {
        if (x != upper && !sifted[dd->invperm[x + 1]] && singleton(dd, x + 1) && ddSecDiffCheck(dd, x, x + 1)) {
          link(dd, x) = (unsigned)(x + 1);
          link(dd, x + 1) = (unsigned)x;
          joined = true;
        }
        if (x != lower && !sifted[dd->invperm[x - 1]] && singleton(dd, x - 1) && ddSecDiffCheck(dd, x - 1, x)) {
          int b = bottomOf(dd, x);
          link(dd, x - 1) = (unsigned)x;
          link(dd, b) = (unsigned)(x - 1);
          joined = true;
        }
      }
      if (joined) ok = ddGroupSiftingAux(dd, x, lower, upper, ddNoCheck, false);
      if (!ok) break;
    }
    x = dd->perm[idx];
    if (!singleton(dd, x)) {
      int z = x;
      do {
        sifted[dd->invperm[z]] = 1;
        z = (int)link(dd, z);
      } while (z != x);
      if (!lazy && wasSingleton) {
        int t = topOf(dd, x), b = bottomOf(dd, x);
        for (int l = t; l <= b; l++) link(dd, l) = (unsigned)l;
      }
    }
    if (lazy) dd->subtables[dd->perm[idx]].varHandled = 1;
  }
  ddkFree(reps);
  ddkFree(sifted);
  return ok;
}

// Repeats a pass while it succeeds and strictly shrinks the diagrams.
template <class Pass>
int converge(DdkManager* dd, Pass pass) {
  for (;;) {
    int before = ddkReorderSize(dd);
    if (!pass()) return 0;
    if (ddkReorderSize(dd) >= before) return 1;
  }
}

GroupCheck checkForSetting(DdkManager* dd) {
  switch (dd->groupcheck) {
    case 0: return ddNoCheck;
    case 5:
    case 7: return ddExtSymmCheck;
    default: fprintf(dd->err, "Unknown group ckecking method\n"); return nullptr;
  }
}

int runMethod(DdkManager* dd, int lower, int upper, int method) {
  switch (method) {
    case 2:
    case 3: return ddkSwapping(dd, lower, upper, method);
    case 4: return ddkSifting(dd, lower, upper);
    case 5: return converge(dd, [&] { return ddkSifting(dd, lower, upper); });
    case 6: return ddkSymmSifting(dd, lower, upper) != 0;
    case 7: return ddkSymmSiftingConv(dd, lower, upper) != 0;
    case 8: case 9: case 10: case 11: case 12: case 13: return ddkWindowReorder(dd, lower, upper, method);
    case 14: {
      GroupCheck c = checkForSetting(dd);
      return c == nullptr ? 0 : ddGroupSifting(dd, lower, upper, c, false);
    }
    case 15:
      for (;;) {
        int before = ddkReorderSize(dd);
        GroupCheck c = checkForSetting(dd);
        if (c != nullptr) (void)ddGroupSifting(dd, lower, upper, c, false);
        if (!ddkWindowReorder(dd, lower, upper, 10)) return 0;
        if (ddkReorderSize(dd) >= before) return 1;
      }
    case 16: return ddkAnnealing(dd, lower, upper);
    case 17: return ddkGa(dd, lower, upper);
    case 18: return ddkLinearAndSifting(dd, lower, upper);
    case 19: return converge(dd, [&] { return ddkLinearAndSifting(dd, lower, upper); });
    case 20: return ddGroupSifting(dd, lower, upper, ddVarGroupCheck, true);
    case 21: return ddkExact(dd, lower, upper);
    default: return 0;
  }
}

int ddReorderChildren(DdkManager* dd, MtrTreeNode* node, int method) {
  if (node->low >= (unsigned)dd->size) return 1;
  int lower = node->index < (unsigned)dd->size ? dd->perm[node->index] : (int)node->low;
  int upper = lower + (int)node->size - 1;
  if (upper > dd->size - 1) {
    if (node->child == nullptr) {
      upper = dd->size - 1;
    } else {
      // Stop above the child that straddles the last existing level.
      int cut = dd->size - 1;
      for (MtrTreeNode* c = node->child; c != nullptr; c = c->younger) {
        if (c->low < (unsigned)dd->size && c->low + c->size > (unsigned)dd->size) cut = dd->perm[c->index] - 1;
      }
      upper = cut;
    }
  }
  if (upper < 0) return 1;
  int result = 1;
  if (!(node->flags & MTR_FIXED)) {
    // An unknown method ends here; a method that failed still leaves its
    // range merged for the level above. A one-level range is already in
    // order: the window methods would fail on it.
    if (method < 2 || method > 21) return 0;
    if (upper > lower) result = runMethod(dd, lower, upper, method);
  }
  if (node != dd->tree) {
    for (int l = lower; l < upper; l++) link(dd, l) = (unsigned)(l + 1);
    link(dd, upper) = (unsigned)lower;
  }
  unsigned oldIndex = node->index;
  unsigned newIndex = (unsigned)dd->invperm[lower];
  node->index = newIndex;
  for (MtrTreeNode* p = node->parent; p != nullptr && p->index == oldIndex; p = p->parent) p->index = newIndex;
  return result;
}

int ddTreeSiftingAux(DdkManager* dd, MtrTreeNode* node, int method) {
  for (; node != nullptr; node = node->younger) {
    if (node->child != nullptr && !(node->flags & MTR_TERMINAL)) {
      if (!ddTreeSiftingAux(dd, node->child, method)) return 0;
      int saved = dd->groupcheck;
      dd->groupcheck = 0;
      int ok = ddReorderChildren(dd, node, method == 20 ? 20 : 14);
      dd->groupcheck = saved;
      if (!ok) return 0;
    } else if (node->size > 1) {
      if (!ddReorderChildren(dd, node, method)) return 0;
    }
  }
  return 1;
}

}  // namespace

void ddkJoinAbove(DdkManager* dd, int x, int lower, int (*check)(DdkManager*, int, int)) {
  for (int y = x; y > lower;) {
    if (!check(dd, y - 1, y)) break;
    int t = (int)link(dd, y - 1);
    link(dd, y - 1) = (unsigned)y;
    link(dd, x) = (unsigned)t;
    y = t;
  }
}

void ddkJoinBelow(DdkManager* dd, int x, int upper, int (*check)(DdkManager*, int, int)) {
  for (int y = x; y < upper;) {
    if (!check(dd, y, y + 1)) break;
    int b = bottomOf(dd, y + 1);
    link(dd, b) = link(dd, y);
    link(dd, y) = (unsigned)(y + 1);
    y = b;
  }
}

int ddkSymmSiftingUp(DdkManager* dd, int y, int lower, DdkMove** steps) {
  return ddGroupSiftingUp(dd, y, lower, ddkSymmCheck, steps, false);
}

int ddkSymmSiftingDown(DdkManager* dd, int x, int upper, DdkMove** steps) {
  return ddGroupSiftingDown(dd, x, upper, ddkSymmCheck, steps, false, false);
}

int ddkSymmSiftingBackward(DdkManager* dd, DdkMove* steps, int size) {
  return ddGroupSiftingBackward(dd, steps, size, false, false);
}

int ddkTreeSifting(DdkManager* dd, int method) {
  bool temporary = dd->tree == nullptr;
  if (temporary) {
    dd->tree = Mtr_InitGroupTree(0, dd->size);
    if (dd->tree == nullptr) {
      dd->errorCode = DDK_MEMORY_OUT;
      return 0;
    }
    dd->tree->index = dd->size > 0 ? (unsigned)dd->invperm[0] : 0;
  }
  for (int i = 0; i < dd->size; i++) link(dd, i) = (unsigned)i;
  int result = ddTreeSiftingAux(dd, dd->tree, method);
  if (temporary) Ddk_FreeTree(dd);
  return result;
}

MtrTreeNode* Ddk_MakeTreeNode(DdkManager* dd, unsigned int low, unsigned int size, unsigned int type) {
  unsigned level = low < (unsigned)dd->size ? (unsigned)dd->perm[low] : low;
  if ((long long)level + (long long)size - 1 > 2147483647LL) return nullptr;
  if (dd->tree == nullptr) {
    dd->tree = Mtr_InitGroupTree(0, dd->size);
    if (dd->tree == nullptr) return nullptr;
    dd->tree->index = dd->size > 0 ? (unsigned)dd->invperm[0] : 0;
  }
  unsigned want = level + size;
  if (want < (unsigned)dd->size) want = (unsigned)dd->size;
  if (dd->tree->size < want) dd->tree->size = want;
  MtrTreeNode* group = Mtr_MakeGroup(dd->tree, level, size, type);
  if (group == nullptr) return nullptr;
  group->index = low;
  return group;
}
