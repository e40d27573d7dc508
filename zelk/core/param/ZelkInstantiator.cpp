// Architecture parameters and the instantiation of parametric component
// types under parameter values.
#include "zelk/core/param/ZelkInstantiator.h"

#include <vector>

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/parser/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Set.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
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
};

namespace {

ZelkComponent_ptr original_type(ZelkInstantiator_ptr self, ZelkComponent_ptr c)
{
  (void)self;
  return c;
}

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
}

}  // namespace

ZelkInstantiator_ptr ZelkInstantiator_create(ZelkSpec_ptr spec, node_ptr assignments)
{
  auto self = new ZelkInstantiator_TAG;
  self->env = env_of(spec);
  self->spec = spec;
  self->values = new_assoc();
  self->arch_params = new_assoc();
  NodeMgr_ptr nodes = nodes_of(self->env);
  for (node_ptr l = assignments; l != nullptr; l = cdr(l)) {
    node_ptr a = car(l);
    node_ptr eq = node_get_type(a) == ZELK_PARAM_ASSIGNMENT ? car(a) : a;
    insert_assoc(self->values, ZelkNode_normalize(self->env, car(eq)), ZelkNode_normalize(self->env, cdr(eq)));
  }
  (void)nodes;
  return self;
}

void ZelkInstantiator_destroy(ZelkInstantiator_ptr self)
{
  if (self == nullptr) return;
  for (auto& [k, v] : entries(self->arch_params)) Set_ReleaseSet((Set_t)v);
  free_assoc(self->arch_params);
  free_assoc(self->values);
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
  for (Oiter it = Olist_first(ZelkSpec_get_component_list(self->spec)); !Oiter_is_end(it); it = Oiter_next(it)) {
    collect_component(self, original_type(self, (ZelkComponent_ptr)Oiter_element(it)));
  }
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
