// Component parametric items: parametric SUBs, ports, connections,
// contracts and REFINEDBY clauses, parameter assumptions and the values of
// architecture parameters.
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ParamZelk.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk/core/utils/ZelkNode.h"

using namespace zelk_int;

namespace {

// Keeps a component's parametric items, meaning SUBs, ports, connections, contracts and REFINEDBY
// clauses whose sizes or guards may depend on architecture parameters, together with the values
// given to those parameters. An item is appended to a list, which keeps declaration order, or
// entered in a map under a normalized name for lookup, and often both. Separate sets record which
// items have been instantiated, so marking an item leaves its declaration in place. Parameter
// values are stored first, and the update of the parameter assumptions then writes them into the
// formulas. Names go through the same normalization when stored and when looked up, as otherwise
// equal names could miss each other.
node_ptr norm(const ZelkComponent_ptr self, node_ptr n) { return ZelkNode_normalize(env_of(self), n); }
// Drops an empty context before normalizing, so that a name written with a null context and the
// bare name lead to the same map key.
node_ptr clean(const ZelkComponent_ptr self, node_ptr n)
{
  return norm(self, ZelkNode_remove_nil_context_from_expr(env_of(self), n));
}
ExprMgr_ptr exprs(const ZelkComponent_ptr self)
{
  return (ExprMgr_ptr)TarvoEnv_get_value(env_of(self), ENV_EXPR_MANAGER);
}

// The parametric SUB declared under the name, an element by its base.
node_ptr find_param_sub(const ZelkComponent_ptr self, node_ptr name)
{
  // The exact name is tried before the base. For s[2] the map is asked for s[2] and then for s, so
  // an array declared once under s answers for its elements.
  node_ptr n = clean(self, name);
  auto d = (node_ptr)find_assoc(self->param_sub_assoc, n);
  if (d == nullptr && n != nullptr && node_get_type(n) == ARRAY) d = (node_ptr)find_assoc(self->param_sub_assoc, car(n));
  return d;
}

// A SUB in sub_assoc is an ordinary one, either declared as such or produced by define_array_var.
// The lookups below test this first, because an element such as s[0] still finds the parametric
// declaration of s through its base.
bool is_plain_sub(const ZelkComponent_ptr self, node_ptr name)
{
  return find_assoc(self->sub_assoc, clean(self, name)) != nullptr;
}

}  // namespace

Olist_ptr ZelkComponent_get_param_sub_list(const ZelkComponent_ptr self) { return self->param_subs; }
void ZelkComponent_set_param_sub_list(ZelkComponent_ptr self, Olist_ptr list)
{
  // The component owns this list, so the old one is destroyed before the new one takes its place.
  // Passing the list already held would leave a destroyed list installed.
  if (self->param_subs != nullptr) Olist_destroy(self->param_subs);
  self->param_subs = list;
}
hash_ptr ZelkComponent_get_param_sub_assoc(const ZelkComponent_ptr self) { return self->param_sub_assoc; }
void ZelkComponent_set_param_sub_assoc(ZelkComponent_ptr self, hash_ptr map)
{
  // A null map is ignored and the present one kept, so the lookups have a map to search.
  if (map == nullptr) return;
  free_assoc(self->param_sub_assoc);
  self->param_sub_assoc = map;
}

// List and map must grow together: the list gives declaration order, the map serves
// find_param_sub. The declaration is a pair with the SUB or SUB array in its car and the guard in
// its cdr, the guard being null when there is none.
void ZelkComponent_add_param_sub(ZelkComponent_ptr self, node_ptr declaration)
{
  Olist_append(self->param_subs, declaration);
  insert_assoc(self->param_sub_assoc, ZelkComponent_get_param_sub_name(self, declaration), declaration);
}

node_ptr ZelkComponent_get_param_sub_name(const ZelkComponent_ptr self, node_ptr declaration)
{
  node_ptr part = car(declaration);
  // A SUB array wraps its name one level deeper: its car is the pair of name and component type
  // and its cdr the array type, while a plain SUB holds name and type directly.
  node_ptr name = node_get_type(part) == ZELK_SUB_ARRAY ? car(car(part)) : car(part);
  return NodeMgr_find_atom(nodes_of(env_of(self)), name);
}

node_ptr ZelkComponent_get_param_sub_type(const ZelkComponent_ptr self, node_ptr name)
{
  node_ptr d = find_param_sub(self, name);
  if (d == nullptr) return nullptr;
  node_ptr part = car(d);
  switch (node_get_type(part)) {
    case ZELK_SUB_ARRAY: return cdr(car(part));
    case ZELK_SUB: return cdr(part);
    default: UTILS_UNREACHABLE();
  }
}

// Gives the declaration only while the name has no ordinary SUB. Once define_array_var has entered
// s[0], asking for s[0] gives null although s is still declared as parametric.
node_ptr ZelkComponent_get_param_subcomp(const ZelkComponent_ptr self, node_ptr name)
{
  if (is_plain_sub(self, name)) return nullptr;
  return find_param_sub(self, name);
}

bool ZelkComponent_is_param_subcomponent(const ZelkComponent_ptr self, node_ptr name)
{
  return ZelkComponent_get_param_subcomp(self, name) != nullptr;
}

node_ptr ZelkComponent_get_param_subcomp_guard(const ZelkComponent_ptr self, node_ptr name)
{
  node_ptr d = ZelkComponent_get_param_subcomp(self, name);
  // Null has two meanings here, no parametric SUB under the name or one without a guard. Use
  // ZelkComponent_is_param_subcomponent to tell them apart.
  return d != nullptr ? cdr(d) : nullptr;
}

bool ZelkComponent_is_subcomponent_array(const ZelkComponent_ptr self, node_ptr name)
{
  node_ptr d = find_param_sub(self, name);
  return d != nullptr && node_get_type(car(d)) == ZELK_SUB_ARRAY;
}

node_ptr ZelkComponent_get_sub_array_type(const ZelkComponent_ptr self, node_ptr name)
{
  node_ptr d = find_param_sub(self, name);
  if (d == nullptr || node_get_type(car(d)) != ZELK_SUB_ARRAY) return nullptr;
  return cdr(car(car(d)));
}

// Returns the size as an expression node, which may still mention parameters. The range is written
// 0 to size, so its right bound is the number of elements and not the last index: TWODOTS(0, 4)
// yields the node 4.
node_ptr ZelkComponent_get_sub_array_size_node(const ZelkComponent_ptr self, node_ptr name)
{
  node_ptr d = find_param_sub(self, name);
  if (d == nullptr || node_get_type(car(d)) != ZELK_SUB_ARRAY) return nullptr;
  node_ptr array_type = cdr(car(d));  // ARRAY_TYPE(TWODOTS(0, size), BOOLEAN)
  return cdr(car(array_type));
}

int ZelkComponent_get_sub_array_size(const ZelkComponent_ptr self, node_ptr name)
{
  node_ptr size = ZelkComponent_get_sub_array_size_node(self, name);
  // Only a literal number counts as a size. An expression that has not been evaluated, or a name
  // that is no SUB array, gives -1, so callers must test for it before using the result as a
  // count.
  return size != nullptr && node_get_type(size) == NUMBER ? node_get_int(size) : -1;
}

bool ZelkComponent_is_param_subcomp_instantiated(const ZelkComponent_ptr self, node_ptr name)
{
  if (is_plain_sub(self, name)) return true;
  node_ptr d = find_param_sub(self, name);
  if (d == nullptr) return false;
  node_ptr guard = cdr(d);
  // A guard other than constant true settles the answer alone. Constant false counts as
  // instantiated, since the SUB is decided to be absent and nothing is left to expand; a guard
  // that still depends on parameters means not yet.
  if (guard != nullptr && !ExprMgr_is_true(exprs(self), guard)) return ExprMgr_is_false(exprs(self), guard);
  if (node_get_type(car(d)) == ZELK_SUB) return true;
  // With no guard or a true one, an array is settled once its size is a literal number, whereas a
  // single SUB has nothing further to resolve.
  node_ptr size = cdr(car(cdr(car(d))));
  return size != nullptr && node_get_type(size) == NUMBER;
}

void ZelkComponent_define_array_var(ZelkComponent_ptr self, node_ptr name, node_ptr type_name, int count)
{
  NodeMgr_ptr nodes = nodes_of(env_of(self));
  node_ptr type = NodeMgr_find_atom(nodes, type_name);
  // Indices start at 0, so a count of 3 adds name[0], name[1] and name[2], and a count of 0 or
  // less adds nothing. Map and list are both filled because is_plain_sub reads the map while
  // update_sub_instance_comptype walks the list.
  for (int i = 0; i < count; ++i) {
    node_ptr elem = NodeMgr_find_node(nodes, ARRAY, NodeMgr_find_atom(nodes, name),
                                      NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(i), nullptr));
    insert_assoc(self->sub_assoc, elem, type);
    Olist_append(self->subs, NodeMgr_find_node(nodes, ZELK_SUB, elem, type));
  }
}

void ZelkComponent_update_sub_instance_comptype(ZelkComponent_ptr self, node_ptr instance, node_ptr type_name)
{
  NodeMgr_ptr nodes = nodes_of(env_of(self));
  for (Oiter it = Olist_first(self->subs); !Oiter_is_end(it); it = Oiter_next(it)) {
    node_ptr s = (node_ptr)Oiter_element(it);
    // Only the first SUB with an equal name is changed. Its list entry is replaced in position, so
    // the order of SUBs stays, and the map is brought to the same type. With no match nothing
    // happens.
    if (!ZelkNode_symbol_names_equal(car(s), instance)) continue;
    Oiter_set_element(it, NodeMgr_find_node(nodes, ZELK_SUB, car(s), type_name));
    insert_assoc(self->sub_assoc, NodeMgr_find_atom(nodes, car(s)), NodeMgr_find_atom(nodes, type_name));
    return;
  }
}

/* ------------------------------------------------------ parametric ports */

void ZelkComponent_add_param_port(ZelkComponent_ptr self, node_ptr param_port)
{
  // The declaration sits in the car of the parametric port. A parameter is a name and type and is
  // treated as an input; a directed port carries its direction code in the car and the port
  // itself, again name and type, in the cdr.
  NodeMgr_ptr nodes = nodes_of(env_of(self));
  node_ptr decl = car(param_port);
  node_ptr name;
  int code;
  switch (node_get_type(decl)) {
    case ZELK_PARAMETER:
      name = car(decl);
      code = ZELK_INPUT;
      break;
    case ZELK_DIRECTED_PORT:
      name = car(cdr(decl));
      code = node_get_int(decl);
      break;
    default: UTILS_UNREACHABLE();
  }
  Olist_append(self->param_ports, param_port);
  insert_assoc(self->param_port_assoc, NodeMgr_find_atom(nodes, name), param_port);
  ZelkComponent_set_param_var_direction(self, name, code);
}

node_ptr ZelkComponent_get_param_port(const ZelkComponent_ptr self, node_ptr name)
{
  return (node_ptr)find_assoc(self->param_port_assoc, NodeMgr_find_atom(nodes_of(env_of(self)), name));
}
bool ZelkComponent_is_param_port(const ZelkComponent_ptr self, node_ptr name)
{
  return ZelkComponent_get_param_port(self, name) != nullptr;
}
Olist_ptr ZelkComponent_get_param_ports(const ZelkComponent_ptr self) { return self->param_ports; }
hash_ptr ZelkComponent_get_param_port_assoc(const ZelkComponent_ptr self) { return self->param_port_assoc; }
void ZelkComponent_set_param_var_direction(ZelkComponent_ptr self, node_ptr name, int code)
{
  insert_assoc(self->param_port_directions, clean(self, name), NODE_FROM_INT(code));
}
int ZelkComponent_get_param_var_direction(const ZelkComponent_ptr self, node_ptr name)
{
  // A name without an entry gives null from the map and therefore 0 here, so a missing direction
  // is not reported as an error.
  return NODE_TO_INT(find_assoc(self->param_port_directions, clean(self, name)));
}
void ZelkComponent_add_instantiated_param_port(ZelkComponent_ptr self, node_ptr param_port)
{
  self->inst_param_ports = Set_AddMember(self->inst_param_ports, param_port);
}
bool ZelkComponent_is_param_port_instantiated(const ZelkComponent_ptr self, node_ptr param_port)
{
  // Membership is tested on the declaration node that was added, not on the port's name, so
  // callers pass the same node they gave when marking it.
  return Set_IsMember(self->inst_param_ports, param_port);
}

// Accepts a port or parameter declaration, or else a pair with the type in its cdr. The result is
// the right bound of the array's range as written, so a range TWODOTS(0, n) gives the node n, and
// null is returned for a type that is no array over a range.
node_ptr ZelkComponent_get_array_port_size_node(const ZelkComponent_ptr self, node_ptr declaration)
{
  node_ptr type;
  switch (node_get_type(declaration)) {
    case ZELK_DIRECTED_PORT:
    case ZELK_PORT:
    case ZELK_PARAMETER: type = ZelkComponent_get_port_type(self, declaration); break;
    default: type = cdr(declaration);
  }
  if (type == nullptr || node_get_type(type) != ARRAY_TYPE) return nullptr;
  node_ptr range = car(type);
  if (range == nullptr || node_get_type(range) != TWODOTS) return nullptr;
  return cdr(range);
}

/* ---------------------------------------- parametric connections, contracts */

void ZelkComponent_add_param_connection(ZelkComponent_ptr self, ParamZelkConnection_ptr c)
{
  Olist_append(self->param_connections, c);
}
Olist_ptr ZelkComponent_get_param_connections(const ZelkComponent_ptr self) { return self->param_connections; }
// Only the pointer changes; the list held before is not destroyed here, unlike in the setter for
// parametric SUBs.
void ZelkComponent_set_param_connections(ZelkComponent_ptr self, Olist_ptr list) { self->param_connections = list; }
void ZelkComponent_add_instantiated_param_connection(ZelkComponent_ptr self, ParamZelkConnection_ptr c)
{
  self->inst_param_connections = Set_AddMember(self->inst_param_connections, c);
}
bool ZelkComponent_is_param_connection_instantiated(const ZelkComponent_ptr self, ParamZelkConnection_ptr c)
{
  return Set_IsMember(self->inst_param_connections, c);
}
Set_t ZelkComponent_get_inst_pconnection_set(const ZelkComponent_ptr self) { return self->inst_param_connections; }
void ZelkComponent_set_inst_pconnection_set(ZelkComponent_ptr self, Set_t set) { self->inst_param_connections = set; }
Set_t ZelkComponent_get_inst_pcontract_set(const ZelkComponent_ptr self) { return self->inst_param_contracts; }
void ZelkComponent_set_inst_pcontract_set(ZelkComponent_ptr self, Set_t set) { self->inst_param_contracts = set; }
Set_t ZelkComponent_get_inst_prefinedy_set(const ZelkComponent_ptr self) { return self->inst_param_refinedby; }

void ZelkComponent_add_param_contract(ZelkComponent_ptr self, ParamZelkContract_ptr contract)
{
  // The id is normalized here and again in get_param_contract, and the two must stay alike for the
  // contract to be found.
  insert_assoc(self->param_contract_assoc, norm(self, ParamZelkContract_get_id(contract)), contract);
  Olist_append(self->param_contracts, contract);
}

ParamZelkContract_ptr ZelkComponent_get_param_contract(const ZelkComponent_ptr self, node_ptr id)
{
  node_ptr n = norm(self, id);
  auto c = (ParamZelkContract_ptr)find_assoc(self->param_contract_assoc, n);
  // An element id falls back to its base: c[1] is looked up as such and then as c, which finds the
  // contract declared for the whole array.
  if (c == nullptr && n != nullptr && node_get_type(n) == ARRAY) {
    c = (ParamZelkContract_ptr)find_assoc(self->param_contract_assoc, car(n));
  }
  return c;
}

Olist_ptr ZelkComponent_get_param_contracts(const ZelkComponent_ptr self) { return self->param_contracts; }
hash_ptr ZelkComponent_get_param_contract_assoc(const ZelkComponent_ptr self) { return self->param_contract_assoc; }
void ZelkComponent_add_instantiated_param_contract(ZelkComponent_ptr self, node_ptr id)
{
  self->inst_param_contracts = Set_AddMember(self->inst_param_contracts, norm(self, id));
}
bool ZelkComponent_is_param_contract_instantiated(const ZelkComponent_ptr self, node_ptr id)
{
  return Set_IsMember(self->inst_param_contracts, norm(self, id));
}

void ZelkComponent_add_param_refinedby(ZelkComponent_ptr self, node_ptr contract_id, Set_t set)
{
  // The map keeps the pointer to the set, and remove_param_refinedby later releases it, so the
  // caller must not release a set it has handed over.
  insert_assoc(self->param_refine_assoc, norm(self, contract_id), set);
}
void ZelkComponent_update_param_refinedby(ZelkComponent_ptr self, node_ptr contract_id, Set_t set)
{
  // The replaced set goes back to the caller, who releases it once done.
  insert_assoc(self->param_refine_assoc, NodeMgr_find_atom(nodes_of(env_of(self)), contract_id), set);
}
void ZelkComponent_remove_param_refinedby(ZelkComponent_ptr self, node_ptr contract_id)
{
  auto set = (Set_t)remove_assoc(self->param_refine_assoc, norm(self, contract_id));
  // The entry is taken out before its set is released, so the map does not keep a pointer to a
  // released set. An id without a clause is left alone.
  if (set != nullptr) Set_ReleaseSet(set);
}
Set_t ZelkComponent_get_param_contract_refinement(const ZelkComponent_ptr self, node_ptr contract_id)
{
  return (Set_t)find_assoc(self->param_refine_assoc, norm(self, contract_id));
}
bool ZelkComponent_is_param_contract_refined(const ZelkComponent_ptr self, node_ptr contract_id)
{
  return ZelkComponent_get_param_contract_refinement(self, contract_id) != nullptr;
}
hash_ptr ZelkComponent_get_param_refine_assoc(const ZelkComponent_ptr self) { return self->param_refine_assoc; }
void ZelkComponent_set_param_refine_assoc(ZelkComponent_ptr self, hash_ptr map)
{
  free_assoc(self->param_refine_assoc);
  self->param_refine_assoc = map;
}
void ZelkComponent_add_instantiated_param_refinedby(ZelkComponent_ptr self, node_ptr clause)
{
  // The instantiation records the contract's id, which the test below finds
  // again from the clause's header.
  self->inst_param_refinedby =
      Set_AddMember(self->inst_param_refinedby, NodeMgr_find_atom(nodes_of(env_of(self)), clause));
}
bool ZelkComponent_is_param_refinedby_instantiated(const ZelkComponent_ptr self, node_ptr clause)
{
  // A whole clause is a CONS with the contract's id in its car, while a bare id is used as it is,
  // so both forms lead to the same member.
  node_ptr c = clause != nullptr && node_get_type(clause) == CONS ? car(clause) : clause;
  return Set_IsMember(self->inst_param_refinedby, NodeMgr_find_atom(nodes_of(env_of(self)), c));
}

/* ----------------------------------- parameter assumptions and values */

void ZelkComponent_add_parameter_assumption(ZelkComponent_ptr self, node_ptr formula)
{
  Olist_append(self->param_assumptions, formula);
}
Olist_ptr ZelkComponent_get_parameter_assumptions(const ZelkComponent_ptr self) { return self->param_assumptions; }

node_ptr ZelkComponent_get_joined_parameter_assumptions(const ZelkComponent_ptr self)
{
  // Starting from true makes an empty list yield true, which leaves a conjunction with other
  // formulas unchanged.
  node_ptr res = ExprMgr_true(exprs(self));
  for (Oiter it = Olist_first(self->param_assumptions); !Oiter_is_end(it); it = Oiter_next(it)) {
    res = ExprMgr_and(exprs(self), res, (node_ptr)Oiter_element(it));
  }
  return res;
}

// Rewrites the assumptions in place with the parameter values known so far. With n set to 4, an
// assumption n > 0 becomes 4 > 0. A parameter without a value stays symbolic, so the method can be
// run again after further values have been added.
void ZelkComponent_update_parameter_assumptions(ZelkComponent_ptr self)
{
  NodeMgr_ptr nodes = nodes_of(env_of(self));
  for (Oiter it = Olist_first(self->param_assumptions); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto f = (node_ptr)Oiter_element(it);
    Set_t vars = Zelk_get_vars_in_formula(self, f);
    node_ptr g = f;
    for (Set_Iterator_t v = Set_GetFirstIter(vars); !Set_IsEndIter(v); v = Set_GetNextIter(v)) {
      node_ptr last = Zelk_get_atom_from_symbol((node_ptr)Set_GetMember(vars, v));
      node_ptr value = ZelkComponent_get_arch_parameter_value(self, last);
      // Substitution works on g and chains from one variable to the next, while f stays as the
      // original for the comparison and the line number below.
      if (value != nullptr) g = ZelkNode_substitute(nodes, g, last, value);
    }
    Set_ReleaseSet(vars);
    // Substitution may build a node without a source position, so the line of the original formula
    // is copied over to keep later messages pointing at the declaration.
    if (g != f && g != nullptr) g->lineno = node_get_lineno(f);
    Oiter_set_element(it, g);
  }
}

void ZelkComponent_add_arch_parameter(ZelkComponent_ptr self, node_ptr name, node_ptr value)
{
  insert_assoc(self->arch_params, norm(self, name), value);
}

void ZelkComponent_add_arch_parameters(ZelkComponent_ptr self, hash_ptr map)
{
  // The entries are copied out before the first insertion, so the map passed in may even be the
  // component's own. A null map adds nothing.
  for (auto& [k, v] : entries(map)) ZelkComponent_add_arch_parameter(self, (node_ptr)k, (node_ptr)v);
}

void ZelkComponent_add_arch_parameters_from_cons(ZelkComponent_ptr self, node_ptr list)
{
  for (node_ptr l = list; l != nullptr; l = cdr(l)) {
    node_ptr pair = car(l);
    node_ptr name = car(pair);
    // A name with an empty context, DOT(null, n), is stored under n, because lookups by the bare
    // name build that key.
    if (name != nullptr && node_get_type(name) == DOT && car(name) == nullptr) name = cdr(name);
    ZelkComponent_add_arch_parameter(self, name, cdr(pair));
  }
}

node_ptr ZelkComponent_get_arch_parameter_value(const ZelkComponent_ptr self, node_ptr name)
{
  // Null means that the parameter has no value yet, which update_parameter_assumptions takes as a
  // reason to leave it in the formula.
  return (node_ptr)find_assoc(self->arch_params, norm(self, name));
}
hash_ptr ZelkComponent_get_arch_parameter_assoc(const ZelkComponent_ptr self) { return self->arch_params; }
bool ZelkComponent_contains_used_parameters(const ZelkComponent_ptr self) { return st_count(self->arch_params) > 0; }
