// The statement checker ("Statements SMV Type Checker", node types 100 to
// 131): constraint sections, specifications, ASSIGN, DEFINE and ATTIME.
// A statement's body must be boolean (or a statement); ASSIGN and DEFINE
// take their body's type. Derived from the core checker; its only state is
// whether the body of an ATTIME is being typed (ATTIME does not nest).
#pragma once

#include "tarvo/core/compile/type_checking/checkers/CheckerCore.h"

typedef struct CheckerStatement_TAG* CheckerStatement_ptr;

struct CheckerStatement_TAG : CheckerCore_TAG {
  bool inside_attime;
};

#define CHECKER_STATEMENT(x) ((CheckerStatement_ptr)(x))

CheckerStatement_ptr CheckerStatement_create(TarvoEnv_ptr env);
void checker_statement_init(CheckerStatement_ptr self, TarvoEnv_ptr env, const char* name, int low, size_t num);
void checker_statement_deinit(CheckerStatement_ptr self);

SymbType_ptr checker_statement_check_expr(CheckerBase_ptr self, node_ptr expr, node_ptr context);
bool checker_statement_viol_handler(CheckerBase_ptr self, TypeViolationKind kind, node_ptr expr);
void checker_statement_print_operator(CheckerBase_ptr self, FILE* out, node_ptr expr);
