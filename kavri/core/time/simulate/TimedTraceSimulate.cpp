#include "kavri/core/time/simulate/TimedTraceSimulate.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/parvend/sim/truxSimulate.h"
#include "kavri/core/time/infinite_trace/InfiniteTrace.h"
#include "kavri/core/time/trace/TimedTrace.h"
#include "kavri/core/time/untime/TranslateUntime.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

struct TimedTraceSimulate_TAG : EnvObject_TAG {
  TranslateUntime_ptr translator;  // owner of the machine's environment; not owned
  SexpFsm_ptr fsm;                 // of the discrete environment; not owned
  node_ptr time;
  node_ptr iota;
  node_ptr delta;
  TimedTrace_ptr working;  // not owned
};

namespace {

void run_body(void* arg) { (*(std::function<void()>*)arg)(); }

// Runs `body` with the discrete environment current.
void in_disc(TimedTraceSimulate_ptr self, std::function<void()> body)
{
  TranslateUntime_in_disc_env(self->translator, run_body, &body);
}

TarvoEnv_ptr disc_of(TimedTraceSimulate_ptr self) { return translate_untime_get_disc_env(self->translator); }
TarvoEnv_ptr env_of(TimedTraceSimulate_ptr self) { return EnvObject_get_environment(ENV_OBJECT(self)); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }

SymbTable_ptr disc_symbols(TimedTraceSimulate_ptr self)
{
  auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(disc_of(self), ENV_FLAT_HIERARCHY);
  return FlatHierarchy_get_symb_table(fh);
}

// A constraint of the timed model's environment over the discrete names,
// as a flat expression of the discrete environment with defines expanded
// (TRUE for none).
node_ptr disc_constraint(TimedTraceSimulate_ptr self, node_ptr c)
{
  TarvoEnv_ptr disc = disc_of(self);
  if (c == nullptr) return ExprMgr_true(exprs_of(disc));
  return Compile_FlattenSexpExpandDefine(disc_symbols(self), E2E_port_node(env_of(self), disc, c), nullptr);
}

// The discrete relation between two time points: iota & INVAR, TRANS, and
// the same in the next state, at time t.
node_ptr discrete_relation(TimedTraceSimulate_ptr self, TruxEnc_ptr enc, int t)
{
  ExprMgr_ptr x = exprs_of(disc_of(self));
  node_ptr r = ExprMgr_and(x, TruxBmc_Model_GetInvarAtTime(enc, self->fsm, t),
                           TruxBmc_Model_GetTransAtTime(enc, self->fsm, t));
  r = ExprMgr_and(x, r, TruxBmc_Model_GetInvarAtTime(enc, self->fsm, t + 1));
  r = ExprMgr_and(x, r, TruxBmc_untimed_expr_to_time(x, self->iota, t));
  return ExprMgr_and(x, r, TruxBmc_untimed_expr_to_time(x, self->iota, t + 1));
}

// The step `index` of a timed trace as a formula of the discrete
// environment: symbol = value for its values in the sections of `mask`,
// ported into the discrete environment, then time and iota as the step has
// them, and the step's delta when the mask holds the inputs.
node_ptr timed_trace_simulate_fetch_as_sexp(TimedTraceSimulate_ptr self, TimedTrace_ptr trace, unsigned index,
                                            TraceSectionMask mask)
{
  TarvoEnv_ptr env = env_of(self);
  TarvoEnv_ptr disc = disc_of(self);
  ExprMgr_ptr x = exprs_of(disc);
  SymbTable_ptr st = disc_symbols(self);
  TraceIter step = Trace_first_iter(TRACE(trace));
  for (unsigned i = 0; i < index; ++i) step = TraceIter_get_next(step);
  node_ptr f = ExprMgr_true(x);
  auto conjoin = [&](node_ptr symbol, node_ptr value) {
    if (value == nullptr) return;
    f = ExprMgr_and(x, f, ExprMgr_equal(x, symbol, E2E_port_node(env, disc, value), st));
  };
  // The sections are the discrete model's: an input clock is a state
  // variable there.
  auto in_mask = [&](node_ptr d) {
    const bool state = SymbTable_is_symbol_state_var(st, d) || SymbTable_is_symbol_frozen_var(st, d);
    return state ? (mask & TRACE_ITER_SF_VARS) != 0 : (mask & TRACE_ITER_I_VARS) != 0;
  };
  TraceStepIter it;
  node_ptr symbol, value;
  TRACE_STEP_FOREACH(TRACE(trace), step, TRACE_ITER_SF_VARS | TRACE_ITER_I_VARS, it, symbol, value)
  {
    node_ptr d = E2E_port_node(env, disc, symbol);
    if (in_mask(d)) conjoin(d, value);
  }
  conjoin(self->time, TimedTrace_get_time(trace, step));
  conjoin(self->iota, TimedTrace_get_iota(trace, step));
  if ((mask & TRACE_ITER_I_VARS) != 0) conjoin(self->delta, TimedTrace_get_delta(trace, step));
  return f;
}

node_ptr state_formula(TimedTraceSimulate_ptr self, TimedTrace_ptr trace, unsigned index)
{
  return timed_trace_simulate_fetch_as_sexp(self, trace, index, TRACE_ITER_SF_VARS);
}

node_ptr last_state_formula(TimedTraceSimulate_ptr self)
{
  return state_formula(self, self->working, Trace_get_length(TRACE(self->working)));
}

SymbTable_ptr timed_symbols(TimedTraceSimulate_ptr self)
{
  auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env_of(self), ENV_FLAT_HIERARCHY);
  return FlatHierarchy_get_symb_table(fh);
}

// The symbols of a started run: the variables and then the defines of the
// timed model's layer "model".
NodeList_ptr timed_language(TimedTraceSimulate_ptr self)
{
  NodeList_ptr language = NodeList_create();
  SymbLayer_ptr layer = SymbTable_get_layer(timed_symbols(self), "model");
  if (layer == nullptr) return language;
  for (SymbKindMask kind : {SymbKindMask(STT_VAR), SymbKindMask(STT_DEFINE)}) {
    SymbLayerIter iter;
    for (SymbLayer_gen_iter(layer, &iter, kind); !SymbLayer_iter_is_end(layer, &iter);
         SymbLayer_iter_next(layer, &iter)) {
      NodeList_append(language, SymbLayer_iter_get_symbol(layer, &iter));
    }
  }
  return language;
}

// The solver's model up to time k as a new timed trace of the timed model
// over `language` and `diverging`. The values are read in the discrete
// model: scalars encoded by bits decoded, other variables read directly,
// the inputs at time t going to step t + 1, every uninterpreted function
// entry a rigid function; then the defines without a value are evaluated
// by the discrete model's trace evaluator over the step's variables (and
// the next step's, for next values), the rigid functions, time, iota and
// delta. Each step gets the model's time and iota, every step but the last
// the model's delta. Null when the solver gives no model.
TimedTrace_ptr timed_trace_simulate_timed_trace_from_disc_trux_model(TimedTraceSimulate_ptr self, TruxEnc_ptr enc,
                                                                     NodeList_ptr language, NodeList_ptr diverging,
                                                                     int type, const char* desc, int k)
{
  TarvoEnv_ptr env = env_of(self);
  TarvoEnv_ptr disc = disc_of(self);
  SymbTable_ptr st = timed_symbols(self);
  // (timed symbol, discrete symbol), the variables first.
  std::vector<std::pair<node_ptr, node_ptr>> symbols;
  NodeList_ptr discrete = NodeList_create();
  for (int pass = 0; pass < 2; ++pass) {
    NODE_LIST_FOREACH(language, it)
    {
      auto s = (node_ptr)NodeList_get_elem_at(language, it);
      const bool var = SymbTable_is_symbol_var(st, s);
      if (!var && !SymbTable_is_symbol_define(st, s)) continue;
      if (var != (pass == 0)) continue;
      node_ptr d = E2E_port_node(env, disc, s);
      symbols.emplace_back(s, d);
      if (!NodeList_belongs_to(discrete, d)) NodeList_append(discrete, d);
    }
    if (pass == 0) {
      for (node_ptr v : {self->time, self->iota, self->delta}) {
        if (!NodeList_belongs_to(discrete, v)) NodeList_append(discrete, v);
      }
    }
  }
  Trace_ptr d = nullptr;
  in_disc(self, [&] {
    d = Trux_create_trace_from_trux_model(enc, discrete, type, desc, k);
    if (d != nullptr) Trace_Eval_evaluate_defines(d);
  });
  NodeList_destroy(discrete);
  if (d == nullptr) return nullptr;
  auto back = [&](node_ptr v) { return v != nullptr ? E2E_port_node(disc, env, v) : nullptr; };
  TimedTrace_ptr r = TimedTrace_create(st, desc, (TraceType)type, language, diverging, false, false);
  NodeList_ptr rigid = Trace_rigidfunctions_get_values(d);
  NODE_LIST_FOREACH(rigid, it)
  {
    auto eq = (node_ptr)NodeList_get_elem_at(rigid, it);
    Trace_rigidfunctions_put_value(TRACE(r), back(car(eq)), back(cdr(eq)));
  }
  NodeList_destroy(rigid);
  TraceIter step = Trace_first_iter(TRACE(r));
  for (TraceIter ds = Trace_first_iter(d); !TraceIter_is_end(ds); ds = TraceIter_get_next(ds)) {
    for (const auto& [s, dsym] : symbols) {
      node_ptr v = Trace_step_get_value(d, ds, dsym);
      if (v != nullptr && Trace_step_get_value(TRACE(r), step, s) == nullptr) {
        Trace_step_put_value(TRACE(r), step, s, back(v));
      }
    }
    TimedTrace_set_time(r, step, back(Trace_step_get_value(d, ds, self->time)));
    TimedTrace_set_iota(r, step, back(Trace_step_get_value(d, ds, self->iota)));
    TraceIter next = TraceIter_get_next(ds);
    if (next == nullptr) break;
    TimedTrace_set_delta(r, step, back(Trace_step_get_value(d, next, self->delta)));
    step = Trace_append_step(TRACE(r));
  }
  Trace_destroy(d);
  return r;
}

std::string printed(TarvoEnv_ptr env, node_ptr n)
{
  char* text = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
  std::string r = text != nullptr ? text : "";
  free(text);
  return r;
}

// Prints the values of a step in one section: state and frozen variables,
// or inputs; without `show_all` only values that changed since the last
// one printed for the symbol.
void print_values(TarvoEnv_ptr env, TimedTrace_ptr trace, TraceIter step, bool inputs, bool show_all,
                  std::map<node_ptr, node_ptr>& shown)
{
  SymbTable_ptr st = Trace_get_symb_table(TRACE(trace));
  NodeList_ptr symbols = Trace_get_symbols(TRACE(trace));
  NODE_LIST_FOREACH(symbols, it)
  {
    node_ptr s = (node_ptr)NodeList_get_elem_at(symbols, it);
    const bool is_input = SymbTable_is_symbol_input_var(st, s);
    const bool is_state = SymbTable_is_symbol_state_var(st, s) || SymbTable_is_symbol_frozen_var(st, s);
    if (inputs ? !is_input : !is_state) continue;
    node_ptr v = Trace_step_get_value(TRACE(trace), step, s);
    if (v == nullptr) continue;
    auto at = shown.find(s);
    if (!show_all && at != shown.end() && at->second == v) continue;
    shown[s] = v;
    StreamMgr_print_output(StreamMgr_of(env), "   %s = %s\n", printed(env, s).c_str(), printed(env, v).c_str());
  }
}

bool has_inputs(TimedTrace_ptr trace)
{
  SymbTable_ptr st = Trace_get_symb_table(TRACE(trace));
  NODE_LIST_FOREACH(Trace_get_symbols(TRACE(trace)), it)
  {
    if (SymbTable_is_symbol_input_var(st, (node_ptr)NodeList_get_elem_at(Trace_get_symbols(TRACE(trace)), it))) {
      return true;
    }
  }
  return false;
}

// A line of the input stream; false at its end.
bool read_line(TarvoEnv_ptr env, std::string& line)
{
  FILE* in = StreamMgr_get_input_stream(StreamMgr_of(env));
  line.clear();
  int ch;
  while ((ch = fgetc(in)) != EOF && ch != '\n') line.push_back((char)ch);
  return ch != EOF || !line.empty();
}

// A piece of a line of the input stream: up to 7 characters, less when the
// line ends first (its newline is consumed with it); false at the end of
// the input. A longer line is read as several pieces.
bool read_piece(TarvoEnv_ptr env, std::string& piece)
{
  FILE* in = StreamMgr_get_input_stream(StreamMgr_of(env));
  piece.clear();
  int ch = 0;
  while (piece.size() < 7 && (ch = fgetc(in)) != EOF && ch != '\n') piece.push_back((char)ch);
  return ch != EOF || !piece.empty();
}

// The user's choice among the solver's distinct states at time s (1 with
// the shift flag: the state after the transition), at most "shown_states"
// of them. At the end of the input the first candidate is taken.
TimedTrace_ptr timed_trace_simulate_interactive_step(TimedTraceSimulate_ptr self, TruxEnc_ptr enc, NodeList_ptr language,
                                                    NodeList_ptr diverging, bool shift, bool show_all)
{
  TarvoEnv_ptr env = env_of(self);
  ExprMgr_ptr x = exprs_of(disc_of(self));
  StreamMgr_ptr streams = StreamMgr_of(env);
  const int s = shift ? 1 : 0;
  const int limit = opt_shown_states_level(OptsHandler_of(env));
  std::vector<TimedTrace_ptr> candidates;
  candidates.push_back(timed_trace_simulate_timed_trace_from_disc_trux_model(self, enc, language, diverging, TRACE_TYPE_SIMULATION,
                                                                            "Timed Simulation", s));
  TruxEnc_push_backtrack_point(enc);
  while ((int)candidates.size() < limit) {
    node_ptr seen = state_formula(self, candidates.back(), (unsigned)s);
    TruxEnc_assert_expr(enc, TruxBmc_untimed_expr_to_time(x, ExprMgr_not(x, seen), s));
    const int r = TruxEnc_solve(enc);
    if (r == 1) {
      candidates.push_back(timed_trace_simulate_timed_trace_from_disc_trux_model(self, enc, language, diverging, TRACE_TYPE_SIMULATION,
                                                                            "Timed Simulation", s));
    } else if (r == 0) {
      break;
    } else {
      StreamMgr_print_error(streams, "Invalid TRUX result");
      UTILS_UNREACHABLE();
    }
  }
  StreamMgr_print_output(streams, "\n***************  AVAILABLE STATES  *************\n");
  std::map<node_ptr, node_ptr> shown;
  for (size_t i = 0; i < candidates.size(); ++i) {
    TimedTrace_ptr c = candidates[i];
    TraceIter step = Trace_first_iter(TRACE(c));
    for (int j = 0; j < s; ++j) step = TraceIter_get_next(step);
    StreamMgr_print_output(streams, "\n================= State =================\n");
    StreamMgr_print_output(streams, "%d) -------------------------\n", (int)i);
    StreamMgr_print_output(streams, "   time = %s\n", printed(env, TimedTrace_get_time(c, step)).c_str());
    print_values(env, c, step, false, show_all, shown);
    if (i > 0 && has_inputs(c)) {
      StreamMgr_print_output(streams, "\nThis state is reachable through:\n");
      print_values(env, c, step, true, show_all, shown);
    }
    StreamMgr_print_output(streams, "\n");
  }
  int choice = 0;
  std::string line;
  const int last = (int)candidates.size() - 1;
  if (last == 0) {
    StreamMgr_print_output(streams, "\nThere's only one available state. Press Return to Proceed.");
    StreamMgr_flush_streams(streams);
    read_line(env, line);
  } else {
    // The prompt offers the "shown_states" range; a line is taken only
    // when it names one of the candidates.
    StreamMgr_print_output(streams, "\nChoose a state from the above (0-%d): ", limit - 1);
    StreamMgr_flush_streams(streams);
    while (read_piece(env, line)) {
      char* end = nullptr;
      const long v = strtol(line.c_str(), &end, 10);
      if (end != line.c_str() && v >= 0 && v <= last) {
        choice = (int)v;
        break;
      }
      StreamMgr_print_output(streams, "Choose a state from the above (0-%d): ", limit - 1);
      StreamMgr_flush_streams(streams);
    }
  }
  StreamMgr_print_output(streams, "\nChosen state is: %d\n", choice);
  for (size_t i = 0; i < candidates.size(); ++i) {
    if ((int)i != choice) TimedTrace_destroy(candidates[i]);
  }
  TruxEnc_pop_backtrack_point(enc);
  return candidates[(size_t)choice];
}

// Asks whether the next transition is discrete (0) or a time elapse (1);
// at the end of the input, discrete.
bool ask_time_elapse(TarvoEnv_ptr env)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  StreamMgr_print_output(streams, "\nChoose the kind of transition to perform: (0-1)\n\t0: discrete\n\t1: time elapse\n\t");
  StreamMgr_flush_streams(streams);
  bool elapse = false;
  std::string line;
  while (read_line(env, line)) {
    if (line == "0" || line == "1") {
      elapse = line == "1";
      break;
    }
    StreamMgr_print_output(streams, "Choose either 0 (discrete) or 1 (time elapse): ");
    StreamMgr_flush_streams(streams);
  }
  StreamMgr_print_output(streams, "\nChosen transition type is: %s\n", elapse ? "time elapse" : "discrete");
  return elapse;
}

// Appends a piece whose first step is the working trace's last state: that
// step takes the piece's first delta and iota.
void append_piece(TimedTraceSimulate_ptr self, TimedTrace_ptr piece)
{
  TraceIter last = Trace_last_iter(TRACE(self->working));
  TraceIter first = Trace_first_iter(TRACE(piece));
  TimedTrace_set_delta(self->working, last, TimedTrace_get_delta(piece, first));
  TimedTrace_set_iota(self->working, last, TimedTrace_get_iota(piece, first));
  TimedTrace_concat(self->working, &piece);
}

// One step at a time from the working trace's last state.
int simulate_step_by_step(TimedTraceSimulate_ptr self, TruxEnc_ptr enc, node_ptr c, int n, int mode, bool show_all,
                          bool* deadlock)
{
  ExprMgr_ptr x = exprs_of(disc_of(self));
  // The pieces speak the working trace's language.
  NodeList_ptr language = Trace_get_symbols(TRACE(self->working));
  NodeList_ptr diverging = InfiniteTrace_get_diverging_symbs(INFINITE_TRACE(self->working));
  TruxEnc_reset_assertions(enc);
  TruxEnc_assert_expr(enc, ExprMgr_and(x, TruxEnc_expr_to_timed_expr(enc, c, 0), discrete_relation(self, enc, 0)));
  TruxEnc_push_backtrack_point(enc);
  TruxEnc_assert_expr(enc, TruxBmc_untimed_expr_to_time(x, last_state_formula(self), 0));
  for (int i = 0; i < n; ++i) {
    if (mode == 2) {
      const bool elapse = ask_time_elapse(env_of(self));
      node_ptr now = TimedTrace_get_time(self->working, Trace_last_iter(TRACE(self->working)));
      node_ptr same = ExprMgr_equal(x, ExprMgr_next(x, self->time, disc_symbols(self)),
                                    E2E_port_node(env_of(self), disc_of(self), now), disc_symbols(self));
      TruxEnc_assert_expr(enc, TruxEnc_expr_to_timed_expr(enc, elapse ? ExprMgr_not(x, same) : same, 0));
    }
    if (TruxEnc_solve(enc) != 1) {
      *deadlock = true;
      return i + 1;
    }
    TimedTrace_ptr piece = mode == 2 ? timed_trace_simulate_interactive_step(self, enc, language, diverging, true, show_all)
                                     : timed_trace_simulate_timed_trace_from_disc_trux_model(
                                           self, enc, language, diverging, TRACE_TYPE_UNSPECIFIED, nullptr, 1);
    append_piece(self, piece);
    TruxEnc_pop_backtrack_point(enc);
    TruxEnc_push_backtrack_point(enc);
    TruxEnc_assert_expr(enc, TruxBmc_untimed_expr_to_time(x, last_state_formula(self), 0));
  }
  return n;
}

// The longest run of at most n steps at once, then the solver's pick of it.
int simulate_look_ahead(TimedTraceSimulate_ptr self, TruxEnc_ptr enc, node_ptr c, int n, bool* deadlock)
{
  TarvoEnv_ptr env = env_of(self);
  ExprMgr_ptr x = exprs_of(disc_of(self));
  TruxEnc_reset_assertions(enc);
  TruxEnc_assert_expr(enc, TruxBmc_untimed_expr_to_time(x, last_state_formula(self), 0));
  int i = 0;
  for (; i < n; ++i) {
    TruxEnc_push_backtrack_point(enc);
    TruxEnc_assert_expr(enc, ExprMgr_and(x, TruxEnc_expr_to_timed_expr(enc, c, i), discrete_relation(self, enc, i)));
    if (TruxEnc_solve(enc) != 1) {
      TruxEnc_pop_backtrack_point(enc);
      *deadlock = true;
      break;
    }
    if (opt_verbose_level_gt(OptsHandler_of(env), 0)) {
      StreamMgr_print_error(StreamMgr_of(env), "-- Simulated step %d of %d\n", i + 1, n);
    }
  }
  if (i > 0) {
    if (TruxEnc_solve(enc) != 1) UTILS_UNREACHABLE();
    TimedTrace_ptr piece = timed_trace_simulate_timed_trace_from_disc_trux_model(
        self, enc, Trace_get_symbols(TRACE(self->working)), InfiniteTrace_get_diverging_symbs(INFINITE_TRACE(self->working)),
        TRACE_TYPE_UNSPECIFIED, nullptr, i);
    append_piece(self, piece);
  }
  TruxEnc_reset_assertions(enc);
  return *deadlock ? i + 1 : n;
}

void simulate_finalize(Object_ptr o, void*)
{
  auto self = (TimedTraceSimulate_ptr)o;
  env_object_deinit(ENV_OBJECT(self));
  delete self;
}

// The SMT encoder of the discrete environment, made when the discrete
// model has none yet.
TruxEnc_ptr encoder_of(TimedTraceSimulate_ptr self)
{
  TarvoEnv_ptr disc = disc_of(self);
  if (Trux_get_trux_encoding(disc) == nullptr) Trux_init_trux_encoding(disc);
  return Trux_get_trux_encoding(disc);
}

}  // namespace

TimedTraceSimulate_ptr TimedTraceSimulate_create(TarvoEnv_ptr env, SexpFsm_ptr fsm, node_ptr time, node_ptr iota,
                                                 node_ptr delta)
{
  auto self = new TimedTraceSimulate_TAG();
  env_object_init(ENV_OBJECT(self), env);
  self->finalize = simulate_finalize;
  self->translator = TranslateUntime_of_disc_env(EnvObject_get_environment(ENV_OBJECT(SexpFsm_get_symb_table(fsm))));
  self->fsm = fsm;
  self->time = time;
  self->iota = iota;
  self->delta = delta;
  self->working = nullptr;
  return self;
}

void TimedTraceSimulate_destroy(TimedTraceSimulate_ptr self) { Object_destroy(OBJECT(self), nullptr); }

void TimedTraceSimulate_set_working_trace(TimedTraceSimulate_ptr self, TimedTrace_ptr trace) { self->working = trace; }

TimedTrace_ptr TimedTraceSimulate_get_timed_trace(TimedTraceSimulate_ptr self) { return self->working; }

void TimedTraceSimulate_init_trace_from_constr(TimedTraceSimulate_ptr self, node_ptr constraint, int mode,
                                               bool show_all)
{
  ExprMgr_ptr x = exprs_of(disc_of(self));
  TruxEnc_ptr enc = encoder_of(self);
  bool sat = false;
  in_disc(self, [&] {
    node_ptr c = disc_constraint(self, constraint);
    TruxEnc_reset_assertions(enc);
    TruxEnc_assert_expr(enc, TruxBmc_Model_GetInit0(enc, self->fsm));
    TruxEnc_assert_expr(enc, TruxBmc_Model_GetInvarAtTime(enc, self->fsm, 0));
    TruxEnc_assert_expr(enc, TruxBmc_untimed_expr_to_time(x, ExprMgr_and(x, self->iota, c), 0));
    sat = TruxEnc_solve(enc) == 1;
  });
  TimedTrace_ptr start = nullptr;
  if (sat) {
    NodeList_ptr language = timed_language(self);
    NodeList_ptr diverging = NodeList_create();
    in_disc(self, [&] {
      start = mode == 2 ? timed_trace_simulate_interactive_step(self, enc, language, diverging, false, show_all)
                        : timed_trace_simulate_timed_trace_from_disc_trux_model(
                              self, enc, language, diverging, TRACE_TYPE_SIMULATION, "Timed Simulation", 0);
    });
    NodeList_destroy(diverging);
    NodeList_destroy(language);
  }
  self->working = start;
}

int TimedTraceSimulate_simulate(TimedTraceSimulate_ptr self, node_ptr constraint, bool shift, int n, bool look_ahead,
                                int mode, bool show_all)
{
  TarvoEnv_ptr env = env_of(self);
  bool dead = false;
  int r = 0;
  // Nothing to extend: no run and no verdict on one.
  if (self->working == nullptr) return 0;
  if (n > 0) {
    TruxEnc_ptr enc = encoder_of(self);
    TruxEnc_allocates_vars_upto_time(enc, look_ahead ? n : 1);
    in_disc(self, [&] {
      node_ptr c = disc_constraint(self, constraint);
      if (shift) c = trux_simulate_shift_state_to_next(enc, c);
      r = look_ahead ? simulate_look_ahead(self, enc, c, n, &dead)
                     : simulate_step_by_step(self, enc, c, n, mode, show_all, &dead);
    });
  }
  // A run that deadlocks at its last step reached fewer steps than asked
  // for, even though the step number equals n.
  if (!dead && r == n) StreamMgr_print_error(StreamMgr_of(env), "Simulation is SAT (can be extended)\n");
  else StreamMgr_print_error(StreamMgr_of(env), "Simulation is UNSAT (deadlock found at step %d)\n", r);
  return r;
}

/* ---------------------------------------------------- package entry points */

int TimePkg_go(TarvoEnv_ptr env)
{
  int r = 0;
  if (!cmp_struct_get_read_model(cmps)) r = Parser_read_model(env, nullptr);
  if (r == 0 && !cmp_struct_get_flatten_hrc(cmps)) r = CompileFlatten_flatten_smv(env, true);
  if (r == 0 && !cmp_struct_get_build_flat_model(cmps)) r = Compile_create_flat_model(env);
  if (r != 0) return r;
  return TimePkg_setup_time(env);
}

bool TimePkg_is_ready(TarvoEnv_ptr env)
{
  return cmp_struct_get_read_model(cmps) && cmp_struct_get_flatten_hrc(cmps) &&
         cmp_struct_get_build_flat_model(cmps) && !cmp_struct_get_encode_variables(cmps) &&
         TarvoEnv_has_value(env, ENV_TRANSLATE_UNTIME);
}

namespace {

TimedTraceSimulate_ptr simulator_of(TarvoEnv_ptr env)
{
  return TranslateUntime_get_trace_simulator((TranslateUntime_ptr)TarvoEnv_get_value(env, ENV_TRANSLATE_UNTIME));
}

// Reads a constraint of the timed model as a flat expression; null after
// the parse error message.
node_ptr read_constraint(TarvoEnv_ptr env, const char* text, bool next)
{
  node_ptr tree = nullptr;
  const int r = next ? Parser_ReadNextExprFromString(env, text, &tree) : Parser_ReadSimpExprFromString(env, text, &tree);
  if (r != 0 || tree == nullptr) {
    StreamMgr_print_error(StreamMgr_of(env), "Parsing error: expected a simple expression.\n");
    return nullptr;
  }
  node_ptr e = car(tree);
  auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
  node_ptr flat = nullptr;
  if (!ErrorMgr_protect(ErrorMgr_of(env), [&] { flat = Compile_FlattenSexp(FlatHierarchy_get_symb_table(fh), e, nullptr); })) {
    return nullptr;
  }
  return flat;
}

int print_current(TarvoEnv_ptr env, TraceMgr_ptr traces)
{
  int r = 1;
  ErrorMgr_protect(ErrorMgr_of(env), [&] { r = TraceMgr_execute_plugin(traces, nullptr, -1, -1); });
  return r != 0 ? 1 : 0;
}

}  // namespace

int TimePkg_pick_state(TarvoEnv_ptr env, TraceMgr_ptr traces, TraceLabel label, const char* constraint, int mode,
                       bool show_all, bool print)
{
  if (!TimePkg_is_ready(env)) return 1;
  TimedTraceSimulate_ptr sim = simulator_of(env);
  if (label != nullptr) {
    const int index = TraceLabel_get_trace(label);
    if (index < 0 || index >= TraceMgr_get_size(traces)) return 1;
    Trace_ptr t = TraceMgr_get_trace_at_index(traces, index);
    // Only a timed trace of this model can be extended: the simulator reads
    // the timed fields of its working trace, past the end of a plain trace's
    // record (a label naming a simulation trace that is not timed; see the
    // test LabelsPickTheRunToExtend).
    if (t->kind != TRACE_KIND_TIMED) return 1;
    TimedTraceSimulate_set_working_trace(sim, TIMED_TRACE(t));
    TraceMgr_set_current_trace_number(traces, index);
  } else {
    const char* text = constraint != nullptr ? constraint : "TRUE";
    node_ptr c = read_constraint(env, text, false);
    if (c == nullptr) return 1;
    auto t = (TranslateUntime_ptr)TarvoEnv_get_value(env, ENV_TRANSLATE_UNTIME);
    node_ptr tc = TranslateUntime_trans_expression(t, c, nullptr, StreamMgr_get_error_stream(StreamMgr_of(env)));
    if (tc == nullptr) return 1;
    TimedTraceSimulate_init_trace_from_constr(sim, tc, mode, show_all);
    TimedTrace_ptr working = TimedTraceSimulate_get_timed_trace(sim);
    if (working == nullptr) {
      ExprMgr_ptr x = exprs_of(env);
      StreamMgr_print_error(StreamMgr_of(env), c == ExprMgr_true(x)
                                                   ? "No trace: initial state is inconsistent\n"
                                                   : "No trace: constraint and initial state are inconsistent\n");
      return 1;
    }
    TraceMgr_set_current_trace_number(traces, TraceMgr_register_trace(traces, TRACE(working)));
  }
  if (print) return print_current(env, traces);
  return 0;
}

bool TimePkg_can_simulate(TarvoEnv_ptr env)
{
  return TimePkg_is_ready(env) && TimedTraceSimulate_get_timed_trace(simulator_of(env)) != nullptr;
}

int TimePkg_simulate(TarvoEnv_ptr env, const char* constraint, bool shift, int steps, bool look_ahead, int mode,
                     bool show_all, bool next_constraint, bool print)
{
  if (!TimePkg_can_simulate(env)) return 1;
  node_ptr c = read_constraint(env, constraint != nullptr ? constraint : "TRUE", next_constraint);
  if (c == nullptr) return 1;
  auto t = (TranslateUntime_ptr)TarvoEnv_get_value(env, ENV_TRANSLATE_UNTIME);
  node_ptr tc = TranslateUntime_trans_expression(t, c, nullptr, StreamMgr_get_error_stream(StreamMgr_of(env)));
  if (tc == nullptr) return 1;
  TimedTraceSimulate_simulate(simulator_of(env), tc, shift, steps, look_ahead, mode, show_all);
  if (print) return print_current(env, TraceMgr_of(env));
  return 0;
}
