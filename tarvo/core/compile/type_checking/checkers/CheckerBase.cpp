// Checker walker base: the three pure operations and operand delegation.
#include "tarvo/core/compile/type_checking/checkers/CheckerBase.h"

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker_private.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Being noreturn lets the stubs below, which have bool and pointer results, end without a return
// statement. The text goes through "%s", so a percent sign in a message is never read as a format.
[[noreturn]] void pure(CheckerBase_ptr self, const char* message)
{
  ErrorMgr_internal_error(ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(self))), "%s", message);
}

bool checker_base_viol_handler(CheckerBase_ptr self, TypeViolationKind, node_ptr)
{
  pure(self, "CheckerBase: Pure virtual method viol_handler not implemented\n");
}

SymbType_ptr checker_base_check_expr(CheckerBase_ptr self, node_ptr, node_ptr)
{
  pure(self, "CheckerBase: Pure virtual method check_expression not implemented\n");
}

void checker_base_print_operator_pure(CheckerBase_ptr self, FILE*, node_ptr)
{
  pure(self, "CheckerBase: Pure virtual method print_operator not implemented\n");
}

}  // namespace

// Subclass initialisers call this first and then overwrite the slots they implement, as
// checker_core_init does; in the reverse order the pure stubs would replace the real operations.
void checker_base_init(CheckerBase_ptr self, TarvoEnv_ptr env, const char* name, int low, size_t num)
{
  node_walker_init(NODE_WALKER(self), env, name, low, num, false);
  self->finalize = checker_base_finalize;
  self->copy = checker_base_copy;
  self->viol_handler = checker_base_viol_handler;
  self->check_expr = checker_base_check_expr;
  self->print_operator = checker_base_print_operator_pure;
}

CheckerBase_ptr CheckerBase_create(TarvoEnv_ptr env, const char* name, int low, size_t num)
{
  CheckerBase_ptr self = ALLOC(CheckerBase_TAG, 1);
  checker_base_init(self, env, name, low, num);
  return self;
}

// Kept apart from freeing so that a subclass deinit can chain to it, as checker_core_deinit does,
// and leave the memory to its finalizer.
void checker_base_deinit(CheckerBase_ptr self) { node_walker_deinit(NODE_WALKER(self)); }

void checker_base_finalize(Object_ptr object, void*)
{
  CheckerBase_ptr self = CHECKER_BASE(object);
  checker_base_deinit(self);
  MMfree(self);
}

void checker_base_copy_aux(const CheckerBase_ptr self, CheckerBase_ptr copy)
{
  node_walker_copy_aux(NODE_WALKER(self), NODE_WALKER(copy));
  // The copy takes the operations from the source's slots, not the pure defaults, so overrides
  // installed by a subclass survive copying.
  copy->viol_handler = self->viol_handler;
  copy->check_expr = self->check_expr;
  copy->print_operator = self->print_operator;
}

Object_ptr checker_base_copy(const Object_ptr object)
{
  // Room for the base record only: a subclass that adds fields must install its own copy function,
  // or its copies would lack them.
  CheckerBase_ptr copy = ALLOC(CheckerBase_TAG, 1);
  checker_base_copy_aux(CHECKER_BASE(object), copy);
  return OBJECT(copy);
}

SymbType_ptr CheckerBase_check_expr(CheckerBase_ptr self, node_ptr expr, node_ptr context)
{
  return self->check_expr(self, expr, context);
}

bool checker_base_manage_violation(CheckerBase_ptr self, TypeViolationKind kind, node_ptr expr)
{
  return self->viol_handler(self, kind, expr);
}

void checker_base_print_operator(CheckerBase_ptr self, FILE* out, node_ptr expr)
{
  self->print_operator(self, out, expr);
}

void checker_base_print_type(CheckerBase_ptr self, FILE* out, node_ptr expr, node_ptr context)
{
  TypeChecker_ptr checker = checker_base_get_type_checker(self);
  // An ill-typed expression yields the error type, which is not NULL and is printed like any
  // other; a walker with no master ends in the internal error below.
  SymbType_ptr type = checker != nullptr ? TypeChecker_get_expression_type(checker, expr, context) : nullptr;
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  if (type == nullptr) {
    ErrorMgr_internal_error(ErrorMgr_of(env),
                            "check_base_print_type: the type checker was not able \nto retrieve the given "
                            "expression type");
  }
  SymbType_print(type, (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), out);
}

TypeChecker_ptr checker_base_get_type_checker(const CheckerBase_ptr self) { return TYPE_CHECKER(self->master); }

SymbType_ptr checker_base_throw_check_expr(CheckerBase_ptr self, node_ptr expr, node_ptr context)
{
  // The operand goes through the slot, so a rule inherited from a base class still reaches the
  // subclass's check_expr. Within its own range the walker answers before the master's
  // registration order is consulted.
  if (NodeWalker_can_handle(NODE_WALKER(self), expr)) return self->check_expr(self, expr, context);
  // Needs a registered walker, since the master is used here without a NULL test.
  return type_checker_check_expression(checker_base_get_type_checker(self), expr, context);
}
