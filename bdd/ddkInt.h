// Internal state of the decision-diagram package: the manager record, the
// unique subtables, the computed table, local caches and operation hash
// tables, plus the inline helpers of the hot paths. Only files of bdd/
// include this header.
//
// Invariants kept by every operation:
//  - a BDD subtable's chains end at the manager's sentinel and are sorted by
//    then-child address, then else-child address, both decreasing;
//  - keys counts live and dead nodes, dead counts nodes with ref 0 still linked;
//  - a dead node holds no references on its children (they were dropped when
//    it died and are taken back by ddkReclaim).
#pragma once

#include "bdd/ddk.h"

#include <cmath>

struct MtrTreeNode;

typedef uintptr_t DdkOpTag;
#define DDK_TAG(fn) ((DdkOpTag)(fn))
enum : DdkOpTag { DDK_ADD_ITE_TAG = 2, DDK_BDD_AND_ABSTRACT_TAG = 6, DDK_BDD_ITE_TAG = 14,
                  DDK_BDD_COMPOSE_TAG = 46, DDK_ADD_COMPOSE_TAG = 66 };

enum : unsigned { DDK_P1 = 12582917u, DDK_P2 = 4256249u };
// Fill of a BDD subtable (keys per slot) above which it is rehashed or
// collected: maxKeys is this many times the slots, at creation and after
// every doubling or halving.
#define DDK_MAX_DENSITY 4u
enum : unsigned { DDK_BLOCK_BYTES = 32736u, DDK_BLOCK_NODES = 1022u };
// The huge-page size: large, randomly accessed arrays (slot arrays, the
// computed table) ask for it.
enum : unsigned { DDK_HUGE_PAGE = 2097152u };
#define DDK_NON_CONSTANT ((DdkNode*)1)

struct DdkSubtable {
  DdkNode** nodelist;
  int shift;
  unsigned int slots;
  unsigned int keys;
  unsigned int maxKeys;
  unsigned int dead;
  unsigned int next;       // group link (reordering)
  int bindVar;
  int varType;             // 0 primary input, 1 present state, 2 next state
  int pairIndex;
  int varHandled;
  int varToBeGrouped;      // 0 none, 1 to be grouped, 2 hard group, 3 to be ungrouped
};

struct DdkCacheEntry {
  uintptr_t f;  // first operand | (tag & 14)
  uintptr_t g;  // second operand | (tag >> 4)
  uintptr_t h;  // third operand, or the tag of a one/two-operand operation
  DdkNode* data;  // result; null = empty
};

struct DdkHook {
  DdkHookFn f;
  DdkHook* next;
};

struct DdkLocalCache {
  DdkNode** item;        // slots * (keysize + 1) handles: result then key
  unsigned int itemsize;
  unsigned int keysize;
  unsigned int slots;
  int shift;
  double lookUps;
  double minHit;
  double hits;
  unsigned int maxslots;
  DdkManager* manager;
  DdkLocalCache* next;
};

struct DdkHashItem {
  DdkHashItem* next;
  long long count;
  DdkNode* value;
  DdkNode* key[1];  // keysize handles
};

struct DdkHashTable {
  unsigned int keysize;
  unsigned int itemsize;
  DdkHashItem** bucket;
  DdkHashItem* nextFree;
  DdkHashItem** memoryList;
  unsigned int numBuckets;
  int shift;
  unsigned int size;
  unsigned int maxsize;
  DdkManager* manager;
};

struct DdkGen {
  DdkManager* manager;
  int type;    // 0 cube, 1 prime, 2 node, 3 ZDD path
  int status;  // 0 empty, 1 non-empty
  union {
    int* cube;  // cube and prime generators: one entry per variable index
    int nodes;  // node generator: the number of nodes on the stack
  };
  DdkLeaf value;
  int sp;
  DdkNode** stack;
  DdkNode* node;
};

// Work counters of a profiling build (compiled with DDK_PROFILE; in a
// normal build the DDK_COUNT statements vanish): per recursive operation
// the calls, those ended by a terminal case, those that bypass the computed
// table (operands referenced once), look-ups and hits; for the unique table
// the look-ups of internal nodes, the chain nodes passed, and insertions.
enum DdkProfileOp { DDK_PROF_AND, DDK_PROF_XOR, DDK_PROF_ITE, DDK_PROF_ANDABS, DDK_PROF_EXIST, DDK_PROF_OPS };
struct DdkProfileCounts {
  double calls, terminal, bypass, lookups, hits;
};
struct DdkProfile {
  DdkProfileCounts op[DDK_PROF_OPS];
  double uniqueLookups, chainSteps, uniqueInserts;
};
#ifdef DDK_PROFILE
#define DDK_COUNT(dd, field) ((dd)->profile.field++)
#else
#define DDK_COUNT(dd, field) ((void)0)
#endif
// Writes the profile counters (a profiling build only; otherwise nothing).
void ddkPrintProfile(DdkManager* dd, FILE* fp);
struct DdkManager {
  DdkNode sentinel;
  DdkNode* one;    // number-one leaf
  DdkNode* zero;   // number-zero leaf
  DdkNode* trueL;  // TRUE leaf: the BDD constant one
  DdkNode* falseL; // FALSE leaf
  void* userData;
  DdkIsFailureFn isFailure;  // optional; null: no leaf is a FAILURE
  DdkPrintLeafFn printLeaf;
  DdkRenderLeafFn renderLeaf;
  DdkTypeErrorFn typeError;
  DdkFatalErrorFn fatalError;
  DdkNode* plusinfinity;
  DdkNode* minusinfinity;
  DdkNode* background;
  // computed table
  DdkCacheEntry* acache;
  DdkCacheEntry* cache;
  unsigned int cacheSlots;
  int cacheShift;
  double cacheMisses;
  double cacheHits;
  double minHit;
  int cacheSlack;
  unsigned int maxCacheHard;
  // unique table
  int size;
  int sizeZ;
  int maxSize;
  int maxSizeZ;
  DdkSubtable* subtables;
  DdkSubtable* subtableZ;
  DdkSubtable constants;
  unsigned int slots;
  unsigned int keys;
  unsigned int keysZ;
  unsigned int dead;
  unsigned int deadZ;
  unsigned int maxLive;
  unsigned int minDead;
  double gcFrac;
  int gcEnabled;
  unsigned int looseUpTo;
  unsigned int initSlots;
  DdkNode** stack;
  double allocated;
  double reclaimed;
  int isolated;
  int* perm;
  int* permZ;
  int* invperm;
  int* invpermZ;
  DdkNode** vars;
  int* map;
  DdkNode** univ;
  int linearSize;
  uint64_t* interact;  // pair bits of interacting indices, during one reordering
  // The same pairs without those that meet only in cubes and clauses
  // (conjunctions or disjunctions of literals): such a diagram has one node
  // per variable in every order, so sifting's lower bounds may ignore it.
  int interactSize;    // variables covered by interact
  uint64_t* linear;    // linear-transform matrix, rows of linearWords words
  unsigned char* linearConst;  // per row: the transform also complements the variable
  // Spare node records of the reordering code, counted so that an exchange
  // can make sure of its records without walking the free list each time;
  // given back to the free list when a reordering ends (a collection, which
  // rebuilds the free list from all unused records, forgets it).
  DdkNode* pool;
  unsigned poolCount;
  DdkNode** swapBuf;     // exchange scratch: lower-level nodes whose count fell to 0
  unsigned swapBufCap;
  uintptr_t* pairBuf;     // linear sifting scratch: a set of (then, else) pairs
  unsigned pairCap;
  uint64_t* linearZ;  // ZDD linear sifting's transform, rows of ZDD variables
  int linearZSize;
  // node memory: the blocks, linked through their first word
  DdkNode** memoryList;
  DdkNode* nextFree;
  char* stash;
  // death row
  DdkNode** deathRow;
  int deathRowDepth;
  int nextDead;
  unsigned deadMask;
  uint64_t epsilon;
  int reordered;
  unsigned int reorderings;
  // Bumped whenever a variable already in the order changes level (an
  // exchange, a relabelling, levels inserted or destroyed); appending
  // variables at the bottom leaves it alone.
  unsigned long orderChanges;
  int siftMaxVar;
  int siftMaxSwap;
  double maxGrowth;
  double maxGrowthAlt;
  int reordCycle;
  int autoDyn;
  int autoDynZ;
  int autoMethod;
  int autoMethodZ;
  int realign;
  int realignZ;
  unsigned int nextDyn;
  unsigned int countDead;
  MtrTreeNode* tree;
  MtrTreeNode* treeZ;
  int groupcheck;
  int recomb;
  int symmviolation;
  int arcviolation;
  int populationSize;
  int numberXovers;
  // Exact reordering: bits that switch its prunings off (1 the lower bound
  // altogether, 2 only the bound's estimate of the part above, 4 the
  // symmetry check, 8 the symmetric sifting that gives the starting order
  // and the symmetry groups), zero in normal use; and the number of subsets
  // it has expanded so far.
  int exactPruneOff;
  unsigned long long exactExpanded;
  DdkLocalCache* localCaches;
  DdkHook* preGCHook;
  DdkHook* postGCHook;
  DdkHook* preReorderingHook;
  DdkHook* postReorderingHook;
  FILE* out;
  FILE* err;
  int errorCode;
  unsigned long long memused;
  unsigned long long maxmem;
  unsigned long long maxmemhard;
  int garbageCollections;
  long long GCTime;
  long long reordTime;
  double totCachehits;
  double totCacheMisses;
  // Insertion counters, integers: they are bumped on every insertion. The
  // two bumped together are kept apart, so that the compiler adds to each
  // with one instruction instead of packing both into a vector register.
  uint64_t cachecollisions;
  uint64_t cacheLastInserts;
  uint64_t cacheinserts;
  double cachedeletions;
  // Entries holding a result, as of the last flush or resize (the base):
  // each insertion since fills one unless it collided, each deletion empties
  // one, so the count now follows from the totals without a walk.
  double cacheFilledBase;
  uint64_t cacheBaseInserts;
  uint64_t cacheBaseCollisions;
  double cacheBaseDeletions;
  unsigned int peakLiveNodes;
#ifdef DDK_PROFILE
  DdkProfile profile;
#endif
};

// ---- Handle helpers ----------------------------------------------------------
// Puts the smaller handle of a commutative operation first, without a branch
// (the minimum, then the other one by xor): the operands of the recursive
// steps then stay in their registers instead of being exchanged.
inline void ddkOrderPair(DdkNode*& f, DdkNode*& g) {
  uintptr_t a = (uintptr_t)f, b = (uintptr_t)g;
  uintptr_t lo = a < b ? a : b;
  f = (DdkNode*)lo;
  g = (DdkNode*)(a ^ b ^ lo);
}
inline DdkNode* ddkRegular(DdkNode* p) { return Ddk_Regular(p); }
inline DdkNode* ddkNot(DdkNode* p) { return Ddk_Not(p); }
inline DdkNode* ddkNotCond(DdkNode* p, int c) { return Ddk_NotCond(p, c); }
inline int ddkIsComplement(DdkNode* p) { return Ddk_IsComplement(p); }
inline bool ddkIsConstant(const DdkNode* n) { return n->index == DDK_CONST_INDEX; }
inline DdkNode* ddkT(DdkNode* n) { return n->thenp; }
inline DdkNode* ddkE(DdkNode* n) { return n->elsep; }

// Level of a regular node: a leaf lies below every variable.
inline unsigned int ddkLevel(const DdkManager* dd, const DdkNode* n) {
  return n->index == DDK_CONST_INDEX ? DDK_CONST_INDEX : (unsigned int)dd->perm[n->index];
}
// Level of a node known not to be a leaf (the recursive steps rule leaves
// out in their terminal cases): no test on the leaf index.
inline unsigned int ddkInnerLevel(const DdkManager* dd, const DdkNode* n) { return (unsigned int)dd->perm[n->index]; }
inline unsigned int ddkZddLevel(const DdkManager* dd, const DdkNode* n) {
  return n->index == DDK_CONST_INDEX ? DDK_CONST_INDEX : (unsigned int)dd->permZ[n->index];
}

inline unsigned int ddkHash(const DdkNode* t, const DdkNode* e, int shift) {
  return (((unsigned)(uintptr_t)t * DDK_P1 + (unsigned)(uintptr_t)e) * DDK_P2) >> shift;
}

inline void ddkRaisePeak(DdkManager* dd) {
  unsigned int live = dd->keys - dd->dead;
  if (live > dd->peakLiveNodes) dd->peakLiveNodes = live;
}

// Visit marks live in bit 0 of a node's chain link.
inline bool ddkIsMarked(const DdkNode* n) { return ((uintptr_t)n->next & 1) != 0; }
inline void ddkToggleMark(DdkNode* n) { n->next = (DdkNode*)((uintptr_t)n->next ^ 1); }
void ddkClearMarks(DdkNode* f);

// Null operands of a public operation: invalid argument, failure value.
inline DdkNode* ddkInvalidArg(DdkManager* dd) {
  dd->errorCode = DDK_INVALID_ARG;
  return nullptr;
}

// ---- Runtime services (ddkRuntime.cpp) -----------------------------------
void* ddkMalloc(size_t size);
void* ddkRealloc(void* p, size_t size);
void ddkFree(void* p);
void* ddkSoftMalloc(size_t size);  // under the soft out-of-memory handler
// Zero-filled blocks, given back with ddkCallocFree and the same size. A
// large one is mapped from the system: its pages are zero without being
// written and only touched where used (memory from the allocator's heap would
// have to be cleared by hand, all of it). Failure as ddkMalloc/ddkSoftMalloc.
void* ddkCalloc(size_t size);
void* ddkSoftCalloc(size_t size);
void ddkCallocFree(void* p, size_t size);
// Zeroes a block of ddkCalloc in place, as a fresh block would be. (Skipping
// pages that are not resident would be wrong: a page swapped out is not
// resident and still holds its data.)
void ddkCallocClear(void* p, size_t size);
// The same allocations for blocks a manager holds all its life: given back,
// they are kept for the next manager asking the same size (a zero-filled one
// is cleared again), so that a process making many short-lived managers
// reuses memory already in place instead of having each fault in pages of
// its own. ddkMallocKept's block is uninitialised; ddkReallocKept resizes it
// (a large block shrunk is given back whole); give each back with its
// current size.
void* ddkCallocKept(size_t size);
void ddkCallocFreeKept(void* p, size_t size);
void* ddkMallocKept(size_t size);
void* ddkReallocKept(void* p, size_t oldSize, size_t size);
void ddkFreeKept(void* p, size_t size);
long long ddkCpuTime(void);
unsigned long ddkSoftDataLimit(void);
void ddkCallOutOfMemory(unsigned long size);
// Asks the kernel for huge pages on the 2 MiB-aligned part of [p, p + size)
// (large, randomly accessed arrays); a no-op where unsupported.
void ddkAdviseHugePages(void* p, size_t size);

// ---- Unique table (ddkTable.cpp) ---------------------------------------------
DdkManager* ddkInitTable(unsigned int numVars, unsigned int numVarsZ, unsigned int numSlots, unsigned int looseUpTo);
void ddkFreeTable(DdkManager* dd);
DdkNode* ddkAllocNode(DdkManager* dd);
DdkNode* ddkUniqueInter(DdkManager* dd, int index, DdkNode* T, DdkNode* E);
// Second half of ddkUniqueInter: (T, E) is not in the table and prev is its
// sorted insertion point; grows or collects the subtable when it is full and
// links a fresh node.
DdkNode* ddkUniqueInsert(DdkManager* dd, int index, DdkNode* T, DdkNode* E, DdkNode** prev);
DdkNode* ddkUniqueInterIVO(DdkManager* dd, int index, DdkNode* T, DdkNode* E);
DdkNode* ddkUniqueConst(DdkManager* dd, DdkLeaf value);
DdkNode* ddkUniqueInterZdd(DdkManager* dd, int index, DdkNode* T, DdkNode* E);
void ddkRehash(DdkManager* dd, int level);
void ddkSlowTableGrowth(DdkManager* dd);
int ddkResizeTableZdd(DdkManager* dd, int index);
int ddkInsertSubtables(DdkManager* dd, int n, int level);
int ddkDestroySubtables(DdkManager* dd, int n);
int ddkShrinkSubtable(DdkManager* dd, int level);
int ddkZddInitUniv(DdkManager* dd);
void ddkZddFreeUniv(DdkManager* dd);
unsigned int Ddk_Prime(unsigned int p);
void ddPatchTree(DdkManager* dd, MtrTreeNode* treenode);
int ddkStCountfree(void* key, void* value, void* arg);
void ddkUpdateCacheSlack(DdkManager* dd);

// A fresh block of node records threaded as a free list (null when memory
// is short); used by ddkAllocNode and by the reordering allocator.
DdkNode* ddkNewNodeBlock(DdkManager* dd);

// ---- Reordering (ddkReorder.cpp) ------------------------------------------------
// One step of a reordering method, held in a node record taken from the free
// list: the levels exchanged, method flags and the size after the step.
struct DdkMove {
  uint32_t x;       // upper level (overlays DdkNode::index)
  uint32_t y;       // lower level (overlays DdkNode::ref; 0 when given back)
  unsigned int flags;
  int size;
  DdkMove* next;
};
static_assert(sizeof(DdkMove) <= sizeof(DdkNode), "a move lives in a node record");
#define DDK_MOVE_FAILED ((DdkMove*)~(uintptr_t)0)

extern int ddTotalNumberSwapping;
// See Ddk_SetStopFlag.
extern volatile int* ddkStopFlag;
extern int ddkStopDeferrals;
inline bool ddkStopRequested() { return ddkStopFlag != nullptr && *ddkStopFlag != 0; }
// Takes a pending stop request (clears it) unless it is deferred: true when
// there was one.
inline bool ddkTakeStopRequest() {
  if (ddkStopDeferrals > 0 || !ddkStopRequested()) return false;
  *ddkStopFlag = 0;
  return true;
}
DdkNode* ddkDynamicAllocNode(DdkManager* dd);
void ddkFreeMoves(DdkManager* dd, DdkMove* moves);
int ddkSwapInPlace(DdkManager* dd, int x, int y);
int ddkSifting(DdkManager* dd, int lower, int upper);
int ddkSwapping(DdkManager* dd, int lower, int upper, int method);
int ddkBddAlignToZdd(DdkManager* dd);
int ddkNextHigh(DdkManager* dd, int x);
// Interaction matrix (ddkInteract.cpp).
int ddkInitInteract(DdkManager* dd);
void ddkFreeInteract(DdkManager* dd);
void ddkSetInteract(DdkManager* dd, int x, int y);
int ddkTestInteract(DdkManager* dd, int x, int y);
// Reordering methods (one file each) and the group-tree driver.
int ddkTreeSifting(DdkManager* dd, int method);
// Joins the group whose bottom is level x with the groups above it (as far
// up as lower) or below it (as far down as upper), as long as check answers
// 1 for the two levels that meet. ddkJoinAbove expects x a singleton.
void ddkJoinAbove(DdkManager* dd, int x, int lower, int (*check)(DdkManager*, int, int));
void ddkJoinBelow(DdkManager* dd, int x, int upper, int (*check)(DdkManager*, int, int));
// The moves of symmetric sifting: the group whose top is y up towards
// lower, or the group whose bottom is x down towards upper, joining
// symmetric neighbours on the way (a join records no step). 0 on failure;
// the steps made so far stay in *steps for the caller to give back.
int ddkSymmSiftingUp(DdkManager* dd, int y, int lower, DdkMove** steps);
int ddkSymmSiftingDown(DdkManager* dd, int x, int upper, DdkMove** steps);
// Undoes steps from the newest back to the smallest size met (size: the
// size before the first step). 0 when an exchange fails.
int ddkSymmSiftingBackward(DdkManager* dd, DdkMove* steps, int size);
int ddkSymmCheck(DdkManager* dd, int x, int y);
int ddkSymmSifting(DdkManager* dd, int lower, int upper);
int ddkSymmSiftingConv(DdkManager* dd, int lower, int upper);
int ddkWindowReorder(DdkManager* dd, int lower, int upper, int method);
int ddkAnnealing(DdkManager* dd, int lower, int upper);
int ddkGa(DdkManager* dd, int lower, int upper);
int ddkLinearAndSifting(DdkManager* dd, int lower, int upper);
int ddkLinearInPlace(DdkManager* dd, int x, int y);
void ddkUpdateInteractionMatrix(DdkManager* dd, int xindex, int yindex);
int ddkInitLinear(DdkManager* dd);
int ddkResizeLinear(DdkManager* dd);
int ddkExact(DdkManager* dd, int lower, int upper);
// The roots exact reordering counts in levels lower..upper: nodes that no
// node of the range points to, projection functions aside.
int ddkExactRoots(DdkManager* dd, int lower, int upper);
// Reordering size: nodes less isolated projection functions.
inline int ddkReorderSize(const DdkManager* dd) { return (int)dd->keys - dd->isolated; }
inline int ddkIsIsolated(const DdkManager* dd, int index) { return dd->vars[index] != nullptr && dd->vars[index]->ref == 1; }
// Moves the variable at level `from` to level `to` by adjacent exchanges;
// 0 when an exchange fails.
int ddkMoveVar(DdkManager* dd, int from, int to);
// The reordering pool of node records.
bool ddkPoolTake(DdkManager* dd, unsigned n);
inline DdkNode* ddkPoolPop(DdkManager* dd) {
  DdkNode* r = dd->pool;
  dd->pool = r->next;
  dd->poolCount--;
  return r;
}
inline void ddkPoolPut(DdkManager* dd, DdkNode* n) {
  n->ref = 0;
  n->next = dd->pool;
  dd->pool = n;
  dd->poolCount++;
}
void ddkPoolRelease(DdkManager* dd);
// Grows a level's slot array (during reordering) so that `want` keys fit.
void ddkGrowLevelArray(DdkManager* dd, DdkSubtable* st, int level, unsigned want);
// Makes room for n entries in the exchange scratch buffer; false when memory
// is short (callers then sweep the whole level instead).
bool ddkSwapBufReserve(DdkManager* dd, unsigned n);
// Unlinks the listed nodes of a BDD level whose count is still 0 from their
// sorted chains and gives them back; returns how many went.
unsigned ddkFreeListedDead(DdkManager* dd, DdkNode** list, int shift, DdkNode** cand, unsigned n);
// Move records: a new one in front of `next`, or null when memory is out.
DdkMove* ddkNewMove(DdkManager* dd, int x, int y, unsigned flags, int size, DdkMove* next);
int ddkNextLow(DdkManager* dd, int x);
void bddFixTree(DdkManager* dd, MtrTreeNode* treenode);

// ---- Consistency checks (ddkCheck.cpp) ---------------------------------------------
int ddkHeapProfile(DdkManager* dd);
void ddkPrintNode(DdkNode* f, FILE* fp);
// Debug listing of f on the manager's output stream, one line per node
// (a leaf value as its address, a number); 1 on success, 0 on failure.
int ddkP(DdkManager* dd, DdkNode* f);  // in ddkUtil.cpp
void ddkPrintVarGroups(DdkManager* dd, MtrTreeNode* root, int zdd, int silent);
void ddkGetBranches(DdkNode* g, DdkNode** g1, DdkNode** g0);

// ---- References (ddkRef.cpp) ---------------------------------------------------
void ddkReclaim(DdkManager* dd, DdkNode* n);
void ddkReclaimZdd(DdkManager* dd, DdkNode* n);
void ddkClearDeathRow(DdkManager* dd);
void ddkShrinkDeathRow(DdkManager* dd);
int ddkIsInDeathRow(DdkManager* dd, DdkNode* f);
int ddkTimesInDeathRow(DdkManager* dd, DdkNode* f);
int ddkGarbageCollect(DdkManager* dd, int clearCache);

// ---- Computed table (ddkCache.cpp) ---------------------------------------------
int ddkInitCache(DdkManager* dd, unsigned int cacheSize, unsigned int maxCacheSize);
void ddkCacheInsert1(DdkManager* dd, DdkOpTag op, DdkNode* f, DdkNode* data);
DdkNode* ddkCacheLookup1(DdkManager* dd, DdkOpTag op, DdkNode* f);
DdkNode* ddkCacheLookupZdd(DdkManager* dd, DdkOpTag op, DdkNode* f, DdkNode* g, DdkNode* h);
DdkNode* ddkCacheLookup2Zdd(DdkManager* dd, DdkOpTag op, DdkNode* f, DdkNode* g);
DdkNode* ddkCacheLookup1Zdd(DdkManager* dd, DdkOpTag op, DdkNode* f);
DdkNode* ddkConstantLookup(DdkManager* dd, DdkOpTag op, DdkNode* f, DdkNode* g, DdkNode* h);
void ddkCacheResize(DdkManager* dd);
void ddkCacheFlush(DdkManager* dd);
int ddkCacheProfile(DdkManager* dd, FILE* fp);
int ddkComputeFloorLog2(unsigned int value);
void ddkCacheClearDead(DdkManager* dd);

// ---- Local caches and operation hash tables (ddkLCache.cpp) ----------------------
DdkLocalCache* ddkLocalCacheInit(DdkManager* dd, unsigned int keySize, unsigned int cacheSize, unsigned int maxCacheSize);
void ddkLocalCacheQuit(DdkLocalCache* cache);
void ddkLocalCacheInsert(DdkLocalCache* cache, DdkNode** key, DdkNode* value);
DdkNode* ddkLocalCacheLookup(DdkLocalCache* cache, DdkNode** key);
void ddkLocalCacheClearDead(DdkManager* dd);
void ddkLocalCacheClearAll(DdkManager* dd);
DdkHashTable* ddkHashTableInit(DdkManager* dd, unsigned int keySize, unsigned int initSize);
void ddkHashTableQuit(DdkHashTable* hash);
int ddkHashTableInsert(DdkHashTable* hash, DdkNode** key, DdkNode* value, long long count);
int ddkHashTableInsert1(DdkHashTable* hash, DdkNode* f, DdkNode* value, long long count);
int ddkHashTableInsert2(DdkHashTable* hash, DdkNode* f, DdkNode* g, DdkNode* value, long long count);
int ddkHashTableInsert3(DdkHashTable* hash, DdkNode* f, DdkNode* g, DdkNode* h, DdkNode* value, long long count);
DdkNode* ddkHashTableLookup(DdkHashTable* hash, DdkNode** key);
DdkNode* ddkHashTableLookup1(DdkHashTable* hash, DdkNode* f);
DdkNode* ddkHashTableLookup2(DdkHashTable* hash, DdkNode* f, DdkNode* g);
DdkNode* ddkHashTableLookup3(DdkHashTable* hash, DdkNode* f, DdkNode* g, DdkNode* h);
int ddkHashTableResize(DdkHashTable* hash);

// ---- Recursive steps -------------------------------------------------------------
DdkNode* ddkBddIteRecur(DdkManager* dd, DdkNode* f, DdkNode* g, DdkNode* h);
DdkNode* ddkBddAndRecur(DdkManager* dd, DdkNode* f, DdkNode* g);
DdkNode* ddkBddXorRecur(DdkManager* dd, DdkNode* f, DdkNode* g);
int ddkBddLeqRecur(DdkManager* dd, DdkNode* f, DdkNode* g);
DdkNode* ddkBddIntersectRecur(DdkManager* dd, DdkNode* f, DdkNode* g);
DdkNode* ddkBddExistAbstractRecur(DdkManager* dd, DdkNode* f, DdkNode* cube);
DdkNode* ddkBddBooleanDiffRecur(DdkManager* dd, DdkNode* f, DdkNode* var);
DdkNode* ddkBddAndAbstractRecur(DdkManager* dd, DdkNode* f, DdkNode* g, DdkNode* cube);
DdkNode* ddk_bddCubeDiffRecur(DdkManager* dd, DdkNode* f, DdkNode* g);
DdkNode* ddkBddMakePrime(DdkManager* dd, DdkNode* cube, DdkNode* f);
DdkNode* ddkDecreasingRecur(DdkManager* dd, DdkNode* f, DdkNode* var);
bool ddkIsPositiveCube(DdkManager* dd, DdkNode* cube);
DdkNode* ddkBddPermuteRecur(DdkManager* dd, DdkHashTable* table, DdkNode* node, int* permut);
DdkNode* ddkBddVarMapRecur(DdkManager* dd, DdkNode* f);
DdkNode* ddkBddComposeRecur(DdkManager* dd, DdkNode* f, DdkNode* g, DdkNode* proj);
DdkNode* ddkBddVectorComposeRecur(DdkManager* dd, DdkHashTable* table, DdkNode* f, DdkNode** vector, int deepest);
DdkNode* ddkBddRestrictRecur(DdkManager* dd, DdkNode* f, DdkNode* c);
DdkNode* ddkBddConstrainRecur(DdkManager* dd, DdkNode* f, DdkNode* c);
int ddkBddConstrainDecomp(DdkManager* dd, DdkNode* f, DdkNode** decomp);
DdkNode* ddkCofactorRecur(DdkManager* dd, DdkNode* f, DdkNode* g);
int ddkCheckCube(DdkManager* dd, DdkNode* g);
DdkNode* ddkFindEssentialRecur(DdkManager* dd, DdkNode* f);
DdkNode* ddkBddLiteralSetIntersectionRecur(DdkManager* dd, DdkNode* f, DdkNode* g);
DdkNode* ddk_addApplyRecur(DdkManager* dd, DdkAddLeafOp op, DdkNode* f, DdkNode* g, void* data);
DdkNode* addAbstractRecur(DdkManager* dd, DdkAddLeafOp op, DdkNode* f, DdkNode* cube, void* data);
DdkNode* ddkAddIteRecur(DdkManager* dd, DdkNode* f, DdkNode* g, DdkNode* h);
DdkNode* ddk_addAndRecur(DdkManager* dd, DdkNode* f, DdkNode* g);
DdkNode* ddk_addOrRecur(DdkManager* dd, DdkNode* f, DdkNode* g);
DdkNode* ddk_addXorRecur(DdkManager* dd, DdkNode* f, DdkNode* g);
DdkNode* ddk_addIfThenRecur(DdkManager* dd, DdkNode* f, DdkNode* g);
DdkNode* ddk_addElseRecur(DdkManager* dd, DdkNode* f, DdkNode* g);
DdkNode* ddk_addCubeDiffRecur(DdkManager* dd, DdkNode* f, DdkNode* g);
DdkNode* ddkAddCmplRecur(DdkManager* dd, DdkNode* f);
DdkNode* addBddBooleanMap(DdkManager* dd, DdkNode* f);
DdkNode* ddBddToAddRecur(DdkManager* dd, DdkNode* f);
DdkNode* ddBddTo01AddRecur(DdkManager* dd, DdkNode* f);
DdkNode* ddkAddCmpl01Recur(DdkManager* dd, DdkNode* f);
DdkNode* ddkAddPermuteRecur(DdkManager* dd, DdkHashTable* table, DdkNode* node, int* permut);
DdkNode* ddkAddComposeRecur(DdkManager* dd, DdkNode* f, DdkNode* g, DdkNode* proj);
DdkNode* ddkAddRestrictRecur(DdkManager* dd, DdkNode* f, DdkNode* c);

// Runs a recursive step in the retry loop: repeated while an automatic
// reordering interrupted it.
template <class Step>
inline DdkNode* ddkRetry(DdkManager* dd, Step step) {
  DdkNode* r;
  do {
    dd->reordered = 0;
    r = step();
  } while (dd->reordered == 1);
  return r;
}

// The ADD node (index, t, e) over two referenced halves (equal halves give
// the half): on success the halves' references pass to the node (they are
// dropped without freeing); on failure both halves are released.
inline DdkNode* ddkAddMakeNode(DdkManager* dd, unsigned index, DdkNode* t, DdkNode* e) {
  DdkNode* r = t == e ? t : ddkUniqueInter(dd, (int)index, t, e);
  if (r == nullptr) {
    Ddk_RecursiveDeref(dd, t);
    Ddk_RecursiveDeref(dd, e);
    return nullptr;
  }
  t->ref--;
  e->ref--;
  return r;
}

// One expansion step of an ADD recursion on the variable `index`: the then
// half (held while the else half is computed), the else half, and the node
// over them. NULL, with nothing left referenced, when any part fails.
template <class Then, class Else>
inline DdkNode* ddkAddExpand(DdkManager* dd, unsigned index, Then thenHalf, Else elseHalf) {
  DdkNode* t = thenHalf();
  if (t == nullptr) return nullptr;
  t->ref++;
  DdkNode* e = elseHalf();
  if (e == nullptr) {
    Ddk_RecursiveDeref(dd, t);
    return nullptr;
  }
  e->ref++;
  return ddkAddMakeNode(dd, index, t, e);
}

// ---- Enumeration helpers (ddkUtil.cpp) -----------------------------------------
DdkNode** ddkNodeArray(DdkNode* f, int* n);
// Inserts every node reachable from f (regular nodes, leaves included) into
// a pointer-keyed st_table; 1, or 0 when an insertion fails (ddkExport.cpp).
struct st_table;
int ddkCollectNodes(DdkNode* f, st_table* table);

// ---- Inline computed-table access for two-operand operations (the hot path
// of every recursive step) --------------------------------------------------------
// The whole 32-bit key of a two-operand entry; its slot is the top bits
// (key >> cacheShift). A recursive step that keeps the key of its look-up
// stores its result without hashing again, and finds the right slot even when
// the table was resized meanwhile.
inline unsigned ddkCacheKey2(uintptr_t op, DdkNode* f, DdkNode* g) {
  return (((unsigned)op + (unsigned)(uintptr_t)f) * DDK_P1 + (unsigned)(uintptr_t)g) * DDK_P2;
}
inline unsigned ddkCacheHash2(uintptr_t op, DdkNode* f, DdkNode* g, int shift) {
  return ddkCacheKey2(op, f, g) >> shift;
}

// The hit-ratio test first: it is almost always false, while the slack
// usually allows a resize.
inline void ddkCacheMissed(DdkManager* dd) {
  dd->cacheMisses++;
  if (dd->cacheHits > dd->cacheMisses * dd->minHit && dd->cacheSlack >= 0) ddkCacheResize(dd);
}

inline DdkNode* ddkCacheHit(DdkManager* dd, DdkNode* data) {
  dd->cacheHits++;
  DdkNode* r = Ddk_Regular(data);
  if (r->ref == 0) ddkReclaim(dd, r);
  return data;
}

inline DdkNode* ddkCacheLookup2(DdkManager* dd, DdkOpTag op, DdkNode* f, DdkNode* g) {
  DdkCacheEntry* en = &dd->cache[ddkCacheHash2(op, f, g, dd->cacheShift)];
  if (en->data != nullptr && en->f == (uintptr_t)f && en->g == (uintptr_t)g && en->h == op)
    return ddkCacheHit(dd, en->data);
  ddkCacheMissed(dd);
  return nullptr;
}

// Look-up and insertion by a key from ddkCacheKey2.
inline DdkNode* ddkCacheLookup2Key(DdkManager* dd, DdkOpTag op, DdkNode* f, DdkNode* g, unsigned key) {
  DdkCacheEntry* en = &dd->cache[key >> dd->cacheShift];
  if (en->data != nullptr && en->f == (uintptr_t)f && en->g == (uintptr_t)g && en->h == op)
    return ddkCacheHit(dd, en->data);
  ddkCacheMissed(dd);
  return nullptr;
}

inline void ddkCacheInsert2Key(DdkManager* dd, DdkOpTag op, DdkNode* f, DdkNode* g, unsigned key, DdkNode* data) {
  DdkCacheEntry* en = &dd->cache[key >> dd->cacheShift];
  dd->cachecollisions += (uint64_t)(en->data != nullptr);
  dd->cacheinserts++;
  en->f = (uintptr_t)f;
  en->g = (uintptr_t)g;
  en->h = op;
  en->data = data;
}

inline void ddkCacheInsert2(DdkManager* dd, DdkOpTag op, DdkNode* f, DdkNode* g, DdkNode* data) {
  ddkCacheInsert2Key(dd, op, f, g, ddkCacheKey2(op, f, g), data);
}

// Insertion point of (T, E) in a sorted BDD chain (a chain ends in the
// sentinel, which sorts after every node).
inline DdkNode** ddkFindSorted(DdkNode** slot, DdkNode* T, DdkNode* E) {
  DdkNode** prev = slot;
  DdkNode* looking = *prev;
  while (T < looking->thenp) {
    prev = &looking->next;
    looking = *prev;
  }
  while (T == looking->thenp && E < looking->elsep) {
    prev = &looking->next;
    looking = *prev;
  }
  return prev;
}

// Brings back a dead node that a lookup found for (T, E). The children are
// held meanwhile: the recursive steps pass their results unreferenced, and a
// child of count 0 that is not dead must not be taken for one.
void ddkReclaimFound(DdkManager* dd, DdkNode* n);

// The unique-table lookup of (T, E) at the given level of index, inlined into
// the recursive operators (which know the level of their top variable); only
// a miss (a new node) leaves the caller. The chain walk is the one of
// ddkFindSorted, written out so that the node found stays in a register
// (measured: going through ddkFindSorted costs every operator an extra load
// per lookup).
inline DdkNode* ddkUniqueInterLevel(DdkManager* dd, unsigned index, unsigned level, DdkNode* T, DdkNode* E) {
  DdkSubtable* st = &dd->subtables[level];
  DdkNode** prev = &st->nodelist[ddkHash(T, E, st->shift)];
  DdkNode* looking = *prev;
  DDK_COUNT(dd, uniqueLookups);
  while (T < looking->thenp) {
    DDK_COUNT(dd, chainSteps);
    prev = &looking->next;
    looking = *prev;
  }
  while (T == looking->thenp && E < looking->elsep) {
    DDK_COUNT(dd, chainSteps);
    prev = &looking->next;
    looking = *prev;
  }
  if (looking->thenp == T && looking->elsep == E) {
    if (looking->ref == 0) ddkReclaimFound(dd, looking);
    return looking;
  }
  return ddkUniqueInsert(dd, (int)index, T, E, prev);
}

// ddkUniqueInter with the lookup inlined; a new variable leaves the caller.
inline DdkNode* ddkUniqueInterInline(DdkManager* dd, unsigned index, DdkNode* T, DdkNode* E) {
  if ((int)index >= dd->size) return ddkUniqueInter(dd, (int)index, T, E);
  return ddkUniqueInterLevel(dd, index, (unsigned)dd->perm[index], T, E);
}

// The BDD node (index, t, e), t != e, at the given level of index, in
// canonical form (see ddkBddMakeNode); the complement of t is taken out of
// both children and put back on the result without a branch.
inline DdkNode* ddkBddMakeNodeLevel(DdkManager* dd, unsigned index, unsigned level, DdkNode* t, DdkNode* e) {
  uintptr_t c = (uintptr_t)t & 1;
  DdkNode* r = ddkUniqueInterLevel(dd, index, level, (DdkNode*)((uintptr_t)t ^ c), (DdkNode*)((uintptr_t)e ^ c));
  return r == nullptr ? nullptr : (DdkNode*)((uintptr_t)r ^ c);
}

// The BDD node (index, t, e) in canonical form: a node with equal children is
// its child, and the then-edge of a stored node is never complemented (the
// complement moves to the result).
inline DdkNode* ddkBddMakeNode(DdkManager* dd, unsigned index, DdkNode* t, DdkNode* e) {
  if (t == e) return t;
  if (Ddk_IsComplement(t)) {
    DdkNode* r = ddkUniqueInterInline(dd, index, Ddk_Not(t), Ddk_Not(e));
    return r == nullptr ? nullptr : Ddk_Not(r);
  }
  return ddkUniqueInterInline(dd, index, t, e);
}

// The BDD node (index, t, e) over two referenced halves: on success the
// halves' references pass to the node (they are dropped without freeing); on
// failure both halves are released and the result is null.
inline DdkNode* ddkBddMakeNodeOver(DdkManager* dd, unsigned index, DdkNode* t, DdkNode* e) {
  DdkNode* r = ddkBddMakeNode(dd, index, t, e);
  if (r == nullptr) {
    Ddk_IterDerefBdd(dd, t);
    Ddk_IterDerefBdd(dd, e);
    return nullptr;
  }
  Ddk_Regular(t)->ref--;
  Ddk_Regular(e)->ref--;
  return r;
}

// ---- Inline computed-table access for three-operand operations (tags in
// bits 1-3 of the first word and 4 up of the second) ------------------------------
inline unsigned ddkCacheKey3(uintptr_t f, uintptr_t g, uintptr_t h) {
  return (((unsigned)f + (unsigned)h) * DDK_P1 + (unsigned)g) * DDK_P2;
}
inline unsigned ddkCacheHash3(uintptr_t f, uintptr_t g, uintptr_t h, int shift) { return ddkCacheKey3(f, g, h) >> shift; }

inline DdkNode* ddkCacheLookup(DdkManager* dd, DdkOpTag op, DdkNode* f, DdkNode* g, DdkNode* h) {
  uintptr_t uf = (uintptr_t)f | (op & 0xe);
  uintptr_t ug = (uintptr_t)g | (op >> 4);
  uintptr_t uh = (uintptr_t)h;
  DdkCacheEntry* en = &dd->cache[ddkCacheHash3(uf, ug, uh, dd->cacheShift)];
  if (en->data != nullptr && en->f == uf && en->g == ug && en->h == uh) return ddkCacheHit(dd, en->data);
  ddkCacheMissed(dd);
  return nullptr;
}

inline void ddkCacheInsert(DdkManager* dd, DdkOpTag op, DdkNode* f, DdkNode* g, DdkNode* h, DdkNode* data) {
  uintptr_t uf = (uintptr_t)f | (op & 0xe);
  uintptr_t ug = (uintptr_t)g | (op >> 4);
  uintptr_t uh = (uintptr_t)h;
  DdkCacheEntry* en = &dd->cache[ddkCacheHash3(uf, ug, uh, dd->cacheShift)];
  dd->cachecollisions += (uint64_t)(en->data != nullptr);
  dd->cacheinserts++;
  en->f = uf;
  en->g = ug;
  en->h = uh;
  en->data = data;
}

// The whole key of a three-operand entry (see ddkCacheKey2), and look-up and
// insertion by it.
inline unsigned ddkCacheKey(DdkOpTag op, DdkNode* f, DdkNode* g, DdkNode* h) {
  return ddkCacheKey3((uintptr_t)f | (op & 0xe), (uintptr_t)g | (op >> 4), (uintptr_t)h);
}

inline DdkNode* ddkCacheLookupKey(DdkManager* dd, DdkOpTag op, DdkNode* f, DdkNode* g, DdkNode* h, unsigned key) {
  DdkCacheEntry* en = &dd->cache[key >> dd->cacheShift];
  if (en->data != nullptr && en->f == ((uintptr_t)f | (op & 0xe)) && en->g == ((uintptr_t)g | (op >> 4)) &&
      en->h == (uintptr_t)h)
    return ddkCacheHit(dd, en->data);
  ddkCacheMissed(dd);
  return nullptr;
}

inline void ddkCacheInsertKey(DdkManager* dd, DdkOpTag op, DdkNode* f, DdkNode* g, DdkNode* h, unsigned key,
                              DdkNode* data) {
  DdkCacheEntry* en = &dd->cache[key >> dd->cacheShift];
  dd->cachecollisions += (uint64_t)(en->data != nullptr);
  dd->cacheinserts++;
  en->f = (uintptr_t)f | (op & 0xe);
  en->g = (uintptr_t)g | (op >> 4);
  en->h = (uintptr_t)h;
  en->data = data;
}
