// Automata of the synthesis layer (diagnosers, belief explorers): labels
// carry observations on the current state, the next state and the inputs;
// locations carry invariants; the automaton knows a sink location.
#pragma once

#include "tarvo/core/automata/AutomataLoc.h"
#include "tarvo/core/automata/Automaton.h"
#include "tarvo/core/automata/labels/AutomataLabel.h"

typedef struct SynthAutomaton_TAG* SynthAutomaton_ptr;
typedef struct SynthAutomatonLabel_TAG* SynthAutomatonLabel_ptr;
typedef struct SynthAutomatonLoc_TAG* SynthAutomatonLoc_ptr;

struct SynthAutomaton_TAG : AbstractAutomaton_TAG {
  AutomataLoc_ptr sink_location;
};

struct SynthAutomatonLabel_TAG : AutomataLabel_TAG {
  node_ptr curr_obs;
  node_ptr next_obs;
  node_ptr input_obs;
};

struct SynthAutomatonLoc_TAG : AutomataLoc_TAG {
  node_ptr invar;
};

SynthAutomaton_ptr SynthAutomaton_create();
void SynthAutomaton_destroy(SynthAutomaton_ptr self);
void synth_automaton_init(SynthAutomaton_ptr self);
void synth_automaton_deinit(SynthAutomaton_ptr self);
void synth_automaton_finalize(Object_ptr self, void* arg);
void SynthAutomaton_set_sink_location(SynthAutomaton_ptr self, AutomataLoc_ptr loc);
AutomataLoc_ptr SynthAutomaton_get_sink_location(SynthAutomaton_ptr self);
// Moves every transition's next-state observation into the invariant of
// its target location; true.
bool SynthAutomaton_convert_next_obs_to_invariant(TarvoEnv_ptr env, SynthAutomaton_ptr self);

SynthAutomatonLabel_ptr SynthAutomatonLabel_create();
void SynthAutomatonLabel_destroy(SynthAutomatonLabel_ptr self);
void synth_automaton_label_init(SynthAutomatonLabel_ptr self);
void synth_automaton_label_deinit(SynthAutomatonLabel_ptr self);
void synth_automaton_label_finalize(Object_ptr self, void* arg);
// A synthesis label's expression is never set directly: an impossible case.
void synth_automaton_label_set_expr(AutomataLabel_ptr self, node_ptr expr);
void SynthAutomatonLabel_set_curr_obs(SynthAutomatonLabel_ptr self, node_ptr e);
node_ptr SynthAutomatonLabel_get_curr_obs(SynthAutomatonLabel_ptr self);
void SynthAutomatonLabel_set_next_obs(SynthAutomatonLabel_ptr self, node_ptr e);
node_ptr SynthAutomatonLabel_get_next_obs(SynthAutomatonLabel_ptr self);
void SynthAutomatonLabel_set_input_obs(SynthAutomatonLabel_ptr self, node_ptr e);
node_ptr SynthAutomatonLabel_get_input_obs(SynthAutomatonLabel_ptr self);

SynthAutomatonLoc_ptr SynthAutomatonLoc_create();
void SynthAutomatonLoc_destroy(SynthAutomatonLoc_ptr self);
void synth_automaton_loc_init(SynthAutomatonLoc_ptr self);
void synth_automaton_loc_deinit(SynthAutomatonLoc_ptr self);
void synth_automaton_loc_finalize(Object_ptr self, void* arg);
void SynthAutomatonLoc_set_invar(SynthAutomatonLoc_ptr self, node_ptr e);
node_ptr SynthAutomatonLoc_get_invar(SynthAutomatonLoc_ptr self);
