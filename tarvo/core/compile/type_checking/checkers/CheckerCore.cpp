// Typing rules of the core expression language. Each rule types its
// operands (left first, through this walker or the master), answers the
// error type at once when an operand has it, and reports a mismatch as a
// violation on the expression in its context: an error gives the error
// type, a mere warning the rule's fallback. Every result is memoised.
//
// Deep expressions: the rules recurse through the operands, so a long
// chain of operators (a generated conjunction of thousands of constraints,
// a long sum) would need a call frame per level. Past a fixed nesting depth
// the chain below the current node is typed bottom-up on an explicit stack
// first, so that the recursive rules then only meet memoised operands; the
// order in which operands are typed, and so the order of the messages, is
// the same post-order the recursion follows. Case lists are walked
// iteratively by their own rule.
#include "tarvo/core/compile/type_checking/checkers/CheckerCore.h"
#include "tarvo/core/compile/type_checking/checkers/checkersInt.h"

#include <cstdint>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/node/compile_internal_array.h"
#include "tarvo/core/compile/symb_table/NFunction.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/compile/type_checking/TypeChecker_private.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Nesting depth past which operator chains are typed bottom-up.
constexpr int kBottomUpDepth = 48;

TypeViolationKind bc(SymbType_ptr a, SymbType_ptr b = nullptr) { return CheckerRule::bc(a, b); }

bool is_numeric(SymbType_ptr t) { return SymbType_is_infinite_precision(t); }

// Kinds a set, statement or the error type: not a value that can be assigned.
bool is_assignable(SymbType_ptr t)
{
  const int tag = SymbType_get_tag(t);
  return tag != SYMB_TYPE_NONE && tag != SYMB_TYPE_STATEMENT && tag != SYMB_TYPE_NFUNCTION && !SymbType_is_set(t) &&
         tag != SYMB_TYPE_ERROR;
}

// A greater type that operators over values accept.
bool is_value_kind(SymbType_ptr t)
{
  return t != nullptr && (SymbType_is_enum(t) || SymbType_is_word(t) || SymbType_is_wordarray(t) || is_numeric(t) ||
                          SymbType_is_boolean(t));
}

bool same_array_kind(SymbType_ptr a, SymbType_ptr b)
{
  return (SymbType_is_array(a) && SymbType_is_array(b)) || (SymbType_is_intarray(a) && SymbType_is_intarray(b)) ||
         (SymbType_is_wordarray(a) && SymbType_is_wordarray(b));
}

// Whether a value of type v can be written into an array whose elements
// have type e.
bool write_compatible(SymbType_ptr e, SymbType_ptr v)
{
  for (;;) {
    if (SymbType_is_array(e) && SymbType_is_array(v)) {
      if (SymbType_get_array_lower_bound(e) != SymbType_get_array_lower_bound(v) ||
          SymbType_get_array_upper_bound(e) != SymbType_get_array_upper_bound(v)) {
        return false;
      }
      e = SymbType_get_array_subtype(e);
      v = SymbType_get_array_subtype(v);
    } else if (SymbType_is_wordarray(e) && SymbType_is_wordarray(v)) {
      if (SymbType_get_wordarray_awidth(e) != SymbType_get_wordarray_awidth(v)) return false;
      e = SymbType_get_wordarray_subtype(e);
      v = SymbType_get_wordarray_subtype(v);
    } else if (SymbType_is_intarray(e) && SymbType_is_intarray(v)) {
      e = SymbType_get_intarray_subtype(e);
      v = SymbType_get_intarray_subtype(v);
    } else {
      return is_value_kind(SymbType_get_greater(e, v));
    }
  }
}

// Operators whose rule types every operand first and unconditionally: the
// links of the chains typed bottom-up. `operands` gets the children to
// type, left first.
bool chain_operands(node_ptr e, node_ptr operands[2])
{
  operands[0] = operands[1] = nullptr;
  switch (node_get_type(e)) {
    case EU: case AU: case SINCE: case UNTIL: case MINU: case MAXU: case IMPLIES: case IFF: case OR: case XOR:
    case XNOR: case AND: case CONS: case EQDEF: case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE:
    case UNION: case SETIN: case MOD: case PLUS: case MINUS: case TIMES: case DIVIDE: case CONCATENATION:
      operands[0] = car(e);
      operands[1] = cdr(e);
      return true;
    case NOT: case UMINUS: case NEXT: case SMALLINIT:
      operands[0] = car(e);
      return true;
    case EX: case AX: case EF: case AF: case EG: case AG: case OP_NEXT: case OP_GLOBAL: case OP_FUTURE:
    case OP_PREC: case OP_NOTPRECNOT: case OP_HISTORICAL: case OP_ONCE:
      if (cdr(e) != nullptr) return false;  // a range is checked before the operand
      operands[0] = car(e);
      return true;
    default:
      return false;
  }
}

// One rule application, with the word helpers of the core rules.
struct Rule : CheckerRule {
  SymbType_ptr word(bool is_signed, long long width) const
  {
    if (width < 1 || width > WordNumber_max_width()) return error();
    return is_signed ? SymbTablePkg_signed_word_type(env, (int)width)
                     : SymbTablePkg_unsigned_word_type(env, (int)width);
  }
  // The NUMBER a constant argument evaluates to, or NULL.
  node_ptr number(node_ptr e) const
  {
    node_ptr n = CompileFlatten_resolve_number(tc->owner_table, e, context);
    return n != nullptr && node_get_type(n) == NUMBER ? n : nullptr;
  }
};

SymbType_ptr identifier(const Rule& r)
{
  ResolveSymbol_ptr res = SymbTable_resolve_symbol(r.tc->owner_table, r.expr, r.context);
  node_ptr name = ResolveSymbol_get_resolved_name(res);
  if (ResolveSymbol_is_undefined(res)) {
    // The resolved name is a shared node: its line is that of whichever
    // expression made it first. The report names it at the line where the
    // identifier is written.
    node_ptr shown = name != nullptr ? name : r.expr;
    const int line = node_get_lineno(r.expr);
    if (shown != r.expr && line > 0 && node_get_lineno(shown) != line) {
      shown = NodeMgr_new_lined_node((NodeMgr_ptr)TarvoEnv_get_value(r.env, ENV_NODE_MGR), node_get_type(shown),
                                     car(shown), cdr(shown), line);
    }
    const bool is_error = checker_base_manage_violation(r.self, TC_VIOLATION_UNDEF_IDENTIFIER, shown);
    return r.done(is_error ? r.error() : SymbTablePkg_pure_symbolic_enum_type(r.env));
  }
  if (ResolveSymbol_is_ambiguous(res)) {
    return r.done(r.violation(TC_VIOLATION_AMBIGUOUS_IDENTIFIER, SymbTablePkg_pure_symbolic_enum_type(r.env)));
  }
  return r.done(type_checker_type_of_symbol(r.tc, res, r.context));
}

// An array element chosen by a computed index.
SymbType_ptr computed_element(const Rule& r)
{
  SymbType_ptr a = checker_core_check_expr(r.self, car(r.expr), r.context);
  SymbType_ptr i = checker_core_check_expr(r.self, cdr(r.expr), r.context);
  if (SymbType_is_error(a) || SymbType_is_error(i)) return r.done(r.error());
  const bool array_ok = SymbType_is_array(a) || SymbType_is_intarray(a) ||
                        (SymbType_is_wordarray(a) && opt_expand_wordarrays(OptsHandler_of(r.env)));
  const bool index_ok = SymbType_is_boolean(i) || SymbType_is_integer(i) || SymbType_is_word(i);
  if (!array_ok || !index_ok) {
    checker_base_manage_violation(r.self, TC_VIOLATION_TYPE_MANDATORY, r.key);
    return r.done(r.error());
  }
  if (SymbType_is_array(a)) return r.done(SymbType_get_array_subtype(a));
  if (SymbType_is_intarray(a)) return r.done(SymbType_get_intarray_subtype(a));
  return r.done(SymbType_get_wordarray_subtype(a));
}

// The type of `value` joined with the type of the rest of a case list.
SymbType_ptr join_case(const Rule& r, node_ptr key, SymbType_ptr value, SymbType_ptr rest)
{
  if (SymbType_is_error(rest)) return r.error();
  SymbType_ptr v = SymbType_is_set(rest) ? SymbType_make_set_type(value) : value;
  SymbType_ptr w = SymbType_is_set(value) ? SymbType_make_set_type(rest) : rest;
  SymbType_ptr common = v != nullptr && w != nullptr ? SymbType_get_minimal_common(v, w) : nullptr;
  if (common != nullptr) return common;
  const bool is_error = checker_base_manage_violation(r.self, bc(value, rest), key);
  return is_error ? r.error() : value;
}

// CASE and IFTHENELSE: c : v followed by the rest. A list of n branches is
// n nested nodes; they are walked front to back (conditions and values),
// then joined back to front (each node's type needs the rest's).
SymbType_ptr case_list(const Rule& r)
{
  struct Branch {
    node_ptr node;
    node_ptr key;
    SymbType_ptr value;
  };
  std::vector<Branch> branches;
  SymbType_ptr tail = nullptr;  // the type of the rest after the last branch walked
  bool tail_is_final = false;   // the last branch's own type, not its rest's
  node_ptr node = r.expr;
  node_ptr key = r.key;
  for (;;) {
    node_ptr colon = car(node);
    SymbType_ptr cond = r.type(car(colon));
    SymbType_ptr value = r.type(cdr(colon));
    branches.push_back(Branch{node, key, value});
    if (SymbType_is_error(cond) || SymbType_is_error(value)) {
      tail = r.error();
      tail_is_final = true;
      break;
    }
    if (!SymbType_is_boolean(cond) &&
        checker_base_manage_violation(r.self, bc(cond), type_checker_memo_key(r.tc, colon, r.context))) {
      tail = r.error();
      tail_is_final = true;
      break;
    }
    node_ptr rest = cdr(node);
    if (rest != nullptr && node_get_type(rest) == FAILURE) {
      tail = value;
      tail_is_final = true;
      break;
    }
    const bool chained = rest != nullptr && (node_get_type(rest) == CASE || node_get_type(rest) == IFTHENELSE) &&
                         NodeWalker_can_handle(NODE_WALKER(r.self), rest);
    node_ptr rest_key = chained ? type_checker_memo_key(r.tc, rest, r.context) : nullptr;
    if (!chained || tc_lookup_expr_type(r.tc, rest_key) != nullptr) {
      tail = r.type(rest);
      break;
    }
    node = rest;
    key = rest_key;
  }
  for (size_t i = branches.size(); i-- > 0;) {
    const Branch& b = branches[i];
    SymbType_ptr t = tail_is_final ? tail : join_case(r, b.key, b.value, tail);
    tail_is_final = false;
    tail = tc_set_expression_type(r.tc, b.key, t);
  }
  return tail;
}

// Types the operator chain below `root` bottom-up (post-order, left
// operand first), stopping at memoised nodes and at nodes that are not
// chain links. The nodes typed here sit deeper than the threshold too, so
// each of them starts a pass of its own, which finds its operands already
// memoised and ends at once.
void type_chain_bottom_up(CheckerBase_ptr self, TypeChecker_ptr tc, node_ptr root, node_ptr context)
{
  struct Item {
    node_ptr node;
    bool expanded;
  };
  std::vector<Item> stack;
  node_ptr operands[2];
  chain_operands(root, operands);
  for (int i = 1; i >= 0; --i) {
    if (operands[i] != nullptr) stack.push_back(Item{operands[i], false});
  }
  while (!stack.empty()) {
    Item item = stack.back();
    stack.pop_back();
    if (item.expanded) {
      checker_base_throw_check_expr(self, item.node, context);
      continue;
    }
    if (!NodeWalker_can_handle(NODE_WALKER(self), item.node) || !chain_operands(item.node, operands)) continue;
    if (tc_lookup_expr_type(tc, type_checker_memo_key(tc, item.node, context)) != nullptr) continue;
    stack.push_back(Item{item.node, true});
    for (int i = 1; i >= 0; --i) {
      if (operands[i] != nullptr) stack.push_back(Item{operands[i], false});
    }
  }
}

SymbType_ptr shift(const Rule& r)
{
  SymbType_ptr w = r.type(car(r.expr));
  SymbType_ptr amount = r.type(cdr(r.expr));
  if (SymbType_is_error(w) || SymbType_is_error(amount)) return r.error();
  if (!SymbType_is_word(w) || !(SymbType_is_integer(amount) || SymbType_is_unsigned_word(amount))) {
    return r.violation(TC_VIOLATION_TYPE_MANDATORY);
  }
  // A constant amount must not lie above the width (a negative one is left
  // to the evaluation, which reports it).
  node_ptr k = cdr(r.expr);
  bool known = true;
  int64_t value = 0;
  bool huge = false;
  switch (node_get_type(k)) {
    case NUMBER: value = node_get_int(k); break;
    case NUMBER_SIGNED_WORD: value = WordNumber_get_signed_value((WordNumber_ptr)car(k)); break;
    case NUMBER_UNSIGNED_WORD: {
      const uint64_t u = WordNumber_get_unsigned_value((WordNumber_ptr)car(k));
      huge = u > (uint64_t)INT64_MAX;
      value = huge ? 0 : (int64_t)u;
      break;
    }
    default: known = false; break;
  }
  if (known && (huge || value > SymbType_get_word_width(w))) {
    return r.violation(TC_VIOLATION_OUT_OF_WORD_WIDTH);
  }
  return w;
}

SymbType_ptr bit_selection(const Rule& r)
{
  SymbType_ptr w = r.type(car(r.expr));
  if (SymbType_is_error(w)) return r.error();
  node_ptr colon = cdr(r.expr);
  node_ptr hi = r.number(car(colon));
  node_ptr lo = r.number(cdr(colon));
  if (hi == nullptr || lo == nullptr) return r.violation(TC_VIOLATION_EXPECTED_CONSTANT);
  if (!SymbType_is_word(w)) return r.violation(TC_VIOLATION_TYPE_MANDATORY);
  const int h = node_get_int(hi), l = node_get_int(lo);
  if (l < 0 || h < l || h >= SymbType_get_word_width(w)) return r.violation(TC_VIOLATION_OUT_OF_WORD_WIDTH);
  return r.word(false, (long long)h - l + 1);
}

SymbType_ptr extend(const Rule& r)
{
  SymbType_ptr w = r.type(car(r.expr));
  if (SymbType_is_error(w)) return r.error();
  node_ptr d = r.number(cdr(r.expr));
  if (d == nullptr) return r.violation(TC_VIOLATION_EXPECTED_CONSTANT);
  if (!SymbType_is_word(w)) return r.violation(TC_VIOLATION_TYPE_MANDATORY);
  const long long width = (long long)SymbType_get_word_width(w) + node_get_int(d);
  if (node_get_int(d) < 0 || width > WordNumber_max_width()) return r.violation(TC_VIOLATION_OUT_OF_WORD_WIDTH);
  return r.word(SymbType_is_signed_word(w), width);
}

SymbType_ptr resize(const Rule& r)
{
  SymbType_ptr w = r.type(car(r.expr));
  if (SymbType_is_error(w)) return r.error();
  if (!SymbType_is_word(w)) return r.violation(TC_VIOLATION_TYPE_MANDATORY);
  node_ptr n = r.number(cdr(r.expr));
  if (n == nullptr) {
    if (!SymbType_is_error(r.type(cdr(r.expr)))) r.violation(TC_VIOLATION_EXPECTED_CONSTANT);
    return r.error();
  }
  if (node_get_int(n) < 1) return r.violation(TC_VIOLATION_OUT_OF_WORD_WIDTH);
  return r.word(SymbType_is_signed_word(w), node_get_int(n));
}

SymbType_ptr to_unsigned_word(const Rule& r)
{
  SymbType_ptr v = r.type(car(r.expr));
  if (SymbType_is_error(v)) return r.error();
  if (!SymbType_is_integer(v)) return r.violation(TC_VIOLATION_TYPE_MANDATORY);
  node_ptr w = r.number(cdr(r.expr));
  if (w == nullptr) return r.violation(TC_VIOLATION_EXPECTED_CONSTANT);
  // A width outside 1..max would make a word type that cannot exist.
  if (node_get_int(w) < 1) return r.violation(TC_VIOLATION_OUT_OF_WORD_WIDTH);
  return r.word(false, node_get_int(w));
}

SymbType_ptr word_constant(const Rule& r)
{
  // A constant word is typed through its value: flattening evaluates it in
  // its context (and reports a width or value that is no constant or does
  // not fit); the word constant it gives is typed without context.
  node_ptr flat = Compile_FlattenSexp(r.tc->owner_table, r.expr, r.context);
  return type_checker_check_expression(r.tc, flat, nullptr);
}

SymbType_ptr array_read(const Rule& r)
{
  SymbType_ptr a = r.type(car(r.expr));
  SymbType_ptr i = r.type(cdr(r.expr));
  if (SymbType_is_error(a) || SymbType_is_error(i)) return r.error();
  if (SymbType_is_intarray(a)) {
    return SymbType_is_integer(i) ? SymbType_get_intarray_subtype(a)
                                  : r.violation(TC_VIOLATION_INCORRECT_WORDARRAY_WIDTH);
  }
  if (SymbType_is_wordarray(a)) {
    const bool ok = SymbType_is_unsigned_word(i) && SymbType_get_word_width(i) == SymbType_get_wordarray_awidth(a);
    return ok ? SymbType_get_wordarray_subtype(a) : r.violation(TC_VIOLATION_INCORRECT_WORDARRAY_WIDTH);
  }
  if (SymbType_is_array(a)) {
    return SymbType_is_word(i) ? SymbType_get_array_subtype(a) : r.violation(TC_VIOLATION_INCORRECT_WORDARRAY_WIDTH);
  }
  return r.violation(TC_VIOLATION_TYPE_MANDATORY);
}

SymbType_ptr array_write(const Rule& r)
{
  node_ptr pair = cdr(r.expr);
  SymbType_ptr a = r.type(car(r.expr));
  SymbType_ptr i = r.type(car(pair));
  SymbType_ptr v = r.type(cdr(pair));
  if (SymbType_is_error(a) || SymbType_is_error(i) || SymbType_is_error(v)) return r.error();
  if (SymbType_is_intarray(a)) {
    if (!SymbType_is_integer(i)) return r.violation(TC_VIOLATION_TYPE_MANDATORY);
    return write_compatible(SymbType_get_intarray_subtype(a), v) ? a : r.error();
  }
  if (SymbType_is_wordarray(a)) {
    if (!SymbType_is_unsigned_word(i)) return r.violation(TC_VIOLATION_TYPE_MANDATORY);
    if (SymbType_get_word_width(i) != SymbType_get_wordarray_awidth(a) ||
        !write_compatible(SymbType_get_wordarray_subtype(a), v)) {
      return r.violation(TC_VIOLATION_INCORRECT_WORDARRAY_WIDTH);
    }
    return a;
  }
  if (SymbType_is_array(a)) {
    if (!SymbType_is_word(i)) return r.violation(TC_VIOLATION_TYPE_MANDATORY);
    if (!write_compatible(SymbType_get_array_subtype(a), v)) return r.violation(TC_VIOLATION_INCORRECT_WORDARRAY_WIDTH);
    return a;
  }
  return r.violation(TC_VIOLATION_TYPE_MANDATORY);
}

SymbType_ptr array_def(const Rule& r)
{
  SymbType_ptr common = nullptr;
  int count = 0;
  for (node_ptr l = car(r.expr); l != nullptr; l = cdr(l), ++count) {
    SymbType_ptr t = r.type(car(l));
    if (SymbType_is_error(t)) return t;
    common = common == nullptr ? t : SymbType_get_minimal_common(common, t);
    if (common == nullptr) return r.violation(TC_VIOLATION_TYPE_MANDATORY);
  }
  if (common == nullptr) return r.violation(TC_VIOLATION_TYPE_MANDATORY);
  return SymbTablePkg_array_type(common, 0, count - 1);
}

SymbType_ptr internal_array(const Rule& r)
{
  node_ptr* elems = Compile_get_internal_array_local_array(r.expr);
  const int n = Compile_get_internal_array_local_array_size(r.expr);
  SymbType_ptr first = nullptr;
  for (int i = 0; i < n; ++i) {
    SymbType_ptr t = r.type(elems[i]);
    if (SymbType_is_error(t)) return t;
    if (first == nullptr) {
      first = t;
    } else if (t != first && !is_value_kind(SymbType_get_greater(first, t))) {
      return r.violation(TC_VIOLATION_TYPE_MANDATORY);
    }
  }
  auto* sub = (SymbType_ptr)Compile_get_internal_array_subtype(r.expr);
  return sub != nullptr ? SymbType_make_memory_shared(sub) : r.error();
}

SymbType_ptr count(const Rule& r)
{
  for (node_ptr l = car(r.expr); l != nullptr; l = cdr(l)) {
    if (!SymbType_is_boolean(r.type(car(l)))) return r.violation(TC_VIOLATION_TYPE_MANDATORY);
  }
  return r.integer();
}

// A call of a declared function, NFUNCTION(name, argument list): the name
// and then the arguments are typed, left to right; the name must denote a
// function whose argument count matches and whose declared argument types
// each argument converts to. The result is the declared return type.
SymbType_ptr function_call(const Rule& r)
{
  SymbType_ptr ft = r.type(car(r.expr));
  if (SymbType_is_error(ft)) return ft;
  int count = 0;
  for (node_ptr l = cdr(r.expr); l != nullptr; l = cdr(l), ++count) {
    if (SymbType_is_error(r.type(car(l)))) return r.error();
  }
  if (!SymbType_is_function(ft)) return r.violation(TC_VIOLATION_PARAMS_TYPE_ERROR);
  NFunction_ptr fun = SymbType_get_nfunction_type(ft);
  if (NFunction_get_args_number(fun) != count) return r.violation(TC_VIOLATION_PARAMS_NUM_ERROR);
  node_ptr arg = cdr(r.expr);
  NODE_LIST_FOREACH(NFunction_get_args(fun), iter)
  {
    auto* declared = (SymbType_ptr)NodeList_get_elem_at(NFunction_get_args(fun), iter);
    if (SymbType_convert_right_to_left(SymbType_make_memory_shared(declared), r.type(car(arg))) == nullptr) {
      return r.violation(TC_VIOLATION_PARAMS_TYPE_ERROR);
    }
    arg = cdr(arg);
  }
  return SymbType_make_memory_shared(NFunction_get_return_type(fun));
}

[[noreturn]] void unable_to_handle(const Rule& r)
{
  FILE* err = type_checker_err_file(r.tc);
  fprintf(err, "*** type_checker_check_expression:\n");
  fprintf(err, "*** UNABLE TO HANDLE EXPRESSION: ");
  type_checker_print_node(r.tc, err, r.expr);
  fprintf(err, "\n");
  UTILS_UNREACHABLE();
}

// The rules whose result is recorded by the caller under the key.
SymbType_ptr apply(const Rule& r)
{
  node_ptr e = r.expr;
  const int type = node_get_type(e);
  switch (type) {
    case FAILURE: case BOOLEAN: case FALSEEXP: case TRUEEXP: case BIT:
      return r.boolean();
    case NUMBER:
      return r.integer();
    case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP:
      return SymbTablePkg_real_type(r.env);
    case TWODOTS:
      return SymbTablePkg_integer_set_type(r.env);
    case SELF:
      return r.error();
    case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD:
      return r.word(type == NUMBER_SIGNED_WORD, WordNumber_get_width((WordNumber_ptr)car(e)));
    case UNSIGNED_WORD: case SIGNED_WORD:
      return r.word(type == SIGNED_WORD, car(e) != nullptr ? node_get_int(car(e)) : 0);

    case EU: case AU: case SINCE: case UNTIL: case MINU: case MAXU: {
      SymbType_ptr a = r.type(car(e)), b = r.type(cdr(e));
      if (SymbType_is_error(a) || SymbType_is_error(b)) return r.error();
      if (SymbType_is_boolean(a) && SymbType_is_boolean(b)) return r.boolean();
      return r.violation(bc(a, b), r.boolean());
    }
    case EBU: case ABU:
      if (!checker_core_check_range(r.self, cdr(e))) return r.violation(TC_VIOLATION_INVALID_RANGE);
      return r.type(car(e));
    case NOT: {
      SymbType_ptr a = r.type(car(e));
      if (SymbType_is_error(a)) return a;
      if (SymbType_is_boolean(a) || SymbType_is_word(a)) return a;
      return r.violation(bc(a), a);
    }
    case EX: case AX: case EF: case AF: case EG: case AG: case BOUNDED_SINCE: case BOUNDED_UNTIL: case EBF:
    case EBG: case ABF: case ABG: case OP_NEXT: case OP_GLOBAL: case OP_FUTURE: case OP_PREC: case OP_NOTPRECNOT:
    case OP_HISTORICAL: case OP_ONCE: {
      if (!checker_core_check_range(r.self, cdr(e))) return r.violation(TC_VIOLATION_INVALID_RANGE);
      SymbType_ptr a = r.type(car(e));
      if (SymbType_is_error(a) || SymbType_is_boolean(a)) return a;
      return r.violation(bc(a), a);
    }
    case IMPLIES: case IFF: case OR: case XOR: case XNOR: {
      SymbType_ptr a = r.type(car(e)), b = r.type(cdr(e));
      if (SymbType_is_error(a) || SymbType_is_error(b)) return r.error();
      if ((SymbType_is_boolean(a) && SymbType_is_boolean(b)) || (a == b && SymbType_is_word(a))) return a;
      return r.violation(bc(a, b), a);
    }
    case AND: {
      if (car(e) == nullptr && cdr(e) == nullptr) return r.boolean();
      if (car(e) == nullptr) return r.type(cdr(e));
      if (cdr(e) == nullptr) return r.type(car(e));
      SymbType_ptr a = r.type(car(e)), b = r.type(cdr(e));
      if (SymbType_is_error(a) || SymbType_is_error(b)) return r.error();
      if (SymbType_is_boolean(a) && SymbType_is_boolean(b)) return a;
      if (a == b && (SymbType_is_word(a) || SymbType_is_statement(a))) return a;
      if ((SymbType_is_boolean(a) && SymbType_is_statement(b)) || (SymbType_is_statement(a) && SymbType_is_boolean(b))) {
        return r.boolean();
      }
      return r.violation(bc(a, b), a);
    }
    case CONS: {
      SymbType_ptr head = r.type(car(e));
      if (cdr(e) == nullptr) return head;
      SymbType_ptr rest = r.type(cdr(e));
      if (SymbType_is_error(head) || SymbType_is_error(rest)) return r.error();
      SymbType_ptr common = SymbType_get_minimal_common(head, rest);
      return common != nullptr ? common : r.violation(TC_VIOLATION_TYPE_MANDATORY);
    }
    case EQDEF: {
      SymbType_ptr left = r.type(car(e)), right = r.type(cdr(e));
      if (SymbType_is_error(left) || SymbType_is_error(right)) return r.error();
      SymbType_ptr conv = SymbType_convert_right_to_left(left, SymbType_make_from_set_type(right));
      if (conv != nullptr && is_assignable(conv)) return r.boolean();
      return r.violation(bc(left, right), r.boolean());
    }
    case EQUAL: case NOTEQUAL: {
      SymbType_ptr a = r.type(car(e)), b = r.type(cdr(e));
      if (SymbType_is_error(a) || SymbType_is_error(b)) return r.error();
      // Arrays of one kind but of different shapes: the error type, with no
      // violation of its own.
      if (same_array_kind(a, b)) return SymbType_equals(a, b) ? r.boolean() : r.error();
      if (is_value_kind(SymbType_get_greater(a, b))) return r.boolean();
      return r.violation(bc(a, b), r.boolean());
    }
    case LT: case GT: case LE: case GE: {
      SymbType_ptr a = r.type(car(e)), b = r.type(cdr(e));
      if (SymbType_is_error(a) || SymbType_is_error(b)) return r.error();
      SymbType_ptr g = SymbType_get_greater(a, b);
      if (g != nullptr && (is_numeric(g) || SymbType_is_word(g))) return r.boolean();
      return r.violation(bc(a, b), r.boolean());
    }
    case UNION: case SETIN: {
      SymbType_ptr a = r.type(car(e)), b = r.type(cdr(e));
      if (SymbType_is_error(a) || SymbType_is_error(b)) return r.error();
      SymbType_ptr sa = SymbType_make_set_type(a), sb = SymbType_make_set_type(b);
      if (sa != nullptr && sb != nullptr) {
        if (type == UNION) {
          SymbType_ptr common = SymbType_get_minimal_common(sa, sb);
          if (common != nullptr) return common;
        } else if (SymbType_get_greater(sa, sb) != nullptr) {
          return r.boolean();
        }
      }
      return r.violation(bc(a, b), r.boolean());
    }
    case MOD: {
      SymbType_ptr a = r.type(car(e)), b = r.type(cdr(e));
      if (SymbType_is_error(a) || SymbType_is_error(b)) return r.error();
      if (a == b && (SymbType_is_integer(a) || SymbType_is_word(a))) return a;
      return r.violation(bc(a, b), a);
    }
    case PLUS: case MINUS: case TIMES: case DIVIDE: {
      SymbType_ptr a = r.type(car(e));
      SymbType_ptr b = cdr(e) != nullptr ? r.type(cdr(e)) : a;
      if (SymbType_is_error(a) || SymbType_is_error(b)) return r.error();
      SymbType_ptr g = SymbType_get_greater(a, b);
      if (g != nullptr && (is_numeric(g) || SymbType_is_word(g))) return g;
      return r.violation(bc(a, b), a);
    }
    case UMINUS: {
      SymbType_ptr a = r.type(car(e));
      if (SymbType_is_error(a) || is_numeric(a) || SymbType_is_word(a)) return a;
      return r.violation(bc(a), a);
    }
    case LSHIFT: case RSHIFT: case LROTATE: case RROTATE:
      return shift(r);
    case BIT_SELECTION:
      return bit_selection(r);
    case CONCATENATION: {
      SymbType_ptr a = r.type(car(e)), b = r.type(cdr(e));
      if (SymbType_is_error(a) || SymbType_is_error(b)) return r.error();
      if (!SymbType_is_word(a) || !SymbType_is_word(b)) return r.violation(TC_VIOLATION_TYPE_MANDATORY);
      const long long width = (long long)SymbType_get_word_width(a) + SymbType_get_word_width(b);
      if (width > WordNumber_max_width()) return r.violation(TC_VIOLATION_TYPE_MANDATORY);
      return r.word(false, width);
    }
    case CAST_BOOL: case CAST_WORD1: case CAST_SIGNED: case CAST_UNSIGNED: case WSIZEOF: case CAST_TOINT: {
      SymbType_ptr a = r.type(car(e));
      if (SymbType_is_error(a)) return a;
      switch (type) {
        case CAST_BOOL:
          if (SymbType_is_word_1(a) || SymbType_is_integer(a)) return r.boolean();
          break;
        case CAST_WORD1:
          if (SymbType_is_boolean(a)) return r.word(false, 1);
          break;
        case CAST_SIGNED:
          if (SymbType_is_unsigned_word(a)) return r.word(true, SymbType_get_word_width(a));
          break;
        case CAST_UNSIGNED:
          if (SymbType_is_signed_word(a)) return r.word(false, SymbType_get_word_width(a));
          break;
        case WSIZEOF:
          if (SymbType_is_word(a)) return r.integer();
          break;
        default:
          if (SymbType_is_word(a) || SymbType_is_boolean(a) || SymbType_is_integer(a)) return r.integer();
          break;
      }
      return r.violation(TC_VIOLATION_TYPE_MANDATORY);
    }
    case EXTEND:
      return extend(r);
    case WRESIZE:
      return resize(r);
    case CAST_TO_UNSIGNED_WORD:
      return to_unsigned_word(r);
    case WAREAD:
      return array_read(r);
    case WAWRITE:
      return array_write(r);
    case ARRAY_DEF:
      return array_def(r);
    case INTERNAL_ARRAY_STRUCT:
      return internal_array(r);
    case CONST_ARRAY: {
      SymbType_ptr a = r.type(car(e));
      if (SymbType_is_intarray(a) || SymbType_is_wordarray(a) || SymbType_is_array(a)) return a;
      return r.error();
    }
    case WORDARRAY_TYPE: {
      SymbType_ptr sub = r.type(cdr(e));
      if (SymbType_is_error(sub)) return sub;
      return SymbTablePkg_wordarray_type(r.env, node_get_int(car(e)), sub);
    }
    case INTARRAY_TYPE: {
      SymbType_ptr sub = r.type(car(e));
      if (SymbType_is_error(sub) || SymbType_is_enum(sub)) return r.error();
      return SymbTablePkg_intarray_type(r.env, sub);
    }
    case ITYPE: {
      SymbType_ptr t = SymbType_from_node(r.env, car(e));
      return t != nullptr ? t : r.error();
    }
    case TYPEOF:
      return r.type(car(e));
    case COUNT:
      return count(r);
    case NFUNCTION:
      return function_call(r);
    case COLON:
      UTILS_UNREACHABLE();
    default:
      unable_to_handle(r);
  }
}

}  // namespace

SymbType_ptr checker_core_check_expr(CheckerBase_ptr self, node_ptr expr, node_ptr context)
{
  TypeChecker_ptr tc = checker_base_get_type_checker(self);
  const Rule r{{self, tc, EnvObject_get_environment(ENV_OBJECT(self)), expr, context,
                type_checker_memo_key(tc, expr, context)}};
  SymbType_ptr hit = tc_lookup_expr_type(tc, r.key);
  if (hit != nullptr) return hit;

  struct Depth {
    TypeChecker_ptr tc;
    explicit Depth(TypeChecker_ptr c) : tc(c) { ++tc->core_depth; }
    ~Depth() { --tc->core_depth; }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;
  } depth(tc);
  node_ptr operands[2];
  if (tc->core_depth > kBottomUpDepth && type_checker_is_memoizing_enabled(tc) &&
      chain_operands(expr, operands)) {
    type_chain_bottom_up(self, tc, expr, context);
  }

  switch (node_get_type(expr)) {
    case UWCONST: case SWCONST:
      return word_constant(r);  // the word constant's type, not recorded here
    case CONTEXT: {
      SymbType_ptr t = checker_base_throw_check_expr(self, cdr(expr), car(expr));
      return tc_lookup_expr_type(tc, r.key) != nullptr ? t : r.done(t);
    }
    case ATOM: case DOT:
      return identifier(r);
    case ARRAY: {
      ResolveSymbol_ptr res = SymbTable_resolve_symbol(tc->owner_table, expr, context);
      return ResolveSymbol_is_undefined(res) ? computed_element(r) : identifier(r);
    }
    case CASE: case IFTHENELSE:
      return case_list(r);
    case NEXT: case SMALLINIT: {
      // The shared form of the node is a second key.
      node_ptr shared_key = type_checker_memo_key(tc, NodeMgr_find_atom(tc->nodes, expr), context);
      SymbType_ptr shared = tc_lookup_expr_type(tc, shared_key);
      if (shared != nullptr) return r.done(shared);
      SymbType_ptr t = r.type(car(expr));
      tc_set_expression_type(tc, shared_key, t);
      return r.done(t);
    }
    default:
      return r.done(apply(r));
  }
}

void checker_core_init(CheckerCore_ptr self, TarvoEnv_ptr env, const char* name, int low, size_t num)
{
  checker_base_init(CHECKER_BASE(self), env, name, low, num);
  self->check_expr = checker_core_check_expr;
  self->viol_handler = checker_core_viol_handler;
  self->print_operator = checker_core_print_operator;
}

void checker_core_deinit(CheckerCore_ptr self) { checker_base_deinit(CHECKER_BASE(self)); }

CheckerCore_ptr CheckerCore_create(TarvoEnv_ptr env)
{
  CheckerCore_ptr self = ALLOC(CheckerCore_TAG, 1);
  checker_core_init(self, env, "Core SMV Type Checker", TARVO_EXPR_SYMBOL_FIRST,
                    TARVO_EXPR_SYMBOL_LAST - TARVO_EXPR_SYMBOL_FIRST);
  return self;
}
