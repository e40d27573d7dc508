/*
 * Rewrites arithmetic into flat sums over a denominator so that one kind of term, a derivative or
 * a next value, can be isolated. An expression becomes a numerator and denominator pair, a
 * relation is cross-multiplied into a sum compared with zero, and a test passed in then decides
 * which addends stay on the left. The two builders run that whole chain on an equation and divide
 * by the collected coefficient. They return null when the equation does not have the wanted form,
 * and otherwise a pair that the caller must destroy.
 */
#include "dravin/core/flow/dravinDynUtils.h"

#include <map>
#include <vector>

#include "dravin/core/flow/dravinExact.h"
#include "dravin/core/parser/dravinSymbols.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/wff/ExprMgrAnalyses.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

TarvoEnv_ptr env_of(ExprMgr_ptr x) { return EnvObject_get_environment(ENV_OBJECT(x)); }
node_ptr zero(ExprMgr_ptr x) { return ExprMgr_number(x, 0); }
node_ptr one(ExprMgr_ptr x) { return ExprMgr_number(x, 1); }
bool is_zero(node_ptr n) { return n != nullptr && node_get_type(n) == NUMBER && node_get_int(n) == 0; }

node_ptr frac_one(ExprMgr_ptr x) { return dravin_utils_num_frac(x, "1", "1"); }

void addends(node_ptr sum, std::vector<node_ptr>& out)
{
  // An explicit stack keeps long sums from deepening the call stack. The right operand is pushed
  // first so that the left one comes off first: (a + b) + c yields a, b, c. MINUS is not opened,
  // as fraction_of writes a subtraction as negated addends.
  std::vector<node_ptr> stack{sum};
  while (!stack.empty()) {
    node_ptr t = stack.back();
    stack.pop_back();
    if (node_get_type(t) == PLUS) {
      stack.push_back(cdr(t));
      stack.push_back(car(t));
    } else {
      out.push_back(t);
    }
  }
}

// Negating addend by addend keeps the sum flat for later calls of addends: a + b gives -a + -b,
// not -(a + b).
node_ptr negate_sum(ExprMgr_ptr x, SymbTable_ptr st, node_ptr sum)
{
  return dravin_dyn_utils_apply_addends(x, st, UMINUS, sum, nullptr);
}

bool is_identifier(int k) { return k == ATOM || k == DOT || k == ARRAY; }
bool is_der(int k) { return k == DRAVIN_DER; }

bool is_constant_leaf(int k)
{
  switch (k) {
    case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case NUMBER_UNSIGNED_WORD:
    case NUMBER_SIGNED_WORD: case TRUEEXP: case FALSEEXP:
      return true;
    default: return false;
  }
}

// Two-bit score of a factor: 1 for der of a continuous variable in a
// numerator, 2 for anything that reads a variable otherwise.
int der_score(SymbTable_ptr st, node_ptr e, bool in_den)
{
  // Scores are combined with a bitwise or, and only a total of 1 makes a derivative term: 2 *
  // der(x) scores 1, while y * der(x) scores 3 and is refused.
  const int k = node_get_type(e);
  if (is_der(k)) return (!in_den && dravin_dyn_utils_is_cont_var(st, car(e))) ? 1 : 2;
  if (is_identifier(k) || k == NEXT) return 2;
  if (is_constant_leaf(k)) return 0;
  switch (k) {
    case TIMES: return der_score(st, car(e), in_den) | der_score(st, cdr(e), in_den);
    // Dividing swaps the roles for the right operand, so der(x) / 2 scores 1 but 2 / der(x) scores
    // 2.
    case DIVIDE: return der_score(st, car(e), in_den) | der_score(st, cdr(e), !in_den);
    case UMINUS: return der_score(st, car(e), in_den);
    default: UTILS_UNREACHABLE();
  }
}

// Whether a sum built by the fraction pairs holds a der term anywhere.
bool has_der(node_ptr e)
{
  if (e == nullptr) return false;
  const int k = node_get_type(e);
  if (is_der(k)) return true;
  if (is_identifier(k) || is_constant_leaf(k)) return false;
  return has_der(car(e)) || has_der(cdr(e));
}

bool reads_continuous(SymbTable_ptr st, node_ptr term, bool next_only, bool under_next)
{
  if (term == nullptr) return false;
  const int k = node_get_type(term);
  if (is_identifier(k)) {
    if (next_only && !under_next) return false;
    Set_t deps = Formula_GetDependencies(st, term, nullptr);
    bool found = false;
    SET_FOREACH(deps, it) {
      if (dravin_dyn_utils_is_cont_var(st, (node_ptr)Set_GetMember(deps, it))) found = true;
    }
    Set_ReleaseSet(deps);
    return found;
  }
  if (node_is_leaf(term)) return false;
  if (k == NEXT) return reads_continuous(st, car(term), next_only, true);
  return reads_continuous(st, car(term), next_only, under_next) ||
         reads_continuous(st, cdr(term), next_only, under_next);
}

// Splits a single addend into a variable and its coefficient. coef rebuilds the addend with each
// accepted factor replaced by one, while counts records the net power of that factor: 3 * der(x) /
// 2 gives the coefficient 3 * 1 / 2 and a count of 1 for der(x).
struct Splitter {
  ExprMgr_ptr x;
  SymbTable_ptr st;
  DravinTermTest test;
  std::map<node_ptr, int> counts;
  bool failed = false;

  // der(v) has the type of v.
  bool is_real(node_ptr e)
  {
    if (is_der(node_get_type(e))) e = car(e);
    if (e == nullptr || !SymbTable_is_symbol_var(st, e)) return false;
    SymbType_ptr t = SymbTable_get_var_type(st, e);
    return t != nullptr && (SymbType_is_real(t) || SymbType_is_continuous(t));
  }

  node_ptr coef(node_ptr e, bool in_den)
  {
    const int k = node_get_type(e);
    if (is_identifier(k) || k == NEXT || is_constant_leaf(k) || is_der(k)) {
      if (!test(x, st, e)) return e;
      // A factor in a denominator cancels one in a numerator: next(x) * y / next(x) nets 0, and
      // split_constants then ignores next(x).
      counts[e] += in_den ? -1 : 1;
      return in_den && is_real(e) ? frac_one(x) : one(x);
    }
    switch (k) {
      case PLUS:
      case MINUS:
        // A variable inside a nested sum has no coefficient that can be read off, as in 2 *
        // (next(x) + 1), so the split is marked as failed. A sum the test refuses belongs to the
        // coefficient and is kept whole.
        if (test(x, st, e)) {
          failed = true;
          return e;
        }
        return e;
      case TIMES: return ExprMgr_times(x, coef(car(e), in_den), coef(cdr(e), in_den));
      case DIVIDE: return dravin_utils_divide(x, coef(car(e), in_den), coef(cdr(e), !in_den));
      case UMINUS: return ExprMgr_unary_minus(x, coef(car(e), in_den));
      default: UTILS_UNREACHABLE();
    }
  }
};

}  // namespace

bool dravin_dyn_utils_is_cont_var(SymbTable_ptr st, node_ptr v)
{
  if (!SymbTable_is_symbol_var(st, v)) return false;
  SymbType_ptr t = SymbTable_get_var_type(st, v);
  return t != nullptr && SymbType_is_continuous(t);
}

node_ptr dravin_dyn_utils_apply_addends(ExprMgr_ptr x, SymbTable_ptr st, int type, node_ptr sum, node_ptr second)
{
  std::vector<node_ptr> terms;
  addends(sum, terms);
  node_ptr r = nullptr;
  for (node_ptr t : terms) {
    // A negated addend is unwrapped instead of negated twice, so negating a + -b gives -a + b.
    // With DIVIDE the same loop turns (a + b) / c into a / c + b / c.
    node_ptr n = (type == UMINUS && node_get_type(t) == UMINUS) ? car(t) : ExprMgr_resolve(x, st, type, t, second);
    r = r == nullptr ? n : ExprMgr_resolve(x, st, PLUS, r, n);
  }
  return r;
}

node_ptr dravin_dyn_utils_prod(ExprMgr_ptr x, SymbTable_ptr st, node_ptr q, node_ptr r)
{
  std::vector<node_ptr> qs, rs;
  addends(q, qs);
  addends(r, rs);
  // Each addend of q meets each of r: (a + b) * (c + d) becomes a * c + a * d + b * c + b * d, so
  // the size grows with the product of the two lengths.
  node_ptr sum = zero(x);
  for (node_ptr m : qs) {
    for (node_ptr n : rs) sum = ExprMgr_resolve(x, st, PLUS, sum, ExprMgr_resolve(x, st, TIMES, m, n));
  }
  return sum;
}

namespace {

// The fraction pair of an expression already simplified (its operands are
// simplified too, so the walk does not simplify again).
Pair_ptr fraction_of(ExprMgr_ptr x, SymbTable_ptr st, node_ptr e)
{
  const int k = node_get_type(e);
  auto pair_of = [&](node_ptr c, Pair_ptr& p) { p = fraction_of(x, st, c); };
  switch (k) {
    case PLUS: case MINUS: case TIMES: case DIVIDE: {
      Pair_ptr l, r;
      pair_of(car(e), l);
      pair_of(cdr(e), r);
      auto a = (node_ptr)Pair_get_first(l), b = (node_ptr)Pair_get_second(l);
      auto c = (node_ptr)Pair_get_first(r), d = (node_ptr)Pair_get_second(r);
      Pair_destroy(l);
      Pair_destroy(r);
      node_ptr num, den;
      if (k == PLUS || k == MINUS) {
        // a / b + c / d becomes (a * d + c * b) / (b * d), with no search for a common divisor: x
        // / 2 + 3 gives x + 3 * 2 over 2.
        node_ptr cb = dravin_dyn_utils_prod(x, st, c, b);
        if (k == MINUS) cb = negate_sum(x, st, cb);
        num = ExprMgr_resolve(x, st, PLUS, dravin_dyn_utils_prod(x, st, a, d), cb);
        den = dravin_dyn_utils_prod(x, st, b, d);
      } else if (k == TIMES) {
        num = dravin_dyn_utils_prod(x, st, a, c);
        den = dravin_dyn_utils_prod(x, st, b, d);
      } else {
        num = dravin_dyn_utils_prod(x, st, a, d);
        den = dravin_dyn_utils_prod(x, st, b, c);
      }
      return Pair_create(num, den);
    }
    case UMINUS: {
      Pair_ptr l;
      pair_of(car(e), l);
      Pair_set_first(l, negate_sum(x, st, (node_ptr)Pair_get_first(l)));
      return l;
    }
    case NEXT: {
      Pair_ptr l;
      pair_of(car(e), l);
      Pair_set_first(l, dravin_dyn_utils_apply_addends(x, st, NEXT, (node_ptr)Pair_get_first(l), nullptr));
      return l;
    }
    case NUMBER_REAL:
    case NUMBER_EXP: return Pair_create(dravin_utils_num_frac_from_node(x, e), one(x));
    case ARRAY: case ATOM: case NUMBER: case DOT: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD:
    case NUMBER_FRAC: case DRAVIN_DER:
      return Pair_create(e, one(x));
    default: UTILS_UNREACHABLE();
  }
}

}  // namespace

// Simplified first: constant conditions, neutral elements and folded
// constants would otherwise reach the walk as node types it has no rule
// for, or as products that never cancel.
Pair_ptr dravin_dyn_utils_distribute_sum(ExprMgr_ptr x, SymbTable_ptr st, node_ptr e)
{
  return fraction_of(x, st, st != nullptr ? ExprMgr_simplify(x, st, e) : e);
}

node_ptr dravin_dyn_utils_normalize_pred(ExprMgr_ptr x, SymbTable_ptr st, node_ptr rel)
{
  Pair_ptr l = dravin_dyn_utils_distribute_sum(x, st, car(rel));
  Pair_ptr r = dravin_dyn_utils_distribute_sum(x, st, cdr(rel));
  node_ptr ln = (node_ptr)Pair_get_first(l), ld = (node_ptr)Pair_get_second(l);
  node_ptr rn = (node_ptr)Pair_get_first(r), rd = (node_ptr)Pair_get_second(r);
  Pair_destroy(l);
  Pair_destroy(r);
  // Cross-multiplying removes both denominators: x / 2 = y + 1 becomes x + -y * 2 + -1 * 2 = 0.
  node_ptr num = ExprMgr_resolve(x, st, PLUS, dravin_dyn_utils_prod(x, st, ln, rd),
                                 dravin_dyn_utils_prod(x, st, negate_sum(x, st, rn), ld));
  // Built directly: the simplifying constructors fold a constant relation
  // to TRUE or FALSE, which has no sides to separate (the flow relation
  // 1 <= 2 crashed the separation).
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env_of(x), ENV_NODE_MGR);
  return NodeMgr_find_node(nodes, node_get_type(rel), num, zero(x));
}

Pair_ptr dravin_dyn_utils_separate(ExprMgr_ptr x, SymbTable_ptr st, node_ptr rel, DravinTermTest test)
{
  node_ptr n = dravin_dyn_utils_normalize_pred(x, st, rel);
  node_ptr side = is_zero(car(n)) ? cdr(n) : car(n);
  std::vector<node_ptr> terms;
  addends(side, terms);
  node_ptr acc = zero(x), rest = zero(x);
  for (node_ptr t : terms) {
    if (test(x, st, t)) {
      acc = ExprMgr_resolve(x, st, PLUS, acc, t);
    } else {
      // A refused addend moves to the other side with its sign changed: der(x) + y + -3 = 0 gives
      // der(x) and -y + 3. If the test accepts nothing, the first element stays 0, which solve_for
      // checks.
      rest = ExprMgr_resolve(x, st, PLUS, rest, negate_sum(x, st, t));
    }
  }
  return Pair_create(acc, rest);
}

Pair_ptr dravin_dyn_utils_split_constants(ExprMgr_ptr x, SymbTable_ptr st, node_ptr e, DravinTermTest test)
{
  std::vector<node_ptr> terms;
  std::vector<node_ptr> stack{e};
  while (!stack.empty()) {
    node_ptr t = stack.back();
    stack.pop_back();
    if (node_get_type(t) == PLUS) {
      stack.push_back(cdr(t));
      stack.push_back(car(t));
    } else if (node_get_type(t) == MINUS) {
      stack.push_back(ExprMgr_unary_minus(x, cdr(t)));
      stack.push_back(car(t));
    } else {
      terms.push_back(t);
    }
  }
  node_ptr var = nullptr;
  node_ptr sum = zero(x);
  for (node_ptr t : terms) {
    // Powers are counted per addend, so a fresh Splitter is needed each time; shared counts would
    // mix the powers of different addends.
    Splitter s{x, st, test, {}, false};
    node_ptr c = s.coef(t, false);
    node_ptr accepted = nullptr;
    int distinct = 0;
    for (auto& [n, count] : s.counts) {
      if (count != 0) {
        accepted = n;
        ++distinct;
      }
    }
    // Each addend must hold exactly one accepted variable, and it must be the same throughout: 2 *
    // der(x) + der(x) / 4 collects 2 + 1 / 4, while der(x) + der(y) yields null.
    if (s.failed || distinct != 1 || (var != nullptr && accepted != var)) return nullptr;
    var = accepted;
    sum = ExprMgr_plus(x, sum, c);
  }
  if (var == nullptr) return nullptr;
  return Pair_create(var, sum);
}

// Solves a linear equation for the one variable the test accepts. From 2 * der(x) + 4 = y come the
// accepted part 2 * der(x) and the rest y - 4; the coefficient is 2, so the result pairs der(x)
// with y / 2 - 4 / 2. The first element is the der or next node itself, not the bare variable.
static Pair_ptr solve_for(ExprMgr_ptr x, SymbTable_ptr st, node_ptr eq, DravinTermTest test)
{
  Pair_ptr sep = dravin_dyn_utils_separate(x, st, eq, test);
  auto acc = (node_ptr)Pair_get_first(sep), rest = (node_ptr)Pair_get_second(sep);
  Pair_destroy(sep);
  if (is_zero(acc)) return nullptr;
  // The der test accepts constant multiples of der terms only; a der term
  // under a variable factor goes to the rest, which is then no rate: of
  // der(x) = 1 / (delta + 1), i.e. der(x) * delta + der(x) - 1 = 0, the rest
  // would be 1 - der(x) * delta. Such an equation is no ODE.
  if (test == dravin_dyn_utils_term_is_der && has_der(rest)) return nullptr;
  Pair_ptr split = dravin_dyn_utils_split_constants(x, st, acc, test);
  if (split == nullptr) return nullptr;
  auto v = (node_ptr)Pair_get_first(split), c = (node_ptr)Pair_get_second(split);
  // Derivatives that cancel leave nothing to solve for: dividing by their
  // zero coefficient (der(x) - der(x) = 1) is a division by 0.
  if (is_zero(c) || c == dravin_utils_num_frac(x, "0", "1")) {
    Pair_destroy(split);
    return nullptr;
  }
  // The fraction 1/1 is multiplied in so that an integer coefficient is not used as the divisor by
  // itself.
  node_ptr divisor = ExprMgr_times(x, c, frac_one(x));
  Pair_set_second(split, dravin_dyn_utils_apply_addends(x, st, DIVIDE, rest, divisor));
  (void)v;
  return split;
}

Pair_ptr dravin_dyn_utils_build_ode(ExprMgr_ptr x, SymbTable_ptr st, node_ptr eq)
{
  return solve_for(x, st, eq, dravin_dyn_utils_term_is_der);
}

Pair_ptr dravin_dyn_utils_build_sol(ExprMgr_ptr x, SymbTable_ptr st, node_ptr eq)
{
  // Yields next(x) with its value. Addends that read a continuous variable under NEXT were kept
  // out of the rest, so the value reads such variables at their current values only.
  return solve_for(x, st, eq, dravin_dyn_utils_term_is_cont_var_next);
}

bool dravin_dyn_utils_term_is_der(ExprMgr_ptr, SymbTable_ptr st, node_ptr term)
{
  const int k = node_get_type(term);
  if (is_identifier(k) || k == NEXT || is_constant_leaf(k)) return false;
  if (is_der(k)) return dravin_dyn_utils_is_cont_var(st, car(term));
  if (k == TIMES || k == DIVIDE || k == UMINUS) return der_score(st, term, false) == 1;
  // Applied to the addends of a normalised sum only.
  UTILS_UNREACHABLE();
}

bool dravin_dyn_utils_term_is_cont_var(ExprMgr_ptr, SymbTable_ptr st, node_ptr term)
{
  return reads_continuous(st, term, false, false);
}

bool dravin_dyn_utils_term_is_cont_var_next(ExprMgr_ptr, SymbTable_ptr st, node_ptr term)
{
  // 2 * next(x) passes this test, 2 * x does not.
  return reads_continuous(st, term, true, false);
}
