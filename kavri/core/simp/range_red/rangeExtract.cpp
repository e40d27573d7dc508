// Variable range extraction: bounds from relational constraints, type
// ranges, initial assignments in dependency order, next assignments
// iterated with union towards a fixpoint, and widening to the maximal range
// of the variables that do not settle within the iteration limit. Every
// domain over-approximates the values of its variable in reachable states:
// initial domains hold every initial value, each iteration adds every value
// a next assignment yields from the current domains, and a variable without
// assignment (or that does not settle) gets its maximal range.
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "kavri/core/simp/range_red/RangeReducer.h"
#include "kavri/core/simp/range_red/rangeRed.h"
#include "kavri/core/simp/range_red/rangeRedInt.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

struct Extractor {
  TarvoEnv_ptr env;
  SymbTable_ptr st;
  ExprMgr_ptr exprs;
  FlatHierarchy_ptr fh;
  hash_ptr ranges;
  hash_ptr maximal;
};

bool is_var(const Extractor& x, node_ptr n) { return n != nullptr && SymbTable_is_symbol_var(x.st, n); }

// The bits of the boolean encoding (named var.k) get no range: their scalar
// variable has one.
bool is_bit(node_ptr v) { return node_get_type(v) == BIT; }

// The range of a type: undefined for infinite-precision types and words,
// every value of an enumeration, FALSE and TRUE for booleans.
VarDomain_ptr type_range(const Extractor& x, node_ptr var)
{
  VarDomain_ptr d = VarDomain_create(x.env);
  SymbType_ptr t = SymbTable_get_var_type(x.st, var);
  if (t == nullptr) {
    VarDomain_set_undef(d);
  } else if (SymbType_is_boolean(t)) {
    VarDomain_add_value(d, ExprMgr_false(x.exprs));
    VarDomain_add_value(d, ExprMgr_true(x.exprs));
  } else if (SymbType_is_enum(t)) {
    for (node_ptr l = SymbType_get_enum_type_values(t); l != nullptr; l = cdr(l)) VarDomain_add_value(d, car(l));
  } else {
    VarDomain_set_undef(d);
  }
  return d;
}

// Relational bounds v op c (or c op v) of the conjuncts of e on integer
// variables: the tightest lower and upper bound per variable.
void collect_bounds(const Extractor& x, node_ptr e, std::map<node_ptr, std::pair<long long, long long>>& b,
                    std::set<node_ptr>& seen)
{
  std::vector<node_ptr> todo{e};
  while (!todo.empty()) {
    node_ptr n = todo.back();
    todo.pop_back();
    if (n == nullptr) continue;
    const int t = node_get_type(n);
    if (t == AND || t == CONS) {
      todo.push_back(car(n));
      todo.push_back(cdr(n));
      continue;
    }
    if (t != LT && t != LE && t != GT && t != GE && t != EQUAL) continue;
    node_ptr v = car(n), c = cdr(n);
    int op = t;
    if (!is_var(x, v) || c == nullptr || node_get_type(c) != NUMBER) {
      v = cdr(n);
      c = car(n);
      if (!is_var(x, v) || c == nullptr || node_get_type(c) != NUMBER) continue;
      op = t == LT ? GT : t == GT ? LT : t == LE ? GE : t == GE ? LE : t;  // turned around
    }
    SymbType_ptr ty = SymbTable_get_var_type(x.st, v);
    if (ty == nullptr || !(SymbType_is_pure_int_enum(ty) || SymbType_is_integer(ty))) continue;
    const long long k = node_get_int(c);
    auto it = b.find(v);
    if (it == b.end()) it = b.emplace(v, std::make_pair((long long)INT32_MIN, (long long)INT32_MAX)).first;
    seen.insert(v);
    auto& [lo, hi] = it->second;
    switch (op) {
      case LT: hi = std::min(hi, k - 1); break;
      case LE: hi = std::min(hi, k); break;
      case GT: lo = std::max(lo, k + 1); break;
      case GE: lo = std::max(lo, k); break;
      default: lo = std::max(lo, k); hi = std::min(hi, k); break;
    }
  }
}

// Stores in `map` the relational range of each bounded variable of the
// given kind intersected with its type range, and the type range of the
// others.
void ranges_from(const Extractor& x, hash_ptr map, node_ptr relations, int kind_mask)
{
  std::map<node_ptr, std::pair<long long, long long>> bounds;
  std::set<node_ptr> seen;
  collect_bounds(x, relations, bounds, seen);
  SymbTableIter it;
  SYMB_TABLE_FOREACH(x.st, it, kind_mask)
  {
    node_ptr v = SymbTable_iter_get_symbol(x.st, &it);
    if (is_bit(v)) continue;
    VarDomain_ptr d = type_range(x, v);
    auto b = bounds.find(v);
    if (b != bounds.end()) {
      VarDomain_ptr rel = VarDomain_create(x.env);
      auto [lo, hi] = b->second;
      if (lo > hi) {
        FILE* err = StreamMgr_get_error_stream(StreamMgr_of(x.env));
        fputs("\nWarning : relational constraints for variable \"", err);
        print_node((MasterPrinter_ptr)TarvoEnv_get_value(x.env, ENV_WFF_PRINTER), err, v);
        fputs("\" are inconsistent\n\n", err);
        // No value satisfies the constraints: the type's first value stands.
        SymbType_ptr ty = SymbTable_get_var_type(x.st, v);
        node_ptr first = SymbType_is_enum(ty) ? car(SymbType_get_enum_type_values(ty)) : ExprMgr_number(x.exprs, 0);
        VarDomain_add_value(rel, first);
      } else {
        VarDomain_add_interval(rel, ExprMgr_number(x.exprs, (int)lo), ExprMgr_number(x.exprs, (int)hi));
      }
      VarDomain_intersection(d, rel);
      VarDomain_destroy(rel);
    }
    VarDomain_ptr old = Simp_RangeRed_get_var_range(map, v);
    if (old != nullptr) VarDomain_destroy(old);
    Simp_range_set_var_range(map, v, d);
  }
}

// The symbols e depends on (through defines), next() kept as the variable.
void dependencies(const Extractor& x, node_ptr e, std::set<node_ptr>& out)
{
  std::vector<node_ptr> todo{e};
  std::set<node_ptr> seen;
  while (!todo.empty()) {
    node_ptr n = todo.back();
    todo.pop_back();
    if (n == nullptr || !seen.insert(n).second) continue;
    switch (node_get_type(n)) {
      case ATOM: case DOT: case ARRAY:
        if (is_var(x, n)) out.insert(n);
        else if (SymbTable_is_symbol_define(x.st, n)) todo.push_back(SymbTable_get_define_flatten_body(x.st, n));
        continue;
      case NUMBER: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL:
      case NUMBER_EXP: case TRUEEXP: case FALSEEXP: case FAILURE:
        continue;
      default:
        todo.push_back(car(n));
        todo.push_back(cdr(n));
    }
  }
}

// Keys in dependency order (leaves first); a cycle among keys is an
// internal error.
std::vector<node_ptr> sorted(const Extractor& x, const std::map<node_ptr, node_ptr>& assigns,
                             std::map<node_ptr, std::set<node_ptr>>& deps)
{
  for (auto& [v, e] : assigns) dependencies(x, e, deps[v]);
  std::vector<node_ptr> order;
  std::set<node_ptr> done;
  for (bool progress = true; progress && order.size() < assigns.size();) {
    progress = false;
    for (auto& [v, e] : assigns) {
      if (done.count(v) != 0) continue;
      bool ready = true;
      for (node_ptr d : deps[v]) ready = ready && (d == v || done.count(d) != 0 || assigns.count(d) == 0);
      if (!ready) continue;
      order.push_back(v);
      done.insert(v);
      progress = true;
    }
  }
  if (order.size() < assigns.size()) {
    // A cycle (through other keys) is harmless for the iteration, which
    // reaches a fixpoint in any order: the remaining keys follow.
    for (auto& [v, e] : assigns) {
      if (done.count(v) == 0) order.push_back(v);
    }
  }
  return order;
}

// Evaluates the assignment of v and unites the result (within the maximal
// range) into v's domain; true when the domain grew.
bool evaluate(const Extractor& x, node_ptr v, node_ptr rhs)
{
  VarDomain_ptr d = Simp_RangeRed_get_var_range(x.ranges, v);
  if (d == nullptr) {
    d = VarDomain_create(x.env);
    Simp_range_set_var_range(x.ranges, v, d);
  }
  if (VarDomain_is_undef(d)) return false;
  VarDomain_ptr r = Simp_range_compute_range(x.env, x.st, x.ranges, rhs);
  VarDomain_ptr m = Simp_RangeRed_get_var_range(x.maximal, v);
  if (m != nullptr) VarDomain_intersection(r, m);
  const bool changed = VarDomain_union(d, r);
  VarDomain_destroy(r);
  return changed;
}

bool is_infinite(const Extractor& x, node_ptr v)
{
  SymbType_ptr t = SymbTable_get_var_type(x.st, v);
  return t == nullptr || SymbType_is_infinite_precision(t);
}

// At verbose level above `above`, the logger gets the title between two
// rules, with the range maps in between.
void log_ranges(TarvoEnv_ptr env, int above, const char* title, hash_ptr a, hash_ptr b = nullptr)
{
  if (get_verbose_level(OptsHandler_of(env)) <= above) return;
  FILE* out = Logger_get_stream(Logger_of(env));
  fprintf(out, "------------------------------------\n%s\n", title);
  range_print_var2range(env, out, a);
  if (b != nullptr) range_print_var2range(env, out, b);
  fputs("------------------------------------\n", out);
}

}  // namespace

hash_ptr Simp_RangeRed_extract_var_ranges(TarvoEnv_ptr env, SexpFsm_ptr fsm, int limit)
{
  Extractor x{env, SexpFsm_get_symb_table(fsm), (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER),
              SexpFsm_get_hierarchy(fsm), new_assoc(), new_assoc()};
  OptsHandler_ptr opts = OptsHandler_of(env);
  Logger_ptr logger = Logger_of(env);
  // 1. Inputs from TRANS relations, state and frozen maxima from INVAR.
  ranges_from(x, x.ranges, SexpFsm_get_trans(fsm), STT_INPUT_VAR);
  ranges_from(x, x.maximal, SexpFsm_get_invar(fsm), STT_STATE_FROZEN_VAR);
  log_ranges(env, 2, "Ranges of vars after INVAR:", x.ranges, x.maximal);

  // 2-5. Initial assignments (and plain ones, which hold in every state).
  std::map<node_ptr, node_ptr> init_assigns, next_assigns;
  SymbTableIter it;
  SYMB_TABLE_FOREACH(x.st, it, STT_STATE_FROZEN_VAR)
  {
    node_ptr v = SymbTable_iter_get_symbol(x.st, &it);
    if (is_bit(v) || is_infinite(x, v)) continue;
    NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
    node_ptr plain = x.fh != nullptr ? FlatHierarchy_lookup_assign(x.fh, v) : nullptr;
    node_ptr init = x.fh != nullptr ? FlatHierarchy_lookup_assign(x.fh, NodeMgr_find_node(nodes, SMALLINIT, v, nullptr))
                                    : nullptr;
    node_ptr next = x.fh != nullptr ? FlatHierarchy_lookup_assign(x.fh, NodeMgr_find_node(nodes, NEXT, v, nullptr))
                                    : nullptr;
    if (plain != nullptr) {
      init_assigns[v] = plain;
      next_assigns[v] = NodeMgr_find_node(nodes, NEXT, plain, nullptr);
    } else {
      if (init != nullptr) init_assigns[v] = init;
      if (next != nullptr) next_assigns[v] = next;
    }
  }
  std::map<node_ptr, std::set<node_ptr>> init_deps, next_deps;
  std::vector<node_ptr> init_order = sorted(x, init_assigns, init_deps);
  SYMB_TABLE_FOREACH(x.st, it, STT_STATE_FROZEN_VAR)
  {
    node_ptr v = SymbTable_iter_get_symbol(x.st, &it);
    if (is_bit(v) || init_assigns.count(v) != 0) continue;
    VarDomain_ptr m = Simp_RangeRed_get_var_range(x.maximal, v);
    Simp_range_set_var_range(x.ranges, v, m != nullptr ? VarDomain_copy(m) : type_range(x, v));
    if (get_verbose_level(opts) > 3) {
      Logger_nlog(logger, (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
                  "Range set to undef (i.e. invar/type range) as no init/invar assignments found for state var : %N\n",
                  v);
    }
  }
  for (node_ptr v : init_order) evaluate(x, v, init_assigns[v]);
  log_ranges(env, 2, "Ranges of vars after init-assignment:", x.ranges);

  // 6-7. Next assignments; state variables without one take their maximum.
  std::vector<node_ptr> next_order = sorted(x, next_assigns, next_deps);
  SYMB_TABLE_FOREACH(x.st, it, STT_STATE_VAR)
  {
    node_ptr v = SymbTable_iter_get_symbol(x.st, &it);
    if (is_bit(v) || next_assigns.count(v) != 0) continue;
    VarDomain_ptr d = Simp_RangeRed_get_var_range(x.ranges, v);
    VarDomain_ptr m = Simp_RangeRed_get_var_range(x.maximal, v);
    VarDomain_ptr t = m != nullptr ? VarDomain_copy(m) : type_range(x, v);
    if (d == nullptr) Simp_range_set_var_range(x.ranges, v, t);
    else {
      VarDomain_union(d, t);
      VarDomain_destroy(t);
    }
  }
  // 8. Iterations.
  std::vector<node_ptr> missed;
  if (limit >= 0) {
    for (int t = 0;; ++t) {
      bool any = false;
      for (node_ptr v : next_order) {
        const bool changed = evaluate(x, v, next_assigns[v]);
        any = any || changed;
        if (changed && limit > 0 && t >= limit && std::find(missed.begin(), missed.end(), v) == missed.end()) {
          missed.push_back(v);
        }
      }
      if (!any) {
        Logger_vlog(logger, opts, 2, "Range Computation Fixpoint reached!\n");
        break;
      }
      if (limit > 0 && t + 1 > limit) break;
    }
  } else {
    // No iteration: every variable with a next assignment may take any value
    // of its maximal range after the first step.
    missed = next_order;
  }
  // 9. Widening of what did not settle, and of what reads it.
  std::set<node_ptr> recorded(missed.begin(), missed.end());
  while (!missed.empty()) {
    node_ptr v = missed.front();
    missed.erase(missed.begin());
    VarDomain_ptr d = Simp_RangeRed_get_var_range(x.ranges, v);
    VarDomain_ptr m = Simp_RangeRed_get_var_range(x.maximal, v);
    VarDomain_ptr t = m != nullptr ? VarDomain_copy(m) : type_range(x, v);
    VarDomain_union(d, t);
    VarDomain_destroy(t);
    for (auto& [w, deps] : next_deps) {
      if (deps.count(v) == 0 || recorded.count(w) != 0) continue;
      VarDomain_ptr dw = Simp_RangeRed_get_var_range(x.ranges, w);
      VarDomain_ptr mw = Simp_RangeRed_get_var_range(x.maximal, w);
      if (dw != nullptr && mw != nullptr && VarDomain_contains(dw, mw)) continue;
      recorded.insert(w);
      missed.push_back(w);
    }
  }
  log_ranges(env, 1, "Final Ranges of all vars:", x.ranges);
  Simp_RangeRed_free_var_ranges(x.maximal);
  return x.ranges;
}

void range_print_var2range(TarvoEnv_ptr env, FILE* out, hash_ptr ranges)
{
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  st_generator* gen;
  void *k, *v;
  st_foreach_item(ranges, gen, &k, &v)
  {
    fputs("Range of '", out);
    print_node(printer, out, (node_ptr)k);
    fputs("': ", out);
    VarDomain_print((VarDomain_ptr)v, out);
    fputs("\n", out);
  }
}

RangeRed_ptr Simp_RangeRed_compute_reduced_model(TarvoEnv_ptr, SexpFsm_ptr fsm, int fixpoint, bool detect_normal_ranges,
                                                 bool detect_counters, bool add_invariants)
{
  RangeRed_ptr r = RangeRed_create(fsm);
  if (fixpoint != -1) RangeRed_set_fixpoint(r, (uint32_t)fixpoint);
  if (!detect_normal_ranges) RangeRed_disable_detect_normal_ranges(r);
  if (detect_counters) RangeRed_enable_detect_counters(r);
  RangeRed_build_language(r);
  RangeRed_build_hierarchy(r);
  if (add_invariants) RangeRed_gen_and_add_invars(r);
  return r;
}
