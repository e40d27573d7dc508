// Public interface of the decision-diagram package: one manager holds every
// BDD, ADD and ZDD node of a run. A diagram is a handle, the address of a
// DdkNode whose bit 0 is the complement mark (only BDD handles and BDD
// else-edges carry it). Every handle returned by a public operation is
// unreferenced: the receiver takes a reference with Ddk_Ref and releases it
// with Ddk_RecursiveDeref. Failures return null / 0 / -1 and leave an error
// code in the manager (Ddk_ReadErrorCode).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct DdkManager;
struct DdkGen;
struct MtrTreeNode;

// ADD leaf values are opaque pointers given by the manager's creator (the
// core's expression nodes); the package compares them by address only.
typedef void* DdkLeaf;

// One node, 32 bytes and 32-byte aligned, so the four low address bits are
// free: bit 0 of a handle is the complement mark, bits 1-3 of operand words
// in the computed table carry operation tags.
struct DdkNode {
  uint32_t index;   // variable index, DDK_CONST_INDEX for a leaf
  uint32_t ref;     // reference count (plain, no saturation)
  DdkNode* next;    // hash-chain link / free-list link; bit 0 = visit mark
  DdkNode* thenp;   // then child (always regular); leaf: its value
  DdkNode* elsep;   // else child (may be complemented); unused by leaves
};

enum : uint32_t { DDK_CONST_INDEX = 0x7fffffffu };
enum : int { DDK_MAXINDEX = 2147483645 };

enum Ddk_ErrorType {
  DDK_NO_ERROR = 0,
  DDK_MEMORY_OUT = 1,
  DDK_TOO_MANY_NODES = 2,
  DDK_MAX_MEM_EXCEEDED = 3,
  DDK_INVALID_ARG = 4,
  DDK_INTERNAL_ERROR = 5,
  DDK_INTERRUPTED = 6  // a stop request (Ddk_SetStopFlag) ended the operation
};

// Hook lists of a manager.
enum Ddk_HookType { DDK_PRE_GC_HOOK = 0, DDK_POST_GC_HOOK = 1, DDK_PRE_REORDERING_HOOK = 2, DDK_POST_REORDERING_HOOK = 3 };

typedef int (*DdkHookFn)(DdkManager*, const char*, void*);

// Leaf callbacks supplied by the manager's creator; all get the user data last.
typedef void (*DdkPrintLeafFn)(DdkManager*, FILE*, DdkLeaf, void*);
typedef char* (*DdkRenderLeafFn)(DdkManager*, DdkLeaf, void*);
typedef void (*DdkTypeErrorFn)(DdkManager*, FILE*, DdkLeaf, void*);
typedef void (*DdkFatalErrorFn)(DdkManager*, FILE*, const char*, void*);

// ---- Runtime services --------------------------------------------------
// The package allocates through these hooks. By default it uses its own
// malloc-based allocator with its own process-wide out-of-memory handler
// (which ends the process); the runtime can install its MMalloc family, the
// address of its handler variable, its CPU clock and data-limit reader.
typedef void (*DdkOutOfMemFn)(unsigned long size);
struct DdkRuntime {
  void* (*mmalloc)(size_t);           // on failure: calls *outOfMemory, null if it returns
  void* (*mmrealloc)(void*, size_t);  // same failure behaviour
  void (*mmfree)(void*);
  DdkOutOfMemFn* outOfMemory;         // the process-wide handler variable
  long long (*cpuTime)(void);         // user CPU time in milliseconds
  unsigned long (*softDataLimit)(void);
};
void Ddk_SetRuntime(const DdkRuntime* rt);  // null fields keep the built-in service
DdkOutOfMemFn* Ddk_OutOfMemoryHandlerSlot(void);
void Ddk_OutOfMem(unsigned long size);      // the soft handler: reports and returns

// ---- Handle helpers ----------------------------------------------------
inline DdkNode* Ddk_Regular(DdkNode* p) { return (DdkNode*)((uintptr_t)p & ~(uintptr_t)1); }
inline DdkNode* Ddk_Complement(DdkNode* p) { return (DdkNode*)((uintptr_t)p | (uintptr_t)1); }
inline DdkNode* Ddk_Not(DdkNode* p) { return (DdkNode*)((uintptr_t)p ^ (uintptr_t)1); }
inline DdkNode* Ddk_NotCond(DdkNode* p, int c) { return (DdkNode*)((uintptr_t)p ^ (uintptr_t)(c != 0)); }
inline int Ddk_IsComplement(DdkNode* p) { return (int)((uintptr_t)p & 1); }
inline int Ddk_IsConstant(DdkNode* p) { return Ddk_Regular(p)->index == DDK_CONST_INDEX; }
inline DdkNode* Ddk_T(DdkNode* p) { return Ddk_Regular(p)->thenp; }
inline DdkNode* Ddk_E(DdkNode* p) { return Ddk_Regular(p)->elsep; }
inline DdkLeaf Ddk_V(DdkNode* p) { return (DdkLeaf)Ddk_Regular(p)->thenp; }

// ---- Manager -----------------------------------------------------------
DdkManager* Ddk_Init(unsigned int numVars, unsigned int numVarsZ, unsigned int numSlots, unsigned int cacheSize,
                     unsigned long long maxMemory, DdkLeaf zero, DdkLeaf one, DdkLeaf falseLeaf, DdkLeaf trueLeaf,
                     DdkPrintLeafFn printLeaf, DdkRenderLeafFn renderLeaf, DdkTypeErrorFn typeError,
                     DdkFatalErrorFn fatalError, void* userData);
void Ddk_Quit(DdkManager* dd);

// ---- References and garbage collection -----------------------------------
void Ddk_Ref(DdkNode* n);
void Ddk_Deref(DdkNode* n);
void Ddk_RecursiveDeref(DdkManager* dd, DdkNode* n);
void Ddk_IterDerefBdd(DdkManager* dd, DdkNode* n);
void Ddk_DelayedDerefBdd(DdkManager* dd, DdkNode* n);
void Ddk_RecursiveDerefZdd(DdkManager* dd, DdkNode* n);
int Ddk_CheckZeroRef(DdkManager* dd);
int Ddk_AddHook(DdkManager* dd, DdkHookFn f, int where);
int Ddk_RemoveHook(DdkManager* dd, DdkHookFn f, int where);
int Ddk_IsInHook(DdkManager* dd, DdkHookFn f, int where);

// ---- Reordering and consistency checks ------------------------------------
// Method codes: 0 the automatic method, 1 none, 2 random, 3 random around a
// pivot, 4 sifting, 5 sifting to convergence, 6/7 symmetric sifting, 8-10
// windows of 2-4 levels, 11-13 their converging forms, 14/15 group sifting,
// 16 annealing, 17 genetic, 18/19 linear sifting, 20 lazy sifting, 21 exact.
// Each group of the variable group tree is reordered on its own and moves
// as one block.
int Ddk_ReduceHeap(DdkManager* dd, int method, int minsize);
// A process-wide stop request (set by the shell's interrupt handler):
// while it reads non-zero, sifting moves no further variable, so that a
// reordering ends soon with the order reached so far. The next node
// allocation that finds the free list empty (one read of the flag per block
// of nodes) takes the request: it clears the flag and fails with
// DDK_INTERRUPTED, so that the operation under way returns null soon. The
// request is taken once, so that what runs while the caller unwinds (its
// clean-up) builds diagrams as usual. Null (the default) disables it.
// Between Ddk_DeferStop and Ddk_ResumeStop (they nest) no allocation takes
// the request, for a caller whose tables must not be left half made;
// reorderings still stop.
void Ddk_SetStopFlag(volatile int* flag);
void Ddk_DeferStop(void);
void Ddk_ResumeStop(void);
int Ddk_ShuffleHeap(DdkManager* dd, int* order);
int Ddk_StdPreReordHook(DdkManager* dd, const char* str, void* data);
int Ddk_StdPostReordHook(DdkManager* dd, const char* str, void* data);
int Ddk_EnableReorderingReporting(DdkManager* dd);
int Ddk_DisableReorderingReporting(DdkManager* dd);
int Ddk_ReorderingReporting(DdkManager* dd);
int Ddk_DebugCheck(DdkManager* dd);
int Ddk_CheckKeys(DdkManager* dd);

// ---- Variables and leaves -------------------------------------------------
DdkNode* Ddk_bddNewVar(DdkManager* dd);
DdkNode* Ddk_bddIthVar(DdkManager* dd, int i);
DdkNode* Ddk_bddNewVarAtLevel(DdkManager* dd, int level);
DdkNode* Ddk_addIthVar(DdkManager* dd, int i);
DdkNode* Ddk_addNewVarAtLevel(DdkManager* dd, int level);
DdkNode* Ddk_addConst(DdkManager* dd, DdkLeaf value);
DdkNode* Ddk_ReadOne(DdkManager* dd);
DdkNode* Ddk_ReadZero(DdkManager* dd);
DdkNode* Ddk_ReadTrue(DdkManager* dd);
DdkNode* Ddk_ReadFalse(DdkManager* dd);
DdkNode* Ddk_ReadLogicFalse(DdkManager* dd);
DdkNode* Ddk_ReadLogicZero(DdkManager* dd);
DdkNode* Ddk_ReadZddTrue(DdkManager* dd, int i);
DdkNode* Ddk_ReadPlusInfinity(DdkManager* dd);
DdkNode* Ddk_ReadMinusInfinity(DdkManager* dd);
DdkNode* Ddk_ReadBackground(DdkManager* dd);
void Ddk_SetBackground(DdkManager* dd, DdkNode* bck);
unsigned int Ddk_NodeReadIndex(DdkNode* n);
int Ddk_ReadPerm(DdkManager* dd, int i);
int Ddk_ReadInvPerm(DdkManager* dd, int level);
int Ddk_ReadPermZdd(DdkManager* dd, int i);
int Ddk_ReadInvPermZdd(DdkManager* dd, int level);
DdkNode* Ddk_ReadVars(DdkManager* dd, int i);

// Per-variable flags used by reordering.
int Ddk_bddBindVar(DdkManager* dd, int index);
int Ddk_bddUnbindVar(DdkManager* dd, int index);
int Ddk_bddVarIsBound(DdkManager* dd, int index);
int Ddk_bddSetPiVar(DdkManager* dd, int index);
int Ddk_bddSetPsVar(DdkManager* dd, int index);
int Ddk_bddSetNsVar(DdkManager* dd, int index);
int Ddk_bddIsPiVar(DdkManager* dd, int index);
int Ddk_bddIsPsVar(DdkManager* dd, int index);
int Ddk_bddIsNsVar(DdkManager* dd, int index);
int Ddk_bddSetPairIndex(DdkManager* dd, int index, int pairIndex);
int Ddk_bddReadPairIndex(DdkManager* dd, int index);
int Ddk_bddSetVarToBeGrouped(DdkManager* dd, int index);
int Ddk_bddSetVarHardGroup(DdkManager* dd, int index);
int Ddk_bddResetVarToBeGrouped(DdkManager* dd, int index);
int Ddk_bddIsVarToBeGrouped(DdkManager* dd, int index);
int Ddk_bddSetVarToBeUngrouped(DdkManager* dd, int index);
int Ddk_bddIsVarToBeUngrouped(DdkManager* dd, int index);
int Ddk_bddIsVarHardGroup(DdkManager* dd, int index);

// Reordering switches and group trees.
void Ddk_AutodynEnable(DdkManager* dd, int method);
void Ddk_AutodynDisable(DdkManager* dd);
int Ddk_ReorderingStatus(DdkManager* dd, int* method);
void Ddk_AutodynEnableZdd(DdkManager* dd, int method);
void Ddk_AutodynDisableZdd(DdkManager* dd);
int Ddk_ReorderingStatusZdd(DdkManager* dd, int* method);
void Ddk_zddRealignEnable(DdkManager* dd);
void Ddk_zddRealignDisable(DdkManager* dd);
int Ddk_zddRealignmentEnabled(DdkManager* dd);
void Ddk_bddRealignEnable(DdkManager* dd);
void Ddk_bddRealignDisable(DdkManager* dd);
int Ddk_bddRealignmentEnabled(DdkManager* dd);
unsigned int Ddk_ReadNextReordering(DdkManager* dd);
void Ddk_SetNextReordering(DdkManager* dd, unsigned int next);
void Ddk_SetTree(DdkManager* dd, MtrTreeNode* tree);
void Ddk_SetZddTree(DdkManager* dd, MtrTreeNode* tree);
MtrTreeNode* Ddk_ReadTree(DdkManager* dd);
MtrTreeNode* Ddk_ReadZddTree(DdkManager* dd);
void Ddk_FreeTree(DdkManager* dd);
void Ddk_FreeZddTree(DdkManager* dd);
// A group of `size` variables starting with variable index `low`; type 0 or
// MTR_FIXED (4). Creates the tree on first use.
MtrTreeNode* Ddk_MakeTreeNode(DdkManager* dd, unsigned int low, unsigned int size, unsigned int type);
// Linear sifting's transform: bit y of row x, and whether row x is also
// complemented (variable x now stands for the parity of its row, negated
// when the bit is set).
int Ddk_ReadLinear(DdkManager* dd, int x, int y);
int Ddk_ReadLinearComplement(DdkManager* dd, int x);
int Ddk_PrintLinear(DdkManager* dd);
void Ddk_SymmProfile(DdkManager* dd, int lower, int upper);
// ZDD reordering: the ZDD variables have an order of their own. Methods 2-7,
// 14, 18, 19 as for BDDs; groups from the ZDD group tree.
int Ddk_zddReduceHeap(DdkManager* dd, int method, int minsize);
MtrTreeNode* Ddk_MakeZddTreeNode(DdkManager* dd, unsigned int low, unsigned int size, unsigned int type);
void Ddk_zddSymmProfile(DdkManager* dd, int lower, int upper);
// ZDD linear sifting's transform: ZDD variable x now stands for the parity
// of the original ZDD variables y with bit (x, y) set.
int Ddk_zddReadLinear(DdkManager* dd, int x, int y);

// Plain parameters.
unsigned int Ddk_ReadMinHit(DdkManager* dd);
void Ddk_SetMinHit(DdkManager* dd, unsigned int hr);
unsigned int Ddk_ReadLooseUpTo(DdkManager* dd);
void Ddk_SetLooseUpTo(DdkManager* dd, unsigned int lut);
unsigned int Ddk_ReadMaxCacheHard(DdkManager* dd);
void Ddk_SetMaxCacheHard(DdkManager* dd, unsigned int mc);
unsigned int Ddk_ReadMaxCache(DdkManager* dd);
int Ddk_ReadSiftMaxVar(DdkManager* dd);
void Ddk_SetSiftMaxVar(DdkManager* dd, int smv);
int Ddk_ReadSiftMaxSwap(DdkManager* dd);
void Ddk_SetSiftMaxSwap(DdkManager* dd, int sms);
double Ddk_ReadMaxGrowth(DdkManager* dd);
void Ddk_SetMaxGrowth(DdkManager* dd, double mg);
double Ddk_ReadMaxGrowthAlternate(DdkManager* dd);
void Ddk_SetMaxGrowthAlternate(DdkManager* dd, double mg);
int Ddk_ReadReorderingCycle(DdkManager* dd);
void Ddk_SetReorderingCycle(DdkManager* dd, int cycle);
uint64_t Ddk_ReadEpsilon(DdkManager* dd);
void Ddk_SetEpsilon(DdkManager* dd, uint64_t ep);
int Ddk_ReadGroupcheck(DdkManager* dd);
void Ddk_SetGroupcheck(DdkManager* dd, int gc);
int Ddk_GarbageCollectionEnabled(DdkManager* dd);
void Ddk_EnableGarbageCollection(DdkManager* dd);
void Ddk_DisableGarbageCollection(DdkManager* dd);
int Ddk_DeadAreCounted(DdkManager* dd);
void Ddk_TurnOnCountDead(DdkManager* dd);
void Ddk_TurnOffCountDead(DdkManager* dd);
int Ddk_ReadRecomb(DdkManager* dd);
void Ddk_SetRecomb(DdkManager* dd, int recomb);
int Ddk_ReadSymmviolation(DdkManager* dd);
void Ddk_SetSymmviolation(DdkManager* dd, int v);
int Ddk_ReadArcviolation(DdkManager* dd);
void Ddk_SetArcviolation(DdkManager* dd, int v);
int Ddk_ReadPopulationSize(DdkManager* dd);
void Ddk_SetPopulationSize(DdkManager* dd, int v);
int Ddk_ReadNumberXovers(DdkManager* dd);
void Ddk_SetNumberXovers(DdkManager* dd, int v);
unsigned int Ddk_ReadMaxLive(DdkManager* dd);
void Ddk_SetMaxLive(DdkManager* dd, unsigned int maxLive);
unsigned long long Ddk_ReadMaxMemory(DdkManager* dd);
unsigned long long Ddk_SetMaxMemory(DdkManager* dd, unsigned long long maxMemory);
FILE* Ddk_ReadStdout(DdkManager* dd);
void Ddk_SetStdout(DdkManager* dd, FILE* fp);
FILE* Ddk_ReadStderr(DdkManager* dd);
void Ddk_SetStderr(DdkManager* dd, FILE* fp);
int Ddk_ReadErrorCode(DdkManager* dd);
void Ddk_ClearErrorCode(DdkManager* dd);

// Statistics.
int Ddk_ReadSize(DdkManager* dd);
int Ddk_ReadZddSize(DdkManager* dd);
unsigned int Ddk_ReadSlots(DdkManager* dd);
unsigned int Ddk_ReadKeys(DdkManager* dd);
unsigned int Ddk_ReadDead(DdkManager* dd);
unsigned int Ddk_ReadMinDead(DdkManager* dd);
unsigned int Ddk_ReadReorderings(DdkManager* dd);
// A count that changes whenever a variable already in the order changes
// level: equal counts mean that every such variable kept its level.
unsigned long Ddk_ReadOrderChanges(DdkManager* dd);
long long Ddk_ReadReorderingTime(DdkManager* dd);
long long Ddk_ReadGarbageCollectionTime(DdkManager* dd);
int Ddk_ReadGarbageCollections(DdkManager* dd);
unsigned long long Ddk_ReadMemoryInUse(DdkManager* dd);
unsigned int Ddk_ReadCacheSlots(DdkManager* dd);
double Ddk_ReadCacheLookUps(DdkManager* dd);
double Ddk_ReadCacheHits(DdkManager* dd);
double Ddk_ReadRecursiveCalls(DdkManager* dd);
double Ddk_ReadNodesFreed(DdkManager* dd);
double Ddk_ReadNodesDropped(DdkManager* dd);
double Ddk_ReadUniqueLookUps(DdkManager* dd);
double Ddk_ReadUniqueLinks(DdkManager* dd);
double Ddk_ReadSwapSteps(DdkManager* dd);
double Ddk_ReadCacheUsedSlots(DdkManager* dd);
double Ddk_ReadUsedSlots(DdkManager* dd);
double Ddk_ExpectedUsedSlots(DdkManager* dd);
long Ddk_ReadPeakNodeCount(DdkManager* dd);
int Ddk_ReadPeakLiveNodeCount(DdkManager* dd);
long Ddk_ReadNodeCount(DdkManager* dd);
long Ddk_zddReadNodeCount(DdkManager* dd);
int Ddk_PrintInfo(DdkManager* dd, FILE* fp);

// ---- BDD operators ---------------------------------------------------------
DdkNode* Ddk_bddIte(DdkManager* dd, DdkNode* f, DdkNode* g, DdkNode* h);
DdkNode* Ddk_bddAnd(DdkManager* dd, DdkNode* f, DdkNode* g);
DdkNode* Ddk_bddAndLimit(DdkManager* dd, DdkNode* f, DdkNode* g, unsigned int limit);
DdkNode* Ddk_bddOr(DdkManager* dd, DdkNode* f, DdkNode* g);
DdkNode* Ddk_bddNand(DdkManager* dd, DdkNode* f, DdkNode* g);
DdkNode* Ddk_bddNor(DdkManager* dd, DdkNode* f, DdkNode* g);
DdkNode* Ddk_bddXor(DdkManager* dd, DdkNode* f, DdkNode* g);
DdkNode* Ddk_bddXnor(DdkManager* dd, DdkNode* f, DdkNode* g);
int Ddk_bddLeq(DdkManager* dd, DdkNode* f, DdkNode* g);
DdkNode* Ddk_bddIntersect(DdkManager* dd, DdkNode* f, DdkNode* g);

// ---- Quantification ------------------------------------------------------
DdkNode* Ddk_bddExistAbstract(DdkManager* dd, DdkNode* f, DdkNode* cube);
DdkNode* Ddk_bddUnivAbstract(DdkManager* dd, DdkNode* f, DdkNode* cube);
DdkNode* Ddk_bddBooleanDiff(DdkManager* dd, DdkNode* f, int x);
DdkNode* Ddk_bddAndAbstract(DdkManager* dd, DdkNode* f, DdkNode* g, DdkNode* cube);
DdkNode* Ddk_bddAndAbstractLimit(DdkManager* dd, DdkNode* f, DdkNode* g, DdkNode* cube, unsigned int limit);

// ---- Composition, permutation and variable maps ---------------------------
// permut has one entry per variable: entry i is the index replacing variable i.
DdkNode* Ddk_bddPermute(DdkManager* dd, DdkNode* f, int* permut);
DdkNode* Ddk_bddSwapVariables(DdkManager* dd, DdkNode* f, DdkNode** x, DdkNode** y, int n);
DdkNode* Ddk_bddAdjPermuteX(DdkManager* dd, DdkNode* f, DdkNode** x, int n);
int Ddk_SetVarMap(DdkManager* dd, DdkNode** x, DdkNode** y, int n);
DdkNode* Ddk_bddVarMap(DdkManager* dd, DdkNode* f);
DdkNode* Ddk_bddCompose(DdkManager* dd, DdkNode* f, DdkNode* g, int v);
DdkNode* Ddk_bddVectorCompose(DdkManager* dd, DdkNode* f, DdkNode** vector);

// ---- Cofactors, generalised cofactors, essential variables -----------------
// Two-literal clauses: clause i has variables vars[2i], vars[2i+1] and
// phases in bits 2i and 2i+1 of the 64-bit words of phases.
struct DdkTlcInfo {
  unsigned int* vars;
  uint64_t* phases;
  int cnt;
};
DdkNode* Ddk_bddRestrict(DdkManager* dd, DdkNode* f, DdkNode* c);
DdkNode* Ddk_bddConstrain(DdkManager* dd, DdkNode* f, DdkNode* c);
// Array of dd's variable count of referenced components, allocated with the
// package's allocator (the runtime's free releases it).
DdkNode** Ddk_bddConstrainDecomp(DdkManager* dd, DdkNode* f);
DdkNode* Ddk_bddSqueeze(DdkManager* dd, DdkNode* l, DdkNode* u);
DdkNode* Ddk_Cofactor(DdkManager* dd, DdkNode* f, DdkNode* g);
DdkNode* Ddk_FindEssential(DdkManager* dd, DdkNode* f);
int Ddk_bddIsVarEssential(DdkManager* dd, DdkNode* f, int id, int phase);
DdkNode* Ddk_bddLiteralSetIntersection(DdkManager* dd, DdkNode* f, DdkNode* g);
int Ddk_ReadIthClause(DdkTlcInfo* tlc, int i, unsigned int* var1, unsigned int* var2, int* phase1, int* phase2);
void Ddk_tlcInfoFree(DdkTlcInfo* tlc);

// ---- ADDs over expression leaves ------------------------------------------
// The leaf value marking paths where a partial ADD (Ddk_addIfThen) has no
// value; it is never a real expression.
#define DDK_ADD_UNDEFINED ((DdkLeaf)(intptr_t)-100)
// Leaf operator of apply and abstraction: null reports a failure.
typedef DdkLeaf (*DdkAddLeafOp)(DdkLeaf, DdkLeaf, void*);
typedef void (*DdkAddLeafVisitor)(void*, DdkLeaf);
// Tells FAILURE leaves (evaluation errors carried as values) from others;
// the boolean operators pass them through. Without a test no leaf is one.
typedef int (*DdkIsFailureFn)(DdkLeaf, void*);
void Ddk_SetFailureTest(DdkManager* dd, DdkIsFailureFn isFailure);

DdkNode* Ddk_addApply(DdkManager* dd, DdkAddLeafOp op, DdkNode* f, DdkNode* g, void* data);
DdkNode* Ddk_addAbstract(DdkManager* dd, DdkAddLeafOp op, DdkNode* f, DdkNode* cube, void* data);
DdkNode* Ddk_addIte(DdkManager* dd, DdkNode* f, DdkNode* g, DdkNode* h);
DdkNode* Ddk_addAnd(DdkManager* dd, DdkNode* f, DdkNode* g);
DdkNode* Ddk_addOr(DdkManager* dd, DdkNode* f, DdkNode* g);
DdkNode* Ddk_addXor(DdkManager* dd, DdkNode* f, DdkNode* g);
DdkNode* Ddk_addNot(DdkManager* dd, DdkNode* f);
DdkNode* Ddk_addCmpl(DdkManager* dd, DdkNode* f);
void Ddk_addAccumulateAnd(DdkManager* dd, DdkNode** f, DdkNode* g);
DdkNode* Ddk_addIfThen(DdkManager* dd, DdkNode* f, DdkNode* g);
DdkNode* Ddk_addElse(DdkManager* dd, DdkNode* f, DdkNode* g);
// Else(IfThen(f, g), h) in one call: the if-then-else of f, g and h.
DdkNode* Ddk_addIfThenElse(DdkManager* dd, DdkNode* f, DdkNode* g, DdkNode* h);
DdkLeaf Ddk_add_value(DdkNode* f);
void Ddk_addWalkLeaves(DdkManager* dd, DdkAddLeafVisitor visitor, DdkNode* f, void* arg);
DdkNode* Ddk_addCubeDiff(DdkManager* dd, DdkNode* f, DdkNode* g);

// ---- BDD/ADD conversion -----------------------------------------------------
DdkNode* Ddk_addBddBooleanMap(DdkManager* dd, DdkNode* f);
DdkNode* Ddk_BddToAdd(DdkManager* dd, DdkNode* f);
DdkNode* Ddk_BddTo01Add(DdkManager* dd, DdkNode* f);

// ---- ADD composition, permutation, restriction ------------------------------
DdkNode* Ddk_addPermute(DdkManager* dd, DdkNode* f, int* permut);
DdkNode* Ddk_addSwapVariables(DdkManager* dd, DdkNode* f, DdkNode** x, DdkNode** y, int n);
DdkNode* Ddk_addCompose(DdkManager* dd, DdkNode* f, DdkNode* g, int v);
DdkNode* Ddk_addRestrict(DdkManager* dd, DdkNode* f, DdkNode* c);
// Every clause of at most two literals that f implies, or null.
DdkTlcInfo* Ddk_FindTwoLiteralClauses(DdkManager* dd, DdkNode* f);
int Ddk_PrintTwoLiteralClauses(DdkManager* dd, DdkNode* f, char** names, FILE* fp);

// ---- Diagram export -----------------------------------------------------------
// n outputs; input names by variable index and output names are optional.
// 1 on success, 0 on a write error or a diagram the format cannot express.
int Ddk_DumpBlif(DdkManager* dd, int n, DdkNode** f, char** inames, char** onames, char* mname, FILE* fp);
int Ddk_DumpBlifBody(DdkManager* dd, int n, DdkNode** f, char** inames, char** onames, FILE* fp);
int Ddk_DumpDot(DdkManager* dd, int n, DdkNode** f, char** inames, char** onames, FILE* fp);
int Ddk_DumpDaVinci(DdkManager* dd, int n, DdkNode** f, char** inames, char** onames, FILE* fp);
int Ddk_DumpDDcal(DdkManager* dd, int n, DdkNode** f, char** inames, char** onames, FILE* fp);
int Ddk_DumpFactoredForm(DdkManager* dd, int n, DdkNode** f, char** inames, char** onames, FILE* fp);

// ---- Counting, support, enumeration ------------------------------------
int Ddk_DagSize(DdkNode* f);
double Ddk_CountMinterm(DdkManager* dd, DdkNode* f, int n);
double Ddk_Density(DdkManager* dd, DdkNode* f, int n);
DdkNode* Ddk_Support(DdkManager* dd, DdkNode* f);
DdkNode* Ddk_VectorSupport(DdkManager* dd, DdkNode** F, int n);
int Ddk_ClassifySupport(DdkManager* dd, DdkNode* f, DdkNode* g, DdkNode** common, DdkNode** onlyF, DdkNode** onlyG);
DdkNode* Ddk_IndicesToCube(DdkManager* dd, int* array, int n);
int Ddk_PrintMinterm(DdkManager* dd, DdkNode* f);
// The minterm listing as one string (freed with the package's free);
// *status 1 on success.
char* Ddk_PrintMintermString(DdkManager* dd, DdkNode* f, int* status);
// Cube arrays: one entry per variable index, 0 / 1 a literal, 2 absent.
DdkNode* Ddk_CubeArrayToBdd(DdkManager* dd, int* array);
int Ddk_BddToCubeArray(DdkManager* dd, DdkNode* cube, int* array);
DdkGen* Ddk_FirstNode(DdkManager* dd, DdkNode* f, DdkNode** node);
int Ddk_NextNode(DdkGen* gen, DdkNode** node);
int Ddk_IsGenEmpty(DdkGen* gen);
int Ddk_GenFree(DdkGen* gen);
double Ddk_AverageDistance(DdkManager* dd);
void Ddk_PrintVersion(FILE* fp);

// ---- Cubes and picking -----------------------------------------------------
DdkGen* Ddk_FirstCube(DdkManager* dd, DdkNode* f, int** cube, DdkLeaf* value);
int Ddk_NextCube(DdkGen* gen, int** cube, DdkLeaf* value);
int Ddk_PickAllTerms(DdkManager* dd, DdkNode* f, DdkNode** vars, int n, DdkNode** result);
int Ddk_bddPickOneCubeNR(DdkManager* dd, DdkNode* f, char* string);
int Ddk_bddPickOneCube(DdkManager* dd, DdkNode* f, char* string);
DdkNode* Ddk_bddPickOneMintermNR(DdkManager* dd, DdkNode* f, DdkNode** vars, int n);
DdkNode* Ddk_bddPickOneMinterm(DdkManager* dd, DdkNode* f, DdkNode** vars, int n);
long Ddk_Random(void);
void Ddk_Srandom(long seed);
DdkNode* Ddk_bddCubeDiff(DdkManager* dd, DdkNode* f, DdkNode* g);
int Ddk_BddGetLowestVar(DdkManager* dd, DdkNode* f);
DdkNode* Ddk_LargestCube(DdkManager* dd, DdkNode* f, int* length);
DdkNode* Ddk_bddMakePrime(DdkManager* dd, DdkNode* cube, DdkNode* f);
DdkNode* Ddk_Decreasing(DdkManager* dd, DdkNode* f, int i);
