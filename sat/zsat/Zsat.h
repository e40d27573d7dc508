// Plain function interface of the SAT solver, as used by the SAT-solver
// abstraction. A handle stands for one simplifying solver. Variables are
// numbered from 1; a literal is +k or -k for variable k (0 is no literal).
// Every variable made here is frozen, so simplification never eliminates it;
// solves run with simplification on and no budget. A solve answers 1
// (satisfiable), 0 (unsatisfiable) or -1 when it was stopped (an interrupt
// or the termination test) before an answer.
#pragma once

using Zsat_ptr = void*;

Zsat_ptr Zsat_Create();
void Zsat_Delete(Zsat_ptr s);
int Zsat_Nof_Variables(Zsat_ptr s);
int Zsat_Nof_Clauses(Zsat_ptr s);
int Zsat_New_Variable(Zsat_ptr s);
int Zsat_Add_Clause(Zsat_ptr s, int* clause_lits, int num_lits);
int Zsat_Solve(Zsat_ptr s);
int Zsat_Solve_Assume(Zsat_ptr s, int nof_assumed_lits, int* assumed_lits);
int Zsat_simplifyDB(Zsat_ptr s);
// A test polled during every later solve; a non-zero answer stops the solve
// with -1. Null removes it.
void Zsat_Set_Termination_Test(Zsat_ptr s, int (*test)(void*), void* data);
// A process-wide flag polled by every solver during its solves: while it
// reads non-zero, solves stop with -1. Null (the default) disables it.
void Zsat_Set_Stop_Flag(const volatile int* flag);
int Zsat_Get_Value(Zsat_ptr s, int var_num);
int Zsat_Get_Nof_Conflict_Lits(Zsat_ptr s);
void Zsat_Get_Conflict_Lits(Zsat_ptr s, int* conflict_lits);
// Modes: 0 decide true first, 1 false first, 2 saved phase, 3 random.
void Zsat_Set_Polarity_Mode(Zsat_ptr s, int mode);
int Zsat_Get_Polarity_Mode(Zsat_ptr s);
void Zsat_Set_Random_Seed(Zsat_ptr s, double seed);
// Takes the solver's own 0-based variable index (interface number - 1).
void Zsat_Set_Preferred_Variable(Zsat_ptr s, int var);
void Zsat_Clear_Preferred_Variables(Zsat_ptr s);
