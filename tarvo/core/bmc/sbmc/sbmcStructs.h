// Records shared by the SBMC checks: the SBMC variables of one incremental
// run, the per-subformula information and its map, a pointer set, the
// formula index table and the stack of the non-incremental tableau.
#pragma once

#include <cstdint>

#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/lsList.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

/* ------------------------------------------- SBMC variables of one run */

struct sbmc_state_vars_TAG {
  TarvoEnv_ptr environment;
  lsList trans_state_vars;         // state variables of the transition relation
  lsList translation_vars_pd0;     // translation variables of past depth 0
  lsList translation_vars_pdx;     // translation variables of past depth >= 1
  lsList translation_vars_aux;     // auxiliary F/G variables
  node_ptr l_var;                  // loop selector
  node_ptr LoopExists_var;
  node_ptr LastState_var;
  lsList formula_state_vars;       // state variables occurring in the formula
  lsList formula_input_vars;       // input variables occurring in the formula
  lsList simple_path_system_vars;  // variables of the simple-path constraints
};
typedef struct sbmc_state_vars_TAG* state_vars_struct_ptr;

// Increments the unique id; seven empty lists, no variables.
state_vars_struct_ptr sbmc_state_vars_create(TarvoEnv_ptr env);
// Destroys the lists (not the variables) and the record.
void sbmc_state_vars_destroy(state_vars_struct_ptr svs);

#define SBMC_STATE_VARS_FIELD(type, field)                                                      \
  type sbmc_state_vars_get_##field(const state_vars_struct_ptr svs);                           \
  void sbmc_state_vars_set_##field(const state_vars_struct_ptr svs, type value);
SBMC_STATE_VARS_FIELD(lsList, trans_state_vars)
SBMC_STATE_VARS_FIELD(lsList, translation_vars_pd0)
SBMC_STATE_VARS_FIELD(lsList, translation_vars_pdx)
SBMC_STATE_VARS_FIELD(lsList, translation_vars_aux)
SBMC_STATE_VARS_FIELD(node_ptr, l_var)
SBMC_STATE_VARS_FIELD(node_ptr, LoopExists_var)
SBMC_STATE_VARS_FIELD(node_ptr, LastState_var)
SBMC_STATE_VARS_FIELD(lsList, formula_state_vars)
SBMC_STATE_VARS_FIELD(lsList, formula_input_vars)
SBMC_STATE_VARS_FIELD(lsList, simple_path_system_vars)
#undef SBMC_STATE_VARS_FIELD

/* ------------------------------------------ per-subformula information */

struct sbmc_node_info {
  unsigned past_depth;
  array_t* trans_vars;  // name node per depth 0 .. past_depth, or NULL
  array_t* trans_bes;   // per state index: array_t of be_handle per depth, or NULL
  node_ptr aux_F_node;
  array_t* aux_F_trans;
  node_ptr aux_G_node;
  array_t* aux_G_trans;
};

// Past depth 0, no variables; trans_bes with one entry holding NULL.
sbmc_node_info* sbmc_alloc_node_info(void);
// Frees the arrays and the record (not the variables, not the be_handles).
void sbmc_node_info_free(sbmc_node_info* info);

unsigned sbmc_node_info_get_past_depth(sbmc_node_info* info);
void sbmc_node_info_set_past_depth(sbmc_node_info* info, unsigned depth);
array_t* sbmc_node_info_get_trans_vars(sbmc_node_info* info);
void sbmc_node_info_set_past_trans_vars(sbmc_node_info* info, array_t* vars);
array_t* sbmc_node_info_get_trans_bes(sbmc_node_info* info);
void sbmc_node_info_set_trans_bes(sbmc_node_info* info, array_t* bes);
node_ptr sbmc_node_info_get_aux_F_node(sbmc_node_info* info);
void sbmc_node_info_set_aux_F_node(sbmc_node_info* info, node_ptr var);
array_t* sbmc_node_info_get_aux_F_trans(sbmc_node_info* info);
void sbmc_node_info_set_aux_F_trans(sbmc_node_info* info, array_t* trans);
node_ptr sbmc_node_info_get_aux_G_node(sbmc_node_info* info);
void sbmc_node_info_set_aux_G_node(sbmc_node_info* info, node_ptr var);
array_t* sbmc_node_info_get_aux_G_trans(sbmc_node_info* info);
void sbmc_node_info_set_aux_G_trans(sbmc_node_info* info, array_t* trans);

// Subformula node -> sbmc_node_info.
hash_ptr sbmc_node_info_assoc_create(void);
void sbmc_node_info_assoc_insert(hash_ptr map, node_ptr node, sbmc_node_info* info);
sbmc_node_info* sbmc_node_info_assoc_find(hash_ptr map, node_ptr node);
// Frees every record, the map, and sets *map to NULL.
void sbmc_node_info_assoc_free(hash_ptr* map);

/* ----------------------------------------------------------- pointer set */

hash_ptr sbmc_set_create(void);
void sbmc_set_insert(hash_ptr set, node_ptr element);
bool sbmc_set_is_in(hash_ptr set, node_ptr element);
void sbmc_set_destroy(hash_ptr set);  // accepts NULL

/* ----------------------------------------------------- formula index table */

// Open addressing from a pointer to an int, linear probing from the key's
// numeric value modulo the capacity.
struct Bmc_Hash_slot {
  const void* key;  // NULL: empty
  int value;
};
struct Bmc_Hash_TAG {
  uint32_t capacity;
  int32_t count;
  Bmc_Hash_slot* slots;
};
typedef struct Bmc_Hash_TAG* hashPtr;

hashPtr Bmc_Hash_new_htable(TarvoEnv_ptr env);
int Bmc_Hash_find(hashPtr table, const void* key);  // -1 when absent
// An existing key keeps its old value; a full table doubles first.
void Bmc_Hash_insert(hashPtr table, const void* key, int value);
int Bmc_Hash_size(hashPtr table);
void Bmc_Hash_delete_table(hashPtr table);

/* ------------------------------------------------------------------ stack */

struct Bmc_Stack_TAG {
  uint32_t capacity;
  int32_t size;
  void** elements;
};
typedef struct Bmc_Stack_TAG* Bmc_Stack_ptr;

Bmc_Stack_ptr Bmc_Stack_new_stack(TarvoEnv_ptr env);
void Bmc_Stack_push(Bmc_Stack_ptr stack, void* element);
void* Bmc_Stack_pop(Bmc_Stack_ptr stack);  // the caller tests the size first
void* Bmc_Stack_top(Bmc_Stack_ptr stack);
int Bmc_Stack_size(Bmc_Stack_ptr stack);
void Bmc_Stack_delete(Bmc_Stack_ptr stack);
