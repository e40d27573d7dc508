// Base of the type-in-expression finders, the walkers of the type checker's
// second master: which subexpression of an expression has a given type
// (for instance, does a clock occur in an URGENT constraint). A finder
// works for one type checker (not owned); its one operation
// find_type_in_expr answers the first matching subexpression or NULL. The
// base operation and copy are impossible cases.
#pragma once

#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/node/NodeWalker.h"

typedef struct TypeInExprBase_TAG* TypeInExprBase_ptr;

typedef node_ptr (*TypeInExprBase_find_fn)(TypeInExprBase_ptr self, node_ptr expr, node_ptr context,
                                           SymbType_ptr type);

struct TypeInExprBase_TAG : NodeWalker_TAG {
  TypeChecker_ptr owning_checker;
  TypeInExprBase_find_fn find_type_in_expr;
};

#define TYPE_IN_EXPR_BASE(x) ((TypeInExprBase_ptr)(x))

void type_in_expr_base_init(TypeInExprBase_ptr self, TypeChecker_ptr checker, const char* name, int low,
                            size_t num, bool can_handle_null);
void type_in_expr_base_deinit(TypeInExprBase_ptr self);
void type_in_expr_base_copy_aux(const TypeInExprBase_ptr self, TypeInExprBase_ptr copy);
TypeChecker_ptr type_in_expr_base_get_type_checker(const TypeInExprBase_ptr self);
void TypeInExprBase_destroy(TypeInExprBase_ptr self);

node_ptr TypeInExprBase_find_type_in_expr(TypeInExprBase_ptr self, node_ptr expr, node_ptr context,
                                          SymbType_ptr type);
