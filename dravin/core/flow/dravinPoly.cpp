/*
 * Handles polynomials in one variable t as trees of nodes, and builds the constraints saying that
 * a polynomial keeps a relation to 0 from time 0 to t. normalize turns an expression into the form
 * the other operations require: either the number 0, or PLUS and MINUS nodes over monomials made
 * of a coefficient and a power of t. The encodings differentiate repeatedly and constrain the sign
 * of each derivative, leaving polynomials inside their relations; dravin_poly_be_to_expr turns
 * these back into ordinary expressions. Nodes are shared through the node manager, which is why
 * the variable is recognised by comparing pointers.
 */
#include "dravin/core/flow/dravinPoly.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "dravin/core/parser/dravinSymbols.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

struct Ctx {
  TarvoEnv_ptr env;
  NodeMgr_ptr nodes;
  ExprMgr_ptr x;
  explicit Ctx(TarvoEnv_ptr e)
      : env(e),
        nodes((NodeMgr_ptr)TarvoEnv_get_value(e, ENV_NODE_MGR)),
        x((ExprMgr_ptr)TarvoEnv_get_value(e, ENV_EXPR_MANAGER))
  {
  }
  node_ptr find(int k, node_ptr a, node_ptr b = nullptr) const { return NodeMgr_find_node(nodes, k, a, b); }
  node_ptr num(int v) const { return find(NUMBER, NODE_FROM_INT(v)); }
  node_ptr zero() const { return num(0); }
  bool is_zero(node_ptr p) const { return node_get_type(p) == NUMBER && node_get_int(p) == 0; }
  // A monomial is coefficient, then variable, then exponent; exponent() and power_var() rely on
  // this nesting. A constant also carries the variable, with exponent 0.
  node_ptr mono(node_ptr c, node_ptr t, int k) const { return find(DRAVIN_COEF_TIMES, c, find(DRAVIN_POWER, t, num(k))); }
  // Being noreturn, this ends the NUMBER cases below that have no break: a number other than 0
  // stops there and does not run on into PLUS.
  [[noreturn]] void not_normal() const
  {
    ErrorMgr_internal_error(ErrorMgr_of(env), "Expression is not a normalized polynomial!\n");
  }
  // Terms are kept as they come, zero terms included: a sum is a PLUS node.
  node_ptr sum(node_ptr a, node_ptr b) const { return find(PLUS, a, b); }
};

int exponent(node_ptr m) { return node_get_int(cdr(cdr(m))); }
node_ptr power_var(node_ptr m) { return car(cdr(m)); }

node_ptr negate(const Ctx& c, node_ptr p)
{
  switch (node_get_type(p)) {
    case NUMBER:
      if (node_get_int(p) == 0) return p;
      c.not_normal();
    case PLUS: return c.find(PLUS, negate(c, car(p)), negate(c, cdr(p)));
    // -(a - b) is b - a, so swapping the operands is enough.
    case MINUS: return c.find(MINUS, cdr(p), car(p));
    case DRAVIN_COEF_TIMES: return c.find(DRAVIN_COEF_TIMES, ExprMgr_unary_minus(c.x, car(p)), cdr(p));
    default: c.not_normal();
  }
}

// Multiplies out term by term without merging like powers: (x + 1)(x + 2) becomes four monomials,
// two of them in x^1. Both factors must be in the same variable, as the result takes its variable
// from p.
node_ptr product(const Ctx& c, node_ptr p, node_ptr q)
{
  if (c.is_zero(p)) return p;
  if (c.is_zero(q)) return q;
  const int kp = node_get_type(p), kq = node_get_type(q);
  if (kp == PLUS) return c.sum(product(c, car(p), q), product(c, cdr(p), q));
  if (kp == MINUS) return c.sum(product(c, car(p), q), negate(c, product(c, cdr(p), q)));
  if (kq == PLUS) return c.sum(product(c, p, car(q)), product(c, p, cdr(q)));
  if (kq == MINUS) return c.sum(product(c, p, car(q)), negate(c, product(c, p, cdr(q))));
  if (kp != DRAVIN_COEF_TIMES || kq != DRAVIN_COEF_TIMES) c.not_normal();
  return c.mono(ExprMgr_times(c.x, car(p), car(q)), power_var(p), exponent(p) + exponent(q));
}

// t may occur in e only under plus, minus, times and negation, since other nodes are taken whole
// as a coefficient of t^0. For x * x - 3 in x the product adds exponents 1 + 1 to give x^2, and
// the subtraction adds the monomial of 3 with its coefficient negated.
node_ptr normalize(const Ctx& c, node_ptr e, node_ptr t)
{
  switch (node_get_type(e)) {
    case ATOM:
    case DOT: return e == t ? c.mono(c.num(1), t, 1) : c.mono(e, t, 0);
    case NUMBER: return node_get_int(e) == 0 ? e : c.mono(e, t, 0);
    case PLUS: return c.sum(normalize(c, car(e), t), normalize(c, cdr(e), t));
    case MINUS: return c.sum(normalize(c, car(e), t), negate(c, normalize(c, cdr(e), t)));
    case TIMES: return product(c, normalize(c, car(e), t), normalize(c, cdr(e), t));
    // A negation is a sum of one negated term (constants fold). Taken as a
    // constant, -t would have the derivative 0 and -(t * t) the order 0.
    case UMINUS: return negate(c, normalize(c, car(e), t));
    default: return c.mono(e, t, 0);
  }
}

// Repeated multiplication; exponent 0 gives 1, so constant monomials need no case of their own.
node_ptr power(const Ctx& c, node_ptr v, int k)
{
  node_ptr r = c.num(1);
  for (int i = 0; i < k; ++i) r = ExprMgr_times(c.x, r, v);
  return r;
}

// Substitutes v for the variable. The result is an ordinary expression, not a normal form, and
// must be normalized again before other operations here take it.
node_ptr evaluate(const Ctx& c, node_ptr p, node_ptr v)
{
  switch (node_get_type(p)) {
    case NUMBER:
      if (node_get_int(p) == 0) return p;
      c.not_normal();
    case PLUS: return ExprMgr_plus(c.x, evaluate(c, car(p), v), evaluate(c, cdr(p), v));
    case MINUS: return ExprMgr_minus(c.x, evaluate(c, car(p), v), evaluate(c, cdr(p), v));
    case DRAVIN_COEF_TIMES: return ExprMgr_times(c.x, car(p), power(c, v, exponent(p)));
    default: c.not_normal();
  }
}

node_ptr derive(const Ctx& c, node_ptr p)
{
  switch (node_get_type(p)) {
    case NUMBER:
      if (node_get_int(p) == 0) return p;
      c.not_normal();
    case PLUS: return c.sum(derive(c, car(p)), derive(c, cdr(p)));
    case MINUS: return c.sum(derive(c, car(p)), negate(c, derive(c, cdr(p))));
    case DRAVIN_COEF_TIMES: {
      const int k = exponent(p);
      // A constant term becomes the plain number 0 and stays in the sum; without this case the
      // exponent would become -1.
      if (k == 0) return c.zero();
      return c.mono(ExprMgr_times(c.x, c.num(k), car(p)), power_var(p), k - 1);
    }
    default: c.not_normal();
  }
}

node_ptr antiderivative(const Ctx& c, node_ptr p)
{
  switch (node_get_type(p)) {
    case NUMBER:
      if (node_get_int(p) == 0) return p;
      c.not_normal();
    case PLUS: return c.sum(antiderivative(c, car(p)), antiderivative(c, cdr(p)));
    case MINUS: return c.sum(antiderivative(c, car(p)), negate(c, antiderivative(c, cdr(p))));
    case DRAVIN_COEF_TIMES: {
      const int k = exponent(p);
      auto strings = (UStringMgr_ptr)TarvoEnv_get_value(c.env, ENV_STRING_MGR);
      // The divisor is written as a real literal, so that the coefficient is divided as a real and
      // not as an integer.
      node_ptr d = c.find(NUMBER_REAL, (node_ptr)UStringMgr_find_string(strings, std::to_string(k + 1).c_str()));
      return c.mono(ExprMgr_divide(c.x, car(p), d), power_var(p), k + 1);
    }
    default: c.not_normal();
  }
}

// The highest exponent that occurs, whatever its coefficient: x - x still has order 1, because
// terms are never cancelled.
int order(const Ctx& c, node_ptr p)
{
  switch (node_get_type(p)) {
    case NUMBER: return 0;
    case PLUS:
    case MINUS: return std::max(order(c, car(p)), order(c, cdr(p)));
    case DRAVIN_COEF_TIMES: return exponent(p);
    default: c.not_normal();
  }
}

// Takes the leftmost monomial's variable; null means that the polynomial is the plain number 0.
node_ptr first_var(node_ptr p)
{
  switch (node_get_type(p)) {
    case PLUS:
    case MINUS: {
      node_ptr v = first_var(car(p));
      return v != nullptr ? v : first_var(cdr(p));
    }
    case DRAVIN_COEF_TIMES: return power_var(p);
    default: return nullptr;
  }
}

node_ptr rel(const Ctx& c, int k, node_ptr p) { return c.find(k, p, c.zero()); }

// The start value of a polynomial: its constant part, as a polynomial.
node_ptr start_value(const Ctx& c, node_ptr p)
{
  node_ptr t = first_var(p);
  if (t == nullptr) return p;
  // Evaluating at 0 leaves an ordinary expression, so it is normalized again and can stand in a
  // relation beside the other polynomials.
  return normalize(c, evaluate(c, p, c.zero()), t);
}

// States that p moves one way: with a positive derivative at either end, p(0) >= 0 implies p(t) >=
// 0, and p(t) <= 0 implies p(0) <= 0; a negative derivative mirrors this. That follows only if the
// derivative keeps its sign in between, which the encodings add and this function does not.
node_ptr lemmas(const Ctx& c, node_ptr p)
{
  node_ptr d = derive(c, p);
  node_ptr d0 = start_value(c, d);
  node_ptr p0 = start_value(c, p);
  ExprMgr_ptr x = c.x;
  node_ptr inc = ExprMgr_or(x, rel(c, GT, d), rel(c, GT, d0));
  node_ptr dec = ExprMgr_or(x, rel(c, LT, d), rel(c, LT, d0));
  node_ptr up = ExprMgr_and(x, ExprMgr_implies(x, rel(c, GE, p0), rel(c, GE, p)),
                            ExprMgr_implies(x, rel(c, LE, p), rel(c, LE, p0)));
  node_ptr down = ExprMgr_and(x, ExprMgr_implies(x, rel(c, LE, p0), rel(c, LE, p)),
                              ExprMgr_implies(x, rel(c, GE, p), rel(c, GE, p0)));
  return ExprMgr_and(x, ExprMgr_implies(x, inc, up), ExprMgr_implies(x, dec, down));
}

// Requires the relation at time 0 and at time t. This covers the times between only when p is
// monotone, which the callers see to.
node_ptr ends(const Ctx& c, node_ptr p, int relation, bool with_lemmas)
{
  node_ptr r = ExprMgr_and(c.x, rel(c, relation, start_value(c, p)), rel(c, relation, p));
  if (with_lemmas) r = ExprMgr_and(c.x, r, lemmas(c, p));
  return r;
}

// Splits on whether p rises or falls, and requires the derivative's sign to be invariant by the
// same method. For t^2 - 2t + 0.5 on [0, 2] both ends are 0.5, yet the value at 1 is -0.5; the
// derivative is -2 at 0 and 2 at 2, so neither branch holds.
node_ptr encoding(const Ctx& c, node_ptr p, int relation, bool with_lemmas)
{
  node_ptr r = ends(c, p, relation, with_lemmas);
  node_ptr d = derive(c, p);
  // A constant derivative cannot change sign, so the ends suffice. Each derivation lowers the
  // order by one, which ends the recursion; two branches per level make 1 + 2 + 4 = 7 calls for
  // order 3.
  if (order(c, d) == 0) return r;
  return ExprMgr_and(c.x, r,
                     ExprMgr_or(c.x, encoding(c, d, GE, with_lemmas), encoding(c, negate(c, d), GE, with_lemmas)));
}

node_ptr to_expr(const Ctx& c, node_ptr p)
{
  switch (node_get_type(p)) {
    case NUMBER:
      if (node_get_int(p) == 0) return p;
      c.not_normal();
    case PLUS: return ExprMgr_plus(c.x, to_expr(c, car(p)), to_expr(c, cdr(p)));
    case MINUS: return ExprMgr_minus(c.x, to_expr(c, car(p)), to_expr(c, cdr(p)));
    case DRAVIN_COEF_TIMES: return ExprMgr_times(c.x, car(p), power(c, power_var(p), exponent(p)));
    default: c.not_normal();
  }
}

}  // namespace

node_ptr dravin_poly_normalize(TarvoEnv_ptr env, node_ptr e, node_ptr t) { return normalize(Ctx(env), e, t); }
node_ptr dravin_poly_to_expr(TarvoEnv_ptr env, node_ptr p) { return to_expr(Ctx(env), p); }
node_ptr dravin_poly_get_var(TarvoEnv_ptr, node_ptr p) { return first_var(p); }
node_ptr dravin_poly_negate(TarvoEnv_ptr env, node_ptr p) { return negate(Ctx(env), p); }
node_ptr dravin_poly_product(TarvoEnv_ptr env, node_ptr p, node_ptr q) { return product(Ctx(env), p, q); }
node_ptr dravin_poly_evaluate(TarvoEnv_ptr env, node_ptr p, node_ptr v) { return evaluate(Ctx(env), p, v); }
node_ptr dravin_poly_derive(TarvoEnv_ptr env, node_ptr p) { return derive(Ctx(env), p); }
int dravin_poly_get_order(TarvoEnv_ptr env, node_ptr p) { return order(Ctx(env), p); }
node_ptr dravin_poly_build_lemmas(TarvoEnv_ptr env, node_ptr p) { return lemmas(Ctx(env), p); }

node_ptr dravin_poly_integrate(TarvoEnv_ptr env, node_ptr p, node_ptr c)
{
  Ctx ctx(env);
  // A zero polynomial integrates to the constant alone. Otherwise c is attached as it is, so the
  // result is a normal form only if c is one.
  if (ctx.is_zero(p)) return c;
  return ctx.find(PLUS, antiderivative(ctx, p), c);
}

int dravin_poly_get_max_degree(TarvoEnv_ptr env, node_ptr p)
{
  Ctx c(env);
  const int k = node_get_type(p);
  // Unlike dravin_poly_get_order, this rejects plain numbers, 0 included, with an internal error.
  if (k != PLUS && k != MINUS && k != DRAVIN_COEF_TIMES) c.not_normal();
  return order(c, p);
}

node_ptr dravin_poly_invariant_encoding(TarvoEnv_ptr env, node_ptr p, int relation, bool lemmas)
{
  return encoding(Ctx(env), p, relation, lemmas);
}

// Demands the same signs as the recursive encoding, but adds one disjunction per derivative
// instead of branching, so the formula grows with the order and does not double at each level:
// order 3 takes two rounds of the loop.
node_ptr dravin_poly_invariant_linear_encoding(TarvoEnv_ptr env, node_ptr p, int relation, bool with_lemmas)
{
  Ctx c(env);
  node_ptr r = ends(c, p, relation, with_lemmas);
  node_ptr d = derive(c, p);
  while (order(c, d) != 0) {
    node_ptr d0 = start_value(c, d);
    // A derivative with the same sign at both ends makes the one before it monotone, provided it
    // is monotone itself; the following round sees to that, down to a constant.
    node_ptr pos = ExprMgr_and(c.x, rel(c, GE, d0), rel(c, GE, d));
    node_ptr neg = ExprMgr_and(c.x, rel(c, LE, d0), rel(c, LE, d));
    r = ExprMgr_and(c.x, r, ExprMgr_or(c.x, pos, neg));
    if (with_lemmas) r = ExprMgr_and(c.x, r, lemmas(c, d));
    d = derive(c, d);
  }
  return r;
}

// Walks the boolean structure and converts both sides of each relation, which must be normal
// forms. Node kinds not listed stop with an internal error.
node_ptr dravin_poly_be_to_expr(TarvoEnv_ptr env, node_ptr b)
{
  Ctx c(env);
  const int k = node_get_type(b);
  switch (k) {
    case IMPLIES: case IFF: case OR: case XOR: case XNOR: case AND:
      return c.find(k, dravin_poly_be_to_expr(env, car(b)), dravin_poly_be_to_expr(env, cdr(b)));
    case NOT: return ExprMgr_not(c.x, dravin_poly_be_to_expr(env, car(b)));
    case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE:
      return c.find(k, to_expr(c, car(b)), to_expr(c, cdr(b)));
    default:
      ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d:%s: Unexpected node type %d\n", __FILE__, __LINE__, __func__, k);
  }
}

namespace {

// The parser builds fresh nodes; the polynomial code compares shared ones.
node_ptr shared_copy(const Ctx& c, node_ptr e)
{
  if (e == nullptr) return nullptr;
  switch (node_get_type(e)) {
    // A leaf's children are raw values such as a string or an integer, not nodes, so they are
    // passed on without recursion.
    case ATOM: case NUMBER: case NUMBER_REAL: case NUMBER_FRAC: case NUMBER_EXP:
      return c.find(node_get_type(e), car(e), cdr(e));
    default: return c.find(node_get_type(e), shared_copy(c, car(e)), shared_copy(c, cdr(e)));
  }
}

node_ptr parsed_expr(const Ctx& c, const char* text)
{
  node_ptr tree = nullptr;
  if (Parser_ReadSimpExprFromString(c.env, text, &tree) != 0 || tree == nullptr || node_get_type(tree) != SIMPWFF) {
    ErrorMgr_internal_error(ErrorMgr_of(c.env), "cannot parse the polynomial \"%s\"\n", text);
  }
  // The parser wraps the expression in a SIMPWFF node and possibly a CONTEXT node; both are
  // removed to reach the expression.
  node_ptr e = car(tree);
  if (node_get_type(e) == CONTEXT) e = cdr(e);
  return shared_copy(c, e);
}

void show(const Ctx& c, const char* label, node_ptr e)
{
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(c.env, ENV_WFF_PRINTER);
  char* s = sprint_node(printer, e);
  StreamMgr_print_output(StreamMgr_of(c.env), "%s: %s\n", label, s);
  free(s);
}

void self_check_one(const Ctx& c, node_ptr e, node_ptr t, node_ptr c0)
{
  // Normal forms are shown converted back: their monomial nodes have no
  // printed form of their own.
  show(c, "expression", e);
  node_ptr p = dravin_poly_normalize(c.env, e, t);
  show(c, "normalized", dravin_poly_to_expr(c.env, p));
  show(c, "derivative", dravin_poly_to_expr(c.env, dravin_poly_derive(c.env, p)));
  node_ptr i = dravin_poly_integrate(c.env, p, c0);
  // The integral is the antiderivative plus the constant, itself no polynomial in t.
  node_ptr anti = node_get_type(i) == PLUS && cdr(i) == c0 ? car(i) : i;
  show(c, "integral", c.find(PLUS, dravin_poly_to_expr(c.env, anti), c0));
  node_ptr enc = dravin_poly_invariant_encoding(c.env, p, GE, true);
  show(c, "encoding of >= 0", dravin_poly_be_to_expr(c.env, enc));
}

}  // namespace

// Prints its results and compares nothing, so the output has to be checked from outside.
void dravin_poly_unit_test(TarvoEnv_ptr env)
{
  Ctx c(env);
  node_ptr x = parsed_expr(c, "x");
  node_ptr x0 = parsed_expr(c, "x0");
  // Here a and b count as constants. The last product has symbols on both sides of x and
  // normalizes to exponent 1, while x*x*x gives order 3, so the encoding recurses through two
  // further levels.
  node_ptr poly = parsed_expr(c, "x*x*x + 2 * x + (a * a) * (x * b)");
  StreamMgr_print_output(StreamMgr_of(env), "TEST 1\n");
  self_check_one(c, x, x, x0);
  StreamMgr_print_output(StreamMgr_of(env), "TEST 2\n");
  self_check_one(c, poly, x, x0);
}
