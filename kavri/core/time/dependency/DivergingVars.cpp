// The diverging-variable analysis: a polarity pass that drops candidates
// whose next-assignment sits in a negative position, then a walk that
// absorbs next-assignments and comparisons of candidates (recording their
// thresholds) and drops every candidate used any other way.
#include "kavri/core/time/dependency/DivergingVars.h"

#include "kavri/core/time/untime/TranslateUntime.h"

#include <set>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }

// Membership means having a non-null list, so a candidate must keep a list even when it has no
// conditions yet.
bool in_map(hash_ptr map, node_ptr v) { return v != nullptr && find_assoc(map, v) != nullptr; }

// Dropping a variable also destroys the conditions gathered for it. A variable already gone is
// left alone, so callers may drop it twice.
void remove_var(hash_ptr map, node_ptr v)
{
  auto l = (NodeList_ptr)remove_assoc(map, v);
  if (l != nullptr) NodeList_destroy(l);
}

// Does nothing for a variable that has been dropped, and keeps one copy of a condition met several
// times.
void add_condition(hash_ptr map, node_ptr v, node_ptr cond)
{
  auto l = (NodeList_ptr)find_assoc(map, v);
  if (l != nullptr && !NodeList_belongs_to(l, cond)) NodeList_append(l, cond);
}

// The candidate of next(v) = x (or x = next(v)), or null.
node_ptr next_assigned(hash_ptr map, node_ptr n, node_ptr* value)
{
  if (n == nullptr || node_get_type(n) != EQUAL) return nullptr;
  // Both orders are tried, left side first: if both sides are next() of candidates, the left one
  // is reported and the right side becomes its value. The value is written only on a match.
  for (int side = 0; side < 2; ++side) {
    node_ptr l = side == 0 ? car(n) : cdr(n);
    node_ptr r = side == 0 ? cdr(n) : car(n);
    if (l != nullptr && node_get_type(l) == NEXT && in_map(map, car(l))) {
      *value = r;
      return car(l);
    }
  }
  return nullptr;
}

// Whether e depends on a variable of the map (through defines); *any is set
// when it depends on some variable at all.
bool depends_on_map(SymbTable_ptr st, hash_ptr map, node_ptr e, bool* any = nullptr)
{
  if (any != nullptr) *any = false;
  std::vector<node_ptr> todo{e};
  std::set<node_ptr> seen;
  while (!todo.empty()) {
    node_ptr n = todo.back();
    todo.pop_back();
    // The seen set keeps shared sub-expressions and defines from being expanded more than once,
    // which also ends the loop if a define leads back to itself.
    if (n == nullptr || !seen.insert(n).second) continue;
    switch (node_get_type(n)) {
      case ATOM: case DOT: case ARRAY:
        if (in_map(map, n)) {
          if (any != nullptr) *any = true;
          return true;
        }
        if (any != nullptr && SymbTable_is_symbol_var(st, n)) *any = true;
        if (SymbTable_is_symbol_define(st, n)) {
          // A define is followed into its body, so a candidate hidden behind a name still counts
          // as a dependency.
          todo.push_back(SymbTable_get_define_flatten_body(st, n));
        } else if (node_get_type(n) == ARRAY && !SymbTable_is_symbol_var(st, n)) {
          // An element read at a computed index depends on the index.
          todo.push_back(car(n));
          todo.push_back(cdr(n));
        }
        continue;
      case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case NUMBER_UNSIGNED_WORD:
      case NUMBER_SIGNED_WORD: case TRUEEXP: case FALSEEXP: case FAILURE:
        continue;
      default:
        todo.push_back(car(n));
        todo.push_back(cdr(n));
    }
  }
  return false;
}

// Whether e depends on a variable of the map; otherwise *e is replaced by
// the number it stands for when it depends on no variable and resolves to one.
bool depends_or_resolve(SymbTable_ptr st, hash_ptr map, node_ptr* e)
{
  bool any = false;
  if (depends_on_map(st, map, *e, &any)) return true;
  // Only an expression free of variables may be turned into a number. With a define N of value 5,
  // comparing x with N then records a threshold on 5 itself.
  if (!any && *e != nullptr) {
    node_ptr num = CompileFlatten_resolve_number(st, *e, nullptr);
    if (num != nullptr) *e = num;
  }
  return false;
}

// Next-assignments in a negative position disqualify their variable.
void polarity_pass(hash_ptr map, node_ptr e)
{
  std::vector<std::pair<node_ptr, bool>> todo{{e, true}};
  while (!todo.empty()) {
    auto [n, positive] = todo.back();
    todo.pop_back();
    if (n == nullptr) continue;
    node_ptr value;
    node_ptr v = next_assigned(map, n, &value);
    // A negated next(x) = x + 1 says only that x does not take that value, so it puts no bound on
    // how x changes and x can't be kept.
    if (v != nullptr && !positive) remove_var(map, v);
    switch (node_get_type(n)) {
      case NOT: todo.push_back({car(n), false}); break;
      case IMPLIES:
        // In next(x) = x + 1 -> p the left side is queued as negative, which drops x; an
        // assignment on the right side is kept.
        todo.push_back({car(n), false});
        todo.push_back({cdr(n), true});
        break;
      case IFF: case XOR: case XNOR:
        // An equivalence can hold with both sides false, so neither side counts as a positive
        // position.
        todo.push_back({car(n), false});
        todo.push_back({cdr(n), false});
        break;
      case ATOM: case DOT: case ARRAY: case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP:
      case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case TRUEEXP: case FALSEEXP: case FAILURE:
        break;
      default:
        todo.push_back({car(n), true});
        todo.push_back({cdr(n), true});
    }
  }
}

// r >= 0 for the value r of a next-assignment of v.
void check_increment(DivergingVarsWalker* w, node_ptr v, node_ptr r)
{
  // A value that itself depends on a candidate can't be judged alone, so v is dropped.
  if (depends_or_resolve(w->st, w->map, &r)) {
    remove_var(w->map, v);
    return;
  }
  node_ptr cond = ExprMgr_ge(exprs_of(w->environment), r, ExprMgr_number(exprs_of(w->environment), 0), w->st);
  // Three outcomes: a comparison that is constantly false drops v, a constantly true one needs no
  // record, and an undecided one, such as d >= 0 for a variable d outside the map, becomes a
  // condition of v.
  if (ExprMgr_is_false(exprs_of(w->environment), cond)) remove_var(w->map, v);
  else if (!ExprMgr_is_true(exprs_of(w->environment), cond)) add_condition(w->map, v, cond);
}

// Gives d for both v + d and d + v. For v + v it gives v, which is still in the map, so the
// increment check then drops it.
node_ptr other_of_sum(node_ptr sum, node_ptr v) { return car(sum) == v ? cdr(sum) : car(sum); }

// Recognises v and next(v) as shape 0 and -v as shape 1. A next(v) is reported as v, so its
// thresholds are recorded on the current variable.
bool is_candidate_side(hash_ptr map, node_ptr n, node_ptr* v, int* shape)
{
  if (n == nullptr) return false;
  if (in_map(map, n)) {
    *v = n;
    *shape = 0;
    return true;
  }
  if (node_get_type(n) == NEXT && in_map(map, car(n))) {
    *v = car(n);
    *shape = 0;
    return true;
  }
  if (node_get_type(n) == UMINUS && in_map(map, car(n))) {
    *v = car(n);
    *shape = 1;
    return true;
  }
  return false;
}

int turned(int op) { return op == LT || op == GT ? GT : (op == LE ? GE : op); }

// Phase 1 comes after the operands of a node; other phases come before them. Returning 1
// beforehand marks the node as absorbed, so its operands aren't walked and the candidate inside
// isn't taken for a stray use; returning 0 lets the walk go down.
int diverging_visit(BaseNodeWalker_ptr base, node_ptr n, int phase)
{
  auto w = (DivergingVarsWalker*)base;
  ExprMgr_ptr x = exprs_of(w->environment);
  if (phase == 1) {
    if (n != nullptr && in_map(w->map, n)) remove_var(w->map, n);  // a use no pattern absorbed
    if (n != nullptr) NodeList_append(w->handled, n);
    return 0;
  }
  if (n == nullptr) return 1;
  // A node shared by several expressions is analysed once per walker, even across collections.
  // Absorbed patterns mark the whole equality or comparison, not the variable in it, so another
  // use of that variable is still noticed.
  if (NodeList_belongs_to(w->handled, n)) return 1;
  node_ptr value;
  node_ptr v = next_assigned(w->map, n, &value);
  if (v != nullptr) {
    if (value == v) {
      // unchanged
    } else if (value != nullptr && node_get_type(value) == PLUS) {
      check_increment(w, v, other_of_sum(value, v));
    } else if (value != nullptr && node_get_type(value) == CASE) {
      // Each CASE cell holds a condition and value pair in its car and the remaining branches in
      // its cdr.
      for (node_ptr c = value; c != nullptr && node_get_type(c) == CASE; c = cdr(c)) {
        node_ptr b = car(car(c)), wv = cdr(car(c));
        node_ptr r = wv;
        bool check = true;
        if (wv != nullptr && (node_get_type(wv) == PLUS || node_get_type(wv) == MINUS)) {
          r = other_of_sum(wv, v);
        } else if (wv != nullptr && node_get_type(wv) == NUMBER) {
          // A branch that sets v to a constant such as 5 adds the threshold v > 5, and the
          // constant still goes through the check for being non-negative.
          add_condition(w->map, v, ExprMgr_gt(x, v, wv));
        } else if (wv == v) {
          check = false;
        }
        // An earlier branch may already have dropped v, hence the membership tests before each
        // further step.
        if (check && in_map(w->map, v)) check_increment(w, v, r);
        if (in_map(w->map, v)) {
          // The branch condition is an expression of its own and may compare candidates. It gets a
          // separate walker with a fresh handled list but the same map, so its findings and drops
          // take effect here.
          DivergingVarsWalker inner;
          diverging_vars_walker_init(&inner, w->environment, w->st);
          collect_diverging_vars(&inner, w->map, b);
          diverging_vars_walker_deinit(&inner);
        }
      }
    } else {
      check_increment(w, v, value);
    }
    NodeList_append(w->handled, n);
    return 1;
  }
  const int op = node_get_type(n);
  if (op == EQUAL || op == NOTEQUAL || op == LT || op == GT || op == LE || op == GE) {
    node_ptr cv = nullptr, other = nullptr;
    int shape = 0, kind = op;
    if (is_candidate_side(w->map, car(n), &cv, &shape)) {
      if (shape == 0) {
        other = cdr(n);
      } else {
        other = ExprMgr_unary_minus(x, cdr(n));
        kind = turned(op);
      }
    } else if (is_candidate_side(w->map, cdr(n), &cv, &shape)) {
      other = car(n);
      if (shape == 0) kind = turned(op);
    }
    if (cv != nullptr) {
      // With two candidates, as in x < y, x is dropped here and returning 0 lets the walk reach y,
      // which is then dropped as a bare use.
      if (depends_or_resolve(w->st, w->map, &other)) {
        remove_var(w->map, cv);
        return 0;
      }
      // Picks the point past which the comparison stops changing. For a candidate on the left, x <
      // 5 and x >= 5 are settled once x >= 5, while x <= 5, x > 5, x = 5 and x != 5 are settled
      // only once x > 5.
      node_ptr cond = kind == GE || kind == LT ? ExprMgr_ge(x, cv, other, w->st) : ExprMgr_gt(x, cv, other);
      add_condition(w->map, cv, cond);
      NodeList_append(w->handled, n);
      return 1;
    }
  }
  // Everything else is walked into. In p = x + 1 neither side is a candidate by itself, so x is
  // met further down and dropped.
  return 0;
}

}  // namespace

void diverging_vars_walker_init(DivergingVarsWalker* self, TarvoEnv_ptr env, SymbTable_ptr st)
{
  base_node_walker_init(self, env, "diverging vars walker");
  // The walk descends into the same operands as the untime translation does, so both agree on what
  // counts as a sub-expression.
  self->get_children_code = [](BaseNodeWalker_ptr, node_ptr n) { return translate_untime_children_code(n); };
  self->visit = diverging_visit;
  self->st = st;
  self->map = nullptr;
  self->handled = NodeList_create();
}

void diverging_vars_walker_deinit(DivergingVarsWalker* self)
{
  NodeList_destroy(self->handled);
  base_node_walker_deinit(self);
}

void collect_diverging_vars(DivergingVarsWalker* self, hash_ptr map, node_ptr expr)
{
  if (expr == nullptr) return;
  // The previous map is put back at the end, so the walker holds no pointer to a map its caller
  // may free later.
  hash_ptr saved = self->map;
  self->map = map;
  // Must come before the walk, which absorbs next-assignments without looking at their polarity. A
  // variable dropped here no longer matches there.
  polarity_pass(map, expr);
  BaseNodeWalker_walk(self, expr);
  self->map = saved;
}

hash_ptr DivergingVars_new_map(NodeList_ptr candidates)
{
  hash_ptr map = new_assoc();
  // The empty list matters: a null value would make the candidate look absent from the map.
  NODE_LIST_FOREACH(candidates, it) insert_assoc(map, NodeList_get_elem_at(candidates, it), NodeList_create());
  return map;
}

static assoc_retval free_list_entry(void*, void* value, void*)
{
  if (value != nullptr) NodeList_destroy((NodeList_ptr)value);
  return ST_DELETE;
}

void DivergingVars_free_map(hash_ptr map)
{
  // The lists go first, because the table holds the only pointers to them; ST_DELETE then tells
  // the table to remove each entry.
  clear_assoc_and_free_entries(map, free_list_entry);
  free_assoc(map);
}

NodeList_ptr DivergingVars_get(hash_ptr map, node_ptr var) { return (NodeList_ptr)find_assoc(map, var); }

void log_diverging_vars_map(TarvoEnv_ptr env, hash_ptr map, int level)
{
  OptsHandler_ptr opts = OptsHandler_of(env);
  // Below the requested verbosity nothing is written and the map isn't even looked at.
  if (get_verbose_level(opts) < level) return;
  Logger_ptr logger = Logger_of(env);
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  Logger_log(logger, "diverging symbols map:\n");
  if (map == nullptr) {
    Logger_log(logger, "\tNULL");
    return;
  }
  st_generator* gen;
  void *key, *value;
  st_foreach_item(map, gen, &key, &value)
  {
    Logger_nlog(logger, printer, "\t%N :", (node_ptr)key);
    NodeList_ptr l = (NodeList_ptr)value;
    NODE_LIST_FOREACH(l, it) Logger_nlog(logger, printer, "%N, ", (node_ptr)NodeList_get_elem_at(l, it));
    Logger_log(logger, "\n");
  }
}
