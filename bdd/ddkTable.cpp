// The unique table: one subtable per BDD level, one per ZDD level and one for
// the leaves. Lookups find or make the canonical node; the tables grow by
// doubling one subtable at a time, and the GC fraction decides whether a full
// subtable is collected or grown. Node memory comes from 1022-node blocks
// threaded on a free list.
#include <algorithm>
#include <climits>
#include "bdd/ddkInt.h"
#include "bdd/mtr.h"

#include <cstring>

namespace {

// Smallest l with 2^l >= v: 8 gives 3, 9 gives 4, and both 0 and 1 give 0. The 64-bit shift lets
// the loop end for v above 2^31, where l reaches 32.
int log2Ceil(unsigned int v) {
  int l = 0;
  while ((1ULL << l) < v) l++;
  return l;
}

// A fresh BDD subtable: every slot at the sentinel.
bool initBddSubtable(DdkManager* dd, DdkSubtable* st) {
  // The list is obtained before st is touched, so a failure leaves the subtable as it was.
  DdkNode** list = (DdkNode**)ddkMalloc(sizeof(DdkNode*) * dd->initSlots);
  if (list == nullptr) return false;
  for (unsigned j = 0; j < dd->initSlots; j++) list[j] = &dd->sentinel;
  memset(st, 0, sizeof(*st));
  st->nodelist = list;
  st->slots = dd->initSlots;
  // The hash keeps its top bits, so the shift is the word width less the log of the slot count:
  // 256 slots give 32 - 8 = 24. Slots and shift must change together.
  st->shift = (int)(sizeof(int) * 8) - log2Ceil(dd->initSlots);
  st->maxKeys = dd->initSlots * DDK_MAX_DENSITY;
  return true;
}

// A subtable whose chains end in null instead of the sentinel, used for the ZDD levels and the
// leaves. Its chains are unsorted, and the fill limit is four keys per slot.
bool initNullSubtable(DdkManager* dd, DdkSubtable* st) {
  DdkNode** list = (DdkNode**)ddkMalloc(sizeof(DdkNode*) * dd->initSlots);
  if (list == nullptr) return false;
  for (unsigned j = 0; j < dd->initSlots; j++) list[j] = nullptr;
  memset(st, 0, sizeof(*st));
  st->nodelist = list;
  st->slots = dd->initSlots;
  st->shift = (int)(sizeof(int) * 8) - log2Ceil(dd->initSlots);
  st->maxKeys = dd->initSlots * 4;
  return true;
}

// Hashes the bits of a leaf value, folding in the upper half of the word. The result depends on
// the shift, so a position computed before a resize of the constants subtable is of no use after
// it.
inline unsigned int constHash(DdkLeaf v, int shift) {
  uint64_t a = (uint64_t)(uintptr_t)v;
  return (((unsigned)a * DDK_P1 + (unsigned)(a >> 32)) * DDK_P2) >> shift;
}

bool growVars(DdkManager* dd, int index);

// A node block of its own, under the soft out-of-memory handler: null when
// memory is short.
DdkNode** newSoftBlock() { return (DdkNode**)ddkSoftMalloc(DDK_BLOCK_BYTES); }

}  // namespace

// Recomputes how far the cache may still grow: the smaller of four times the slots and the hard
// limit, less twice the cache size. With 4096 slots, 1024 cache entries and a high hard limit,
// this is 16384 - 2048 = 14336; as 1024 is also below 4096 / 2, the cache is resized at once. Code
// that changes dd->slots calls this afterwards.
void ddkUpdateCacheSlack(DdkManager* dd) {
  long long lim = 4LL * dd->slots;
  if ((long long)dd->maxCacheHard < lim) lim = dd->maxCacheHard;
  long long slack = lim - 2LL * dd->cacheSlots;
  // The sum is made in 64 bits and clamped, since the field is an int.
  if (slack > 0x7fffffffLL) slack = 0x7fffffffLL;
  if (slack < -0x7fffffffLL) slack = -0x7fffffffLL;
  dd->cacheSlack = (int)slack;
  if (dd->cacheSlots < dd->slots / 2 && dd->cacheSlack >= 0) ddkCacheResize(dd);
}

DdkManager* ddkInitTable(unsigned int numVars, unsigned int numVarsZ, unsigned int numSlots, unsigned int looseUpTo) {
  DdkManager* dd = (DdkManager*)ddkMalloc(sizeof(DdkManager));
  if (dd == nullptr) return nullptr;
  // Pointers not set up below stay null, which ddkFreeTable tests for or passes on to the free
  // routine.
  memset((void*)dd, 0, sizeof(DdkManager));
  dd->maxSize = numVars > 10 ? (int)numVars : 10;
  dd->maxSizeZ = numVarsZ > 10 ? (int)numVarsZ : 10;
  // Slot counts are powers of two and at least 8, so a request for 100 slots gives 128.
  int lg = log2Ceil(numSlots < 8 ? 8 : numSlots);
  dd->initSlots = 1u << lg;
  dd->size = (int)numVars;
  dd->sizeZ = (int)numVarsZ;
  // The extra one is the subtable of the leaves.
  dd->slots = (numVars + numVarsZ + 1) * dd->initSlots;
  dd->maxLive = 0xffffffffu;
  dd->gcFrac = 4.0;
  dd->minDead = (unsigned int)(dd->slots * 4.0);
  dd->looseUpTo = looseUpTo;
  dd->gcEnabled = 1;
  dd->out = stdout;
  dd->err = stderr;
  dd->errorCode = DDK_NO_ERROR;

  // BDD and ZDD operations share this stack, so it is sized for the larger of the two capacities,
  // plus one entry.
  int stackSize = (dd->maxSize > dd->maxSizeZ ? dd->maxSize : dd->maxSizeZ) + 1;
  dd->subtables = (DdkSubtable*)ddkMalloc(sizeof(DdkSubtable) * (size_t)dd->maxSize);
  dd->subtableZ = (DdkSubtable*)ddkMalloc(sizeof(DdkSubtable) * (size_t)dd->maxSizeZ);
  dd->perm = (int*)ddkMalloc(sizeof(int) * (size_t)dd->maxSize);
  dd->invperm = (int*)ddkMalloc(sizeof(int) * (size_t)dd->maxSize);
  dd->permZ = (int*)ddkMalloc(sizeof(int) * (size_t)dd->maxSizeZ);
  dd->invpermZ = (int*)ddkMalloc(sizeof(int) * (size_t)dd->maxSizeZ);
  dd->stack = (DdkNode**)ddkMalloc(sizeof(DdkNode*) * (size_t)stackSize);
  unsigned int q = looseUpTo / 4;
  // The depth is a power of two so that deadMask can wrap the position with a plain AND. A
  // looseUpTo of 1000 gives q = 250, a depth of 128 and a mask of 127.
  dd->deathRowDepth = q == 0 ? 1 : (int)(1u << ddkComputeFloorLog2(q));
  dd->deathRow = (DdkNode**)ddkMallocKept(sizeof(DdkNode*) * (size_t)dd->deathRowDepth);
  if (!dd->subtables || !dd->subtableZ || !dd->perm || !dd->invperm || !dd->permZ || !dd->invpermZ || !dd->stack ||
      !dd->deathRow) {
    ddkFreeTable(dd);
    return nullptr;
  }
  // Levels not built yet then have a null list, which the failure exits of the loops below rely on
  // when they free the table.
  memset(dd->subtables, 0, sizeof(DdkSubtable) * (size_t)dd->maxSize);
  memset(dd->subtableZ, 0, sizeof(DdkSubtable) * (size_t)dd->maxSizeZ);
  dd->stack[0] = nullptr;
  for (int i = 0; i < dd->deathRowDepth; i++) dd->deathRow[i] = nullptr;
  dd->nextDead = 0;
  dd->deadMask = (unsigned)dd->deathRowDepth - 1;
  for (unsigned i = 0; i < numVars; i++) {
    if (!initBddSubtable(dd, &dd->subtables[i])) {
      ddkFreeTable(dd);
      return nullptr;
    }
    dd->perm[i] = dd->invperm[i] = (int)i;
  }
  for (unsigned i = 0; i < numVarsZ; i++) {
    if (!initNullSubtable(dd, &dd->subtableZ[i])) {
      ddkFreeTable(dd);
      return nullptr;
    }
    dd->permZ[i] = dd->invpermZ[i] = (int)i;
  }
  if (!initNullSubtable(dd, &dd->constants)) {
    ddkFreeTable(dd);
    return nullptr;
  }
  dd->autoMethod = 4;
  dd->autoMethodZ = 4;
  dd->siftMaxVar = 1000;
  dd->siftMaxSwap = 2000000;
  dd->maxGrowth = 1.2;
  dd->maxGrowthAlt = 2.4;
  dd->nextDyn = 4004;
  // A mask applied to the dead count in the reordering tests: all ones subtracts the dead nodes
  // from the keys, zero would let them count in full.
  dd->countDead = 0xffffffffu;
  dd->groupcheck = 7;
  dd->epsilon = ~(uint64_t)0;
  dd->maxmemhard = 9223372036854775807ULL;
  dd->memused = sizeof(DdkManager) +
                (size_t)(dd->maxSize + dd->maxSizeZ) * (sizeof(DdkSubtable) + 2 * sizeof(int)) +
                (size_t)(numVars + 1) * dd->initSlots * sizeof(DdkNode*) + (size_t)stackSize * sizeof(DdkNode*) +
                (size_t)dd->deathRowDepth * sizeof(DdkNode*);
  return dd;
}

// Gives back the manager and what it owns. Nodes are not dereferenced one by one: their blocks go
// as a whole, so node pointers held outside become invalid.
void ddkFreeTable(DdkManager* dd) {
  // Dereferences nodes, so it has to come before the blocks are freed.
  if (dd->univ != nullptr) ddkZddFreeUniv(dd);
  DdkNode** block = dd->memoryList;
  while (block != nullptr) {
    // The first word of each block links to the block obtained before it; it is read before the
    // block goes.
    DdkNode** prev = (DdkNode**)block[0];
    ddkFree(block);
    block = prev;
  }
  if (dd->subtables) {
    for (int i = 0; i < dd->size; i++) ddkFree(dd->subtables[i].nodelist);
  }
  if (dd->subtableZ) {
    for (int i = 0; i < dd->sizeZ; i++) ddkFree(dd->subtableZ[i].nodelist);
  }
  ddkFree(dd->constants.nodelist);
  ddkFree(dd->subtables);
  ddkFree(dd->subtableZ);
  // The size passed must match the one the cache was allocated with, one entry more than
  // cacheSlots.
  ddkCallocFreeKept(dd->acache, sizeof(DdkCacheEntry) * ((size_t)dd->cacheSlots + 1));
  ddkFree(dd->perm);
  ddkFree(dd->permZ);
  ddkFree(dd->invperm);
  ddkFree(dd->invpermZ);
  ddkFree(dd->vars);
  ddkFree(dd->map);
  ddkFree(dd->stack);
  ddkFreeKept(dd->deathRow, sizeof(DdkNode*) * (size_t)dd->deathRowDepth);
  if (dd->tree) Mtr_FreeTree(dd->tree);
  if (dd->treeZ) Mtr_FreeTree(dd->treeZ);
  ddkFree(dd->linear);
  ddkFree(dd->linearConst);
  ddkFree(dd->linearZ);
  ddkFree(dd->swapBuf);
  ddkFree(dd->pairBuf);
  ddkFree(dd->interact);
  DdkHook* lists[4] = {dd->preGCHook, dd->postGCHook, dd->preReorderingHook, dd->postReorderingHook};
  for (DdkHook* h : lists) {
    while (h != nullptr) {
      DdkHook* n = h->next;
      ddkFree(h);
      h = n;
    }
  }
  while (dd->localCaches != nullptr) ddkLocalCacheQuit(dd->localCaches);
  ddkFree(dd);
}

// Takes a record from the free list. When that is empty, it checks the live node limit and a
// pending stop request, then tries a collection, a new block and at last the stash. The record
// comes with ref 0 and its other fields unset; the caller fills it and adjusts the key counts.
// Null comes with an error code.
DdkNode* ddkAllocNode(DdkManager* dd) {
  if (dd->nextFree == nullptr) {
    // Live nodes are keys less dead over both kinds of diagram, so dead nodes awaiting collection
    // do not use up the limit.
    if (dd->maxLive < (dd->keys + dd->keysZ) - (dd->dead + dd->deadZ)) {
      dd->errorCode = DDK_TOO_MANY_NODES;
      return nullptr;
    }
    // A stop request fails the operation as a node limit does: it returns
    // null with nothing left referenced.
    if (ddkTakeStopRequest()) {
      dd->errorCode = DDK_INTERRUPTED;
      return nullptr;
    }
    // Once the stash is spent or the hard limit is passed, a collection is tried before asking for
    // more memory. Only the hard limit makes an empty free list fail here.
    if (dd->stash == nullptr || dd->memused > dd->maxmemhard) {
      (void)ddkGarbageCollect(dd, 1);
      if (dd->nextFree == nullptr && dd->memused > dd->maxmemhard) {
        dd->errorCode = DDK_MAX_MEM_EXCEEDED;
        return nullptr;
      }
    }
    if (dd->nextFree == nullptr) {
      DdkNode** mem = newSoftBlock();
      if (mem == nullptr) {
        // No new block: a collection may still yield records. If it does not, the stash is
        // released so that one more block may fit, and table growth is slowed from then on.
        if (ddkGarbageCollect(dd, 1) == 0 || dd->nextFree == nullptr) {
          if (dd->stash != nullptr) {
            ddkFree(dd->stash);
            dd->stash = nullptr;
            ddkSlowTableGrowth(dd);
            mem = (DdkNode**)ddkMalloc(DDK_BLOCK_BYTES);
          }
          if (mem == nullptr) {
            ddkCallOutOfMemory(DDK_BLOCK_BYTES);
            dd->errorCode = DDK_MEMORY_OUT;
            return nullptr;
          }
        }
      }
      // Stays null when the collection above refilled the free list; then there is no block to
      // thread.
      if (mem != nullptr) {
        dd->memused += DDK_BLOCK_BYTES;
        mem[0] = (DdkNode*)dd->memoryList;
        dd->memoryList = mem;
        // Rounds up to the next 32-byte boundary past the start, even when mem is aligned already:
        // 0x1000 gives 0x1020. This keeps the link word in mem[0] out of the first record and
        // leaves the low address bits of nodes clear for the complement mark.
        DdkNode* list = (DdkNode*)(((uintptr_t)mem | 31) + 1);
        for (unsigned i = 0; i < DDK_BLOCK_NODES - 1; i++) {
          list[i].ref = 0;
          list[i].next = &list[i + 1];
        }
        list[DDK_BLOCK_NODES - 1].ref = 0;
        list[DDK_BLOCK_NODES - 1].next = nullptr;
        dd->nextFree = list;
      }
    }
  }
  dd->allocated++;
  DdkNode* node = dd->nextFree;
  dd->nextFree = node->next;
  return node;
}

// Hands a whole threaded block to the caller instead of putting it on dd->nextFree. The block
// still belongs to memoryList and is freed with the table. Failure gives null without a collection
// and without setting an error code.
DdkNode* ddkNewNodeBlock(DdkManager* dd) {
  DdkNode** mem = newSoftBlock();
  if (mem == nullptr) return nullptr;
  dd->memused += DDK_BLOCK_BYTES;
  mem[0] = (DdkNode*)dd->memoryList;
  dd->memoryList = mem;
  DdkNode* list = (DdkNode*)(((uintptr_t)mem | 31) + 1);
  for (unsigned i = 0; i < DDK_BLOCK_NODES - 1; i++) {
    list[i].ref = 0;
    list[i].next = &list[i + 1];
  }
  list[DDK_BLOCK_NODES - 1].ref = 0;
  list[DDK_BLOCK_NODES - 1].next = nullptr;
  return list;
}

// Finds or makes the node (index, T, E). T must be a regular pointer, while E may be complemented.
// The result is unreferenced, and null may mean that a reordering took place, so callers must
// check dd->reordered.
DdkNode* ddkUniqueInter(DdkManager* dd, int index, DdkNode* T, DdkNode* E) {
  if (index >= dd->size) {
    if (!growVars(dd, index)) return nullptr;
  }
  DdkSubtable* st = &dd->subtables[dd->perm[index]];
  // prev is the link that holds the match, or the link where a new node keeps the chain sorted;
  // the insertion reuses it without searching again.
  DdkNode** prev = ddkFindSorted(&st->nodelist[ddkHash(T, E, st->shift)], T, E);
  DdkNode* looking = *prev;
  if (looking->thenp == T && looking->elsep == E) {
    // A dead node still sits in its chain until a collection. Returning it means taking it back
    // into the live counts first.
    if (looking->ref == 0) ddkReclaimFound(dd, looking);
    return looking;
  }
  return ddkUniqueInsert(dd, index, T, E, prev);
}

// Lifts both children directly before the reclaim, so neither has a count of zero when ddkReclaim
// runs. The plain decrements afterwards restore the counts without freeing anything.
void ddkReclaimFound(DdkManager* dd, DdkNode* n) {
  DdkNode* T = n->thenp;
  DdkNode* E = Ddk_Regular(n->elsep);
  T->ref++;
  E->ref++;
  ddkReclaim(dd, n);
  T->ref--;
  E->ref--;
}

namespace {
DdkNode* uniqueInsertSlow(DdkManager* dd, int index, DdkNode* T, DdkNode* E, DdkNode** prev) __attribute__((noinline));

// Fills a fresh record as the node (index, T, E), links it at the sorted
// insertion point prev and takes its references on the children.
inline DdkNode* linkNode(DdkNode* n, int index, DdkNode* T, DdkNode* E, DdkNode** prev) {
  // The reference count is not set here, as records on the free list carry 0.
  n->index = (uint32_t)index;
  n->thenp = T;
  n->elsep = E;
  n->next = *prev;
  *prev = n;
  T->ref++;
  // The count lives in the node itself, so the complement mark must be stripped from E first.
  Ddk_Regular(E)->ref++;
  return n;
}
}  // namespace

DdkNode* ddkUniqueInsert(DdkManager* dd, int index, DdkNode* T, DdkNode* E, DdkNode** prev) {
  int level = dd->perm[index];
  DdkSubtable* st = &dd->subtables[level];
  // The common case first: a free record at hand, the subtable below its
  // fill limit and no automatic reordering due. It does what the general
  // path below does in that case, without its calls and re-searches.
  DdkNode* fresh = dd->nextFree;
  // With nextDyn at 4004, 5000 keys of which 1200 are dead leave 3800 while countDead is all ones,
  // so no reordering is due; with a countDead of 0 the full 5000 would call for one.
  if (fresh != nullptr && st->keys <= st->maxKeys &&
      !(dd->autoDyn && dd->keys - (dd->dead & dd->countDead) >= dd->nextDyn)) {
    DDK_COUNT(dd, uniqueInserts);
    dd->allocated++;
    dd->nextFree = fresh->next;
    dd->keys++;
    st->keys++;
    return linkNode(fresh, index, T, E, prev);
  }
  return uniqueInsertSlow(dd, index, T, E, prev);
}

namespace {

// ddkUniqueInsert when a reordering may be due, the subtable is full or the
// free list is empty. T and E are held while a reordering or a collection
// may run (the recursive steps pass their else result unreferenced); the
// hold is dropped without freeing on the way out.
DdkNode* uniqueInsertSlowHeld(DdkManager* dd, int index, DdkNode* T, DdkNode* E, DdkNode** prev);
DdkNode* uniqueInsertSlow(DdkManager* dd, int index, DdkNode* T, DdkNode* E, DdkNode** prev) {
  T->ref++;
  Ddk_Regular(E)->ref++;
  DdkNode* r = uniqueInsertSlowHeld(dd, index, T, E, prev);
  T->ref--;
  Ddk_Regular(E)->ref--;
  return r;
}

DdkNode* uniqueInsertSlowHeld(DdkManager* dd, int index, DdkNode* T, DdkNode* E, DdkNode** prev) {
  int level = dd->perm[index];
  DdkSubtable* st = &dd->subtables[level];
  // Automatic reordering: the caller gets null and, when the order changed,
  // the top-level operation restarts its recursive step (reordered = 1).
  // A driver call that did nothing (too few nodes, method "none") lets the
  // insertion go on, or every lookup would fail from now on.
  // No reordering starts while a stop request waits: the allocation below
  // takes it.
  if (dd->autoDyn && dd->keys - (dd->dead & dd->countDead) >= dd->nextDyn && !ddkStopRequested()) {
    // Comparing this counter before and after the call tells a real reordering from a call that
    // did nothing.
    unsigned int before = dd->reorderings;
    if (Ddk_ReduceHeap(dd, dd->autoMethod, 10) == 0) {
      // The value 2 marks a failure: the restart loops repeat only on 1, so the operation ends
      // with null instead of running again.
      dd->reordered = 2;
      return nullptr;
    }
    if (dd->reorderings != before) return nullptr;
  }
  if (st->keys > st->maxKeys) {
    // A full subtable is collected if enough nodes are dead overall, or if half that many are dead
    // and over 95% of this subtable is. With minDead at 4000, 2500 dead nodes suffice when 960 of
    // its 1000 keys are dead. Otherwise it is doubled.
    if (dd->gcEnabled && ((dd->dead > dd->minDead) ||
                          ((dd->dead > dd->minDead / 2) && (st->dead > st->keys * 0.95)))) {
      (void)ddkGarbageCollect(dd, 1);
    } else {
      ddkRehash(dd, level);
    }
    // Both ways relink the chains, and a rehash frees the old list as well, so prev may point into
    // memory that is gone.
    prev = ddkFindSorted(&st->nodelist[ddkHash(T, E, st->shift)], T, E);
  }
  DDK_COUNT(dd, uniqueInserts);
  // Remembered because ddkAllocNode may collect. A collection can free the record that prev lies
  // in, so the position is searched again when the count has moved.
  int gcNumber = dd->garbageCollections;
  DdkNode* looking = ddkAllocNode(dd);
  if (looking == nullptr) return nullptr;
  // Counted only after the allocation succeeded, so a failure leaves the key counts unchanged.
  dd->keys++;
  st->keys++;
  if (gcNumber != dd->garbageCollections) prev = ddkFindSorted(&st->nodelist[ddkHash(T, E, st->shift)], T, E);
  return linkNode(looking, index, T, E, prev);
}

}  // namespace

// Builds the function through ITE on the projection of index instead of making the node directly,
// so index need not lie above the top variables of T and E. The result is unreferenced.
DdkNode* ddkUniqueInterIVO(DdkManager* dd, int index, DdkNode* T, DdkNode* E) {
  DdkNode* v = ddkUniqueInter(dd, index, dd->trueL, Ddk_Not(dd->trueL));
  if (v == nullptr) return nullptr;
  // Held across the recursion, which may create nodes and start a collection.
  v->ref++;
  DdkNode* res = ddkBddIteRecur(dd, v, T, E);
  Ddk_RecursiveDeref(dd, v);
  return res;
}

// Finds or makes the leaf with exactly these value bits. The value is kept in the thenp field, so
// that field of a leaf must not be followed as a node. A new leaf comes back unreferenced.
DdkNode* ddkUniqueConst(DdkManager* dd, DdkLeaf value) {
  DdkSubtable* st = &dd->constants;
  if (st->keys > st->maxKeys) {
    if (dd->gcEnabled && ((dd->dead > dd->minDead) || (10ULL * st->dead > 9ULL * st->keys))) {
      (void)ddkGarbageCollect(dd, 1);
    } else {
      ddkRehash(dd, (int)DDK_CONST_INDEX);
    }
  }
  // Computed after the possible resize above, which changes the shift.
  unsigned int pos = constHash(value, st->shift);
  for (DdkNode* p = st->nodelist[pos]; p != nullptr; p = p->next) {
    if ((DdkLeaf)p->thenp == value) {
      if (p->ref == 0) ddkReclaim(dd, p);
      return p;
    }
  }
  DdkNode* n = ddkAllocNode(dd);
  if (n == nullptr) return nullptr;
  dd->keys++;
  st->keys++;
  pos = constHash(value, st->shift);
  n->index = DDK_CONST_INDEX;
  n->thenp = (DdkNode*)value;
  // The chain head is read only after the allocation, which may have collected and relinked this
  // chain.
  n->next = st->nodelist[pos];
  st->nodelist[pos] = n;
  return n;
}

// Doubles a subtable, or just collects when memory is short. Callers must search again afterwards
// and cannot count on more slots: without memory the old list stays in use. The GC fraction is
// lowered here too, from 4.0 to 1.0 past looseUpTo slots and to 0.2 past maxmem, which makes later
// collections more frequent.
void ddkRehash(DdkManager* dd, int level) {
  if (dd->gcFrac == 4.0 && dd->slots > dd->looseUpTo) {
    dd->gcFrac = 1.0;
    dd->minDead = dd->slots;
  }
  if (dd->gcFrac != 0.2 && dd->memused > dd->maxmem) {
    dd->gcFrac = 0.2;
    dd->minDead = (unsigned int)(0.2 * dd->slots);
    ddkShrinkDeathRow(dd);
    // If the collection freed anything, there is room again and the subtable keeps its size.
    if (ddkGarbageCollect(dd, 1) > 0) return;
  }
  if (level != (int)DDK_CONST_INDEX) {
    DdkSubtable* st = &dd->subtables[level];
    unsigned int oldslots = st->slots;
    DdkNode** oldlist = st->nodelist;
    DdkNode** list = (DdkNode**)ddkSoftMalloc(sizeof(DdkNode*) * 2 * (size_t)oldslots);
    ddkAdviseHugePages(list, sizeof(DdkNode*) * 2 * (size_t)oldslots);
    if (list == nullptr) {
      fprintf(dd->err, "Unable to resize subtable %d for lack of memory\n", level);
      (void)ddkGarbageCollect(dd, 1);
      // Gives up the reserve and raises the fill limits, so that the next insertions do not run
      // into the same failed resize at once.
      if (dd->stash != nullptr) {
        ddkFree(dd->stash);
        dd->stash = nullptr;
        ddkSlowTableGrowth(dd);
      }
      return;
    }
    // One bit less of shift exposes one more low bit of the slot number, so chain j can only go to
    // 2j or 2j + 1. With 256 slots, hash 0x05800000 is in slot 5 at shift 24 and in slot 11 at
    // shift 23.
    int shift = st->shift - 1;
    DdkNode* sentinel = &dd->sentinel;
    // Splits old chain j into new chains 2j and 2j + 1 (in order, so both
    // stay sorted).
    auto split = [&](unsigned j) {
      // Each pointer addresses the last link of its new chain. Appending there, not at the head,
      // is what preserves the order.
      DdkNode** evenP = &list[2 * j];
      DdkNode** oddP = &list[2 * j + 1];
      DdkNode* node = oldlist[j];
      while (node != sentinel) {
        // Must be read first, as the next append overwrites the link of this node.
        DdkNode* next = node->next;
        if (ddkHash(node->thenp, node->elsep, shift) & 1) {
          *oddP = node;
          oddP = &node->next;
        } else {
          *evenP = node;
          evenP = &node->next;
        }
        node = next;
      }
      *evenP = sentinel;
      *oddP = sentinel;
    };
    // Chains are short and scattered: fetch the head of the chain 16 places
    // ahead and the second node of the chain 8 places ahead (its head was
    // fetched 8 steps ago), so that their misses overlap the splitting of
    // this one. The last 16 chains, with fewer or no chains ahead, go in
    // loops of their own, so the main loop tests no bounds.
    unsigned j = 0;
    for (; j + 16 < oldslots; j++) {
      __builtin_prefetch(oldlist[j + 16]);
      // Reading through the head is valid for an empty chain as well, since that one starts at the
      // sentinel, a real node.
      __builtin_prefetch(oldlist[j + 8]->next);
      split(j);
    }
    for (; j + 8 < oldslots; j++) {
      __builtin_prefetch(oldlist[j + 8]->next);
      split(j);
    }
    for (; j < oldslots; j++) split(j);
    ddkFree(oldlist);
    st->nodelist = list;
    st->slots = 2 * oldslots;
    st->shift = shift;
    st->maxKeys = DDK_MAX_DENSITY * st->slots;
    // The new list has twice the slots and the old one is gone, so the net growth is oldslots.
    dd->memused += sizeof(DdkNode*) * (size_t)oldslots;
    dd->slots += oldslots;
  } else {
    DdkSubtable* st = &dd->constants;
    unsigned int oldslots = st->slots;
    DdkNode** oldlist = st->nodelist;
    DdkNode** list = (DdkNode**)ddkSoftMalloc(sizeof(DdkNode*) * 2 * (size_t)oldslots);
    if (list == nullptr) {
      fprintf(dd->err, "Unable to resize constant subtable for lack of memory\n");
      (void)ddkGarbageCollect(dd, 1);
      // Doubles the fill limits, those of the BDD levels included, so that a full table does not
      // retry the resize on each insertion.
      for (int i = 0; i < dd->size; i++) dd->subtables[i].maxKeys <<= 1;
      dd->constants.maxKeys <<= 1;
      return;
    }
    st->slots = 2 * oldslots;
    // Lowered before the chains are moved, because the hash below uses the new shift.
    st->shift--;
    st->maxKeys = 4 * st->slots;
    for (unsigned j = 0; j < st->slots; j++) list[j] = nullptr;
    for (unsigned j = 0; j < oldslots; j++) {
      DdkNode* node = oldlist[j];
      while (node != nullptr) {
        DdkNode* next = node->next;
        unsigned pos = constHash((DdkLeaf)node->thenp, st->shift);
        // Chains of leaves are unsorted, so adding at the head is enough.
        node->next = list[pos];
        list[pos] = node;
        node = next;
      }
    }
    ddkFree(oldlist);
    st->nodelist = list;
    dd->memused += sizeof(DdkNode*) * (size_t)oldslots;
    dd->slots += oldslots;
  }
  // The dead node threshold follows the slot count: a fraction of 1.0 with 4096 slots gives 4096.
  dd->minDead = (unsigned int)(dd->gcFrac * dd->slots);
  ddkUpdateCacheSlack(dd);
}

// Puts the manager into a saving mode after the stash is spent: the cache stops growing, BDD
// subtables may fill four times as far before they are resized, and collections start at a fifth
// of the slot count in dead nodes.
void ddkSlowTableGrowth(DdkManager* dd) {
  // A limit just below the current size keeps the slack negative in later updates too. With 1024
  // entries it is 1023 - 2048 = -1025, the value set on the next line.
  dd->maxCacheHard = dd->cacheSlots - 1;
  dd->cacheSlack = -(int)dd->cacheSlots - 1;
  for (int i = 0; i < dd->size; i++) dd->subtables[i].maxKeys <<= 2;
  dd->gcFrac = 0.2;
  dd->minDead = (unsigned int)(0.2 * dd->slots);
  ddkShrinkDeathRow(dd);
  fprintf(dd->err, "Slowing down table growth: ");
  fprintf(dd->err, "GC fraction = %.2f\t", dd->gcFrac);
  fprintf(dd->err, "minDead = %d\n", (int)dd->minDead);
}

namespace {

// Grows the BDD variable set to index + 1 variables and makes the new
// projection functions; on failure everything is put back.
bool growVars(DdkManager* dd, int index) {
  // New arrays are filled beside the old ones and put in place only once all allocations have
  // succeeded, so the early failure exits leave the manager's size and counts unchanged.
  int oldsize = dd->size;
  int oldMaxSize = dd->maxSize;
  int newCount = index + 1 - oldsize;
  DdkSubtable* newsub = dd->subtables;
  DdkNode** newvars = dd->vars;
  int* newperm = dd->perm;
  int* newinvperm = dd->invperm;
  int* newmap = dd->map;
  DdkNode** newstack = dd->stack;
  bool grown = index >= dd->maxSize;
  // The arrays grow to room for ten more variables past the new index.
  int newCap = dd->maxSize;
  // Index 25 gives arrays of 35 entries; the sum is capped at INT_MAX.
  if (grown) newCap = (int)std::min((long)index + 10, (long)INT_MAX);
  if (grown) {
    newsub = (DdkSubtable*)ddkMalloc(sizeof(DdkSubtable) * (size_t)newCap);
    newvars = (DdkNode**)ddkMalloc(sizeof(DdkNode*) * (size_t)newCap);
    newperm = (int*)ddkMalloc(sizeof(int) * (size_t)newCap);
    newinvperm = (int*)ddkMalloc(sizeof(int) * (size_t)newCap);
    newmap = dd->map ? (int*)ddkMalloc(sizeof(int) * (size_t)newCap) : nullptr;
    // The stack is shared with the ZDD side and is replaced only if the ZDD capacity does not
    // already cover the new size.
    if (dd->maxSizeZ < newCap) newstack = (DdkNode**)ddkMalloc(sizeof(DdkNode*) * (size_t)(newCap + 1));
    if (!newsub || !newvars || !newperm || !newinvperm || (dd->map && !newmap) || !newstack) {
      ddkFree(newsub);
      ddkFree(newvars);
      ddkFree(newperm);
      ddkFree(newinvperm);
      if (dd->map) ddkFree(newmap);
      if (newstack != dd->stack) ddkFree(newstack);
      dd->errorCode = DDK_MEMORY_OUT;
      return false;
    }
    memcpy(newsub, dd->subtables, sizeof(DdkSubtable) * (size_t)oldsize);
    memcpy(newvars, dd->vars, sizeof(DdkNode*) * (size_t)oldsize);
    memcpy(newperm, dd->perm, sizeof(int) * (size_t)oldsize);
    memcpy(newinvperm, dd->invperm, sizeof(int) * (size_t)oldsize);
    if (dd->map) memcpy(newmap, dd->map, sizeof(int) * (size_t)oldsize);
    for (int i = oldsize; i < newCap; i++) newvars[i] = nullptr;
    if (newstack != dd->stack) newstack[0] = nullptr;
  }
  for (int i = oldsize; i <= index; i++) {
    if (!initBddSubtable(dd, &newsub[i])) {
      // Frees just the lists made in this loop. If the arrays were not replaced, the entries
      // written lie past dd->size and are not in use.
      for (int j = oldsize; j < i; j++) ddkFree(newsub[j].nodelist);
      if (grown) {
        ddkFree(newsub);
        ddkFree(newvars);
        ddkFree(newperm);
        ddkFree(newinvperm);
        if (dd->map) ddkFree(newmap);
        if (newstack != dd->stack) ddkFree(newstack);
      }
      dd->errorCode = DDK_MEMORY_OUT;
      return false;
    }
    // New variables go to the bottom of the order. The old ones fill levels 0 to oldsize - 1, so
    // level i is free for index i.
    newperm[i] = newinvperm[i] = i;
    if (newmap) newmap[i] = i;
  }
  if (grown) {
    ddkFree(dd->subtables);
    ddkFree(dd->vars);
    ddkFree(dd->perm);
    ddkFree(dd->invperm);
    if (dd->map) ddkFree(dd->map);
    if (newstack != dd->stack) {
      ddkFree(dd->stack);
      dd->memused += sizeof(DdkNode*) * (size_t)(newCap - oldMaxSize);
    }
    dd->subtables = newsub;
    dd->vars = newvars;
    dd->perm = newperm;
    dd->invperm = newinvperm;
    dd->map = newmap;
    dd->stack = newstack;
    dd->memused += (size_t)(newCap - oldMaxSize) * (sizeof(DdkSubtable) + 2 * sizeof(int) + sizeof(DdkNode*));
    dd->maxSize = newCap;
  }
  dd->memused += (size_t)newCount * dd->initSlots * sizeof(DdkNode*);
  // Set before the projections are made; otherwise ddkUniqueInter would see an index out of range
  // and call this function again.
  dd->size = index + 1;
  dd->slots += (unsigned)newCount * dd->initSlots;
  dd->minDead = (unsigned int)(dd->gcFrac * dd->slots);
  ddkUpdateCacheSlack(dd);

  int savedDyn = dd->autoDyn;
  // No reordering may start while some of the new levels still lack their projection in dd->vars.
  dd->autoDyn = 0;
  for (int i = oldsize; i <= index; i++) {
    DdkNode* v = ddkUniqueInter(dd, i, dd->trueL, Ddk_Not(dd->trueL));
    if (v == nullptr) {
      // Undo: release the projections made so far and drop the new levels.
      for (int j = oldsize; j < i; j++) {
        DdkNode* p = dd->vars[j];
        // Drops the only reference, which makes the projection dead and releases its arcs to the
        // leaf. The record is then taken out of the counts and put back on the free list by hand.
        Ddk_IterDerefBdd(dd, p);
        DdkSubtable* st = &dd->subtables[dd->perm[j]];
        for (unsigned s = 0; s < st->slots; s++) st->nodelist[s] = &dd->sentinel;
        st->keys = 0;
        st->dead = 0;
        dd->keys--;
        dd->dead--;
        p->next = dd->nextFree;
        dd->nextFree = p;
        dd->vars[j] = nullptr;
      }
      for (int j = oldsize; j <= index; j++) ddkFree(dd->subtables[j].nodelist);
      dd->size = oldsize;
      dd->slots -= (unsigned)newCount * dd->initSlots;
      dd->minDead = (unsigned int)(dd->gcFrac * dd->slots);
      ddkUpdateCacheSlack(dd);
      dd->autoDyn = savedDyn;
      return false;
    }
    v->ref++;
    // dd->vars holds one reference to each projection, so a collection does not take it.
    dd->vars[i] = v;
  }
  dd->autoDyn = savedDyn;
  return true;
}

// Doubles a ZDD subtable until it holds its keys at a fill of at most 4.
void zddRehash(DdkManager* dd, int level) {
  DdkSubtable* st = &dd->subtableZ[level];
  if (dd->slots > dd->looseUpTo) {
    dd->gcFrac = 1.0;
    dd->minDead = dd->slots;
  }
  unsigned int oldslots = st->slots;
  unsigned int slots = oldslots;
  int shift = st->shift;
  // Doubles at least once. With 256 slots and 5000 keys it goes through 512 and 1024, whose limits
  // of 2048 and 4096 are too low, and stops at 2048 slots with a limit of 8192.
  do {
    slots <<= 1;
    shift--;
  } while (4ULL * slots < st->keys);
  DdkNode** list = (DdkNode**)ddkSoftMalloc(sizeof(DdkNode*) * (size_t)slots);
  if (list == nullptr) {
    fprintf(dd->err, "Unable to resize ZDD subtable %d for lack of memory.\n", level);
    (void)ddkGarbageCollect(dd, 1);
    // The old list stays in use, and the higher limits put off the next attempt on all ZDD levels.
    for (int i = 0; i < dd->sizeZ; i++) dd->subtableZ[i].maxKeys <<= 1;
    return;
  }
  for (unsigned j = 0; j < slots; j++) list[j] = nullptr;
  for (unsigned j = 0; j < oldslots; j++) {
    DdkNode* node = st->nodelist[j];
    while (node != nullptr) {
      DdkNode* next = node->next;
      unsigned pos = ddkHash(node->thenp, node->elsep, shift);
      node->next = list[pos];
      list[pos] = node;
      node = next;
    }
  }
  ddkFree(st->nodelist);
  st->nodelist = list;
  st->slots = slots;
  st->shift = shift;
  st->maxKeys = 4 * slots;
  dd->memused += sizeof(DdkNode*) * (size_t)(slots - oldslots);
  dd->slots += slots - oldslots;
  dd->minDead = (unsigned int)(dd->gcFrac * dd->slots);
  ddkUpdateCacheSlack(dd);
}

}  // namespace

// Finds or makes a ZDD node. ZDD arcs carry no complement mark, so T and E are counted directly. A
// T equal to the empty set is not dropped here: the caller applies that reduction rule. The result
// is unreferenced.
DdkNode* ddkUniqueInterZdd(DdkManager* dd, int index, DdkNode* T, DdkNode* E) {
  if (index >= dd->sizeZ) {
    if (!ddkResizeTableZdd(dd, index)) return nullptr;
  }
  int level = dd->permZ[index];
  DdkSubtable* st = &dd->subtableZ[level];
  // Unlike the BDD lookup, this one collects or grows before it searches, so the search sees the
  // final chains.
  if (st->keys > st->maxKeys) {
    if (dd->gcEnabled && ((dd->deadZ > dd->minDead) || (10ULL * st->dead > 9ULL * st->keys))) {
      (void)ddkGarbageCollect(dd, 1);
    } else {
      zddRehash(dd, level);
    }
  }
  unsigned pos = ddkHash(T, E, st->shift);
  for (DdkNode* p = st->nodelist[pos]; p != nullptr; p = p->next) {
    if (p->thenp == T && p->elsep == E) {
      if (p->ref == 0) ddkReclaimZdd(dd, p);
      return p;
    }
  }
  // Automatic ZDD reordering: as for BDDs, the caller gets null and the
  // top-level operation restarts on the new order (reordered = 1); a driver
  // call that changed nothing lets the insertion go on.
  if (dd->autoDynZ && dd->keysZ - (dd->deadZ & dd->countDead) >= dd->nextDyn && !ddkStopRequested()) {
    unsigned int before = dd->reorderings;
    if (Ddk_zddReduceHeap(dd, dd->autoMethodZ, 10) == 0) {
      dd->reordered = 2;
      return nullptr;
    }
    if (dd->reorderings != before) return nullptr;
  }
  DdkNode* n = ddkAllocNode(dd);
  if (n == nullptr) return nullptr;
  dd->keysZ++;
  st->keys++;
  // The position and the chain head are taken after the allocation, which may have run a
  // collection.
  pos = ddkHash(T, E, st->shift);
  n->index = (uint32_t)index;
  n->thenp = T;
  n->elsep = E;
  n->ref = 0;
  n->next = st->nodelist[pos];
  st->nodelist[pos] = n;
  T->ref++;
  E->ref++;
  return n;
}

// Makes ZDD variables up to index, placed at the bottom of the order, and rebuilds the universe.
// Returns 1 with nothing done when the variable exists already.
int ddkResizeTableZdd(DdkManager* dd, int index) {
  if (index < dd->sizeZ) return 1;
  int oldsize = dd->sizeZ;
  if (index >= dd->maxSizeZ) {
    int newCap = index + 10;
    DdkSubtable* newsub = (DdkSubtable*)ddkMalloc(sizeof(DdkSubtable) * (size_t)newCap);
    int* newperm = (int*)ddkMalloc(sizeof(int) * (size_t)newCap);
    int* newinvperm = (int*)ddkMalloc(sizeof(int) * (size_t)newCap);
    DdkNode** newstack = dd->stack;
    if (dd->maxSize < newCap) newstack = (DdkNode**)ddkMalloc(sizeof(DdkNode*) * (size_t)(newCap + 1));
    if (!newsub || !newperm || !newinvperm || !newstack) {
      ddkFree(newsub);
      ddkFree(newperm);
      ddkFree(newinvperm);
      if (newstack != dd->stack) ddkFree(newstack);
      dd->errorCode = DDK_MEMORY_OUT;
      return 0;
    }
    memcpy(newsub, dd->subtableZ, sizeof(DdkSubtable) * (size_t)oldsize);
    memcpy(newperm, dd->permZ, sizeof(int) * (size_t)oldsize);
    memcpy(newinvperm, dd->invpermZ, sizeof(int) * (size_t)oldsize);
    // The old contents of the stack are not copied; only the first entry is set.
    if (newstack != dd->stack) {
      newstack[0] = nullptr;
      ddkFree(dd->stack);
      dd->stack = newstack;
    }
    ddkFree(dd->subtableZ);
    ddkFree(dd->permZ);
    ddkFree(dd->invpermZ);
    dd->subtableZ = newsub;
    dd->permZ = newperm;
    dd->invpermZ = newinvperm;
    dd->memused += (size_t)(newCap - dd->maxSizeZ) * (sizeof(DdkSubtable) + 2 * sizeof(int));
    dd->maxSizeZ = newCap;
  }
  for (int i = oldsize; i <= index; i++) {
    if (!initNullSubtable(dd, &dd->subtableZ[i])) {
      // dd->sizeZ has not changed yet, so freeing the new lists is enough to undo the loop.
      for (int j = oldsize; j < i; j++) ddkFree(dd->subtableZ[j].nodelist);
      dd->errorCode = DDK_MEMORY_OUT;
      return 0;
    }
    dd->permZ[i] = dd->invpermZ[i] = i;
  }
  int added = index + 1 - oldsize;
  // Must come before the universe is built, which covers sizeZ levels and looks up nodes of the
  // new variables.
  dd->sizeZ = index + 1;
  dd->slots += (unsigned)added * dd->initSlots;
  dd->memused += (size_t)added * dd->initSlots * sizeof(DdkNode*);
  dd->minDead = (unsigned int)(dd->gcFrac * dd->slots);
  ddkUpdateCacheSlack(dd);
  // The old universe lacks the new variables, so it has to be made again.
  return ddkZddInitUniv(dd);
}

// Makes univ[i], the family of all subsets of the variables at level i and below. Each node has
// univ[i + 1] as both children. With two variables, univ[1] holds two sets and univ[0] all four.
int ddkZddInitUniv(DdkManager* dd) {
  // A universe built before (resizing builds one) is replaced, not lost.
  if (dd->univ != nullptr) ddkZddFreeUniv(dd);
  int size = dd->sizeZ;
  dd->univ = (DdkNode**)ddkMalloc(sizeof(DdkNode*) * (size_t)(size > 0 ? size : 1));
  if (dd->univ == nullptr) {
    dd->errorCode = DDK_MEMORY_OUT;
    return 0;
  }
  // The universe is built along the current order, so no automatic
  // reordering may run while it is made.
  int savedDynZ = dd->autoDynZ;
  dd->autoDynZ = 0;
  DdkNode* res = dd->trueL;
  res->ref++;
  // From the bottom up, since each node needs the one below it as its children.
  for (int i = size - 1; i >= 0; i--) {
    int index = dd->invpermZ[i];
    DdkNode* p = ddkUniqueInterZdd(dd, index, res, res);
    if (p == nullptr) {
      Ddk_RecursiveDerefZdd(dd, res);
      ddkFree(dd->univ);
      dd->univ = nullptr;
      dd->autoDynZ = savedDynZ;
      return 0;
    }
    p->ref++;
    // The new node holds the one below through its arcs, so this extra reference can go. In the
    // end only the top node keeps a reference of its own.
    Ddk_RecursiveDerefZdd(dd, res);
    dd->univ[i] = p;
    res = p;
  }
  dd->autoDynZ = savedDynZ;
  return 1;
}

void ddkZddFreeUniv(DdkManager* dd) {
  if (dd->univ == nullptr) return;
  // Dereferencing the top releases the whole chain, as the lower entries are held only through it.
  if (dd->sizeZ > 0) Ddk_RecursiveDerefZdd(dd, dd->univ[0]);
  ddkFree(dd->univ);
  dd->univ = nullptr;
}

// Inserts n new variables at the given level and moves the levels from there on down. The new
// variables get the next free indices; existing ones keep theirs. A level past the end is taken as
// the end.
int ddkInsertSubtables(DdkManager* dd, int n, int level) {
  if (n <= 0) return 1;
  dd->orderChanges++;
  int oldsize = dd->size;
  if (level > oldsize) level = oldsize;
  int newsize = oldsize + n;
  // Make room first, so that nothing below can fail half-way through moving.
  if (newsize > dd->maxSize) {
    // Growing to newsize - 1 through growVars would also make projections at
    // the end; instead grow the arrays only.
    int newCap = newsize + 10;
    DdkSubtable* newsub = (DdkSubtable*)ddkMalloc(sizeof(DdkSubtable) * (size_t)newCap);
    DdkNode** newvars = (DdkNode**)ddkMalloc(sizeof(DdkNode*) * (size_t)newCap);
    int* newperm = (int*)ddkMalloc(sizeof(int) * (size_t)newCap);
    int* newinvperm = (int*)ddkMalloc(sizeof(int) * (size_t)newCap);
    int* newmap = dd->map ? (int*)ddkMalloc(sizeof(int) * (size_t)newCap) : nullptr;
    DdkNode** newstack = dd->stack;
    if (dd->maxSizeZ < newCap) newstack = (DdkNode**)ddkMalloc(sizeof(DdkNode*) * (size_t)(newCap + 1));
    if (!newsub || !newvars || !newperm || !newinvperm || (dd->map && !newmap) || !newstack) {
      ddkFree(newsub);
      ddkFree(newvars);
      ddkFree(newperm);
      ddkFree(newinvperm);
      if (dd->map) ddkFree(newmap);
      if (newstack != dd->stack) ddkFree(newstack);
      dd->errorCode = DDK_MEMORY_OUT;
      return 0;
    }
    memcpy(newsub, dd->subtables, sizeof(DdkSubtable) * (size_t)oldsize);
    memcpy(newvars, dd->vars, sizeof(DdkNode*) * (size_t)oldsize);
    memcpy(newperm, dd->perm, sizeof(int) * (size_t)oldsize);
    memcpy(newinvperm, dd->invperm, sizeof(int) * (size_t)oldsize);
    if (dd->map) memcpy(newmap, dd->map, sizeof(int) * (size_t)oldsize);
    for (int i = oldsize; i < newCap; i++) newvars[i] = nullptr;
    if (newstack != dd->stack) {
      newstack[0] = nullptr;
      ddkFree(dd->stack);
      dd->stack = newstack;
    }
    ddkFree(dd->subtables);
    ddkFree(dd->vars);
    ddkFree(dd->perm);
    ddkFree(dd->invperm);
    if (dd->map) ddkFree(dd->map);
    dd->memused += (size_t)(newCap - dd->maxSize) * (sizeof(DdkSubtable) + 2 * sizeof(int) + sizeof(DdkNode*));
    dd->subtables = newsub;
    dd->vars = newvars;
    dd->perm = newperm;
    dd->invperm = newinvperm;
    dd->map = newmap;
    dd->maxSize = newCap;
  }
  // The new subtables are built aside, so that running out of memory here leaves the order as it
  // was.
  DdkSubtable* made = (DdkSubtable*)ddkMalloc(sizeof(DdkSubtable) * (size_t)n);
  if (made == nullptr) {
    dd->errorCode = DDK_MEMORY_OUT;
    return 0;
  }
  for (int i = 0; i < n; i++) {
    if (!initBddSubtable(dd, &made[i])) {
      for (int j = 0; j < i; j++) ddkFree(made[j].nodelist);
      ddkFree(made);
      dd->errorCode = DDK_MEMORY_OUT;
      return 0;
    }
  }
  // Move the subtables at and below the level down by n.
  for (int i = oldsize - 1; i >= level; i--) {
    dd->subtables[i + n] = dd->subtables[i];
    dd->invperm[i + n] = dd->invperm[i];
    dd->perm[dd->invperm[i + n]] = i + n;
  }
  for (int i = 0; i < n; i++) {
    dd->subtables[level + i] = made[i];
    dd->perm[oldsize + i] = level + i;
    dd->invperm[level + i] = oldsize + i;
    if (dd->map) dd->map[oldsize + i] = oldsize + i;
  }
  ddkFree(made);
  dd->size = newsize;
  dd->slots += (unsigned)n * dd->initSlots;
  dd->memused += (size_t)n * dd->initSlots * sizeof(DdkNode*);
  dd->minDead = (unsigned int)(dd->gcFrac * dd->slots);
  ddkUpdateCacheSlack(dd);
  int savedDyn = dd->autoDyn;
  // A reordering now could move levels whose projections are still missing.
  dd->autoDyn = 0;
  for (int i = oldsize; i < newsize; i++) {
    DdkNode* v = ddkUniqueInter(dd, i, dd->trueL, Ddk_Not(dd->trueL));
    if (v == nullptr) {
      // Kills the projections made so far; the collection below then sweeps them out of their
      // chains before the lists are freed.
      for (int j = oldsize; j < i; j++) {
        Ddk_IterDerefBdd(dd, dd->vars[j]);
        dd->vars[j] = nullptr;
      }
      (void)ddkGarbageCollect(dd, 1);
      // Move the levels back up.
      for (int j = 0; j < n; j++) ddkFree(dd->subtables[level + j].nodelist);
      // Upward this time: each level is read from n places further down, before that place is
      // overwritten.
      for (int k = level; k < oldsize; k++) {
        dd->subtables[k] = dd->subtables[k + n];
        dd->invperm[k] = dd->invperm[k + n];
        dd->perm[dd->invperm[k]] = k;
      }
      dd->size = oldsize;
      dd->slots -= (unsigned)n * dd->initSlots;
      dd->memused -= (size_t)n * dd->initSlots * sizeof(DdkNode*);
      dd->minDead = (unsigned int)(dd->gcFrac * dd->slots);
      ddkUpdateCacheSlack(dd);
      dd->autoDyn = savedDyn;
      (void)Ddk_DebugCheck(dd);  // reports on the error stream if the undo left damage
      return 0;
    }
    v->ref++;
    dd->vars[i] = v;
  }
  dd->autoDyn = savedDyn;
  if (dd->tree != nullptr) {
    // The tree's first levels follow perm.
    ddPatchTree(dd, dd->tree);
  }
  return 1;
}

// Removes the n variables with the highest indices, wherever they stand in the order. It refuses
// with 0 if one of them is still used by a node other than its projection; these checks run over
// all n before a projection is released.
int ddkDestroySubtables(DdkManager* dd, int n) {
  if (n > dd->size) n = dd->size;
  if (n <= 0) return 1;
  dd->orderChanges++;
  int firstIndex = dd->size - n;
  int lastLevel = 0;
  for (int index = firstIndex; index < dd->size; index++) {
    int level = dd->perm[index];
    DdkSubtable* st = &dd->subtables[level];
    // Only the projection itself may be alive on the level.
    if (st->keys - st->dead != 1) return 0;
    DdkNode* v = dd->vars[index];
    // One reference is the hold of dd->vars. The largest count is saturated and says nothing about
    // real users, so it is looked into below.
    if (v->ref != 1 && v->ref != 0xffffffffu) return 0;
    if (level > lastLevel) lastLevel = level;
  }
  // A saturated projection must not be referenced from a node above it.
  for (int index = firstIndex; index < dd->size; index++) {
    DdkNode* v = dd->vars[index];
    if (v->ref != 0xffffffffu) continue;
    // Arcs lead only downwards in the order, so only the levels above the variable can point to
    // its projection.
    for (int lv = 0; lv < dd->perm[index]; lv++) {
      DdkSubtable* st = &dd->subtables[lv];
      for (unsigned s = 0; s < st->slots; s++) {
        for (DdkNode* p = st->nodelist[s]; p != &dd->sentinel; p = p->next) {
          if (p->thenp == v || Ddk_Regular(p->elsep) == v) return 0;
        }
      }
    }
  }
  for (int index = firstIndex; index < dd->size; index++) {
    DdkNode* v = dd->vars[index];
    // Replaces a saturated count, which would not fall to zero by dereferencing.
    v->ref = 1;
    Ddk_IterDerefBdd(dd, v);
    dd->vars[index] = nullptr;
  }
  (void)ddkGarbageCollect(dd, 1);
  // Remove the levels of the destroyed indices, compacting the others upward.
  int newsize = dd->size - n;
  int* newinv = (int*)ddkMalloc(sizeof(int) * (size_t)dd->size);
  DdkSubtable* keep = (DdkSubtable*)ddkMalloc(sizeof(DdkSubtable) * (size_t)dd->size);
  if (newinv == nullptr || keep == nullptr) {
    ddkFree(newinv);
    ddkFree(keep);
    dd->errorCode = DDK_MEMORY_OUT;
    return 0;
  }
  int k = 0;
  for (int level = 0; level < dd->size; level++) {
    int index = dd->invperm[level];
    DdkSubtable* st = &dd->subtables[level];
    // A level is dropped by the index of its variable, not by its position. With order 0, 3, 1, 2
    // and n = 1, level 1 goes and the remaining order is 0, 1, 2.
    if (index >= firstIndex) {
      dd->slots -= st->slots;
      dd->memused -= sizeof(DdkNode*) * (size_t)st->slots;
      dd->keys -= st->keys;
      dd->dead -= st->dead;
      ddkFree(st->nodelist);
      continue;
    }
    keep[k] = *st;
    newinv[k] = index;
    k++;
  }
  for (int level = 0; level < newsize; level++) {
    // The kept levels close up without gaps, and perm is rewritten to stay the inverse of invperm.
    dd->subtables[level] = keep[level];
    dd->invperm[level] = newinv[level];
    dd->perm[newinv[level]] = level;
  }
  ddkFree(newinv);
  ddkFree(keep);
  if (dd->map != nullptr) {
    // Variable-map results were computed under the map being dropped.
    ddkCacheFlush(dd);
    ddkFree(dd->map);
    dd->map = nullptr;
  }
  dd->size = newsize;
  dd->minDead = (unsigned int)(dd->gcFrac * dd->slots);
  (void)lastLevel;
  return 1;
}

// Halves a BDD subtable. Returns 0 and leaves it as it is when it has a single slot or no memory
// can be had.
int ddkShrinkSubtable(DdkManager* dd, int level) {
  DdkSubtable* st = &dd->subtables[level];
  if (st->slots <= 1) return 0;
  unsigned int oldslots = st->slots;
  unsigned int slots = oldslots >> 1;
  int shift = st->shift + 1;
  DdkNode** list = (DdkNode**)ddkSoftMalloc(sizeof(DdkNode*) * (size_t)slots);
  if (list == nullptr) return 0;
  for (unsigned j = 0; j < slots; j++) list[j] = &dd->sentinel;
  for (unsigned j = 0; j < oldslots; j++) {
    DdkNode* node = st->nodelist[j];
    while (node != &dd->sentinel) {
      DdkNode* next = node->next;
      // Old chains 2j and 2j + 1 meet in chain j, so each node is inserted at its sorted place;
      // appending would break the order that lookups rely on.
      DdkNode** prev = ddkFindSorted(&list[ddkHash(node->thenp, node->elsep, shift)], node->thenp, node->elsep);
      node->next = *prev;
      *prev = node;
      node = next;
    }
  }
  ddkFree(st->nodelist);
  st->nodelist = list;
  st->slots = slots;
  st->shift = shift;
  st->maxKeys = DDK_MAX_DENSITY * slots;
  dd->memused -= sizeof(DdkNode*) * (size_t)(oldslots - slots);
  dd->slots -= oldslots - slots;
  dd->minDead = (unsigned int)(dd->gcFrac * dd->slots);
  ddkUpdateCacheSlack(dd);
  return 1;
}

// Searches upwards over odd numbers, so an even p moves up by one first: 14 is tried as 15, then
// returned as 17, and 2 gives 3.
unsigned int Ddk_Prime(unsigned int p) {
  if ((p & 1) == 0) p++;
  for (;;) {
    bool prime = true;
    // The 64-bit divisor keeps d * d from wrapping for large p.
    for (unsigned long long d = 3; d * d <= p; d += 2) {
      if (p % d == 0) {
        prime = false;
        break;
      }
    }
    if (prime) return p;
    p += 2;
  }
}

// Sets the first level of each group again from the current position of its variable. Siblings are
// followed in the loop and children by recursion, except below terminal groups. Groups with an
// index that is no variable keep their level.
void ddPatchTree(DdkManager* dd, MtrTreeNode* treenode) {
  for (MtrTreeNode* t = treenode; t != nullptr; t = t->younger) {
    if (t->index < (unsigned)dd->size) t->low = (unsigned)dd->perm[t->index];
    if (t->child != nullptr && !(t->flags & MTR_TERMINAL)) ddPatchTree(dd, t->child);
  }
}

// Table walk callback that frees the value of an entry and leaves its key alone.
int ddkStCountfree(void* key, void* value, void* arg) {
  (void)key;
  (void)arg;
  ddkFree(value);
  return 0;
}

// Prints the operation counters; a build without DDK_PROFILE prints nothing.
void ddkPrintProfile(DdkManager* dd, FILE* fp) {
#ifdef DDK_PROFILE
  // Must follow the order of the counters in profile.op, which is indexed alike.
  static const char* const names[DDK_PROF_OPS] = {"and", "xor", "ite", "andabs", "exist"};
  for (int i = 0; i < DDK_PROF_OPS; i++) {
    const DdkProfileCounts& c = dd->profile.op[i];
    // Operations that were not called get no line. The ratios below also test their divisor, since
    // calls may all end before a cache lookup.
    if (c.calls == 0) continue;
    fprintf(fp, "  %-6s calls=%.0f terminal=%.0f bypass=%.0f lookups=%.0f hits=%.0f (%.1f%%)\n", names[i], c.calls,
            c.terminal, c.bypass, c.lookups, c.hits, c.lookups > 0 ? 100.0 * c.hits / c.lookups : 0.0);
  }
  const DdkProfile& p = dd->profile;
  fprintf(fp, "  unique lookups=%.0f chain steps=%.0f (%.2f per lookup) inserts=%.0f allocated=%.0f reclaimed=%.0f gc=%d\n",
          p.uniqueLookups, p.chainSteps, p.uniqueLookups > 0 ? p.chainSteps / p.uniqueLookups : 0.0, p.uniqueInserts,
          dd->allocated, dd->reclaimed, dd->garbageCollections);
#else
  (void)dd;
  (void)fp;
#endif
}
