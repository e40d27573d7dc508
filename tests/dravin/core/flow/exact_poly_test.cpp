// Exact numbers and polynomials: constant forms, and laws checked against
// direct rational computation on random inputs.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <vector>

#include "dravin/core/flow/dravinExact.h"
#include "dravin/core/flow/dravinPoly.h"
#include "dravin/core/parser/dravinSymbols.h"
#include "dravin/core/utils/dravinEncUtils.h"
#include "flow_env.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

TEST(DravinExact, RationalConstants)
{
  FlowEnv e;
  EXPECT_EQ(e.print(dravin_utils_num_frac(e.exprs(), "-3", "4")), "-f'3/4");
  EXPECT_EQ(dravin_utils_num_frac(e.exprs(), "-3", "-4"), dravin_utils_num_frac(e.exprs(), "3", "4"));
  EXPECT_EQ(e.print(dravin_utils_num_frac(e.exprs(), "0", "7")), "f'0/1");
  EXPECT_EQ(e.print(dravin_utils_num_frac_from_node(e.exprs(), e.real("0.050"))), "f'50/1000");
  EXPECT_EQ(e.print(dravin_utils_num_frac_from_node(e.exprs(), e.real("2.50"))), "f'250/100");
  EXPECT_EQ(e.print(dravin_utils_num_frac_from_node(e.exprs(), e.num(7))), "f'7/1");
  // An exponent literal by its value (the text walk has no reading for one).
  node_ptr exp3 = e.find(NUMBER_EXP, car(e.real("1e-3")));
  EXPECT_EQ(e.print(dravin_utils_num_frac_from_node(e.exprs(), exp3)), "f'1/1000");
  // The same for a real literal of a small double's "%g" text.
  EXPECT_EQ(e.print(dravin_utils_num_frac_from_node(e.exprs(), dravin_utils_double_to_node(e.env, 1e-7))),
            "f'1/10000000");
  EXPECT_EQ(e.print(dravin_utils_num_frac_from_node(e.exprs(), dravin_utils_double_to_node(e.env, -2.5e7))),
            "-f'25000000/1");
  // Exact quotients: 1 / 2 is one half, not the integer quotient 0.
  mpq_class half;
  ASSERT_TRUE(e.eval(dravin_utils_divide(e.exprs(), e.num(1), e.num(2)), {}, half));
  EXPECT_EQ(half, mpq_class(1, 2));
  EXPECT_DOUBLE_EQ(dravin_utils_node_to_double(e.env, nullptr, e.frac("3/4")), 0.75);
  EXPECT_DOUBLE_EQ(dravin_utils_node_to_double(e.env, nullptr, e.find(UMINUS, e.real("2.50"))), -2.5);
  EXPECT_EQ(e.print(dravin_utils_double_to_node(e.env, 5e-11)), "f'0/1");
  EXPECT_EQ(e.print(dravin_utils_double_to_node(e.env, -5e-11)), "f'0/1");
  EXPECT_EQ(e.print(dravin_utils_double_to_node(e.env, -2.5)), "-2.5");
  char* s = dravin_utils_int2str(-120);
  EXPECT_STREQ(s, "-120");
  free(s);
  // Sign tests: provable constants only; a free symbol counts as positive.
  node_ptr x = e.atom("x");
  EXPECT_EQ(dravin_utils_compare_node_num_zero(e.env, e.find(MINUS, x, x)), 0);
  EXPECT_EQ(dravin_utils_compare_node_num_zero(e.env, e.find(MINUS, e.real("0.5"), e.frac("3/4"))), -1);
  EXPECT_EQ(dravin_utils_compare_node_num_zero(e.env, e.atom("p")), 1);
  EXPECT_EQ(dravin_utils_compare_node_num_zero(e.env, e.find(UMINUS, e.atom("p"))), 1);
}

// Numerator and denominator texts: read from the printed node, and with an
// encoder from the node normalised through it first.
TEST(DravinExact, NumeratorAndDenominator)
{
  FlowEnv e;
  auto texts = [&](TruxEnc_ptr enc, node_ptr n) {
    char *num = nullptr, *den = nullptr;
    dravin_utils_get_num_den_from_node(e.env, enc, n, &num, &den);
    std::string r = std::string(num) + "/" + den;
    free(num);
    free(den);
    return r;
  };
  EXPECT_EQ(texts(nullptr, e.num(-3)), "-3/1");
  EXPECT_EQ(texts(nullptr, e.num(0)), "0/1");
  EXPECT_EQ(texts(nullptr, e.real("0.25")), "25/100");
  EXPECT_EQ(texts(nullptr, e.frac("3/4")), "3/4");
  EXPECT_EQ(texts(nullptr, e.find(UMINUS, e.frac("3/4"))), "-3/4");
  // -(-3): the sign goes, rather than a second one ("--3").
  EXPECT_EQ(texts(nullptr, e.find(UMINUS, e.num(-3))), "3/1");
  e.formula("p : real;", "p > 0");
  TruxEnc_ptr enc = dravin_utils_create_all_enc(e.st(), false, false, false, nullptr);
  // 1 + 2 is no number until the encoder folds it.
  const std::string sum = texts(enc, e.find(PLUS, e.num(1), e.num(2)));
  mpq_class q(sum);
  q.canonicalize();
  EXPECT_EQ(q, 3) << sum;
  EXPECT_DOUBLE_EQ(dravin_utils_node_to_double(e.env, enc, e.find(PLUS, e.num(1), e.num(2))), 3.0);
  // The denominator folded by the encoder: p / (-2) < 1 gives -(p + 2) < 0.
  node_ptr p = e.var("p");
  node_ptr rel = dravin_utils_normalize_pred_den(e.env, enc, e.find(LT, e.find(DIVIDE, p, e.num(-2)), e.num(1)), false);
  ASSERT_EQ(node_get_type(rel), LT);
  mpq_class at5;
  ASSERT_TRUE(e.eval(car(rel), {{p, 5}}, at5)) << e.print(rel);
  EXPECT_EQ(at5, -7) << e.print(rel);
  dravin_utils_destroy_all_enc(enc);
}

TEST(DravinExact, ReplaceAndRetime)
{
  FlowEnv e;
  node_ptr x = e.atom("x"), y = e.atom("y");
  node_ptr ex = e.find(PLUS, x, e.find(TIMES, x, y));
  hash_ptr empty = new_assoc();
  EXPECT_EQ(dravin_utils_replace_expr(e.env, ex, empty), ex);
  insert_assoc(empty, x, e.num(2));
  EXPECT_EQ(e.print(dravin_utils_replace_expr(e.env, ex, empty)), "2 + 2 * y");
  free_assoc(empty);
  hash_ptr times = new_assoc();
  node_ptr at3 = e.find(ATTIME, x, e.num(3));
  EXPECT_EQ(dravin_utils_retime_expr(e.env, at3, times), at3);
  insert_assoc(times, NODE_FROM_INT(4), NODE_FROM_INT(1));
  node_ptr r = dravin_utils_retime_expr(e.env, at3, times);
  ASSERT_EQ(node_get_type(r), ATTIME);
  EXPECT_EQ(cdr(r), e.num(0));
  free_assoc(times);
  // a -> (b -> c & d) pushes both premises onto each conclusion.
  node_ptr a = e.atom("a"), b = e.atom("b"), c = e.atom("c"), d = e.atom("d");
  node_ptr chain = e.find(IMPLIES, a, e.find(IMPLIES, b, e.find(AND, c, d)));
  EXPECT_EQ(e.print(dravin_utils_push_implications(e.env, chain)), "((!(a & b) | c) & (!(a & b) | d))");
}

// Random arithmetic over x and y with integer, fraction and decimal
// constants: the normal form has the value of the expression everywhere.
TEST(DravinExact, NormalFormKeepsValueOnRandomExpressions)
{
  FlowEnv e;
  std::mt19937 rng(7);
  node_ptr vars[2] = {e.atom("x"), e.atom("y")};
  std::function<node_ptr(int)> gen = [&](int depth) -> node_ptr {
    const int pick = depth == 0 ? (int)(rng() % 3) : (int)(rng() % 8);
    switch (pick) {
      case 0: return vars[rng() % 2];
      case 1: return e.num((int)(rng() % 7) - 3);
      case 2: return rng() % 2 ? e.frac(std::to_string(rng() % 5 + 1) + "/" + std::to_string(rng() % 4 + 1)) : e.real("0.25");
      case 3: return e.find(PLUS, gen(depth - 1), gen(depth - 1));
      case 4: return e.find(MINUS, gen(depth - 1), gen(depth - 1));
      case 5: return e.find(TIMES, gen(depth - 1), gen(depth - 1));
      case 6: return e.find(UMINUS, gen(depth - 1));
      default: return e.find(DIVIDE, gen(depth - 1), e.num((int)(rng() % 3) + 1));
    }
  };
  int checks = 0;
  for (int round = 0; round < 300; ++round) {
    node_ptr ex = gen(4);
    node_ptr nf = dravin_utils_normalize_expr(e.env, ex);
    EXPECT_EQ(dravin_utils_normalize_expr(e.env, nf), nf) << e.print(ex);
    for (int point = 0; point < 3; ++point) {
      mpq_class xv((int)(rng() % 11) - 5, (int)(rng() % 3) + 1);
      xv.canonicalize();
      std::map<node_ptr, mpq_class> at = {{vars[0], xv}, {vars[1], mpq_class((int)(rng() % 11) - 5, 1)}};
      mpq_class a, b;
      ASSERT_TRUE(e.eval(ex, at, a));
      ASSERT_TRUE(e.eval(nf, at, b)) << e.print(nf);
      EXPECT_EQ(a, b) << e.print(ex) << " vs " << e.print(nf);
      ++checks;
    }
    // Constant expressions: the sign test agrees with the value.
    mpq_class v;
    std::map<node_ptr, mpq_class> none;
    if (e.eval(ex, none, v)) {
      EXPECT_EQ(dravin_utils_compare_node_num_zero(e.env, ex), sgn(v)) << e.print(ex);
    }
  }
  EXPECT_EQ(checks, 900);
}

TEST(DravinPoly, NormalFormsAndErrors)
{
  FlowEnv e;
  node_ptr t = e.atom("t"), a = e.atom("a");
  // 3 * t * t - t: monomials 3 * t^2 and -1 * t^1, order 2.
  node_ptr p = dravin_poly_normalize(e.env, e.find(MINUS, e.find(TIMES, e.find(TIMES, e.num(3), t), t), t), t);
  ASSERT_EQ(node_get_type(p), PLUS);
  EXPECT_EQ(node_get_type(car(p)), DRAVIN_COEF_TIMES);
  EXPECT_EQ(dravin_poly_get_order(e.env, p), 2);
  EXPECT_EQ(e.print(dravin_poly_to_expr(e.env, p)), "3 * (t * t) + -1 * t");
  node_ptr pa = dravin_poly_normalize(e.env, a, t);
  EXPECT_EQ(car(pa), a);
  EXPECT_EQ(dravin_poly_derive(e.env, pa), e.num(0));
  EXPECT_EQ(dravin_poly_negate(e.env, e.num(0)), e.num(0));
  EXPECT_EQ(dravin_poly_product(e.env, p, e.num(0)), e.num(0));
  EXPECT_EQ(dravin_poly_integrate(e.env, e.num(0), a), a);
  EXPECT_EQ(dravin_poly_get_var(e.env, p), t);
  EXPECT_EQ(dravin_poly_get_var(e.env, e.num(0)), nullptr);
  EXPECT_TRUE(e.dies([&] { dravin_poly_negate(e.env, e.num(3)); }, "Expression is not a normalized polynomial!"));
  // Sums keep their terms as they come, zero terms included.
  auto mono = [&](node_ptr coef, int k) { return e.find(DRAVIN_COEF_TIMES, coef, e.find(DRAVIN_POWER, t, e.num(k))); };
  node_ptr at = dravin_poly_normalize(e.env, e.find(PLUS, a, t), t);
  EXPECT_EQ(at, e.find(PLUS, mono(a, 0), mono(e.num(1), 1)));
  EXPECT_EQ(dravin_poly_derive(e.env, at), e.find(PLUS, e.num(0), mono(e.num(1), 0)));
  EXPECT_EQ(dravin_poly_normalize(e.env, e.find(PLUS, e.num(0), t), t), e.find(PLUS, e.num(0), mono(e.num(1), 1)));
  // A negation is no constant: -t derives to -1, -(t * t) has order 2.
  node_ptr neg_t = dravin_poly_normalize(e.env, e.find(UMINUS, t), t);
  EXPECT_EQ(e.print(dravin_poly_to_expr(e.env, dravin_poly_derive(e.env, neg_t))), "-1");
  EXPECT_EQ(dravin_poly_get_order(e.env, dravin_poly_normalize(e.env, e.find(UMINUS, e.find(TIMES, t, t)), t)), 2);
}

// The linear encoding adds one sign condition per derivative of order > 0.
TEST(DravinPoly, LinearEncodingShape)
{
  FlowEnv e;
  node_ptr t = e.atom("t"), x = e.atom("x");
  auto count_or = [&](node_ptr f) {
    int n = 0;
    std::function<void(node_ptr)> walk = [&](node_ptr g) {
      if (g == nullptr) return;
      const int k = node_get_type(g);
      if (k != OR && k != AND && k != NOT && k != IMPLIES) return;
      if (k == OR) ++n;
      walk(car(g));
      walk(cdr(g));
    };
    walk(f);
    return n;
  };
  node_ptr p1 = dravin_poly_normalize(e.env, e.find(PLUS, x, e.find(TIMES, e.num(2), t)), t);
  EXPECT_EQ(count_or(dravin_poly_invariant_linear_encoding(e.env, p1, GE, false)), 0);
  node_ptr t3 = e.find(TIMES, t, e.find(TIMES, t, t));
  node_ptr p3 = dravin_poly_normalize(e.env, e.find(MINUS, t3, x), t);
  EXPECT_EQ(count_or(dravin_poly_invariant_linear_encoding(e.env, p3, GE, false)), 2);
}

// Random polynomials with rational coefficient vectors: normal form,
// product, derivative, integral and evaluation against direct computation.
TEST(DravinPoly, LawsOnRandomPolynomials)
{
  FlowEnv e;
  std::mt19937 rng(11);
  node_ptr t = e.atom("t");
  auto random_coefs = [&] {
    std::vector<mpq_class> c(rng() % 4 + 1);
    for (auto& q : c) {
      q = mpq_class((int)(rng() % 9) - 4, (int)(rng() % 3) + 1);
      q.canonicalize();
    }
    return c;
  };
  // Expression as a plain sum of c_k * t * ... * t (no nested products), rationals as f'n/d.
  auto expr_of = [&](const std::vector<mpq_class>& c) {
    node_ptr s = e.num(0);
    for (size_t k = 0; k < c.size(); ++k) {
      node_ptr m = dravin_utils_mpq_to_node(e.env, c[k].get_mpq_t());
      for (size_t i = 0; i < k; ++i) m = e.find(TIMES, m, t);
      s = e.find(PLUS, s, m);
    }
    return s;
  };
  auto value = [](const std::vector<mpq_class>& c, const mpq_class& v) {
    mpq_class r = 0, p = 1;
    for (const auto& q : c) {
      r += q * p;
      p *= v;
    }
    return r;
  };
  int checks = 0;
  for (int round = 0; round < 200; ++round) {
    auto c1 = random_coefs(), c2 = random_coefs();
    node_ptr p = dravin_poly_normalize(e.env, expr_of(c1), t);
    node_ptr q = dravin_poly_normalize(e.env, expr_of(c2), t);
    std::vector<mpq_class> prod(c1.size() + c2.size() - 1), der, integ(c1.size() + 1);
    for (size_t i = 0; i < c1.size(); ++i)
      for (size_t j = 0; j < c2.size(); ++j) prod[i + j] += c1[i] * c2[j];
    for (size_t k = 1; k < c1.size(); ++k) der.push_back(c1[k] * (int)k);
    if (der.empty()) der.push_back(0);
    for (size_t k = 0; k < c1.size(); ++k) integ[k + 1] = c1[k] / (int)(k + 1);
    integ[0] = 5;  // the integration constant
    node_ptr pq = dravin_poly_to_expr(e.env, dravin_poly_product(e.env, p, q));
    node_ptr dp = dravin_poly_to_expr(e.env, dravin_poly_derive(e.env, p));
    node_ptr ip = dravin_poly_to_expr(
        e.env, dravin_poly_integrate(e.env, p, dravin_poly_normalize(e.env, e.num(5), t)));
    node_ptr np = dravin_poly_to_expr(e.env, dravin_poly_negate(e.env, p));
    for (int point = 0; point < 3; ++point) {
      mpq_class v((int)(rng() % 13) - 6, (int)(rng() % 4) + 1);
      v.canonicalize();
      std::map<node_ptr, mpq_class> at = {{t, v}};
      mpq_class r;
      ASSERT_TRUE(e.eval(dravin_poly_to_expr(e.env, p), at, r));
      EXPECT_EQ(r, value(c1, v));
      ASSERT_TRUE(e.eval(dravin_poly_evaluate(e.env, p, dravin_utils_mpq_to_node(e.env, v.get_mpq_t())), {}, r));
      EXPECT_EQ(r, value(c1, v));
      ASSERT_TRUE(e.eval(pq, at, r));
      EXPECT_EQ(r, value(prod, v));
      ASSERT_TRUE(e.eval(dp, at, r));
      EXPECT_EQ(r, value(der, v));
      ASSERT_TRUE(e.eval(ip, at, r));
      EXPECT_EQ(r, value(integ, v));
      ASSERT_TRUE(e.eval(np, at, r));
      EXPECT_EQ(r, -value(c1, v));
      checks += 6;
    }
    // The order is the degree of the highest nonzero coefficient or less
    // (terms are not merged, so zero coefficients may stay).
    EXPECT_LE(dravin_poly_get_order(e.env, dravin_poly_derive(e.env, p)) + 1, (int)c1.size());
  }
  EXPECT_EQ(checks, 3600);
}

}  // namespace

namespace {

TEST(DravinExact, DenominatorsAndTimeStamps)
{
  FlowEnv e;
  node_ptr x = e.atom("x");
  auto value_at = [&](node_ptr n, int xv) {
    mpq_class r;
    EXPECT_TRUE(e.eval(n, {{x, xv}}, r)) << e.print(n);
    return r;
  };
  // x / 2 < 1: numerator x - 2 (times the positive denominator's sign).
  node_ptr r1 = dravin_utils_normalize_pred_den(e.env, nullptr, e.find(LT, e.find(DIVIDE, x, e.num(2)), e.num(1)), false);
  ASSERT_EQ(node_get_type(r1), LT);
  EXPECT_EQ(value_at(car(r1), 5), 3);
  // x / (-2) < 1: the numerator x + 2 is negated (the denominator is -2).
  node_ptr r2 = dravin_utils_normalize_pred_den(
      e.env, nullptr, e.find(LT, e.find(DIVIDE, x, e.find(UMINUS, e.num(2))), e.num(1)), false);
  EXPECT_EQ(value_at(car(r2), 5), -7);
  EXPECT_TRUE(e.dies([&] { dravin_utils_normalize_pred_den(e.env, nullptr, e.find(LT, e.find(DIVIDE, e.num(1), x), e.num(1)), false); },
                     "Variable in the denominator!"));
  EXPECT_TRUE(e.dies([&] { dravin_utils_normalize_pred_den(e.env, nullptr, e.find(LT, e.find(DIVIDE, x, e.num(0)), e.num(1)), false); },
                     "Variable in the denominator!"));
  // Over a formula: relations inside a case are rewritten; arithmetic
  // outside a relation and unknown nodes stop.
  node_ptr b = e.atom("b");
  node_ptr branch = e.find(COLON, b, e.find(LT, e.find(DIVIDE, x, e.num(2)), e.num(1)));
  node_ptr kase = e.find(CASE, branch, e.find(CASE, e.find(COLON, e.find(TRUEEXP), e.find(GT, x, e.num(0))), e.find(FAILURE)));
  node_ptr nk = dravin_utils_normalize_denominator(e.env, nullptr, kase, false);
  std::function<node_ptr(node_ptr)> first_lt = [&](node_ptr n) -> node_ptr {
    if (n == nullptr || node_is_leaf(n)) return nullptr;
    const int k = node_get_type(n);
    if (k == ATOM || k == NUMBER || k == NUMBER_REAL || k == NUMBER_FRAC || k == FAILURE) return nullptr;
    if (k == LT) return n;
    node_ptr l = first_lt(car(n));
    return l != nullptr ? l : first_lt(cdr(n));
  };
  node_ptr lt = first_lt(nk);
  ASSERT_NE(lt, nullptr) << e.print(nk);
  EXPECT_EQ(value_at(car(lt), 5), 3);
  EXPECT_TRUE(e.dies([&] { dravin_utils_normalize_denominator(e.env, nullptr, e.find(PLUS, x, e.num(1)), false); },
                     "Unexpected node type"));
  EXPECT_TRUE(e.dies([&] { dravin_utils_normalize_denominator(e.env, nullptr, e.find(OP_GLOBAL, b), false); },
                     "Unknown node type"));
  // Identifiers of process p are stamped; next moves one step later.
  node_ptr p = e.find(DOT, nullptr, e.atom("p")), q = e.find(DOT, nullptr, e.atom("q"));
  node_ptr px = e.find(DOT, p, x), qx = e.find(DOT, q, x);
  node_ptr f = e.find(PLUS, px, e.find(PLUS, qx, e.find(NEXT, px)));
  EXPECT_EQ(e.print(dravin_utils_expr_attime_context(e.env, f, p, 3)), "@3{p.x} + (q.x + @4{p.x})");
}

}  // namespace

namespace {

// The self-check prints both runs: the cubic's normal form, derivative and
// integral read back as expressions, and its encoding states P >= 0 at the
// end of the step.
TEST(DravinPoly, SelfCheckPrintsBothRuns)
{
  FlowEnv e;
  e.take_out();
  dravin_poly_unit_test(e.env);
  const std::string out = e.take_out();
  const size_t t1 = out.find("TEST 1\n"), t2 = out.find("TEST 2\n");
  ASSERT_NE(t1, std::string::npos) << out;
  ASSERT_NE(t2, std::string::npos) << out;
  ASSERT_LT(t1, t2);
  const std::string first = out.substr(t1, t2 - t1), second = out.substr(t2);
  EXPECT_NE(first.find("derivative: 1\n"), std::string::npos) << first;
  EXPECT_NE(first.find("integral: (1 / 2) * (x * x) + x0\n"), std::string::npos) << first;
  EXPECT_NE(second.find("normalized: ((x * x) * x + 2 * x) + ((a * a) * b) * x\n"), std::string::npos) << second;
  EXPECT_NE(second.find("derivative: (3 * (x * x) + 2) + (a * a) * b\n"), std::string::npos) << second;
  EXPECT_NE(second.find("integral: (((1 / 4) * (((x * x) * x) * x) + (2 / 2) * (x * x)) + (((a * a) * b) / 2) * (x * x)) + x0\n"),
            std::string::npos)
      << second;
  EXPECT_NE(second.find("encoding of >= 0: (((0 >= 0 & ((x * x) * x + 2 * x) + ((a * a) * b) * x >= 0)"), std::string::npos)
      << second;
  EXPECT_EQ(e.take_err(), "");
}

}  // namespace
