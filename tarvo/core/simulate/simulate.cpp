// Simulation: the current simulation state of an environment, choosing
// states and inputs (deterministically, at random or by asking the user),
// walks of several steps and the simulation traces that record them.
#include <csignal>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/mc/mc.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/simulate/simulate.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/TraceOpt.h"
#include "tarvo/core/trace/exec/TraceExecutor.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"

namespace {

// Keeps one current simulation state per environment, a state BDD with the trace label that
// locates it, and moves it forward by picking, jumping and walking. Simulate_pick_state or
// Simulate_goto_state must run first: they store the state under kStateKey and make a simulation
// trace current in the trace manager. Simulate_simulate then extends that trace, with
// Simulate_MultipleSteps computing images and simulate_choose_next selecting one state and input
// from each. The interactive mode reads its constraints through
// simulate_get_constraints_from_string. BDD handles are reference counted by hand, so each path
// frees what it obtained, and Simulate_Pkg_quit releases the stored state.
const char* const kStateKey = "esimulatestate";

// The interactive choice: one saved handler and one jump buffer, so choices
// do not nest.
sigjmp_buf choice_jump;
void (*saved_handler)(int) = nullptr;
// Puts the previous handler back before jumping, so a second Ctrl-C after the choice was abandoned
// goes to whatever handled it before. The jump lands at the sigsetjmp in simulate_choose_next and
// never returns to the interrupted read.
void choice_interrupt(int) {
  signal(SIGINT, saved_handler);
  siglongjmp(choice_jump, 1);
}

DDMgr_ptr dd_of(TarvoEnv_ptr env) { return (DDMgr_ptr)TarvoEnv_get_value(env, ENV_DD_MGR); }
BddEnc_ptr enc_of(TarvoEnv_ptr env) { return (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER); }
BddFsm_ptr fsm_of(TarvoEnv_ptr env) { return (BddFsm_ptr)TarvoEnv_get_value(env, ENV_BDD_FSM); }
SexpFsm_ptr sexp_of(TarvoEnv_ptr env) { return (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
// Null until a pick or a goto has stored a state, so callers test for it.
SimulateState_ptr state_of(TarvoEnv_ptr env) {
  return TarvoEnv_has_value(env, kStateKey) ? (SimulateState_ptr)TarvoEnv_get_value(env, kStateKey) : nullptr;
}

// One whole line of the input stream (without the newline); false at the
// end of the input with nothing read.
bool read_line(FILE* in, std::string* line) {
  // Text is read in pieces and appended until a newline turns up. With cap 50 a piece holds at
  // most 49 characters, so a line of 120 takes 49 from the first read and the rest from the
  // second, whose buffer is 100. A last line without a newline is still returned as true; only the
  // following call reports the end.
  line->clear();
  size_t cap = 50;
  std::string buf(cap, '\0');
  for (;;) {
    if (fgets(&buf[0], (int)cap, in) == nullptr) return !line->empty();
    const size_t n = strlen(buf.c_str());
    line->append(buf.c_str(), n);
    if (n > 0 && buf[n - 1] == '\n') {
      line->pop_back();
      return true;
    }
    cap *= 2;
    buf.assign(cap, '\0');
  }
}

// Picks one state of next_states and, if from_state is given, an input leading to it. Both outputs
// are cleared first and stay null when the user interrupts or the input ends, so callers must test
// out_state before using it. Handles that are set belong to the caller. next_states and from_state
// are only borrowed.
void simulate_choose_next(TarvoEnv_ptr env, BddFsm_ptr fsm, bdd_handle from_state, bdd_handle next_states, int mode,
                          bool display_all, bdd_handle* out_input, bdd_handle* out_state) {
  *out_input = nullptr;
  *out_state = nullptr;
  BddEnc_ptr enc = BddFsm_get_bdd_encoding(fsm);
  DDMgr_ptr dd = BddFsm_get_dd_manager(fsm);
  if (mode == SIMULATE_DETERMINISTIC || mode == SIMULATE_RANDOM) {
    const bool rnd = mode == SIMULATE_RANDOM;
    bdd_handle state = rnd ? BddEnc_pick_one_state_rand(enc, next_states) : BddEnc_pick_one_state(enc, next_states);
    bdd_handle input = nullptr;
    // The state is fixed first and the input is then drawn from those that lead from from_state to
    // exactly that state, so the pair is a real transition. Without from_state, as when choosing
    // an initial state, there is no transition and the input stays null.
    if (from_state != nullptr) {
      bdd_handle ins = BddFsm_states_to_states_get_inputs(fsm, from_state, state);
      bdd_handle masked = BddEnc_apply_input_vars_mask_bdd(enc, ins);
      bdd_free(dd, ins);
      input = rnd ? BddEnc_pick_one_input_rand(enc, masked) : BddEnc_pick_one_input(enc, masked);
      bdd_free(dd, masked);
    }
    *out_state = state;
    *out_input = input;
    return;
  }
  StreamMgr_ptr streams = StreamMgr_of(env);
  FILE* in = StreamMgr_get_input_stream(streams);
  OStream_ptr out = StreamMgr_get_output_ostream(streams);
  SimulateTransSet_ptr set = nullptr;
  bdd_handle accumulated = nullptr;
  saved_handler = signal(SIGINT, choice_interrupt);
  // The second argument 1 saves the signal mask too. The handler leaves by a jump instead of a
  // return, so without the saved mask SIGINT could stay blocked afterwards. A nonzero result means
  // the choice was interrupted, and the caller gets null for both outputs.
  if (sigsetjmp(choice_jump, 1) != 0) {
    if (set != nullptr) SimulateTransSet_destroy(set);
    if (accumulated != nullptr) bdd_free(dd, accumulated);
    *out_input = nullptr;
    *out_state = nullptr;
    return;
  }
  // Starts as true, the neutral element of conjunction, so that with no constraint entered the
  // final set is simply next_states under the mask.
  accumulated = bdd_true(dd);
  bdd_handle masked = BddEnc_apply_state_frozen_vars_mask_bdd(enc, next_states);
  double count = BddEnc_count_states_of_bdd(enc, masked);
  bdd_free(dd, masked);
  // Remembers the count last reported, and -1 can match no real count. If 250 states exceed a
  // limit of 100 and a constraint still leaves 250, the message is not repeated and only the
  // prompt returns; one that leaves 40 ends the loop.
  double last_shown = -1.0;
  const int shown = opt_shown_states_level(OptsHandler_of(env));
  bool eof = false;
  while (count > shown && !eof) {
    if (count != last_shown) {
      StreamMgr_print_output(streams, "Too many (%.0g) future states to visualize. Please specify further constraints: \n",
                             count);
      last_shown = count;
    }
    for (;;) {
      StreamMgr_print_output(streams, "> ");
      StreamMgr_flush_streams(streams);
      std::string line;
      if (!read_line(in, &line)) {
        eof = true;
        break;
      }
      // Next-state expressions and input variables are refused here, because the constraint is
      // conjoined with a set of states.
      bdd_handle c = simulate_get_constraints_from_string(env, line.c_str(), enc, false, false);
      if (c == nullptr) {
        StreamMgr_print_error(streams, "Try again\n");
        continue;
      }
      if (bdd_is_false(dd, c)) {
        StreamMgr_print_error(streams, "Entered constraints are equivalent to the empty set. Try again.\n");
        bdd_free(dd, c);
        continue;
      }
      // The new constraint is tried in a separate BDD. accumulated is replaced only after the
      // combination has proved consistent and still leaves some state, so a rejected line leaves
      // the earlier constraints as they were.
      bdd_handle candidate = bdd_and(dd, c, accumulated);
      bdd_free(dd, c);
      if (bdd_is_false(dd, candidate)) {
        StreamMgr_print_error(streams, "Entered expression is incompatible with old constraints. Try again.\n");
        bdd_free(dd, candidate);
        continue;
      }
      bdd_handle both = bdd_and(dd, next_states, candidate);
      bdd_handle narrowed = BddEnc_apply_state_frozen_vars_mask_bdd(enc, both);
      bdd_free(dd, both);
      if (bdd_is_false(dd, narrowed)) {
        StreamMgr_print_error(streams, "Set of future states is EMPTY: constraints too strong? Try again.\n");
        bdd_free(dd, candidate);
        bdd_free(dd, narrowed);
        continue;
      }
      bdd_free(dd, accumulated);
      accumulated = candidate;
      count = BddEnc_count_states_of_bdd(enc, narrowed);
      bdd_free(dd, narrowed);
      break;
    }
  }
  if (eof) {
    // The input ended: no choice can be made.
    bdd_free(dd, accumulated);
    signal(SIGINT, saved_handler);
    return;
  }
  bdd_handle both = bdd_and(dd, accumulated, next_states);
  bdd_handle final_set = BddEnc_apply_state_frozen_vars_mask_bdd(enc, both);
  bdd_free(dd, both);
  // The set numbers the candidates the user chooses from. It gets from_state as well, so that
  // inputs can be offered along with the states; for an initial choice that is null.
  set = SimulateTransSet_create(fsm, enc, from_state, final_set, BddEnc_count_states_of_bdd(enc, final_set));
  bdd_free(dd, final_set);
  const int max = SimulateTransSet_print(set, !display_all, out);
  int choice = 0;
  // max is the highest index on offer, not a count, so 0 means a single candidate. Choice 0 is
  // then already settled, and the loop merely swallows the rest of the line so that it is not
  // taken as an answer to a later prompt.
  if (max < 1) {
    StreamMgr_print_output(streams, "\nThere's only one available state. Press Return to Proceed.");
    StreamMgr_flush_streams(streams);
    int ch;
    while ((ch = fgetc(in)) != EOF && ch != '\n') {
    }
  } else {
    StreamMgr_print_output(streams, "\nChoose a state from the above (0-%d): ", max);
    StreamMgr_flush_streams(streams);
    char chunk[8];
    // -1 marks that nothing is chosen yet. If the input ends it stays -1, the lookup below is
    // skipped and both outputs remain null. An answer that is no number or lies outside 0 to max
    // leads to another prompt.
    choice = -1;
    while (choice < 0) {
      if (fgets(chunk, sizeof(chunk), in) == nullptr) break;
      int v;
      if (sscanf(chunk, "%d", &v) == 1 && v >= 0 && v <= max) {
        choice = v;
        break;
      }
      StreamMgr_print_output(streams, "Choose a state from the above (0-%d): ", max);
      StreamMgr_flush_streams(streams);
    }
  }
  if (choice >= 0) {
    StreamMgr_print_output(streams, "\nChosen state is: %d\n", choice);
    SimulateTransSet_get_state_input_at(set, choice, out_state, out_input);
  }
  SimulateTransSet_destroy(set);
  bdd_free(dd, accumulated);
  signal(SIGINT, saved_handler);
}

// A copy of the labelled trace up to the labelled step, registered as the
// current simulation trace; its number.
int copy_labelled_trace(TarvoEnv_ptr env, TraceLabel label) {
  TraceMgr_ptr traces = TraceMgr_of(env);
  Trace_ptr source = TraceMgr_get_trace_at_index(traces, TraceLabel_get_trace(label));
  TraceIter step = TraceMgr_get_iterator_from_label(traces, label);
  // Copying rather than sharing keeps the source trace unchanged when later simulation steps are
  // appended to the current one.
  Trace_ptr copy = Trace_copy(source, step, false);
  Trace_set_desc(copy, "Simulation Trace");
  Trace_set_type(copy, TRACE_TYPE_SIMULATION);
  const int number = TraceMgr_register_trace(traces, copy);
  TraceMgr_set_current_trace_number(traces, number);
  return number;
}

// Prints under the symbolic FSM's variable list, indented by two levels. The begin and end calls
// must bracket the printing, and each indent increase needs its decrease, or later output on the
// shared stream stays shifted.
void print_state(TarvoEnv_ptr env, bdd_handle state, bool changes_only) {
  BddEnc_ptr enc = enc_of(env);
  OStream_ptr out = StreamMgr_get_output_ostream(StreamMgr_of(env));
  OStream_inc_indent_size(out);
  OStream_inc_indent_size(out);
  BddEnc_print_bdd_begin(enc, SexpFsm_get_vars_list(sexp_of(env)), changes_only);
  BddEnc_print_bdd(enc, state, nullptr, out, nullptr);
  BddEnc_print_bdd_end(enc);
  OStream_dec_indent_size(out);
  OStream_dec_indent_size(out);
}

}  // namespace

/* ------------------------------------------------------------ package */

void Simulate_Pkg_init(TarvoEnv_ptr) {}

void Simulate_Pkg_quit(TarvoEnv_ptr env) {
  // The value is taken out of the environment before it is destroyed, so no dangling pointer stays
  // under the key.
  if (TarvoEnv_has_value(env, kStateKey)) SimulateState_destroy((SimulateState_ptr)TarvoEnv_remove_value(env, kStateKey));
}

/* ------------------------------------------------------ SimulateState */

struct SimulateState_TAG {
  DDMgr_ptr dd;
  // A duplicate owned by this record, or null; freed on replacement and on destruction.
  bdd_handle state;
  // Zero-based trace and step of the state. The record stores the pointer and never frees it.
  TraceLabel label;
};

SimulateState_ptr SimulateState_create(DDMgr_ptr dd, bdd_handle state, TraceLabel label) {
  auto* self = new SimulateState_TAG{dd, state != nullptr ? bdd_dup(state) : nullptr, label};
  return self;
}

void SimulateState_destroy(SimulateState_ptr self) {
  if (self->state != nullptr) bdd_free(self->dd, self->state);
  delete self;
}

// Returns a fresh duplicate that the caller must free. Null if either the state or its label is
// missing, since a state without a place in a trace cannot be continued.
bdd_handle SimulateState_get_bdd(const SimulateState_ptr self) {
  return self->state != nullptr && self->label != nullptr ? bdd_dup(self->state) : nullptr;
}
TraceLabel SimulateState_get_trace_label(const SimulateState_ptr self) { return self->label; }

// The old state is released before the new one is duplicated, so the caller must pass a handle of
// its own and not the one stored here. That handle remains the caller's to free.
void SimulateState_set_all(SimulateState_ptr self, bdd_handle state, TraceLabel label) {
  if (self->state != nullptr) bdd_free(self->dd, self->state);
  self->state = state != nullptr ? bdd_dup(state) : nullptr;
  self->label = label;
}

// Updates the existing record in place if there is one, so pointers obtained earlier from the
// environment stay valid and show the new state. Otherwise a record is created and handed to the
// environment, where Simulate_Pkg_quit finds it.
SimulateState_ptr SimulateState_set_in_env(TarvoEnv_ptr env, bdd_handle state, TraceLabel label) {
  SimulateState_ptr s = state_of(env);
  if (s != nullptr) {
    SimulateState_set_all(s, state, label);
    return s;
  }
  s = SimulateState_create(dd_of(env), state, label);
  TarvoEnv_set_value(env, kStateKey, s);
  return s;
}

/* --------------------------------------------------------- operations */

bdd_handle Simulate_ChooseOneState(TarvoEnv_ptr env, BddFsm_ptr fsm, bdd_handle states, int mode, bool display_all) {
  bdd_handle input = nullptr, state = nullptr;
  // A null from_state means no input is computed. The check after the call covers the case anyway,
  // as the caller receives the state alone.
  simulate_choose_next(env, fsm, nullptr, states, mode, display_all, &input, &state);
  if (input != nullptr) bdd_free(BddFsm_get_dd_manager(fsm), input);
  return state;
}

void Simulate_ChooseOneStateInput(TarvoEnv_ptr env, BddFsm_ptr fsm, bdd_handle from_state, bdd_handle next_states,
                                  int mode, bool display_all, bdd_handle* out_input, bdd_handle* out_state) {
  simulate_choose_next(env, fsm, from_state, next_states, mode, display_all, out_input, out_state);
}

// Chooses an initial state, makes it the current state and starts a new trace with it. Returns the
// trace number, or -1 with the environment's state and traces untouched if the set is empty or
// nothing was chosen. constraints may be null and stays the caller's.
int Simulate_CmdPickOneState(TarvoEnv_ptr env, BddFsm_ptr fsm, int mode, bool display_all, bdd_handle constraints) {
  BddEnc_ptr enc = BddFsm_get_bdd_encoding(fsm);
  DDMgr_ptr dd = BddFsm_get_dd_manager(fsm);
  StreamMgr_ptr streams = StreamMgr_of(env);
  bdd_handle init = BddFsm_get_init(fsm);
  bdd_handle c = BddFsm_get_state_constraints(fsm);
  // The state constraints are conjoined so that only initial states satisfying them are offered.
  bdd_and_accumulate(dd, &init, c);
  bdd_free(dd, c);
  bdd_handle set = BddEnc_apply_state_frozen_vars_mask_bdd(enc, init);
  bdd_free(dd, init);
  if (constraints != nullptr) bdd_and_accumulate(dd, &set, constraints);
  if ((long long)BddEnc_count_states_of_bdd(enc, set) == 0) {
    StreamMgr_print_error(streams, "The set of initial states is EMPTY. No state can be chosen.\n");
    bdd_free(dd, set);
    return -1;
  }
  bdd_handle state = Simulate_ChooseOneState(env, fsm, set, mode, display_all);
  bdd_free(dd, set);
  if (state == nullptr || bdd_is_false(dd, state)) {
    StreamMgr_print_error(streams, "Chosen state is the EMPTY set. No state has been chosen.\n");
    if (state != nullptr) bdd_free(dd, state);
    return -1;
  }
  TraceMgr_ptr traces = TraceMgr_of(env);
  // The label is made from the number of traces before the new one is registered. With 3 traces,
  // numbered 0 to 2, it names trace 3, step 0. No other trace may be registered between this line
  // and TraceMgr_register_trace, or the label would point to the wrong one.
  SimulateState_set_in_env(env, state, TraceLabel_create(nodes_of(env), TraceMgr_get_size(traces), 0));
  SexpFsm_ptr sexp = sexp_of(env);
  Trace_ptr trace = Trace_create(SexpFsm_get_symb_table(sexp), "Simulation Trace", TRACE_TYPE_SIMULATION,
                                 SexpFsm_get_symbols_list(sexp), false);
  Mc_trace_step_put_state_from_bdd(trace, Trace_first_iter(trace), enc, state);
  bdd_free(dd, state);
  const int number = TraceMgr_register_trace(traces, trace);
  TraceMgr_set_current_trace_number(traces, number);
  return number;
}

// Returns 0 on success and 1 if no state could be picked. With a label, the state comes from an
// existing trace and mode, display_all and constraints play no part in the selection; without one,
// Simulate_CmdPickOneState chooses.
int Simulate_pick_state(TarvoEnv_ptr env, TraceLabel label, int mode, bool display_all, bool print_trace,
                        bdd_handle constraints) {
  StreamMgr_ptr streams = StreamMgr_of(env);
  int number;
  if (label != nullptr) {
    TraceMgr_ptr traces = TraceMgr_of(env);
    Trace_ptr source = TraceMgr_get_trace_at_index(traces, TraceLabel_get_trace(label));
    TraceIter step = TraceMgr_get_iterator_from_label(traces, label);
    bdd_handle state = TraceUtils_fetch_as_bdd(source, step, TRACE_ITER_SF_VARS, enc_of(env));
    const int abs = TraceMgr_get_abs_index_from_label(traces, label);
    number = copy_labelled_trace(env, label);
    // The new label joins the number of the copy with the step's absolute index in the source. The
    // copy runs from the start up to that step, so the index holds in both: step 4 of trace 1
    // copied as trace 6 is labelled trace 6, step 4.
    SimulateState_set_in_env(env, state, TraceLabel_create(nodes_of(env), number, abs));
    bdd_free(dd_of(env), state);
  } else {
    number = Simulate_CmdPickOneState(env, fsm_of(env), mode, display_all, constraints);
  }
  // Only the branch without a label can give -1. The message depends on whether the caller's
  // constraint may be to blame.
  if (number == -1) {
    StreamMgr_print_error(streams, constraints != nullptr ? "No trace: constraint and initial state are inconsistent\n"
                                                          : "No trace: initial state is inconsistent\n");
    return 1;
  }
  if (print_trace) TraceMgr_execute_plugin(TraceMgr_of(env), nullptr, -1, -1);
  return 0;
}

// Continues from an earlier step without altering its trace: the trace is copied up to that step
// and the copy becomes current. The label is not checked here, so it must already be valid.
int Simulate_goto_state(TarvoEnv_ptr env, TraceLabel label) {
  TraceMgr_ptr traces = TraceMgr_of(env);
  Trace_ptr source = TraceMgr_get_trace_at_index(traces, TraceLabel_get_trace(label));
  TraceIter step = TraceMgr_get_iterator_from_label(traces, label);
  bdd_handle state = TraceUtils_fetch_as_bdd(source, step, TRACE_ITER_SF_VARS, enc_of(env));
  // Built before the copy is registered, because the number of traces at this point is the one the
  // copy is expected to get.
  TraceLabel new_label =
      TraceLabel_create(nodes_of(env), TraceMgr_get_size(traces), TraceMgr_get_abs_index_from_label(traces, label));
  copy_labelled_trace(env, label);
  SimulateState_set_in_env(env, state, new_label);
  StreamMgr_ptr streams = StreamMgr_of(env);
  StreamMgr_print_output(streams, "The current state for new trace is:\n");
  // Labels count from 0 but are shown from 1, so trace 2, step 4 prints as 3.5.
  StreamMgr_print_output(streams, "-> State %d.%d <-\n", TraceLabel_get_trace(new_label) + 1,
                         TraceLabel_get_state(new_label) + 1);
  print_state(env, state, true);
  bdd_free(dd_of(env), state);
  return 0;
}

int Simulate_print_current_state(TarvoEnv_ptr env, bool label_only) {
  SimulateState_ptr s = state_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  if (s == nullptr || s->label == nullptr) {
    StreamMgr_print_error(streams, "The current state has not been initialized yet.\n");
    return 1;
  }
  StreamMgr_print_output(streams, "Current state is %d.%d\n", TraceLabel_get_trace(s->label) + 1,
                         TraceLabel_get_state(s->label) + 1);
  if (!label_only) print_state(env, s->state, false);
  return 0;
}

// Parses and validates a label, then copies its trace up to that step. The returned label is the
// one parsed and still refers to the source trace; the copy's number goes to out. The copy becomes
// the current trace, but the stored simulation state is not changed here. An invalid label gives
// null and -1.
TraceLabel Simulate_get_new_trace_no_from_label(TarvoEnv_ptr env, TraceMgr_ptr trace_mgr, const char* text,
                                                int* out) {
  TraceLabel label = TraceLabel_create_from_string(nodes_of(env), text);
  if (label == nullptr || !TraceMgr_is_label_valid(trace_mgr, label)) {
    StreamMgr_print_error(StreamMgr_of(env), "Label \"%s\" is invalid\n", text);
    *out = -1;
    return nullptr;
  }
  *out = copy_labelled_trace(env, label);
  return label;
}

// Walks up to steps transitions from the current state and returns the list state, input, state
// and so on, beginning with the current state. Two steps give s0, i1, s1, i2, s2. If the walk gets
// stuck, the part built so far is returned. Null means only that there is no current state.
// constraints must not be null. The caller owns the list and its BDDs, and Simulate_simulate frees
// them with Mc_free_witness_path.
node_ptr Simulate_MultipleSteps(TarvoEnv_ptr env, BddFsm_ptr fsm, bdd_handle constraints, bool shift_constraints,
                                int mode, int steps, bool display_all) {
  BddEnc_ptr enc = BddFsm_get_bdd_encoding(fsm);
  DDMgr_ptr dd = BddFsm_get_dd_manager(fsm);
  NodeMgr_ptr nodes = nodes_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  SimulateState_ptr s = state_of(env);
  bdd_handle current = s != nullptr ? SimulateState_get_bdd(s) : nullptr;
  if (current == nullptr) return nullptr;
  // The duplicate from SimulateState_get_bdd now belongs to the walk, so current is merely
  // borrowed from here on and must not be freed in the loop.
  node_ptr walk = NodeMgr_cons(nodes, (node_ptr)current, nullptr);
  if (steps <= 0) return walk;
  bdd_handle mask = BddEnc_get_state_frozen_vars_mask_bdd(enc);
  for (int step = 1; step <= steps; ++step) {
    if (opt_verbose_level_gt(OptsHandler_of(env), 1)) {
      static const char* const banners[] = {"*******  Deterministic mode Simulation step %d  *******\n",
                                            "**********  Random mode Simulation step %d  **********\n",
                                            "********  Interactive mode Simulation step %d  *********\n"};
      // mode is used directly as the index, so the order of the banners must match the values of
      // the mode constants.
      Logger_log(Logger_of(env), banners[mode], step);
    }
    // Constraints written over current variables are moved to the next-state ones when the caller
    // asks for it, so that they restrict the state being reached. Otherwise they are used as
    // given. Either way c is a separate handle that can be freed after the image.
    bdd_handle c = shift_constraints ? BddEnc_state_var_to_next_state_var(enc, constraints) : bdd_dup(constraints);
    bdd_handle image = BddFsm_get_constrained_forward_image(fsm, current, c);
    bdd_free(dd, c);
    bdd_and_accumulate(dd, &image, mask);
    if (bdd_is_false(dd, image)) {
      StreamMgr_print_error(streams, "No future state exists");
      // A walk of one element holds just the starting state, so this step was the first and there
      // is nothing to build a trace from.
      StreamMgr_print_error(streams, cdr(walk) == nullptr ? ": trace not built.\n" : ".");
      StreamMgr_print_error(streams, "Simulation stopped at step %d.\n", step);
      bdd_free(dd, image);
      break;
    }
    bdd_handle input = nullptr, state = nullptr;
    Simulate_ChooseOneStateInput(env, fsm, current, image, mode, display_all, &input, &state);
    bdd_free(dd, image);
    // Null covers an interactive choice that was interrupted or ran out of input. The walk keeps
    // the steps already made.
    if (state == nullptr || bdd_is_false(dd, state)) {
      StreamMgr_print_error(streams, "\nCan't find a future state. Simulation stopped at step %d.\n", step);
      if (state != nullptr) bdd_free(dd, state);
      if (input != nullptr) bdd_free(dd, input);
      break;
    }
    // A missing input is recorded as true, meaning no restriction, so that states and inputs keep
    // alternating in the list. Cells are added at the front, input before state, which is why the
    // list is reversed at the end.
    walk = NodeMgr_cons(nodes, (node_ptr)(input != nullptr ? input : bdd_true(dd)), walk);
    walk = NodeMgr_cons(nodes, (node_ptr)state, walk);
    current = state;
  }
  bdd_free(dd, mask);
  return reverse(walk);
}

// Extends the current trace by a walk and moves the current state to its end. Returns 1 if no
// state has been picked, otherwise 0, even if the walk stopped early.
int Simulate_simulate(TarvoEnv_ptr env, bool shift_constraints, int mode, int steps, bool display_all,
                      bool print_trace, bool changes_only, bdd_handle constraints) {
  SimulateState_ptr s = state_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  if (s == nullptr || s->label == nullptr) return 1;
  StreamMgr_print_output(streams, "********  Simulation Starting From State %d.%d   ********\n",
                         TraceLabel_get_trace(s->label) + 1, TraceLabel_get_state(s->label) + 1);
  DDMgr_ptr dd = dd_of(env);
  node_ptr walk = Simulate_MultipleSteps(env, fsm_of(env), constraints, shift_constraints, mode, steps, display_all);
  if (walk == nullptr) return 1;
  TraceMgr_ptr traces = TraceMgr_of(env);
  // Steps are appended to the trace manager's current trace, which is not looked up from the
  // state's label. The pick and goto operations set both to the same trace, and any new code that
  // changes one must keep the other in step.
  const int current_number = TraceMgr_get_current_trace_number(traces);
  Trace_ptr current = TraceMgr_get_trace_at_index(traces, current_number);
  // Taken before the concatenation, since printing uses it to start where the old part ended.
  const unsigned length = Trace_get_length(current);
  Trace_ptr fresh = Mc_create_trace_from_bdd_state_input_list(enc_of(env), SexpFsm_get_symbols_list(sexp_of(env)),
                                                              nullptr, TRACE_TYPE_UNSPECIFIED, walk);
  Trace_concat(current, &fresh);
  if (print_trace) {
    if (opt_verbose_level_gt(OptsHandler_of(env), 1)) {
      Logger_log(Logger_of(env),
                 "#####################################################\n"
                 "######         Print Of Current Trace         #######\n"
                 "#####################################################\n");
    }
    TraceOpt_ptr topt = TraceOpt_create_from_env(env);
    TraceOpt_set_from_here(topt, length);
    TraceMgr_execute_plugin(traces, topt, changes_only ? 0 : 1, current_number);
    TraceOpt_destroy(topt);
  }
  // The state is read back from the extended trace, so the stored state agrees with what the trace
  // records. Its label uses the new length as the index of the last step.
  bdd_handle last_state = TraceUtils_fetch_as_bdd(current, Trace_last_iter(current), TRACE_ITER_SF_VARS, enc_of(env));
  SimulateState_set_in_env(env, last_state,
                           TraceLabel_create(nodes_of(env), current_number, (int)Trace_get_length(current)));
  bdd_free(dd, last_state);
  // The walk's BDDs were needed for building the trace and are released only now.
  Mc_free_witness_path(dd, walk);
  return 0;
}

// Turns typed text into a BDD that the caller must free, or returns null after a parse error, an
// ill-formed expression or a refused variable. The two flags decide whether next-state and input
// variables are accepted.
bdd_handle simulate_get_constraints_from_string(TarvoEnv_ptr env, const char* text, BddEnc_ptr enc, bool allow_nexts,
                                                bool allow_inputs) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  const char* old = get_input_file(opts);
  // The name is copied before the option is overwritten, and had separates no input file from an
  // empty name. Every return below must call restore first, or later messages would be attributed
  // to the command line.
  std::string saved = old != nullptr ? old : "";
  const bool had = old != nullptr;
  set_input_file(opts, "<command-line>");
  auto restore = [&] {
    if (had) set_input_file(opts, saved.c_str());
    else reset_input_file(opts);
  };
  node_ptr parsed = nullptr;
  const char* simple = "Parsing error: constraints must be \"simple expressions\".\n";
  if (Parser_ReadNextExprFromString(env, text, &parsed) != 0 || parsed == nullptr || node_get_type(parsed) != NEXTWFF) {
    StreamMgr_print_error_text(streams, simple);
    restore();
    return nullptr;
  }
  // The parser wraps the expression in a NEXTWFF node, and its left child is the expression
  // itself.
  node_ptr expr = car(parsed);
  SymbTable_ptr st = BaseEnc_get_symb_table((BaseEnc_ptr)enc);
  if (!TypeChecker_is_expression_wellformed(SymbTable_get_type_checker(st), expr, nullptr)) {
    restore();
    return nullptr;
  }
  Set_t deps = Formula_GetDependenciesByType(st, expr, nullptr, VFT_CNIF, true);
  bdd_handle result = nullptr;
  bool error = false;
  // Conversion to a BDD can raise an error. The guard turns that into a false result, so the
  // cleanup below still runs.
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    NodeList_ptr list = NodeList_create();
    bool has_next = false;
    for (Set_Iterator_t it = Set_GetFirstIter(deps); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      auto v = (node_ptr)Set_GetMember(deps, it);
      NodeList_append(list, v);
      has_next = has_next || node_get_type(v) == NEXT;
    }
    if (!allow_inputs && SymbTable_list_contains_input_var(st, list)) {
      StreamMgr_print_error(streams, "Parsing error: constraints cannot contain input variables.\n");
      error = true;
    } else if (!allow_nexts && has_next) {
      StreamMgr_print_error_text(streams, simple);
      error = true;
    } else {
      result = BddEnc_expr_to_bdd(enc, expr, nullptr);
    }
    NodeList_destroy(list);
  });
  // The dependency set and the input file name are dealt with before the type error is raised, so
  // they are settled whether or not that call returns.
  Set_ReleaseSet(deps);
  restore();
  if (!ok) {
    StreamMgr_print_error_text(streams, simple);
    ErrorMgr_error_type_system_violation(ErrorMgr_of(env));
  }
  return error ? nullptr : result;
}
