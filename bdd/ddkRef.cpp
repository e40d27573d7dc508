// Reference counting and garbage collection. A node whose count drops to 0
// becomes dead but stays in its subtable, releasing its children, until a
// collection unlinks it; a lookup or cache hit that finds it brings it (and
// its dead descendants) back. All walks are iterative over the manager's
// work stack.
#include "bdd/ddkInt.h"

#include <cstdlib>

// The count lives in the regular node, so a function and its complement share one count.
void Ddk_Ref(DdkNode* n) { Ddk_Regular(n)->ref++; }

// Drops the count and nothing else: no dead counter moves and the children keep their references.
// It suits handing back a result at count 0, which the caller must reference before a collection
// runs, because the collector compares the nodes at 0 with the dead counters.
void Ddk_Deref(DdkNode* n) { Ddk_Regular(n)->ref--; }

// Releases one reference. When the last one goes, the node turns dead and each child loses the
// reference its parent held, and so on down. Unlike Ddk_IterDerefBdd it checks for leaves, so
// diagrams whose leaves can die belong here.
void Ddk_RecursiveDeref(DdkManager* dd, DdkNode* n) {
  ddkRaisePeak(dd);
  DdkNode** stack = dd->stack;
  // Slot 0 is never pushed to. The last pop reads it, drops SP to 0 and ends the loop before the
  // value is used.
  int SP = 1;
  DdkNode* N = Ddk_Regular(n);
  do {
    if (N->ref == 1) {
      N->ref = 0;
      dd->dead++;
      if (ddkIsConstant(N)) {
        dd->constants.dead++;
        N = stack[--SP];
      } else {
        // Subtables are ordered by level while nodes carry a variable index, hence the step
        // through perm.
        dd->subtables[dd->perm[N->index]].dead++;
        stack[SP++] = Ddk_Regular(N->elsep);
        N = N->thenp;
      }
    } else {
      N->ref--;
      N = stack[--SP];
    }
  } while (SP != 0);
}

// The same walk without the leaf test. It relies on the leaf holding permanent references: a leaf
// at count 1 would be taken for an inner node and its children read.
void Ddk_IterDerefBdd(DdkManager* dd, DdkNode* n) {
  ddkRaisePeak(dd);
  DdkNode** stack = dd->stack;
  int SP = 1;
  DdkNode* N = Ddk_Regular(n);
  do {
    if (N->ref == 1) {
      N->ref = 0;
      dd->dead++;
      dd->subtables[dd->perm[N->index]].dead++;
      // The else child is visited after the whole then branch: start
      // loading it now.
      DdkNode* E = Ddk_Regular(N->elsep);
      __builtin_prefetch(E);
      stack[SP++] = E;
      N = N->thenp;
    } else {
      N->ref--;
      N = stack[--SP];
    }
  } while (SP != 0);
}

// Parks a node that is about to die instead of killing it. While parked it keeps its count of 1,
// so a lookup that finds it again has nothing to reclaim.
void Ddk_DelayedDerefBdd(DdkManager* dd, DdkNode* n) {
  ddkRaisePeak(dd);
  DdkNode* N = Ddk_Regular(n);
  if (ddkIsConstant(N) || N->ref > 1) {
    N->ref--;
    return;
  }
  // The row is a ring. Once it is full, the slot at nextDead holds the longest parked node, whose
  // postponed dereference is carried out now.
  DdkNode* old = dd->deathRow[dd->nextDead];
  if (old != nullptr) Ddk_IterDerefBdd(dd, old);
  dd->deathRow[dd->nextDead] = N;
  // The mask wraps correctly because the depth is a power of two: with depth 4 the mask is 3, and
  // slot 3 is followed by 4 & 3 = 0.
  dd->nextDead = (int)(((unsigned)dd->nextDead + 1) & dd->deadMask);
}

// ZDD arcs carry no complement mark, so pointers are used as they are. Deaths go to deadZ and the
// ZDD subtables. There is no leaf test, so the leaves must keep a reference of their own.
void Ddk_RecursiveDerefZdd(DdkManager* dd, DdkNode* n) {
  DdkNode** stack = dd->stack;
  int SP = 1;
  DdkNode* N = n;
  do {
    if (N->ref == 1) {
      N->ref = 0;
      dd->deadZ++;
      dd->subtableZ[dd->permZ[N->index]].dead++;
      stack[SP++] = N->elsep;
      N = N->thenp;
    } else {
      N->ref--;
      N = stack[--SP];
    }
  } while (SP != 0);
}

// Revives a dead node: each node found at 0 goes to 1 and gives its children back the references
// they lost when it died. A child that is still alive just gains one, and the walk stops there.
void ddkReclaim(DdkManager* dd, DdkNode* n) {
  unsigned int initialDead = dd->dead;
  DdkNode** stack = dd->stack;
  int SP = 1;
  DdkNode* N = Ddk_Regular(n);
  do {
    if (N->ref == 0) {
      N->ref = 1;
      dd->dead--;
      if (ddkIsConstant(N)) {
        dd->constants.dead--;
        N = stack[--SP];
      } else {
        dd->subtables[dd->perm[N->index]].dead--;
        stack[SP++] = Ddk_Regular(N->elsep);
        N = N->thenp;
      }
    } else {
      N->ref++;
      N = stack[--SP];
    }
  } while (SP != 0);
  // The walk gave n a reference that nobody owns. Taking it back leaves n at 0 but no longer
  // counted as dead, like a fresh result, with its children referenced.
  Ddk_Regular(n)->ref--;
  // If dead fell from 10 to 7, three nodes came back.
  dd->reclaimed += initialDead - dd->dead;
}

void ddkReclaimZdd(DdkManager* dd, DdkNode* n) {
  DdkNode** stack = dd->stack;
  int SP = 1;
  DdkNode* N = n;
  do {
    if (N->ref == 0) {
      N->ref = 1;
      // Counted node by node, since leaves lower dead and inner nodes lower deadZ, so no single
      // difference gives the number.
      dd->reclaimed++;
      if (ddkIsConstant(N)) {
        // The ZDD leaves are the shared leaves of the constant subtable,
        // whose deaths count among the BDD dead.
        dd->dead--;
        dd->constants.dead--;
        N = stack[--SP];
      } else {
        dd->deadZ--;
        dd->subtableZ[dd->permZ[N->index]].dead--;
        stack[SP++] = N->elsep;
        N = N->thenp;
      }
    } else {
      N->ref++;
      N = stack[--SP];
    }
  } while (SP != 0);
  n->ref--;
}

void ddkClearDeathRow(DdkManager* dd) {
  int i;
  for (i = 0; i < dd->deathRowDepth; i++) {
    // Slots fill from 0 upwards without gaps, so the first empty one ends the parked nodes.
    if (dd->deathRow[i] == nullptr) break;
    Ddk_IterDerefBdd(dd, dd->deathRow[i]);
    dd->deathRow[i] = nullptr;
  }
  // Filling must restart at slot 0, or a gap would hide later entries from the loop above.
  dd->nextDead = 0;
}

// Cuts the row to a quarter and releases the nodes parked beyond it. With depth 16 the new depth
// is 4 and the mask 3: slots 4 to 15 are emptied, a nextDead of 9 becomes 0 and one of 2 stays.
void ddkShrinkDeathRow(DdkManager* dd) {
  if (dd->deathRowDepth < 4) return;
  const size_t bytes = sizeof(DdkNode*) * (size_t)dd->deathRowDepth;
  int depth = dd->deathRowDepth / 4;
  for (int i = depth; i < dd->deathRowDepth; i++) {
    if (dd->deathRow[i] == nullptr) break;
    Ddk_IterDerefBdd(dd, dd->deathRow[i]);
    dd->deathRow[i] = nullptr;
  }
  dd->deathRowDepth = depth;
  dd->deadMask = (unsigned)depth - 1;
  if ((unsigned)dd->nextDead > dd->deadMask) dd->nextDead = 0;
  DdkNode** row = (DdkNode**)ddkReallocKept(dd->deathRow, bytes, sizeof(DdkNode*) * (size_t)depth);
  // If the block could not be resized the old pointer stays, and the smaller depth simply uses its
  // front part.
  if (row != nullptr) dd->deathRow = row;
}

// Returns the slot, or -1. Parked pointers are regular, so a complemented f does not match.
int ddkIsInDeathRow(DdkManager* dd, DdkNode* f) {
  for (int i = 0; i < dd->deathRowDepth; i++) {
    if (dd->deathRow[i] == f) return i;
  }
  return -1;
}

int ddkTimesInDeathRow(DdkManager* dd, DdkNode* f) {
  int count = 0;
  for (int i = 0; i < dd->deathRowDepth; i++) count += dd->deathRow[i] == f;
  return count;
}

namespace {

// Level is a table's level, DDK_CONST_INDEX for the leaves, or -1 when a grand total disagrees and
// no table can be named.
[[noreturn]] void reportRefMess(DdkManager* dd, int level, const char* caller) {
  if (level == (int)DDK_CONST_INDEX) {
    fprintf(dd->err, "%s: problem in constants\n", caller);
  } else if (level != -1) {
    fprintf(dd->err, "%s: problem in table %d\n", caller, level);
  }
  fprintf(dd->err, "  dead count != deleted\n");
  fprintf(dd->err,
          "  This problem is often due to a missing call to Ddk_Ref\n  or to an extra call to Ddk_RecursiveDeref.\n"
          "  See the DDK Programmer's Guide for additional details.");
  // abort need not flush open streams, so the message is pushed out first.
  fflush(dd->err);
  abort();
}

// The first hook that returns 0 ends the run and the later ones are not called. An empty list
// succeeds.
int callHooks(DdkManager* dd, DdkHook* h) {
  for (; h != nullptr; h = h->next) {
    if (h->f(dd, "DD", nullptr) == 0) return 0;
  }
  return 1;
}

// Returns the address of the list head, so that adding and removing can rewrite the head like any
// other link.
DdkHook** hookList(DdkManager* dd, int where) {
  switch (where) {
    case DDK_PRE_GC_HOOK: return &dd->preGCHook;
    case DDK_POST_GC_HOOK: return &dd->postGCHook;
    case DDK_PRE_REORDERING_HOOK: return &dd->preReorderingHook;
    case DDK_POST_REORDERING_HOOK: return &dd->postReorderingHook;
    default: return nullptr;
  }
}

}  // namespace

// Returns the number of nodes freed. A 0 can also mean that nothing was dead, that the threshold
// was raised instead, or that a hook failed, even the one after the sweep. The death row is
// emptied first so that parked nodes count as dead. With clearCache 0 the caches are left alone,
// and entries naming freed nodes are the caller's concern.
int ddkGarbageCollect(DdkManager* dd, int clearCache) {
  ddkClearDeathRow(dd);
  if (!callHooks(dd, dd->preGCHook)) return 0;
  if (dd->dead + dd->deadZ == 0) {
    (void)callHooks(dd, dd->postGCHook);
    return 0;
  }
  // For a small table with the stash still held, the first request raises the threshold instead of
  // collecting: 1000 slots give a minDead of 4000. The new gcFrac keeps this branch from being
  // taken again while it stands.
  if (clearCache && dd->gcFrac == 1.0 && dd->slots <= dd->looseUpTo && dd->stash != nullptr) {
    dd->gcFrac = 4.0;
    dd->minDead = (unsigned int)(4.0 * dd->slots);
    return 0;
  }
  long long start = ddkCpuTime();
  dd->garbageCollections++;
  // Entries naming dead nodes must go before the records are reused, or a hit could return an
  // unrelated node.
  if (clearCache) {
    ddkCacheClearDead(dd);
    ddkLocalCacheClearDead(dd);
  }
  DdkNode* sentinel = &dd->sentinel;
  unsigned int totalDeleted = 0;
  for (int i = 0; i < dd->size; i++) {
    DdkSubtable* st = &dd->subtables[i];
    if (st->dead == 0) continue;
    unsigned int deleted = 0;
    DdkNode** list = st->nodelist;
    for (unsigned j = 0; j < st->slots; j++) {
      // As in subtable doubling, in two stages, but further ahead: heads 64
      // chains ahead, second nodes 32 ahead. A collection does less work per
      // chain than a doubling (no hash), so a short distance leaves the
      // sweep waiting on every node (measured: 10% less collection time on
      // 11-queens than with 16 and 8).
      if (j + 64 < st->slots) __builtin_prefetch(list[j + 64]);
      // Reading through the head is valid for an empty chain too, since it holds the sentinel and
      // not null.
      if (j + 32 < st->slots) __builtin_prefetch(list[j + 32]->next);
      // prev is the link that the next survivor is written to. For a chain A, B, C with B dead,
      // A.next becomes C and C.next the sentinel, so survivors keep their order.
      DdkNode** prev = &list[j];
      DdkNode* node = *prev;
      while (node != sentinel) {
        DdkNode* next = node->next;
        if (node->ref == 0) {
          deleted++;
        } else {
          *prev = node;
          prev = &node->next;
        }
        node = next;
      }
      *prev = sentinel;
    }
    // A mismatch means that some count was changed without its dead counter.
    if (deleted != st->dead) reportRefMess(dd, i, "ddkGarbageCollect");
    st->keys -= deleted;
    st->dead = 0;
    totalDeleted += deleted;
  }
  if (dd->constants.dead != 0) {
    DdkSubtable* st = &dd->constants;
    unsigned int deleted = 0;
    for (unsigned j = 0; j < st->slots; j++) {
      DdkNode** prev = &st->nodelist[j];
      DdkNode* node = *prev;
      // Leaf chains, like the ZDD chains below, end in null instead of the sentinel.
      while (node != nullptr) {
        DdkNode* next = node->next;
        if (node->ref == 0) {
          deleted++;
        } else {
          *prev = node;
          prev = &node->next;
        }
        node = next;
      }
      *prev = nullptr;
    }
    if (deleted != st->dead) reportRefMess(dd, (int)DDK_CONST_INDEX, "ddkGarbageCollect");
    st->keys -= deleted;
    st->dead = 0;
    totalDeleted += deleted;
  }
  if (totalDeleted != dd->dead) reportRefMess(dd, -1, "ddkGarbageCollect");
  dd->keys -= totalDeleted;
  dd->dead = 0;
  unsigned int totalDeletedZ = 0;
  for (int i = 0; i < dd->sizeZ; i++) {
    DdkSubtable* st = &dd->subtableZ[i];
    if (st->dead == 0) continue;
    unsigned int deleted = 0;
    for (unsigned j = 0; j < st->slots; j++) {
      DdkNode** prev = &st->nodelist[j];
      DdkNode* node = *prev;
      while (node != nullptr) {
        DdkNode* next = node->next;
        if (node->ref == 0) {
          deleted++;
        } else {
          *prev = node;
          prev = &node->next;
        }
        node = next;
      }
      *prev = nullptr;
    }
    if (deleted != st->dead) reportRefMess(dd, i, "ddkGarbageCollect");
    st->keys -= deleted;
    st->dead = 0;
    totalDeletedZ += deleted;
  }
  if (totalDeletedZ != dd->deadZ) reportRefMess(dd, -1, "ddkGarbageCollect");
  dd->keysZ -= totalDeletedZ;
  dd->deadZ = 0;

  // Rebuild the free list by a sweep of the blocks, newest block first and
  // each block in address order.
  DdkNode* head = nullptr;
  DdkNode** tail = &head;
  for (DdkNode** block = dd->memoryList; block != nullptr; block = (DdkNode**)block[0]) {
    // Rounds up to the next multiple of 32 strictly above block, which skips the link word even in
    // an aligned block: 0x1000 and 0x1010 both give 0x1020.
    DdkNode* nodes = (DdkNode*)(((uintptr_t)block | 31) + 1);
    for (unsigned i = 0; i < DDK_BLOCK_NODES; i++) {
      // A count of 0 is the sole mark of a free record. It covers nodes just unlinked, those free
      // before and pool records not yet handed out, so any node to be kept needs a reference by
      // now.
      if (nodes[i].ref == 0) {
        *tail = &nodes[i];
        tail = &nodes[i].next;
      }
    }
  }
  *tail = nullptr;
  dd->nextFree = head;
  dd->pool = nullptr;  // its records are on the rebuilt free list
  dd->poolCount = 0;

  dd->GCTime += ddkCpuTime() - start;
  if (!callHooks(dd, dd->postGCHook)) return 0;
  return (int)(totalDeleted + totalDeletedZ);
}

// Counts the nodes that still hold references beyond the manager's own, one per node however many
// there are. The death row is emptied first because parked nodes hold a reference.
int Ddk_CheckZeroRef(DdkManager* dd) {
  ddkClearDeathRow(dd);
  int count = 0;
  for (int i = 0; i < dd->size; i++) {
    DdkSubtable* st = &dd->subtables[i];
    for (unsigned j = 0; j < st->slots; j++) {
      for (DdkNode* node = st->nodelist[j]; node != &dd->sentinel; node = node->next) {
        // A count at the maximum value is passed over, as are dead nodes.
        if (node->ref == 0 || node->ref == 0xffffffffu) continue;
        if (node == dd->vars[node->index] && node->ref == 1) continue;
        count++;
      }
    }
  }
  for (int i = 0; i < dd->sizeZ; i++) {
    DdkSubtable* st = &dd->subtableZ[i];
    for (unsigned j = 0; j < st->slots; j++) {
      for (DdkNode* node = st->nodelist[j]; node != nullptr; node = node->next) {
        if (node->ref == 0 || node->ref == 0xffffffffu) continue;
        // univ is indexed by level, whereas vars above is indexed by variable.
        if (dd->univ != nullptr && node == dd->univ[dd->permZ[node->index]] && node->ref <= 2) continue;
        count++;
      }
    }
  }
  DdkSubtable* st = &dd->constants;
  // The expected count is two per BDD variable plus a fixed part: 5 variables give 13 with ZDD
  // variables and 11 without. Any other count is reported.
  unsigned int trueRefs = 2u * (unsigned)dd->size + (dd->sizeZ > 0 ? 3u : 1u);
  for (unsigned j = 0; j < st->slots; j++) {
    for (DdkNode* node = st->nodelist[j]; node != nullptr; node = node->next) {
      if (node->ref == 0 || node->ref == 0xffffffffu) continue;
      if (node == dd->trueL && node->ref == trueRefs) continue;
      if (node == dd->falseL && node->ref == 1) continue;
      count++;
    }
  }
  return count;
}

// Appends, so hooks run in the order they were added. Returns 1 when added, 2 when already in the
// list, and 0 for an unknown list or when memory runs out.
int Ddk_AddHook(DdkManager* dd, DdkHookFn f, int where) {
  DdkHook** list = hookList(dd, where);
  if (list == nullptr) return 0;
  DdkHook** p = list;
  while (*p != nullptr) {
    if ((*p)->f == f) return 2;
    p = &(*p)->next;
  }
  DdkHook* h = (DdkHook*)ddkMalloc(sizeof(DdkHook));
  if (h == nullptr) {
    dd->errorCode = DDK_MEMORY_OUT;
    return 0;
  }
  h->f = f;
  h->next = nullptr;
  *p = h;
  return 1;
}

int Ddk_RemoveHook(DdkManager* dd, DdkHookFn f, int where) {
  DdkHook** list = hookList(dd, where);
  if (list == nullptr) return 0;
  // p points at the link leading to the hook, so the first entry needs no special case.
  for (DdkHook** p = list; *p != nullptr; p = &(*p)->next) {
    if ((*p)->f == f) {
      DdkHook* h = *p;
      *p = h->next;
      ddkFree(h);
      return 1;
    }
  }
  return 0;
}

int Ddk_IsInHook(DdkManager* dd, DdkHookFn f, int where) {
  DdkHook** list = hookList(dd, where);
  if (list == nullptr) return 0;
  for (DdkHook* h = *list; h != nullptr; h = h->next) {
    if (h->f == f) return 1;
  }
  return 0;
}
