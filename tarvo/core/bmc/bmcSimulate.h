// The current simulation trace of SAT-based simulation, kept in the
// environment: the flag "ebmcht" (a trace exists), the trace under
// "ebmcsimtr" and its trace-manager index plus 2 under "ebmcsimtridx".
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct Trace_TAG* Trace_ptr;
typedef struct TraceVarFrame_TAG* TraceVarFrame_ptr;
typedef TraceVarFrame_ptr TraceIter;

// A NULL trace with index -1 means "no simulation trace".
void bmc_simulate_set_curr_sim_trace(TarvoEnv_ptr env, Trace_ptr trace, int idx);
Trace_ptr bmc_simulate_get_curr_sim_trace(TarvoEnv_ptr env);
int bmc_simulate_get_curr_sim_trace_index(TarvoEnv_ptr env);

/* ------------------------------------------------------ SAT simulation */

typedef void* be_ptr;
typedef struct BeFsm_TAG* BeFsm_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;
typedef struct TraceMgr_TAG* TraceMgr_ptr;
typedef struct Olist_TAG* Olist_ptr;

// Modes: 0 deterministic, 1 random, 2 interactive (choosing among up to
// `shown_states` candidates on the input stream; picking and step-wise
// simulation only, Bmc_Simulate refuses it).
//
// A new simulation trace from an initial state satisfying `constr` (an
// untimed expression over current-state variables): registered in the
// trace manager, made current; its index, or -1 when there is none.
int Bmc_pick_state_from_constr(TarvoEnv_ptr env, BeFsm_ptr fsm, BddEnc_ptr bdd_enc, be_ptr constr, int mode,
                               bool display_all);
// Extends the simulation trace by k steps solved as one problem, with the
// constraint at every step (shifted to the next state when constr_is_next).
// 0, or 1 when no solver exists; a deadlock is reported on the output.
int Bmc_Simulate(TarvoEnv_ptr env, const BeFsm_ptr be_fsm, BddEnc_ptr bdd_enc, be_ptr constraints,
                 bool constr_is_next, const int k, const bool print_trace, const bool changes_only, const int mode);
// Extends it step by step with one incremental solver; the number of steps
// attempted (a failed one counts), -1 when n <= 0 or there is no solver.
int Bmc_StepWiseSimulation(TarvoEnv_ptr env, BeFsm_ptr be_fsm, BddEnc_ptr bdd_enc, TraceMgr_ptr trace_mgr,
                           int target_steps, be_ptr constraints, bool time_shift, bool print_trace,
                           bool changes_only, int mode, bool display_all);
// For each constraint (untimed, current state, inputs and next state), whether
// a transition from `from_state` (the initial states when NULL) satisfies it:
// a new list of booleans.
Olist_ptr Bmc_simulate_check_feasible_constraints(TarvoEnv_ptr env, BeFsm_ptr be_fsm, BddEnc_ptr bdd_enc,
                                                  Olist_ptr constraints, be_ptr from_state);

/* ------------------------------------------- printing, prompt, front ends */

struct st_table;
typedef st_table* hash_ptr;
typedef struct StreamMgr_TAG* StreamMgr_ptr;
struct node;
typedef struct node* node_ptr;
typedef node_ptr TraceLabel;

// Prints a candidate state: its number, its state and frozen values (with
// `last_values`, only those that differ from the last printed value of the
// same variable, and the table is updated) and, when asked and the trace has
// inputs, the inputs that lead to it.
void bmc_simulate_print_state(Trace_ptr trace, TraceIter step, int state_num, bool show_inputs,
                              hash_ptr last_values);
// Asks on the input stream for a state number in 0..max_choice (just for
// Return when there is only one) until a valid one is given; the input
// ending first chooses 0.
int bmc_simulate_ask_for_state(StreamMgr_ptr streams, int max_choice);
// A new simulation trace: the labelled trace up to the labelled state, or a
// state of the master machine picked under `constr` (NULL for none) in the
// given mode. The new trace is printed when asked. 0, or 1 when no state
// can be picked (reported on the error stream).
int Bmc_Simulate_bmc_pick_state(TarvoEnv_ptr env, TraceLabel label, be_ptr constr, int unused, int mode,
                                bool display_all, bool print_trace);
// Takes the constraint texts (next expressions, malloc'ed, freed here) off
// `constraints` in order and appends their boolean expressions and parsed
// expressions to the two out lists; then prints, for each, whether a
// transition from the last state of the simulation trace (the initial
// states without one) satisfies it: a table or one digit each. 1 (with the
// text reported on the error stream) when a text is not a next expression.
int Bmc_Simulate_bmc_simulate_check_feasible_constraints(TarvoEnv_ptr env, Olist_ptr constraints,
                                                          Olist_ptr be_constraints, Olist_ptr expr_constraints,
                                                          bool human_readable);
