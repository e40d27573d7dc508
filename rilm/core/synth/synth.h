// The synthesis package: the values it may keep in the environment and its
// start and stop. Nothing in this version builds them; the stop releases
// whatever is present.
#pragma once

#include "rilm/core/synth/automata/SynthAutomaton.h"

typedef struct Olist_TAG* Olist_ptr;
struct st_table;
typedef st_table* hash_ptr;
struct DdkNode;

#define SYNTH_SPECIFICATION "SYNTH_SPECIFICATION"
#define SYNTH_BELIEF_EXPLORER "SYNTH_BELIEF_EXPLORER"
#define SYNTH_DIAGNOSER "SYNTH_DIAGNOSER"
#define SYNTH_EXT_FSM "SYNTH_EXT_FSM"
#define SYNTH_HISTORY_LAYERS_CNT "SYNTH_HISTORY_LAYERS_CNT"
#define SYNTH_DOUBLE_FSM "SYNTH_DOUBLE_FSM"
#define SYNTH_FDIR "SYNTH_FDIR"

struct SynthSpecificationLists {
  Olist_ptr lists[4];
};

struct SynthSpecification {
  Olist_ptr first;
  Olist_ptr second;
  SynthSpecificationLists* lists;
};

struct SynthBeliefExplorer {
  SynthAutomaton_ptr automaton;
  hash_ptr first;
  hash_ptr second;
  DdkNode* bdds[3];
};

// A table whose values are lists.
struct SynthDiagnoser {
  hash_ptr table;
};

void Synth_init(TarvoEnv_ptr env);
void Synth_quit(TarvoEnv_ptr env);
