// The record of the BDD encoding, shared by its files.
#pragma once

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bdd/BddEncCache.h"

typedef struct TypeChecker_TAG* TypeChecker_ptr;
struct GroupReservation;

struct Gap {
  int first;
  int length;
};

struct BddEnc_TAG : BoolEncClient_TAG {
  TypeChecker_ptr type_checker = nullptr;
  VarsHandler_ptr vars_handler = nullptr;
  DDMgr_ptr dd = nullptr;
  OrdGroups_ptr ord_groups = nullptr;  // owned

  // Constant leaves, bit variables and evaluations (owned).
  BddEncCache_ptr cache = nullptr;

  std::unordered_map<SymbLayer_ptr, std::vector<GroupReservation*>> layer_blocks;
  unsigned saved_reorder_method = 0;
  int saved_reorder_status = 0;
  int reorder_suspensions = 0;
  int reorderings_at_reset = 0;
  int input_bits = 0;
  int state_bits = 0;
  int frozen_bits = 0;
  std::vector<node_ptr> index_to_name;
  std::unordered_map<node_ptr, int> name_to_index;
  std::vector<int> current_to_next;
  std::vector<int> next_to_current;
  std::vector<bdd_handle> input_minterm_vars, state_minterm_vars, next_minterm_vars, frozen_minterm_vars,
      state_frozen_minterm_vars, all_minterm_vars;
  std::vector<Gap> gaps;
  int max_block_level = 0;
  std::vector<int> shuffle_order;  // level -> index, made at the first rebuild of the order
  // The conjunction of the variables of each kind, kept up to date as
  // variables come and go (TRUE while empty).
  add_handle input_cube_add = nullptr;
  add_handle state_cube_add = nullptr;
  add_handle next_cube_add = nullptr;
  add_handle frozen_cube_add = nullptr;
  // Variables that a commit or a removal adds to or takes from the ADD
  // cubes above, applied at its end in one conjunction (or difference) per
  // cube: a variable placed below the cube rebuilds the cube whole, so one
  // conjunction per variable would take time quadratic in their number.
  std::unordered_map<add_handle*, std::vector<int>> cube_gains, cube_losses;
  // Cached BDD forms of the cubes and the masks, dropped when a variable of
  // their kind comes or goes (null: stale).
  bdd_handle input_cube_bdd = nullptr;
  bdd_handle state_cube_bdd = nullptr;
  bdd_handle next_cube_bdd = nullptr;
  bdd_handle frozen_cube_bdd = nullptr;
  bdd_handle state_frozen_cube_bdd = nullptr;
  add_handle input_mask_add = nullptr;
  add_handle state_frozen_mask_add = nullptr;
  bdd_handle input_mask_bdd = nullptr;
  bdd_handle state_frozen_mask_bdd = nullptr;
  add_handle state_frozen_input_mask_add = nullptr;
  bdd_handle state_frozen_input_mask_bdd = nullptr;
  bool constant_required = false;
  std::vector<struct BddEncPrintScope*> print_stack;  // open print scopes, newest last
  std::unordered_set<add_handle> failure_checked;
  // Release hooks with their arguments, in the order they were added.
  std::vector<std::pair<BddEncReleaseHook, void*>> release_hooks;
  // A copy owns the symbol table and boolean encoding made for it.
  SymbTable_ptr owned_table = nullptr;
  BoolEnc_ptr owned_bool_enc = nullptr;
};

void bdd_enc_suspend_reordering(BddEnc_ptr self);
void bdd_enc_free_print_scopes(BddEnc_ptr self);
// Applies to the ADD cubes the variables gained and lost since the last
// time (see cube_gains).
void bdd_enc_apply_cube_changes(BddEnc_ptr self);
// Frees a cached BDD or ADD and marks it stale.
void bdd_enc_drop_cached(BddEnc_ptr self, DdkNode** slot);
void bdd_enc_resume_reordering(BddEnc_ptr self);
// The bits of a layer as a commit takes them: its boolean variables and
// the bits of its other variables (of words only while
// bdd_encode_word_bits is set), in the order vars_order_type gives.
std::vector<node_ptr> bdd_enc_layer_bits(BddEnc_ptr self, SymbLayer_ptr layer);
// The bits of every committed scalar layer (one whose boolean companion
// layer exists), in the base's layer order, as a commit takes them;
// *interleaved tells whether bits of more than one layer were interleaved.
std::vector<node_ptr> bdd_enc_committed_scalar_bits(BddEnc_ptr self, bool* interleaved);
// Reserves a block of the handler for the layer (see BddEnc.cpp) and gives
// the level obtained.
int bdd_enc_create_block(BddEnc_ptr self, SymbLayer_ptr layer, int level, int size, int chunk, bool shared);
// Dissolves the blocks of every committed layer.
void bdd_enc_dissolve_committed_blocks(BddEnc_ptr self);
// Puts the next automatic reordering off until the diagrams are large for
// the number of variables of the package (see BddEncOrder.cpp); with
// only_large, only in a package of many variables.
void bdd_enc_defer_reordering(BddEnc_ptr self, bool only_large);
