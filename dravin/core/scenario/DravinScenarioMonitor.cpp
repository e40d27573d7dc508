#include "dravin/core/utils/dravinSymbolUtils.h"
#include "dravin/core/scenario/DravinScenarioMonitor.h"

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dravin/core/compile/DravinCompileStruct.h"
#include "dravin/core/h2d/DravinHyb2Disc.h"
#include "dravin/core/network/DravinNetwork.h"
#include "dravin/core/network/DravinNetwork_private.h"
#include "dravin/core/network/DravinNetworkAsync.h"
#include "dravin/core/scenario/DravinMSC.h"
#include "dravin/core/scenario/DravinScenarioMSCHelper.h"
#include "dravin/core/scenario/scenarioCompile.h"
#include "dravin/core/scenario/scenarioParser.h"
#include "dravin/core/translate/DravinAsync2Sync.h"
#include "dravin/core/translate/DravinMcWrapper_private.h"
#include "dravin/core/translate/DravinNet2Mono.h"
#include "dravin/core/translate/DravinTranslate.h"
#include "dravin/core/translate/DravinTranslateBase.h"
#include "dravin/core/translate/DravinTranslateComp.h"
#include "dravin/core/utils/dravinCmdUtils.h"
#include "dravin/core/utils/dravinEncUtils.h"
#include "dravin/core/utils/dravinTraceUtils.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/compile/compileWrite.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/array.h"
#include "dravin/core/translate/dravinTranslateUtils.h"
#include "dravin/core/utils/dravinSyncExpr.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

struct Ctx {
  TarvoEnv_ptr env;
  NodeMgr_ptr nodes;
  ExprMgr_ptr x;
  SymbTable_ptr st;
  SymbLayer_ptr layer;
};

Ctx ctx_of(TarvoEnv_ptr env)
{
  Ctx c{env, (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER),
        (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE), nullptr};
  c.layer = SymbTable_get_layer(c.st, "model");
  if (c.layer == nullptr) c.layer = SymbTable_create_layer(c.st, "model", SYMB_LAYER_POS_BOTTOM);
  return c;
}

node_ptr flat(const Ctx& c, node_ptr context, const char* name)
{
  return CompileFlatten_concat_contexts(c.env, context, sym_intern(c.env, name));
}

node_ptr number(const Ctx& c, int i) { return NodeMgr_find_node(c.nodes, NUMBER, NODE_FROM_INT(i), nullptr); }
node_ptr eq(const Ctx& c, node_ptr a, node_ptr b) { return NodeMgr_find_node(c.nodes, EQUAL, a, b); }

// An enumeration over the values, in order.
SymbType_ptr enum_type(const Ctx& c, const std::vector<node_ptr>& values)
{
  node_ptr l = nullptr;
  for (auto it = values.rbegin(); it != values.rend(); ++it) l = NodeMgr_find_node(c.nodes, CONS, *it, l);
  return SymbType_create(c.env, SYMB_TYPE_ENUM, l);
}

void declare_constants(const Ctx& c, const std::vector<node_ptr>& values)
{
  for (node_ptr v : values) {
    if (!SymbTable_is_symbol_declared(c.st, v) && SymbLayer_can_declare_constant(c.layer, v))
      SymbLayer_declare_constant(c.layer, v);
  }
}

// A taken name: the centralised monitor refuses it with its own message
// (`own_refusal`), a per-process monitor leaves it to the symbol layer.
void declare_var(const Ctx& c, node_ptr var, const std::vector<node_ptr>& values, bool input, bool own_refusal)
{
  if (own_refusal && !SymbLayer_can_declare_var(c.layer, var))
    ErrorMgr_internal_error(ErrorMgr_of(c.env), "Cannot declare the state variable in the monitor!");
  if (input) {
    SymbLayer_declare_input_var(c.layer, var, enum_type(c, values));
  } else {
    SymbLayer_declare_state_var(c.layer, var, enum_type(c, values));
  }
}

std::vector<node_ptr> range(const Ctx& c, int n)
{
  std::vector<node_ptr> out;
  for (int i = 0; i <= n; ++i) out.push_back(number(c, i));
  return out;
}

DravinNetworkProcess_ptr monitor_process(const Ctx& c, node_ptr name, const std::vector<node_ptr>& vars,
                                         FlatHierarchy_ptr fh)
{
  Set_t set = Set_MakeEmpty();
  for (node_ptr v : vars) set = Set_AddMember(set, v);
  dravin_utils_declare_hierarchy_vars(c.env, fh, set);
  dravin_translate_utils_calc_var_cons(fh);
  DravinNetworkProcDisc_ptr p = DravinNetworkProcDisc_create(c.env, name, set);
  DravinNetworkProcDisc_create_fsm(p, fh, set);
  Set_ReleaseSet(set);
  return (DravinNetworkProcess_ptr)p;
}

std::vector<node_ptr> named_processes(DravinNetwork_ptr net)
{
  std::vector<node_ptr> out;
  for (DravinNetworkIter it = DravinNetworkIter_get_first(net, DRAVIN_NET_ITER_NAMED); !DravinNetworkIter_is_end(it);
       DravinNetworkIter_get_next(&it)) {
    out.push_back(DravinNetworkProcess_get_name(DravinNetworkIter_get_proc(it)));
  }
  return out;
}

Prop_ptr centralised(const Ctx& c, DravinNetwork_ptr net, DravinMSC_ptr chart, node_ptr guard)
{
  node_ptr M = flat(c, nullptr, "dravin_scenario_monitor");
  node_ptr S = flat(c, M, "monitor_state");
  node_ptr E = CompileFlatten_concat_contexts(c.env, M, DravinNetworkAsync_get_event_symbol(net));
  FlatHierarchy_ptr fh = FlatHierarchy_create(c.st);
  FlatHierarchy_set_init(fh, eq(c, S, number(c, 0)));
  std::map<node_ptr, std::map<node_ptr, node_ptr>> tables;
  for (node_ptr p : named_processes(net)) tables[p];
  std::vector<node_ptr> events;
  std::vector<node_ptr> syncs;
  std::set<std::pair<node_ptr, node_ptr>> synced;
  node_ptr trans = ExprMgr_true(c.x);
  int k = 0;
  DravinScenarioMSCHelper_ptr helper = DravinScenarioMSCHelper_create(net, chart);
  DravinScenarioMSCIter_ptr it = DravinScenarioMSCHelper_get_iter(helper);
  for (; !DravinScenarioMSCIter_is_end_group(it); DravinScenarioMSCIter_next_group(it)) {
    for (; !DravinScenarioMSCIter_is_end_sync(it); DravinScenarioMSCIter_next_sync(it)) {
      if (DravinScenarioMSCIter_is_last_local_path(it)) continue;
      node_ptr m = nullptr;
      bool first = true;
      for (; !DravinScenarioMSCIter_is_end_event(it); DravinScenarioMSCIter_next_event(it)) {
        DravinScenarioMSTuple_ptr tu = DravinScenarioMSCIter_get_event(it);
        DravinMessageSequence_ptr ms = DravinScenarioMSTuple_get_ms(tu);
        node_ptr e = DravinMessageSequence_get_event_i(ms, DravinScenarioMSTuple_get_event(tu));
        node_ptr P = DravinMSC_get_proc_name_for_ms(chart, ms);
        auto& table = tables[P];
        if (first) {
          first = false;
          auto found = table.find(e);
          if (found != table.end()) {
            m = found->second;
          } else {
            m = dravin_scenario_monitor_concat_names(c.env, e, P);
            table[e] = m;
            events.push_back(m);
          }
          node_ptr step = ExprMgr_and(c.x, eq(c, E, m), eq(c, ExprMgr_next(c.x, S, c.st), number(c, k + 1)));
          trans = ExprMgr_and(c.x, trans, ExprMgr_implies(c.x, eq(c, S, number(c, k)), step));
          // A set of synchronisations: a second step on the same event of
          // P adds no second one.
          if (synced.insert({P, e}).second) syncs.push_back(dravin_expr_sync(c.env, M, P, m, e, nullptr));
        } else {
          table[e] = m;
        }
      }
      DravinScenarioMSCIter_reset_event(it);
      ++k;
    }
    DravinScenarioMSCIter_reset_sync(it);
  }
  DravinScenarioMSCIter_destroy(it);
  DravinScenarioMSCHelper_destroy(helper);
  const std::vector<node_ptr> states = range(c, k);
  declare_constants(c, states);
  declare_var(c, S, states, false, true);
  declare_constants(c, events);
  std::vector<node_ptr> vars{S};
  if (!events.empty()) {
    declare_var(c, E, events, true, true);
    vars.push_back(E);
  }
  FlatHierarchy_set_trans(fh, trans);
  DravinNetworkProcess_ptr monitor = monitor_process(c, M, vars, fh);
  FlatHierarchy_destroy(fh);
  DravinNetwork_add_process(net, monitor);
  for (node_ptr s : syncs) DravinNetworkAsync_add_sync(net, s, false);
  DravinNetworkAsync_update_matrix(net);
  return Prop_create_partial(c.env, ExprMgr_implies(c.x, guard, ExprMgr_not(c.x, eq(c, S, number(c, k)))), Prop_Invar);
}

Prop_ptr per_process(const Ctx& c, DravinNetwork_ptr net, DravinMSC_ptr chart, node_ptr guard)
{
  node_ptr all_final = ExprMgr_true(c.x);
  std::vector<DravinNetworkProcess_ptr> monitors;
  std::vector<node_ptr> syncs;
  node_ptr monitor_atom = sym_intern(c.env, "dravin_scenario_monitor");
  for (node_ptr P : named_processes(net)) {
    DravinMessageSequence_ptr ms = DravinMSC_get_ms(chart, P);
    const int n = ms != nullptr ? DravinMessageSequence_get_length(ms) : 0;
    node_ptr M = CompileFlatten_concat_contexts(c.env, nullptr, dravin_scenario_monitor_concat_names(c.env, P, monitor_atom));
    node_ptr S = flat(c, M, "monitor_state");
    node_ptr E = CompileFlatten_concat_contexts(c.env, M, DravinNetworkAsync_get_event_symbol(net));
    const std::vector<node_ptr> states = range(c, n);
    declare_constants(c, states);
    declare_var(c, S, states, false, false);
    std::vector<node_ptr> events;
    for (int j = 0; j < n; ++j) {
      node_ptr e = DravinMessageSequence_get_event_i(ms, j);
      bool seen = false;
      for (node_ptr o : events) seen = seen || o == e;
      if (!seen) events.push_back(e);
    }
    std::vector<node_ptr> vars{S};
    if (!events.empty()) {
      declare_constants(c, events);
      declare_var(c, E, events, true, false);
      vars.push_back(E);
    }
    FlatHierarchy_ptr fh = FlatHierarchy_create(c.st);
    FlatHierarchy_set_init(fh, eq(c, S, number(c, 0)));
    node_ptr invar = ExprMgr_true(c.x);
    node_ptr trans = ExprMgr_false(c.x);
    for (int j = 0; j < n; ++j) {
      invar = ExprMgr_and(c.x, invar,
                          ExprMgr_implies(c.x, eq(c, S, number(c, j)), DravinMessageSequence_get_invariant_i(ms, j)));
      node_ptr step = ExprMgr_and(c.x, eq(c, S, number(c, j)), eq(c, DravinMessageSequence_get_event_i(ms, j), E));
      step = ExprMgr_and(c.x, step, DravinMessageSequence_get_event_condition_i(ms, j));
      step = ExprMgr_and(c.x, step, DravinMessageSequence_get_event_next_condition_i(ms, j));
      step = ExprMgr_and(c.x, step, eq(c, ExprMgr_next(c.x, S, c.st), number(c, j + 1)));
      trans = ExprMgr_or(c.x, trans, step);
    }
    if (ms != nullptr) {
      invar = ExprMgr_and(c.x, invar,
                          ExprMgr_implies(c.x, eq(c, S, number(c, n)), DravinMessageSequence_get_invariant_i(ms, n)));
    }
    FlatHierarchy_set_invar(fh, invar);
    FlatHierarchy_set_trans(fh, trans);
    all_final = ExprMgr_and(c.x, all_final, eq(c, S, number(c, n)));
    DravinNetworkProcess_ptr proc = DravinNetwork_find_process_by_name(net, P);
    Set_t alphabet = DravinNetworkAsync_get_proc_alphabet(net, proc);
    Set_t local = DravinNetworkAsync_get_local_alphabet(net, proc);
    // Shared events of P, and the local ones its sequence takes: without
    // the latter the monitor would take P's local events on its own and
    // follow sequences P cannot run (p taking its local c before its
    // shared a, with q taking b, was found feasible).
    for (Set_Iterator_t i = Set_GetFirstIter(alphabet); !Set_IsEndIter(i); i = Set_GetNextIter(i)) {
      auto x = (node_ptr)Set_GetMember(alphabet, i);
      bool in_sequence = false;
      for (node_ptr e : events) in_sequence = in_sequence || e == x;
      if (Set_IsMember(local, x) && !in_sequence) continue;
      syncs.push_back(dravin_expr_sync(c.env, P, M, x, x, ExprMgr_true(c.x)));
    }
    Set_ReleaseSet(alphabet);
    Set_ReleaseSet(local);
    monitors.push_back(monitor_process(c, M, vars, fh));
    FlatHierarchy_destroy(fh);
  }
  for (DravinNetworkProcess_ptr m : monitors) DravinNetwork_add_process(net, m);
  for (node_ptr s : syncs) DravinNetworkAsync_add_sync(net, s, false);
  DravinNetworkAsync_update_matrix(net);
  return Prop_create_partial(c.env, ExprMgr_implies(c.x, guard, ExprMgr_not(c.x, all_final)), Prop_Invar);
}

}  // namespace

node_ptr dravin_scenario_monitor_concat_names(TarvoEnv_ptr env, node_ptr a, node_ptr b)
{
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  char* sa = sprint_node(printer, a);
  char* sb = sprint_node(printer, b);
  std::string joined = std::string(sa) + sb;
  free(sa);
  free(sb);
  return sym_intern(env, joined.c_str());
}

Prop_ptr dravin_scenario_monitor_compile(TarvoEnv_ptr, DravinNetwork_ptr network, DravinExtendedMSC_ptr chart,
                                         node_ptr guard, bool centralised_monitor)
{
  Ctx c = ctx_of(network->env());
  DravinMSC_ptr first = DravinExtendedMSC_get_msc_i(chart, 0);
  Prop_ptr prop = centralised_monitor ? centralised(c, network, first, guard) : per_process(c, network, first, guard);
  Prop_set_name(prop, DravinExtendedMSC_get_name(chart));
  return prop;
}

int DravinScenario_check_feasibility_monitor(TarvoEnv_ptr env, bool centralised_monitor, bool avoid_stuttering,
                                             bool step_semantics, const char* scenario, const char* output)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  auto status = (DravinCompileStruct_ptr)TarvoEnv_get_value(env, DRAVIN_ENV_COMPILE_STRUCT);
  if (status == nullptr || (DravinCompileStruct_get_status(status) & DRAVIN_STATUS_DISCRETE_ASYNC_NETWORK) == 0) {
    dravin_cmd_utils_missing_step_error(env, DRAVIN_STATUS_DISCRETE_ASYNC_NETWORK);
    return 1;
  }
  DravinTranslateBase_ptr h2d = DravinTranslate_get_hyb2disc(env);
  auto opt = h2d != nullptr ? (DravinHyb2DiscOpt_ptr)DravinTranslateBase_get_opt(h2d) : nullptr;
  if (opt == nullptr || DravinHyb2DiscOpt_get_untime_mode(opt) != 2) {
    StreamMgr_print_error(streams, "The monitor construction works only when using local time semantic!\n");
    return 1;
  }
  TarvoEnv_ptr D = DravinTranslateBase_get_dst_env(h2d);
  auto N = (DravinNetwork_ptr)DravinTranslateBase_get_dst_model(h2d);
  Ctx c = ctx_of(D);
  node_ptr G = flat(c, nullptr, "_sync_state_");
  node_ptr items = dravin_scenario_pkg_parse_scenario(D, scenario);
  if (items == nullptr) return -1;
  EnvObject_ptr owner = EnvObject_create(D);
  DravinExtendedMSC_ptr chart = nullptr;
  const bool compiled = ErrorMgr_protect(ErrorMgr_of(D), [&] { chart = dravin_scenario_compile(items, owner, true); });
  EnvObject_destroy(owner);
  if (!compiled) ErrorMgr_tarvo_exit(ErrorMgr_of(D), 1);
  Prop_ptr P = dravin_scenario_monitor_compile(D, N, chart, G, centralised_monitor);

  DravinAsync2SyncOpt_ptr a2s_opt = DravinAsync2SyncOpt_create(step_semantics, avoid_stuttering);
  DravinTranslateBase_ptr a2s = DravinAsync2Sync_create(D, N, a2s_opt);
  DravinTranslateBase_translate(a2s);
  Prop_ptr P1 = DravinTranslateBase_trans_prop(a2s, P);
  DravinNet2MonoOpt_ptr n2m_opt = DravinNet2MonoOpt_create(false);
  DravinTranslateBase_ptr n2m = DravinNet2Mono_create(DravinTranslateBase_get_dst_env(a2s),
                                                      (DravinNetwork_ptr)DravinTranslateBase_get_dst_model(a2s),
                                                      n2m_opt, nullptr);
  DravinTranslateBase_translate(n2m);
  TarvoEnv_ptr mono = DravinTranslateBase_get_dst_env(n2m);
  auto F = (SexpFsm_ptr)DravinTranslateBase_get_dst_model(n2m);
  Prop_ptr P2 = DravinTranslateBase_trans_prop(n2m, P1);
  Prop_set_scalar_sexp_fsm(P2, F);
  int result = 0;
  if (output != nullptr) {
    OutFileScope file(OutFile_try_open(env, output));
    FILE* out = file.get() != nullptr ? file.stream() : nullptr;
    if (out == nullptr) {
      StreamMgr_print_error(streams, "Unable to open file \"%s\".\n", output);
      result = 1;
    } else {
      array_t* layers = array_alloc(const char*, 2);
      array_insert_last(const char*, layers, "model");
      array_insert_last(const char*, layers, "dravin_reserved_symbols_layer");
      auto db = (PropDbAccessor_ptr)TarvoEnv_get_value(mono, ENV_PROP_DB);
      PropDbAccessor_add(db, P2);
      P2 = nullptr;  // the database owns it now
      auto st = (SymbTable_ptr)TarvoEnv_get_value(mono, ENV_SYMB_TABLE);
      dravin_utils_print_sexpfsm_with_properties(mono, st, layers, F, out, db);
      array_free(layers);
      if (!file.commit()) result = 1;
    }
  } else {
    dravin_utils_init_encodings(mono);
    auto bdd = (BddEnc_ptr)TarvoEnv_get_value(mono, ENV_BDD_ENCODER);
    TruxEnc_ptr enc = dravin_utils_new_menc(bdd, false, false, false, nullptr);
    // A counterexample of the invariant is a run through the scenario.
    TruxBmc_SolveInvar_falsification_incremental(mono, enc, P2, 50, 1);
    if (Prop_get_status(P2) == Prop_False && DravinTranslateBase_is_dst_abstract(h2d)) {
      // A flow over-approximated by relational abstraction: the run found
      // need not be one of the model, and the scenario stays undecided.
      Prop_set_status(P, Prop_Unchecked);
      StreamMgr_print_error(streams,
                            "Warning: the flows of the model are over-approximated (relational abstraction): the run "
                            "found need not be a run of the model, the scenario's feasibility is undecided.\n");
    } else if (Prop_get_status(P2) == Prop_False) {
      // The witness goes back into the discrete network's environment.
      Olist_ptr maps = Olist_create();
      Olist_append(maps, DravinTranslateBase_get_map(a2s));
      Olist_append(maps, DravinTranslateBase_get_map(n2m));
      DravinTranslateCompMap_ptr back = DravinTranslateCompMap_create(maps);
      Olist_destroy(maps);
      const int index = dravin_trace_utils_map_and_register(mono, D, Prop_get_trace(P2) - 1,
                                                            (DravinTranslateMap_ptr)back, false);
      if (index >= 0) Prop_set_trace(P, index + 1);
      DravinTranslateCompMap_destroy(back);
    }
    TruxEnc_destroy(enc);
    dravin_utils_deinit_encodings(mono);
  }
  // The monitors stay in the network and its environment.
  DravinNet2Mono_destroy(n2m);
  DravinAsync2Sync_destroy(a2s);
  DravinNet2MonoOpt_destroy(n2m_opt);
  DravinAsync2SyncOpt_destroy(a2s_opt);
  Prop_destroy(P);
  DravinExtendedMSC_destroy(chart);
  return result;
}
