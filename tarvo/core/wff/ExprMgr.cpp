// Expression manager: simplifying constructors over hash-consed nodes.
// Each constructor tries its rules in a fixed order and returns the result
// of the first that applies; "build" means NodeMgr_find_node with the
// constructor's node type. Word-constant arithmetic goes through the
// word-number manager and keeps the kind (signed/unsigned) of the operand.
#include "tarvo/core/wff/ExprMgr.h"

#include <climits>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/wff/nodeWord.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/utils.h"

// Builds expression nodes one level at a time: a caller hands in operands that are already nodes,
// and the matching constructor folds constants, drops neutral operands or falls back to a plain
// node. ExprMgr_resolve maps a node type to its constructor, and ExprMgr_and_from_list folds a
// list of conjuncts. Constructors call one another, so a rule changed in one shows in the results
// of others. Rules that need types or declared constants run only with a symbol table and go
// through the file-wide symbol_queries, which must be set by then; with a null table they are
// skipped.
struct ExprMgr_TAG : EnvObject_TAG {
  // The three managers are borrowed from the environment: ExprMgr_create looks them up and the
  // finalizer does not free them.
  NodeMgr_ptr nodes;
  ErrorMgr_ptr errors;
  WordNumberMgr_ptr words;
  node_ptr true_node;
  node_ptr false_node;
};

namespace {

// Set by the symbol tables (see ExprMgrSymbolQueries).
const ExprMgrSymbolQueries* symbol_queries = nullptr;

void expr_mgr_finalize(Object_ptr object, void*) {
  auto* self = EXPR_MGR(object);
  env_object_deinit(self);
  MMfree(self);
}

/* ------------------------------------------------------------ helpers */

inline node_ptr build(ExprMgr_ptr self, int type, node_ptr l, node_ptr r) {
  // Relies on the node manager giving back the same node for the same type and children; the a ==
  // b tests and ExprMgr_is_boolean_range depend on it.
  return NodeMgr_find_node(self->nodes, type, l, r);
}

// Accepts null, so the tests built on it can be applied to an absent child.
inline bool is_type(node_ptr n, int type) { return n != nullptr && node_get_type(n) == type; }
inline bool is_num(node_ptr n) { return is_type(n, NUMBER); }
inline int n_of(node_ptr n) { return node_get_int(n); }

inline bool is_word(node_ptr n) { return is_type(n, NUMBER_UNSIGNED_WORD) || is_type(n, NUMBER_SIGNED_WORD); }
inline bool is_uword(node_ptr n) { return is_type(n, NUMBER_UNSIGNED_WORD); }
inline bool is_sword(node_ptr n) { return is_type(n, NUMBER_SIGNED_WORD); }
// True when both are word constants of one kind, the second being checked through its equality
// with the first. Widths are not compared.
inline bool same_kind_words(node_ptr a, node_ptr b) { return is_word(a) && node_get_type(a) == node_get_type(b); }
// A word constant carries its WordNumber in the car slot, cast to a node pointer, so call this
// only once is_word has held.
inline WordNumber_ptr w_of(node_ptr n) { return (WordNumber_ptr)car(n); }
inline bool is_word_zero(node_ptr n) { return is_word(n) && WordNumber_is_zero(w_of(n)); }
// Unsigned zero is the least value of its kind, which the relations below exploit; a signed zero
// is not, hence the separate test.
inline bool is_uword_zero(node_ptr n) { return is_uword(n) && WordNumber_is_zero(w_of(n)); }

// NOT x where x is the given node.
inline bool is_not_of(node_ptr n, node_ptr x) { return is_type(n, NOT) && car(n) == x; }
// Both types share one shape: car is a COLON node holding condition and value, cdr is the else
// branch.
inline bool is_case(node_ptr n) { return is_type(n, CASE) || is_type(n, IFTHENELSE); }

inline node_ptr mk_word(ExprMgr_ptr self, int kind, WordNumber_ptr w) { return build(self, kind, NODE_PTR(w), nullptr); }

WordNumber_ptr umax_of_width(ExprMgr_ptr self, int width) {
  // All ones, made by inverting zero: width 8 gives 0xFF.
  return WordNumberMgr_not(self->words, WordNumberMgr_integer_to_word_number(self->words, 0, width));
}

WordNumber_ptr smax_of_width(ExprMgr_ptr self, int width) {
  // Shifting the all-ones word right by one with zero fill clears the sign bit: for width 8, 0xFF
  // becomes 0x7F, that is 127.
  return WordNumberMgr_unsigned_right_shift(self->words, umax_of_width(self, width), 1);
}

// A word constant at the maximum of its own kind and width.
bool is_word_at_max(ExprMgr_ptr self, node_ptr n) {
  if (!is_word(n)) return false;
  WordNumber_ptr w = w_of(n);
  const int width = WordNumber_get_width(w);
  // Compares pointers, not values, so it relies on the word-number manager handing out one object
  // per value and width.
  return w == (is_uword(n) ? umax_of_width(self, width) : smax_of_width(self, width));
}

// Compares two word constants; unsigned when the left one is unsigned.
enum class Rel { lt, le, gt, ge };
// Both nodes must be word constants, and the kind of b is not looked at. With a unsigned, the
// 8-bit patterns 0xFF and 0x01 compare as 255 and 1; with a signed, as -1 and 1.
bool word_compare(node_ptr a, node_ptr b, Rel rel) {
  WordNumber_ptr x = w_of(a), y = w_of(b);
  const bool u = is_uword(a);
  switch (rel) {
    case Rel::lt: return u ? WordNumber_unsigned_less(x, y) : WordNumber_signed_less(x, y);
    case Rel::le: return u ? WordNumber_unsigned_less_or_equal(x, y) : WordNumber_signed_less_or_equal(x, y);
    case Rel::gt: return u ? WordNumber_unsigned_greater(x, y) : WordNumber_signed_greater(x, y);
    case Rel::ge: return u ? WordNumber_unsigned_greater_or_equal(x, y) : WordNumber_signed_greater_or_equal(x, y);
  }
  return false;
}

inline node_ptr truth(ExprMgr_ptr self, bool v) { return v ? self->true_node : self->false_node; }

// 32-bit two's complement arithmetic on NUMBER values, without traps.
inline int wrap_add(int a, int b) { return (int)((uint32_t)a + (uint32_t)b); }
inline int wrap_sub(int a, int b) { return (int)((uint32_t)a - (uint32_t)b); }
inline int wrap_mul(int a, int b) { return (int)((uint32_t)a * (uint32_t)b); }
// Negating INT_MIN gives INT_MIN again, since 0 - 0x80000000 wraps to the same pattern.
inline int wrap_neg(int a) { return (int)(0u - (uint32_t)a); }
// INT_MIN / -1 wraps to INT_MIN, INT_MIN % -1 is 0.
inline int safe_div(int a, int b) { return (a == INT_MIN && b == -1) ? INT_MIN : a / b; }
// Like safe_div, needs a divisor other than 0; the callers test for that first.
inline int safe_mod(int a, int b) { return (b == -1) ? 0 : a % b; }

// The EXPR_MGR_TYPE_ bits of the type of e; *width gets a word's width.
int type_of(SymbTable_ptr st, node_ptr e, int* width = nullptr) {
  int w = 0;
  // Goes through the registered queries, so they must be set and st must be non-null; the
  // constructors check st before they get here.
  const int bits = symbol_queries->expression_type(st, e, &w);
  if (width != nullptr) *width = w;
  return bits;
}

bool is_set_typed(SymbTable_ptr st, node_ptr e) { return (type_of(st, e) & EXPR_MGR_TYPE_SET) != 0; }
bool is_bool_typed(SymbTable_ptr st, node_ptr e) { return (type_of(st, e) & EXPR_MGR_TYPE_BOOLEAN) != 0; }
bool is_word_typed(SymbTable_ptr st, node_ptr e) { return (type_of(st, e) & EXPR_MGR_TYPE_WORD) != 0; }

inline bool table_is_constant(SymbTable_ptr st, node_ptr name) { return symbol_queries->is_symbol_constant(st, name); }
inline node_ptr table_resolve_number(SymbTable_ptr st, node_ptr e) { return symbol_queries->resolve_number(st, e); }

// Unlike table_is_constant, takes a null table and then answers no.
bool is_constant(SymbTable_ptr st, node_ptr e) { return st != nullptr && table_is_constant(st, e); }

// Whether every member of the set is a declared constant of the table.
bool all_constants(SymbTable_ptr st, Set_t set) {
  SET_FOREACH(set, it) {
    if (!table_is_constant(st, (node_ptr)Set_GetMember(set, it))) return false;
  }
  return true;
}

// Constants that next and attime leave unchanged.
bool is_time_invariant(ExprMgr_ptr self, node_ptr a, SymbTable_ptr st) {
  // Literals need no table. A range counts without one only when both ends are numbers, such as
  // 1..4; a union counts when the table declares its members constant.
  if (ExprMgr_is_true(self, a) || ExprMgr_is_false(self, a) || is_num(a) || is_word(a)) return true;
  if (is_type(a, TWODOTS) && is_num(car(a)) && is_num(cdr(a))) return true;
  if (st == nullptr) return false;
  if (table_is_constant(st, a)) return true;
  if (is_type(a, UNION)) {
    Set_t set = Set_MakeFromUnion(self->nodes, a);
    const bool res = all_constants(st, set);
    // The set is released before returning, so the answer is taken out of it first.
    Set_ReleaseSet(set);
    return res;
  }
  return false;
}

// The constant a size or amount stands for, or NULL. Without a table only
// constant leaves resolve.
node_ptr resolve_number(SymbTable_ptr st, node_ptr e) {
  if (st != nullptr) return table_resolve_number(st, e);
  return (is_num(e) || is_word(e)) ? e : nullptr;
}

enum class ShiftOp { lshift, rshift, lrotate, rrotate };

node_ptr shift_or_rotate(ExprMgr_ptr self, ShiftOp op, node_ptr w, node_ptr amount) {
  // Indexed by ShiftOp, so the two orders must match.
  static const int types[] = {LSHIFT, RSHIFT, LROTATE, RROTATE};
  const int type = types[(int)op];
  if (!is_word(w) || !(is_word(amount) || is_num(amount))) return build(self, type, w, amount);

  // The amount as a 32-bit signed integer; a word amount's unsigned value
  // is reinterpreted. A word amount beyond 32 bits is not cut down to its low
  // bits (that would fold to a shift by the wrong amount): it stays a node.
  if (!is_num(amount) && WordNumber_get_unsigned_value(w_of(amount)) > UINT32_MAX) {
    return build(self, type, w, amount);
  }
  const int k = is_num(amount) ? n_of(amount) : (int)(uint32_t)WordNumber_get_unsigned_value(w_of(amount));
  if (k == 0) return w;
  // A negative amount is left as a node rather than reported. This includes a 32-bit word amount
  // such as 0xFFFFFFFF, which the cast above reads as -1.
  if (k < 0) return build(self, type, w, amount);
  WordNumber_ptr x = w_of(w);
  // An amount equal to the width is accepted: an 8-bit word may move by 8, while 9 is reported.
  if (k > WordNumber_get_width(x)) {
    const bool is_shift = op == ShiftOp::lshift || op == ShiftOp::rshift;
    ErrorMgr_error_wrong_word_operand(self->errors,
                                      is_shift ? "Right operand of shift is out of range"
                                               : "Right operand of rotate is out of range",
                                      amount);
  }
  WordNumber_ptr r = nullptr;
  switch (op) {
    case ShiftOp::lshift: r = WordNumberMgr_left_shift(self->words, x, k); break;
    case ShiftOp::rshift:
      // A signed word needs the signed shift to keep its sign: -8 (0xF8) shifted by 1 is -4
      // (0xFC), where a zero fill would give 124 (0x7C).
      r = is_uword(w) ? WordNumberMgr_unsigned_right_shift(self->words, x, k)
                      : WordNumberMgr_signed_right_shift(self->words, x, k);
      break;
    case ShiftOp::lrotate: r = WordNumberMgr_left_rotate(self->words, x, k); break;
    case ShiftOp::rrotate: r = WordNumberMgr_right_rotate(self->words, x, k); break;
  }
  return mk_word(self, node_get_type(w), r);
}

typedef WordNumber_ptr (*WordBinOp)(WordNumberMgr_ptr, WordNumber_ptr, WordNumber_ptr);

inline node_ptr word_binop(ExprMgr_ptr self, WordBinOp op, node_ptr a, node_ptr b) {
  // The result takes the kind of a, so callers check same_kind_words first.
  return mk_word(self, node_get_type(a), op(self->words, w_of(a), w_of(b)));
}

// The xnor-like connectives: a TRUE gives b, b TRUE gives a, a FALSE gives
// !b, b FALSE gives !a, word constants fold.
node_ptr equivalence(ExprMgr_ptr self, node_ptr a, node_ptr b, WordBinOp op, int type, SymbTable_ptr st,
                     bool with_table_rule) {
  if (ExprMgr_is_true(self, a)) return b;
  if (ExprMgr_is_true(self, b)) return a;
  if (ExprMgr_is_false(self, a)) return ExprMgr_not(self, b);
  if (ExprMgr_is_false(self, b)) return ExprMgr_not(self, a);
  if (same_kind_words(a, b)) return word_binop(self, op, a, b);
  // Equal operands give TRUE only when the table says they are not words: on words the connective
  // works bit by bit and its result is a word, not a boolean. Without a table the type is unknown
  // and the node is kept.
  if (with_table_rule && st != nullptr && a == b && !is_word_typed(st, a)) return self->true_node;
  return build(self, type, a, b);
}

}  // namespace

/* ------------------------------------------------------- life cycle */

void ExprMgr_set_symbol_queries(const ExprMgrSymbolQueries* queries) { symbol_queries = queries; }

ExprMgr_ptr ExprMgr_create(TarvoEnv_ptr env) {
  ExprMgr_ptr self = ALLOC(ExprMgr_TAG, 1);
  env_object_init(self, env);
  self->finalize = expr_mgr_finalize;
  // The environment must already hold these managers: they are read once, here, and the node
  // manager is used straight away to make the two truth nodes.
  self->nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  self->errors = (ErrorMgr_ptr)TarvoEnv_get_value(env, ENV_ERROR_MANAGER);
  self->words = (WordNumberMgr_ptr)TarvoEnv_get_value(env, ENV_WORD_NUMBER_MGR);
  self->true_node = NodeMgr_find_node(self->nodes, TRUEEXP, nullptr, nullptr);
  self->false_node = NodeMgr_find_node(self->nodes, FALSEEXP, nullptr, nullptr);
  return self;
}

void ExprMgr_destroy(ExprMgr_ptr self) { Object_destroy(self, nullptr); }

NodeMgr_ptr ExprMgr_get_node_manager(const ExprMgr_ptr self) { return self->nodes; }
node_ptr ExprMgr_true(const ExprMgr_ptr self) { return self->true_node; }
node_ptr ExprMgr_false(const ExprMgr_ptr self) { return self->false_node; }

bool ExprMgr_is_true(const ExprMgr_ptr self, node_ptr expr) {
  // The type test also accepts a TRUEEXP node other than the cached one.
  return expr == self->true_node || node_get_type(expr) == TRUEEXP;
}

bool ExprMgr_is_false(const ExprMgr_ptr self, node_ptr expr) {
  return expr == self->false_node || node_get_type(expr) == FALSEEXP;
}

node_ptr ExprMgr_boolean_range(const ExprMgr_ptr self) {
  // The list holds FALSE, then TRUE. ExprMgr_is_boolean_range recognises this very node, so a list
  // with TRUE first does not pass.
  return build(self, CONS, self->false_node, build(self, CONS, self->true_node, nullptr));
}

bool ExprMgr_is_boolean_range(const ExprMgr_ptr self, node_ptr expr) {
  return expr == ExprMgr_boolean_range(self);
}

node_ptr ExprMgr_number(const ExprMgr_ptr self, int value) { return build(self, NUMBER, NODE_FROM_INT(value), nullptr); }

bool ExprMgr_is_number(const ExprMgr_ptr self, node_ptr expr, int value) {
  (void)self;
  return is_num(expr) && n_of(expr) == value;
}

node_ptr ExprMgr_word_max_value(const ExprMgr_ptr self, int width, int type) {
  // For width 8 the maximum is 255 unsigned and 127 signed; a type that is neither word kind gives
  // null.
  if (type == NUMBER_UNSIGNED_WORD) return mk_word(self, type, umax_of_width(self, width));
  if (type == NUMBER_SIGNED_WORD) return mk_word(self, type, smax_of_width(self, width));
  return nullptr;
}

/* ----------------------------------------------------------- boolean */

node_ptr ExprMgr_and(const ExprMgr_ptr self, node_ptr a, node_ptr b) {
  // Null stands for an absent conjunct and counts as TRUE. These tests come first because the
  // later ones look into the nodes.
  if (a == nullptr && b == nullptr) return self->true_node;
  if (a == nullptr || ExprMgr_is_true(self, a)) return b;
  if (b == nullptr || ExprMgr_is_true(self, b) || ExprMgr_is_false(self, a)) return a;
  if (ExprMgr_is_false(self, b) || a == b) return b;
  if (same_kind_words(a, b)) return word_binop(self, WordNumberMgr_and, a, b);
  return build(self, AND, a, b);
}

node_ptr ExprMgr_and_nil(const ExprMgr_ptr self, node_ptr a, node_ptr b) {
  if (a != nullptr && b != nullptr) return ExprMgr_and(self, a, b);
  if (a != nullptr) return a;
  if (b != nullptr) return b;
  return self->true_node;
}

node_ptr ExprMgr_or(const ExprMgr_ptr self, node_ptr a, node_ptr b) {
  // Unlike ExprMgr_and, has no rule for a null operand; ExprMgr_or_nil is the form for an absent
  // one and counts it as FALSE.
  if (ExprMgr_is_true(self, a)) return a;
  if (ExprMgr_is_true(self, b) || ExprMgr_is_false(self, a)) return b;
  if (a == b || ExprMgr_is_false(self, b)) return a;

  // (x & y) | (x & !y) is x, whatever side x and the negation are on.
  if (is_type(a, AND) && is_type(b, AND)) {
    // Sides of the shared conjunct: 0 left, 1 right; in this order.
    static const int pairings[4][2] = {{0, 0}, {1, 1}, {1, 0}, {0, 1}};
    const node_ptr ka[2] = {car(a), cdr(a)};
    const node_ptr kb[2] = {car(b), cdr(b)};
    for (const auto& p : pairings) {
      // Nodes are shared, so the common conjunct is found by pointer. For (p & q) | (!q & p) the
      // pairing {0, 1} matches p with p; the remaining q and !q are opposites, so the result is p.
      if (ka[p[0]] != kb[p[1]]) continue;
      node_ptr rest_a = ka[1 - p[0]], rest_b = kb[1 - p[1]];
      if (is_not_of(rest_b, rest_a) || is_not_of(rest_a, rest_b)) return ka[p[0]];
    }
  }

  if (same_kind_words(a, b)) return word_binop(self, WordNumberMgr_or, a, b);
  return build(self, OR, a, b);
}

node_ptr ExprMgr_or_nil(const ExprMgr_ptr self, node_ptr a, node_ptr b) {
  if (a != nullptr && b != nullptr) return ExprMgr_or(self, a, b);
  if (a != nullptr) return a;
  if (b != nullptr) return b;
  return self->false_node;
}

node_ptr ExprMgr_not(const ExprMgr_ptr self, node_ptr a) {
  if (ExprMgr_is_true(self, a)) return self->false_node;
  if (ExprMgr_is_false(self, a)) return self->true_node;
  // Strips a double negation, so a NOT built here never has a NOT as its direct child.
  if (is_type(a, NOT)) return car(a);
  if (is_word(a)) return mk_word(self, node_get_type(a), WordNumberMgr_not(self->words, w_of(a)));
  return build(self, NOT, a, nullptr);
}

node_ptr ExprMgr_xor(const ExprMgr_ptr self, node_ptr a, node_ptr b) {
  if (ExprMgr_is_true(self, a)) return ExprMgr_not(self, b);
  if (ExprMgr_is_true(self, b)) return ExprMgr_not(self, a);
  if (ExprMgr_is_false(self, a)) return b;
  if (ExprMgr_is_false(self, b)) return a;
  if (same_kind_words(a, b)) return word_binop(self, WordNumberMgr_xor, a, b);
  return build(self, XOR, a, b);
}

node_ptr ExprMgr_xnor(const ExprMgr_ptr self, node_ptr a, node_ptr b) {
  return equivalence(self, a, b, WordNumberMgr_xnor, XNOR, nullptr, false);
}

node_ptr ExprMgr_iff(const ExprMgr_ptr self, node_ptr a, node_ptr b) {
  return equivalence(self, a, b, WordNumberMgr_iff, IFF, nullptr, false);
}

node_ptr ExprMgr_simplify_iff(const ExprMgr_ptr self, SymbTable_ptr st, node_ptr a, node_ptr b) {
  return equivalence(self, a, b, WordNumberMgr_iff, IFF, st, true);
}

node_ptr ExprMgr_implies(const ExprMgr_ptr self, node_ptr a, node_ptr b) {
  if (ExprMgr_is_true(self, a)) return b;
  if (ExprMgr_is_false(self, a) || ExprMgr_is_true(self, b)) return self->true_node;
  if (ExprMgr_is_false(self, b)) return ExprMgr_not(self, a);
  // !b -> b is b, and a -> !a is !a, which is again the node b.
  if (is_not_of(a, b) || is_not_of(b, a)) return b;
  if (same_kind_words(a, b)) return word_binop(self, WordNumberMgr_implies, a, b);
  // No IMPLIES node is ever built here: what remains becomes !a | b and passes through the rules
  // of ExprMgr_not and ExprMgr_or.
  return ExprMgr_or(self, ExprMgr_not(self, a), b);
}

node_ptr ExprMgr_ite(const ExprMgr_ptr self, node_ptr c, node_ptr t, node_ptr e, SymbTable_ptr st) {
  // A pass either returns, leaves the loop or merges the first branch of e into c. Since e shrinks
  // to its own else branch each time, the loop ends. The tests are repeated because a merge can
  // make c constant or leave t equal to e.
  for (;;) {
    if (ExprMgr_is_true(self, c)) return t;
    if (ExprMgr_is_false(self, c)) return e;
    if (t == e) return t;
    if (ExprMgr_is_true(self, t) && ExprMgr_is_false(self, e)) return c;
    if (ExprMgr_is_false(self, t) && ExprMgr_is_true(self, e)) return ExprMgr_not(self, c);

    if (ExprMgr_is_false(self, t)) {
      // A FAILURE else branch is warned about and then ignored, so c alone decides the result;
      // this needs no table.
      if (is_type(e, FAILURE)) {
        ErrorMgr_warning_failure_node(self->errors, e);
        return ExprMgr_not(self, c);
      }
      // A set-valued branch must not become an operand of a boolean connective, and without a
      // table the type is unknown, so in both situations the case form is kept.
      if (st != nullptr && !is_set_typed(st, e)) return ExprMgr_and(self, ExprMgr_not(self, c), e);
    }
    if (ExprMgr_is_true(self, t)) {
      if (is_type(e, FAILURE)) {
        ErrorMgr_warning_failure_node(self->errors, e);
        return c;
      }
      if (st != nullptr && !is_set_typed(st, e)) return ExprMgr_or(self, c, e);
    }
    if (st != nullptr) {
      if (ExprMgr_is_false(self, e) && !is_set_typed(st, t)) return ExprMgr_and(self, c, t);
      if (ExprMgr_is_true(self, e) && !is_set_typed(st, t)) return ExprMgr_or(self, ExprMgr_not(self, c), t);
    }

    // case c : t; c2 : t; ... is case c | c2 : t; ...
    if (is_case(e) && cdr(car(e)) == t) {
      c = ExprMgr_or(self, c, car(car(e)));
      e = cdr(e);
      continue;
    }
    break;
  }
  // case c : (case c : t1; ...); ... is case c : t1; ...
  if (is_case(t) && car(car(t)) == c) t = cdr(car(t));
  return build(self, CASE, build(self, COLON, c, t), e);
}

node_ptr ExprMgr_next(const ExprMgr_ptr self, node_ptr a, SymbTable_ptr st) {
  // Literals and declared constants have the same value at each step, so no NEXT is put on them.
  if (is_time_invariant(self, a, st)) return a;
  return build(self, NEXT, a, nullptr);
}

node_ptr ExprMgr_attime(const ExprMgr_ptr self, node_ptr a, int time, SymbTable_ptr st) {
  if (is_time_invariant(self, a, st)) return a;
  // The time is stored as a NUMBER node in cdr, from where ExprMgr_resolve reads it back.
  return build(self, ATTIME, a, ExprMgr_number(self, time));
}

/* --------------------------------------------------------- relations */

node_ptr ExprMgr_equal(const ExprMgr_ptr self, node_ptr a, node_ptr b, SymbTable_ptr st) {
  const bool at = ExprMgr_is_true(self, a), bt = ExprMgr_is_true(self, b);
  const bool af = ExprMgr_is_false(self, a), bf = ExprMgr_is_false(self, b);
  if (a == b || (at && bt)) return self->true_node;
  if (at && bf) return self->false_node;
  if (af && bf) return self->true_node;
  if (af && bt) return self->false_node;
  if (is_not_of(b, a) || is_not_of(a, b)) return self->false_node;
  if (is_num(a) && is_num(b)) return truth(self, n_of(a) == n_of(b));
  // One signed and one unsigned constant may meet here; the arithmetic folds insist on a single
  // kind.
  if (is_word(a) && is_word(b)) return truth(self, WordNumber_equal(w_of(a), w_of(b)));
  if (st != nullptr) {
    // Identical nodes have returned above, so two declared constants that get here are distinct
    // ones and are taken as unequal.
    if (is_constant(st, a) && is_constant(st, b)) return self->false_node;
    // TRUE = b is b only if b is boolean; for other types the comparison stays a node.
    if (at && is_bool_typed(st, b)) return b;
    if (bt && is_bool_typed(st, a)) return a;
    if (af && is_bool_typed(st, b)) return ExprMgr_not(self, b);
    if (bf && is_bool_typed(st, a)) return ExprMgr_not(self, a);
  }
  return build(self, EQUAL, a, b);
}

node_ptr ExprMgr_notequal(const ExprMgr_ptr self, node_ptr a, node_ptr b, SymbTable_ptr st) {
  const bool at = ExprMgr_is_true(self, a), bt = ExprMgr_is_true(self, b);
  const bool af = ExprMgr_is_false(self, a), bf = ExprMgr_is_false(self, b);
  // Follows ExprMgr_equal rule by rule with the results negated, so a change to one normally
  // belongs in the other.
  if (a == b || (at && bt)) return self->false_node;
  if (at && bf) return self->true_node;
  if (af && bf) return self->false_node;
  if (af && bt) return self->true_node;
  if (is_not_of(b, a) || is_not_of(a, b)) return self->true_node;
  if (is_num(a) && is_num(b)) return truth(self, n_of(a) != n_of(b));
  if (is_word(a) && is_word(b)) return truth(self, WordNumber_not_equal(w_of(a), w_of(b)));
  if (st != nullptr) {
    if (is_constant(st, a) && is_constant(st, b)) return self->true_node;
    if (at && is_bool_typed(st, b)) return ExprMgr_not(self, b);
    if (bt && is_bool_typed(st, a)) return ExprMgr_not(self, a);
    if (af && is_bool_typed(st, b)) return b;
    if (bf && is_bool_typed(st, a)) return a;
  }
  return build(self, NOTEQUAL, a, b);
}

node_ptr ExprMgr_lt(const ExprMgr_ptr self, node_ptr a, node_ptr b) {
  if (a == b) return self->false_node;
  if (is_num(a) && is_num(b)) return truth(self, n_of(a) < n_of(b));
  // With no word constant among the operands, none of the bound rules below can apply.
  if (!is_word(a) && !is_word(b)) return build(self, LT, a, b);
  if (is_word(a) && is_word(b)) return truth(self, word_compare(a, b, Rel::lt));
  // Nothing is below unsigned 0, and a word at its maximum is below nothing. Signed words get only
  // the second rule, as 0 is not their minimum.
  if (is_uword_zero(b)) return self->false_node;
  if (is_word_at_max(self, a)) return self->false_node;
  return build(self, LT, a, b);
}

node_ptr ExprMgr_simplify_lt(const ExprMgr_ptr self, SymbTable_ptr, node_ptr a, node_ptr b) {
  return ExprMgr_lt(self, a, b);
}

node_ptr ExprMgr_le(const ExprMgr_ptr self, node_ptr a, node_ptr b, SymbTable_ptr st) {
  if (a == b) return self->true_node;
  if (is_num(a) && is_num(b)) return truth(self, n_of(a) <= n_of(b));
  if (!is_word(a) && !is_word(b)) return build(self, LE, a, b);
  if (is_word(a) && is_word(b)) return truth(self, word_compare(a, b, Rel::le));
  // For an unsigned word, x <= 0 holds only at 0, so it turns into an equality, which may fold
  // further with the table.
  if (is_uword_zero(b)) return ExprMgr_equal(self, a, b, st);
  if (is_uword_zero(a)) return self->true_node;
  if (is_word_at_max(self, b)) return self->true_node;
  return build(self, LE, a, b);
}

node_ptr ExprMgr_gt(const ExprMgr_ptr self, node_ptr a, node_ptr b) {
  if (a == b) return self->false_node;
  if (is_num(a) && is_num(b)) return truth(self, n_of(a) > n_of(b));
  if (!is_word(a) && !is_word(b)) return build(self, GT, a, b);
  if (is_word(a) && is_word(b)) return truth(self, word_compare(a, b, Rel::gt));
  // Mirror of the bounds in ExprMgr_lt: nothing exceeds the maximum, and unsigned 0 exceeds
  // nothing.
  if (is_word_at_max(self, b)) return self->false_node;
  if (is_uword_zero(a)) return self->false_node;
  return build(self, GT, a, b);
}

node_ptr ExprMgr_simplify_gt(const ExprMgr_ptr self, SymbTable_ptr, node_ptr a, node_ptr b) {
  return ExprMgr_gt(self, a, b);
}

node_ptr ExprMgr_ge(const ExprMgr_ptr self, node_ptr a, node_ptr b, SymbTable_ptr st) {
  if (a == b) return self->true_node;
  if (is_num(a) && is_num(b)) return truth(self, n_of(a) >= n_of(b));
  if (!is_word(a) && !is_word(b)) return build(self, GE, a, b);
  if (is_word(a) && is_word(b)) return truth(self, word_compare(a, b, Rel::ge));
  // For an unsigned x, 0 >= x means that x is 0.
  if (is_uword_zero(a)) return ExprMgr_equal(self, a, b, st);
  if (is_uword_zero(b)) return self->true_node;
  if (is_word_at_max(self, a)) return self->true_node;
  return build(self, GE, a, b);
}

node_ptr ExprMgr_max(const ExprMgr_ptr self, node_ptr a, node_ptr b, SymbTable_ptr st) {
  if (a == nullptr) return b;
  if (b == nullptr) return a;
  // When the comparison folds, ExprMgr_ite returns the chosen operand itself: 3 and 5 give 3 >= 5,
  // which is FALSE, hence 5. Otherwise the result is a case over the comparison.
  return ExprMgr_ite(self, ExprMgr_ge(self, a, b, st), a, b, st);
}

/* -------------------------------------------------------- arithmetic */

node_ptr ExprMgr_plus(const ExprMgr_ptr self, node_ptr a, node_ptr b) {
  // Sums of numbers wrap at 32 bits: INT_MAX + 1 gives INT_MIN and no report.
  if (is_num(a) && is_num(b)) return ExprMgr_number(self, wrap_add(n_of(a), n_of(b)));
  if (same_kind_words(a, b)) return word_binop(self, WordNumberMgr_plus, a, b);
  // Two constants of one kind have been folded by now; what remains is a zero beside some other
  // operand, which is returned as it is.
  if (ExprMgr_is_number(self, a, 0) || is_word_zero(a)) return b;
  if (is_num(b)) return n_of(b) == 0 ? a : build(self, PLUS, a, b);
  if (is_word_zero(b)) return a;
  return build(self, PLUS, a, b);
}

node_ptr ExprMgr_minus(const ExprMgr_ptr self, node_ptr a, node_ptr b) {
  if (is_num(a) && is_num(b)) return ExprMgr_number(self, wrap_sub(n_of(a), n_of(b)));
  if (same_kind_words(a, b)) return word_binop(self, WordNumberMgr_minus, a, b);
  // 0 - b goes through the unary minus rules, so 0 - (-x) gives x.
  if (ExprMgr_is_number(self, a, 0) || is_word_zero(a)) return ExprMgr_unary_minus(self, b);
  if (is_num(b)) return n_of(b) == 0 ? a : build(self, MINUS, a, b);
  if (is_word_zero(b)) return a;
  return build(self, MINUS, a, b);
}

node_ptr ExprMgr_times(const ExprMgr_ptr self, node_ptr a, node_ptr b) {
  if (is_num(a) && is_num(b)) return ExprMgr_number(self, wrap_mul(n_of(a), n_of(b)));
  if (same_kind_words(a, b)) return word_binop(self, WordNumberMgr_times, a, b);
  if (is_num(a)) {
    // The number 0 absorbs the other operand and the result is the NUMBER 0. A zero word constant
    // also absorbs a number, but is itself returned, which keeps its kind and width.
    if (n_of(a) == 0) return ExprMgr_number(self, 0);
    if (is_word_zero(b)) return b;
    if (n_of(a) == 1) return b;
    return build(self, TIMES, a, b);
  }
  if (is_num(b)) {
    if (n_of(b) == 0) return ExprMgr_number(self, 0);
    if (is_word_zero(a)) return a;
    if (n_of(b) == 1) return a;
    return build(self, TIMES, a, b);
  }
  if (is_word_zero(a)) return a;
  if (is_word_zero(b)) return b;
  return build(self, TIMES, a, b);
}

node_ptr ExprMgr_divide(const ExprMgr_ptr self, node_ptr a, node_ptr b) {
  if (is_num(a) && is_num(b)) {
    if (n_of(b) != 0) return ExprMgr_number(self, safe_div(n_of(a), n_of(b)));
    // For numbers a zero divisor gives a warning and an unfolded node; for words it is reported as
    // an error instead.
    ErrorMgr_warning_msg(self->errors, "There is a division by 0");
    return build(self, DIVIDE, a, b);
  }
  if (same_kind_words(a, b)) {
    if (WordNumber_is_zero(w_of(b))) ErrorMgr_error_div_by_zero(self->errors, b);
    // Both operands have the same kind here, so a alone picks signed or unsigned division.
    return word_binop(self, is_uword(a) ? WordNumberMgr_unsigned_divide : WordNumberMgr_signed_divide, a, b);
  }
  if (ExprMgr_is_number(self, b, 1)) return a;
  // 0 / b is not folded to 0: b may be 0, and a quotient by zero has no value
  // of its own (an unspecified function of the dividend for the solvers, a
  // division-by-zero failure for the decision diagrams), so the fold would
  // give 0 / 0 the value 0 on some paths and not on others.
  return build(self, DIVIDE, a, b);
}

node_ptr ExprMgr_mod(const ExprMgr_ptr self, node_ptr a, node_ptr b) {
  if (is_num(a) && is_num(b)) {
    // The fold on the next line needs a non-zero divisor, so a zero one has to be stopped by this
    // call.
    if (n_of(b) == 0) ErrorMgr_error_div_by_zero(self->errors, b);
    return ExprMgr_number(self, safe_mod(n_of(a), n_of(b)));
  }
  if (same_kind_words(a, b)) {
    if (WordNumber_is_zero(w_of(b))) ErrorMgr_error_div_by_zero(self->errors, b);
    return word_binop(self, is_uword(a) ? WordNumberMgr_unsigned_mod : WordNumberMgr_signed_mod, a, b);
  }
  return build(self, MOD, a, b);
}

node_ptr ExprMgr_unary_minus(const ExprMgr_ptr self, node_ptr a) {
  if (is_num(a)) return ExprMgr_number(self, wrap_neg(n_of(a)));
  // Two minus signs cancel, so -(-x) gives back the node x.
  if (is_type(a, UMINUS)) return car(a);
  if (is_word(a)) return mk_word(self, node_get_type(a), WordNumberMgr_unary_minus(self->words, w_of(a)));
  return build(self, UMINUS, a, nullptr);
}

/* ------------------------------------------------------------- words */

node_ptr ExprMgr_array_read(const ExprMgr_ptr self, node_ptr array, node_ptr index) {
  return build(self, WAREAD, array, index);
}

node_ptr ExprMgr_array_write(const ExprMgr_ptr self, node_ptr array, node_ptr index, node_ptr value) {
  // A node has two children, so the three operands are spread over two WAWRITE nodes: (array,
  // (index, value)). Code that walks the tree must not take the inner node for a write of its own.
  return build(self, WAWRITE, array, build(self, WAWRITE, index, value));
}

node_ptr ExprMgr_word_left_shift(const ExprMgr_ptr self, node_ptr word, node_ptr amount) {
  return shift_or_rotate(self, ShiftOp::lshift, word, amount);
}

node_ptr ExprMgr_word_right_shift(const ExprMgr_ptr self, node_ptr word, node_ptr amount) {
  return shift_or_rotate(self, ShiftOp::rshift, word, amount);
}

node_ptr ExprMgr_word_left_rotate(const ExprMgr_ptr self, node_ptr word, node_ptr amount) {
  return shift_or_rotate(self, ShiftOp::lrotate, word, amount);
}

node_ptr ExprMgr_word_right_rotate(const ExprMgr_ptr self, node_ptr word, node_ptr amount) {
  return shift_or_rotate(self, ShiftOp::rrotate, word, amount);
}

node_ptr ExprMgr_word_bit_select(const ExprMgr_ptr self, node_ptr w, node_ptr r) {
  // r is a pair high:low with the high bit in car. Bounds that are not plain numbers leave the
  // selection as a node.
  if (is_num(car(r)) && is_num(cdr(r))) {
    // Stays 0 when the width cannot be read off the node, which the test below treats as not
    // foldable.
    int width = 0;
    if (is_word(w)) {
      width = WordNumber_get_width(w_of(w));
    } else if ((is_type(w, UNSIGNED_WORD) || is_type(w, SIGNED_WORD)) && is_num(cdr(w))) {
      width = node_word_get_width(w);
    }
    // Only a selection inside the word is folded; a bad range is left to
    // the type checker to report.
    const int high = n_of(car(r)), low = n_of(cdr(r));
    if (width > 0 && 0 <= low && low <= high && high < width) {
      return node_word_selection(w, r, EnvObject_get_environment(self));
    }
  }
  return build(self, BIT_SELECTION, w, r);
}

node_ptr ExprMgr_simplify_word_bit_select(const ExprMgr_ptr self, SymbTable_ptr st, node_ptr w, node_ptr r) {
  if (st != nullptr) {
    // Each further pass peels one EXTEND off w while the selected bits lie inside the word
    // beneath. Bit positions do not move, so r stays valid for the inner word.
    for (;;) {
      int W = 0;
      const int wt = type_of(st, w, &W);
      node_ptr hi = table_resolve_number(st, car(r));
      node_ptr lo = table_resolve_number(st, cdr(r));
      // Signed words stop here: their extension bits copy the sign instead of being 0, and a
      // selection yields an unsigned word, so returning w itself would change the type.
      if ((wt & EXPR_MGR_TYPE_UNSIGNED_WORD) == 0 || !is_num(hi) || !is_num(lo)) break;
      const int high = n_of(hi), low = n_of(lo);
      // Bits 7..0 of an 8-bit word are the word itself.
      if (low == 0 && W == high + 1) return w;
      if (!is_type(w, EXTEND)) break;

      // Selection out of a zero-extended word: the extension bits are 0.
      node_ptr v = car(w);
      int V = 0;
      type_of(st, v, &V);
      // A reversed range selects no bits: there is no constant of that width.
      if (high < low) break;
      // The selection lies wholly in the extension: bits 11..8 over an 8-bit v give a 4-bit zero.
      if (low >= V) {
        return mk_word(self, NUMBER_UNSIGNED_WORD,
                       WordNumberMgr_integer_to_word_number(self->words, 0, high - low + 1));
      }
      // The range straddles the top of v. With V = 8, bits 11..4 become bits 7..4 of v extended by
      // 11 - 8 + 1 = 4 zero bits, which makes 8 bits again.
      if (high >= V) {
        node_ptr inner = build(self, COLON, ExprMgr_number(self, V - 1), ExprMgr_number(self, low));
        return ExprMgr_simplify_word_extend(self, st, ExprMgr_simplify_word_bit_select(self, st, v, inner),
                                            ExprMgr_number(self, high - V + 1));
      }
      w = v;
    }
  }
  return ExprMgr_word_bit_select(self, w, r);
}

node_ptr ExprMgr_word_concatenate(const ExprMgr_ptr self, node_ptr a, node_ptr b) {
  // The kinds may differ; the result is unsigned, with a in the high bits.
  if (is_word(a) && is_word(b)) {
    return mk_word(self, NUMBER_UNSIGNED_WORD, WordNumberMgr_concatenate(self->words, w_of(a), w_of(b)));
  }
  return build(self, CONCATENATION, a, b);
}

node_ptr ExprMgr_word1_to_bool(const ExprMgr_ptr self, node_ptr a) {
  // A non-zero constant counts as TRUE; its width is not checked here.
  if (is_word(a)) return truth(self, !WordNumber_is_zero(w_of(a)));
  return build(self, CAST_BOOL, a, nullptr);
}

node_ptr ExprMgr_bool_to_word1(const ExprMgr_ptr self, node_ptr a) {
  if (ExprMgr_is_true(self, a) || ExprMgr_is_false(self, a)) {
    const uint64_t v = ExprMgr_is_true(self, a) ? 1 : 0;
    return mk_word(self, NUMBER_UNSIGNED_WORD, WordNumberMgr_integer_to_word_number(self->words, v, 1));
  }
  return build(self, CAST_WORD1, a, nullptr);
}

node_ptr ExprMgr_signed_word_to_unsigned(const ExprMgr_ptr self, node_ptr a) {
  // Only the kind changes: the same WordNumber sits under the other node type, so a signed 8-bit
  // -1 becomes 255.
  if (is_sword(a)) return build(self, NUMBER_UNSIGNED_WORD, car(a), cdr(a));
  return build(self, CAST_UNSIGNED, a, nullptr);
}

node_ptr ExprMgr_unsigned_word_to_signed(const ExprMgr_ptr self, node_ptr a) {
  if (is_uword(a)) return build(self, NUMBER_SIGNED_WORD, car(a), cdr(a));
  return build(self, CAST_SIGNED, a, nullptr);
}

node_ptr ExprMgr_simplify_word_extend(const ExprMgr_ptr self, SymbTable_ptr st, node_ptr w, node_ptr k) {
  node_ptr rk = resolve_number(st, k);
  // An amount that does not resolve is kept as written, while one that does replaces the original
  // even when the word itself cannot be folded.
  if (rk == nullptr) rk = k;
  if (is_num(rk) && is_word(w) && n_of(rk) >= 0) {
    WordNumber_ptr r = is_uword(w) ? WordNumberMgr_unsigned_extend(self->words, w_of(w), n_of(rk))
                                   : WordNumberMgr_signed_extend(self->words, w_of(w), n_of(rk));
    return mk_word(self, node_get_type(w), r);
  }
  return build(self, EXTEND, w, rk);
}

node_ptr ExprMgr_word_extend(const ExprMgr_ptr self, node_ptr w, node_ptr k, SymbTable_ptr st) {
  return ExprMgr_simplify_word_extend(self, st, w, k);
}

node_ptr ExprMgr_simplify_word_resize(const ExprMgr_ptr self, SymbTable_ptr st, node_ptr w, node_ptr s) {
  node_ptr rs = resolve_number(st, s);
  // Only a constant word with a resolved size of at least 1 is folded. The node built otherwise
  // carries the resolved size when there is one.
  if (rs == nullptr || !is_num(rs) || !is_word(w) || n_of(rs) < 1) {
    return build(self, WRESIZE, w, rs != nullptr ? rs : s);
  }
  const int S = n_of(rs);
  const int W = WordNumber_get_width(w_of(w));
  if (S == W) return w;
  // Growing from 8 to 12 bits is an extension by 4, which follows the kind of w.
  if (S > W) return ExprMgr_simplify_word_extend(self, st, w, ExprMgr_number(self, S - W));
  auto range = [&](int high, int low) {
    return build(self, COLON, ExprMgr_number(self, high), ExprMgr_number(self, low));
  };
  // Unsigned words keep their low S bits: 0x1F cut to 4 bits gives 0xF.
  if (is_uword(w)) return ExprMgr_word_bit_select(self, w, range(S - 1, 0));
  // Signed: keep the sign bit above the low S-1 bits.
  node_ptr sign = ExprMgr_word_bit_select(self, w, range(W - 1, W - 1));
  // This differs from a plain cut: 0x08 taken from 8 to 4 bits keeps sign 0 and low bits 000 and
  // gives 0, where cutting would give 1000, that is -8. For S = 1 there are no low bits and the
  // range S - 2 would be negative, so the sign stands alone.
  node_ptr bits = S == 1 ? sign : ExprMgr_word_concatenate(self, sign, ExprMgr_word_bit_select(self, w, range(S - 2, 0)));
  // Selection and concatenation yield unsigned words, so the signed kind is put back last.
  return ExprMgr_unsigned_word_to_signed(self, bits);
}

node_ptr ExprMgr_word_constant(const ExprMgr_ptr self, SymbTable_ptr st, int kind, node_ptr value, node_ptr size) {
  // Without a table nothing is resolved or checked, not even literal operands.
  if (st == nullptr) return build(self, kind, value, size);
  node_ptr v = table_resolve_number(st, value);
  node_ptr s = table_resolve_number(st, size);
  // Operands that do not resolve to constants put off the checks: the node is built from the
  // originals, not from a half-resolved pair.
  if (v == nullptr || s == nullptr || !(is_num(v) || is_word(v)) || !(is_num(s) || is_word(s))) {
    return build(self, kind, value, size);
  }

  long long d = 0;
  if (is_num(s)) {
    d = n_of(s);
  } else {
    WordNumber_ptr ws = w_of(s);
    const int sw = WordNumber_get_width(ws);
    bool fits;
    // A signed size of up to 64 bits is read with its sign, so a negative one gives a negative d,
    // which the range check below catches. Other sizes are read as unsigned, and a signed one with
    // its sign bit set then fails the test.
    if (is_sword(s) && sw <= 64) {
      d = WordNumber_get_signed_value(ws);
      fits = d >= INT_MIN && d <= INT_MAX;
    } else {
      const uint64_t u = WordNumber_get_unsigned_value(ws);
      fits = u <= (uint64_t)INT_MAX && !(is_sword(s) && WordNumber_get_sign(ws));
      d = (long long)u;
    }
    if (!fits) ErrorMgr_rpterr(self->errors, "size specifier of swconst/uwconst operator is not representable as int");
  }
  if (d < 1 || d > WordNumberMgr_max_width()) {
    ErrorMgr_rpterr(self->errors, "size specifier is out of range [0, %i]", WordNumberMgr_max_width());
  }
  // n_of below reads v as a number, so a word value has to be turned away here.
  if (is_word(v)) {
    ErrorMgr_rpterr(self->errors, "value specifier of swconst/uwconst operator is not an integer constant");
  }

  const long long n = n_of(v);
  // NUMBER values are 32-bit, so every value fits from 33 bits on.
  const int bits = d > 40 ? 40 : (int)d;
  // The cap at 40 keeps the shift within long long. For width 8, half is 128: SWCONST takes
  // -128..127, while UWCONST takes 0..255 and also -128..-1, which are read as bit patterns.
  const long long half = 1LL << (bits - 1);
  const bool ok = kind == UWCONST ? (n >= 0 ? n < 2 * half : n >= -half) : (n >= -half && n < half);
  if (!ok) {
    ErrorMgr_rpterr(self->errors, "value specifier of swconst/uwconst operator is not representable with provided width");
  }
  // A negative value stands for its two's complement pattern: ~(-n - 1).
  WordNumber_ptr w = n >= 0 ? WordNumberMgr_integer_to_word_number(self->words, (uint64_t)n, (int)d)
                            : WordNumberMgr_not(self->words, WordNumberMgr_integer_to_word_number(
                                                                 self->words, (uint64_t)(-n - 1), (int)d));
  // At width 8, -3 is ~2, the pattern 0xFD; the node kind decides whether that reads as -3
  // (SWCONST) or 253 (UWCONST).
  return mk_word(self, kind == UWCONST ? NUMBER_UNSIGNED_WORD : NUMBER_SIGNED_WORD, w);
}

node_ptr ExprMgr_wsizeof(const ExprMgr_ptr self, node_ptr a) {
  if (is_word(a)) return ExprMgr_number(self, WordNumber_get_width(w_of(a)));
  return build(self, WSIZEOF, a, nullptr);
}

node_ptr ExprMgr_cast_toint(const ExprMgr_ptr self, node_ptr a) {
  if (is_num(a) || is_type(a, INTEGER)) return a;
  return build(self, CAST_TOINT, a, nullptr);
}

node_ptr ExprMgr_floor(const ExprMgr_ptr self, node_ptr a) {
  if (is_num(a) || is_type(a, INTEGER)) return a;
  return build(self, FLOOR, a, nullptr);
}

node_ptr ExprMgr_simplify_floor(const ExprMgr_ptr self, SymbTable_ptr st, node_ptr a) {
  // Rounding down an integer changes nothing, so an operand the table types as integer comes back
  // as it is. ExprMgr_floor has no table and recognises only NUMBER and INTEGER nodes.
  if (st != nullptr && (type_of(st, a) & EXPR_MGR_TYPE_INTEGER) != 0) return a;
  return build(self, FLOOR, a, nullptr);
}

node_ptr ExprMgr_cast_to_unsigned_word(const ExprMgr_ptr self, node_ptr width, node_ptr a) {
  // The operands swap places: the value goes into car and the width into cdr.
  return build(self, CAST_TO_UNSIGNED_WORD, a, width);
}

node_ptr ExprMgr_function(const ExprMgr_ptr self, node_ptr name, node_ptr args) {
  return build(self, NFUNCTION, name, args);
}

/* -------------------------------------------------------------- sets */

node_ptr ExprMgr_union(const ExprMgr_ptr self, node_ptr a, node_ptr b) {
  if (a == nullptr) return b;
  if (b == nullptr || a == b) return a;
  // The set is made from the whole union, so the node comes first. If there turns out to be a
  // single member, that member is returned; otherwise the node stays as built, repeats included.
  node_ptr u = build(self, UNION, a, b);
  Set_t set = Set_MakeFromUnion(self->nodes, u);
  node_ptr res = Set_GiveCardinality(set) == 1 ? (node_ptr)Set_GetMember(set, Set_GetFirstIter(set)) : u;
  Set_ReleaseSet(set);
  return res;
}

node_ptr ExprMgr_range(const ExprMgr_ptr self, node_ptr a, node_ptr b) {
  if (a == nullptr) return b;
  // A range with equal ends is the single value: 3..3 gives 3. Ends in reverse order, such as
  // 5..2, are not treated specially.
  if (b == nullptr || a == b || (is_num(a) && is_num(b) && n_of(a) == n_of(b))) return a;
  return build(self, TWODOTS, a, b);
}

node_ptr ExprMgr_setin(const ExprMgr_ptr self, node_ptr a, node_ptr b, SymbTable_ptr st) {
  Set_t sa = Set_MakeFromUnion(self->nodes, a);
  Set_t sb = Set_MakeFromUnion(self->nodes, b);
  node_ptr res = nullptr;
  // Containment is enough for TRUE, whatever the members stand for. Its absence proves nothing for
  // variables, which may share a value, so FALSE needs the members on both sides to be declared
  // constants.
  if (Set_Contains(sb, sa)) res = self->true_node;
  else if (st != nullptr && all_constants(st, sa) && all_constants(st, sb)) res = self->false_node;
  // Both sets are released on every path; res is a node and is not part of them.
  Set_ReleaseSet(sa);
  Set_ReleaseSet(sb);
  return res != nullptr ? res : build(self, SETIN, a, b);
}

/* ---------------------------------------------------------- dispatch */

node_ptr ExprMgr_resolve(const ExprMgr_ptr self, SymbTable_ptr st, int type, node_ptr l, node_ptr r) {
  // l and r must be laid out like car and cdr of a node of the given type. Rules are applied at
  // this level only; the children are taken as already simplified.
  switch (type) {
    // r has to be a NUMBER node, the shape ExprMgr_attime builds.
    case ATTIME: return ExprMgr_attime(self, l, n_of(r), st);
    case TWODOTS: return ExprMgr_range(self, l, r);
    case FALSEEXP: return self->false_node;
    case TRUEEXP: return self->true_node;
    case CASE:
    // Here l is the COLON node with condition and value. Both types end up as CASE when no rule
    // applies.
    case IFTHENELSE: return ExprMgr_ite(self, car(l), cdr(l), r, st);
    case IMPLIES: return ExprMgr_implies(self, l, r);
    case OR: return ExprMgr_or(self, l, r);
    case XOR: return ExprMgr_xor(self, l, r);
    case XNOR: return ExprMgr_xnor(self, l, r);
    case AND: return ExprMgr_and(self, l, r);
    // The table-aware form is used because ExprMgr_iff cannot tell words from booleans and so
    // keeps equal operands as a node.
    case IFF: return ExprMgr_simplify_iff(self, st, l, r);
    case NOT: return ExprMgr_not(self, l);
    case UMINUS: return ExprMgr_unary_minus(self, l);
    case EQUAL: return ExprMgr_equal(self, l, r, st);
    case NOTEQUAL: return ExprMgr_notequal(self, l, r, st);
    case LE: return ExprMgr_le(self, l, r, st);
    case GE: return ExprMgr_ge(self, l, r, st);
    case SETIN: return ExprMgr_setin(self, l, r, st);
    case LT: return ExprMgr_simplify_lt(self, st, l, r);
    case GT: return ExprMgr_simplify_gt(self, st, l, r);
    case UNION: return ExprMgr_union(self, l, r);
    case MOD: return ExprMgr_mod(self, l, r);
    case PLUS: return ExprMgr_plus(self, l, r);
    case MINUS: return ExprMgr_minus(self, l, r);
    case TIMES: return ExprMgr_times(self, l, r);
    case DIVIDE: return ExprMgr_divide(self, l, r);
    case NEXT: return ExprMgr_next(self, l, st);
    case LSHIFT: return ExprMgr_word_left_shift(self, l, r);
    case RSHIFT: return ExprMgr_word_right_shift(self, l, r);
    case LROTATE: return ExprMgr_word_left_rotate(self, l, r);
    case RROTATE: return ExprMgr_word_right_rotate(self, l, r);
    case CONCATENATION: return ExprMgr_word_concatenate(self, l, r);
    case BIT_SELECTION: return ExprMgr_simplify_word_bit_select(self, st, l, r);
    case CAST_BOOL: return ExprMgr_word1_to_bool(self, l);
    case CAST_WORD1: return ExprMgr_bool_to_word1(self, l);
    case CAST_SIGNED: return ExprMgr_unsigned_word_to_signed(self, l);
    case CAST_UNSIGNED: return ExprMgr_signed_word_to_unsigned(self, l);
    case EXTEND: return ExprMgr_simplify_word_extend(self, st, l, r);
    case UWCONST:
    case SWCONST: return ExprMgr_word_constant(self, st, type, l, r);
    case WRESIZE: return ExprMgr_simplify_word_resize(self, st, l, r);
    case WSIZEOF: return ExprMgr_wsizeof(self, l);
    case CAST_TOINT: return ExprMgr_cast_toint(self, l);
    case NFUNCTION: return ExprMgr_function(self, l, r);
    case FLOOR: return ExprMgr_simplify_floor(self, st, l);
    // Types without an entry are built as given. For WAREAD, WAWRITE and CAST_TO_UNSIGNED_WORD
    // this matches the nodes their constructors make, so they need none.
    default: return build(self, type, l, r);
  }
}

node_ptr ExprMgr_and_from_list(const ExprMgr_ptr self, node_ptr list, SymbTable_ptr st) {
  // and_nil(car, conjunction of cdr) along the spine, folded from its end
  // without recursion, so that a long list does not exhaust the stack.
  std::vector<node_ptr> spine;
  // Only the cdr chain is walked; an AND node found in a car is taken as one conjunct.
  while (list != nullptr && (node_get_type(list) == CONS || node_get_type(list) == AND)) {
    spine.push_back(list);
    list = cdr(list);
  }
  // A null end counts as TRUE. Another kind of end is the last conjunct and is rebuilt from its
  // own type and children, so that the rules for that type apply.
  node_ptr res = list == nullptr ? self->true_node : ExprMgr_resolve(self, st, node_get_type(list), car(list), cdr(list));
  // For a, b, c ended by null the result grows as TRUE, c, b & c, a & (b & c). ExprMgr_and_nil
  // skips null entries, and a FALSE entry replaces what was collected behind it.
  for (auto it = spine.rbegin(); it != spine.rend(); ++it) res = ExprMgr_and_nil(self, car(*it), res);
  return res;
}
