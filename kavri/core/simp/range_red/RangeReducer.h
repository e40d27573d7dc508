// Range reduction: re-encodes the variables of a model over the values
// the range analysis finds they can take. A word variable that needs fewer
// bits, and an integer enumeration, become DEFINEs over a narrower support
// variable; a symbolic enumeration gets the reduced set of values (or
// becomes a constant); assignments to replaced variables become
// constraints. The reduced table belongs to the reduced model.
//
// Calling order: create; settings; build_language; build_hierarchy; then
// add the range invariants, write the model or build the FSM; destroy.
#pragma once

#include <cstdint>
#include <cstdio>

#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/assoc.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct FsmBuilder_TAG* FsmBuilder_ptr;

struct RangeRed_TAG {
  SexpFsm_ptr source_fsm;              // not owned
  FlatHierarchy_ptr source_hierarchy;  // not owned
  SymbTable_ptr source_symb_table;     // not owned
  FsmBuilder_ptr fsm_builder;          // not owned
  FlatHierarchy_ptr reduced_hierarchy; // owned, null before build_hierarchy
  SymbTable_ptr reduced_symb_table;    // belongs to the reduced model
  hash_ptr var_ranges;                 // variable -> VarDomain, owned
  Set_t reduced_vars;                  // variables that became DEFINEs
  uint32_t fixpoint;
  bool detect_normal_ranges;
  bool detect_counters;
};
typedef struct RangeRed_TAG* RangeRed_ptr;

RangeRed_ptr RangeRed_create(SexpFsm_ptr fsm);
void RangeRed_destroy(RangeRed_ptr self);
uint32_t RangeRed_get_fixpoint(RangeRed_ptr self);
void RangeRed_set_fixpoint(RangeRed_ptr self, uint32_t n);
void RangeRed_enable_detect_normal_ranges(RangeRed_ptr self);
void RangeRed_disable_detect_normal_ranges(RangeRed_ptr self);
void RangeRed_enable_detect_counters(RangeRed_ptr self);
void RangeRed_disable_detect_counters(RangeRed_ptr self);
bool RangeRed_detect_counters_enabled(RangeRed_ptr self);

void RangeRed_build_language(RangeRed_ptr self);
void RangeRed_build_hierarchy(RangeRed_ptr self);
void RangeRed_write_reduced_model(RangeRed_ptr self, FILE* out);
SexpFsm_ptr RangeRed_build_reduced_fsm(RangeRed_ptr self);
int RangeRed_gen_and_add_invars(RangeRed_ptr self);

// Adds one INVARSPEC "reN" per variable with a defined range to the FSM's
// hierarchy and to the property database (verified when `verify`); 0, or 1
// when a property cannot be added.
int simp_range_add_invariants(TarvoEnv_ptr env, SexpFsm_ptr fsm, hash_ptr ranges, bool verify);
