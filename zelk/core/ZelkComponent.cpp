// Component type: record, lifecycle, contracts, assertions, SUBs,
// connections, operations, behaviour and the feature flags.
#include <cstdlib>
#include <vector>

#include "tarvo/core/compile/symb_table/ResolveSymbol.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkValidationProp.h"
#include "zelk/core/ParamZelk.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"

using namespace zelk_int;

namespace {

// The environment must already hold a manager under ENV_EXPR_MANAGER, because the result is cast
// and used without a null test by add_constraint and is_refined.
ExprMgr_ptr exprs(const ZelkComponent_ptr self)
{
  return (ExprMgr_ptr)TarvoEnv_get_value(env_of(self), ENV_EXPR_MANAGER);
}
// Gives the canonical node for an expression. The name-keyed maps of a component are searched by
// node, so a name built elsewhere has to pass through here, or through NodeMgr_find_atom, before
// it can match a key.
node_ptr norm(const ZelkComponent_ptr self, node_ptr n) { return ZelkNode_normalize(env_of(self), n); }

// Releases the sets held as values but leaves the map filled with them. The caller has to clear or
// free the map straight afterwards, as deinit, clear_contracts and set_refine_assoc do, or later
// lookups would return released sets.
void release_sets(hash_ptr map)
{
  for (auto& [k, v] : entries(map)) Set_ReleaseSet((Set_t)v);
}

// Like release_sets, this destroys the values and leaves the entries in place, so the caller must
// clear or free the map next.
void destroy_hrc_map(hash_ptr map)
{
  for (auto& [k, v] : entries(map)) HrcNode_destroy((HrcNode_ptr)v);
}

// Tears down what the component owns: first the objects reached through maps and lists, then the
// containers themselves. The reverse order would lose the last path to the owned objects. Values
// of validation_props are not destroyed here; only the map that holds them is freed.
void zelk_component_deinit(ZelkComponent_ptr self)
{
  // Contracts and operations sit both in a list and in a map. They are destroyed through the map
  // alone, so that none is destroyed twice; an object that is in the list but missing from the map
  // is not reached here.
  for (auto& [k, v] : entries(self->contract_assoc)) ZelkContract_destroy((ZelkContract_ptr)v);
  for (auto& [k, v] : entries(self->operation_assoc)) ZelkOperation_destroy((ZelkOperation_ptr)v);
  release_sets(self->refine_assoc);
  release_sets(self->param_refine_assoc);
  // Parametric connections are destroyed from their list. The set inst_param_connections refers to
  // some of the same objects, so further down only the set is released, not its members.
  for (Oiter it = Olist_first(self->param_connections); !Oiter_is_end(it); it = Oiter_next(it)) {
    ParamZelkConnection_destroy((ParamZelkConnection_ptr)Oiter_element(it));
  }
  for (Oiter it = Olist_first(self->param_contracts); !Oiter_is_end(it); it = Oiter_next(it)) {
    ParamZelkContract_destroy((ParamZelkContract_ptr)Oiter_element(it));
  }
  if (self->behaviour != nullptr) HrcNode_destroy(self->behaviour);
  // This map is created on first use, so null is a normal state and it cannot join the loop over
  // the maps that init_fields creates.
  if (self->ltl2smv_behaviours != nullptr) {
    destroy_hrc_map(self->ltl2smv_behaviours);
    free_assoc(self->ltl2smv_behaviours);
  }
  for (Olist_ptr l : {self->port_decls, self->parameter_decls, self->timer_decls, self->delay_decls,
                      self->contracts, self->ltlspecs, self->ltlspecs_ref, self->operations, self->subs,
                      self->connections, self->param_subs, self->param_ports, self->param_connections,
                      self->param_assumptions, self->param_contracts}) {
    Olist_destroy(l);
  }
  for (hash_ptr m : {self->contract_assoc, self->ltlspec_assoc, self->ltlspec_ref_assoc, self->arch_params,
                     self->operation_assoc, self->port_directions, self->param_port_directions,
                     self->sub_assoc, self->connection_assoc, self->refine_assoc, self->validation_props,
                     self->param_sub_assoc, self->param_port_assoc, self->param_contract_assoc,
                     self->param_refine_assoc, self->simple_symb_table}) {
    free_assoc(m);
  }
  for (Set_t s : {self->sub_operations, self->inst_param_connections, self->inst_param_ports,
                  self->inst_param_contracts, self->inst_param_refinedby}) {
    Set_ReleaseSet(s);
  }
  ZelkSymbTable_destroy(self->symb_table);
  env_object_deinit(ENV_OBJECT(self));
}

// Runs through Object_destroy, because init_fields installs it as the finalizer. The contents go
// first and the record last; calling zelk_component_deinit alone would leave the record allocated.
void zelk_component_finalize(Object_ptr object, void*)
{
  auto self = ZELK_COMPONENT(object);
  zelk_component_deinit(self);
  free(self);
}

// Adapts ZelkComponent_copy to the generic object signature, so that a copy requested through the
// base object is as deep as a direct one.
Object_ptr zelk_component_copy_method(const Object_ptr object)
{
  return OBJECT(ZelkComponent_copy(ZELK_COMPONENT(object)));
}

// Fills every field as a fresh component has it, except the symbol table.
void init_fields(ZelkComponent_ptr self, TarvoEnv_ptr env)
{
  // The base part is set up before the two method pointers are stored, so that the component's own
  // finalize and copy are the ones left in place.
  env_object_init(ENV_OBJECT(self), env);
  OBJECT(self)->finalize = zelk_component_finalize;
  OBJECT(self)->copy = zelk_component_copy_method;
  // No constructor runs on the allocated record, so each container has to be created here:
  // zelk_component_deinit walks these lists, maps and sets without a null test. A container field
  // added to the record belongs both here and in the matching loop there.
  for (Olist_ptr* l : {&self->port_decls, &self->parameter_decls, &self->timer_decls, &self->delay_decls,
                       &self->contracts, &self->ltlspecs, &self->ltlspecs_ref, &self->operations, &self->subs,
                       &self->connections, &self->param_subs, &self->param_ports, &self->param_connections,
                       &self->param_assumptions, &self->param_contracts}) {
    *l = Olist_create();
  }
  for (hash_ptr* m : {&self->contract_assoc, &self->ltlspec_assoc, &self->ltlspec_ref_assoc, &self->arch_params,
                      &self->operation_assoc, &self->port_directions, &self->param_port_directions,
                      &self->sub_assoc, &self->connection_assoc, &self->refine_assoc, &self->validation_props,
                      &self->param_sub_assoc, &self->param_port_assoc, &self->param_contract_assoc,
                      &self->param_refine_assoc, &self->simple_symb_table}) {
    *m = new_assoc();
  }
  for (Set_t* s : {&self->sub_operations, &self->inst_param_connections, &self->inst_param_ports,
                   &self->inst_param_contracts, &self->inst_param_refinedby}) {
    *s = Set_MakeEmpty();
  }
  // The constraint starts as the true expression rather than null. That lets add_constraint
  // conjoin the first formula without a special case, and lets is_refined recognise a component
  // that has been given no constraint.
  self->constraint = ExprMgr_true((ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER));
  self->behaviour = nullptr;
  self->ltl2smv_behaviours = nullptr;
  self->async = false;
  self->name = nullptr;
  self->original_name = nullptr;
  self->stutter_var = Zelk_atom(env, "stutter");
  // Left null because the two callers differ: ZelkComponent_create builds a new table with its
  // layers, while ZelkComponent_copy duplicates the table of its source.
  self->symb_table = nullptr;
  self->has_der = false;
  self->has_event_clock_op = false;
  self->has_at_op = false;
}

// Creates the behaviour node on first demand. Call it only when something is about to be added,
// since a non-null behaviour alone makes has_behaviour and is_refined answer true, even if the
// node is empty.
HrcNode_ptr behaviour(ZelkComponent_ptr self)
{
  if (self->behaviour == nullptr) self->behaviour = HrcNode_create(env_of(self));
  return self->behaviour;
}

// Finds or creates the behaviour node kept for one item. The item is used as the key just as it
// comes, without normalising, so adding, getting and resetting must all be given the same node.
HrcNode_ptr ltl2smv_node(ZelkComponent_ptr self, node_ptr item)
{
  if (self->ltl2smv_behaviours == nullptr) self->ltl2smv_behaviours = new_assoc();
  auto n = (HrcNode_ptr)find_assoc(self->ltl2smv_behaviours, item);
  if (n == nullptr) {
    n = HrcNode_create(env_of(self));
    insert_assoc(self->ltl2smv_behaviours, item, n);
  }
  return n;
}

// Replaces every element of a behaviour section by the function's result.
void apply_to_section(ZelkComponent_ptr self, Oiter (*get)(const HrcNode_ptr),
                      void (*replace)(HrcNode_ptr, Olist_ptr), ZelkComponentRewriteFun fn, void* data)
{
  // Without a behaviour there is nothing to rewrite, and none is created, so a rewrite pass does
  // not turn a component without behaviour into one that has it.
  if (self->behaviour == nullptr) return;
  // The results are gathered in a new list and put in place only after the loop, so the section
  // being iterated does not change under the iterator. The callback's result is stored as
  // returned, in the original order.
  Olist_ptr list = Olist_create();
  for (Oiter it = get(self->behaviour); !Oiter_is_end(it); it = Oiter_next(it)) {
    Olist_append(list, fn(self, (node_ptr)Oiter_element(it), data));
  }
  replace(self->behaviour, list);
}

}  // namespace

/* ------------------------------------------------------------ lifecycle */

ZelkComponent_ptr ZelkComponent_create(TarvoEnv_ptr env)
{
  // Builds an empty component whose name is still null; the caller names it with
  // ZelkComponent_set_name. The symbol table is added after init_fields because that function
  // resets the field to null.
  auto self = ALLOC(ZelkComponent_TAG, 1);
  init_fields(self, env);
  self->symb_table = ZelkSymbTable_create(env);
  SymbTable_set_default_layers_class_name(self->symb_table, "Model Class");
  // Each layer has to be created in the table before it can join the class. All five go into the
  // class that was just made the default one for the table.
  for (const char* layer : {ZELK_INTERFACE_LAYER, ZELK_REFINEMENT_LAYER, ZELK_SUB_COMPONENTS_LAYER,
                            ZELK_SUB_SUB_COMPONENTS_LAYER, ZELK_INTERNAL_LAYER}) {
    SymbTable_create_layer(self->symb_table, layer, SYMB_LAYER_POS_DEFAULT);
    SymbTable_layer_add_to_class(self->symb_table, layer, "Model Class");
  }
  return self;
}

// Frees nothing itself: Object_destroy dispatches to zelk_component_finalize, which empties the
// component and then frees the record. The pointer is invalid afterwards.
void ZelkComponent_destroy(ZelkComponent_ptr self) { Object_destroy(OBJECT(self), nullptr); }

// Makes a component that can be changed and destroyed apart from its source. Containers are
// duplicated, and contracts, operations, parametric connections, parametric contracts, refinement
// sets and behaviours are copied as objects, because each component destroys its own.
ZelkComponent_ptr ZelkComponent_copy(const ZelkComponent_ptr self)
{
  TarvoEnv_ptr env = env_of(self);
  auto copy = ALLOC(ZelkComponent_TAG, 1);
  init_fields(copy, env);
  copy->name = self->name;
  // The copy remembers the name of the component it was taken from, not that component's own
  // original name. If B was copied from A and C is then copied from B, the original name of C is
  // the name B has at that moment.
  copy->original_name = self->name;

  // init_fields has already given the copy empty containers, so each of these helpers disposes of
  // the empty one before storing the duplicate; a plain assignment would lose it.
  auto replace_list = [](Olist_ptr* dst, Olist_ptr src) {
    Olist_destroy(*dst);
    *dst = Olist_copy(src);
  };
  auto replace_map = [](hash_ptr* dst, hash_ptr src) {
    free_assoc(*dst);
    *dst = copy_assoc(src);
  };
  auto replace_set = [](Set_t* dst, Set_t src) {
    Set_ReleaseSet(*dst);
    *dst = Set_Copy(src);
  };
  replace_list(&copy->port_decls, self->port_decls);
  replace_list(&copy->parameter_decls, self->parameter_decls);
  replace_list(&copy->timer_decls, self->timer_decls);
  replace_list(&copy->delay_decls, self->delay_decls);
  replace_list(&copy->subs, self->subs);
  replace_map(&copy->sub_assoc, self->sub_assoc);
  replace_list(&copy->connections, self->connections);
  replace_map(&copy->connection_assoc, self->connection_assoc);
  replace_map(&copy->simple_symb_table, self->simple_symb_table);
  replace_map(&copy->port_directions, self->port_directions);
  replace_map(&copy->param_port_directions, self->param_port_directions);
  replace_map(&copy->validation_props, self->validation_props);
  replace_list(&copy->ltlspecs, self->ltlspecs);
  replace_map(&copy->ltlspec_assoc, self->ltlspec_assoc);
  replace_list(&copy->ltlspecs_ref, self->ltlspecs_ref);
  replace_map(&copy->ltlspec_ref_assoc, self->ltlspec_ref_assoc);
  replace_map(&copy->arch_params, self->arch_params);
  replace_list(&copy->param_ports, self->param_ports);
  replace_map(&copy->param_port_assoc, self->param_port_assoc);
  replace_list(&copy->param_assumptions, self->param_assumptions);
  replace_list(&copy->param_subs, self->param_subs);
  replace_map(&copy->param_sub_assoc, self->param_sub_assoc);
  replace_set(&copy->sub_operations, self->sub_operations);
  replace_set(&copy->inst_param_ports, self->inst_param_ports);
  replace_set(&copy->inst_param_contracts, self->inst_param_contracts);
  replace_set(&copy->inst_param_refinedby, self->inst_param_refinedby);

  // The sets are copied one by one because each component releases the sets in its own refinement
  // map; sharing them would tie the two lifetimes together.
  for (auto& [k, v] : entries(self->refine_assoc)) insert_assoc(copy->refine_assoc, k, Set_Copy((Set_t)v));
  for (auto& [k, v] : entries(self->param_refine_assoc)) {
    insert_assoc(copy->param_refine_assoc, k, Set_Copy((Set_t)v));
  }
  // The maps of operations and contracts are filled with the copied objects first, because the
  // list loops below look the copies up in them. Swapping the steps would fill the lists with
  // nulls.
  for (auto& [k, v] : entries(self->operation_assoc)) {
    insert_assoc(copy->operation_assoc, k, ZelkOperation_copy((ZelkOperation_ptr)v));
  }
  for (auto& [k, v] : entries(self->contract_assoc)) {
    insert_assoc(copy->contract_assoc, k, ZelkContract_copy((ZelkContract_ptr)v));
  }
  // Rebuilds the list in source order from the objects already copied, so that list and map again
  // share one object per operation. The key is the normalised name, the same one add_operation
  // stores under.
  for (Oiter it = Olist_first(self->operations); !Oiter_is_end(it); it = Oiter_next(it)) {
    node_ptr name = norm(self, ZelkOperation_get_name((ZelkOperation_ptr)Oiter_element(it)));
    Olist_append(copy->operations, find_assoc(copy->operation_assoc, name));
  }
  for (Oiter it = Olist_first(self->contracts); !Oiter_is_end(it); it = Oiter_next(it)) {
    // The id can serve as a key without normalising because add_contract writes the normalised id
    // back into the contract. A listed contract whose id is not in the map would put a null in the
    // copied list.
    node_ptr id = ZelkContract_get_id((ZelkContract_ptr)Oiter_element(it));
    Olist_append(copy->contracts, find_assoc(copy->contract_assoc, id));
  }
  for (Oiter it = Olist_first(self->param_connections); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto c = (ParamZelkConnection_ptr)Oiter_element(it);
    ParamZelkConnection_ptr cc = ParamZelkConnection_copy(c);
    Olist_append(copy->param_connections, cc);
    // Membership is carried over object by object. With connections c1 and c2 and only c1 in the
    // source set, the new set holds just the copy of c1. Copying the set itself would leave it
    // pointing at connections that the source destroys.
    if (Set_IsMember(self->inst_param_connections, c)) {
      copy->inst_param_connections = Set_AddMember(copy->inst_param_connections, cc);
    }
  }
  for (Oiter it = Olist_first(self->param_contracts); !Oiter_is_end(it); it = Oiter_next(it)) {
    ZelkComponent_add_param_contract(copy, ParamZelkContract_copy((ParamZelkContract_ptr)Oiter_element(it)));
  }
  copy->constraint = self->constraint;
  copy->async = self->async;
  copy->stutter_var = self->stutter_var;
  copy->has_der = self->has_der;
  copy->has_event_clock_op = self->has_event_clock_op;
  copy->has_at_op = self->has_at_op;
  copy->symb_table = SymbTable_copy(self->symb_table, nullptr);
  // Both behaviour fields stay null when the source has none, so that has_behaviour and is_refined
  // give the same answer for the copy.
  if (self->behaviour != nullptr) copy->behaviour = HrcNode_copy(self->behaviour);
  if (self->ltl2smv_behaviours != nullptr) {
    copy->ltl2smv_behaviours = new_assoc();
    for (auto& [k, v] : entries(self->ltl2smv_behaviours)) {
      insert_assoc(copy->ltl2smv_behaviours, k, HrcNode_copy((HrcNode_ptr)v));
    }
  }
  return copy;
}

// Replaces names, declarations, SUBs, connections, table values and the constraint by their
// canonical nodes, in place and without changing list order. Contracts normalise themselves.
// Assertions, operations and behaviour formulas are left as they are.
void ZelkComponent_normalize(ZelkComponent_ptr self)
{
  self->name = norm(self, self->name);
  for (Olist_ptr l : {self->port_decls, self->parameter_decls, self->timer_decls, self->delay_decls}) {
    for (Oiter it = Olist_first(l); !Oiter_is_end(it); it = Oiter_next(it)) {
      Oiter_set_element(it, norm(self, (node_ptr)Oiter_element(it)));
    }
  }
  for (Oiter it = Olist_first(self->contracts); !Oiter_is_end(it); it = Oiter_next(it)) {
    ZelkContract_normalize((ZelkContract_ptr)Oiter_element(it));
  }
  for (Oiter it = Olist_first(self->param_contracts); !Oiter_is_end(it); it = Oiter_next(it)) {
    ParamZelkContract_normalize((ParamZelkContract_ptr)Oiter_element(it));
  }
  for (Oiter it = Olist_first(self->subs); !Oiter_is_end(it); it = Oiter_next(it)) {
    Oiter_set_element(it, norm(self, (node_ptr)Oiter_element(it)));
  }
  for (Oiter it = Olist_first(self->connections); !Oiter_is_end(it); it = Oiter_next(it)) {
    node_ptr c = (node_ptr)Oiter_element(it);
    // The map is keyed by the left side, and normalising may yield a different node for it. The
    // entry under the old key is therefore removed first and entered again under the new one;
    // otherwise both keys would remain.
    remove_assoc(self->connection_assoc, car(c));
    node_ptr nc = norm(self, c);
    // The checks run on the normalised specification report a connection at
    // its line: a shared node made here has none of its own yet.
    if (nc != nullptr && node_get_lineno(nc) == 0) nc->lineno = node_get_lineno(c);
    Oiter_set_element(it, nc);
    insert_assoc(self->connection_assoc, car(nc), cdr(nc));
  }
  // Only the values change here, so the entries can be stored again under their existing keys,
  // unlike the connections above.
  for (auto& [k, v] : entries(self->sub_assoc)) insert_assoc(self->sub_assoc, k, norm(self, (node_ptr)v));
  for (auto& [k, v] : entries(self->simple_symb_table)) {
    insert_assoc(self->simple_symb_table, k, norm(self, (node_ptr)v));
  }
  self->constraint = norm(self, self->constraint);
}

node_ptr ZelkComponent_get_name(const ZelkComponent_ptr self) { return self->name; }
// Null for a component made by ZelkComponent_create; ZelkComponent_copy sets it to the source's
// name.
node_ptr ZelkComponent_get_original_name(const ZelkComponent_ptr self) { return self->original_name; }
void ZelkComponent_set_name(ZelkComponent_ptr self, node_ptr name) { self->name = norm(self, name); }
char* ZelkComponent_get_name_as_string(const ZelkComponent_ptr self) { return Zelk_sprint(env_of(self), self->name); }

/* ------------------------------------------------------------ contracts */

void ZelkComponent_add_contract(ZelkComponent_ptr self, ZelkContract_ptr contract)
{
  // The normalised id is written back into the contract as well as used as the key.
  // get_contract_refinement and ZelkComponent_copy read the id from the contract and search with
  // it directly, so the two must stay the same node. The component owns the contract from here on
  // and destroys it through the map.
  node_ptr id = norm(self, ZelkContract_get_id(contract));
  ZelkContract_set_id(contract, id);
  Olist_append(self->contracts, contract);
  insert_assoc(self->contract_assoc, id, contract);
}

ZelkContract_ptr ZelkComponent_get_contract(const ZelkComponent_ptr self, node_ptr id)
{
  return (ZelkContract_ptr)find_assoc(self->contract_assoc, norm(self, id));
}

// The list is emptied before the contracts are destroyed, so it never holds dead pointers. The
// refinement sets go too, since they are keyed by ids of contracts that no longer exist.
// Parametric contracts and their refinements are not touched.
void ZelkComponent_clear_contracts(ZelkComponent_ptr self)
{
  Olist_clean(self->contracts);
  for (auto& [k, v] : entries(self->contract_assoc)) ZelkContract_destroy((ZelkContract_ptr)v);
  clear_assoc(self->contract_assoc);
  release_sets(self->refine_assoc);
  clear_assoc(self->refine_assoc);
}

// The component takes over the set: it is released when the contracts are cleared, when the map is
// replaced or when the component is destroyed. The caller must not release it after this call.
void ZelkComponent_add_refinedby(ZelkComponent_ptr self, node_ptr contract_id, Set_t subcontracts)
{
  insert_assoc(self->refine_assoc, NodeMgr_find_atom(nodes_of(env_of(self)), contract_id), subcontracts);
}

void ZelkComponent_update_refinedby(ZelkComponent_ptr self, node_ptr contract_id, Set_t subcontracts)
{
  // The replaced set goes back to the caller, who releases it once done.
  node_ptr key = NodeMgr_find_atom(nodes_of(env_of(self)), contract_id);
  // The result of the removal is dropped, so a caller that has to release the old set must fetch
  // it with get_contract_refinement before calling this function.
  remove_assoc(self->refine_assoc, key);
  insert_assoc(self->refine_assoc, key, subcontracts);
}

Set_t ZelkComponent_get_contract_refinement(const ZelkComponent_ptr self, ZelkContract_ptr contract)
{
  return (Set_t)find_assoc(self->refine_assoc, ZelkContract_get_id(contract));
}

// A contract counts as refined as soon as it has an entry in the map, whatever the set under it
// contains.
bool ZelkComponent_is_contract_refined(const ZelkComponent_ptr self, ZelkContract_ptr contract)
{
  return ZelkComponent_get_contract_refinement(self, contract) != nullptr;
}

// Parametric refinements count as well, so the answer can be true for a component in which
// is_contract_refined is false for each ordinary contract.
bool ZelkComponent_has_contract_refinement(const ZelkComponent_ptr self)
{
  return st_count(self->refine_assoc) > 0 || st_count(self->param_refine_assoc) > 0;
}

Olist_ptr ZelkComponent_get_contract_list(const ZelkComponent_ptr self) { return self->contracts; }
hash_ptr ZelkComponent_get_contract_assoc(const ZelkComponent_ptr self) { return self->contract_assoc; }
void ZelkComponent_set_contract_assoc(ZelkComponent_ptr self, hash_ptr map)
{
  // A null map is ignored and the current one kept. Otherwise only the old map is freed, not the
  // contracts in it. The new map must hold each contract the component is to own, because
  // destruction goes through it.
  if (map == nullptr) return;
  free_assoc(self->contract_assoc);
  self->contract_assoc = map;
}
hash_ptr ZelkComponent_get_refine_assoc(const ZelkComponent_ptr self) { return self->refine_assoc; }
// The old sets are released together with their map, so the new map must bring its own sets and
// not reuse any from the old one.
void ZelkComponent_set_refine_assoc(ZelkComponent_ptr self, hash_ptr map)
{
  release_sets(self->refine_assoc);
  free_assoc(self->refine_assoc);
  self->refine_assoc = map;
}

/* ----------------------------------------------------------- assertions */

namespace {
// The name atom of an assertion: LTLSPEC(name := formula).
node_ptr assertion_name(const ZelkComponent_ptr self, node_ptr assertion)
{
  return NodeMgr_find_atom(nodes_of(env_of(self)), car(car(assertion)));
}
}  // namespace

// Keeps the list and the map of the chosen level in step. The whole assertion node is stored in
// both, since get_assertion takes it apart again to reach the formula.
void ZelkComponent_add_ltlspec(ZelkComponent_ptr self, node_ptr assertion, bool refinement_level)
{
  Olist_append(refinement_level ? self->ltlspecs_ref : self->ltlspecs, assertion);
  insert_assoc(refinement_level ? self->ltlspec_ref_assoc : self->ltlspec_assoc, assertion_name(self, assertion),
               assertion);
}

// Returns the formula, not the assertion node. The interface map is searched first, so a name
// present at both levels gives the interface formula; the refinement map is tried only when
// interface_only is false. An unknown name gives null.
node_ptr ZelkComponent_get_assertion(const ZelkComponent_ptr self, node_ptr name, bool interface_only)
{
  node_ptr key = NodeMgr_find_atom(nodes_of(env_of(self)), name);
  auto a = (node_ptr)find_assoc(self->ltlspec_assoc, key);
  if (a == nullptr && !interface_only) a = (node_ptr)find_assoc(self->ltlspec_ref_assoc, key);
  // For LTLSPEC(p := f), car gives the definition p := f and its cdr gives f.
  return a != nullptr ? cdr(car(a)) : nullptr;
}

// Changes the map alone; the assertion lists keep their elements. The value must be a whole
// LTLSPEC(name := formula) node, because get_assertion unpacks it in that shape.
void ZelkComponent_set_assertion(ZelkComponent_ptr self, node_ptr name, node_ptr assertion, bool interface)
{
  insert_assoc(interface ? self->ltlspec_assoc : self->ltlspec_ref_assoc,
               NodeMgr_find_atom(nodes_of(env_of(self)), name), assertion);
}

Olist_ptr ZelkComponent_get_ltlspec_list(const ZelkComponent_ptr self) { return self->ltlspecs; }
Olist_ptr ZelkComponent_get_ltlspec_ref_list(const ZelkComponent_ptr self) { return self->ltlspecs_ref; }
hash_ptr ZelkComponent_get_ltlspec_assoc(const ZelkComponent_ptr self) { return self->ltlspec_assoc; }
hash_ptr ZelkComponent_get_ltlspec_ref_assoc(const ZelkComponent_ptr self) { return self->ltlspec_ref_assoc; }

/* ----------------------------------------------------------------- SUBs */

void ZelkComponent_declare_sub(ZelkComponent_ptr self, node_ptr sub)
{
  // The instance name is the key and the component type the value, both as shared atoms, so that a
  // later lookup with an equal name reaches the same entry.
  NodeMgr_ptr nodes = nodes_of(env_of(self));
  Olist_append(self->subs, sub);
  insert_assoc(self->sub_assoc, NodeMgr_find_atom(nodes, car(sub)), NodeMgr_find_atom(nodes, cdr(sub)));
}

// The map entry is removed first because it supplies the type needed to rebuild the shared SUB
// node that is then taken out of the list. An unknown instance leaves both containers unchanged.
void ZelkComponent_remove_sub(ZelkComponent_ptr self, node_ptr instance)
{
  NodeMgr_ptr nodes = nodes_of(env_of(self));
  node_ptr key = NodeMgr_find_atom(nodes, instance);
  auto type = (node_ptr)remove_assoc(self->sub_assoc, key);
  if (type == nullptr) return;
  Olist_remove(self->subs, NodeMgr_find_node(nodes, ZELK_SUB, key, type));
}

// Finds the type of an instance, first by its exact name and then, for an array element, by
// comparing it with the declared elements of the same array. Null means that no SUB matches.
node_ptr ZelkComponent_get_sub_type_name(const ZelkComponent_ptr self, node_ptr instance)
{
  TarvoEnv_ptr env = env_of(self);
  // Drops an empty context so that the name has the plain form under which declare_sub stores its
  // keys.
  node_ptr name = ZelkNode_normalize(env, ZelkNode_remove_nil_context_from_expr(env, instance));
  auto type = (node_ptr)find_assoc(self->sub_assoc, name);
  if (type != nullptr) return type;
  if (name == nullptr || node_get_type(name) != ARRAY) return nullptr;
  node_ptr index = cdr(name);
  for (auto& [k, v] : entries(self->sub_assoc)) {
    auto key = (node_ptr)k;
    if (node_get_type(key) != ARRAY || !ZelkNode_symbol_names_equal(car(key), car(name))) continue;
    // A numeric index must match the declared one, while any other index takes the type of the
    // first element found. With a[1] and a[2] declared, a[2] gives its own type, a[3] gives null,
    // and a[i] gives the type of whichever element the map yields first.
    if (node_get_type(index) != NUMBER || ZelkNode_symbol_names_equal(index, cdr(key))) return (node_ptr)v;
  }
  return nullptr;
}

// Builds a new set that the caller has to release. Types are entered as shared atoms, so two SUBs
// of type T contribute one member. Parametric SUBs are included, except those whose type cannot be
// found.
Set_t ZelkComponent_get_sub_component_types(const ZelkComponent_ptr self)
{
  Set_t set = Set_MakeEmpty();
  for (Oiter it = Olist_first(self->subs); !Oiter_is_end(it); it = Oiter_next(it)) {
    node_ptr s = (node_ptr)Oiter_element(it);
    set = Set_AddMember(set, NodeMgr_find_atom(nodes_of(env_of(self)), cdr(s)));
  }
  for (Oiter it = Olist_first(self->param_subs); !Oiter_is_end(it); it = Oiter_next(it)) {
    node_ptr name = ZelkComponent_get_param_sub_name(self, (node_ptr)Oiter_element(it));
    node_ptr type = ZelkComponent_get_param_sub_type(self, name);
    if (type != nullptr) set = Set_AddMember(set, NodeMgr_find_atom(nodes_of(env_of(self)), type));
  }
  return set;
}

// Looks at the ordinary SUBs only. A component that has nothing but parametric SUBs is a leaf
// here, although is_refined reports it as refined.
bool ZelkComponent_is_leaf(const ZelkComponent_ptr self) { return Olist_is_empty(self->subs); }
Olist_ptr ZelkComponent_get_sub_list(const ZelkComponent_ptr self) { return self->subs; }
void ZelkComponent_set_sub_list(ZelkComponent_ptr self, Olist_ptr list)
{
  // Only the list is replaced, not the map from instance to type. A caller that changes the SUBs
  // has to set both, since get_sub_type_name reads the map and get_sub_component_types the list.
  if (self->subs != nullptr) Olist_destroy(self->subs);
  self->subs = list;
}
hash_ptr ZelkComponent_get_sub_type(const ZelkComponent_ptr self) { return self->sub_assoc; }
void ZelkComponent_set_sub_type(ZelkComponent_ptr self, hash_ptr map)
{
  if (map == nullptr) return;
  free_assoc(self->sub_assoc);
  self->sub_assoc = map;
}

/* ---------------------------------------------------------- connections */

void ZelkComponent_add_connection(ZelkComponent_ptr self, node_ptr connection)
{
  // The left side is the map key exactly as given. ZelkComponent_normalize later moves the entry
  // to the canonical node.
  Olist_append(self->connections, connection);
  insert_assoc(self->connection_assoc, car(connection), cdr(connection));
}

void ZelkComponent_remove_connection(ZelkComponent_ptr self, node_ptr connection)
{
  remove_assoc(self->connection_assoc, car(connection));
  Olist_remove(self->connections, connection);
}

// Replaces the right side of the first connection whose left side has the same name as lhs, and
// does nothing if there is none. The element is exchanged in place, so the connection keeps its
// position, which matters to apply_connection. The line numbers of the given nodes are
// overwritten.
void ZelkComponent_update_connection(ZelkComponent_ptr self, node_ptr lhs, node_ptr rhs)
{
  NodeMgr_ptr nodes = nodes_of(env_of(self));
  for (Oiter it = Olist_first(self->connections); !Oiter_is_end(it); it = Oiter_next(it)) {
    node_ptr old = (node_ptr)Oiter_element(it);
    if (!ZelkNode_symbol_names_equal(car(old), lhs)) continue;
    // The new sides carry the lines of the old ones, so that messages about
    // the connection still name where it was written.
    if (lhs != nullptr && car(old) != nullptr) lhs->lineno = node_get_lineno(car(old));
    if (rhs != nullptr && cdr(old) != nullptr) rhs->lineno = node_get_lineno(cdr(old));
    node_ptr fresh = NodeMgr_new_lined_node(nodes, ZELK_CONNECTION, lhs, rhs, node_get_lineno(old));
    Oiter_set_element(it, fresh);
    insert_assoc(self->connection_assoc, lhs, rhs);
    return;
  }
}

// Rewrites a formula by replacing left sides of connections with their right sides. The two
// vectors run in parallel: for x := a and y := b they are x, y and a, b. They are filled from the
// list rather than the map because the substitution takes them in order.
node_ptr ZelkComponent_apply_connection(const ZelkComponent_ptr self, node_ptr formula)
{
  std::vector<node_ptr> lhs, rhs;
  const auto count = (size_t)Olist_get_size(self->connections);
  lhs.reserve(count);
  rhs.reserve(count);
  for (Oiter it = Olist_first(self->connections); !Oiter_is_end(it); it = Oiter_next(it)) {
    node_ptr c = (node_ptr)Oiter_element(it);
    lhs.push_back(car(c));
    rhs.push_back(cdr(c));
  }
  return ZelkNode_substitute_in_order(nodes_of(env_of(self)), formula, lhs, rhs);
}

Olist_ptr ZelkComponent_get_connection_list(const ZelkComponent_ptr self) { return self->connections; }
void ZelkComponent_set_connection_list(ZelkComponent_ptr self, Olist_ptr list)
{
  if (self->connections != nullptr) Olist_destroy(self->connections);
  self->connections = list;
}
hash_ptr ZelkComponent_get_connection_assoc(const ZelkComponent_ptr self) { return self->connection_assoc; }
void ZelkComponent_set_connection_assoc(ZelkComponent_ptr self, hash_ptr map) { self->connection_assoc = map; }

/* ----------------------------------------- operations, validation props */

void ZelkComponent_add_operation(ZelkComponent_ptr self, ZelkOperation_ptr op)
{
  // The component now owns the operation. The normalised name is the key, and ZelkComponent_copy
  // depends on this when it rebuilds the operation list.
  Olist_append(self->operations, op);
  insert_assoc(self->operation_assoc, norm(self, ZelkOperation_get_name(op)), op);
}

ZelkOperation_ptr ZelkComponent_get_operation(const ZelkComponent_ptr self, node_ptr symbol)
{
  // Operations are known by plain atoms, so null, dotted names and array elements are turned away
  // before the search. The list is scanned by name, which lets a symbol that has not been
  // normalised match too.
  if (symbol == nullptr || node_get_type(symbol) != ATOM) return nullptr;
  for (Oiter it = Olist_first(self->operations); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto op = (ZelkOperation_ptr)Oiter_element(it);
    if (ZelkNode_symbol_names_equal(ZelkOperation_get_name(op), symbol)) return op;
  }
  return nullptr;
}

Olist_ptr ZelkComponent_get_operation_list(const ZelkComponent_ptr self) { return self->operations; }
void ZelkComponent_set_operation_list(ZelkComponent_ptr self, Olist_ptr list)
{
  if (self->operations != nullptr) Olist_destroy(self->operations);
  self->operations = list;
}
hash_ptr ZelkComponent_get_operation_assoc(const ZelkComponent_ptr self) { return self->operation_assoc; }
// Frees the old map but not the operations in it. Since the component destroys its operations
// through this map, the new one must contain those it is to own.
void ZelkComponent_set_operation_assoc(ZelkComponent_ptr self, hash_ptr map)
{
  if (self->operation_assoc != nullptr) free_assoc(self->operation_assoc);
  self->operation_assoc = map;
}

void ZelkComponent_add_validation_prop(ZelkComponent_ptr self, ZelkValidationProp_ptr prop)
{
  node_ptr key = NodeMgr_find_atom(nodes_of(env_of(self)), ZelkValidationProp_get_prop_id(prop));
  insert_assoc(self->validation_props, key, prop);
}

ZelkValidationProp_ptr ZelkComponent_get_validation_prop(const ZelkComponent_ptr self, const char* name)
{
  return (ZelkValidationProp_ptr)find_assoc(self->validation_props, Zelk_atom(env_of(self), name));
}

hash_ptr ZelkComponent_get_validation_props_assoc(const ZelkComponent_ptr self) { return self->validation_props; }
bool ZelkComponent_contain_validation_props(const ZelkComponent_ptr self)
{
  return st_count(self->validation_props) > 0;
}

/* ------------------------------------------ constraint, behaviour, async */

node_ptr ZelkComponent_get_constraint(const ZelkComponent_ptr self) { return self->constraint; }
void ZelkComponent_set_constraint(ZelkComponent_ptr self, node_ptr formula) { self->constraint = formula; }
// Conjoins the formula with what is already there: starting from true, adding f and then g leaves
// a constraint equivalent to f & g. set_constraint, in contrast, discards the earlier formula.
void ZelkComponent_add_constraint(ZelkComponent_ptr self, node_ptr formula)
{
  self->constraint = ExprMgr_and(exprs(self), self->constraint, formula);
}

// A null formula is skipped before behaviour() is called, so an absent section does not create a
// behaviour node and change the answer of is_refined. The other five sections follow the same
// rule.
void ZelkComponent_add_init(ZelkComponent_ptr self, node_ptr f)
{
  if (f != nullptr) HrcNode_add_init_expr(behaviour(self), f);
}
void ZelkComponent_add_invar(ZelkComponent_ptr self, node_ptr f)
{
  if (f != nullptr) HrcNode_add_invar_expr(behaviour(self), f);
}
void ZelkComponent_add_trans(ZelkComponent_ptr self, node_ptr f)
{
  if (f != nullptr) HrcNode_add_trans_expr(behaviour(self), f);
}
void ZelkComponent_add_fairness(ZelkComponent_ptr self, node_ptr f)
{
  if (f != nullptr) HrcNode_add_justice_expr(behaviour(self), f);
}
void ZelkComponent_add_compassion(ZelkComponent_ptr self, node_ptr f)
{
  if (f != nullptr) HrcNode_add_compassion_expr(behaviour(self), f);
}
void ZelkComponent_add_urgent(ZelkComponent_ptr self, node_ptr f)
{
  if (f != nullptr) HrcNode_add_urgent_expr(behaviour(self), f);
}

HrcNode_ptr ZelkComponent_get_behaviour(const ZelkComponent_ptr self) { return self->behaviour; }
void ZelkComponent_set_behaviour(ZelkComponent_ptr self, HrcNode_ptr node) { self->behaviour = node; }
bool ZelkComponent_has_behaviour(const ZelkComponent_ptr self) { return self->behaviour != nullptr; }
// Destroys the current behaviour before storing the new one, which set_behaviour does not do. The
// node passed in must therefore not be the current behaviour or belong to it. Null is accepted and
// leaves the component without behaviour.
void ZelkComponent_replace_behaviour(ZelkComponent_ptr self, HrcNode_ptr node)
{
  if (self->behaviour != nullptr) HrcNode_destroy(self->behaviour);
  self->behaviour = node;
}

void ZelkComponent_apply_to_init(ZelkComponent_ptr self, ZelkComponentRewriteFun fn, void* data)
{
  apply_to_section(self, HrcNode_get_init_exprs_iter, HrcNode_replace_init_exprs, fn, data);
}
void ZelkComponent_apply_to_invar(ZelkComponent_ptr self, ZelkComponentRewriteFun fn, void* data)
{
  apply_to_section(self, HrcNode_get_invar_exprs_iter, HrcNode_replace_invar_exprs, fn, data);
}
void ZelkComponent_apply_to_trans(ZelkComponent_ptr self, ZelkComponentRewriteFun fn, void* data)
{
  apply_to_section(self, HrcNode_get_trans_exprs_iter, HrcNode_replace_trans_exprs, fn, data);
}
void ZelkComponent_apply_to_fairness(ZelkComponent_ptr self, ZelkComponentRewriteFun fn, void* data)
{
  apply_to_section(self, HrcNode_get_justice_exprs_iter, HrcNode_replace_justice_exprs, fn, data);
}
void ZelkComponent_apply_to_compassion(ZelkComponent_ptr self, ZelkComponentRewriteFun fn, void* data)
{
  apply_to_section(self, HrcNode_get_compassion_exprs_iter, HrcNode_replace_compassion_exprs, fn, data);
}
void ZelkComponent_apply_to_urgent(ZelkComponent_ptr self, ZelkComponentRewriteFun fn, void* data)
{
  apply_to_section(self, HrcNode_get_urgent_exprs_iter, HrcNode_replace_urgent_exprs, fn, data);
}
// Visits the six sections in a fixed order with the same callback and data, so state kept in data
// carries over from one section to the next.
void ZelkComponent_apply_to_behaviours(ZelkComponent_ptr self, ZelkComponentRewriteFun fn, void* data)
{
  ZelkComponent_apply_to_init(self, fn, data);
  ZelkComponent_apply_to_invar(self, fn, data);
  ZelkComponent_apply_to_trans(self, fn, data);
  ZelkComponent_apply_to_fairness(self, fn, data);
  ZelkComponent_apply_to_compassion(self, fn, data);
  ZelkComponent_apply_to_urgent(self, fn, data);
}

// Unlike ZelkComponent_add_init, this and its sibling functions do not test the expression for
// null, and they create the item's node in any case.
void ZelkComponent_add_ltl2smv_ref_init(ZelkComponent_ptr self, node_ptr item, node_ptr e)
{
  HrcNode_add_init_expr(ltl2smv_node(self, item), e);
}
void ZelkComponent_add_ltl2smv_ref_trans(ZelkComponent_ptr self, node_ptr item, node_ptr e)
{
  HrcNode_add_trans_expr(ltl2smv_node(self, item), e);
}
void ZelkComponent_add_ltl2smv_ref_invar(ZelkComponent_ptr self, node_ptr item, node_ptr e)
{
  HrcNode_add_invar_expr(ltl2smv_node(self, item), e);
}
void ZelkComponent_add_ltl2smv_ref_fairness(ZelkComponent_ptr self, node_ptr item, node_ptr e)
{
  HrcNode_add_justice_expr(ltl2smv_node(self, item), e);
}
void ZelkComponent_add_ltl2smv_ref_compassion(ZelkComponent_ptr self, node_ptr item, node_ptr e)
{
  HrcNode_add_compassion_expr(ltl2smv_node(self, item), e);
}
// Returns null both when nothing was ever recorded and when the item has no node. A query does not
// create one.
HrcNode_ptr ZelkComponent_get_ltl2smv_ref_behaviors(const ZelkComponent_ptr self, node_ptr item)
{
  if (self->ltl2smv_behaviours == nullptr) return nullptr;
  return (HrcNode_ptr)find_assoc(self->ltl2smv_behaviours, item);
}
// Destroys all the nodes but keeps the emptied map for further use; the entries have to be cleared
// because they still point at the destroyed nodes.
void ZelkComponent_reset_ltl2smv_ref_behaviors(ZelkComponent_ptr self)
{
  if (self->ltl2smv_behaviours == nullptr) return;
  destroy_hrc_map(self->ltl2smv_behaviours);
  clear_assoc(self->ltl2smv_behaviours);
}
// Forgets a single item. Removing the entry hands back the node, which is then destroyed, so the
// map is not left with a pointer to it.
void ZelkComponent_reset_ltl2smv_ref_subcomp_behaviors(ZelkComponent_ptr self, node_ptr item)
{
  if (self->ltl2smv_behaviours == nullptr) return;
  auto n = (HrcNode_ptr)remove_assoc(self->ltl2smv_behaviours, item);
  if (n != nullptr) HrcNode_destroy(n);
}

bool ZelkComponent_is_async(const ZelkComponent_ptr self) { return self->async; }
void ZelkComponent_set_async(ZelkComponent_ptr self) { self->async = true; }
void ZelkComponent_unset_async(ZelkComponent_ptr self) { self->async = false; }
node_ptr ZelkComponent_get_stutter_var(const ZelkComponent_ptr self) { return self->stutter_var; }
void ZelkComponent_set_stutter_var(ZelkComponent_ptr self, node_ptr atom) { self->stutter_var = atom; }
// Pairs the stutter variable with the boolean type: the name is in car and the type in cdr.
node_ptr ZelkComponent_get_stutter_var_with_type(const ZelkComponent_ptr self)
{
  NodeMgr_ptr nodes = nodes_of(env_of(self));
  return NodeMgr_cons(nodes, self->stutter_var, Node_find_boolean_type(nodes));
}
node_ptr ZelkComponent_get_stutter_var_resolved(const ZelkComponent_ptr self)
{
  return ZelkNode_concat_contexts(env_of(self), nullptr, self->stutter_var);
}
// The symbol is resolved and reduced to its atom, then compared by address. This works as long as
// stutter_var is the shared atom, so set_stutter_var must be given one too.
bool ZelkComponent_is_stutter_var(const ZelkComponent_ptr self, node_ptr symbol)
{
  node_ptr resolved = ZelkComponent_resolve(self, symbol);
  return Zelk_get_atom_from_symbol(resolved) == self->stutter_var;
}

// True as soon as one thing beyond the interface is present: SUBs, validation properties,
// behaviour, a constraint other than true, connections, contract refinements or parametric SUBs.
// Anything new that can be part of a refinement has to be added to these tests.
bool ZelkComponent_is_refined(const ZelkComponent_ptr self)
{
  if (!Olist_is_empty(self->subs) || ZelkComponent_contain_validation_props(self) || self->behaviour != nullptr) {
    return true;
  }
  if (!ExprMgr_is_true(exprs(self), self->constraint) || st_count(self->connection_assoc) > 0 ||
      ZelkComponent_has_contract_refinement(self)) {
    return true;
  }
  return !Olist_is_empty(self->param_subs);
}

namespace {
// Directions are stored in the map as integers packed into the value pointers, so they are
// unpacked for the comparison. Each call walks the whole map.
int count_code(hash_ptr map, int code)
{
  int n = 0;
  for (auto& [k, v] : entries(map)) n += NODE_TO_INT(v) == code ? 1 : 0;
  return n;
}
}  // namespace

int ZelkComponent_get_input_symbols_num(const ZelkComponent_ptr self)
{
  // Counts ordinary ports only; the directions of parametric ports are kept in a separate map that
  // is not consulted.
  return count_code(self->port_directions, ZELK_INPUT);
}
int ZelkComponent_get_output_symbols_num(const ZelkComponent_ptr self)
{
  return count_code(self->port_directions, ZELK_OUTPUT);
}

Olist_ptr ZelkComponent_get_var_list(const ZelkComponent_ptr self) { return self->port_decls; }
void ZelkComponent_set_var_list(ZelkComponent_ptr self, Olist_ptr list)
{
  if (self->port_decls != nullptr) Olist_destroy(self->port_decls);
  self->port_decls = list;
}
Olist_ptr ZelkComponent_get_frozenvar_list(const ZelkComponent_ptr self) { return self->parameter_decls; }
void ZelkComponent_set_frozenvar_list(ZelkComponent_ptr self, Olist_ptr list)
{
  if (self->parameter_decls != nullptr) Olist_destroy(self->parameter_decls);
  self->parameter_decls = list;
}
Olist_ptr ZelkComponent_get_timer_list(const ZelkComponent_ptr self) { return self->timer_decls; }
Olist_ptr ZelkComponent_get_delay_list(const ZelkComponent_ptr self) { return self->delay_decls; }
bool ZelkComponent_is_there_der(const ZelkComponent_ptr self) { return self->has_der; }
void ZelkComponent_set_is_there_der(ZelkComponent_ptr self) { self->has_der = true; }
void ZelkComponent_unset_is_there_der(ZelkComponent_ptr self) { self->has_der = false; }
bool ZelkComponent_is_there_event_clock_op(const ZelkComponent_ptr self) { return self->has_event_clock_op; }
void ZelkComponent_set_is_there_event_clock_op(ZelkComponent_ptr self) { self->has_event_clock_op = true; }
void ZelkComponent_unset_is_there_event_clock_op(ZelkComponent_ptr self) { self->has_event_clock_op = false; }
bool ZelkComponent_is_there_at_op(const ZelkComponent_ptr self) { return self->has_at_op; }
void ZelkComponent_set_is_there_at_op(ZelkComponent_ptr self) { self->has_at_op = true; }
void ZelkComponent_unset_is_there_at_op(ZelkComponent_ptr self) { self->has_at_op = false; }

hash_ptr ZelkComponent_get_simple_symb_table(const ZelkComponent_ptr self) { return self->simple_symb_table; }
void ZelkComponent_set_simple_symb_table(ZelkComponent_ptr self, hash_ptr map)
{
  if (self->simple_symb_table != nullptr) free_assoc(self->simple_symb_table);
  self->simple_symb_table = map;
}
SymbTable_ptr ZelkComponent_get_symb_table(const ZelkComponent_ptr self) { return self->symb_table; }
void ZelkComponent_set_symb_table(ZelkComponent_ptr self, SymbTable_ptr table)
{
  // The old table is destroyed first, so the new one must be a different table, and pointers to
  // the old one obtained from the getter are no longer valid.
  if (self->symb_table != nullptr) ZelkSymbTable_destroy(self->symb_table);
  self->symb_table = table;
}

node_ptr ZelkImplementation_get_module_instance_name(TarvoEnv_ptr, ZelkComponent_ptr component)
{
  return ZelkComponent_get_name(component);
}

// Events are held in the symbol table as input variables. The name is resolved without a context
// before the test, and an array of input variables counts as an event too.
bool ZelkEvent_is_symbol_event(ZelkComponent_ptr component, node_ptr name)
{
  SymbTable_ptr st = ZelkComponent_get_symb_table(component);
  node_ptr r = ZelkSymbTable_resolve_symbol(st, name, nullptr);
  return SymbTable_is_symbol_input_var(st, r) || SymbTable_is_symbol_input_var_array(st, r);
}

bool ZelkEvent_is_port_boolean(ZelkComponent_ptr component, node_ptr name)
{
  SymbTable_ptr st = ZelkComponent_get_symb_table(component);
  node_ptr r = ZelkSymbTable_resolve_symbol(st, name, nullptr);
  // Being boolean is not enough: the symbol must also be a state variable, which keeps events,
  // declared as input variables, from passing as boolean ports.
  return SymbTable_is_symbol_bool_var(st, r) &&
         (SymbTable_is_symbol_state_var(st, r) || SymbTable_is_symbol_state_var_array(st, r));
}

bool ZelkSyntacticCheck_is_validation_prop_declared(ZelkComponent_ptr c, const char* text)
{
  TarvoEnv_ptr env = env_of(c);
  // The text is turned into a normalised atom because the map is searched by node and not by
  // characters.
  node_ptr name = ZelkNode_normalize(env, Zelk_atom(env, text));
  return find_assoc(ZelkComponent_get_validation_props_assoc(c), name) != nullptr;
}
