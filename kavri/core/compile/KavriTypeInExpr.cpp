// The extended type-in-expression finder: the first sub-expression of a
// queried type. The extended nodes are the node itself (when its type is
// the queried one) and then their operands: the operand of floor, the
// arguments of an application (not the function name), the value and then
// the condition of an at-expression. Every other node goes to the core
// search, which hands extended nodes nested in core operators back here.
#include "kavri/core/compile/KavriTypeChecking.h"

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker_private.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/utils.h"

namespace {

constexpr int kFirst = 100;
constexpr size_t kCount = 175;  // 100..274

// Nodes in this walker's own range go through the function pointer, not a fixed function, so a
// derived finder that sets its own pointer also receives the nested nodes. Other nodes go through
// the checker. A null operand counts as not found.
node_ptr sub_search(KavriTypeInExpr_ptr self, node_ptr e, node_ptr context, SymbType_ptr type)
{
  if (e == nullptr) return nullptr;
  if (NodeWalker_can_handle(NODE_WALKER(self), e)) return self->find_type_in_expr(self, e, context, type);
  return TypeChecker_find_type_in_expr(self->owning_checker, e, context, type);
}

Object_ptr kavri_type_in_expr_copy_object(const Object_ptr object)
{
  return OBJECT(kavri_type_in_expr_copy(KAVRI_TYPE_IN_EXPR(object)));
}

void kavri_type_in_expr_finalize(Object_ptr object, void*)
{
  kavri_type_in_expr_deinit(KAVRI_TYPE_IN_EXPR(object));
  MMfree(object);
}

}  // namespace

node_ptr kavri_type_in_expr_find_type_in_expr(TypeInExprBase_ptr base, node_ptr expr, node_ptr context,
                                              SymbType_ptr type)
{
  KavriTypeInExpr_ptr self = KAVRI_TYPE_IN_EXPR(base);
  if (expr == nullptr) return nullptr;
  const int t = node_get_type(expr);
  const bool own_walk = t == PLUS_INFINITY || t == NFUNCTION || t == FLOOR || t == AT_NEXT || t == AT_LAST;
  // The five types named above stay here even if the core knows them. A type the core doesn't know
  // stays here too, and then just the node itself is tested, with no descent into its operands.
  if (!own_walk && type_in_expr_core_knows_type(t)) return type_in_expr_core_find_type_in_expr(base, expr, context, type);
  TypeChecker_ptr checker = self->owning_checker;
  // The memo key holds the expression and context but not the type, so answers for another type
  // must be dropped first. Types are compared by pointer: an equal type at another address also
  // clears the memo. Nested searches pass the same pointer and so keep the entries.
  if (self->memo_type != type) {
    OAHash_clear(self->memo);
    self->memo_type = type;
  }
  node_ptr key = type_checker_memo_key(checker, expr, context);
  if (OAHash_has_key(self->memo, key)) {
    auto hit = (node_ptr)OAHash_lookup(self->memo, key);
    // The marker records a search that failed; it must be turned back into null and never reach
    // the caller as a node.
    return type_in_expr_core_is_marker(self, hit) ? nullptr : hit;
  }
  node_ptr found = nullptr;
  SymbType_ptr own = type_checker_check_expression(checker, expr, context);
  // An expression without a type can't match itself, but its operands are still searched.
  if (own != nullptr && SymbType_equals(own, type)) {
    found = expr;
  } else if (t == FLOOR) {
    found = sub_search(self, car(expr), context, type);
  } else if (t == NFUNCTION) {
    // The list starts at cdr, past the function name. For f(a, b) it tries a, then b, and stops at
    // the first hit.
    for (node_ptr l = cdr(expr); l != nullptr && found == nullptr; l = cdr(l)) {
      found = sub_search(self, car(l), context, type);
    }
  } else if (t == AT_NEXT || t == AT_LAST) {
    found = sub_search(self, car(expr), context, type);
    // The condition is searched only when the value holds no match, which keeps the result the
    // first one in order.
    if (found == nullptr) found = sub_search(self, cdr(expr), context, type);
  }
  OAHash_insert(self->memo, key, found != nullptr ? found : self->marker);
  return found;
}

void kavri_type_in_expr_init(KavriTypeInExpr_ptr self, TypeChecker_ptr checker, const char* name, int low,
                             size_t num, bool can_handle_null)
{
  type_in_expr_core_init(self, checker, name, low, num);
  self->can_handle_null = can_handle_null;
  // These pointers are set after the core initialiser so that they are the ones that stand.
  self->finalize = kavri_type_in_expr_finalize;
  self->copy = kavri_type_in_expr_copy_object;
  self->find_type_in_expr = kavri_type_in_expr_find_type_in_expr;
}

void kavri_type_in_expr_deinit(KavriTypeInExpr_ptr self) { type_in_expr_core_deinit(self); }

void kavri_type_in_expr_copy_aux(const KavriTypeInExpr_ptr self, KavriTypeInExpr_ptr copy)
{
  type_in_expr_core_copy_aux(self, copy);
}

KavriTypeInExpr_ptr kavri_type_in_expr_copy(const KavriTypeInExpr_ptr self)
{
  KavriTypeInExpr_ptr copy = ALLOC(KavriTypeInExpr_TAG, 1);
  // No initialiser runs on the copy; its contents come from this call.
  kavri_type_in_expr_copy_aux(self, copy);
  return copy;
}

KavriTypeInExpr_ptr KavriTypeInExpr_create(TypeChecker_ptr checker)
{
  KavriTypeInExpr_ptr self = ALLOC(KavriTypeInExpr_TAG, 1);
  kavri_type_in_expr_init(self, checker, "Kavri Type In Expr", kFirst, kCount, true);
  return self;
}

void KavriTypeInExpr_destroy(KavriTypeInExpr_ptr self) { Object_destroy(OBJECT(self), nullptr); }
