// The CNF of one boolean expression: the converted expression, the CNF
// variables standing for its circuit variables, its clauses (heap arrays of
// CNF literals ended by 0, owned by the record), the highest CNF variable in
// use and the literal of the whole formula (INT_MAX for a constant: TRUE has
// no clauses, FALSE the single empty clause).
#pragma once

#include <climits>
#include <cstdio>

struct Slist_TAG;
typedef struct Slist_TAG* Slist_ptr;

#ifndef BE_PTR_DEFINED
#define BE_PTR_DEFINED
typedef void* be_ptr;
#endif

typedef struct Be_Cnf_TAG* Be_Cnf_ptr;

// Formula literal of a constant formula.
#define BE_CNF_CONSTANT_LITERAL INT_MAX

Be_Cnf_ptr Be_Cnf_Create(const be_ptr be);
// Frees every clause, both lists and the record (not the converted expression).
void Be_Cnf_Delete(Be_Cnf_ptr self);

be_ptr Be_Cnf_GetOriginalProblem(const Be_Cnf_ptr self);
Slist_ptr Be_Cnf_GetVarsList(const Be_Cnf_ptr self);
Slist_ptr Be_Cnf_GetClausesList(const Be_Cnf_ptr self);
int Be_Cnf_GetMaxVarIndex(const Be_Cnf_ptr self);
int Be_Cnf_GetFormulaLiteral(const Be_Cnf_ptr self);
unsigned Be_Cnf_GetVarsNumber(const Be_Cnf_ptr self);
unsigned Be_Cnf_GetClausesNumber(const Be_Cnf_ptr self);
void Be_Cnf_SetMaxVarIndex(Be_Cnf_ptr self, int index);
void Be_Cnf_SetFormulaLiteral(Be_Cnf_ptr self, int literal);

// Removes repeated literals inside each clause, keeping first occurrences in order.
void Be_Cnf_RemoveDuplicateLiterals(Be_Cnf_ptr self);
void Be_Cnf_PrintStat(const Be_Cnf_ptr self, FILE* outFile, const char* prefix);
