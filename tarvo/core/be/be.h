// The boolean-expression layer: the formula interface of the SAT-based
// engines. Constants, connectives, variables by index, time shift and
// substitution, inlining, conversion to CNF, the mapping between variable
// indices, BE literals and CNF literals, and graph dumps.
//
// A BE manager sits on a spec manager (the circuit manager) and reaches it
// through two callbacks: operands go through the first on their way to the
// spec manager, results come back through the second. Over circuits both are
// the identity and a be_ptr is an RbcNode.
//
// Literals: a BE variable is its index i (from 0); its BE literal is i + 1,
// negated for the negated variable (0 means "no variable"). CNF literals are
// non-zero ints whose sign is the polarity, numbered by the circuit manager
// (a variable or shared vertex keeps its CNF variable across conversions).
#pragma once

#include <cstdio>

#include "tarvo/core/sat/BeCnf.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct Slist_TAG;
typedef struct Slist_TAG* Slist_ptr;

typedef struct Be_Manager_TAG* Be_Manager_ptr;
typedef void* (*Be_Spec2Be_fun)(Be_Manager_ptr self, void* spec_expr);
typedef void* (*Be_Be2Spec_fun)(Be_Manager_ptr self, be_ptr be);

/* --------------------------------------------------------- manager, package */

void Be_Init(void);
void Be_Quit(void);
void Be_PrintStats(Be_Manager_ptr manager, int clustSize, FILE* outFile);

// `be2spec` takes every operand to the spec manager, `spec2be` every result
// back. The spec manager is not owned.
Be_Manager_ptr Be_Manager_Create(TarvoEnv_ptr env, void* spec_manager, Be_Be2Spec_fun be2spec,
                                 Be_Spec2Be_fun spec2be);
void Be_Manager_Delete(Be_Manager_ptr self);
TarvoEnv_ptr Be_Manager_GetEnvironment(const Be_Manager_ptr self);
void* Be_Manager_GetSpecManager(Be_Manager_ptr self);
void* Be_Manager_GetData(const Be_Manager_ptr self);
void Be_Manager_SetData(Be_Manager_ptr self, void* data);
be_ptr Be_Manager_Spec2Be(const Be_Manager_ptr self, void* spec_expr);
void* Be_Manager_Be2Spec(const Be_Manager_ptr self, be_ptr be);

// A BE manager over a circuit manager of its own (deleted with it).
Be_Manager_ptr Be_RbcManager_Create(TarvoEnv_ptr env, size_t capacity);
void Be_RbcManager_Delete(Be_Manager_ptr self);
void Be_RbcManager_Reserve(Be_Manager_ptr self, size_t size);
// Drops the CNF numbers of operators and fresh definition variables.
void Be_RbcManager_Reset(Be_Manager_ptr self);

/* --------------------------------------------------------------- formulas */

bool Be_IsTrue(Be_Manager_ptr manager, be_ptr arg);
bool Be_IsFalse(Be_Manager_ptr manager, be_ptr arg);
bool Be_IsConstant(Be_Manager_ptr manager, be_ptr arg);
be_ptr Be_Truth(Be_Manager_ptr manager);
be_ptr Be_Falsity(Be_Manager_ptr manager);
be_ptr Be_Not(Be_Manager_ptr manager, be_ptr arg);
be_ptr Be_And(Be_Manager_ptr manager, be_ptr arg1, be_ptr arg2);
be_ptr Be_Or(Be_Manager_ptr manager, be_ptr arg1, be_ptr arg2);
be_ptr Be_Xor(Be_Manager_ptr manager, be_ptr arg1, be_ptr arg2);
be_ptr Be_Implies(Be_Manager_ptr manager, be_ptr arg1, be_ptr arg2);
be_ptr Be_Iff(Be_Manager_ptr manager, be_ptr arg1, be_ptr arg2);
be_ptr Be_Ite(Be_Manager_ptr manager, be_ptr arg_if, be_ptr arg_then, be_ptr arg_else);

// The variable of an index (made when new); the index of a variable, -1 for
// any other formula.
be_ptr Be_Index2Var(Be_Manager_ptr manager, int varIndex);
int Be_Var2Index(Be_Manager_ptr manager, be_ptr var);

// Variable i becomes log2phy[phy2log[i] + shift]; a constant is returned as
// it is.
be_ptr Be_LogicalShiftVar(Be_Manager_ptr manager, be_ptr f, int shift, const int* log2phy,
                          const int* phy2log);
// Variable i becomes log2phy[subst[phy2log[i]]]; f must not be a constant.
be_ptr Be_LogicalVarSubst(Be_Manager_ptr manager, be_ptr f, int* subst, const int* log2phy,
                          const int* phy2log);

// The inlined form of f (a constant as it is); with `add_conj` conjoined
// with the learned equalities, so that models keep the inlined variables.
be_ptr Be_apply_inlining(Be_Manager_ptr be_mgr, be_ptr f, bool add_conj);

/* --------------------------------------------------------------------- CNF */

// A new CNF of f (the caller frees it with Be_Cnf_Delete). Polarity 1, -1
// or 0 says how f will be asserted; algorithm 1 "tseitin" or 2 "sheridan".
Be_Cnf_ptr Be_ConvertToCnf(Be_Manager_ptr manager, be_ptr f, int polarity, int algorithm);

/* ---------------------------------------------------------------- literals */

int Be_BeLiteral2BeIndex(const Be_Manager_ptr manager, int beLiteral);
int Be_BeIndex2BeLiteral(const Be_Manager_ptr manager, int beIndex);
// CNF variable of BE variable `beIndex`, 0 when it has none yet.
int Be_BeIndex2CnfLiteral(const Be_Manager_ptr manager, int beIndex);
int Be_BeLiteral2CnfLiteral(const Be_Manager_ptr manager, int beLiteral);
// 0 for a CNF variable that stands for no BE variable.
int Be_CnfLiteral2BeLiteral(const Be_Manager_ptr manager, int cnfLiteral);
// A new list (owned by the caller) of the BE literals of the model's CNF
// literals, zeros left out, in reverse order.
Slist_ptr Be_CnfModelToBeModel(Be_Manager_ptr manager, const Slist_ptr cnfModel);
bool Be_CnfLiteral_IsSignPositive(const Be_Manager_ptr manager, int cnfLiteral);
int Be_CnfLiteral_Negate(const Be_Manager_ptr manager, int cnfLiteral);
bool Be_BeLiteral_IsSignPositive(const Be_Manager_ptr manager, int beLiteral);
int Be_BeLiteral_Negate(const Be_Manager_ptr manager, int beLiteral);

/* ------------------------------------------------------------------ dumps */

void Be_DumpDavinci(Be_Manager_ptr manager, be_ptr f, FILE* outFile);
void Be_DumpGdl(Be_Manager_ptr manager, be_ptr f, FILE* outFile);
void Be_DumpSexpr(Be_Manager_ptr manager, be_ptr f, FILE* outFile);
