// The core type-in-expression finder. The pre-order search runs on an
// explicit stack, so deep operator chains do not grow the call stack;
// children outside this finder's range go through the type checker's
// second master.
#include "tarvo/core/compile/type_checking/type_in_expr_walkers/TypeInExprCore.h"

#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/compile/type_checking/TypeChecker_private.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/utils.h"

namespace {

// How a node is searched.
enum class Shape {
  self_only,   // the node itself
  left_only,   // the node, then its left child
  both,        // the node, then its left child, then its right child
  children,    // its left child, then its right child (the node is not typed)
  identifier,  // the node, typed by its symbol
  write,       // WRITE(array, WRITE(index, value)): node, array, index, value
  foreign,     // a type of an extension language: the finder's own operation
};

Shape shape_of(int type)
{
  switch (type) {
    case ATOM: case DOT:
      return Shape::identifier;
    case FAILURE: case ARRAY: case TWODOTS: case FALSEEXP: case TRUEEXP: case SELF: case NUMBER:
    case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP:
    case BIT_SELECTION: case UWCONST: case SWCONST: case COUNT: case ITYPE:
      return Shape::self_only;
    case EU: case AU: case CASE: case IFTHENELSE: case IMPLIES: case IFF: case OR: case XOR: case XNOR: case AND:
    case SINCE: case UNTIL: case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE: case UNION: case SETIN:
    case MOD: case PLUS: case MINUS: case TIMES: case DIVIDE: case LSHIFT: case RSHIFT: case LROTATE:
    case RROTATE: case CONCATENATION: case EXTEND: case WAREAD: case WRESIZE: case CONST_ARRAY:
    case CAST_TO_UNSIGNED_WORD:
      return Shape::both;
    case WAWRITE:
      return Shape::write;
    case COLON:
      return Shape::children;
    case EBU: case ABU: case NOT: case EX: case AX: case EF: case AF: case EG: case AG: case BOUNDED_SINCE:
    case BOUNDED_UNTIL: case EBF: case EBG: case ABF: case ABG: case OP_NEXT: case OP_GLOBAL: case OP_FUTURE:
    case OP_PREC: case OP_NOTPRECNOT: case OP_HISTORICAL: case OP_ONCE: case UMINUS: case NEXT: case CAST_BOOL:
    case CAST_WORD1: case CAST_SIGNED: case CAST_UNSIGNED: case WSIZEOF: case CAST_TOINT: case TYPEOF:
      return Shape::left_only;
    default:
      return Shape::foreign;
  }
}

// The type of an identifier: the checker's memo entry for the bare name, or
// the type its symbol gives. Searched expressions are flattened, so a name
// that does not resolve is an internal error.
SymbType_ptr identifier_type(TypeChecker_ptr checker, node_ptr id, node_ptr context)
{
  SymbType_ptr t = tc_lookup_expr_type(checker, id);
  if (t != nullptr) return t;
  ResolveSymbol_ptr r = SymbTable_resolve_symbol(checker->owner_table, id, context);
  if (ResolveSymbol_is_undefined(r) || ResolveSymbol_is_ambiguous(r)) UTILS_UNREACHABLE();
  return type_checker_type_of_symbol(checker, r, context);
}

struct Frame {
  node_ptr expr;
  node_ptr context;
  node_ptr key;
  Shape shape;
  int stage;  // the number of children already searched
};

}  // namespace

bool type_in_expr_core_knows_type(int node_type) { return shape_of(node_type) != Shape::foreign; }

node_ptr type_in_expr_core_find_type_in_expr(TypeInExprBase_ptr base, node_ptr expr, node_ptr context,
                                             SymbType_ptr type)
{
  TypeInExprCore_ptr self = TYPE_IN_EXPR_CORE(base);
  TypeChecker_ptr checker = self->owning_checker;
  if (expr == nullptr) return nullptr;
  if (self->memo_type != nullptr && self->memo_type != type) OAHash_clear(self->memo);
  self->memo_type = type;

  auto matches = [&](node_ptr e, node_ptr ctx) {
    SymbType_ptr t = type_checker_check_expression(checker, e, ctx);
    return t != nullptr && SymbType_equals(t, type);
  };

  std::vector<Frame> stack;
  node_ptr answer = nullptr;  // the answer of the last finished search
  // Starts the search of `e`: answered at once (NULL, memo hit, another
  // finder) or pushed as a frame.
  auto start = [&](node_ptr e, node_ptr ctx) {
    if (e == nullptr) { answer = nullptr; return; }
    if (!NodeWalker_can_handle(NODE_WALKER(self), e)) {
      answer = TypeChecker_find_type_in_expr(checker, e, ctx, type);
      return;
    }
    node_ptr key = type_checker_memo_key(checker, e, ctx);
    if (OAHash_has_key(self->memo, key)) {
      node_ptr hit = (node_ptr)OAHash_lookup(self->memo, key);
      answer = type_in_expr_core_is_marker(self, hit) ? nullptr : hit;
      return;
    }
    const Shape shape = shape_of(node_get_type(e));
    if (shape == Shape::foreign) {
      // A subclass covering more node types searches those itself.
      if (self->find_type_in_expr == type_in_expr_core_find_type_in_expr) UTILS_UNREACHABLE();
      answer = self->find_type_in_expr(self, e, ctx, type);
      return;
    }
    stack.push_back(Frame{e, ctx, key, shape, 0});
  };

  start(expr, context);
  while (!stack.empty()) {
    Frame& f = stack.back();
    bool done = false;
    node_ptr result = nullptr;
    node_ptr next = nullptr;
    node_ptr next_ctx = f.context;
    const int stage = f.stage++;
    if (stage > 0 && answer != nullptr) {
      done = true;
      result = answer;
    } else {
      switch (f.shape) {
        case Shape::identifier: {
          SymbType_ptr t = identifier_type(checker, f.expr, f.context);
          done = true;
          result = t != nullptr && SymbType_equals(t, type) ? f.expr : nullptr;
          break;
        }
        case Shape::self_only:
          done = true;
          result = matches(f.expr, f.context) ? f.expr : nullptr;
          break;
        case Shape::left_only:
        case Shape::both:
        case Shape::write:
          if (stage == 0 && matches(f.expr, f.context)) {
            done = true;
            result = f.expr;
          } else if (stage == 0) {
            next = car(f.expr);
          } else if (stage == 1 && f.shape == Shape::both) {
            next = cdr(f.expr);
          } else if (stage == 1 && f.shape == Shape::write) {
            next = cdr(f.expr) != nullptr ? car(cdr(f.expr)) : nullptr;
          } else if (stage == 2 && f.shape == Shape::write) {
            next = cdr(f.expr) != nullptr ? cdr(cdr(f.expr)) : nullptr;
          } else {
            done = true;
          }
          break;
        case Shape::children:
          if (stage < 2) next = stage == 0 ? car(f.expr) : cdr(f.expr);
          else done = true;
          break;
        case Shape::foreign:
          UTILS_UNREACHABLE();
      }
    }
    if (done) {
      OAHash_insert(self->memo, f.key, result != nullptr ? result : self->marker);
      stack.pop_back();
      answer = result;
    } else {
      start(next, next_ctx);  // may push: `f` is not used after this
    }
  }
  return answer;
}

namespace {

Object_ptr type_in_expr_core_copy(const Object_ptr object)
{
  TypeInExprCore_ptr self = TYPE_IN_EXPR_CORE(object);
  TypeInExprCore_ptr copy = ALLOC(TypeInExprCore_TAG, 1);
  type_in_expr_core_copy_aux(self, copy);
  return OBJECT(copy);
}

void type_in_expr_core_finalize(Object_ptr object, void*)
{
  type_in_expr_core_deinit(TYPE_IN_EXPR_CORE(object));
  MMfree(object);
}

}  // namespace

void type_in_expr_core_init(TypeInExprCore_ptr self, TypeChecker_ptr checker, const char* name, int low,
                            size_t num)
{
  type_in_expr_base_init(TYPE_IN_EXPR_BASE(self), checker, name, low, num, true);
  self->finalize = type_in_expr_core_finalize;
  self->copy = type_in_expr_core_copy;
  self->find_type_in_expr = type_in_expr_core_find_type_in_expr;
  self->memo = OAHash_create(OAHash_pointer_eq_fun, OAHash_pointer_hash_fun, nullptr, nullptr);
  self->memo_type = nullptr;
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(ENV_OBJECT(self)), ENV_NODE_MGR);
  self->marker = NodeMgr_new_lined_node(nodes, CONS, nullptr, nullptr, -1);
}

TypeInExprCore_ptr TypeInExprCore_create(TypeChecker_ptr checker)
{
  TypeInExprCore_ptr self = ALLOC(TypeInExprCore_TAG, 1);
  type_in_expr_core_init(self, checker, "Type In Expr Core", TARVO_CORE_SYMBOL_FIRST,
                         TARVO_EXPR_SYMBOL_LAST - TARVO_CORE_SYMBOL_FIRST + 1);
  return self;
}

void type_in_expr_core_copy_aux(const TypeInExprCore_ptr self, TypeInExprCore_ptr copy)
{
  type_in_expr_base_copy_aux(TYPE_IN_EXPR_BASE(self), TYPE_IN_EXPR_BASE(copy));
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(ENV_OBJECT(self)), ENV_NODE_MGR);
  copy->marker = NodeMgr_new_lined_node(nodes, node_get_type(self->marker), car(self->marker), cdr(self->marker),
                                        node_get_lineno(self->marker));
  // The answers are copied; a not-found entry names the copy's own marker,
  // since the source's marker is freed with the source.
  copy->memo = OAHash_create(OAHash_pointer_eq_fun, OAHash_pointer_hash_fun, nullptr, nullptr);
  OAHASH_FOREACH(self->memo, iter)
  {
    void* key = nullptr;
    void* value = nullptr;
    OAHash_iter_values(self->memo, iter, &key, &value);
    OAHash_insert(copy->memo, key, (node_ptr)value == self->marker ? copy->marker : (node_ptr)value);
  }
  copy->memo_type = self->memo_type;
}

void TypeInExprCore_destroy(TypeInExprCore_ptr self) { Object_destroy(OBJECT(self), nullptr); }

void type_in_expr_core_deinit(TypeInExprCore_ptr self)
{
  OAHash_destroy(self->memo);
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(ENV_OBJECT(self)), ENV_NODE_MGR);
  NodeMgr_free_node(nodes, self->marker);
  type_in_expr_base_deinit(TYPE_IN_EXPR_BASE(self));
}

bool type_in_expr_core_is_marker(const TypeInExprCore_ptr self, node_ptr node)
{
  if (node == self->marker) return true;
  return node != nullptr && node_get_type(node) == node_get_type(self->marker) && car(node) == car(self->marker) &&
         cdr(node) == cdr(self->marker) && node_get_lineno(node) == node_get_lineno(self->marker);
}
