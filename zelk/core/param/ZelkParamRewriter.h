// The rewriting of expressions under parameter values shared by the
// instantiation of parametric architectures and the reading of parameter
// assignments: index variables replaced by their values (bindings), the
// parameters of a component by theirs, constant operators folded, and
// iterative formulas (count, big_or, big_and) over numeric bounds
// expanded. An expression that cannot be folded stays symbolic.
// Internal to the parametric layer.
#pragma once

#include <utility>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/utils/IterationBound.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkWarning.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/trace/BaseEvaluator.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/assoc.h"

namespace zelk_param {

using Bindings = std::vector<std::pair<node_ptr, node_ptr>>;  // index atom -> value

inline node_ptr num(NodeMgr_ptr nodes, long v) { return NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT((int)v), nullptr); }
inline bool is_num(node_ptr n) { return n != nullptr && node_get_type(n) == NUMBER; }
inline bool is_bool_const(node_ptr n) { return n != nullptr && (node_get_type(n) == TRUEEXP || node_get_type(n) == FALSEEXP); }

// Folds an operator over constant operands; none when it cannot.
inline node_ptr fold(NodeMgr_ptr nodes, int t, node_ptr a, node_ptr b)
{
  if (is_num(a) && (b == nullptr || is_num(b))) {
    const long x = node_get_int(a);
    const long y = b != nullptr ? node_get_int(b) : 0;
    auto truth = [&](bool v) { return NodeMgr_find_node(nodes, v ? TRUEEXP : FALSEEXP, nullptr, nullptr); };
    switch (t) {
      case PLUS: return num(nodes, x + y);
      case MINUS: return num(nodes, x - y);
      case TIMES: return num(nodes, x * y);
      case DIVIDE: return y != 0 ? num(nodes, x / y) : nullptr;
      case MOD: return y != 0 ? num(nodes, x % y) : nullptr;
      case UMINUS: return num(nodes, -x);
      case EQUAL: return truth(x == y);
      case NOTEQUAL: return truth(x != y);
      case LT: return truth(x < y);
      case LE: return truth(x <= y);
      case GT: return truth(x > y);
      case GE: return truth(x >= y);
      default: return nullptr;
    }
  }
  auto truth = [&](bool v) { return NodeMgr_find_node(nodes, v ? TRUEEXP : FALSEEXP, nullptr, nullptr); };
  auto val = [](node_ptr n) { return node_get_type(n) == TRUEEXP; };
  if (is_bool_const(a) && (b == nullptr || is_bool_const(b))) {
    switch (t) {
      case NOT: return truth(!val(a));
      case AND: return truth(val(a) && val(b));
      case OR: return truth(val(a) || val(b));
      case IMPLIES: return truth(!val(a) || val(b));
      case IFF: return truth(val(a) == val(b));
      case EQUAL: return truth(val(a) == val(b));
      case NOTEQUAL: return truth(val(a) != val(b));
      default: return nullptr;
    }
  }
  return nullptr;
}

struct Rewriter {
  TarvoEnv_ptr env;
  ZelkComponent_ptr c;  // parameter values come from here (none: only bindings)
  NodeMgr_ptr nodes;

  node_ptr lookup(const Bindings& b, node_ptr atom) const
  {
    node_ptr key = NodeMgr_find_atom(nodes, atom);
    for (auto it = b.rbegin(); it != b.rend(); ++it) {
      if (it->first == key) return it->second;
    }
    return nullptr;
  }

  // Index values of a bound cons(R1(lower, i), R2(i, upper)); false when
  // the limits are not numbers under the bindings.
  bool range(node_ptr bound, const Bindings& b, node_ptr* var, long* lo, long* hi) const
  {
    if (bound == nullptr || car(bound) == nullptr || cdr(bound) == nullptr) return false;
    node_ptr l = value(car(car(bound)), b);
    node_ptr u = value(cdr(cdr(bound)), b);
    if (!is_num(l) || !is_num(u)) return false;
    *var = NodeMgr_find_atom(nodes, cdr(car(bound)));
    *lo = node_get_int(l) + (node_get_type(car(bound)) == LT ? 1 : 0);
    *hi = node_get_int(u) - (node_get_type(cdr(bound)) == LT ? 1 : 0);
    return true;
  }

  // An expression evaluated under bindings and parameter values: the
  // bindings and values put in, then the trace evaluator over the
  // component's symbol table, every variable still without a value standing
  // for itself. A define of the component has its body evaluated the same
  // way and stored back; a constant body takes the define's place. What
  // cannot be evaluated stays as the residual expression.
  node_ptr value(node_ptr e, const Bindings& b, int depth = 0) const
  {
    node_ptr r = rewrite(e, b, true);
    if (r == nullptr || node_is_leaf(r) || c == nullptr || depth > 32) return r;
    SymbTable_ptr st = ZelkComponent_get_symb_table(c);
    if (st == nullptr) return r;
    Set_t vars = Set_MakeEmpty();
    zelk_utils_get_vars_on_expr(env, r, &vars);
    hash_ptr map = new_assoc();
    for (Set_Iterator_t it = Set_GetFirstIter(vars); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      auto v = (node_ptr)Set_GetMember(vars, it);
      node_ptr stands = v;
      if (node_get_type(v) == ATOM && ZelkComponent_is_symbol_define(c, v)) {
        node_ptr body = ZelkComponent_get_define_body(c, v);
        if (body != nullptr) {
          body = value(body, Bindings(), depth + 1);
          ZelkComponent_set_define_body(c, v, body);
          if (is_num(body) || is_bool_const(body)) stands = body;
        }
      }
      insert_assoc(map, v, stands);
    }
    Set_ReleaseSet(vars);
    BaseEvaluator_ptr eval = TraceMgr_get_evaluator(TraceMgr_of(env));
    BaseEvaluator_set_context(eval, st, map);
    node_ptr result = BaseEvaluator_evaluate(eval, r);
    BaseEvaluator_set_context(eval, st, nullptr);
    free_assoc(map);
    if (result == nullptr || node_get_type(result) == FAILURE) return r;
    return result;
  }

  // Rewrites an expression: index variables replaced, iterated formulas
  // expanded, array indexes folded; with `params` the component's parameter
  // values are used everywhere (guards, sizes, bounds).
  node_ptr rewrite(node_ptr e, const Bindings& b, bool params) const
  {
    if (e == nullptr) return nullptr;
    const int t = node_get_type(e);
    if (t == ATOM) {
      node_ptr v = lookup(b, e);
      if (v != nullptr) return v;
      if (params && c != nullptr) {
        node_ptr pv = ZelkComponent_get_arch_parameter_value(c, e);
        if (pv != nullptr) return pv;
      }
      return NodeMgr_find_atom(nodes, e);
    }
    if (t == NUMBER || t == TRUEEXP || t == FALSEEXP || node_is_leaf(e)) return NodeMgr_find_atom(nodes, e);
    if (t == ZELK_BIG_AND || t == ZELK_BIG_OR || t == ZELK_COUNT) return iterate(e, b, params);
    if (t == ARRAY) {
      node_ptr base = rewrite(car(e), b, params);
      node_ptr idx = rewrite(cdr(e), b, true);
      return NodeMgr_new_lined_node(nodes, ARRAY, base, idx, node_get_lineno(e));
    }
    if (t == DOT) {
      return NodeMgr_new_lined_node(nodes, DOT, rewrite(car(e), b, params), cdr(e) != nullptr && node_get_type(cdr(e)) == ATOM ? cdr(e) : rewrite(cdr(e), b, params), node_get_lineno(e));
    }
    node_ptr l = rewrite(car(e), b, params);
    node_ptr r = rewrite(cdr(e), b, params);
    node_ptr f = fold(nodes, t, l, r);
    if (f != nullptr) return f;
    return NodeMgr_new_lined_node(nodes, t, l, r, node_get_lineno(e));
  }

  // An iterative formula whose body does not read its index (and is not a
  // constant) stands for the same formula over and over: refused.
  void check_index_read(node_ptr e) const
  {
    node_ptr body = car(e);
    if (body == nullptr || is_bool_const(body)) return;
    node_ptr index = NodeMgr_find_atom(nodes, ZelkNode_get_iterative_formula_index_var(nodes, e));
    Set_t vars = Set_MakeEmpty();
    zelk_utils_get_vars_on_expr(env, body, &vars);
    bool read = false;
    for (Set_Iterator_t it = Set_GetFirstIter(vars); !Set_IsEndIter(it) && !read; it = Set_GetNextIter(it)) {
      read = sym_names_are_equal(env, (node_ptr)Set_GetMember(vars, it), index);
    }
    Set_ReleaseSet(vars);
    if (read) return;
    Zelk_warning_or_error_message(env, false, "Error: invalid %s formula at line %d where expr '%N' has not index var '%N'.\n",
                                  ZelkNode_get_iterative_node_type_name(e), node_get_lineno(e), body, index);
  }

  // An iterative formula over its bound lo OP1 i OP2 hi, taken in
  // half-open form lo' <= i < hi'. With numbers at both ends it is expanded
  // in increasing order of i: big_or a left-nested disjunction (FALSE over
  // an empty range), big_and a conjunction (TRUE), count the core count
  // over the list of the instances, the last one first (0). Otherwise the
  // formula stays, with its bound in half-open form over the evaluated ends.
  node_ptr iterate(node_ptr e, const Bindings& b, bool params) const
  {
    const int t = node_get_type(e);
    node_ptr bound = cdr(e);
    if (bound == nullptr || car(bound) == nullptr || cdr(bound) == nullptr) return e;  // left for the checks to report
    node_ptr var = NodeMgr_find_atom(nodes, cdr(car(bound)));
    node_ptr lo = car(car(bound));
    node_ptr hi = cdr(cdr(bound));
    if (node_get_type(car(bound)) == LT) lo = NodeMgr_find_node(nodes, PLUS, lo, num(nodes, 1));
    if (node_get_type(cdr(bound)) == LE) hi = NodeMgr_find_node(nodes, PLUS, hi, num(nodes, 1));
    lo = value(lo, b);
    hi = value(hi, b);
    check_index_read(e);
    if (!is_num(lo) || !is_num(hi)) {
      // The index shadows any binding of the same name in the body.
      Bindings inner = b;
      inner.emplace_back(var, var);
      const int line = node_get_lineno(car(bound));
      node_ptr half = NodeMgr_find_node(nodes, CONS, NodeMgr_new_lined_node(nodes, LE, lo, var, line),
                                        NodeMgr_new_lined_node(nodes, LT, var, hi, line));
      return NodeMgr_new_lined_node(nodes, t, rewrite(car(e), inner, params), half, node_get_lineno(e));
    }
    node_ptr acc = nullptr;
    Bindings inner = b;
    inner.emplace_back(var, nullptr);
    for (long k = node_get_int(lo); k < node_get_int(hi); ++k) {
      inner.back().second = num(nodes, k);
      if (t == ZELK_COUNT) {
        for (node_ptr l = car(e); l != nullptr; l = node_get_type(l) == CONS ? cdr(l) : nullptr) {
          node_ptr arg = node_get_type(l) == CONS ? car(l) : l;
          acc = NodeMgr_cons(nodes, rewrite(arg, inner, params), acc);
          if (node_get_type(l) != CONS) break;
        }
        continue;
      }
      node_ptr item = rewrite(car(e), inner, params);
      acc = acc == nullptr ? item : NodeMgr_find_node(nodes, t == ZELK_BIG_AND ? AND : OR, acc, item);
    }
    if (t == ZELK_COUNT) return acc != nullptr ? NodeMgr_find_node(nodes, COUNT, acc, nullptr) : num(nodes, 0);
    if (acc != nullptr) return acc;
    return NodeMgr_find_node(nodes, t == ZELK_BIG_AND ? TRUEEXP : FALSEEXP, nullptr, nullptr);
  }

  // Calls fn with every binding of a list of bounds (cross product).
  template <typename F>
  void each_binding(node_ptr bounds, const Bindings& b, F fn) const
  {
    each_binding(IterationBound_list(bounds), b, fn);
  }
  template <typename F>
  void each_binding(const std::vector<node_ptr>& list, const Bindings& b, F fn) const
  {
    Bindings cur = b;
    rec(list, 0, cur, fn);
  }

  template <typename F>
  void rec(const std::vector<node_ptr>& list, size_t i, Bindings& cur, F& fn) const
  {
    if (i == list.size()) {
      fn(cur);
      return;
    }
    node_ptr var;
    long lo, hi;
    if (!range(list[i], cur, &var, &lo, &hi)) return;
    for (long k = lo; k <= hi; ++k) {
      cur.emplace_back(var, num(nodes, k));
      rec(list, i + 1, cur, fn);
      cur.pop_back();
    }
  }

  bool holds(node_ptr guard, const Bindings& b) const
  {
    if (guard == nullptr) return true;
    node_ptr v = value(guard, b);
    return !(v != nullptr && node_get_type(v) == FALSEEXP);
  }
};

}  // namespace zelk_param
