// Services over a whole specification: refinement symbols of composite
// components, connections between operations expanded into connections
// between their ports, property names and the statistics report.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <cstdlib>
#include <vector>

#include "dravin/core/hreltl/hreltl.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk/core/utils/ZelkWarning.h"

using namespace zelk_int;

namespace {

// The expression printer registered in the environment. The log and error calls below are handed
// it so that their %N conversions can print nodes.
MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }

// Post-order over the refined component types below `c`, each once.
void declare_rec(ZelkSpec_ptr self, ZelkComponent_ptr c, bool f, Set_t* done)
{
  // A null component, one without a refinement and one already in the set end the recursion. The
  // component enters the set before its children are visited, so a type reached again from below
  // is not entered a second time.
  if (c == nullptr || !ZelkComponent_is_refined(c) || Set_IsMember(*done, c)) return;
  *done = Set_AddMember(*done, c);
  for (auto& [k, v] : entries(ZelkComponent_get_sub_type(c))) {
    declare_rec(self, ZelkSpec_get_component(self, (node_ptr)v), f, done);
  }
  // The children must be done first: this call copies the sub-component layers of each child into
  // a layer of `c`, so those layers have to be filled by then.
  ZelkSpec_declare_component_refinement_vars(self, c, f);
}

}  // namespace

int ZelkSpec_declare_refinement_vars(ZelkSpec_ptr self, bool tolerate_existing)
{
  // One set serves the whole recursion, so a type instantiated in several places is declared once.
  // It is passed by address because adding a member gives back the set value to go on with.
  Set_t done = Set_MakeEmpty();
  declare_rec(self, ZelkSpec_get_system(self), tolerate_existing, &done);
  Set_ReleaseSet(done);
  return 0;
}

// Fills the symbol table of `c` in three steps: the state variables of its behaviour, the symbols
// of its sub-components under dotted names, and the names of the sub-components' operations. With
// `f` set, symbols that are already declared are tolerated.
int ZelkSpec_declare_component_refinement_vars(ZelkSpec_ptr self, ZelkComponent_ptr c, bool f)
{
  TarvoEnv_ptr env = env_of(self);
  NodeMgr_ptr nodes = nodes_of(env);
  OptsHandler_ptr opts = OptsHandler_of(env);
  Logger_vnlog(Zelk_logger(env), printer_of(env), opts, 3, "%s: ", "ZelkSpec_declare_component_refinement_vars");
  Logger_vnlog(Zelk_logger(env), printer_of(env), opts, 3, "Declaring refinement symbols for component %N\n",
               ZelkComponent_get_name(c));
  SymbTable_ptr st = ZelkComponent_get_symb_table(c);
  HrcNode_ptr beh = ZelkComponent_get_behaviour(c);
  if (beh != nullptr) {
    // The state variables are copied out first, so the loop that declares them does not run on an
    // iterator of the behaviour node.
    std::vector<node_ptr> vars;
    for (Oiter it = HrcNode_get_state_variables_iter(beh); !Oiter_is_end(it); it = Oiter_next(it)) {
      vars.push_back((node_ptr)Oiter_element(it));
    }
    for (node_ptr pair : vars) {
      // The car of a state variable pair is its name. When repeats are tolerated, a variable that
      // the component already declares is passed over, so the step can run again on the same
      // component.
      if (f && ZelkComponent_is_symbol_declared(c, car(pair))) continue;
      ZelkComponent_declare_refinement_var(c, NodeMgr_find_node(nodes, VAR, pair, nullptr));
    }
  }
  // Two layers receive the merged symbols: the first takes the ports of direct sub-components, the
  // second takes what those sub-components hold from their own SUBs.
  SymbLayer_ptr subs_layer = SymbTable_get_layer(st, ZELK_SUB_COMPONENTS_LAYER);
  SymbLayer_ptr subsubs_layer = SymbTable_get_layer(st, ZELK_SUB_SUB_COMPONENTS_LAYER);
  // In SUB declaration order: the map has no order of its own, and the
  // symbols' order shows in traces and messages.
  std::vector<std::pair<void*, void*>> subs = entries(ZelkComponent_get_sub_type(c));
  {
    // The rank of each instance name in the SUB list (the first one when a
    // name comes twice); a name not in the list goes last.
    std::unordered_map<std::string, size_t> order;
    for (Oiter it = Olist_first(ZelkComponent_get_sub_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      char* name = Zelk_sprint(env, car((node_ptr)Oiter_element(it)));
      // The size is read before the insertion, and a name that is already there is not inserted
      // again. For SUB names a, b, a the ranks are a = 0 and b = 1, and the third entry changes
      // nothing.
      order.emplace(name, order.size());
      free(name);
    }
    auto rank = [&](void* key) {
      char* name = Zelk_sprint(env, (node_ptr)key);
      auto found = order.find(name);
      // The printed name belongs to this lambda. It is freed once the search is over, and the
      // iterator found does not depend on it.
      free(name);
      return found != order.end() ? found->second : order.size();
    };
    std::vector<std::pair<size_t, std::pair<void*, void*>>> keyed;
    for (auto& e : subs) keyed.emplace_back(rank(e.first), e);
    // The sort compares ranks alone. It is stable, so entries of equal rank, such as several names
    // absent from the list, keep the order in which they came.
    std::stable_sort(keyed.begin(), keyed.end(), [](auto& a, auto& b) { return a.first < b.first; });
    subs.clear();
    for (auto& [r, e] : keyed) subs.push_back(e);
  }
  for (auto& [k, v] : subs) {
    ZelkComponent_ptr sub = ZelkSpec_get_component(self, (node_ptr)v);
    if (sub == nullptr) continue;
    SymbTable_ptr sst = ZelkComponent_get_symb_table(sub);
    // The instance as a flat context, so that sub.port is declared under
    // the name the table's resolution gives it.
    node_ptr ctx = ZelkNode_concat_contexts(env, nullptr, (node_ptr)k);
    Olist_ptr iface = Olist_create();
    Olist_append(iface, (void*)ZELK_INTERFACE_LAYER);
    // The ports of the instance's type are merged under the instance as context: port p of
    // instance s is declared here as s.p.
    Zelk_merge_symb_tables(st, sst, iface, subs_layer, ctx, nullptr, f);
    Olist_destroy(iface);
    Olist_ptr deeper = Olist_create();
    Olist_append(deeper, (void*)ZELK_SUB_COMPONENTS_LAYER);
    Olist_append(deeper, (void*)ZELK_SUB_SUB_COMPONENTS_LAYER);
    // Both sub-component layers of the child go into the single sub-sub layer here. With s holding
    // an instance t, a port p of t arrives as s.t.p, and levels deeper than that arrive through
    // the child's own sub-sub layer.
    Zelk_merge_symb_tables(st, sst, deeper, subsubs_layer, ctx, nullptr, f);
    Olist_destroy(deeper);
  }
  // Operations are registered by name in a second pass, after the port symbols of every
  // sub-component have been merged. Operation op of instance s is added as s.op.
  for (auto& [k, v] : subs) {
    ZelkComponent_ptr sub = ZelkSpec_get_component(self, (node_ptr)v);
    if (sub == nullptr) continue;
    Olist_ptr ops = ZelkComponent_get_operation_list(sub);
    for (Oiter it = Olist_first(ops); !Oiter_is_end(it); it = Oiter_next(it)) {
      node_ptr opname = ZelkOperation_get_name((ZelkOperation_ptr)Oiter_element(it));
      ZelkComponent_add_sub_operation(c, ZelkNode_concat_contexts(env, (node_ptr)k, opname));
    }
  }
  return 0;
}

// Replaces each connection between two operations by connections between their generated symbols,
// paired by position. A connection that mixes an operation with something else is reported, and
// one without operations stays as it is.
void ZelkSpec_declare_operation_connections(ZelkSpec_ptr self)
{
  TarvoEnv_ptr env = env_of(self);
  NodeMgr_ptr nodes = nodes_of(env);
  OptsHandler_ptr opts = OptsHandler_of(env);
  std::vector<ZelkComponent_ptr> comps;
  for (Oiter it = Olist_first(ZelkSpec_get_component_list(self)); !Oiter_is_end(it); it = Oiter_next(it))
    comps.push_back((ZelkComponent_ptr)Oiter_element(it));
  for (ZelkComponent_ptr c : comps) {
    // A copy of the connection list is walked, because the loop adds the expanded connections to
    // the component while it runs.
    std::vector<node_ptr> conns;
    for (Oiter it = Olist_first(ZelkComponent_get_connection_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      conns.push_back((node_ptr)Oiter_element(it));
    }
    std::vector<node_ptr> done;
    for (node_ptr conn : conns) {
      node_ptr l = car(conn);
      node_ptr r = cdr(conn);
      ZelkOperation_ptr lop =
          ZelkComponent_is_symbol_operation(c, l) ? ZelkSpec_get_component_operation(self, c, l) : nullptr;
      if (lop != nullptr) {
        ZelkOperation_ptr rop = nullptr;
        // The right side has to be a plain symbol before it can be looked up as an operation.
        // Anything else, such as an arithmetic expression, leaves `rop` null and is reported just
        // below.
        if (r != nullptr && Node_is_symbol(r) && ZelkComponent_is_symbol_operation(c, r)) {
          rop = ZelkSpec_get_component_operation(self, c, r);
        }
        if (rop == nullptr) {
          Zelk_warning_or_error_message(env, false, "Error: definition over an operation and another symbol at line %d:\n%N\n",
                                        node_get_lineno(conn), conn);
          return;
        }
        // For an operation of a sub-component this is the instance part of its name, s for s.op.
        // It stays null for an operation of the component itself, whose ports need no prefix.
        node_ptr linst = ZelkComponent_is_subcomponent_symbol(c, l) ? ZelkNode_pop_context(env, l) : nullptr;
        node_ptr rinst = ZelkComponent_is_subcomponent_symbol(c, r) ? ZelkNode_pop_context(env, r) : nullptr;
        Oiter a = Olist_first(ZelkOperation_get_generated_symbols(lop));
        Oiter b = Olist_first(ZelkOperation_get_generated_symbols(rop));
        // The two symbol lists run in step, so the first symbol of the left operation is connected
        // to the first of the right one, and so on. The order of the generated symbols therefore
        // decides which ports meet.
        for (; !Oiter_is_end(a) && !Oiter_is_end(b); a = Oiter_next(a), b = Oiter_next(b)) {
          auto x0 = (node_ptr)Oiter_element(a);
          auto y0 = (node_ptr)Oiter_element(b);
          node_ptr x = linst != nullptr ? ZelkNode_concat_contexts(env, linst, x0) : x0;
          node_ptr y = rinst != nullptr ? ZelkNode_concat_contexts(env, rinst, y0) : y0;
          // The first argument becomes the left, defined side. If the callee controls x0, the
          // result is x := y. Otherwise the value flows the other way and the result is y := x.
          // Both take the line of the written connection, so later messages point there.
          node_ptr fresh = ZelkOperation_is_callee_controlled(lop, x0)
                               ? NodeMgr_new_lined_node(nodes, ZELK_CONNECTION, x, y, node_get_lineno(conn))
                               : NodeMgr_new_lined_node(nodes, ZELK_CONNECTION, y, x, node_get_lineno(conn));
          ZelkComponent_add_connection(c, fresh);
          if (opt_verbose_level_ge(opts, 1)) {
            StreamMgr_nprint_error(StreamMgr_of(env), printer_of(env), "%s Added define \n%N\n",
                                   "ZelkSpec_declare_operation_connections", fresh);
          }
        }
        done.push_back(conn);
      } else if (r != nullptr && Node_is_symbol(r) && ZelkSpec_is_symbol_operation(self, c, r)) {
        Zelk_warning_or_error_message(env, false, "Error: definition over a non-operation an operation at line %d:\n%N\n",
                                      node_get_lineno(conn), conn);
        return;
      }
    }
    // The written connections are taken out only after the loop. Their names go from the lookup
    // table under both the normalized and the written form of the left side, since an entry may be
    // keyed by either.
    for (node_ptr conn : done) {
      Olist_remove(ZelkComponent_get_connection_list(c), conn);
      remove_assoc(ZelkComponent_get_connection_assoc(c), ZelkNode_normalize(env, car(conn)));
      remove_assoc(ZelkComponent_get_connection_assoc(c), car(conn));
    }
  }
}

// Builds the dotted name component.contract.ASSUMPTION or component.contract.GUARANTEE. The
// component's name is first wrapped in a DOT with an empty context, and the other parts are
// appended to it.
node_ptr ZelkSpec_construct_contract_name_prop(const ZelkSpec_ptr self, ZelkComponent_ptr c, ZelkContract_ptr k,
                                               bool assumption)
{
  TarvoEnv_ptr env = env_of(self);
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr comp = NodeMgr_find_node(nodes, DOT, nullptr, ZelkComponent_get_name(c));
  node_ptr path = ZelkNode_concat_contexts(env, comp, ZelkContract_get_id(k));
  return ZelkNode_concat_contexts(env, path, Zelk_atom(env, assumption ? "ASSUMPTION" : "GUARANTEE"));
}

node_ptr ZelkSpec_construct_ltlspec_name_prop(const ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr assertion)
{
  TarvoEnv_ptr env = env_of(self);
  node_ptr comp = NodeMgr_find_node(nodes_of(env), DOT, nullptr, ZelkComponent_get_name(c));
  // The car of an assertion is a pair of name and formula, so the inner car is the property's
  // name. The result is component.name.
  return ZelkNode_concat_contexts(env, comp, car(car(assertion)));
}

/* ------------------------------------------------------------ statistics */

namespace {

bool has_event_clock_ops(node_ptr e)
{
  if (e == nullptr || node_is_leaf(e)) return false;
  const int t = node_get_type(e);
  if (t == HRELTL_TIME_UNTIL || t == HRELTL_TIME_SINCE) return true;
  // Names, selections and next are not searched further. The other operators are searched through
  // both children.
  if (t == ATOM || t == NEXT || t == DOT || t == BIT || t == ARRAY) return false;
  return has_event_clock_ops(car(e)) || has_event_clock_ops(cdr(e));
}

struct InstanceCounts {
  int components = 0;
  int leaves = 0;
  int contracts = 0;
};

InstanceCounts count_instances(const ZelkSpec_ptr self, ZelkComponent_ptr c, int depth)
{
  InstanceCounts n;
  // A null component counts as nothing. The depth bound ends the recursion on a hierarchy that
  // refers back to itself.
  if (c == nullptr || depth > 1000) return n;
  n.components = 1;
  n.contracts = Olist_get_size(ZelkComponent_get_contract_list(c));
  Olist_ptr subs = ZelkComponent_get_sub_list(c);
  if (Olist_is_empty(subs)) n.leaves = 1;
  for (Oiter it = Olist_first(subs); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto s = (node_ptr)Oiter_element(it);
    // Each SUB entry is counted again, even when its type was met before, because instances are
    // wanted and not types. If the system has two instances of A and A has one instance of leaf B,
    // the result is 1 + 2 * 2 = 5 components and 2 leaves.
    InstanceCounts sub = count_instances(self, ZelkSpec_get_component(self, cdr(s)), depth + 1);
    n.components += sub.components;
    n.leaves += sub.leaves;
    n.contracts += sub.contracts;
  }
  return n;
}

}  // namespace

void ZelkSpec_print_info(const ZelkSpec_ptr self)
{
  TarvoEnv_ptr env = env_of(self);
  StreamMgr_ptr streams = StreamMgr_of(env);
  int checks = 0, contracts = 0;
  int boolean = 0, array = 0, enumerative = 0, twodots = 0, integer = 0, real = 0, continuous = 0, event = 0;
  int not_handled = 0;
  auto comps = entries(ZelkSpec_get_component_assoc(self));
  for (auto& [k, v] : comps) {
    auto c = (ZelkComponent_ptr)v;
    // Each refined contract adds one check plus one for each contract that refines it. A contract
    // refined by three others adds 4.
    for (auto& [id, set] : entries(ZelkComponent_get_refine_assoc(c))) checks += 1 + Set_GiveCardinality((Set_t)set);
    contracts += Olist_get_size(ZelkComponent_get_contract_list(c));
    for (auto& [name, type] : entries(ZelkComponent_get_simple_symb_table(c))) {
      // The simple symbol table holds operation names as well as variables. The operations are
      // skipped so that the counters cover variables alone.
      if (ZelkComponent_get_operation(c, (node_ptr)name) != nullptr) continue;
      auto t = (node_ptr)type;
      switch (t != nullptr ? node_get_type(t) : 0) {
        case BOOLEAN: ++boolean; break;
        // Counted by the node type of the declared type: a declared array
        // type (ARRAY_TYPE) is none of these and counts as not handled.
        case ARRAY: ++array; break;
        case SCALAR: ++enumerative; break;
        case TWODOTS: ++twodots; break;
        case INTEGER: ++integer; break;
        case REAL: ++real; break;
        case CONTINUOUS: ++continuous; break;
        case HRELTL_EVENT: ++event; break;
        // A constant is recognized, so it must not reach the default branch, but it is not a
        // variable and raises no counter.
        case HRELTL_CONSTANT: break;
        default: ++not_handled; break;
      }
    }
  }
  bool event_clock = false;
  for (auto& [k, v] : comps) {
    auto c = (ZelkComponent_ptr)v;
    for (Oiter it = Olist_first(ZelkComponent_get_contract_list(c)); !Oiter_is_end(it) && !event_clock;
         it = Oiter_next(it)) {
      node_ptr g = ZelkContract_get_norm_guarantee((ZelkContract_ptr)Oiter_element(it));
      // The guarantee is searched after the component's connections have been applied to it, so an
      // operator that stands in the right side of a connection is found too. The search ends at
      // the first hit.
      event_clock = has_event_clock_ops(ZelkComponent_apply_connection(c, g));
    }
    if (event_clock) break;
  }
  InstanceCounts inst = count_instances(self, ZelkSpec_get_system(self), 0);
  StreamMgr_print_output(streams, "\nJOV information:\n");
  // Only integer and real variables make the model infinite state here. Ranges and enumerations do
  // not count. The word propositional is printed when there is no continuous, integer or real
  // variable and no event clock operator.
  const bool infinite = integer > 0 || real > 0;
  if (continuous > 0) {
    StreamMgr_print_output(streams, "The model is hybrid\n");
    if (infinite) StreamMgr_print_output(streams, "The model is infinite state\n");
    if (event_clock) StreamMgr_print_output(streams, "The model has event clock operators\n");
  } else if (infinite) {
    StreamMgr_print_output(streams, "The model is infinite state\n");
    if (event_clock) StreamMgr_print_output(streams, "The model has event clock operators\n");
  } else if (event_clock) {
    StreamMgr_print_output(streams, "The model has event clock operators\n");
  } else {
    StreamMgr_print_output(streams, "The model is propositional\n");
  }
  StreamMgr_print_output(streams, "Number of components: %d\n", ZelkSpec_get_size(self));
  StreamMgr_print_output(streams, "Number of component instances: %d\n", inst.components);
  StreamMgr_print_output(streams, "Number of leaf instances: %d\n", inst.leaves);
  StreamMgr_print_output(streams, "Number of checks: %d\n", checks);
  StreamMgr_print_output(streams, "Number of contracts: %d\n", contracts);
  StreamMgr_print_output(streams, "Number of contracts instances: %d\n", inst.contracts);
  StreamMgr_print_output(streams, "Number of variables:\n");
  StreamMgr_print_output(streams, "continuous: %d\n", continuous);
  StreamMgr_print_output(streams, "real: %d\n", real);
  StreamMgr_print_output(streams, "integer: %d\n", integer);
  StreamMgr_print_output(streams, "array: %d\n", array);
  StreamMgr_print_output(streams, "twodots: %d\n", twodots);
  StreamMgr_print_output(streams, "enumerative: %d\n", enumerative);
  StreamMgr_print_output(streams, "event: %d\n", event);
  StreamMgr_print_output(streams, "boolean: %d\n", boolean);
  StreamMgr_print_output(streams, "not handled: %d\n", not_handled);
  StreamMgr_print_output(streams, "\n");
}
