// Back translation of solver terms into model expressions over the
// encoder's symbol table, model values and the round trip that normalises
// an expression with the solver's own simplifications. Every translated
// term is memoised per (term, signed flag, untimed flag) for the encoder's
// life, so traces of long runs share their common sub-terms.
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "kavri/core/parvend/compat/truxCompat.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/NFunction.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/compile/wff/ExprMgrAnalyses.h"

namespace {

using Memo = std::unordered_map<uint64_t, node_ptr>;

TarvoEnv_ptr env_of(TruxEnc_ptr e) { return EnvObject_get_environment(ENV_OBJECT(e)); }
SymbTable_ptr st_of(TruxEnc_ptr e) { return BaseEnc_get_symb_table(BASE_ENC(e)); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

// Returns its own copy of the text and frees the buffer from sprint_node, so callers such as
// timed_var can use c_str() within one expression. A null text becomes an empty string.
std::string printed(TarvoEnv_ptr env, node_ptr n)
{
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}

// The text comes from the solver's allocator, so it goes back through trux_free and not free as in
// printed.
std::string term_text(trux_term t)
{
  char* s = trux_term_repr(t);
  std::string r = s != nullptr ? s : "";
  trux_free(s);
  return r;
}

// The context of one back translation, built on the stack by back(). The untimed flag is fixed for
// the whole recursion, while the signed flag travels as a parameter because some operators change
// it for their operands. The memo is a reference to the encoder's table, so it outlives this
// object and is shared with later translations.
struct Back {
  TruxEnc_ptr e;
  trux_env s;
  TarvoEnv_ptr env;
  SymbTable_ptr st;
  TypeChecker_ptr tc;
  ExprMgr_ptr x;
  NodeMgr_ptr nodes;
  bool untimed;
  Memo& memo;

  node_ptr find(int type, node_ptr l, node_ptr r) { return NodeMgr_find_node(nodes, type, l, r); }
  // The integer is stored in the child pointer itself, so the value must fit an int. Callers that
  // hold wider values check the range first, as number and congruence do.
  node_ptr num(int v) { return find(NUMBER, NODE_FROM_INT(v), nullptr); }
  node_ptr text_node(int type, const std::string& text)
  {
    auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
    return find(type, (node_ptr)UStringMgr_find_string(strings, text.c_str()), nullptr);
  }

  // Null both for a null node and where the type checker gives no type. is_word and is_signed turn
  // that null into false, so the sign helpers leave such nodes as they are.
  SymbType_ptr type(node_ptr n) { return n != nullptr ? TypeChecker_get_expression_type(tc, n, nullptr) : nullptr; }
  bool is_word(node_ptr n)
  {
    SymbType_ptr t = type(n);
    return t != nullptr && SymbType_is_word(t);
  }
  bool is_signed(node_ptr n)
  {
    SymbType_ptr t = type(n);
    return t != nullptr && SymbType_is_signed_word(t);
  }

  // Word operands of different signedness: the unsigned one becomes signed.
  void trux_enc_fix_word_number_sign(node_ptr& a, node_ptr& b)
  {
    // Solver bit-vectors carry no sign, while model words do, so two operands of one solver term
    // can come back with different types: a signed variable next to a constant read as unsigned,
    // for instance. Casting the unsigned side gives both the same type before they are combined.
    // Non-word operands, such as booleans and integers, pass through unchanged.
    if (!is_word(a) || !is_word(b)) return;
    const bool sa = is_signed(a), sb = is_signed(b);
    if (sa == sb) return;
    if (sa) b = ExprMgr_unsigned_word_to_signed(x, b);
    else a = ExprMgr_unsigned_word_to_signed(x, a);
  }
  node_ptr trux_enc_word_ensure_sign(node_ptr a, bool want_signed)
  {
    // Unlike the pairwise fix above, the caller dictates the sign here, because the solver
    // operator (signed or unsigned comparison, shift amount) fixes how the bits are to be read. A
    // cast is added only where the operand's own type disagrees.
    if (!is_word(a)) return a;
    const bool sa = is_signed(a);
    if (want_signed && !sa) return ExprMgr_unsigned_word_to_signed(x, a);
    if (!want_signed && sa) return ExprMgr_signed_word_to_unsigned(x, a);
    return a;
  }

  [[noreturn]] void unsupported(trux_term t, const char* func)
  {
    // A term without a valid declaration is reported with tag -1, so the tag lookup is never made
    // on an error declaration.
    trux_decl d = trux_term_get_decl(t);
    ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d:%s unsupported term (%s)\nThe TAG for the term is: %d\n", __FILE__,
                            __LINE__, func, term_text(t).c_str(), TRUX_ERROR_DECL(d) ? -1 : trux_decl_get_tag(s, d));
  }

  // Builds the type node by recursion over the element type. The sign must be passed in, since a
  // solver bit-vector type only knows its width. For example, an array from 4-bit to 8-bit vectors
  // with sign false gives WORDARRAY_TYPE(4, UNSIGNED_WORD 8); an array whose index is not a
  // bit-vector gives INTARRAY_TYPE, which records the element type alone.
  node_ptr trux_enc_get_array_type_node(trux_type ty, bool sign)
  {
    size_t w = 0;
    trux_type index, elem;
    if (trux_is_integer_type(s, ty)) return find(INTEGER, nullptr, nullptr);
    if (trux_is_rational_type(s, ty)) return find(REAL, nullptr, nullptr);
    if (trux_is_bool_type(s, ty)) return find(BOOLEAN, nullptr, nullptr);
    if (trux_is_bv_type(s, ty, &w)) return find(sign ? SIGNED_WORD : UNSIGNED_WORD, num((int)w), nullptr);
    if (trux_is_array_type(s, ty, &index, &elem)) {
      if (trux_is_bv_type(s, index, &w)) return find(WORDARRAY_TYPE, num((int)w), trux_enc_get_array_type_node(elem, sign));
      return find(INTARRAY_TYPE, trux_enc_get_array_type_node(elem, sign), nullptr);
    }
    ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d:%s: unexpected solver type", __FILE__, __LINE__, __func__);
  }

  // A zero literal of the given width and sign, needed wherever a plain 0 would have the wrong
  // type next to a word.
  node_ptr word_zero(int width, bool sign)
  {
    auto words = (WordNumberMgr_ptr)TarvoEnv_get_value(env, ENV_WORD_NUMBER_MGR);
    return find(sign ? NUMBER_SIGNED_WORD : NUMBER_UNSIGNED_WORD, (node_ptr)WordNumberMgr_integer_to_word_number(words, 0, width),
                nullptr);
  }

  // Turns a numeric constant into a literal node, chosen by the solver type of the term. The
  // rational q has to be cleared before each error call, because those calls do not return.
  node_ptr number(trux_term t, bool sign)
  {
    trux_type ty = trux_term_get_type(t);
    mpq_t q;
    mpq_init(q);
    if (trux_term_to_number(s, t, q) != 0) {
      mpq_clear(q);
      if (trux_is_bool_type(s, ty)) ErrorMgr_internal_error(ErrorMgr_of(env), "unexpected boolean constant");
      unsupported(t, "trux_enc_term_to_expr_recur");
    }
    node_ptr result = nullptr;
    size_t w = 0;
    if (trux_is_integer_type(s, ty)) {
      char* digits = mpz_get_str(nullptr, 10, mpq_numref(q));
      // Only values from -2147483647 to 2147483646 become NUMBER nodes. Anything beyond is kept as
      // text so that no digits are lost: 2147483647 comes back as the NUMBER_REAL 2147483647.0.
      const bool small = mpz_cmp_si(mpq_numref(q), -2147483647) >= 0 && mpz_cmp_si(mpq_numref(q), 2147483646) <= 0;
      result = small ? num((int)mpz_get_si(mpq_numref(q))) : text_node(NUMBER_REAL, std::string(digits) + ".0");
      free(digits);
    } else if (trux_is_rational_type(s, ty)) {
      const bool negative = mpq_sgn(q) < 0;
      // The literal is built from the absolute value and the sign is put back afterwards as a
      // UMINUS node. So -3/4 becomes UMINUS of f'3/4, or UMINUS of 0.7500000000 when the option
      // asks for decimals.
      mpq_abs(q, q);
      OptsHandler_ptr opts = OptsHandler_of(env);
      // The registration test comes first, so that the value is read only for an option that
      // exists in this environment.
      const bool as_float = OptsHandler_is_option_registered(opts, "trux_dump_frac_as_float") &&
                            OptsHandler_get_bool_option_value(opts, "trux_dump_frac_as_float");
      if (as_float) {
        char buf[128];
        snprintf(buf, sizeof buf, "%.10f", mpq_get_d(q));
        result = text_node(NUMBER_REAL, buf);
      } else {
        char* digits = mpq_get_str(nullptr, 10, q);
        std::string text = std::string("f'") + digits;
        // GMP prints a rational with denominator 1 without a slash, so the denominator is added by
        // hand: the value 2 gives f'2/1.
        if (strchr(digits, '/') == nullptr) text += "/1";
        free(digits);
        result = text_node(NUMBER_FRAC, text);
      }
      if (negative) result = find(UMINUS, result, nullptr);
    } else if (trux_is_bv_type(s, ty, &w)) {
      // value_width, as the compatibility layer reads a bit-vector's text
      char* digits = mpz_get_str(nullptr, 10, mpq_numref(q));
      // The width has to be part of the text because the number alone does not tell it: 255 at
      // width 8 is passed as 255_8.
      const std::string text = std::string(digits) + "_" + std::to_string(w);
      free(digits);
      WordNumber_ptr wn = trux_term_repr_bv(env, text.c_str());
      if (wn == nullptr) {
        mpq_clear(q);
        unsupported(t, "trux_enc_term_to_expr_recur");
      }
      // The same bits give a different literal for each sign: with 8 bits all set, the unsigned
      // node reads as 255 and the signed one as -1. This is why the signed flag belongs to the
      // memo key.
      result = find(sign ? NUMBER_SIGNED_WORD : NUMBER_UNSIGNED_WORD, (node_ptr)wn, nullptr);
      result = MasterNormalizer_normalize_node((MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER), result);
    } else if (trux_is_bool_type(s, ty)) {
      mpq_clear(q);
      ErrorMgr_internal_error(ErrorMgr_of(env), "unexpected boolean constant");
    } else {
      mpq_clear(q);
      unsupported(t, "trux_enc_term_to_expr_recur");
    }
    mpq_clear(q);
    return result;
  }

  // An application of one of the model's functions: f(args), with the
  // numbers that stand for boolean arguments turned back into TRUE / FALSE.
  node_ptr application(trux_term t, bool sign)
  {
    // The declaration is looked up among the functions the encoder registered. A function it does
    // not know has no argument types to work with, so it ends as an unsupported term.
    node_ptr name = TruxEnc_function_of_decl(e, trux_term_get_decl(t));
    if (name == nullptr) unsupported(t, "trux_enc_term_to_expr_recur");
    NFunction_ptr f = SymbTable_get_function(st, name);
    NodeList_ptr types = NFunction_get_args(f);
    std::vector<node_ptr> args;
    // Walks the declared argument types in step with the solver's arguments. If the types run out
    // first, the remaining arguments get a null type and are kept as translated.
    ListIter_ptr ti = NodeList_get_first_iter(types);
    for (size_t i = 0; i < trux_term_arity(t); ++i) {
      node_ptr a = trux_enc_term_to_expr_recur(trux_term_get_arg(t, i), sign);
      auto at = ListIter_is_end(ti) ? nullptr : (SymbType_ptr)NodeList_get_elem_at(types, ti);
      if (!ListIter_is_end(ti)) ti = ListIter_get_next(ti);
      if (at != nullptr && SymbType_is_boolean(at)) {
        // The number standing for a boolean: a != 0, with the zero of the
        // encoding (a word of width 2 under a word main type).
        SymbType_ptr main = NFunction_get_main_type(f);
        node_ptr zero = main != nullptr && SymbType_is_word(main) ? word_zero(2, false) : num(0);
        // The test is against zero and not against one, so that every non-zero number counts as
        // TRUE: 0 gives FALSE, 1 gives TRUE.
        a = ExprMgr_ite(x, ExprMgr_equal(x, a, zero, st), ExprMgr_false(x), ExprMgr_true(x), st);
      }
      args.push_back(a);
    }
    node_ptr list = nullptr;
    // Consing from the last argument backwards leaves the list in call order: for f(a, b) it
    // builds (b) and then (a, b).
    for (auto it = args.rbegin(); it != args.rend(); ++it) list = find(CONS, *it, list);
    return ExprMgr_function(x, name, list);
  }

  node_ptr timed_var(trux_term t)
  {
    node_ptr v;
    int step;
    // A null variable is the sign that the constant is not in the encoder's registry; the step is
    // meaningful only when a variable was found.
    TruxEnc_timed_var_from_term(e, t, &v, &step);
    if (v == nullptr) {
      // A constant the encoder did not declare (one read from a file, say):
      // it comes back as an identifier of its own name.
      auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
      char* name = trux_decl_get_name(trux_term_get_decl(t));
      node_ptr a = find(ATOM, (node_ptr)UStringMgr_find_string(strings, name != nullptr ? name : "?"), nullptr);
      trux_free(name);
      return find(DOT, nullptr, a);
    }
    // Timed translation keeps the step in the expression, so x at step 3 becomes ATTIME(x, 3).
    // Untimed translation can express only the current and the next state, so any step other than
    // 0 or 1 is an internal error here. Callers with later steps use the timed form and remove the
    // times afterwards, as TruxEnc_term_to_untimed_expr does.
    if (!untimed) return ExprMgr_attime(x, v, step, st);
    if (step == 0) return v;
    if (step == 1) return ExprMgr_next(x, v, st);
    ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d:%s: Invalid time variable (%s)\nFound %d, expected 0 or 1", __FILE__,
                            __LINE__, "trux_enc_term_to_expr_recur", printed(env, v).c_str(), step);
  }

  node_ptr trux_enc_term_to_expr_recur(trux_term t, bool sign)
  {
    // The two low bits hold the flags and the term id sits above them, so the variants of one term
    // cannot collide. For term id 5, the timed unsigned form has key 20, the untimed unsigned one
    // 21 and the timed signed one 22.
    const uint64_t key = ((uint64_t)trux_term_id(t) << 2) | (sign ? 2u : 0u) | (untimed ? 1u : 0u);
    auto found = memo.find(key);
    if (found != memo.end()) return found->second;
    node_ptr r = dispatch(t, sign);
    // Stored by key and not through the iterator found above: the nested calls made by dispatch
    // add entries to the same table and may rehash it, which invalidates iterators. The lookup
    // also keeps a sub-term shared by many parents from being translated once per path to it.
    memo[key] = r;
    return r;
  }

  node_ptr dispatch(trux_term t, bool sign)
  {
    auto arg = [&](size_t i) { return trux_term_get_arg(t, i); };
    // L and R translate their argument only when called, so a unary term never asks for a second
    // argument, and the branches that need another sign can translate the arguments themselves.
    auto L = [&] { return trux_enc_term_to_expr_recur(arg(0), sign); };
    auto R = [&] { return trux_enc_term_to_expr_recur(arg(1), sign); };
    auto fixed = [&](node_ptr& a, node_ptr& b) {
      a = L();
      b = R();
      trux_enc_fix_word_number_sign(a, b);
    };
    node_ptr a, b;
    size_t hi = 0, lo = 0, amount = 0, w = 0;
    // The boolean constants must be caught before the number test, because number treats a boolean
    // as an internal error.
    if (trux_term_is_true(s, t)) return ExprMgr_true(x);
    if (trux_term_is_false(s, t)) return ExprMgr_false(x);
    if (trux_term_is_number(s, t)) return number(t, sign);
    if (trux_term_is_array_write(s, t)) {
      // The index is read as unsigned whatever the caller asked for, and only the array and the
      // stored value follow the signed flag. The result nests two WAWRITE nodes, the inner one
      // pairing index and value; TruxEnc_normalize_expr takes them apart in this shape.
      node_ptr arr = trux_enc_term_to_expr_recur(arg(0), sign), idx = trux_enc_term_to_expr_recur(arg(1), false), val = trux_enc_term_to_expr_recur(arg(2), sign);
      return find(WAWRITE, arr, find(WAWRITE, idx, val));
    }
    if (trux_term_is_array_read(s, t)) return find(WAREAD, trux_enc_term_to_expr_recur(arg(0), sign), trux_enc_term_to_expr_recur(arg(1), false));
    if (trux_term_is_array_const(s, t)) {
      node_ptr v = trux_enc_term_to_expr_recur(arg(0), sign);
      while (v != nullptr && node_get_type(v) == CONST_ARRAY) v = cdr(v);
      return find(CONST_ARRAY, find(ITYPE, trux_enc_get_array_type_node(trux_term_get_type(t), sign), nullptr), v);
    }
    if (trux_term_is_and(s, t)) return ExprMgr_and(x, L(), R());
    if (trux_term_is_bv_and(s, t)) return fixed(a, b), ExprMgr_and(x, a, b);
    if (trux_term_is_or(s, t)) return ExprMgr_or(x, L(), R());
    if (trux_term_is_bv_or(s, t)) return fixed(a, b), ExprMgr_or(x, a, b);
    if (trux_term_is_not(s, t) || trux_term_is_bv_not(s, t)) return ExprMgr_not(x, L());
    if (trux_term_is_iff(s, t)) return ExprMgr_iff(x, L(), R());
    if (trux_term_is_bv_xor(s, t)) return fixed(a, b), ExprMgr_xor(x, a, b);
    if (trux_term_is_term_ite(s, t)) {
      node_ptr c = trux_enc_term_to_expr_recur(arg(0), sign), th = trux_enc_term_to_expr_recur(arg(1), sign), el = trux_enc_term_to_expr_recur(arg(2), sign);
      // Both branches must have one word type for the conditional to be well typed; the condition
      // is left out of the adjustment.
      trux_enc_fix_word_number_sign(th, el);
      return ExprMgr_ite(x, c, th, el, st);
    }
    if (trux_term_is_constant(s, t)) return timed_var(t);
    if (trux_term_is_sin(s, t)) return find(SIN_FUN, L(), nullptr);
    if (trux_term_is_exp(s, t)) return find(EXP_FUN, L(), nullptr);
    if (trux_term_is_log(s, t)) return find(LN_FUN, L(), nullptr);
    if (trux_term_is_asin(s, t)) return find(ASIN_FUN, L(), nullptr);
    if (trux_term_is_pow(s, t)) return find(POW_FUN, L(), R());
    if (trux_term_is_pi(s, t)) return find(PI_CONST, nullptr, nullptr);
    if (trux_term_is_uf(s, t)) return application(t, sign);
    if (trux_term_is_equal(s, t)) return fixed(a, b), ExprMgr_equal(x, a, b, st);
    if (trux_term_is_bv_ult(s, t) || trux_term_is_bv_slt(s, t)) {
      // The operator decides the sign, not the caller's flag. With 8 bits, 255 < 1 is false
      // unsigned, but the same bits read as signed give -1 < 1, which is true. Operands are
      // translated with that sign and then cast if their own type still differs, as a variable's
      // declared type may.
      const bool sg = trux_term_is_bv_slt(s, t) != 0;
      return ExprMgr_lt(x, trux_enc_word_ensure_sign(trux_enc_term_to_expr_recur(arg(0), sg), sg), trux_enc_word_ensure_sign(trux_enc_term_to_expr_recur(arg(1), sg), sg));
    }
    if (trux_term_is_leq(s, t)) return ExprMgr_le(x, L(), R(), st);
    if (trux_term_is_bv_uleq(s, t) || trux_term_is_bv_sleq(s, t)) {
      const bool sg = trux_term_is_bv_sleq(s, t) != 0;
      return ExprMgr_le(x, trux_enc_word_ensure_sign(trux_enc_term_to_expr_recur(arg(0), sg), sg), trux_enc_word_ensure_sign(trux_enc_term_to_expr_recur(arg(1), sg), sg), st);
    }
    if (trux_term_is_plus(s, t)) return ExprMgr_plus(x, L(), R());
    if (trux_term_is_bv_plus(s, t)) return fixed(a, b), ExprMgr_plus(x, a, b);
    if (trux_term_is_bv_minus(s, t)) return fixed(a, b), ExprMgr_minus(x, a, b);
    if (trux_term_is_bv_neg(s, t)) {
      node_ptr v = L();
      trux_is_bv_type(s, trux_term_get_type(t), &w);
      // Negation is written as 0 - v. The zero takes its sign from the translated operand and not
      // from the flag, since a variable keeps its declared type whatever flag was passed.
      return ExprMgr_minus(x, word_zero((int)w, is_signed(v)), v);
    }
    if (trux_term_is_times(s, t)) return ExprMgr_times(x, L(), R());
    if (trux_term_is_bv_times(s, t)) return fixed(a, b), ExprMgr_times(x, a, b);
    if (trux_term_is_divide(s, t)) return ExprMgr_divide(x, L(), R());
    if (trux_term_is_bv_concat(s, t)) return fixed(a, b), ExprMgr_word_concatenate(x, a, b);
    if (trux_term_is_bv_extract(s, t, &hi, &lo)) return ExprMgr_word_bit_select(x, L(), find(COLON, num((int)hi), num((int)lo)));
    // The shift amount is always made unsigned, whatever the sign of the shifted word.
    if (trux_term_is_bv_lshl(s, t)) return ExprMgr_word_left_shift(x, L(), trux_enc_word_ensure_sign(R(), false));
    if (trux_term_is_bv_lshr(s, t) || trux_term_is_bv_ashr(s, t)) {
      return ExprMgr_word_right_shift(x, L(), trux_enc_word_ensure_sign(R(), false));
    }
    if (trux_term_is_bv_zext(s, t, &amount) || trux_term_is_bv_sext(s, t, &amount)) {
      return ExprMgr_word_extend(x, L(), num((int)amount), st);
    }
    if (trux_term_is_bv_udiv(s, t) || trux_term_is_bv_sdiv(s, t)) {
      const bool sg = trux_term_is_bv_sdiv(s, t) != 0;
      node_ptr d = trux_enc_term_to_expr_recur(arg(1), sg);
      if ((node_get_type(d) == NUMBER_UNSIGNED_WORD || node_get_type(d) == NUMBER_SIGNED_WORD) &&
          WordNumber_get_unsigned_value((WordNumber_ptr)car(d)) == 0) {
        return ExprMgr_not(x, d);  // division by zero gives the word of all ones
      }
      return ExprMgr_divide(x, trux_enc_word_ensure_sign(L(), sg), trux_enc_word_ensure_sign(d, sg));
    }
    if (trux_term_is_bv_urem(s, t) || trux_term_is_bv_srem(s, t)) {
      const bool sg = trux_term_is_bv_srem(s, t) != 0;
      // As with the comparisons, the sign comes from the solver operator, and both operands are
      // brought to it.
      return ExprMgr_mod(x, trux_enc_word_ensure_sign(trux_enc_term_to_expr_recur(arg(0), sg), sg), trux_enc_word_ensure_sign(trux_enc_term_to_expr_recur(arg(1), sg), sg));
    }
    if (trux_term_is_floor(s, t)) return ExprMgr_simplify_floor(x, st, L());
    if (trux_term_is_int_to_bv(s, t)) {
      // The target width is not an argument of the term; it is read from the type of the result.
      trux_is_bv_type(s, trux_term_get_type(t), &w);
      return ExprMgr_cast_to_unsigned_word(x, ExprMgr_number(x, (int)w), L());
    }
    // Tried last; a null result means the term matches no known form and falls through to the
    // unsupported error.
    if (node_ptr c = congruence(t, sign); c != nullptr) return c;
    unsupported(t, "trux_enc_term_to_expr_recur");
  }

  // a = b modulo m (the solver's own atom, met in interpolants and in
  // projections of integer constraints): m divides a - b, written as
  // (a - b) mod m = 0. Null for any other term; a modulus beyond the
  // machine integers has no number node and is left unsupported.
  node_ptr congruence(trux_term t, bool sign)
  {
    mpz_t m;
    mpz_init(m);
    // The modulus is copied to an int before m is cleared, and it counts only when positive and
    // within int range. For m = 3, the term 7 = 1 becomes (7 - 1) mod 3 = 0, which holds. Since
    // the result is compared with 0, the rounding of mod on negative differences does not matter:
    // -6 mod 3 is 0 either way.
    const bool is_congr = trux_term_is_int_modular_congruence(s, t, m) == 1 && trux_term_arity(t) == 2;
    const bool fits = mpz_sgn(m) > 0 && mpz_fits_sint_p(m) != 0;
    const int modulus = fits ? (int)mpz_get_si(m) : 0;
    mpz_clear(m);
    if (!is_congr || !fits) return nullptr;
    node_ptr a = trux_enc_term_to_expr_recur(trux_term_get_arg(t, 0), sign);
    node_ptr b = trux_enc_term_to_expr_recur(trux_term_get_arg(t, 1), sign);
    node_ptr diff = ExprMgr_minus(x, a, b);
    return ExprMgr_equal(x, ExprMgr_mod(x, diff, ExprMgr_number(x, modulus)), ExprMgr_number(x, 0), st);
  }
};

// Common entry of all the back translations: it gathers the managers once, binds the encoder's
// memo and runs the recursion from the root term. At verbosity 6 or more the result is also
// logged, which prints the whole formula on each call, memoised or not.
node_ptr back(TruxEnc_ptr enc, trux_term term, bool sign, bool untimed)
{
  TarvoEnv_ptr env = env_of(enc);
  SymbTable_ptr st = st_of(enc);
  Back b{enc,       TruxEnc_get_environment(enc), env, st, SymbTable_get_type_checker(st), exprs_of(env), nodes_of(env),
         untimed, *(Memo*)trux_enc_term2expr_memo(enc)};
  node_ptr r = b.trux_enc_term_to_expr_recur(term, sign);
  if (opt_verbose_level_ge(OptsHandler_of(env), 6)) {
    Logger_log(Logger_of(env), "\nFormula from term \n%s\n", printed(env, r).c_str());
  }
  return r;
}

}  // namespace

node_ptr TruxEnc_expr_to_untimed_expr(TruxEnc_ptr enc, node_ptr expr)
{
  return ExprMgr_untimed(exprs_of(env_of(enc)), st_of(enc), expr);
}

node_ptr TruxEnc_expr_to_untimed_expr_explicit_time(TruxEnc_ptr enc, node_ptr expr, int t)
{
  return ExprMgr_untimed_explicit_time(exprs_of(env_of(enc)), st_of(enc), expr, t);
}

node_ptr TruxEnc_term_to_timed_expr(TruxEnc_ptr enc, trux_term term) { return back(enc, term, false, false); }

node_ptr TruxEnc_term_to_timed_expr_with_sign(TruxEnc_ptr enc, trux_term term, bool is_signed)
{
  return back(enc, term, is_signed, false);
}

node_ptr TruxEnc_term_to_untimed_expr(TruxEnc_ptr enc, trux_term term)
{
  // Works in two passes, first to a timed expression and then to one relative to its own time.
  // This accepts constants at any step, whereas the optimised variant builds the untimed form
  // directly and is limited to steps 0 and 1.
  return TruxEnc_expr_to_untimed_expr(enc, back(enc, term, false, false));
}

node_ptr TruxEnc_term_to_untimed_expr_optimized(TruxEnc_ptr enc, trux_term term) { return back(enc, term, false, true); }

node_ptr TruxEnc_term_to_untimed_expr_with_sign_optimized(TruxEnc_ptr enc, trux_term term, bool is_signed)
{
  return back(enc, term, is_signed, true);
}

trux_term TruxEnc_expr_get_value(TruxEnc_ptr enc, node_ptr expr)
{
  trux_env s = TruxEnc_get_environment(enc);
  // Encodes the expression and asks the solver's current model for its value; it does not solve by
  // itself. On failure the message is printed and the error term still returned, so callers must
  // test the result with TRUX_ERROR_TERM.
  trux_term v = trux_get_model_value(s, TruxEnc_expr_to_term(enc, expr));
  if (TRUX_ERROR_TERM(v)) trux_print_last_error(StreamMgr_get_error_stream(StreamMgr_of(env_of(enc))), s);
  return v;
}

trux_term TruxEnc_expr_get_value_at_time(TruxEnc_ptr enc, node_ptr expr, int t)
{
  return TruxEnc_expr_get_value(enc, TruxEnc_expr_to_timed_expr(enc, expr, t));
}

node_ptr Trux_model_extract_predicate_value(TruxEnc_ptr enc, node_ptr expr, int t)
{
  trux_env s = TruxEnc_get_environment(enc);
  ExprMgr_ptr x = exprs_of(env_of(enc));
  trux_term v = TruxEnc_expr_get_value_at_time(enc, expr, t);
  if (TRUX_ERROR_TERM(v)) return nullptr;
  if (trux_term_is_true(s, v)) return ExprMgr_true(x);
  if (trux_term_is_false(s, v)) return ExprMgr_false(x);
  // A predicate's value may also come back as a number: 0 is FALSE and any other integer TRUE. A
  // fraction such as 1/2 cannot stand for a truth value and is an internal error.
  if (trux_term_is_number(s, v)) {
    mpq_t q;
    mpq_init(q);
    // Both facts are taken from q before it is cleared, and the clearing comes before the error
    // call, which does not return.
    const bool integral = trux_term_to_number(s, v, q) == 0 && mpz_cmp_ui(mpq_denref(q), 1) == 0;
    const bool zero = mpq_sgn(q) == 0;
    mpq_clear(q);
    if (!integral) ErrorMgr_internal_error(ErrorMgr_of(env_of(enc)), "Unexpected error in model conversion");
    return zero ? ExprMgr_false(x) : ExprMgr_true(x);
  }
  return nullptr;
}

node_ptr TruxEnc_get_theory_lemmas(TruxEnc_ptr enc)
{
  trux_term* lemmas = nullptr;
  const int n = trux_retrieve_theory_lemmas(TruxEnc_get_environment(enc), &lemmas);
  // A failed call and an empty answer are treated alike: the array is released and null is
  // returned.
  if (n <= 0) {
    trux_free(lemmas);
    return nullptr;
  }
  NodeMgr_ptr nodes = nodes_of(env_of(enc));
  node_ptr list = nullptr;
  // Each lemma is put in front of the list, so lemmas 0, 1, 2 end up as 2, 1, 0. The array of
  // terms belongs to this function and is freed once all are translated.
  for (int i = 0; i < n; ++i) list = NodeMgr_cons(nodes, TruxEnc_term_to_timed_expr(enc, lemmas[i]), list);
  trux_free(lemmas);
  return list;
}


node_ptr TruxEnc_normalize_expr(TruxEnc_ptr enc, node_ptr expr)
{
  TarvoEnv_ptr env = env_of(enc);
  SymbTable_ptr st = st_of(enc);
  ExprMgr_ptr x = exprs_of(env);
  NodeMgr_ptr nodes = nodes_of(env);
  // The type and the timing are taken from the original expression, because the solver term loses
  // both word signs and the difference between boolean and one-bit elements. They steer the
  // translation back and the repairs below.
  SymbType_ptr type = TypeChecker_get_expression_type(SymbTable_get_type_checker(st), expr, nullptr);
  const bool timed = ExprMgr_is_timed(x, expr, nullptr);
  trux_term term = TruxEnc_expr_to_term(enc, expr);
  bool sign = false, booleans = false;
  const bool array = type != nullptr && (SymbType_is_wordarray(type) || SymbType_is_intarray(type));
  if (array) {
    SymbType_ptr elem = type;
    // Goes down to the innermost element type, so that nested arrays get the sign and the boolean
    // repair of their final values.
    while (SymbType_is_wordarray(elem) || SymbType_is_intarray(elem)) {
      elem = SymbType_is_wordarray(elem) ? SymbType_get_wordarray_subtype(elem) : SymbType_get_intarray_subtype(elem);
    }
    sign = SymbType_is_signed_word(elem);
    booleans = SymbType_is_boolean(elem);
  } else if (type != nullptr) {
    // A signed word is read back signed too: the solver may fold it to a
    // bare bit-vector constant, and read unsigned -0sd8_1 would come back
    // as 0ud8_255, of another type and another value under the signed
    // comparisons.
    sign = SymbType_is_signed_word(type);
  }
  node_ptr r = timed ? TruxEnc_term_to_timed_expr_with_sign(enc, term, sign)
                     : TruxEnc_term_to_untimed_expr_with_sign_optimized(enc, term, sign);
  if (array) {
    // Rebuild the chain of writes: boolean values back from bit-vectors of
    // width one, and the constant array typed as the expression.
    std::vector<std::pair<node_ptr, node_ptr>> writes;
    // Peels the writes from the outermost inwards, which is from the last write to the first,
    // until the underlying array is reached.
    node_ptr base = r;
    while (base != nullptr && node_get_type(base) == WAWRITE) {
      writes.emplace_back(car(cdr(base)), cdr(cdr(base)));
      base = car(base);
    }
    auto conv = [&](node_ptr v) {
      // Values that are already TRUE or FALSE, and arrays whose elements are not boolean, need no
      // conversion.
      if (!booleans || v == nullptr || node_get_type(v) == TRUEEXP || node_get_type(v) == FALSEEXP) return v;
      return ExprMgr_word1_to_bool(x, v);
    };
    if (base != nullptr && node_get_type(base) == CONST_ARRAY) {
      // The type node read back from the solver would say word of width one for boolean elements,
      // so it is replaced by the expression's own type. A base that is not a constant array, such
      // as a variable, is kept unchanged.
      base = NodeMgr_find_node(nodes, CONST_ARRAY, NodeMgr_find_node(nodes, ITYPE, SymbType_to_node(type, nodes), nullptr),
                               conv(cdr(base)));
    }
    // Puts the writes back in reverse order of collection, the innermost first. The order matters
    // when two writes hit the same index, since the outermost one must win.
    for (auto it = writes.rbegin(); it != writes.rend(); ++it) {
      base = NodeMgr_find_node(nodes, WAWRITE, base, NodeMgr_find_node(nodes, WAWRITE, it->first, conv(it->second)));
    }
    return base;
  }
  if (type != nullptr && SymbType_is_real(type)) {
    // The solver may simplify a real expression to a whole number, which reads back as an integer
    // literal and changes the type. For a numeric term the literal is rebuilt as a real, so 3
    // becomes 3.0.
    SymbType_ptr rt = TypeChecker_get_expression_type(SymbTable_get_type_checker(st), r, nullptr);
    if (rt != nullptr && SymbType_is_integer(rt)) {
      if (trux_term_is_number(TruxEnc_get_environment(enc), term)) {
        auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
        std::string text = term_text(term) + ".0";
        return NodeMgr_find_node(nodes, NUMBER_REAL, (node_ptr)UStringMgr_find_string(strings, text.c_str()), nullptr);
      }
      return TruxEnc_term_to_timed_expr(enc, term);
    }
  }
  return r;
}

node_ptr TruxEnc_read_smt_formula(TruxEnc_ptr enc, FILE* file, bool smtlib2)
{
  trux_env s = TruxEnc_get_environment(enc);
  trux_term t = smtlib2 ? trux_from_smtlib2_file(s, file) : trux_from_smtlib1_file(s, file);
  // A file that cannot be parsed gives null, with no message from here. Symbols in the formula
  // that are not the encoder's constants come back as identifiers of their own name, through
  // timed_var.
  if (TRUX_ERROR_TERM(t)) return nullptr;
  return TruxEnc_term_to_untimed_expr(enc, t);
}
