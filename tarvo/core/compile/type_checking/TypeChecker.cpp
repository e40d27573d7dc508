// Type inference over expressions: leaves get the type of their value or
// of their declaration, operators the type their operands imply. The
// types are the environment's shared instances; a memo maps
// CONTEXT(context, expression) (or the bare expression) to its type.
#include "tarvo/core/compile/type_checking/TypeChecker.h"

#include <unordered_map>
#include <utility>

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/utils/WordNumber.h"

struct TypeChecker_TAG {
  SymbTable_ptr table;
  TarvoEnv_ptr env;
  NodeMgr_ptr nodes;
  std::unordered_map<node_ptr, SymbType_ptr> memo;
};

namespace {

// The environment's shared instance of a kind without body.
SymbType_ptr shared_type(TypeChecker_ptr self, int tag) {
  TarvoEnv_ptr env = self->env;
  switch (tag) {
    case SYMB_TYPE_NONE: return SymbTablePkg_no_type(env);
    case SYMB_TYPE_STATEMENT: return SymbTablePkg_statement_type(env);
    case SYMB_TYPE_BOOLEAN: return SymbTablePkg_boolean_type(env);
    case SYMB_TYPE_ENUM: return SymbTablePkg_pure_symbolic_enum_type(env);
    case SYMB_TYPE_INTEGER: return SymbTablePkg_integer_type(env);
    case SYMB_TYPE_REAL: return SymbTablePkg_real_type(env);
    case SYMB_TYPE_CONTINUOUS: return SymbTablePkg_continuous_type(env);
    case SYMB_TYPE_CLOCK: return SymbTablePkg_clock_type(env);
    case SYMB_TYPE_SET_BOOL: return SymbTablePkg_boolean_set_type(env);
    case SYMB_TYPE_SET_INT: return SymbTablePkg_integer_set_type(env);
    case SYMB_TYPE_SET_REAL: return SymbTablePkg_real_set_type(env);
    case SYMB_TYPE_SET_SYMB: return SymbTablePkg_symbolic_set_type(env);
    case SYMB_TYPE_SET_INT_SYMB: return SymbTablePkg_integer_symbolic_set_type(env);
    default: return SymbTablePkg_error_type(env);
  }
}

SymbType_ptr word_type(TypeChecker_ptr self, bool is_signed, int width) {
  if (width <= 0) return shared_type(self, SYMB_TYPE_ERROR);
  return is_signed ? SymbTablePkg_signed_word_type(self->env, width) : SymbTablePkg_unsigned_word_type(self->env, width);
}

// The set type whose members have type t.
SymbType_ptr set_of(TypeChecker_ptr self, SymbType_ptr t) {
  switch (SymbType_get_tag(t)) {
    case SYMB_TYPE_BOOLEAN: return shared_type(self, SYMB_TYPE_SET_BOOL);
    case SYMB_TYPE_INTEGER: return shared_type(self, SYMB_TYPE_SET_INT);
    case SYMB_TYPE_REAL: return shared_type(self, SYMB_TYPE_SET_REAL);
    case SYMB_TYPE_ENUM: return shared_type(self, SYMB_TYPE_SET_SYMB);
    default: return SymbType_is_set(t) ? t : shared_type(self, SYMB_TYPE_ERROR);
  }
}

SymbType_ptr infer(TypeChecker_ptr self, node_ptr e, node_ptr ctx);

int resolved_int(TypeChecker_ptr self, node_ptr e, node_ptr ctx, bool* ok) {
  node_ptr n = CompileFlatten_resolve_number(self->table, e, ctx);
  *ok = n != nullptr && node_get_type(n) == NUMBER;
  return *ok ? node_get_int(n) : 0;
}

SymbType_ptr infer_set(TypeChecker_ptr self, node_ptr l, node_ptr r, node_ptr ctx) {
  SymbType_ptr a = set_of(self, infer(self, l, ctx));
  if (r == nullptr) return a;
  SymbType_ptr b = set_of(self, infer(self, r, ctx));
  if (a == b || SymbType_is_error(b)) return a;
  if (SymbType_is_error(a)) return b;
  return shared_type(self, SYMB_TYPE_SET_INT_SYMB);
}

SymbType_ptr infer(TypeChecker_ptr self, node_ptr e, node_ptr ctx) {
  if (e == nullptr) return shared_type(self, SYMB_TYPE_NONE);
  auto memo = self->memo.find(e);
  if (memo != self->memo.end()) return memo->second;

  SymbType_ptr t = nullptr;
  switch (node_get_type(e)) {
    case TRUEEXP:
    case FALSEEXP:
    case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE: case SETIN:
    case CAST_BOOL:
      t = shared_type(self, SYMB_TYPE_BOOLEAN);
      break;
    case NUMBER:
    case CAST_TOINT: case FLOOR: case WSIZEOF:
      t = shared_type(self, SYMB_TYPE_INTEGER);
      break;
    case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP:
      t = shared_type(self, SYMB_TYPE_REAL);
      break;
    case NUMBER_UNSIGNED_WORD:
    case NUMBER_SIGNED_WORD:
      t = word_type(self, node_get_type(e) == NUMBER_SIGNED_WORD, WordNumber_get_width((WordNumber_ptr)car(e)));
      break;
    case ATOM: case DOT: case ARRAY: case BIT:
      if (SymbTable_is_symbol_var(self->table, e)) {
        SymbType_ptr decl = SymbTable_get_var_type(self->table, e);
        t = SymbType_is_function(decl) ? shared_type(self, SYMB_TYPE_ERROR) : SymbType_make_memory_shared(decl);
      } else if (SymbTable_is_symbol_constant(self->table, e)) {
        t = shared_type(self, SYMB_TYPE_ENUM);
      } else {
        t = shared_type(self, SYMB_TYPE_ERROR);
      }
      break;
    case AND: case OR: case XOR: case XNOR: case IFF: case IMPLIES: case NOT:
    case PLUS: case MINUS: case TIMES: case DIVIDE: case MOD: case UMINUS:
    case LSHIFT: case RSHIFT: case LROTATE: case RROTATE:
    case NEXT: case ATTIME:
      t = infer(self, car(e), ctx);
      break;
    case CASE: case IFTHENELSE:
      t = infer(self, cdr(car(e)), ctx);
      break;
    case TWODOTS:
      t = shared_type(self, SYMB_TYPE_SET_INT);
      break;
    case UNION:
      t = infer_set(self, car(e), cdr(e), ctx);
      break;
    case CAST_WORD1:
      t = word_type(self, false, 1);
      break;
    case CAST_SIGNED:
    case CAST_UNSIGNED: {
      SymbType_ptr a = infer(self, car(e), ctx);
      t = SymbType_is_word(a) ? word_type(self, node_get_type(e) == CAST_SIGNED, SymbType_get_word_width(a))
                              : shared_type(self, SYMB_TYPE_ERROR);
      break;
    }
    case CONCATENATION: {
      SymbType_ptr a = infer(self, car(e), ctx);
      SymbType_ptr b = infer(self, cdr(e), ctx);
      t = SymbType_is_word(a) && SymbType_is_word(b)
              ? word_type(self, false, SymbType_get_word_width(a) + SymbType_get_word_width(b))
              : shared_type(self, SYMB_TYPE_ERROR);
      break;
    }
    case BIT_SELECTION: {
      bool ok_h = false, ok_l = false;
      const int high = resolved_int(self, car(cdr(e)), ctx, &ok_h);
      const int low = resolved_int(self, cdr(cdr(e)), ctx, &ok_l);
      t = ok_h && ok_l ? word_type(self, false, high - low + 1) : shared_type(self, SYMB_TYPE_ERROR);
      break;
    }
    case EXTEND: {
      SymbType_ptr a = infer(self, car(e), ctx);
      bool ok = false;
      const int k = resolved_int(self, cdr(e), ctx, &ok);
      t = ok && SymbType_is_word(a)
              ? word_type(self, SymbType_is_signed_word(a), SymbType_get_word_width(a) + k)
              : shared_type(self, SYMB_TYPE_ERROR);
      break;
    }
    default:
      t = shared_type(self, SYMB_TYPE_ERROR);
      break;
  }
  self->memo.emplace(e, t);
  return t;
}

}  // namespace

namespace {

// A name declared again may have another type: forget what was memoised.
void forget_on_redeclare(const SymbTable_ptr, const node_ptr, SymbTableTriggerAction, void* arg) {
  static_cast<TypeChecker_ptr>(arg)->memo.clear();
}

}  // namespace

TypeChecker_ptr TypeChecker_create(SymbTable_ptr table) {
  auto* self = new TypeChecker_TAG();
  self->table = table;
  self->env = EnvObject_get_environment(ENV_OBJECT(table));
  self->nodes = (NodeMgr_ptr)TarvoEnv_get_value(self->env, ENV_NODE_MGR);
  SymbTable_add_trigger(table, forget_on_redeclare, ST_TRIGGER_SYMBOL_REDECLARE, self, false);
  return self;
}

TypeChecker_ptr TypeChecker_copy(const TypeChecker_ptr self, SymbTable_ptr table) {
  (void)self;
  return TypeChecker_create(table);
}

void TypeChecker_destroy(TypeChecker_ptr self) { delete self; }

SymbTable_ptr TypeChecker_get_symb_table(const TypeChecker_ptr self) { return self->table; }

namespace {

node_ptr memo_key(TypeChecker_ptr self, node_ptr expr, node_ptr context) {
  return context == nullptr ? expr : NodeMgr_find_node(self->nodes, CONTEXT, context, expr);
}

}  // namespace

SymbType_ptr TypeChecker_get_expression_type(TypeChecker_ptr self, node_ptr expr, node_ptr context) {
  // Names in this table are already flattened, so the context does not
  // change the result; it only distinguishes memo entries.
  node_ptr key = memo_key(self, expr, context);
  auto it = self->memo.find(key);
  if (it != self->memo.end()) return it->second;
  SymbType_ptr t = infer(self, expr, context);
  self->memo.emplace(key, t);
  return t;
}

bool TypeChecker_is_expression_type_checked(TypeChecker_ptr self, node_ptr expr, node_ptr context) {
  return self->memo.count(memo_key(self, expr, context)) != 0;
}

bool TypeChecker_is_expression_wellformed(TypeChecker_ptr self, node_ptr expr, node_ptr context) {
  if (expr == nullptr) return true;
  return !SymbType_is_error(TypeChecker_get_expression_type(self, expr, context));
}
