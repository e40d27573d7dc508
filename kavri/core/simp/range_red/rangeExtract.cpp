// Variable range extraction: bounds from the top-level relational
// constraints, type ranges, initial assignments in dependency order, next
// assignments iterated with union towards a fixpoint, and widening to the
// maximal range of the variables that do not settle within the iteration
// limit (and of everything that reads them). Every domain over-approximates
// the values of its variable in reachable states: initial domains hold every
// initial value, each iteration adds every value a next assignment yields
// from the current domains, and a variable without assignment (or that does
// not settle) gets its maximal range, which INVAR and the type guarantee.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kavri/core/simp/range_red/RangeReducer.h"
#include "kavri/core/simp/range_red/rangeRed.h"
#include "kavri/core/simp/range_red/rangeRedInt.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/pne/pne.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/wff/ExprMgrAnalyses.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/NodeGraph.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// The value of a predicate map for a variable with contradictory relations.
Set_t const kContradiction = (Set_t)(intptr_t)1;

struct Extractor {
  TarvoEnv_ptr env;
  SymbTable_ptr st;
  ExprMgr_ptr exprs;
  NodeMgr_ptr nodes;
  MasterPrinter_ptr printer;
  Logger_ptr logger;
  FILE* err;
  int verbose;
  hash_ptr ranges;
  hash_ptr maximal;

  void print(FILE* out, node_ptr n) const { print_node(printer, out, n); }
  void print_set(FILE* out, Set_t s) const { Set_PrintSet(printer, out, s, nullptr, nullptr); }
  FILE* log() const { return Logger_get_stream(logger); }
};

// Assignments keyed by a variable (initial phase) or next(variable)
// (transition phase), each key to a Set of EQDEF nodes; keys in the order
// first met.
struct Assigns {
  std::vector<node_ptr> keys;
  hash_ptr map = new_assoc();
  ~Assigns()
  {
    for (node_ptr k : keys) Set_ReleaseSet((Set_t)find_assoc(map, k));
    free_assoc(map);
  }
  void add(node_ptr key, node_ptr assignment)
  {
    auto s = (Set_t)find_assoc(map, key);
    if (s == nullptr) keys.push_back(key);
    insert_assoc(map, key, Set_AddMember(s, assignment));
  }
  Set_t of(node_ptr key) const { return (Set_t)find_assoc(map, key); }
  bool has(node_ptr key) const { return find_assoc(map, key) != nullptr; }
};

bool is_bit(node_ptr v) { return node_get_type(v) == BIT; }
bool is_constant(node_ptr n)
{
  return n != nullptr &&
         (node_get_type(n) == NUMBER || node_get_type(n) == NUMBER_UNSIGNED_WORD || node_get_type(n) == NUMBER_SIGNED_WORD);
}
node_ptr var_of(node_ptr key) { return node_get_type(key) == NEXT ? car(key) : key; }
bool is_infinite(const Extractor& x, node_ptr v)
{
  SymbType_ptr t = SymbTable_get_var_type(x.st, v);
  return t == nullptr || SymbType_is_infinite_precision(t);
}

// The conjuncts of the top-level conjunction of e, left to right.
std::vector<node_ptr> conjuncts(node_ptr e)
{
  std::vector<node_ptr> out, todo{e};
  while (!todo.empty()) {
    node_ptr n = todo.back();
    todo.pop_back();
    if (n == nullptr) continue;
    if (node_get_type(n) == AND || node_get_type(n) == CONS) {
      todo.push_back(cdr(n));
      todo.push_back(car(n));
      continue;
    }
    out.push_back(n);
  }
  return out;
}

/* ------------------------------------------------ smallest and largest values */

node_ptr word_node(const Extractor& x, int kind, WordNumber_ptr w) { return NodeMgr_find_node(x.nodes, kind, (node_ptr)w, nullptr); }

node_ptr type_bound(const Extractor& x, SymbType_ptr t, bool largest)
{
  auto words = (WordNumberMgr_ptr)TarvoEnv_get_value(x.env, ENV_WORD_NUMBER_MGR);
  if (SymbType_is_signed_word(t)) {
    const int w = SymbType_get_word_width(t);
    return word_node(x, NUMBER_SIGNED_WORD,
                     largest ? WordNumberMgr_max_signed_value(words, w) : WordNumberMgr_min_signed_value(words, w));
  }
  if (SymbType_is_unsigned_word(t)) {
    const int w = SymbType_get_word_width(t);
    return word_node(x, NUMBER_UNSIGNED_WORD,
                     largest ? WordNumberMgr_max_unsigned_value(words, w) : WordNumberMgr_integer_to_word_number(words, 0, w));
  }
  if (SymbType_is_boolean(t)) return largest ? ExprMgr_true(x.exprs) : ExprMgr_false(x.exprs);
  if (SymbType_is_enum(t)) return ExprMgr_number(x.exprs, largest ? INT32_MAX : INT32_MIN);
  fprintf(x.err, largest ? "\nNot supported type in _get_max_value_of_type: \"" : "\nNot supported type in _get_min_value_of_type: \"");
  SymbType_print(t, x.printer, x.err);
  fputs("\"\n", x.err);
  ErrorMgr_rpterr(ErrorMgr_of(x.env), "Error");
}

// The single value a variable with contradictory or inconsistent relations
// gets: 0 of its word type, or the first value of its enumeration.
node_ptr fallback_value(const Extractor& x, SymbType_ptr t)
{
  if (SymbType_is_word(t)) {
    auto words = (WordNumberMgr_ptr)TarvoEnv_get_value(x.env, ENV_WORD_NUMBER_MGR);
    return word_node(x, SymbType_is_signed_word(t) ? NUMBER_SIGNED_WORD : NUMBER_UNSIGNED_WORD,
                     WordNumberMgr_integer_to_word_number(words, 0, SymbType_get_word_width(t)));
  }
  return car(SymbType_get_enum_type_values(t));
}

// Whether a constant is of the kind of the variable's values: integers for
// enumerations and integer variables, words of the variable's width and
// signedness for words. An integer variable with one bound only stops the
// analysis, as its type has no smallest or largest value. Bounds on reals
// are left to their type: the domains hold integers, so VAR t : real;
// INVAR 0 <= t & t <= 5 would give t the values 0..5 and miss 2.5.
bool constant_fits(SymbType_ptr t, node_ptr c)
{
  if (t == nullptr || SymbType_is_boolean(t)) return false;
  if (SymbType_is_enum(t) || SymbType_is_integer(t)) return node_get_type(c) == NUMBER;
  if (!SymbType_is_word(t)) return false;
  const int kind = SymbType_is_signed_word(t) ? NUMBER_SIGNED_WORD : NUMBER_UNSIGNED_WORD;
  return node_get_type(c) == kind && WordNumber_get_width((WordNumber_ptr)car(c)) == SymbType_get_word_width(t);
}

/* ----------------------------------------------------- relational bounds */

bool is_lower(node_ptr pred) { return is_constant(car(pred)); }
node_ptr constant_of(node_ptr pred) { return is_lower(pred) ? car(pred) : cdr(pred); }

// c + delta in c's kind, or null when that leaves the kind's range.
node_ptr step_constant(const Extractor& x, node_ptr c, int delta)
{
  const __int128 v = range_bound_value(c) + delta;
  if (v < range_kind_min(c) || v > range_kind_max(c)) return nullptr;
  return range_bound_make(x.env, c, v);
}

// One pass over the conjuncts of `e`: bound predicates c <= v and v <= c of
// the variables of the pass's kind (inputs, or state and frozen variables)
// into `preds` (variable -> Set, or kContradiction), variables in the order
// first met into `order`.
void relational_preds(const Extractor& x, node_ptr e, bool inputs, hash_ptr preds, std::vector<node_ptr>& order)
{
  auto of_kind = [&](node_ptr n) {
    if (n == nullptr || is_bit(n) || !SymbTable_is_symbol_var(x.st, n)) return false;
    return inputs ? SymbTable_is_symbol_input_var(x.st, n) : SymbTable_is_symbol_state_frozen_var(x.st, n);
  };
  for (node_ptr n : conjuncts(e)) {
    const int op = node_get_type(n);
    if (op != EQUAL && op != LT && op != GT && op != LE && op != GE) continue;
    node_ptr v = nullptr, c = nullptr;
    bool var_left = true;
    if (of_kind(car(n))) {
      c = ExprMgr_simplify(x.exprs, x.st, cdr(n));
      if (is_constant(c) && constant_fits(SymbTable_get_var_type(x.st, car(n)), c)) v = car(n);
    }
    if (v == nullptr && of_kind(cdr(n))) {
      c = ExprMgr_simplify(x.exprs, x.st, car(n));
      if (is_constant(c) && constant_fits(SymbTable_get_var_type(x.st, cdr(n)), c)) v = cdr(n), var_left = false;
    }
    if (v == nullptr) continue;
    auto set = (Set_t)find_assoc(preds, v);
    if (set == kContradiction) continue;
    node_ptr whole = ExprMgr_simplify(x.exprs, x.st, n);
    if (node_get_type(whole) == TRUEEXP) {
      if (x.verbose > 1) {
        Logger_nlog(x.logger, x.printer,
                    "\nWarning : (useless) tautology is found in relation expression in INIT, INVAR or TRANS : %N\n", n);
      }
      continue;
    }
    // The relation read as v op c.
    int rel = op;
    if (!var_left) rel = op == LT ? GT : op == GT ? LT : op == LE ? GE : op == GE ? LE : op;
    node_ptr lower = nullptr, upper = nullptr;
    bool unsat = node_get_type(whole) == FALSEEXP;
    if (!unsat) {
      switch (rel) {
        case EQUAL: lower = upper = c; break;
        case LE: upper = c; break;
        case GE: lower = c; break;
        case LT: upper = step_constant(x, c, -1), unsat = upper == nullptr; break;
        default: lower = step_constant(x, c, 1), unsat = lower == nullptr; break;  // GT
      }
    }
    if (find_assoc(preds, v) == nullptr) order.push_back(v);
    if (unsat) {
      fputs("\nWarning : unsatisfiable relation was found in INIT, INVAR or TRANS (i.e. the model cannot do even a "
            "single step) : ",
            x.err);
      x.print(x.err, n);
      fputs("\n", x.err);
      Set_ReleaseSet(set);
      insert_assoc(preds, v, kContradiction);
      continue;
    }
    if (lower != nullptr) set = Set_AddMember(set, NodeMgr_find_node(x.nodes, LE, lower, v));
    if (upper != nullptr) set = Set_AddMember(set, NodeMgr_find_node(x.nodes, LE, v, upper));
    insert_assoc(preds, v, set);
  }
  if (x.verbose > 5) {
    FILE* out = x.log();
    fprintf(out, "------------------------------------\nPredicates over %s vars:\n", inputs ? "input" : "output");
    for (node_ptr v : order) {
      Logger_nlog(x.logger, x.printer, "* Extracted predicates for %s var '%N': ", inputs ? "input" : "state", v);
      auto set = (Set_t)find_assoc(preds, v);
      if (set == kContradiction) fputs("contradiction was found", out);
      else x.print_set(out, set);
      fputs("\n", out);
    }
    fputs("------------------------------------\n", out);
  }
}

// The domain of each variable with bound predicates: the interval between
// its tightest lower and upper bounds (the type's smallest and largest
// values where one is missing), or a single value when the bounds are
// inconsistent. Stored in `map`; the predicate sets are released.
void domains_from_preds(const Extractor& x, hash_ptr preds, const std::vector<node_ptr>& order, hash_ptr map)
{
  for (node_ptr v : order) {
    auto set = (Set_t)find_assoc(preds, v);
    SymbType_ptr type = SymbTable_get_var_type(x.st, v);
    std::vector<node_ptr> sorted, kept;
    bool inconsistent = false;
    if (set != kContradiction) {
      SET_FOREACH(set, it) sorted.push_back((node_ptr)Set_GetMember(set, it));
      // By constant, a lower bound before an upper bound at equal constants.
      std::stable_sort(sorted.begin(), sorted.end(), [](node_ptr a, node_ptr b) {
        const int c = RRInterval_compare(constant_of(a), constant_of(b));
        return c < 0 || (c == 0 && is_lower(a) && !is_lower(b));
      });
      for (node_ptr p : sorted) {
        if (kept.empty()) {
          kept.push_back(p);
          continue;
        }
        node_ptr last = kept.back();
        if (p == last) continue;
        if (is_lower(last)) {
          if (is_lower(p)) kept.back() = p;
          else kept.push_back(p);
        } else if (is_lower(p)) {
          inconsistent = true;
          break;
        }
      }
    }
    if (x.verbose > 6) {
      FILE* out = x.log();
      fputs("=============== Original array of preds: ", out);
      if (set == kContradiction) fputs("contradiction was found", out);
      else x.print_set(out, set);
      fputs("\n=============== Compacted array of preds: ", out);
      // Inconsistent bounds show what was kept up to the conflict.
      if (set == kContradiction) fputs("contradiction was found", out);
      else {
        for (node_ptr p : kept) {
          x.print(out, p);
          fputs(", ", out);
        }
      }
      fputs("\n", out);
    }
    VarDomain_ptr d = VarDomain_create(x.env);
    if (inconsistent) {
      fputs("\nWarning : relational constraints for variable \"", x.err);
      x.print(x.err, v);
      fputs("\" are inconsistent\n", x.err);
      x.print_set(x.err, set);
      fputs("\n", x.err);
    }
    if (set == kContradiction || inconsistent) {
      VarDomain_add_value(d, fallback_value(x, type));
    } else {
      node_ptr lo = nullptr, hi = nullptr;
      for (node_ptr p : kept) (is_lower(p) ? lo : hi) = constant_of(p);
      VarDomain_add_interval(d, lo != nullptr ? lo : type_bound(x, type, false), hi != nullptr ? hi : type_bound(x, type, true));
    }
    if (set != kContradiction) Set_ReleaseSet(set);
    VarDomain_ptr old = Simp_RangeRed_get_var_range(map, v);
    if (old != nullptr) VarDomain_destroy(old);
    Simp_range_set_var_range(map, v, d);
  }
}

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

// Intersects the domain of every variable of the kind (not a bit) held in
// `map` with its type range; the others get the type range.
void add_var_ranges_from_types(const Extractor& x, hash_ptr map, int kind_mask)
{
  SymbTableIter it;
  SYMB_TABLE_FOREACH(x.st, it, kind_mask)
  {
    node_ptr v = SymbTable_iter_get_symbol(x.st, &it);
    if (is_bit(v)) continue;
    VarDomain_ptr t = type_range(x, v);
    VarDomain_ptr d = Simp_RangeRed_get_var_range(map, v);
    if (d != nullptr) {
      VarDomain_intersection(d, t);
      VarDomain_destroy(t);
    } else {
      Simp_range_set_var_range(map, v, t);
    }
  }
}

// Relations of `e` over the variables of one kind, then the types of those
// variables, into `map`.
void ranges_from_relations(const Extractor& x, hash_ptr map, node_ptr e, bool inputs)
{
  hash_ptr preds = new_assoc();
  std::vector<node_ptr> order;
  relational_preds(x, e, inputs, preds, order);
  domains_from_preds(x, preds, order, map);
  free_assoc(preds);
  add_var_ranges_from_types(x, map, inputs ? STT_INPUT_VAR : STT_STATE_FROZEN_VAR);
}

/* ------------------------------------------------------------ assignments */

// The keys of `assigns` in dependency order: each key after the keys its
// right-hand sides read. A cycle among them is an internal error. With
// `graph_out` the graph (an edge from each key to every symbol it reads) is
// handed over, its removal marks cleared; otherwise it is destroyed.
std::vector<node_ptr> sorted_vars(const Extractor& x, const Assigns& assigns, NodeGraph_ptr* graph_out)
{
  NodeGraph_ptr graph = NodeGraph_create();
  for (node_ptr key : assigns.keys) {
    Set_t deps = Set_MakeEmpty();
    Set_t set = assigns.of(key);
    SET_FOREACH(set, it)
    {
      Set_t d = Formula_GetDependenciesByType(x.st, cdr((node_ptr)Set_GetMember(set, it)), nullptr,
                                              VFT_CNIF | VFT_DEFINE, true);
      deps = Set_Union(deps, d);
      Set_ReleaseSet(d);
    }
    NodeGraph_add_children(graph, key, deps);
    Set_ReleaseSet(deps);
  }
  std::vector<node_ptr> order;
  for (;;) {
    Set_t leaves = NodeGraph_get_leaves(graph);
    if (Set_IsEmpty(leaves)) {
      Set_ReleaseSet(leaves);
      break;
    }
    SET_FOREACH(leaves, it)
    {
      node_ptr n = (node_ptr)Set_GetMember(leaves, it);
      if (assigns.has(n)) order.push_back(n);
    }
    NodeGraph_remove_nodes(graph, leaves);
    Set_ReleaseSet(leaves);
  }
  if (!NodeGraph_is_empty(graph)) {
    fputs("\nThe dependency graph containing loops:\n", x.err);
    NodeGraph_print(graph, x.printer, x.err);
    ErrorMgr_internal_error(ErrorMgr_of(x.env),
                            "Range Extractor: Loop detected in the FSM (are you sure there are only ASSIGNMENTS?)");
  }
  if (graph_out != nullptr) {
    NodeGraph_clear_removed_nodes(graph);
    *graph_out = graph;
  } else {
    NodeGraph_destroy(graph);
  }
  return order;
}

// Evaluates the assignments of `key` and unites their results (within the
// variable's maximal range) into its domain; true when the domain grew.
bool extract_var_range_from_assigns(const Extractor& x, node_ptr key, Set_t assigns)
{
  node_ptr v = var_of(key);
  VarDomain_ptr d = Simp_RangeRed_get_var_range(x.ranges, v);
  const bool had_entry = d != nullptr;
  if (d == nullptr) d = VarDomain_create(x.env);
  if (VarDomain_is_undef(d)) return false;
  bool changed = false;
  VarDomain_ptr m = Simp_RangeRed_get_var_range(x.maximal, v);
  SET_FOREACH(assigns, it)
  {
    if (VarDomain_is_undef(d)) break;
    VarDomain_ptr r = Simp_range_compute_range(x.env, x.st, x.ranges, cdr((node_ptr)Set_GetMember(assigns, it)));
    if (x.verbose > 6) {
      FILE* out = x.log();
      fputs("Range obtained from evaluation is: ", out);
      VarDomain_print(r, out);
      fputs("\n", out);
    }
    if (m != nullptr) VarDomain_intersection(r, m);
    if (VarDomain_union(d, r)) changed = true;
    VarDomain_destroy(r);
    if (VarDomain_is_empty(d) && (changed || !had_entry)) {
      fputs("\nWarning : contradiction was detected during assignments evaluation for variable : ", x.err);
      x.print(x.err, v);
      fputs("\n", x.err);
    }
  }
  if (!had_entry) Simp_range_set_var_range(x.ranges, v, d);
  if (x.verbose > 3) {
    Logger_nlog(x.logger, x.printer, "Variable '%N' has %schanged domain: ", v, changed ? "" : "not ");
    VarDomain_print(d, x.log());
    fputs("\n", x.log());
  }
  return changed;
}

// The assignments of the phase among the predicates of INIT and INVAR
// (initial: v := e and init(v) := e, keyed by v) or TRANS and INVAR
// (transition: next(v) := e, and v := e as next(v) := next(e), keyed by
// next(v)), of variables whose type is not infinite-precision.
// The predicates of `e` by a fresh predicate extractor, assignments
// included as assignment nodes, in the order found.
std::vector<node_ptr> predicates(const Extractor& x, node_ptr e)
{
  std::vector<node_ptr> out;
  if (e == nullptr) return out;
  MasterCompilePredicateExtractor_ptr pe = MasterCompilePredicateExtractor_create(x.st, false);
  MasterCompilePredicateExtractor_compute_preds(pe, e);
  Set_t all = MasterCompilePredicateExtractor_get_all_preds(pe);
  SET_FOREACH(all, it) out.push_back((node_ptr)Set_GetMember(all, it));
  MasterCompilePredicateExtractor_destroy(pe);
  return out;
}

void collect_assigns(const Extractor& x, node_ptr first, node_ptr invar, bool transition, Assigns& out)
{
  for (node_ptr e : {first, invar}) {
    for (node_ptr a : predicates(x, e)) {
      if (node_get_type(a) != EQDEF) continue;
      node_ptr lhs = car(a);
      const int kind = node_get_type(lhs);
      node_ptr v = kind == SMALLINIT || kind == NEXT ? car(lhs) : lhs;
      if (!SymbTable_is_symbol_var(x.st, v) || is_bit(v) || is_infinite(x, v)) continue;
      if (!transition && kind == NEXT) continue;
      if (transition && kind == SMALLINIT) continue;
      if (!transition) {
        out.add(v, a);
      } else if (kind == NEXT) {
        out.add(NodeMgr_find_node(x.nodes, NEXT, v, nullptr), a);
      } else {
        node_ptr nv = NodeMgr_find_node(x.nodes, NEXT, v, nullptr);
        out.add(nv, NodeMgr_find_node(x.nodes, EQDEF, nv, NodeMgr_find_node(x.nodes, NEXT, cdr(a), nullptr)));
      }
    }
  }
}

void log_assigns(const Extractor& x, const Assigns& assigns, const std::vector<node_ptr>& order, bool transition)
{
  if (x.verbose <= 3) return;
  FILE* out = x.log();
  fputs(transition ? "\n------------------------------------\nVars having TRANS/INVAR assignments and sorted by dependency: "
                   : "\n------------------------------------\nVars having INIT/INVAR assignments and sorted by dependency: ",
        out);
  for (node_ptr k : order) {
    x.print(out, k);
    fputs(" ", out);
  }
  if (x.verbose > 5) {
    for (node_ptr k : order) {
      Logger_nlog(x.logger, x.printer, transition ? "\n Assignments(next/invar) of  %N : " : "\nAssignments(init/invar) of %N : ", k);
      x.print_set(out, assigns.of(k));
    }
  }
  fputs("\n----------------------------------------\n", out);
}

// At verbose level above `above`, the logger gets the title between two
// rules, with the range maps in between.
void log_ranges(const Extractor& x, int above, const char* title, hash_ptr a, hash_ptr b = nullptr)
{
  if (x.verbose <= above) return;
  FILE* out = x.log();
  fprintf(out, "------------------------------------\n%s\n", title);
  range_print_var2range(x.env, out, a);
  if (b != nullptr) range_print_var2range(x.env, out, b);
  fputs("------------------------------------\n", out);
}

// Unites the variable's maximal range into its domain.
void widen_to_maximal(const Extractor& x, node_ptr v)
{
  VarDomain_ptr m = Simp_RangeRed_get_var_range(x.maximal, v);
  VarDomain_ptr t = m != nullptr ? VarDomain_copy(m) : type_range(x, v);
  VarDomain_ptr d = Simp_RangeRed_get_var_range(x.ranges, v);
  if (d == nullptr) {
    Simp_range_set_var_range(x.ranges, v, t);
    return;
  }
  VarDomain_union(d, t);
  VarDomain_destroy(t);
}

}  // namespace

hash_ptr Simp_RangeRed_extract_var_ranges(TarvoEnv_ptr env, SexpFsm_ptr fsm, int limit)
{
  Extractor x{env,
              SexpFsm_get_symb_table(fsm),
              (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER),
              (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR),
              (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
              Logger_of(env),
              StreamMgr_get_error_stream(StreamMgr_of(env)),
              get_verbose_level(OptsHandler_of(env)),
              new_assoc(),
              new_assoc()};
  node_ptr init = SexpFsm_get_init(fsm), invar = SexpFsm_get_invar(fsm), trans = SexpFsm_get_trans(fsm);

  // 1. Inputs from the TRANS relations, state and frozen maxima from INVAR.
  ranges_from_relations(x, x.ranges, trans, true);
  ranges_from_relations(x, x.maximal, invar, false);
  log_ranges(x, 2, "Ranges of vars after INVAR:", x.ranges, x.maximal);

  // 2-5. Initial assignments (and plain ones, which hold in every state).
  Assigns init_assigns;
  collect_assigns(x, init, invar, false, init_assigns);
  const std::vector<node_ptr> init_order = sorted_vars(x, init_assigns, nullptr);
  log_assigns(x, init_assigns, init_order, false);
  SymbTableIter it;
  SYMB_TABLE_FOREACH(x.st, it, STT_STATE_FROZEN_VAR)
  {
    node_ptr v = SymbTable_iter_get_symbol(x.st, &it);
    if (is_bit(v) || init_assigns.has(v)) continue;
    VarDomain_ptr m = Simp_RangeRed_get_var_range(x.maximal, v);
    Simp_range_set_var_range(x.ranges, v, m != nullptr ? VarDomain_copy(m) : type_range(x, v));
    if (x.verbose > 3) {
      Logger_nlog(x.logger, x.printer,
                  "Range set to undef (i.e. invar/type range) as no init/invar assignments found for state var : %N\n", v);
    }
  }
  for (node_ptr k : init_order) extract_var_range_from_assigns(x, k, init_assigns.of(k));
  log_ranges(x, 2, "Ranges of vars after init-assignment:", x.ranges);

  // 6-7. Next assignments; state variables without one take their maximum.
  Assigns next_assigns;
  collect_assigns(x, trans, invar, true, next_assigns);
  NodeGraph_ptr graph = nullptr;
  const std::vector<node_ptr> next_order = sorted_vars(x, next_assigns, &graph);
  log_assigns(x, next_assigns, next_order, true);
  SYMB_TABLE_FOREACH(x.st, it, STT_STATE_VAR)
  {
    node_ptr v = SymbTable_iter_get_symbol(x.st, &it);
    if (is_bit(v) || next_assigns.has(NodeMgr_find_node(x.nodes, NEXT, v, nullptr))) continue;
    widen_to_maximal(x, v);
    if (x.verbose > 3) {
      Logger_nlog(x.logger, x.printer,
                  "Range set to undef (i.e. invar/type) range as no trans/invar assignments found for state var : %N\n", v);
    }
  }

  // 8. Iterations. What changes in the iteration of index `limit` has not
  // settled and is widened below.
  std::vector<node_ptr> missed;
  auto record = [&missed](node_ptr v) {
    if (std::find(missed.begin(), missed.end(), v) == missed.end()) missed.push_back(v);
  };
  if (limit >= 0) {
    for (int t = 0;; ++t) {
      bool any = false;
      for (node_ptr k : next_order) {
        if (!extract_var_range_from_assigns(x, k, next_assigns.of(k))) continue;
        any = true;
        if (limit > 0 && t >= limit) record(var_of(k));
      }
      if (!any) {
        if (x.verbose > 1) Logger_log(x.logger, "Range Computation Fixpoint reached!\n");
        break;
      }
      if (limit > 0 && t + 1 > limit) break;
    }
  } else {
    // Without iterations every variable with a next assignment may take any
    // value of its maximal range after the first step: all of them are
    // widened (keeping only their initial domains would miss the values of
    // later states: init(c) := 0; next(c) := (c + 1) mod 16 would give c the
    // domain { 0 }, RangeExtract.ReachableValuesLieInTheExtractedDomains).
    for (node_ptr k : next_order) record(var_of(k));
  }

  // 9. Widening of what did not settle, and of everything whose next
  // assignment reads it (its parents in the graph).
  while (!missed.empty()) {
    node_ptr v = missed.front();
    missed.erase(missed.begin());
    widen_to_maximal(x, v);
    if (x.verbose > 3) Logger_nlog(x.logger, x.printer, "Var range is made to max range due to missed fixpoint : %N\n", v);
    for (node_ptr read : {v, NodeMgr_find_node(x.nodes, NEXT, v, nullptr)}) {
      Set_t parents = NodeGraph_get_parents(graph, read);
      SET_FOREACH(parents, pit)
      {
        node_ptr w = var_of((node_ptr)Set_GetMember(parents, pit));
        if (std::find(missed.begin(), missed.end(), w) != missed.end()) continue;
        VarDomain_ptr dw = Simp_RangeRed_get_var_range(x.ranges, w);
        VarDomain_ptr mw = Simp_RangeRed_get_var_range(x.maximal, w);
        if (dw != nullptr && mw != nullptr && VarDomain_contains(dw, mw)) continue;
        missed.push_back(w);
      }
      Set_ReleaseSet(parents);
    }
  }
  NodeGraph_destroy(graph);

  // 10.
  log_ranges(x, 1, "Final Ranges of all vars:", x.ranges);
  Simp_RangeRed_free_var_ranges(x.maximal);
  return x.ranges;
}

std::vector<std::pair<node_ptr, VarDomain_ptr>> Simp_RangeRed_ordered_ranges(TarvoEnv_ptr env, hash_ptr ranges)
{
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  std::vector<std::pair<std::string, std::pair<node_ptr, VarDomain_ptr>>> named;
  st_generator* gen;
  void *k, *v;
  st_foreach_item(ranges, gen, &k, &v)
  {
    char* text = sprint_node(printer, (node_ptr)k);
    named.emplace_back(std::string(text != nullptr ? text : ""), std::make_pair((node_ptr)k, (VarDomain_ptr)v));
    FREE(text);
  }
  std::stable_sort(named.begin(), named.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<node_ptr, VarDomain_ptr>> out;
  out.reserve(named.size());
  for (auto& e : named) out.push_back(e.second);
  return out;
}

void range_print_var2range(TarvoEnv_ptr env, FILE* out, hash_ptr ranges)
{
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  for (auto& [k, d] : Simp_RangeRed_ordered_ranges(env, ranges)) {
    fputs("Range of '", out);
    print_node(printer, out, k);
    fputs("': ", out);
    VarDomain_print(d, out);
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

/* ------------------------------------------------------------------ texts */

char* util_inttostr(int value)
{
  char buf[16];
  snprintf(buf, sizeof buf, "%d", value);
  return util_strsav(buf);
}

char* util_strcat4(const char* a, const char* b, const char* c, const char* d)
{
  const size_t la = strlen(a), lb = strlen(b), lc = strlen(c), ld = strlen(d);
  auto r = (char*)MMalloc(la + lb + lc + ld + 1);
  memcpy(r, a, la);
  memcpy(r + la, b, lb);
  memcpy(r + la + lb, c, lc);
  memcpy(r + la + lb + lc, d, ld + 1);
  return r;
}

char* util_strcat3(const char* a, const char* b, const char* c) { return util_strcat4(a, b, c, ""); }
