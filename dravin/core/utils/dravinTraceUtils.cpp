// Trace utilities of the hybrid front end: mapping through translation
// maps, verdict copies and step copies.
#include "dravin/core/utils/dravinTraceUtils.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "dravin/core/compile/dravinCompileUtils.h"
#include "dravin/core/network/DravinNetwork.h"
#include "dravin/core/network/DravinNetworkAsync.h"
#include "dravin/core/translate/DravinTranslateBase.h"
#include "dravin/core/utils/dravinNames.h"
#include "dravin/core/flow/dravinExact.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ustring.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbCache.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/TraceOpt.h"
#include "tarvo/core/trace/plugins/TracePlugin.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/compile/symb_table/SymbType.h"

namespace {

// The reserved symbol itself or a DOT whose right child is it.
bool is_reserved(node_ptr sym, node_ptr reserved)
{
  if (sym == reserved) return true;
  // The last alternative covers a reserved symbol that is itself a DOT with a null left child:
  // only the right children are compared then, so a reserved (null).x also matches p.x for another
  // context p.
  return sym != nullptr && node_get_type(sym) == DOT && cdr(sym) != nullptr &&
         (cdr(sym) == reserved || (node_get_type(reserved) == DOT && car(reserved) == nullptr && cdr(sym) == cdr(reserved)));
}

node_ptr counterpart(DravinTranslateMap_ptr map, node_ptr s, bool to_src)
{
  // Without a map both sides use the same names. With one, the result can be null, which the
  // callers take as no counterpart.
  if (map == nullptr) return s;
  return to_src ? DravinTranslateMap_get_src_symbol(map, s) : DravinTranslateMap_get_dst_symbol(map, s);
}

// The rigid-function values of `src` whose function `to` declares.
void copy_rigid(TarvoEnv_ptr from, TarvoEnv_ptr to, Trace_ptr src, Trace_ptr dst)
{
  SymbTable_ptr st = Trace_get_symb_table(dst);
  NodeList_ptr values = Trace_rigidfunctions_get_values(src);
  NODE_LIST_FOREACH(values, it)
  {
    auto eq = (node_ptr)NodeList_get_elem_at(values, it);
    // Nodes belong to the manager of their environment, so the application and its value are
    // ported before they are stored; within one environment they are used as they are.
    node_ptr app = from != to ? E2E_port_node(from, to, car(eq)) : car(eq);
    node_ptr value = from != to ? E2E_port_node(from, to, cdr(eq)) : cdr(eq);
    // The left child of the application is the function's name. It is looked up after porting
    // because the table is the destination's.
    if (app != nullptr && SymbTable_is_symbol_declared(st, car(app))) Trace_rigidfunctions_put_value(dst, app, value);
  }
  NodeList_destroy(values);
}

}  // namespace

bool dravin_trace_utils_filter_der(SymbTable_ptr st, node_ptr symbol, void*)
{
  if (!SymbTable_is_symbol_define(st, symbol)) return true;
  // The body is examined in the context the define was declared in, not in that of the caller.
  return !dravin_compile_utils_has_der_operator(st, SymbTable_get_define_body(st, symbol),
                                                SymbTable_get_define_context(st, symbol));
}

// The language is built first from the destination's table, then the needed source defines are
// evaluated, and only then are values pulled step by step from each symbol's counterpart.
// Evaluating later would leave those defines without values to copy.
Trace_ptr dravin_trace_utils_map(TarvoEnv_ptr from, TarvoEnv_ptr to, Trace_ptr trace, DravinTranslateMap_ptr map,
                                 bool to_src)
{
  auto st = (SymbTable_ptr)TarvoEnv_get_value(to, ENV_SYMB_TABLE);
  node_ptr time = dravin_utils_get_time_var(to, nullptr);
  node_ptr delta = dravin_utils_get_delta_var(to, nullptr);
  NodeList_ptr language = NodeList_create();
  std::vector<node_ptr> deltas;
  SymbTableIter iter;
  SymbTable_gen_iter(st, &iter, STT_VAR | STT_DEFINE);
  SymbTable_iter_set_filter(st, &iter, dravin_trace_utils_filter_der, nullptr);
  for (; !SymbTable_iter_is_end(st, &iter); SymbTable_iter_next(st, &iter)) {
    node_ptr s = SymbTable_iter_get_symbol(st, &iter);
    // Time symbols are left out of the language altogether, while delta symbols stay in it and are
    // also remembered for the evaluation below.
    if (is_reserved(s, time)) continue;
    NodeList_append(language, s);
    if (is_reserved(s, delta)) deltas.push_back(s);
  }
  Trace_ptr result = Trace_create(st, Trace_get_desc(trace), Trace_get_type(trace), language, false);

  // Defines of the source trace: all of them when traces show defines,
  // otherwise the counterparts of the delta variables only.
  if (opt_show_defines_in_traces(OptsHandler_of(from))) {
    Trace_Eval_evaluate_defines(trace);
  } else {
    NodeList_ptr list = NodeList_create();
    for (node_ptr d : deltas) {
      node_ptr c = counterpart(map, d, to_src);
      auto src_st = Trace_get_symb_table(trace);
      // The counterpart is a symbol of the source side, so it is checked against the table of the
      // source trace. A variable already has its values and needs no evaluation.
      if (c != nullptr && SymbTable_is_symbol_define(src_st, c)) NodeList_append(list, c);
    }
    if (NodeList_get_length(list) > 0) Trace_Eval_evaluate_define_list(trace, list);
    NodeList_destroy(list);
  }

  TraceIter dst_step = Trace_first_iter(result);
  TraceIter step;
  TRACE_FOREACH(trace, step)
  {
    // A new trace already has its initial step, so the first source step fills that one and each
    // later one appends: three source steps give one reused and two appended steps.
    if (TraceIter_is_end(dst_step)) dst_step = Trace_append_step(result);
    NODE_LIST_FOREACH(language, it)
    {
      auto s = (node_ptr)NodeList_get_elem_at(language, it);
      node_ptr c = counterpart(map, s, to_src);
      // A symbol without a counterpart, or one unknown to the source trace, stays without a value
      // in the result; no default is written.
      if (c == nullptr || !Trace_symbol_in_language(trace, c)) continue;
      node_ptr value = Trace_step_get_value(trace, step, c);
      if (value == nullptr) continue;
      Trace_step_put_value(result, dst_step, s, from != to ? E2E_port_node(from, to, value) : value);
    }
    dst_step = TraceIter_get_next(dst_step);
  }
  copy_rigid(from, to, trace, result);
  NodeList_destroy(language);
  return result;
}

int dravin_trace_utils_map_and_register(TarvoEnv_ptr from, TarvoEnv_ptr to, int index, DravinTranslateMap_ptr map,
                                        bool to_src)
{
  TraceMgr_ptr src_mgr = TraceMgr_of(from);
  // The property code passes a trace number minus one, so this range test also stops numbers that
  // no longer match a stored trace.
  if (index < 0 || index >= TraceMgr_get_size(src_mgr)) return -1;
  Trace_ptr trace = TraceMgr_get_trace_at_index(src_mgr, index);
  if (trace == nullptr) return -1;
  Trace_ptr mapped = dravin_trace_utils_map(from, to, trace, map, to_src);
  return TraceMgr_register_trace(TraceMgr_of(to), mapped);
}

void dravin_trace_utils_env_copy_trace(TarvoEnv_ptr receiver, TarvoEnv_ptr checking, DravinTranslateMap_ptr map,
                                       Prop_ptr receiving, Prop_ptr checked, bool abstract)
{
  PropStatus status = Prop_get_status(checked);
  // A counterexample found on an abstraction does not prove the original property false. Other
  // verdicts pass unchanged, and the trace is still copied below.
  if (abstract && status == Prop_False) status = Prop_Unchecked;
  Prop_set_status(receiving, status);
  const int t = Prop_get_trace(checked);
  // Property trace numbers start at 1, so anything lower means there is no trace; the receiving
  // property then keeps the trace number it had.
  if (t < 1) return;
  // Number 3 is read at index 2, and a mapped trace registered at index 5 is stored as number 6. A
  // failed mapping returns -1 and so stores 0, which means no trace. The direction flag is false
  // because the receiver holds the source side of the map.
  const int index = dravin_trace_utils_map_and_register(checking, receiver, t - 1, map, false);
  Prop_set_trace(receiving, index + 1);
}

void dravin_trace_utils_copy_trace(TarvoEnv_ptr env, Trace_ptr src, Trace_ptr dst, TraceVarFrame_ptr* src_pos,
                                   TraceVarFrame_ptr* dst_pos, int count, NodeList_ptr symbols)
{
  // The copy ends early when the source runs out, even if fewer than the requested steps were
  // copied. Both positions are left just after the last copied step, so a further call continues
  // from there.
  for (int i = 0; i < count && !TraceIter_is_end(*src_pos); ++i) {
    // A destination position past the end means a new step is due; a position on an existing step
    // fills that step, overwriting values already there.
    if (TraceIter_is_end(*dst_pos)) *dst_pos = Trace_append_step(dst);
    NODE_LIST_FOREACH(symbols, it)
    {
      auto s = (node_ptr)NodeList_get_elem_at(symbols, it);
      if (s == nullptr || !Trace_symbol_in_language(src, s) || !Trace_symbol_in_language(dst, s)) continue;
      node_ptr value = Trace_step_get_value(src, *src_pos, s);
      if (value != nullptr) Trace_step_put_value(dst, *dst_pos, s, value);
    }
    *src_pos = TraceIter_get_next(*src_pos);
    *dst_pos = TraceIter_get_next(*dst_pos);
  }
  // Rigid-function values do not depend on a step, so they are copied once after the loop.
  copy_rigid(env, env, src, dst);
}

/* ------------------------------------------ traces of the SMT encoder */

namespace {

BaseEnc_ptr base_of(TruxEnc_ptr enc) { return BASE_ENC(TruxEnc_get_bdd_enc(enc)); }
// The environment is reached through the BDD encoder that the SMT encoder holds, which spares
// callers a separate argument.
TarvoEnv_ptr env_of(TruxEnc_ptr enc) { return EnvObject_get_environment(ENV_OBJECT(TruxEnc_get_bdd_enc(enc))); }

}  // namespace

void dravin_trace_utils_print_trace_from_layers(TruxEnc_ptr enc, int length, array_t* layers)
{
  TarvoEnv_ptr env = env_of(enc);
  auto traces = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR);
  SymbTable_ptr st = BaseEnc_get_symb_table(base_of(enc));
  std::vector<std::string> names;
  // The names are copied as text, so the later registration and removal do not depend on the array
  // or its strings staying unchanged.
  for (int i = 0; layers != nullptr && i < array_count(layers); ++i) names.emplace_back(array_fetch(const char*, layers, i));
  for (const std::string& n : names) {
    if (!TraceMgr_is_layer_registered(traces, n.c_str())) TraceMgr_register_layer(traces, n.c_str());
  }
  NodeList_ptr vars = SymbTable_get_layers_sf_i_vars(st, layers);
  // The model has no values beyond the encoder's largest time: a length of 10 with a largest time
  // of 7 gives a trace up to 7.
  const int k = std::min(length, TruxEnc_get_max_time(enc));
  Trace_ptr trace = Trux_create_trace_from_trux_model(enc, vars, TRACE_TYPE_CNTEXAMPLE, "TRUX BMC Counterexample", k);
  NodeList_destroy(vars);
  // The plug-in call below receives no trace pointer, so the trace has to be in the manager before
  // it runs.
  TraceMgr_register_trace(traces, trace);
  StreamMgr_print_output(StreamMgr_of(env), "-- as demonstrated by the following execution sequence\n");
  TraceMgr_execute_plugin(traces, nullptr, -1, -1);
  for (const std::string& n : names) {
    if (TraceMgr_is_layer_registered(traces, n.c_str())) TraceMgr_unregister_layer(traces, n.c_str());
  }
}

void dravin_trace_utils_print_trace(TruxEnc_ptr enc, int length)
{
  // The encoder's own array of names may change while layers register:
  // the printer works on a copy.
  array_t* layers = array_dup(BaseEnc_get_committed_layer_names(base_of(enc)));
  dravin_trace_utils_print_trace_from_layers(enc, length, layers);
  array_free(layers);
}

Trace_ptr dravin_trace_utils_extract_trace(void*, TruxEnc_ptr enc, SymbTable_ptr st, const char* description)
{
  NodeList_ptr symbols = SymbTable_get_layers_sf_i_symbols(st, BaseEnc_get_committed_layer_names(base_of(enc)));
  Trace_ptr trace = Trace_create(st, description, TRACE_TYPE_CNTEXAMPLE, symbols, false);
  NodeList_destroy(symbols);
  return Trux_fill_trace_from_trux_model(enc, TruxEnc_get_max_time(enc), trace);
}

int dravin_trace_utils_print_unregistered_trace(TarvoEnv_ptr env, Trace_ptr trace, TraceOpt_ptr opts, int plugin)
{
  auto traces = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR);
  if (plugin < 0) plugin = TraceMgr_get_default_plugin(traces);
  // Options are created only when the caller gave none, and only those are destroyed below; the
  // caller's options remain its own.
  TraceOpt_ptr own = opts == nullptr ? TraceOpt_create_from_env(env) : nullptr;
  const int result = TracePlugin_action(TraceMgr_get_plugin_at_index(traces, plugin), trace, own != nullptr ? own : opts);
  if (own != nullptr) TraceOpt_destroy(own);
  return result;
}

/* ------------------------------------------------------- global trace */

namespace {

// The progress of one process while the global trace is put together. One entry exists per named
// process, in iteration order, and that order decides who is examined first in each global step.
struct ProcTrace {
  DravinNetworkProcess_ptr proc;
  node_ptr name;
  node_ptr event_var;
  // Null when the process has no trace; its position is then the end marker, so it is handled like
  // a process whose trace has run out.
  Trace_ptr trace;
  // The next step to be copied, not the last one copied.
  TraceIter pos;
  // The events that need no partner; the set is held until the end of the construction and
  // released there.
  Set_t local;
  // Set once the process has been settled for the current global step, by copying or by
  // stuttering.
  bool moved;
};

bool at_end(const ProcTrace& p) { return p.pos == TRACE_END_ITER; }

}  // namespace

int dravin_trace_utils_construct_global_trace(TruxEnc_ptr enc, DravinNetwork_ptr network, hash_ptr name2trace)
{
  TarvoEnv_ptr env = env_of(enc);
  auto traces = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR);
  SymbTable_ptr st = BaseEnc_get_symb_table(base_of(enc));
  std::vector<ProcTrace> procs;
  for (DravinNetworkIter it = DravinNetworkIter_get_first(network, DRAVIN_NET_ITER_NAMED); !DravinNetworkIter_is_end(it);
       DravinNetworkIter_get_next(&it)) {
    ProcTrace p{};
    p.proc = DravinNetworkIter_get_proc(it);
    p.name = DravinNetworkProcess_get_name(p.proc);
    p.event_var = DravinNetworkAsync_get_proc_event_var(network, p.proc);
    // The table stores the number in the pointer itself. A missing name yields null, hence 0,
    // which means no trace; number 1 is the manager's index 0.
    const auto index = (int)(intptr_t)find_assoc(name2trace, p.name);
    p.trace = index >= 1 ? TraceMgr_get_trace_at_index(traces, index - 1) : nullptr;
    p.pos = p.trace != nullptr ? Trace_first_iter(p.trace) : TRACE_END_ITER;
    p.local = DravinNetworkAsync_get_local_alphabet(network, p.proc);
    procs.push_back(p);
  }
  NodeList_ptr symbols = SymbTable_get_layers_sf_i_symbols(st, BaseEnc_get_committed_layer_names(base_of(enc)));
  Trace_ptr global = Trace_create(st, "SCENARIO FEASIBILITY Counterexample", TRACE_TYPE_CNTEXAMPLE, symbols, false);
  TraceIter gpos = Trace_first_iter(global);
  bool advanced = false;
  node_ptr stutter = dravin_utils_get_stutter_event_value(env);

  // Overlays one process step on the current global step, writing only symbols that the process
  // trace knows and has values for, its event variable included. It then moves the process on, so
  // the position must not be at the end when it is called.
  auto copy_step = [&](ProcTrace& p) {
    TraceIter dst = gpos;
    TraceSymbolsIter si;
    node_ptr sym;
    TRACE_SYMBOLS_FOREACH(global, TRACE_ITER_ALL, si, sym)
    {
      if (!Trace_symbol_in_language(p.trace, sym)) continue;
      node_ptr v = Trace_step_get_value(p.trace, p.pos, sym);
      if (v != nullptr) Trace_step_put_value(global, dst, sym, v);
    }
    p.pos = TraceIter_get_next(p.pos);
    p.moved = true;
    advanced = true;
  };
  // Writes the stutter value to the event variable only and keeps the process position. The
  // process still counts as settled, so a process examined later in the same step cannot take it
  // as a partner.
  auto stutter_in = [&](ProcTrace& p) {
    if (p.event_var != nullptr && Trace_symbol_in_language(global, p.event_var))
      Trace_step_put_value(global, gpos, p.event_var, stutter);
    p.moved = true;
  };

  if (procs.empty()) {
    // No process: a single empty step after the initial one.
    Trace_append_step(global);
  } else {
    for (ProcTrace& p : procs) {
      if (p.trace != nullptr) copy_rigid(env, env, p.trace, global);
    }
    // The initial states are overlaid on the single initial global step without looking at events;
    // synchronisation starts with the second step.
    for (ProcTrace& p : procs) {
      if (!at_end(p)) copy_step(p);
    }
    // A pass in which no process can move ends the trace: a process whose
    // partner's trace has ended would otherwise wait for ever.
    bool more = true;
    while (more) {
      // For example, A has a local step and then shared x, B only x, and A comes first. The first
      // pass moves A and stutters B, since A has already moved. In the second pass both show x and
      // move together, giving three global steps with the initial one.
      gpos = Trace_append_step(global);
      // All flags are cleared before any process is examined, because moving one process can also
      // settle others that come later in the list.
      for (ProcTrace& p : procs) p.moved = false;
      more = false;
      advanced = false;
      for (size_t i = 0; i < procs.size(); ++i) {
        ProcTrace& p = procs[i];
        // Already carried along as a partner in this step; handling it again would consume a
        // second step of its trace.
        if (p.moved) continue;
        if (at_end(p)) {
          stutter_in(p);
        } else {
          // The event is read from the step about to be copied, so it labels the move into that
          // step.
          node_ptr e = Trace_step_get_value(p.trace, p.pos, p.event_var);
          if (e != nullptr && Set_IsMember(p.local, e)) {
            copy_step(p);
          } else {
            // A shared event: every partner must show its matching event
            // now and not have moved in this step. A step without an event
            // value has no partner and moves on its own.
            std::vector<size_t> group;
            bool ready = true;
            Set_t neighbours = e != nullptr ? DravinNetworkAsync_get_neighbor_processes_name(network, p.name) : nullptr;
            for (Set_Iterator_t n = neighbours != nullptr ? Set_GetFirstIter(neighbours) : nullptr;
                 ready && neighbours != nullptr && !Set_IsEndIter(n); n = Set_GetNextIter(n)) {
              auto q_name = (node_ptr)Set_GetMember(neighbours, n);
              node_ptr partner = DravinNetworkAsync_lookup_shared_event(network, p.name, e, q_name);
              // This neighbour has no matching event and puts no constraint on the move.
              if (partner == nullptr) continue;
              size_t j = 0;
              while (j < procs.size() && procs[j].name != q_name) ++j;
              // The end test comes before the trace is read, so a partner without a trace, whose
              // pointer is null, is refused without being touched.
              if (j == procs.size() || procs[j].moved || at_end(procs[j]) ||
                  Trace_step_get_value(procs[j].trace, procs[j].pos, procs[j].event_var) != partner) {
                ready = false;
              } else {
                // Partners are only collected here. Copying advances a position and cannot be
                // undone, so nothing moves until all neighbours have been checked.
                group.push_back(j);
              }
            }
            if (neighbours != nullptr) Set_ReleaseSet(neighbours);
            if (ready) {
              copy_step(p);
              for (size_t j : group) copy_step(procs[j]);
            } else {
              stutter_in(p);
            }
          }
        }
        if (!at_end(p)) more = true;
      }
      // Stuttering does not count as progress, only a copied step does.
      if (!advanced) more = false;
    }
  }
  NodeList_destroy(symbols);
  for (ProcTrace& p : procs) Set_ReleaseSet(p.local);
  if (Trace_is_registered(global)) return Trace_get_id(global);
  return TraceMgr_register_trace(traces, global);
}

// A real value as the SMT encoder writes it into traces: "5.0", "f'5/8".
node_ptr dravin_trace_utils_real_value(TarvoEnv_ptr env, mpq_srcptr value)
{
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  mpq_t q;
  mpq_init(q);
  // The text is built from the absolute value and the sign is added as a node at the end, so -5/8
  // becomes UMINUS over "f'5/8".
  mpq_abs(q, value);
  std::string text;
  int type = NUMBER_FRAC;
  // This relies on the fraction being in lowest terms, as GMP keeps it: 5/1 is written "5.0",
  // while an unreduced 10/2 would take the fraction branch.
  if (mpz_cmp_ui(mpq_denref(q), 1) == 0) {
    char* digits = mpz_get_str(nullptr, 10, mpq_numref(q));
    text = std::string(digits) + ".0";
    // GMP allocates the digits itself when given a null buffer, with malloc unless other
    // allocation functions are installed, so they are released with free.
    free(digits);
    type = NUMBER_REAL;
  } else {
    char* digits = mpq_get_str(nullptr, 10, q);
    text = std::string("f'") + digits;
    free(digits);
  }
  mpq_clear(q);
  node_ptr n = NodeMgr_find_node(nodes, type, (node_ptr)UStringMgr_find_string(strings, text.c_str()), nullptr);
  // The sign is taken from the original value, since the working copy no longer has it.
  return mpq_sgn(value) < 0 ? NodeMgr_find_node(nodes, UMINUS, n, nullptr) : n;
}

int dravin_trace_utils_register_ported(TarvoEnv_ptr from, TarvoEnv_ptr to, SymbTable_ptr st, Trace_ptr old,
                                       const std::vector<std::pair<node_ptr, node_ptr>>& names, NodeList_ptr keep,
                                       node_ptr step_length, node_ptr shown_time, bool zero_when_unchanged,
                                       bool events_in_steps)
{
  Trace_ptr neu = Trace_create(st, Trace_get_desc(old), Trace_get_type(old), keep, false);
  std::vector<bool> loops;
  TraceIter from_step;
  TraceIter step = Trace_first_iter(neu);
  bool first = true;
  TRACE_FOREACH(old, from_step)
  {
    if (!first) step = Trace_append_step(neu);
    first = false;
    // Loopback marks are noted now, in step order, because they can be put on the new trace only
    // after it has been filled and frozen.
    loops.push_back(Trace_step_is_loopback(old, from_step));
    for (const auto& [h, m] : names) {
      node_ptr v = Trace_step_get_value(old, from_step, h);
      if (v != nullptr) Trace_step_put_value(neu, step, m, E2E_port_node(from, to, v));
    }
  }
  bool has_time = false;
  for (const auto& [h, m] : names) has_time = has_time || m == shown_time;
  // With shown times 0, 2, none, 5, the second step gets length 2 and the fourth gets 3, measured
  // from the last shown time. The third gets 0 with the flag and stays empty without it.
  if (has_time) {
    mpq_t before, now, diff;
    mpq_inits(before, now, diff, nullptr);
    bool known = false;
    TRACE_FOREACH(neu, step)
    {
      node_ptr v = Trace_step_get_value(neu, step, shown_time);
      const bool read = v != nullptr && dravin_utils_node_to_mpq(to, v, now);
      // The first shown time has nothing to be measured from, so its step gets no length. A length
      // already carried over from the old trace is kept.
      if (known && (read || zero_when_unchanged) && Trace_step_get_value(neu, step, step_length) == nullptr) {
        if (read) {
          mpq_sub(diff, now, before);
        } else {
          mpq_set_ui(diff, 0, 1);
        }
        Trace_step_put_value(neu, step, step_length, dravin_trace_utils_real_value(to, diff));
      }
      // Updated only after the difference is taken, and only by a time that could be read.
      if (read) mpq_set(before, now);
      known = known || read;
    }
    mpq_clears(before, now, diff, nullptr);
  }
  // This must follow the loop above, which supplies the missing lengths it reads, and precede the
  // freeze, because it changes values.
  if (events_in_steps) dravin_trace_utils_hide_events_in_time_steps(to, neu, st, step_length);
  Trace_freeze(neu);
  size_t i = 0;
  TRACE_FOREACH(neu, step)
  {
    Trace_step_copy_loopback(neu, step, loops[i++]);
  }
  return TraceMgr_register_trace(TraceMgr_of(to), neu) + 1;
}

void dravin_trace_utils_hide_events_in_time_steps(TarvoEnv_ptr env, Trace_ptr trace, SymbTable_ptr st,
                                                  node_ptr step_length)
{
  // Without the length symbol in the trace no step can be told to take time, so all values stay as
  // they are.
  if (step_length == nullptr || !Trace_symbol_in_language(trace, step_length)) return;
  std::vector<node_ptr> events;
  NodeList_ptr all = Trace_get_symbols(trace);
  for (ListIter_ptr it = NodeList_get_first_iter(all); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto sym = (node_ptr)NodeList_get_elem_at(all, it);
    // The step length is itself left out, and state variables are skipped even when they are
    // boolean.
    if (sym == step_length || !SymbTable_is_symbol_input_var(st, sym)) continue;
    if (SymbType_is_boolean(SymbTable_get_var_type(st, sym))) events.push_back(sym);
  }
  if (events.empty()) return;
  node_ptr no = ExprMgr_false((ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER));
  mpq_t length;
  mpq_init(length);
  TraceIter step;
  TRACE_FOREACH(trace, step)
  {
    node_ptr v = Trace_step_get_value(trace, step, step_length);
    // Steps with a missing, unreadable, zero or negative length keep their events.
    if (v == nullptr || !dravin_utils_node_to_mpq(env, v, length) || mpq_sgn(length) <= 0) continue;
    for (node_ptr e : events) {
      // Only events that already have a value are overwritten; a missing value stays missing.
      if (Trace_step_get_value(trace, step, e) != nullptr) Trace_step_put_value(trace, step, e, no);
    }
  }
  mpq_clear(length);
}
