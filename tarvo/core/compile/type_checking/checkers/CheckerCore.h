// The core expression checker ("Core SMV Type Checker", node types 133 to
// 269): the typing rule of every operator of the model language, the
// messages of its violations and the operator names used in them.
// Extension checkers derive from it, take its place in the master under
// their own names and call these operations for every node type they do
// not handle themselves. The walker has no state of its own.
#pragma once

#include "tarvo/core/compile/type_checking/checkers/CheckerBase.h"

typedef struct CheckerCore_TAG* CheckerCore_ptr;

struct CheckerCore_TAG : CheckerBase_TAG {};

#define CHECKER_CORE(x) ((CheckerCore_ptr)(x))

CheckerCore_ptr CheckerCore_create(TarvoEnv_ptr env);
void checker_core_init(CheckerCore_ptr self, TarvoEnv_ptr env, const char* name, int low, size_t num);
void checker_core_deinit(CheckerCore_ptr self);

SymbType_ptr checker_core_check_expr(CheckerBase_ptr self, node_ptr expr, node_ptr context);
bool checker_core_viol_handler(CheckerBase_ptr self, TypeViolationKind kind, node_ptr expr);
void checker_core_print_operator(CheckerBase_ptr self, FILE* out, node_ptr expr);
// True for an absent range and for TWODOTS(NUMBER lo, NUMBER hi) with
// 0 <= lo <= hi.
bool checker_core_check_range(CheckerBase_ptr self, node_ptr range);
