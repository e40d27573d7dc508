// Parameter utilities of parametric architectures: parametric port types,
// parametric sub-components, the index variables that are declared for the
// time an expression over them is checked, and parameter assignments.
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/param/ZelkParamExprResolver.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/utils/IterationBound.h"
#include "zelk/core/parser/ParamNodes.h"
#include "zelk/core/ParamZelk.h"
#include "zelk/core/param/ZelkInstantiator.h"
#include "zelk/core/param/ZelkParamUtil.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk/core/utils/ZelkWarning.h"

using namespace zelk_int;

namespace {

// Adds the index variable of one bound and skips a null bound, which is what a parametric contract
// without an iteration bound hands in. The set is passed by address because adding a member yields
// a set that has to replace the caller's.
void add_bound_index(Set_t* set, IterationBound_ptr b)
{
  if (b != nullptr) *set = Set_AddMember(*set, ZelkParamUtil_parse_iter_bound(b));
}

// The index variables of the bounds of a refined-by item (none for a
// plain symbol).
void add_refinedby_indexes(TarvoEnv_ptr env, Set_t* set, Set_t items)
{
  for (Set_Iterator_t it = Set_GetFirstIter(items); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto item = (node_ptr)Set_GetMember(items, it);
    // Plain symbols and null items bind nothing, so just the bodies that carry a bound list in
    // their second part go on.
    if (item == nullptr || node_get_type(item) != ZELK_REFINEDBY_BODY) continue;
    for (node_ptr b : IterationBound_list(cdr(item))) {
      // The bound object is built just to read its index variable and is destroyed in the same
      // round. What stays in the set is the variable's node, not the bound.
      IterationBound_ptr ib = IterationBound_create(env, b);
      add_bound_index(set, ib);
      IterationBound_destroy(ib);
    }
  }
}

}  // namespace

// Peels wrappers off the port's type until something else is reached: a NON_CONTINUOUS node holds
// its type in the first part, an array holds its element type in the second. The array's own range
// is skipped on the way and never tested. So an array 0..3 of 1..N yields the range 1..N, while an
// array 0..N of boolean yields none.
node_ptr ZelkParamUtil_get_param_port_type(ZelkComponent_ptr component, node_ptr port)
{
  for (node_ptr t = ZelkComponent_get_port_type(component, port); t != nullptr;) {
    const int k = node_get_type(t);
    if (k == NON_CONTINUOUS || k == ARRAY_TYPE) {
      t = k == NON_CONTINUOUS ? car(t) : cdr(t);
      continue;
    }
    // A range counts as parametric when a name, bare or dotted, occurs anywhere in its bounds:
    // 1..N or 0..N-1 do, 0..7 does not. A type that is not a range ends the search with none.
    return k == TWODOTS && ZelkNode_contains_node_types(t, 2, ATOM, DOT) ? t : nullptr;
  }
  return nullptr;
}

bool ZelkParamUtil_is_port_type_parametric(ZelkComponent_ptr component, node_ptr port)
{
  return ZelkParamUtil_get_param_port_type(component, port) != nullptr;
}

// Turns a parametric port into an ordinary declaration by rebuilding its nodes, so the given
// declaration is left as it was. A null result has two meanings that callers cannot tell apart
// here: the array has size 0 and there is no port to declare, or the element range still names
// parameters.
node_ptr ZelkParamUtil_parse_param_port(ZelkComponent_ptr component, node_ptr param_port)
{
  TarvoEnv_ptr env = env_of(component);
  NodeMgr_ptr nodes = nodes_of(env);
  ParamNodes_check_param_port_instance(param_port);
  node_ptr port = car(param_port);
  // A directed port wraps the declaration in its second part. The work is done on the inner
  // declaration, and the wrapper is put back around the result further down.
  node_ptr decl = node_get_type(port) == ZELK_DIRECTED_PORT ? cdr(port) : port;
  node_ptr size = ZelkComponent_get_array_port_size_node(component, decl);
  // With no size, or one that is not a number, the declaration stays as it stands and goes
  // straight to the final test on its element type.
  if (size != nullptr && node_get_type(size) == NUMBER) {
    const int n = node_get_int(size);
    if (n == 0) return nullptr;
    if (n < 0) {
      Zelk_warning_or_error_message(env, false, "Error at line %d: cannot instantiate port array '%N' with size = %d\n",
                                    node_get_lineno(decl), car(decl), n);
    }
    node_ptr type = cdr(decl);
    const bool noncontinuous = type != nullptr && node_get_type(type) == NON_CONTINUOUS;
    // The NON_CONTINUOUS wrapper sits outside the array type, so it is taken off to reach the
    // range and put back once the new array type is made.
    node_ptr array = noncontinuous ? car(type) : type;
    // The declared range keeps its lower bound and has its upper bound replaced by size - 1. With
    // a lower bound of 0, size 4 gives 0..3 and size 1 gives 0..0.
    node_ptr range = NodeMgr_find_node(nodes, TWODOTS, car(car(array)),
                                       NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(n - 1), nullptr));
    node_ptr sized = NodeMgr_find_node(nodes, ARRAY_TYPE, range, cdr(array));
    if (noncontinuous) sized = NodeMgr_find_node(nodes, NON_CONTINUOUS, sized, nullptr);
    // The new nodes take over the line numbers of the old ones, so that messages about the port
    // still point at its declaration.
    decl = NodeMgr_new_lined_node(nodes, node_get_type(decl), car(decl), sized, node_get_lineno(decl));
    if (node_get_type(port) == ZELK_DIRECTED_PORT) {
      port = NodeMgr_new_lined_node(nodes, ZELK_DIRECTED_PORT, car(port), decl, node_get_lineno(port));
    } else {
      port = decl;
    }
  }
  // This test looks below the array levels, so fixing the size does not make a port acceptable by
  // itself: an array 0..3 of 1..N is still refused until N has been replaced.
  return ZelkParamUtil_is_port_type_parametric(component, port) ? nullptr : port;
}

ZelkComponent_ptr ZelkParamUtil_get_param_subcomp(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr sub)
{
  ZelkComponent_ptr t = ZelkSpec_get_subcomponent(spec, component, sub);
  return t != nullptr ? t : ZelkSpec_get_param_subcomponent(spec, component, sub);
}

// Decides by lookup in two scopes: the part before the dot must name a plain or parametric
// sub-component of the given component, and the part after it is then resolved in that
// sub-component's own type. A parameter of the enclosing component with the same name therefore
// does not count.
bool ZelkParamUtil_is_subcomp_parameter(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr expr)
{
  // A dotted name with an empty left part is a bare name without context, so there is no
  // sub-component to look up.
  if (expr == nullptr || node_get_type(expr) != DOT || car(expr) == nullptr) return false;
  ZelkComponent_ptr sub = ZelkParamUtil_get_param_subcomp(spec, component, car(expr));
  if (sub == nullptr) return false;
  node_ptr name = ZelkComponent_resolve(sub, ZelkNode_normalize(env_of(spec), cdr(expr)));
  return ZelkComponent_is_symbol_parameter(sub, name);
}

node_ptr ZelkParamUtil_parse_iter_bound(IterationBound_ptr bound) { return IterationBound_get_index_var(bound); }

namespace {

// The index variables of a parametric connection: those of its bounds in
// list order, then those its right side's iterative formulas bind.
std::vector<node_ptr> connection_indexes(ParamZelkConnection_ptr k)
{
  std::vector<node_ptr> out;
  Olist_ptr bounds = ParamZelkConnection_get_iteration_bounds(k);
  for (Oiter it = Olist_first(bounds); !Oiter_is_end(it); it = Oiter_next(it)) {
    out.push_back(ZelkParamUtil_parse_iter_bound((IterationBound_ptr)Oiter_element(it)));
  }
  node_ptr right = ParamZelkConnection_get_right_side(k);
  // The set of bound variables is built just when the right side has an iterative formula. It
  // belongs to this function and is released once its nodes are copied into the vector.
  if (ZelkNode_contains_iteratives_nodes(right)) {
    Set_t its = ZelkNode_get_it_index_vars_from_formula(nodes_of(k->env), right);
    for (Set_Iterator_t it = Set_GetFirstIter(its); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      out.push_back((node_ptr)Set_GetMember(its, it));
    }
    Set_ReleaseSet(its);
  }
  return out;
}

}  // namespace

void ZelkParamUtil_add_param_connection_indexes_to_symbtable(SymbTable_ptr st, const char* layer_name,
                                                             ParamZelkConnection_ptr connection)
{
  for (node_ptr i : connection_indexes(connection)) ZelkParamUtil_add_index_var_to_symbtable(st, layer_name, i);
}

void ZelkParamUtil_remove_param_connection_indexes_from_symbtable(SymbTable_ptr st, const char* layer_name,
                                                                  ParamZelkConnection_ptr connection)
{
  for (node_ptr i : connection_indexes(connection)) ZelkParamUtil_remove_index_var_from_symbtable(st, layer_name, i);
}

// Gathers the names into a set, so a variable that is met through several clauses is entered once.
// Right sides of connections are not searched here, unlike in the per-connection functions above.
// The caller releases the set.
Set_t ZelkParamUtil_get_all_indexes_from_component(ZelkComponent_ptr c)
{
  TarvoEnv_ptr env = env_of(c);
  NodeMgr_ptr nodes = nodes_of(env);
  Set_t set = Set_MakeEmpty();
  Olist_ptr connections = ZelkComponent_get_param_connections(c);
  for (Oiter it = Olist_first(connections); !Oiter_is_end(it); it = Oiter_next(it)) {
    Olist_ptr bounds = ParamZelkConnection_get_iteration_bounds((ParamZelkConnection_ptr)Oiter_element(it));
    for (Oiter b = Olist_first(bounds); !Oiter_is_end(b); b = Oiter_next(b)) {
      add_bound_index(&set, (IterationBound_ptr)Oiter_element(b));
    }
  }
  Olist_ptr contracts = ZelkComponent_get_param_contracts(c);
  for (Oiter it = Olist_first(contracts); !Oiter_is_end(it); it = Oiter_next(it)) {
    add_bound_index(&set, ParamZelkContract_get_iteration_bound((ParamZelkContract_ptr)Oiter_element(it)));
  }
  for (auto& [key, items] : entries(ZelkComponent_get_param_refine_assoc(c))) {
    auto header = (node_ptr)key;
    // The header of a parametric contract is a cons chain whose third part, when present, is the
    // iteration bound. A header without that part adds no index, but its clauses are still
    // searched below.
    if (node_get_type(header) == CONS && cdr(header) != nullptr && cdr(cdr(header)) != nullptr) {
      IterationBound_ptr ib = IterationBound_create(env, cdr(cdr(header)));
      set = Set_AddMember(set, NodeMgr_find_atom(nodes, ZelkParamUtil_parse_iter_bound(ib)));
      IterationBound_destroy(ib);
    }
    add_refinedby_indexes(env, &set, (Set_t)items);
  }
  for (auto& [key, items] : entries(ZelkComponent_get_refine_assoc(c))) add_refinedby_indexes(env, &set, (Set_t)items);
  return set;
}

// Works on the names the component has at the time of the call. The matching removal collects them
// again, so the indexes must not be renamed, nor the clauses changed, between the two.
void ZelkParamUtil_add_all_indexes_to_component_symbtable(ZelkComponent_ptr c)
{
  Set_t set = ZelkParamUtil_get_all_indexes_from_component(c);
  SymbTable_ptr st = ZelkComponent_get_symb_table(c);
  for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    ZelkParamUtil_add_index_var_to_symbtable(st, ZELK_INTERNAL_LAYER, (node_ptr)Set_GetMember(set, it));
  }
  Set_ReleaseSet(set);
}

void ZelkParamUtil_remove_all_indexes_to_component_symbtable(ZelkComponent_ptr c)
{
  Set_t set = ZelkParamUtil_get_all_indexes_from_component(c);
  SymbTable_ptr st = ZelkComponent_get_symb_table(c);
  for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    ZelkParamUtil_remove_index_var_from_symbtable(st, ZELK_INTERNAL_LAYER, (node_ptr)Set_GetMember(set, it));
  }
  Set_ReleaseSet(set);
}

// Builds the pairwise combinations of two sets of assignment lists. For a = {(x=1), (x=2)} and b =
// {(y=3)} the result is {(x=1, y=3), (x=2, y=3)}. Nothing checks whether two joined lists assign
// the same name, so both assignments would then stand in the result.
Set_t ZelkParamUtil_unify_assignment_sets(TarvoEnv_ptr env, Set_t a, Set_t b, bool* created)
{
  *created = false;
  // An empty set here means "no assignments to combine" and not "no combinations", hence the other
  // set is handed back itself, not a copy. The caller may release the result as its own just when
  // the flag is true. If both are empty, b comes back.
  if (Set_IsEmpty(a)) return b;
  if (Set_IsEmpty(b)) return a;
  NodeMgr_ptr nodes = nodes_of(env);
  *created = true;
  Set_t out = Set_MakeEmpty();
  for (Set_Iterator_t i = Set_GetFirstIter(a); !Set_IsEndIter(i); i = Set_GetNextIter(i)) {
    for (Set_Iterator_t j = Set_GetFirstIter(b); !Set_IsEndIter(j); j = Set_GetNextIter(j)) {
      // a with b appended at its end, in cells of its own.
      std::vector<node_ptr> items;
      for (node_ptr l = (node_ptr)Set_GetMember(a, i); l != nullptr; l = cdr(l)) items.push_back(car(l));
      for (node_ptr l = (node_ptr)Set_GetMember(b, j); l != nullptr; l = cdr(l)) items.push_back(car(l));
      node_ptr list = nullptr;
      // Cells are made from the last item to the first, since a cell needs its tail when it is
      // created. The lists held in a and b are not touched.
      for (auto it = items.rbegin(); it != items.rend(); ++it) list = NodeMgr_find_node(nodes, CONS, *it, list);
      out = Set_AddMember(out, list);
    }
  }
  return out;
}

// Walks the parameters outside and the assignments inside, so the result follows the parameters
// and not the list. For parameters p, q and the list p=1, q=2, p=3 it gives (q=2, p=1): the second
// p is never reached, and each hit is put in front. A parameter without an assignment is left out
// without a message.
node_ptr ZelkParamUtil_get_unique_assignment(ZelkInstantiator_ptr inst, ZelkComponent_ptr c, node_ptr assignments)
{
  TarvoEnv_ptr env = env_of(c);
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr list = ZelkNode_normalize(env, assignments);
  node_ptr out = nullptr;
  Set_t params = ZelkArchParamHandler_get_component_arch_parameters(inst, c);
  for (Set_Iterator_t it = Set_GetFirstIter(params); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto p = (node_ptr)Set_GetMember(params, it);
    for (node_ptr l = list; l != nullptr; l = cdr(l)) {
      node_ptr a = car(l);
      node_ptr name = car(a);
      const bool bare = name != nullptr && node_get_type(name) == DOT && car(name) == nullptr;
      if (!ZelkNode_symbol_names_equal(bare ? cdr(name) : name, p)) continue;
      // The assignment is rebuilt around the bare name, so that the result does not carry the
      // empty context along.
      if (bare) a = NodeMgr_find_node(nodes, node_get_type(a), cdr(name), cdr(a));
      out = NodeMgr_find_node(nodes, CONS, a, out);
      break;
    }
  }
  return out;
}

/* ------------------------------------------------ renaming index variables */

namespace {

// A fresh index name of the component's table: the bare atom, appended to
// the names made.
node_ptr fresh_index(ZelkComponent_ptr c, Olist_ptr names)
{
  NodeMgr_ptr nodes = nodes_of(env_of(c));
  node_ptr name = SymbTable_get_fresh_symbol_name(ZelkComponent_get_symb_table(c), "__index_");
  // The table may hand the name back with a context in front. The index is used as a bare atom,
  // the same form in which the old names are looked up before a substitution.
  if (name != nullptr && node_get_type(name) == DOT) name = cdr(name);
  name = NodeMgr_find_atom(nodes, name);
  Olist_append(names, name);
  return name;
}

// Hands back the very node it was given when there is nothing to rename. The callers rely on this:
// they compare the result with the input by pointer and write back just what changed.
node_ptr rename_iteratives(ZelkComponent_ptr c, node_ptr f, Olist_ptr names)
{
  if (f == nullptr || !ZelkNode_contains_iteratives_nodes(f)) return f;
  return ZelkParamExprResolver_rename_iterative_nodes(c, f, "__index_", names);
}

// Every parametric REFINEDBY body of the set with an iteration bound gets a
// fresh name for each index variable of its bounds (a new set).
Set_t rename_refinedby_items(ZelkComponent_ptr c, Set_t items, Olist_ptr names)
{
  TarvoEnv_ptr env = env_of(c);
  NodeMgr_ptr nodes = nodes_of(env);
  Set_t out = Set_MakeEmpty();
  for (Set_Iterator_t it = Set_GetFirstIter(items); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto item = (node_ptr)Set_GetMember(items, it);
    // Items that are plain symbols, and bodies without bounds, pass into the new set as they are.
    if (item != nullptr && node_get_type(item) == ZELK_REFINEDBY_BODY && cdr(item) != nullptr) {
      // The bounds are listed once from the body as it was, while the body itself is replaced in
      // each round. With bounds over i and j, the first round replaces i and the second replaces j
      // in the result of the first, both in the bounds and in the rest of the body.
      for (node_ptr b : IterationBound_list(cdr(item))) {
        IterationBound_ptr ib = IterationBound_create(env, b);
        node_ptr old = NodeMgr_find_atom(nodes, ZelkParamUtil_parse_iter_bound(ib));
        IterationBound_destroy(ib);
        item = ZelkNode_substitute(nodes, item, old, fresh_index(c, names));
      }
    }
    out = Set_AddMember(out, item);
  }
  return out;
}

// An assertion node with its formula replaced.
node_ptr with_formula(NodeMgr_ptr nodes, node_ptr assertion, node_ptr formula)
{
  // An assertion holds a head node in its first part, and the head pairs the name with the
  // formula. Both nodes are made anew with their types and line numbers, and the assertion's
  // second part is carried over.
  node_ptr head = car(assertion);
  node_ptr named = NodeMgr_new_lined_node(nodes, node_get_type(head), car(head), formula, node_get_lineno(head));
  return NodeMgr_new_lined_node(nodes, node_get_type(assertion), named, cdr(assertion), node_get_lineno(assertion));
}

// Renames the iterative formulas inside the assertions of one list, going through the list in
// place.
void rename_assertions(ZelkComponent_ptr c, Olist_ptr list, bool interface, Olist_ptr names)
{
  NodeMgr_ptr nodes = nodes_of(env_of(c));
  for (Oiter it = Olist_first(list); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto a = (node_ptr)Oiter_element(it);
    if (a == nullptr || car(a) == nullptr) continue;
    node_ptr f = cdr(car(a));
    node_ptr g = rename_iteratives(c, f, names);
    if (g == f) continue;
    node_ptr renamed = with_formula(nodes, a, g);
    // The assertion is replaced in two places, in the list being walked and in the component under
    // the assertion's name. Updating just one would leave the other with the old index names.
    Oiter_set_element(it, renamed);
    ZelkComponent_set_assertion(c, car(car(a)), renamed, interface);
  }
}

}  // namespace

// The steps within a component depend on each other: contract headers change first, with their
// clauses moved to the new header, and the pass over the REFINEDBY maps then looks clauses up by
// those new headers. One list gathers the names across the components.
Olist_ptr ZelkParamUtil_rename_all_indexes(ZelkSpec_ptr spec)
{
  Olist_ptr names = Olist_create();
  for (Oiter ci = Olist_first(ZelkSpec_get_component_list(spec)); !Oiter_is_end(ci); ci = Oiter_next(ci)) {
    auto c = (ZelkComponent_ptr)Oiter_element(ci);
    TarvoEnv_ptr env = env_of(c);
    NodeMgr_ptr nodes = nodes_of(env);
    // Parametric connections: the bounds' index variables, then those of
    // the iterative formulas of the right side.
    for (Oiter it = Olist_first(ZelkComponent_get_param_connections(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto k = (ParamZelkConnection_ptr)Oiter_element(it);
      // The old names are collected before any rename, because renaming changes the bounds that
      // the loop walks over.
      std::vector<node_ptr> olds;
      Olist_ptr bounds = ParamZelkConnection_get_iteration_bounds(k);
      for (Oiter b = Olist_first(bounds); !Oiter_is_end(b); b = Oiter_next(b)) {
        olds.push_back(IterationBound_get_index_var((IterationBound_ptr)Oiter_element(b)));
      }
      for (node_ptr old : olds) ParamZelkConnection_rename_index_var(k, old, fresh_index(c, names));
      // Read after the bounds have been renamed, so that whatever those renames did to the right
      // side is kept when a new one is written back.
      node_ptr rhs = ParamZelkConnection_get_right_side(k);
      node_ptr renamed = rename_iteratives(c, rhs, names);
      if (renamed != rhs) ParamZelkConnection_set_right_side(k, renamed);
    }
    // Parametric contracts with a bound, and their parametric REFINEDBY
    // clauses under the new header.
    for (Oiter it = Olist_first(ZelkComponent_get_param_contracts(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto pc = (ParamZelkContract_ptr)Oiter_element(it);
      // Without a bound the header has no index to replace, so the contract keeps its header and
      // its map entry. Its REFINEDBY bodies still get their turn below.
      if (ParamZelkContract_get_iteration_bound(pc) == nullptr) continue;
      // The header and the index variable must be read before the rename. The old header is the
      // key under which the clauses are still stored, and the old variable is what has to be
      // replaced in the guard and the clauses.
      node_ptr old_header = ParamZelkContract_get_header_node(pc);
      node_ptr old = ZelkNode_normalize(env, ParamZelkContract_get_index_var(pc));
      node_ptr fresh = fresh_index(c, names);
      ParamZelkContract_rename_index_var(pc, fresh);
      // The guard may read the index too (c[j] if j != 1): it follows, or it
      // would name a variable that no longer exists.
      node_ptr guard = ParamZelkContract_get_guard(pc);
      if (guard != nullptr) ParamZelkContract_set_guard(pc, ZelkNode_substitute(nodes, ZelkNode_normalize(env, guard), old, fresh));
      Set_t clauses = ZelkComponent_get_param_contract_refinement(c, old_header);
      if (clauses == nullptr) continue;
      Set_t renamed = Set_MakeEmpty();
      for (Set_Iterator_t s = Set_GetFirstIter(clauses); !Set_IsEndIter(s); s = Set_GetNextIter(s)) {
        // The clauses get the contract's own fresh name, not one of their own. With c[j] refined
        // by a clause over s[j], both must go on speaking of the same index.
        renamed = Set_AddMember(renamed, ZelkNode_substitute(nodes, (node_ptr)Set_GetMember(clauses, s), old, fresh));
      }
      ZelkComponent_remove_param_refinedby(c, old_header);
      // The header is asked for again because the rename changed it, and later lookups go by the
      // new one.
      ZelkComponent_add_param_refinedby(c, ParamZelkContract_get_header_node(pc), renamed);
    }
    // The REFINEDBY maps, parametric then plain, each entry in the order of
    // its contract in the component (so that the names made do not depend
    // on the maps' own order).
    std::vector<node_ptr> keys;
    for (Oiter it = Olist_first(ZelkComponent_get_param_contracts(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      keys.push_back(ParamZelkContract_get_header_node((ParamZelkContract_ptr)Oiter_element(it)));
    }
    // A clause set may thus be rewritten twice: above for the contract's index, and here for the
    // index variables its bodies bind themselves.
    for (node_ptr key : keys) {
      Set_t items = ZelkComponent_get_param_contract_refinement(c, key);
      if (items == nullptr) continue;
      Set_t renamed = rename_refinedby_items(c, items, names);
      ZelkComponent_remove_param_refinedby(c, key);
      ZelkComponent_add_param_refinedby(c, key, renamed);
    }
    for (Oiter it = Olist_first(ZelkComponent_get_contract_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto k = (ZelkContract_ptr)Oiter_element(it);
      Set_t items = ZelkComponent_get_contract_refinement(c, k);
      if (items == nullptr) continue;
      ZelkComponent_update_refinedby(c, ZelkContract_get_id(k), rename_refinedby_items(c, items, names));
      // The old set is released last, after the new one has been built from its items and put in
      // its place.
      Set_ReleaseSet(items);
    }
    // Plain contracts.
    for (Oiter it = Olist_first(ZelkComponent_get_contract_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto k = (ZelkContract_ptr)Oiter_element(it);
      // A side that refers to an assertion is left alone here, since the formulas of assertions
      // are renamed in their own lists below.
      if (!ZelkContract_is_assumption_assertion(k)) {
        node_ptr a = ZelkContract_get_assumption(k);
        node_ptr r = rename_iteratives(c, a, names);
        if (r != a) ZelkContract_set_assumption(k, r);
      }
      if (!ZelkContract_is_guarantee_assertion(k)) {
        node_ptr g = ZelkContract_get_guarantee(k);
        node_ptr r = rename_iteratives(c, g, names);
        if (r != g) ZelkContract_set_guarantee(k, r);
      }
    }
    // Assertions, interface level then refinement level.
    rename_assertions(c, ZelkComponent_get_ltlspec_list(c), true, names);
    rename_assertions(c, ZelkComponent_get_ltlspec_ref_list(c), false, names);
    // Plain connections.
    std::vector<std::pair<node_ptr, node_ptr>> updates;
    for (Oiter it = Olist_first(ZelkComponent_get_connection_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto k = (node_ptr)Oiter_element(it);
      node_ptr r = rename_iteratives(c, cdr(k), names);
      if (r != cdr(k)) updates.emplace_back(car(k), r);
    }
    for (const auto& u : updates) ZelkComponent_update_connection(c, u.first, u.second);
  }
  return names;
}
