// Type-in-expression finder base.
#include "tarvo/core/compile/type_checking/type_in_expr_walkers/TypeInExprBase.h"

#include "tarvo/core/utils/utils.h"

namespace {

node_ptr type_in_expr_base_find(TypeInExprBase_ptr, node_ptr, node_ptr, SymbType_ptr) { UTILS_UNREACHABLE(); }

[[noreturn]] Object_ptr type_in_expr_base_copy(const Object_ptr) { UTILS_UNREACHABLE(); }

void type_in_expr_base_finalize(Object_ptr object, void*)
{
  type_in_expr_base_deinit(TYPE_IN_EXPR_BASE(object));
  MMfree(object);
}

}  // namespace

void type_in_expr_base_init(TypeInExprBase_ptr self, TypeChecker_ptr checker, const char* name, int low,
                            size_t num, bool can_handle_null)
{
  node_walker_init(NODE_WALKER(self), EnvObject_get_environment(ENV_OBJECT(checker)), name, low, num,
                   can_handle_null);
  // Set after node_walker_init so that these values win. A finder that owns more than the base
  // must replace finalize too, as this one releases the walker part and the object alone.
  self->finalize = type_in_expr_base_finalize;
  self->copy = type_in_expr_base_copy;
  self->owning_checker = checker;
  self->find_type_in_expr = type_in_expr_base_find;
}

void type_in_expr_base_deinit(TypeInExprBase_ptr self) { node_walker_deinit(NODE_WALKER(self)); }

void type_in_expr_base_copy_aux(const TypeInExprBase_ptr self, TypeInExprBase_ptr copy)
{
  node_walker_copy_aux(NODE_WALKER(self), NODE_WALKER(copy));
  copy->owning_checker = self->owning_checker;
  copy->find_type_in_expr = self->find_type_in_expr;
}

TypeChecker_ptr type_in_expr_base_get_type_checker(const TypeInExprBase_ptr self) { return self->owning_checker; }

void TypeInExprBase_destroy(TypeInExprBase_ptr self) { Object_destroy(OBJECT(self), nullptr); }

node_ptr TypeInExprBase_find_type_in_expr(TypeInExprBase_ptr self, node_ptr expr, node_ptr context,
                                          SymbType_ptr type)
{
  return self->find_type_in_expr(self, expr, context, type);
}
