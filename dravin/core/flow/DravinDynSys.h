// The continuous behaviour of one mode of a hybrid process: per continuous
// variable an ODE der(x) = rate or an explicit solution next(x) = s over the
// step length (the independent variable), plus the flow predicates that fit
// neither shape (relational constraints such as rate bounds). The system
// classifies itself (linear hybrid automaton, linear with constant
// coefficients, polynomially solvable), builds the matrix form
// x' = A x + b of its ODEs, reorders it, and integrates nilpotent systems
// into polynomial solutions. Entries of A and b are exact expressions.
//
// Invariants: a variable has at most one ODE and at most one solution;
// the matrix exists exactly while has_matrix_repr is true.
#pragma once

#include <cstdio>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct TruxEnc_TAG* TruxEnc_ptr;
typedef struct Set_TAG* Set_t;
typedef struct DravinDynSys_TAG* DravinDynSys_ptr;

// cont_vars is copied; the SMT encoder (not owned) normalises the entries
// of the matrix form and decides which are zero, and its symbol table
// declares the variables' types.
DravinDynSys_ptr DravinDynSys_create(TarvoEnv_ptr env, TruxEnc_ptr enc, node_ptr invariant, Set_t cont_vars,
                                     node_ptr ind_var);
void DravinDynSys_destroy(DravinDynSys_ptr self);
// Files the predicate as an ODE (solution flag off) or a solution (flag on)
// when it is an equality that can be solved for one der(v) / next(v) term,
// else as a relational constraint. A second ODE or solution of the same
// variable is the internal error "Duplicate assignment to derivative in
// the same location.\n".
void DravinDynSys_add_dynamic(DravinDynSys_ptr self, node_ptr predicate, bool solution);
// As DravinDynSys_add_dynamic, but a second equation for a variable that
// already has one is kept as a relational constraint.
void DravinDynSys_add_dynamic_or_relation(DravinDynSys_ptr self, node_ptr predicate, bool solution);
bool DravinDynSys_has_var(DravinDynSys_ptr self, node_ptr var);
node_ptr DravinDynSys_get_invariant(DravinDynSys_ptr self);
Set_t DravinDynSys_get_cont_vars(DravinDynSys_ptr self);
node_ptr DravinDynSys_get_ind_var(DravinDynSys_ptr self);
node_ptr DravinDynSys_replace_var_with_sol(DravinDynSys_ptr self, node_ptr e);
bool DravinDynSys_is_lha(DravinDynSys_ptr self);
bool DravinDynSys_is_lhs_with_const(DravinDynSys_ptr self);
bool DravinDynSys_is_polynomial(DravinDynSys_ptr self);
bool DravinDynSys_solve_odes(DravinDynSys_ptr self, bool commit);
node_ptr DravinDynSys_get_rate(DravinDynSys_ptr self, node_ptr var, bool upper);
void DravinDynSys_build_matrix_repr(DravinDynSys_ptr self);
bool DravinDynSys_has_matrix_repr(DravinDynSys_ptr self);
int DravinDynSys_get_vect_length(DravinDynSys_ptr self);
node_ptr* DravinDynSys_get_x_vector(DravinDynSys_ptr self);
node_ptr** DravinDynSys_get_A_matrix(DravinDynSys_ptr self);
node_ptr* DravinDynSys_get_b_vector(DravinDynSys_ptr self);
void DravinDynSys_simplify_matrix(DravinDynSys_ptr self);
void DravinDynSys_order_matrix(DravinDynSys_ptr self);
void DravinDynSys_print(DravinDynSys_ptr self, FILE* out);

// Walks over the ODEs, the solutions (insertion order) and the relational
// constraints (order of addition). An iterator is a position.
int DravinDynSys_get_ode_count(DravinDynSys_ptr self);
node_ptr DravinDynSys_get_ode_var(DravinDynSys_ptr self, int i);
node_ptr DravinDynSys_get_ode(DravinDynSys_ptr self, int i);
int DravinDynSys_get_sol_count(DravinDynSys_ptr self);
node_ptr DravinDynSys_get_sol_var(DravinDynSys_ptr self, int i);
node_ptr DravinDynSys_get_sol(DravinDynSys_ptr self, int i);
int DravinDynSys_get_rel_count(DravinDynSys_ptr self);
node_ptr DravinDynSys_get_rel(DravinDynSys_ptr self, int i);

// Iterators over the same: a value pair (system, position). Clearing one
// left before its end releases nothing (it holds no resources) and is kept
// for callers that stop early.
struct DravinDynSysIter {
  DravinDynSys_ptr sys;
  int pos;
};
typedef DravinDynSysIter DravinDynSysODEIter;
typedef DravinDynSysIter DravinDynSysSolIter;
typedef DravinDynSysIter DravinDynSysRelIter;
DravinDynSysODEIter DravinDynSysODEIter_get_first(DravinDynSys_ptr self);
bool DravinDynSysODEIter_is_end(DravinDynSysODEIter it);
DravinDynSysODEIter DravinDynSysODEIter_get_next(DravinDynSysODEIter it);
node_ptr DravinDynSysODEIter_get_var(DravinDynSysODEIter it);
node_ptr DravinDynSysODEIter_get_ode(DravinDynSysODEIter it);
void DravinDynSysODEIter_clear(DravinDynSysODEIter* it);
DravinDynSysSolIter DravinDynSysSolIter_get_first(DravinDynSys_ptr self);
bool DravinDynSysSolIter_is_end(DravinDynSysSolIter it);
DravinDynSysSolIter DravinDynSysSolIter_get_next(DravinDynSysSolIter it);
node_ptr DravinDynSysSolIter_get_var(DravinDynSysSolIter it);
node_ptr DravinDynSysSolIter_get_sol(DravinDynSysSolIter it);
void DravinDynSysSolIter_clear(DravinDynSysSolIter* it);
DravinDynSysRelIter DravinDynSysRelIter_get_first(DravinDynSys_ptr self);
bool DravinDynSysRelIter_is_end(DravinDynSysRelIter it);
DravinDynSysRelIter DravinDynSysRelIter_get_next(DravinDynSysRelIter it);
node_ptr DravinDynSysRelIter_get_rel(DravinDynSysRelIter it);
