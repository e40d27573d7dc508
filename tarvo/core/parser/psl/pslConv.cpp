// PSL code conversion and the translation of PSL properties into core
// formulas. The code table is one list of rows (node code, token code, core
// type); every direction of psl_conv_op reads it. The conversions rebuild
// shared nodes and never change a tree in place.
#include "tarvo/core/parser/psl/pslConv.h"

#include <cstdio>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/parser/psl/pslSere.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

// The code table's row. Weak and strong operators can share one core type: PSL_UNTIL and
// PSL_UNTIL_STRONG both give UNTIL, PSL_X and PSL_X_STRONG both give OP_NEXT. The table therefore
// loses the weak or strong reading, and a conversion that needs it must write it out as a formula
// before or instead of mapping the code, as the until cases of psl_node_pslltl2ltl do.
struct ConvRow {
  int psl;
  int token;
  int core;  // -1: none
};

// Shared core types first: token 279 converts back to CONCATENATION, not to
// PSL_CONCATENATION.
const ConvRow kRows[] = {
    {FAILURE, 284, FAILURE}, {CONTEXT, 282, CONTEXT}, {EU, 434, EU}, {AU, 433, AU},
    {BOOLEAN, 357, BOOLEAN}, {ARRAY, 281, ARRAY}, {CONS, 278, CONS}, {FALSEEXP, 267, FALSEEXP},
    {TRUEEXP, 266, TRUEEXP}, {CASE, 358, CASE}, {COLON, 438, COLON}, {ATOM, 283, ATOM},
    {NUMBER, 262, NUMBER}, {COMMA, 380, COMMA}, {IMPLIES, 442, IMPLIES}, {IFF, 443, IFF},
    {OR, 444, OR}, {XOR, 450, XOR}, {XNOR, 451, XNOR}, {AND, 454, AND}, {NOT, 476, NOT},
    {EX, 428, EX}, {AX, 431, AX}, {EF, 429, EF}, {AF, 432, AF}, {EG, 427, EG}, {AG, 430, AG},
    {UNTIL, 425, UNTIL}, {OP_GLOBAL, 421, OP_GLOBAL}, {OP_FUTURE, 424, OP_FUTURE},
    {EQUAL, 460, EQUAL}, {NOTEQUAL, 457, NOTEQUAL}, {LT, 463, LT}, {GT, 461, GT},
    {LE, 464, LE}, {GE, 462, GE}, {UNION, 436, UNION}, {SETIN, 435, SETIN}, {MOD, 474, MOD},
    {PLUS, 470, PLUS}, {MINUS, 471, MINUS}, {TIMES, 472, TIMES}, {DIVIDE, 473, DIVIDE},
    {UMINUS, 489, UMINUS}, {DOT, 372, DOT}, {NUMBER_UNSIGNED_WORD, 268, NUMBER_UNSIGNED_WORD},
    {NUMBER_SIGNED_WORD, 269, NUMBER_SIGNED_WORD}, {NUMBER_REAL, 263, NUMBER_REAL},
    {LSHIFT, 465, LSHIFT}, {RSHIFT, 466, RSHIFT}, {BIT_SELECTION, 488, BIT_SELECTION},
    {CONCATENATION, 279, CONCATENATION}, {CAST_BOOL, 483, CAST_BOOL},
    {CAST_WORD1, 491, CAST_WORD1}, {CAST_SIGNED, 492, CAST_SIGNED},
    {CAST_UNSIGNED, 493, CAST_UNSIGNED}, {EXTEND, 494, EXTEND}, {UWCONST, 487, UWCONST},
    {SWCONST, 490, SWCONST}, {WRESIZE, 484, WRESIZE}, {WSIZEOF, 485, WSIZEOF},
    {CAST_TOINT, 486, CAST_TOINT},
    // PSL-only codes.
    {PSL_SEREBRACKETS, 273, -1}, {PSL_SERECONCAT, 274, -1}, {PSL_SEREFUSION, 275, -1},
    {PSL_SERECOMPOUND, 276, -1}, {PSL_SEREREPEATED, 277, -1}, {PSL_CONCATENATION, 279, -1},
    {PSL_REPLPROP, 280, -1}, {PSL_INF, 339, -1}, {PSL_FORALL, 351, -1}, {PSL_FORANY, 352, -1},
    {PSL_SUFFIX_OVERLAP, 370, -1}, {PSL_SUFFIX_NONOVERLAP, 371, -1},
    {PSL_ALWAYS, 385, OP_GLOBAL}, {PSL_NEVER, 386, -1}, {PSL_EVENTUALLY_STRONG, 387, OP_FUTURE},
    {PSL_WITHIN_STRONG, 388, -1}, {PSL_WITHIN, 389, -1}, {PSL_WITHIN_STRONG_INCL, 390, -1},
    {PSL_WITHIN_INCL, 391, -1}, {PSL_WHILENOT_STRONG, 392, -1}, {PSL_WHILENOT, 393, -1},
    {PSL_WHILENOT_STRONG_INCL, 394, -1}, {PSL_WHILENOT_INCL, 395, -1},
    {PSL_NEXT_EVENT_A_STRONG, 396, -1}, {PSL_NEXT_EVENT_A, 397, -1},
    {PSL_NEXT_EVENT_E_STRONG, 398, -1}, {PSL_NEXT_EVENT_E, 399, -1},
    {PSL_NEXT_EVENT_STRONG, 400, -1}, {PSL_NEXT_EVENT, 401, -1}, {PSL_NEXT_A_STRONG, 402, -1},
    {PSL_NEXT_E_STRONG, 403, -1}, {PSL_NEXT_A, 404, -1}, {PSL_NEXT_E, 405, -1},
    {PSL_NEXT_STRONG, 406, OP_NEXT}, {PSL_NEXT, 407, OP_NEXT}, {PSL_BEFORE_STRONG, 409, -1},
    {PSL_BEFORE, 410, -1}, {PSL_BEFORE_STRONG_INCL, 411, -1}, {PSL_BEFORE_INCL, 412, -1},
    {PSL_UNTIL_STRONG, 413, UNTIL}, {PSL_UNTIL, 414, UNTIL}, {PSL_UNTIL_STRONG_INCL, 415, -1},
    {PSL_UNTIL_INCL, 416, -1}, {PSL_ABORT, 417, -1}, {PSL_X_STRONG, 422, OP_NEXT},
    {PSL_X, 423, OP_NEXT}, {PSL_W, 426, -1}, {PSL_2PIPE, 440, -1}, {PSL_2AMPERSAND, 441, -1},
    {PSL_OR, 446, OR}, {PSL_CARET, 449, XOR}, {PSL_STAR, 478, -1}, {PSL_STAREQ, 479, -1},
    {PSL_STARMINUSGT, 480, -1}, {PSL_PLUS, 481, -1}, {PSL_TILDE, 477, NOT},
    {PSL_RANGE, 369, TWODOTS}, {PSL_ITE, 285, -1}, {PSL_SELECT, 467, PSL_SELECT},
};

// Linear search where the first matching row wins, so row order matters whenever two rows share a
// code. Gives null for an unknown code; the caller turns that into an error.
const ConvRow* row_of_psl(int code) {
  for (const ConvRow& r : kRows)
    if (r.psl == code) return &r;
  return nullptr;
}

// Token search, again with the first match winning. Token 279 stands in two rows and yields the
// earlier one, CONCATENATION.
const ConvRow* row_of_token(int token) {
  if (token == 456) token = 460;  // "==" reads as "="
  for (const ConvRow& r : kRows)
    if (r.token == token) return &r;
  return nullptr;
}

// The invalid-code stop names this source file and the converting function.
[[noreturn]] void invalid_code(int line, const char* func) {
  // Pushes out pending regular output first, so that it is not lost or shown after the stop
  // message.
  fflush(stdout);
  Utils_unreachable_code("pslConv.cpp", line, func);
}

// Reports a code without a table row. The number is printed first because the internal error text
// that ends the run does not carry it.
[[noreturn]] void unsupported_op(TarvoEnv_ptr env, int code) {
  StreamMgr_print_error(StreamMgr_of(env), "psl_conv_op: operator type not supported \"%d\"\n",
                        code);
  ErrorMgr_internal_error(ErrorMgr_of(env), "Invalid operator.");
}

NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

// Prints an expression between two pieces of text on the error stream, using the printer
// registered for well-formed formulas, so a message can show the property in readable form.
void print_expr_err(TarvoEnv_ptr env, const char* before, PslNode_ptr e, const char* after) {
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  StreamMgr_ptr streams = StreamMgr_of(env);
  StreamMgr_print_error_text(streams, before);
  print_node(printer, StreamMgr_get_error_stream(streams), e);
  StreamMgr_print_error_text(streams, after);
}

// Replicator ids in scope while a property is walked.
using IdScope = std::vector<PslNode_ptr>;

// Compares ids with psl_node_is_id_equal rather than by pointer. The list holds one entry per
// enclosing replicator, so a linear walk is enough.
bool in_scope(const IdScope& ids, PslNode_ptr id) {
  for (PslNode_ptr i : ids)
    if (psl_node_is_id_equal(i, id)) return true;
  return false;
}

// Expands a replicated property in the id scope, then converts the result
// with `convert`.
template <typename Convert>
PslNode_ptr expand_replicated(TarvoEnv_ptr env, PslNode_ptr e, IdScope& ids, Convert convert) {
  PslNode_ptr rep = psl_node_repl_prop_get_replicator(e);
  PslNode_ptr id = psl_node_get_replicator_id(rep);
  // An inner replicator may not reuse the id of an enclosing one. The test runs before the push;
  // afterwards the id would find itself and each replicator would be reported.
  if (in_scope(ids, id)) ErrorMgr_error_psl_repeated_replicator_id(ErrorMgr_of(env));
  ids.push_back(id);
  // Instances are produced first and converted second. Replicators nested in the property are
  // still present in the expanded tree, and `convert` meets them while this id is in scope.
  PslNode_ptr expanded = psl_node_expand_replicator(env, rep, psl_node_repl_prop_get_property(e),
                                                    psl_node_get_replicator_join_op(rep));
  PslNode_ptr res = convert(expanded);
  // The id leaves the scope once its property is done, so two replicators that stand side by side,
  // not nested, may use the same id.
  ids.pop_back();
  return res;
}

// Rebuilds the tree bottom-up with its operator codes unchanged and each replicated property
// replaced by its joined instances. Null and leaf nodes come back as they are, which ends the
// recursion and lets unary operators keep their empty right side.
PslNode_ptr remove_replicators(TarvoEnv_ptr env, PslNode_ptr e, IdScope& ids) {
  if (e == nullptr || psl_node_is_leaf(e)) return e;
  if (psl_node_is_repl_prop(e)) {
    return expand_replicated(env, e, ids,
                             [&](PslNode_ptr x) { return remove_replicators(env, x, ids); });
  }
  PslNode_ptr r = remove_replicators(env, psl_node_get_right(e), ids);
  PslNode_ptr l = remove_replicators(env, psl_node_get_left(e), ids);
  return psl_new_node(nodes_of(env), psl_node_get_op(e), l, r);
}

// Turns "c ? a : b" into the case chain c : a; TRUE : b; failure. The chain needs an end, and
// since the TRUE branch catches whatever the first condition leaves, the failure node cannot be
// reached.
PslNode_ptr ite_to_case(TarvoEnv_ptr env, PslNode_ptr e) {
  NodeMgr_ptr m = nodes_of(env);
  PslNode_ptr fail = psl_node_make_failure(m, "Impossible failure", 3);
  PslNode_ptr rest = psl_node_make_case(m, psl_node_make_true(m), psl_node_get_ite_else(e), fail);
  return psl_node_make_case(m, psl_node_get_ite_cond(e), psl_node_get_ite_then(e), rest);
}

// The operand layout is the same for both codes, the word on the left and COLON(high, low) on the
// right, as psl_expr_make_bit_selection builds it. Swapping the operator code is therefore enough.
PslNode_ptr select_to_bits(TarvoEnv_ptr env, PslNode_ptr e) {
  return psl_new_node(nodes_of(env), BIT_SELECTION, psl_node_get_left(e), psl_node_get_right(e));
}

// Whether the op is rebuilt part by part in both conversions: the
// expression operators that may stand inside comparisons.
bool is_expression_op(int op) {
  // The range tests depend on the numeric order of the node codes. A new code placed between
  // CAST_BOOL and EXTEND, or between UWCONST and CAST_TOINT, would be accepted here without any
  // edit to this function.
  return op == UMINUS || op == LSHIFT || op == RSHIFT || op == BIT_SELECTION ||
         op == CONCATENATION || (op >= CAST_BOOL && op <= EXTEND) ||
         (op >= UWCONST && op <= CAST_TOINT);
}

// Tells which operators psl_node_pslltl2ltl can convert by mapping the code and converting both
// children. An operator whose meaning needs a new formula shape, such as a weak until, must stay
// out of this list, because the test runs before the special cases and would hide them.
bool is_ltl_plain_op(int op) {
  switch (op) {
    case CONTEXT: case ARRAY: case CASE: case COLON: case IMPLIES: case IFF: case OR: case XOR:
    case XNOR: case AND: case NOT: case UNTIL: case OP_GLOBAL: case OP_FUTURE: case DOT:
    case PSL_ALWAYS: case PSL_EVENTUALLY_STRONG: case PSL_OR: case PSL_CARET: case PSL_TILDE:
    case PSL_EQEQ:
      return true;
    default:
      // Comparisons and arithmetic are taken as one run of codes from EQUAL to UMINUS, so this too
      // relies on the order of the node codes.
      return (op >= EQUAL && op <= UMINUS) || is_expression_op(op);
  }
}

int number_of(PslNode_ptr n) { return psl_node_number_get_value(n); }

PslNode_ptr psl_node_pslltl2ltl(TarvoEnv_ptr env, PslNode_ptr e, int d, IdScope& ids);

// The n-fold next-event expansion NE^n(f).
PslNode_ptr next_event_power(TarvoEnv_ptr env, int op, PslNode_ptr f, PslNode_ptr b, int n,
                             int d) {
  // Both operands must already be converted; the code here converts just the operators it adds.
  // Callers ensure n >= 1, since a smaller n would still give one expansion.
  NodeMgr_ptr m = nodes_of(env);
  PslNode_ptr res = psl_node_expand_next_event(env, op, f, b, d);
  // Works from the inside out, putting a next step between two expansions so that the following
  // event is looked for strictly after the current one. For n = 3 the result is NE(X NE(X NE(f))),
  // the loop running for k = 1 and k = 2.
  for (int k = 1; k < n; ++k) {
    PslNode_ptr x = psl_new_node(m, psl_conv_op(env, d, PSL_X_STRONG), res, nullptr);
    res = psl_node_expand_next_event(env, op, x, b, d);
  }
  return res;
}

// Shows the whole expression before the numeric error, because the error manager call gets the
// number and the reason but not the expression.
[[noreturn]] void invalid_value(TarvoEnv_ptr env, PslNode_ptr e, int value, const char* why) {
  print_expr_err(env, "Error in: ", e, "\n");
  ErrorMgr_error_invalid_numeric_value(ErrorMgr_of(env), value, why);
}

// Refuses a repeat count or range bound that is not a literal number. The expansions unroll the
// count into nested nodes, so its value has to be known during conversion.
[[noreturn]] void next_number(TarvoEnv_ptr env, PslNode_ptr e) {
  print_expr_err(env, "In PSL expression '", e, "'\n");
  ErrorMgr_error_psl_not_supported_feature_next_number(ErrorMgr_of(env));
}

// Recursive worker for the LTL side. `d` selects the code space of the result, and `ids` carries
// the replicator ids of the enclosing levels. Plain operators are mapped, the others are rewritten
// with next, until, always and the boolean connectives; an operator with no case ends the run.
PslNode_ptr psl_node_pslltl2ltl(TarvoEnv_ptr env, PslNode_ptr e, int d, IdScope& ids) {
  if (e == nullptr || psl_node_is_leaf(e)) return e;
  NodeMgr_ptr m = nodes_of(env);
  const int op = psl_node_get_op(e);
  auto C = [&](PslNode_ptr x) { return psl_node_pslltl2ltl(env, x, d, ids); };
  auto cv = [&](int code) { return psl_conv_op(env, d, code); };
  // Takes PSL node codes and converts them on the way in. The rewrites below can thus be written
  // once for each direction; giving it a code that is already converted would look that code up a
  // second time.
  auto mk = [&](int code, PslNode_ptr l, PslNode_ptr r) { return psl_new_node(m, cv(code), l, r); };

  if (is_ltl_plain_op(op)) {
    PslNode_ptr r = C(psl_node_get_right(e));
    PslNode_ptr l = C(psl_node_get_left(e));
    return psl_new_node(m, cv(op), l, r);
  }
  switch (op) {
    case OP_NEXT: case PSL_NEXT_STRONG: case PSL_NEXT: case PSL_X_STRONG: case PSL_X: {
      PslNode_ptr f = C(psl_node_get_left(e));
      // An empty right side means a plain single next, without a count.
      if (psl_node_get_right(e) == nullptr) return psl_new_node(m, cv(op), f, nullptr);
      PslNode_ptr when = psl_node_extended_next_get_when(e);
      if (!psl_node_is_number(when)) next_number(env, e);
      // A count is unrolled into that many nested nexts: a count of 3 gives X X X f, and a count
      // of 0 leaves f itself.
      for (int i = 0; i < number_of(when); ++i) f = psl_new_node(m, cv(op), f, nullptr);
      return f;
    }
    case PSL_NEVER:
      // "never f" becomes G !f, the table having no core type for PSL_NEVER.
      return mk(PSL_ALWAYS, mk(NOT, C(psl_node_get_left(e)), nullptr), nullptr);
    case PSL_REPLPROP:
      // Replicators are handled here as well, for callers that enter through PslNode_pslltl2ltl
      // without removing them first.
      return expand_replicated(env, e, ids, [&](PslNode_ptr x) { return C(x); });
    case PSL_UNTIL_STRONG: case PSL_UNTIL: case PSL_UNTIL_STRONG_INCL: case PSL_UNTIL_INCL:
    case PSL_W: case PSL_BEFORE_STRONG: case PSL_BEFORE: case PSL_BEFORE_STRONG_INCL:
    case PSL_BEFORE_INCL: {
      // The operands are converted once and then used in several places of the formula. The result
      // shares these subtrees, which fits the rule that nodes are not changed in place.
      PslNode_ptr a = C(psl_node_get_left(e));
      PslNode_ptr b = C(psl_node_get_right(e));
      auto U = [&](PslNode_ptr x, PslNode_ptr y) { return mk(UNTIL, x, y); };
      auto G = [&](PslNode_ptr x) { return mk(PSL_ALWAYS, x, nullptr); };
      auto N = [&](PslNode_ptr x) { return mk(NOT, x, nullptr); };
      auto A = [&](PslNode_ptr x, PslNode_ptr y) { return mk(AND, x, y); };
      auto O = [&](PslNode_ptr x, PslNode_ptr y) { return mk(OR, x, y); };
      // Weak forms add an escape to the strong formula: "a until b" is (a U b) | G a, true as well
      // when b does not come. Inclusive until wants a to hold at the step of b too, hence a U (a &
      // b). Before is !b U (a & !b); if a and b first hold together at step 2, that strict form
      // fails, while the inclusive !b U a holds.
      switch (op) {
        case PSL_UNTIL_STRONG: return U(a, b);
        case PSL_UNTIL: case PSL_W: return O(U(a, b), G(a));
        case PSL_UNTIL_STRONG_INCL: return U(a, A(a, b));
        case PSL_UNTIL_INCL: return O(U(a, A(a, b)), G(a));
        case PSL_BEFORE_STRONG: return U(N(b), A(a, N(b)));
        case PSL_BEFORE: return O(U(N(b), A(a, N(b))), G(N(b)));
        case PSL_BEFORE_STRONG_INCL: return U(N(b), a);
        default: return O(U(N(b), a), G(N(b)));
      }
    }
    case PSL_NEXT_EVENT_STRONG: case PSL_NEXT_EVENT: {
      PslNode_ptr f = C(psl_node_extended_next_get_expr(e));
      PslNode_ptr b = C(psl_node_extended_next_get_condition(e));
      PslNode_ptr when = psl_node_extended_next_get_when(e);
      // Without a count the first event is meant, so one expansion is the full answer.
      if (when == nullptr) return psl_node_expand_next_event(env, op, f, b, d);
      if (!psl_node_is_number(when)) next_number(env, e);
      // Events are counted from 1, so 0 and negative counts are refused.
      if (number_of(when) < 1)
        invalid_value(env, e, number_of(when), "Next event operators expect a positive integer.");
      return next_event_power(env, op, f, b, number_of(when), d);
    }
    case PSL_NEXT_EVENT_A_STRONG: case PSL_NEXT_EVENT_A: case PSL_NEXT_EVENT_E_STRONG:
    case PSL_NEXT_EVENT_E: {
      PslNode_ptr f = C(psl_node_extended_next_get_expr(e));
      PslNode_ptr b = C(psl_node_extended_next_get_condition(e));
      PslNode_ptr range = psl_node_extended_next_get_when(e);
      PslNode_ptr lo = psl_node_range_get_low(range), hi = psl_node_range_get_high(range);
      if (!psl_node_is_number(lo) || !psl_node_is_number(hi)) next_number(env, e);
      const int l = number_of(lo), h = number_of(hi);
      // Both bounds are checked for sign before they are compared, so each mistake gets its own
      // message. Equal bounds pass and select a single event.
      if (l < 1) invalid_value(env, e, l, "Next event operators expect a positive range.");
      if (h < 1) invalid_value(env, e, h, "Next event operators expect a positive range.");
      if (h < l)
        invalid_value(env, e, h,
                      "Next event operators expect ranges with high bound greater than low bound.");
      const bool all = op == PSL_NEXT_EVENT_A_STRONG || op == PSL_NEXT_EVENT_A;
      // The _A forms join the powers with AND, the _E forms with OR. For the range 2:4 with AND
      // the result is (NE^2(f) & NE^3(f)) & NE^4(f): the first power comes from the low bound, and
      // the loop adds k = 3 and k = 4.
      PslNode_ptr res = next_event_power(env, op, f, b, l, d);
      for (int k = l + 1; k <= h; ++k)
        res = mk(all ? AND : OR, res, next_event_power(env, op, f, b, k, d));
      return res;
    }
    // Here the bounds count steps instead of events, so a low bound of 0 is accepted and means the
    // current step. The bounds must still be literal numbers, with the high one not below the low
    // one.
    case PSL_NEXT_A_STRONG: case PSL_NEXT_E_STRONG: case PSL_NEXT_A: case PSL_NEXT_E: {
      PslNode_ptr range = psl_node_extended_next_get_when(e);
      PslNode_ptr lo = psl_node_range_get_low(range), hi = psl_node_range_get_high(range);
      if (!psl_node_is_number(lo) || !psl_node_is_number(hi)) next_number(env, e);
      const int l = number_of(lo), h = number_of(hi);
      if (h < l)
        invalid_value(env, e, h, "Next operators expect ranges with high bound greater than low bound.");
      const int join = (op == PSL_NEXT_A_STRONG || op == PSL_NEXT_A) ? AND : OR;
      PslNode_ptr g = C(psl_node_extended_next_get_expr(e));
      PslNode_ptr core = g;
      // Folds the range into one nested chain instead of joining separate next towers. For 2:4
      // with AND, this loop runs twice and gives g & X(g & X g); the next loop puts two X in
      // front, so g is required at steps 2, 3 and 4.
      for (int k = 0; k < h - l; ++k) core = mk(join, g, mk(PSL_X_STRONG, core, nullptr));
      for (int k = 0; k < l; ++k) core = mk(PSL_X_STRONG, core, nullptr);
      return core;
    }
    case PSL_ITE: return ite_to_case(env, e);
    case PSL_SELECT: return select_to_bits(env, e);
    default:
      StreamMgr_print_error(StreamMgr_of(env),
                            "psl_node_pslltl2ltl: operator type not supported \"%d\"\n", op);
      invalid_code(__LINE__, __func__);
  }
}

// Recursive worker for the branching-time side. Its operators need no rewriting apart from
// replicators, if-then-else and bit selection: those return early, while accepted operators break
// out of the switch to the shared rebuild at the end. Linear-time operators such as PSL_UNTIL
// reach the error branch.
PslNode_ptr psl_node_pslobe2ctl(TarvoEnv_ptr env, PslNode_ptr e, int d, IdScope& ids) {
  if (e == nullptr || psl_node_is_leaf(e)) return e;
  NodeMgr_ptr m = nodes_of(env);
  const int op = psl_node_get_op(e);
  switch (op) {
    case CONTEXT: case EU: case AU: case ARRAY: case CASE: case COLON: case IMPLIES: case IFF:
    case OR: case XOR: case AND: case NOT: case EX: case AX: case EF: case AF: case EG: case AG:
    case DOT: case PSL_OR: case PSL_CARET: case PSL_TILDE: case PSL_EQEQ:
      break;
    case PSL_REPLPROP:
      return expand_replicated(env, e, ids, [&](PslNode_ptr x) { return psl_node_pslobe2ctl(env, x, d, ids); });
    case PSL_ITE: return ite_to_case(env, e);
    case PSL_SELECT: return select_to_bits(env, e);
    default:
      // Extends the accepted set with the comparison and arithmetic codes from EQUAL to DIVIDE and
      // the expression operators. The range depends on the numeric order of the node codes.
      if ((op >= EQUAL && op <= DIVIDE) || is_expression_op(op) || op == XNOR) break;
      StreamMgr_print_error(StreamMgr_of(env),
                            "psl_node_pslobe2ctl: operator type not supported \"%d\"\n", op);
      invalid_code(__LINE__, __func__);
  }
  PslNode_ptr r = psl_node_pslobe2ctl(env, psl_node_get_right(e), d, ids);
  PslNode_ptr l = psl_node_pslobe2ctl(env, psl_node_get_left(e), d, ids);
  return psl_new_node(m, psl_conv_op(env, d, op), l, r);
}

}  // namespace

// Looks one code up in the table, in the column that `direction` names, and returns the other
// column. An unknown code does not return to the caller.
int psl_conv_op(TarvoEnv_ptr env, int direction, int code) {
  // Narrowed to a short before any lookup, so the searches and the error messages see the narrowed
  // value.
  code = (short)code;
  switch (direction) {
    case CONV_TOKEN_TO_PSL: {
      const ConvRow* r = row_of_token(code);
      if (r == nullptr) unsupported_op(env, code);
      return r->psl;
    }
    case CONV_TOKEN_TO_CORE: {
      const ConvRow* r = row_of_token(code);
      if (r == nullptr) unsupported_op(env, code);
      // A token whose PSL code has no core type is an error in this direction. CONV_PSL_TO_CORE
      // hands the -1 back instead, so its callers have to be ready for it.
      if (r->core == -1) ErrorMgr_internal_error(ErrorMgr_of(env), "PSL_OP_CONV: unknown token.\n");
      return r->core;
    }
    case CONV_PSL_TO_CORE:
    case CONV_PSL_TO_PSL:
    case CONV_PSL_TO_TOKEN: {
      const ConvRow* r = row_of_psl(code);
      if (r == nullptr) unsupported_op(env, code);
      if (direction == CONV_PSL_TO_CORE) return r->core;
      // Gives back the code it was given, so this direction works as a validity check: the formula
      // is rewritten but stays in PSL codes.
      if (direction == CONV_PSL_TO_PSL) return r->psl;
      return r->token;
    }
    default:
      // With an unknown direction, a code that is in neither column is reported first; a known
      // code leads to the complaint about the direction.
      if (row_of_psl(code) == nullptr && row_of_token(code) == nullptr) unsupported_op(env, code);
      ErrorMgr_internal_error(ErrorMgr_of(env), "PSL_OP_CONV: invalid conversion type.\n");
  }
}

PslNode_ptr PslNode_remove_forall_replicators(TarvoEnv_ptr env, PslNode_ptr property) {
  IdScope ids;
  return remove_replicators(env, property, ids);
}

// Replaces `id` by `v` throughout `e` and returns a new tree. `s` says whether `e` itself may be
// replaced when it is the id; it does not stop the walk into the children.
PslNode_ptr psl_node_subst_id(TarvoEnv_ptr env, PslNode_ptr e, PslNode_ptr id, PslNode_ptr v,
                              bool s) {
  if (e == nullptr) return nullptr;
  // A nested replicator comes back untouched, so its own id and value set are not rewritten.
  if (psl_node_is_replicator(e)) return e;
  // Tested before the leaf check, so that a plain name which also counts as a leaf can still be
  // replaced.
  if (psl_node_is_id(e) && psl_node_is_id_equal(e, id) && s) return v;
  if (psl_node_is_leaf(e)) return e;
  NodeMgr_ptr m = nodes_of(env);
  const int op = psl_node_get_op(e);
  if (op == ARRAY || op == DOT) {
    // Parts of a dotted name are not ids of their own, but an index is. With i replaced by 3, x.i
    // stays x.i because DOT passes false, while a[i].b becomes a[3].b because the ARRAY below the
    // DOT switches replacement on again.
    const bool inner = op == ARRAY;
    PslNode_ptr l = psl_node_subst_id(env, psl_node_get_left(e), id, v, inner);
    PslNode_ptr r = psl_node_subst_id(env, psl_node_get_right(e), id, v, inner);
    return psl_new_node(m, op, l, r);
  }
  PslNode_ptr r = psl_node_subst_id(env, psl_node_get_right(e), id, v, true);
  PslNode_ptr l = psl_node_subst_id(env, psl_node_get_left(e), id, v, true);
  return psl_new_node(m, op, l, r);
}

// Makes one copy of `p` for each value of the replicator and joins the copies from left to right:
// the values 1, 2, 3 give ((p1 join p2) join p3). `join` is used as it stands, without a code
// conversion. An empty value list gives null.
PslNode_ptr psl_node_expand_replicator(TarvoEnv_ptr env, PslNode_ptr rep, PslNode_ptr p,
                                       int join) {
  if (p == nullptr) return nullptr;
  NodeMgr_ptr m = nodes_of(env);
  PslNode_ptr id = psl_node_get_replicator_id(rep);
  PslNode_ptr values = psl_node_get_replicator_normalized_value_set(env, rep);
  PslNode_ptr res = nullptr;
  while (values != nullptr) {
    PslNode_ptr v = psl_node_cons_get_element(values);
    PslNode_ptr inst;
    if (psl_node_is_replicator(p) || psl_node_is_leaf(p) ||
        (psl_node_is_id(p) && psl_node_get_op(p) != ARRAY && !psl_node_is_id_equal(p, id))) {
      inst = psl_node_is_id(p) && psl_node_is_id_equal(p, id) ? v : p;
    } else if (psl_node_is_id(p) && psl_node_is_id_equal(p, id)) {
      inst = v;
    } else {
      PslNode_ptr r = psl_node_subst_id(env, psl_node_get_right(p), id, v, true);
      PslNode_ptr l = psl_node_subst_id(env, psl_node_get_left(p), id, v, true);
      inst = psl_new_node(m, psl_node_get_op(p), l, r);
    }
    // The first instance starts the result without a join node, so a single value yields the bare
    // instance.
    res = res == nullptr ? inst : psl_new_node(m, join, res, inst);
    // The list cells are released during the walk, so the next cell has to be fetched before the
    // current one is freed. The elements are not freed here, since an instance may contain them.
    PslNode_ptr next = psl_node_cons_get_next(values);
    NodeMgr_free_node(m, values);
    values = next;
  }
  return res;
}

// Writes "at the next b, f holds" as !b U (b & f). `f` and `b` must already be in the target code
// space. `op` serves just to choose between the strong and the weak form.
PslNode_ptr psl_node_expand_next_event(TarvoEnv_ptr env, int op, PslNode_ptr f, PslNode_ptr b,
                                       int d) {
  NodeMgr_ptr m = nodes_of(env);
  auto mk = [&](int code, PslNode_ptr l, PslNode_ptr r) {
    return psl_new_node(m, psl_conv_op(env, d, code), l, r);
  };
  PslNode_ptr strong = mk(UNTIL, mk(NOT, b, nullptr), mk(AND, b, f));
  const bool is_strong = op == PSL_NEXT_EVENT_STRONG || op == PSL_NEXT_EVENT_A_STRONG ||
                         op == PSL_NEXT_EVENT_E_STRONG;
  if (is_strong) return strong;
  // The weak form also holds when b does not occur at all, which G !b expresses.
  return mk(OR, strong, mk(PSL_ALWAYS, mk(NOT, b, nullptr), nullptr));
}

PslNode_ptr PslNode_pslltl2ltl(TarvoEnv_ptr env, PslNode_ptr formula, int direction) {
  IdScope ids;
  return psl_node_pslltl2ltl(env, formula, direction, ids);
}

PslNode_ptr PslNode_pslobe2ctl(TarvoEnv_ptr env, PslNode_ptr formula, int direction) {
  // Each call starts with an empty id scope, so ids from an earlier property cannot clash with
  // this one.
  IdScope ids;
  return psl_node_pslobe2ctl(env, formula, direction, ids);
}

node_ptr PslNode_convert_psl_to_core(TarvoEnv_ptr env, PslNode_ptr p) {
  // Replicators go first, so that the class tests below and the sequence removal work on the
  // expanded property.
  PslNode_ptr q = PslNode_remove_forall_replicators(env, p);
  if (PslNode_is_handled_psl(env, q)) {
    // Sequence operators have no case in psl_node_pslltl2ltl and would end in its error branch, so
    // they are rewritten away beforehand. A property that is already LTL skips the step.
    if (!PslNode_is_ltl(q)) q = PslNode_remove_sere(env, q);
    return PslNode_pslltl2ltl(env, q, CONV_PSL_TO_CORE);
  }
  if (PslNode_is_obe(q)) return PslNode_pslobe2ctl(env, q, CONV_PSL_TO_CORE);
  ErrorMgr_error_psl_not_supported_feature(ErrorMgr_of(env));
}

PslNode_ptr PslNode_convert_id(TarvoEnv_ptr env, PslNode_ptr id, int d) {
  if (id == nullptr) return nullptr;
  const int op0 = psl_node_get_op(id);
  int op = op0;
  // Tokens are translated before the tests below, which compare with node codes: token 372 has to
  // be seen as DOT. In the other directions the code is a node code already.
  if (d == CONV_TOKEN_TO_PSL || d == CONV_TOKEN_TO_CORE) op = psl_conv_op(env, d, op0);
  PslNode_ptr l = psl_node_get_left(id), r = psl_node_get_right(id);
  if (op == ARRAY || op == DOT) {
    l = PslNode_convert_id(env, l, d);
    r = PslNode_convert_id(env, r, d);
  } else if (op != ATOM && op != NUMBER) {
    StreamMgr_print_error(StreamMgr_of(env),
                          "PslNode_convert_id: operator type not supported \"%d\"\n", op);
    ErrorMgr_internal_error(ErrorMgr_of(env), "Invalid op");
  }
  // Converts the original code and not `op`, which may already be translated and would then be
  // looked up as if it were a token.
  return psl_new_node(nodes_of(env), psl_conv_op(env, d, op0), l, r);
}
