// Dynamic reordering of the BDD variables: the driver, the exchange of two
// adjacent levels in place, sifting, random exchanges and the installation of
// a given order. Every method is a sequence of adjacent exchanges; nodes are
// relabelled in place, so every handle keeps its address and its function.
// Between exchanges the tables hold no dead nodes (the driver collects first),
// which lets an exchange free nodes the moment their count reaches 0.
#include "bdd/ddkInt.h"
#include "bdd/ddkReordShared.h"
#include "bdd/ddkZddReord.h"
#include "bdd/mtr.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

int ddTotalNumberSwapping = 0;
volatile int* ddkStopFlag = nullptr;
int ddkStopDeferrals = 0;

void Ddk_SetStopFlag(volatile int* flag) { ddkStopFlag = flag; }
void Ddk_DeferStop(void) { ++ddkStopDeferrals; }
void Ddk_ResumeStop(void) {
  if (ddkStopDeferrals > 0) --ddkStopDeferrals;
}

namespace {

inline void insertSorted(DdkNode** list, int shift, DdkNode* f) {
  DdkNode** prev = ddkFindSorted(&list[ddkHash(f->thenp, f->elsep, shift)], f->thenp, f->elsep);
  f->next = *prev;
  *prev = f;
}

inline int varsInteract(DdkManager* dd, int x, int y) { return ddkTestInteract(dd, x, y); }

inline int isIsolated(DdkManager* dd, int index) { return dd->vars[index] != nullptr && dd->vars[index]->ref == 1; }

inline void freeNodeRecord(DdkManager* dd, DdkNode* n) { ddkPoolPut(dd, n); }

// The records an exchange may need, made sure of before it starts (so that
// it cannot run out of memory half-way) and taken from the pool.
struct Reserve {
  DdkManager* dd;
  bool take(DdkManager* m, unsigned n) {
    dd = m;
    return ddkPoolTake(m, n);
  }
  DdkNode* pop() { return ddkPoolPop(dd); }
  void giveBack(DdkManager*) {}
};

// The node (index, T, E) at the level whose array is list: found (one more
// count) or made with count 1 from the reserve. T is regular.
DdkNode* findOrMake(DdkNode** list, int shift, int index, DdkNode* T, DdkNode* E, unsigned* keys, Reserve& reserve) {
  DdkNode** prev = ddkFindSorted(&list[ddkHash(T, E, shift)], T, E);
  DdkNode* looking = *prev;
  if (looking->thenp == T && looking->elsep == E) {
    looking->ref++;
    return looking;
  }
  DdkNode* n = reserve.pop();
  n->index = (uint32_t)index;
  n->ref = 1;
  n->thenp = T;
  n->elsep = E;
  T->ref++;
  Ddk_Regular(E)->ref++;
  n->next = *prev;
  *prev = n;
  (*keys)++;
  return n;
}

// Doubles a level's slot array until `want` keys fit at the table's
// density, re-linking its nodes in sorted order. Without memory the array
// stays as it is (only chains get longer).
}  // namespace

void ddkGrowLevelArray(DdkManager* dd, DdkSubtable* st, int level, unsigned want) {
  if (want <= DDK_MAX_DENSITY * st->slots) return;
  unsigned ns = st->slots;
  int nshift = st->shift;
  while (DDK_MAX_DENSITY * ns < want) {
    ns <<= 1;
    nshift--;
  }
  DdkNode** nl = (DdkNode**)ddkSoftMalloc(sizeof(DdkNode*) * ns);
  if (nl == nullptr) {
    fprintf(dd->err, "Unable to resize subtable %d for lack of memory\n", level);
    return;
  }
  DdkNode* sentinel = &dd->sentinel;
  for (unsigned j = 0; j < ns; j++) nl[j] = sentinel;
  for (unsigned j = 0; j < st->slots; j++) {
    DdkNode* f = st->nodelist[j];
    while (f != sentinel) {
      DdkNode* next = f->next;
      insertSorted(nl, nshift, f);
      f = next;
    }
  }
  ddkFree(st->nodelist);
  dd->memused += (unsigned long long)(ns - st->slots) * sizeof(DdkNode*);
  dd->slots += ns - st->slots;
  dd->minDead = (unsigned int)(dd->gcFrac * dd->slots);
  st->nodelist = nl;
  st->slots = ns;
  st->shift = nshift;
  st->maxKeys = DDK_MAX_DENSITY * ns;
}

namespace {

void recountIsolated(DdkManager* dd) {
  dd->isolated = 0;
  for (int i = 0; i < dd->size; i++)
    if (isIsolated(dd, i)) dd->isolated++;
}

// Flush caches and collect, so that exchanges never meet dead nodes.
void prepareTables(DdkManager* dd) {
  ddkCacheFlush(dd);
  ddkLocalCacheClearAll(dd);
  (void)ddkGarbageCollect(dd, 0);
  recountIsolated(dd);
  if (dd->keys > dd->peakLiveNodes) dd->peakLiveNodes = dd->keys;
}

void swapSubtableFlags(DdkSubtable* a, DdkSubtable* b) {
  std::swap(a->bindVar, b->bindVar);
  std::swap(a->varType, b->varType);
  std::swap(a->pairIndex, b->pairIndex);
  std::swap(a->varHandled, b->varHandled);
  std::swap(a->varToBeGrouped, b->varToBeGrouped);
}

// ---- Sifting ------------------------------------------------------------------

DdkMove* newMove(DdkManager* dd, int x, int y, int size, DdkMove* next) { return ddkNewMove(dd, x, y, 0, size, next); }

// Moves the variable at level y up to xLow at most, stopping when the
// interaction lower bound shows no further gain or the size grows too much.
DdkMove* ddSiftingUp(DdkManager* dd, int y, int xLow) {
  DdkMove* moves = nullptr;
  int yindex = dd->invperm[y];
  int limitSize = (int)dd->keys - dd->isolated;
  int L = limitSize;
  for (int x = xLow + 1; x < y; x++) {
    int xindex = dd->invperm[x];
    if (varsInteract(dd, xindex, yindex)) L -= (int)dd->subtables[x].keys - isIsolated(dd, xindex);
  }
  L -= (int)dd->subtables[y].keys - isIsolated(dd, yindex);
  int x = ddkNextLow(dd, y);
  while (x >= xLow && L <= limitSize) {
    int xindex = dd->invperm[x];
    int size = ddkSwapInPlace(dd, x, y);
    if (size == 0) goto fail;
    if (varsInteract(dd, xindex, yindex)) L += (int)dd->subtables[y].keys - isIsolated(dd, xindex);
    {
      DdkMove* m = newMove(dd, x, y, size, moves);
      if (m == nullptr) goto fail;
      moves = m;
    }
    if ((double)size > (double)limitSize * dd->maxGrowth) break;
    if (size < limitSize) limitSize = size;
    y = x;
    x = ddkNextLow(dd, y);
  }
  return moves;
fail:
  ddkFreeMoves(dd, moves);
  return DDK_MOVE_FAILED;
}

DdkMove* ddSiftingDown(DdkManager* dd, int x, int xHigh) {
  DdkMove* moves = nullptr;
  int xindex = dd->invperm[x];
  int size = (int)dd->keys - dd->isolated;
  int limitSize = size;
  int R = 0;
  for (int y = xHigh; y > x; y--) {
    int yindex = dd->invperm[y];
    if (varsInteract(dd, xindex, yindex)) R += (int)dd->subtables[y].keys - isIsolated(dd, yindex);
  }
  int y = ddkNextHigh(dd, x);
  while (y <= xHigh && size - R < limitSize) {
    int yindex = dd->invperm[y];
    if (varsInteract(dd, xindex, yindex)) R -= (int)dd->subtables[y].keys - isIsolated(dd, yindex);
    size = ddkSwapInPlace(dd, x, y);
    if (size == 0) goto fail;
    {
      DdkMove* m = newMove(dd, x, y, size, moves);
      if (m == nullptr) goto fail;
      moves = m;
    }
    if ((double)size > (double)limitSize * dd->maxGrowth) break;
    if (size < limitSize) limitSize = size;
    x = y;
    y = ddkNextHigh(dd, x);
  }
  return moves;
fail:
  ddkFreeMoves(dd, moves);
  return DDK_MOVE_FAILED;
}

// Undoes moves, newest first, until the size is the smallest seen.
int ddSiftingBackward(DdkManager* dd, int size, DdkMove* moves) {
  for (DdkMove* m = moves; m != nullptr; m = m->next)
    if (m->size < size) size = m->size;
  for (DdkMove* m = moves; m != nullptr; m = m->next) {
    if (m->size == size) return 1;
    if (ddkSwapInPlace(dd, (int)m->x, (int)m->y) == 0) return 0;
  }
  return 1;
}

int ddSiftingAux(DdkManager* dd, int x, int xLow, int xHigh) {
  int initialSize = (int)dd->keys - dd->isolated;
  DdkMove* moveDown = nullptr;
  DdkMove* moveUp = nullptr;
  int ok;
  if (x == xLow) {
    moveDown = ddSiftingDown(dd, x, xHigh);
    if (moveDown == DDK_MOVE_FAILED) return 0;
    ok = ddSiftingBackward(dd, initialSize, moveDown);
  } else if (x == xHigh) {
    moveUp = ddSiftingUp(dd, x, xLow);
    if (moveUp == DDK_MOVE_FAILED) return 0;
    ok = ddSiftingBackward(dd, initialSize, moveUp);
  } else if (xHigh - x < x - xLow) {
    moveDown = ddSiftingDown(dd, x, xHigh);
    if (moveDown == DDK_MOVE_FAILED) return 0;
    if (moveDown != nullptr) x = (int)moveDown->y;
    moveUp = ddSiftingUp(dd, x, xLow);
    if (moveUp == DDK_MOVE_FAILED) {
      ddkFreeMoves(dd, moveDown);
      return 0;
    }
    ok = ddSiftingBackward(dd, initialSize, moveUp);
  } else {
    moveUp = ddSiftingUp(dd, x, xLow);
    if (moveUp == DDK_MOVE_FAILED) return 0;
    if (moveUp != nullptr) x = (int)moveUp->x;
    moveDown = ddSiftingDown(dd, x, xHigh);
    if (moveDown == DDK_MOVE_FAILED) {
      ddkFreeMoves(dd, moveUp);
      return 0;
    }
    ok = ddSiftingBackward(dd, initialSize, moveDown);
  }
  ddkFreeMoves(dd, moveDown);
  ddkFreeMoves(dd, moveUp);
  return ok;
}

// Trades the variables at levels x < y by adjacent exchanges: the upper one
// goes down to y, then the lower one (now at y - 1) up to x, stopping once
// the size grows past maxGrowth times the best size seen. Returns the moves,
// newest first, or the failure marker.
DdkMove* swapAny(DdkManager* dd, int x, int y, int* best) {
  DdkMove* moves = nullptr;
  auto step = [&](int a) -> bool {
    int size = ddkSwapInPlace(dd, a, a + 1);
    if (size == 0) return false;
    DdkMove* m = newMove(dd, a, a + 1, size, moves);
    if (m == nullptr) return false;
    moves = m;
    if (size < *best) *best = size;
    return true;
  };
  for (int a = x; a < y; a++) {
    if (!step(a)) goto fail;
    if ((double)moves->size > (double)*best * dd->maxGrowth) return moves;
  }
  for (int a = y - 2; a >= x; a--) {
    if (!step(a)) goto fail;
    if ((double)moves->size > (double)*best * dd->maxGrowth) return moves;
  }
  return moves;
fail:
  ddkFreeMoves(dd, moves);
  return DDK_MOVE_FAILED;
}

// Group tree checks for an order: every group's variables must take
// contiguous new levels; then the groups follow the new levels.
bool ddCheckPermuation(DdkManager* dd, MtrTreeNode* node, const int* perm) {
  for (; node != nullptr; node = node->younger) {
    if (node->low < (unsigned)dd->size && node->size > 0) {
      int lo = 2147483647, hi = -1;
      unsigned end = node->low + node->size;
      if (end > (unsigned)dd->size) end = (unsigned)dd->size;
      for (unsigned l = node->low; l < end; l++) {
        int nl = perm[dd->invperm[l]];
        if (nl < lo) lo = nl;
        if (nl > hi) hi = nl;
      }
      if (hi - lo + 1 != (int)(end - node->low)) return false;
    }
    if (node->child != nullptr && !(node->flags & MTR_TERMINAL) && !ddCheckPermuation(dd, node->child, perm)) return false;
  }
  return true;
}

void ddUpdateMtrTree(DdkManager* dd, MtrTreeNode* node, const int* perm, const int* order) {
  for (; node != nullptr; node = node->younger) {
    if (node->low < (unsigned)dd->size && node->size > 0) {
      int lo = 2147483647;
      unsigned end = node->low + node->size;
      if (end > (unsigned)dd->size) end = (unsigned)dd->size;
      for (unsigned l = node->low; l < end; l++)
        if (perm[dd->invperm[l]] < lo) lo = perm[dd->invperm[l]];
      if (node->child != nullptr && !(node->flags & MTR_TERMINAL)) ddUpdateMtrTree(dd, node->child, perm, order);
      node->low = (unsigned)lo;
      node->index = (unsigned)order[lo];
    } else if (node->child != nullptr && !(node->flags & MTR_TERMINAL)) {
      ddUpdateMtrTree(dd, node->child, perm, order);
    }
  }
}

int swapAdjacent(DdkManager* dd, int x, int y, bool apart);

// Moves every index order[i] up to level i, from the top, by exchanges with
// the level above.
int installOrder(DdkManager* dd, const int* order) {
  for (int i = 0; i < dd->size; i++) {
    int pos = dd->perm[order[i]];
    while (pos > i) {
      if (ddkSwapInPlace(dd, pos - 1, pos) == 0) return 0;
      pos--;
    }
  }
  return 1;
}

}  // namespace

// ---- Node records and helpers -------------------------------------------------

bool ddkSwapBufReserve(DdkManager* dd, unsigned n) {
  if (n <= dd->swapBufCap) return true;
  unsigned cap = dd->swapBufCap == 0 ? 1024 : dd->swapBufCap;
  while (cap < n) cap *= 2;
  DdkNode** b = (DdkNode**)ddkSoftMalloc(sizeof(DdkNode*) * cap);
  if (b == nullptr) return false;
  ddkFree(dd->swapBuf);
  dd->memused += (unsigned long long)(cap - dd->swapBufCap) * sizeof(DdkNode*);
  dd->swapBuf = b;
  dd->swapBufCap = cap;
  return true;
}

unsigned ddkFreeListedDead(DdkManager* dd, DdkNode** list, int shift, DdkNode** cand, unsigned n) {
  unsigned freed = 0;
  for (unsigned i = 0; i < n; i++) {
    DdkNode* f = cand[i];
    if (f->ref != 0) continue;
    DdkNode** prev = &list[ddkHash(f->thenp, f->elsep, shift)];
    while (*prev != f) prev = &(*prev)->next;
    *prev = f->next;
    f->thenp->ref--;
    Ddk_Regular(f->elsep)->ref--;
    ddkPoolPut(dd, f);
    freed++;
  }
  return freed;
}

bool ddkPoolTake(DdkManager* dd, unsigned n) {
  while (dd->poolCount < n) {
    DdkNode* r = ddkDynamicAllocNode(dd);
    if (r == nullptr) return false;
    ddkPoolPut(dd, r);
  }
  return true;
}

void ddkPoolRelease(DdkManager* dd) {
  while (dd->pool != nullptr) {
    DdkNode* r = dd->pool;
    dd->pool = r->next;
    r->next = dd->nextFree;
    dd->nextFree = r;
  }
  dd->poolCount = 0;
}

DdkMove* ddkNewMove(DdkManager* dd, int x, int y, unsigned flags, int size, DdkMove* next) {
  DdkMove* m = dd->poolCount > 0 ? (DdkMove*)ddkPoolPop(dd) : (DdkMove*)ddkDynamicAllocNode(dd);
  if (m == nullptr) return nullptr;
  m->x = (uint32_t)x;
  m->y = (uint32_t)y;
  m->flags = flags;
  m->size = size;
  m->next = next;
  return m;
}

int ddkMoveVar(DdkManager* dd, int from, int to) {
  while (from > to) {
    if (ddkSwapInPlace(dd, from - 1, from) == 0) return 0;
    from--;
  }
  while (from < to) {
    if (ddkSwapInPlace(dd, from, from + 1) == 0) return 0;
    from++;
  }
  return 1;
}

DdkNode* ddkDynamicAllocNode(DdkManager* dd) {
  if (dd->nextFree == nullptr) {
    DdkNode* list = ddkNewNodeBlock(dd);
    if (list == nullptr && dd->stash != nullptr) {
      ddkFree(dd->stash);
      dd->stash = nullptr;
      dd->maxCacheHard = dd->cacheSlots - 1;
      dd->cacheSlack = -(int)dd->cacheSlots - 1;
      for (int i = 0; i < dd->size; i++) dd->subtables[i].maxKeys <<= 2;
      list = ddkNewNodeBlock(dd);
    }
    if (list == nullptr) {
      ddkCallOutOfMemory(DDK_BLOCK_BYTES);
      dd->errorCode = DDK_MEMORY_OUT;
      return nullptr;
    }
    dd->nextFree = list;
  }
  DdkNode* node = dd->nextFree;
  dd->nextFree = node->next;
  return node;
}

void ddkFreeMoves(DdkManager* dd, DdkMove* moves) {
  if (moves == DDK_MOVE_FAILED) return;
  while (moves != nullptr) {
    DdkMove* next = moves->next;
    freeNodeRecord(dd, (DdkNode*)moves);
    moves = next;
  }
}

int ddkNextHigh(DdkManager*, int x) { return x + 1; }
int ddkNextLow(DdkManager*, int x) { return x - 1; }

void bddFixTree(DdkManager* dd, MtrTreeNode* treenode) {
  if (treenode == nullptr) return;
  treenode->low = treenode->index < (unsigned)dd->size ? (unsigned)dd->perm[treenode->index] : treenode->index;
  if (treenode->child != nullptr) bddFixTree(dd, treenode->child);
  if (treenode->younger != nullptr) bddFixTree(dd, treenode->younger);
  if (treenode->parent != nullptr && treenode->low < treenode->parent->low) {
    treenode->parent->low = treenode->low;
    treenode->parent->index = treenode->index;
  }
}

// ---- Adjacent exchange ----------------------------------------------------------

// Exchanges levels x and y = x + 1. Level-x nodes without a child at level y
// keep their variable and move with it; the others become nodes of the
// lower variable: F = (xi, (yi, f11, f10), (yi, f01, f00)) turns into
// (yi, (xi, f11, f01), (xi, f10, f00)), with the new xi nodes found or made.
// Old yi nodes nobody points to any more are freed at once.
int ddkSwapInPlace(DdkManager* dd, int x, int y) {
  return swapAdjacent(dd, x, y, !varsInteract(dd, dd->invperm[x], dd->invperm[y]));
}

namespace {

// `apart`: no node of level x has a child on level y, so that the two
// levels only trade places.
int swapAdjacent(DdkManager* dd, int x, int y, bool apart) {
  ddTotalNumberSwapping++;
  DdkNode* sentinel = &dd->sentinel;
  int xindex = dd->invperm[x];
  int yindex = dd->invperm[y];
  DdkSubtable* sx = &dd->subtables[x];
  DdkSubtable* sy = &dd->subtables[y];

  if (apart) {
    std::swap(sx->nodelist, sy->nodelist);
    std::swap(sx->shift, sy->shift);
    std::swap(sx->slots, sy->slots);
    std::swap(sx->keys, sy->keys);
    std::swap(sx->maxKeys, sy->maxKeys);
    std::swap(sx->dead, sy->dead);
  } else {
    unsigned oldxkeys = sx->keys, oldykeys = sy->keys;
    int isoBefore = isIsolated(dd, xindex) + isIsolated(dd, yindex);

    // Split level x into the nodes that stay and those that move.
    DdkNode* movers = nullptr;
    DdkNode* stay = nullptr;
    unsigned newxkeys = 0, moverCount = 0;
    DdkNode** xlist = sx->nodelist;
    for (unsigned j = 0; j < sx->slots; j++) {
      DdkNode* f = xlist[j];
      while (f != sentinel) {
        DdkNode* next = f->next;
        if (f->thenp->index == (uint32_t)yindex || Ddk_Regular(f->elsep)->index == (uint32_t)yindex) {
          f->next = movers;
          movers = f;
          moverCount++;
        } else {
          f->next = stay;
          stay = f;
          newxkeys++;
        }
        f = next;
      }
      xlist[j] = sentinel;
    }
    // Two records per moving node at most; without them, put level x back
    // as it was and give up before anything changed.
    Reserve reserve;
    if (!reserve.take(dd, 2 * moverCount)) {
      reserve.giveBack(dd);
      for (DdkNode* list : {stay, movers}) {
        while (list != nullptr) {
          DdkNode* next = list->next;
          insertSorted(xlist, sx->shift, list);
          list = next;
        }
      }
      fprintf(dd->err, "Error: ddkSwapInPlace out of memory\n");
      return 0;
    }

    // Resize level x's array when it is too empty or too full for the
    // staying nodes plus the xi nodes the movers will make (about one per
    // mover): sized for the staying nodes alone, the table gets the movers'
    // nodes in chains that grow with their number, and an exchange that
    // moves most of a large level costs time quadratic in its size.
    unsigned xslots = sx->slots;
    int xshift = sx->shift;
    unsigned expected = newxkeys + moverCount;
    if ((expected < xslots && xslots != dd->initSlots) || expected > DDK_MAX_DENSITY * xslots) {
      unsigned ns = xslots;
      int nshift = xshift;
      while (DDK_MAX_DENSITY * ns < expected) {
        ns <<= 1;
        nshift--;
      }
      while (ns > expected && ns > dd->initSlots) {
        ns >>= 1;
        nshift++;
      }
      if (ns != xslots) {
        DdkNode** nl = (DdkNode**)ddkSoftMalloc(sizeof(DdkNode*) * ns);
        if (nl == nullptr) {
          fprintf(dd->err, "Unable to resize subtable %d for lack of memory\n", x);
        } else {
          for (unsigned j = 0; j < ns; j++) nl[j] = sentinel;
          ddkFree(xlist);
          if (ns > xslots) {
            dd->memused += (unsigned long long)(ns - xslots) * sizeof(DdkNode*);
            dd->slots += ns - xslots;
          } else {
            dd->memused -= (unsigned long long)(xslots - ns) * sizeof(DdkNode*);
            dd->slots -= xslots - ns;
          }
          dd->minDead = (unsigned int)(dd->gcFrac * dd->slots);
          long long lim = 4LL * dd->slots;
          if ((long long)dd->maxCacheHard < lim) lim = dd->maxCacheHard;
          long long slack = lim - 2LL * dd->cacheSlots;
          if (slack > 0x7fffffffLL) slack = 0x7fffffffLL;
          dd->cacheSlack = (int)slack;
          xlist = nl;
          xslots = ns;
          xshift = nshift;
        }
      }
    }
    while (stay != nullptr) {
      DdkNode* next = stay->next;
      insertSorted(xlist, xshift, stay);
      stay = next;
    }

    // Level y's array receives the movers: grow it first when they would
    // overfill it, for the same reason.
    ddkGrowLevelArray(dd, sy, y, oldykeys + moverCount);
    // Old yi nodes can only lose parents here (the movers' children): note
    // those whose count reaches 0 instead of sweeping the whole level.
    bool listed = ddkSwapBufReserve(dd, 2 * moverCount);
    DdkNode** cand = dd->swapBuf;
    unsigned ncand = 0;
    // Rebuild every mover as a yi node over new xi nodes.
    DdkNode** ylist = sy->nodelist;
    int yshift = sy->shift;
    unsigned newykeys = oldykeys;
    while (movers != nullptr) {
      DdkNode* F = movers;
      movers = F->next;
      DdkNode* f1 = F->thenp;
      DdkNode* f0 = F->elsep;
      DdkNode *f11, *f10, *f01, *f00;
      if (f1->index == (uint32_t)yindex) {
        f11 = f1->thenp;
        f10 = f1->elsep;
      } else {
        f11 = f10 = f1;
      }
      DdkNode* f0r = Ddk_Regular(f0);
      if (f0r->index == (uint32_t)yindex) {
        f01 = f0r->thenp;
        f00 = f0r->elsep;
      } else {
        f01 = f00 = f0r;
      }
      if (Ddk_IsComplement(f0)) {
        f01 = Ddk_Not(f01);
        f00 = Ddk_Not(f00);
      }
      f1->ref--;
      if (listed && f1->ref == 0 && f1->index == (uint32_t)yindex) cand[ncand++] = f1;
      DdkNode* newf1;
      if (f11 == f01) {
        newf1 = f11;
        newf1->ref++;
      } else {
        newf1 = findOrMake(xlist, xshift, xindex, f11, f01, &newxkeys, reserve);
      }
      F->thenp = newf1;
      f0r->ref--;
      if (listed && f0r->ref == 0 && f0r->index == (uint32_t)yindex) cand[ncand++] = f0r;
      DdkNode* newf0;
      if (f10 == f00) {
        newf0 = f10;
        Ddk_Regular(newf0)->ref++;
      } else {
        int comp = Ddk_IsComplement(f10);
        DdkNode* n = findOrMake(xlist, xshift, xindex, Ddk_Regular(f10), Ddk_NotCond(f00, comp), &newxkeys, reserve);
        newf0 = Ddk_NotCond(n, comp);
      }
      F->elsep = newf0;
      F->index = (uint32_t)yindex;
      insertSorted(ylist, yshift, F);
      newykeys++;
    }

    reserve.giveBack(dd);

    // Free the old yi nodes that lost all their parents.
    if (listed) newykeys -= ddkFreeListedDead(dd, ylist, yshift, cand, ncand);
    for (unsigned j = 0; !listed && j < sy->slots; j++) {
      DdkNode** prev = &ylist[j];
      DdkNode* f = *prev;
      while (f != sentinel) {
        DdkNode* next = f->next;
        if (f->ref == 0) {
          f->thenp->ref--;
          Ddk_Regular(f->elsep)->ref--;
          freeNodeRecord(dd, f);
          newykeys--;
        } else {
          *prev = f;
          prev = &f->next;
        }
        f = next;
      }
      *prev = sentinel;
    }
    dd->isolated += isIsolated(dd, xindex) + isIsolated(dd, yindex) - isoBefore;

    // Level x now holds the yi nodes, level y the xi nodes.
    int yslots = (int)sy->slots;
    sx->nodelist = ylist;
    sx->shift = yshift;
    sx->slots = (unsigned)yslots;
    sx->keys = newykeys;
    sx->maxKeys = DDK_MAX_DENSITY * sx->slots;
    sy->nodelist = xlist;
    sy->shift = xshift;
    sy->slots = xslots;
    sy->keys = newxkeys;
    sy->maxKeys = DDK_MAX_DENSITY * xslots;
    dd->keys = dd->keys + newxkeys + newykeys - oldxkeys - oldykeys;
  }
  swapSubtableFlags(sx, sy);
  dd->perm[xindex] = y;
  dd->perm[yindex] = x;
  dd->invperm[x] = yindex;
  dd->invperm[y] = xindex;
  dd->orderChanges++;
  return (int)dd->keys - dd->isolated;
}

}  // namespace

// ---- Methods -------------------------------------------------------------------

int ddkSifting(DdkManager* dd, int lower, int upper) {
  int size;
  int* var = ddkSiftOrder(dd, DdkOrder::Bdd, &size);
  if (var == nullptr) return 0;
  int ok = 1;
  int n = dd->siftMaxVar < size ? dd->siftMaxVar : size;
  for (int i = 0; i < n && ddTotalNumberSwapping < dd->siftMaxSwap && !ddkStopRequested(); i++) {
    int x = dd->perm[var[i]];
    if (x < lower || x > upper || dd->subtables[x].bindVar == 1) continue;
    if (!ddSiftingAux(dd, x, lower, upper)) {
      ok = 0;
      break;
    }
  }
  ddkFree(var);
  return ok;
}

int ddkSwapping(DdkManager* dd, int lower, int upper, int method) {
  int nvars = upper - lower + 1;
  for (int iter = 0; iter < nvars && ddTotalNumberSwapping < dd->siftMaxSwap; iter++) {
    int x, y;
    if (method == 3) {
      int pivot = lower;
      unsigned maxKeys = 0;
      for (int i = lower; i <= upper; i++) {
        if (dd->subtables[i].keys > maxKeys) {
          maxKeys = dd->subtables[i].keys;
          pivot = i;
        }
      }
      if (pivot == upper) {
        y = pivot;
      } else {
        y = pivot + 1 + (int)(Ddk_Random() % (upper - pivot));
      }
      if (pivot - lower - 1 < 1) {
        x = lower;
      } else {
        do {
          x = lower + (int)(Ddk_Random() % (pivot - lower - 1));
        } while (x == y);
      }
    } else {
      x = lower + (int)(Ddk_Random() % nvars);
      do {
        y = lower + (int)(Ddk_Random() % nvars);
      } while (x == y && nvars > 1);
    }
    if (x == y) continue;
    if (x > y) std::swap(x, y);
    int size = (int)dd->keys - dd->isolated;
    int best = size;
    DdkMove* moves = swapAny(dd, x, y, &best);
    if (moves == DDK_MOVE_FAILED) return 0;
    int ok = ddSiftingBackward(dd, size, moves);
    ddkFreeMoves(dd, moves);
    if (!ok) return 0;
  }
  return 1;
}

// ---- Driver ----------------------------------------------------------------------

int Ddk_ReduceHeap(DdkManager* dd, int method, int minsize) {
  if (dd->keys - dd->dead < (unsigned)(minsize < 0 ? 0 : minsize)) return 1;
  if (method == 0) method = dd->autoMethod;
  if (method == 1) return 1;
  dd->reorderings++;
  long long start = ddkCpuTime();
  for (DdkHook* h = dd->preReorderingHook; h != nullptr; h = h->next)
    if (h->f(dd, "BDD", (void*)(intptr_t)method) == 0) return 0;

  prepareTables(dd);
  if (!ddkInitInteract(dd)) return 0;
  ddTotalNumberSwapping = 0;
  int result;
  if (dd->reordCycle == 0 || dd->reorderings % (unsigned)dd->reordCycle != 0) {
    result = ddkTreeSifting(dd, method);
  } else {
    double saved = dd->maxGrowth;
    dd->maxGrowth = dd->maxGrowthAlt;
    result = ddkTreeSifting(dd, method);
    dd->maxGrowth = saved;
  }
  ddkFreeInteract(dd);
  ddkPoolRelease(dd);
  if (result == 0) return 0;
  bddFixTree(dd, dd->tree);
  if (dd->realign && !ddkZddAlignToBdd(dd)) return 0;

  unsigned int t = 2 * (dd->keys - dd->constants.keys) + dd->constants.keys + 2;
  if (dd->reorderings < 20 || t > dd->nextDyn) {
    dd->nextDyn = t;
  } else {
    dd->nextDyn += 20;
  }
  dd->reordered = 1;
  for (DdkHook* h = dd->postReorderingHook; h != nullptr; h = h->next)
    if (h->f(dd, "BDD", (void*)(intptr_t)start) == 0) return 0;
  dd->reordTime += ddkCpuTime() - start;
  return result;
}

int Ddk_ShuffleHeap(DdkManager* dd, int* order) {
  if (memcmp(dd->invperm, order, sizeof(int) * (size_t)dd->size) == 0) return 1;
  // The order must be a permutation of the indices.
  int* perm = (int*)ddkMalloc(sizeof(int) * (size_t)dd->size);
  if (perm == nullptr) {
    dd->errorCode = DDK_MEMORY_OUT;
    return 0;
  }
  for (int i = 0; i < dd->size; i++) perm[i] = -1;
  for (int i = 0; i < dd->size; i++) {
    if (order[i] < 0 || order[i] >= dd->size || perm[order[i]] != -1) {
      ddkFree(perm);
      dd->errorCode = DDK_INVALID_ARG;
      return 0;
    }
    perm[order[i]] = i;
  }
  prepareTables(dd);
  if (!ddkInitInteract(dd)) {
    ddkFree(perm);
    return 0;
  }
  if (dd->tree != nullptr && !ddCheckPermuation(dd, dd->tree, perm)) {
    ddkFreeInteract(dd);
    ddkFree(perm);
    return 0;
  }
  if (dd->tree != nullptr) ddUpdateMtrTree(dd, dd->tree, perm, order);
  ddkFree(perm);
  ddTotalNumberSwapping = 0;
  int ok = installOrder(dd, order);
  ddkFreeInteract(dd);
  ddkPoolRelease(dd);
  bddFixTree(dd, dd->tree);
  return ok;
}

int ddkBddAlignToZdd(DdkManager* dd) {
  if (dd->size == 0) return 1;
  int M = dd->sizeZ / dd->size;
  if (M == 0 || dd->sizeZ % dd->size != 0) return 0;
  int* order = (int*)ddkMalloc(sizeof(int) * (size_t)dd->size);
  if (order == nullptr) {
    dd->errorCode = DDK_MEMORY_OUT;
    return 0;
  }
  for (int i = 0; i < dd->size; i++) order[i] = dd->invpermZ[i * M] / M;
  (void)ddkGarbageCollect(dd, 0);
  recountIsolated(dd);
  if (!ddkInitInteract(dd)) {
    ddkFree(order);
    return 0;
  }
  ddTotalNumberSwapping = 0;
  int ok = installOrder(dd, order);
  ddkFreeInteract(dd);
  ddkPoolRelease(dd);
  bddFixTree(dd, dd->tree);
  ddkFree(order);
  return ok;
}

// ---- Reporting hooks ----------------------------------------------------------------

int Ddk_StdPreReordHook(DdkManager* dd, const char* str, void* data) {
  int method = (int)(intptr_t)data;
  if (fprintf(dd->out, "%s reordering with ", str) == EOF) return 0;
  bool converging = method == 5 || method == 7 || method == 11 || method == 12 || method == 13 || method == 15 ||
                    method == 19;
  if (converging && fprintf(dd->out, "converging ") == EOF) return 0;
  const char* word;
  switch (method) {
    case 2: case 3: word = "random"; break;
    case 4: case 5: word = "sifting"; break;
    case 6: case 7: word = "symmetric sifting"; break;
    case 8: case 9: case 10: case 11: case 12: case 13: word = "window"; break;
    case 14: case 15: word = "group sifting"; break;
    case 16: word = "annealing"; break;
    case 17: word = "genetic"; break;
    case 18: case 19: word = "linear sifting"; break;
    case 20: word = "lazy sifting"; break;
    case 21: word = "exact"; break;
    default: return 0;
  }
  long count = strcmp(str, "BDD") == 0 ? Ddk_ReadNodeCount(dd) : Ddk_zddReadNodeCount(dd);
  if (fprintf(dd->out, "%s: from %ld to ... ", word, count) == EOF) return 0;
  fflush(dd->out);
  return 1;
}

int Ddk_StdPostReordHook(DdkManager* dd, const char* str, void* data) {
  long long start = (long long)(intptr_t)data;
  long count = strcmp(str, "BDD") == 0 ? Ddk_ReadNodeCount(dd) : Ddk_zddReadNodeCount(dd);
  if (fprintf(dd->out, "%ld nodes in %g sec\n", count, (double)(ddkCpuTime() - start) / 1000.0) == EOF) return 0;
  fflush(dd->out);
  return 1;
}

int Ddk_EnableReorderingReporting(DdkManager* dd) {
  if (!Ddk_AddHook(dd, Ddk_StdPreReordHook, DDK_PRE_REORDERING_HOOK)) return 0;
  if (!Ddk_AddHook(dd, Ddk_StdPostReordHook, DDK_POST_REORDERING_HOOK)) return 0;
  return 1;
}

int Ddk_DisableReorderingReporting(DdkManager* dd) {
  if (!Ddk_RemoveHook(dd, Ddk_StdPreReordHook, DDK_PRE_REORDERING_HOOK)) return 0;
  if (!Ddk_RemoveHook(dd, Ddk_StdPostReordHook, DDK_POST_REORDERING_HOOK)) return 0;
  return 1;
}

int Ddk_ReorderingReporting(DdkManager* dd) {
  return Ddk_IsInHook(dd, Ddk_StdPreReordHook, DDK_PRE_REORDERING_HOOK);
}
