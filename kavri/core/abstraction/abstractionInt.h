// Internal record of the abstraction manager, shared by the manager, the
// precision operations and the making of the abstraction.
#pragma once

#include "kavri/core/abstraction/AbstractionMgr.h"
#include "tarvo/core/utils/assoc.h"

typedef struct SymbLayer_TAG* SymbLayer_ptr;

struct AbstractionMgr_TAG {
  int32_t input_mask;   // 1 concrete BDD FSM, 2 concrete sexp FSM
  int32_t output_mask;  // bit 1 BDD FSM, bit 2 sexp FSM, bit 4 Boolean sexp FSM
  TarvoEnv_ptr concrete_env;  // not owned
  unsigned layer_count;
  SymbLayer_ptr current_layer;  // null between make and unmake
  TarvoEnv_ptr abstract_env;    // owned
  BiMap_ptr predicates;         // concrete predicate -> abstract Boolean variable
  BiMap_ptr mirrors;            // concrete variable or bit -> abstract copy
  hash_ptr expr_cache;          // concrete -> abstract expression, or null
  bool made;
};

// Removes and destroys the abstract machines that make installed.
void abstraction_mgr_release_machines(AbstractionMgr_ptr self);

// The environment a symbol table belongs to.
TarvoEnv_ptr abstraction_env_of_table(SymbTable_ptr st);
