// Evaluation of expressions into ADD arrays under the BDD encoding, the
// evaluation cache, and the conversion of ADDs back to expressions.
// Operators on non-word values apply the leaf operations leaf by leaf; word
// operators work bit by bit on ADD arrays; FAILURE leaves are deferred
// errors reported when a result is handed out as an ADD or BDD.
#include <string>
#include <unordered_map>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/wff/ExprMgrAnalyses.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/AddArray.h"
#include "tarvo/core/enc/bdd/BddEnc_private.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/wff/operators.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

NodeMgr_ptr nodes_of(BddEnc_ptr self) { return (NodeMgr_ptr)TarvoEnv_get_value(self->environment, ENV_NODE_MGR); }
ExprMgr_ptr exprs_of(BddEnc_ptr self) { return (ExprMgr_ptr)TarvoEnv_get_value(self->environment, ENV_EXPR_MANAGER); }
ErrorMgr_ptr errors_of(BddEnc_ptr self) { return ErrorMgr_of(self->environment); }

bool tracing(BddEnc_ptr self) {
  return get_verbose_level((OptsHandler_ptr)TarvoEnv_get_value(self->environment, ENV_OPTS_HANDLER)) > 4;
}

// A bit of a word has no BDD variable when the encoding was told not to
// give words their bits: say so rather than calling the bit undefined.
void report_unencoded_word_bit(BddEnc_ptr self, node_ptr bit) {
  auto* opts = (OptsHandler_ptr)TarvoEnv_get_value(self->environment, ENV_OPTS_HANDLER);
  if (opt_bdd_encoding_word_bits(opts) || !BoolEnc_is_var_bit(self->bool_enc, bit)) return;
  node_ptr var = BoolEnc_get_scalar_var_from_bit(self->bool_enc, bit);
  if (!SymbTable_is_symbol_var(self->symb_table, var) ||
      !SymbType_is_word(SymbTable_get_var_type(self->symb_table, var))) {
    return;
  }
  ErrorMgr_rpterr_node(errors_of(self), var,
                       "the BDD encoding gives words no variables while bdd_encode_word_bits is unset; "
                       "cannot encode word variable ");
}

Logger_ptr logger_of(BddEnc_ptr self) { return (Logger_ptr)TarvoEnv_get_value(self->environment, ENV_LOGGER); }

void trace_node(BddEnc_ptr self, const char* fmt, node_ptr n) {
  Logger_nlog(logger_of(self), (MasterPrinter_ptr)TarvoEnv_get_value(self->environment, ENV_WFF_PRINTER), fmt, n);
}

// fmt takes the node and then the size, as an int ("%d") or as an
// unsigned long ("%lu").
template <class Size>
void trace_size(BddEnc_ptr self, const char* fmt, node_ptr n, Size size) {
  Logger_nlog(logger_of(self), (MasterPrinter_ptr)TarvoEnv_get_value(self->environment, ENV_WFF_PRINTER), fmt, n,
              size);
}

// The logger's indentation raised for the time of one traced evaluation,
// and lowered again however the evaluation ends.
struct TraceIndent {
  Logger_ptr log = nullptr;
  int levels = 0;
  void raise(Logger_ptr l) {
    log = l;
    Logger_inc_indent_size(l);
    ++levels;
  }
  void lower() {
    if (levels == 0) return;
    Logger_dec_indent_size(log);
    --levels;
  }
  ~TraceIndent() {
    while (levels > 0) lower();
  }
};

// Caches a copy of the value (nothing for null), replacing whatever the
// key held.
void store(BddEnc_ptr self, node_ptr key, AddArray_ptr value) {
  if (value != nullptr) {
    BddEncCache_set_evaluation(self->cache, key, AddArray_duplicate(value));
  } else {
    BddEncCache_remove_evaluation(self->cache, key);
  }
}

void mark_in_progress(BddEnc_ptr self, node_ptr key) {
  BddEncCache_set_evaluation(self->cache, key, BddEncCache_evaluating_mark());
}

void unmark(BddEnc_ptr self, node_ptr key) {
  if (BddEncCache_get_evaluation(self->cache, key) == BddEncCache_evaluating_mark()) {
    BddEncCache_remove_evaluation(self->cache, key);
  }
}

void commit_layer_of(BddEnc_ptr self, node_ptr name) {
  SymbLayer_ptr layer = SymbTable_symbol_get_layer(self->symb_table, name);
  if (layer != nullptr && !BaseEnc_layer_occurs(self, SymbLayer_get_name(layer))) {
    BaseEnc_commit_layer(self, SymbLayer_get_name(layer));
  }
}

bool is_word_typed(BddEnc_ptr self, node_ptr e, node_ptr c, SymbType_ptr* type_out = nullptr) {
  SymbType_ptr t = TypeChecker_get_expression_type(self->type_checker, e, c);
  if (t == nullptr || SymbType_is_error(t)) {
    ErrorMgr_internal_error(errors_of(self), "bdd_enc_is_bit_vector: invalid or empty type");
  }
  if (type_out != nullptr) *type_out = t;
  return SymbType_is_word(t);
}

AddArray_ptr eval(BddEnc_ptr self, node_ptr e, node_ptr c);
AddArray_ptr eval_recur(BddEnc_ptr self, node_ptr e, node_ptr c);

// An intermediate array of an evaluation: freed when it goes out of scope
// unless released, so that an error reported further on (it leaves by the
// error manager's unwinding) does not leak it.
struct Held {
  DDMgr_ptr dd;
  AddArray_ptr a;
  Held(DDMgr_ptr d, AddArray_ptr x) : dd(d), a(x) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (a != nullptr) AddArray_destroy(dd, a);
  }
  AddArray_ptr release() {
    AddArray_ptr x = a;
    a = nullptr;
    return x;
  }
};

AddArray_ptr leaf_array(BddEnc_ptr self, node_ptr v) { return AddArray_from_add(add_leaf(self->dd, v)); }

// Leafwise: element i of the left array combined with element i of the right.
AddArray_ptr leafwise(BddEnc_ptr self, NPFNNE op, node_ptr e, node_ptr c) {
  Held l(self->dd, eval(self, car(e), c));
  Held r(self->dd, eval(self, cdr(e), c));
  ErrorMgr_set_the_node(errors_of(self), e);
  Held res(self->dd, AddArray_create(AddArray_get_size(l.a)));
  for (int i = 0; i < AddArray_get_size(l.a); ++i) {
    AddArray_set_n(res.a, i, add_apply(self->dd, op, AddArray_get_n(l.a, i), AddArray_get_n(r.a, i)));
  }
  return res.release();
}

typedef AddArray_ptr (*WordOp)(DDMgr_ptr, AddArray_ptr, AddArray_ptr);

AddArray_ptr wordwise(BddEnc_ptr self, WordOp op, node_ptr e, node_ptr c) {
  Held l(self->dd, eval(self, car(e), c));
  Held r(self->dd, eval(self, cdr(e), c));
  ErrorMgr_set_the_node(errors_of(self), e);
  return op(self->dd, l.a, r.a);
}

AddArray_ptr connective(BddEnc_ptr self, ADDPFDAA op, node_ptr e, node_ptr c) {
  ExprMgr_ptr exprs = exprs_of(self);
  // (a missing right operand reads as TRUE, as a missing expression does)
  node_ptr right = cdr(e);
  if (right != nullptr && op == add_and && ExprMgr_is_false(exprs, right)) return eval(self, right, c);
  if (right != nullptr && op == add_or && ExprMgr_is_true(exprs, right)) return eval(self, right, c);
  Held l(self->dd, eval(self, car(e), c));
  if (AddArray_get_size(l.a) == 1) {
    if (op == add_and && add_is_false(self->dd, AddArray_get_add(l.a))) return l.release();
    if (op == add_or && add_is_true(self->dd, AddArray_get_add(l.a))) return l.release();
  }
  Held r(self->dd, eval(self, cdr(e), c));
  return AddArray_word_apply_binary(self->dd, l.a, r.a, op);
}

AddArray_ptr eval_assignment(BddEnc_ptr self, node_ptr e, node_ptr c) {
  node_ptr lhs = car(e);
  node_ptr name = (node_get_type(lhs) == NEXT || node_get_type(lhs) == SMALLINIT) ? car(lhs) : lhs;
  ResolveSymbol_ptr rs = SymbTable_resolve_symbol(self->symb_table, name, c);
  node_ptr resolved = ResolveSymbol_get_resolved_name(rs);
  if (!SymbTable_is_symbol_declared(self->symb_table, resolved)) ErrorMgr_error_undefined(errors_of(self), resolved);
  if (!SymbTable_is_symbol_var(self->symb_table, resolved)) ErrorMgr_error_redefining(errors_of(self), resolved);
  node_ptr left = node_get_type(lhs) == NEXT ? NodeMgr_find_node(nodes_of(self), NEXT, name, nullptr) : name;
  TraceIndent indent;
  const bool trace = tracing(self);
  if (trace) {
    indent.raise(logger_of(self));
    trace_node(self, "evaluating operands of assignment of %N\n", left);
  }
  Held held_l(self->dd, eval(self, left, c));
  Held held_r(self->dd, eval(self, cdr(e), c));
  AddArray_ptr l = held_l.a;
  AddArray_ptr r = held_r.a;
  SymbType_ptr type = SymbTable_get_var_type(self->symb_table, resolved);
  if (SymbType_is_enum(type) && !SymbType_is_boolean(type)) {
    Utils_set_data_for_range_check(self->environment, resolved, SymbType_get_enum_type_values(type));
    static thread_local TarvoEnv_ptr current = nullptr;
    current = self->environment;
    add_walkleaves(self->dd, [](void*, node_ptr leaf) { Utils_range_check(current, leaf); }, AddArray_get_add(r));
  } else if (!SymbType_is_boolean(type) && !SymbType_is_word(type)) {
    fprintf(stderr, "%s:%d:%s: reached invalid code\n", __FILE__, __LINE__, "bdd_enc_eval_recur");
    exit(4);
  }
  if (trace) {
    indent.raise(logger_of(self));
    trace_node(self, "construction of assignment of %N:\n", left);
  }
  Held result(self->dd, AddArray_from_add(add_true(self->dd)));
  for (int i = AddArray_get_size(l) - 1; i >= 0; --i) {
    add_handle in = add_apply(self->dd, node_setin, AddArray_get_n(l, i), AddArray_get_n(r, i));
    add_handle acc = AddArray_get_add(result.a);
    add_and_accumulate(self->dd, &acc, in);
    AddArray_set_n(result.a, 0, acc);
    add_free(self->dd, in);
  }
  if (trace) {
    trace_size(self, "size of assignment of %N = %d ADD nodes\n", left, add_size(self->dd, AddArray_get_add(result.a)));
  }
  return result.release();
}

AddArray_ptr symbol_eval(BddEnc_ptr self, node_ptr e, node_ptr c) {
  ResolveSymbol_ptr rs = SymbTable_resolve_symbol(self->symb_table, e, c);
  node_ptr name = ResolveSymbol_get_resolved_name(rs);
  AddArray_ptr r = BddEnc_get_symbol_add(self, name);
  if (r == nullptr) ErrorMgr_error_undefined(errors_of(self), name);
  return r;
}

AddArray_ptr eval_flattened(BddEnc_ptr self, node_ptr e, node_ptr c) {
  return eval_recur(self, Compile_FlattenSexp(self->symb_table, e, c), nullptr);
}

bool is_array_typed(BddEnc_ptr self, node_ptr e, node_ptr c) {
  SymbType_ptr t = TypeChecker_get_expression_type(self->type_checker, e, c);
  return t != nullptr && SymbType_is_array(t);
}

// Whole arrays are compared element by element: the flattener takes the
// comparison apart (variable arrays, array defines, WRITE and CONSTARRAY
// values alike) and the element comparisons are evaluated as usual. A
// comparison it cannot take apart is reported rather than evaluated on a
// name that has no encoding.
AddArray_ptr eval_array_comparison(BddEnc_ptr self, node_ptr e, node_ptr c) {
  node_ptr flat = Compile_FlattenSexp(self->symb_table, e, c);
  if (flat != nullptr && (node_get_type(flat) == EQUAL || node_get_type(flat) == NOTEQUAL) &&
      is_array_typed(self, car(flat), nullptr)) {
    ErrorMgr_rpterr_node(errors_of(self), e, "arrays of unknown bounds cannot be compared element by element: ");
  }
  return eval(self, flat, nullptr);
}

// Leaf operation of the integer-to-word conversion: bit k (the right
// leaf, a NUMBER) of the two's complement form of the integer leaf, as TRUE
// or FALSE. Bits above the 32 of an integer repeat its sign, so the word
// holds the integer modulo 2 to the width, as on the SMT side. A failure
// leaf travels unchanged.
node_ptr node_integer_bit(node_ptr v, node_ptr k, TarvoEnv_ptr env) {
  if (v != nullptr && node_get_type(v) == FAILURE) return v;
  if (v == nullptr || node_get_type(v) != NUMBER) {
    ErrorMgr_error_not_proper_number(ErrorMgr_of(env), "to_unsigned_word", v);
  }
  const int bit = node_get_int(k);
  const long long value = node_get_int(v);
  const bool set = ((value >> (bit < 63 ? bit : 63)) & 1) != 0;
  auto* exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  return set ? ExprMgr_true(exprs) : ExprMgr_false(exprs);
}

// unsigned word[n](x) of an integer x: bit k of the word is bit k of x,
// taken leaf by leaf from x's ADD.
AddArray_ptr eval_integer_to_word(BddEnc_ptr self, node_ptr e, node_ptr c) {
  DDMgr_ptr dd = self->dd;
  SymbType_ptr t = nullptr;
  if (!is_word_typed(self, e, c, &t)) {
    ErrorMgr_internal_error(errors_of(self), "to_unsigned_word has always to be a word exp");
  }
  const int width = SymbType_get_word_width(t);
  Held v(dd, eval(self, car(e), c));
  ErrorMgr_set_the_node(errors_of(self), e);
  Held r(dd, AddArray_create(width));
  for (int k = 0; k < width; ++k) {
    add_handle index = add_leaf(dd, ExprMgr_number(exprs_of(self), k));
    AddArray_set_n(r.a, k, add_apply(dd, node_integer_bit, AddArray_get_add(v.a), index));
    add_free(dd, index);
  }
  return r.release();
}

AddArray_ptr eval_recur(BddEnc_ptr self, node_ptr e, node_ptr c) {
  DDMgr_ptr dd = self->dd;
  switch (node_get_type(e)) {
    case TRUEEXP: return AddArray_from_add(add_true(dd));
    case FALSEEXP: return AddArray_from_add(add_false(dd));
    case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case FAILURE:
      return leaf_array(self, NodeMgr_find_atom(nodes_of(self), e));
    case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: return AddArray_from_word_number(dd, car(e));
    case CONTEXT: return eval(self, cdr(e), car(e));
    case CONS: {
      if (cdr(e) == nullptr) return eval(self, car(e), c);
      node_ptr as_and = NodeMgr_find_node(nodes_of(self), AND, car(e), cdr(e));
      return connective(self, add_and, as_and, c);
    }
    case AND: return connective(self, add_and, e, c);
    case OR: return connective(self, add_or, e, c);
    case XOR: return connective(self, add_xor, e, c);
    case XNOR: return connective(self, add_xnor, e, c);
    case IMPLIES: return connective(self, add_implies, e, c);
    case IFF: return connective(self, add_iff, e, c);
    case NOT: {
      Held a(dd, eval(self, car(e), c));
      return AddArray_word_apply_unary(dd, a.a, add_not);
    }
    case EQUAL: case NOTEQUAL:
      if (is_array_typed(self, car(e), c)) return eval_array_comparison(self, e, c);
      if (is_word_typed(self, car(e), c)) {
        return wordwise(self, node_get_type(e) == EQUAL ? AddArray_word_equal : AddArray_word_not_equal, e, c);
      }
      return leafwise(self, node_get_type(e) == EQUAL ? node_equal : node_not_equal, e, c);
    case LT: case GT: case LE: case GE: {
      SymbType_ptr t = nullptr;
      if (is_word_typed(self, car(e), c, &t)) {
        const bool s = SymbType_is_signed_word(t);
        switch (node_get_type(e)) {
          case LT: return wordwise(self, s ? AddArray_word_signed_less : AddArray_word_unsigned_less, e, c);
          case GT: return wordwise(self, s ? AddArray_word_signed_greater : AddArray_word_unsigned_greater, e, c);
          case LE: return wordwise(self, s ? AddArray_word_signed_less_equal : AddArray_word_unsigned_less_equal, e, c);
          default:
            return wordwise(self, s ? AddArray_word_signed_greater_equal : AddArray_word_unsigned_greater_equal, e, c);
        }
      }
      switch (node_get_type(e)) {
        case LT: return leafwise(self, node_lt, e, c);
        case GT: return leafwise(self, node_gt, e, c);
        case LE: return leafwise(self, node_le, e, c);
        default: return leafwise(self, node_ge, e, c);
      }
    }
    case PLUS: case MINUS: case TIMES: {
      const int t = node_get_type(e);
      if (is_word_typed(self, e, c)) {
        return wordwise(self, t == PLUS ? AddArray_word_plus : t == MINUS ? AddArray_word_minus : AddArray_word_times, e, c);
      }
      return leafwise(self, t == PLUS ? node_plus : t == MINUS ? node_minus : node_times, e, c);
    }
    case DIVIDE: case MOD: {
      SymbType_ptr t = nullptr;
      const bool div = node_get_type(e) == DIVIDE;
      if (is_word_typed(self, e, c, &t)) {
        const bool s = SymbType_is_signed_word(t);
        if (div) return wordwise(self, s ? AddArray_word_signed_divide : AddArray_word_unsigned_divide, e, c);
        return wordwise(self, s ? AddArray_word_signed_mod : AddArray_word_unsigned_mod, e, c);
      }
      return leafwise(self, div ? node_divide : node_mod, e, c);
    }
    case UMINUS: {
      Held a(dd, eval(self, car(e), c));
      ErrorMgr_set_the_node(errors_of(self), e);
      if (is_word_typed(self, e, c)) return AddArray_word_unary_minus(dd, a.a);
      Held r(dd, AddArray_create(AddArray_get_size(a.a)));
      for (int i = 0; i < AddArray_get_size(a.a); ++i) {
        AddArray_set_n(r.a, i, add_monadic_apply(dd, node_unary_minus, AddArray_get_n(a.a, i)));
      }
      return r.release();
    }
    case UNION: return leafwise(self, node_union, e, c);
    case SETIN: return leafwise(self, node_setin, e, c);
    case COLON: return leafwise(self, node_bit_range, e, c);
    case LSHIFT: case LROTATE: case RROTATE: case BIT_SELECTION: case CONCATENATION: case RSHIFT: {
      SymbType_ptr t = nullptr;
      const int op = node_get_type(e);
      if (!is_word_typed(self, e, c, &t)) {
        const char* what = op == LSHIFT ? "l-shift has always to be a word exp"
                           : op == RSHIFT ? "r-shift has always to be a word exp"
                           : op == LROTATE ? "l-rotate has always to be a word exp"
                           : op == RROTATE ? "r-rotate has always to be a word exp"
                           : op == BIT_SELECTION ? "bit selection has always to be a word exp"
                                                 : "concatenation has always to be a word exp";
        ErrorMgr_internal_error(errors_of(self), "%s", what);
      }
      switch (op) {
        case LSHIFT: return wordwise(self, AddArray_word_left_shift, e, c);
        case LROTATE: return wordwise(self, AddArray_word_left_rotate, e, c);
        case RROTATE: return wordwise(self, AddArray_word_right_rotate, e, c);
        case BIT_SELECTION: return wordwise(self, AddArray_word_bit_selection, e, c);
        case CONCATENATION: return wordwise(self, AddArray_word_concatenation, e, c);
        default: {
          SymbType_ptr lt = TypeChecker_get_expression_type(self->type_checker, car(e), c);
          return wordwise(self, SymbType_is_signed_word(lt) ? AddArray_word_signed_right_shift
                                                             : AddArray_word_unsigned_right_shift, e, c);
        }
      }
    }
    case EXTEND: case WRESIZE: {
      SymbType_ptr lt = TypeChecker_get_expression_type(self->type_checker, car(e), c);
      const bool s = lt != nullptr && SymbType_is_signed_word(lt);
      if (node_get_type(e) == EXTEND) {
        return wordwise(self, s ? AddArray_word_signed_extend : AddArray_word_unsigned_extend, e, c);
      }
      return wordwise(self, s ? AddArray_word_signed_resize : AddArray_word_unsigned_resize, e, c);
    }
    case CAST_WORD1: case CAST_SIGNED: case CAST_UNSIGNED: return eval(self, car(e), c);
    case CAST_TO_UNSIGNED_WORD: return eval_integer_to_word(self, e, c);
    case CAST_BOOL: case WAREAD: return eval(self, Compile_FlattenSexp(self->symb_table, e, c), nullptr);
    case UWCONST: case SWCONST: case WSIZEOF: case COUNT: return eval_flattened(self, e, c);
    case CAST_TOINT: {
      node_ptr operand = Compile_FlattenSexp(self->symb_table, car(e), c);
      SymbType_ptr t = TypeChecker_get_expression_type(SymbTable_get_type_checker(self->symb_table), operand, nullptr);
      if (t != nullptr && SymbType_is_word(t)) {
        return eval_recur(self, compile_flatten_rewrite_word_toint_cast(self->environment, operand, t), nullptr);
      }
      return eval_flattened(self, e, c);
    }
    case TWODOTS: {
      const int lo = BddEnc_eval_num(self, car(e), c);
      const int hi = BddEnc_eval_num(self, cdr(e), c);
      if (hi < lo) ErrorMgr_rpterr(errors_of(self), "empty range: %d..%d", lo, hi);
      if ((long long)hi - lo >= COMPILE_MAX_RANGE_VALUES) {
        ErrorMgr_rpterr(errors_of(self), "range %d..%d is too wide to encode: it has more than %d values", lo, hi,
                        COMPILE_MAX_RANGE_VALUES);
      }
      node_ptr list = nullptr;
      for (int v = hi; v >= lo; --v) {
        list = NodeMgr_find_node(nodes_of(self), CONS, ExprMgr_number(exprs_of(self), v), list);
      }
      return leaf_array(self, list);
    }
    case CASE: case IFTHENELSE: {
      Held cond(dd, eval(self, car(car(e)), c));
      add_handle ca = AddArray_get_add(cond.a);
      if (add_is_true(dd, ca)) return eval(self, cdr(car(e)), c);
      if (add_is_false(dd, ca)) return eval(self, cdr(e), c);
      Held t(dd, eval(self, cdr(car(e)), c));
      Held f(dd, eval(self, cdr(e), c));
      return AddArray_word_ite(dd, cond.a, t.a, f.a);
    }
    case NEXT: {
      add_handle var = BddEncCache_lookup_boolean_var(self->cache, e);
      if (var == nullptr && node_get_type(car(e)) != NEXT) {
        // The bit's layer may still need committing.
        node_ptr base = car(e);
        if (node_get_type(base) == BIT || SymbTable_is_symbol_bool_var(self->symb_table, base)) {
          commit_layer_of(self, base);
          var = BddEncCache_lookup_boolean_var(self->cache, e);
        }
      }
      if (var != nullptr) return AddArray_from_add(var);
      Held a(dd, eval(self, car(e), c));
      ErrorMgr_set_the_node(errors_of(self), e);
      Held r(dd, AddArray_create(AddArray_get_size(a.a)));
      for (int i = 0; i < AddArray_get_size(a.a); ++i) {
        AddArray_set_n(r.a, i, BddEnc_state_var_to_next_state_var_add(self, AddArray_get_n(a.a, i)));
      }
      return r.release();
    }
    case BIT: {
      ResolveSymbol_ptr rs = SymbTable_resolve_symbol(self->symb_table, e, c);
      node_ptr name = ResolveSymbol_get_resolved_name(rs);
      commit_layer_of(self, name);
      add_handle var = BddEncCache_lookup_boolean_var(self->cache, name);
      if (var == nullptr) {
        report_unencoded_word_bit(self, name);
        ErrorMgr_error_undefined(errors_of(self), name);
      }
      return AddArray_from_add(var);
    }
    case ATOM: {
      ResolveSymbol_ptr rs = SymbTable_resolve_symbol(self->symb_table, e, c);
      if (ResolveSymbol_is_error(rs)) ResolveSymbol_throw_error(rs, self->environment);
      node_ptr name = ResolveSymbol_get_resolved_name(rs);
      // A parameter without an actual one is evaluated as a symbol (a
      // missing expression would evaluate to TRUE).
      node_ptr actual =
          ResolveSymbol_is_parameter(rs) ? SymbTable_get_flatten_actual_parameter(self->symb_table, name) : nullptr;
      if (ResolveSymbol_is_constant(rs)) {
        if (actual != nullptr) return eval(self, actual, c);
        add_handle leaf = BddEnc_constant_to_add(self, name);
        if (leaf != nullptr) return AddArray_from_add(leaf);
      } else if (actual != nullptr) {
        return eval(self, actual, c);
      }
      return symbol_eval(self, e, c);
    }
    case DOT: return symbol_eval(self, e, c);
    case ARRAY: {
      ResolveSymbol_ptr rs = SymbTable_resolve_symbol(self->symb_table, e, c);
      if (ResolveSymbol_is_undefined(rs)) return eval_flattened(self, e, c);
      return symbol_eval(self, e, c);
    }
    case UNSIGNED_WORD: {
      const int width = node_get_int(cdr(e));
      Held r(dd, AddArray_create(width));
      int i = width - 1;
      for (node_ptr l = car(e); l != nullptr; l = cdr(l), --i) {
        Held b(dd, eval(self, car(l), nullptr));
        AddArray_set_n(r.a, i, add_dup(AddArray_get_add(b.a)));
      }
      return r.release();
    }
    case EQDEF: return eval_assignment(self, e, c);
    case ATTIME: ErrorMgr_internal_error(errors_of(self), "unexpected attime node");
    case SIGNED_WORD:
      fprintf(stderr, "%s:%d:%s: reached invalid code\n", __FILE__, __LINE__, "bdd_enc_eval_recur");
      exit(4);
    default:
      if (node_get_type(e) >= SIN_FUN && node_get_type(e) <= PI_CONST) {
        // The functions the model languages share with the SMT solver have
        // no encoding in decision diagrams: a model error, not a fault.
        ErrorMgr_rpterr_node(errors_of(self), e,
                             "transcendental functions have no BDD encoding, only the SMT-based engines check "
                             "them: ");
      }
      ErrorMgr_internal_error(errors_of(self), "bdd_enc_eval_recur: type = %d\n", node_get_type(e));
  }
}

AddArray_ptr eval(BddEnc_ptr self, node_ptr e, node_ptr c) {
  if (e == nullptr) return AddArray_from_add(add_true(self->dd));
  node_ptr key = NodeMgr_find_node(nodes_of(self), CONTEXT, c, e);
  AddArray_ptr cached = BddEncCache_get_evaluation(self->cache, key);
  if (cached == BddEncCache_evaluating_mark()) {
    ErrorMgr_rpterr(errors_of(self), "WARNING : THE SAME EXPR IS EVALUATED TWICE!\n");
  }
  if (cached != nullptr) return cached;
  const int saved_line = tarvo_yylineno;
  tarvo_yylineno = node_get_lineno(e);
  AddArray_ptr r;
  try {
    r = eval_recur(self, e, c);
  } catch (...) {
    tarvo_yylineno = saved_line;
    throw;
  }
  tarvo_yylineno = saved_line;
  store(self, key, r);
  return r;
}

// Node of a choice among several values: without a layer their UNION,
// with one the boolean encoding's choice over fresh bits declared there
// (simplified unless the scalar form is asked for).
node_ptr leaf_to_expr(BddEnc_ptr self, node_ptr v, SymbLayer_ptr layer, bool simplify) {
  if (v == nullptr || node_get_type(v) != CONS) return v;
  if (cdr(v) == nullptr) return car(v);
  if (layer == nullptr) {
    node_ptr r = car(v);
    for (node_ptr l = cdr(v); l != nullptr; l = cdr(l)) r = NodeMgr_find_node(nodes_of(self), UNION, car(l), r);
    return r;
  }
  Set_t bits = Set_MakeEmpty();
  node_ptr expr = BoolEnc_get_values_bool_encoding(self->bool_enc, v, &bits);
  if (simplify) expr = ExprMgr_simplify(exprs_of(self), self->symb_table, expr);
  // Each fresh bit is a boolean state variable of the layer.
  for (Set_Iterator_t it = Set_GetFirstIter(bits); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    node_ptr b = (node_ptr)Set_GetMember(bits, it);
    if (!SymbTable_is_symbol_declared(self->symb_table, b)) {
      SymbLayer_declare_state_var(layer, b, SymbType_create(self->environment, SYMB_TYPE_BOOLEAN, nullptr));
    }
  }
  Set_ReleaseSet(bits);
  return expr;
}

struct AddToExpr {
  BddEnc_ptr self;
  SymbLayer_ptr layer;
  bool simplify_sets;
  std::unordered_map<add_handle, node_ptr> memo;
  bool failed = false;

  node_ptr go(add_handle f) {
    if (add_isleaf(f)) return leaf_to_expr(self, add_get_leaf(self->dd, f), layer, simplify_sets);
    auto it = memo.find(f);
    if (it != memo.end()) return it->second;
    node_ptr t = go(add_then(self->dd, f));
    node_ptr e = go(add_else(self->dd, f));
    if (failed) return nullptr;
    node_ptr name = BddEnc_get_var_name_from_index(self, add_index(self->dd, f));
    if (name == nullptr) {
      fprintf(StreamMgr_get_error_stream((StreamMgr_ptr)TarvoEnv_get_value(self->environment, ENV_STREAM_MANAGER)),
              "bdd_enc_add2expr_recur: No variable associated to BDD variable %d\n", add_index(self->dd, f));
      failed = true;
      return nullptr;
    }
    node_ptr r = ExprMgr_simplify(exprs_of(self), self->symb_table,
                                  ExprMgr_ite(exprs_of(self), name, t, e, self->symb_table));
    if (!memo.emplace(f, r).second) {
      ErrorMgr_internal_error(errors_of(self), "bdd_enc_add2expr_recur: Unable to insert result in local hash.\n");
    }
    return r;
  }
};

// The conversion runs with reordering suspended: it walks the ADD's nodes
// and indices. None when a node has no variable name.
node_ptr add_to_expr(BddEnc_ptr self, add_handle f, SymbLayer_ptr det_layer, bool simplify_sets) {
  bdd_enc_suspend_reordering(self);
  AddToExpr conv{self, det_layer, simplify_sets, {}};
  node_ptr r = nullptr;
  try {
    r = conv.go(f);
  } catch (...) {
    bdd_enc_resume_reordering(self);
    throw;
  }
  bdd_enc_resume_reordering(self);
  return conv.failed ? nullptr : r;
}

}  // namespace

AddArray_ptr BddEnc_expr_to_addarray(BddEnc_ptr self, node_ptr expr, node_ptr context) {
  return eval(self, expr, context);
}

add_handle BddEnc_expr_to_add(BddEnc_ptr self, node_ptr expr, node_ptr context) {
  TraceIndent indent;
  const bool trace = tracing(self);
  if (trace) {
    indent.raise(logger_of(self));
    trace_node(self, "BddEnc: evaluating expression %N\n", expr);
  }
  add_handle r;
  {
    Held a(self->dd, eval(self, expr, context));
    r = add_dup(AddArray_get_add(a.a));
  }
  if (!self->failure_checked.count(r)) {
    static thread_local TarvoEnv_ptr current = nullptr;
    current = self->environment;
    // A failure leaf is reported through the error manager: r goes first.
    try {
      add_walkleaves(self->dd, [](void*, node_ptr leaf) {
        if (node_get_type(leaf) == FAILURE) Utils_failure_node_check(current, leaf);
      }, r);
    } catch (...) {
      add_free(self->dd, r);
      throw;
    }
    self->failure_checked.insert(add_dup(r));
  }
  if (trace) trace_size(self, "size of %N = %d ADD nodes\n", expr, add_size(self->dd, r));
  return r;
}

bdd_handle BddEnc_expr_to_bdd(BddEnc_ptr self, node_ptr expr, node_ptr context) {
  add_handle a = BddEnc_expr_to_add(self, expr, context);
  bdd_handle r = nullptr;
  const bool ok = ErrorMgr_protect(errors_of(self), [&] { r = add_to_bdd(self->dd, a); });
  add_free(self->dd, a);
  if (!ok) {
    ErrorMgr_internal_error(errors_of(self), "BddEnc_expr_to_bdd: cannot convert non-propositional expression\n");
  }
  return r;
}

int BddEnc_eval_num(BddEnc_ptr self, node_ptr expr, node_ptr context) {
  const bool saved = self->constant_required;
  self->constant_required = true;
  AddArray_ptr a = nullptr;
  const bool ok = ErrorMgr_protect(errors_of(self), [&] { a = eval(self, expr, context); });
  self->constant_required = saved;
  if (!ok) ErrorMgr_rpterr(errors_of(self), "BddEnc_eval_num: an error occurred during evaluation.\n");
  node_ptr leaf = add_isleaf(AddArray_get_add(a)) ? add_get_leaf(self->dd, AddArray_get_add(a)) : nullptr;
  AddArray_destroy(self->dd, a);
  if (leaf == nullptr || node_get_type(leaf) != NUMBER) {
    ErrorMgr_rpterr(errors_of(self), "BddEnc_eval_num: numeric constant required");
  }
  return node_get_int(leaf);
}

add_handle BddEnc_eval_constant(BddEnc_ptr self, node_ptr expr, node_ptr context) {
  const bool saved = self->constant_required;
  self->constant_required = true;
  AddArray_ptr a = nullptr;
  try {
    a = eval(self, expr, context);
  } catch (...) {
    self->constant_required = saved;
    throw;
  }
  self->constant_required = saved;
  Held held(self->dd, a);
  if (AddArray_get_size(a) != 1 || !add_isleaf(AddArray_get_add(a))) {
    ErrorMgr_internal_error(errors_of(self), "BddEnc_eval_constant: Evaluating a non constant expression");
  }
  return add_dup(AddArray_get_add(a));
}

add_handle BddEnc_constant_to_add(BddEnc_ptr self, node_ptr constant) {
  commit_layer_of(self, constant);
  return BddEncCache_lookup_constant(self->cache, constant);
}

AddArray_ptr BddEnc_get_symbol_add(BddEnc_ptr self, node_ptr name) {
  AddArray_ptr cached = BddEncCache_get_evaluation(self->cache, name);
  if (cached == BddEncCache_evaluating_mark()) ErrorMgr_error_circular(errors_of(self), name);
  if (cached != nullptr) return cached;
  SymbTable_ptr st = self->symb_table;
  if (!SymbTable_is_symbol_declared(st, name)) ErrorMgr_error_undefined(errors_of(self), name);
  TraceIndent indent;
  const bool trace = tracing(self);
  if (trace) {
    indent.raise(logger_of(self));
    trace_node(self, "BddEnc: evaluating %N\n", name);
  }
  if (self->constant_required && !SymbTable_is_symbol_constant(st, name)) {
    self->constant_required = false;
    indent.lower();
    ErrorMgr_rpterr(errors_of(self), "constant required");
  }
  ErrorMgr_ptr errors = errors_of(self);
  AddArray_ptr r = nullptr;
  auto with_atom = [&](node_ptr body) {
    ErrorMgr_io_atom_push(errors, name);
    try {
      r = eval(self, body, nullptr);
    } catch (...) {
      // An error report may have printed and emptied the stack already.
      if (!ErrorMgr_io_atom_is_empty(errors)) ErrorMgr_io_atom_pop(errors);
      unmark(self, name);
      throw;
    }
    ErrorMgr_io_atom_pop(errors);
  };
  if (SymbTable_is_symbol_constant(st, name)) {
    add_handle leaf = BddEnc_constant_to_add(self, name);
    if (leaf != nullptr) r = AddArray_from_add(leaf);
  } else if (SymbTable_is_symbol_define(st, name)) {
    ErrorMgr_io_atom_push(errors, name);
    try {
      r = eval(self, SymbTable_get_define_body(st, name), SymbTable_get_define_context(st, name));
    } catch (...) {
      // An error report may have printed and emptied the stack already.
      if (!ErrorMgr_io_atom_is_empty(errors)) ErrorMgr_io_atom_pop(errors);
      throw;
    }
    ErrorMgr_io_atom_pop(errors);
  } else if (SymbTable_is_symbol_var(st, name)) {
    SymbType_ptr type = SymbTable_get_var_type(st, name);
    if (SymbType_is_wordarray(type) || SymbType_is_array(type)) return nullptr;
    if (SymbTable_is_symbol_bool_var(st, name)) {
      commit_layer_of(self, name);
      add_handle var = BddEncCache_lookup_boolean_var(self->cache, name);
      if (var != nullptr) r = AddArray_from_add(var);
    } else {
      mark_in_progress(self, name);
      node_ptr enc = BoolEnc_get_var_encoding(self->bool_enc, name);
      if (enc == nullptr) {
        unmark(self, name);
        return nullptr;
      }
      with_atom(enc);
    }
  } else if (SymbTable_is_symbol_parameter(st, name)) {
    mark_in_progress(self, name);
    with_atom(SymbTable_get_flatten_actual_parameter(st, name));
  }
  if (r != nullptr) {
    store(self, name, r);
    if (trace) {
      unsigned long size = 0;
      for (int i = 0; i < AddArray_get_size(r); ++i) size += (unsigned long)add_size(self->dd, AddArray_get_n(r, i));
      trace_size(self, "size of %N = %lu ADD nodes\n", name, size);
    }
  } else {
    unmark(self, name);
  }
  return r;
}

bdd_handle BddEnc_eval_sign_bdd(BddEnc_ptr self, bdd_handle f, int sign) {
  return sign == -1 ? bdd_not(self->dd, f) : bdd_dup(f);
}

add_handle BddEnc_eval_sign_add(BddEnc_ptr self, add_handle f, int sign) {
  return sign == -1 ? add_not(self->dd, f) : add_dup(f);
}

void BddEnc_clean_evaluation_cache(BddEnc_ptr self) {
  BddEncCache_clean_evaluation(self->cache);
}

node_ptr BddEnc_add_to_expr(BddEnc_ptr self, add_handle f, SymbLayer_ptr det_layer) {
  return add_to_expr(self, f, det_layer, true);
}

node_ptr BddEnc_add_to_scalar_expr(BddEnc_ptr self, add_handle f, SymbLayer_ptr det_layer) {
  return add_to_expr(self, f, det_layer, false);
}

node_ptr BddEnc_bdd_to_expr(BddEnc_ptr self, bdd_handle f) {
  add_handle a = bdd_to_add(self->dd, f);
  node_ptr r = BddEnc_add_to_expr(self, a, nullptr);
  add_free(self->dd, a);
  return r;
}
