// Reordering of the ZDD variables, which have an order of their own: the
// driver, the in-place exchange of two adjacent ZDD levels, tree-structured
// reordering over the ZDD group tree, sifting, random exchanges and the
// alignment of the ZDD order to the BDD order. ZDD chains end with null,
// are unordered, and new nodes go to the front; the ZDD size is the ZDD
// node count.
#include "bdd/ddkInt.h"
#include "bdd/ddkReordShared.h"
#include "bdd/ddkZddReord.h"
#include "bdd/mtr.h"

#include <cstdlib>
#include <utility>

int zddTotalNumberSwapping = 0;

namespace {

// The ZDD node (index, T, E) of table st: found (one more reference) or made
// with reference 1 from the pool at the front of its chain.
DdkNode* zddFindOrMake(DdkManager* dd, DdkSubtable* st, int index, DdkNode* T, DdkNode* E) {
  unsigned pos = ddkHash(T, E, st->shift);
  for (DdkNode* p = st->nodelist[pos]; p != nullptr; p = p->next) {
    if (p->thenp == T && p->elsep == E && (int)p->index == index) {
      p->ref++;
      return p;
    }
  }
  DdkNode* n = ddkPoolPop(dd);
  n->index = (uint32_t)index;
  n->ref = 1;
  n->thenp = T;
  n->elsep = E;
  T->ref++;
  E->ref++;
  n->next = st->nodelist[pos];
  st->nodelist[pos] = n;
  st->keys++;
  return n;
}

}  // namespace

DdkNode* ddkZddFindOrMake(DdkManager* dd, DdkSubtable* st, int index, DdkNode* T, DdkNode* E) {
  return zddFindOrMake(dd, st, index, T, E);
}

int ddkZddNextHigh(DdkManager*, int x) { return x + 1; }
int ddkZddNextLow(DdkManager*, int x) { return x - 1; }

int ddkZddSwapInPlace(DdkManager* dd, int x, int y) {
  zddTotalNumberSwapping++;
  int xindex = dd->invpermZ[x];
  int yindex = dd->invpermZ[y];
  DdkSubtable* sx = &dd->subtableZ[x];
  DdkSubtable* sy = &dd->subtableZ[y];
  DdkNode* empty = dd->zero;
  unsigned oldxkeys = sx->keys, oldykeys = sy->keys;
  // Split level x into the nodes that stay xv nodes and those re-expressed.
  DdkNode* movers = nullptr;
  unsigned moverCount = 0;
  for (unsigned j = 0; j < sx->slots; j++) {
    DdkNode** prev = &sx->nodelist[j];
    DdkNode* f = *prev;
    while (f != nullptr) {
      DdkNode* next = f->next;
      if ((int)f->thenp->index == yindex || (int)f->elsep->index == yindex) {
        *prev = next;
        f->next = movers;
        movers = f;
        moverCount++;
      } else {
        prev = &f->next;
      }
      f = next;
    }
  }
  if (!ddkPoolTake(dd, 2 * moverCount)) {
    while (movers != nullptr) {
      DdkNode* next = movers->next;
      unsigned pos = ddkHash(movers->thenp, movers->elsep, sx->shift);
      movers->next = sx->nodelist[pos];
      sx->nodelist[pos] = movers;
      movers = next;
    }
    fprintf(dd->err, "Error: ddkZddSwapInPlace out of memory\n");
    return 0;
  }
  sx->keys -= moverCount;
  while (movers != nullptr) {
    DdkNode* f = movers;
    movers = f->next;
    DdkNode* f1 = f->thenp;
    DdkNode* f0 = f->elsep;
    DdkNode *f11, *f10, *f01, *f00;
    if ((int)f1->index == yindex) {
      f11 = f1->thenp;
      f10 = f1->elsep;
    } else {
      f11 = empty;
      f10 = f1;
    }
    if ((int)f0->index == yindex) {
      f01 = f0->thenp;
      f00 = f0->elsep;
    } else {
      f01 = empty;
      f00 = f0;
    }
    f1->ref--;
    f0->ref--;
    DdkNode* newT;
    if (f11 == empty) {
      newT = f01;
      newT->ref++;
    } else {
      newT = zddFindOrMake(dd, sx, xindex, f11, f01);
    }
    DdkNode* newE;
    if (f10 == empty) {
      newE = f00;
      newE->ref++;
    } else {
      newE = zddFindOrMake(dd, sx, xindex, f10, f00);
    }
    f->index = (uint32_t)yindex;
    f->thenp = newT;
    f->elsep = newE;
    unsigned pos = ddkHash(newT, newE, sy->shift);
    f->next = sy->nodelist[pos];
    sy->nodelist[pos] = f;
    sy->keys++;
  }
  // Old yv nodes nobody points to any more go at once.
  for (unsigned j = 0; j < sy->slots; j++) {
    DdkNode** prev = &sy->nodelist[j];
    DdkNode* f = *prev;
    while (f != nullptr) {
      DdkNode* next = f->next;
      if (f->ref == 0) {
        f->thenp->ref--;
        f->elsep->ref--;
        ddkPoolPut(dd, f);
        sy->keys--;
        *prev = next;
      } else {
        prev = &f->next;
      }
      f = next;
    }
  }
  std::swap(sx->nodelist, sy->nodelist);
  std::swap(sx->shift, sy->shift);
  std::swap(sx->slots, sy->slots);
  std::swap(sx->keys, sy->keys);
  sx->maxKeys = 4u * sx->slots;
  sy->maxKeys = 4u * sy->slots;
  dd->keysZ = dd->keysZ + sx->keys + sy->keys - oldxkeys - oldykeys;
  dd->permZ[xindex] = y;
  dd->permZ[yindex] = x;
  dd->invpermZ[x] = yindex;
  dd->invpermZ[y] = xindex;
  if (dd->univ != nullptr) dd->univ[y] = dd->univ[x]->thenp;
  return (int)dd->keysZ;
}

namespace {

// Goes back over a list of exchanges: to the first strict minimum from the
// newest end, or, with no improvement, until the start size is back.
int zddBackward(DdkManager* dd, DdkMove* moves, int size) {
  DdkMove* target = nullptr;
  int best = size;
  for (DdkMove* m = moves; m != nullptr; m = m->next) {
    if (m->size < best) {
      best = m->size;
      target = m;
    }
  }
  // The newest step of the smallest size.
  if (target != nullptr)
    for (DdkMove* m = moves; m != nullptr; m = m->next)
      if (m->size == best) {
        target = m;
        break;
      }
  for (DdkMove* m = moves; m != nullptr && m != target; m = m->next) {
    int s = ddkZddSwapInPlace(dd, (int)m->x, (int)m->y);
    if (s == 0) return 0;
    if (target == nullptr && s == size) return 1;
  }
  return 1;
}

// One plain exchange recorded as a step on top of ms; null on failure.
DdkMove* zddStep(DdkManager* dd, int lo, int hi, DdkMove* ms) {
  int size = ddkZddSwapInPlace(dd, lo, hi);
  return size == 0 ? nullptr : ddkNewMove(dd, lo, hi, 0, size, ms);
}

}  // namespace

// The variable at level x moves down one exchange at a time until it passes
// upper or a size exceeds the smallest size met (initial at the start) by
// the growth bound. The steps, newest first; empty when none could be made
// or on failure (the steps are given back then).
DdkMove* ddkZddSiftingDown(DdkManager* dd, int x, int upper, int initial) {
  DdkMove* moves = ddkSiftMoves(dd, x, upper, initial, nullptr,
                                [&](int lo, int hi, DdkMove* ms) { return zddStep(dd, lo, hi, ms); });
  return moves == DDK_MOVES_FAILED ? nullptr : moves;
}

// The mirror image of ddkZddSiftingDown, upwards until lower.
DdkMove* ddkZddSiftingUp(DdkManager* dd, int x, int lower, int initial) {
  DdkMove* moves = ddkSiftMoves(dd, x, lower, initial, nullptr,
                                [&](int lo, int hi, DdkMove* ms) { return zddStep(dd, lo, hi, ms); });
  return moves == DDK_MOVES_FAILED ? nullptr : moves;
}

namespace {

// Sifts the variable at level x within [lower, upper]: a direction that can
// make no step, or a failure, fails the sifting.
int zddSiftingAux(DdkManager* dd, int x, int lower, int upper) {
  int initial = (int)dd->keysZ;
  DdkMove* down = nullptr;
  DdkMove* up = nullptr;
  int ok;
  if (x == lower) {
    down = ddkZddSiftingDown(dd, x, upper, initial);
    ok = down != nullptr && zddBackward(dd, down, initial);
  } else if (x == upper) {
    up = ddkZddSiftingUp(dd, x, lower, initial);
    ok = up != nullptr && zddBackward(dd, up, initial);
  } else if (x - lower > upper - x) {
    down = ddkZddSiftingDown(dd, x, upper, initial);
    if (down != nullptr) up = ddkZddSiftingUp(dd, (int)down->y, lower, initial);
    ok = up != nullptr && zddBackward(dd, up, initial);
  } else {
    up = ddkZddSiftingUp(dd, x, lower, initial);
    if (up != nullptr) down = ddkZddSiftingDown(dd, (int)up->x, upper, initial);
    ok = down != nullptr && zddBackward(dd, down, initial);
  }
  ddkFreeMoves(dd, down);
  ddkFreeMoves(dd, up);
  return ok;
}

}  // namespace

int* zdd_entry = nullptr;

int ddkZddUniqueCompare(const void* a, const void* b) { return zdd_entry[*(const int*)b] - zdd_entry[*(const int*)a]; }

int* ddkZddSiftOrder(DdkManager* dd) {
  const int n = dd->sizeZ;
  int* var = (int*)ddkMalloc(sizeof(int) * (size_t)(n > 0 ? n : 1));
  zdd_entry = (int*)ddkMalloc(sizeof(int) * (size_t)(n > 0 ? n : 1));
  if (var == nullptr || zdd_entry == nullptr) {
    ddkFree(var);
    ddkFree(zdd_entry);
    zdd_entry = nullptr;
    dd->errorCode = DDK_MEMORY_OUT;
    return nullptr;
  }
  for (int i = 0; i < n; i++) {
    zdd_entry[i] = (int)dd->subtableZ[dd->permZ[i]].keys;
    var[i] = i;
  }
  qsort(var, (size_t)n, sizeof(int), ddkZddUniqueCompare);
  ddkFree(zdd_entry);
  zdd_entry = nullptr;
  return var;
}

int ddkZddSifting(DdkManager* dd, int lower, int upper) {
  int n = dd->sizeZ;
  int* var = ddkZddSiftOrder(dd);
  if (var == nullptr) return 0;
  int ok = 1;
  int limit = dd->siftMaxVar < n ? dd->siftMaxVar : n;
  for (int i = 0; i < limit && ok && zddTotalNumberSwapping < dd->siftMaxSwap; i++) {
    int x = dd->permZ[var[i]];
    if (x < lower || x > upper) continue;
    ok = zddSiftingAux(dd, x, lower, upper);
  }
  ddkFree(var);
  return ok;
}

int ddkZddSwapping(DdkManager* dd, int lower, int upper, int method) {
  int n = upper - lower + 1;
  // A range of one level makes no pass: a second level could never be
  // drawn there.
  for (int pass = 0; pass < n && n > 1; pass++) {
    int x, y;
    if (method == 3) {
      int pivot = lower;
      unsigned most = 0;
      for (int i = lower; i <= upper; i++)
        if (dd->subtableZ[i].keys > most) {
          most = dd->subtableZ[i].keys;
          pivot = i;
        }
      y = pivot == upper ? pivot : pivot + 1 + (int)(Ddk_Random() % (upper - pivot));
      x = pivot - lower - 1 < 1 ? lower : lower + (int)(Ddk_Random() % (pivot - lower - 1));
    } else {
      x = lower + (int)(Ddk_Random() % n);
      do {
        y = lower + (int)(Ddk_Random() % n);
      } while (y == x);
    }
    if (x == y) continue;
    if (x > y) std::swap(x, y);
    // Trade the two variables by alternating exchanges from both ends.
    const int initial = (int)dd->keysZ;
    DdkMove* moves = ddkExchangeMoves(dd, x, y, initial, dd->maxGrowth,
                                      [&](int lo, int hi, DdkMove* ms) { return zddStep(dd, lo, hi, ms); });
    if (moves == DDK_MOVES_FAILED) return 0;
    bool ok = zddBackward(dd, moves, initial) != 0;
    ddkFreeMoves(dd, moves);
    if (!ok) return 0;
  }
  return 1;
}

void zddFixTree(DdkManager* dd, MtrTreeNode* node) {
  if (node == nullptr) return;
  node->low = node->index < (unsigned)dd->sizeZ ? (unsigned)dd->permZ[node->index] : node->index;
  if (node->child != nullptr) zddFixTree(dd, node->child);
  if (node->younger != nullptr) zddFixTree(dd, node->younger);
  if (node->parent != nullptr && node->low < node->parent->low) {
    node->parent->low = node->low;
    node->parent->index = node->index;
  }
}

int ddkZddAlignToBdd(DdkManager* dd) {
  if (dd->sizeZ == 0) return 1;
  if (dd->size == 0) return 0;
  int M = dd->sizeZ / dd->size;
  if (M == 0 || dd->sizeZ % dd->size != 0) return 0;
  int* target = (int*)ddkMalloc(sizeof(int) * (size_t)dd->sizeZ);
  if (target == nullptr) {
    dd->errorCode = DDK_MEMORY_OUT;
    return 0;
  }
  for (int i = 0; i < dd->size; i++) {
    int v = dd->invperm[i];
    int start = dd->permZ[v * M] / M * M;
    for (int k = 0; k < M; k++) target[M * i + k] = dd->invpermZ[start + k];
  }
  (void)ddkGarbageCollect(dd, 0);
  zddTotalNumberSwapping = 0;
  int ok = 1;
  for (int i = 0; i < dd->sizeZ && ok; i++) {
    for (int pos = dd->permZ[target[i]]; pos > i && ok; pos--) ok = ddkZddSwapInPlace(dd, pos - 1, pos) != 0;
  }
  ddkPoolRelease(dd);
  ddkFree(target);
  zddFixTree(dd, dd->treeZ);
  return ok;
}

int Ddk_zddReduceHeap(DdkManager* dd, int method, int minsize) {
  if (dd->keysZ - dd->deadZ < (unsigned)(minsize < 0 ? 0 : minsize)) return 1;
  if (method == 0) method = dd->autoMethodZ;
  if (method == 1) return 1;
  dd->reorderings++;
  long long start = ddkCpuTime();
  for (DdkHook* h = dd->preReorderingHook; h != nullptr; h = h->next)
    if (h->f(dd, "ZDD", (void*)(intptr_t)method) == 0) return 0;
  ddkCacheFlush(dd);
  (void)ddkGarbageCollect(dd, 0);
  zddTotalNumberSwapping = 0;
  int result = ddkZddTreeSifting(dd, method);
  ddkPoolRelease(dd);
  if (result == 0) return 0;
  // Give back slots of levels that emptied, unless many nodes were brought
  // back from the dead lately (the levels are likely to fill again).
  for (int i = 0; i < dd->sizeZ && dd->reclaimed <= 0.5 * dd->allocated; i++) {
    DdkSubtable* st = &dd->subtableZ[i];
    if (st->slots < 8u * st->keys || st->slots <= dd->initSlots) continue;
    unsigned ns = st->slots >> 1;
    DdkNode** nl = (DdkNode**)ddkSoftMalloc(sizeof(DdkNode*) * ns);
    if (nl == nullptr) break;
    for (unsigned j = 0; j < ns; j++) nl[j] = nullptr;
    for (unsigned j = 0; j < st->slots; j++) {
      DdkNode* f = st->nodelist[j];
      while (f != nullptr) {
        DdkNode* next = f->next;
        unsigned pos = ddkHash(f->thenp, f->elsep, st->shift + 1);
        f->next = nl[pos];
        nl[pos] = f;
        f = next;
      }
    }
    ddkFree(st->nodelist);
    dd->memused -= (unsigned long long)ns * sizeof(DdkNode*);
    dd->slots -= ns;
    st->nodelist = nl;
    st->slots = ns;
    st->shift++;
    st->maxKeys = 4u * ns;
    dd->minDead = (unsigned int)(dd->gcFrac * dd->slots);
    long long lim = 4LL * dd->slots;
    if ((long long)dd->maxCacheHard < lim) lim = dd->maxCacheHard;
    long long slack = lim - 2LL * dd->cacheSlots;
    dd->cacheSlack = (int)(slack < -0x7fffffffLL ? -0x7fffffffLL : slack > 0x7fffffffLL ? 0x7fffffffLL : slack);
  }
  if (dd->realignZ && !ddkBddAlignToZdd(dd)) return 0;
  unsigned t = 2 * dd->keysZ;
  if (dd->reorderings < 20 || t > dd->nextDyn) dd->nextDyn = t;
  else dd->nextDyn += 20;
  dd->reordered = 1;
  for (DdkHook* h = dd->postReorderingHook; h != nullptr; h = h->next)
    if (h->f(dd, "ZDD", (void*)(intptr_t)start) == 0) return 0;
  dd->reordTime += ddkCpuTime() - start;
  return result;
}

// ---- Tree-structured ZDD reordering ----------------------------------------------

namespace {

int runZddMethod(DdkManager* dd, int lower, int upper, int method) {
  auto converge = [&](auto pass) {
    for (;;) {
      int before = (int)dd->keysZ;
      if (!pass()) return 0;
      if ((int)dd->keysZ >= before) return 1;
    }
  };
  switch (method) {
    case 2:
    case 3: return ddkZddSwapping(dd, lower, upper, method);
    case 4: return ddkZddSifting(dd, lower, upper);
    case 5: return converge([&] { return ddkZddSifting(dd, lower, upper); });
    case 6: return ddkZddSymmSifting(dd, lower, upper) != 0;
    case 7: return ddkZddSymmSiftingConv(dd, lower, upper) != 0;
    case 14: return zddGroupSifting(dd, lower, upper);
    case 18: return ddkZddLinearSifting(dd, lower, upper);
    case 19: return converge([&] { return ddkZddLinearSifting(dd, lower, upper); });
    default: return 0;
  }
}

int zddReorderChildren(DdkManager* dd, MtrTreeNode* node, int method) {
  if (node->low >= (unsigned)dd->sizeZ) return 1;
  int lower = node->index < (unsigned)dd->sizeZ ? dd->permZ[node->index] : (int)node->low;
  int upper = lower + (int)node->size - 1;
  if (upper > dd->sizeZ - 1) {
    if (node->child == nullptr) {
      upper = dd->sizeZ - 1;
    } else {
      int cut = dd->sizeZ - 1;
      for (MtrTreeNode* c = node->child; c != nullptr; c = c->younger)
        if (c->low < (unsigned)dd->sizeZ && c->low + c->size > (unsigned)dd->sizeZ) cut = dd->permZ[c->index] - 1;
      upper = cut;
    }
  }
  if (upper < 0) return 1;
  int result = 1;
  if (!(node->flags & MTR_FIXED)) {
    // An unknown method ends here; a method that failed still leaves its
    // range merged for the level above. A range of one level is left as it
    // is: ZDD sifting cannot make a step there and would fail the whole
    // reordering.
    if (method != 2 && method != 3 && method != 4 && method != 5 && method != 6 && method != 7 && method != 14 &&
        method != 18 && method != 19)
      return 0;
    if (upper > lower) result = runZddMethod(dd, lower, upper, method);
  }
  if (node != dd->treeZ) {
    for (int l = lower; l < upper; l++) dd->subtableZ[l].next = (unsigned)(l + 1);
    dd->subtableZ[upper].next = (unsigned)lower;
  }
  unsigned oldIndex = node->index;
  unsigned newIndex = (unsigned)dd->invpermZ[lower];
  node->index = newIndex;
  for (MtrTreeNode* p = node->parent; p != nullptr && p->index == oldIndex; p = p->parent) p->index = newIndex;
  return result;
}

int zddTreeSiftingAux(DdkManager* dd, MtrTreeNode* node, int method) {
  for (; node != nullptr; node = node->younger) {
    if (node->child != nullptr && !(node->flags & MTR_TERMINAL)) {
      if (!zddTreeSiftingAux(dd, node->child, method)) return 0;
      if (!zddReorderChildren(dd, node, 14)) return 0;
    } else if (node->size > 1) {
      if (!zddReorderChildren(dd, node, method)) return 0;
    }
  }
  return 1;
}

}  // namespace

int ddkZddTreeSifting(DdkManager* dd, int method) {
  bool temporary = dd->treeZ == nullptr;
  if (temporary) {
    dd->treeZ = Mtr_InitGroupTree(0, dd->sizeZ);
    if (dd->treeZ == nullptr) {
      dd->errorCode = DDK_MEMORY_OUT;
      return 0;
    }
    dd->treeZ->index = dd->sizeZ > 0 ? (unsigned)dd->invpermZ[0] : 0;
  }
  for (int i = 0; i < dd->sizeZ; i++) dd->subtableZ[i].next = (unsigned)i;
  int result = zddTreeSiftingAux(dd, dd->treeZ, method);
  if (temporary) Ddk_FreeZddTree(dd);
  else zddFixTree(dd, dd->treeZ);
  return result;
}

MtrTreeNode* Ddk_MakeZddTreeNode(DdkManager* dd, unsigned int low, unsigned int size, unsigned int type) {
  unsigned level = low < (unsigned)dd->sizeZ ? (unsigned)dd->permZ[low] : low;
  if ((unsigned long long)level + size - 1 > 2147483647ULL) return nullptr;
  if (dd->treeZ == nullptr) {
    dd->treeZ = Mtr_InitGroupTree(0, dd->sizeZ);
    if (dd->treeZ == nullptr) return nullptr;
    dd->treeZ->index = dd->sizeZ > 0 ? (unsigned)dd->invpermZ[0] : 0;
  }
  if (dd->treeZ->size < level + size) dd->treeZ->size = level + size;
  MtrTreeNode* group = Mtr_MakeGroup(dd->treeZ, level, size, type);
  if (group == nullptr) return nullptr;
  group->index = low;
  return group;
}
