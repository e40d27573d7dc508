// The successors of one state with the inputs leading to each, numbered in
// a fixed order for printing and for the interactive choice.
#include <cstdlib>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/simulate/simulate.h"
#include "tarvo/core/trace/plugins/TracePlugin.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/array.h"

// Holds the BDD of each successor and, when a from state is given, of each input that leads to it,
// so that later choices only look up vectors. Creation fills two vectors that run in parallel;
// printing and picking by number walk them in the same order, so the number shown above a pair is
// the number that selects it. A state without inputs takes one number, a state with m inputs takes
// m. The getters give out duplicated references, while the set keeps its own until it is
// destroyed.
struct SimulateTransSet_TAG {
  SymbTable_ptr st;
  BddEnc_ptr enc;
  DDMgr_ptr dd;
  bdd_handle from_state;
  std::vector<bdd_handle> next_states;
  bool has_inputs;  // input arrays exist (a from state was given)
  std::vector<std::vector<bdd_handle>> inputs;
};

SimulateTransSet_ptr SimulateTransSet_create(BddFsm_ptr fsm, BddEnc_ptr enc, bdd_handle from_state,
                                             bdd_handle next_states, double count) {
  auto* self = new SimulateTransSet_TAG{};
  self->st = BddFsm_get_symb_table(fsm);
  self->enc = enc;
  self->dd = BddEnc_get_dd_manager(enc);
  // The count must be the number of states in next_states, since it sizes the array and is also
  // the number of terms asked for.
  const int n = (int)count;
  if (BddEnc_get_state_vars_num(enc) + BddEnc_get_frozen_vars_num(enc) > 0) {
    self->next_states.assign(n, nullptr);
    if (n > 0) BddEnc_pick_all_terms_states(enc, next_states, self->next_states.data(), n);
  } else {
    // With neither state nor frozen variables there is no term to pick, so the one successor is
    // the true BDD, whatever the count says.
    self->next_states.push_back(bdd_true(self->dd));
  }
  // Without a from state has_inputs stays false and inputs stays empty, which is why the inputs
  // count tests has_inputs before it indexes.
  if (from_state == nullptr) return self;
  // Destroy frees this reference, so the set takes one of its own and the caller keeps his.
  self->from_state = bdd_dup(from_state);
  self->has_inputs = true;
  // One empty list for each successor, made before the early return below, keeps inputs[i] valid
  // for a model without inputs.
  self->inputs.assign(self->next_states.size(), {});
  // Inputs are listed only when the model's own layers (those of the
  // default class) declare some.
  bool any_input = false;
  array_t* layers = SymbTable_get_class_layer_names(self->st, nullptr);
  for (int k = 0; layers != nullptr && k < array_count(layers) && !any_input; ++k) {
    SymbLayer_ptr layer = SymbTable_get_layer(self->st, array_fetch(const char*, layers, k));
    any_input = layer != nullptr && SymbLayer_get_input_vars_num(layer) > 0;
  }
  if (!any_input) return self;
  for (size_t i = 0; i < self->next_states.size(); ++i) {
    bdd_handle in = BddFsm_states_to_states_get_inputs(fsm, from_state, self->next_states[i]);
    bdd_handle masked = BddEnc_apply_input_vars_mask_bdd(enc, in);
    bdd_free(self->dd, in);
    // The count and the picking must both use the masked BDD, or the array would not match the
    // number of terms.
    const int m = (int)BddEnc_count_inputs_of_bdd(enc, masked);
    self->inputs[i].assign(m, nullptr);
    if (m > 0) BddEnc_pick_all_terms_inputs(enc, masked, self->inputs[i].data(), m);
    bdd_free(self->dd, masked);
  }
  return self;
}

void SimulateTransSet_destroy(SimulateTransSet_ptr self) {
  if (self->from_state != nullptr) bdd_free(self->dd, self->from_state);
  for (bdd_handle s : self->next_states)
    if (s != nullptr) bdd_free(self->dd, s);
  for (auto& v : self->inputs)
    for (bdd_handle i : v)
      if (i != nullptr) bdd_free(self->dd, i);
  delete self;
}

bdd_handle SimulateTransSet_get_from_state(const SimulateTransSet_ptr self) {
  return self->from_state != nullptr ? bdd_dup(self->from_state) : nullptr;
}
int SimulateTransSet_get_next_state_num(const SimulateTransSet_ptr self) { return (int)self->next_states.size(); }
bdd_handle SimulateTransSet_get_next_state(const SimulateTransSet_ptr self, int i) {
  return bdd_dup(self->next_states[i]);
}
int SimulateTransSet_get_inputs_num_at_state(const SimulateTransSet_ptr self, int i) {
  return self->has_inputs ? (int)self->inputs[i].size() : 0;
}
bdd_handle SimulateTransSet_get_input_at_state(const SimulateTransSet_ptr self, int i, int j) {
  return bdd_dup(self->inputs[i][j]);
}

void SimulateTransSet_get_state_input_at(const SimulateTransSet_ptr self, int choice, bdd_handle* state,
                                         bdd_handle* input) {
  *state = nullptr;
  *input = nullptr;
  // Successors with 0, 2 and 1 inputs own the numbers 0, then 1 and 2, then 3. Choice 2 passes the
  // first state, finds 2 < 1 + 2 at the second and takes its input 2 - 1 = 1. Choice 4 runs off
  // the end and leaves both results null.
  int number = 0;
  for (int i = 0; i < (int)self->next_states.size(); ++i) {
    const int m = SimulateTransSet_get_inputs_num_at_state(self, i);
    if (m == 0) {
      if (number == choice) {
        *state = bdd_dup(self->next_states[i]);
        return;
      }
      ++number;
      continue;
    }
    if (choice < number + m) {
      *state = bdd_dup(self->next_states[i]);
      *input = bdd_dup(self->inputs[i][choice - number]);
      return;
    }
    number += m;
  }
}

void SimulateTransSet_get_state_input_rand(const SimulateTransSet_ptr self, bdd_handle* state, bdd_handle* input) {
  *state = nullptr;
  *input = nullptr;
  if (self->next_states.empty()) return;
  // The draw has two stages, first the state and then one of its inputs, so pairs are not equally
  // likely. With one state of one input and one of three, the first pair comes up about half the
  // time and each of the others about a sixth.
  const int i = (int)(random() % (long)self->next_states.size());
  *state = bdd_dup(self->next_states[i]);
  const int m = SimulateTransSet_get_inputs_num_at_state(self, i);
  if (m > 0) *input = bdd_dup(self->inputs[i][random() % m]);
}

void SimulateTransSet_get_state_input_det(const SimulateTransSet_ptr self, bdd_handle* state, bdd_handle* input) {
  *state = nullptr;
  *input = nullptr;
  // Takes the pair that the printed list numbers 0, so the same set gives the same answer each
  // time.
  if (self->next_states.empty()) return;
  *state = bdd_dup(self->next_states[0]);
  if (SimulateTransSet_get_inputs_num_at_state(self, 0) > 0) *input = bdd_dup(self->inputs[0][0]);
}

int SimulateTransSet_print(const SimulateTransSet_ptr self, bool changes_only, OStream_ptr out) {
  TarvoEnv_ptr env = DDMgr_get_environment(self->dd);
  if (self->next_states.empty()) OStream_printf(out, "\n*******  THERE ARE NO AVAILABLE STATES  *******\n");
  else OStream_printf(out, "\n***************  AVAILABLE STATES  *************\n");
  OStream_inc_indent_size(out);
  array_t* layers = SymbTable_get_class_layer_names(self->st, nullptr);
  NodeList_ptr sf_all = SymbTable_get_layers_sf_symbols(self->st, layers);
  NodeList_ptr i_all = SymbTable_get_layers_i_symbols(self->st, layers);
  NodeList_ptr sf = TracePkg_get_filtered_symbols(env, sf_all);
  NodeList_ptr in = TracePkg_get_filtered_symbols(env, i_all);
  // The begin and end calls nest: the state symbols stay open for the whole loop, and the input
  // symbols are opened and closed inside it for each state that has inputs.
  BddEnc_print_bdd_begin(self->enc, sf, changes_only);
  int number = 0;
  for (int i = 0; i < (int)self->next_states.size(); ++i) {
    OStream_printf(out, "\n================= State =================\n");
    const int m = SimulateTransSet_get_inputs_num_at_state(self, i);
    if (m == 0) {
      // The counter must advance just as in SimulateTransSet_get_state_input_at: once for a state
      // without inputs, else once for each input.
      OStream_printf(out, "%d) -------------------------\n", number++);
      BddEnc_print_bdd(self->enc, self->next_states[i], nullptr, out, nullptr);
    } else {
      BddEnc_print_bdd(self->enc, self->next_states[i], nullptr, out, nullptr);
      OStream_inc_indent_size(out);
      BddEnc_print_bdd_begin(self->enc, in, changes_only);
      OStream_printf(out, "\nThis state is reachable through:");
      for (int j = 0; j < m; ++j) {
        OStream_printf(out, "\n%d) -------------------------\n", number++);
        BddEnc_print_bdd(self->enc, self->inputs[i][j], nullptr, out, nullptr);
      }
      BddEnc_print_bdd_end(self->enc);
      OStream_dec_indent_size(out);
    }
    OStream_printf(out, "\n");
  }
  BddEnc_print_bdd_end(self->enc);
  OStream_dec_indent_size(out);
  for (NodeList_ptr l : {sf_all, i_all, sf, in}) NodeList_destroy(l);
  // The counter is one past the last number, so numbers 0 to 3 return 3.
  return number - 1;
}
