/*
 * Moves numbers between expression nodes, decimal or fraction text and GMP rationals, and rewrites
 * expressions on top of that. Texts are read into an mpq, computed on without rounding, and
 * written back as nodes with the sign held outside in a UMINUS. The rewriting half walks node
 * graphs to substitute names, shift times, split implications, clear constant denominators from
 * relations and drop equalities that a table of possible values rules out. State lives in the
 * environment's managers, and walk memos last for one call. Strings handed out through char
 * pointers belong to the caller.
 */
#include "dravin/core/flow/dravinExact.h"

#include <gmp.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "dravin/core/flow/dravinExactPoly.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/fsm/sexp/SexpInliner.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

TarvoEnv_ptr env_of(ExprMgr_ptr exprs) { return EnvObject_get_environment(ENV_OBJECT(exprs)); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }

// The text has the form f'3/4. Readers in this code take the numerator from position 2 up to the
// slash and the denominator after it, so the two-character prefix and the single slash must stay.
// Callers pass unsigned digits and put a sign around the node.
node_ptr frac_node(TarvoEnv_ptr env, const std::string& num, const std::string& den)
{
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  std::string text = "f'" + num + "/" + den;
  return NodeMgr_find_node(nodes_of(env), NUMBER_FRAC, (node_ptr)UStringMgr_find_string(strings, text.c_str()), nullptr);
}

// Valid just for node kinds whose car holds a string, such as NUMBER_FRAC, NUMBER_REAL and
// NUMBER_EXP. A NUMBER keeps an integer there, which would be read as a string pointer.
const char* text_of(node_ptr n) { return UStringMgr_get_string_text((string_ptr)car(n)); }

// Exact value of a decimal text such as 2.50, 1e-07 or -3.
bool decimal_to_mpq(const char* text, mpq_t out)
{
  // Digits are gathered without the point while exp10 counts the decimals: 2.50 gives mant 250 and
  // exp10 -2, hence 250/100, reduced to 5/2. All failing returns come before the first write to
  // out, so a rejected text leaves it unchanged.
  std::string mant;
  long exp10 = 0;
  bool neg = false, dot = false, digits = false;
  const char* p = text;
  if (*p == '-' || *p == '+') neg = *p++ == '-';
  for (; *p != '\0' && *p != 'e' && *p != 'E'; ++p) {
    if (*p == '.') {
      if (dot) return false;
      dot = true;
    } else if (*p >= '0' && *p <= '9') {
      mant += *p;
      digits = true;
      if (dot) --exp10;
    } else {
      return false;
    }
  }
  if (!digits) return false;
  if (*p == 'e' || *p == 'E') {
    char* end = nullptr;
    // The written exponent adds to the count of decimals: 2.5e3 has mant 25 and exp10 -1 + 3 = 2,
    // which gives 2500. An empty exponent or trailing characters reject the whole text.
    exp10 += strtol(p + 1, &end, 10);
    if (end == p + 1 || *end != '\0') return false;
  }
  mpz_t m, pow;
  mpz_init_set_str(m, mant.c_str(), 10);
  mpz_init(pow);
  mpz_ui_pow_ui(pow, 10, (unsigned long)std::labs(exp10));
  mpq_set_z(out, m);
  // mpq_set_z leaves the denominator at 1, so scaling the numerator up keeps the value canonical.
  // Writing a power of ten into the denominator can leave a common factor, and GMP arithmetic
  // expects canonical operands, so that branch must reduce.
  if (exp10 >= 0) {
    mpz_mul(mpq_numref(out), mpq_numref(out), pow);
  } else {
    mpz_set(mpq_denref(out), pow);
    mpq_canonicalize(out);
  }
  if (neg) mpq_neg(out, out);
  mpz_clear(m);
  mpz_clear(pow);
  return true;
}

}  // namespace

// The signs of both texts are combined into one outer minus: -3 and 4 give the unary minus of
// f'3/4, while -3 and -4 give plain f'3/4. A numerator starting with the digit 0 is taken as zero
// whatever the denominator, so callers must strip leading zeros first. The digits are not reduced.
node_ptr dravin_utils_num_frac(ExprMgr_ptr exprs, const char* num, const char* den)
{
  TarvoEnv_ptr env = env_of(exprs);
  if (num[0] == '0') return frac_node(env, "0", "1");
  const bool nneg = num[0] == '-', dneg = den[0] == '-';
  node_ptr f = frac_node(env, num + (nneg ? 1 : 0), den + (dneg ? 1 : 0));
  return nneg != dneg ? ExprMgr_unary_minus(exprs, f) : f;
}

// Returns two newly allocated strings that the caller frees. The pair is not always in lowest
// terms: 2.50 yields 250 and 100. A null enc skips the normalization and reads the node as it
// stands; node kinds outside the switch are treated as unreachable.
void dravin_utils_get_num_den_from_node(TarvoEnv_ptr env, TruxEnc_ptr enc, node_ptr n, char** num, char** den)
{
  if (enc != nullptr) n = TruxEnc_normalize_expr(enc, n);
  switch (node_get_type(n)) {
    case NUMBER:
    case NUMBER_REAL: {
      char* printed = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
      const std::string text = printed;
      free(printed);
      // A real literal in exponent form (the "%g" text of a small or large
      // double) is read by its value: the digit walk would keep the
      // exponent as digits (input: 1e-07 gave the fraction text f'1e-07/1).
      if (text.find_first_of("eE") != std::string::npos) {
        mpq_t q;
        mpq_init(q);
        if (decimal_to_mpq(text.c_str(), q)) {
          *num = mpz_get_str(nullptr, 10, mpq_numref(q));
          *den = mpz_get_str(nullptr, 10, mpq_denref(q));
          mpq_clear(q);
          return;
        }
        mpq_clear(q);
      }
      // The walk drops the point, skips leading zeros and counts the decimals in k: 0.05 gives
      // digits 5 and k 2, so 5 over 100. A minus sign is copied as the first character of digits.
      std::string digits;
      int k = 0;
      bool frac = false, started = false;
      for (char c : text) {
        if (c == '.') {
          frac = true;
          continue;
        }
        if (c != '0') started = true;
        if (started) digits += c;
        if (frac) ++k;
      }
      // A text made of zeros, such as 0.00, leaves digits empty, and an empty numerator could not
      // be read back as a number.
      if (digits.empty() || digits == "-") {
        *num = util_strsav("0");
        *den = util_strsav("1");
        return;
      }
      *num = util_strsav(digits.c_str());
      *den = util_strsav(("1" + std::string(k, '0')).c_str());
      return;
    }
    case UMINUS: {
      char *a = nullptr, *b = nullptr;
      // The operand is read with a null encoder, since any normalization was already done on the
      // whole expression above.
      dravin_utils_get_num_den_from_node(env, nullptr, car(n), &a, &b);
      // A negative operand loses its sign instead of getting a second one:
      // "--3" would read as the fraction text f'-3/1 (input: -(-3)).
      *num = util_strsav(a[0] == '-' ? a + 1 : ("-" + std::string(a)).c_str());
      *den = b;
      free(a);
      return;
    }
    case NUMBER_FRAC: {
      std::string text = text_of(n);
      const size_t slash = text.find('/');
      *num = util_strsav(text.substr(2, slash - 2).c_str());
      *den = util_strsav(text.substr(slash + 1).c_str());
      return;
    }
    default: UTILS_UNREACHABLE();
  }
}

// Literals other than exponent ones come back in fraction form without reduction, so 2.5 becomes
// f'25/10. Exponent literals go through the rational writer, so 1e-3 becomes f'1/1000 but 1e3
// becomes the plain NUMBER 1000.
node_ptr dravin_utils_num_frac_from_node(ExprMgr_ptr exprs, node_ptr n)
{
  TarvoEnv_ptr env = env_of(exprs);
  // An exponent literal is read by its value: the text walk has no reading
  // for one, and the flow-rate split hands these here (input: FLOW der(x) = 1e-3).
  if (node_get_type(n) == NUMBER_EXP) {
    mpq_t q;
    mpq_init(q);
    decimal_to_mpq(text_of(n), q);
    node_ptr r = dravin_utils_mpq_to_node(env, q);
    mpq_clear(q);
    return r;
  }
  char *num = nullptr, *den = nullptr;
  dravin_utils_get_num_den_from_node(env, nullptr, n, &num, &den);
  node_ptr r = dravin_utils_num_frac(exprs, num, den);
  free(num);
  free(den);
  return r;
}

// The two texts are converted separately and then divided, so the result carries ordinary double
// rounding. Use the mpq reader where the exact value matters.
double dravin_utils_node_to_double(TarvoEnv_ptr env, TruxEnc_ptr enc, node_ptr n)
{
  char *num = nullptr, *den = nullptr;
  dravin_utils_get_num_den_from_node(env, enc, n, &num, &den);
  const double r = strtod(num, nullptr) / strtod(den, nullptr);
  free(num);
  free(den);
  return r;
}

node_ptr dravin_utils_double_to_node(TarvoEnv_ptr env, double v)
{
  // Magnitudes below 1e-10 collapse to an exact zero. Others keep the six significant digits of
  // %g, so 0.12345678 is stored as 0.123457, and the text may be in exponent form, as 1e-07 is.
  if (v > -1e-10 && v < 1e-10) return frac_node(env, "0", "1");
  char buf[40];
  snprintf(buf, sizeof(buf), "%g", std::fabs(v));
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  node_ptr r = NodeMgr_find_node(nodes_of(env), NUMBER_REAL, (node_ptr)UStringMgr_find_string(strings, buf), nullptr);
  return v < 0 ? ExprMgr_unary_minus(exprs_of(env), r) : r;
}

char* dravin_utils_int2str(int v)
{
  // The first snprintf only measures the length. The string is allocated with malloc and passes to
  // the caller, who must free it.
  const int len = snprintf(nullptr, 0, "%d", v);
  auto s = (char*)malloc((size_t)len + 1);
  snprintf(s, (size_t)len + 1, "%d", v);
  return s;
}

// Asks the encoder whether e = 0 and then whether e < 0 normalizes to TRUE. The result 1 is what
// remains, so it also covers an expression for which neither relation could be decided, not just a
// positive one.
int dravin_utils_compare_node_num_zero(TruxEnc_ptr enc, node_ptr e)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(enc));
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr zero = dravin_utils_num_frac(exprs_of(env), "0", "1");
  auto holds = [&](int relation) {
    node_ptr r = TruxEnc_normalize_expr(enc, NodeMgr_find_node(nodes, relation, e, zero));
    return r != nullptr && node_get_type(r) == TRUEEXP;
  };
  if (holds(EQUAL)) return 0;
  if (holds(LT)) return -1;
  return 1;
}

// Decides the sign from the exact polynomial instead of an encoder. An expression that cannot be
// read, or that is not constant, yields 1 as a positive constant does.
int dravin_utils_compare_node_num_zero(TarvoEnv_ptr env, node_ptr e)
{
  DravinExactPoly p(env);
  if (!p.read(e)) return 1;
  mpq_t c;
  mpq_init(c);
  int sign = 1;
  if (p.is_constant(c)) sign = mpq_sgn(c);
  mpq_clear(c);
  return sign;
}

node_ptr dravin_utils_divide(ExprMgr_ptr exprs, node_ptr a, node_ptr b)
{
  TarvoEnv_ptr env = env_of(exprs);
  mpq_t qa, qb;
  mpq_init(qa);
  mpq_init(qb);
  node_ptr r = nullptr;
  // Two constants are divided exactly, so 7 by 2 gives f'7/2. When either side is not a constant,
  // or the divisor is zero, the quotient stays a symbolic DIVIDE node and no division is
  // attempted.
  if (dravin_utils_node_to_mpq(env, a, qa) && dravin_utils_node_to_mpq(env, b, qb) && mpq_sgn(qb) != 0) {
    mpq_div(qa, qa, qb);
    r = dravin_utils_mpq_to_node(env, qa);
  }
  mpq_clear(qa);
  mpq_clear(qb);
  // Not through ExprMgr_divide: it folds two integers by integer division.
  return r != nullptr ? r : NodeMgr_find_node(nodes_of(env), DIVIDE, a, b);
}

node_ptr dravin_utils_normalize_expr(TarvoEnv_ptr env, node_ptr e)
{
  DravinExactPoly p(env);
  // An expression the polynomial reader does not accept is returned unchanged, so a caller cannot
  // take the result to be in normal form.
  if (!p.read(e)) return e;
  return p.to_node();
}

// Accepts literals and any nesting of UMINUS over them; sums and products are left to
// dravin_utils_eval_expr. The caller initializes out. After a false result its content must not be
// used, since a fraction with a zero denominator is rejected after both parts were stored.
bool dravin_utils_node_to_mpq(TarvoEnv_ptr env, node_ptr n, mpq_ptr out)
{
  (void)env;
  if (n == nullptr) return false;
  switch (node_get_type(n)) {
    case NUMBER: mpq_set_si(out, node_get_int(n), 1); return true;
    case NUMBER_FRAC: {
      std::string text = text_of(n);
      const size_t slash = text.find('/');
      if (text.size() < 4 || slash == std::string::npos) return false;
      mpz_set_str(mpq_numref(out), text.substr(2, slash - 2).c_str(), 10);
      mpz_set_str(mpq_denref(out), text.substr(slash + 1).c_str(), 10);
      if (mpz_sgn(mpq_denref(out)) == 0) return false;
      mpq_canonicalize(out);
      return true;
    }
    case NUMBER_REAL:
    case NUMBER_EXP: return decimal_to_mpq(text_of(n), out);
    case UMINUS:
      if (!dravin_utils_node_to_mpq(env, car(n), out)) return false;
      mpq_neg(out, out);
      return true;
    default: return false;
  }
}

node_ptr dravin_utils_mpq_to_node(TarvoEnv_ptr env, mpq_srcptr q)
{
  mpq_t a;
  mpq_init(a);
  mpq_abs(a, q);
  node_ptr r;
  // Integers that fit an int become NUMBER nodes, anything else a fraction: 5 stays 5, while 2^40
  // becomes f'1099511627776/1. The test runs on the absolute value, so the lowest 32-bit int,
  // whose magnitude does not fit, also takes the fraction form.
  if (mpz_cmp_ui(mpq_denref(a), 1) == 0 && mpz_fits_sint_p(mpq_numref(a))) {
    r = NodeMgr_find_node(nodes_of(env), NUMBER, NODE_FROM_INT((int)mpz_get_si(mpq_numref(a))), nullptr);
  } else {
    char* n = mpz_get_str(nullptr, 10, mpq_numref(a));
    char* d = mpz_get_str(nullptr, 10, mpq_denref(a));
    r = frac_node(env, n, d);
    free(n);
    free(d);
  }
  mpq_clear(a);
  // The sign is taken from q, because a holds the magnitude, and wrapped around the node: -3/2
  // becomes UMINUS of f'3/2. Fraction texts made here therefore carry no minus.
  if (mpq_sgn(q) < 0) r = NodeMgr_find_node(nodes_of(env), UMINUS, r, nullptr);
  return r;
}

// Constants are read directly and the four operations and UMINUS are computed exactly. Any other
// node, including an operator not listed, goes whole to the value callback, which decides what
// counts as a variable. One failing operand or a division by zero makes the whole evaluation fail.
bool dravin_utils_eval_expr(TarvoEnv_ptr env, node_ptr e, const std::function<bool(node_ptr, mpq_ptr)>& value,
                            mpq_ptr out)
{
  if (e == nullptr) return false;
  if (dravin_utils_node_to_mpq(env, e, out)) return true;
  const int k = node_get_type(e);
  switch (k) {
    case PLUS: case MINUS: case TIMES: case DIVIDE: {
      mpq_t b;
      mpq_init(b);
      // The left value goes straight into out and the right one into b, so out already holds a
      // partial result if the right side fails.
      bool ok = dravin_utils_eval_expr(env, car(e), value, out) && dravin_utils_eval_expr(env, cdr(e), value, b);
      if (ok) {
        if (k == PLUS) mpq_add(out, out, b);
        if (k == MINUS) mpq_sub(out, out, b);
        if (k == TIMES) mpq_mul(out, out, b);
        if (k == DIVIDE) {
          if (mpq_sgn(b) == 0) {
            ok = false;
          } else {
            mpq_div(out, out, b);
          }
        }
      }
      mpq_clear(b);
      return ok;
    }
    case UMINUS:
      if (!dravin_utils_eval_expr(env, car(e), value, out)) return false;
      mpq_neg(out, out);
      return true;
    default: return value(e, out);
  }
}

namespace {

// Leaves are not descended into. Some keep an integer or a string in car, which a walk would treat
// as a node, and DOT and ARRAY names are replaced as a whole rather than piecewise.
bool is_replace_leaf(int k, bool attime_is_leaf)
{
  switch (k) {
    case ATTIME: return attime_is_leaf;
    case FAILURE: case ARRAY: case FALSEEXP: case TRUEEXP: case ATOM: case NUMBER: case DOT: case BIT:
    case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP:
    case WORDARRAY: case UWCONST: case SWCONST:
      return true;
    default: return false;
  }
}

node_ptr replace_rec(NodeMgr_ptr nodes, node_ptr e, st_table* map, std::unordered_map<node_ptr, node_ptr>& memo)
{
  if (e == nullptr) return nullptr;
  auto hit = memo.find(e);
  if (hit != memo.end()) return hit->second;
  node_ptr r;
  if (is_replace_leaf(node_get_type(e), true)) {
    // The image is inserted without being walked again, so a map of x to y and y to x swaps the
    // two instead of looping. A null from the lookup means unmapped, so nothing can be mapped to
    // null.
    auto image = (node_ptr)find_assoc(map, e);
    r = image != nullptr ? image : e;
  } else {
    r = NodeMgr_find_node(nodes, node_get_type(e), replace_rec(nodes, car(e), map, memo),
                          replace_rec(nodes, cdr(e), map, memo));
  }
  // The memo is keyed by node address, so a shared subexpression is rewritten once however often
  // it occurs.
  memo[e] = r;
  return r;
}

node_ptr retime_rec(TarvoEnv_ptr env, node_ptr e, st_table* map, std::unordered_map<node_ptr, node_ptr>& memo)
{
  if (e == nullptr) return nullptr;
  auto hit = memo.find(e);
  if (hit != memo.end()) return hit->second;
  node_ptr r = e;
  const int k = node_get_type(e);
  if (k == ATTIME) {
    const int t = node_get_int(cdr(e));
    // Times are stored plus one on both sides of the map. Stored plainly, a target time of 0 would
    // be a null pointer and look like a missing entry. Moving time 0 to 2 is the entry 1 to 3: the
    // lookup finds 3 and the node gets time 2. Times with no entry keep their node.
    auto m = (node_ptr)find_assoc(map, NODE_FROM_INT(t + 1));
    if (m != nullptr) r = ExprMgr_attime(exprs_of(env), car(e), NODE_TO_INT(m) - 1, nullptr);
  } else if (!is_replace_leaf(k, false)) {
    r = NodeMgr_find_node(nodes_of(env), k, retime_rec(env, car(e), map, memo), retime_rec(env, cdr(e), map, memo));
  }
  memo[e] = r;
  return r;
}

// Flattens nested ANDs from left to right. A null expression is pushed as one element, so out
// never stays empty.
void conjuncts(node_ptr e, std::vector<node_ptr>& out)
{
  if (e != nullptr && node_get_type(e) == AND) {
    conjuncts(car(e), out);
    conjuncts(cdr(e), out);
  } else {
    out.push_back(e);
  }
}

}  // namespace

node_ptr dravin_utils_replace_expr(TarvoEnv_ptr env, node_ptr e, st_table* map)
{
  if (e == nullptr || map == nullptr || st_count(map) == 0) return e;
  // The memo belongs to this map alone; reusing it with another map would return stale images.
  std::unordered_map<node_ptr, node_ptr> memo;
  return replace_rec(nodes_of(env), e, map, memo);
}

node_ptr dravin_utils_retime_expr(TarvoEnv_ptr env, node_ptr e, st_table* time_map)
{
  if (e == nullptr || time_map == nullptr) return e;
  std::unordered_map<node_ptr, node_ptr> memo;
  return retime_rec(env, e, time_map, memo);
}

node_ptr dravin_utils_push_implications(TarvoEnv_ptr env, node_ptr e)
{
  if (e == nullptr || node_get_type(e) != IMPLIES) return e;
  ExprMgr_ptr x = exprs_of(env);
  node_ptr premises = ExprMgr_true(x);
  node_ptr c = e;
  // Collects the premises of a chain of implications, then gives all of them to each conjunct of
  // the conclusion: a -> (b -> (c & d)) becomes ((a & b) -> c) & ((a & b) -> d). Implications
  // below the first other operator are left alone.
  while (node_get_type(c) == IMPLIES) {
    premises = ExprMgr_and(x, premises, car(c));
    c = cdr(c);
  }
  std::vector<node_ptr> parts;
  conjuncts(c, parts);
  node_ptr r = ExprMgr_true(x);
  for (node_ptr ci : parts) r = ExprMgr_and(x, r, ExprMgr_implies(x, premises, ci));
  return r;
}

// Turns names of one context into timed names, with depth as the time reached so far. Names from
// other contexts and bare ATOMs stay untimed.
node_ptr dravin_utils_expr_attime_context(TarvoEnv_ptr env, node_ptr e, node_ptr context, int depth)
{
  if (e == nullptr) return nullptr;
  NodeMgr_ptr nodes = nodes_of(env);
  auto norm = (MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER);
  const int k = node_get_type(e);
  switch (k) {
    case FAILURE: case FALSEEXP: case TRUEEXP: case ATOM: case NUMBER: case BIT: case NUMBER_UNSIGNED_WORD:
    case NUMBER_SIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case WORDARRAY: case UWCONST:
    case SWCONST:
      return e;
    case DOT:
      // Both contexts are normalized before the comparison because it is by pointer, and equal
      // contexts built separately could otherwise differ.
      if (MasterNormalizer_normalize_node(norm, car(e)) == MasterNormalizer_normalize_node(norm, context)) {
        return NodeMgr_find_node(nodes, ATTIME, e, NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(depth), nullptr));
      }
      return e;
    // For a single name of the context the time absorbs the operator: next(v) walked from depth 0
    // becomes v at time 1. If the operand did not turn into a timed node, NEXT is put back around
    // it.
    case NEXT: {
      node_ptr r = dravin_utils_expr_attime_context(env, car(e), context, depth + 1);
      return node_get_type(r) == ATTIME ? r : NodeMgr_find_node(nodes, NEXT, r, nullptr);
    }
    case ARRAY: {
      // The base is walked just to learn whether the array belongs to the context. The time then
      // goes around the whole element, not its base, and the index is left as written.
      node_ptr base = dravin_utils_expr_attime_context(env, car(e), context, depth);
      if (node_get_type(base) == ATTIME) return NodeMgr_find_node(nodes, ATTIME, e, cdr(base));
      return e;
    }
    default:
      return NodeMgr_find_node(nodes, k, dravin_utils_expr_attime_context(env, car(e), context, depth),
                               dravin_utils_expr_attime_context(env, cdr(e), context, depth));
  }
}

namespace {

// (numerator, denominator) of an arithmetic expression.
std::pair<node_ptr, node_ptr> den_pair(TarvoEnv_ptr env, node_ptr e)
{
  // Builds the fraction bottom up, with leaves over 1: x / 2 + y / 3 gives x * 3 + 2 * y over 2 *
  // 3. Nothing is cancelled, so the value is kept but the denominator need not be the smallest.
  ExprMgr_ptr x = exprs_of(env);
  node_ptr one = ExprMgr_number(x, 1);
  const int k = node_get_type(e);
  switch (k) {
    case CONSTANTS: case ATTIME: case ARRAY: case FALSEEXP: case TRUEEXP: case ATOM: case NUMBER: case DOT:
    case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_REAL: case NUMBER_EXP: case NFUNCTION:
      return {e, one};
    case NUMBER_FRAC: {
      char *n = nullptr, *d = nullptr;
      dravin_utils_get_num_den_from_node(env, nullptr, e, &n, &d);
      auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
      // Fresh (unshared) nodes, as the denominators of the fraction.
      node_ptr nn = NodeMgr_new_node(nodes_of(env), NUMBER_REAL, (node_ptr)UStringMgr_find_string(strings, n), nullptr);
      node_ptr dn = NodeMgr_new_node(nodes_of(env), NUMBER_REAL, (node_ptr)UStringMgr_find_string(strings, d), nullptr);
      free(n);
      free(d);
      return {nn, dn};
    }
    case PLUS: case MINUS: case TIMES: case DIVIDE: {
      auto [a, b] = den_pair(env, car(e));
      auto [c, d] = den_pair(env, cdr(e));
      if (k == PLUS) return {ExprMgr_plus(x, ExprMgr_times(x, a, d), ExprMgr_times(x, b, c)), ExprMgr_times(x, b, d)};
      if (k == MINUS) return {ExprMgr_minus(x, ExprMgr_times(x, a, d), ExprMgr_times(x, b, c)), ExprMgr_times(x, b, d)};
      if (k == TIMES) return {ExprMgr_times(x, a, c), ExprMgr_times(x, b, d)};
      return {ExprMgr_times(x, a, d), ExprMgr_times(x, b, c)};
    }
    case UMINUS: {
      auto [a, b] = den_pair(env, car(e));
      // The minus goes into the denominator, which keeps the value but may make the denominator
      // negative. dravin_utils_normalize_pred_den corrects for that sign before it drops the
      // denominator.
      return {a, ExprMgr_unary_minus(x, b)};
    }
    default:
      ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d:%s: Unknown node type %d\n", __FILE__, __LINE__, __func__, k);
  }
}

}  // namespace

node_ptr dravin_utils_normalize_pred_den(TarvoEnv_ptr env, TruxEnc_ptr enc, node_ptr rel, bool var_den)
{
  ExprMgr_ptr x = exprs_of(env);
  if (var_den) {
    ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d:%s: Variable in the denominator are not currently handled!\n",
                            __FILE__, __LINE__, __func__);
  }
  // Moves the right side over, so the relation reads num / den op 0. With den a nonzero constant,
  // num alone decides it once the sign is accounted for.
  auto [num, den] = den_pair(env, ExprMgr_plus(x, car(rel), ExprMgr_unary_minus(x, cdr(rel))));
  // The denominator must fold to a number here, through the encoder if there is one and the exact
  // polynomial otherwise. A variable surviving in it ends in the error below, since its sign would
  // be unknown.
  node_ptr d = enc != nullptr ? TruxEnc_normalize_expr(enc, den) : dravin_utils_normalize_expr(env, den);
  const bool minus = d != nullptr && node_get_type(d) == UMINUS;
  if (minus) d = car(d);
  const int dk = d != nullptr ? node_get_type(d) : 0;
  if (dk != NUMBER && dk != NUMBER_FRAC && dk != NUMBER_REAL) {
    ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d:%s: Variable in the denominator!\n", __FILE__, __LINE__, __func__);
  }
  // A zero denominator is refused too: the relation would turn into one
  // over its numerator alone (input: x / 0 < 1 became -x < 0).
  mpq_t q;
  mpq_init(q);
  const bool zero = dravin_utils_node_to_mpq(env, d, q) && mpq_sgn(q) == 0;
  // A peeled UMINUS and a negative NUMBER under it cancel, hence the inequality of the two flags.
  const bool negative = minus != (dk == NUMBER && mpq_sgn(q) < 0);
  mpq_clear(q);
  if (zero) {
    ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d:%s: Variable in the denominator!\n", __FILE__, __LINE__, __func__);
  }
  // Negating the numerator replaces turning the operator round, so the relation keeps its node
  // type. For x / -2 < 0 the numerator x becomes -x, giving -x < 0, which holds for the same x.
  if (negative) num = ExprMgr_unary_minus(x, num);
  return NodeMgr_find_node(nodes_of(env), node_get_type(rel), num, ExprMgr_number(x, 0));
}

// Walks the logical structure down to the relations and rewrites those. Anything returned as is,
// such as constants and names, has no denominator to clear.
node_ptr dravin_utils_normalize_denominator(TarvoEnv_ptr env, TruxEnc_ptr enc, node_ptr f, bool var_den)
{
  if (f == nullptr) return nullptr;
  ExprMgr_ptr x = exprs_of(env);
  const int k = node_get_type(f);
  switch (k) {
    case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE:
      return dravin_utils_normalize_pred_den(env, enc, f, var_den);
    // The branches of a case list are COLON pairs: they are walked too, a
    // case expression would otherwise stop as an unknown node (input:
    // case b : x / 2 < 1; TRUE : x > 0; esac).
    case IMPLIES: case IFF: case OR: case XOR: case XNOR: case AND: case CONS: case CASE: case IFTHENELSE: case COLON:
    case MINU: case MAXU: case NFUNCTION:
      return ExprMgr_resolve(x, nullptr, k, dravin_utils_normalize_denominator(env, enc, car(f), var_den),
                             dravin_utils_normalize_denominator(env, enc, cdr(f), var_den));
    // The second operand is not a formula to rewrite, for example the time of an ATTIME, so it is
    // passed on unchanged.
    case ATTIME: case NOT: case NEXT: case CAST_BOOL: case CAST_WORD1: case CAST_TOINT: case COUNT: case FLOOR:
      return ExprMgr_resolve(x, nullptr, k, dravin_utils_normalize_denominator(env, enc, car(f), var_den), cdr(f));
    // Arithmetic is expected inside a relation, which is handled whole above. Reaching it here
    // means a bare term stands where a formula should, and that stops with an internal error.
    case MOD: case PLUS: case MINUS: case TIMES: case DIVIDE: case UMINUS: case NUMBER_FRAC:
      ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d:%s: Unexpected node type %d\n", __FILE__, __LINE__, __func__, k);
    // Constants, identifiers, types and word operators stay as they are.
    case FAILURE: case FALSEEXP: case TRUEEXP: case NUMBER: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD:
    case NUMBER_REAL: case NUMBER_EXP: case UWCONST: case SWCONST: case CONSTANTS:
    case ATOM: case DOT: case ARRAY: case BIT: case SELF: case CONTEXT:
    case BOOLEAN: case SCALAR: case TWODOTS: case UNSIGNED_WORD: case SIGNED_WORD: case INTEGER: case REAL:
    case CONTINUOUS: case ARRAY_TYPE: case WORDARRAY_TYPE: case INTARRAY_TYPE: case NFUNCTION_TYPE:
    case WORDARRAY: case LSHIFT: case RSHIFT: case LROTATE: case RROTATE: case BIT_SELECTION: case CONCATENATION:
    case CAST_SIGNED: case CAST_UNSIGNED: case EXTEND: case WRESIZE: case WSIZEOF:
      return f;
    default:
      ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d:%s: Unknown node type %d\n", __FILE__, __LINE__, __func__, k);
  }
}

/* ------------------------------------------- inlining and domains */

node_ptr dravin_utils_inline_expr(SymbTable_ptr st, node_ptr expr)
{
  SexpInliner_ptr inliner = SexpInliner_create(st, 0);
  InlineRes_ptr res = SexpInliner_inline(inliner, expr, nullptr);
  // The result node is fetched before the InlineRes that gives access to it is destroyed.
  node_ptr result = InlineRes_get_result_unique(res);
  InlineRes_destroy(res);
  SexpInliner_destroy(inliner);
  return result;
}

node_ptr dravin_utils_inline_untimed_expr_with_bits(TruxEnc_ptr enc, node_ptr expr)
{
  // The order matters: the mask is added and times removed first, with a normalization after each,
  // because inlining looks names up in the symbol table as untimed ones.
  node_ptr e = TruxEnc_normalize_expr(enc, TruxEnc_get_expr_with_mask(enc, expr));
  e = TruxEnc_normalize_expr(enc, TruxEnc_expr_to_untimed_expr(enc, e));
  return dravin_utils_inline_expr(BaseEnc_get_symb_table((BaseEnc_ptr)TruxEnc_get_bdd_enc(enc)), e);
}

// Uses the table as a set; the value 1 just makes a hit differ from the null of a miss. Keys are
// normalized when a normalizer exists, so lookups must use normalized nodes too.
void dravin_utils_add_cont_var_hash(TarvoEnv_ptr env, st_table* table, node_ptr list)
{
  auto norm = (MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER);
  for (node_ptr l = list; l != nullptr; l = cdr(l)) {
    node_ptr e = norm != nullptr ? MasterNormalizer_normalize_node(norm, car(l)) : car(l);
    insert_assoc(table, e, NODE_FROM_INT(1));
  }
}

namespace {

// Literals and symbols declared constant qualify. A UMINUS over a number does not, so an equality
// with such a side is not checked against the value sets.
bool is_constant_node(SymbTable_ptr st, node_ptr n)
{
  if (n == nullptr) return false;
  switch (node_get_type(n)) {
    case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case NUMBER_UNSIGNED_WORD:
    case NUMBER_SIGNED_WORD: case TRUEEXP: case FALSEEXP:
      return true;
    case ATOM: case DOT: return SymbTable_is_symbol_constant(st, n);
    default: return false;
  }
}

}  // namespace

// domains maps a variable to the Set of values it may take. An equality with a constant outside
// that set becomes FALSE, and the rebuild on the way up lets the constructors simplify around it.
node_ptr dravin_utils_simplify_formula(SymbTable_ptr st, st_table* domains, node_ptr e)
{
  if (e == nullptr) return nullptr;
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(st));
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  const int k = node_get_type(e);
  switch (k) {
    case ATOM: case DOT: case ARRAY: case BIT: case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP:
    case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case TRUEEXP: case FALSEEXP: case FAILURE:
      return e;
    // For these bounded operators just the first operand is simplified; the second is carried over
    // untouched.
    case EBU: case ABU: case EBF: case EBG: case ABF: case ABG:
      return NodeMgr_find_node((NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), k,
                               dravin_utils_simplify_formula(st, domains, car(e)), cdr(e));
    case EQUAL: {
      node_ptr l = car(e), r = cdr(e);
      node_ptr id = nullptr, c = nullptr;
      // When both sides qualify, the right one is the identifier.
      if (r != nullptr && node_get_type(r) == DOT && is_constant_node(st, l)) {
        id = r;
        c = l;
      } else if (l != nullptr && node_get_type(l) == DOT && is_constant_node(st, r)) {
        id = l;
        c = r;
      }
      if (id != nullptr && SymbTable_is_symbol_var(st, id)) {
        auto values = (Set_t)find_assoc(domains, id);
        // No entry means nothing is known about the variable, so the equality has to stay.
        if (values != nullptr) {
          node_ptr value = c;
          if (SymbType_is_boolean(SymbTable_get_var_type(st, id))) {
            // The constant FALSE reads as FALSE too; taken as TRUE, b = FALSE
            // would turn FALSE wherever b may be FALSE (input: b = FALSE with
            // b's values {FALSE}).
            const bool zero = node_get_type(c) == NUMBER && node_get_int(c) == 0;
            value = zero || node_get_type(c) == FALSEEXP ? ExprMgr_false(x) : ExprMgr_true(x);
          } else if (auto norm = (MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER)) {
            value = MasterNormalizer_normalize_node(norm, c);
          }
          // With values {1, 2}, x = 3 becomes FALSE, while x = 1 stays because x may also be 2.
          // Membership is by node identity, so the constant must be in the same form as the stored
          // values. An equality is not turned into TRUE here, even for a single value.
          if (!Set_IsMember(values, (Set_Element_t)value)) return ExprMgr_false(x);
        }
        return e;
      }
      break;
    }
    default: break;
  }
  // Other operators, and equalities that do not pair a DOT variable with a constant, are rebuilt
  // from their simplified operands, with the symbol table passed along.
  return ExprMgr_resolve(x, st, k, dravin_utils_simplify_formula(st, domains, car(e)),
                         dravin_utils_simplify_formula(st, domains, cdr(e)));
}
