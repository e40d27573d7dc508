// Well-formedness checks of a flattened model, run before it is encoded:
// next() only where allowed and never nested; no input variable under
// next() or in INIT, INVAR and the non-next assignments; every variable
// assigned at most once, never both directly and through init() or
// next(), never an input variable, a frozen variable only through init();
// no circular dependency among assignments and defines.
//
// Every violation is a model error: it is printed with the file and line
// and the chain of definitions being expanded, and ends the current
// command through the error manager. Progress marks live in memo tables of
// the symbol table ("ccnh", "ccih"), emptied when symbols are removed, so
// shared subexpressions and defines are analysed once.
#pragma once

struct node;
typedef struct node* node_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;

// The use of next in `expr` read in `context`: with `is_next_allowed`
// false any next() is "Unexpected next operator."; next() inside next() is
// always "Nested next operator.". Defines and parameters are followed. A
// NULL expression is accepted.
void Compile_check_next(SymbTable_ptr st, node_ptr expr, node_ptr context, bool is_next_allowed);

// No next() in `expr` may depend on an input variable ("next" expression
// contains input variables). The error is passed on to the caller's
// recovery point.
void Compile_check_input_next(SymbTable_ptr st, node_ptr expr, node_ptr context);

// The parts of a flat model that the input-variable checks read: its
// sections, its assignment list (one CONS(process name, assignments) per
// process, assignments EQDEF nodes joined by AND), and the right side the
// model holds for an assigned key (x, init(x) or next(x), hash-consed);
// without a lookup, the right side written in the assignment is used.
struct CompileInputVarsModel {
  node_ptr init;
  node_ptr invar;
  node_ptr trans;
  node_ptr urgent;
  node_ptr assign;
  node_ptr (*lookup_assign)(void* arg, node_ptr key);
  void* lookup_arg;
};

// The input-variable checks of a flat model: INIT and INVAR must not depend
// on input variables, nor init() and plain assignments; next() in TRANS,
// URGENT and next assignments must not depend on them. Skipped when the
// table has no input variable.
void compileCheckForInputVars(SymbTable_ptr st, const CompileInputVarsModel* model);

// The assignment checks over the assignment list of a flat model (see
// CompileInputVarsModel): per process, multiple and illegal assignments,
// then circular dependencies; after all processes, variables assigned both
// directly and through init() or next().
void Compile_CheckAssigns(SymbTable_ptr st, node_ptr procs);

// Warns about each case list without a default branch whose last
// condition is not TRUE (it might not be exhaustive).
void Compile_check_case(SymbTable_ptr st, node_ptr expr);
