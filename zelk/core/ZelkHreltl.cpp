// Components and specifications as HRELTL problems: the symbols a
// satisfiability question over hybrid traces talks about, and the formula.
#include "dravin/core/hreltl/hreltl.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/utils/Olist.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"

using namespace zelk_int;

namespace {

// Declares one symbol of the component's table in the problem as `name`.
void add_symbol(ZelkComponent_ptr c, Hreltl_ptr problem, node_ptr sym, node_ptr name)
{
  TarvoEnv_ptr env = env_of(c);
  NodeMgr_ptr nodes = nodes_of(env);
  SymbTable_ptr st = ZelkComponent_get_symb_table(c);
  auto hrc = (HrcNode_ptr)problem;
  // Defines are settled first: they carry a body instead of a type, so the type lookup below would
  // not fit them.
  if (SymbTable_is_symbol_define(st, sym)) {
    HrcNode_add_define(hrc, NodeMgr_cons(nodes, name, SymbTable_get_define_body(st, sym)));
    return;
  }
  // An element of a variable array gets no declaration of its own; the array symbol, when passed
  // in, is declared whole with its array type.
  if (SymbTable_is_symbol_array_var_element(st, sym)) return;
  node_ptr type;
  if (ZelkEvent_is_symbol_event(c, sym)) {
    type = Hreltl_find_event_type(env);
  } else {
    // The last branch is the fallback, so a symbol that is neither event, function nor variable
    // array must be a variable of the table.
    SymbType_ptr t = SymbTable_is_symbol_function(st, sym) ? SymbTable_get_function_type(st, sym)
                     : SymbTable_is_symbol_variable_array(st, sym) ? SymbTable_get_variable_array_type(st, sym)
                                                                     : SymbTable_get_var_type(st, sym);
    type = SymbType_to_node(t, nodes);
  }
  node_ptr decl = NodeMgr_cons(nodes, name, type);
  // A parameter keeps one value along the whole trace, hence frozen; other symbols may change from
  // state to state.
  if (ZelkComponent_is_symbol_parameter(c, sym)) {
    HrcNode_add_frozen_variable(hrc, decl);
  } else {
    HrcNode_add_state_variable(hrc, decl);
  }
}

}  // namespace

// With instance a, port x is declared as a.x; with a null instance it stays x. The table lookups
// still use the component's own symbol, and only the declared name is qualified. The result is
// true on every path.
bool ZelkComponent_add_symbols_to_hreltl(ZelkComponent_ptr self, Hreltl_ptr problem, node_ptr instance)
{
  TarvoEnv_ptr env = env_of(self);
  ZelkCompSymbIter_ptr it = ZelkCompSymbIter_create(self, ZELK_ITER_INTERFACE, 15);
  for (; !ZelkCompSymbIter_is_end(it); ZelkCompSymbIter_next(it)) {
    node_ptr sym = ZelkCompSymbIter_element(it);
    node_ptr name = ZelkNode_remove_nil_context_from_expr(env, sym);
    if (instance != nullptr) name = ZelkNode_concat_contexts_without_normalization(env, instance, name);
    add_symbol(self, problem, sym, name);
  }
  ZelkCompSymbIter_destroy(it);
  return true;
}

// Run this after the symbols are added, since it looks up their declarations. The head of a
// connection is its target; one without a variable declaration is passed over.
void ZelkComponent_remove_connected_vars_from_hreltl(ZelkComponent_ptr self, Hreltl_ptr problem)
{
  auto hrc = (HrcNode_ptr)problem;
  for (Oiter it = Olist_first(ZelkComponent_get_connection_list(self)); !Oiter_is_end(it); it = Oiter_next(it)) {
    node_ptr target = car((node_ptr)Oiter_element(it));
    node_ptr decl = HrcNode_find_var_all(hrc, target);
    if (decl == nullptr) continue;
    // The declaration may sit in either list, because parameters were added as frozen variables;
    // the frozen list is tried when the state list did not hold it.
    if (!HrcNode_remove_state_variable(hrc, decl)) HrcNode_remove_frozen_variable(hrc, decl);
  }
}

Hreltl_ptr ZelkSpec_build_hybrid_reltl(ZelkSpec_ptr self, ZelkComponent_ptr c, node_ptr formula, bool with_subs)
{
  TarvoEnv_ptr env = env_of(self);
  Hreltl_ptr problem = Hreltl_create(env);
  ZelkComponent_add_symbols_to_hreltl(c, problem, nullptr);
  if (with_subs) {
    for (Oiter it = Olist_first(ZelkComponent_get_sub_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto sub = (node_ptr)Oiter_element(it);
      ZelkComponent_ptr type = ZelkSpec_get_component(self, cdr(sub));
      // A sub entry pairs the instance name with its component type, so two instances of one type
      // get separate symbols.
      if (type != nullptr) ZelkComponent_add_symbols_to_hreltl(type, problem, car(sub));
    }
    // This waits until the loop is done because a connection's target can be a port of any
    // instance added there.
    ZelkComponent_remove_connected_vars_from_hreltl(c, problem);
  }
  // The declared names lost their nil context too, so the formula must be stripped the same way to
  // refer to them.
  node_ptr f = ZelkNode_remove_nil_context_from_expr(env, formula);
  Hreltl_add_hreltl_property_expr(problem, NodeMgr_find_node(nodes_of(env), DRAVIN_HRELTLSPEC, f, nullptr));
  return problem;
}

// Walks the symbol table of c alone, without descending into sub-components, and declares the
// names without an instance prefix.
void ZelkSpec_add_symbols_to_hreltl_rec(ZelkSpec_ptr, ZelkComponent_ptr c, Hreltl_ptr problem)
{
  TarvoEnv_ptr env = env_of(c);
  SymbTable_ptr st = ZelkComponent_get_symb_table(c);
  SymbTableIter iter;
  for (SymbTable_gen_iter(st, &iter, STT_VAR | STT_DEFINE | STT_FUNCTION); !SymbTable_iter_is_end(st, &iter);
       SymbTable_iter_next(st, &iter)) {
    node_ptr sym = SymbTable_iter_get_symbol(st, &iter);
    add_symbol(c, problem, sym, ZelkNode_remove_nil_context_from_expr(env, sym));
  }
}
