// Booleanisation of expressions (see compileBEval.h). The recursion carries
// the encoding, the determinisation layer, the context and whether the
// expression stands under next; its results are memoised under
// CONTEXT(CONTEXT(context, expr) or expr, k) with k = next + 2 * (layer
// given), except results that declared determinisation variables.
#include "tarvo/core/enc/bool/compileBEval.h"

#include <cstdint>
#include <string>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/pne/pne.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/AddArray.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/wff/nodeWord.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/wff/wffFormulas.h"

namespace {

// What one conversion carries down the recursion. The handles are borrowed: make_ctx fetches them
// from the encoding, its symbol table and the environment, and nothing here destroys them, so
// building a Ctx for each call of run is cheap.
struct Ctx {
  BddEnc_ptr enc;
  // Nil means that the expression has to be deterministic. The memo key records whether a layer is
  // present, so results made with and without one are kept apart.
  SymbLayer_ptr det_layer;
  SymbTable_ptr st;
  TarvoEnv_ptr env;
  NodeMgr_ptr nodes;
  ExprMgr_ptr exprs;
  ErrorMgr_ptr errors;
  WordNumberMgr_ptr words;
  TypeChecker_ptr tc;
  // Owned by the symbol table and looked up there by name, so every Ctx made over the same table
  // shares it and results carry over from one call to the next.
  hash_ptr memo;
};

node_ptr expr2bexpr_recur(Ctx& x, node_ptr e, node_ptr ctx, bool next);

// Returns the shared node for this type and children. Because equal nodes are one pointer, the
// code can compare nodes with == and use them as keys of the hash tables.
node_ptr find(Ctx& x, int type, node_ptr l, node_ptr r = nullptr) { return NodeMgr_find_node(x.nodes, type, l, r); }
node_ptr tt(Ctx& x) { return ExprMgr_true(x.exprs); }
node_ptr ff(Ctx& x) { return ExprMgr_false(x.exprs); }
bool is_true(node_ptr n) { return n != nullptr && node_get_type(n) == TRUEEXP; }
bool is_false(node_ptr n) { return n != nullptr && node_get_type(n) == FALSEEXP; }
bool is_word_const(node_ptr n) {
  return n != nullptr && (node_get_type(n) == NUMBER_UNSIGNED_WORD || node_get_type(n) == NUMBER_SIGNED_WORD);
}
// Valid only after is_word_const has accepted the node: in a word constant the left child is the
// WordNumber itself, not a node.
WordNumber_ptr wn(node_ptr n) { return (WordNumber_ptr)car(n); }

// The noreturn mark is relied upon: several functions below end in a call of user_error or
// internal and have no return after it.
[[noreturn]] void user_error(Ctx& x, const char* msg) { ErrorMgr_rpterr(x.errors, "%s", msg); }
[[noreturn]] void internal(Ctx& x, const char* msg) { ErrorMgr_internal_error(x.errors, "%s", msg); }

SymbType_ptr type_of(Ctx& x, node_ptr e, node_ptr ctx) { return TypeChecker_get_expression_type(x.tc, e, ctx); }
// The type checker can answer with nil or with an error type. Both have to be excluded before the
// type is asked whether it is a word, a boolean and so on.
bool valid(SymbType_ptr t) { return t != nullptr && !SymbType_is_error(t); }

// A word constant as a word of bits; anything else unchanged.
node_ptr to_bits(Ctx& x, node_ptr w) {
  if (is_word_const(w)) return node_word_create_from_wordnumber(wn(w), x.env);
  return w;
}

node_ptr word_const(Ctx& x, WordNumber_ptr w, bool is_signed) {
  return find(x, is_signed ? NUMBER_SIGNED_WORD : NUMBER_UNSIGNED_WORD, NODE_PTR(w));
}

node_ptr next_of(Ctx& x, node_ptr e) { return find(x, NEXT, e); }

/* ------------------------------------------------------------ scalar atoms */

node_ptr scalar_atom2bexpr(Ctx& x, node_ptr e, node_ptr ctx, bool next) {
  BoolEnc_ptr benc = BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(x.enc));
  // The evaluation below runs in the BDD encoding, so the layers known to the boolean encoding
  // have to be committed there first. Otherwise a layer committed to the boolean encoding alone
  // would have variables that the BDD encoding cannot evaluate.
  BaseEnc_commit_layers_list(BASE_ENC(x.enc), BaseEnc_get_committed_layers(BASE_ENC(benc)));
  node_ptr target = next ? next_of(x, e) : e;
  // The atom takes a round trip: it is evaluated to an ADD over encoding bits, and the ADD is read
  // back as an expression over those bits. This is how comparisons and arithmetic on integers and
  // enumerations become boolean without any rules for them here.
  add_handle add = BddEnc_expr_to_add(x.enc, target, ctx);
  const int saved = tarvo_yylineno;
  tarvo_yylineno = node_get_lineno(e);
  // The layer is passed for the case where the ADD stands for a choice among several values, as
  // for a union such as {0, 1}. The variables that pick the value are then declared in it.
  node_ptr r = BddEnc_add_to_expr(x.enc, add, x.det_layer);
  // The ADD is released once the expression has been read back from it. The returned node does not
  // depend on it.
  add_free(BddEnc_get_dd_manager(x.enc), add);
  tarvo_yylineno = saved;
  return r;
}

// unsigned word[n](x) of an integer x: the word's bits are taken from the
// BDD encoding's evaluation of the conversion, one ADD per bit, each read
// back as an expression over encoding bits.
node_ptr integer_to_word(Ctx& x, node_ptr e, node_ptr ctx, bool next) {
  BoolEnc_ptr benc = BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(x.enc));
  BaseEnc_commit_layers_list(BASE_ENC(x.enc), BaseEnc_get_committed_layers(BASE_ENC(benc)));
  node_ptr target = next ? next_of(x, e) : e;
  DDMgr_ptr dd = BddEnc_get_dd_manager(x.enc);
  AddArray_ptr bits = BddEnc_expr_to_addarray(x.enc, target, ctx);
  const int width = AddArray_get_size(bits);
  const int saved = tarvo_yylineno;
  tarvo_yylineno = node_get_lineno(e);
  node_ptr list = nullptr;
  // Reading a bit back can raise an error. The array of ADDs and the global line number have to be
  // restored on that path as well as on the normal one.
  try {
    for (int k = 0; k < width; ++k) {
      // Bit 0 goes into the list first and each later bit goes in front, so the finished list runs
      // from the highest bit down, as node_word_create_from_list gets it everywhere in this code.
      // For width 3 the list is bit 2, bit 1, bit 0.
      list = find(x, CONS, BddEnc_add_to_expr(x.enc, AddArray_get_n(bits, k), x.det_layer), list);
    }
  } catch (...) {
    tarvo_yylineno = saved;
    AddArray_destroy(dd, bits);
    throw;
  }
  tarvo_yylineno = saved;
  AddArray_destroy(dd, bits);
  return node_word_create_from_list(list, width, x.env);
}

bool is_conditional(node_ptr e) { return e != nullptr && (node_get_type(e) == CASE || node_get_type(e) == IFTHENELSE); }

// The comparison pushed into the branches of a conditional (on the right
// when `right`), rebuilt from CASE nodes; a FAILURE default stays.
node_ptr push_into(Ctx& x, int op, node_ptr cond, node_ptr other, bool right) {
  if (!is_conditional(cond)) {
    // Only the end of a conditional chain reaches this point: a FAILURE default must remain a
    // failure and not become an operand of the comparison.
    if (node_get_type(cond) == FAILURE) return cond;
    return right ? find(x, op, other, cond) : find(x, op, cond, other);
  }
  node_ptr c = car(car(cond));
  node_ptr v = cdr(car(cond));
  // For y = (case c1 : a; c2 : b; esac) with `right` set, the first step builds c1 : (y = a) and
  // the recursion on the rest builds c2 : (y = b). A value that is itself a conditional is not
  // opened here. It is pushed down later, when the new comparison is converted in its turn.
  node_ptr branch = right ? find(x, op, other, v) : find(x, op, v, other);
  return find(x, CASE, find(x, COLON, c, branch), push_into(x, op, cdr(cond), other, right));
}

// One variable compared with itself at two times: the bits of its encoding
// agree pairwise at the two times. Only when both sides time the same
// declared variable; nil otherwise (the bits of one side say nothing about
// another variable or an expression).
node_ptr same_var_at_two_times(Ctx& x, node_ptr l, node_ptr r) {
  node_ptr var = car(l);
  // The pointer comparison is enough to tell that both sides time the same variable, because the
  // nodes are shared.
  if (var == nullptr || var != car(r) || !SymbTable_is_symbol_var(x.st, var)) return nullptr;
  const int lt = node_get_int(cdr(l));
  const int rt = node_get_int(cdr(r));
  NodeList_ptr bits = BoolEnc_get_var_bits(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(x.enc)), var);
  node_ptr res = tt(x);
  NODE_LIST_FOREACH(bits, iter) {
    node_ptr b = (node_ptr)NodeList_get_elem_at(bits, iter);
    // For a variable with bits b1 and b0 timed at 1 and 3, the result is (b1 at 1 <-> b1 at 3) &
    // (b0 at 1 <-> b0 at 3).
    res = ExprMgr_and(x.exprs, res,
                      ExprMgr_iff(x.exprs, ExprMgr_attime(x.exprs, b, lt, x.st), ExprMgr_attime(x.exprs, b, rt, x.st)));
  }
  // A boolean variable has an empty bit list, and the conjunction above would then be plain true.
  // Nil is returned instead, so that the caller tries another way.
  const bool none = NodeList_get_length(bits) == 0;
  NodeList_destroy(bits);
  return none ? nullptr : res;
}

// Two different scalars at two times (the bits of one say nothing about the
// other), the left one a variable: the disjunction, over the values v of its
// declared type, of (left = v) at its time and (right = v) at its own.
// (The types the type checker gives expressions are shared ones that do not
// list the values.)
node_ptr values_at_two_times(Ctx& x, node_ptr l, node_ptr r, bool next) {
  if (car(l) == nullptr || !SymbTable_is_symbol_var(x.st, car(l))) return nullptr;
  SymbType_ptr t = SymbTable_get_var_type(x.st, car(l));
  if (!valid(t) || !SymbType_is_enum(t)) return nullptr;
  node_ptr res = ff(x);
  for (node_ptr v = SymbType_get_enum_type_values(t); v != nullptr; v = cdr(v)) {
    // Each value gives two ordinary equalities with a constant, each under its own time, and the
    // recursion converts them. For x at 1 = y at 2 with x in {a, b} the result is (x = a at 1 & y
    // = a at 2) | (x = b at 1 & y = b at 2).
    node_ptr at_l = expr2bexpr_recur(x, find(x, ATTIME, find(x, EQUAL, car(l), car(v)), cdr(l)), nullptr, next);
    // A value that the left side cannot take adds nothing to the disjunction, so the right side is
    // not converted for it.
    if (is_false(at_l)) continue;
    node_ptr at_r = expr2bexpr_recur(x, find(x, ATTIME, find(x, EQUAL, car(r), car(v)), cdr(r)), nullptr, next);
    res = ExprMgr_or(x.exprs, res, ExprMgr_and(x.exprs, at_l, at_r));
  }
  return res;
}

/* ------------------------------------------------------------------- words */

node_ptr word_conditional(Ctx& x, node_ptr e, node_ptr ctx, bool next) {
  // A word conditional is converted bit by bit. The first loop collects the branches with their
  // bits, and the second builds, for each bit position, one chain of if-then-else over the same
  // conditions.
  std::vector<std::pair<node_ptr, std::vector<node_ptr>>> branches;  // (cond, bits lsb first)
  std::vector<node_ptr> dflt;
  bool have_default = false;
  int width = -1;
  auto bits_of = [&](node_ptr w) {
    array_t* arr = node_word_to_array(to_bits(x, w));
    std::vector<node_ptr> v;
    for (int i = 0; i < array_count(arr); ++i) v.push_back(array_fetch(node_ptr, arr, i));
    array_free(arr);
    return v;
  };
  node_ptr n = e;
  for (; is_conditional(n); n = cdr(n)) {
    node_ptr c = expr2bexpr_recur(x, car(car(n)), ctx, next);
    // A condition that is constantly false drops its branch before the value is converted, so the
    // value can neither raise an error nor declare determinisation variables.
    if (is_false(c)) continue;
    node_ptr v = expr2bexpr_recur(x, cdr(car(n)), ctx, next);
    std::vector<node_ptr> vb = bits_of(v);
    // The first branch kept sets the width of the result. The others are read with at(), which
    // throws if a branch has fewer bits than that.
    if (width < 0) width = (int)vb.size();
    // A condition that is constantly true makes its value the default, and what follows it is
    // never reached or converted. For case FALSE : u; c : v; TRUE : w; esac, `branches` holds c
    // with v, and `dflt` holds the bits of w.
    if (is_true(c)) {
      dflt = vb;
      have_default = true;
      break;
    }
    branches.emplace_back(c, vb);
  }
  if (!have_default) {
    // The loop stopped at the end of the chain, so n is whatever stands after the last branch:
    // either a real default value, or a FAILURE node saying that no condition held. With no branch
    // left either, the failure is certain and is reported at once.
    if (node_get_type(n) == FAILURE) {
      if (branches.empty()) {
        ErrorMgr_rpterr_node(x.errors, e,
                             "Error: in conditional expression all conditions are false and there is no default case :  ");
      }
    } else {
      std::vector<node_ptr> vb = bits_of(expr2bexpr_recur(x, n, ctx, next));
      if (width < 0) width = (int)vb.size();
      dflt = vb;
      have_default = true;
    }
  }
  if (width < 1) return node_word_create_from_list(nullptr, 0, x.env);
  node_ptr list = nullptr;
  for (int i = 0; i < width; ++i) {
    // Without a default the FAILURE node itself becomes the innermost else of every bit, so the
    // failure stays visible in the result for valuations in which no condition holds.
    node_ptr bit = have_default ? dflt.at(i) : n;
    // The branches are wrapped from last to first, which leaves the first one outermost and so
    // keeps its priority. Branches c1 and c2 give ite(c1, v1, ite(c2, v2, default)).
    for (auto it = branches.rbegin(); it != branches.rend(); ++it) {
      bit = ExprMgr_ite(x.exprs, it->first, it->second.at(i), bit, x.st);
    }
    list = find(x, CONS, bit, list);
  }
  return node_word_create_from_list(list, width, x.env);
}

// Handles bitwise negation and unary minus on words. A constant operand is computed directly on
// its WordNumber and keeps its signedness. A word of bits goes through the node_word functions.
node_ptr word_unary(Ctx& x, node_ptr e, node_ptr ctx, bool next) {
  if (node_get_type(e) != NOT && node_get_type(e) != UMINUS) internal(x, "expr2bexpr_recur_unary: illegal expression");
  node_ptr a = expr2bexpr_recur(x, car(e), ctx, next);
  const bool neg = node_get_type(e) == UMINUS;
  if (is_word_const(a)) {
    WordNumber_ptr r = neg ? WordNumberMgr_unary_minus(x.words, wn(a)) : WordNumberMgr_not(x.words, wn(a));
    return word_const(x, r, node_get_type(a) == NUMBER_SIGNED_WORD);
  }
  // The node is recorded for error reporting after the operand has been converted, because
  // converting the operand may record nodes of its own.
  ErrorMgr_set_the_node(x.errors, e);
  return neg ? node_word_uminus(a, x.env) : node_word_not(a, x.env);
}

// Converts an operator with at least one word operand. Two constants are computed directly, which
// keeps the result a constant that an enclosing operator can compute with again. In all other
// cases both sides become words of bits and the operator is built at bit level.
node_ptr word_binary(Ctx& x, node_ptr e, node_ptr ctx, bool next, SymbType_ptr lt, SymbType_ptr rt) {
  node_ptr l = car(e);
  node_ptr r = cdr(e);
  SymbType_ptr op_type = lt;
  if (SymbType_is_boolean(rt)) {
    // A boolean operand beside a word is treated as a word of width 1. The signedness of the
    // operation has to come from the operand that really is a word, which is why op_type changes
    // only when the left one is the boolean.
    r = find(x, CAST_WORD1, r);
  } else if (SymbType_is_boolean(lt)) {
    l = find(x, CAST_WORD1, l);
    op_type = rt;
  }
  // Taken from the types and not from the converted operands: a word of bits does not tell whether
  // it is signed, and CAST_SIGNED returns such a word unchanged.
  const bool is_signed = SymbType_is_signed_word(op_type);
  node_ptr a = expr2bexpr_recur(x, l, ctx, next);
  node_ptr b = expr2bexpr_recur(x, r, ctx, next);
  const int op = node_get_type(e);
  if (is_word_const(a) && is_word_const(b)) {
    WordNumber_ptr p = wn(a);
    WordNumber_ptr q = wn(b);
    auto truth = [&](bool v) { return v ? tt(x) : ff(x); };
    // Gives a computed word the node type of the left constant, so that signed operands yield a
    // signed constant. Concatenation does not use it, since its result is unsigned.
    auto same = [&](WordNumber_ptr w) { return find(x, node_get_type(a), NODE_PTR(w)); };
    switch (op) {
      case EQDEF: case EQUAL: return truth(WordNumber_equal(p, q));
      case NOTEQUAL: return truth(WordNumber_not_equal(p, q));
      case LT: return truth(is_signed ? WordNumber_signed_less(p, q) : WordNumber_unsigned_less(p, q));
      case GT: return truth(is_signed ? WordNumber_signed_greater(p, q) : WordNumber_unsigned_greater(p, q));
      case LE:
        return truth(is_signed ? WordNumber_signed_less_or_equal(p, q) : WordNumber_unsigned_less_or_equal(p, q));
      case GE:
        return truth(is_signed ? WordNumber_signed_greater_or_equal(p, q) : WordNumber_unsigned_greater_or_equal(p, q));
      case IMPLIES: return same(WordNumberMgr_implies(x.words, p, q));
      case IFF: return same(WordNumberMgr_iff(x.words, p, q));
      case OR: return same(WordNumberMgr_or(x.words, p, q));
      case XOR: return same(WordNumberMgr_xor(x.words, p, q));
      case XNOR: return same(WordNumberMgr_xnor(x.words, p, q));
      case AND: return same(WordNumberMgr_and(x.words, p, q));
      case MOD:
        // Leaving the switch here leads to the bit-level code below, with both constants turned
        // into words of bits. Division leaves in the same way.
        if (WordNumber_is_zero(q)) break;  // the bit-level division yields the failure
        return same(is_signed ? WordNumberMgr_signed_mod(x.words, p, q) : WordNumberMgr_unsigned_mod(x.words, p, q));
      case DIVIDE:
        if (WordNumber_is_zero(q)) break;
        return same(is_signed ? WordNumberMgr_signed_divide(x.words, p, q)
                              : WordNumberMgr_unsigned_divide(x.words, p, q));
      case PLUS: return same(WordNumberMgr_plus(x.words, p, q));
      case MINUS: return same(WordNumberMgr_minus(x.words, p, q));
      case TIMES: return same(WordNumberMgr_times(x.words, p, q));
      case CONCATENATION: return find(x, NUMBER_UNSIGNED_WORD, NODE_PTR(WordNumberMgr_concatenate(x.words, p, q)));
      default: internal(x, "expr2bexpr_recur_binary: illegal word expression");
    }
  }
  // At most one side is still a constant here, except for a division or remainder by zero. The
  // node_word functions called below work on words of bits.
  a = to_bits(x, a);
  b = to_bits(x, b);
  ErrorMgr_set_the_node(x.errors, e);
  switch (op) {
    case EQDEF: case EQUAL: return node_word_equal(a, b, x.env);
    case NOTEQUAL: return node_word_notequal(a, b, x.env);
    case IMPLIES: return node_word_implies(a, b, x.env);
    case IFF: return node_word_iff(a, b, x.env);
    case OR: return node_word_or(a, b, x.env);
    case XOR: return node_word_xor(a, b, x.env);
    case XNOR: return node_word_xnor(a, b, x.env);
    case AND: return node_word_and(a, b, x.env);
    case LT: return is_signed ? node_word_signed_less(a, b, x.env) : node_word_unsigned_less(a, b, x.env);
    case GT: return is_signed ? node_word_signed_greater(a, b, x.env) : node_word_unsigned_greater(a, b, x.env);
    case LE: return is_signed ? node_word_signed_less_equal(a, b, x.env) : node_word_unsigned_less_equal(a, b, x.env);
    case GE:
      return is_signed ? node_word_signed_greater_equal(a, b, x.env) : node_word_unsigned_greater_equal(a, b, x.env);
    case MOD: return is_signed ? node_word_signed_mod(a, b, x.env) : node_word_unsigned_mod(a, b, x.env);
    case DIVIDE: return is_signed ? node_word_signed_divide(a, b, x.env) : node_word_unsigned_divide(a, b, x.env);
    case PLUS: return node_word_plus(a, b, x.env);
    case MINUS: return node_word_minus(a, b, x.env);
    case TIMES: return node_word_times(a, b, x.env);
    case CONCATENATION: return node_word_concat(a, b, x.env);
    default: internal(x, "expr2bexpr_recur_binary: illegal expression");
  }
}

// A shift or rotate amount: a constant (NUMBER), a word of bits (width d),
// or an integer expression kept as it is (width -1).
struct ShiftAmount {
  node_ptr expr;
  int width;
  bool constant;
  long long value;
};

// Classifies the right operand of a shift or rotation. A rotation accepts a word amount of either
// signedness and a shift only an unsigned one. What is neither a word nor a literal stays an
// unconverted expression with width -1, and amount_is compares it as an integer.
ShiftAmount shift_amount(Ctx& x, node_ptr r, node_ptr ctx, bool next, bool rotate) {
  ShiftAmount a{r, -1, false, 0};
  SymbType_ptr t = type_of(x, r, ctx);
  const bool word_amount = valid(t) && (rotate ? SymbType_is_word(t) : SymbType_is_unsigned_word(t));
  if (word_amount) {
    node_ptr b = expr2bexpr_recur(x, r, ctx, next);
    if (is_word_const(b)) {
      // The bits of a signed constant are read as a signed value for a rotation. An amount of -1
      // thus stays -1, misses the constant path, which wants a value of at least 0, and equals no
      // k in the general path, so that each bit ends in the failure.
      const bool s = node_get_type(b) == NUMBER_SIGNED_WORD && rotate;
      a.constant = true;
      a.value = s ? WordNumber_get_signed_value(wn(b)) : (long long)WordNumber_get_unsigned_value(wn(b));
      // The amount becomes a NUMBER and its width stays -1, so a constant that reaches the general
      // path is compared as an integer and not as a word.
      a.expr = ExprMgr_number(x.exprs, (int)a.value);
    } else {
      a.expr = b;
      a.width = node_word_get_width(b);
    }
  } else if (is_true(r) || is_false(r) || node_get_type(r) == NUMBER) {
    a.constant = true;
    a.value = is_true(r) ? 1 : is_false(r) ? 0 : node_get_int(r);
  }
  return a;
}

// Builds the condition "the amount equals k". For a word amount, k has to be representable in
// a.width bits, and the callers cap their loops for that reason. An integer amount is compared
// through the recursion, which is why the context and next are needed here.
node_ptr amount_is(Ctx& x, const ShiftAmount& a, long long k, node_ptr ctx, bool next) {
  if (a.width > 0) {
    return node_word_equal(a.expr, node_word_create_from_integer((unsigned long long)k, a.width, x.env), x.env);
  }
  return expr2bexpr_recur(x, find(x, EQUAL, a.expr, ExprMgr_number(x.exprs, (int)k)), ctx, next);
}

// A shift by a constant of a constant is computed directly. Otherwise each result bit becomes a
// chain of if-then-else over the possible amounts, ending in the fill bit or in a failure for an
// amount above the width of the word.
node_ptr word_shift(Ctx& x, node_ptr e, node_ptr ctx, bool next) {
  SymbType_ptr lt = type_of(x, car(e), ctx);
  if (!valid(lt)) internal(x, "expr2bexpr_shift: operand has invalid type");
  node_ptr w = expr2bexpr_recur(x, car(e), ctx, next);
  const int m = is_word_const(w) ? WordNumber_get_width(wn(w)) : node_word_get_width(w);
  ShiftAmount a = shift_amount(x, cdr(e), ctx, next, false);
  const bool left = node_get_type(e) == LSHIFT;
  if (is_word_const(w) && a.constant && a.value >= 0) {
    if (a.value == 0) return w;
    // An amount equal to the width is still accepted, here as in the general path. For a word of 8
    // bits, 8 is in range and 9 is an error.
    if (m < a.value) ErrorMgr_error_wrong_word_operand(x.errors, "Right operand of shift is out of range", e);
    WordNumber_ptr r = left ? WordNumberMgr_left_shift(x.words, wn(w), (int)a.value)
                       : node_get_type(w) == NUMBER_SIGNED_WORD ? WordNumberMgr_signed_right_shift(x.words, wn(w), (int)a.value)
                                                                : WordNumberMgr_unsigned_right_shift(x.words, wn(w), (int)a.value);
    return find(x, node_get_type(w), NODE_PTR(r));
  }
  // A right shift of a signed word repeats the sign bit. The sign is read from the operand's type,
  // because the word of bits does not carry it.
  const bool signed_fill = !left && SymbType_is_signed_word(lt);
  w = to_bits(x, w);
  array_t* arr = node_word_to_array(w);
  std::vector<node_ptr> bits;
  for (int i = 0; i < array_count(arr); ++i) bits.push_back(array_fetch(node_ptr, arr, i));
  array_free(arr);
  // Recorded only now, after both operands have been converted, since the conversions may record
  // other nodes. The line of the failure made below is read from it.
  ErrorMgr_set_the_node(x.errors, e);
  node_ptr fill = signed_fill && m > 0 ? bits[m - 1] : ff(x);
  node_ptr where = ErrorMgr_get_the_node(x.errors);
  node_ptr F = ErrorMgr_failure_make(x.errors, "Right operand of shift operator is out of range", 3,
                                     where != nullptr ? node_get_lineno(where) : 0);
  long long t = -1;  // unbounded
  if (a.width < 0) {
    // Nothing bounds an integer amount, so the fill bit is guarded by 0 <= amount <= m. Outside
    // that range the bit is the failure.
    node_ptr ge0 = expr2bexpr_recur(x, find(x, GE, a.expr, ExprMgr_number(x.exprs, 0)), ctx, next);
    node_ptr lem = expr2bexpr_recur(x, find(x, LE, a.expr, ExprMgr_number(x.exprs, m)), ctx, next);
    fill = ExprMgr_ite(x.exprs, ExprMgr_and(x.exprs, ge0, lem), fill, F, x.st);
  } else {
    // The largest value that a word amount of this width can hold, capped to avoid overflowing the
    // shift for wide amounts. The guard is needed only if that value exceeds the width of the
    // word: for a word of 4 bits, an amount of 3 bits reaches 7 and is checked against 4, while
    // one of 2 bits reaches 3 and needs no check.
    t = a.width >= 62 ? (1LL << 62) : (1LL << a.width) - 1;
    if (m < t) {
      node_ptr ok = node_word_unsigned_less_equal(a.expr, node_word_create_from_integer(m, a.width, x.env), x.env);
      fill = ExprMgr_ite(x.exprs, ok, fill, F, x.st);
    }
  }
  node_ptr list = nullptr;
  for (int i = 0; i < m; ++i) {
    // The largest amount that still brings a bit of the operand to position i. Anything larger
    // moves in the fill. In a word of 8 bits, bit 6 has top 6 for a left shift and top 1 for a
    // right shift.
    long long top = left ? i : m - 1 - i;
    // An amount of 2 bits cannot equal 4 or more, and such a k would not fit the constant that
    // amount_is builds, so the chain stops at 3.
    if (t >= 0 && t < top) top = t;
    node_ptr r = fill;
    // The bits are indexed from the lowest. For a left shift, bit 2 is ite(a = 0, b2, ite(a = 1,
    // b1, ite(a = 2, b0, fill))). A right shift reads upwards from i instead.
    for (long long k = top; k >= 0; --k) r = ExprMgr_ite(x.exprs, amount_is(x, a, k, ctx, next), bits[left ? i - k : i + k], r, x.st);
    list = find(x, CONS, r, list);
  }
  return node_word_create_from_list(list, m, x.env);
}

// Works like word_shift, but no bit is lost, so there is no fill: each result bit chooses among
// the operand's bits, and an amount outside 0 to the width gives the failure.
node_ptr word_rotate(Ctx& x, node_ptr e, node_ptr ctx, bool next) {
  SymbType_ptr lt = type_of(x, car(e), ctx);
  if (!valid(lt)) internal(x, "expr2bexpr_rotate: operand has invalid type");
  node_ptr w = expr2bexpr_recur(x, car(e), ctx, next);
  const int width = is_word_const(w) ? WordNumber_get_width(wn(w)) : node_word_get_width(w);
  ShiftAmount a = shift_amount(x, cdr(e), ctx, next, true);
  const bool left = node_get_type(e) == LROTATE;
  if (is_word_const(w) && a.constant && a.value >= 0) {
    if (a.value == 0) return w;
    WordNumber_ptr r = left ? WordNumberMgr_left_rotate(x.words, wn(w), (int)a.value)
                            : WordNumberMgr_right_rotate(x.words, wn(w), (int)a.value);
    return find(x, node_get_type(w), NODE_PTR(r));
  }
  w = to_bits(x, w);
  array_t* arr = node_word_to_array(w);
  std::vector<node_ptr> bits;
  for (int i = 0; i < array_count(arr); ++i) bits.push_back(array_fetch(node_ptr, arr, i));
  array_free(arr);
  node_ptr F = ErrorMgr_failure_make(x.errors, "Right operand of rotate operation is out of range", 3,
                                     node_get_lineno(e));
  // The amounts run from 0 up to and including the width, where a full turn gives the same word as
  // 0. A word amount too narrow to reach the width lowers the bound to its own largest value, so
  // that each k can be written as a constant of that width.
  long long m = width;
  if (a.width > 0) {
    const long long t = a.width >= 62 ? (1LL << 62) : (1LL << a.width) - 1;
    if (t < m) m = t;
  }
  node_ptr list = nullptr;
  for (int i = 0; i < width; ++i) {
    node_ptr r = F;
    for (long long k = m; k >= 0; --k) {
      // The width is added before the second remainder because % in C++ keeps the sign of a
      // negative left operand. For width 4, i = 0 and k = 1, -1 % 4 is -1, and (-1 + 4) % 4 gives
      // bit 3, the one that wraps round.
      const long long src = left ? ((i - k) % width + width) % width : (i + k) % width;
      r = ExprMgr_ite(x.exprs, amount_is(x, a, k, ctx, next), bits[src], r, x.st);
    }
    list = find(x, CONS, r, list);
  }
  return node_word_create_from_list(list, width, x.env);
}

/* --------------------------------------------------------------- binary */

node_ptr expr2bexpr_recur_binary(Ctx& x, node_ptr e, node_ptr ctx, bool next) {
  // The operand types choose the route. A word on either side goes to word_binary, two booleans
  // are combined as formulas, and the rest is scalar: it goes through the BDD encoding, after
  // special treatment of equality.
  SymbType_ptr lt = type_of(x, car(e), ctx);
  SymbType_ptr rt = type_of(x, cdr(e), ctx);
  if (!valid(lt) || !valid(rt)) internal(x, "expr2bexpr_recur_binary: operands have invalid types");
  const int op = node_get_type(e);
  if (SymbType_is_word(lt) || SymbType_is_word(rt)) return word_binary(x, e, ctx, next, lt, rt);
  if (SymbType_is_boolean(lt) && SymbType_is_boolean(rt)) {
    node_ptr l;
    node_ptr r;
    switch (op) {
      case IFF: case EQUAL:
        // With a determinisation layer, the order in which operands are converted is the order in
        // which their variables are declared. Swapping these two lines would change which choice
        // gets which variable.
        r = expr2bexpr_recur(x, cdr(e), ctx, next);
        l = expr2bexpr_recur(x, car(e), ctx, next);
        return ExprMgr_iff(x.exprs, l, r);
      case IMPLIES:
        l = expr2bexpr_recur(x, car(e), ctx, next);
        // When the left side decides the result, the right one is not converted at all, so it
        // raises no error and declares no variable. OR and AND do the same.
        if (is_false(l)) return tt(x);
        return ExprMgr_implies(x.exprs, l, expr2bexpr_recur(x, cdr(e), ctx, next));
      case OR:
        l = expr2bexpr_recur(x, car(e), ctx, next);
        if (is_true(l)) return l;
        return ExprMgr_or(x.exprs, l, expr2bexpr_recur(x, cdr(e), ctx, next));
      case AND:
        l = expr2bexpr_recur(x, car(e), ctx, next);
        if (is_false(l)) return l;
        return ExprMgr_and(x.exprs, l, expr2bexpr_recur(x, cdr(e), ctx, next));
      default: break;
    }
    r = expr2bexpr_recur(x, cdr(e), ctx, next);
    l = expr2bexpr_recur(x, car(e), ctx, next);
    switch (op) {
      case XOR: return ExprMgr_xor(x.exprs, l, r);
      case XNOR: return ExprMgr_xnor(x.exprs, l, r);
      case NOTEQUAL: return ExprMgr_not(x.exprs, ExprMgr_iff(x.exprs, l, r));
      // Booleans are ordered with false below true, so l < r holds exactly for l = 0 and r = 1,
      // and l <= r fails exactly for l = 1 and r = 0.
      case LT: return ExprMgr_and(x.exprs, ExprMgr_not(x.exprs, l), r);
      case GT: return ExprMgr_and(x.exprs, l, ExprMgr_not(x.exprs, r));
      case LE: return ExprMgr_or(x.exprs, ExprMgr_not(x.exprs, l), r);
      case GE: return ExprMgr_or(x.exprs, l, ExprMgr_not(x.exprs, r));
      case MOD: case PLUS: case MINUS: case TIMES: case DIVIDE: return scalar_atom2bexpr(x, e, ctx, next);
      case CONCATENATION:
        // Both sides become words of width 1, and the recursion then takes the word route, so
        // concatenating two booleans gives a word of width 2.
        return expr2bexpr_recur(x, find(x, CONCATENATION, find(x, CAST_WORD1, car(e)), find(x, CAST_WORD1, cdr(e))),
                                ctx, next);
      default: internal(x, "impossible code location");
    }
  }
  switch (op) {
    case EQDEF: case EQUAL: {
      // Following defines first reveals a conditional or a timed variable hidden behind a name,
      // which the tests below could not see in the operands as written.
      node_ptr L = CompileFlatten_resolve_define_chains(x.st, car(e), ctx);
      node_ptr R = CompileFlatten_resolve_define_chains(x.st, cdr(e), ctx);
      // The operands have been resolved against ctx above, so the rebuilt conditional is converted
      // with no context. If both sides are conditionals, the left one stays whole inside each
      // branch and is pushed down when that branch is converted.
      if (is_conditional(R)) return expr2bexpr_recur(x, push_into(x, op, R, L, true), nullptr, next);
      if (is_conditional(L)) return expr2bexpr_recur(x, push_into(x, op, L, R, false), nullptr, next);
      if (L != nullptr && R != nullptr && node_get_type(L) == ATTIME && node_get_type(R) == ATTIME) {
        // The cheaper bitwise form is tried first, then the disjunction over the values. If both
        // give nil, the comparison falls through to the general evaluation below.
        node_ptr timed = same_var_at_two_times(x, L, R);
        if (timed == nullptr) timed = values_at_two_times(x, L, R, next);
        if (timed != nullptr) return timed;
      }
      // The range check is off only while the comparison itself is evaluated. The mode belongs to
      // the environment and outlives this call, so it has to be turned on again on the error path
      // too.
      Utils_set_mode_for_range_check(x.env, false);
      node_ptr res = nullptr;
      try {
        res = scalar_atom2bexpr(x, e, ctx, next);
      } catch (...) {
        Utils_set_mode_for_range_check(x.env, true);
        throw;
      }
      Utils_set_mode_for_range_check(x.env, true);
      return res;
    }
    case IMPLIES: case IFF: case OR: case XOR: case XNOR: case AND: case CONCATENATION:
      internal(x, "Only booleans can have above operators,but here are scalars");
    // Rewritten as a negated equality so that it gets the treatment of conditionals and timed
    // operands from the EQUAL case above.
    case NOTEQUAL: return expr2bexpr_recur(x, find(x, NOT, find(x, EQUAL, car(e), cdr(e))), ctx, next);
    case LT: case GT: case LE: case GE: case MOD: case PLUS: case MINUS: case TIMES: case DIVIDE:
      return scalar_atom2bexpr(x, e, ctx, next);
    default: internal(x, "Unexpected operators");
  }
}

/* ---------------------------------------------------------------- symbols */

node_ptr symbol(Ctx& x, node_ptr e, node_ptr ctx, bool next) {
  // Names are followed until a variable is reached: a parameter is replaced by its actual value
  // and a define by its body, and the recursion goes on from there with the same next flag. That
  // is how next(d) for a define d ends up on the variables of its body.
  ResolveSymbol_ptr rs = SymbTable_resolve_symbol(x.st, e, ctx);
  node_ptr name = ResolveSymbol_get_resolved_name(rs);
  if (SymbTable_is_symbol_parameter(x.st, name)) {
    return expr2bexpr_recur(x, SymbTable_get_flatten_actual_parameter(x.st, name), ctx, next);
  }
  if (SymbTable_is_symbol_define(x.st, name)) {
    node_ptr body = SymbTable_get_define_flatten_body(x.st, name);
    if (body == nullptr) ErrorMgr_error_undefined(x.errors, name);
    return expr2bexpr_recur(x, body, ctx, next);
  }
  if (!SymbTable_is_symbol_var(x.st, name)) {
    StreamMgr_nprint_error((StreamMgr_ptr)TarvoEnv_get_value(x.env, ENV_STREAM_MANAGER),
                           (MasterPrinter_ptr)TarvoEnv_get_value(x.env, ENV_SEXP_PRINTER), "%N", e);
    user_error(x, "Unexpected data structure");
  }
  // A boolean variable is its own encoding, so its name is the result.
  if (SymbTable_is_symbol_bool_var(x.st, name)) return next ? next_of(x, name) : name;
  SymbType_ptr t = SymbTable_get_var_type(x.st, name);
  if (SymbType_is_word(t)) {
    node_ptr enc = BoolEnc_get_var_encoding(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(x.enc)), name);
    // The word's encoding is a list of bits, and next has to stand on each bit and not round the
    // word, since the word operations work on single bits.
    return next ? node_word_apply_unary(enc, NEXT, x.env) : enc;
  }
  // An enumeration or integer variable alone has no truth value. Such a variable is converted as
  // part of a comparison or another scalar expression, which goes to scalar_atom2bexpr before its
  // operands come here.
  user_error(x, "Unexpected non boolean variable");
}

// Converts the constraint "left := right". A boolean target gives an equivalence between the
// variable and the converted right side. Words and other scalars are handled as an equality by
// expr2bexpr_recur_binary.
node_ptr assignment(Ctx& x, node_ptr e, node_ptr ctx, bool next) {
  node_ptr lhs = car(e);
  node_ptr rhs = cdr(e);
  SymbType_ptr lt = type_of(x, lhs, ctx);
  SymbType_ptr rt = type_of(x, rhs, ctx);
  node_ptr name = (node_get_type(lhs) == NEXT || node_get_type(lhs) == SMALLINIT) ? car(lhs) : lhs;
  ResolveSymbol_ptr rs = SymbTable_resolve_symbol(x.st, name, ctx);
  node_ptr resolved = ResolveSymbol_get_resolved_name(rs);
  if (!SymbTable_is_symbol_var(x.st, resolved)) user_error(x, "Unexpected data structure, variable was expected");
  if (valid(lt) && SymbType_is_boolean(lt) && valid(rt) &&
      (SymbType_is_boolean(rt) || SymbType_get_tag(rt) == SYMB_TYPE_SET_BOOL || SymbType_get_tag(rt) == SYMB_TYPE_SET_INT)) {
    // A right side that is a set, such as {0, 1}, needs fresh variables to pick the element, so
    // without a layer to declare them in it is refused before any conversion starts.
    if (x.det_layer == nullptr && !SymbType_is_boolean(rt)) {
      StreamMgr_ptr streams = (StreamMgr_ptr)TarvoEnv_get_value(x.env, ENV_STREAM_MANAGER);
      StreamMgr_print_error(streams, "Attempting to booleanize the formula: '");
      StreamMgr_nprint_error(streams, (MasterPrinter_ptr)TarvoEnv_get_value(x.env, ENV_WFF_PRINTER), "%N", e);
      StreamMgr_print_error(streams, "'");
      internal(x, "Unexpected non-deterministic formula: determinization layer not specified");
    }
    node_ptr v = node_get_type(lhs) == NEXT ? next_of(x, resolved) : resolved;
    return ExprMgr_iff(x.exprs, v, expr2bexpr_recur(x, rhs, ctx, next));
  }
  // The init wrapper is dropped because the constraint speaks of the current value. A next wrapper
  // stays, and the recursion turns it into next on the bits.
  node_ptr l = node_get_type(lhs) == SMALLINIT ? car(lhs) : lhs;
  // The binary conversion is called directly: passing an EQDEF node to expr2bexpr_recur would
  // dispatch it back to this function without end.
  return expr2bexpr_recur_binary(x, find(x, EQDEF, l, rhs), ctx, next);
}

// The condition is converted first. If it is constant, the branch not taken is skipped, with its
// errors and its determinisation variables. Otherwise the rest is converted before the value, and
// this order decides the order in which their variables are declared.
node_ptr conditional(Ctx& x, node_ptr e, node_ptr ctx, bool next) {
  node_ptr c = expr2bexpr_recur(x, car(car(e)), ctx, next);
  if (is_true(c)) return expr2bexpr_recur(x, cdr(car(e)), ctx, next);
  if (is_false(c)) return expr2bexpr_recur(x, cdr(e), ctx, next);
  node_ptr rest = expr2bexpr_recur(x, cdr(e), ctx, next);
  node_ptr value = expr2bexpr_recur(x, cdr(car(e)), ctx, next);
  return ExprMgr_ite(x.exprs, c, value, rest, x.st);
}

// Distributes a time over a formula that is already boolean, down to its bits and variables, since
// the result must carry times on the leaves. For a & !b at time 2, where a and b are such leaves,
// it gives (a at 2) & !(b at 2).
node_ptr apply_time_on_expr(Ctx& x, node_ptr e, int time) {
  switch (node_get_type(e)) {
    case FAILURE: case FALSEEXP: case TRUEEXP: case NUMBER_SIGNED_WORD: return e;
    case ARRAY: case DOT: case BIT: return ExprMgr_attime(x.exprs, e, time, x.st);
    case IMPLIES:
      return ExprMgr_implies(x.exprs, apply_time_on_expr(x, car(e), time), apply_time_on_expr(x, cdr(e), time));
    case IFF: return ExprMgr_iff(x.exprs, apply_time_on_expr(x, car(e), time), apply_time_on_expr(x, cdr(e), time));
    case OR: return ExprMgr_or(x.exprs, apply_time_on_expr(x, car(e), time), apply_time_on_expr(x, cdr(e), time));
    case XOR: return ExprMgr_xor(x.exprs, apply_time_on_expr(x, car(e), time), apply_time_on_expr(x, cdr(e), time));
    case XNOR: return ExprMgr_xnor(x.exprs, apply_time_on_expr(x, car(e), time), apply_time_on_expr(x, cdr(e), time));
    case AND: return ExprMgr_and(x.exprs, apply_time_on_expr(x, car(e), time), apply_time_on_expr(x, cdr(e), time));
    case NOT: return ExprMgr_not(x.exprs, apply_time_on_expr(x, car(e), time));
    // A next inside a timed formula disappears by moving one step on: next(a) at time 3 becomes a
    // at time 4.
    case NEXT: return apply_time_on_expr(x, car(e), time + 1);
    case NUMBER: case UWCONST: case SWCONST: case WSIZEOF: case CAST_TOINT:
      user_error(x, "Number can not be casted to boolean");
    case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: user_error(x, "Real constant cannot be casted to boolean");
    case TIME: user_error(x, "time can not be casted to boolean");
    default: ErrorMgr_internal_error(x.errors, "apply_time_on_expr type = %d\n", node_get_type(e));
  }
}

// One conversion step without memoisation, selected by node type. The cases call expr2bexpr_recur
// for their operands and not this function, so that each subexpression goes through the memo.
node_ptr dispatch(Ctx& x, node_ptr e, node_ptr ctx, bool next) {
  switch (node_get_type(e)) {
    case SPEC: case LTLSPEC: case PSLSPEC: case INVARSPEC: case COMPUTE: {
      node_ptr body = car(e);
      // A property may carry the context in which it was written as CONTEXT(context, body). It is
      // unpacked here because names in the body are resolved against that context.
      if (body != nullptr && node_get_type(body) == CONTEXT) return expr2bexpr_recur(x, cdr(body), car(body), next);
      return expr2bexpr_recur(x, body, nullptr, next);
    }
    case ATTIME: {
      // The body is converted untimed first, by a separate run without a determinisation layer,
      // and the time is distributed over the boolean result. Timing the original expression would
      // not do, because a scalar variable has bits to time only after the conversion.
      node_ptr b = Compile_detexpr2bexpr(x.enc, car(e));
      const int time = node_get_int(cdr(e));
      // A constant has the same value at every time.
      if (is_word_const(b)) return b;
      if (b != nullptr && (node_get_type(b) == UNSIGNED_WORD || node_get_type(b) == SIGNED_WORD)) {
        // A word-valued expression at a time (a word variable of a state
        // compared at two steps, as the loop of a trace check does for an
        // input port p : unsigned word[3]) is a word of bits: each bit is
        // put in normal form and timed on its own.
        std::vector<node_ptr> bits;
        for (node_ptr l = car(b); l != nullptr; l = cdr(l)) bits.push_back(car(l));
        node_ptr list = nullptr;
        // The bits are visited from last to first while the list grows at the front, which keeps
        // the original order with the highest bit first.
        for (auto it = bits.rbegin(); it != bits.rend(); ++it)
          list = find(x, CONS, apply_time_on_expr(x, Wff2Nnf(x.env, *it), time), list);
        return node_word_create_from_list(list, node_word_get_width(b), x.env);
      }
      return apply_time_on_expr(x, Wff2Nnf(x.env, b), time);
    }
    case FAILURE: case FALSEEXP: case TRUEEXP: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: return e;
    case CONTEXT: return expr2bexpr_recur(x, cdr(e), car(e), next);
    case EU: case AU: case MINU: case MAXU: case CONS: case SINCE: case UNTIL: case TRIGGERED: case RELEASES: {
      node_ptr r = expr2bexpr_recur(x, cdr(e), ctx, next);
      node_ptr l = expr2bexpr_recur(x, car(e), ctx, next);
      return find(x, node_get_type(e), l, r);
    }
    case EBU: case ABU: case EX: case AX: case EF: case AF: case EG: case AG: case BOUNDED_SINCE:
    case BOUNDED_UNTIL: case EBF: case EBG: case ABF: case ABG: case OP_NEXT: case OP_GLOBAL: case OP_FUTURE:
    case OP_PREC: case OP_NOTPRECNOT: case OP_HISTORICAL: case OP_ONCE:
      // Only the left child is an expression to convert. The right one is carried over as it
      // stands.
      return find(x, node_get_type(e), expr2bexpr_recur(x, car(e), ctx, next), cdr(e));
    case ATOM: case DOT: return symbol(x, e, ctx, next);
    case ARRAY: {
      ResolveSymbol_ptr rs = SymbTable_resolve_symbol(x.st, e, ctx);
      // An array element that does not resolve as written, for instance because its index is an
      // expression, is flattened first. The flattened form no longer depends on ctx, so the
      // recursion continues without one.
      if (ResolveSymbol_is_undefined(rs)) return expr2bexpr_recur(x, Compile_FlattenSexp(x.st, e, ctx), nullptr, next);
      return symbol(x, e, ctx, next);
    }
    case BIT: {
      node_ptr name = ResolveSymbol_get_resolved_name(SymbTable_resolve_symbol(x.st, e, ctx));
      return next ? next_of(x, name) : name;
    }
    // No node is built here. The flag travels down and next is placed on the variables and bits,
    // so next(a & b) becomes next(a) & next(b).
    case NEXT: return expr2bexpr_recur(x, car(e), ctx, true);
    case EQDEF: return assignment(x, e, ctx, next);
    case CASE: case IFTHENELSE: {
      SymbType_ptr t = type_of(x, e, ctx);
      // A word conditional has to be split into one conditional per bit, because the if-then-else
      // built by `conditional` has a single boolean value.
      if (valid(t) && SymbType_is_word(t)) return word_conditional(x, e, ctx, next);
      return conditional(x, e, ctx, next);
    }
    case IMPLIES: case IFF: case OR: case XOR: case XNOR: case AND: case EQUAL: case NOTEQUAL: case LT: case GT:
    case LE: case GE: case MOD: case PLUS: case MINUS: case TIMES: case DIVIDE: case CONCATENATION:
      return expr2bexpr_recur_binary(x, e, ctx, next);
    case NOT: case UMINUS: {
      SymbType_ptr t = type_of(x, car(e), ctx);
      if (!valid(t)) internal(x, "expr2bexpr_recur_unary: operand has invalid type");
      if (SymbType_is_word(t)) return word_unary(x, e, ctx, next);
      node_ptr a = expr2bexpr_recur(x, car(e), ctx, next);
      if (node_get_type(e) == NOT) return ExprMgr_not(x.exprs, a);
      return find(x, UMINUS, a);
    }
    case UNION: case SETIN: return scalar_atom2bexpr(x, e, ctx, next);
    case CAST_BOOL: return expr2bexpr_recur(x, Compile_FlattenSexp(x.st, e, ctx), nullptr, next);
    case CAST_TOINT: {
      node_ptr operand = Compile_FlattenSexp(x.st, car(e), ctx);
      SymbType_ptr t = type_of(x, operand, nullptr);
      if (valid(t) && SymbType_is_word(t)) {
        // A word converted to an integer is first rewritten into an expression that the recursion
        // can handle. An operand of another type would leave a plain number, which has no boolean
        // form.
        return expr2bexpr_recur(x, compile_flatten_rewrite_word_toint_cast(x.env, operand, t), nullptr, next);
      }
      user_error(x, "Number can not be casted to boolean");
    }
    case COUNT: return expr2bexpr_recur(x, Compile_FlattenSexp(x.st, e, ctx), ctx, next);
    case UWCONST: case SWCONST: return Compile_FlattenSexp(x.st, e, ctx);
    case LSHIFT: case RSHIFT: return word_shift(x, e, ctx, next);
    case LROTATE: case RROTATE: return word_rotate(x, e, ctx, next);
    case BIT_SELECTION: {
      node_ptr w = expr2bexpr_recur(x, car(e), ctx, next);
      node_ptr hi = CompileFlatten_resolve_number(x.st, car(cdr(e)), ctx);
      node_ptr lo = CompileFlatten_resolve_number(x.st, cdr(cdr(e)), ctx);
      return node_word_selection(w, find(x, COLON, hi, lo), x.env);
    }
    case CAST_TO_UNSIGNED_WORD: return integer_to_word(x, e, ctx, next);
    case CAST_WORD1: {
      node_ptr a = expr2bexpr_recur(x, car(e), ctx, next);
      // A constant boolean becomes a word constant and not a word of one bit, so that word_binary
      // can still compute with it. TRUE becomes the unsigned word of width 1 with value 1.
      if (is_true(a) || is_false(a)) {
        return word_const(x, WordNumberMgr_integer_to_word_number(x.words, is_true(a) ? 1 : 0, 1), false);
      }
      return node_word_create(a, 1, x.env);
    }
    case CAST_SIGNED: case CAST_UNSIGNED: {
      node_ptr a = expr2bexpr_recur(x, car(e), ctx, next);
      // For a constant the node type records the signedness, so it is rebuilt with the same
      // number. A word of bits is returned unchanged: operators that depend on the sign read it
      // from the type of the unconverted operand.
      if (is_word_const(a)) return word_const(x, wn(a), node_get_type(e) == CAST_SIGNED);
      return a;
    }
    case EXTEND: {
      node_ptr n = CompileFlatten_resolve_number(x.st, cdr(e), ctx);
      node_ptr w = expr2bexpr_recur(x, car(e), ctx, next);
      if (node_get_type(w) == NUMBER_UNSIGNED_WORD) {
        return word_const(x, WordNumberMgr_unsigned_extend(x.words, wn(w), node_get_int(n)), false);
      }
      if (node_get_type(w) == NUMBER_SIGNED_WORD) {
        return word_const(x, WordNumberMgr_signed_extend(x.words, wn(w), node_get_int(n)), true);
      }
      // The bits to add are zeros or copies of the sign bit, and the converted word does not tell
      // which. The type of the original operand decides.
      SymbType_ptr t = type_of(x, car(e), ctx);
      return node_word_extend(w, n, valid(t) && SymbType_is_signed_word(t), x.env);
    }
    // Resizing is rewritten with operators that the recursion knows. Here v is the present width
    // and c the wanted one: an equal width changes nothing and a larger one becomes an extension
    // by c - v bits.
    case WRESIZE: {
      SymbType_ptr t = type_of(x, car(e), ctx);
      const int v = SymbType_get_word_width(t);
      const int c = node_get_int(CompileFlatten_resolve_number(x.st, cdr(e), ctx));
      node_ptr w = car(e);
      node_ptr rewritten;
      if (c == v) return expr2bexpr_recur(x, w, ctx, next);
      if (c > v) {
        rewritten = find(x, EXTEND, w, ExprMgr_number(x.exprs, c - v));
      } else if (SymbType_is_signed_word(t)) {
        // Narrowing a signed word keeps its sign bit and fills the rest from the low end. From
        // width 8 to 4 the result is bit 7 followed by bits 2 to 0. For width 1 nothing but the
        // sign bit remains, and a selection of bits c-2 to 0 would not exist.
        node_ptr sign = find(x, BIT_SELECTION, w, find(x, COLON, ExprMgr_number(x.exprs, v - 1), ExprMgr_number(x.exprs, v - 1)));
        if (c >= 2) {
          node_ptr low = find(x, BIT_SELECTION, w, find(x, COLON, ExprMgr_number(x.exprs, c - 2), ExprMgr_number(x.exprs, 0)));
          rewritten = find(x, CAST_SIGNED, find(x, CONCATENATION, sign, low));
        } else {
          rewritten = find(x, CAST_SIGNED, sign);
        }
      } else {
        // Narrowing an unsigned word just drops the high bits: from width 8 to 4, bits 3 to 0
        // stay.
        rewritten = find(x, BIT_SELECTION, w, find(x, COLON, ExprMgr_number(x.exprs, c - 1), ExprMgr_number(x.exprs, 0)));
      }
      return expr2bexpr_recur(x, rewritten, ctx, next);
    }
    case NUMBER: case WSIZEOF: user_error(x, "Number can not be casted to boolean");
    case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: user_error(x, "Real constant cannot be casted to boolean");
    case TIME: user_error(x, "time can not be casted to boolean");
    case TWODOTS: user_error(x, "Unexpected TWODOTS node");
    default: ErrorMgr_internal_error(x.errors, "expr2bexpr_recur: type = %d\n", node_get_type(e));
  }
}

// The memoised entry point of the recursion. Nil converts to nil, which lets lists and operators
// with a missing child pass through unharmed.
node_ptr expr2bexpr_recur(Ctx& x, node_ptr e, node_ptr ctx, bool next) {
  if (e == nullptr) return nullptr;
  // The result depends on both flags, so they are part of the key: under next and with a layer k
  // is 3, and with neither it is 0.
  const intptr_t k = (next ? 1 : 0) + (x.det_layer != nullptr ? 2 : 0);
  node_ptr inner = ctx != nullptr ? find(x, CONTEXT, ctx, e) : e;
  node_ptr key = find(x, CONTEXT, inner, NODE_FROM_INT(k));
  auto hit = (node_ptr)find_assoc(x.memo, key);
  if (hit != nullptr) return hit;
  // Each occurrence of a non-deterministic choice gets its own fresh
  // determinisation variables: a result that declared some is not stored,
  // so that an equal choice elsewhere (init(a) := {0, 1}; init(b) := {0, 1})
  // is not tied to it. Only deterministic results are shared.
  const int declared = x.det_layer != nullptr ? SymbLayer_get_symbols_num(x.det_layer) : 0;
  node_ptr r = dispatch(x, e, ctx, next);
  // The number of symbols in the layer is compared, so a declaration made anywhere below counts.
  // Every enclosing expression therefore stays out of the memo too, and not just the choice
  // itself.
  const bool fresh = x.det_layer != nullptr && SymbLayer_get_symbols_num(x.det_layer) != declared;
  if (r != nullptr && !fresh) insert_assoc(x.memo, key, r);
  return r;
}

Ctx make_ctx(BddEnc_ptr enc, SymbLayer_ptr det_layer) {
  Ctx x{};
  x.enc = enc;
  x.det_layer = det_layer;
  x.st = BaseEnc_get_symb_table(BASE_ENC(enc));
  x.env = EnvObject_get_environment(ENV_OBJECT(enc));
  x.nodes = (NodeMgr_ptr)TarvoEnv_get_value(x.env, ENV_NODE_MGR);
  x.exprs = (ExprMgr_ptr)TarvoEnv_get_value(x.env, ENV_EXPR_MANAGER);
  x.errors = ErrorMgr_of(x.env);
  x.words = (WordNumberMgr_ptr)TarvoEnv_get_value(x.env, ENV_WORD_NUMBER_MGR);
  x.tc = BaseEnc_get_type_checker(BASE_ENC(enc));
  x.memo = SymbTable_get_handled_hash_ptr(x.st, "cbeh", nullptr, nullptr, nullptr, nullptr,
                                          SymbTable_clear_handled_remove_action_hash, nullptr);
  return x;
}

// The choices of one occurrence: the result of booleanising a whole
// expression (a constraint, an assignment) that declared determinisation
// variables, kept under the expression (shared with find_node, so that an
// assignment rebuilt as a new node finds it again) and k, with the
// variables it declared. Booleanising the same occurrence again gives the
// same variables, so that machines built from the same model at different
// times (the model's, a property's rewritten one) agree on them and no
// variable is added to a layer that an encoding has committed already.
// Unlike the memo, this table survives the removal of other symbols: an
// entry is dropped when one of its variables is no longer declared.
hash_ptr occurrences(Ctx& x) {
  return SymbTable_get_handled_hash_ptr(x.st, "cbdh", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The layer is not part of this key, so an occurrence keeps its variables even when it is
// converted again with another layer.
node_ptr occurrence_key(Ctx& x, node_ptr expr, bool next) {
  node_ptr shared = find(x, node_get_type(expr), car(expr), cdr(expr));
  return find(x, CONTEXT, shared, NODE_FROM_INT(next ? 1 : 0));
}

// Converts one whole expression. With a layer it first looks for the choices already made for this
// occurrence, and after the conversion it records those newly made. Without a layer that table is
// neither read nor written.
node_ptr run(BddEnc_ptr enc, SymbLayer_ptr det_layer, node_ptr expr, bool next) {
  if (expr == nullptr) return nullptr;
  Ctx x = make_ctx(enc, det_layer);
  node_ptr key = nullptr;
  int declared = 0;
  if (det_layer != nullptr) {
    key = occurrence_key(x, expr, next);
    // CONS(result, CONS(variable, ...)).
    node_ptr entry = (node_ptr)find_assoc(occurrences(x), key);
    if (entry != nullptr) {
      // This local flag hides the function of the same name. An entry is used only if every
      // variable recorded with it is still declared. Otherwise the result would mention unknown
      // names, so the entry is removed and the expression converted anew.
      bool valid = true;
      for (node_ptr l = cdr(entry); l != nullptr && valid; l = cdr(l)) valid = SymbTable_is_symbol_var(x.st, car(l));
      if (valid) return car(entry);
      remove_assoc(occurrences(x), key);
    }
    // Counted before the conversion starts: the symbols beyond this position afterwards are the
    // ones that this call declared.
    declared = SymbLayer_get_symbols_num(det_layer);
  }
  const int saved = tarvo_yylineno;
  tarvo_yylineno = node_get_lineno(expr);
  node_ptr r;
  try {
    r = expr2bexpr_recur(x, expr, nullptr, next);
  } catch (...) {
    tarvo_yylineno = saved;
    throw;
  }
  tarvo_yylineno = saved;
  // A deterministic result needs no entry here, since the memo already holds it.
  if (key != nullptr && r != nullptr && SymbLayer_get_symbols_num(det_layer) != declared) {
    // The variables declared by this call are the layer's last ones.
    std::vector<node_ptr> all;
    SymbLayerIter iter;
    for (SymbLayer_gen_iter(det_layer, &iter, STT_ALL); !SymbLayer_iter_is_end(det_layer, &iter);
         SymbLayer_iter_next(det_layer, &iter)) {
      all.push_back(SymbLayer_iter_get_symbol(det_layer, &iter));
    }
    node_ptr vars = nullptr;
    // With 5 symbols in the layer before the call and 7 after it, the positions 5 and 6 are
    // collected. The list comes out in reverse order, which does not matter to the check that
    // reads it.
    for (size_t k = (size_t)declared; k < all.size(); ++k) vars = find(x, CONS, all[k], vars);
    insert_assoc(occurrences(x), key, find(x, CONS, r, vars));
  }
  return r;
}

}  // namespace

node_ptr Compile_expr2bexpr(BddEnc_ptr enc, SymbLayer_ptr det_layer, node_ptr expr) {
  if (expr == nullptr) return nullptr;
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(enc));
  // The optional normalisation of predicates comes before the conversion, so the table of
  // occurrences in run is keyed by the normalised expression and not by the one passed in.
  if (opt_boolconv_uses_prednorm((OptsHandler_ptr)TarvoEnv_get_value(env, ENV_OPTS_HANDLER))) {
    const int saved = tarvo_yylineno;
    tarvo_yylineno = node_get_lineno(expr);
    MasterCompilePredicateNormaliser_ptr normaliser =
        MasterCompilePredicateNormaliser_create(BaseEnc_get_symb_table(BASE_ENC(enc)));
    expr = MasterCompilePredicateNormaliser_normalise_expr(normaliser, expr, true);
    MasterCompilePredicateNormaliser_destroy(normaliser);
    tarvo_yylineno = saved;
  }
  return run(enc, det_layer, expr, false);
}

node_ptr Compile_detexpr2bexpr(BddEnc_ptr enc, node_ptr expr) { return run(enc, nullptr, expr, false); }

// Converts a list or conjunction of expressions into one conjunction, element by element and
// without a determinisation layer. A next round the whole list is taken off first and handed to
// each element as a flag.
node_ptr Compile_detexpr2bexpr_list(BddEnc_ptr enc, node_ptr expr) {
  if (expr == nullptr) return nullptr;
  bool next = false;
  if (node_get_type(expr) == NEXT) {
    expr = car(expr);
    next = true;
    if (expr == nullptr) return nullptr;
  }
  std::vector<node_ptr> elems;
  node_ptr l = expr;
  // Only the right spine is walked, and by a loop, so a long list does not deepen the recursion. a
  // & (b & c) gives the elements a, b and c, while (a & b) & c gives a & b and c.
  while (l != nullptr && (node_get_type(l) == AND || node_get_type(l) == CONS)) {
    elems.push_back(car(l));
    l = cdr(l);
  }
  if (l != nullptr) elems.push_back(l);
  Ctx x = make_ctx(enc, nullptr);
  node_ptr result = nullptr;
  // Working from the last element keeps the conjunction nested to the right, as in the input.
  for (auto it = elems.rbegin(); it != elems.rend(); ++it) {
    node_ptr b = run(enc, nullptr, *it, next);
    result = result == nullptr ? b : ExprMgr_and(x.exprs, b, result);
    // Once the conjunction is false, the elements still to come cannot change it and are not
    // converted.
    if (is_false(result)) break;
  }
  return result;
}

/* --------------------------------------------------------- booleanisable */

namespace {

// The state of one booleanisability test. In the memo, 1 stands for no and 2 for yes, because a
// lookup that finds nothing gives 0.
struct BoolState {
  SymbTable_ptr st;
  bool words_not_booleanizable;
  hash_ptr memo;
  hash_ptr booleanize_hash;
  NodeMgr_ptr nodes;
  TarvoEnv_ptr env;
};

bool booleanizable(BoolState& s, node_ptr e, node_ptr ctx);

// Tells whether variables of this type can be encoded by bits. An array is judged by its elements,
// down through nested arrays, and words depend on what the caller asked for. A missing type counts
// as no.
bool var_booleanizable(BoolState& s, SymbType_ptr t) {
  if (t == nullptr) return false;
  if (SymbType_is_infinite_precision(t) || SymbType_is_intarray(t) || SymbType_is_wordarray(t)) return false;
  if (SymbType_is_word(t)) return !s.words_not_booleanizable;
  if (SymbType_is_array(t)) return var_booleanizable(s, SymbType_get_array_subtype(t));
  return true;
}

// Decides for one node without looking at the memo. A symbol is judged by what it stands for and
// an operator by its operands, so a single unsuitable leaf makes the whole expression unsuitable.
bool compile_is_booleanizable_aux(BoolState& s, node_ptr e, node_ptr ctx) {
  switch (node_get_type(e)) {
    // A number is accepted as an operand, as in x = 3. It still has no boolean form by itself, and
    // `dispatch` refuses to convert one that stands alone.
    case FAILURE: case FALSEEXP: case TRUEEXP: case NUMBER: case BIT: case NUMBER_UNSIGNED_WORD:
    case NUMBER_SIGNED_WORD:
      return true;
    case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case NFUNCTION: case WORDARRAY_TYPE: case INTARRAY_TYPE:
    case CAST_TO_UNSIGNED_WORD:
      return false;
    case ATOM: case DOT: case ARRAY: {
      ResolveSymbol_ptr rs = SymbTable_resolve_symbol(s.st, e, ctx);
      node_ptr name = ResolveSymbol_get_resolved_name(rs);
      if (SymbTable_is_symbol_var(s.st, name)) return var_booleanizable(s, SymbTable_get_var_type(s.st, name));
      if (SymbTable_is_symbol_define(s.st, name)) {
        // The body is taken unflattened, so it has to be examined in the context of the define and
        // not in that of the expression that uses it. The same goes for an actual parameter below.
        return booleanizable(s, SymbTable_get_define_body(s.st, name), SymbTable_get_define_context(s.st, name));
      }
      if (SymbTable_is_symbol_parameter(s.st, name)) {
        return booleanizable(s, SymbTable_get_actual_parameter(s.st, name),
                             SymbTable_get_actual_parameter_context(s.st, name));
      }
      if (SymbTable_is_symbol_function(s.st, name)) return false;
      if (SymbTable_is_symbol_constant(s.st, name)) {
        SymbType_ptr t = TypeChecker_get_expression_type(SymbTable_get_type_checker(s.st), name, nullptr);
        return !(t != nullptr && SymbType_is_real(t));
      }
      if (SymbTable_is_symbol_variable_array(s.st, name)) {
        return var_booleanizable(s, SymbType_get_array_subtype(SymbTable_get_variable_array_type(s.st, name)));
      }
      if (node_get_type(e) == ARRAY && ResolveSymbol_is_undefined(rs)) {
        return booleanizable(s, Compile_FlattenSexp(s.st, e, ctx), nullptr);
      }
      StreamMgr_ptr streams = (StreamMgr_ptr)TarvoEnv_get_value(s.env, ENV_STREAM_MANAGER);
      StreamMgr_print_error(streams, "Unexpected symbol in Compile_is_expr_booleanizable: ");
      StreamMgr_nprint_error(streams, (MasterPrinter_ptr)TarvoEnv_get_value(s.env, ENV_WFF_PRINTER), "'%N'\n", e);
      ErrorMgr_rpterr(ErrorMgr_of(s.env), "Unexpected symbol in Compile_is_expr_booleanizable.");
    }
    default:
      // Operators listed in the environment's table are refused by node type alone, whatever their
      // operands are.
      if (s.booleanize_hash != nullptr && find_assoc(s.booleanize_hash, NODE_FROM_INT(node_get_type(e))) != nullptr) {
        return false;
      }
      return booleanizable(s, car(e), ctx) && booleanizable(s, cdr(e), ctx);
  }
}

// The memoised test. A missing child does not stand in the way, so operators with one operand need
// no special case. A CONTEXT node replaces the current context before the key is built.
bool booleanizable(BoolState& s, node_ptr e, node_ptr ctx) {
  if (e == nullptr) return true;
  if (node_get_type(e) == CONTEXT) return booleanizable(s, cdr(e), car(e));
  node_ptr key = NodeMgr_find_node(s.nodes, CONTEXT, ctx, e);
  const auto hit = (intptr_t)find_assoc(s.memo, key);
  if (hit != 0) return hit == 2;
  const bool r = compile_is_booleanizable_aux(s, e, ctx);
  insert_assoc(s.memo, key, NODE_FROM_INT(r ? 2 : 1));
  return r;
}

}  // namespace

// A memo passed by the caller is kept and can serve later calls. Its entries do not record
// words_not_booleanizable, so one table may be reused only with the same value of that flag and
// the same symbol table.
bool Compile_is_expr_booleanizable(SymbTable_ptr st, node_ptr expr, bool words_not_booleanizable, hash_ptr memo) {
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(st));
  BoolState s{st, words_not_booleanizable, memo, (hash_ptr)TarvoEnv_get_value(env, ENV_BOOLEANIZE_HASH),
              (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), env};
  const bool temporary = memo == nullptr;
  // Without a table from the caller, one is created for this call and released on both the normal
  // and the error path.
  if (temporary) s.memo = new_assoc();
  // With "debug_compile_is_booleanizable" registered, an error inside the
  // test also names the whole expression it was testing.
  OptsHandler_ptr opts = (OptsHandler_ptr)TarvoEnv_get_value(env, ENV_OPTS_HANDLER);
  const bool debug = opts != nullptr && OptsHandler_is_option_registered(opts, "debug_compile_is_booleanizable");
  bool r;
  try {
    r = booleanizable(s, expr, nullptr);
  } catch (...) {
    if (temporary) free_assoc(s.memo);
    if (debug) {
      StreamMgr_nprint_error((StreamMgr_ptr)TarvoEnv_get_value(env, ENV_STREAM_MANAGER),
                             (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
                             "Unexpected symbol in Compile_is_expr_booleanizable: '%N'\n", expr);
    }
    throw;
  }
  if (temporary) free_assoc(s.memo);
  return r;
}
