// The older solver vocabulary over the current function API.
#include "kavri/core/parvend/compat/truxCompat.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/utils/WordNumberMgr.h"

// Name of the API-call trace file the next encoder opens (not a copy).
const char* trux_trace_filename_ = nullptr;

namespace {


std::string text_of(trux_term t)
{
  // The solver's string is copied and released here, so callers never own it; a null result
  // becomes an empty text.
  char* s = trux_term_repr(t);
  std::string r = s != nullptr ? s : "";
  trux_free(s);
  return r;
}

std::string decl_name(trux_term t)
{
  char* s = trux_decl_get_name(trux_term_get_decl(t));
  std::string r = s != nullptr ? s : "";
  trux_free(s);
  return r;
}

// Right operands of chains of =, <=, + and * continue the loop, so long
// right-nested chains take no extra depth.
void trux_term_pretty_repr_rec(trux_env env, trux_term t, std::string& out)
{
  for (;;) {
    const char* infix = nullptr;
    // Connectives bracket both operands, so a conjunction of a and b reads "(a) & (b)". Boolean
    // equivalence is caught here, ahead of the " = " test further down.
    if (trux_term_is_and(env, t) || trux_term_is_or(env, t) || trux_term_is_iff(env, t)) {
      const char* op = trux_term_is_and(env, t) ? ") & (" : trux_term_is_or(env, t) ? ") | (" : ") <-> (";
      out += "(";
      trux_term_pretty_repr_rec(env, trux_term_get_arg(t, 0), out);
      out += op;
      trux_term_pretty_repr_rec(env, trux_term_get_arg(t, 1), out);
      out += ")";
      return;
    }
    if (trux_term_is_not(env, t)) {
      out += "!(";
      trux_term_pretty_repr_rec(env, trux_term_get_arg(t, 0), out);
      out += ")";
      return;
    }
    // The void cast lets one statement append the text and leave the function.
    if (trux_term_is_true(env, t)) return void(out += "TRUE");
    if (trux_term_is_false(env, t)) return void(out += "FALSE");
    if (trux_term_is_equal(env, t)) infix = " = ";
    else if (trux_term_is_leq(env, t)) infix = " <= ";
    else if (trux_term_is_plus(env, t)) infix = " + ";
    else if (trux_term_is_times(env, t)) infix = " * ";
    if (infix != nullptr) {
      trux_term_pretty_repr_rec(env, trux_term_get_arg(t, 0), out);
      out += infix;
      // For a + (b + c), "a + " is written and the loop goes round with b + c as t, giving "a + b
      // + c". The left operand still recurses, so a left-nested chain costs one call per level.
      t = trux_term_get_arg(t, 1);
      continue;
    }
    if (trux_term_is_number(env, t)) return void(out += text_of(t));
    if (trux_term_is_constant(env, t)) return void(out += decl_name(t));
    if (trux_term_is_uf(env, t)) {
      out += decl_name(t) + "(";
      for (size_t i = 0; i < trux_term_arity(t); ++i) {
        if (i > 0) out += ", ";
        trux_term_pretty_repr_rec(env, trux_term_get_arg(t, i), out);
      }
      out += ")";
      return;
    }
    if (trux_term_is_term_ite(env, t)) {
      out += "ITE(";
      for (size_t i = 0; i < 3; ++i) {
        if (i > 0) out += ", ";
        trux_term_pretty_repr_rec(env, trux_term_get_arg(t, i), out);
      }
      out += ")";
      return;
    }
    // Whatever matched no case above, with everything below it, appears in the solver's own
    // notation.
    out += text_of(t);
    return;
  }
}

}  // namespace

// Accepted and ignored: the theory numbers make_solver passes have no effect, and its
// configuration options do the work instead.
int trux_add_theory(trux_env, int) { return 0; }
int trux_set_theory_combination(trux_env, int) { return 0; }
// An implication from trux_make_implies is requested as a disjunction with a negated left side, so
// trux_term_is_or is the test that can match it.
int trux_term_is_implies(trux_env, trux_term) { return 0; }
int trux_term_is_xor(trux_env, trux_term) { return 0; }
int trux_term_is_bool_ite(trux_env, trux_term) { return 0; }
int trux_term_is_lt(trux_env, trux_term) { return 0; }
int trux_term_is_gt(trux_env, trux_term) { return 0; }
int trux_term_is_geq(trux_env, trux_term) { return 0; }
int trux_term_is_minus(trux_env, trux_term) { return 0; }
int trux_term_is_negate(trux_env, trux_term) { return 0; }

trux_decl trux_declare_variable(trux_env env, const char* name, trux_type type)
{
  // A variable is declared as a function symbol whose type is not a function type, so both kinds
  // share this call.
  return trux_declare_function(env, name, type);
}

trux_decl trux_declare_uif(trux_env env, const char* name, trux_type ret, size_t n, trux_type* args)
{
  // The return type comes before the arguments in this signature but last in the solver's call. If
  // the function type cannot be built, the caller gets a null declaration and tests it with
  // TRUX_ERROR_DECL, as for a declaration that failed.
  trux_type ft = trux_get_function_type(env, args, n, ret);
  if (TRUX_ERROR_TYPE(ft)) return trux_decl{nullptr};
  return trux_declare_function(env, name, ft);
}

trux_term trux_make_uif(trux_env env, trux_decl d, trux_term* args) { return trux_make_uf(env, d, args); }
// Applies t's own declaration to new arguments. No count is passed, so args must hold as many
// terms as that declaration takes.
trux_term trux_replace_args(trux_env env, trux_term t, trux_term* args)
{
  return trux_make_term(env, trux_term_get_decl(t), args);
}

trux_term trux_make_ite(trux_env env, trux_term c, trux_term a, trux_term b)
{
  // Boolean branches become (!c | a) & (c | b): with c true the first clause leaves a, with c
  // false the second leaves b. Only a's type is examined, so b must be of the same kind. The error
  // test comes first so that no type is asked of an error term.
  if (!TRUX_ERROR_TERM(a) && trux_is_bool_type(env, trux_term_get_type(a))) {
    return trux_make_and(env, trux_make_or(env, trux_make_not(env, c), a), trux_make_or(env, c, b));
  }
  return trux_make_term_ite(env, c, a, b);
}
trux_term trux_make_xor(trux_env env, trux_term a, trux_term b) { return trux_make_not(env, trux_make_iff(env, a, b)); }
trux_term trux_make_implies(trux_env env, trux_term a, trux_term b) { return trux_make_or(env, trux_make_not(env, a), b); }
// Multiplication by -1 is the base of subtraction, and through it of the ceiling, cosine and arc
// cosine below.
trux_term trux_make_negate(trux_env env, trux_term a) { return trux_make_times(env, trux_make_number(env, "-1"), a); }
trux_term trux_make_minus(trux_env env, trux_term a, trux_term b) { return trux_make_plus(env, a, trux_make_negate(env, b)); }
// Strict order is the negation of the opposite <=: a < b holds exactly when b <= a does not. For 3
// < 3, 3 <= 3 is true, so the result is false.
trux_term trux_make_lt(trux_env env, trux_term a, trux_term b) { return trux_make_not(env, trux_make_leq(env, b, a)); }
trux_term trux_make_gt(trux_env env, trux_term a, trux_term b) { return trux_make_not(env, trux_make_leq(env, a, b)); }
trux_term trux_make_geq(trux_env env, trux_term a, trux_term b) { return trux_make_leq(env, b, a); }

char* trux_term_get_name(trux_env, trux_term t)
{
  trux_decl d = trux_term_get_decl(t);
  if (TRUX_ERROR_DECL(d)) return nullptr;
  return trux_decl_get_name(d);
}

int trux_term_is_boolean_var(trux_env env, trux_term t)
{
  return trux_term_is_constant(env, t) && trux_is_bool_type(env, trux_term_get_type(t)) ? 1 : 0;
}

int trux_print_last_error(FILE* f, trux_env env) { return fprintf(f, "Parvend error: %s\n", trux_last_error_message(env)); }

trux_term trux_get_unsat_core_term(trux_env env)
{
  size_t n = 0;
  trux_term* core = trux_get_unsat_core(env, &n);
  // A null core gives an error term, whereas a core without members gives true, so callers can
  // tell the two apart.
  if (core == nullptr) return trux_term{nullptr};
  trux_term r = trux_make_true(env);
  for (size_t i = 0; i < n; ++i) r = trux_make_and(env, r, core[i]);
  // Only the array is released; the conjunction in r is what the caller keeps.
  trux_free(core);
  return r;
}

int trux_retrieve_theory_lemmas(trux_env env, trux_term** lemmas)
{
  size_t n = 0;
  *lemmas = trux_get_theory_lemmas(env, &n);
  // On -1 the caller's pointer is null, so there is no array to free.
  if (*lemmas == nullptr) return -1;
  return (int)n;
}

// Width 8 gives 13, and trux_enum_to_type takes the 5 off again. Arrays share code 1 with
// unrecognised types, so that code cannot be turned back into a type.
int trux_type_to_enum(trux_env env, trux_type t)
{
  size_t w = 0;
  trux_type i, e;
  if (trux_is_bool_type(env, t)) return 0;
  if (trux_is_integer_type(env, t)) return 2;
  if (trux_is_rational_type(env, t)) return 3;
  if (trux_is_array_type(env, t, &i, &e)) return 1;
  if (trux_is_bv_type(env, t, &w)) return (int)w + 5;
  return 1;
}

trux_type trux_enum_to_type(trux_env env, int code)
{
  switch (code) {
    case 0: return trux_get_bool_type(env);
    case 2: return trux_get_integer_type(env);
    case 3: return trux_get_rational_type(env);
    default: break;
  }
  // Bit-vector codes start at 6, for width 1; codes 1, 4, 5 and negative ones end in the null
  // type.
  if (code > 5) return trux_get_bv_type(env, (size_t)(code - 5));
  return trux_type{nullptr};
}

char* trux_term_pretty_repr(trux_env env, trux_term t)
{
  std::string out;
  trux_term_pretty_repr_rec(env, t, out);
  // Allocated with malloc because callers release it with free, not trux_free; the extra byte
  // holds the terminator.
  char* r = (char*)malloc(out.size() + 1);
  memcpy(r, out.c_str(), out.size() + 1);
  return r;
}

// Works on the printed text to stay exact. For 25e-3 the mantissa is 25 and p is -3, so power is
// "1/1000" and the product is 25/1000; for 2e3 power is "1000". No floating-point value is
// involved.
trux_term trux_term_make_exp_number(TarvoEnv_TAG* tenv, trux_env env, node* number)
{
  char* printed = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(tenv, ENV_WFF_PRINTER), number);
  std::string text = printed != nullptr ? printed : "";
  free(printed);
  size_t e = text.find('e');
  if (e == std::string::npos) e = text.find('E');
  // Digits without an exponent occur too: TruxEnc_value_to_expr stores integers too large for a
  // literal as NUMBER_EXP nodes.
  if (e == std::string::npos) return trux_make_number(env, text.c_str());
  trux_term mantissa = trux_make_number(env, text.substr(0, e).c_str());
  int p = 0;
  (void)util_str2int(text.c_str() + e + 1, &p);
  const std::string zeros((size_t)(p >= 0 ? p : -p), '0');
  const std::string power = p >= 0 ? "1" + zeros : "1/1" + zeros;
  return trux_make_times(env, mantissa, trux_make_number(env, power.c_str()));
}

WordNumber_ptr trux_term_repr_bv(TarvoEnv_TAG* tenv, const char* text)
{
  if (text == nullptr) return nullptr;
  const char* bar = strchr(text, '_');
  // Rejects a text with no underscore, with nothing before it or with nothing after it.
  if (bar == nullptr || bar == text || bar[1] == '\0') return nullptr;
  // The solver puts the value first and the word reader wants the width first: "5_8", value 5 in
  // width 8, becomes "0d8_5". Staying with text keeps digits beyond 64 bits.
  const std::string word = "0d" + std::string(bar + 1) + "_" + std::string(text, (size_t)(bar - text));
  auto words = (WordNumberMgr_ptr)TarvoEnv_get_value(tenv, ENV_WORD_NUMBER_MGR);
  return WordNumberMgr_parsed_string_to_word_number(words, word.c_str(), nullptr);
}

// The string must stay alive until make_solver has read it. That function then sets the name back
// to null, so one call here traces one encoder.
void trux_set_tracing_filename(const char* name) { trux_trace_filename_ = name; }
const char* trux_get_tracing_filename(void) { return trux_trace_filename_; }

trux_term trux_make_bv_lsl(trux_env env, trux_term a, trux_term b) { return trux_make_bv_lshl(env, a, b); }
trux_term trux_make_bv_lsr(trux_env env, trux_term a, trux_term b) { return trux_make_bv_lshr(env, a, b); }
trux_term trux_make_bv_asr(trux_env env, trux_term a, trux_term b) { return trux_make_bv_ashr(env, a, b); }
// The four comparisons from here on swap their operands: a > b is built as b < a, and a >= b as b
// <= a.
trux_term trux_make_bv_sgt(trux_env env, trux_term a, trux_term b) { return trux_make_bv_slt(env, b, a); }
trux_term trux_make_bv_ugt(trux_env env, trux_term a, trux_term b) { return trux_make_bv_ult(env, b, a); }
trux_term trux_make_bv_sgeq(trux_env env, trux_term a, trux_term b) { return trux_make_bv_sleq(env, b, a); }
trux_term trux_make_bv_ugeq(trux_env env, trux_term a, trux_term b) { return trux_make_bv_uleq(env, b, a); }

trux_term trux_make_ceil(trux_env env, trux_term x)
{
  // Uses ceil(x) = -floor(-x): for 2.3, floor(-2.3) is -3 and the result is 3.
  return trux_make_negate(env, trux_make_floor(env, trux_make_negate(env, x)));
}

// The signs choose the rounding. -7 / 2 is -3.5 with differing signs, so the ceiling gives -3; -7
// / -2 is 3.5 with equal signs, so the floor gives 3.
trux_term trux_make_int_divide(trux_env env, trux_term a, trux_term b)
{
  trux_term zero = trux_make_number(env, "0");
  // Both flags mean "not negative", so zero counts with the positive numbers; 0 / -2 takes the
  // ceiling branch and still gives 0.
  trux_term na = trux_make_leq(env, zero, a), nb = trux_make_leq(env, zero, b);
  trux_term same = trux_make_or(env, trux_make_and(env, na, nb),
                                trux_make_and(env, trux_make_not(env, na), trux_make_not(env, nb)));
  trux_term q = trux_make_divide(env, a, b);
  return trux_make_ite(env, same, trux_make_floor(env, q), trux_make_ceil(env, q));
}

trux_term trux_make_cos(trux_env env, trux_term x)
{
  // cos(x) = sin(pi/2 - x), with pi as the solver's own term, so no rounded decimal enters the
  // formula.
  trux_term half_pi = trux_make_divide(env, trux_make_pi(env), trux_make_number(env, "2"));
  return trux_make_sin(env, trux_make_minus(env, half_pi, x));
}
trux_term trux_make_tan(trux_env env, trux_term x) { return trux_make_divide(env, trux_make_sin(env, x), trux_make_cos(env, x)); }
trux_term trux_make_acos(trux_env env, trux_term x)
{
  // Follows from asin(x) + acos(x) = pi/2.
  return trux_make_minus(env, trux_make_times(env, trux_make_number(env, "1/2"), trux_make_pi(env)), trux_make_asin(env, x));
}
trux_term trux_make_sqrt(trux_env env, trux_term x) { return trux_make_pow(env, x, trux_make_number(env, "1/2")); }
trux_term trux_make_atan(trux_env env, trux_term x)
{
  // atan(x) = asin(x / sqrt(1 + x*x)); at x = 1 that is asin(1/sqrt(2)), or pi/4. The sum is at
  // least 1 for real x, so the divisor is never zero.
  trux_term r = trux_make_sqrt(env, trux_make_plus(env, trux_make_number(env, "1"), trux_make_times(env, x, x)));
  return trux_make_asin(env, trux_make_divide(env, x, r));
}

int trux_term_is_bv_lsl(trux_env env, trux_term t) { return trux_term_is_bv_lshl(env, t); }
int trux_term_is_bv_lsr(trux_env env, trux_term t) { return trux_term_is_bv_lshr(env, t); }
int trux_term_is_bv_asr(trux_env env, trux_term t) { return trux_term_is_bv_ashr(env, t); }
// A greater-than is requested as a swapped less-than, so code that inspects terms has to look for
// the less-than forms instead.
int trux_term_is_bv_ugt(trux_env, trux_term) { return 0; }
int trux_term_is_bv_sgt(trux_env, trux_term) { return 0; }
int trux_term_is_bv_ugeq(trux_env, trux_term) { return 0; }
int trux_term_is_bv_sgeq(trux_env, trux_term) { return 0; }
int trux_term_is_ceil(trux_env, trux_term) { return 0; }
int trux_term_is_int_divide(trux_env, trux_term) { return 0; }
int trux_term_is_cos(trux_env, trux_term) { return 0; }
int trux_term_is_tan(trux_env, trux_term) { return 0; }
int trux_term_is_acos(trux_env, trux_term) { return 0; }
int trux_term_is_atan(trux_env, trux_term) { return 0; }
int trux_term_is_sqrt(trux_env, trux_term) { return 0; }
char* trux_to_trux(trux_env, trux_term) { return nullptr; }
int trux_to_trux_file(trux_env, trux_term, FILE*) { return -1; }
// Returning 0 lets tcctrux_enc_init make this call without touching the store.
int trux_tcc_add_theory(trux_tcc_env, int) { return 0; }
// The output term is left unwritten here and in trux_tcc_get_implied, so callers must test for -1
// before reading it.
int trux_tcc_get_reason(trux_tcc_env, trux_term, trux_term*) { return -1; }
int trux_tcc_has_implied(trux_tcc_env) { return 0; }
int trux_tcc_get_implied(trux_tcc_env, trux_term*) { return -1; }
int trux_tcc_all_sat(trux_tcc_env) { return -1; }
