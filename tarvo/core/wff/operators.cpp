// Leaf operations over constant expression nodes (see operators.h). Integer
// arithmetic is on signed 32-bit values and wraps modulo 2^32; operands of
// the wrong kind end the command through the error manager.
#include "tarvo/core/wff/operators.h"

#include <gmp.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }

bool is_failure(node_ptr n) { return n != nullptr && node_get_type(n) == FAILURE; }
bool is_bool_const(node_ptr n) {
  return n != nullptr && (node_get_type(n) == TRUEEXP || node_get_type(n) == FALSEEXP);
}
bool is_number(node_ptr n) { return n != nullptr && node_get_type(n) == NUMBER; }

// Failure first: the left failure wins over the right one.
node_ptr failure_of(node_ptr a, node_ptr b) {
  if (is_failure(a)) return a;
  if (is_failure(b)) return b;
  return nullptr;
}

[[noreturn]] void bad_operands(TarvoEnv_ptr env, const char* op, node_ptr a, node_ptr b) {
  ErrorMgr_error_not_proper_numbers(ErrorMgr_of(env), op, a, b);
}
[[noreturn]] void bad_operand(TarvoEnv_ptr env, const char* op, node_ptr a) {
  ErrorMgr_error_not_proper_number(ErrorMgr_of(env), op, a);
}

node_ptr number(TarvoEnv_ptr env, int32_t v) { return ExprMgr_number(exprs_of(env), v); }
node_ptr truth(TarvoEnv_ptr env, bool v) { return v ? ExprMgr_true(exprs_of(env)) : ExprMgr_false(exprs_of(env)); }

// Wrapping 32-bit arithmetic done in unsigned space to stay well defined.
int32_t wrap(int64_t v) { return (int32_t)(uint32_t)(uint64_t)v; }

template <typename F>
node_ptr bool_binary(node_ptr a, node_ptr b, TarvoEnv_ptr env, const char* op, F f) {
  if (node_ptr fl = failure_of(a, b)) return fl;
  if (!is_bool_const(a) || !is_bool_const(b)) bad_operands(env, op, a, b);
  return f(exprs_of(env), a, b);
}

template <typename F>
node_ptr int_binary(node_ptr a, node_ptr b, TarvoEnv_ptr env, const char* op, F f) {
  if (node_ptr fl = failure_of(a, b)) return fl;
  if (!is_number(a) || !is_number(b)) bad_operands(env, op, a, b);
  return f(node_get_int(a), node_get_int(b));
}

bool is_real_literal(node_ptr n) {
  if (n == nullptr) return false;
  const int t = node_get_type(n);
  return t == NUMBER_FRAC || t == NUMBER_REAL || t == NUMBER_EXP;
}

// The exact value of a numeric literal: an integer, a fraction (f'3/4), a
// decimal (0.25) or an exponent form (2.5e-3). False for any other node.
bool exact_value(node_ptr n, mpq_t out) {
  if (is_number(n)) {
    mpq_set_si(out, node_get_int(n), 1);
    return true;
  }
  if (!is_real_literal(n)) return false;
  const std::string text = UStringMgr_get_string_text((string_ptr)car(n));
  std::string digits;
  std::string den = "1";
  long exponent = 0;
  size_t i = 0;
  if (node_get_type(n) == NUMBER_FRAC) {
    const size_t slash = text.find('/');
    if (text.size() < 3 || slash == std::string::npos) return false;
    digits = text.substr(2, slash - 2);
    den = text.substr(slash + 1);
  } else {
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
      if (text[i] == '.') continue;
      digits += text[i];
      if (text.find('.') < i) den += '0';
    }
    if (i < text.size()) exponent = std::strtol(text.c_str() + i + 1, nullptr, 10);
    // An exponent that no model needs would ask for a number of that many
    // digits: the value is left to the caller's error.
    if (exponent > 4096 || exponent < -4096) return false;
    if (exponent > 0) digits.append((size_t)exponent, '0');
    if (exponent < 0) den.append((size_t)-exponent, '0');
  }
  if (digits.empty() || mpq_set_str(out, (digits + "/" + den).c_str(), 10) != 0) return false;
  if (mpz_sgn(mpq_denref(out)) == 0) return false;
  mpq_canonicalize(out);
  return true;
}

// Compares two numeric constants of which one at least is a real literal,
// exactly: their values, not their nodes (1.0 is 1). Returns false when
// they are not two such constants. Equality only: ordering is on integers.
bool compare_reals(node_ptr a, node_ptr b, int* cmp) {
  if (!is_real_literal(a) && !is_real_literal(b)) return false;
  mpq_t x;
  mpq_t y;
  mpq_init(x);
  mpq_init(y);
  const bool ok = exact_value(a, x) && exact_value(b, y);
  if (ok) *cmp = mpq_cmp(x, y);
  mpq_clear(x);
  mpq_clear(y);
  return ok;
}

template <typename F>
node_ptr ordering(node_ptr a, node_ptr b, TarvoEnv_ptr env, const char* op, F holds) {
  if (node_ptr fl = failure_of(a, b)) return fl;
  if (!is_number(a) || !is_number(b)) bad_operands(env, op, a, b);
  const int32_t x = node_get_int(a);
  const int32_t y = node_get_int(b);
  return truth(env, holds(x < y ? -1 : (x > y ? 1 : 0)));
}

// Truncated quotient and remainder of a by b (b != 0), in a wider type so
// that INT_MIN / -1 wraps instead of trapping.
void trunc_divmod(int32_t a, int32_t b, int64_t* q, int64_t* r) {
  *q = (int64_t)a / (int64_t)b;
  *r = (int64_t)a % (int64_t)b;
}

// Quotient or remainder per the division option; shared by / and mod.
node_ptr divide_or_mod(node_ptr a, node_ptr b, TarvoEnv_ptr env, const char* op, bool want_quotient) {
  if (node_ptr fl = failure_of(a, b)) return fl;
  if (!is_number(b)) bad_operands(env, op, a, b);
  if (node_get_int(b) == 0) {
    return ErrorMgr_failure_make(ErrorMgr_of(env), "Division by zero", 0, tarvo_yylineno);
  }
  if (!is_number(a)) bad_operands(env, op, a, b);
  const int32_t x = node_get_int(a);
  const int32_t y = node_get_int(b);
  int64_t q;
  int64_t r;
  trunc_divmod(x, y, &q, &r);
  auto* opts = (OptsHandler_ptr)TarvoEnv_get_value(env, ENV_OPTS_HANDLER);
  if (!opt_use_ansi_c_div_op(opts) && r < 0) {
    // The old division operator: a negative remainder moves the quotient
    // down by one and the remainder up by the divisor (floor division for
    // positive divisors).
    q -= 1;
    r += y;
  }
  return number(env, wrap(want_quotient ? q : r));
}

// The elements of a constant set: a CONS list, or one constant.
void set_elements(node_ptr s, std::vector<node_ptr>* out) {
  if (s != nullptr && node_get_type(s) == CONS) {
    for (node_ptr l = s; l != nullptr; l = cdr(l)) out->push_back(car(l));
  } else {
    out->push_back(s);
  }
}

}  // namespace

node_ptr node_and(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  return bool_binary(a, b, env, "&", ExprMgr_and);
}
node_ptr node_or(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  return bool_binary(a, b, env, "|", ExprMgr_or);
}
node_ptr node_iff(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  return bool_binary(a, b, env, "<->", ExprMgr_iff);
}
node_ptr node_xor(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  return bool_binary(a, b, env, "xor", ExprMgr_xor);
}
node_ptr node_implies(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  return bool_binary(a, b, env, "implies", ExprMgr_implies);
}

node_ptr node_not(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  if (node_ptr fl = failure_of(a, b)) return fl;
  if (!is_bool_const(a)) bad_operand(env, "!", a);
  return ExprMgr_not(exprs_of(env), a);
}

node_ptr node_equal(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  if (node_ptr fl = failure_of(a, b)) return fl;
  int cmp = 0;
  if (compare_reals(a, b, &cmp)) return truth(env, cmp == 0);
  return truth(env, a == b);
}
node_ptr node_not_equal(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  if (node_ptr fl = failure_of(a, b)) return fl;
  int cmp = 0;
  if (compare_reals(a, b, &cmp)) return truth(env, cmp != 0);
  return truth(env, a != b);
}

node_ptr node_lt(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  return ordering(a, b, env, "<", [](int c) { return c < 0; });
}
node_ptr node_gt(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  return ordering(a, b, env, ">", [](int c) { return c > 0; });
}
node_ptr node_le(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  return ordering(a, b, env, "<=", [](int c) { return c <= 0; });
}
node_ptr node_ge(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  return ordering(a, b, env, ">=", [](int c) { return c >= 0; });
}

node_ptr node_unary_minus(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  if (node_ptr fl = failure_of(a, b)) return fl;
  if (!is_number(a)) bad_operand(env, "- (unary)", a);
  return number(env, wrap(-(int64_t)node_get_int(a)));
}

node_ptr node_plus(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  return int_binary(a, b, env, "+", [env](int32_t x, int32_t y) { return number(env, wrap((int64_t)x + y)); });
}
node_ptr node_minus(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  return int_binary(a, b, env, "-", [env](int32_t x, int32_t y) { return number(env, wrap((int64_t)x - y)); });
}
node_ptr node_times(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  return int_binary(a, b, env, "*", [env](int32_t x, int32_t y) { return number(env, wrap((int64_t)x * y)); });
}

node_ptr node_divide(node_ptr a, node_ptr b, TarvoEnv_ptr env) { return divide_or_mod(a, b, env, "/", true); }
node_ptr node_mod(node_ptr a, node_ptr b, TarvoEnv_ptr env) { return divide_or_mod(a, b, env, "mod", false); }

node_ptr node_bit_range(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  if (node_ptr fl = failure_of(a, b)) return fl;
  if (!is_number(a) || !is_number(b)) bad_operands(env, "bit-selection-range", a, b);
  return NodeMgr_find_node(nodes_of(env), RANGE, a, b);
}

node_ptr node_union(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  if (a == nullptr) return b;
  if (b == nullptr) return a;
  if (node_ptr fl = failure_of(a, b)) return fl;
  std::vector<node_ptr> x;
  std::vector<node_ptr> y;
  set_elements(a, &x);
  set_elements(b, &y);
  std::vector<node_ptr> merged;
  merged.reserve(x.size() + y.size());
  size_t i = 0;
  size_t j = 0;
  while (i < x.size() && j < y.size()) {
    if (x[i] == y[j]) {
      merged.push_back(x[i]);
      ++i;
      ++j;
    } else if ((uintptr_t)x[i] < (uintptr_t)y[j]) {
      merged.push_back(x[i++]);
    } else {
      merged.push_back(y[j++]);
    }
  }
  while (i < x.size()) merged.push_back(x[i++]);
  while (j < y.size()) merged.push_back(y[j++]);
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr res = nullptr;
  for (auto it = merged.rbegin(); it != merged.rend(); ++it) res = NodeMgr_find_node(nodes, CONS, *it, res);
  return res;
}

node_ptr node_setin(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  if (node_ptr fl = failure_of(a, b)) return fl;
  std::vector<node_ptr> x;
  std::vector<node_ptr> y;
  set_elements(a, &x);
  set_elements(b, &y);
  for (node_ptr e : x) {
    bool found = false;
    for (node_ptr f : y) {
      if (e == f) {
        found = true;
        break;
      }
    }
    if (!found) return truth(env, false);
  }
  return truth(env, true);
}
