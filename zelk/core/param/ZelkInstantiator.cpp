// Architecture parameters and the instantiation of parametric component
// types under parameter values.
#include "zelk/core/param/ZelkInstantiator.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <functional>
#include <map>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/ZelkImplementation.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/utils/IterationBound.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/ZelkSyntacticCheck.h"
#include "zelk/core/ParamZelk.h"
#include "zelk/core/param/ZelkParamExprResolver.h"
#include "zelk/core/param/ZelkParamFileHandler.h"
#include "zelk/core/param/ZelkParamRewriter.h"
#include "zelk/core/param/ZelkParamUtil.h"
#include "zelk/core/parser/ParamNodes.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkWarning.h"

using namespace zelk_int;
using namespace zelk_param;

// An environment object: the finalizer of its object base is
// ZelkInstantiator_destroy.
struct ZelkInstantiator_TAG : EnvObject_TAG {
  TarvoEnv_ptr env;
  ZelkSpec_ptr spec;                  // owned unless detached
  ZelkParamFileHandler_ptr handler;   // the values (owned)
  bool fully_instantiated;
  hash_ptr arch_params;  // component type name atom -> Set of parameter atoms (owned)
  hash_ptr partial_comps;  // CONS(type name, canonical assignment) -> defined component (owned)
  hash_ptr templates;    // visited: type name atom -> copy of the type before instantiation (owned)
  hash_ptr configs;      // complete components: type name -> (canonical assignment -> instantiated component)
  hash_ptr counters;     // type name atom -> number of extra configurations
  bool check_assumptions;  // a parameter assumption FALSE under the values is an error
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

struct OwnedList {
  NodeMgr_ptr nodes;
  node_ptr l;
  OwnedList(NodeMgr_ptr m, node_ptr x) : nodes(m), l(x) {}
  OwnedList(const OwnedList&) = delete;
  OwnedList& operator=(const OwnedList&) = delete;
  ~OwnedList() { free_list(nodes, l); }
};

node_ptr type_key(ZelkComponent_ptr c)
{
  node_ptr n = ZelkComponent_get_original_name(c);
  return n != nullptr ? n : ZelkComponent_get_name(c);
}

// The architecture parameters found, as DOT(component type, parameter).
struct Collector {
  TarvoEnv_ptr env;
  Set_t found;
};

void add_param(Collector& self, ZelkComponent_ptr c, node_ptr name)
{
  NodeMgr_ptr nodes = nodes_of(self.env);
  node_ptr dot = NodeMgr_find_node(nodes, DOT, NodeMgr_find_atom(nodes, type_key(c)), NodeMgr_find_atom(nodes, name));
  self.found = Set_AddMember(self.found, dot);
}

// The parameters of `c` among the variables of `e` (through DEFINE bodies).
void collect_expr(Collector& self, ZelkComponent_ptr c, node_ptr e, int depth = 0)
{
  if (e == nullptr || depth > 32) return;
  Set_t vars = Set_MakeEmpty();
  zelk_utils_get_vars_on_expr(self.env, e, &vars);
  for (Set_Iterator_t it = Set_GetFirstIter(vars); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto v = (node_ptr)Set_GetMember(vars, it);
    if (!ZelkComponent_is_symbol_declared(c, v)) continue;
    if (ZelkComponent_is_symbol_parameter(c, v)) add_param(self, c, Zelk_get_atom_from_symbol(v));
    else if (ZelkComponent_is_symbol_define(c, v)) collect_expr(self, c, ZelkComponent_get_define_body(c, v), depth + 1);
  }
  Set_ReleaseSet(vars);
}

void collect_bound(Collector& self, ZelkComponent_ptr c, node_ptr bound)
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

void collect_iteratives(Collector& self, ZelkComponent_ptr c, node_ptr e)
{
  if (e == nullptr) return;
  Set_t its = ZelkNode_get_iterative_nodes(e);
  for (Set_Iterator_t it = Set_GetFirstIter(its); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    collect_bound(self, c, cdr((node_ptr)Set_GetMember(its, it)));
  }
  Set_ReleaseSet(its);
}

void collect_refinedby_items(Collector& self, ZelkComponent_ptr c, Set_t set)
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

void collect_component(Collector& self, ZelkComponent_ptr c)
{
  each(ZelkComponent_get_param_ports(c), [&](void* e) {
    auto p = (node_ptr)e;
    collect_expr(self, c, cdr(p));
    node_ptr decl = car(p);
    collect_expr(self, c, ZelkComponent_get_array_port_size_node(c, decl));
    if (node_get_type(decl) == ZELK_DIRECTED_PORT) decl = cdr(decl);
    collect_expr(self, c, cdr(decl));
  });
  each(ZelkComponent_get_param_sub_list(c), [&](void* e) {
    auto s = (node_ptr)e;
    collect_expr(self, c, cdr(s));
    node_ptr part = car(s);
    if (node_get_type(part) == ZELK_SUB_ARRAY) {
      collect_expr(self, c, cdr(car(cdr(part))));
    } else if (node_get_type(part) != ZELK_SUB) {
      printf("invalid sub type!");
      fflush(stdout);
      UTILS_UNREACHABLE();
    }
  });
  each(ZelkComponent_get_param_contracts(c), [&](void* e) {
    auto k = (ParamZelkContract_ptr)e;
    if (ParamZelkContract_get_iteration_bound(k) != nullptr) {
      collect_bound(self, c, IterationBound_get_self_as_node(ParamZelkContract_get_iteration_bound(k)));
    }
    collect_expr(self, c, ParamZelkContract_get_guard(k));
  });
  each(ZelkComponent_get_param_connections(c), [&](void* e) {
    auto k = (ParamZelkConnection_ptr)e;
    collect_expr(self, c, ParamZelkConnection_get_guard(k));
    for (node_ptr b : IterationBound_nodes(ParamZelkConnection_get_iteration_bounds(k))) collect_bound(self, c, b);
  });
  each(ZelkComponent_get_parameter_assumptions(c), [&](void* e) { collect_expr(self, c, (node_ptr)e); });
  // A parametric REFINEDBY header: cons(id, cons(cons(index, guard), bound)).
  for (auto& [k, v] : entries(ZelkComponent_get_param_refine_assoc(c))) {
    auto header = (node_ptr)k;
    node_ptr rest = header != nullptr ? cdr(header) : nullptr;
    if (rest != nullptr) {
      collect_bound(self, c, cdr(rest));
      if (car(rest) != nullptr) collect_expr(self, c, cdr(car(rest)));
    }
    collect_refinedby_items(self, c, (Set_t)v);
  }
  for (auto& [k, v] : entries(ZelkComponent_get_refine_assoc(c))) collect_refinedby_items(self, c, (Set_t)v);
  // Assertions: LTLSPEC(EQDEF(name, formula)), interface then refinement.
  for (Olist_ptr l : {ZelkComponent_get_ltlspec_list(c), ZelkComponent_get_ltlspec_ref_list(c)}) {
    each(l, [&](void* e) {
      auto item = (node_ptr)e;
      if (item != nullptr && car(item) != nullptr) collect_iteratives(self, c, cdr(car(item)));
    });
  }
  each(ZelkComponent_get_contract_list(c), [&](void* e) {
    auto k = (ZelkContract_ptr)e;
    collect_iteratives(self, c, ZelkContract_get_assumption(k));
    collect_iteratives(self, c, ZelkContract_get_guarantee(k));
  });
  collect_iteratives(self, c, ZelkComponent_get_constraint(c));
  struct Visit {
    Collector* self;
  } visit{&self};
  ZelkComponent_apply_to_behaviours(
      c,
      [](ZelkComponent_ptr k, node_ptr f, void* data) {
        collect_iteratives(*static_cast<Visit*>(data)->self, k, f);
        return f;
      },
      &visit);
}


/* ------------------------------------------------- expression rewriting */

// Whether a parametric SUB of the component is still to be decided (a
// defined component keeps its decided ones in the list).
bool has_open_param_subs(ZelkComponent_ptr c)
{
  bool open = false;
  each(ZelkComponent_get_param_sub_list(c), [&](void* e) {
    open = open || !ZelkComponent_is_param_subcomp_instantiated(c, ZelkComponent_get_param_sub_name(c, (node_ptr)e));
  });
  return open;
}

bool has_param_items(ZelkComponent_ptr c)
{
  if (!Olist_is_empty(ZelkComponent_get_param_ports(c)) || has_open_param_subs(c) ||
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
// through connections (s.n := m) become architecture parameters too; the
// children are processed first.
void recognize(ZelkInstantiator_ptr self, ZelkComponent_ptr c, Set_t* visited, int depth = 0)
{
  if (depth > 256) return;
  auto visit = [&](node_ptr left, node_ptr right) {
    if (!ZelkParamUtil_is_subcomp_parameter(self->spec, c, left)) return;
    ZelkComponent_ptr sub = ZelkParamUtil_get_param_subcomp(self->spec, c, car(left));
    if (sub == nullptr || sub == c) return;
    if (!Set_IsMember(*visited, ZelkComponent_get_name(sub))) recognize(self, sub, visited, depth + 1);
    if (!ZelkArchParamHandler_is_an_arch_parameter(self, sub, cdr(left))) return;
    // The parameters of `c` that the right side names itself (a DEFINE
    // of `c` there is no parameter and is not looked into).
    Collector found{self->env, Set_MakeEmpty()};
    Set_t vars = Set_MakeEmpty();
    zelk_utils_get_vars_on_expr(self->env, right, &vars);
    for (Set_Iterator_t it = Set_GetFirstIter(vars); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      auto v = (node_ptr)Set_GetMember(vars, it);
      if (ZelkComponent_is_symbol_declared(c, v) && ZelkComponent_is_symbol_parameter(c, v)) {
        add_param(found, c, Zelk_get_atom_from_symbol(v));
      }
    }
    Set_ReleaseSet(vars);
    ZelkArchParamHandler_add_arch_parameters_from_collector(self, found.found);
    Set_ReleaseSet(found.found);
  };
  each(ZelkComponent_get_param_connections(c), [&](void* e) {
    auto k = (ParamZelkConnection_ptr)e;
    visit(ParamZelkConnection_get_left_side(k), ParamZelkConnection_get_right_side(k));
  });
  each(ZelkComponent_get_connection_list(c), [&](void* e) { visit(car((node_ptr)e), cdr((node_ptr)e)); });
  *visited = Set_AddMember(*visited, ZelkComponent_get_name(c));
}

// The key of a configuration of a type: the type's name and the canonical
// assignment of its architecture parameters.
node_ptr config_key(ZelkInstantiator_ptr self, ZelkComponent_ptr type, node_ptr assignment)
{
  NodeMgr_ptr nodes = nodes_of(self->env);
  node_ptr unique = ZelkParamUtil_get_unique_assignment(self, type, assignment);
  return NodeMgr_find_node(nodes, CONS, NodeMgr_find_atom(nodes, ZelkComponent_get_name(type)), unique);
}

// A map parameter -> value as an assignment: a list of EQDEF(parameter,
// value), the caller freeing its cells (free_list).
node_ptr assignment_list(NodeMgr_ptr nodes, hash_ptr assignment)
{
  node_ptr list = nullptr;
  for (auto& [k, v] : entries(assignment)) {
    list = NodeMgr_cons(nodes, NodeMgr_find_node(nodes, EQDEF, (node_ptr)k, (node_ptr)v), list);
  }
  return list;
}

/* ---------------------------------------------------- component definer */

// An expression that decides the shape of the architecture (a guard, a
// size, a limit of a bound) may read only the architecture parameters of
// its component, its defines (whose bodies are checked in turn), its
// constants and the index variables allowed there (`allowed`, and those
// of the iterative formulas inside it): anything else, a port say, has no
// value when the architecture is instantiated, and the item would be kept
// or dropped at random. Errors leave through the error manager.
void check_param_expr(ZelkInstantiator_ptr self, ZelkComponent_ptr c, node_ptr e,
                      const std::vector<node_ptr>& allowed = {}, int depth = 0)
{
  if (e == nullptr || depth > 32) return;
  TarvoEnv_ptr env = self->env;
  NodeMgr_ptr nodes = nodes_of(env);
  const int line = node_get_lineno(e);
  if (ZelkNode_contains_node_types(ZelkNode_remove_nil_context_from_expr(env, e), 1, DOT)) {
    Zelk_warning_or_error_message(
        env, false,
        "Error at line %d: \nexpression '%N' contains symbols that are not architectural parameters of component '%N'.\n",
        line, e, ZelkComponent_get_name(c));
  }
  Set_t inner = ZelkNode_get_it_index_vars_from_formula(nodes, e);
  Set_t vars = Set_MakeEmpty();
  zelk_utils_get_vars_on_expr(env, e, &vars);
  node_ptr refused = nullptr;
  std::vector<node_ptr> bodies;
  for (Set_Iterator_t it = Set_GetFirstIter(vars); !Set_IsEndIter(it) && refused == nullptr; it = Set_GetNextIter(it)) {
    auto v = (node_ptr)Set_GetMember(vars, it);
    node_ptr atom = NodeMgr_find_atom(nodes, Zelk_get_atom_from_symbol(v));
    if (ZelkComponent_is_symbol_define(c, atom)) {
      bodies.push_back(ZelkComponent_get_define_body(c, atom));
      continue;
    }
    if (ZelkComponent_is_symbol_constant(c, atom) || ZelkArchParamHandler_is_an_arch_parameter(self, c, atom)) continue;
    if (Set_IsMember(inner, atom)) continue;
    bool ok = false;
    for (node_ptr a : allowed) ok = ok || NodeMgr_find_atom(nodes, a) == atom;
    if (!ok) refused = v;
  }
  Set_ReleaseSet(vars);
  Set_ReleaseSet(inner);
  if (refused != nullptr) {
    Zelk_warning_or_error_message(env, false, "Error: line %d, '%N' is not an arch parameter.\n", line, refused);
  }
  for (node_ptr b : bodies) check_param_expr(self, c, b, {}, depth + 1);
}

// The index variable of a bound cons(R1(lower, i), R2(i, upper)), or none.
node_ptr bound_index(node_ptr bound)
{
  if (bound == nullptr || node_get_type(bound) != CONS || car(bound) == nullptr) return nullptr;
  return cdr(car(bound));
}

// The limits of a bound, or of a list of bounds each of which may read the
// indexes of those before it; the indexes are added to `allowed`.
void check_param_bound(ZelkInstantiator_ptr self, ZelkComponent_ptr c, node_ptr bounds, std::vector<node_ptr>& allowed)
{
  for (node_ptr bound : IterationBound_list(bounds)) {
    if (bound == nullptr || node_get_type(bound) != CONS) continue;
    if (car(bound) != nullptr) check_param_expr(self, c, car(car(bound)), allowed);
    if (cdr(bound) != nullptr) check_param_expr(self, c, cdr(cdr(bound)), allowed);
    if (bound_index(bound) != nullptr) allowed.push_back(bound_index(bound));
  }
}
void check_param_bound(ZelkInstantiator_ptr self, ZelkComponent_ptr c, node_ptr bounds)
{
  std::vector<node_ptr> allowed;
  check_param_bound(self, c, bounds, allowed);
}

// The ranges of a declared type (sizes of its array levels, ends of a range).
void check_param_type(ZelkInstantiator_ptr self, ZelkComponent_ptr c, node_ptr type, int depth = 0)
{
  if (type == nullptr || depth > 32) return;
  const int t = node_get_type(type);
  if (t == NON_CONTINUOUS) {
    check_param_type(self, c, car(type), depth + 1);
  } else if (t == ARRAY_TYPE) {
    check_param_type(self, c, car(type), depth + 1);
    check_param_type(self, c, cdr(type), depth + 1);
  } else if (t == TWODOTS) {
    check_param_expr(self, c, car(type));
    check_param_expr(self, c, cdr(type));
  }
}

// The items of a refinement: they may read the index of the contract
// family they refine (`outer`), and the guard of an item its own bound's.
void check_refinedby_items(ZelkInstantiator_ptr self, ZelkComponent_ptr c, Set_t set, node_ptr outer = nullptr)
{
  for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto item = (node_ptr)Set_GetMember(set, it);
    if (item == nullptr || node_get_type(item) != ZELK_REFINEDBY_BODY) continue;
    std::vector<node_ptr> allowed;
    if (outer != nullptr) allowed.push_back(outer);
    check_param_bound(self, c, cdr(item), allowed);
    if (car(item) != nullptr && node_get_type(car(item)) == CONS) check_param_expr(self, c, cdr(car(item)), allowed);
  }
}

// Every expression of the parametric items of `d` that decides the shape
// of the architecture.
void check_param_items(ZelkInstantiator_ptr self, ZelkComponent_ptr d)
{
  each(ZelkComponent_get_param_ports(d), [&](void* e) {
    auto item = (node_ptr)e;
    check_param_expr(self, d, cdr(item));
    node_ptr port = car(item);
    node_ptr decl = node_get_type(port) == ZELK_DIRECTED_PORT ? cdr(port) : port;
    check_param_type(self, d, cdr(decl));
  });
  each(ZelkComponent_get_param_sub_list(d), [&](void* e) {
    auto item = (node_ptr)e;
    check_param_expr(self, d, cdr(item));
    node_ptr part = car(item);
    if (node_get_type(part) == ZELK_SUB_ARRAY) check_param_expr(self, d, cdr(car(cdr(part))));
  });
  each(ZelkComponent_get_param_connections(d), [&](void* e) {
    auto k = (ParamZelkConnection_ptr)e;
    std::vector<node_ptr> indexes;
    for (node_ptr b : IterationBound_nodes(ParamZelkConnection_get_iteration_bounds(k))) {
      check_param_bound(self, d, b, indexes);
    }
    check_param_expr(self, d, ParamZelkConnection_get_guard(k), indexes);
  });
  each(ZelkComponent_get_param_contracts(d), [&](void* e) {
    auto k = (ParamZelkContract_ptr)e;
    IterationBound_ptr kb = ParamZelkContract_get_iteration_bound(k);
    if (kb != nullptr) check_param_bound(self, d, IterationBound_get_self_as_node(kb));
    node_ptr index = ParamZelkContract_get_index_var(k);
    check_param_expr(self, d, ParamZelkContract_get_guard(k),
                     index != nullptr ? std::vector<node_ptr>{index} : std::vector<node_ptr>{});
  });
  for (auto& [key, v] : entries(ZelkComponent_get_param_refine_assoc(d))) {
    auto header = (node_ptr)key;
    node_ptr rest = header != nullptr && node_get_type(header) == CONS ? cdr(header) : nullptr;
    if (rest != nullptr) {
      check_param_bound(self, d, cdr(rest));
      node_ptr index = car(rest) != nullptr ? car(car(rest)) : nullptr;
      if (car(rest) != nullptr) {
        check_param_expr(self, d, cdr(car(rest)), index != nullptr ? std::vector<node_ptr>{index} : std::vector<node_ptr>{});
      }
    }
    node_ptr outer = rest != nullptr && car(rest) != nullptr ? car(car(rest)) : nullptr;
    check_refinedby_items(self, d, (Set_t)v, outer);
  }
  for (auto& [key, v] : entries(ZelkComponent_get_refine_assoc(d))) check_refinedby_items(self, d, (Set_t)v);
}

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

// A guard under bindings and the values known so far: absent or TRUE,
// FALSE, or still reading parameters without a value (open, the residual
// condition through `residual`).
enum class Decision { yes, no, open };
Decision decide(const Rewriter& rw, node_ptr guard, const Bindings& b, node_ptr* residual = nullptr)
{
  if (guard == nullptr) return Decision::yes;
  node_ptr v = rw.value(guard, b);
  if (residual != nullptr) *residual = v;
  if (v != nullptr && node_get_type(v) == FALSEEXP) return Decision::no;
  if (v != nullptr && node_get_type(v) == TRUEEXP) return Decision::yes;
  return Decision::open;
}

// Whether both limits of a bound are known under the bindings; for a list
// of bounds, of every one (a later bound may read the index of an earlier
// one, taken at its lower limit).
bool instantiable(const Rewriter& rw, node_ptr bounds, const Bindings& b)
{
  Bindings cur = b;
  for (node_ptr bound : IterationBound_list(bounds)) {
    node_ptr var;
    long lo, hi;
    if (!rw.range(bound, cur, &var, &lo, &hi)) return false;
    cur.emplace_back(var, num(rw.nodes, lo));
  }
  return true;
}

// Expands the refined-by items of a set into plain contract names. An item
// whose bound or guard still reads parameters without a value stays a
// parametric item, rewritten as far as the values allow.
Set_t get_refinedby_body_defined(const Rewriter& rw, Set_t set, const Bindings& b)
{
  Set_t out = Set_MakeEmpty();
  for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto item = (node_ptr)Set_GetMember(set, it);
    if (item == nullptr || node_get_type(item) != ZELK_REFINEDBY_BODY) {
      out = Set_AddMember(out, ZelkNode_normalize(rw.env, rw.rewrite(item, b, false)));
      continue;
    }
    node_ptr name = car(item);
    node_ptr guard = nullptr;
    if (name != nullptr && node_get_type(name) == CONS) {
      guard = cdr(name);
      name = car(name);
    }
    node_ptr bound = cdr(item);
    if (bound != nullptr && !instantiable(rw, bound, b)) {
      // The guard may read the bound's index: only a FALSE one drops it.
      node_ptr g = nullptr;
      if (decide(rw, guard, b, &g) == Decision::no) continue;
      out = Set_AddMember(out, ParamNodes_create_refinedby_body(rw.nodes, rw.rewrite(name, b, true),
                                                                rw.rewrite(bound, b, true), g));
      continue;
    }
    // An element whose guard holds is the plain name (a kept guard, even
    // TRUE, would leave an item that no refinement check resolves).
    rw.each_binding(bound, b, [&](const Bindings& inner) {
      node_ptr g = nullptr;
      const Decision d = decide(rw, guard, inner, &g);
      if (d == Decision::no) return;
      node_ptr x = ZelkNode_normalize(rw.env, rw.rewrite(name, inner, true));
      out = Set_AddMember(out, d == Decision::yes ? x : ParamNodes_create_refinedby_body(rw.nodes, x, nullptr, g));
    });
  }
  return out;
}

// Applied to each behaviour formula: the rewriting given as data.
template <typename F>
node_ptr resolve_iter_fml(ZelkComponent_ptr, node_ptr f, void* data)
{
  return (*static_cast<F*>(data))(f);
}

void define_component(ZelkInstantiator_ptr self, ZelkComponent_ptr d)
{
  TarvoEnv_ptr env = self->env;
  NodeMgr_ptr nodes = nodes_of(env);
  check_param_items(self, d);
  Rewriter rw{self->env, d, nodes};
  const Bindings none;

  // Ports whose array size or range uses parameters. One that stays
  // parametric is kept resolved as far as the values allow, in the list
  // and in the map of parametric ports.
  std::map<node_ptr, node_ptr> resolved_of;
  auto keep_resolved = [&](node_ptr item) {
    node_ptr resolved = ZelkParamExprResolver_resolve_param_port(self, d, item);
    resolved_of[item] = resolved;
    if (resolved == item) return;
    for (Oiter it = Olist_first(ZelkComponent_get_param_ports(d)); !Oiter_is_end(it); it = Oiter_next(it)) {
      if ((node_ptr)Oiter_element(it) == item) Oiter_set_element(it, resolved);
    }
    hash_ptr map = ZelkComponent_get_param_port_assoc(d);
    for (auto& entry : entries(map)) {
      if ((node_ptr)entry.second == item) insert_assoc(map, (node_ptr)entry.first, resolved);
    }
  };
  // A decided port: the resolved node takes its place too, and both are
  // recorded as instantiated (the type's own node is found again by
  // identity).
  auto settle = [&](node_ptr item) {
    keep_resolved(item);
    ZelkComponent_add_instantiated_param_port(d, item);
    ZelkComponent_add_instantiated_param_port(d, resolved_of[item]);
  };
  OwnedOlist ports(Olist_copy(ZelkComponent_get_param_ports(d)));
  each(ports.l, [&](void* e) {
    auto item = (node_ptr)e;
    if (ZelkComponent_is_param_port_instantiated(d, item)) return;
    // A guard that still reads parameters without a value leaves the port
    // parametric.
    const Decision guard = decide(rw, cdr(item), none);
    if (guard == Decision::open) {
      keep_resolved(item);
      return;
    }
    if (guard == Decision::no) {
      settle(item);
      return;
    }
    node_ptr port = car(item);
    node_ptr decl = node_get_type(port) == ZELK_DIRECTED_PORT ? cdr(port) : port;
    bool ok = true;
    int bad_inner_size = 1;
    node_ptr type = resolve_type(rw, cdr(decl), &ok, &bad_inner_size);
    if (!ok) {
      keep_resolved(item);
      return;
    }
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
        settle(item);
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
    settle(item);
  });

  // SUBs: guards decide, arrays become indexed instances (their sizes
  // kept for the connections over them). Every SUB stays in the parametric
  // list, resolved as far as the values go, so that what it was written as
  // (and whether it is decided) can still be read.
  std::vector<std::pair<node_ptr, int>> sub_sizes;
  OwnedOlist kept_list(Olist_create());
  Olist_ptr kept = kept_list.l;
  each(ZelkComponent_get_param_sub_list(d), [&](void* e) {
    auto item = (node_ptr)e;
    Olist_append(kept, ZelkParamExprResolver_resolve_param_sub(self, d, item));
    const Decision guard = decide(rw, cdr(item), none);
    if (guard != Decision::yes) return;
    node_ptr part = car(item);
    if (node_get_type(part) == ZELK_SUB) {
      node_ptr inst = NodeMgr_find_atom(nodes, car(part));
      // Declared already when this is a defined component defined again.
      if (ZelkComponent_get_sub_type_name(d, inst) != nullptr) return;
      ZelkComponent_declare_sub(d, NodeMgr_find_node(nodes, ZELK_SUB, inst, NodeMgr_find_atom(nodes, cdr(part))));
      return;
    }
    node_ptr size = rw.value(cdr(car(cdr(part))), none);
    if (!is_num(size)) return;
    node_ptr base = NodeMgr_find_atom(nodes, car(car(part)));
    sub_sizes.emplace_back(base, node_get_int(size));
    if (node_get_int(size) > 0 &&
        ZelkComponent_get_sub_type_name(d, NodeMgr_find_node(nodes, ARRAY, base, NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(0), nullptr))) != nullptr) {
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

  // Connections over bounds and with iterated formulas. The bounds whose
  // limits are known are expanded (the last one varies fastest); an element
  // whose guard still reads parameters without a value, or that keeps
  // bounds with unknown limits, becomes a new parametric connection over
  // those bounds. Only the connections present here are visited.
  std::vector<ParamZelkConnection_ptr> param_conns;
  each(ZelkComponent_get_param_connections(d), [&](void* e) { param_conns.push_back((ParamZelkConnection_ptr)e); });
  for (ParamZelkConnection_ptr k : param_conns) {
    if (ZelkComponent_is_param_connection_instantiated(d, k)) continue;
    const int line = node_get_lineno(ParamZelkConnection_get_left_side(k));
    // A connection over bounds is expanded from its normalized form.
    Olist_ptr bounds = ParamZelkConnection_get_iteration_bounds(k);
    if (bounds != nullptr && !Olist_is_empty(bounds)) ParamZelkConnection_normalize(k);
    node_ptr guard = ParamZelkConnection_get_guard(k);
    node_ptr left = ParamZelkConnection_get_left_side(k);
    node_ptr right = ParamZelkConnection_get_right_side(k);
    std::vector<node_ptr> known;
    std::vector<node_ptr> unknown;
    for (node_ptr bound : IterationBound_nodes(ParamZelkConnection_get_iteration_bounds(k))) {
      (instantiable(rw, bound, none) ? known : unknown).push_back(bound);
    }
    const Decision at_start = decide(rw, guard, none);
    const bool guard_false = at_start == Decision::no;
    // Without bounds an open guard leaves the connection as it is; so do
    // bounds none of whose limits are known yet.
    if (known.empty() && unknown.empty() && at_start == Decision::open) continue;
    if (known.empty() && !unknown.empty()) {
      if (guard_false) ZelkComponent_add_instantiated_param_connection(d, k);
      continue;
    }
    bool plain = unknown.empty() || guard_false;
    long elements = 0;
    if (!guard_false) {
      rw.each_binding(known, none, [&](const Bindings& b) {
        ++elements;
        node_ptr residual = nullptr;
        const Decision g = decide(rw, guard, b, &residual);
        if (plain && g == Decision::no) return;
        node_ptr l = rw.rewrite(left, b, false);
        node_ptr r = rewrite_formula(rw, right, b);
        if (plain && g == Decision::yes) {
          node_ptr conn = NodeMgr_new_lined_node(nodes, ZELK_CONNECTION, l, r, line);
          // A left side connected already keeps its first right side in the
          // map; the list holds both, for the checks of double connections.
          if (find_assoc(ZelkComponent_get_connection_assoc(d), l) != nullptr) {
            Olist_append(ZelkComponent_get_connection_list(d), conn);
          } else {
            ZelkComponent_add_connection(d, conn);
          }
          return;
        }
        Olist_ptr rest = Olist_create();
        for (node_ptr u : unknown) Olist_append(rest, rw.rewrite(u, b, true));
        ZelkComponent_add_param_connection(
            d, ParamZelkConnection_create(env, l, r, guard != nullptr ? residual : nullptr, rest));
        plain = false;
      });
    }
    if (unknown.empty() || guard_false || elements > 0) ZelkComponent_add_instantiated_param_connection(d, k);
  }
  // A connection over an array of sub-components whose size is known but
  // whose bound is not: one guarded connection per element of the array.
  param_conns.clear();
  each(ZelkComponent_get_param_connections(d), [&](void* e) { param_conns.push_back((ParamZelkConnection_ptr)e); });
  for (ParamZelkConnection_ptr k : param_conns) {
    if (ZelkComponent_is_param_connection_instantiated(d, k)) continue;
    std::vector<node_ptr> indexes;
    for (node_ptr bound : IterationBound_nodes(ParamZelkConnection_get_iteration_bounds(k))) {
      if (bound != nullptr && car(bound) != nullptr) indexes.push_back(NodeMgr_find_atom(nodes, cdr(car(bound))));
    }
    if (indexes.empty()) continue;
    node_ptr context = ZelkNode_pop_context(env, ParamZelkConnection_get_left_side(k));
    if (context == nullptr || node_get_type(context) != ARRAY || cdr(context) == nullptr) continue;
    if (std::find(indexes.begin(), indexes.end(), NodeMgr_find_atom(nodes, cdr(context))) == indexes.end()) continue;
    node_ptr array = NodeMgr_find_atom(nodes, car(context));
    int size = -1;
    for (auto& entry : sub_sizes) {
      if (entry.first == array) size = entry.second;
    }
    if (size <= 0) continue;
    Olist_ptr expanded = ParamZelkConnection_expand_for_to_if(k, size);
    each(expanded, [&](void* e) { ZelkComponent_add_param_connection(d, (ParamZelkConnection_ptr)e); });
    Olist_destroy(expanded);
    ZelkComponent_add_instantiated_param_connection(d, k);
  }
  // Iterated formulas and parameters in array indexes of plain connections;
  // the list keeps its order.
  std::vector<node_ptr> before;
  std::vector<node_ptr> after;
  bool changed = false;
  each(ZelkComponent_get_connection_list(d), [&](void* e) {
    auto conn = (node_ptr)e;
    before.push_back(conn);
    // The indexes of array elements are evaluated: c[last].o with a define
    // last := n - 1 names an instance once n has its value.
    node_ptr l = ZelkParamExprResolver_eval_array_indexes_in_expr(self, d, rw.rewrite(car(conn), none, false));
    node_ptr r = ZelkParamExprResolver_eval_array_indexes_in_expr(self, d, rewrite_formula(rw, cdr(conn), none));
    // A connection that sets a parameter of a sub-component: its value is
    // evaluated when the parameter is an architecture parameter of the
    // sub-component's type, else only given the known values.
    // (The right side as written, when the rewrite left it, keeps its line
    // numbers for the errors.)
    if (ZelkParamUtil_is_subcomp_parameter(self->spec, d, l)) {
      node_ptr t = sub_type_name(d, ZelkNode_normalize(env, car(l)));
      node_ptr value = ZelkNode_normalize(env, r) == ZelkNode_normalize(env, cdr(conn)) ? cdr(conn) : r;
      r = t != nullptr && is_arch_param_of(self, t, cdr(l))
              ? ZelkParamExprResolver_eval_param_expr(self, d, value, Set_MakeEmpty())
              : ZelkParamExprResolver_resolve_only_arch_params(self, d, value);
    }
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
    IterationBound_ptr kb = ParamZelkContract_get_iteration_bound(k);
    node_ptr bound = kb != nullptr ? IterationBound_get_self_as_node(kb) : nullptr;
    node_ptr index = ParamZelkContract_get_index_var(k);
    auto make = [&](const Bindings& b, node_ptr name) {
      if (!rw.holds(ParamZelkContract_get_guard(k), b)) return;
      ZelkContract_ptr c = ZelkContract_create_from_assertions(env, rewrite_formula(rw, ParamZelkContract_get_assumption(k), b),
                                                               rewrite_formula(rw, ParamZelkContract_get_guarantee(k), b));
      // A part that names an assertion keeps the name.
      if (ParamZelkContract_is_assumption_assertion(k)) {
        ZelkContract_set_assumption_with_assertion(c, ZelkContract_get_assumption_assertion_name(k),
                                                   ZelkContract_get_assumption(c));
      }
      if (ParamZelkContract_is_guarantee_assertion(k)) {
        ZelkContract_set_guarantee_with_assertion(c, ZelkContract_get_guarantee_assertion_name(k),
                                                  ZelkContract_get_guarantee(c));
      }
      ZelkContract_set_id(c, ZelkNode_normalize(env, name));
      if (find_assoc(ZelkComponent_get_contract_assoc(d), ZelkContract_get_id(c)) != nullptr) {
        ZelkContract_destroy(c);
        ZelkSyntacticCheck_check_for_double_definition_inst_contract(env, ZelkComponent_get_contract_assoc(d), name);
        return;
      }
      ZelkComponent_add_contract(d, c);
    };
    // A family whose bound has unknown limits, or whose guard still reads
    // parameters without a value (for some index of the family), stays
    // parametric; a FALSE guard drops it whole.
    node_ptr guard = ParamZelkContract_get_guard(k);
    const bool family = bound != nullptr && index != nullptr;
    const Decision at_start = decide(rw, guard, none);
    if (at_start != Decision::no) {
      if (family && !instantiable(rw, bound, none)) return;
      bool open = !family && at_start == Decision::open;
      if (family) {
        rw.each_binding(bound, none, [&](const Bindings& b) { open = open || decide(rw, guard, b) == Decision::open; });
      }
      if (open) return;
    }
    if (family) {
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
  // A part that names an assertion keeps the name (the assertion itself is
  // instantiated below); its formula, a copy of the assertion's, is
  // instantiated alike so that the component read in memory agrees.
  each(ZelkComponent_get_contract_list(d), [&](void* e) {
    auto k = (ZelkContract_ptr)e;
    node_ptr a = instantiate(ZelkContract_get_assumption(k));
    if (ZelkContract_is_assumption_assertion(k)) {
      ZelkContract_set_assumption_with_assertion(k, ZelkContract_get_assumption_assertion_name(k), a);
    } else {
      ZelkContract_set_assumption(k, a);
    }
    node_ptr g = instantiate(ZelkContract_get_guarantee(k));
    if (ZelkContract_is_guarantee_assertion(k)) {
      ZelkContract_set_guarantee_with_assertion(k, ZelkContract_get_guarantee_assertion_name(k), g);
    } else {
      ZelkContract_set_guarantee(k, g);
    }
  });
  // Assertions, LTLSPEC(name := formula), of the interface and of the
  // refinement: the list element and the component's entry are replaced.
  for (const bool interface : {true, false}) {
    Olist_ptr list = interface ? ZelkComponent_get_ltlspec_list(d) : ZelkComponent_get_ltlspec_ref_list(d);
    for (Oiter it = Olist_first(list); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto item = (node_ptr)Oiter_element(it);
      if (item == nullptr || car(item) == nullptr) continue;
      node_ptr named = car(item);
      node_ptr f = instantiate(cdr(named));
      if (f == cdr(named)) continue;
      node_ptr eq = NodeMgr_new_lined_node(nodes, node_get_type(named), car(named), f, node_get_lineno(named));
      node_ptr replaced = NodeMgr_new_lined_node(nodes, node_get_type(item), eq, cdr(item), node_get_lineno(item));
      Oiter_set_element(it, replaced);
      ZelkComponent_set_assertion(d, car(named), replaced, interface);
    }
  }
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
    ZelkComponent_apply_to_behaviours(d, resolve_iter_fml<decltype(instantiate)>, &instantiate);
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

  // Parameter assumptions under the values: one that fails ends the
  // definition; each is kept as far as the values decide it.
  for (Oiter it = Olist_first(ZelkComponent_get_parameter_assumptions(d)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto f = (node_ptr)Oiter_element(it);
    if (f == nullptr) continue;
    node_ptr r = rw.value(f, none);
    if (self->check_assumptions && r != nullptr && node_get_type(r) == FALSEEXP) {
      Zelk_warning_or_error_message(env, false,
                                    "Error: component instantiation does not respect parameter assumption '%N' at line %d\n",
                                    f, node_get_lineno(f));
    }
    Oiter_set_element(it, r);
  }

  // Refinements: parametric headers over their bound, items expanded.
  struct Reopened {
    node_ptr header, name, index, guard, bound;
    Set_t items;
  };
  std::vector<Reopened> reopened;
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
      Set_t set = get_refinedby_body_defined(rw, refined, b);
      if (auto old = (Set_t)find_assoc(ZelkComponent_get_refine_assoc(d), nid)) {
        ZelkComponent_update_refinedby(d, nid, set);
        if (old != set) Set_ReleaseSet(old);
      } else {
        ZelkComponent_add_refinedby(d, nid, set);
      }
    };
    const bool family = bound != nullptr && index != nullptr;
    node_ptr evaluated = nullptr;
    const Decision at_start = decide(rw, guard, none, &evaluated);
    bool open = false;
    if (at_start != Decision::no) {
      open = family ? !instantiable(rw, bound, none) : at_start == Decision::open;
      if (family && !open) {
        rw.each_binding(bound, none, [&](const Bindings& b) { open = open || decide(rw, guard, b) == Decision::open; });
      }
    }
    if (open) {
      // Still parametric: the clause again, its guard and bound rewritten
      // as far as the values allow and its items defined.
      reopened.push_back({header, name, index, evaluated, family ? rw.rewrite(bound, none, true) : nullptr,
                          get_refinedby_body_defined(rw, refined, none)});
      continue;
    }
    if (family) {
      rw.each_binding(bound, none, [&](const Bindings& b) {
        add(b, NodeMgr_find_node(nodes, ARRAY, NodeMgr_find_atom(nodes, name), b.back().second));
      });
    } else {
      add(none, name);
    }
    ZelkComponent_add_instantiated_param_refinedby(d, name);
  }
  for (const Reopened& r : reopened) {
    ZelkComponent_remove_param_refinedby(d, r.header);
    if (Set_IsEmpty(r.items)) {
      Set_ReleaseSet(r.items);
      continue;
    }
    node_ptr head = NodeMgr_find_node(
        nodes, CONS, r.name,
        NodeMgr_find_node(nodes, CONS, NodeMgr_find_node(nodes, CONS, r.index, r.guard), r.bound));
    ZelkComponent_add_param_refinedby(d, head, r.items);
  }
  for (auto& [key, v] : entries(ZelkComponent_get_refine_assoc(d))) {
    Set_t set = (Set_t)v;
    bool parametric = false;
    for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      auto item = (node_ptr)Set_GetMember(set, it);
      // A plain item may read parameters too (s[n - 1].g): it is given
      // their values, as the instance no longer declares them.
      parametric = parametric || (item != nullptr && (node_get_type(item) == ZELK_REFINEDBY_BODY || reads_values(item)));
    }
    if (!parametric) continue;
    Set_t defined = get_refinedby_body_defined(rw, set, none);
    ZelkComponent_update_refinedby(d, (node_ptr)key, defined);
    if (defined != set) Set_ReleaseSet(set);
  }
}

// The refining contracts one item stands for under the bindings.
std::vector<node_ptr> expand_refinedby_item(const Rewriter& rw, node_ptr item, const Bindings& b)
{
  std::vector<node_ptr> out;
  if (item == nullptr || node_get_type(item) != ZELK_REFINEDBY_BODY) {
    // As the instantiation writes plain items (see get_refinedby_body_defined).
    out.push_back(ZelkNode_normalize(rw.env, rw.rewrite(item, b, false)));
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
    out.push_back(ZelkNode_normalize(rw.env, rw.rewrite(name, inner, true)));
  });
  return out;
}

/* -------------------------------------------------------- instantiation */

// Empties the complete-component cache (the maps of the types' own
// configurations; the instantiated components belong to the specification).
void clear_configs(ZelkInstantiator_ptr self)
{
  for (auto& [k, v] : entries(self->configs)) free_assoc((hash_ptr)v);
  clear_assoc(self->configs);
}

}  // namespace

ZelkComponent_ptr ZelkParamCompDefiner_define_component(ZelkInstantiator_ptr self, ZelkComponent_ptr c,
                                                        node_ptr assignment)
{
  node_ptr key = config_key(self, c, assignment);
  auto done = (ZelkComponent_ptr)find_assoc(self->partial_comps, key);
  if (done != nullptr) return done;
  ZelkComponent_ptr d = ZelkComponent_copy(c);
  // Cached before it is defined: an error while defining it leaves it to
  // the instantiator, which frees the cache.
  insert_assoc(self->partial_comps, key, d);
  // Only the values of c's own architecture parameters, those of the key.
  if (cdr(key) != nullptr) ZelkComponent_add_arch_parameters_from_cons(d, cdr(key));
  define_component(self, d);
  return d;
}

namespace {

// A plain connection s.p := e of `d` that gives the architecture parameter
// p of the sub-instance s a value: s normalized, p, and e evaluated; false
// for any other connection.
bool param_value_connection(ZelkInstantiator_ptr self, ZelkComponent_ptr d, node_ptr conn, node_ptr* inst,
                            node_ptr* param, node_ptr* value)
{
  node_ptr left = car(conn);
  if (!ZelkParamUtil_is_subcomp_parameter(self->spec, d, left)) return false;
  *inst = ZelkNode_normalize(self->env, car(left));
  node_ptr t = sub_type_name(d, *inst);
  if (t == nullptr || !is_arch_param_of(self, t, cdr(left))) return false;
  *param = NodeMgr_find_atom(nodes_of(self->env), cdr(left));
  *value = ZelkParamExprResolver_eval_param_expr(self, d, cdr(conn), Set_MakeEmpty());
  return true;
}

bool is_constant(node_ptr v) { return is_num(v) || is_bool_const(v); }

// The values an instance takes from its connections (instance -> list of
// EQDEF(parameter, value)) as a map parameter -> value.
hash_ptr connection_values(hash_ptr from_connections, node_ptr inst)
{
  hash_ptr out = new_assoc();
  for (node_ptr l = (node_ptr)find_assoc(from_connections, inst); l != nullptr; l = cdr(l)) {
    insert_assoc(out, car(car(l)), cdr(car(l)));
  }
  return out;
}

// The complete components of the type named `tname`, by canonical
// assignment.
hash_ptr configs_of(ZelkInstantiator_ptr self, node_ptr tname)
{
  auto of_type = (hash_ptr)find_assoc(self->configs, tname);
  if (of_type == nullptr) {
    of_type = new_assoc();
    insert_assoc(self->configs, tname, of_type);
  }
  return of_type;
}

// Instantiates the component type `c` (a component of the specification, or
// the visited copy of a type) under the assignment; the name of the type
// the instance uses. A type met for the first time takes the place of `c`
// in the specification (and `c` is destroyed); a further configuration of
// a type already instantiated is added as a new type named after the
// counter of its type.
node_ptr instantiate_type(ZelkInstantiator_ptr self, ZelkComponent_ptr c, hash_ptr assignment, int depth)
{
  TarvoEnv_ptr env = self->env;
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr tname = NodeMgr_find_atom(nodes, ZelkComponent_get_name(c));
  if (depth == 0) return tname;
  OwnedList list(nodes, assignment_list(nodes, assignment));
  ZelkComponent_ptr d = ZelkComponent_copy(ZelkParamCompDefiner_define_component(self, c, list.l));
  node_ptr name = tname;
  if (find_assoc(self->counters, tname) != nullptr) {
    const long n = NODE_TO_INT((node_ptr)find_assoc(self->counters, tname));
    char* base = Zelk_sprint(env, tname);
    std::string text = std::string(base) + "_" + std::to_string(n);
    free(base);
    name = Zelk_atom(env, text.c_str());
    ZelkComponent_set_name(d, name);
    ZelkSpec_add_component(self->spec, d);
  } else {
    const bool is_system = ZelkSpec_get_system(self->spec) == c;
    ZelkSpec_remove_component(self->spec, c);
    ZelkSpec_add_component(self->spec, d);
    if (is_system) ZelkSpec_set_system(self->spec, d);
    ZelkComponent_destroy(c);
  }
  insert_assoc(configs_of(self, tname), ZelkParamUtil_get_unique_assignment(self, d, list.l), d);

  OwnedAssoc from_conn_owner(ZelkInstantiator_get_params_value_from_connections(self, d));
  hash_ptr from_conn = from_conn_owner.h;
  // The connections that give those values, found (and removed below)
  // before the SUBs take the names of their configurations: once renamed,
  // the sub-type's parameters are no longer found, the connection stays and
  // names a parameter the instantiated type no longer has (the connections
  // s[i].k := ... of ParamRefinement.ElementsOfAnElementChosenByAParameter
  // end in "'s[1].k' is not defined"; e2e/zelk/div_zero_line names a wrong
  // line for its division by zero).
  std::vector<node_ptr> used;
  each(ZelkComponent_get_connection_list(d), [&](void* e) {
    node_ptr inst, param, value;
    if (param_value_connection(self, d, (node_ptr)e, &inst, &param, &value) && is_constant(value)) {
      used.push_back((node_ptr)e);
    }
  });
  std::vector<std::pair<node_ptr, node_ptr>> subs;
  each(ZelkComponent_get_sub_list(d), [&](void* e) { subs.emplace_back(car((node_ptr)e), cdr((node_ptr)e)); });
  ZelkParamFileHandler_ptr h = self->handler;
  for (auto& [inst, t] : subs) {
    node_ptr tatom = NodeMgr_find_atom(nodes, t);
    ZelkComponent_ptr st = ZelkSpec_get_component(self->spec, t);
    auto visited = (ZelkComponent_ptr)find_assoc(self->templates, tatom);
    if (st == nullptr && visited == nullptr) continue;
    Set_t params = ZelkInstantiator_get_component_arch_parameters(self, st != nullptr ? st : visited);
    // The instance's values: those of the file, and those the connections
    // give (not both).
    node_ptr saved = ZelkParamFileHandler_get_context(h);
    ZelkParamFileHandler_add_instance_to_context(h, ZelkNode_normalize(env, inst));
    OwnedAssoc values_owner(ZelkParamFileHandler_get_subinst_parameters(h, params, nullptr));
    hash_ptr values = values_owner.h;
    OwnedAssoc conn_owner(connection_values(from_conn, ZelkNode_normalize(env, inst)));
    ZelkParamFileHandler_check_subinst_assignments(h, values,
                                                   (node_ptr)find_assoc(from_conn, ZelkNode_normalize(env, inst)));
    for (auto& [p, v] : entries(conn_owner.h)) insert_assoc(values, p, v);
    node_ptr got = tatom;
    if (visited == nullptr) {
      insert_assoc(self->templates, tatom, ZelkComponent_copy(st));
      got = instantiate_type(self, st, values, depth - 1);
    } else if (params != nullptr && !Set_IsEmpty(params)) {
      OwnedList values_list(nodes, assignment_list(nodes, values));
      auto found = (ZelkComponent_ptr)find_assoc(configs_of(self, tatom),
                                                 ZelkParamUtil_get_unique_assignment(self, visited, values_list.l));
      if (found != nullptr) {
        got = NodeMgr_find_atom(nodes, ZelkComponent_get_name(found));
      } else {
        const long n = NODE_TO_INT((node_ptr)find_assoc(self->counters, tatom)) + 1;
        insert_assoc(self->counters, tatom, NODE_FROM_INT((int)n));
        got = instantiate_type(self, visited, values, depth - 1);
      }
    }
    ZelkParamFileHandler_set_context(h, saved);
    ZelkComponent_update_sub_instance_comptype(d, inst, got);
  }
  // The constant values now live in the instantiated types.
  for (node_ptr conn : used) ZelkComponent_remove_connection(d, conn);
  return name;
}

}  // namespace

ZelkInstantiator_ptr ZelkInstantiator_create(ZelkSpec_ptr spec, ZelkParamFileHandler_ptr handler)
{
  auto self = new ZelkInstantiator_TAG;
  env_object_init(ENV_OBJECT(self), env_of(spec));
  self->finalize = [](Object_ptr o, void*) { ZelkInstantiator_destroy((ZelkInstantiator_ptr)o); };
  self->copy = nullptr;  // an instantiation context is not copied
  self->env = env_of(spec);
  self->spec = spec;
  self->handler = handler != nullptr ? handler : ZelkParamFileHandler_create_from_cons(self->env, nullptr);
  self->fully_instantiated = false;
  self->arch_params = new_assoc();
  self->partial_comps = new_assoc();
  self->templates = new_assoc();
  self->configs = new_assoc();
  self->counters = new_assoc();
  self->check_assumptions = true;
  return self;
}

void ZelkInstantiator_destroy(ZelkInstantiator_ptr self)
{
  if (self == nullptr) return;
  for (auto& [k, v] : entries(self->arch_params)) Set_ReleaseSet((Set_t)v);
  free_assoc(self->arch_params);
  for (auto& [k, v] : entries(self->partial_comps)) ZelkComponent_destroy((ZelkComponent_ptr)v);
  free_assoc(self->partial_comps);
  for (auto& [k, v] : entries(self->templates)) {
    ZelkComponent_destroy((ZelkComponent_ptr)v);
  }
  free_assoc(self->templates);
  clear_configs(self);
  free_assoc(self->configs);
  free_assoc(self->counters);
  if (self->handler != nullptr) ZelkParamFileHandler_destroy(self->handler);
  if (self->spec != nullptr) ZelkSpec_destroy(self->spec);
  env_object_deinit(ENV_OBJECT(self));
  delete self;
}

ZelkSpec_ptr ZelkInstantiator_get_zelk_spec(const ZelkInstantiator_ptr self) { return self->spec; }
void ZelkInstantiator_set_zelk_spec(ZelkInstantiator_ptr self, ZelkSpec_ptr spec) { self->spec = spec; }
ZelkParamFileHandler_ptr ZelkInstantiator_get_param_file_handler(const ZelkInstantiator_ptr self)
{
  return self->handler;
}
void ZelkInstantiator_set_param_file_handler(ZelkInstantiator_ptr self, ZelkParamFileHandler_ptr handler)
{
  if (handler == self->handler) return;
  if (self->handler != nullptr) ZelkParamFileHandler_destroy(self->handler);
  self->handler = handler;
}
ZelkParamFileHandler_ptr ZelkInstantiator_release_param_file_handler(ZelkInstantiator_ptr self)
{
  ZelkParamFileHandler_ptr h = self->handler;
  self->handler = nullptr;
  return h;
}
void ZelkInstantiator_clear_configuration_maps(ZelkInstantiator_ptr self)
{
  for (auto& [k, v] : entries(self->templates)) ZelkComponent_destroy((ZelkComponent_ptr)v);
  clear_assoc(self->templates);
  clear_configs(self);
  clear_assoc(self->counters);
}
hash_ptr ZelkInstantiator_get_arch_param_assoc(const ZelkInstantiator_ptr self) { return self->arch_params; }
hash_ptr ZelkInstantiator_get_partial_comp_cache(const ZelkInstantiator_ptr self) { return self->partial_comps; }
bool ZelkInstantiator_is_fully_instantiated(const ZelkInstantiator_ptr self) { return self->fully_instantiated; }
void ZelkInstantiator_set_check_assumptions(ZelkInstantiator_ptr self, bool check)
{
  self->check_assumptions = check;
}

Set_t ZelkInstantiator_get_component_arch_parameters(const ZelkInstantiator_ptr self, ZelkComponent_ptr c)
{
  return (Set_t)find_assoc(self->arch_params, NodeMgr_find_atom(nodes_of(self->env), type_key(c)));
}

void ZelkInstantiator_preprocess_arch_parameters(ZelkInstantiator_ptr self)
{
  Set_t found = ArchParameterCollector_collect(self->spec);
  ZelkArchParamHandler_add_arch_parameters_from_collector(self, found);
  Set_ReleaseSet(found);
  ZelkArchParamHandler_recognize_arch_parameters(self);
}

hash_ptr ZelkInstantiator_get_params_value_from_connections(ZelkInstantiator_ptr self, ZelkComponent_ptr c)
{
  NodeMgr_ptr nodes = nodes_of(self->env);
  hash_ptr out = new_assoc();
  each(ZelkComponent_get_connection_list(c), [&](void* e) {
    node_ptr inst, param, value;
    if (!param_value_connection(self, c, (node_ptr)e, &inst, &param, &value)) return;
    if (!is_constant(value)) {
      ZelkParamFileHandler_add_not_required_parameter(self->handler, NodeMgr_find_node(nodes, DOT, inst, param));
      return;
    }
    node_ptr list = NodeMgr_find_node(nodes, CONS, NodeMgr_find_node(nodes, EQDEF, param, value),
                                      (node_ptr)find_assoc(out, inst));
    insert_assoc(out, inst, list);
  });
  return out;
}

void ZelkInstantiator_instantiate_component_levels(ZelkInstantiator_ptr self, ZelkSpec_ptr spec,
                                                   ZelkComponent_ptr component, int depth)
{
  ZelkSpec_ptr saved = self->spec;
  self->spec = spec;
  OwnedAssoc assignment(ZelkParamFileHandler_get_subinst_parameters(
      self->handler, ZelkInstantiator_get_component_arch_parameters(self, component), nullptr));
  instantiate_type(self, component, assignment.h, depth);
  ZelkSyntacticCheck_check_param_declarations(spec);
  // The constant values now live in the instantiated types: the plain
  // connections that give them go from every component (the instantiated
  // ones dropped theirs already, before their SUBs were renamed).
  for (Oiter it = Olist_first(ZelkSpec_get_component_list(spec)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto c = (ZelkComponent_ptr)Oiter_element(it);
    std::vector<node_ptr> constant;
    each(ZelkComponent_get_connection_list(c), [&](void* e) {
      node_ptr inst, param, value;
      if (param_value_connection(self, c, (node_ptr)e, &inst, &param, &value) && is_constant(value)) {
        constant.push_back((node_ptr)e);
      }
    });
    for (node_ptr conn : constant) ZelkComponent_remove_connection(c, conn);
  }
  self->spec = saved;
}

void ZelkInstantiator_instantiate(ZelkInstantiator_ptr self)
{
  ZelkSpecFileScope named(EnvObject_get_environment(ENV_OBJECT(self->spec)));
  ZelkComponent_ptr system = ZelkSpec_get_system(self->spec);
  if (system == nullptr) return;
  bool parametric = false;
  for (Oiter it = Olist_first(ZelkSpec_get_component_list(self->spec)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto c = (ZelkComponent_ptr)Oiter_element(it);
    parametric = parametric || has_param_items(c) || ZelkInstantiator_get_component_arch_parameters(self, c) != nullptr;
  }
  if (!parametric) return;
  ZelkInstantiator_instantiate_component_levels(self, self->spec, system, -1);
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

ZelkInstantiator_ptr Zelk_Instantiate(ZelkSpec_ptr spec, ZelkParamFileHandler_ptr handler)
{
  ZelkInstantiator_ptr self = ZelkInstantiator_create(spec, handler);
  ZelkInstantiator_preprocess_arch_parameters(self);
  ZelkInstantiator_instantiate(self);
  return self;
}

/* ------------------------------------------------- architecture parameters */

Set_t ArchParameterCollector_collect(ZelkSpec_ptr spec)
{
  Collector col{env_of(spec), Set_MakeEmpty()};
  for (Oiter it = Olist_first(ZelkSpec_get_component_list(spec)); !Oiter_is_end(it); it = Oiter_next(it)) {
    collect_component(col, (ZelkComponent_ptr)Oiter_element(it));
  }
  return col.found;
}

hash_ptr ZelkArchParamHandler_get_arch_param_assoc(const ZelkInstantiator_ptr self) { return self->arch_params; }

void ZelkArchParamHandler_add_arch_parameters_from_collector(ZelkInstantiator_ptr self, Set_t found)
{
  NodeMgr_ptr nodes = nodes_of(self->env);
  for (Set_Iterator_t it = Set_GetFirstIter(found); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto dot = (node_ptr)Set_GetMember(found, it);
    node_ptr key = NodeMgr_find_atom(nodes, car(dot));
    auto set = (Set_t)find_assoc(self->arch_params, key);
    set = Set_AddMember(set, NodeMgr_find_atom(nodes, cdr(dot)));
    insert_assoc(self->arch_params, key, set);
  }
}

void ZelkArchParamHandler_recognize_arch_parameters(ZelkInstantiator_ptr self)
{
  ZelkComponent_ptr system = ZelkSpec_get_system(self->spec);
  if (system == nullptr) return;
  Set_t visited = Set_MakeEmpty();
  recognize(self, system, &visited);
  Set_ReleaseSet(visited);
}

bool ZelkArchParamHandler_is_an_arch_parameter(const ZelkInstantiator_ptr self, ZelkComponent_ptr c, node_ptr expr)
{
  Set_t set = ZelkInstantiator_get_component_arch_parameters(self, c);
  return set != nullptr && Set_IsMember(set, ZelkNode_normalize(self->env, expr));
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
    if (Set_IsMember(ZelkParamFileHandler_get_not_required_parameters(self->handler), ZelkNode_normalize(env, full))) {
      continue;
    }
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

// The required names below a component for the listing of parameters
// without value: each architecture parameter under the instance path, then
// the SUBs in list order, consecutive elements of one array whose instances
// have one type visited once under the range of their indexes.
void collect_listed(ZelkInstantiator_ptr self, ZelkComponent_ptr c, node_ptr path, int depth, Set_t* out)
{
  if (c == nullptr || depth > 1000) return;
  TarvoEnv_ptr env = self->env;
  NodeMgr_ptr nodes = nodes_of(env);
  Set_t params = ZelkInstantiator_get_component_arch_parameters(self, c);
  for (Set_Iterator_t it = Set_GetFirstIter(params); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto p = (node_ptr)Set_GetMember(params, it);
    *out = Set_AddMember(*out, ZelkNode_normalize(env, path == nullptr ? p : NodeMgr_find_node(nodes, DOT, path, p)));
  }
  std::vector<std::pair<node_ptr, node_ptr>> subs;  // (instance, type name)
  each(ZelkComponent_get_sub_list(c), [&](void* e) {
    subs.emplace_back(ZelkNode_normalize(env, car((node_ptr)e)), NodeMgr_find_atom(nodes, cdr((node_ptr)e)));
  });
  auto element = [](node_ptr inst, node_ptr* base, int* index) {
    if (inst == nullptr || node_get_type(inst) != ARRAY || cdr(inst) == nullptr || node_get_type(cdr(inst)) != NUMBER) {
      return false;
    }
    *base = car(inst);
    *index = node_get_int(cdr(inst));
    return true;
  };
  for (size_t i = 0; i < subs.size();) {
    node_ptr inst = subs[i].first;
    node_ptr type = subs[i].second;
    node_ptr base = nullptr;
    int lo = 0;
    size_t j = i + 1;
    if (element(inst, &base, &lo)) {
      int hi = lo;
      node_ptr next_base = nullptr;
      int next = 0;
      while (j < subs.size() && subs[j].second == type && element(subs[j].first, &next_base, &next) &&
             next_base == base && next == hi + 1) {
        hi = next;
        ++j;
      }
      if (hi > lo) inst = NodeMgr_find_node(nodes, ARRAY, base, NodeMgr_find_node(nodes, TWODOTS, num(nodes, lo), num(nodes, hi)));
    }
    collect_listed(self, ZelkSpec_get_component(self->spec, type), path == nullptr ? inst : NodeMgr_find_node(nodes, DOT, path, inst),
                   depth + 1, out);
    i = j;
  }
}

// Takes out of the not-found names every parameter that the instantiated
// component of an instance holds a value of, from `c` down.
void remove_valued(ZelkInstantiator_ptr self, ZelkComponent_ptr c, node_ptr path, int depth)
{
  if (c == nullptr || depth > 1000) return;
  TarvoEnv_ptr env = self->env;
  NodeMgr_ptr nodes = nodes_of(env);
  Set_t params = ZelkInstantiator_get_component_arch_parameters(self, c);
  for (Set_Iterator_t it = Set_GetFirstIter(params); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto p = (node_ptr)Set_GetMember(params, it);
    if (ZelkComponent_get_arch_parameter_value(c, p) == nullptr) continue;
    ZelkParamFileHandler_remove_from_not_founds(
        self->handler, ZelkNode_normalize(env, path == nullptr ? p : NodeMgr_find_node(nodes, DOT, path, p)));
  }
  each(ZelkComponent_get_sub_list(c), [&](void* e) {
    node_ptr inst = ZelkNode_normalize(env, car((node_ptr)e));
    ZelkComponent_ptr sub = ZelkSpec_get_component(self->spec, cdr((node_ptr)e));
    remove_valued(self, sub, path == nullptr ? inst : NodeMgr_find_node(nodes, DOT, path, inst), depth + 1);
  });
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
  Set_t names = Set_MakeEmpty();
  ZelkComponent_ptr system = self->spec != nullptr ? ZelkSpec_get_system(self->spec) : nullptr;
  collect_listed(self, system, nullptr, 0, &names);
  Set_t previous = ZelkParamFileHandler_get_not_found_parameters(self->handler);
  ZelkParamFileHandler_set_not_found_parameters(self->handler, names);
  Set_ReleaseSet(previous);
  // Parameters the connections set need no value: taken out of the ranges
  // of the grouped instances too (s[1].k out of s[0..2].k). A plain set
  // difference leaves the range whole, and specs/param_required_groups.jov
  // with -X listed s[1].k, which the parent's connection sets.
  Set_t not_required = ZelkParamFileHandler_get_not_required_parameters(self->handler);
  for (Set_Iterator_t it = Set_GetFirstIter(not_required); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    ZelkParamFileHandler_remove_from_not_founds(self->handler, (node_ptr)Set_GetMember(not_required, it));
  }
  remove_valued(self, system, nullptr, 0);
  ZelkParamFileHandler_print_not_found_parameters(self->handler, out, keep_ranges);
}

std::vector<ZelkRefinementExpansion> ZelkInstantiator_expand_system_refinement(ZelkInstantiator_ptr self,
                                                                               node_ptr header,
                                                                               const std::vector<node_ptr>& items)
{
  TarvoEnv_ptr env = self->env;
  NodeMgr_ptr nodes = nodes_of(env);
  std::vector<ZelkRefinementExpansion> out;
  ZelkComponent_ptr d = self->spec != nullptr ? ZelkSpec_get_system(self->spec) : nullptr;
  if (d == nullptr) return out;
  Rewriter rw{self->env, d, nodes};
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
