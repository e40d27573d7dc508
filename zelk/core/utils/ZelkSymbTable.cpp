// Symbol tables of the contract layer and event ports.
#include "zelk/core/utils/ZelkSymbTable.h"

#include "dravin/core/hreltl/hreltlWalkers.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/compile/wff/ExprMgrAnalyses.h"

#include <cstdlib>

#include "dravin/core/hreltl/hreltl.h"
#include "kavri/core/compile/KavriWalkers.h"
#include "kavri/core/parvend/parvend.h"
#include "kavri/core/time/walker/TimedFlattener.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/pne/pne.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/enc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/NodeWalker.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/parvend/transc/TranscendentalWalkers.h"
#include "kavri/core/time/timed.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compile.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/ResolveSymbol.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/walkers/ZelkWalkers.h"

// The base table comes from the timed layer, and three more checkers are registered with its own
// type checker, so expressions using the contract, hreltl and transcendental operators can be
// typed against this table. Tables made here are released through ZelkSymbTable_destroy.
SymbTable_ptr ZelkSymbTable_create(TarvoEnv_ptr env)
{
  SymbTable_ptr table = TimedSymbTable_create(env);
  CheckerZelk_register(SymbTable_get_type_checker(table));
  CheckerDravinHreltl_register(SymbTable_get_type_checker(table));
  // Contracts may use the transcendental functions (pow, exp, sin, ...).
  TranscendentalChecker_register(SymbTable_get_type_checker(table));
  return table;
}

void ZelkSymbTable_destroy(SymbTable_ptr table) { TimedSymbTable_destroy(table); }

// Gives the full name of a symbol under a context. The name need not be declared yet:
// ZelkParamUtil_add_index_var_to_symbtable resolves an index first and declares it afterwards. A
// null name skips the folding, and a null result of the simplifier leaves the name as it was
// given.
node_ptr ZelkSymbTable_resolve_symbol(SymbTable_ptr table, node_ptr name, node_ptr context)
{
  // Constant index expressions are folded first (a[1 + 1] is a[2]).
  if (name != nullptr) {
    auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(ENV_OBJECT(table)), ENV_EXPR_MANAGER);
    node_ptr simple = ExprMgr_simplify(exprs, table, name);
    if (simple != nullptr) name = simple;
  }
  ResolveSymbol_ptr r = SymbTable_resolve_symbol(table, name, context);
  return ResolveSymbol_get_resolved_name(r);
}

// Declares the index as a define with the number 1 as its body and no context, so that the name is
// known while expressions over it are handled. ZelkParamUtil_remove_index_var_from_symbtable takes
// it out again and must be given the same layer name. Without such a layer nothing is declared.
void ZelkParamUtil_add_index_var_to_symbtable(SymbTable_ptr st, const char* layer_name, node_ptr index)
{
  SymbLayer_ptr layer = SymbTable_get_layer(st, layer_name);
  node_ptr name = ZelkSymbTable_resolve_symbol(st, index, nullptr);
  // A name already taken is the symbol table's declaration error.
  if (layer == nullptr) return;
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(ENV_OBJECT(st)), ENV_NODE_MGR);
  SymbLayer_declare_define(layer, name, nullptr, NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(1), nullptr));
}

void ZelkParamUtil_remove_index_var_from_symbtable(SymbTable_ptr st, const char* layer_name, node_ptr index)
{
  SymbLayer_ptr layer = SymbTable_get_layer(st, layer_name);
  node_ptr name = ZelkSymbTable_resolve_symbol(st, index, nullptr);
  // Both conditions matter: the name must sit in this very layer and be a define. A variable of
  // the same name, or a define held by another layer, is left alone, and removing an index that
  // was never added does nothing.
  if (layer != nullptr && SymbLayer_is_symbol_in_layer(layer, name) && SymbTable_is_symbol_define(st, name)) {
    SymbLayer_remove_define(layer, name);
  }
}

// Copies the symbols of one layer into a module of the hierarchy, choosing the module's list by
// the kind of symbol. Only state, input and frozen variables, defines and constants have a place
// there; a layer holding another kind, such as a parameter or a function, ends in the unreachable
// branch.
void ZelkSymbTable_add_symbols_to_hrc(SymbTable_ptr table, const char* layer_name, HrcNode_ptr module)
{
  SymbLayer_ptr layer = SymbTable_get_layer(table, layer_name);
  TarvoEnv_ptr env = SymbLayer_get_environment(layer);
  NodeMgr_ptr nodes = Zelk_nodes(env);
  SymbLayerIter iter;
  for (SymbLayer_gen_iter(layer, &iter, STT_ALL); !SymbLayer_iter_is_end(layer, &iter);
       SymbLayer_iter_next(layer, &iter)) {
    node_ptr s = SymbLayer_iter_get_symbol(layer, &iter);
    node_ptr name = Zelk_get_atom_from_symbol(s);
    if (SymbTable_is_symbol_state_var(table, s)) {
      // Variables are entered as a pair of name and type, with the type turned back into a node,
      // since the module holds nodes and not SymbType objects.
      HrcNode_add_state_variable(module, NodeMgr_cons(nodes, name, SymbType_to_node(SymbTable_get_var_type(table, s), nodes)));
    } else if (SymbTable_is_symbol_input_var(table, s)) {
      HrcNode_add_input_variable(module, NodeMgr_cons(nodes, name, SymbType_to_node(SymbTable_get_var_type(table, s), nodes)));
    } else if (SymbTable_is_symbol_frozen_var(table, s)) {
      HrcNode_add_frozen_variable(module, NodeMgr_cons(nodes, name, SymbType_to_node(SymbTable_get_var_type(table, s), nodes)));
    } else if (SymbTable_is_symbol_define(table, s)) {
      HrcNode_add_define(module, NodeMgr_cons(nodes, name, ZelkNode_remove_nil_context_from_expr(
                                                               env, SymbTable_get_define_body(table, s))));
    } else if (SymbTable_is_symbol_constant(table, s)) {
      HrcNode_add_constants(module, NodeMgr_cons(nodes, name, nullptr));
    } else {
      UTILS_UNREACHABLE();
    }
  }
}

namespace {

// Reports the symbol and ends the whole process with status 1. Callers rely on it not returning,
// so no code after a call has to cope with an undeclared symbol.
[[noreturn]] void not_handled(TarvoEnv_ptr env, node_ptr sym)
{
  StreamMgr_nprint_error(StreamMgr_of(env), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
                         "%s: Symbol %N not handled.\n", "Zelk_merge_symb_tables", sym);
  ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}

// Makes the values of an enumerative type known in the destination before a variable of that type
// is declared. Types other than enums are ignored. Values already declared are skipped, so with
// two variables over {idle, busy} the first declares both constants and the second adds nothing.
void declare_enum_constants(SymbTable_ptr dest, SymbTable_ptr src, SymbLayer_ptr target, SymbType_ptr type)
{
  if (!SymbType_is_enum(type)) return;
  TarvoEnv_ptr env = SymbLayer_get_environment(target);
  for (node_ptr l = SymbType_get_enum_type_values(type); l != nullptr; l = cdr(l)) {
    node_ptr v = car(l);
    // A value with a context (a DOT node) is resolved through the source table, where it was
    // declared; other values go through the node manager's atom lookup.
    node_ptr c = node_get_type(v) == DOT ? ZelkSymbTable_resolve_symbol(src, v, nullptr)
                                         : NodeMgr_find_atom(Zelk_nodes(env), v);
    if (SymbLayer_can_declare_constant(target, c) && !SymbTable_is_symbol_declared(dest, c)) {
      SymbLayer_declare_constant(target, c);
    }
  }
}

// The kind is read from the source table under the old name s, while permission is asked of the
// target layer under the new name n. A kind that none of the tests knows answers true on purpose
// of the merge: the symbol then reaches not_handled instead of being dropped silently.
bool can_declare(SymbTable_ptr src, SymbLayer_ptr target, node_ptr s, node_ptr n)
{
  if (SymbTable_is_symbol_var(src, s)) return SymbLayer_can_declare_var(target, n);
  if (SymbTable_is_symbol_constant(src, s)) return SymbLayer_can_declare_constant(target, n);
  if (SymbTable_is_symbol_variable_array(src, s)) return SymbLayer_can_declare_variable_array(target, n);
  if (SymbTable_is_symbol_array_define(src, s)) return SymbLayer_can_declare_array_define(target, n);
  if (SymbTable_is_symbol_define(src, s)) return SymbLayer_can_declare_define(target, n);
  if (SymbTable_is_symbol_parameter(src, s)) return SymbLayer_can_declare_parameter(target, n);
  if (SymbTable_is_symbol_function(src, s)) return SymbLayer_can_declare_function(target, n);
  return true;
}

}  // namespace

// Copies the symbols of the named source layers into the destination, putting `context` before
// their names. With dest_layer set, all of them go into that one layer; otherwise each goes into
// the destination layer of the same name. With `check` set, symbols the target cannot take are
// skipped; without it the declaration is attempted regardless. The result is always 0, as an
// unknown kind of symbol ends the process.
int Zelk_merge_symb_tables(SymbTable_ptr dest, SymbTable_ptr src, Olist_ptr layers, SymbLayer_ptr dest_layer,
                           node_ptr context, Set_t excluded, bool check)
{
  for (Oiter li = Olist_first(layers); !Oiter_is_end(li); li = Oiter_next(li)) {
    auto lname = (const char*)Oiter_element(li);
    // A layer the source does not have brings nothing.
    SymbLayer_ptr layer = SymbTable_get_layer(src, lname);
    if (layer == nullptr) continue;
    TarvoEnv_ptr env = SymbLayer_get_environment(layer);
    SymbLayer_ptr target = dest_layer;
    if (target == nullptr) {
      // A layer of that name already in the destination is reused: a second
      // one would hide the first from its name, whose symbols could then no
      // longer be found or removed through it.
      target = SymbTable_get_layer(dest, lname);
      if (target == nullptr) {
        // A new layer takes over the insert policy of the source layer and, where it has one, its
        // class, so code that selects layers by class finds it in the destination too.
        target = SymbTable_create_layer(dest, lname, SymbLayer_get_insert_policy(layer));
        const char* cls = SymbTable_get_class_of_layer(src, lname);
        if (cls != nullptr) SymbTable_layer_add_to_class(dest, lname, cls);
      }
    }
    SymbLayerIter iter;
    for (SymbLayer_gen_iter(layer, &iter, STT_ALL); !SymbLayer_iter_is_end(layer, &iter);
         SymbLayer_iter_next(layer, &iter)) {
      node_ptr s = SymbLayer_iter_get_symbol(layer, &iter);
      // Exclusion is tested on the source name, before the context is added, so the set must hold
      // names as the source table has them.
      if (Set_IsMember(excluded, s)) continue;
      node_ptr n = ZelkNode_concat_contexts_without_normalization(env, context, s);
      if (SymbTable_is_symbol_var(src, s)) {
        SymbType_ptr type = SymbTable_get_var_type(src, s);
        // This runs before the check below, so the constants of an enum are declared even when the
        // variable itself is then skipped.
        declare_enum_constants(dest, src, target, type);
        if (check && !SymbLayer_can_declare_var(target, n)) continue;
        if (SymbTable_is_symbol_state_var(src, s)) {
          // The type is copied because the source table keeps using its own; the two tables must
          // not share one type object.
          SymbLayer_declare_state_var(target, n, SymbType_copy(type));
        } else if (SymbTable_is_symbol_frozen_var(src, s)) {
          SymbLayer_declare_frozen_var(target, n, SymbType_copy(type));
        } else if (SymbTable_is_symbol_input_var(src, s)) {
          SymbLayer_declare_input_var(target, n, SymbType_copy(type));
        } else {
          not_handled(env, n);
        }
        // The non-continuous mark is kept by the table and not by the type, so copying the type
        // does not carry it over.
        if (SymbTable_is_var_non_continuous(src, s)) SymbTable_mark_var_as_non_continuous(dest, n);
        continue;
      }
      if (SymbTable_is_symbol_constant(src, s)) {
        // Constants keep their plain name and get no context: `red` merged under c1 and again
        // under c2 stays the single constant `red`. That is why an existing declaration is skipped
        // here whatever `check` says.
        if (SymbLayer_can_declare_constant(target, s) && !SymbTable_is_symbol_declared(dest, s)) {
          SymbLayer_declare_constant(target, s);
        }
        continue;
      }
      if (check && !can_declare(src, target, s, n)) continue;
      if (SymbTable_is_symbol_variable_array(src, s)) {
        if (SymbTable_is_var_non_continuous(src, s)) SymbTable_mark_var_as_non_continuous(dest, n);
        SymbLayer_declare_variable_array(target, n, SymbType_copy(SymbTable_get_variable_array_type(src, s)));
      } else if (SymbTable_is_symbol_array_define(src, s)) {
        node_ptr body = SymbTable_get_array_define_flatten_body(src, s);
        // What the flattener has stored about the symbol is dropped before its definition is
        // declared anew under the merged name.
        Flatten_remove_symbol_info(env, s);
        // The body taken here is the flattened one, so no context is passed with it, unlike the
        // plain defines below.
        SymbLayer_declare_array_define(target, n, nullptr, body);
      } else if (SymbTable_is_symbol_define(src, s)) {
        node_ptr body = SymbTable_get_define_body(src, s);
        node_ptr ctx = SymbTable_get_define_context(src, s);
        Flatten_remove_symbol_info(env, s);
        // The body is passed on unchanged and only its context is extended: a body `x + 1` with
        // context m, merged under c, is still `x + 1` but is now read in c.m.
        SymbLayer_declare_define(target, n, ZelkNode_concat_contexts(env, context, ctx), body);
      } else if (SymbTable_is_symbol_parameter(src, s)) {
        node_ptr actual = SymbTable_get_actual_parameter(src, s);
        node_ptr ctx = ZelkNode_concat_contexts(env, context, SymbTable_get_actual_parameter_context(src, s));
        SymbLayer_declare_parameter(target, ZelkNode_concat_contexts(env, ctx, s), ctx, actual);
      } else if (SymbTable_is_symbol_function(src, s)) {
        node_ptr ctx = ZelkNode_concat_contexts(env, context, SymbTable_get_function_context(src, s));
        SymbLayer_declare_function(target, ZelkNode_concat_contexts(env, ctx, s), ctx,
                                   SymbType_copy(SymbTable_get_function_type(src, s)));
      } else {
        not_handled(env, s);
      }
    }
  }
  return 0;
}

/* --------------------------------------------------------------- events */

node_ptr ZelkEvent_find_event_type(TarvoEnv_ptr env) { return Hreltl_find_event_type(env); }

// Prints the array levels from the outside in and then the word event, for example "array 0..2 of
// array 1..4 of event". The innermost type is not examined, so callers must pass only event types
// or arrays of them.
void ZelkEvent_print_type(SymbType_ptr type, void*, FILE* out)
{
  SymbType_ptr t = type;
  while (t != nullptr && SymbType_is_array(t)) {
    fprintf(out, "array %d..%d of ", SymbType_get_array_lower_bound(t), SymbType_get_array_upper_bound(t));
    t = SymbType_get_array_subtype(t);
  }
  fprintf(out, "event");
}

// Rebuilds a type with its event replaced by boolean: array 0..3 of event becomes array 0..3 of
// boolean, with bounds and line number kept. Arrays and non-continuous types are rebuilt even when
// there is no event inside, so a changed pointer proves nothing; `found` is the answer to whether
// an event was replaced. It may be null.
node_ptr ZelkEvent_convert_event_to_boolean(TarvoEnv_ptr env, NodeMgr_ptr nodes, node_ptr type, bool* found)
{
  // Each recursive call clears the flag again, which is harmless because the clearing comes before
  // the descent and the innermost call has the last word.
  if (found != nullptr) *found = false;
  if (type == nullptr) return type;
  switch (node_get_type(type)) {
    case ARRAY_TYPE: {
      node_ptr inner = ZelkEvent_convert_event_to_boolean(env, nodes, cdr(type), found);
      return NodeMgr_new_lined_node(nodes, ARRAY_TYPE, car(type), inner, node_get_lineno(type));
    }
    case HRELTL_EVENT:
      if (found != nullptr) *found = true;
      return NodeMgr_new_node(nodes, BOOLEAN, nullptr, nullptr);
    case NON_CONTINUOUS: {
      node_ptr inner = ZelkEvent_convert_event_to_boolean(env, nodes, car(type), found);
      return ZelkNode_new_noncontinuous(nodes, inner, node_get_lineno(type));
    }
    default: return type;
  }
}

// Only the variables of the table are entered; the hierarchy otherwise stays as
// FlatHierarchy_create makes it. The caller owns the result.
FlatHierarchy_ptr zs_create_flat_hierarchy_with_language(TarvoEnv_ptr, SymbTable_ptr table)
{
  FlatHierarchy_ptr fh = FlatHierarchy_create(table);
  SymbTableIter iter;
  for (SymbTable_gen_iter(table, &iter, STT_VAR); !SymbTable_iter_is_end(table, &iter);
       SymbTable_iter_next(table, &iter)) {
    FlatHierarchy_add_var(fh, SymbTable_iter_get_symbol(table, &iter));
  }
  return fh;
}

// Events are recognised by the kind of symbol and not by its type: any input variable, or array of
// them, in the trace's table counts as one. The name is resolved first, so an index such as a[1 +
// 1] is looked up as a[2].
bool ZelkEvent_is_trace_symbol_event(Trace_ptr trace, node_ptr name)
{
  SymbTable_ptr st = Trace_get_symb_table(trace);
  node_ptr r = ZelkSymbTable_resolve_symbol(st, name, nullptr);
  return SymbTable_is_symbol_input_var(st, r) || SymbTable_is_symbol_input_var_array(st, r);
}

// Sets up the encodings and the FSM for one check. ZelkSymbTable_end_check takes them down, and
// ZelkSymbTable_restore_table then starts the packages it quits again.
void ZelkSymbTable_begin_check(TarvoEnv_ptr env, SymbTable_ptr st, FlatHierarchy_ptr fh)
{
  OptsHandler_ptr opts = OptsHandler_of(env);
  Enc_init_bool_encoding(env);
  // The ordering heuristic is switched off before the BDD encoding is initialised, so that it is
  // already in force then. The option is not put back here.
  set_bdd_static_order_heuristics(opts, BDD_STATIC_ORDER_HEURISTICS_NONE);
  Enc_init_bdd_encoding(env, get_input_order_file(opts));
  Enc_init_be_encoding(env);
  Trux_init_trux_encoding(env);
  array_t* names = SymbTable_get_class_layer_names(st, nullptr);
  for (const char* key : {ENV_BOOL_ENCODER, ENV_BDD_ENCODER, ENV_TRUX_ENCODER, ENV_BE_ENCODER}) {
    auto enc = (BaseEnc_ptr)TarvoEnv_get_value(env, key);
    for (int i = 0; enc != nullptr && names != nullptr && i < array_count(names); ++i) {
      const char* name = array_fetch(const char*, names, i);
      // An encoder that is absent is skipped, and a layer the encoder already has is not committed
      // a second time.
      if (!BaseEnc_layer_occurs(enc, name)) BaseEnc_commit_layer(enc, name);
    }
  }
  // The FSM is built from a private copy, which is destroyed right after, so the caller's
  // hierarchy is never handed over and stays the caller's to free.
  FlatHierarchy_ptr copy = FlatHierarchy_copy(fh);
  TarvoEnv_set_value(env, ENV_SEXP_FSM, SexpFsm_create(copy, FlatHierarchy_get_vars(copy)));
  FlatHierarchy_destroy(copy);
}

void ZelkSymbTable_end_check(TarvoEnv_ptr env, Prop_ptr prop)
{
  Parvend_quit(env);
  Enc_quit_encodings(env);
  // The property's pointer is cleared before the FSM is destroyed on the next line, so the
  // property is not left pointing at freed memory.
  Prop_set_scalar_sexp_fsm(prop, nullptr);
  if (auto fsm = (SexpFsm_ptr)TarvoEnv_remove_value(env, ENV_SEXP_FSM)) SexpFsm_destroy(fsm);
  // This is the hierarchy registered in the environment. Removing a value before destroying it
  // keeps later lookups from finding a dead object, and an absent entry is simply passed over.
  if (auto h = (FlatHierarchy_ptr)TarvoEnv_remove_value(env, ENV_FLAT_HIERARCHY)) FlatHierarchy_destroy(h);
  KavriDependencyPkg_quit(env);
  DependencyPkg_quit(env);
  FlatteningPkg_quit(env);
  PnePkg_quit(env);
}

// Destroys the table now in the environment, puts `kept` in its place and restarts the packages
// around it. It belongs after ZelkSymbTable_end_check, which quits the flattening, dependency, PNE
// and SMT packages started again here. With a null `kept` the environment is left without a table.
void ZelkSymbTable_restore_table(TarvoEnv_ptr env, SymbTable_ptr kept)
{
  ZelkSymbTable_destroy((SymbTable_ptr)TarvoEnv_remove_value(env, ENV_SYMB_TABLE));
  CompileFlatten_quit_flattener(env);
  // The kept table is registered before the packages start, so any of them that looks up the
  // symbol table finds this one and not the destroyed one.
  if (kept != nullptr) TarvoEnv_set_value(env, ENV_SYMB_TABLE, kept);
  FlatteningPkg_init(env);
  KavriFlatteningPkg_init(env);
  TimedFlatteningPkg_init(env);
  DependencyPkg_init(env);
  KavriDependencyPkg_init(env);
  PnePkg_init(env);
  auto master = (MasterNodeWalker_ptr)TarvoEnv_get_value(env, ENV_FLATTENER);
  // The hreltl and contract flatteners have to be registered again on each restore, because the
  // flattener they belonged to was quit above. The master is therefore fetched only after the
  // packages have started.
  MasterNodeWalker_register_walker(master, NODE_WALKER(FlattenerHreltl_create(env)));
  MasterNodeWalker_register_walker(master, NODE_WALKER(FlattenerZelk_create(env)));
  // The SMT package starts again once the walkers' masters exist: its
  // walkers for the transcendental functions go into them. Started right
  // after it quits, they go into the masters that quit below, and a later
  // obligation over exp(x) finds no flattener (param_transcendental.cmd).
  Parvend_init(env);
  Dd_quit(env);
  Dd_init(env);
}
