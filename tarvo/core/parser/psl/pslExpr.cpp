// Builders of the PSL grammar's values: class checks, then the node. A
// type error prints the expected and the found class, a PSL parse error line
// "wrong type." and ends the parse through the error manager.
#include "tarvo/core/parser/psl/pslExpr.h"

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/parser/psl/pslConv.h"
#include "tarvo/core/parser/psl/pslInt.h"
#include "tarvo/core/parser/psl_grammar.hpp"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/ustring.h"

namespace {

NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

// For operators that arrive as grammar tokens; mk_psl is for callers that already hold a node
// code. The two number spaces differ, so mixing the helpers up would select a wrong row or stop
// with an unsupported operator.
PslNode_ptr mk(TarvoEnv_ptr env, int token, PslNode_ptr l, PslNode_ptr r) {
  return psl_new_node(nodes_of(env), (PslOp)psl_conv_op(env, CONV_TOKEN_TO_PSL, token), l, r);
}

PslNode_ptr mk_psl(TarvoEnv_ptr env, int code, PslNode_ptr l, PslNode_ptr r) {
  return psl_new_node(nodes_of(env), (PslOp)code, l, r);
}

PslExpr expr(int klass, PslNode_ptr node) { return PslExpr{klass, node}; }

// The literals 0 and 1 also count as Boolean values, although their class is Numeric. Null is
// accepted and answers false, because some values carry no node.
bool is_zero_or_one(PslNode_ptr n) {
  return n != nullptr && psl_node_is_number(n) &&
         (psl_node_number_get_value(n) == 0 || psl_node_number_get_value(n) == 1);
}

// Lists the classes that can stand for a truth value, including the mixed ones that contain
// Boolean and the property classes. Numeric, Word and "Numeric or Word" are left out; for the
// first, is_zero_or_one adds the two literals.
bool is_boolish(int k) {
  return k == PSL_KLASS_BOOLEAN || k == PSL_KLASS_IDENTIFIER || k == PSL_KLASS_NUM_BOOL_WORD ||
         k == PSL_KLASS_NUM_BOOL || k == PSL_KLASS_BOOL_WORD || k == PSL_KLASS_PROPERTY ||
         k == PSL_KLASS_FL_PROPERTY || k == PSL_KLASS_OBE_PROPERTY;
}

// The compatibility table of the type check: may a value of class `actual` be used where
// `required` is wanted? Names are built with class Identifier whatever they denote, so an
// identifier fits the value and property classes alike. None fits no requirement, so a caller with
// an optional part must test for it first.
bool fits(int actual, PslNode_ptr node, int required) {
  const bool zo = is_zero_or_one(node);
  switch (required) {
    case PSL_KLASS_NUMERIC: return actual == PSL_KLASS_NUMERIC || actual == PSL_KLASS_IDENTIFIER;
    case PSL_KLASS_BOOLEAN: return is_boolish(actual) || zo;
    case PSL_KLASS_WORD:
      return actual == PSL_KLASS_WORD || actual == PSL_KLASS_IDENTIFIER || actual == PSL_KLASS_NUM_WORD;
    case PSL_KLASS_IDENTIFIER:
    case PSL_KLASS_REPLICATOR:
    case PSL_KLASS_RANGE:
    case PSL_KLASS_LIST: return actual == required;
    // Works on the order of the class enumerators: 0 to 10 runs from Numeric to OBE Property in
    // the order of the name table in psl_expr_print_klass. Reordering the classes would change
    // what is accepted here.
    case PSL_KLASS_NUM_BOOL_WORD: return (actual >= 0 && actual <= 10) || zo;
    case PSL_KLASS_NUM_BOOL:
      // The same span without 2 (Word) and 7 (Numeric or Word).
      return actual == 0 || actual == 1 || actual == 3 || actual == 4 || actual == 5 ||
             actual == 6 || actual == 8 || actual == 9 || actual == 10 || zo;
    // Starting at 1 leaves out Numeric, so a number passes just when it is the literal 0 or 1.
    case PSL_KLASS_BOOL_WORD: return (actual >= 1 && actual <= 10) || zo;
    case PSL_KLASS_NUM_WORD:
      return actual == PSL_KLASS_NUMERIC || actual == PSL_KLASS_WORD ||
             actual == PSL_KLASS_IDENTIFIER || actual == PSL_KLASS_BOOL_WORD ||
             actual == PSL_KLASS_NUM_WORD;
    // The three property cases do not use the 0 or 1 exception: a bare literal 1 is refused where
    // a property is required.
    case PSL_KLASS_PROPERTY:
      return actual == PSL_KLASS_BOOLEAN || actual == PSL_KLASS_IDENTIFIER ||
             actual == PSL_KLASS_BOOL_WORD || actual == PSL_KLASS_PROPERTY ||
             actual == PSL_KLASS_FL_PROPERTY || actual == PSL_KLASS_OBE_PROPERTY;
    case PSL_KLASS_FL_PROPERTY:
      // A sequence may stand alone as an FL property, while the general Property class is not
      // accepted in its place.
      return actual == PSL_KLASS_BOOLEAN || actual == PSL_KLASS_IDENTIFIER ||
             actual == PSL_KLASS_BOOL_WORD || actual == PSL_KLASS_FL_PROPERTY ||
             actual == PSL_KLASS_SEQUENCE;
    case PSL_KLASS_OBE_PROPERTY:
      return actual == PSL_KLASS_BOOLEAN || actual == PSL_KLASS_IDENTIFIER ||
             actual == PSL_KLASS_BOOL_WORD || actual == PSL_KLASS_OBE_PROPERTY;
    case PSL_KLASS_SEQUENCE:
      if (actual == PSL_KLASS_SEQUENCE) return true;
      // A value that is not a sequence has to be a propositional expression. The null test comes
      // first, so that a value without a node is refused without being inspected.
      if (node == nullptr || !PslNode_is_propositional(node)) return false;
      return is_boolish(actual) || zo;
    case PSL_KLASS_NUM_RANGE:
      return actual == PSL_KLASS_NUMERIC || actual == PSL_KLASS_IDENTIFIER ||
             actual == PSL_KLASS_RANGE || actual == PSL_KLASS_NUM_RANGE;
    default: return false;
  }
}

[[noreturn]] void type_error(TarvoEnv_ptr env, int required, int actual) {
  StreamMgr_ptr streams = StreamMgr_of(env);
  StreamMgr_print_error(streams, "\nType error: expected '");
  // The message is written in turns through the error stream and directly to stderr, as the class
  // printer takes a FILE. Flushing at each change keeps the pieces in order; otherwise "expected"
  // and the class name could appear apart.
  fflush(StreamMgr_get_error_stream(streams));
  psl_expr_print_klass(stderr, required);
  fflush(stderr);
  StreamMgr_print_error(streams, "', got '");
  fflush(StreamMgr_get_error_stream(streams));
  psl_expr_print_klass(stderr, actual);
  fflush(stderr);
  StreamMgr_print_error(streams, "' instead.\n");
  psl_yyerror("wrong type.");
  ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}

void require(TarvoEnv_ptr env, PslExpr e, int required) {
  psl_expr_require_klass(env, e.klass, e.psl_node, required);
}

}  // namespace

void psl_expr_print_klass(FILE* file, int klass) {
  // Indexed by class number, so the order must match the class enumerators, with
  // PSL_KLASS_NUM_RANGE last. Numbers outside the table print "Unknown" and are not used as an
  // index.
  static const char* const names[] = {
      "Numeric", "Boolean", "Word", "Identifier", "Numeric or Boolean or Word",
      "Numeric or Boolean", "Boolean or Word", "Numeric or Word", "Property", "FL Property",
      "OBE Property", "Sequence", "Replicator", "None", "Range", "List", "Numeric or Range"};
  fputs(klass >= 0 && klass <= PSL_KLASS_NUM_RANGE ? names[klass] : "Unknown", file);
}

// Returns just when the class fits; otherwise type_error ends the parse. Builders can therefore
// use their operands after the check without testing a result.
void psl_expr_require_klass(TarvoEnv_ptr env, int actual, PslNode_ptr node, int required) {
  if (!fits(actual, node, required)) type_error(env, required, actual);
}

// A second check for the equality operators. The class test for "Numeric or Boolean or Word" lets
// FL properties through, since their number lies between 0 and 10, so comparing two temporal
// formulas has to be refused here. One FL operand on either side is enough.
void psl_expr_is_valid_flproperty(TarvoEnv_ptr env, int op, PslExpr left, PslExpr right) {
  if (op != TKEQEQ && op != TKBANGEQ && op != TKEQ) return;
  if (left.klass != PSL_KLASS_FL_PROPERTY && right.klass != PSL_KLASS_FL_PROPERTY) return;
  StreamMgr_ptr streams = StreamMgr_of(env);
  StreamMgr_print_error(streams, "\nType error: unexpected expression type '");
  fflush(StreamMgr_get_error_stream(streams));
  fputs("FL Property", stderr);
  fflush(stderr);
  StreamMgr_print_error(streams, "', used with operator '=' or '!=' or '=='.");
  ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}

void psl_expr_make_unary_op(TarvoEnv_ptr env, PslExpr* out, PslExpr a, int op, int required,
                            int result) {
  require(env, a, required);
  out->klass = result;
  // Unary minus is built by node code because the code table lists UMINUS under a token of its
  // own, apart from binary MINUS. Unary plus adds no node: the operand is passed on, with the
  // result class set.
  if (op == TKMINUS) out->psl_node = mk_psl(env, UMINUS, a.psl_node, nullptr);
  else if (op == TKPLUS) out->psl_node = a.psl_node;
  else out->psl_node = mk(env, op, a.psl_node, nullptr);
}

void psl_expr_make_binary_op(TarvoEnv_ptr env, PslExpr* out, PslExpr a, int op, PslExpr b,
                             int required, int result) {
  // Both operands are checked against the same class before a node is made, the left one first, so
  // an error names the leftmost mismatch.
  require(env, a, required);
  require(env, b, required);
  psl_expr_is_valid_flproperty(env, op, a, b);
  *out = expr(result, mk(env, op, a.psl_node, b.psl_node));
}

// Variant for operators whose two sides need different classes; apart from that it follows the
// same steps as psl_expr_make_binary_op.
void psl_expr_make_binary_mixed_op(TarvoEnv_ptr env, PslExpr* out, PslExpr a, int op, PslExpr b,
                                   int required_a, int required_b, int result) {
  require(env, a, required_a);
  require(env, b, required_b);
  psl_expr_is_valid_flproperty(env, op, a, b);
  *out = expr(result, mk(env, op, a.psl_node, b.psl_node));
}

PslExpr psl_expr_make_replicator(TarvoEnv_ptr env, int kind, PslExpr id, PslExpr range,
                                 PslExpr value_set) {
  // Packs the four parts into a binary node: `kind` holds the id on the left and SETIN(range,
  // values) on the right.
  PslNode_ptr setin = mk_psl(env, SETIN, range.psl_node, value_set.psl_node);
  return expr(PSL_KLASS_REPLICATOR, mk(env, kind, id.psl_node, setin));
}

PslExpr psl_expr_make_replicated_property(TarvoEnv_ptr env, PslExpr replicator, PslExpr property) {
  require(env, replicator, PSL_KLASS_REPLICATOR);
  require(env, property, PSL_KLASS_PROPERTY);
  // The property's own class is kept, so a replicated FL property can still be used where an FL
  // property is required. PSL_REPLPROP stays in the tree until the conversion expands it.
  return expr(property.klass, mk_psl(env, PSL_REPLPROP, replicator.psl_node, property.psl_node));
}

PslExpr psl_expr_make_atom(TarvoEnv_ptr env, const char* text) {
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  node_ptr s = NODE_PTR(UStringMgr_find_string(strings, text));
  // The left slot holds a string from the string manager, cast to a node pointer, and not a child
  // node. Code that walks trees has to stop at an atom.
  return expr(PSL_KLASS_IDENTIFIER, mk_psl(env, ATOM, s, nullptr));
}

PslExpr psl_expr_make_id(TarvoEnv_ptr env, PslExpr prefix, PslExpr suffix) {
  return expr(PSL_KLASS_IDENTIFIER, mk_psl(env, DOT, prefix.psl_node, suffix.psl_node));
}

PslExpr psl_expr_make_id_array(TarvoEnv_ptr env, PslExpr a, PslExpr index) {
  require(env, a, PSL_KLASS_IDENTIFIER);
  // The index may be a number, a word or a name, but a purely Boolean expression is refused.
  require(env, index, PSL_KLASS_NUM_WORD);
  return expr(PSL_KLASS_IDENTIFIER, mk_psl(env, ARRAY, a.psl_node, index.psl_node));
}

PslExpr psl_expr_make_context(TarvoEnv_ptr env, PslExpr context, PslExpr property) {
  if (context.klass != PSL_KLASS_IDENTIFIER) type_error(env, PSL_KLASS_IDENTIFIER, context.klass);
  PslNode_ptr ctx = psl_node_context_to_main_context(nodes_of(env), context.psl_node);
  // The result counts as an Identifier whatever class the property had, so the checks in `fits`
  // treat it like a name.
  return expr(PSL_KLASS_IDENTIFIER, mk_psl(env, CONTEXT, ctx, property.psl_node));
}

// Stands for an optional part that was left out. psl_expr_make_repeated_sere recognises it by its
// class, psl_expr_make_extended_next_op by its null node.
PslExpr psl_expr_make_empty(void) { return expr(PSL_KLASS_NONE, nullptr); }

// Builds op(f, COLON(when, cond)), putting three operands into two slots; psl_node_pslltl2ltl
// reads the count or range and the condition back from there. The condition is optional and is
// checked if present. The result keeps the class of `f`.
void psl_expr_make_extended_next_op(TarvoEnv_ptr env, int op, PslExpr f, PslExpr when,
                                    PslExpr cond, PslExpr* out) {
  if (cond.psl_node != nullptr) require(env, cond, PSL_KLASS_BOOLEAN);
  PslNode_ptr rest = mk_psl(env, COLON, when.psl_node, cond.psl_node);
  *out = expr(f.klass, mk(env, op, f.psl_node, rest));
}

PslExpr psl_expr_make_true(TarvoEnv_ptr env) {
  return expr(PSL_KLASS_BOOLEAN, psl_node_make_true(nodes_of(env)));
}
PslExpr psl_expr_make_false(TarvoEnv_ptr env) {
  return expr(PSL_KLASS_BOOLEAN, psl_node_make_false(nodes_of(env)));
}
PslExpr psl_expr_make_boolean_value(TarvoEnv_ptr env, int flag) {
  return flag ? psl_expr_make_true(env) : psl_expr_make_false(env);
}
PslExpr psl_expr_make_inf(TarvoEnv_ptr env) {
  // Class Numeric lets the infinite bound pass the check in psl_expr_make_range.
  return expr(PSL_KLASS_NUMERIC, mk_psl(env, PSL_INF, nullptr, nullptr));
}
PslExpr psl_expr_make_boolean_type(TarvoEnv_ptr env) {
  // Names a type and not a value. Class None makes it fail each class check, so it cannot slip in
  // as an operand.
  return expr(PSL_KLASS_NONE, mk_psl(env, BOOLEAN, nullptr, nullptr));
}
PslExpr psl_expr_make_failure(TarvoEnv_ptr env, const char* text, int kind) {
  return expr(PSL_KLASS_BOOLEAN, psl_node_make_failure(nodes_of(env), text, kind));
}
PslExpr psl_expr_make_number(TarvoEnv_ptr env, int value) {
  return expr(PSL_KLASS_NUMERIC, psl_node_make_number(nodes_of(env), value));
}
PslExpr psl_expr_make_real_number(TarvoEnv_ptr env, const char* text) {
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  node_ptr s = NODE_PTR(UStringMgr_find_string(strings, text));
  // Keeps the number as text; no floating-point value is computed here.
  return expr(PSL_KLASS_NUMERIC, mk_psl(env, NUMBER_REAL, s, nullptr));
}

PslExpr psl_expr_make_word_number(TarvoEnv_ptr env, const char* text) {
  auto words = (WordNumberMgr_ptr)TarvoEnv_get_value(env, ENV_WORD_NUMBER_MGR);
  const char* error = nullptr;
  WordNumber_ptr w = WordNumberMgr_parsed_string_to_word_number(words, text, &error);
  if (w == nullptr) {
    // The parser may fail without giving a reason, so a general text stands in for it.
    ErrorMgr_rpterr(ErrorMgr_of(env), "%s", error != nullptr ? error : "invalid word constant");
  }
  // The second character tells the sign: "0sd4_3" gives a signed word, while "0ud4_3" and "0d4_3"
  // give an unsigned one.
  const int code = text[1] == 's' ? NUMBER_SIGNED_WORD : NUMBER_UNSIGNED_WORD;
  return expr(PSL_KLASS_WORD, mk_psl(env, code, NODE_PTR(w), nullptr));
}

PslExpr psl_expr_make_range(TarvoEnv_ptr env, PslExpr low, PslExpr high) {
  require(env, low, PSL_KLASS_NUMERIC);
  require(env, high, PSL_KLASS_NUMERIC);
  // The bounds are checked for class but not compared with each other. For the next operators,
  // psl_node_pslltl2ltl reports a high bound below the low one.
  return expr(PSL_KLASS_RANGE, mk_psl(env, PSL_RANGE, low.psl_node, high.psl_node));
}

PslExpr psl_expr_make_case(TarvoEnv_ptr env, PslExpr cond, PslExpr value, PslExpr rest) {
  require(env, cond, PSL_KLASS_BOOLEAN);
  require(env, value, PSL_KLASS_NUM_BOOL_WORD);
  // The case takes the class of this branch's value. `rest` is the tail of the chain, already
  // built, and its class is not looked at.
  return expr(value.klass,
              psl_node_make_case(nodes_of(env), cond.psl_node, value.psl_node, rest.psl_node));
}

PslExpr psl_expr_make_ite(TarvoEnv_ptr env, PslExpr cond, PslExpr then_, PslExpr else_) {
  require(env, cond, PSL_KLASS_BOOLEAN);
  require(env, then_, PSL_KLASS_NUM_BOOL_WORD);
  require(env, else_, PSL_KLASS_NUM_BOOL_WORD);
  // Condition and first branch share a COLON on the left and the second branch sits on the right.
  // ite_to_case later takes this shape apart. The result has the class of the `then` branch.
  PslNode_ptr c = mk_psl(env, COLON, cond.psl_node, then_.psl_node);
  return expr(then_.klass, mk_psl(env, PSL_ITE, c, else_.psl_node));
}

// The sequence and the property go together into a COLON on the left. The right slot stays empty,
// which marks the weak form.
PslExpr psl_expr_make_suffix_implication_weak(TarvoEnv_ptr env, PslExpr r, int op, PslExpr f) {
  require(env, r, PSL_KLASS_SEQUENCE);
  require(env, f, PSL_KLASS_FL_PROPERTY);
  PslNode_ptr c = mk_psl(env, COLON, r.psl_node, f.psl_node);
  return expr(PSL_KLASS_FL_PROPERTY, mk(env, op, c, nullptr));
}

PslExpr psl_expr_make_suffix_implication_strong(TarvoEnv_ptr env, PslExpr r, int op, PslExpr f) {
  require(env, r, PSL_KLASS_SEQUENCE);
  require(env, f, PSL_KLASS_FL_PROPERTY);
  PslNode_ptr c = mk_psl(env, COLON, r.psl_node, f.psl_node);
  // An empty NOT node in the right slot marks the strong form; it is a flag, not a negation of
  // anything. Apart from that the tree equals the weak one.
  return expr(PSL_KLASS_FL_PROPERTY, mk(env, op, c, mk_psl(env, NOT, nullptr, nullptr)));
}

PslExpr psl_expr_make_within(TarvoEnv_ptr env, int op, PslExpr r1, PslExpr b, PslExpr r2) {
  require(env, r1, PSL_KLASS_SEQUENCE);
  require(env, b, PSL_KLASS_BOOLEAN);
  require(env, r2, PSL_KLASS_SEQUENCE);
  // COMMA joins the opening sequence and the Boolean condition, which leaves the right slot for
  // the second sequence.
  PslNode_ptr c = mk_psl(env, COMMA, r1.psl_node, b.psl_node);
  return expr(PSL_KLASS_FL_PROPERTY, mk(env, op, c, r2.psl_node));
}

PslExpr psl_expr_make_whilenot(TarvoEnv_ptr env, int op, PslExpr b, PslExpr r) {
  require(env, b, PSL_KLASS_BOOLEAN);
  require(env, r, PSL_KLASS_SEQUENCE);
  return expr(PSL_KLASS_FL_PROPERTY, mk(env, op, b.psl_node, r.psl_node));
}

PslExpr psl_expr_make_abort(TarvoEnv_ptr env, PslExpr f, PslExpr b) {
  require(env, f, PSL_KLASS_FL_PROPERTY);
  require(env, b, PSL_KLASS_BOOLEAN);
  return expr(PSL_KLASS_FL_PROPERTY, mk_psl(env, PSL_ABORT, f.psl_node, b.psl_node));
}

PslExpr psl_expr_make_sere(TarvoEnv_ptr env, PslExpr a) {
  bool ok = a.klass == PSL_KLASS_SEQUENCE;
  // Turns a plain propositional expression into a sequence by putting it in brackets. The
  // conditions match those for Sequence in `fits`, including the literals 0 and 1 and the refusal
  // of a value without a node.
  if (!ok && a.psl_node != nullptr && PslNode_is_propositional(a.psl_node))
    ok = is_boolish(a.klass) || is_zero_or_one(a.psl_node);
  if (!ok) type_error(env, PSL_KLASS_SEQUENCE, a.klass);
  return expr(PSL_KLASS_SEQUENCE, mk_psl(env, PSL_SEREBRACKETS, a.psl_node, nullptr));
}

// The Sequence check also passes propositional Boolean operands, so a plain condition can be a
// step of the concatenation without brackets of its own.
PslExpr psl_expr_make_sere_concat(TarvoEnv_ptr env, PslExpr r, PslExpr s) {
  require(env, r, PSL_KLASS_SEQUENCE);
  require(env, s, PSL_KLASS_SEQUENCE);
  return expr(PSL_KLASS_SEQUENCE, mk_psl(env, PSL_SERECONCAT, r.psl_node, s.psl_node));
}

PslExpr psl_expr_make_sere_fusion(TarvoEnv_ptr env, PslExpr r, PslExpr s) {
  require(env, r, PSL_KLASS_SEQUENCE);
  require(env, s, PSL_KLASS_SEQUENCE);
  return expr(PSL_KLASS_SEQUENCE, mk_psl(env, PSL_SEREFUSION, r.psl_node, s.psl_node));
}

PslExpr psl_expr_make_sere_compound_binary_op(TarvoEnv_ptr env, PslExpr r, int op, PslExpr s) {
  require(env, r, PSL_KLASS_SEQUENCE);
  require(env, s, PSL_KLASS_SEQUENCE);
  // Any token other than the two ampersand forms is taken as "or", so callers must pass no other
  // operator here. The chosen node is wrapped in PSL_SERECOMPOUND, which keeps a sequence "and"
  // apart from a Boolean one.
  const int inner = op == TKAMPERSANDAMPERSAND ? (int)PSL_2AMPERSAND : op == TKAMPERSAND ? (int)AND : (int)OR;
  PslNode_ptr in = mk_psl(env, inner, r.psl_node, s.psl_node);
  return expr(PSL_KLASS_SEQUENCE, mk_psl(env, PSL_SERECOMPOUND, in, nullptr));
}

PslExpr psl_expr_make_repeated_sere(TarvoEnv_ptr env, int kind, PslExpr r, PslExpr count) {
  // Both the sequence and the count may be missing. Class None is tested first because it would
  // fail either check.
  if (r.klass != PSL_KLASS_NONE) require(env, r, PSL_KLASS_SEQUENCE);
  if (count.klass != PSL_KLASS_NONE) require(env, count, PSL_KLASS_NUM_RANGE);
  // The repetition kind becomes an inner node around the sequence, and the outer node adds the
  // count on its right. A repetition of 3 without a sequence gives PSL_SEREREPEATED(kind(null),
  // 3).
  PslNode_ptr in = mk(env, kind, r.psl_node, nullptr);
  return expr(PSL_KLASS_SEQUENCE, mk_psl(env, PSL_SEREREPEATED, in, count.psl_node));
}

PslExpr psl_expr_make_cons(TarvoEnv_ptr env, PslExpr element, PslExpr rest) {
  // The result is a List whatever the element is; the class of the element is not recorded.
  return expr(PSL_KLASS_LIST, psl_node_make_cons(nodes_of(env), element.psl_node, rest.psl_node));
}

PslExpr psl_expr_make_cons_new(TarvoEnv_ptr env, PslExpr element, PslExpr rest) {
  return expr(PSL_KLASS_LIST,
              psl_node_make_cons_new(nodes_of(env), element.psl_node, rest.psl_node));
}

PslExpr psl_expr_make_concatenation(TarvoEnv_ptr env, PslExpr list) {
  if (list.klass != PSL_KLASS_LIST) type_error(env, PSL_KLASS_LIST, list.klass);
  return expr(PSL_KLASS_LIST, mk_psl(env, CONCATENATION, list.psl_node, nullptr));
}

// Puts the repeat count in the right slot, which psl_expr_make_concatenation leaves null. The
// class of the count is not checked.
PslExpr psl_expr_make_multiple_concatenation(TarvoEnv_ptr env, PslExpr count, PslExpr list) {
  require(env, list, PSL_KLASS_LIST);
  return expr(PSL_KLASS_LIST, mk_psl(env, CONCATENATION, list.psl_node, count.psl_node));
}

PslExpr psl_expr_make_obe_unary(TarvoEnv_ptr env, int op, PslExpr f) {
  // Accepts the same four classes as the OBE Property case of `fits`, so an FL property cannot be
  // placed under a path quantifier.
  if (f.klass != PSL_KLASS_BOOLEAN && f.klass != PSL_KLASS_IDENTIFIER &&
      f.klass != PSL_KLASS_BOOL_WORD && f.klass != PSL_KLASS_OBE_PROPERTY) {
    type_error(env, PSL_KLASS_OBE_PROPERTY, f.klass);
  }
  return expr(PSL_KLASS_OBE_PROPERTY, mk(env, op, f.psl_node, nullptr));
}

PslExpr psl_expr_make_obe_binary(TarvoEnv_ptr env, PslExpr a, int op, PslExpr b) {
  require(env, a, PSL_KLASS_OBE_PROPERTY);
  require(env, b, PSL_KLASS_OBE_PROPERTY);
  return expr(PSL_KLASS_OBE_PROPERTY, mk(env, op, a.psl_node, b.psl_node));
}

PslExpr psl_expr_make_bit_selection(TarvoEnv_ptr env, PslExpr w, PslExpr high, PslExpr low) {
  require(env, w, PSL_KLASS_WORD);
  require(env, high, PSL_KLASS_NUM_WORD);
  require(env, low, PSL_KLASS_NUM_WORD);
  // The two bounds are packed as COLON(high, low), high first. select_to_bits hands this node on
  // unchanged, so the order set here reaches the final BIT_SELECTION.
  PslNode_ptr c = mk_psl(env, COLON, high.psl_node, low.psl_node);
  return expr(PSL_KLASS_WORD, mk_psl(env, PSL_SELECT, w.psl_node, c));
}

PslExpr psl_expr_make_word_concatenation(TarvoEnv_ptr env, PslExpr a, PslExpr b) {
  require(env, a, PSL_KLASS_WORD);
  // The right operand is checked less strictly than the left: a number or a "Boolean or Word"
  // value passes as well. The node uses the same CONCATENATION code as the list forms, but has
  // class Word and a second operand on the right instead of a count.
  require(env, b, PSL_KLASS_NUM_WORD);
  return expr(PSL_KLASS_WORD, mk_psl(env, CONCATENATION, a.psl_node, b.psl_node));
}
