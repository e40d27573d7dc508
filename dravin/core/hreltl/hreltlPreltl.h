// Step marking and the progress constraint: an HRELTL problem without
// continuous variables, discretised, checked by a plain LTL engine. A
// boolean state variable "step" tells discrete steps from time elapse;
// every place where a formula speaks of the next state is restricted to
// discrete steps, time must elapse infinitely often, and state variables
// keep their values while it elapses.
#pragma once

typedef struct HrcNode_TAG* HrcNode_ptr;
struct node;
typedef struct node* node_ptr;

// The expression with step markers: X f is (X f) & step, Y f is
// Y (step & f), a relation over a next value or an input is (relation &
// step), next(e) outside a relation is next(e) & step, STEP is step.
node_ptr hreltl_add_step_to_next_pred(HrcNode_ptr module, node_ptr expr, bool inside_predicate);
// Marks the defines and LTL properties of the module, adds G F !step, one
// frame property G (!step -> v = next(v)) per state variable (through an
// input variable for boolean ones) and the variable "step". In place; an
// array-typed state variable is refused through the error manager.
HrcNode_ptr hreltl_preltl_add_progress_constraint(HrcNode_ptr module);
// Whether every next value in the expression is of a boolean expression
// (defines are looked through).
bool hreltl_utils_can_rewrite_next_to_X(HrcNode_ptr module, node_ptr expr);
// A new module over the given one's symbol table with its LTL properties,
// its TRANS expressions (unless `without_trans`), the INIT, INVAR and
// JUSTICE expressions whose next values are all boolean, and all its
// variables and defines; the given module is destroyed.
HrcNode_ptr hreltl_get_smtltl_subset(HrcNode_ptr module, bool without_trans);
