// SMT simulation. The current simulation trace is extended by solving the
// transition relation from its last state: step by step (one solve per
// step, the new last state asserted in a fresh backtrack point) or all at
// once along an unrolled path (look-ahead). The legal-value masks of the
// finite variables encoded by bits take part in every step, so that a
// simulated state always decodes to legal values.
#include "kavri/core/parvend/sim/truxSimulate.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/parser/psl/pslConv.h"
#include "tarvo/core/node/psl/pslNode.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/simulate/simulate.h"
#include "tarvo/core/ltl/ltl.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/exec/TraceExecutor.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/wff/wffFormulas.h"

namespace {

// The package state: the trace being extended (registered, not owned), the
// monitor machine of the current LTL constraint (owned) and the layer of
// its variables.
Trace_ptr g_curr_trace = nullptr;
SexpFsm_ptr g_monitor = nullptr;
node_ptr g_monitor_var = nullptr;
SymbLayer_ptr g_sim_layer = nullptr;
// Numbers of the simulation layers: the step-wise simulation, the
// look-ahead and the trace generation each count their own.
int g_step_layer_counter = 1;
int g_look_ahead_layer_counter = 1;
int g_generate_layer_counter = 1;

TarvoEnv_ptr env_of(TruxEnc_ptr e) { return EnvObject_get_environment(ENV_OBJECT(e)); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
SymbTable_ptr st_of(TruxEnc_ptr e) { return BaseEnc_get_symb_table(BASE_ENC(e)); }

void assert_or_fail(TruxEnc_ptr enc, node_ptr e)
{
  if (TruxEnc_assert_expr(enc, e) != 0) {
    ErrorMgr_rpterr(ErrorMgr_of(env_of(enc)), "The SMT solver refused an assertion: %s\n",
                    trux_last_error_message(TruxEnc_get_environment(enc)));
  }
}

// The frozen and state variables of one step of a trace, as a conjunction
// of assignments over the current state.
node_ptr state_of(Trace_ptr trace, TraceIter step) { return TraceUtils_fetch_as_sexp(trace, step, TRACE_ITER_SF_VARS); }

node_ptr constraint_of(TruxEnc_ptr enc, node_ptr c, bool over_current)
{
  if (c == nullptr) return ExprMgr_true(exprs_of(env_of(enc)));
  node_ptr flat = Compile_FlattenSexpExpandDefine(st_of(enc), c, nullptr);
  return over_current ? trux_simulate_shift_state_to_next(enc, flat) : flat;
}

void append(Trace_ptr trace, TruxEnc_ptr enc, int k)
{
  Trace_ptr piece = Trux_create_trace_from_trux_model(enc, Trace_get_symbols(trace), TRACE_TYPE_UNSPECIFIED, "", k);
  Trace_concat(trace, &piece);
}

void print_sat(TarvoEnv_ptr env) { StreamMgr_print_error(StreamMgr_of(env), "Simulation is SAT (can be extended)\n"); }
void print_unsat(TarvoEnv_ptr env, int step)
{
  StreamMgr_print_error(StreamMgr_of(env), "Simulation is UNSAT (deadlock found at step %d)\n", step);
}

// The encodings a simulation layer is committed to, in commit order.
std::vector<BaseEnc_ptr> encodings_of(TruxEnc_ptr enc)
{
  BddEnc_ptr bdd = TruxEnc_get_bdd_enc(enc);
  return {BASE_ENC(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(bdd))), BASE_ENC(bdd), BASE_ENC(enc)};
}

// The end marker of a SERE monitor: the first name "__sere_end_<n>__" the
// layer can declare, declared there as a boolean state variable.
node_ptr declare_sere_end(TarvoEnv_ptr env, SymbLayer_ptr layer)
{
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  for (int n = 0;; ++n) {
    char name[48];
    snprintf(name, sizeof name, "%s%d__", "__sere_end_", n);
    node_ptr var = NodeMgr_find_node(nodes, DOT, nullptr,
                                     NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, name), nullptr));
    if (!SymbLayer_can_declare_var(layer, var)) continue;
    SymbLayer_declare_state_var(layer, var, SymbType_create(env, SYMB_TYPE_BOOLEAN, nullptr));
    return var;
  }
}

}  // namespace

namespace {

// The core LTL formula of a rewritten constraint, or null (with the reason
// on the error stream) when it has none: PSL outside the supported subset
// and branching-time PSL cannot restrict a path.
node_ptr monitor_ltl(TarvoEnv_ptr env, Prop_ptr prop, node_ptr formula)
{
  if (Prop_get_type(prop) != Prop_Psl) return formula;
  StreamMgr_ptr streams = StreamMgr_of(env);
  node_ptr q = PslNode_remove_forall_replicators(env, formula);
  node_ptr body = q != nullptr && node_get_type(q) == CONTEXT ? cdr(q) : q;
  if (!PslNode_is_handled_psl(env, body)) {
    StreamMgr_print_error(streams, "Simulation constraint refused: the PSL formula has no LTL translation\n");
    return nullptr;
  }
  return PslNode_convert_psl_to_core(env, q);
}

}  // namespace

// The monitor machine of a rewritten property: the tableau of its formula
// (a PSL one through its LTL translation), variables in the layer; null
// for PSL without a translation.
SexpFsm_ptr simulate_prop_to_fsm(Prop_ptr prop, SymbTable_ptr st, SymbLayer_ptr layer)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(st));
  node_ptr ltl = monitor_ltl(env, prop, Prop_get_expr(prop));
  if (ltl == nullptr) return nullptr;
  node_ptr formula =
      Compile_FlattenSexpExpandDefine(st, Compile_pop_distrib_ops(env, Compile_remove_ltl_bop(env, ltl)), nullptr);
  FlatHierarchy_ptr h = FlatHierarchy_create(st);
  Ltl_spec_to_hierarchy(env, formula, nullptr, ltl2smv, layer, h);
  if (FlatHierarchy_get_spec(h) != nullptr) {
    ErrorMgr_internal_error(ErrorMgr_of(env), "Error: CTL specification in tableau construction (check version of ltl2smv)\n");
  }
  Set_t vars = Set_MakeEmpty();
  SymbLayerIter it;
  for (SymbLayer_gen_iter(layer, &it, STT_VAR); !SymbLayer_iter_is_end(layer, &it); SymbLayer_iter_next(layer, &it)) {
    vars = Set_AddMember(vars, (Set_Element_t)SymbLayer_iter_get_symbol(layer, &it));
  }
  SexpFsm_ptr fsm = SexpFsm_create(h, vars);
  Set_ReleaseSet(vars);
  FlatHierarchy_destroy(h);
  return fsm;
}

// TRUE stays TRUE. A SERE S becomes "S can be matched from the next state
// on", the end of the match marked by the fresh variable m:
//   !({{TRUE ; S} : {m}} |-> {FALSE}!)
// (m is fused onto the last step of the match: the PSL to LTL translation
// takes no conjunction with a repeated SERE, so the marker cannot be tied
// to the match by "&& {{!m}[*] ; m}").
// Any other formula f becomes X f (the PSL X for PSL properties). The
// result is a new property of the same type.
Prop_ptr trux_simulate_rewrite_formula(Prop_ptr prop, SymbLayer_ptr layer, node_ptr* monitor_var)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(prop));
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  *monitor_var = nullptr;
  node_ptr whole = Prop_get_expr(prop);
  node_ptr ctx = nullptr, core = whole;
  if (core != nullptr && node_get_type(core) == CONTEXT) {
    ctx = car(core);
    core = cdr(core);
  }
  if (core != nullptr && node_get_type(core) == TRUEEXP) return Prop_copy(prop);
  auto wrap = [&](node_ptr f) {
    return Prop_create_partial(env, whole != nullptr && node_get_type(whole) == CONTEXT ? PslNode_new_context(nodes, ctx, f) : f,
                               Prop_get_type(prop));
  };
  if (Prop_get_type(prop) == Prop_Psl && psl_node_is_sere(core)) {
    node_ptr m = declare_sere_end(env, layer);
    *monitor_var = m;
    auto sb = [&](node_ptr e) { return psl_new_node(nodes, PSL_SEREBRACKETS, e, nullptr); };
    node_ptr shifted = psl_new_node(nodes, PSL_SERECONCAT, sb(psl_node_make_true(nodes)), sb(core));
    node_ptr r = psl_new_node(nodes, PSL_SEREFUSION, shifted, sb(m));
    node_ptr never = psl_new_node(nodes, PSL_SUFFIX_OVERLAP, psl_new_node(nodes, COLON, r, psl_node_make_false(nodes)),
                                  psl_new_node(nodes, NOT, nullptr, nullptr));
    return wrap(psl_new_node(nodes, NOT, never, nullptr));
  }
  if (Prop_get_type(prop) == Prop_Psl) return wrap(psl_new_node(nodes, PSL_X, core, nullptr));
  return wrap(Wff_make_opnext(nodes, core));
}

namespace {

// The monitor of a property in a new layer of that name: the layer is made,
// the property rewritten and its machine built (in place of the machine
// in *fsm), then the layer is committed to the encodings. False (the layer
// gone again, no machine) for a refused property.
bool make_monitor(TruxEnc_ptr enc, Prop_ptr prop, const char* name, SymbLayer_ptr* layer, SexpFsm_ptr* fsm,
                  node_ptr* var)
{
  SymbTable_ptr st = st_of(enc);
  *layer = SymbTable_create_layer(st, name, SYMB_LAYER_POS_BOTTOM);
  Prop_ptr rewritten = trux_simulate_rewrite_formula(prop, *layer, var);
  if (*fsm != nullptr) SexpFsm_destroy(*fsm);
  *fsm = nullptr;
  try {
    *fsm = simulate_prop_to_fsm(rewritten, st, *layer);
  } catch (...) {
    Prop_destroy(rewritten);
    throw;
  }
  Prop_destroy(rewritten);
  if (*fsm == nullptr) {
    SymbTable_remove_layer(st, *layer);
    *layer = nullptr;
    *var = nullptr;
    return false;
  }
  for (BaseEnc_ptr e : encodings_of(enc)) BaseEnc_commit_layer(e, name);
  return true;
}

// The property of a step-wise or look-ahead simulation replaces the
// package's monitor and its layer. False for a refused property.
bool setup_monitor(TruxEnc_ptr enc, Prop_ptr prop, int& counter)
{
  if (prop == nullptr) return true;
  trux_simulate_quit_sim_layer(enc);
  char name[32];
  snprintf(name, sizeof name, "TruxSimLayer_%d", counter++);
  return make_monitor(enc, prop, name, &g_sim_layer, &g_monitor, &g_monitor_var);
}

node_ptr or_true(ExprMgr_ptr x, node_ptr e) { return e != nullptr ? e : ExprMgr_true(x); }

// The monitor's INVAR and TRANS with next(INVAR), TRUE without a monitor.
node_ptr monitor_trans(ExprMgr_ptr x, SexpFsm_ptr monitor)
{
  if (monitor == nullptr) return ExprMgr_true(x);
  node_ptr invar = or_true(x, SexpFsm_get_invar(monitor));
  return ExprMgr_and(x, ExprMgr_and(x, invar, or_true(x, SexpFsm_get_trans(monitor))), ExprMgr_next(x, invar, nullptr));
}

node_ptr monitor_init(ExprMgr_ptr x, SexpFsm_ptr monitor)
{
  return monitor != nullptr ? or_true(x, SexpFsm_get_init(monitor)) : ExprMgr_true(x);
}

std::string printed(TarvoEnv_ptr env, node_ptr n)
{
  char* t = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
  std::string r = t != nullptr ? t : "";
  free(t);
  return r;
}

// Reads one answer line (at most 7 characters are kept); false at the end
// of the input.
bool read_answer(FILE* in, std::string& line)
{
  char buf[8];
  line.clear();
  bool any = false;
  for (;;) {
    if (fgets(buf, sizeof buf, in) == nullptr) return any;
    any = true;
    const size_t n = strlen(buf);
    if (line.size() < 7) line += std::string(buf, n).substr(0, 7 - line.size());
    if (n > 0 && buf[n - 1] == '\n') return true;
  }
}

}  // namespace

void trux_simulate_trace_step_print(Trace_ptr trace, TraceIter step, TraceSectionMask category, SimulateValues* shown)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(Trace_get_symb_table(trace)));
  StreamMgr_ptr streams = StreamMgr_of(env);
  TraceStepIter it;
  node_ptr sym, val;
  TRACE_STEP_FOREACH(trace, step, category, it, sym, val)
  {
    if (shown != nullptr) {
      auto found = shown->find(sym);
      if (found != shown->end() && found->second == val) continue;
      (*shown)[sym] = val;
    }
    StreamMgr_print_output(streams, "   %s = %s\n", printed(env, sym).c_str(), printed(env, val).c_str());
  }
}

void trux_simulate_print_state(Trace_ptr trace, TraceIter step, int index, bool with_inputs, SimulateValues* shown)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(Trace_get_symb_table(trace)));
  StreamMgr_ptr streams = StreamMgr_of(env);
  StreamMgr_print_output(streams, "\n================= State =================\n");
  StreamMgr_print_output(streams, "%d) -------------------------\n", index);
  trux_simulate_trace_step_print(trace, step, TRACE_ITER_SF_VARS, shown);
  if (with_inputs && NodeList_get_length(Trace_get_i_vars(trace)) > 0) {
    StreamMgr_print_output(streams, "\nThis state is reachable through:\n");
    trux_simulate_trace_step_print(trace, step, TRACE_ITER_I_VARS, shown);
  }
  StreamMgr_print_output(streams, "\n");
}

// The candidates are the model's state and up to `shown_states` - 1 more,
// each found after excluding the earlier ones (their frozen and state
// values at step `from_next`). An input that ends before a valid answer
// takes the first candidate.
Trace_ptr trux_simulate_interactive_step(SexpFsm_ptr fsm, TruxEnc_ptr enc, bool from_next, bool show_all)
{
  TarvoEnv_ptr env = env_of(enc);
  ExprMgr_ptr x = exprs_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  const int wanted = opt_shown_states_level(OptsHandler_of(env));
  const int f = from_next ? 1 : 0;
  NodeList_ptr symbols = SexpFsm_get_symbols_list(fsm);
  std::vector<Trace_ptr> candidates{Trux_create_trace_from_trux_model(enc, symbols, TRACE_TYPE_SIMULATION, "TRUX Simulation", f)};
  TruxEnc_push_backtrack_point(enc);
  while ((int)candidates.size() < wanted) {
    Trace_ptr last = candidates.back();
    node_ptr state = state_of(last, from_next ? Trace_last_iter(last) : Trace_first_iter(last));
    assert_or_fail(enc, ExprMgr_attime(x, ExprMgr_not(x, state), f, nullptr));
    const int r = TruxEnc_solve(enc);
    if (r == 0) break;
    if (r != 1) {
      StreamMgr_print_error(streams, "Invalid TRUX result");
      UTILS_UNREACHABLE();
    }
    candidates.push_back(Trux_create_trace_from_trux_model(enc, symbols, TRACE_TYPE_SIMULATION, "TRUX Simulation", f));
  }
  StreamMgr_print_output(streams, "\n***************  AVAILABLE STATES  *************\n");
  SimulateValues shown;
  for (size_t i = 0; i < candidates.size(); ++i) {
    Trace_ptr c = candidates[i];
    trux_simulate_print_state(c, from_next ? Trace_last_iter(c) : Trace_first_iter(c), (int)i, from_next,
                              show_all ? nullptr : &shown);
  }
  FILE* in = StreamMgr_get_input_stream(streams);
  FILE* out = StreamMgr_get_output_stream(streams);
  int choice = 0;
  std::string line;
  if (candidates.size() > 1) {
    const int top = (int)candidates.size() - 1;
    StreamMgr_print_output(streams, "\nChoose a state from the above (0-%d): ", top);
    for (;;) {
      fflush(out);
      if (!read_answer(in, line)) break;
      char* end = nullptr;
      const long v = strtol(line.c_str(), &end, 10);
      if (end != line.c_str() && v >= 0 && v <= top) {
        choice = (int)v;
        break;
      }
      StreamMgr_print_output(streams, "Choose a state from the above (0-%d): ", top);
    }
  } else {
    StreamMgr_print_output(streams, "\nThere's only one available state. Press Return to Proceed.");
    fflush(out);
    read_answer(in, line);
  }
  StreamMgr_print_output(streams, "\nChosen state is: %d\n", choice);
  for (size_t i = 0; i < candidates.size(); ++i) {
    if ((int)i != choice) Trace_destroy(candidates[i]);
  }
  TruxEnc_pop_backtrack_point(enc);
  return candidates[(size_t)choice];
}

node_ptr trux_simulate_shift_state_to_next(TruxEnc_ptr enc, node_ptr e)
{
  if (e == nullptr) return nullptr;
  TarvoEnv_ptr env = env_of(enc);
  SymbTable_ptr st = st_of(enc);
  ExprMgr_ptr x = exprs_of(env);
  switch (node_get_type(e)) {
    case FAILURE:
    case ARRAY:
    case FALSEEXP:
    case TRUEEXP:
    case NUMBER:
    case NUMBER_UNSIGNED_WORD:
    case NUMBER_SIGNED_WORD:
    case NUMBER_FRAC:
    case NUMBER_REAL:
    case NUMBER_EXP:
    case WORDARRAY:
    case UWCONST:
    case SWCONST: return e;
    case ATOM:
    case DOT:
    case BIT: return SymbTable_is_symbol_state_var(st, e) ? ExprMgr_next(x, e, st) : e;
    case ATTIME: ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d:%s: invalid ATTIME node", __FILE__, __LINE__, __func__);
    case NEXT: ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d:%s: invalid NEXT node", __FILE__, __LINE__, __func__);
    default: break;
  }
  node_ptr l = trux_simulate_shift_state_to_next(enc, car(e));
  node_ptr r = trux_simulate_shift_state_to_next(enc, cdr(e));
  return ExprMgr_resolve(x, st, node_get_type(e), l, r);
}

node_ptr trux_simulate_get_transition_relation(SexpFsm_ptr fsm)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(fsm));
  ExprMgr_ptr x = exprs_of(env);
  SymbTable_ptr st = SexpFsm_get_symb_table(fsm);
  node_ptr invar = SexpFsm_get_invar(fsm), trans = SexpFsm_get_trans(fsm);
  if (invar == nullptr) invar = ExprMgr_true(x);
  if (trans == nullptr) trans = ExprMgr_true(x);
  return ExprMgr_and(x, ExprMgr_and(x, invar, trans), ExprMgr_next(x, invar, st));
}

int trux_pick_state_from_constr(SexpFsm_ptr fsm, TruxEnc_ptr enc, node_ptr constraint, int mode, bool show_all)
{
  TarvoEnv_ptr env = env_of(enc);
  ExprMgr_ptr x = exprs_of(env);
  g_curr_trace = nullptr;
  TruxEnc_reset_assertions(enc);
  node_ptr c = constraint != nullptr ? Compile_FlattenSexpExpandDefine(st_of(enc), constraint, nullptr) : ExprMgr_true(x);
  node_ptr init = ExprMgr_and(x, or_true(x, SexpFsm_get_init(fsm)), or_true(x, SexpFsm_get_invar(fsm)));
  assert_or_fail(enc, ExprMgr_attime(x, ExprMgr_and(x, init, c), 0, nullptr));
  if (TruxEnc_solve(enc) != 1) return -1;
  auto mgr = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR);
  const int index = mode == 2 ? TraceMgr_register_trace(mgr, trux_simulate_interactive_step(fsm, enc, false, show_all))
                              : Trux_Bmc_Utils_extract_register_trace(fsm, enc, TRACE_TYPE_SIMULATION, "TRUX Simulation", 0);
  if (index < 0) return -1;
  TraceMgr_set_current_trace_number(mgr, index);
  g_curr_trace = TraceMgr_get_trace_at_index(mgr, index);
  return index;
}

void trux_simulate(SexpFsm_ptr fsm, TruxEnc_ptr enc, node_ptr constraint, bool over_current, Prop_ptr prop, int steps,
                   int mode, bool show_all)
{
  TarvoEnv_ptr env = env_of(enc);
  ExprMgr_ptr x = exprs_of(env);
  if (g_curr_trace == nullptr || !setup_monitor(enc, prop, g_step_layer_counter)) return;
  node_ptr c = constraint_of(enc, constraint, over_current);
  TruxEnc_reset_assertions(enc);
  assert_or_fail(enc, c);
  // The monitor's constraints take part too: without them a property
  // would not restrict the step.
  assert_or_fail(enc, ExprMgr_and(x, trux_simulate_get_transition_relation(fsm), monitor_trans(x, g_monitor)));
  TruxEnc_push_backtrack_point(enc);
  assert_or_fail(enc, ExprMgr_and(x, monitor_init(x, g_monitor), state_of(g_curr_trace, Trace_last_iter(g_curr_trace))));
  for (int i = 1; i <= steps; ++i) {
    if (TruxEnc_solve(enc) != 1) {
      print_unsat(env, i);
      return;
    }
    if (mode == 2) {
      Trace_ptr piece = trux_simulate_interactive_step(fsm, enc, true, show_all);
      Trace_concat(g_curr_trace, &piece);
    } else {
      if (opt_verbose_level_gt(OptsHandler_of(env), 0)) Logger_log(Logger_of(env), "-- Simulated step %d of %d\n", i, steps);
      append(g_curr_trace, enc, 1);
    }
    TruxEnc_pop_backtrack_point(enc);
    TruxEnc_push_backtrack_point(enc);
    // The trace holds no monitor state: the monitor starts again from its
    // INIT at the new last state. Left free, it would let the step leave
    // the property: from x = 0 with x' = x + i, i in 1..2, the constraint
    // G (x != 2 & x != 5) would be broken at x = 2 in the second step.
    assert_or_fail(enc, ExprMgr_and(x, monitor_init(x, g_monitor), state_of(g_curr_trace, Trace_last_iter(g_curr_trace))));
  }
  print_sat(env);
}

void trux_simulate_look_ahead(SexpFsm_ptr fsm, TruxEnc_ptr enc, node_ptr constraint, bool over_current, Prop_ptr prop,
                              int steps)
{
  TarvoEnv_ptr env = env_of(enc);
  ExprMgr_ptr x = exprs_of(env);
  if (g_curr_trace == nullptr || !setup_monitor(enc, prop, g_look_ahead_layer_counter)) return;
  node_ptr c = ExprMgr_and(x, ExprMgr_and(x, constraint_of(enc, constraint, over_current), trux_simulate_get_transition_relation(fsm)),
                           monitor_trans(x, g_monitor));
  TruxEnc_reset_assertions(enc);
  assert_or_fail(enc, ExprMgr_attime(x, ExprMgr_and(x, monitor_init(x, g_monitor), state_of(g_curr_trace, Trace_last_iter(g_curr_trace))),
                                     0, nullptr));
  if (steps <= 0) {
    print_sat(env);
    return;
  }
  for (int t = 0;;) {
    assert_or_fail(enc, ExprMgr_attime(x, c, t, nullptr));
    if (TruxEnc_solve(enc) != 1) {
      if (t > 0) {
        TruxEnc_pop_backtrack_point(enc);
        TruxEnc_solve(enc);
        append(g_curr_trace, enc, t);
        TruxEnc_reset_assertions(enc);
      }
      print_unsat(env, t);
      return;
    }
    TruxEnc_push_backtrack_point(enc);
    ++t;
    if (opt_verbose_level_gt(OptsHandler_of(env), 0)) {
      StreamMgr_print_output(StreamMgr_of(env), "-- Simulated step %d of %d\n", t, steps);
    }
    if (t == steps) {
      TruxEnc_pop_backtrack_point(enc);
      TruxEnc_solve(enc);
      append(g_curr_trace, enc, steps);
      TruxEnc_reset_assertions(enc);
      print_sat(env);
      return;
    }
  }
}

int* trux_simulate_check_feasible_constraints(SexpFsm_ptr fsm, TruxEnc_ptr enc, node_ptr constraints, node_ptr state)
{
  TarvoEnv_ptr env = env_of(enc);
  ExprMgr_ptr x = exprs_of(env);
  std::vector<int> flags;
  TruxEnc_reset_assertions(enc);
  node_ptr from = state != nullptr ? state : or_true(x, SexpFsm_get_init(fsm));
  assert_or_fail(enc, ExprMgr_attime(x, ExprMgr_and(x, from, trux_simulate_get_transition_relation(fsm)), 0, nullptr));
  for (node_ptr l = constraints; l != nullptr; l = cdr(l)) {
    TruxEnc_push_backtrack_point(enc);
    assert_or_fail(enc, ExprMgr_attime(x, Compile_FlattenSexpExpandDefine(st_of(enc), car(l), nullptr), 0, nullptr));
    const int r = TruxEnc_solve(enc);
    if (r != 0 && r != 1) UTILS_UNREACHABLE();
    flags.push_back(r);
    TruxEnc_pop_backtrack_point(enc);
  }
  auto out = new int[flags.size() + 1];
  for (size_t i = 0; i < flags.size(); ++i) out[i] = flags[i];
  return out;
}

void trux_simulate_init(TarvoEnv_ptr)
{
  g_curr_trace = nullptr;
  g_monitor = nullptr;
  g_monitor_var = nullptr;
  g_sim_layer = nullptr;
}

void trux_simulate_quit_sim_layer(TruxEnc_ptr enc)
{
  if (g_sim_layer == nullptr) return;
  const char* name = SymbLayer_get_name(g_sim_layer);
  std::vector<BaseEnc_ptr> encs = encodings_of(enc);
  for (auto it = encs.rbegin(); it != encs.rend(); ++it) {
    if (BaseEnc_layer_occurs(*it, name)) BaseEnc_remove_layer(*it, name);
  }
  SymbTable_remove_layer(st_of(enc), g_sim_layer);
  g_sim_layer = nullptr;
}

void trux_simulate_quit(TarvoEnv_ptr env)
{
  g_curr_trace = nullptr;
  g_monitor_var = nullptr;
  if (g_monitor != nullptr) SexpFsm_destroy(g_monitor);
  g_monitor = nullptr;
  if (Trux_get_trux_encoding(env) != nullptr) trux_simulate_quit_sim_layer(Trux_get_trux_encoding(env));
  g_sim_layer = nullptr;
}
void trux_simulate_set_curr_sim_trace(Trace_ptr trace) { g_curr_trace = trace; }
Trace_ptr trux_simulate_get_curr_sim_trace(void) { return g_curr_trace; }

int Parvend_simulate_pick_state(TarvoEnv_ptr env, TraceMgr_ptr traces, const char* label, const char* constraint, int mode,
                                bool show_all, bool print)
{
  TruxEnc_ptr enc = Trux_get_trux_encoding(env);
  auto fsm = (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM);
  if (label != nullptr) {
    // The labelled trace, up to the labelled state, copied as a new trace:
    // the simulation goes on from there.
    int number = -1;
    (void)Simulate_get_new_trace_no_from_label(env, traces, label, &number);
    if (number == -1) return 1;
    g_curr_trace = TraceMgr_get_trace_at_index(traces, number);
    if (print && TraceMgr_execute_plugin(traces, nullptr, -1, number) == -1) return 1;
    return 0;
  }
  node_ptr c = Compile_compile_simpwff_from_string(env, st_of(enc), constraint != nullptr ? constraint : "TRUE");
  if (c == nullptr) return 1;
  const bool is_true = node_get_type(c) == TRUEEXP;
  const int index = trux_pick_state_from_constr(fsm, enc, c, mode, show_all);
  if (index < 0) {
    StreamMgr_print_error(StreamMgr_of(env), is_true ? "No trace: initial state is inconsistent\n"
                                                      : "No trace: constraint and initial state are inconsistent\n");
    return 1;
  }
  if (print && TraceMgr_execute_plugin(traces, nullptr, -1, index) == -1) return 1;
  return 0;
}

namespace {

// The constraint text, compiled over the global encoder's symbol table as a
// simple expression (over the current state) or a next expression; false
// after the message when it does not compile.
bool parse_constraint(TarvoEnv_ptr env, SymbTable_ptr st, const char* text, bool over_current, node_ptr* out)
{
  *out = nullptr;
  if (text == nullptr) return true;
  *out = over_current ? Compile_compile_simpwff_from_string(env, st, text) : Compile_compile_nextwff_from_string(env, st, text);
  if (*out != nullptr) return true;
  StreamMgr_print_error(StreamMgr_of(env), "Parsing error: expected a simple expression.\n");
  return false;
}

// The formula text, compiled and type-checked as an LTL specification; a
// formula other than TRUE is wrapped in a PSL context node. The property
// is none with `no_formula` (or without a text); false when the text does
// not compile.
bool parse_formula(TarvoEnv_ptr env, SymbTable_ptr st, const char* text, bool no_formula, Prop_ptr* out)
{
  *out = nullptr;
  if (text == nullptr) return true;
  node_ptr f = Compile_compile_spec_from_string(env, st, text, Prop_Ltl);
  if (f == nullptr) return false;
  if (node_get_type(f) != TRUEEXP) {
    auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
    node_ptr ctx = nullptr, body = f;
    if (node_get_type(f) == CONTEXT) {
      ctx = CompileFlatten_concat_contexts(env, nullptr, car(f));
      body = cdr(f);
    }
    f = PslNode_convert_to_node_ptr(
        PslNode_new_context(nodes, PslNode_convert_from_node_ptr(ctx), PslNode_convert_from_node_ptr(body)));
  }
  if (!no_formula) *out = Prop_create_partial(env, f, Prop_Ltl);
  return true;
}

}  // namespace

int Parvend_simulate(TarvoEnv_ptr env, const char* ltl, const char* constraint, int mode, int steps, bool no_formula,
                     bool look_ahead, bool over_current, bool show_all, bool print)
{
  TruxEnc_ptr enc = Trux_get_trux_encoding(env);
  auto fsm = (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM);
  node_ptr c = nullptr;
  if (!parse_constraint(env, st_of(enc), constraint, over_current, &c)) return 1;
  // The formula is read even when it is not to be used: a text that does
  // not compile fails the command either way.
  Prop_ptr prop = nullptr;
  if (!parse_formula(env, st_of(enc), ltl, no_formula, &prop)) return 1;
  if (look_ahead) trux_simulate_look_ahead(fsm, enc, c, over_current, prop, steps);
  else trux_simulate(fsm, enc, c, over_current, prop, steps, mode, show_all);
  if (prop != nullptr) Prop_destroy(prop);
  if (print && g_curr_trace != nullptr) {
    auto mgr = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR);
    TraceMgr_execute_plugin(mgr, nullptr, -1, TraceMgr_get_current_trace_number(mgr));
  }
  return 0;
}

int Parvend_simulate_check_feasable_constraints(TarvoEnv_ptr env, node_ptr constraints, StreamMgr_ptr streams, bool verbose)
{
  TruxEnc_ptr enc = trux_bmc_new_encoder((BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER));
  auto fsm = (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM);
  // The state symbols of the last step, defines included.
  node_ptr state = g_curr_trace != nullptr
                       ? TraceUtils_fetch_as_sexp(g_curr_trace, Trace_last_iter(g_curr_trace), TRACE_ITER_SF_SYMBOLS)
                       : nullptr;
  int* flags = trux_simulate_check_feasible_constraints(fsm, enc, constraints, state);
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  StreamMgr_print_output(streams, "\n");
  int i = 0;
  if (verbose) StreamMgr_print_output(streams, "#num\ttruth\tconstraint\n");
  for (node_ptr l = constraints; l != nullptr; l = cdr(l), ++i) {
    if (verbose) {
      char* text = sprint_node(printer, car(l));
      StreamMgr_print_output(streams, "%d\t%d\t%s\n", i, flags[i], text != nullptr ? text : "");
      free(text);
    } else {
      StreamMgr_print_output(streams, "%d", flags[i]);
    }
  }
  StreamMgr_print_output(streams, "\n");
  delete[] flags;
  TruxEnc_destroy(enc);
  return 0;
}

int Parvend_generate_traces(TarvoEnv_ptr env, const char* ltl, const char* constraint, int count, bool no_formula,
                            bool over_current, bool print)
{
  TruxEnc_ptr enc = Trux_get_trux_encoding(env);
  auto fsm = (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM);
  ExprMgr_ptr x = exprs_of(env);
  OptsHandler_ptr opts = OptsHandler_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  SymbTable_ptr st = st_of(enc);
  node_ptr c = nullptr;
  if (!parse_constraint(env, st, constraint, over_current, &c)) return 1;
  Prop_ptr prop = nullptr;
  if (!parse_formula(env, st, ltl, no_formula, &prop)) return 1;
  // A formula restricts the paths through a monitor of the call's own, in
  // a layer of its own: the simulation's monitor and layer stay as they
  // are. The name skips one the symbol table has (a simulation layer of
  // the same number): two layers of one name would share its encodings.
  struct LocalMonitor {
    TruxEnc_ptr enc;
    SymbLayer_ptr layer = nullptr;
    SexpFsm_ptr fsm = nullptr;
    node_ptr var = nullptr;
    ~LocalMonitor()
    {
      if (layer != nullptr) {
        const char* name = SymbLayer_get_name(layer);
        std::vector<BaseEnc_ptr> encs = encodings_of(enc);
        for (auto it = encs.rbegin(); it != encs.rend(); ++it) {
          if (BaseEnc_layer_occurs(*it, name)) BaseEnc_remove_layer(*it, name);
        }
        SymbTable_remove_layer(st_of(enc), layer);
      }
      if (fsm != nullptr) SexpFsm_destroy(fsm);
    }
  } monitor{enc};
  if (prop != nullptr) {
    char name[32];
    do {
      snprintf(name, sizeof name, "TruxSimLayer_%d", g_generate_layer_counter++);
    } while (SymbTable_has_layer(st, name));
    bool ok = false;
    try {
      ok = make_monitor(enc, prop, name, &monitor.layer, &monitor.fsm, &monitor.var);
    } catch (...) {
      Prop_destroy(prop);
      throw;
    }
    Prop_destroy(prop);
    if (!ok) return 1;
  }
  node_ptr step_constraint = ExprMgr_and(
      x, ExprMgr_and(x, constraint_of(enc, c, over_current), trux_simulate_get_transition_relation(fsm)),
      monitor_trans(x, monitor.fsm));
  TruxEnc_reset_assertions(enc);
  assert_or_fail(enc, ExprMgr_and(x, TruxBmc_Model_GetInit0(enc, fsm), ExprMgr_attime(x, monitor_init(x, monitor.fsm), 0, nullptr)));
  if (count <= 0) {
    print_sat(env);
    return 0;
  }
  // The paths of `count` steps (or up to the first deadlock).
  int depth = 0;
  bool deadlock = false;
  for (;;) {
    assert_or_fail(enc, ExprMgr_attime(x, step_constraint, depth, nullptr));
    if (TruxEnc_solve(enc) != 1) {
      deadlock = true;
      break;
    }
    TruxEnc_push_backtrack_point(enc);
    ++depth;
    if (opt_verbose_level_gt(opts, 0)) StreamMgr_print_output(streams, "-- Simulated step %d of %d\n", depth, count);
    if (depth == count) break;
  }
  if (deadlock && depth == 0) {
    TruxEnc_reset_assertions(enc);
    print_unsat(env, 0);
    return 0;
  }
  TruxEnc_pop_backtrack_point(enc);
  auto mgr = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR);
  for (int found = 0; found < count; ++found) {
    if (TruxEnc_solve(enc) != 1) {
      if (opt_verbose_level_gt(opts, 0)) StreamMgr_print_output(streams, "-- Only found %d (of %d) traces!\n", found, count);
      break;
    }
    if (opt_verbose_level_gt(opts, 0)) StreamMgr_print_output(streams, "-- Generating trace %d (of %d)\n", found + 1, count);
    Trace_ptr t = Trace_create(st, "", TRACE_TYPE_UNSPECIFIED, SexpFsm_get_symbols_list(fsm), false);
    Trux_fill_trace_from_trux_model_extended(enc, depth, t, true);
    const int index = TraceMgr_register_trace(mgr, t);
    TraceMgr_set_current_trace_number(mgr, index);
    g_curr_trace = t;
  }
  TruxEnc_reset_assertions(enc);
  if (deadlock) print_unsat(env, depth);
  else print_sat(env);
  if (print && g_curr_trace != nullptr) TraceMgr_execute_plugin(mgr, nullptr, -1, TraceMgr_get_current_trace_number(mgr));
  return 0;
}
