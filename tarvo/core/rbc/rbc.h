// Reduced boolean circuits: hash-consed DAGs of the constant, variables,
// two-input conjunctions, equivalences and if-then-else vertices, with
// negation on the edges. A handle (`RbcNode`) is a vertex pointer whose
// lowest bit is set for a negated edge, so negation is free and two handles
// denote the same formula exactly when they are equal. The constructors
// simplify as they build (constant folding, one- and two-level conjunction
// rules, normalised equivalences).
//
// Vertices belong to their manager and are never freed one by one. Every
// algorithm over circuits runs on the iterative depth-first visitor and keeps
// its scratch state in the vertex records (data, counter), so two algorithms
// over one manager must not interleave (nesting a fresh visit is fine when the
// outer one does not rely on marks).
#pragma once

#include <cstdio>
#include <unordered_map>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct Slist_TAG;
typedef struct Slist_TAG* Slist_ptr;

typedef struct Rbc_Manager_TAG Rbc_Manager_t;
typedef struct Rbc_Vertex_TAG Rbc_t;
// A circuit handle: vertex pointer, bit 0 set for a negated edge.
typedef Rbc_t* RbcNode;

// The visitor of Rbc_Dfs. Each operation gets the vertex (without sign), the
// caller's data and the sign of the edge the vertex was reached through.
// Set answers -1 (visit, also when already visited in this walk), 0 (visit
// unless already visited in this walk) or 1 (skip).
struct Rbc_DfsFunctions_t {
  int (*Set)(RbcNode f, void* data, int sign);
  void (*FirstVisit)(RbcNode f, void* data, int sign);
  void (*BackVisit)(RbcNode f, void* data, int sign);
  void (*LastVisit)(RbcNode f, void* data, int sign);
};

// Conversion algorithm codes.
enum { RBC_INVALID_CONVERSION = 0, RBC_TSEITIN_CONVERSION = 1, RBC_SHERIDAN_CONVERSION = 2 };

/* ---------------------------------------------------------------- manager */

void Rbc_pkg_init(void);
void Rbc_pkg_quit(void);

// NULL when the capacity is negative.
Rbc_Manager_t* Rbc_ManagerAlloc(TarvoEnv_ptr env, int varCapacity);
void Rbc_ManagerReserve(Rbc_Manager_t* rbcManager, int reqSize);
int Rbc_ManagerCapacity(Rbc_Manager_t* rbcManager);
// Forgets the CNF numbers of operators and fresh definition variables
// (variables numbered by their index keep theirs).
void Rbc_ManagerReset(Rbc_Manager_t* rbcManager);
void Rbc_ManagerFree(Rbc_Manager_t* rbcManager);
TarvoEnv_ptr Rbc_ManagerGetEnvironment(const Rbc_Manager_t* rbcManager);
void Rbc_PrintStats(Rbc_Manager_t* rbcManager, int clustSz, FILE* outFile);

/* -------------------------------------------------------------- vertices */

RbcNode Rbc_GetOne(Rbc_Manager_t* rbcManager);
RbcNode Rbc_GetZero(Rbc_Manager_t* rbcManager);
bool Rbc_IsConstant(Rbc_Manager_t* rbcManager, RbcNode f);
// The variable of that index, created (and the table grown) when new.
RbcNode Rbc_GetIthVar(Rbc_Manager_t* rbcManager, int varIndex);
// Index of a variable vertex (sign ignored), -1 for any other vertex.
int Rbc_GetVarIndex(RbcNode f);

bool Rbc_is_top(RbcNode f);
bool Rbc_is_var(RbcNode f);
bool Rbc_is_and(RbcNode f);
bool Rbc_is_iff(RbcNode f);
bool Rbc_is_ite(RbcNode f);

// Sign 1 negates the result, 0 leaves it.
RbcNode Rbc_MakeNot(Rbc_Manager_t* rbcManager, RbcNode left);
RbcNode Rbc_MakeAnd(Rbc_Manager_t* rbcManager, RbcNode left, RbcNode right, int sign);
RbcNode Rbc_MakeOr(Rbc_Manager_t* rbcManager, RbcNode left, RbcNode right, int sign);
RbcNode Rbc_MakeIff(Rbc_Manager_t* rbcManager, RbcNode left, RbcNode right, int sign);
RbcNode Rbc_MakeXor(Rbc_Manager_t* rbcManager, RbcNode left, RbcNode right, int sign);
RbcNode Rbc_MakeIte(Rbc_Manager_t* rbcManager, RbcNode c, RbcNode t, RbcNode e, int sign);

/* ------------------------------------------------------------------ visits */

void Rbc_Dfs(RbcNode dfsRoot, Rbc_DfsFunctions_t* dfsFun, void* dfsData, Rbc_Manager_t* manager);
// Sets data to NULL and counter to 0 in every vertex under the root.
void Rbc_Dfs_clean(RbcNode dfsRoot, Rbc_Manager_t* manager);
// Calls only the Last operation, once on every vertex, in depth-first order.
void Rbc_Dfs_do_only_last(RbcNode dfsRoot, Rbc_DfsFunctions_t* dfsFun, void* dfsData,
                          Rbc_Manager_t* manager);
void Rbc_Dfs_exported(RbcNode dfsRoot, Rbc_DfsFunctions_t* dfsFun, void* dfsData,
                      Rbc_Manager_t* manager);
void Rbc_Dfs_clean_exported(RbcNode dfsRoot, Rbc_Manager_t* manager);

// Scratch fields of a vertex, free for the algorithm running over it.
void* Rbc_GetData(RbcNode f);
void Rbc_SetData(RbcNode f, void* data);
int Rbc_GetCounter(RbcNode f);
void Rbc_SetCounter(RbcNode f, int counter);
// Creation number, unique per manager (the constant is 1).
int Rbc_GetId(RbcNode f);
// Operands of an operator vertex: left/right (AND, IFF), or condition, then
// and else of an if-then-else (index 0, 1, 2), with their edge signs.
RbcNode Rbc_GetOperand(RbcNode f, int i);
int Rbc_GetOperandCount(RbcNode f);

/* ---------------------------------------------------------------- rewrites */

// Variable i becomes variable subst[i].
RbcNode Rbc_Subst(Rbc_Manager_t* rbcManager, RbcNode f, int* subst);
// Variable i becomes variable log2phy[subst[phy2log[i]]].
RbcNode Rbc_LogicalSubst(Rbc_Manager_t* rbcManager, RbcNode f, int* subst, const int* log2phy,
                         const int* phy2log);
// Variable i becomes variable i + shift.
RbcNode Rbc_Shift(Rbc_Manager_t* rbcManager, RbcNode f, int shift);
// Variable i becomes variable log2phy[phy2log[i] + shift].
RbcNode Rbc_LogicalShift(Rbc_Manager_t* rbcManager, RbcNode f, int shift, const int* log2phy,
                         const int* phy2log);
// Variable i becomes the formula subst[i].
RbcNode Rbc_SubstRbc(Rbc_Manager_t* rbcManager, RbcNode f, RbcNode* subst);
// Variable i becomes the formula subst maps it to, or stays itself.
RbcNode Rbc_SubstRbcSparse(Rbc_Manager_t* rbcManager, RbcNode f, const std::unordered_map<int, RbcNode>& subst);
// Variable i becomes the formula subst[phy2log[i]].
RbcNode Rbc_LogicalSubstRbc(Rbc_Manager_t* rbcManager, RbcNode f, RbcNode* subst,
                            int* phy2log);

// A new list (owned by the caller) of the variable vertices f depends on,
// each once, without sign.
Slist_ptr RbcUtils_get_dependencies(Rbc_Manager_t* rbcManager, RbcNode f, bool reset_dag);

/* ------------------------------------------------------------------ output */

void Rbc_OutputDaVinci(Rbc_Manager_t* rbcManager, RbcNode f, FILE* outFile);
void Rbc_OutputSexpr(Rbc_Manager_t* rbcManager, RbcNode f, FILE* outFile);
void Rbc_OutputGdl(Rbc_Manager_t* rbcManager, RbcNode f, FILE* outFile);
void Rbc_Output_print_in_smv_format(Rbc_Manager_t* rbcManager, RbcNode f, FILE* outFile);

/* --------------------------------------------------------------------- CNF */

// Appends f's clauses (zero-ended heap arrays of CNF literals) to `clauses`,
// pushes the CNF variables of f's variables onto `vars`, writes the literal
// standing for f (INT_MAX for a constant) and returns the highest CNF
// variable in use. Polarity 1, -1 or 0: how f will be asserted (only the
// compact algorithm uses it).
int Rbc_Convert2Cnf(Rbc_Manager_t* rbcManager, RbcNode f, int polarity, int algorithm,
                    Slist_ptr clauses, Slist_ptr vars, int* literalAssignedToWholeFormula);
int Rbc_Convert2CnfSimple(Rbc_Manager_t* rbcManager, RbcNode f, Slist_ptr clauses, Slist_ptr vars,
                          int* literalAssignedToWholeFormula);
int Rbc_Convert2CnfCompact(Rbc_Manager_t* rbcManager, RbcNode f, int polarity, Slist_ptr clauses,
                           Slist_ptr vars, int* literalAssignedToWholeFormula);
// Variable index behind a CNF variable; -1 for unknown, fresh definition and
// operator variables.
int Rbc_CnfVar2RbcIndex(Rbc_Manager_t* rbcManager, int cnfVar);
// CNF variable of variable `rbcIndex` (created when missing), 0 when none yet.
int Rbc_RbcIndex2CnfVar(Rbc_Manager_t* rbcManager, int rbcIndex);

int Rbc_CnfConversionAlgorithmFromStr(const char* str);
const char* Rbc_CnfConversionAlgorithm2Str(int algorithm);
const char* Rbc_CnfGetValidRbc2CnfAlgorithms(void);
