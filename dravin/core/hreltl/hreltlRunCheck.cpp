#include "dravin/core/hreltl/hreltlRunCheck.h"

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "dravin/core/flow/dravinExact.h"
#include "dravin/core/flow/dravinExpPoly.h"
#include "dravin/core/hreltl/hreltlSymbols.h"
#include "dravin/core/parser/dravinSymbols.h"
#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/parser/symbols.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/ustring.h"

namespace {

using Value = std::optional<DravinExpPoly>;

bool holds(int op, int sign)
{
  switch (op) {
    case EQUAL: return sign == 0;
    case NOTEQUAL: return sign != 0;
    case LT: return sign < 0;
    case GT: return sign > 0;
    case LE: return sign <= 0;
    case GE: return sign >= 0;
    default: return false;
  }
}

// The replay of one lasso. States are indexed from 0; the inputs of the
// transition from state i are stored with state i + 1. A timed stretch
// goes from a point i through the open interval i + 1 to the point i + 2;
// the variables of the flows move along one function of the time s spent
// since point i.
struct Replay {
  const HreltlRunCheck& check;
  TarvoEnv_ptr env;
  SymbTable_ptr st;
  Trace_ptr trace;
  std::vector<TraceIter> steps;
  std::vector<mpq_class> delta;  // delta[i]: the transition i -> i + 1
  std::vector<bool> point;
  int loop = -1;
  int traced = 0;       // the steps of the trace; those after them repeat steps of the loop
  int first_loop = -1;  // the loop's start in the trace
  std::unordered_map<node_ptr, node_ptr> flat_memo;
  std::set<node_ptr> flowing;                          // the flows' variables (flattened)
  std::unordered_map<node_ptr, node_ptr> free_of;      // free derivative value -> its variable (flattened)
  std::unordered_map<node_ptr, mpq_class> free_slope;  // free derivative value -> a of the variable's flow
  std::unordered_map<node_ptr, std::vector<DravinExpPoly>> exact;   // variable -> value per state
  std::unordered_map<node_ptr, std::map<int, DravinExpPoly>> motion;  // variable -> stretch start -> x(s)
  std::map<int, mpq_class> stretch;                                 // stretch start -> its length

  Replay(const HreltlRunCheck& c, TarvoEnv_ptr e, SymbTable_ptr s, Trace_ptr t) : check(c), env(e), st(s), trace(t) {}

  node_ptr flat(node_ptr e)
  {
    auto hit = flat_memo.find(e);
    if (hit != flat_memo.end()) return hit->second;
    node_ptr f = nullptr;
    if (!ErrorMgr_protect(ErrorMgr_of(env), [&] { f = Compile_FlattenSexp(st, e, nullptr); })) f = nullptr;
    flat_memo[e] = f;
    return f;
  }

  bool number_at(int i, node_ptr sym, mpq_class& out)
  {
    node_ptr v = Trace_step_get_value(trace, steps[i], sym);
    return v != nullptr && dravin_utils_node_to_mpq(env, v, out.get_mpq_t());
  }

  std::optional<bool> bool_at(int i, node_ptr sym)
  {
    node_ptr v = sym != nullptr ? Trace_step_get_value(trace, steps[i], sym) : nullptr;
    if (v == nullptr) return std::nullopt;
    if (node_get_type(v) == TRUEEXP) return true;
    if (node_get_type(v) == FALSEEXP) return false;
    return std::nullopt;
  }

  // Whether an expression reads a flow's variable or its free derivative,
  // through defines.
  bool reads_flow(node_ptr e, int depth = 0)
  {
    if (e == nullptr || depth > 64) return false;
    switch (node_get_type(e)) {
      case ATOM: case DOT: case ARRAY: {
        node_ptr f = flat(e);
        if (f == nullptr) return false;
        if (flowing.count(f) != 0 || free_of.count(f) != 0) return true;
        if (SymbTable_is_symbol_define(st, f)) return reads_flow(SymbTable_get_define_flatten_body(st, f), depth + 1);
        return false;
      }
      case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: return false;
      default: return reads_flow(car(e), depth) || reads_flow(cdr(e), depth);
    }
  }

  // The value of an expression at state i (next values at i + 1, inputs of
  // the transition from i), exact or as the lasso has it.
  Value at_point(node_ptr e, int i, bool as_traced, int depth = 0)
  {
    if (e == nullptr || depth > 64 || i >= (int)steps.size()) return std::nullopt;
    const int k = node_get_type(e);
    switch (k) {
      case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: {
        mpq_class q;
        if (!dravin_utils_node_to_mpq(env, e, q.get_mpq_t())) return std::nullopt;
        return DravinExpPoly::constant(q);
      }
      case ATOM: case DOT: case ARRAY: {
        node_ptr f = flat(e);
        if (f == nullptr) return std::nullopt;
        if (SymbTable_is_symbol_define(st, f)) return at_point(SymbTable_get_define_flatten_body(st, f), i, as_traced, depth + 1);
        const bool input = SymbTable_is_symbol_input_var(st, f);
        const int at = input ? i + 1 : i;
        if (at >= (int)steps.size()) return std::nullopt;
        mpq_class q;
        if (!number_at(at, f, q)) return std::nullopt;
        if (as_traced) return DravinExpPoly::constant(q);
        if (flowing.count(f) != 0) return exact[f][i];
        auto fr = free_of.find(f);
        if (fr != free_of.end()) {
          // A free derivative of a flowing variable moves with it: the
          // flow's a x + b keeps its relation to the value.
          mpq_class x;
          if (!number_at(i, fr->second, x)) return std::nullopt;
          return DravinExpPoly::constant(q) + (exact[fr->second][i] - DravinExpPoly::constant(x)).scaled(free_slope[f]);
        }
        return DravinExpPoly::constant(q);
      }
      case NEXT: return at_point(car(e), i + 1, as_traced, depth + 1);
      default: break;
    }
    return arith(k, e, [&](node_ptr c) { return at_point(c, i, as_traced, depth + 1); });
  }

  // The value of an expression along the stretch that starts at point i,
  // as a function of the time s spent in it.
  Value along(node_ptr e, int i, int depth = 0)
  {
    if (e == nullptr || depth > 64) return std::nullopt;
    const int k = node_get_type(e);
    switch (k) {
      case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: return at_point(e, i, true);
      case ATOM: case DOT: case ARRAY: {
        node_ptr f = flat(e);
        if (f == nullptr) return std::nullopt;
        if (SymbTable_is_symbol_define(st, f)) return along(SymbTable_get_define_flatten_body(st, f), i, depth + 1);
        if (flowing.count(f) != 0) return motion[f][i];
        if (!SymbTable_is_symbol_state_var(st, f)) return std::nullopt;
        // Any other variable moves as the lasso has it: at one rate over
        // the two halves of the stretch.
        mpq_class v0, v1, v2;
        if (!number_at(i, f, v0) || !number_at(i + 1, f, v1) || !number_at(i + 2, f, v2)) return std::nullopt;
        const mpq_class r1 = (v1 - v0) / delta[i], r2 = (v2 - v1) / delta[i + 1];
        if (r1 != r2) return std::nullopt;
        return DravinExpPoly::constant(v0) + DravinExpPoly::time().scaled(r1);
      }
      case HRELTL_DER: case DRAVIN_DER: {
        Value v = along(car(e), i, depth + 1);
        if (!v) return std::nullopt;
        return v->derivative();
      }
      default: break;
    }
    return arith(k, e, [&](node_ptr c) { return along(c, i, depth + 1); });
  }

  template <typename Sub>
  Value arith(int k, node_ptr e, const Sub& sub)
  {
    switch (k) {
      case UMINUS: {
        Value a = sub(car(e));
        if (!a) return std::nullopt;
        return a->scaled(-1);
      }
      case PLUS: case MINUS: case TIMES: case DIVIDE: {
        Value a = sub(car(e));
        Value b = a ? sub(cdr(e)) : std::nullopt;
        if (!b) return std::nullopt;
        if (k == PLUS) return *a + *b;
        if (k == MINUS) return *a - *b;
        if (k == TIMES) return *a * *b;
        // Only a real quotient by a constant: an integer one rounds.
        mpq_class d;
        if (!b->as_rational(d) || sgn(d) == 0 || !real_typed(car(e))) return std::nullopt;
        return a->scaled(1 / d);
      }
      default: return std::nullopt;
    }
  }

  bool real_typed(node_ptr e)
  {
    SymbType_ptr t = nullptr;
    if (!ErrorMgr_protect(ErrorMgr_of(env), [&] { t = TypeChecker_get_expression_type(SymbTable_get_type_checker(st), e, nullptr); })) {
      return false;
    }
    return t != nullptr && (SymbType_is_real(t) || SymbType_is_continuous(t));
  }

  // The sign of l - r at state i, exact or as traced.
  int sign_at(node_ptr rel, int i, bool as_traced)
  {
    Value l = at_point(car(rel), i, as_traced);
    Value r = l ? at_point(cdr(rel), i, as_traced) : std::nullopt;
    if (!r) return kDravinSignUnknown;
    return dravin_exp_poly_sign(*l - *r);
  }

  bool read_trace(const HreltlRunCheck& c)
  {
    TraceIter it;
    TRACE_FOREACH(trace, it) steps.push_back(it);
    const int n = (int)steps.size();
    if (n < 2) return false;
    for (int i = 0; i < n - 1; ++i) {
      if (Trace_step_is_loopback(trace, steps[i])) {
        loop = i;
        break;
      }
    }
    if (loop < 0) return false;
    node_ptr d = flat(c.delta), t = flat(c.time_point);
    // A loop that starts inside an open interval is unrolled until it
    // starts at a point, so that every stretch lies in the steps: the
    // unrolled steps repeat those after the loop's start (state n - 1 is
    // state `loop`), and the loop closes at both starts.
    traced = n;
    first_loop = loop;
    for (;;) {
      std::optional<bool> p = bool_at(loop, t);
      if (!p) return false;
      if (*p) break;
      if (loop + 1 >= traced - 1 || (int)steps.size() > 2 * traced) return false;
      steps.push_back(steps[first_loop + 1 + ((int)steps.size() - traced)]);
      ++loop;
    }
    const int m = (int)steps.size();
    for (int i = 0; i < m; ++i) {
      std::optional<bool> p = bool_at(i, t);
      if (!p) return false;
      point.push_back(*p);
      if (i + 1 < m) {
        mpq_class q;
        if (!number_at(i + 1, d, q) || sgn(q) < 0) return false;
        delta.push_back(q);
      }
    }
    return true;
  }

  // The exact values of the flows' variables along the lasso.
  bool replay()
  {
    const int n = (int)steps.size();
    for (node_ptr x : flowing) {
      mpq_class q;
      if (!number_at(0, x, q)) return false;
      exact[x].assign(n, DravinExpPoly());
      exact[x][0] = DravinExpPoly::constant(q);
    }
    int i = 0;
    while (i < n - 1) {
      if (sgn(delta[i]) == 0) {
        if (!point[i] || !point[i + 1]) return false;
        for (node_ptr x : flowing) {
          mpq_class before, after;
          if (!number_at(i, x, before) || !number_at(i + 1, x, after)) return false;
          // An unchanged value stays exact; a jump goes to the lasso's value.
          exact[x][i + 1] = before == after ? exact[x][i] : DravinExpPoly::constant(after);
        }
        ++i;
        continue;
      }
      if (!point[i] || i + 2 > n - 1 || point[i + 1] || !point[i + 2] || sgn(delta[i + 1]) <= 0) return false;
      const mpq_class length = delta[i] + delta[i + 1];
      stretch[i] = length;
      for (node_ptr x : flowing) {
        // The flows the lasso follows on both halves of the stretch.
        std::vector<const HreltlRunCheck::Flow*> on;
        bool first_half = false, second_half = false;
        for (const auto& f : check.flows) {
          if (flat(f.var) != x) continue;
          std::optional<bool> h1 = bool_at(i, flat(f.atom)), h2 = bool_at(i + 1, flat(f.atom));
          if (!h1 || !h2) return false;
          if (*h1 || *h2) on.push_back(&f);
          first_half = first_half || *h1;
          second_half = second_half || *h2;
        }
        if (first_half != second_half) return false;
        DravinExpPoly m;
        if (on.empty()) {
          mpq_class v0, v1, v2;
          if (!number_at(i, x, v0) || !number_at(i + 1, x, v1) || !number_at(i + 2, x, v2)) return false;
          const mpq_class r1 = (v1 - v0) / delta[i], r2 = (v2 - v1) / delta[i + 1];
          if (r1 != r2) return false;
          m = exact[x][i] + DravinExpPoly::time().scaled(r1);
        } else {
          for (const auto* f : on) {
            if (f->a != on[0]->a || f->b != on[0]->b) return false;
          }
          const mpq_class shift = on[0]->b / on[0]->a;
          m = (exact[x][i] + DravinExpPoly::constant(shift)) * DravinExpPoly::exp_time(on[0]->a) -
              DravinExpPoly::constant(shift);
        }
        motion[x][i] = m;
        exact[x][i + 1] = m.at(delta[i]);
        exact[x][i + 2] = m.at(length);
      }
      i += 2;
    }
    return true;
  }

  bool predicates_agree()
  {
    const int n = (int)steps.size();
    std::vector<node_ptr> plain, next;
    std::vector<const HreltlRunCheck::Der*> ders;
    for (node_ptr p : check.plain) {
      if (reads_flow(p)) plain.push_back(p);
    }
    for (node_ptr p : check.next) {
      if (reads_flow(p)) next.push_back(p);
    }
    for (const auto& d : check.ders) {
      if (reads_flow(d.relation) || reads_flow(d.discrete)) ders.push_back(&d);
    }
    for (int i = 0; i < n; ++i) {
      if (point[i]) {
        for (node_ptr p : plain) {
          const int s = sign_at(p, i, false);
          if (s == kDravinSignUnknown || s != sign_at(p, i, true)) return false;
        }
      } else {
        // The open interval of the stretch that starts at i - 1.
        auto it = stretch.find(i - 1);
        if (it == stretch.end()) return false;
        for (node_ptr p : plain) {
          Value l = along(car(p), i - 1);
          Value r = l ? along(cdr(p), i - 1) : std::nullopt;
          if (!r) return false;
          const int s = dravin_exp_poly_sign_open(*l - *r, it->second);
          if (s == kDravinSignUnknown || s != sign_at(p, i, true)) return false;
        }
      }
      if (i == n - 1) continue;
      if (sgn(delta[i]) == 0) {
        for (node_ptr p : next) {
          const int s = sign_at(p, i, false);
          if (s == kDravinSignUnknown || s != sign_at(p, i, true)) return false;
        }
        for (const auto* d : ders) {
          const int s = sign_at(d->discrete, i, false);
          if (s == kDravinSignUnknown || s != sign_at(d->discrete, i, true)) return false;
        }
      } else if (point[i]) {
        for (const auto* d : ders) {
          std::optional<bool> h1 = bool_at(i, flat(d->atom)), h2 = bool_at(i + 1, flat(d->atom));
          if (!h1 || !h2 || *h1 != *h2) return false;
          Value l = along(car(d->relation), i);
          Value r = l ? along(cdr(d->relation), i) : std::nullopt;
          if (!r) return false;
          const int s = dravin_exp_poly_sign_open(*l - *r, stretch[i]);
          if (s == kDravinSignUnknown || holds(node_get_type(d->relation), s) != *h1) return false;
        }
      }
    }
    // The loop closes in the exact run too.
    for (node_ptr x : flowing) {
      if (!(exact[x][n - 1] == exact[x][loop])) return false;
      if (!(exact[x][traced - 1] == exact[x][first_loop])) return false;
    }
    return true;
  }

  void write_back(bool* rounded)
  {
    const int n = traced;
    for (node_ptr x : flowing) {
      for (int i = 0; i < n; ++i) {
        mpq_class q;
        node_ptr v;
        mpq_class traced_value;
        if (exact[x][i].as_rational(q)) {
          // The lasso's own value where it is the exact one, as it printed.
          if (number_at(i, x, traced_value) && traced_value == q) continue;
          v = dravin_utils_mpq_to_node(env, q.get_mpq_t());
        } else {
          const double d = dravin_exp_poly_approx(exact[x][i]);
          char buf[64];
          snprintf(buf, sizeof buf, "%.6f", d < 0 ? -d : d);
          auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
          auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
          v = NodeMgr_find_node(nodes, NUMBER_REAL, (node_ptr)UStringMgr_find_string(strings, buf), nullptr);
          if (d < 0) v = NodeMgr_find_node(nodes, UMINUS, v, nullptr);
          *rounded = true;
        }
        Trace_step_put_value(trace, steps[i], x, v);
      }
    }
    if (*rounded) {
      // The trace says so where it is shown.
      std::string desc = Trace_get_desc(trace) != nullptr ? Trace_get_desc(trace) : "";
      desc += " (values of exponential flows rounded to six decimals)";
      Trace_set_desc(trace, desc.c_str());
    }
  }
};

}  // namespace

bool HreltlRunCheck_confirm(const HreltlRunCheck& check, TarvoEnv_ptr env, SymbTable_ptr st, Trace_ptr trace,
                            bool* rounded)
{
  *rounded = false;
  if (trace == nullptr || check.flows.empty()) return false;
  Replay r(check, env, st, trace);
  for (const auto& f : check.flows) {
    node_ptr x = r.flat(f.var);
    if (x == nullptr || !SymbTable_is_symbol_state_var(st, x)) return false;
    r.flowing.insert(x);
  }
  for (const auto& [var, value] : check.der_values) {
    node_ptr x = r.flat(var), v = r.flat(value);
    if (x == nullptr || v == nullptr || r.flowing.count(x) == 0) continue;
    r.free_of[v] = x;
    for (const auto& f : check.flows) {
      if (r.flat(f.var) == x) {
        r.free_slope[v] = f.a;
        break;
      }
    }
  }
  if (!r.read_trace(check) || !r.replay() || !r.predicates_agree()) return false;
  r.write_back(rounded);
  return true;
}
