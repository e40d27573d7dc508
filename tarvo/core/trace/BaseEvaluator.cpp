// The expression evaluator over given symbol values.
#include "tarvo/core/trace/BaseEvaluator.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Computes the value of an expression bottom-up: eval reduces the operands to values, rebuilds the
// operator node over them and lets the resolve pointer simplify it. Results are cached under the
// expression, or under its NEXT node when it is read in the next step, so a shared subexpression
// is worked out once. A FAILURE node travels upward in place of a value and ends the work on its
// parent. BaseEvaluator_set_context has to run before an evaluation, because it creates the cache
// and sets the symbol table from which the environment and the managers are reached.
TarvoEnv_ptr env_of(BaseEvaluator_ptr self) { return EnvObject_get_environment(ENV_OBJECT(self->st)); }
NodeMgr_ptr nodes_of(BaseEvaluator_ptr self) { return (NodeMgr_ptr)TarvoEnv_get_value(env_of(self), ENV_NODE_MGR); }
ExprMgr_ptr exprs_of(BaseEvaluator_ptr self) { return (ExprMgr_ptr)TarvoEnv_get_value(env_of(self), ENV_EXPR_MANAGER); }

node_ptr failure(BaseEvaluator_ptr self, const char* fmt, node_ptr a, node_ptr b = nullptr) {
  MasterPrinter_ptr printer = (MasterPrinter_ptr)TarvoEnv_get_value(env_of(self), ENV_WFF_PRINTER);
  char* sa = sprint_node(printer, a);
  char* sb = b != nullptr ? sprint_node(printer, b) : nullptr;
  // The format, both texts and 16 spare bytes bound the message from above. For "Uknown symbol:
  // '%s'" and a one-letter name that is 19 + 1 + 16 = 36 bytes for 18 characters.
  std::string msg(std::string(fmt).size() + (sa ? strlen(sa) : 0) + (sb ? strlen(sb) : 0) + 16, '\0');
  // A format with a single %s ignores the second text, which is null when no second node was
  // given.
  snprintf(msg.data(), msg.size(), fmt, sa, sb);
  free(sa);
  free(sb);
  return ErrorMgr_failure_make(ErrorMgr_of(env_of(self)), msg.c_str(), 3, -1);
}

bool is_failure(node_ptr n) { return n != nullptr && node_get_type(n) == FAILURE; }

// The default for the resolve pointer: it takes the node apart and has the expression manager
// build it again in simplified form.
node_ptr base_resolve(BaseEvaluator_ptr self, SymbTable_ptr st, node_ptr expr) {
  return ExprMgr_resolve(exprs_of(self), st, node_get_type(expr), car(expr), cdr(expr));
}

node_ptr eval(BaseEvaluator_ptr self, node_ptr e, bool in_next);

// Looks for the operator over its evaluated operands, which may have been evaluated before as an
// expression of its own: once 1 + 2 is cached, x + y with x = 1 and y = 2 finds it. Nothing is
// stored here, as eval stores the result under its own key.
node_ptr cached_or_resolve(BaseEvaluator_ptr self, node_ptr n) {
  void* hit = nullptr;
  if (st_lookup(self->cache, n, &hit)) return (node_ptr)hit;
  return self->resolve(self, self->st, n);
}

// The argument list of an application with each argument evaluated, in
// order, as a hash-consed CONS list; the first failed argument instead.
node_ptr eval_arguments(BaseEvaluator_ptr self, node_ptr args, bool in_next) {
  if (args == nullptr) return nullptr;
  node_ptr a = eval(self, car(args), in_next);
  if (is_failure(a)) return a;
  node_ptr rest = eval_arguments(self, cdr(args), in_next);
  // The recursion gives back a CONS list, null or a bare FAILURE node, so the type test is enough
  // to tell a failure from a list.
  if (is_failure(rest)) return rest;
  return NodeMgr_find_node(nodes_of(self), CONS, a, rest);
}

// Reads from a value that is a nest of writes around a constant array. The outermost write is the
// latest, so the walk goes inward and the first matching index wins. After writing 5 and then 7 at
// index 1 of an array of zeros, index 1 gives 7 and index 2 falls through to 0.
node_ptr eval_word_array_read(BaseEvaluator_ptr self, node_ptr e, bool in_next) {
  ExprMgr_ptr exprs = exprs_of(self);
  node_ptr index = cdr(e) != nullptr ? eval(self, cdr(e), in_next) : nullptr;
  if (is_failure(index)) return index;
  node_ptr array = car(e) != nullptr ? eval(self, car(e), in_next) : nullptr;
  if (is_failure(array)) return array;
  SymbType_ptr type = TypeChecker_get_expression_type(SymbTable_get_type_checker(self->st), car(e), nullptr);
  if (type != nullptr && SymbType_is_wordarray(type) && index != nullptr) {
    const int awidth = SymbType_get_wordarray_awidth(type);
    node_ptr max = ExprMgr_word_max_value(exprs, awidth, NUMBER_UNSIGNED_WORD);
    bool out_of_bound = false;
    if (node_get_type(index) == NUMBER) {
      // An integer index is compared with the largest address as a number.
      const long long v = node_get_int(index);
      // With address width 3 the largest index is 7, so 8 fails. The width test keeps the shift
      // within a long long; for wider addresses only a negative index is rejected.
      out_of_bound = v < 0 || (awidth < 62 && v > ((1LL << awidth) - 1));
    } else {
      node_ptr gt = ExprMgr_gt(exprs, index, max);
      out_of_bound = gt != nullptr && ExprMgr_is_true(exprs, gt);
    }
    if (out_of_bound) {
      return failure(self, "Out of bound read for a word array: (size, index) = '(%s, %s)'\n", max, index);
    }
  }
  for (node_ptr a = array; a != nullptr;) {
    switch (node_get_type(a)) {
      case CONST_ARRAY:
        return cdr(a);
      case WAWRITE: {
        node_ptr written = cdr(a);
        // Only an equality that reduces to true counts as a hit; otherwise the walk goes on to the
        // older writes.
        node_ptr eq = ExprMgr_equal(exprs, car(written), index, self->st);
        if (eq != nullptr && ExprMgr_is_true(exprs, eq)) return cdr(written);
        a = car(a);
        continue;
      }
      default:
        return failure(self, "Uknown expression: '%s'", a);
    }
  }
  return failure(self, "Uknown expression: '%s'", array);
}

node_ptr eval(BaseEvaluator_ptr self, node_ptr e, bool in_next) {
  if (e == nullptr) return nullptr;
  if (is_failure(e)) return e;
  if (SymbTable_is_symbol_constant(self->st, e) || node_is_leaf(e)) return e;
  NodeMgr_ptr nodes = nodes_of(self);
  // A symbol can have different values now and in the next step, so both the cache and the
  // environment are asked with the NEXT node when in_next is set.
  node_ptr key = in_next ? NodeMgr_find_node(nodes, NEXT, e, nullptr) : e;
  void* hit = nullptr;
  if (st_lookup(self->cache, key, &hit)) return (node_ptr)hit;

  node_ptr result = nullptr;
  const int type = node_get_type(e);
  switch (type) {
    case NEXT:
      // The flag covers the whole operand, so next(x + y) reads next(x) and next(y). Nothing is
      // stored here because the inner call caches under the NEXT node itself.
      return eval(self, car(e), true);
    case ATOM: case ARRAY: case DOT: case WORDARRAY: case INTARRAY: {
      node_ptr v = self->env != nullptr ? (node_ptr)find_assoc(self->env, key) : nullptr;
      // This failure falls through to the cache, so an unknown symbol stays unknown until a new
      // context is set.
      result = v != nullptr ? v : failure(self, "Uknown symbol: '%s'", key);
      break;
    }
    case CASE: case IFTHENELSE: {
      node_ptr cond = eval(self, car(car(e)), in_next);
      if (is_failure(cond)) return cond;
      // Only the chosen branch is evaluated, so a failure in the other one does no harm. A
      // condition that does not reduce to true moves on to the rest of the case.
      result = (cond != nullptr && ExprMgr_is_true(exprs_of(self), cond)) ? eval(self, cdr(car(e)), in_next)
                                                                          : eval(self, cdr(e), in_next);
      break;
    }
    case CONS: case EQDEF: case TWODOTS: case COLON: case IMPLIES: case IFF: case OR: case XOR: case XNOR:
    case AND: case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE: case UNION: case SETIN: case MOD:
    case PLUS: case MINUS: case TIMES: case DIVIDE: case LSHIFT: case RSHIFT: case LROTATE: case RROTATE:
    case CONCATENATION: case EXTEND: case WRESIZE: case CAST_TO_UNSIGNED_WORD: {
      node_ptr l = car(e) != nullptr ? eval(self, car(e), in_next) : nullptr;
      if (is_failure(l)) return l;
      node_ptr r = cdr(e) != nullptr ? eval(self, cdr(e), in_next) : nullptr;
      if (is_failure(r)) return r;
      node_ptr n = NodeMgr_find_node(nodes, type, l, r);
      // Membership is decided on sets made from both values and not by the resolver; the answer is
      // held in a bool before the sets are released.
      if (type == SETIN) {
        Set_t ls = Set_MakeFromUnion(nodes, l);
        Set_t rs = Set_MakeFromUnion(nodes, r);
        const bool in = Set_Contains(rs, ls);
        Set_ReleaseSet(ls);
        Set_ReleaseSet(rs);
        result = in ? ExprMgr_true(exprs_of(self)) : ExprMgr_false(exprs_of(self));
      } else {
        result = cached_or_resolve(self, n);
      }
      break;
    }
    case NOT: case UMINUS: case FLOOR: case CAST_BOOL: case CAST_WORD1: case CAST_SIGNED: case CAST_UNSIGNED: {
      node_ptr c = car(e) != nullptr ? eval(self, car(e), in_next) : nullptr;
      if (is_failure(c)) return c;
      result = cached_or_resolve(self, NodeMgr_find_node(nodes, type, c, nullptr));
      break;
    }
    case BIT_SELECTION: {
      node_ptr range = cdr(e);
      node_ptr hi = range != nullptr && car(range) != nullptr ? eval(self, car(range), in_next) : nullptr;
      if (is_failure(hi)) return hi;
      node_ptr lo = range != nullptr && cdr(range) != nullptr ? eval(self, cdr(range), in_next) : nullptr;
      if (is_failure(lo)) return lo;
      node_ptr w = car(e) != nullptr ? eval(self, car(e), in_next) : nullptr;
      if (is_failure(w)) return w;
      // The bounds are evaluated one by one and their COLON node is built without resolving it,
      // since it only carries the pair.
      result = cached_or_resolve(self, NodeMgr_find_node(nodes, BIT_SELECTION, w, NodeMgr_find_node(nodes, COLON, hi, lo)));
      break;
    }
    case WAWRITE: {
      node_ptr a = car(e) != nullptr ? eval(self, car(e), in_next) : nullptr;
      if (is_failure(a)) return a;
      node_ptr pair = cdr(e);
      node_ptr i = pair != nullptr && car(pair) != nullptr ? eval(self, car(pair), in_next) : nullptr;
      if (is_failure(i)) return i;
      node_ptr v = pair != nullptr && cdr(pair) != nullptr ? eval(self, cdr(pair), in_next) : nullptr;
      if (is_failure(v)) return v;
      // The inner WAWRITE node only carries index and value. eval_word_array_read relies on this
      // shape when it takes the index from its car and the value from its cdr.
      result = cached_or_resolve(self, NodeMgr_find_node(nodes, WAWRITE, a, NodeMgr_find_node(nodes, WAWRITE, i, v)));
      break;
    }
    case WAREAD:
      result = eval_word_array_read(self, e, in_next);
      break;
    case NFUNCTION: {
      // Arguments in order, rebuilt as a shared list. A failed argument is
      // the result: resolving an application over it would give a value
      // that holds the failure.
      node_ptr list = eval_arguments(self, cdr(e), in_next);
      if (is_failure(list)) return list;
      // The application is looked up over evaluated arguments, so f(x) with x = 2 asks for f(2).
      // It gets no NEXT wrapper, because only the arguments depend on the step.
      node_ptr n = NodeMgr_find_node(nodes, NFUNCTION, car(e), list);
      if (st_lookup(self->cache, n, &hit)) {
        result = (node_ptr)hit;
      } else {
        node_ptr v = self->env != nullptr ? (node_ptr)find_assoc(self->env, n) : nullptr;
        result = v != nullptr ? v : self->resolve(self, self->st, n);
      }
      break;
    }
    case CONST_ARRAY: {
      node_ptr v = eval(self, cdr(e), in_next);
      if (is_failure(v)) return v;
      // The first child is kept as it stands; only the element value is evaluated, and a read that
      // matches no write returns it.
      result = NodeMgr_find_node(nodes, CONST_ARRAY, car(e), v);
      break;
    }
    default: {
      node_ptr l = eval(self, car(e), in_next);
      if (is_failure(l)) return l;
      node_ptr r = eval(self, cdr(e), in_next);
      if (is_failure(r)) return r;
      result = self->resolve(self, self->st, NodeMgr_find_node(nodes, type, l, r));
      break;
    }
  }
  // Operand failures have returned before this point, so they are not cached under the parent.
  insert_assoc(self->cache, key, result);
  return result;
}

void evaluator_finalize(Object_ptr object, void*) {
  base_evaluator_deinit((BaseEvaluator_ptr)object);
  MMfree(object);
}

}  // namespace

BaseEvaluator_ptr BaseEvaluator_create(void) {
  BaseEvaluator_ptr self = ALLOC(BaseEvaluator_TAG, 1);
  base_evaluator_init(self);
  return self;
}

void BaseEvaluator_destroy(BaseEvaluator_ptr self) { Object_destroy(OBJECT(self), nullptr); }

void base_evaluator_init(BaseEvaluator_ptr self) {
  object_init(OBJECT(self));
  self->finalize = evaluator_finalize;
  self->copy = nullptr;
  // Until a context is set there is no symbol table and no cache, and eval needs both.
  self->st = nullptr;
  self->env = nullptr;
  self->cache = nullptr;
  // A derived evaluator can put its own function here after this init.
  self->resolve = base_resolve;
}

void base_evaluator_deinit(BaseEvaluator_ptr self) {
  if (self->cache != nullptr) free_assoc(self->cache);
  self->cache = nullptr;
  object_deinit(OBJECT(self));
}

// Cached values depend on the table and the environment, so the whole cache is replaced. Call this
// again after changing a value in env, or results computed from the old value will still be
// returned.
void BaseEvaluator_set_context(BaseEvaluator_ptr self, SymbTable_ptr st, hash_ptr env) {
  if (self->cache != nullptr) free_assoc(self->cache);
  self->cache = new_assoc();
  self->st = st;
  self->env = env;
}

node_ptr BaseEvaluator_evaluate(BaseEvaluator_ptr self, node_ptr expr) { return eval(self, expr, false); }
