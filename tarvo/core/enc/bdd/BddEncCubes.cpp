// Cubes, masks of legal bit patterns, counting and picking over the
// variables of the BDD encoding. Masks are conjunctions, over the committed
// layers, of each variable's legal patterns; they are recomputed on request.
#include <vector>

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc_private.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/utils/NodeList.h"

namespace {

bdd_handle cube_of(BddEnc_ptr self, add_handle cube) { return add_to_bdd(self->dd, cube); }

// The conjunction of the masks of the committed variables of the kinds.
add_handle mask_of_kinds(BddEnc_ptr self, unsigned kinds) {
  add_handle r = add_true(self->dd);
  NodeList_ptr layers = BaseEnc_get_committed_layers(self);
  for (ListIter_ptr it = NodeList_get_first_iter(layers); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto layer = (SymbLayer_ptr)NodeList_get_elem_at(layers, it);
    SymbLayerIter iter;
    for (SymbLayer_gen_iter(layer, &iter, kinds); !SymbLayer_iter_is_end(layer, &iter);
         SymbLayer_iter_next(layer, &iter)) {
      node_ptr var = SymbLayer_iter_get_symbol(layer, &iter);
      if (BoolEnc_get_var_encoding(self->bool_enc, var) == nullptr) continue;
      add_handle m = BddEnc_get_var_mask(self, var);
      add_and_accumulate(self->dd, &r, m);
      add_free(self->dd, m);
    }
  }
  return r;
}

bdd_handle pick(BddEnc_ptr self, bdd_handle f, std::vector<bdd_handle>& vars, bool random) {
  if (bdd_is_false(self->dd, f)) return bdd_false(self->dd);
  return random ? bdd_pick_one_minterm_rand(self->dd, f, vars.data(), (int)vars.size())
                : bdd_pick_one_minterm(self->dd, f, vars.data(), (int)vars.size());
}

}  // namespace

bdd_handle BddEnc_get_input_vars_cube(BddEnc_ptr self) { return cube_of(self, self->input_cube); }
bdd_handle BddEnc_get_state_vars_cube(BddEnc_ptr self) { return cube_of(self, self->state_cube); }
bdd_handle BddEnc_get_next_state_vars_cube(BddEnc_ptr self) { return cube_of(self, self->next_cube); }
bdd_handle BddEnc_get_frozen_vars_cube(BddEnc_ptr self) { return cube_of(self, self->frozen_cube); }

bdd_handle BddEnc_get_state_frozen_vars_cube(BddEnc_ptr self) {
  bdd_handle s = BddEnc_get_state_vars_cube(self);
  bdd_handle f = BddEnc_get_frozen_vars_cube(self);
  bdd_handle r = bdd_and(self->dd, s, f);
  bdd_free(self->dd, s);
  bdd_free(self->dd, f);
  return r;
}

add_handle BddEnc_get_var_mask(BddEnc_ptr self, node_ptr var) {
  return BddEnc_expr_to_add(self, BoolEnc_get_var_mask(self->bool_enc, var), nullptr);
}

add_handle BddEnc_get_input_vars_mask_add(BddEnc_ptr self) { return mask_of_kinds(self, STT_INPUT_VAR); }
add_handle BddEnc_get_state_frozen_vars_mask_add(BddEnc_ptr self) { return mask_of_kinds(self, STT_STATE_FROZEN_VAR); }

bdd_handle BddEnc_get_input_vars_mask_bdd(BddEnc_ptr self) {
  add_handle m = BddEnc_get_input_vars_mask_add(self);
  bdd_handle r = add_to_bdd(self->dd, m);
  add_free(self->dd, m);
  return r;
}

bdd_handle BddEnc_get_state_frozen_vars_mask_bdd(BddEnc_ptr self) {
  add_handle m = BddEnc_get_state_frozen_vars_mask_add(self);
  bdd_handle r = add_to_bdd(self->dd, m);
  add_free(self->dd, m);
  return r;
}

bdd_handle BddEnc_get_state_frozen_input_vars_mask_bdd(BddEnc_ptr self) {
  bdd_handle a = BddEnc_get_input_vars_mask_bdd(self);
  bdd_handle b = BddEnc_get_state_frozen_vars_mask_bdd(self);
  bdd_handle r = bdd_and(self->dd, a, b);
  bdd_free(self->dd, a);
  bdd_free(self->dd, b);
  return r;
}

bdd_handle BddEnc_apply_state_frozen_vars_mask_bdd(BddEnc_ptr self, bdd_handle f) {
  bdd_handle m = BddEnc_get_state_frozen_vars_mask_bdd(self);
  bdd_handle r = bdd_and(self->dd, f, m);
  bdd_free(self->dd, m);
  return r;
}

bdd_handle BddEnc_apply_input_vars_mask_bdd(BddEnc_ptr self, bdd_handle f) {
  bdd_handle m = BddEnc_get_input_vars_mask_bdd(self);
  bdd_handle r = bdd_and(self->dd, f, m);
  bdd_free(self->dd, m);
  return r;
}

double BddEnc_count_states_of_bdd(BddEnc_ptr self, bdd_handle f) {
  return bdd_count_minterm(self->dd, f, self->state_bits / 2 + self->frozen_bits);
}
double BddEnc_count_inputs_of_bdd(BddEnc_ptr self, bdd_handle f) {
  return bdd_count_minterm(self->dd, f, self->input_bits);
}
double BddEnc_count_states_inputs_of_bdd(BddEnc_ptr self, bdd_handle f) {
  return bdd_count_minterm(self->dd, f, self->frozen_bits + self->input_bits + self->state_bits / 2);
}
double BddEnc_get_minterms_of_bdd(BddEnc_ptr self, bdd_handle f) {
  return bdd_count_minterm(self->dd, f, (int)self->all_vars.size());
}

bdd_handle BddEnc_pick_one_state(BddEnc_ptr self, bdd_handle f) { return pick(self, f, self->state_frozen_vars, false); }
bdd_handle BddEnc_pick_one_input(BddEnc_ptr self, bdd_handle f) { return pick(self, f, self->input_vars, false); }
bdd_handle BddEnc_pick_one_input_state(BddEnc_ptr self, bdd_handle f) { return pick(self, f, self->all_vars, false); }
bdd_handle BddEnc_pick_one_state_rand(BddEnc_ptr self, bdd_handle f) { return pick(self, f, self->state_frozen_vars, true); }
bdd_handle BddEnc_pick_one_input_rand(BddEnc_ptr self, bdd_handle f) { return pick(self, f, self->input_vars, true); }

bool BddEnc_pick_all_terms_states(BddEnc_ptr self, bdd_handle f, bdd_handle* result, int size) {
  if (self->state_frozen_vars.empty()) {
    for (int i = 0; i < size; ++i) result[i] = bdd_true(self->dd);
    return false;
  }
  return bdd_pick_all_terms(self->dd, f, self->state_frozen_vars.data(), (int)self->state_frozen_vars.size(), result,
                            size) != 0;
}

bool BddEnc_pick_all_terms_inputs(BddEnc_ptr self, bdd_handle f, bdd_handle* result, int size) {
  if (self->input_vars.empty()) return true;
  return bdd_pick_all_terms(self->dd, f, self->input_vars.data(), (int)self->input_vars.size(), result, size) != 0;
}

bool BddEnc_pick_all_terms_states_inputs(BddEnc_ptr self, bdd_handle f, bdd_handle* result, int size) {
  if (self->all_vars.empty()) return true;
  return bdd_pick_all_terms(self->dd, f, self->all_vars.data(), (int)self->all_vars.size(), result, size) != 0;
}
