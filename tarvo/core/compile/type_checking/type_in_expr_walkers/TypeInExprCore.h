// The core type-in-expression finder ("Type In Expr Core"): node types 100
// to 270 and NULL. The search is pre-order (a node before its children, the
// left child before the right one) and stops at the first subexpression
// whose type equals the sought one. Answers are memoised per key (the
// expression, or CONTEXT(context, expression)) for one sought type at a
// time; a different sought type empties the memo first.
#pragma once

#include "tarvo/core/compile/type_checking/type_in_expr_walkers/TypeInExprBase.h"
#include "tarvo/core/utils/OAHash.h"

typedef struct TypeInExprCore_TAG* TypeInExprCore_ptr;

struct TypeInExprCore_TAG : TypeInExprBase_TAG {
  OAHash_ptr memo;        // key -> found subexpression, or the marker for none
  SymbType_ptr memo_type;  // the type the memo answers for; NULL when empty
  // Stands for "no matching subexpression": a fresh CONS(NULL, NULL) with
  // line -1, owned by the finder.
  node_ptr marker;
};

#define TYPE_IN_EXPR_CORE(x) ((TypeInExprCore_ptr)(x))

TypeInExprCore_ptr TypeInExprCore_create(TypeChecker_ptr checker);
void TypeInExprCore_destroy(TypeInExprCore_ptr self);
void type_in_expr_core_init(TypeInExprCore_ptr self, TypeChecker_ptr checker, const char* name, int low,
                            size_t num);
void type_in_expr_core_deinit(TypeInExprCore_ptr self);
// Fills `copy` (allocated by the caller, of this class or a subclass) as a
// copy of `self`: the base fields, the memo and its type, and a marker of
// its own; for subclasses that copy their own fields after it.
void type_in_expr_core_copy_aux(const TypeInExprCore_ptr self, TypeInExprCore_ptr copy);
bool type_in_expr_core_is_marker(const TypeInExprCore_ptr self, node_ptr node);
// The core search, for subclasses that handle more node types: a node of a
// type the core does not know is handed to the finder's own (overridden)
// find operation.
// Whether the core search knows how to walk nodes of that type.
bool type_in_expr_core_knows_type(int node_type);
node_ptr type_in_expr_core_find_type_in_expr(TypeInExprBase_ptr self, node_ptr expr, node_ptr context,
                                             SymbType_ptr type);
