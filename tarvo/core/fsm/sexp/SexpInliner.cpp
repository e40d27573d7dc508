// Expression inliner. One inlining pass: extract the equalities and
// invariant assignments that hold wherever the expression holds, choose per
// variable the candidate with fewest dependencies, drop candidates that
// would form substitution loops (they are re-introduced as conjuncts),
// resolve the candidates bottom-up and substitute them. Passes repeat while
// the substitution changes the expression (up to the fixpoint limit).
#include "tarvo/core/fsm/sexp/SexpInliner.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/symb_table/ResolveSymbol.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/wff/ExprMgr.h"

// A table from variable to expression. Callers see it only through the
// read-only accessors of the header.
struct SexpInlinerHash_TAG : std::unordered_map<node_ptr, node_ptr> {};

namespace {

typedef SexpInlinerHash_TAG NodeTable;

// An insertion-ordered set of nodes.
struct NodeSet {
  // Walks go over items, so candidates and conjuncts come out in the order they were learned and
  // not in hash order, which depends on node addresses. Both containers must change together.
  std::vector<node_ptr> items;
  std::unordered_set<node_ptr> members;
  // False tells the caller that the node was already present; its first position is kept.
  bool add(node_ptr n) {
    if (!members.insert(n).second) return false;
    items.push_back(n);
    return true;
  }
  bool has(node_ptr n) const { return members.count(n) > 0; }
};

struct PairHash {
  size_t operator()(const std::pair<node_ptr, int>& p) const {
    // The offset keeps the depth part positive for the two negative depths that move_time uses: -2
    // gives 1 and -1 gives 2.
    return std::hash<node_ptr>()(p.first) * 31u + (size_t)(p.second + 3);
  }
};

// What one SexpInliner_inline call learns, over all its passes.
struct LearnCtx {
  NodeSet equalities;     // shared nodes (kind, var, value)
  NodeSet invariants;     // EQDEF v := x
  NodeSet vars;
};

// Leaves whose fields are not operand expressions, so the walkers below stop here instead of
// following car and cdr. The range test relies on the token numbers from NUMBER_UNSIGNED_WORD to
// NUMBER_EXP being contiguous.
bool is_constant_node(int t) {
  return t == FAILURE || t == FALSEEXP || t == TRUEEXP || t == NUMBER ||
         (t >= NUMBER_UNSIGNED_WORD && t <= NUMBER_EXP) || t == UWCONST || t == SWCONST;
}
// A complete name is treated as one leaf: the walkers look the whole node up and do not descend
// into its parts.
bool is_name_node(int t) { return t == ATOM || t == ARRAY || t == DOT || t == BIT; }
// For these operators move_time and substitute_rec rewrite the first operand only and pass the
// second one through unchanged.
bool is_bounded_temporal(int t) { return t == EBU || t == ABU || t == EBF || t == EBG || t == ABF || t == ABG; }

}  // namespace

struct SexpInliner_TAG : EnvObject_TAG {
  SymbTable_ptr symb_table;
  // Facts forced by the caller, not learned ones. The key is the exact shared leaf, so an entry
  // for x does not apply to next(x).
  NodeTable* var2expr;
  // Forced facts that hold in every state. Unlike an entry of var2expr, one for x is also used to
  // rewrite next(x).
  NodeTable* var2invar;
  NodeSet* invariants;
  // Zero means no limit: passes then go on until one changes nothing.
  unsigned int fixpoint_limit;
  NodeSet* blacklist;
  // Keyed by node and depth, because the same node gives different leaves at different times.
  // These entries and those of det_cache last as long as the inliner, so they rely on the
  // definitions in the symbol table staying as they were.
  std::unordered_map<std::pair<node_ptr, int>, node_ptr, PairHash>* time_cache;
  // Valid for one set of tables only. substitute empties it on entry, and so does each change of
  // the forced facts.
  NodeTable* subst_cache;
  NodeTable* extract_cache;
  NodeTable* extract_neg_cache;
  std::unordered_map<node_ptr, bool>* det_cache;
  // Points to a local variable of the running call, so extract and try_acquire may be used only
  // while that call is active, and calls on one inliner must not nest.
  LearnCtx* ctx;  // during SexpInliner_inline only
};

struct InlineRes_TAG {
  // Kept so that the accessors can build expressions without the inliner, which may be destroyed
  // before the result. The environment itself must still exist.
  TarvoEnv_ptr env;
  node_ptr orig;
  node_ptr inlined;
  Set_t equivalences;
  Set_t invariants;
};

namespace {

TarvoEnv_ptr env_of(const SexpInliner_ptr self) { return EnvObject_get_environment(ENV_OBJECT(self)); }
ExprMgr_ptr em_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
ExprMgr_ptr em_of(const SexpInliner_ptr self) { return em_of(env_of(self)); }
NodeMgr_ptr nodes_of(const SexpInliner_ptr self) {
  return (NodeMgr_ptr)TarvoEnv_get_value(env_of(self), ENV_NODE_MGR);
}
bool verbose_gt(const SexpInliner_ptr self, int level) { return opt_verbose_level_gt(OptsHandler_of(env_of(self)), level); }
void nlog(const SexpInliner_ptr self, const char* fmt, node_ptr n) {
  Logger_ptr log = Logger_of(env_of(self));
  Logger_nlog(log, (MasterPrinter_ptr)TarvoEnv_get_value(env_of(self), ENV_WFF_PRINTER), fmt, n);
}

// The noreturn mark matters in move_time, where the CONTEXT branch leaves res unset and must not
// fall through to the code that caches it.
[[noreturn]] void internal(const SexpInliner_ptr self, const char* msg) {
  ErrorMgr_internal_error(ErrorMgr_of(env_of(self)), "%s", msg);
}

// Every rebuilt node goes through the expression manager, also when its
// operands did not change: the node comes back shared and simplified.
node_ptr resolve(const SexpInliner_ptr self, node_ptr e, node_ptr l, node_ptr r) {
  return ExprMgr_resolve(em_of(self), self->symb_table, node_get_type(e), l, r);
}

// Pushes time down to the leaves and expands defines and parameters on the way. Depth -2 means
// untimed, -1 means next state, and 0 or more is an absolute time. From depth -2, next(x + y)
// becomes next(x) + next(y); from depth 3, next(x) becomes x at time 4. Later steps depend on this
// form, since they compare timed variables as single shared nodes.
node_ptr move_time(SexpInliner_ptr self, node_ptr e, int depth) {
  if (e == nullptr) return nullptr;
  auto key = std::make_pair(e, depth);
  auto hit = self->time_cache->find(key);
  if (hit != self->time_cache->end()) return hit->second;
  ExprMgr_ptr em = em_of(self);
  const int t = node_get_type(e);
  node_ptr res;
  if (t == ATTIME) {
    // An explicit time replaces the surrounding depth instead of adding to it.
    res = move_time(self, car(e), node_get_int(cdr(e)));
  } else if (t == NEXT) {
    res = move_time(self, car(e), depth + 1);
  } else if (is_constant_node(t)) {
    res = e;
  } else if (t == CONTEXT) {
    internal(self, "SexpInliner::mode_time_to_leaves: CONTEXT in expression assumed to be already flattened");
  } else if (is_bounded_temporal(t)) {
    res = resolve(self, e, move_time(self, car(e), depth), cdr(e));
  } else if (is_name_node(t)) {
    ResolveSymbol_ptr rs = SymbTable_resolve_symbol(self->symb_table, e, nullptr);
    node_ptr name = ResolveSymbol_get_resolved_name(rs);
    if (name == nullptr) name = e;
    if (ResolveSymbol_is_define(rs)) {
      // The body is walked at the same depth, so a define d := a & b under next yields next(a) &
      // next(b). After this no define hides a dependency or a choice from the later checks.
      res = move_time(self, SymbTable_get_define_flatten_body(self->symb_table, name), depth);
    } else if (ResolveSymbol_is_parameter(rs)) {
      res = move_time(self, SymbTable_get_flatten_actual_parameter(self->symb_table, name), depth);
    } else if (depth == -2 || ResolveSymbol_is_constant(rs)) {
      // A symbolic constant has the same value at every time, so it gets no wrapper whatever the
      // depth.
      res = name;
    } else if (depth == -1) {
      res = ExprMgr_next(em, name, self->symb_table);
    } else {
      res = ExprMgr_attime(em, name, depth, self->symb_table);
    }
  } else {
    node_ptr r = move_time(self, cdr(e), depth);
    node_ptr l = move_time(self, car(e), depth);
    res = resolve(self, e, l, r);
  }
  (*self->time_cache)[key] = res;
  return res;
}

// Only a deterministic value may replace a variable: with x in {1, 2}, copying the set to two uses
// of x would let them take different values. Names count as deterministic without a look at their
// definitions, so the expression must have gone through move_time first.
bool is_deterministic(SexpInliner_ptr self, node_ptr e) {
  if (e == nullptr) return true;
  const int t = node_get_type(e);
  if (t == TWODOTS || t == UNION) return false;
  if (is_constant_node(t) || is_name_node(t)) return true;
  auto hit = self->det_cache->find(e);
  if (hit != self->det_cache->end()) return hit->second;
  const bool det = is_deterministic(self, car(e)) && is_deterministic(self, cdr(e));
  (*self->det_cache)[e] = det;
  return det;
}

// The caller owns the returned set and must release it.
Set_t deps_of(SexpInliner_ptr self, node_ptr e) {
  return Formula_GetDependenciesByType(self->symb_table, e, nullptr, VFT_CNIF, false);
}

// Whether the shared node n occurs in e.
bool occurs_in(node_ptr e, node_ptr n) {
  std::vector<node_ptr> stack{e};
  std::unordered_set<node_ptr> seen;
  while (!stack.empty()) {
    node_ptr x = stack.back();
    stack.pop_back();
    if (x == n) return true;
    if (x == nullptr || !seen.insert(x).second) continue;
    const int t = node_get_type(x);
    if (is_constant_node(t) || is_name_node(t)) continue;
    stack.push_back(car(x));
    stack.push_back(cdr(x));
  }
  return false;
}

// Whether e depends on var. Dependencies name untimed variables only: for a
// next-state or timed variable (time is at the leaves, so it is one shared
// node) its own occurrences are looked for, else next(x) = next(x) + 1
// would pass as loop-free and every pass would substitute it once more.
bool depends_on(SexpInliner_ptr self, node_ptr e, node_ptr var) {
  if (node_get_type(var) == NEXT || node_get_type(var) == ATTIME) return occurs_in(e, var);
  Set_t d = deps_of(self, e);
  const bool r = Set_IsMember(d, var);
  Set_ReleaseSet(d);
  return r;
}

bool is_var_name(SexpInliner_ptr self, node_ptr n) {
  return n != nullptr && is_name_node(node_get_type(n)) && SymbTable_is_symbol_var(self->symb_table, n);
}

// A side of an equality is a variable after removing one time wrapper.
bool is_var_side(SexpInliner_ptr self, node_ptr n) {
  if (n == nullptr) return false;
  const int t = node_get_type(n);
  if (t == NEXT || t == SMALLINIT || t == ATTIME) n = car(n);
  return is_var_name(self, n);
}

// A variable with a forced fact takes no learned one, so the learned and the forced tables do not
// compete for the same key.
bool forced(SexpInliner_ptr self, node_ptr var) {
  return self->var2expr->count(var) > 0 || self->var2invar->count(var) > 0;
}

bool is_int_type(SymbType_ptr t) { return t != nullptr && (SymbType_is_integer(t) || SymbType_is_pure_int_enum(t)); }
bool is_real_type(SymbType_ptr t) { return t != nullptr && (SymbType_is_real(t) || SymbType_is_continuous(t)); }

// Null for anything that is not a variable, so the type test in try_acquire takes effect only
// between two variables.
SymbType_ptr side_type(SexpInliner_ptr self, node_ptr n) {
  if (n == nullptr) return nullptr;
  if (node_get_type(n) == NEXT || node_get_type(n) == ATTIME || node_get_type(n) == SMALLINIT) n = car(n);
  return is_var_name(self, n) ? SymbTable_get_var_type(self->symb_table, n) : nullptr;
}

// Turns an equality into a learned fact. On success the constant that stands for the literal is
// returned: TRUE, or FALSE under a negation, which the enclosing NOT turns back into TRUE. The
// constraint then lives only in the context, so SexpInliner_inline must later either keep it or
// conjoin it again. When nothing is learned, e comes back as it was.
node_ptr try_acquire(SexpInliner_ptr self, node_ptr e, bool negated) {
  ExprMgr_ptr em = em_of(self);
  int kind = node_get_type(e);
  // Under a negation x != y states that x = y, so the fact is stored as an equality.
  if (kind == NOTEQUAL && negated) kind = EQUAL;
  node_ptr l = car(e), r = cdr(e);
  const bool lv = is_var_side(self, l), rv = is_var_side(self, r);
  node_ptr var = nullptr, value = nullptr;
  if (lv && rv) {
    // x = x would map the variable to itself and teaches nothing.
    if (l == r) return e;
    var = l;
    value = r;
  } else if (rv) {
    var = r;
    value = l;
  } else if (lv) {
    var = l;
    value = r;
  } else {
    return e;
  }
  if (node_get_type(var) == SMALLINIT) var = car(var);
  // An integer variable must not be replaced by a real one. With i integer and r real, i = r is
  // therefore learned as r := i, which keeps the types valid wherever r was used.
  if (is_int_type(side_type(self, var)) && is_real_type(side_type(self, value))) {
    if (!(lv && rv)) return e;
    std::swap(var, value);
    if (node_get_type(var) == SMALLINIT) var = car(var);
  }
  if (var == nullptr || value == nullptr || self->blacklist->has(var) || !is_deterministic(self, value) ||
      forced(self, var)) {
    return e;
  }
  self->ctx->vars.add(var);
  node_ptr eq = NodeMgr_find_node(nodes_of(self), kind, var, value);
  self->ctx->equalities.add(eq);
  if (verbose_gt(self, 6)) nlog(self, "SexpInliner: acquiring equality '%N'\n", eq);
  return negated ? ExprMgr_false(em) : ExprMgr_true(em);
}

// Puts an assignment back as an ordinary constraint: v := {1, 2} becomes v in {1, 2}. This form
// also fits a nondeterministic right side, which an equality would not express.
node_ptr assign_to_setin(SexpInliner_ptr self, node_ptr e) {
  ExprMgr_ptr em = em_of(self);
  node_ptr l = car(e);
  if (node_get_type(l) == SMALLINIT) l = car(l);
  return ExprMgr_setin(em, l, cdr(e), self->symb_table);
}

// Walks only through positions whose facts must hold whenever the whole expression holds, and
// swaps the facts found for constants. The result is a form of e itself even when negated is true;
// the NOT branch applies the negation. For !(a | b) both operands are learned as false, the
// disjunction becomes FALSE and its negation TRUE.
node_ptr extract(SexpInliner_ptr self, node_ptr e, bool negated) {
  if (e == nullptr) return nullptr;
  ExprMgr_ptr em = em_of(self);
  // One cache per polarity: e extracted under negation (a form of e) and
  // NOT e extracted positively (a form of NOT e) must not share an entry.
  NodeTable* cache = negated ? self->extract_neg_cache : self->extract_cache;
  node_ptr key = e;
  auto hit = cache->find(key);
  if (hit != cache->end()) return hit->second;
  const int t = node_get_type(e);
  node_ptr res = nullptr;
  if (is_var_side(self, e) && t != SMALLINIT) {
    node_ptr eq = NodeMgr_find_node(nodes_of(self), IFF, e, negated ? ExprMgr_false(em) : ExprMgr_true(em));
    res = try_acquire(self, eq, negated);
    // Nothing learned: b <-> TRUE stands for b as it is, but b <-> FALSE
    // under a negation would turn the literal over, so the literal stays.
    if (res == eq && negated) res = e;
  } else if ((t == EQUAL || t == IFF) && !negated) {
    res = try_acquire(self, e, false);
  } else if (t == NOTEQUAL && negated) {
    res = try_acquire(self, e, true);
  } else if (t == EQDEF && !negated) {
    const int lt = node_get_type(car(e));
    // Assignments to next(v) or init(v) speak of one moment only, so they are learned as
    // equalities. A plain v := x holds in every state and goes to the invariants instead.
    if (lt == NEXT || lt == SMALLINIT) {
      res = try_acquire(self, e, false);
    } else if (forced(self, car(e)) || !is_deterministic(self, cdr(e))) {
      res = assign_to_setin(self, e);
    } else {
      self->ctx->invariants.add(e);
      if (verbose_gt(self, 6)) nlog(self, "SexpInliner: acquiring invar '%N'\n", e);
      res = ExprMgr_true(em);
    }
  } else if (t == AND && !negated) {
    node_ptr r = extract(self, cdr(e), false);
    node_ptr l = extract(self, car(e), false);
    res = ExprMgr_and(em, l, r);
  } else if (t == OR && negated) {
    node_ptr r = extract(self, cdr(e), true);
    node_ptr l = extract(self, car(e), true);
    // The operands were extracted as forms of themselves, so the original operator joins them
    // again. The IMPLIES branch does the same: !(a -> b) means that a is true and b is false,
    // hence the two polarities.
    res = ExprMgr_or(em, l, r);
  } else if (t == IMPLIES && negated) {
    node_ptr r = extract(self, cdr(e), true);
    node_ptr l = extract(self, car(e), false);
    res = ExprMgr_implies(em, l, r);
  } else if (t == NOT) {
    res = ExprMgr_not(em, extract(self, car(e), !negated));
  } else if (t == CONTEXT) {
    internal(self, "SexpInliner::auto_learn_equals: CONTEXT in expression  assumed to be already flattened");
  } else {
    // No descent here: a positive a = 1 | b = 2 guarantees neither equality, so learning from its
    // operands would be wrong.
    res = resolve(self, e, car(e), cdr(e));
  }
  (*cache)[key] = res;
  return res;
}

// The first table that holds the key wins, so the order of the list is the priority. Null tables
// are skipped, which lets a caller pass no invariants.
node_ptr first_of(const std::initializer_list<const NodeTable*> tables, node_ptr k) {
  for (const NodeTable* t : tables) {
    if (t == nullptr) continue;
    auto it = t->find(k);
    if (it != t->end()) return it->second;
  }
  return nullptr;
}

node_ptr substitute(SexpInliner_ptr self, node_ptr e, const NodeTable* L, const NodeTable* I, bool* changed);

// Replaces leaves by their table entries and rebuilds the nodes above them. An entry is returned
// as stored, without being substituted again: with x -> y and y -> 3, x + 1 first becomes y + 1,
// and a further pass is needed to reach the 3. The changed flag is only raised here, so the caller
// clears it beforehand.
node_ptr substitute_rec(SexpInliner_ptr self, node_ptr e, const NodeTable* L, const NodeTable* I, bool* changed) {
  if (e == nullptr) return nullptr;
  ExprMgr_ptr em = em_of(self);
  auto hit = self->subst_cache->find(e);
  if (hit != self->subst_cache->end()) {
    node_ptr r = hit->second;
    if (r == e) return e;
    bool local = false;
    // A hit on a replaced node carries the substitution one step further from the stored result.
    // This ends only if the tables have no loops, which is why candidates and forced facts are
    // checked for them before use.
    node_ptr again = substitute_rec(self, r, L, I, changed != nullptr ? &local : nullptr);
    if (changed == nullptr) {
      (*self->subst_cache)[e] = again;
    } else {
      *changed = true;  // e was replaced by r
      if (local) (*self->subst_cache)[e] = again;
    }
    return again;
  }
  const int t = node_get_type(e);
  if (is_constant_node(t)) return e;
  if (is_name_node(t)) {
    node_ptr v = first_of({L, self->var2expr, I, self->var2invar}, e);
    if (v == nullptr) return e;
    if (v != e && changed != nullptr) *changed = true;
    return v;
  }
  if (t == NEXT) {
    node_ptr n = ExprMgr_next(em, car(e), self->symb_table);
    node_ptr v = first_of({L, self->var2expr}, n);
    if (v != nullptr) {
      if (v != e && changed != nullptr) *changed = true;
      return v;
    }
    // An invariant v := x also holds in the next state, so next(v) becomes next(x), with the time
    // pushed back to the leaves. The equality tables are not asked about plain v here, because v =
    // x now says nothing about v in the next state.
    node_ptr y = first_of({I, self->var2invar}, car(e));
    if (y != nullptr) {
      if (y != car(e) && changed != nullptr) *changed = true;
      return move_time(self, ExprMgr_next(em, y, self->symb_table), -2);
    }
    return n;
  }
  if (t == ATTIME) {
    // Only an entry for this very variable and time applies; the invariant tables are not
    // consulted for timed leaves.
    node_ptr v = first_of({L, self->var2expr}, e);
    if (v != nullptr && v != e && changed != nullptr) *changed = true;
    return v != nullptr ? v : e;
  }
  node_ptr res;
  if (t == EQDEF) {
    // The left side stays as it is: replacing the target would turn the assignment into a
    // statement about another expression.
    res = resolve(self, e, car(e), substitute_rec(self, cdr(e), L, I, changed));
  } else if (t == AND) {
    node_ptr r = substitute_rec(self, cdr(e), L, I, changed);
    node_ptr l = substitute_rec(self, car(e), L, I, changed);
    res = ExprMgr_and(em, l, r);
  } else if (is_bounded_temporal(t)) {
    res = resolve(self, e, substitute_rec(self, car(e), L, I, changed), cdr(e));
  } else if (t == CONTEXT) {
    internal(self, "SexpInliner::substitute: CONTEXT in expression assumed to be already flattened");
  } else {
    node_ptr r = substitute_rec(self, cdr(e), L, I, changed);
    node_ptr l = substitute_rec(self, car(e), L, I, changed);
    res = resolve(self, e, l, r);
  }
  // Simplification alone can yield a different node, and that counts as a change too.
  if (res != e && changed != nullptr) *changed = true;
  (*self->subst_cache)[e] = res;
  return res;
}

// Each substitution works with its own tables: results cached under other
// tables are not reused.
node_ptr substitute(SexpInliner_ptr self, node_ptr e, const NodeTable* L, const NodeTable* I, bool* changed) {
  self->subst_cache->clear();
  return substitute_rec(self, e, L, I, changed);
}

// Removed entries stay in the array, so the positions used by both traversals do not shift.
struct Candidate {
  node_ptr eq;
  int n;
  bool removed;
};

void print_array(SexpInliner_ptr self, const std::vector<Candidate>& a) {
  FILE* err = StreamMgr_get_error_stream(StreamMgr_of(env_of(self)));
  auto* printer = (MasterPrinter_ptr)TarvoEnv_get_value(env_of(self), ENV_WFF_PRINTER);
  fprintf(err, "The ordered equalities array is:\n");
  fprintf(err, "pos:deps:equality\n");
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].removed) {
      fprintf(err, "%d: : REMOVED", (int)i);
    } else {
      fprintf(err, "%d:%d:", (int)i, a[i].n);
      print_node(printer, err, a[i].eq);
    }
    fprintf(err, "\n");
  }
  fprintf(err, "\n");
}

void clear_subst(SexpInliner_ptr self) { self->subst_cache->clear(); }

// The conjunction of the distinct conjuncts of the AND tree of e, in their
// first left-to-right order.
node_ptr unique_conjuncts(ExprMgr_ptr em, node_ptr e) {
  if (e == nullptr || node_get_type(e) != AND) return e;
  NodeSet conj;
  std::vector<node_ptr> stack{e};
  while (!stack.empty()) {
    node_ptr n = stack.back();
    stack.pop_back();
    if (n != nullptr && node_get_type(n) == AND) {
      // The right operand is pushed first so that the left one is popped first. For (a & b) & a
      // the conjuncts are seen as a, b, a, and the result is a & b.
      stack.push_back(cdr(n));
      stack.push_back(car(n));
    } else if (n != nullptr) {
      conj.add(n);
    }
  }
  node_ptr r = nullptr;
  for (node_ptr c : conj.items) r = ExprMgr_and_nil(em, r, c);
  return r;
}

// Frees the tables that SexpInliner_create allocated. The symbol table is borrowed and must
// outlive the inliner.
void inliner_finalize(Object_ptr object, void*) {
  SexpInliner_ptr self = (SexpInliner_ptr)object;
  delete self->var2expr;
  delete self->var2invar;
  delete self->invariants;
  delete self->blacklist;
  delete self->time_cache;
  delete self->subst_cache;
  delete self->extract_cache;
  delete self->extract_neg_cache;
  delete self->det_cache;
  env_object_deinit(ENV_OBJECT(self));
  delete self;
}

Set_t to_set(const NodeSet& s) {
  Set_t r = Set_MakeEmpty();
  for (node_ptr n : s.items) r = Set_AddMember(r, n);
  return r;
}

}  // namespace

SexpInliner_ptr SexpInliner_create(SymbTable_ptr st, unsigned int fixpoint_limit) {
  SexpInliner_ptr self = new SexpInliner_TAG();
  env_object_init(ENV_OBJECT(self), EnvObject_get_environment(ENV_OBJECT(st)));
  self->symb_table = st;
  self->var2expr = new NodeTable();
  self->var2invar = new NodeTable();
  self->invariants = new NodeSet();
  self->fixpoint_limit = fixpoint_limit;
  self->blacklist = new NodeSet();
  self->time_cache = new std::unordered_map<std::pair<node_ptr, int>, node_ptr, PairHash>();
  self->subst_cache = new NodeTable();
  self->extract_cache = new NodeTable();
  self->extract_neg_cache = new NodeTable();
  self->det_cache = new std::unordered_map<node_ptr, bool>();
  self->ctx = nullptr;
  OBJECT(self)->finalize = inliner_finalize;
  return self;
}

// The copy gets its own tables holding the forced facts and the blacklist. Caches are not copied;
// they start empty and fill again on use.
SexpInliner_ptr SexpInliner_copy(const SexpInliner_ptr self) {
  SexpInliner_ptr c = SexpInliner_create(self->symb_table, self->fixpoint_limit);
  *c->var2expr = *self->var2expr;
  *c->var2invar = *self->var2invar;
  *c->invariants = *self->invariants;
  *c->blacklist = *self->blacklist;
  return c;
}

void SexpInliner_destroy(SexpInliner_ptr self) { Object_destroy(OBJECT(self), nullptr); }
SymbTable_ptr SexpInliner_get_symb_table(const SexpInliner_ptr self) { return self->symb_table; }
// This is the live table, still owned by the inliner: later forced facts show up in it, and it
// dies with the inliner.
SexpInlinerHash_ptr SexpInliner_get_var2expr_hash(const SexpInliner_ptr self) { return self->var2expr; }
SexpInlinerHash_ptr SexpInliner_get_var2invar_hash(const SexpInliner_ptr self) { return self->var2invar; }

node_ptr SexpInlinerHash_lookup(SexpInlinerHash_ptr table, node_ptr var) {
  auto it = table->find(var);
  return it != table->end() ? it->second : nullptr;
}
size_t SexpInlinerHash_size(SexpInlinerHash_ptr table) { return table->size(); }
// The order of the calls is unspecified. The callback must not force or clear facts on the same
// inliner, since that would change the table during the walk.
void SexpInlinerHash_foreach(SexpInlinerHash_ptr table, void (*fn)(node_ptr var, node_ptr expr, void* arg),
                             void* arg) {
  for (const auto& [var, expr] : *table) fn(var, expr, arg);
}

namespace {

// Whether x reaches var through the forced facts already held: forcing
// b0 := b1 and then b1 := b0 & b3 would make every substitution pass
// change the expression again, and the passes would never end.
bool reaches_through_forced(SexpInliner_ptr self, node_ptr x, node_ptr var) {
  if (depends_on(self, x, var)) return true;
  std::vector<node_ptr> todo{x};
  std::unordered_set<node_ptr> seen;
  while (!todo.empty()) {
    Set_t d = deps_of(self, todo.back());
    todo.pop_back();
    SET_FOREACH(d, it) {
      node_ptr v = (node_ptr)Set_GetMember(d, it);
      if (!seen.insert(v).second) continue;
      for (const NodeTable* t : {self->var2expr, self->var2invar}) {
        auto f = t->find(v);
        if (f == t->end()) continue;
        if (depends_on(self, f->second, var)) {
          Set_ReleaseSet(d);
          return true;
        }
        todo.push_back(f->second);
      }
    }
    Set_ReleaseSet(d);
  }
  return false;
}

}  // namespace

// Returns false when the fact is refused, either for a nondeterministic value or for a loop. An
// accepted fact replaces an earlier one for the same variable. The key is used as given, so var
// must already be a time-at-leaves node such as x or next(x).
bool SexpInliner_force_equivalence(SexpInliner_ptr self, node_ptr var, node_ptr expr) {
  // Defines are expanded before the checks, otherwise a choice or a loop hidden in a body would go
  // unnoticed.
  node_ptr x = move_time(self, expr, -2);
  if (!is_deterministic(self, x) || reaches_through_forced(self, x, var)) return false;
  (*self->var2expr)[var] = x;
  if (verbose_gt(self, 6)) {
    nlog(self, "SexpInliner: accepted user-provided equivalence '%N", var);
    nlog(self, " ==> %N'\n", x);
  }
  clear_subst(self);
  return true;
}

bool SexpInliner_force_equivalences(SexpInliner_ptr self, Set_t equivs) {
  bool any = false;
  SET_FOREACH(equivs, it) {
    node_ptr c = (node_ptr)Set_GetMember(equivs, it);
    // The call stands to the left of ||, so every pair is tried even after one was accepted. Of
    // two pairs that form a loop, such as x := y and y := x, the one met first is kept and the
    // other refused.
    any = SexpInliner_force_equivalence(self, car(c), cdr(c)) || any;
  }
  return any;
}

bool SexpInliner_force_invariant(SexpInliner_ptr self, node_ptr var, node_ptr expr) {
  node_ptr x = move_time(self, expr, -2);
  if (!is_deterministic(self, x) || reaches_through_forced(self, x, var)) return false;
  auto it = self->var2invar->find(var);
  node_ptr cur = it != self->var2invar->end() ? it->second : nullptr;
  // Repeating the stored fact changes nothing, so it reports false and leaves the caches alone.
  if (cur == x) return false;
  node_ptr entry = ExprMgr_and_nil(em_of(self), cur, x);
  (*self->var2invar)[var] = entry;
  self->invariants->add(ExprMgr_equal(em_of(self), var, entry, self->symb_table));
  if (verbose_gt(self, 6)) {
    nlog(self, "SexpInliner: accepted invariant '%N", var);
    nlog(self, " ==> %N'\n", entry);
  }
  clear_subst(self);
  return true;
}

bool SexpInliner_force_invariants(SexpInliner_ptr self, Set_t invars) {
  bool any = false;
  SET_FOREACH(invars, it) {
    node_ptr c = (node_ptr)Set_GetMember(invars, it);
    any = SexpInliner_force_invariant(self, car(c), cdr(c)) || any;
  }
  return any;
}

void SexpInliner_clear_equivalences(SexpInliner_ptr self) {
  self->var2expr->clear();
  clear_subst(self);
}

// Empties both the table used for substitution and the set that is added to each result, so that
// results no longer report facts that are not applied.
void SexpInliner_clear_invariants(SexpInliner_ptr self) {
  self->var2invar->clear();
  *self->invariants = NodeSet();
  clear_subst(self);
}

// Stops try_acquire from learning an equality that would replace exactly this node. Forced facts
// are not affected.
void SexpInliner_blacklist_name(SexpInliner_ptr self, node_ptr var) {
  self->blacklist->add(var);
  clear_subst(self);
}

void SexpInliner_clear_blacklist(SexpInliner_ptr self) {
  *self->blacklist = NodeSet();
  clear_subst(self);
}

// Each pass extracts facts, picks and orders candidates, resolves them and substitutes. The
// context lives across passes, so facts from earlier passes compete again in later ones. The
// changed flag is only raised, so the caller must set it to false first.
InlineRes_ptr SexpInliner_inline(SexpInliner_ptr self, node_ptr expr, bool* changed) {
  ExprMgr_ptr em = em_of(self);
  NodeMgr_ptr nodes = nodes_of(self);
  Logger_ptr log = Logger_of(env_of(self));
  if (verbose_gt(self, 5)) Logger_log(log, "SexpInliner: Applying inlining...\n");
  LearnCtx ctx;
  self->ctx = &ctx;
  // A cached extraction stands for facts learned into the context of the
  // call that made it: reusing it in another call would drop those facts
  // from the result, so extractions are cached for one call only.
  self->extract_cache->clear();
  self->extract_neg_cache->clear();
  NodeSet kept;
  node_ptr e = move_time(self, expr, -2);
  unsigned int passes = 0;
  for (;;) {
    node_ptr x = extract(self, e, false);
    if (verbose_gt(self, 7)) nlog(self, "\nSexpInliner: before inlining (before re-introduction):\n%N", x);
    NodeSet reintro;
    NodeTable inv;
    for (node_ptr a : ctx.invariants.items) {
      // The first assignment to a variable becomes its substitution; a later one must still hold,
      // so it returns as a constraint.
      if (inv.count(car(a))) reintro.add(assign_to_setin(self, a));
      else inv[car(a)] = cdr(a);
    }
    // Candidates: per variable the equality with fewest dependencies.
    std::vector<node_ptr> order;
    std::unordered_map<node_ptr, Candidate> best;
    for (node_ptr eq : ctx.equalities.items) {
      node_ptr var = car(eq), value = cdr(eq);
      if (node_get_type(eq) == EQDEF && node_get_type(var) == SMALLINIT) {
        reintro.add(eq);
        continue;
      }
      // An invariant takes precedence over an equality for the same variable, since one variable
      // can have one replacement only.
      if (inv.count(var)) {
        reintro.add(eq);
        continue;
      }
      Set_t d = deps_of(self, value);
      const int n = Set_GiveCardinality(d);
      Set_ReleaseSet(d);
      // x = x + y would grow with every pass, so it stays a constraint and is not used for
      // substitution.
      const bool loop = depends_on(self, value, var);
      if (loop) {
        reintro.add(eq);
        continue;
      }
      auto it = best.find(var);
      if (it == best.end()) {
        best[var] = Candidate{eq, n, false};
        order.push_back(var);
      } else if (it->second.n > n) {
        reintro.add(it->second.eq);
        it->second = Candidate{eq, n, false};
      } else {
        reintro.add(eq);
      }
    }
    std::vector<Candidate> a;
    // Read through order, not from the hash table, so that the stable sort breaks ties by learning
    // order.
    for (node_ptr v : order) a.push_back(best[v]);
    std::stable_sort(a.begin(), a.end(), [](const Candidate& p, const Candidate& q) { return p.n < q.n; });
    if (verbose_gt(self, 6)) {
      Logger_log(log, "In sexp_inliner_extract_candidate_equals:\n");
      print_array(self, a);
    }
    // Loop removal, top-down.
    NodeTable h;
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i].removed) continue;
      h[car(a[i].eq)] = cdr(a[i].eq);
      for (size_t j = i + 1; j < a.size(); ++j) {
        if (a[j].removed) continue;
        // Puts the accepted candidates into each later one to expose indirect loops. For x = y and
        // y = x, the second becomes y = y, depends on itself, and goes back as a constraint.
        node_ptr s = substitute(self, cdr(a[j].eq), &h, &inv, nullptr);
        if (depends_on(self, s, car(a[j].eq))) {
          reintro.add(a[j].eq);
          a[j].removed = true;
        } else {
          a[j].eq = NodeMgr_find_node(nodes, node_get_type(a[j].eq), car(a[j].eq), s);
        }
      }
    }
    if (verbose_gt(self, 7)) {
      Logger_log(log, "Removing loops: after first traversal:\n");
      print_array(self, a);
    }
    // Bottom-up resolution of the kept candidates.
    h.clear();
    // An earlier candidate may still mention variables of later ones, so resolution runs from the
    // end. With x = y and y = z, y -> z is stored first and x then resolves to z.
    for (size_t k = a.size(); k-- > 0;) {
      if (a[k].removed) continue;
      node_ptr var = car(a[k].eq), value = cdr(a[k].eq);
      // For the last position h is still empty, so there is no later candidate to put in.
      if (k != a.size() - 1) {
        bool flag = false;
        value = substitute(self, value, &h, &inv, &flag);
        if (flag) a[k].eq = NodeMgr_find_node(nodes, node_get_type(a[k].eq), var, value);
      }
      kept.add(a[k].eq);
      h[var] = value;
    }
    if (verbose_gt(self, 7)) {
      Logger_log(log, "Removing loops, after re-traversing bottom-up:\n");
      print_array(self, a);
    }
    if (verbose_gt(self, 6)) {
      Logger_log(log, "\nSexpInliner: re-introduced equals are:\n");
      for (node_ptr r : reintro.items) {
        nlog(self, "%N", r);
        Logger_log(log, "\n");
      }
    }
    // Conjoined before the substitution, so that the chosen facts are applied to these constraints
    // as well.
    for (node_ptr r : reintro.items) x = ExprMgr_and(em, x, r);
    if (verbose_gt(self, 7)) nlog(self, "\nSexpInliner: before inlining (after re-introduction):\n%N", x);
    bool flag = false;
    node_ptr before = e;
    // Constraints re-introduced on every pass already occur, substituted,
    // in the expression: repeated conjuncts are dropped so that the passes
    // reach a fixpoint instead of growing the expression.
    e = unique_conjuncts(em, substitute(self, x, &h, &inv, &flag));
    if (flag && changed != nullptr) *changed = true;
    // A pass that gives back the same expression is a fixpoint even when
    // some inner substitution was undone by simplification.
    if (e == before) flag = false;
    if (self->fixpoint_limit != 0) ++passes;
    // A limit of 1 allows a second pass, because the counter must exceed the limit. With limit 0
    // the counter stays at 0 and only a fixpoint ends the loop.
    if (!flag || passes > self->fixpoint_limit) break;
  }
  if (verbose_gt(self, 7)) {
    nlog(self, "\nSexpInliner: Inlined expression was:\n%N", expr);
    nlog(self, "\nSexpInliner: After inlining is:\n%N", e);
    Logger_log(log, "\nSexpInliner: Kept equalities are:\n");
    for (node_ptr k : kept.items) nlog(self, "%N\n", k);
    Logger_log(log, "\nSexpInliner: Extracted invariants are:\n");
    for (node_ptr k : ctx.invariants.items) nlog(self, "%N\n", k);
  }
  self->ctx = nullptr;
  InlineRes_ptr res = new InlineRes_TAG();
  res->env = env_of(self);
  res->orig = expr;
  res->inlined = e;
  res->equivalences = to_set(kept);
  NodeSet invs = ctx.invariants;
  // Forced invariants are reported together with the learned ones. Forced equivalences are not
  // added to the result.
  for (node_ptr i : self->invariants->items) invs.add(i);
  res->invariants = to_set(invs);
  return res;
}

// Applies only the forced facts, so no constraint leaves the expression and a plain node is enough
// as a result. Here the changed flag is cleared first.
node_ptr SexpInliner_inline_no_learning(SexpInliner_ptr self, node_ptr expr, bool* changed) {
  Logger_ptr log = Logger_of(env_of(self));
  if (verbose_gt(self, 5)) Logger_log(log, "\nSexpInliner: Applying inlining (no learning)...\n");
  if (changed != nullptr) *changed = false;
  node_ptr e = move_time(self, expr, -2);
  NodeTable empty;
  unsigned int passes = 0;
  for (;;) {
    bool flag = false;
    node_ptr before = e;
    e = substitute(self, e, &empty, nullptr, &flag);
    if (flag && changed != nullptr) *changed = true;
    if (e == before) flag = false;
    if (verbose_gt(self, 6)) Logger_log(log, "SexpInliner: Done inlining iteration...\n");
    if (self->fixpoint_limit != 0) ++passes;
    if (!flag || passes > self->fixpoint_limit) break;
  }
  if (verbose_gt(self, 7)) {
    nlog(self, "\nSexpInliner: Inlined expression was:\n%N", expr);
    nlog(self, "\nSexpInliner: After inlining is:\n%N\n", e);
  }
  return e;
}

node_ptr InlineRes_get_original_expr(const InlineRes_ptr self) {
  return self->orig != nullptr ? self->orig : ExprMgr_true(em_of(self->env));
}
node_ptr InlineRes_get_inlined_expr(const InlineRes_ptr self) {
  return self->inlined != nullptr ? self->inlined : ExprMgr_true(em_of(self->env));
}
// The set stays owned by the result and is released by InlineRes_destroy.
Set_t InlineRes_get_equivalences(const InlineRes_ptr self) { return self->equivalences; }
Set_t InlineRes_get_invariants(const InlineRes_ptr self) { return self->invariants; }

static node_ptr conj_of(TarvoEnv_ptr env, Set_t s) {
  ExprMgr_ptr em = em_of(env);
  // Starting from TRUE makes an empty set yield TRUE, which is neutral in the conjunctions below.
  node_ptr r = ExprMgr_true(em);
  SET_FOREACH(s, it) r = ExprMgr_and_nil(em, r, (node_ptr)Set_GetMember(s, it));
  return r;
}

node_ptr InlineRes_get_equivalences_expr(const InlineRes_ptr self) { return conj_of(self->env, self->equivalences); }
node_ptr InlineRes_get_invariant_expr(const InlineRes_ptr self) { return conj_of(self->env, self->invariants); }

// The inlined expression alone is weaker than the original, since learned facts were taken out of
// it. For x = 3 & y = x it shrinks to TRUE, and the equivalences x = 3 and y = 3 bring the
// constraint back.
node_ptr InlineRes_get_result(const InlineRes_ptr self) {
  ExprMgr_ptr em = em_of(self->env);
  return ExprMgr_and(em, InlineRes_get_inlined_expr(self),
                     ExprMgr_and(em, InlineRes_get_equivalences_expr(self), InlineRes_get_invariant_expr(self)));
}

node_ptr InlineRes_get_result_unique(const InlineRes_ptr self) {
  ExprMgr_ptr em = em_of(self->env);
  std::vector<node_ptr> conj;
  for (node_ptr e : {InlineRes_get_equivalences_expr(self), InlineRes_get_invariant_expr(self)}) {
    while (e != nullptr && node_get_type(e) == AND) {
      conj.push_back(car(e));
      e = cdr(e);
    }
    if (e != nullptr) conj.push_back(e);
  }
  // std::less gives a total order even for unrelated pointers, which a plain comparison does not
  // promise. The order follows node addresses, so it can differ between runs.
  std::sort(conj.begin(), conj.end(), std::less<node_ptr>());
  node_ptr r = ExprMgr_true(em);
  for (node_ptr c : conj) r = ExprMgr_and_nil(em, r, c);
  return ExprMgr_and(em, InlineRes_get_inlined_expr(self), r);
}

// Releases the two sets only; the nodes belong to the node manager and stay valid.
void InlineRes_destroy(InlineRes_ptr self) {
  Set_ReleaseSet(self->equivalences);
  Set_ReleaseSet(self->invariants);
  delete self;
}
