#include "dravin/core/hreltl/hreltlRunCheck.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "dravin/core/flow/dravinExact.h"
#include "dravin/core/flow/dravinExpPoly.h"
#include "dravin/core/hreltl/hreltlSymbols.h"
#include "dravin/core/parser/dravinSymbols.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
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
  std::unordered_map<node_ptr, std::set<int>> flowed;               // variable -> stretches it flows in
  // A loop that does not close for a flow's variable: its value over the
  // r-th repetition of the loop is c + (v - c) e^(a L r), v its value over
  // the first one, c the flow's fixed point and L the time it flows in the
  // loop. Evaluated with `weighted`, such a variable reads c + (v - c) w,
  // w its weight: 1 gives the first repetition, 0 the limit of the
  // repetitions, and the predicates, linear in these variables, are read
  // over every repetition from these values (see `every_repetition`).
  std::set<node_ptr> drifting;
  std::unordered_map<node_ptr, mpq_class> fixed_point;
  std::unordered_map<node_ptr, int> growth;  // -1: towards c, 1: away from it
  std::unordered_map<node_ptr, mpq_class> weight;
  bool weighted = false;
  // Re-timed stretches: one variable flows from its traced value at the
  // start through its traced values, the step lengths being those at which
  // the exact flow reaches them (logarithms, shown rounded). Over such a
  // stretch the time s is replaced by u in (0, 1), along which the mover
  // goes linearly from its start to its end value: the same values in the
  // same order, so the same signs of the predicates over the interval.
  bool retiming = false;
  std::map<int, node_ptr> mover;                // stretch start -> the variable that moves
  std::map<int, double> timed_length;           // step i -> its new length (i and i + 1 of a stretch)
  std::map<int, std::pair<mpq_class, mpq_class>> mover_flow;  // stretch start -> the mover's a and fixed point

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

  DravinExpPoly moved(node_ptr x, const DravinExpPoly& v)
  {
    if (!weighted || drifting.count(x) == 0) return v;
    const DravinExpPoly c = DravinExpPoly::constant(fixed_point[x]);
    return c + (v - c).scaled(weight[x]);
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
        if (flowing.count(f) != 0) return moved(f, exact[f][i]);
        auto fr = free_of.find(f);
        if (fr != free_of.end()) {
          // A free derivative of a flowing variable moves with it: the
          // flow's a x + b keeps its relation to the value.
          mpq_class x;
          if (!number_at(i, fr->second, x)) return std::nullopt;
          return DravinExpPoly::constant(q) +
                 (moved(fr->second, exact[fr->second][i]) - DravinExpPoly::constant(x)).scaled(free_slope[f]);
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
        if (flowing.count(f) != 0) return moved(f, motion[f][i]);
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
        auto re = mover.find(i);
        if (re == mover.end()) return v->derivative();
        // Over a re-timed stretch only a variable's own derivative is
        // known: a (x - c) for the mover, 0 for what stands still.
        node_ptr x = flat(car(e));
        if (x == nullptr || (node_get_type(car(e)) != ATOM && node_get_type(car(e)) != DOT &&
                             node_get_type(car(e)) != ARRAY)) {
          return std::nullopt;
        }
        if (x != re->second) {
          if (v->derivative().is_zero()) return DravinExpPoly();
          return std::nullopt;
        }
        const auto& [a, c] = mover_flow[i];
        return (*v - DravinExpPoly::constant(c)).scaled(a);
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

  // The flows the lasso follows on both halves of the stretch at i (false
  // when the halves differ or a flow's atom has no value).
  bool flows_on(node_ptr x, int i, std::vector<const HreltlRunCheck::Flow*>& on)
  {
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
    for (const auto* f : on) {
      if (f->a != on[0]->a || f->b != on[0]->b) return false;
    }
    return true;
  }

  // The variables that some predicate of the check reads.
  std::set<node_ptr> read_by_predicates()
  {
    std::set<node_ptr> read;
    for (node_ptr p : check.plain) vars_of(p, read);
    for (node_ptr p : check.next) vars_of(p, read);
    for (const auto& d : check.ders) {
      vars_of(d.relation, read);
      vars_of(d.discrete, read);
    }
    return read;
  }

  // Whether the stretch at i may be re-timed: every flow's variable has its
  // traced value there exactly; one of them, under its flow, moves strictly
  // towards its fixed point (a < 0) or away from it (a > 0) through its
  // traced values, the others stand still (at their fixed points where
  // they flow); no other variable that a predicate reads moves.
  bool retimable(int i, const std::set<node_ptr>& read)
  {
    node_ptr moving = nullptr;
    mpq_class slope, c;
    double first_length = 0, second_length = 0;
    for (node_ptr x : flowing) {
      mpq_class v0, v1, v2, e;
      if (!number_at(i, x, v0) || !number_at(i + 1, x, v1) || !number_at(i + 2, x, v2)) return false;
      if (!exact[x][i].as_rational(e) || e != v0) return false;
      std::vector<const HreltlRunCheck::Flow*> on;
      if (!flows_on(x, i, on)) return false;
      if (v0 == v1 && v1 == v2) {
        if (!on.empty() && v0 != -on[0]->b / on[0]->a) return false;
        continue;
      }
      if (moving != nullptr || on.empty()) return false;
      moving = x;
      slope = on[0]->a;
      c = -on[0]->b / on[0]->a;
      const mpq_class p0 = v0 - c, p1 = v1 - c, p2 = v2 - c;
      if (sgn(p0) == 0 || sgn(p0) != sgn(p1) || sgn(p1) != sgn(p2)) return false;
      const mpq_class r1 = p1 / p0, r2 = p2 / p1;
      if (sgn(slope) < 0 ? !(r1 < 1 && r2 < 1) : !(r1 > 1 && r2 > 1)) return false;
      first_length = std::log(r1.get_d()) / slope.get_d();
      second_length = std::log(r2.get_d()) / slope.get_d();
    }
    if (moving == nullptr) return false;
    for (node_ptr v : read) {
      if (flowing.count(v) != 0 || !SymbTable_is_symbol_state_var(st, v)) continue;
      mpq_class v0, v1, v2;
      if (!number_at(i, v, v0) || !number_at(i + 1, v, v1) || !number_at(i + 2, v, v2)) {
        // A symbolic value (a boolean, a word) does not move with time.
        continue;
      }
      if (v0 != v1 || v1 != v2) return false;
    }
    mover[i] = moving;
    mover_flow[i] = {slope, c};
    timed_length[i] = first_length;
    timed_length[i + 1] = second_length;
    return true;
  }

  // The exact values of the flows' variables along the lasso.
  bool replay()
  {
    std::set<node_ptr> read;
    if (retiming) {
      read = read_by_predicates();
      // Predicates that read the step length keep the lengths as traced.
      node_ptr d = flat(check.delta);
      if (d != nullptr && read.count(d) != 0) return false;
    }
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
      if (retiming && retimable(i, read)) {
        // u in (0, 1) stands for the time: the mover goes linearly, the
        // others stay.
        stretch[i] = 1;
        for (node_ptr x : flowing) {
          mpq_class v0, v1, v2;
          number_at(i, x, v0);
          number_at(i + 1, x, v1);
          number_at(i + 2, x, v2);
          if (x == mover[i]) flowed[x].insert(i);
          motion[x][i] = DravinExpPoly::constant(v0) + DravinExpPoly::time().scaled(v2 - v0);
          exact[x][i + 1] = DravinExpPoly::constant(v1);
          exact[x][i + 2] = DravinExpPoly::constant(v2);
        }
        i += 2;
        continue;
      }
      const mpq_class length = delta[i] + delta[i + 1];
      stretch[i] = length;
      for (node_ptr x : flowing) {
        std::vector<const HreltlRunCheck::Flow*> on;
        if (!flows_on(x, i, on)) return false;
        DravinExpPoly m;
        if (on.empty()) {
          mpq_class v0, v1, v2;
          if (!number_at(i, x, v0) || !number_at(i + 1, x, v1) || !number_at(i + 2, x, v2)) return false;
          const mpq_class r1 = (v1 - v0) / delta[i], r2 = (v2 - v1) / delta[i + 1];
          if (r1 != r2) return false;
          m = exact[x][i] + DravinExpPoly::time().scaled(r1);
        } else {
          flowed[x].insert(i);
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

  // No product of two factors that read flows: a predicate is then affine
  // in the values of the flows' variables.
  bool linear_in_flows(node_ptr e, int depth = 0)
  {
    if (e == nullptr || depth > 64) return e == nullptr;
    switch (node_get_type(e)) {
      case ATOM: case DOT: case ARRAY: {
        node_ptr f = flat(e);
        if (f != nullptr && SymbTable_is_symbol_define(st, f)) {
          return linear_in_flows(SymbTable_get_define_flatten_body(st, f), depth + 1);
        }
        return true;
      }
      case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: return true;
      case TIMES:
        if (reads_flow(car(e)) && reads_flow(cdr(e))) return false;
        break;
      default: break;
    }
    return linear_in_flows(car(e), depth + 1) && linear_in_flows(cdr(e), depth + 1);
  }

  // The variables an expression reads (flattened), through defines.
  void vars_of(node_ptr e, std::set<node_ptr>& out, int depth = 0)
  {
    if (e == nullptr || depth > 64) return;
    switch (node_get_type(e)) {
      case ATOM: case DOT: case ARRAY: {
        node_ptr f = flat(e);
        if (f == nullptr) return;
        if (SymbTable_is_symbol_define(st, f)) {
          vars_of(SymbTable_get_define_flatten_body(st, f), out, depth + 1);
        } else {
          out.insert(f);
        }
        return;
      }
      case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: return;
      default:
        vars_of(car(e), out, depth + 1);
        vars_of(cdr(e), out, depth + 1);
    }
  }

  // The variables whose values do not come back at the end of the loop.
  // Each must follow one flow der(x) = a x + b over the loop without a jump
  // (standing still where it does not flow), so that a repetition maps
  // x - c to (x - c) e^(a L); every other state variable must come back.
  bool set_up_drift()
  {
    const int n = (int)steps.size();
    for (node_ptr x : flowing) {
      if (exact[x][n - 1] == exact[x][loop] && exact[x][traced - 1] == exact[x][first_loop]) continue;
      const HreltlRunCheck::Flow* flow = nullptr;
      for (const auto& f : check.flows) {
        if (flat(f.var) != x) continue;
        if (flow != nullptr && (f.a != flow->a || f.b != flow->b)) return false;
        flow = &f;
      }
      if (flow == nullptr) return false;
      mpq_class length = 0;
      for (int i = loop; i < n - 1;) {
        if (sgn(delta[i]) == 0) {
          mpq_class before, after;
          if (!number_at(i, x, before) || !number_at(i + 1, x, after) || before != after) return false;
          ++i;
          continue;
        }
        if (flowed[x].count(i) != 0) {
          length += stretch[i];
        } else if (!motion[x][i].derivative().is_zero()) {
          return false;
        }
        i += 2;
      }
      if (sgn(length) == 0) return false;
      drifting.insert(x);
      fixed_point[x] = -flow->b / flow->a;
      growth[x] = sgn(flow->a);
    }
    if (drifting.empty()) return true;
    // (a variable that no checked predicate reads may move on as the
    // module lets it: its values are those of the module's own loop)
    std::set<node_ptr> read;
    for (node_ptr p : check.plain) {
      if (reads_flow(p)) vars_of(p, read);
    }
    for (node_ptr p : check.next) {
      if (reads_flow(p)) vars_of(p, read);
    }
    for (const auto& d : check.ders) {
      if (reads_flow(d.relation) || reads_flow(d.discrete)) {
        vars_of(d.relation, read);
        vars_of(d.discrete, read);
      }
    }
    NodeList_ptr vars = Trace_get_s_vars(trace);
    NODE_LIST_FOREACH(vars, it)
    {
      auto v = (node_ptr)NodeList_get_elem_at(vars, it);
      if (flowing.count(v) != 0 || read.count(v) == 0) continue;
      node_ptr first = Trace_step_get_value(trace, steps[first_loop], v);
      node_ptr last = Trace_step_get_value(trace, steps[traced - 1], v);
      if (first == last) continue;
      mpq_class a, b;
      if (first != nullptr && last != nullptr && dravin_utils_node_to_mpq(env, first, a.get_mpq_t()) &&
          dravin_utils_node_to_mpq(env, last, b.get_mpq_t()) && a == b) {
        continue;
      }
      return false;
    }
    return true;
  }

  // The one sign that `diff` (a difference of the two sides of a relation,
  // at a point or, with `open`, over the open interval (0, *open)) keeps at
  // every repetition of the loop. With weights w, diff(w) = alpha +
  // sum_x beta_x w_x, and the r-th repetition has w_x = e^(a_x L_x r): when
  // every beta_x has one sign t and every variable moves the same way, the
  // value moves monotonically from diff(1) towards alpha (converging
  // flows) or away in the direction t (diverging ones), which decides
  // whether the first sign stays.
  int every_repetition(const std::function<Value()>& diff, const mpq_class* open)
  {
    auto sign_of = [&](const DravinExpPoly& p) {
      return open != nullptr ? dravin_exp_poly_sign_open(p, *open) : dravin_exp_poly_sign(p);
    };
    if (drifting.empty()) {
      Value v = diff();
      return v ? sign_of(*v) : kDravinSignUnknown;
    }
    weighted = true;
    for (node_ptr x : drifting) weight[x] = 1;
    Value first = diff();
    for (node_ptr x : drifting) weight[x] = 0;
    Value alpha = diff();
    bool ok = first && alpha;
    int t = 0, way = 0;
    DravinExpPoly sum;
    for (node_ptr x : drifting) {
      if (!ok) break;
      weight[x] = 1;
      Value own = diff();
      weight[x] = 0;
      if (!own) {
        ok = false;
        break;
      }
      const DravinExpPoly beta = *own - *alpha;
      if (beta.is_zero()) continue;
      sum = sum + beta;
      const int s = sign_of(beta);
      if (s == kDravinSignUnknown || s == 0 || (t != 0 && (s != t || growth[x] != way))) {
        ok = false;
        break;
      }
      t = s;
      way = growth[x];
    }
    weighted = false;
    if (!ok || !(*first - *alpha == sum)) return kDravinSignUnknown;
    const int s0 = sign_of(*first);
    if (t == 0 || s0 == kDravinSignUnknown) return s0;
    if (s0 == 0) return kDravinSignUnknown;
    if (way > 0) return s0 == t ? s0 : kDravinSignUnknown;
    if (s0 == -t) return s0;
    const int sa = sign_of(*alpha);
    return sa == 0 || sa == t ? s0 : kDravinSignUnknown;
  }

  // The sign of l - r of a relation at point i, over every repetition when
  // i is in the loop.
  int sign_point(node_ptr rel, int i)
  {
    auto diff = [&]() -> Value {
      Value l = at_point(car(rel), i, false);
      Value r = l ? at_point(cdr(rel), i, false) : std::nullopt;
      if (!r) return std::nullopt;
      return *l - *r;
    };
    if (i < loop) {
      Value v = diff();
      return v ? dravin_exp_poly_sign(*v) : kDravinSignUnknown;
    }
    return every_repetition(diff, nullptr);
  }

  // The sign of l - r over the open interval of the stretch that starts at
  // point i, over every repetition when the stretch is in the loop.
  int sign_along(node_ptr rel, int i)
  {
    const mpq_class length = stretch[i];
    auto diff = [&]() -> Value {
      Value l = along(car(rel), i);
      Value r = l ? along(cdr(rel), i) : std::nullopt;
      if (!r) return std::nullopt;
      return *l - *r;
    };
    if (i < loop) {
      Value v = diff();
      return v ? dravin_exp_poly_sign_open(*v, length) : kDravinSignUnknown;
    }
    return every_repetition(diff, &length);
  }

  // The atoms the formula reads only outside every temporal operator
  // (flattened): their predicates matter at the first state only.
  std::set<node_ptr> initial_only;
  void atoms_of(node_ptr e, bool inside, std::set<node_ptr>& outside, std::set<node_ptr>& within, int depth = 0)
  {
    if (e == nullptr || depth > 10000) return;
    switch (node_get_type(e)) {
      case ATOM: case DOT: case ARRAY: {
        node_ptr f = flat(e);
        if (f != nullptr) (inside ? within : outside).insert(f);
        return;
      }
      case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case TRUEEXP: case FALSEEXP: return;
      case AND: case OR: case NOT: case IMPLIES: case IFF: case XOR: case XNOR:
        atoms_of(car(e), inside, outside, within, depth + 1);
        atoms_of(cdr(e), inside, outside, within, depth + 1);
        return;
      default:
        // A temporal operator, or anything else: read anywhere.
        atoms_of(car(e), true, outside, within, depth + 1);
        atoms_of(cdr(e), true, outside, within, depth + 1);
    }
  }
  void find_initial_only()
  {
    if (check.formula == nullptr) return;
    std::set<node_ptr> outside, within;
    atoms_of(check.formula, false, outside, within);
    for (node_ptr a : outside) {
      if (within.count(a) == 0) initial_only.insert(a);
    }
  }
  bool only_initially(node_ptr atom)
  {
    node_ptr f = atom != nullptr ? flat(atom) : nullptr;
    return f != nullptr && initial_only.count(f) != 0;
  }

  // The formula read on the lasso with the exact truth of every predicate
  // that reads a flow: a run whose predicates differ from the module's at
  // places where the formula does not look is a run of the problem all
  // the same. Future operators only (past ones would need the loop
  // unrolled); anything not settled gives up. Positions 0 .. n - 2, the
  // one after n - 2 being `loop`.
  std::unordered_map<node_ptr, std::vector<int>> atom_memo;  // -1 unknown, 0, 1
  std::unordered_map<node_ptr, std::vector<int>> formula_memo;

  int relation_truth(node_ptr rel, int i, bool at_interval)
  {
    const int s = at_interval ? sign_along(rel, i - 1) : sign_point(rel, i);
    if (s == kDravinSignUnknown) return -1;
    return holds(node_get_type(rel), s) ? 1 : 0;
  }

  // The truth of a leaf of the formula at position i.
  int leaf_truth(node_ptr e, int i, int depth = 0)
  {
    if (e == nullptr || depth > 64) return -1;
    const int k = node_get_type(e);
    if (k == TRUEEXP) return 1;
    if (k == FALSEEXP) return 0;
    if (k == ATOM || k == DOT || k == ARRAY) {
      node_ptr f = flat(e);
      if (f == nullptr) return -1;
      for (size_t j = 0; j < check.plain.size() && j < check.plain_atoms.size(); ++j) {
        if (flat(check.plain_atoms[j]) != f || !reads_flow(check.plain[j])) continue;
        if (!point[i] && stretch.find(i - 1) == stretch.end()) return -1;
        return relation_truth(check.plain[j], i, !point[i]);
      }
      for (size_t j = 0; j < check.next.size() && j < check.next_atoms.size(); ++j) {
        if (flat(check.next_atoms[j]) != f || !reads_flow(check.next[j])) continue;
        // read on discrete steps only (the formula says so)
        if (sgn(delta[i]) != 0) break;
        return relation_truth(check.next[j], i, false);
      }
      for (const auto& d : check.ders) {
        if (flat(d.atom) != f || (!reads_flow(d.relation) && !reads_flow(d.discrete))) continue;
        if (sgn(delta[i]) == 0) return relation_truth(d.discrete, i, false);
        const int start = point[i] ? i : i - 1;
        if (stretch.find(start) == stretch.end()) return -1;
        const int s = sign_along(d.relation, start);
        if (s == kDravinSignUnknown) return -1;
        return holds(node_get_type(d.relation), s) ? 1 : 0;
      }
      if (SymbTable_is_symbol_define(st, f)) return leaf_truth(SymbTable_get_define_flatten_body(st, f), i, depth + 1);
      const int at = SymbTable_is_symbol_input_var(st, f) ? i + 1 : i;
      std::optional<bool> b = bool_at(at, f);
      return b ? (*b ? 1 : 0) : -1;
    }
    switch (k) {
      case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE: {
        if (reads_flow(e)) return -1;
        const int s = sign_at(e, i, true);
        if (s == kDravinSignUnknown) return -1;
        return holds(k, s) ? 1 : 0;
      }
      case NOT: {
        const int a = leaf_truth(car(e), i, depth + 1);
        return a < 0 ? -1 : 1 - a;
      }
      case AND: case OR: case IMPLIES: case IFF: case XOR: case XNOR: {
        const int a = leaf_truth(car(e), i, depth + 1), b = leaf_truth(cdr(e), i, depth + 1);
        if (a < 0 || b < 0) return -1;
        return combine(k, a, b);
      }
      default: return -1;
    }
  }

  static int combine(int k, int a, int b)
  {
    switch (k) {
      case AND: return a & b;
      case OR: return a | b;
      case IMPLIES: return (1 - a) | b;
      case IFF: case XNOR: return a == b ? 1 : 0;
      default: return a != b ? 1 : 0;  // XOR
    }
  }

  // The truth of `e` at every position, or false when some value is not
  // settled or an operator is not read here.
  bool truth_of(node_ptr e, std::vector<int>& out, int depth = 0)
  {
    const int m = (int)steps.size() - 1;
    if (e == nullptr || depth > 10000) return false;
    auto hit = formula_memo.find(e);
    if (hit != formula_memo.end()) {
      out = hit->second;
      return true;
    }
    out.assign(m, 0);
    const int k = node_get_type(e);
    auto succ = [&](int i) { return i + 1 < m ? i + 1 : loop; };
    std::vector<int> a, b;
    switch (k) {
      case NOT:
        if (!truth_of(car(e), a, depth + 1)) return false;
        for (int i = 0; i < m; ++i) out[i] = 1 - a[i];
        break;
      case AND: case OR: case IMPLIES: case IFF: case XOR: case XNOR:
        // (a missing conjunct is true)
        if (k == AND && car(e) == nullptr) {
          a.assign(m, 1);
        } else if (!truth_of(car(e), a, depth + 1)) {
          return false;
        }
        if (k == AND && cdr(e) == nullptr) {
          b.assign(m, 1);
        } else if (!truth_of(cdr(e), b, depth + 1)) {
          return false;
        }
        for (int i = 0; i < m; ++i) out[i] = combine(k, a[i], b[i]);
        break;
      case OP_NEXT:
        if (!truth_of(car(e), a, depth + 1)) return false;
        for (int i = 0; i < m; ++i) out[i] = a[succ(i)];
        break;
      case OP_FUTURE: case OP_GLOBAL: case UNTIL: case RELEASES: {
        // a U b as the least fixed point over the lasso (b: F's operand,
        // a: true); G and R by duality.
        const bool dual = k == OP_GLOBAL || k == RELEASES;
        if (k == OP_FUTURE || k == OP_GLOBAL) {
          if (!truth_of(car(e), b, depth + 1)) return false;
          a.assign(m, 1);
          if (dual) {
            for (int& v : b) v = 1 - v;
          }
        } else {
          if (!truth_of(car(e), a, depth + 1) || !truth_of(cdr(e), b, depth + 1)) return false;
          if (dual) {
            // a R b = !(!a U !b)
            for (int& v : a) v = 1 - v;
            for (int& v : b) v = 1 - v;
          }
        }
        std::vector<int> u(m, 0);
        for (int round = 0; round < 2 * m + 2; ++round) {
          bool changed = false;
          for (int i = m - 1; i >= 0; --i) {
            const int v = b[i] | (a[i] & u[succ(i)]);
            if (v != u[i]) {
              u[i] = v;
              changed = true;
            }
          }
          if (!changed) break;
        }
        for (int i = 0; i < m; ++i) out[i] = dual ? 1 - u[i] : u[i];
        break;
      }
      default: {
        // A leaf: a Boolean combination without temporal operators.
        for (int i = 0; i < m; ++i) {
          const int v = leaf_truth(e, i);
          if (v < 0) return false;
          out[i] = v;
        }
      }
    }
    formula_memo[e] = out;
    return true;
  }

  bool formula_holds()
  {
    if (check.formula == nullptr || check.plain_atoms.size() != check.plain.size() ||
        check.next_atoms.size() != check.next.size() || (int)steps.size() < 2) {
      return false;
    }
    if (!set_up_drift()) return false;
    if (!drifting.empty()) {
      // (the repetitions are read from affine values)
      for (node_ptr p : check.plain) {
        if (reads_flow(p) && !linear_in_flows(p)) return false;
      }
      for (node_ptr p : check.next) {
        if (reads_flow(p) && !linear_in_flows(p)) return false;
      }
      for (const auto& d : check.ders) {
        if (!linear_in_flows(d.relation) || !linear_in_flows(d.discrete)) return false;
      }
    }
    std::vector<int> v;
    return truth_of(check.formula, v) && !v.empty() && v[0] == 1;
  }

  bool predicates_agree()
  {
    const int n = (int)steps.size();
    std::vector<node_ptr> plain, next, later_plain, later_next;
    std::vector<const HreltlRunCheck::Der*> ders, later_ders;
    find_initial_only();
    const bool atoms_known = check.plain_atoms.size() == check.plain.size() && check.next_atoms.size() == check.next.size();
    for (size_t k = 0; k < check.plain.size(); ++k) {
      node_ptr p = check.plain[k];
      if (!reads_flow(p)) continue;
      plain.push_back(p);
      if (!atoms_known || !only_initially(check.plain_atoms[k])) later_plain.push_back(p);
    }
    for (size_t k = 0; k < check.next.size(); ++k) {
      node_ptr p = check.next[k];
      if (!reads_flow(p)) continue;
      next.push_back(p);
      if (!atoms_known || !only_initially(check.next_atoms[k])) later_next.push_back(p);
    }
    for (const auto& d : check.ders) {
      if (!reads_flow(d.relation) && !reads_flow(d.discrete)) continue;
      ders.push_back(&d);
      if (!only_initially(d.atom)) later_ders.push_back(&d);
    }
    if (!set_up_drift()) return false;
    if (!drifting.empty()) {
      for (node_ptr p : plain) {
        if (!linear_in_flows(p)) return false;
      }
      for (node_ptr p : next) {
        if (!linear_in_flows(p)) return false;
      }
      for (const auto* d : ders) {
        if (!linear_in_flows(d->relation) || !linear_in_flows(d->discrete)) return false;
      }
    }
    for (int i = 0; i < n; ++i) {
      // (after the first state, only the predicates the formula reads there)
      const std::vector<node_ptr>& plain_here = i == 0 ? plain : later_plain;
      const std::vector<node_ptr>& next_here = i == 0 ? next : later_next;
      const std::vector<const HreltlRunCheck::Der*>& ders_here = i == 0 ? ders : later_ders;
      if (point[i]) {
        for (node_ptr p : plain_here) {
          const int s = sign_point(p, i);
          if (s == kDravinSignUnknown || s != sign_at(p, i, true)) return false;
        }
      } else {
        // The open interval of the stretch that starts at i - 1.
        if (stretch.find(i - 1) == stretch.end()) return false;
        for (node_ptr p : plain_here) {
          const int s = sign_along(p, i - 1);
          if (s == kDravinSignUnknown || s != sign_at(p, i, true)) return false;
        }
      }
      if (i == n - 1) continue;
      if (sgn(delta[i]) == 0) {
        for (node_ptr p : next_here) {
          const int s = sign_point(p, i);
          if (s == kDravinSignUnknown || s != sign_at(p, i, true)) return false;
        }
        for (const auto* d : ders_here) {
          const int s = sign_point(d->discrete, i);
          if (s == kDravinSignUnknown || s != sign_at(d->discrete, i, true)) return false;
        }
      } else if (point[i]) {
        for (const auto* d : ders_here) {
          std::optional<bool> h1 = bool_at(i, flat(d->atom)), h2 = bool_at(i + 1, flat(d->atom));
          if (!h1 || !h2 || *h1 != *h2) return false;
          const int s = sign_along(d->relation, i);
          if (s == kDravinSignUnknown || holds(node_get_type(d->relation), s) != *h1) return false;
        }
      }
    }
    // The loop closes in the exact run too, or repeats with the drifting
    // values moving on (checked over every repetition above).
    return true;
  }

  // The step lengths after re-timing (approximations of the re-timed ones).
  double length_of(int i) { return timed_length.count(i) != 0 ? timed_length[i] : delta[i].get_d(); }

  // After re-timing, the state variables that no predicate reads and that
  // move over a re-timed stretch must be running sums of the step lengths
  // (the time of a k-zeno search): they are shown with the new lengths.
  // Any other such variable would be shown wrong: no confirmation then.
  std::vector<node_ptr> clocks;
  bool running_times()
  {
    if (mover.empty()) return true;
    // A step of the trace that the unrolled loop visits twice shows one
    // length: both visits must have it.
    std::map<TraceIter, std::optional<double>> shown;
    for (int i = 0; i + 1 < (int)steps.size(); ++i) {
      std::optional<double> length;
      if (timed_length.count(i) != 0) length = timed_length[i];
      auto [at, fresh] = shown.emplace(steps[i + 1], length);
      if (!fresh && at->second != length) return false;
    }
    const std::set<node_ptr> read = read_by_predicates();
    NodeList_ptr vars = Trace_get_s_vars(trace);
    NODE_LIST_FOREACH(vars, it)
    {
      auto v = (node_ptr)NodeList_get_elem_at(vars, it);
      if (flowing.count(v) != 0 || read.count(v) != 0) continue;
      bool moves = false, sum = true, numeric = true;
      for (int i = 0; i + 1 < traced && numeric; ++i) {
        mpq_class a, b;
        if (!number_at(i, v, a) || !number_at(i + 1, v, b)) {
          numeric = false;
          break;
        }
        if (b - a != delta[i]) sum = false;
        if (timed_length.count(i) != 0 && a != b) moves = true;
      }
      if (!numeric || !moves) continue;
      if (!sum) return false;
      clocks.push_back(v);
    }
    return true;
  }

  node_ptr rounded_node(double d)
  {
    char buf[64];
    snprintf(buf, sizeof buf, "%.6f", d < 0 ? -d : d);
    auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
    auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
    node_ptr v = NodeMgr_find_node(nodes, NUMBER_REAL, (node_ptr)UStringMgr_find_string(strings, buf), nullptr);
    if (d < 0) v = NodeMgr_find_node(nodes, UMINUS, v, nullptr);
    return v;
  }

  void write_back(bool* rounded)
  {
    const int n = traced;
    bool flows_rounded = false;
    if (!mover.empty()) {
      node_ptr d = flat(check.delta);
      for (int i = 0; i + 1 < n; ++i) {
        if (timed_length.count(i) != 0 && d != nullptr) {
          Trace_step_put_value(trace, steps[i + 1], d, rounded_node(timed_length[i]));
        }
      }
      for (node_ptr v : clocks) {
        mpq_class start;
        number_at(0, v, start);
        double now = start.get_d();
        for (int i = 0; i + 1 < n; ++i) {
          now += length_of(i);
          Trace_step_put_value(trace, steps[i + 1], v, rounded_node(now));
        }
      }
    }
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
          v = rounded_node(dravin_exp_poly_approx(exact[x][i]));
          flows_rounded = true;
        }
        Trace_step_put_value(trace, steps[i], x, v);
      }
    }
    if (!mover.empty()) {
      std::string desc = Trace_get_desc(trace) != nullptr ? Trace_get_desc(trace) : "";
      desc += " (step lengths at which exponential flows reach their values rounded to six decimals)";
      Trace_set_desc(trace, desc.c_str());
      *rounded = true;
    }
    if (flows_rounded) {
      // The trace says so where it is shown.
      std::string desc = Trace_get_desc(trace) != nullptr ? Trace_get_desc(trace) : "";
      desc += " (values of exponential flows rounded to six decimals)";
      Trace_set_desc(trace, desc.c_str());
      *rounded = true;
    }
    if (!drifting.empty()) {
      // A loop whose values do not come back: the trace says how it goes on.
      std::string desc = Trace_get_desc(trace) != nullptr ? Trace_get_desc(trace) : "";
      desc += " (the loop repeats with exponential flows moving on: their values do not come back)";
      Trace_set_desc(trace, desc.c_str());
    }
  }
};

}  // namespace

namespace {

// A replay set up over the check's flows and free derivative values.
void set_up(Replay& r, const HreltlRunCheck& check, SymbTable_ptr st, bool* ok)
{
  *ok = true;
  for (const auto& f : check.flows) {
    node_ptr x = r.flat(f.var);
    if (x == nullptr || !SymbTable_is_symbol_state_var(st, x)) {
      *ok = false;
      return;
    }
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
}

}  // namespace

bool HreltlRunCheck_confirm(const HreltlRunCheck& check, TarvoEnv_ptr env, SymbTable_ptr st, Trace_ptr trace,
                            bool* rounded)
{
  *rounded = false;
  if (trace == nullptr || check.flows.empty()) return false;
  // First with the traced step lengths, then re-timing the stretches over
  // which one flow moves through traced values (its crossings of levels
  // fall at irrational times, which no traced length reaches).
  for (bool retiming : {false, true}) {
    Replay r(check, env, st, trace);
    bool ok = false;
    set_up(r, check, st, &ok);
    if (!ok) return false;
    r.retiming = retiming;
    if (!r.read_trace(check) || !r.replay()) continue;
    if (!r.predicates_agree() && !r.formula_holds()) continue;
    if (retiming && !r.running_times()) continue;
    r.write_back(rounded);
    return true;
  }
  return false;
}
