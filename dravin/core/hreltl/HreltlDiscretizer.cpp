#include "dravin/core/hreltl/HreltlDiscretizer.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "dravin/core/flow/dravinFlowHreltl.h"
#include "dravin/core/hreltl/hreltl.h"
#include "dravin/core/hreltl/hreltlRunCheck.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "kavri/core/compile/KavriSymbTable.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

struct HreltlDiscretizer_TAG {
  Hreltl_ptr problem;
  HrcNode_ptr result = nullptr;
  TarvoEnv_ptr env;
  NodeMgr_ptr nodes;
  ExprMgr_ptr exprs;
  std::vector<std::pair<node_ptr, node_ptr>> frame_vars;  // (name, type), most recent first
  node_ptr delta;
  node_ptr zero_step;
  node_ptr positive_step;
  node_ptr time_point;
  std::vector<node_ptr> plain_preds, next_preds;
  // A predicate on derivatives: its atom is tied to `timed` on timed steps
  // and to `discrete` on discrete steps.
  struct DerPred {
    node_ptr atom;
    node_ptr timed;     // the change over the step, or the abstraction of a linear flow
    bool abstraction;   // `timed` over-approximates the flow: only atom -> timed
    node_ptr discrete;  // the predicate over the free derivative values
    node_ptr relation;  // the predicate over derivatives
    node_ptr var;       // of an abstracted flow der(var) = a var + b
    mpq_class a, b;
  };
  std::vector<DerPred> der_preds;
  // At a discrete step no flow fixes the derivative of a variable: it reads
  // one free real value, the same for every predicate of the step.
  std::vector<std::pair<node_ptr, node_ptr>> der_values;  // (variable, free value)
  std::unordered_map<node_ptr, node_ptr> formula_memo, term_memo;
};

namespace {

using Self = HreltlDiscretizer_ptr;

node_ptr F(Self s, int k, node_ptr a, node_ptr b = nullptr) { return NodeMgr_find_node(s->nodes, k, a, b); }

std::string printed(Self s, node_ptr n)
{
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(s->env, ENV_WFF_PRINTER);
  char* text = sprint_node(printer, n);
  std::string out = text;
  free(text);
  return out;
}

// The atom of a relation: the printed relation without newlines nor
// quotes, enclosed in double quotes; equal relations share it.
node_ptr find_pred(Self s, node_ptr relation)
{
  std::string text = printed(s, relation);
  std::string clean;
  for (char c : text) {
    if (c == '\n') {
      clean += ' ';
    } else if (c != '"') {
      clean += c;
    }
  }
  return sym_intern(s->env, ("\"" + clean + "\"").c_str());
}

bool is_relation(int k) { return k == EQUAL || k == NOTEQUAL || k == LT || k == GT || k == LE || k == GE; }

bool contains_der(node_ptr n)
{
  if (n == nullptr) return false;
  const int k = node_get_type(n);
  if (k == HRELTL_DER || k == DRAVIN_DER) return true;
  switch (k) {
    case CASE: case COLON: case IFTHENELSE: case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE: case PLUS:
    case MINUS: case TIMES: case DIVIDE: case UMINUS:
      return contains_der(car(n)) || contains_der(cdr(n));
    default: return false;
  }
}

bool result_has_input_bool(Self s, node_ptr name)
{
  node_ptr decl = HrcNode_find_var(s->result, name, IVAR);
  return decl != nullptr && cdr(decl) != nullptr && node_get_type(cdr(decl)) == BOOLEAN;
}

bool result_has_state_var(Self s, node_ptr name) { return HrcNode_find_var(s->result, name, VAR) != nullptr; }

void vlog(Self s, const char* fmt, node_ptr n)
{
  if (!opt_verbose_level_ge(OptsHandler_of(s->env), 3)) return;
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(s->env, ENV_WFF_PRINTER);
  Logger_nlog(Logger_of(s->env), printer, fmt, n);
}

node_ptr translate_term(Self s, node_ptr n);
node_ptr translate_formula(Self s, node_ptr n);

// The free value standing for der(x) at discrete steps.
node_ptr der_value(Self s, node_ptr x)
{
  for (auto& [v, d] : s->der_values) {
    if (v == x) return d;
  }
  // Two spellings of one variable print alike and share the value.
  node_ptr d = find_pred(s, F(s, HRELTL_DER, x));
  for (auto& [v, known] : s->der_values) {
    if (known == d) return d;
  }
  s->der_values.push_back({x, d});
  return d;
}

bool is_number(node_ptr n)
{
  if (n == nullptr) return false;
  const int k = node_get_type(n);
  if (k == UMINUS) return is_number(car(n));
  return k == NUMBER || k == NUMBER_FRAC || k == NUMBER_REAL || k == NUMBER_EXP;
}

// The derivative of a sum, difference, negation, product by a number or
// real quotient by a number: the same combination of the derivatives of its
// parts (`leaf` gives the derivative of a name); null for any other form. A
// number has the rate 0, which a sum, difference or product leaves out, so
// that der(x + 1) gives the very term of der(x).
template <typename Leaf>
node_ptr linear_rate(Self s, SymbTable_ptr st, node_ptr e, const Leaf& leaf)
{
  if (e == nullptr) return nullptr;
  node_ptr zero = F(s, NUMBER, NODE_FROM_INT(0));
  if (is_number(e)) return zero;
  switch (node_get_type(e)) {
    case ATOM: case DOT: case ARRAY: return leaf(e);
    case PLUS: case MINUS: {
      node_ptr a = linear_rate(s, st, car(e), leaf);
      node_ptr b = a != nullptr ? linear_rate(s, st, cdr(e), leaf) : nullptr;
      if (b == nullptr) return nullptr;
      if (b == zero) return a;
      if (a == zero) return node_get_type(e) == PLUS ? b : F(s, UMINUS, b);
      return F(s, node_get_type(e), a, b);
    }
    case UMINUS: {
      node_ptr a = linear_rate(s, st, car(e), leaf);
      if (a == nullptr || a == zero) return a;
      return F(s, UMINUS, a);
    }
    case TIMES: {
      if (is_number(car(e))) {
        node_ptr b = linear_rate(s, st, cdr(e), leaf);
        return b == nullptr || b == zero ? b : F(s, TIMES, car(e), b);
      }
      if (is_number(cdr(e))) {
        node_ptr a = linear_rate(s, st, car(e), leaf);
        return a == nullptr || a == zero ? a : F(s, TIMES, a, cdr(e));
      }
      return nullptr;
    }
    case DIVIDE: {
      // Only a real quotient: an integer one rounds, so next(n / 2) - n / 2
      // is not (next(n) - n) / 2.
      if (!is_number(cdr(e)) || st == nullptr) return nullptr;
      SymbType_ptr t = TypeChecker_get_expression_type(SymbTable_get_type_checker(st), car(e), nullptr);
      if (t == nullptr || !(SymbType_is_real(t) || SymbType_is_continuous(t))) return nullptr;
      node_ptr a = linear_rate(s, st, car(e), leaf);
      return a == nullptr || a == zero ? a : F(s, DIVIDE, a, cdr(e));
    }
    default: return nullptr;
  }
}

// The derivative of x at a discrete step. A define is read through its body
// and a derivative of an expression through its parts (the derivative of a
// sum is the sum of the derivatives, a constant factor stays, a number has
// none), so that der(y) of y := x, and der(x + 1), read the same free value
// as der(x); a body of any other form reads a value of its own.
node_ptr der_at_discrete_step(Self s, node_ptr x, int depth = 0)
{
  SymbTable_ptr st = HrcNode_get_symbol_table((HrcNode_ptr)s->problem);
  if (x == nullptr || st == nullptr || depth > 64) return der_value(s, x);
  const int k = node_get_type(x);
  const bool symbol = k == ATOM || k == DOT || k == ARRAY;
  if (symbol && !SymbTable_is_symbol_define(st, x)) return der_value(s, x);
  node_ptr body = symbol ? SymbTable_get_define_flatten_body(st, x) : x;
  node_ptr r = linear_rate(s, st, body, [&](node_ptr v) { return der_at_discrete_step(s, v, depth + 1); });
  return r != nullptr ? r : der_value(s, x);
}

// The change of x over a timed step: next(x) - x, or for a sum, difference,
// negation, product by a number or real quotient by a number the same
// combination of the changes of its names (der(x + 1) reads next(x) - x,
// as der(x) does).
node_ptr der_over_step(Self s, node_ptr x)
{
  SymbTable_ptr st = HrcNode_get_symbol_table((HrcNode_ptr)s->problem);
  const int k = x != nullptr ? node_get_type(x) : 0;
  if (x != nullptr && k != ATOM && k != DOT && k != ARRAY) {
    node_ptr r = linear_rate(s, st, x, [&](node_ptr v) { return F(s, MINUS, F(s, NEXT, v), v); });
    if (r != nullptr) return r;
  }
  return F(s, MINUS, F(s, NEXT, x), x);
}

// The predicate with every derivative replaced by its free value.
node_ptr at_discrete_step(Self s, node_ptr n)
{
  if (n == nullptr) return nullptr;
  const int k = node_get_type(n);
  if (k == HRELTL_DER || k == DRAVIN_DER) return der_at_discrete_step(s, car(n));
  if (!contains_der(n)) return n;
  // Right operand first: the order derivatives are met in fixes their free values.
  node_ptr b = at_discrete_step(s, cdr(n));
  node_ptr a = at_discrete_step(s, car(n));
  return F(s, k, a, b);
}

void no_rate(Self s, node_ptr n) { ErrorMgr_rpterr_node(ErrorMgr_of(s->env), n, "not allowed in predicate on derivative\n"); }

// A rate over one timed step, as a change: der(x) becomes next(x) - x and
// every additive term without a derivative is multiplied by the step
// length, so der(x) <= 2 becomes next(x) - x <= 2 * delta and
// 2 * der(x) = y becomes 2 * (next(x) - x) = y * delta. A factor or
// denominator without derivative is a coefficient and stays as it is; a
// product of derivatives, or a derivative in a denominator, has no linear
// reading over the step and is refused.
node_ptr flow(Self s, node_ptr n);

// The rate of an operand of `parent`: an operand without one (TRUE, FALSE)
// is reported at the parent.
node_ptr operand_flow(Self s, node_ptr parent, node_ptr operand)
{
  node_ptr r = flow(s, operand);
  if (operand != nullptr && r == nullptr) no_rate(s, parent);
  return r;
}

node_ptr flow(Self s, node_ptr n)
{
  if (n == nullptr) return nullptr;
  const int k = node_get_type(n);
  switch (k) {
    // The failure branch closing an incomplete case stays as it is.
    case FAILURE: return n;
    // No rate: the expression holding it reports.
    case FALSEEXP: case TRUEEXP: return nullptr;
    case HRELTL_DER: case DRAVIN_DER: return der_over_step(s, car(n));
    // A conditional rate: the condition is read as it stands, only the
    // values it chooses between are rates.
    case COLON: return F(s, COLON, car(n), operand_flow(s, n, cdr(n)));
    default: break;
  }
  if (!contains_der(n)) {
    // Each term of a sum is scaled on its own (der(x) <= 2 + y becomes
    // next(x) - x <= 2 * delta + y * delta); a product, a quotient or any
    // other term is scaled as a whole: scaling both factors would make a
    // coefficient grow with the square of the step (2 * 3 * delta^2), and
    // the parts of a condition are no rates at all.
    switch (k) {
      case PLUS: case MINUS: {
        node_ptr b = operand_flow(s, n, cdr(n));
        node_ptr a = operand_flow(s, n, car(n));
        return F(s, k, a, b);
      }
      case UMINUS: return F(s, k, operand_flow(s, n, car(n)));
      default: return ExprMgr_times(s->exprs, n, s->delta);
    }
  }
  switch (k) {
    case PLUS: case MINUS: case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE:
    case CASE: case IFTHENELSE: {
      // Right operand first, so that of two refused operands the same one is reported.
      node_ptr b = operand_flow(s, n, cdr(n));
      node_ptr a = operand_flow(s, n, car(n));
      return F(s, k, a, b);
    }
    case UMINUS: return F(s, k, operand_flow(s, n, car(n)));
    case TIMES:
      if (contains_der(car(n)) && contains_der(cdr(n))) break;
      return contains_der(car(n)) ? F(s, k, operand_flow(s, n, car(n)), cdr(n))
                                  : F(s, k, car(n), operand_flow(s, n, cdr(n)));
    case DIVIDE:
      if (contains_der(cdr(n))) break;
      return F(s, k, operand_flow(s, n, car(n)), cdr(n));
    default: break;
  }
  no_rate(s, n);
  return nullptr;
}

// Quotients (and sums, differences, products, negations) of integer
// numbers folded as the rest of the model computes them: -1/2 is the integer
// division 0 at a discrete step, and the flow algebra must not read it as a
// fraction. Products with a folded 0 vanish, so the rate stays linear.
node_ptr fold_integer_constants(Self s, node_ptr e)
{
  if (e == nullptr) return e;
  const int k = node_get_type(e);
  switch (k) {
    case PLUS: case MINUS: case TIMES: case DIVIDE: {
      node_ptr a = fold_integer_constants(s, car(e));
      node_ptr b = fold_integer_constants(s, cdr(e));
      const bool nums = a != nullptr && b != nullptr && node_get_type(a) == NUMBER && node_get_type(b) == NUMBER;
      if (k == DIVIDE) return nums && node_get_int(b) != 0 ? ExprMgr_divide(s->exprs, a, b) : F(s, k, a, b);
      if (k == TIMES && ((a != nullptr && node_get_type(a) == NUMBER && node_get_int(a) == 0) ||
                         (b != nullptr && node_get_type(b) == NUMBER && node_get_int(b) == 0)))
        return ExprMgr_number(s->exprs, 0);
      if (!nums) return F(s, k, a, b);
      return k == PLUS ? ExprMgr_plus(s->exprs, a, b) : k == MINUS ? ExprMgr_minus(s->exprs, a, b) : ExprMgr_times(s->exprs, a, b);
    }
    case UMINUS: {
      node_ptr a = fold_integer_constants(s, car(e));
      return a != nullptr && node_get_type(a) == NUMBER ? ExprMgr_unary_minus(s->exprs, a) : F(s, k, a, nullptr);
    }
    case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE:
      return F(s, k, fold_integer_constants(s, car(e)), fold_integer_constants(s, cdr(e)));
    default: return e;
  }
}

node_ptr translate_predicate(Self s, node_ptr p)
{
  const bool next = hreltl_is_next_present(s->problem, p);
  const bool der = contains_der(p);
  vlog(s, "Input predicate\n%N\n", p);
  // Right operand first: the order conditions are met in orders the predicates.
  node_ptr rhs = translate_term(s, cdr(p));
  node_ptr lhs = translate_term(s, car(p));
  node_ptr q = F(s, node_get_type(p), lhs, rhs);
  node_ptr zero = s->zero_step;
  if (der) {
    q = fold_integer_constants(s, q);
    node_ptr discrete = at_discrete_step(s, q);
    // der(x) = a x + b: the plain translation would be a first-order explicit step; the
    // relational abstraction of the exact solution keeps every real step.
    SymbTable_ptr st = HrcNode_get_symbol_table((HrcNode_ptr)s->problem);
    DravinHreltlLinearFlow lf;
    mpq_init(lf.a);
    mpq_init(lf.b);
    lf.var = nullptr;
    const bool strict = TarvoEnv_has_value(s->env, HRELTL_STRICT_FLOWS_KEY);
    node_ptr abs = next ? nullptr : dravin_flow_hreltl_abstract_der(s->env, st, q, s->delta, &lf, strict);
    const mpq_class a(lf.a), b(lf.b);
    mpq_clear(lf.a);
    mpq_clear(lf.b);
    if (abs != nullptr) {
      node_ptr atom = find_pred(s, q);
      s->der_preds.push_back({atom, abs, true, discrete, q, lf.var, a, b});
      vlog(s, "Abstracting the linear flow of\n%N\n", q);
      return atom;
    }
    node_ptr d = flow(s, q);
    node_ptr atom = find_pred(s, d);
    s->der_preds.push_back({atom, d, false, discrete, q, nullptr, 0, 0});
    return next ? ExprMgr_and(s->exprs, zero, atom) : atom;
  }
  if (next) {
    vlog(s, "Adding a next predicate\n%N\n", q);
    s->next_preds.push_back(q);
    return ExprMgr_and(s->exprs, zero, find_pred(s, q));
  }
  s->plain_preds.push_back(q);
  return find_pred(s, q);
}

node_ptr translate_term(Self s, node_ptr n)
{
  if (n == nullptr) return nullptr;
  auto hit = s->term_memo.find(n);
  if (hit != s->term_memo.end()) return hit->second;
  node_ptr r;
  switch (node_get_type(n)) {
    case COLON: {
      node_ptr c = translate_term(s, car(n));
      r = F(s, COLON, c, translate_term(s, cdr(n)));
      if (c != nullptr && is_relation(node_get_type(c))) s->plain_preds.push_back(c);
      break;
    }
    // A case term too: its conditions are plain predicates with their
    // continuity. Left as it stands, x = 0 & G (STEP -> next(x) = x) &
    // F x > 2 & G z = 0 & G (z = case x < 1 : 0; x > 1 : 0; TRUE : 1; esac)
    // was satisfiable, x leaving 1 out.
    case IFTHENELSE: case PLUS: case MINUS: case TIMES: case DIVIDE: case CASE: {
      node_ptr b = translate_term(s, cdr(n));
      node_ptr a = translate_term(s, car(n));
      r = F(s, node_get_type(n), a, b);
      break;
    }
    case NEXT: r = F(s, NEXT, translate_term(s, car(n))); break;
    default: r = n;
  }
  s->term_memo[n] = r;
  return r;
}

node_ptr translate_formula(Self s, node_ptr n)
{
  if (n == nullptr) return nullptr;
  auto hit = s->formula_memo.find(n);
  if (hit != s->formula_memo.end()) return hit->second;
  node_ptr z = s->zero_step;
  const int k = node_get_type(n);
  node_ptr r;
  switch (k) {
    case VAR: case HRELTL_TIME_UNTIL: case HRELTL_TIME_SINCE: UTILS_UNREACHABLE();
    case CONS: case COLON: case IFTHENELSE: case IMPLIES: case IFF: case OR: case AND: case SINCE: case UNTIL:
    case TRIGGERED: case RELEASES: case CONTEXT: case 7007: case 7008: case DRAVIN_HRELTLSPEC: case CASE:
    case XOR: case XNOR: {
      // Right operand first: the order predicates are met in names their
      // variables and orders them in the model. Case, exclusive or and its
      // negation are translated like the other connectives: left as they
      // stand, their relations were read without continuity, and
      // x = 0 & G (STEP -> next(x) = x) & F x > 2 & G (x != 1 xor FALSE)
      // was satisfiable by one timed step from 0 to 2.
      node_ptr b = translate_formula(s, cdr(n));
      node_ptr a = translate_formula(s, car(n));
      r = F(s, k, a, b);
      break;
    }
    case NOT: case OP_GLOBAL: case OP_FUTURE: case OP_HISTORICAL: case OP_ONCE:
      r = F(s, k, translate_formula(s, car(n)));
      break;
    case OP_NEXT: r = ExprMgr_and(s->exprs, z, F(s, OP_NEXT, translate_formula(s, car(n)))); break;
    case OP_PREC: r = F(s, OP_PREC, ExprMgr_and(s->exprs, z, translate_formula(s, car(n)))); break;
    case NEXT: {
      TypeChecker_ptr tc = SymbTable_get_type_checker(HrcNode_get_symbol_table((HrcNode_ptr)s->problem));
      SymbType_ptr t = TypeChecker_get_expression_type(tc, car(n), nullptr);
      if (t != nullptr && SymbType_is_boolean(t)) {
        r = ExprMgr_and(s->exprs, z, F(s, OP_NEXT, translate_formula(s, car(n))));
      } else {
        r = translate_term(s, car(n));
      }
      break;
    }
    case HRELTL_STEP: r = z; break;
    case HRELTL_CONSTRAINT: r = F(s, DRAVIN_HRELTLSPEC, translate_formula(s, car(n))); break;
    case DOT: case ARRAY: case ATOM:
      r = result_has_input_bool(s, n) ? ExprMgr_and(s->exprs, z, n) : n;
      break;
    case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE: r = translate_predicate(s, n); break;
    default: r = n;
  }
  s->formula_memo[n] = r;
  return r;
}

bool has_continuous_type(Self s, node_ptr e)
{
  TypeChecker_ptr tc = SymbTable_get_type_checker(HrcNode_get_symbol_table((HrcNode_ptr)s->problem));
  SymbType_ptr t = TypeChecker_get_expression_type(tc, e, nullptr);
  return t != nullptr && SymbType_is_continuous(t);
}

// next(v) = v, element by element for arrays.
node_ptr frame(Self s, node_ptr v, node_ptr type)
{
  if (type != nullptr && node_get_type(type) == ARRAY_TYPE) {
    node_ptr range = car(type);
    const int lo = NODE_TO_INT(car(car(range)));
    const int hi = NODE_TO_INT(car(cdr(range)));
    node_ptr result = ExprMgr_true(s->exprs);
    for (int i = lo; i <= hi; ++i) {
      node_ptr index = F(s, NUMBER, NODE_FROM_INT(i));
      result = ExprMgr_and(s->exprs, result, frame(s, F(s, ARRAY, v, index), cdr(type)));
    }
    return result;
  }
  return F(s, EQUAL, F(s, NEXT, v), v);
}

const char* const kProblemLayer = "___HE_RELTL_LAYER_PROBLEM__";

// Declares the symbols of `node` in `st`, layer "___HE_RELTL_LAYER_PROBLEM__"
// (taken when present), through a flattener that may update the table.
void declare_symbols(Self s, HrcNode_ptr node, SymbTable_ptr st)
{
  SymbLayer_ptr layer = SymbTable_get_layer(st, kProblemLayer);
  if (layer == nullptr) layer = SymbTable_create_layer(st, kProblemLayer, SYMB_LAYER_POS_DEFAULT);
  HrcFlattener_ptr f = HrcFlattener_create(s->env, st, node, layer);
  HrcFlattener_allow_symb_table_update(f);
  HrcFlattener_populate_symbol_table(f);
  HrcFlattener_destroy(f);
}

HrcNode_ptr full_discretisation(Self s)
{
  auto problem = (HrcNode_ptr)s->problem;
  declare_symbols(s, problem, HrcNode_get_symbol_table(problem));
  HrcNode_ptr result = HrcNode_create(s->env);
  s->result = result;
  HrcNode_set_name(result, HrcNode_get_name(problem) != nullptr ? HrcNode_get_name(problem) : sym_intern(s->env, "main"));
  for (Oiter it = HrcNode_get_state_variables_iter(problem); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto decl = (node_ptr)Oiter_element(it);
    if (HreltlNodeSymbType_contains_continuous(s->env, cdr(decl))) {
      node_ptr real = HreltlNodeSymbType_continuous2real(s->env, cdr(decl));
      HrcNode_add_state_variable(result, NodeMgr_cons(s->nodes, car(decl), real));
    } else {
      HrcNode_add_state_variable(result, NodeMgr_cons(s->nodes, car(decl), cdr(decl)));
      s->frame_vars.insert(s->frame_vars.begin(), {car(decl), cdr(decl)});
    }
  }
  for (Oiter it = HrcNode_get_input_variables_iter(problem); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto decl = (node_ptr)Oiter_element(it);
    node_ptr type = cdr(decl);
    if (node_get_type(type) != HRELTL_EVENT && HreltlNodeSymbType_contains_continuous(s->env, type)) {
      type = HreltlNodeSymbType_continuous2real(s->env, type);
    }
    HrcNode_add_input_variable(result, NodeMgr_cons(s->nodes, car(decl), type));
  }
  for (Oiter it = HrcNode_get_frozen_variables_iter(problem); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto decl = (node_ptr)Oiter_element(it);
    HrcNode_add_frozen_variable(result, NodeMgr_cons(s->nodes, car(decl), cdr(decl)));
  }
  // The result's variables, declared in a table of its own.
  HrcNode_set_symbol_table(result, KavriSymbTable_create(s->env));
  declare_symbols(s, result, HrcNode_get_symbol_table(result));
  for (Oiter it = HrcNode_get_defines_iter(problem); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto def = (node_ptr)Oiter_element(it);
    HrcNode_add_define(result, NodeMgr_cons(s->nodes, car(def), translate_formula(s, cdr(def))));
  }
  for (Oiter it = Olist_first(Hreltl_get_hreltl_properties(s->problem)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto p = (node_ptr)Oiter_element(it);
    HrcNode_add_ltl_property_expr(result, F(s, LTLSPEC, translate_formula(s, car(p)), cdr(p)));
  }
  // The problem's own constraints hold in every state (INIT in the first):
  // they are carried over as formulas.
  for (Oiter it = HrcNode_get_init_exprs_iter(problem); !Oiter_is_end(it); it = Oiter_next(it)) {
    HrcNode_add_ltl_property_expr(result, F(s, LTLSPEC, translate_formula(s, (node_ptr)Oiter_element(it))));
  }
  for (Oiter it = HrcNode_get_invar_exprs_iter(problem); !Oiter_is_end(it); it = Oiter_next(it)) {
    node_ptr g = F(s, OP_GLOBAL, translate_formula(s, (node_ptr)Oiter_element(it)));
    HrcNode_add_ltl_property_expr(result, F(s, LTLSPEC, g));
  }
  node_ptr T = s->time_point;
  node_ptr Z = s->zero_step;
  node_ptr D = s->positive_step;
  HrcNode_add_state_variable(result, NodeMgr_cons(s->nodes, T, F(s, BOOLEAN, nullptr)));
  for (node_ptr p : s->next_preds) {
    node_ptr atom = find_pred(s, p);
    if (result_has_state_var(s, atom)) continue;
    HrcNode_add_state_variable(result, NodeMgr_cons(s->nodes, atom, F(s, BOOLEAN, nullptr)));
    node_ptr c = ExprMgr_iff(s->exprs, atom, p);
    HrcNode_add_trans_expr(result, c);
    vlog(s, "hreltl_discretizer_translate: Adding TRANS var <-> expr with expr is\n%N\n", p);
  }
  // The problem's symbols again, before the types of the predicates'
  // operands are asked.
  declare_symbols(s, problem, HrcNode_get_symbol_table(problem));
  for (node_ptr p : s->plain_preds) {
    node_ptr l = car(p), r = cdr(p);
    if (!has_continuous_type(s, l) && !has_continuous_type(s, r)) {
      node_ptr atom = find_pred(s, p);
      if (HrcNode_find_define(result, atom) == nullptr) HrcNode_add_define(result, NodeMgr_cons(s->nodes, atom, p));
      continue;
    }
    node_ptr E = find_pred(s, F(s, EQUAL, l, r));
    if (HrcNode_find_define(result, E) != nullptr) continue;
    node_ptr LT_ = find_pred(s, F(s, LT, l, r)), LE_ = find_pred(s, F(s, LE, l, r));
    node_ptr GT_ = find_pred(s, F(s, GT, l, r)), GE_ = find_pred(s, F(s, GE, l, r));
    for (int k : {EQUAL, LT, NOTEQUAL, GE, LE, GT}) {
      node_ptr rel = F(s, k, l, r);
      HrcNode_add_define(result, NodeMgr_cons(s->nodes, find_pred(s, rel), rel));
    }
    ExprMgr_ptr x = s->exprs;
    node_ptr nT = ExprMgr_not(x, T);
    HrcNode_add_trans_expr(result, ExprMgr_implies(x, ExprMgr_and(x, nT, D), ExprMgr_implies(x, E, F(s, NEXT, E))));
    HrcNode_add_trans_expr(result, ExprMgr_implies(x, ExprMgr_and(x, T, D), ExprMgr_implies(x, F(s, NEXT, E), E)));
    HrcNode_add_trans_expr(result, ExprMgr_implies(x, D, ExprMgr_and(x, ExprMgr_implies(x, LT_, F(s, NEXT, LE_)),
                                                                 ExprMgr_implies(x, GT_, F(s, NEXT, GE_)))));
  }
  // Predicates on derivatives. On a timed step the atom follows the change
  // over the step (an abstracted linear flow only constrains the steps on
  // which it holds: the abstraction over-approximates the flow, so its
  // negation would not); on a discrete step it reads the free derivative
  // values, so that the predicates of one step agree with one another.
  for (const auto& d : s->der_preds) {
    if (result_has_state_var(s, d.atom)) continue;
    ExprMgr_ptr x = s->exprs;
    HrcNode_add_state_variable(result, NodeMgr_cons(s->nodes, d.atom, F(s, BOOLEAN, nullptr)));
    node_ptr timed = d.abstraction ? ExprMgr_implies(x, d.atom, d.timed) : ExprMgr_iff(x, d.atom, d.timed);
    HrcNode_add_trans_expr(result, ExprMgr_implies(x, D, timed));
    if (!d.abstraction) vlog(s, "hreltl_discretizer_translate: Adding TRANS delta>0 -> (var <-> expr) with expr is\n%N\n", d.timed);
    HrcNode_add_trans_expr(result, ExprMgr_implies(x, Z, ExprMgr_iff(x, d.atom, d.discrete)));
  }
  for (auto& [v, value] : s->der_values) {
    HrcNode_add_input_variable(result, NodeMgr_cons(s->nodes, value, F(s, REAL, nullptr)));
  }
  ExprMgr_ptr x = s->exprs;
  HrcNode_add_input_variable(result, NodeMgr_cons(s->nodes, s->delta, F(s, REAL, nullptr)));
  node_ptr zero = F(s, NUMBER, NODE_FROM_INT(0));
  HrcNode_add_define(result, NodeMgr_cons(s->nodes, Z, F(s, EQUAL, s->delta, zero)));
  HrcNode_add_define(result, NodeMgr_cons(s->nodes, D, F(s, GT, s->delta, zero)));
  HrcNode_add_init_expr(result, T);
  node_ptr nextT = F(s, NEXT, T);
  node_ptr stay = F(s, AND, T, F(s, AND, Z, nextT));
  node_ptr leave = F(s, AND, T, F(s, AND, D, F(s, NEXT, F(s, NOT, T))));
  node_ptr arrive = F(s, AND, F(s, NOT, T), F(s, AND, D, nextT));
  HrcNode_add_trans_expr(result, F(s, OR, stay, F(s, OR, leave, arrive)));
  HrcNode_add_justice_expr(result, D);
  for (auto it = s->frame_vars.begin(); it != s->frame_vars.end(); ++it) {
    node_ptr c = ExprMgr_implies(x, D, frame(s, it->first, it->second));
    HrcNode_add_trans_expr(result, c);
    vlog(s, "Adding TRANS with frame condition\n%N\n", c);
  }
  SymbTable_destroy(HrcNode_get_symbol_table(result));
  HrcNode_set_symbol_table(result, nullptr);
  s->result = nullptr;
  return result;
}

}  // namespace

namespace {

// Whether `e`, a part of a relation over derivatives outside its
// derivatives, reads a value that changes while time passes: a continuous
// variable, also through the body of a define. Discrete variables keep
// their value over a timed step (frame condition), continuous ones do not.
bool moves_with_time(SymbTable_ptr st, node_ptr e, int depth = 0)
{
  if (e == nullptr || depth > 64) return false;
  const int k = node_get_type(e);
  if (k == HRELTL_DER || k == DRAVIN_DER) return false;
  if (k == ATOM || k == DOT || k == ARRAY) {
    if (SymbTable_is_symbol_define(st, e)) return moves_with_time(st, SymbTable_get_define_flatten_body(st, e), depth + 1);
    if (SymbTable_is_symbol_var(st, e)) {
      SymbType_ptr t = SymbTable_get_var_type(st, e);
      return t != nullptr && SymbType_is_continuous(t);
    }
    if (k != ARRAY) return false;
  }
  if (node_is_leaf(e)) return false;
  return moves_with_time(st, car(e), depth) || moves_with_time(st, cdr(e), depth);
}

// Whether `e` reads a next value or an input variable (a relation then
// holds at discrete steps only, where nothing moves).
bool at_discrete_steps_only(SymbTable_ptr st, node_ptr e, int depth = 0)
{
  if (e == nullptr || depth > 64) return false;
  const int k = node_get_type(e);
  if (k == NEXT) return true;
  if (k == ATOM || k == DOT || k == ARRAY) {
    if (SymbTable_is_symbol_input_var(st, e)) return true;
    if (SymbTable_is_symbol_define(st, e)) return at_discrete_steps_only(st, SymbTable_get_define_flatten_body(st, e), depth + 1);
    if (k != ARRAY) return false;
  }
  if (node_is_leaf(e)) return false;
  return at_discrete_steps_only(st, car(e), depth) || at_discrete_steps_only(st, cdr(e), depth);
}

// The first relation over derivatives in `f` (without next values or
// inputs) that reads a value that changes while time passes outside its
// derivatives and is no linear flow that the relational abstraction reads.
// Its flow translation would read that value at the start of each timed
// step only (a first-order explicit step): der(p) = v with der(v) = 1 keeps p still over
// a first step from v = 0, and with the continuity of the predicates over
// the step no exact run is left, so the checks would prove what does not
// hold.
node_ptr find_moving_rate(Self s, SymbTable_ptr st, node_ptr f)
{
  if (f == nullptr || node_is_leaf(f)) return nullptr;
  const int k = node_get_type(f);
  if (k == ATOM || k == DOT || k == ARRAY || k == HRELTL_DER || k == DRAVIN_DER) return nullptr;
  if (is_relation(k) && contains_der(f)) {
    if (at_discrete_steps_only(st, f)) return nullptr;
    node_ptr q = fold_integer_constants(s, f);
    DravinHreltlLinearFlow lf;
    mpq_init(lf.a);
    mpq_init(lf.b);
    lf.var = nullptr;
    node_ptr abs = dravin_flow_hreltl_abstract_der(s->env, st, q, s->delta, &lf, false);
    mpq_clear(lf.a);
    mpq_clear(lf.b);
    return abs == nullptr && moves_with_time(st, q) ? f : nullptr;
  }
  node_ptr a = find_moving_rate(s, st, car(f));
  return a != nullptr ? a : find_moving_rate(s, st, cdr(f));
}

}  // namespace

node_ptr HreltlDiscretizer_find_moving_rate_in(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr formula)
{
  if (env == nullptr || st == nullptr) return nullptr;
  HreltlDiscretizer_TAG s;
  s.problem = nullptr;
  s.env = env;
  s.nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  s.exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  s.delta = sym_intern(env, "delta_time");
  return find_moving_rate(&s, st, formula);
}

node_ptr HreltlDiscretizer_find_moving_rate(Hreltl_ptr problem)
{
  if (problem == nullptr) return nullptr;
  SymbTable_ptr st = HrcNode_get_symbol_table((HrcNode_ptr)problem);
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(problem));
  node_ptr found = nullptr;
  for (Oiter it = Olist_first(Hreltl_get_hreltl_properties(problem)); found == nullptr && !Oiter_is_end(it);
       it = Oiter_next(it)) {
    found = HreltlDiscretizer_find_moving_rate_in(env, st, car((node_ptr)Oiter_element(it)));
  }
  return found;
}

HreltlDiscretizer_ptr HreltlDiscretizer_create(Hreltl_ptr problem)
{
  auto self = new HreltlDiscretizer_TAG();
  self->problem = problem;
  self->env = EnvObject_get_environment(ENV_OBJECT(problem));
  self->nodes = (NodeMgr_ptr)TarvoEnv_get_value(self->env, ENV_NODE_MGR);
  self->exprs = (ExprMgr_ptr)TarvoEnv_get_value(self->env, ENV_EXPR_MANAGER);
  self->delta = sym_intern(self->env, "delta_time");
  self->time_point = sym_intern(self->env, "time_point");
  const std::string d = printed(self, self->delta);
  self->zero_step = sym_intern(self->env, ("\"" + d + "=0\"").c_str());
  self->positive_step = sym_intern(self->env, ("\"" + d + ">0\"").c_str());
  return self;
}

void HreltlDiscretizer_destroy(HreltlDiscretizer_ptr self)
{
  // A module still held here is one whose discretisation an error cut
  // short, with the symbol table it was given.
  if (self->result != nullptr) {
    SymbTable_ptr st = HrcNode_get_symbol_table(self->result);
    HrcNode_set_symbol_table(self->result, nullptr);
    if (st != nullptr) SymbTable_destroy(st);
    HrcNode_destroy(self->result);
  }
  delete self;
}

void HreltlDiscretizer_set_delta_time(HreltlDiscretizer_ptr self, node_ptr symbol) { self->delta = symbol; }
HreltlRunCheck* HreltlDiscretizer_run_check(HreltlDiscretizer_ptr self)
{
  auto c = new HreltlRunCheck();
  for (const auto& d : self->der_preds) {
    if (d.abstraction && d.var != nullptr) c->flows.push_back({d.atom, d.var, d.a, d.b});
    c->ders.push_back({d.atom, d.relation, d.discrete});
  }
  c->plain = self->plain_preds;
  c->next = self->next_preds;
  for (node_ptr p : self->plain_preds) c->plain_atoms.push_back(find_pred(self, p));
  for (node_ptr p : self->next_preds) c->next_atoms.push_back(find_pred(self, p));
  c->der_values = self->der_values;
  c->delta = self->delta;
  c->time_point = self->time_point;
  return c;
}

bool HreltlDiscretizer_abstracts_flows(HreltlDiscretizer_ptr self)
{
  for (const auto& d : self->der_preds) {
    if (d.abstraction) return true;
  }
  return false;
}
void HreltlDiscretizer_set_time_point(HreltlDiscretizer_ptr self, node_ptr symbol) { self->time_point = symbol; }

HrcNode_ptr HreltlDiscretizer_discretize(HreltlDiscretizer_ptr self)
{
  switch (Hreltl_get_language_fragment(self->problem)) {
    case HRELTL_FRAGMENT_LTL:
    case HRELTL_FRAGMENT_LTL_SMT: return Hreltl_ltl_hreltl_to_hrc_node(self->problem);
    case HRELTL_FRAGMENT_TIME_UNTIL:
    case HRELTL_FRAGMENT_HRELTL:
    case HRELTL_FRAGMENT_UNDECIDED: return full_discretisation(self);
    default: UTILS_UNREACHABLE();
  }
}
