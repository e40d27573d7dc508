// Architecture parameters and the instantiation of parametric component
// types under parameter values.
#include "zelk/core/param/ZelkInstantiator.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <functional>
#include <vector>

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/parser/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Set.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/ZelkImplementation.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/param/IterationBound.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/param/ParamZelk.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkWarning.h"

using namespace zelk_int;

struct ZelkInstantiator_TAG {
  TarvoEnv_ptr env;
  ZelkSpec_ptr spec;
  hash_ptr values;        // full parameter name -> value node
  hash_ptr arch_params;   // component type name atom -> Set of parameter atoms (owned)
  hash_ptr templates;     // type name atom -> copy of the type before instantiation (owned)
  hash_ptr configs;       // CONS(type name, canonical assignment) -> instantiated type name
  hash_ptr counters;      // type name atom -> number of extra configurations
  node_ptr assignments;   // as given at creation
  hash_ptr used;          // full parameter names whose value was taken
  hash_ptr not_required;  // inst.p given by a connection that is not constant
};

namespace {

// Scratch tables and lists of an instantiation, freed when their scope ends:
// an error report about the specification unwinds through them.
struct OwnedAssoc {
  hash_ptr h;
  bool nested = false;  // the values are tables of their own, freed too
  explicit OwnedAssoc(hash_ptr t, bool of_tables = false) : h(t), nested(of_tables) {}
  OwnedAssoc(const OwnedAssoc&) = delete;
  OwnedAssoc& operator=(const OwnedAssoc&) = delete;
  ~OwnedAssoc()
  {
    if (h == nullptr) return;
    if (nested) {
      for (auto& [k, v] : entries(h)) free_assoc((hash_ptr)v);
    }
    free_assoc(h);
  }
};
struct OwnedOlist {
  Olist_ptr l;
  explicit OwnedOlist(Olist_ptr x) : l(x) {}
  OwnedOlist(const OwnedOlist&) = delete;
  OwnedOlist& operator=(const OwnedOlist&) = delete;
  ~OwnedOlist() { if (l != nullptr) Olist_destroy(l); }
  Olist_ptr release() { Olist_ptr x = l; l = nullptr; return x; }
};

node_ptr type_key(ZelkComponent_ptr c)
{
  node_ptr n = ZelkComponent_get_original_name(c);
  return n != nullptr ? n : ZelkComponent_get_name(c);
}

void add_param(ZelkInstantiator_ptr self, ZelkComponent_ptr c, node_ptr name)
{
  node_ptr key = NodeMgr_find_atom(nodes_of(self->env), type_key(c));
  auto set = (Set_t)find_assoc(self->arch_params, key);
  set = Set_AddMember(set, NodeMgr_find_atom(nodes_of(self->env), name));
  insert_assoc(self->arch_params, key, set);
}

// The parameters of `c` among the variables of `e` (through DEFINE bodies).
void collect_expr(ZelkInstantiator_ptr self, ZelkComponent_ptr c, node_ptr e, int depth = 0)
{
  if (e == nullptr || depth > 32) return;
  Set_t vars = Set_MakeEmpty();
  zelk_utils_get_vars_on_expr(self->env, e, &vars);
  for (Set_Iterator_t it = Set_GetFirstIter(vars); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto v = (node_ptr)Set_GetMember(vars, it);
    if (!ZelkComponent_is_symbol_declared(c, v)) {
      // Parameters of a parametric port are not in the symbol table yet.
      node_ptr type = (node_ptr)find_assoc(ZelkComponent_get_simple_symb_table(c), NodeMgr_find_atom(nodes_of(self->env), v));
      (void)type;
      continue;
    }
    if (ZelkComponent_is_symbol_parameter(c, v)) add_param(self, c, Zelk_get_atom_from_symbol(v));
    else if (ZelkComponent_is_symbol_define(c, v)) collect_expr(self, c, ZelkComponent_get_define_body(c, v), depth + 1);
  }
  Set_ReleaseSet(vars);
}

void collect_bound(ZelkInstantiator_ptr self, ZelkComponent_ptr c, node_ptr bound)
{
  // cons(R1(lower, index), R2(index, upper)), or a list of them
  if (bound == nullptr) return;
  if (node_get_type(bound) == CONS && car(bound) != nullptr && node_get_type(car(bound)) == CONS) {
    for (node_ptr l = bound; l != nullptr; l = cdr(l)) collect_bound(self, c, car(l));
    return;
  }
  if (car(bound) != nullptr) collect_expr(self, c, car(car(bound)));
  if (cdr(bound) != nullptr) collect_expr(self, c, cdr(cdr(bound)));
}

void collect_iteratives(ZelkInstantiator_ptr self, ZelkComponent_ptr c, node_ptr e)
{
  if (e == nullptr) return;
  Set_t its = ZelkNode_get_iterative_nodes(e);
  for (Set_Iterator_t it = Set_GetFirstIter(its); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    collect_bound(self, c, cdr((node_ptr)Set_GetMember(its, it)));
  }
  Set_ReleaseSet(its);
}

void collect_refinedby_items(ZelkInstantiator_ptr self, ZelkComponent_ptr c, Set_t set)
{
  for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto item = (node_ptr)Set_GetMember(set, it);
    if (item == nullptr || node_get_type(item) != ZELK_REFINEDBY_BODY) continue;
    if (car(item) != nullptr && node_get_type(car(item)) == CONS) collect_expr(self, c, cdr(car(item)));
    collect_bound(self, c, cdr(item));
  }
}

template <typename F>
void each(Olist_ptr l, F fn)
{
  for (Oiter it = Olist_first(l); !Oiter_is_end(it); it = Oiter_next(it)) fn(Oiter_element(it));
}

void collect_component(ZelkInstantiator_ptr self, ZelkComponent_ptr c)
{
  each(ZelkComponent_get_param_ports(c), [&](void* e) {
    auto p = (node_ptr)e;
    collect_expr(self, c, cdr(p));
    node_ptr decl = car(p);
    if (node_get_type(decl) == ZELK_DIRECTED_PORT) decl = cdr(decl);
    collect_expr(self, c, cdr(decl));
  });
  each(ZelkComponent_get_param_sub_list(c), [&](void* e) {
    auto s = (node_ptr)e;
    collect_expr(self, c, cdr(s));
    node_ptr part = car(s);
    if (node_get_type(part) == ZELK_SUB_ARRAY) collect_expr(self, c, cdr(car(cdr(part))));
  });
  each(ZelkComponent_get_param_contracts(c), [&](void* e) {
    auto k = (ParamZelkContract_ptr)e;
    collect_bound(self, c, ParamZelkContract_get_iteration_bound(k));
    collect_expr(self, c, ParamZelkContract_get_guard(k));
  });
  each(ZelkComponent_get_param_connections(c), [&](void* e) {
    auto k = (ParamZelkConnection_ptr)e;
    collect_expr(self, c, ParamZelkConnection_get_guard(k));
    collect_bound(self, c, ParamZelkConnection_get_iteration_bounds(k));
    collect_iteratives(self, c, ParamZelkConnection_get_right_side(k));
  });
  each(ZelkComponent_get_parameter_assumptions(c), [&](void* e) { collect_expr(self, c, (node_ptr)e); });
  for (auto& [k, v] : entries(ZelkComponent_get_param_refine_assoc(c))) collect_refinedby_items(self, c, (Set_t)v);
  for (auto& [k, v] : entries(ZelkComponent_get_refine_assoc(c))) collect_refinedby_items(self, c, (Set_t)v);
  each(ZelkComponent_get_contract_list(c), [&](void* e) {
    auto k = (ZelkContract_ptr)e;
    collect_iteratives(self, c, ZelkContract_get_assumption(k));
    collect_iteratives(self, c, ZelkContract_get_guarantee(k));
  });
  each(ZelkComponent_get_connection_list(c), [&](void* e) { collect_iteratives(self, c, cdr((node_ptr)e)); });
  collect_iteratives(self, c, ZelkComponent_get_constraint(c));
  struct Visit {
    ZelkInstantiator_ptr self;
  } visit{self};
  ZelkComponent_apply_to_behaviours(
      c,
      [](ZelkComponent_ptr k, node_ptr f, void* data) {
        collect_iteratives(static_cast<Visit*>(data)->self, k, f);
        return f;
      },
      &visit);
}


/* ------------------------------------------------- expression rewriting */

// Marks a type without architecture parameters in the template map: it has
// one configuration only, so no copy is kept.
void* const kPlainType = (void*)&kPlainType;

using Bindings = std::vector<std::pair<node_ptr, node_ptr>>;  // index atom -> value

node_ptr num(NodeMgr_ptr nodes, long v) { return NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT((int)v), nullptr); }
bool is_num(node_ptr n) { return n != nullptr && node_get_type(n) == NUMBER; }
bool is_bool_const(node_ptr n) { return n != nullptr && (node_get_type(n) == TRUEEXP || node_get_type(n) == FALSEEXP); }

// Folds an operator over constant operands; none when it cannot.
node_ptr fold(NodeMgr_ptr nodes, int t, node_ptr a, node_ptr b)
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
  ZelkInstantiator_ptr self;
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

  // An expression evaluated under bindings and parameter values.
  node_ptr value(node_ptr e, const Bindings& b) const { return rewrite(e, b, true); }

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

  node_ptr iterate(node_ptr e, const Bindings& b, bool params) const
  {
    const int t = node_get_type(e);
    node_ptr var;
    long lo, hi;
    if (!range(cdr(e), b, &var, &lo, &hi)) return e;  // left for the checks to report
    node_ptr acc = nullptr;
    Bindings inner = b;
    inner.emplace_back(var, nullptr);
    for (long k = lo; k <= hi; ++k) {
      inner.back().second = num(nodes, k);
      if (t == ZELK_COUNT) {
        for (node_ptr l = car(e); l != nullptr; l = node_get_type(l) == CONS ? cdr(l) : nullptr) {
          node_ptr arg = node_get_type(l) == CONS ? car(l) : l;
          node_ptr one = NodeMgr_find_node(nodes, IFTHENELSE,
                                           NodeMgr_find_node(nodes, COLON, rewrite(arg, inner, params), num(nodes, 1)),
                                           num(nodes, 0));
          acc = acc == nullptr ? one : NodeMgr_find_node(nodes, PLUS, acc, one);
          if (node_get_type(l) != CONS) break;
        }
        continue;
      }
      node_ptr item = rewrite(car(e), inner, params);
      acc = acc == nullptr ? item : NodeMgr_find_node(nodes, t == ZELK_BIG_AND ? AND : OR, acc, item);
    }
    if (acc != nullptr) return acc;
    if (t == ZELK_COUNT) return num(nodes, 0);
    return NodeMgr_find_node(nodes, t == ZELK_BIG_AND ? TRUEEXP : FALSEEXP, nullptr, nullptr);
  }

  // Calls fn with every binding of a list of bounds (cross product).
  template <typename F>
  void each_binding(node_ptr bounds, const Bindings& b, F fn) const
  {
    const std::vector<node_ptr> list = IterationBound_list(bounds);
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

/* --------------------------------------------------------- assignments */

// The names a parameter name stands for: an index range lo..hi gives one
// name per index.
void expand_name(NodeMgr_ptr nodes, node_ptr name, std::vector<node_ptr>* out)
{
  if (name == nullptr || (node_get_type(name) != DOT && node_get_type(name) != ARRAY)) {
    out->push_back(name);
    return;
  }
  std::vector<node_ptr> lefts;
  expand_name(nodes, car(name), &lefts);
  node_ptr r = cdr(name);
  if (node_get_type(name) == ARRAY && r != nullptr && node_get_type(r) == TWODOTS && is_num(car(r)) && is_num(cdr(r))) {
    for (node_ptr l : lefts) {
      for (long k = node_get_int(car(r)); k <= node_get_int(cdr(r)); ++k) {
        out->push_back(NodeMgr_find_node(nodes, ARRAY, l, num(nodes, k)));
      }
    }
    return;
  }
  for (node_ptr l : lefts) out->push_back(NodeMgr_find_node(nodes, node_get_type(name), l, r));
}

void read_assignments(ZelkInstantiator_ptr self, node_ptr assignments)
{
  TarvoEnv_ptr env = self->env;
  NodeMgr_ptr nodes = nodes_of(env);
  Rewriter rw{self, nullptr, nodes};
  // Names assigned earlier are visible in later bounds and values.
  auto earlier = [&](const Bindings& b) {
    Bindings with = b;
    for (auto& [k, v] : entries(self->values)) {
      auto key = (node_ptr)k;
      if (node_get_type(key) == ATOM) with.emplace_back(key, (node_ptr)v);
    }
    return with;
  };
  // A limit of a bound is a number, or the assignment cannot be expanded.
  auto limit = [&](node_ptr e, const Bindings& b) {
    node_ptr v = rw.value(e, earlier(b));
    if (!is_num(v)) {
      // The line is ended, so that the next prompt starts on its own.
      Zelk_warning_or_error_message(env, false,
                                    "Error: invalid type for bound %N in parameter assignment at line %d\n", v,
                                    node_get_lineno(e));
    }
    return node_get_int(v);
  };
  for (node_ptr l = assignments; l != nullptr; l = cdr(l)) {
    node_ptr a = car(l);
    node_ptr eq = node_get_type(a) == ZELK_PARAM_ASSIGNMENT ? car(a) : a;
    const std::vector<node_ptr> list = IterationBound_list(node_get_type(a) == ZELK_PARAM_ASSIGNMENT ? cdr(a) : nullptr);
    auto assign = [&](const Bindings& b) {
      node_ptr value = ZelkNode_normalize(env, rw.value(cdr(eq), earlier(b)));
      std::vector<node_ptr> names;
      expand_name(nodes, rw.rewrite(car(eq), b, false), &names);
      for (node_ptr name : names) insert_assoc(self->values, ZelkNode_normalize(env, name), value);
    };
    // Every combination of the index values, the last bound varying fastest.
    Bindings cur;
    std::function<void(size_t)> expand = [&](size_t i) {
      if (i == list.size()) {
        assign(cur);
        return;
      }
      node_ptr bound = list[i];
      if (bound == nullptr || car(bound) == nullptr || cdr(bound) == nullptr) return;
      const long lo = limit(car(car(bound)), cur) + (node_get_type(car(bound)) == LT ? 1 : 0);
      const long hi = limit(cdr(cdr(bound)), cur) - (node_get_type(cdr(bound)) == LT ? 1 : 0);
      node_ptr var = NodeMgr_find_atom(nodes, cdr(car(bound)));
      for (long k = lo; k <= hi; ++k) {
        cur.emplace_back(var, num(nodes, k));
        expand(i + 1);
        cur.pop_back();
      }
    };
    expand(0);
  }
}

bool has_param_items(ZelkComponent_ptr c)
{
  if (!Olist_is_empty(ZelkComponent_get_param_ports(c)) || !Olist_is_empty(ZelkComponent_get_param_sub_list(c)) ||
      !Olist_is_empty(ZelkComponent_get_param_connections(c)) || !Olist_is_empty(ZelkComponent_get_param_contracts(c))) {
    return true;
  }
  if (!entries(ZelkComponent_get_param_refine_assoc(c)).empty()) return true;
  for (auto& [k, v] : entries(ZelkComponent_get_refine_assoc(c))) {
    Set_t set = (Set_t)v;
    for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      auto item = (node_ptr)Set_GetMember(set, it);
      if (item != nullptr && node_get_type(item) == ZELK_REFINEDBY_BODY) return true;
    }
  }
  return false;
}

// The type of a sub-instance of `c` (plain or parametric).
node_ptr sub_type_name(ZelkComponent_ptr c, node_ptr instance)
{
  node_ptr t = ZelkComponent_get_sub_type_name(c, instance);
  if (t == nullptr) t = ZelkComponent_get_param_sub_type(c, Zelk_get_atom_from_symbol(instance));
  return t;
}

bool is_arch_param_of(ZelkInstantiator_ptr self, node_ptr type_name, node_ptr param)
{
  auto set = (Set_t)find_assoc(self->arch_params, NodeMgr_find_atom(nodes_of(self->env), type_name));
  return set != nullptr && Set_IsMember(set, NodeMgr_find_atom(nodes_of(self->env), param));
}

// Parameters of a parent that reach the architecture parameters of a child
// through connections (s.n := m) become architecture parameters too.
void propagate(ZelkInstantiator_ptr self, ZelkComponent_ptr c, int depth = 0)
{
  if (depth > 256) return;
  auto visit = [&](node_ptr left, node_ptr right) {
    if (left == nullptr || node_get_type(left) != DOT || car(left) == nullptr) return;
    node_ptr t = sub_type_name(c, car(left));
    if (t == nullptr) return;
    ZelkComponent_ptr sub = ZelkSpec_get_component(self->spec, t);
    if (sub == nullptr || sub == c) return;
    propagate(self, sub, depth + 1);
    if (!is_arch_param_of(self, t, cdr(left))) return;
    collect_expr(self, c, right);
  };
  each(ZelkComponent_get_param_connections(c), [&](void* e) {
    auto k = (ParamZelkConnection_ptr)e;
    visit(ParamZelkConnection_get_left_side(k), ParamZelkConnection_get_right_side(k));
  });
  each(ZelkComponent_get_connection_list(c), [&](void* e) { visit(car((node_ptr)e), cdr((node_ptr)e)); });
}

// The values of a type's architecture parameters for one instance path,
// taken from the assignment (bare names at the system).
hash_ptr instance_values(ZelkInstantiator_ptr self, ZelkComponent_ptr type, node_ptr path)
{
  TarvoEnv_ptr env = self->env;
  NodeMgr_ptr nodes = nodes_of(env);
  hash_ptr out = new_assoc();
  Set_t params = ZelkInstantiator_get_component_arch_parameters(self, type);
  for (Set_Iterator_t it = Set_GetFirstIter(params); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto p = (node_ptr)Set_GetMember(params, it);
    node_ptr full = path == nullptr ? p : NodeMgr_find_node(nodes, DOT, path, p);
    node_ptr key = ZelkNode_normalize(env, full);
    auto v = (node_ptr)find_assoc(self->values, key);
    if (v != nullptr) {
      insert_assoc(out, p, v);
      insert_assoc(self->used, key, NODE_FROM_INT(1));
    }
  }
  return out;
}

// A stable text of an assignment, used as cache key.
node_ptr canonical(ZelkInstantiator_ptr self, hash_ptr assignment)
{
  std::vector<std::pair<std::string, node_ptr>> items;
  for (auto& [k, v] : entries(assignment)) {
    char* a = Zelk_sprint(self->env, (node_ptr)k);
    char* b = Zelk_sprint(self->env, (node_ptr)v);
    items.emplace_back(std::string(a) + "=" + b, nullptr);
    free(a);
    free(b);
  }
  std::sort(items.begin(), items.end());
  std::string text;
  for (auto& [s, n] : items) text += s + ";";
  return Zelk_atom(self->env, text.c_str());
}

/* ---------------------------------------------------- component definer */

node_ptr rewrite_formula(const Rewriter& rw, node_ptr e, const Bindings& b) { return rw.rewrite(e, b, false); }

// The type with every expression over parameters evaluated. An inner
// array level written with a size that reads parameters (array(m), parsed
// as 0..m) gets the elements 0 .. m - 1, as the outermost level does (done
// by the caller, which reports its sizes); a size below 1 is stored in
// `bad_inner_size`.
node_ptr resolve_type(const Rewriter& rw, node_ptr type, bool* ok, int* bad_inner_size = nullptr, int depth = 0)
{
  if (type == nullptr) return nullptr;
  const int t = node_get_type(type);
  if (t == NON_CONTINUOUS) {
    return NodeMgr_find_node(rw.nodes, t, resolve_type(rw, car(type), ok, bad_inner_size, depth), nullptr);
  }
  if (t == ARRAY_TYPE) {
    node_ptr range = car(type);
    node_ptr lo = rw.value(car(range), Bindings());
    node_ptr hi = rw.value(cdr(range), Bindings());
    if (!is_num(lo) || !is_num(hi)) *ok = false;
    if (*ok && depth > 0 && !is_num(cdr(range)) && is_num(car(range)) && node_get_int(car(range)) == 0) {
      const int size = node_get_int(hi);
      if (size < 1 && bad_inner_size != nullptr) *bad_inner_size = size;
      hi = NodeMgr_find_node(rw.nodes, NUMBER, NODE_FROM_INT(size - 1), nullptr);
    }
    return NodeMgr_find_node(rw.nodes, ARRAY_TYPE, NodeMgr_find_node(rw.nodes, TWODOTS, lo, hi),
                             resolve_type(rw, cdr(type), ok, bad_inner_size, depth + 1));
  }
  if (t == TWODOTS) {
    node_ptr lo = rw.value(car(type), Bindings());
    node_ptr hi = rw.value(cdr(type), Bindings());
    if (!is_num(lo) || !is_num(hi)) *ok = false;
    return NodeMgr_find_node(rw.nodes, TWODOTS, lo, hi);
  }
  return type;
}

// Expands the refined-by items of a set into plain contract names.
Set_t expand_refinedby(const Rewriter& rw, Set_t set, const Bindings& b)
{
  Set_t out = Set_MakeEmpty();
  for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto item = (node_ptr)Set_GetMember(set, it);
    if (item == nullptr || node_get_type(item) != ZELK_REFINEDBY_BODY) {
      out = Set_AddMember(out, ZelkNode_normalize(rw.self->env, rw.rewrite(item, b, false)));
      continue;
    }
    node_ptr name = car(item);
    node_ptr guard = nullptr;
    if (name != nullptr && node_get_type(name) == CONS) {
      guard = cdr(name);
      name = car(name);
    }
    rw.each_binding(cdr(item), b, [&](const Bindings& inner) {
      if (!rw.holds(guard, inner)) return;
      out = Set_AddMember(out, ZelkNode_normalize(rw.self->env, rw.rewrite(name, inner, true)));
    });
  }
  return out;
}

void define_component(ZelkInstantiator_ptr self, ZelkComponent_ptr d, hash_ptr assignment)
{
  TarvoEnv_ptr env = self->env;
  NodeMgr_ptr nodes = nodes_of(env);
  for (auto& [k, v] : entries(assignment)) ZelkComponent_add_arch_parameter(d, (node_ptr)k, (node_ptr)v);
  Rewriter rw{self, d, nodes};
  const Bindings none;

  // Ports whose array size or range uses parameters.
  OwnedOlist ports(Olist_copy(ZelkComponent_get_param_ports(d)));
  each(ports.l, [&](void* e) {
    auto item = (node_ptr)e;
    if (ZelkComponent_is_param_port_instantiated(d, item)) return;
    if (!rw.holds(cdr(item), none)) {
      ZelkComponent_add_instantiated_param_port(d, item);
      return;
    }
    node_ptr port = car(item);
    node_ptr decl = node_get_type(port) == ZELK_DIRECTED_PORT ? cdr(port) : port;
    bool ok = true;
    int bad_inner_size = 1;
    node_ptr type = resolve_type(rw, cdr(decl), &ok, &bad_inner_size);
    if (!ok) return;
    if (bad_inner_size < 1) {
      Zelk_warning_or_error_message(env, false, "Error at line %d: cannot instantiate port array '%N' with an inner size=%d, that is < 1\n",
                                    node_get_lineno(decl), car(decl), bad_inner_size);
    }
    // An array of size n written with an expression (its range 0..n as
    // parsed) has the elements 0 .. n - 1.
    node_ptr outer = type != nullptr && node_get_type(type) == NON_CONTINUOUS ? car(type) : type;
    node_ptr written = cdr(decl) != nullptr && node_get_type(cdr(decl)) == NON_CONTINUOUS ? car(cdr(decl)) : cdr(decl);
    const bool sized = written != nullptr && node_get_type(written) == ARRAY_TYPE && car(written) != nullptr &&
                       !is_num(cdr(car(written)));
    if (sized && outer != nullptr && node_get_type(outer) == ARRAY_TYPE) {
      const int size = node_get_int(cdr(car(outer)));
      if (size == 0) {
        Zelk_warning_or_error_message(env, true, "Warning at line %d:\nparam port array '%N' has size 0, it will be removed\n",
                                      node_get_lineno(decl), car(decl));
        ZelkComponent_add_instantiated_param_port(d, item);
        return;
      }
      if (size < 0) {
        Zelk_warning_or_error_message(env, false, "Error at line %d: cannot instantiate port array '%N' with size=%d, that is < 0\n",
                                      node_get_lineno(decl), car(decl), size);
      }
      node_ptr range = NodeMgr_find_node(nodes, TWODOTS, car(car(outer)),
                                         NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(size - 1), nullptr));
      outer = NodeMgr_find_node(nodes, ARRAY_TYPE, range, cdr(outer));
      type = outer == type || node_get_type(type) != NON_CONTINUOUS ? outer : NodeMgr_find_node(nodes, NON_CONTINUOUS, outer, nullptr);
    }
    node_ptr new_decl = NodeMgr_new_lined_node(nodes, node_get_type(decl), car(decl), type, node_get_lineno(decl));
    node_ptr new_port = node_get_type(port) == ZELK_DIRECTED_PORT
                            ? NodeMgr_new_lined_node(nodes, ZELK_DIRECTED_PORT, car(port), new_decl, node_get_lineno(port))
                            : new_decl;
    insert_assoc(ZelkComponent_get_simple_symb_table(d), NodeMgr_find_atom(nodes, car(decl)), type);
    ZelkComponent_declare_interface_var(d, new_port);
    ZelkComponent_add_instantiated_param_port(d, item);
  });

  // SUBs: guards decide, arrays become indexed instances.
  OwnedOlist kept_list(Olist_create());
  Olist_ptr kept = kept_list.l;
  each(ZelkComponent_get_param_sub_list(d), [&](void* e) {
    auto item = (node_ptr)e;
    if (!rw.holds(cdr(item), none)) return;
    node_ptr part = car(item);
    if (node_get_type(part) == ZELK_SUB) {
      ZelkComponent_declare_sub(d, NodeMgr_find_node(nodes, ZELK_SUB, NodeMgr_find_atom(nodes, car(part)),
                                                     NodeMgr_find_atom(nodes, cdr(part))));
      return;
    }
    node_ptr size = rw.value(cdr(car(cdr(part))), none);
    if (!is_num(size)) {
      Olist_append(kept, item);
      return;
    }
    ZelkComponent_define_array_var(d, car(car(part)), cdr(car(part)), node_get_int(size));
  });
  hash_ptr kept_assoc = new_assoc();
  each(kept, [&](void* e) {
    insert_assoc(kept_assoc, ZelkComponent_get_param_sub_name(d, (node_ptr)e), e);
  });
  ZelkComponent_set_param_sub_list(d, kept_list.release());
  ZelkComponent_set_param_sub_assoc(d, kept_assoc);

  // Connections over bounds and with iterated formulas.
  each(ZelkComponent_get_param_connections(d), [&](void* e) {
    auto k = (ParamZelkConnection_ptr)e;
    if (ZelkComponent_is_param_connection_instantiated(d, k)) return;
    node_ptr guard = ParamZelkConnection_get_guard(k);
    node_ptr left = ParamZelkConnection_get_left_side(k);
    node_ptr right = ParamZelkConnection_get_right_side(k);
    const int line = node_get_lineno(left);
    rw.each_binding(ParamZelkConnection_get_iteration_bounds(k), none, [&](const Bindings& b) {
      if (!rw.holds(guard, b)) return;
      node_ptr l = rw.rewrite(left, b, false);
      node_ptr r = rewrite_formula(rw, right, b);
      ZelkComponent_add_connection(d, NodeMgr_new_lined_node(nodes, ZELK_CONNECTION, l, r, line));
    });
    ZelkComponent_add_instantiated_param_connection(d, k);
  });
  // Iterated formulas and parameters in array indexes of plain connections;
  // the list keeps its order.
  std::vector<node_ptr> before;
  std::vector<node_ptr> after;
  bool changed = false;
  each(ZelkComponent_get_connection_list(d), [&](void* e) {
    auto conn = (node_ptr)e;
    before.push_back(conn);
    node_ptr l = rw.rewrite(car(conn), none, false);
    node_ptr r = rewrite_formula(rw, cdr(conn), none);
    if (ZelkNode_normalize(env, l) == ZelkNode_normalize(env, car(conn)) &&
        ZelkNode_normalize(env, r) == ZelkNode_normalize(env, cdr(conn))) {
      after.push_back(conn);
      return;
    }
    changed = true;
    after.push_back(NodeMgr_new_lined_node(nodes, ZELK_CONNECTION, l, r, node_get_lineno(conn)));
  });
  if (changed) {
    for (node_ptr c : before) ZelkComponent_remove_connection(d, c);
    for (node_ptr c : after) ZelkComponent_add_connection(d, c);
  }

  // Contracts: families over their bound, guards, iterated formulas.
  each(ZelkComponent_get_param_contracts(d), [&](void* e) {
    auto k = (ParamZelkContract_ptr)e;
    node_ptr id = ParamZelkContract_get_id(k);
    if (ZelkComponent_is_param_contract_instantiated(d, id)) return;
    node_ptr bound = ParamZelkContract_get_iteration_bound(k);
    node_ptr index = ParamZelkContract_get_index_var(k);
    auto make = [&](const Bindings& b, node_ptr name) {
      if (!rw.holds(ParamZelkContract_get_guard(k), b)) return;
      ZelkContract_ptr c = ZelkContract_create_from_assertions(env, rewrite_formula(rw, ParamZelkContract_get_assumption(k), b),
                                                               rewrite_formula(rw, ParamZelkContract_get_guarantee(k), b));
      ZelkContract_set_id(c, ZelkNode_normalize(env, name));
      ZelkComponent_add_contract(d, c);
    };
    if (bound != nullptr && index != nullptr) {
      rw.each_binding(bound, none, [&](const Bindings& b) {
        make(b, NodeMgr_find_node(nodes, ARRAY, NodeMgr_find_atom(nodes, id), b.back().second));
      });
    } else {
      make(none, id);
    }
    ZelkComponent_add_instantiated_param_contract(d, id);
  });
  // Plain contracts: iterated formulas are expanded, and the parameters
  // they read get their values (the instance no longer declares them); so
  // do plain connections.
  auto reads_values = [&](node_ptr f) {
    Set_t syms = Set_MakeEmpty();
    ZelkNode_get_symbols_in_expr(f, &syms);
    bool found = false;
    for (Set_Iterator_t it = Set_GetFirstIter(syms); !Set_IsEndIter(it) && !found; it = Set_GetNextIter(it)) {
      found = ZelkComponent_get_arch_parameter_value(d, (node_ptr)Set_GetMember(syms, it)) != nullptr;
    }
    Set_ReleaseSet(syms);
    return found;
  };
  auto instantiate = [&](node_ptr f) {
    if (f == nullptr) return f;
    if (reads_values(f)) return rw.rewrite(f, none, true);
    return ZelkNode_contains_iteratives_nodes(f) ? rewrite_formula(rw, f, none) : f;
  };
  each(ZelkComponent_get_contract_list(d), [&](void* e) {
    auto k = (ZelkContract_ptr)e;
    ZelkContract_set_assumption(k, instantiate(ZelkContract_get_assumption(k)));
    ZelkContract_set_guarantee(k, instantiate(ZelkContract_get_guarantee(k)));
  });
  // Definitions too: the parameters with values are no longer declared.
  std::vector<std::pair<node_ptr, node_ptr>> bodies;
  ZelkCompSymbIter_ptr defs = ZelkCompSymbIter_create(d, ZELK_ITER_INTERFACE | ZELK_ITER_REFINEMENT, ZELK_KIND_DEFINE);
  for (; !ZelkCompSymbIter_is_end(defs); ZelkCompSymbIter_next(defs)) {
    node_ptr name = Zelk_get_atom_from_symbol(ZelkCompSymbIter_element(defs));
    node_ptr body = ZelkComponent_get_define_body(d, name);
    if (body != nullptr && reads_values(body)) bodies.emplace_back(name, rw.rewrite(body, none, true));
  }
  ZelkCompSymbIter_destroy(defs);
  for (auto& [name, body] : bodies) ZelkComponent_set_define_body(d, name, body);
  // The constraint and the behaviour: iterated formulas over their values,
  // parameters given theirs.
  node_ptr constraint = ZelkComponent_get_constraint(d);
  if (constraint != nullptr) {
    node_ptr c = instantiate(constraint);
    if (c != constraint) ZelkComponent_set_constraint(d, c);
  }
  if (ZelkComponent_has_behaviour(d)) {
    // The types of the behaviour's variables may read parameters.
    HrcNode_ptr behaviour = ZelkComponent_get_behaviour(d);
    Olist_ptr vars = Olist_create();
    bool retyped = false;
    for (Oiter it = HrcNode_get_state_variables_iter(behaviour); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto entry = (node_ptr)Oiter_element(it);
      node_ptr type = entry != nullptr ? cdr(entry) : nullptr;
      node_ptr t = type != nullptr && reads_values(type) ? rw.rewrite(type, none, true) : type;
      if (t != type) {
        retyped = true;
        insert_assoc(ZelkComponent_get_simple_symb_table(d), ZelkNode_normalize(env, car(entry)), t);
      }
      // New cells: the replaced list's cells are freed.
      Olist_append(vars, entry != nullptr ? NodeMgr_cons(nodes, car(entry), t) : entry);
    }
    if (retyped) {
      HrcNode_replace_state_variables(behaviour, vars);
    } else {
      Olist_destroy(vars);
    }
    using Instantiate = decltype(instantiate);
    ZelkComponent_apply_to_behaviours(
        d, [](ZelkComponent_ptr, node_ptr f, void* data) { return (*static_cast<Instantiate*>(data))(f); },
        &instantiate);
  }
  // Plain connections whose right side reads parameters, except those that
  // give a sub-instance's architecture parameter its value (taken as such
  // when the sub-instance is instantiated).
  std::vector<node_ptr> valued;
  each(ZelkComponent_get_connection_list(d), [&](void* e) {
    auto conn = (node_ptr)e;
    node_ptr left = car(conn);
    if (left != nullptr && node_get_type(left) == DOT && car(left) != nullptr) {
      node_ptr t = sub_type_name(d, ZelkNode_normalize(env, car(left)));
      if (t != nullptr && is_arch_param_of(self, t, cdr(left))) return;
    }
    if (cdr(conn) != nullptr && reads_values(cdr(conn))) valued.push_back(conn);
  });
  for (node_ptr conn : valued) {
    ZelkComponent_remove_connection(d, conn);
    ZelkComponent_add_connection(d, NodeMgr_new_lined_node(nodes, ZELK_CONNECTION, car(conn),
                                                           rw.rewrite(cdr(conn), none, true), node_get_lineno(conn)));
  }

  // Refinements: parametric headers over their bound, items expanded.
  for (auto& [key, v] : entries(ZelkComponent_get_param_refine_assoc(d))) {
    auto header = (node_ptr)key;
    node_ptr name = node_get_type(header) == CONS ? car(header) : header;
    node_ptr rest = node_get_type(header) == CONS ? cdr(header) : nullptr;
    node_ptr guard = rest != nullptr && car(rest) != nullptr ? cdr(car(rest)) : nullptr;
    node_ptr bound = rest != nullptr ? cdr(rest) : nullptr;
    node_ptr index = rest != nullptr && car(rest) != nullptr ? car(car(rest)) : nullptr;
    auto refined = (Set_t)v;  // not every compiler lets a lambda capture a structured binding
    auto add = [&](const Bindings& b, node_ptr id) {
      if (!rw.holds(guard, b)) return;
      node_ptr nid = ZelkNode_normalize(env, id);
      Set_t set = expand_refinedby(rw, refined, b);
      if (find_assoc(ZelkComponent_get_refine_assoc(d), nid) != nullptr) {
        ZelkComponent_update_refinedby(d, nid, set);
      } else {
        ZelkComponent_add_refinedby(d, nid, set);
      }
    };
    if (bound != nullptr && index != nullptr) {
      rw.each_binding(bound, none, [&](const Bindings& b) {
        add(b, NodeMgr_find_node(nodes, ARRAY, NodeMgr_find_atom(nodes, name), b.back().second));
      });
    } else {
      add(none, name);
    }
    ZelkComponent_add_instantiated_param_refinedby(d, header);
  }
  for (auto& [key, v] : entries(ZelkComponent_get_refine_assoc(d))) {
    Set_t set = (Set_t)v;
    bool parametric = false;
    for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      auto item = (node_ptr)Set_GetMember(set, it);
      parametric = parametric || (item != nullptr && node_get_type(item) == ZELK_REFINEDBY_BODY);
    }
    if (parametric) ZelkComponent_update_refinedby(d, (node_ptr)key, expand_refinedby(rw, set, none));
  }
}

// The refining contracts one item stands for under the bindings.
std::vector<node_ptr> expand_refinedby_item(const Rewriter& rw, node_ptr item, const Bindings& b)
{
  std::vector<node_ptr> out;
  if (item == nullptr || node_get_type(item) != ZELK_REFINEDBY_BODY) {
    // As the instantiation writes plain items (see expand_refinedby).
    out.push_back(ZelkNode_normalize(rw.self->env, rw.rewrite(item, b, false)));
    return out;
  }
  node_ptr name = car(item);
  node_ptr guard = nullptr;
  if (name != nullptr && node_get_type(name) == CONS) {
    guard = cdr(name);
    name = car(name);
  }
  rw.each_binding(cdr(item), b, [&](const Bindings& inner) {
    if (!rw.holds(guard, inner)) return;
    out.push_back(ZelkNode_normalize(rw.self->env, rw.rewrite(name, inner, true)));
  });
  return out;
}

/* -------------------------------------------------------- instantiation */

// Values that the constant connections of `d` give to the architecture
// parameters of its sub-instances: instance atom -> (parameter -> value).
hash_ptr values_from_connections(ZelkInstantiator_ptr self, ZelkComponent_ptr d, std::vector<node_ptr>* used)
{
  NodeMgr_ptr nodes = nodes_of(self->env);
  Rewriter rw{self, d, nodes};
  hash_ptr out = new_assoc();
  each(ZelkComponent_get_connection_list(d), [&](void* e) {
    auto conn = (node_ptr)e;
    node_ptr left = car(conn);
    if (left == nullptr || node_get_type(left) != DOT || car(left) == nullptr) return;
    node_ptr inst = ZelkNode_normalize(self->env, car(left));
    node_ptr t = sub_type_name(d, inst);
    if (t == nullptr || !is_arch_param_of(self, t, cdr(left))) return;
    node_ptr v = rw.value(cdr(conn), Bindings());
    if (!is_num(v) && !is_bool_const(v)) {
      insert_assoc(self->not_required, NodeMgr_find_node(nodes, DOT, inst, NodeMgr_find_atom(nodes, cdr(left))),
                   NODE_FROM_INT(1));
      return;
    }
    auto m = (hash_ptr)find_assoc(out, inst);
    if (m == nullptr) {
      m = new_assoc();
      insert_assoc(out, inst, m);
    }
    insert_assoc(m, NodeMgr_find_atom(nodes, cdr(left)), v);
    used->push_back(conn);
  });
  return out;
}

node_ptr instantiate_type(ZelkInstantiator_ptr self, node_ptr type_name, hash_ptr assignment, node_ptr path,
                          bool is_system)
{
  TarvoEnv_ptr env = self->env;
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr tname = NodeMgr_find_atom(nodes, type_name);
  node_ptr key = NodeMgr_find_node(nodes, CONS, tname, canonical(self, assignment));
  auto done = (node_ptr)find_assoc(self->configs, key);
  if (done != nullptr) return done;

  auto templ = (ZelkComponent_ptr)find_assoc(self->templates, tname);
  ZelkComponent_ptr d;
  node_ptr name = tname;
  if (templ == nullptr) {
    // First configuration: the type itself, keeping a copy for later ones.
    d = ZelkSpec_get_component(self->spec, tname);
    if (d == nullptr) return tname;
    const bool parametric = ZelkInstantiator_get_component_arch_parameters(self, d) != nullptr;
    insert_assoc(self->templates, tname, parametric ? (void*)ZelkComponent_copy(d) : kPlainType);
  } else {
    const long n = NODE_TO_INT((node_ptr)find_assoc(self->counters, tname)) + 1;
    insert_assoc(self->counters, tname, NODE_FROM_INT((int)n));
    char* base = Zelk_sprint(env, tname);
    std::string text = std::string(base) + "_" + std::to_string(n);
    free(base);
    name = Zelk_atom(env, text.c_str());
    d = ZelkComponent_copy(templ);
    ZelkComponent_set_name(d, name);
    ZelkSpec_add_component(self->spec, d);
  }
  insert_assoc(self->configs, key, name);
  if (is_system) ZelkSpec_set_system(self->spec, d);
  define_component(self, d, assignment);

  std::vector<node_ptr> used;
  OwnedAssoc from_conn_owner(values_from_connections(self, d, &used), true);
  hash_ptr from_conn = from_conn_owner.h;
  std::vector<std::pair<node_ptr, node_ptr>> subs;
  each(ZelkComponent_get_sub_list(d), [&](void* e) { subs.emplace_back(car((node_ptr)e), cdr((node_ptr)e)); });
  for (auto& [inst, t] : subs) {
    ZelkComponent_ptr st = ZelkSpec_get_component(self->spec, t);
    auto tpl = (ZelkComponent_ptr)find_assoc(self->templates, NodeMgr_find_atom(nodes, t));
    if ((void*)tpl == kPlainType) tpl = nullptr;
    if (st == nullptr && tpl == nullptr) continue;
    node_ptr sub_path = path == nullptr ? ZelkNode_normalize(env, inst)
                                        : NodeMgr_find_node(nodes, DOT, path, ZelkNode_normalize(env, inst));
    OwnedAssoc values_owner(instance_values(self, tpl != nullptr ? tpl : st, sub_path));
    hash_ptr values = values_owner.h;
    auto conn_values = (hash_ptr)find_assoc(from_conn, ZelkNode_normalize(env, inst));
    for (auto& [p, v] : entries(conn_values)) {
      if (find_assoc(values, p) != nullptr) {
        Zelk_warning_or_error_message(env, false, "Error: parameter '%N' already assigned with connections\n",
                                      NodeMgr_find_node(nodes, DOT, sub_path, (node_ptr)p));
      }
      insert_assoc(values, p, v);
    }
    node_ptr got = instantiate_type(self, t, values, sub_path, false);
    if (NodeMgr_find_atom(nodes, got) != NodeMgr_find_atom(nodes, t)) {
      ZelkComponent_update_sub_instance_comptype(d, inst, got);
    }
  }
  for (node_ptr conn : used) ZelkComponent_remove_connection(d, conn);
  return name;
}

}  // namespace

ZelkInstantiator_ptr ZelkInstantiator_create(ZelkSpec_ptr spec, node_ptr assignments)
{
  auto self = new ZelkInstantiator_TAG;
  self->env = env_of(spec);
  self->spec = spec;
  self->values = new_assoc();
  self->arch_params = new_assoc();
  self->templates = new_assoc();
  self->configs = new_assoc();
  self->counters = new_assoc();
  self->used = new_assoc();
  self->not_required = new_assoc();
  self->assignments = assignments;
  // Refused assignments unwind from here: the instantiator goes, and the
  // specification stays with the caller.
  try {
    read_assignments(self, assignments);
  } catch (...) {
    self->spec = nullptr;
    ZelkInstantiator_destroy(self);
    throw;
  }
  return self;
}

void ZelkInstantiator_destroy(ZelkInstantiator_ptr self)
{
  if (self == nullptr) return;
  for (auto& [k, v] : entries(self->arch_params)) Set_ReleaseSet((Set_t)v);
  free_assoc(self->arch_params);
  for (auto& [k, v] : entries(self->templates)) {
    if (v != kPlainType) ZelkComponent_destroy((ZelkComponent_ptr)v);
  }
  free_assoc(self->templates);
  free_assoc(self->configs);
  free_assoc(self->counters);
  free_assoc(self->values);
  free_assoc(self->used);
  free_assoc(self->not_required);
  if (self->spec != nullptr) ZelkSpec_destroy(self->spec);
  delete self;
}

ZelkSpec_ptr ZelkInstantiator_get_zelk_spec(const ZelkInstantiator_ptr self) { return self->spec; }
void ZelkInstantiator_set_zelk_spec(ZelkInstantiator_ptr self, ZelkSpec_ptr spec) { self->spec = spec; }

Set_t ZelkInstantiator_get_component_arch_parameters(const ZelkInstantiator_ptr self, ZelkComponent_ptr c)
{
  return (Set_t)find_assoc(self->arch_params, NodeMgr_find_atom(nodes_of(self->env), type_key(c)));
}

void ZelkInstantiator_instantiate(ZelkInstantiator_ptr self)
{
  ZelkSpecFileScope named(EnvObject_get_environment(ENV_OBJECT(self->spec)));
  std::vector<ZelkComponent_ptr> all;
  for (Oiter it = Olist_first(ZelkSpec_get_component_list(self->spec)); !Oiter_is_end(it); it = Oiter_next(it)) {
    all.push_back((ZelkComponent_ptr)Oiter_element(it));
  }
  bool parametric = false;
  for (ZelkComponent_ptr c : all) {
    collect_component(self, c);
    parametric = parametric || has_param_items(c);
  }
  ZelkComponent_ptr system = ZelkSpec_get_system(self->spec);
  if (system == nullptr) return;
  propagate(self, system);
  for (ZelkComponent_ptr c : all) {
    parametric = parametric || ZelkInstantiator_get_component_arch_parameters(self, c) != nullptr;
  }
  if (!parametric) return;
  OwnedAssoc assignment(instance_values(self, system, nullptr));
  instantiate_type(self, ZelkComponent_get_name(system), assignment.h, nullptr, true);
}

Set_t ZelkInstantiator_get_non_instantiated_parameters(const ZelkInstantiator_ptr self)
{
  NodeMgr_ptr nodes = nodes_of(self->env);
  Set_t out = Set_MakeEmpty();
  for (Oiter it = Olist_first(ZelkSpec_get_component_list(self->spec)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto c = (ZelkComponent_ptr)Oiter_element(it);
    Set_t params = ZelkInstantiator_get_component_arch_parameters(self, c);
    for (Set_Iterator_t p = Set_GetFirstIter(params); !Set_IsEndIter(p); p = Set_GetNextIter(p)) {
      auto name = (node_ptr)Set_GetMember(params, p);
      if (ZelkComponent_get_arch_parameter_value(c, name) != nullptr) continue;
      out = Set_AddMember(out, NodeMgr_find_node(nodes, DOT, ZelkComponent_get_name(c), name));
    }
  }
  return out;
}

void ZelkInstantiator_check_param_instantiations(ZelkInstantiator_ptr self)
{
  Set_t missing = ZelkInstantiator_get_non_instantiated_parameters(self);
  if (Set_IsEmpty(missing)) {
    Set_ReleaseSet(missing);
    return;
  }
  Zelk_warning_or_error_message(self->env, true, "Error: the following parameter were not instantiated:\n");
  for (Set_Iterator_t it = Set_GetFirstIter(missing); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto d = (node_ptr)Set_GetMember(missing, it);
    Zelk_warning_or_error_message(self->env, true, "parameter: '%N', comptype: '%N'", cdr(d), car(d));
  }
  Set_ReleaseSet(missing);
  Zelk_warning_or_error_message(self->env, false, "\n");
}

ZelkInstantiator_ptr Zelk_Instantiate(ZelkSpec_ptr spec, node_ptr assignments)
{
  ZelkInstantiator_ptr self = ZelkInstantiator_create(spec, assignments);
  ZelkInstantiator_instantiate(self);
  return self;
}

Set_t ZelkArchParamHandler_get_component_arch_parameters(const ZelkInstantiator_ptr self, ZelkComponent_ptr c)
{
  return ZelkInstantiator_get_component_arch_parameters(self, c);
}

bool ZelkArchParamHandler_is_component_parametric(const ZelkInstantiator_ptr self, ZelkComponent_ptr c)
{
  return !Set_IsEmpty(ZelkInstantiator_get_component_arch_parameters(self, c));
}

Set_t ZelkArchParamHandler_get_non_instantiated_parameters(const ZelkInstantiator_ptr self)
{
  return ZelkInstantiator_get_non_instantiated_parameters(self);
}

void ZelkSyntacticCheck_check_param_instantiations(ZelkInstantiator_ptr self)
{
  ZelkInstantiator_check_param_instantiations(self);
}

std::vector<node_ptr> ZelkInstantiator_get_unused_params(const ZelkInstantiator_ptr self)
{
  std::vector<std::pair<std::string, node_ptr>> named;
  for (auto& [k, v] : entries(self->values)) {
    if (find_assoc(self->used, (node_ptr)k) != nullptr) continue;
    char* text = Zelk_sprint(self->env, (node_ptr)k);
    named.emplace_back(text, (node_ptr)k);
    free(text);
  }
  std::sort(named.begin(), named.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<node_ptr> out;
  for (auto& [t, n] : named) out.push_back(n);
  return out;
}

namespace {

void collect_required(ZelkInstantiator_ptr self, ZelkComponent_ptr c, node_ptr path, int depth,
                      std::vector<node_ptr>* out)
{
  if (c == nullptr || depth > 1000) return;
  TarvoEnv_ptr env = self->env;
  NodeMgr_ptr nodes = nodes_of(env);
  Set_t params = ZelkInstantiator_get_component_arch_parameters(self, c);
  std::vector<std::pair<std::string, node_ptr>> own;
  for (Set_Iterator_t it = Set_GetFirstIter(params); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto p = (node_ptr)Set_GetMember(params, it);
    if (ZelkComponent_get_arch_parameter_value(c, p) != nullptr) continue;
    node_ptr full = path == nullptr ? p : NodeMgr_find_node(nodes, DOT, path, p);
    if (find_assoc(self->not_required, ZelkNode_normalize(env, full)) != nullptr) continue;
    char* text = Zelk_sprint(env, p);
    own.emplace_back(text, ZelkNode_normalize(env, full));
    free(text);
  }
  std::sort(own.begin(), own.end(), [](auto& a, auto& b) { return a.first < b.first; });
  for (auto& [t, n] : own) out->push_back(n);
  each(ZelkComponent_get_sub_list(c), [&](void* e) {
    node_ptr inst = ZelkNode_normalize(env, car((node_ptr)e));
    ZelkComponent_ptr sub = ZelkSpec_get_component(self->spec, cdr((node_ptr)e));
    collect_required(self, sub, path == nullptr ? inst : NodeMgr_find_node(nodes, DOT, path, inst), depth + 1, out);
  });
}

// s[k].rest as (s, k, rest); false for any other name.
bool split_index(TarvoEnv_ptr env, node_ptr name, std::string* base, long* index, std::string* rest)
{
  char* text = Zelk_sprint(env, name);
  std::string t = text;
  free(text);
  const size_t open = t.find('[');
  if (open == std::string::npos) return false;
  const size_t close = t.find(']', open);
  if (close == std::string::npos) return false;
  char* end = nullptr;
  const long k = strtol(t.c_str() + open + 1, &end, 10);
  if (end != t.c_str() + close) return false;
  *base = t.substr(0, open);
  *index = k;
  *rest = t.substr(close + 1);
  return true;
}

}  // namespace

std::vector<node_ptr> ZelkInstantiator_get_required_params(const ZelkInstantiator_ptr self)
{
  std::vector<node_ptr> out;
  if (self->spec != nullptr) collect_required(self, ZelkSpec_get_system(self->spec), nullptr, 0, &out);
  return out;
}

void ZelkGetRequiredArchParams_print_not_found_parameters(ZelkInstantiator_ptr self, FILE* out, bool keep_ranges)
{
  TarvoEnv_ptr env = self->env;
  std::vector<node_ptr> names = ZelkInstantiator_get_required_params(self);
  std::vector<std::string> items;
  for (size_t i = 0; i < names.size();) {
    std::string base, rest;
    long k = 0;
    if (keep_ranges && split_index(env, names[i], &base, &k, &rest)) {
      // Consecutive elements of one array with the same parameter.
      size_t j = i + 1;
      long hi = k;
      std::string b2, r2;
      long k2 = 0;
      while (j < names.size() && split_index(env, names[j], &b2, &k2, &r2) && b2 == base && r2 == rest &&
             k2 == hi + 1) {
        hi = k2;
        ++j;
      }
      if (hi > k) {
        items.push_back(base + "[" + std::to_string(k) + ".." + std::to_string(hi) + "]" + rest);
        i = j;
        continue;
      }
    }
    char* text = Zelk_sprint(env, names[i]);
    items.push_back(text);
    free(text);
    ++i;
  }
  for (size_t i = 0; i < items.size(); ++i) fprintf(out, "%s%s", i == 0 ? "" : ", ", items[i].c_str());
}

node_ptr ZelkInstantiator_get_values_list(const ZelkInstantiator_ptr self) { return self->assignments; }

std::vector<ZelkRefinementExpansion> ZelkInstantiator_expand_system_refinement(ZelkInstantiator_ptr self,
                                                                               node_ptr header,
                                                                               const std::vector<node_ptr>& items)
{
  TarvoEnv_ptr env = self->env;
  NodeMgr_ptr nodes = nodes_of(env);
  std::vector<ZelkRefinementExpansion> out;
  ZelkComponent_ptr d = self->spec != nullptr ? ZelkSpec_get_system(self->spec) : nullptr;
  if (d == nullptr) return out;
  Rewriter rw{self, d, nodes};
  const bool is_header = header != nullptr && node_get_type(header) == CONS;
  node_ptr name = is_header ? car(header) : header;
  node_ptr rest = is_header ? cdr(header) : nullptr;
  node_ptr guard = rest != nullptr && car(rest) != nullptr ? cdr(car(rest)) : nullptr;
  node_ptr bound = rest != nullptr ? cdr(rest) : nullptr;
  node_ptr index = rest != nullptr && car(rest) != nullptr ? car(car(rest)) : nullptr;
  auto add = [&](const Bindings& b, node_ptr id) {
    if (!rw.holds(guard, b)) return;
    ZelkRefinementExpansion e;
    e.contract = ZelkNode_normalize(env, id);
    for (node_ptr item : items) e.items.push_back(expand_refinedby_item(rw, item, b));
    out.push_back(std::move(e));
  };
  if (bound != nullptr && index != nullptr) {
    rw.each_binding(bound, Bindings(), [&](const Bindings& b) {
      add(b, NodeMgr_find_node(nodes, ARRAY, NodeMgr_find_atom(nodes, name), b.back().second));
    });
  } else {
    add(Bindings(), name);
  }
  return out;
}
