// The PSL checker ("PSL Type Checker", node types 1000 to 1061): the
// operand requirements of the PSL operators (every one yields boolean when
// its operands are well typed), the count arguments of the extended next
// operators, and replicated properties (forall), typed once for every value
// of the replicator. Propositional parts go to the core rules through the
// master. No state of its own; its print_operator stays the pure one.
#pragma once

#include "tarvo/core/compile/type_checking/checkers/CheckerBase.h"

typedef struct CheckerPsl_TAG* CheckerPsl_ptr;

struct CheckerPsl_TAG : CheckerBase_TAG {};

#define CHECKER_PSL(x) ((CheckerPsl_ptr)(x))

CheckerPsl_ptr CheckerPsl_create(TarvoEnv_ptr env);
void checker_psl_init(CheckerPsl_ptr self, TarvoEnv_ptr env, const char* name, int low, size_t num);
void checker_psl_deinit(CheckerPsl_ptr self);

SymbType_ptr checker_psl_check_expr(CheckerBase_ptr self, node_ptr expr, node_ptr context);
bool checker_psl_viol_handler(CheckerBase_ptr self, TypeViolationKind kind, node_ptr expr);
