// Records of the BDD machine and of its cache, shared by the machine's
// source files (images and reachability, fairness, printing).
#pragma once

#include "tarvo/core/fsm/bdd/BddFsm.h"

// Shared by reference count among the copies of a machine. Every BDD field
// is null until computed and then holds one reference.
struct BddFsmCache_TAG {
  int ref_count;
  DDMgr_ptr dd;
  bdd_handle fair_states;
  bdd_handle fair_states_inputs;
  bdd_handle revfair_states;
  bdd_handle revfair_states_inputs;
  struct {
    bool computed;            // the layers reached the fixpoint
    bdd_handle* layers;       // cumulative onion rings, layer 0 = init & invar
    int diameter;             // number of layers; -1 before any computation
    bdd_handle reachable_states;  // given from outside
  } reachable;
  bdd_handle not_successor_states;
  bdd_handle deadlock_states;
  bdd_handle legal_state_input;
  bdd_handle monolithic_trans;
};

struct BddFsm_TAG {
  DDMgr_ptr dd;
  SymbTable_ptr symb_table;
  BddEnc_ptr enc;
  bdd_handle init;
  bdd_handle state_constraints;
  bdd_handle input_constraints;
  BddTrans_ptr trans;
  JusticeList_ptr justice;
  CompassionList_ptr compassion;
  BddFsmCache_ptr cache;
  // The encoding's current- and next-state cubes when the machine was built
  // (one reference each): the variables the transition relation quantifies.
  bdd_handle built_state_cube;
  bdd_handle built_next_cube;
};

// Replaces the machine's cache by a private copy keeping only the
// reachable states.
void bdd_fsm_detach_cache(BddFsm_ptr self);
