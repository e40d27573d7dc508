// Simulation over the SMT solver: an initial state picked under a
// constraint, a simulation trace extended step by step or several steps at
// once (look-ahead), and the feasibility of constraints from a state. The
// entries work on the environment's scalar machine and global SMT encoder.
#pragma once

#include <cstdio>
#include <unordered_map>

#include "tarvo/core/trace/Trace.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct Trace_TAG* Trace_ptr;
typedef struct TraceMgr_TAG* TraceMgr_ptr;
typedef struct TruxEnc_TAG* TruxEnc_ptr;
typedef struct StreamMgr_TAG* StreamMgr_ptr;
typedef struct Prop_TAG* Prop_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;

// The state variables of e moved to the next state (inputs, frozen
// variables and constants stay); ATTIME and NEXT are internal errors.
node_ptr trux_simulate_shift_state_to_next(TruxEnc_ptr enc, node_ptr e);
// INVAR & TRANS & next(INVAR), each missing part TRUE.
node_ptr trux_simulate_get_transition_relation(SexpFsm_ptr fsm);
// The property whose tableau restricts a simulated path (a new property of
// the same type): X f for a formula f, and for a SERE S (PSL) "S is matched
// from the next state on" with the end of the match marked by a fresh
// boolean state variable declared in the layer (returned in `monitor_var`,
// else null). TRUE stays TRUE.
Prop_ptr trux_simulate_rewrite_formula(Prop_ptr prop, SymbLayer_ptr layer, node_ptr* monitor_var);
// The machine of the tableau of a rewritten property's formula (PSL through
// its LTL translation), its variables declared in the layer; null, after a
// message, for PSL that has no LTL translation.
SexpFsm_ptr simulate_prop_to_fsm(Prop_ptr prop, SymbTable_ptr st, SymbLayer_ptr layer);

// A one-state trace satisfying INIT, INVAR and the constraint, registered
// and made current; its index, or -1 when there is none. In mode 2 the
// user chooses among candidate states (trux_simulate_interactive_step);
// otherwise the solver's state is taken.
int trux_pick_state_from_constr(SexpFsm_ptr fsm, TruxEnc_ptr enc, node_ptr constraint, int mode, bool show_all);
// Extends the current simulation trace by `steps` steps under the
// constraint (over current and next, or over the current state alone when
// `over_current`, then read in the next state). An LTL property restricts
// the path from the next state on through the tableau of X(property) in a
// new layer (a PSL property through its LTL translation, a SERE through a
// monitor that matches it from the next state on; PSL without an LTL
// translation is refused with a message); its monitor stays for later
// look-ahead simulations until the next property or the quit. The monitor
// takes part in every step.
void trux_simulate(SexpFsm_ptr fsm, TruxEnc_ptr enc, node_ptr constraint, bool over_current, Prop_ptr prop, int steps,
                   int mode, bool show_all);
void trux_simulate_look_ahead(SexpFsm_ptr fsm, TruxEnc_ptr enc, node_ptr constraint, bool over_current, Prop_ptr prop,
                              int steps);
// One 0/1 flag per constraint (a CONS list of expressions): whether it can
// hold at step 0 from the state (or INIT when null). A new array of
// length n, freed with delete[].
int* trux_simulate_check_feasible_constraints(SexpFsm_ptr fsm, TruxEnc_ptr enc, node_ptr constraints, node_ptr state);

// The values printed so far, per symbol: a state printed with it shows only
// what differs from the states before it.
using SimulateValues = std::unordered_map<node_ptr, node_ptr>;
// "   symbol = value" lines of the step's symbols of one category.
void trux_simulate_trace_step_print(Trace_ptr trace, TraceIter step, TraceSectionMask category, SimulateValues* shown);
// The state banner, its index, its frozen and state values and, with
// `with_inputs`, the inputs that lead into it.
void trux_simulate_print_state(Trace_ptr trace, TraceIter step, int index, bool with_inputs, SimulateValues* shown);
// After a satisfiable solve: up to `shown_states` candidate states (at step
// 1 of a one-step trace with `from_next`, else one-state traces), listed on
// the output stream; the user's choice is read from the input stream and
// returned (a new trace); the others are destroyed.
Trace_ptr trux_simulate_interactive_step(SexpFsm_ptr fsm, TruxEnc_ptr enc, bool from_next, bool show_all);

void trux_simulate_init(TarvoEnv_ptr env);
// Removes the simulation layer from the encoder, its BDD and boolean
// encodings and the symbol table.
void trux_simulate_quit_sim_layer(TruxEnc_ptr enc);
void trux_simulate_quit(TarvoEnv_ptr env);
void trux_simulate_set_curr_sim_trace(Trace_ptr trace);
Trace_ptr trux_simulate_get_curr_sim_trace(void);

// Entries: 0, or 1 on a failure (the reason on the error stream).
int Parvend_simulate_pick_state(TarvoEnv_ptr env, TraceMgr_ptr traces, const char* label, const char* constraint, int mode,
                                bool show_all, bool print);
int Parvend_simulate(TarvoEnv_ptr env, const char* ltl, const char* constraint, int mode, int steps, bool no_formula,
                     bool look_ahead, bool over_current, bool show_all, bool print);
// Up to `count` different paths of `count` steps (or up to the first
// deadlock) from an initial state under the constraint, each registered
// and made current in turn; every new path changes every variable at every
// step against the one before it. An LTL formula restricts the paths
// through a monitor of its own, removed with its layer at the end of the
// call. 0, or 1 on a failure.
int Parvend_generate_traces(TarvoEnv_ptr env, const char* ltl, const char* constraint, int count, bool no_formula,
                            bool over_current, bool print);
int Parvend_simulate_check_feasable_constraints(TarvoEnv_ptr env, node_ptr constraints, StreamMgr_ptr streams,
                                                bool verbose);
