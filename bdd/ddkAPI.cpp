// Public face of the manager: variables, leaves, per-variable flags,
// reordering switches, group trees, parameters and statistics.
#include "bdd/ddkInt.h"
#include "bdd/mtr.h"

#include <cmath>

// ---- Variables and leaves -------------------------------------------------

DdkNode* Ddk_bddNewVar(DdkManager* dd) {
  // The size doubles as the next free index, so the new variable always goes after the existing
  // ones. A size equal to DDK_MAXINDEX still passes, because that index itself is allowed.
  if (dd->size > DDK_MAXINDEX) return nullptr;
  return ddkUniqueInter(dd, dd->size, dd->trueL, Ddk_Not(dd->trueL));
}

DdkNode* Ddk_bddIthVar(DdkManager* dd, int i) {
  // The unsigned cast lets one comparison reject both ends of the range: -1 turns into a huge
  // value and fails just like an index above DDK_MAXINDEX.
  if ((unsigned)i > (unsigned)DDK_MAXINDEX) return nullptr;
  // An existing variable comes straight from vars. Only an index at or past size goes to the
  // unique table, which makes the node with TRUE as then child and the complement of TRUE as else
  // child.
  if (i < dd->size) return dd->vars[i];
  return ddkUniqueInter(dd, i, dd->trueL, Ddk_Not(dd->trueL));
}

DdkNode* Ddk_bddNewVarAtLevel(DdkManager* dd, int level) {
  if (dd->size > DDK_MAXINDEX) return nullptr;
  // A level at or past the end needs no insertion, so the level is simply used as the index. Since
  // size is not negative, a negative level falls through to the test below and is refused there.
  if (level >= dd->size) return Ddk_bddIthVar(dd, level);
  if (level < 0) return nullptr;
  if (!ddkInsertSubtables(dd, 1, level)) return nullptr;
  // The inserted variable takes the highest index, whatever its level. With four variables and
  // level 1, it sits at level 1 but has index 4, which is size - 1 once the insertion has raised
  // size to 5.
  return dd->vars[dd->size - 1];
}

// Gives the ADD form of variable i, whose else child is the FALSE leaf rather than a complemented
// TRUE. It is therefore a different node from the one Ddk_bddIthVar returns for the same index.
DdkNode* Ddk_addIthVar(DdkManager* dd, int i) {
  if ((unsigned)i > (unsigned)DDK_MAXINDEX) return nullptr;
  DdkNode* res;
  // A reordering during node creation sets the flag to 1 and the attempt has to be repeated.
  // Clearing the flag on each pass is what lets the loop end; a null result with the flag not at 1
  // is a real failure and is returned.
  do {
    dd->reordered = 0;
    res = ddkUniqueInter(dd, i, dd->trueL, dd->falseL);
  } while (dd->reordered == 1);
  return res;
}

DdkNode* Ddk_addNewVarAtLevel(DdkManager* dd, int level) {
  if (dd->size > DDK_MAXINDEX) return nullptr;
  if (level >= dd->size) return Ddk_addIthVar(dd, level);
  if (level < 0) return nullptr;
  // The insertion stays outside the retry loop below. Repeating it after a reordering would add
  // another variable on each pass, while looking up the node again is harmless.
  if (!ddkInsertSubtables(dd, 1, level)) return nullptr;
  DdkNode* res;
  do {
    dd->reordered = 0;
    res = ddkUniqueInter(dd, dd->size - 1, dd->trueL, dd->falseL);
  } while (dd->reordered == 1);
  return res;
}

DdkNode* Ddk_addConst(DdkManager* dd, DdkLeaf value) { return ddkUniqueConst(dd, value); }
DdkNode* Ddk_ReadOne(DdkManager* dd) { return dd->one; }
DdkNode* Ddk_ReadZero(DdkManager* dd) { return dd->zero; }
DdkNode* Ddk_ReadTrue(DdkManager* dd) { return dd->trueL; }
DdkNode* Ddk_ReadFalse(DdkManager* dd) { return dd->falseL; }
// BDD false is the complemented pointer to the TRUE leaf, not the separate FALSE leaf that
// Ddk_ReadFalse returns for ADDs. Pointer comparisons have to use the one that fits the kind of
// diagram.
DdkNode* Ddk_ReadLogicFalse(DdkManager* dd) { return Ddk_Not(dd->trueL); }
DdkNode* Ddk_ReadLogicZero(DdkManager* dd) { return Ddk_Not(dd->one); }

DdkNode* Ddk_ReadZddTrue(DdkManager* dd, int i) {
  // Null means either a negative i or a univ array that does not exist yet. Past the last ZDD
  // variable no variables remain to be covered, so the plain TRUE leaf is the answer.
  if (i < 0) return nullptr;
  if (i < dd->sizeZ) return dd->univ != nullptr ? dd->univ[i] : nullptr;
  return dd->trueL;
}

DdkNode* Ddk_ReadPlusInfinity(DdkManager* dd) { return dd->plusinfinity; }
DdkNode* Ddk_ReadMinusInfinity(DdkManager* dd) { return dd->minusinfinity; }
DdkNode* Ddk_ReadBackground(DdkManager* dd) { return dd->background; }
// Only the pointer changes here: the new background gains no reference and the old one loses none,
// so reference counts remain the caller's business.
void Ddk_SetBackground(DdkManager* dd, DdkNode* bck) { dd->background = bck; }
// The complement mark has to be stripped before the node is read, since a marked pointer is not
// the node's address.
unsigned int Ddk_NodeReadIndex(DdkNode* n) { return Ddk_Regular(n)->index; }

int Ddk_ReadPerm(DdkManager* dd, int i) {
  // Leaves carry this index and have no place in the order, so it maps to itself. The test must
  // precede the range check, which would otherwise answer -1, and it lets a caller pass on the
  // result of Ddk_NodeReadIndex without a special case.
  if (i == (int)DDK_CONST_INDEX) return (int)DDK_CONST_INDEX;
  if (i < 0 || i >= dd->size) return -1;
  return dd->perm[i];
}
// Inverse of Ddk_ReadPerm. If perm is {2, 0, 1}, variable 0 is at level 2 and invperm is {1, 2,
// 0}, so asking for level 2 gives back 0.
int Ddk_ReadInvPerm(DdkManager* dd, int level) {
  if (level == (int)DDK_CONST_INDEX) return (int)DDK_CONST_INDEX;
  if (level < 0 || level >= dd->size) return -1;
  return dd->invperm[level];
}
// ZDDs keep an order and a variable count of their own, so an index valid for Ddk_ReadPerm may
// yield -1 here, or another level.
int Ddk_ReadPermZdd(DdkManager* dd, int i) {
  if (i == (int)DDK_CONST_INDEX) return (int)DDK_CONST_INDEX;
  if (i < 0 || i >= dd->sizeZ) return -1;
  return dd->permZ[i];
}
int Ddk_ReadInvPermZdd(DdkManager* dd, int level) {
  if (level == (int)DDK_CONST_INDEX) return (int)DDK_CONST_INDEX;
  if (level < 0 || level >= dd->sizeZ) return -1;
  return dd->invpermZ[level];
}
// Unlike Ddk_bddIthVar, this never creates a variable; an index outside the current range just
// gives null.
DdkNode* Ddk_ReadVars(DdkManager* dd, int i) {
  if (i < 0 || i >= dd->size) return nullptr;
  return dd->vars[i];
}

// ---- Per-variable flags ------------------------------------------------------

namespace {
// Flags are stored in the subtables, which are ordered by level, so the index must first go
// through perm. With perm {2, 0, 1}, the flags of variable 0 are in subtables[2]. Null marks an
// unknown variable, and the accessors below turn it into their failure value.
inline DdkSubtable* varTable(DdkManager* dd, int index) {
  if (index < 0 || index >= dd->size) return nullptr;
  return &dd->subtables[dd->perm[index]];
}
}  // namespace

// Generated setters return 1 when the variable exists, even if the statement's own condition left
// the flag unchanged, and 0 when it does not.
#define DDK_SETTER(name, stmt)                   \
  int name(DdkManager* dd, int index) {          \
    DdkSubtable* st = varTable(dd, index);       \
    if (st == nullptr) return 0;                 \
    stmt;                                        \
    return 1;                                    \
  }
// The failure value is chosen per reader. Where it is -1, a caller must not use the result as a
// plain truth value, because -1 also counts as true.
#define DDK_READER(name, bad, expr)              \
  int name(DdkManager* dd, int index) {          \
    DdkSubtable* st = varTable(dd, index);       \
    if (st == nullptr) return bad;               \
    return (expr);                               \
  }

// varToBeGrouped holds one of four states: 0 none, 1 to be grouped, 2 hard group, 3 to be
// ungrouped. Setting or resetting the grouped state acts only on 0 and 1, so it cannot undo 2 or
// 3, whereas the hard group and ungroup setters overwrite any state. Ddk_bddIsVarToBeGrouped shows
// 3 as 0 but passes 2 through, so a hard group also reads as nonzero.
DDK_SETTER(Ddk_bddBindVar, st->bindVar = 1)
DDK_SETTER(Ddk_bddUnbindVar, st->bindVar = 0)
DDK_READER(Ddk_bddVarIsBound, 0, st->bindVar)
DDK_SETTER(Ddk_bddSetPiVar, st->varType = 0)
DDK_SETTER(Ddk_bddSetPsVar, st->varType = 1)
DDK_SETTER(Ddk_bddSetNsVar, st->varType = 2)
DDK_READER(Ddk_bddIsPiVar, -1, st->varType == 0)
DDK_READER(Ddk_bddIsPsVar, -1, st->varType == 1)
DDK_READER(Ddk_bddIsNsVar, -1, st->varType == 2)
DDK_READER(Ddk_bddReadPairIndex, -1, st->pairIndex)
DDK_SETTER(Ddk_bddSetVarToBeGrouped, if (st->varToBeGrouped <= 1) st->varToBeGrouped = 1)
DDK_SETTER(Ddk_bddSetVarHardGroup, st->varToBeGrouped = 2)
DDK_SETTER(Ddk_bddResetVarToBeGrouped, if (st->varToBeGrouped <= 1) st->varToBeGrouped = 0)
DDK_READER(Ddk_bddIsVarToBeGrouped, -1, st->varToBeGrouped == 3 ? 0 : st->varToBeGrouped)
DDK_SETTER(Ddk_bddSetVarToBeUngrouped, st->varToBeGrouped = 3)
DDK_READER(Ddk_bddIsVarToBeUngrouped, -1, st->varToBeGrouped == 3)
DDK_READER(Ddk_bddIsVarHardGroup, -1, st->varToBeGrouped == 2)

int Ddk_bddSetPairIndex(DdkManager* dd, int index, int pairIndex) {
  DdkSubtable* st = varTable(dd, index);
  if (st == nullptr) return 0;
  // The partner index is stored as given, without a range check. Ddk_bddReadPairIndex uses -1 for
  // an unknown variable, so a stored -1 could not be told apart from that.
  st->pairIndex = pairIndex;
  return 1;
}

// ---- Reordering switches ----------------------------------------------------

void Ddk_AutodynEnable(DdkManager* dd, int method) {
  dd->autoDyn = 1;
  // Method 0 means keep the current method, so reordering can be switched off and on again without
  // losing the choice.
  if (method != 0) dd->autoMethod = method;
  // Delayed dereferencing would keep nodes alive across a reordering.
  ddkClearDeathRow(dd);
  // The old size must be worked out before the depth is overwritten, because the reallocation
  // needs it. The row was emptied first, so shrinking it to one slot drops no pending dereference.
  const size_t bytes = sizeof(DdkNode*) * (size_t)dd->deathRowDepth;
  dd->deathRowDepth = 1;
  // With a depth of one, the mask of 0 and the position of 0 make slot 0 the only one in use.
  dd->deadMask = 0;
  dd->nextDead = 0;
  DdkNode** row = (DdkNode**)ddkReallocKept(dd->deathRow, bytes, sizeof(DdkNode*));
  // If the reallocation fails, the old, larger row stays in place. That is harmless, since the
  // depth of one means only its first slot is used.
  if (row != nullptr) dd->deathRow = row;
  dd->deathRow[0] = nullptr;
}
void Ddk_AutodynDisable(DdkManager* dd) { dd->autoDyn = 0; }
int Ddk_ReorderingStatus(DdkManager* dd, int* method) {
  // Callers interested only in the on/off state may pass null for method.
  if (method) *method = dd->autoMethod;
  return dd->autoDyn;
}
// Same convention for method 0 as in the BDD version, but the death row is left as it is.
void Ddk_AutodynEnableZdd(DdkManager* dd, int method) {
  dd->autoDynZ = 1;
  if (method != 0) dd->autoMethodZ = method;
}
void Ddk_AutodynDisableZdd(DdkManager* dd) { dd->autoDynZ = 0; }
int Ddk_ReorderingStatusZdd(DdkManager* dd, int* method) {
  if (method) *method = dd->autoMethodZ;
  return dd->autoDynZ;
}
// Each name tells which diagrams get realigned: realign makes ZDDs follow the BDD order, and
// realignZ, set by the bdd functions below, makes BDDs follow the ZDD order.
void Ddk_zddRealignEnable(DdkManager* dd) { dd->realign = 1; }
void Ddk_zddRealignDisable(DdkManager* dd) { dd->realign = 0; }
int Ddk_zddRealignmentEnabled(DdkManager* dd) { return dd->realign; }
void Ddk_bddRealignEnable(DdkManager* dd) { dd->realignZ = 1; }
void Ddk_bddRealignDisable(DdkManager* dd) { dd->realignZ = 0; }
int Ddk_bddRealignmentEnabled(DdkManager* dd) { return dd->realignZ; }
unsigned int Ddk_ReadNextReordering(DdkManager* dd) { return dd->nextDyn; }
void Ddk_SetNextReordering(DdkManager* dd, unsigned int next) { dd->nextDyn = next; }

namespace {
// Replaces each group's stored first level (read as a variable index) by that
// index's current level, remembering the index.
void fixTree(MtrTreeNode* t, const int* perm, int size) {
  // Siblings are walked by the loop and children by recursion, so stack depth follows the nesting
  // of groups, not their number.
  for (; t != nullptr; t = t->younger) {
    // The index has to be saved before low is replaced. With perm {2, 0, 1}, a group with low 0
    // ends with index 0 and low 2. A second run would take that 2 for an index and move the group
    // again, so a tree is converted just once.
    t->index = t->low;
    // A group that starts at a variable not yet created has no level to look up, so its low stays
    // unchanged.
    if (t->low < (unsigned)size) t->low = (unsigned)perm[t->low];
    if (t->child != nullptr) fixTree(t->child, perm, size);
  }
}
}  // namespace

// The manager takes ownership of the tree: it is rewritten in place here and freed by the next
// Ddk_SetTree or by Ddk_FreeTree. The caller supplies variable indices in low, not levels. Passing
// null just removes the current tree.
void Ddk_SetTree(DdkManager* dd, MtrTreeNode* tree) {
  if (dd->tree != nullptr) Mtr_FreeTree(dd->tree);
  dd->tree = tree;
  if (tree != nullptr) fixTree(tree, dd->perm, dd->size);
}
void Ddk_SetZddTree(DdkManager* dd, MtrTreeNode* tree) {
  if (dd->treeZ != nullptr) Mtr_FreeTree(dd->treeZ);
  dd->treeZ = tree;
  if (tree != nullptr) fixTree(tree, dd->permZ, dd->sizeZ);
}
MtrTreeNode* Ddk_ReadTree(DdkManager* dd) { return dd->tree; }
MtrTreeNode* Ddk_ReadZddTree(DdkManager* dd) { return dd->treeZ; }
void Ddk_FreeTree(DdkManager* dd) {
  if (dd->tree != nullptr) Mtr_FreeTree(dd->tree);
  // Clearing the pointer keeps a later Ddk_SetTree or Ddk_FreeTree from freeing the same tree
  // twice.
  dd->tree = nullptr;
}
void Ddk_FreeZddTree(DdkManager* dd) {
  if (dd->treeZ != nullptr) Mtr_FreeTree(dd->treeZ);
  dd->treeZ = nullptr;
}

// ---- Parameters ----------------------------------------------------------------

unsigned int Ddk_ReadMinHit(DdkManager* dd) { return (unsigned int)(0.5 + 100 * dd->minHit / (1 + dd->minHit)); }
void Ddk_SetMinHit(DdkManager* dd, unsigned int hr) {
  // A 100% rate would make minHit infinite: reading it back and sizing a local
  // cache from it would then convert NaN and infinity to integers.
  if (hr == 100) hr = 99;
  // A rate of 30% is stored as 30 / 70, about 0.43, and a rate of 99% as 99.
  dd->minHit = (double)hr / (100.0 - (double)hr);
}
unsigned int Ddk_ReadLooseUpTo(DdkManager* dd) { return dd->looseUpTo; }
void Ddk_SetLooseUpTo(DdkManager* dd, unsigned int lut) {
  // Zero asks for a default scaled to the data limit. Ddk_SetMaxCacheHard treats zero the same way
  // with its own divisor.
  if (lut == 0) lut = (unsigned int)(ddkSoftDataLimit() / 160);
  dd->looseUpTo = lut;
}
unsigned int Ddk_ReadMaxCacheHard(DdkManager* dd) { return dd->maxCacheHard; }
void Ddk_SetMaxCacheHard(DdkManager* dd, unsigned int mc) {
  if (mc == 0) mc = (unsigned int)(ddkSoftDataLimit() / 96);
  dd->maxCacheHard = mc;
}
// The slack is signed, and unsigned wraparound makes a negative one subtract correctly: 1024 slots
// with a slack of -1000 give 2048 - 1000 = 1048.
unsigned int Ddk_ReadMaxCache(DdkManager* dd) { return 2 * dd->cacheSlots + (unsigned)dd->cacheSlack; }
int Ddk_ReadSiftMaxVar(DdkManager* dd) { return dd->siftMaxVar; }
void Ddk_SetSiftMaxVar(DdkManager* dd, int smv) { dd->siftMaxVar = smv; }
int Ddk_ReadSiftMaxSwap(DdkManager* dd) { return dd->siftMaxSwap; }
void Ddk_SetSiftMaxSwap(DdkManager* dd, int sms) { dd->siftMaxSwap = sms; }
double Ddk_ReadMaxGrowth(DdkManager* dd) { return dd->maxGrowth; }
void Ddk_SetMaxGrowth(DdkManager* dd, double mg) { dd->maxGrowth = mg; }
double Ddk_ReadMaxGrowthAlternate(DdkManager* dd) { return dd->maxGrowthAlt; }
void Ddk_SetMaxGrowthAlternate(DdkManager* dd, double mg) { dd->maxGrowthAlt = mg; }
int Ddk_ReadReorderingCycle(DdkManager* dd) { return dd->reordCycle; }
void Ddk_SetReorderingCycle(DdkManager* dd, int cycle) { dd->reordCycle = cycle; }
uint64_t Ddk_ReadEpsilon(DdkManager* dd) { return dd->epsilon; }
void Ddk_SetEpsilon(DdkManager* dd, uint64_t ep) { dd->epsilon = ep; }
int Ddk_ReadGroupcheck(DdkManager* dd) { return dd->groupcheck; }
void Ddk_SetGroupcheck(DdkManager* dd, int gc) { dd->groupcheck = gc; }
int Ddk_GarbageCollectionEnabled(DdkManager* dd) { return dd->gcEnabled; }
void Ddk_EnableGarbageCollection(DdkManager* dd) { dd->gcEnabled = 1; }
void Ddk_DisableGarbageCollection(DdkManager* dd) { dd->gcEnabled = 0; }
// The field has inverted sense: 0 means dead nodes are counted, and all bits set means they are
// not. Go through these three functions rather than testing the field as a flag.
int Ddk_DeadAreCounted(DdkManager* dd) { return dd->countDead == 0 ? 1 : 0; }
void Ddk_TurnOnCountDead(DdkManager* dd) { dd->countDead = 0; }
void Ddk_TurnOffCountDead(DdkManager* dd) { dd->countDead = 0xffffffffu; }
int Ddk_ReadRecomb(DdkManager* dd) { return dd->recomb; }
void Ddk_SetRecomb(DdkManager* dd, int recomb) { dd->recomb = recomb; }
int Ddk_ReadSymmviolation(DdkManager* dd) { return dd->symmviolation; }
void Ddk_SetSymmviolation(DdkManager* dd, int v) { dd->symmviolation = v; }
int Ddk_ReadArcviolation(DdkManager* dd) { return dd->arcviolation; }
void Ddk_SetArcviolation(DdkManager* dd, int v) { dd->arcviolation = v; }
int Ddk_ReadPopulationSize(DdkManager* dd) { return dd->populationSize; }
void Ddk_SetPopulationSize(DdkManager* dd, int v) { dd->populationSize = v; }
int Ddk_ReadNumberXovers(DdkManager* dd) { return dd->numberXovers; }
void Ddk_SetNumberXovers(DdkManager* dd, int v) { dd->numberXovers = v; }
unsigned int Ddk_ReadMaxLive(DdkManager* dd) { return dd->maxLive; }
void Ddk_SetMaxLive(DdkManager* dd, unsigned int maxLive) { dd->maxLive = maxLive; }
unsigned long long Ddk_ReadMaxMemory(DdkManager* dd) { return dd->maxmemhard; }
// Returns the limit just stored, not the previous one.
unsigned long long Ddk_SetMaxMemory(DdkManager* dd, unsigned long long maxMemory) {
  dd->maxmemhard = maxMemory;
  return maxMemory;
}
FILE* Ddk_ReadStdout(DdkManager* dd) { return dd->out; }
void Ddk_SetStdout(DdkManager* dd, FILE* fp) { dd->out = fp; }
FILE* Ddk_ReadStderr(DdkManager* dd) { return dd->err; }
void Ddk_SetStderr(DdkManager* dd, FILE* fp) { dd->err = fp; }
int Ddk_ReadErrorCode(DdkManager* dd) { return dd->errorCode; }
// Reading the error code does not reset it, so clear it before an operation whose outcome is to be
// told apart from an earlier failure.
void Ddk_ClearErrorCode(DdkManager* dd) { dd->errorCode = DDK_NO_ERROR; }

// ---- Statistics ------------------------------------------------------------------

int Ddk_ReadSize(DdkManager* dd) { return dd->size; }
int Ddk_ReadZddSize(DdkManager* dd) { return dd->sizeZ; }
unsigned int Ddk_ReadSlots(DdkManager* dd) { return dd->slots; }
unsigned int Ddk_ReadKeys(DdkManager* dd) { return dd->keys; }
unsigned int Ddk_ReadDead(DdkManager* dd) { return dd->dead; }
unsigned int Ddk_ReadMinDead(DdkManager* dd) { return dd->minDead; }
unsigned int Ddk_ReadReorderings(DdkManager* dd) { return dd->reorderings; }
unsigned long Ddk_ReadOrderChanges(DdkManager* dd) { return dd->orderChanges; }
long long Ddk_ReadReorderingTime(DdkManager* dd) { return dd->reordTime; }
long long Ddk_ReadGarbageCollectionTime(DdkManager* dd) { return dd->GCTime; }
int Ddk_ReadGarbageCollections(DdkManager* dd) { return dd->garbageCollections; }
unsigned long long Ddk_ReadMemoryInUse(DdkManager* dd) { return dd->memused; }
unsigned int Ddk_ReadCacheSlots(DdkManager* dd) { return dd->cacheSlots; }
double Ddk_ReadCacheLookUps(DdkManager* dd) {
  // Both the current counters and the accumulated totals are added. Ddk_ReadCacheHits does the
  // same, so dividing the two gives a consistent hit rate.
  return dd->cacheHits + dd->cacheMisses + dd->totCachehits + dd->totCacheMisses;
}
double Ddk_ReadCacheHits(DdkManager* dd) { return dd->cacheHits + dd->totCachehits; }
// This reader and the five after it ignore the manager and return -1.0, which no real count can
// equal. Callers should take a negative value as no data.
double Ddk_ReadRecursiveCalls(DdkManager*) { return -1.0; }
double Ddk_ReadNodesFreed(DdkManager*) { return -1.0; }
double Ddk_ReadNodesDropped(DdkManager*) { return -1.0; }
double Ddk_ReadUniqueLookUps(DdkManager*) { return -1.0; }
double Ddk_ReadUniqueLinks(DdkManager*) { return -1.0; }
double Ddk_ReadSwapSteps(DdkManager*) { return -1.0; }

double Ddk_ReadCacheUsedSlots(DdkManager* dd) {
  double used = 0;
  // Walks the whole cache, so the cost grows with its size. The result is a fraction, for example
  // 0.25 for 256 filled entries out of 1024.
  for (unsigned i = 0; i < dd->cacheSlots; i++) used += dd->cache[i].data != nullptr;
  return used / dd->cacheSlots;
}

double Ddk_ReadUsedSlots(DdkManager* dd) {
  double used = 0;
  for (int i = 0; i < dd->size; i++) {
    DdkSubtable* st = &dd->subtables[i];
    // Chains in the BDD and ADD tables end at the sentinel, so an empty bucket points to it. The
    // ZDD and constant tables below end their chains with null and need the other test. A bucket
    // counts once however long its chain is.
    for (unsigned j = 0; j < st->slots; j++) used += st->nodelist[j] != &dd->sentinel;
  }
  for (int i = 0; i < dd->sizeZ; i++) {
    DdkSubtable* st = &dd->subtableZ[i];
    for (unsigned j = 0; j < st->slots; j++) used += st->nodelist[j] != nullptr;
  }
  for (unsigned j = 0; j < dd->constants.slots; j++) used += dd->constants.nodelist[j] != nullptr;
  return used / dd->slots;
}

double Ddk_ExpectedUsedSlots(DdkManager* dd) {
  double empty = 0;
  for (int i = 0; i < dd->size; i++) {
    DdkSubtable* st = &dd->subtables[i];
    // With n keys spread at random over s buckets, about s * exp(-n / s) buckets stay empty: 256
    // keys in 256 buckets leave about 94 empty, or 63% used. The cast comes before the minus sign
    // because negating the unsigned key count would wrap around. A measured value from
    // Ddk_ReadUsedSlots well below this points to uneven hashing.
    empty += st->slots * exp(-(double)st->keys / st->slots);
  }
  for (int i = 0; i < dd->sizeZ; i++) {
    DdkSubtable* st = &dd->subtableZ[i];
    empty += st->slots * exp(-(double)st->keys / st->slots);
  }
  empty += dd->constants.slots * exp(-(double)dd->constants.keys / dd->constants.slots);
  return 1.0 - empty / dd->slots;
}

long Ddk_ReadPeakNodeCount(DdkManager* dd) {
  long count = 0;
  // The first word of each block links to the next one. Whole blocks are counted, so the result is
  // allocated capacity in multiples of DDK_BLOCK_NODES, not nodes in use.
  for (DdkNode** block = dd->memoryList; block != nullptr; block = (DdkNode**)block[0]) count += DDK_BLOCK_NODES;
  return count;
}

int Ddk_ReadPeakLiveNodeCount(DdkManager* dd) {
  // The stored peak is brought up to date before it is read, so this reader may modify the
  // manager.
  ddkRaisePeak(dd);
  return (int)dd->peakLiveNodes;
}

long Ddk_ReadNodeCount(DdkManager* dd) {
  // Pending dereferences must be carried out first, or nodes that are already released would still
  // count as live.
  ddkClearDeathRow(dd);
  long count = (long)(dd->keys - dd->dead);
  for (int i = 0; i < dd->size; i++) {
    // A variable with a single reference is held just by the manager and is not counted as the
    // user's; the FALSE leaf below is treated the same way. With 10 keys, 2 dead, two such
    // variables and an otherwise unused FALSE leaf, the result is 8 - 2 - 1 = 5.
    if (dd->vars[i] != nullptr && dd->vars[i]->ref == 1) count--;
  }
  if (dd->falseL != nullptr && dd->falseL->ref == 1) count--;
  return count;
}

// With no ZDD keys at all this gives 2. Ddk_PrintInfo prints its live ZDD count without the added
// 2, so the two figures differ by that amount.
long Ddk_zddReadNodeCount(DdkManager* dd) { return (long)(dd->keysZ - dd->deadZ + 2); }

// Returns 1 when everything was written and 0 at the first failed write, which may leave a partial
// report. Printing also refreshes the live-node peak through Ddk_ReadPeakLiveNodeCount.
int Ddk_PrintInfo(DdkManager* dd, FILE* fp) {
  const char* yes = "yes";
  const char* no = "no";
  int method = 0, methodZ = 0;
  int dyn = Ddk_ReorderingStatus(dd, &method);
  int dynZ = Ddk_ReorderingStatusZdd(dd, &methodZ);
// The macro returns from the enclosing function on a write error, so nothing that needs releasing
// may be held across its uses.
#define DDK_PR(...)                          \
  do {                                       \
    if (fprintf(fp, __VA_ARGS__) < 0) return 0; \
  } while (0)
  DDK_PR("**** DDK modifiable parameters ****\n");
  DDK_PR("Hard limit for cache size: %u\n", Ddk_ReadMaxCacheHard(dd));
  DDK_PR("Cache hit threshold for resizing: %u%%\n", Ddk_ReadMinHit(dd));
  DDK_PR("Garbage collection enabled: %s\n", dd->gcEnabled ? yes : no);
  DDK_PR("Limit for fast unique table growth: %u\n", dd->looseUpTo);
  DDK_PR("Maximum number of variables sifted per reordering: %d\n", dd->siftMaxVar);
  DDK_PR("Maximum number of variable swaps per reordering: %d\n", dd->siftMaxSwap);
  DDK_PR("Maximum growth while sifting a variable: %g\n", dd->maxGrowth);
  DDK_PR("Dynamic reordering of BDDs enabled: %s\n", dyn ? yes : no);
  DDK_PR("Default BDD reordering method: %d\n", method);
  DDK_PR("Dynamic reordering of ZDDs enabled: %s\n", dynZ ? yes : no);
  DDK_PR("Default ZDD reordering method: %d\n", methodZ);
  DDK_PR("Realignment of ZDDs to BDDs enabled: %s\n", dd->realign ? yes : no);
  DDK_PR("Realignment of BDDs to ZDDs enabled: %s\n", dd->realignZ ? yes : no);
  DDK_PR("Dead nodes counted in triggering reordering: %s\n", Ddk_DeadAreCounted(dd) ? yes : no);
  DDK_PR("Group checking criterion: %d\n", dd->groupcheck);
  DDK_PR("Recombination threshold: %d\n", dd->recomb);
  DDK_PR("Symmetry violation threshold: %d\n", dd->symmviolation);
  DDK_PR("Arc violation threshold: %d\n", dd->arcviolation);
  DDK_PR("GA population size: %d\n", dd->populationSize);
  DDK_PR("Number of crossovers for GA: %d\n", dd->numberXovers);
  DDK_PR("Next reordering threshold: %u\n", dd->nextDyn);
  DDK_PR("**** DDK non-modifiable parameters ****\n");
  DDK_PR("Memory in use: %lu\n", (unsigned long)dd->memused);
  DDK_PR("Peak number of nodes: %ld\n", Ddk_ReadPeakNodeCount(dd));
  DDK_PR("Peak number of live nodes: %d\n", Ddk_ReadPeakLiveNodeCount(dd));
  DDK_PR("Number of BDD variables: %d\n", dd->size);
  DDK_PR("Number of ZDD variables: %d\n", dd->sizeZ);
  DDK_PR("Number of cache entries: %u\n", dd->cacheSlots);
  DDK_PR("Number of cache look-ups: %.0f\n", Ddk_ReadCacheLookUps(dd));
  DDK_PR("Number of cache hits: %.0f\n", Ddk_ReadCacheHits(dd));
  DDK_PR("Number of cache insertions: %.0f\n", (double)dd->cacheinserts);
  DDK_PR("Number of cache collisions: %.0f\n", (double)dd->cachecollisions);
  DDK_PR("Number of cache deletions: %.0f\n", dd->cachedeletions);
  // The cache profile writes its own lines to fp at this point, and its failure ends the report
  // like any other write error.
  if (!ddkCacheProfile(dd, fp)) return 0;
  DDK_PR("Soft limit for cache size: %u\n", Ddk_ReadMaxCache(dd));
  DDK_PR("Number of buckets in unique table: %u\n", dd->slots);
  // Both functions return fractions, hence the factor of 100.
  DDK_PR("Used buckets in unique table: %.2f%% (expected %.2f%%)\n", 100.0 * Ddk_ReadUsedSlots(dd),
         100.0 * Ddk_ExpectedUsedSlots(dd));
  DDK_PR("Number of BDD and ADD nodes: %u\n", dd->keys);
  DDK_PR("Number of ZDD nodes: %u\n", dd->keysZ);
  DDK_PR("Number of dead BDD and ADD nodes: %u\n", dd->dead);
  DDK_PR("Number of dead ZDD nodes: %u\n", dd->deadZ);
  DDK_PR("Number of LIVE BDD and ADD nodes: %u\n", dd->keys - dd->dead);
  DDK_PR("Number of LIVE ZDD nodes: %u\n", dd->keysZ - dd->deadZ);
  DDK_PR("Total number of nodes allocated: %.0f\n", dd->allocated);
  DDK_PR("Total number of nodes reclaimed: %.0f\n", dd->reclaimed);
  DDK_PR("Garbage collections so far: %d\n", dd->garbageCollections);
  // Times are kept in milliseconds, so 1500 prints as 1.50 sec.
  DDK_PR("Time for garbage collection: %.2f sec\n", (double)dd->GCTime / 1000.0);
  DDK_PR("Reorderings so far: %d\n", (int)dd->reorderings);
  DDK_PR("Time for reordering: %.2f sec\n", (double)dd->reordTime / 1000.0);
#undef DDK_PR
  return 1;
}
