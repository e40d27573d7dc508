// Simulation of a BDD machine: one step at a time from a chosen state, in
// deterministic, random or interactive mode, recorded as a simulation trace
// in the trace manager. The current simulation state of an environment (the
// state the next simulation starts from and its trace label) lives under
// "esimulatestate".
#pragma once

#include <cstdio>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct DdkNode;
typedef DdkNode* bdd_handle;
struct node;
typedef struct node* node_ptr;
typedef struct DDMgr_TAG* DDMgr_ptr;
typedef struct BddFsm_TAG* BddFsm_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;
typedef struct TraceMgr_TAG* TraceMgr_ptr;
typedef struct OStream_TAG* OStream_ptr;
typedef node_ptr TraceLabel;

// Simulation modes.
enum { SIMULATE_DETERMINISTIC = 0, SIMULATE_RANDOM = 1, SIMULATE_INTERACTIVE = 2 };

void Simulate_Pkg_init(TarvoEnv_ptr env);
void Simulate_Pkg_quit(TarvoEnv_ptr env);

/* ------------------------------------------------------- SimulateState */
typedef struct SimulateState_TAG* SimulateState_ptr;
SimulateState_ptr SimulateState_create(DDMgr_ptr dd, bdd_handle state, TraceLabel label);
void SimulateState_destroy(SimulateState_ptr self);
// A new reference, or NULL when the state or the label is unset.
bdd_handle SimulateState_get_bdd(const SimulateState_ptr self);
TraceLabel SimulateState_get_trace_label(const SimulateState_ptr self);
void SimulateState_set_all(SimulateState_ptr self, bdd_handle state, TraceLabel label);
SimulateState_ptr SimulateState_set_in_env(TarvoEnv_ptr env, bdd_handle state, TraceLabel label);

/* ---------------------------------------------------- SimulateTransSet */
typedef struct SimulateTransSet_TAG* SimulateTransSet_ptr;
SimulateTransSet_ptr SimulateTransSet_create(BddFsm_ptr fsm, BddEnc_ptr enc, bdd_handle from_state,
                                             bdd_handle next_states, double next_states_count);
void SimulateTransSet_destroy(SimulateTransSet_ptr self);
bdd_handle SimulateTransSet_get_from_state(const SimulateTransSet_ptr self);
int SimulateTransSet_get_next_state_num(const SimulateTransSet_ptr self);
bdd_handle SimulateTransSet_get_next_state(const SimulateTransSet_ptr self, int i);
int SimulateTransSet_get_inputs_num_at_state(const SimulateTransSet_ptr self, int i);
bdd_handle SimulateTransSet_get_input_at_state(const SimulateTransSet_ptr self, int i, int j);
// New references (or NULL for both when out of range; NULL input for a
// state without inputs).
void SimulateTransSet_get_state_input_at(const SimulateTransSet_ptr self, int choice, bdd_handle* state,
                                         bdd_handle* input);
void SimulateTransSet_get_state_input_rand(const SimulateTransSet_ptr self, bdd_handle* state, bdd_handle* input);
void SimulateTransSet_get_state_input_det(const SimulateTransSet_ptr self, bdd_handle* state, bdd_handle* input);
// The highest choice number printed, -1 when there is no state.
int SimulateTransSet_print(const SimulateTransSet_ptr self, bool changes_only, OStream_ptr out);

/* ---------------------------------------------------------- operations */
int Simulate_pick_state(TarvoEnv_ptr env, TraceLabel label, int mode, bool display_all, bool print_trace,
                        bdd_handle constraints);
int Simulate_CmdPickOneState(TarvoEnv_ptr env, BddFsm_ptr fsm, int mode, bool display_all, bdd_handle constraints);
bdd_handle Simulate_ChooseOneState(TarvoEnv_ptr env, BddFsm_ptr fsm, bdd_handle states, int mode, bool display_all);
void Simulate_ChooseOneStateInput(TarvoEnv_ptr env, BddFsm_ptr fsm, bdd_handle from_state, bdd_handle next_states,
                                  int mode, bool display_all, bdd_handle* out_input, bdd_handle* out_state);
// The walk: [state, input 1, state 1, ...] in path order; the caller owns
// the BDDs.
node_ptr Simulate_MultipleSteps(TarvoEnv_ptr env, BddFsm_ptr fsm, bdd_handle constraints, bool shift_constraints,
                                int mode, int steps, bool display_all);
int Simulate_simulate(TarvoEnv_ptr env, bool shift_constraints, int mode, int steps, bool display_all,
                      bool print_trace, bool changes_only, bdd_handle constraints);
int Simulate_goto_state(TarvoEnv_ptr env, TraceLabel label);
int Simulate_print_current_state(TarvoEnv_ptr env, bool label_only);
TraceLabel Simulate_get_new_trace_no_from_label(TarvoEnv_ptr env, TraceMgr_ptr trace_mgr, const char* label_text,
                                                int* out_trace_number);
// A constraint typed by the user as a BDD, or NULL after a message.
bdd_handle simulate_get_constraints_from_string(TarvoEnv_ptr env, const char* text, BddEnc_ptr enc, bool allow_nexts,
                                                bool allow_inputs);
