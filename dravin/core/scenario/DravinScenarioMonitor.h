// Monitors of a scenario chart over a discrete asynchronous network and the
// feasibility check: monitor processes that follow the first chart of an
// extended chart are added to the network, with an invariant stating that
// the monitors never all reach their final state in a synchronised state;
// a counterexample of the invariant is a run through the scenario.
//
// Centralised: one monitor "dravin_scenario_monitor" walks the chart's
// partial-order steps, synchronised on each step with the process that
// takes the step's first event. Per process: one monitor per named process
// P ("<P>dravin_scenario_monitor") follows P's sequence, synchronised with
// P on every shared event of P.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct Prop_TAG* Prop_ptr;
typedef struct DravinNetwork_TAG* DravinNetwork_ptr;
typedef struct DravinExtendedMSC_TAG* DravinExtendedMSC_ptr;

// The flat atom of the two printed nodes joined.
node_ptr dravin_scenario_monitor_concat_names(TarvoEnv_ptr env, node_ptr a, node_ptr b);
// Adds the monitors and their synchronisations to the network (whose
// environment is used) and returns the new invariant G -> not(final), owned
// by the caller.
Prop_ptr dravin_scenario_monitor_compile(TarvoEnv_ptr env, DravinNetwork_ptr network, DravinExtendedMSC_ptr chart,
                                         node_ptr guard, bool centralised);
// 0 when the check ran or the model was written, 1 when a precondition
// failed or the output file could not be opened, -1 when the scenario file
// does not parse.
int DravinScenario_check_feasibility_monitor(TarvoEnv_ptr env, bool centralised, bool avoid_stuttering,
                                             bool step_semantics, const char* scenario, const char* output);
