// The cache of a BDD machine, shared by reference count among copies.
#include <initializer_list>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/fsm/bdd/BddFsm_private.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Stores the sets derived from a BDD machine, each as an owned handle or as null while it has no
// value, together with the reachable states and their layers. Soft copies share one object and
// raise its count, and the last destroy frees the handles; a hard copy gets a fresh object holding
// references of its own. Layers and diameter belong together, since the diameter is the length of
// the array, so old layers are freed before either is replaced.
void release(DDMgr_ptr dd, bdd_handle* f) {
  if (*f != nullptr) bdd_free(dd, *f);
  *f = nullptr;
}

bdd_handle dup_or_null(bdd_handle f) { return f != nullptr ? bdd_dup(f) : nullptr; }

// The stored diameter bounds the loop, so this has to run before a new diameter is written.
void release_layers(BddFsmCache_ptr self) {
  if (self->reachable.layers != nullptr) {
    for (int i = 0; i < self->reachable.diameter; ++i) bdd_free(self->dd, self->reachable.layers[i]);
    FREE(self->reachable.layers);
  }
  self->reachable.layers = nullptr;
}

}  // namespace

BddFsmCache_ptr BddFsmCache_create(DDMgr_ptr dd) {
  BddFsmCache_ptr self = ALLOC(BddFsmCache_TAG, 1);
  self->ref_count = 1;
  self->dd = dd;
  self->fair_states = self->fair_states_inputs = nullptr;
  self->revfair_states = self->revfair_states_inputs = nullptr;
  self->reachable.computed = false;
  self->reachable.layers = nullptr;
  self->reachable.diameter = -1;
  self->reachable.reachable_states = nullptr;
  self->not_successor_states = self->deadlock_states = nullptr;
  self->legal_state_input = self->monolithic_trans = nullptr;
  return self;
}

// A call that leaves the count above zero just gives up its share; the handles stay valid for the
// other holders.
void BddFsmCache_destroy(BddFsmCache_ptr self) {
  if (--self->ref_count > 0) return;
  BddFsmCache_reset_not_reusable_fields_after_product(self);
  release_layers(self);
  release(self->dd, &self->reachable.reachable_states);
  FREE(self);
}

BddFsmCache_ptr BddFsmCache_soft_copy(BddFsmCache_ptr self) {
  ++self->ref_count;
  return self;
}

BddFsmCache_ptr BddFsmCache_hard_copy(const BddFsmCache_ptr self) {
  BddFsmCache_ptr c = BddFsmCache_create(self->dd);
  c->fair_states = dup_or_null(self->fair_states);
  c->fair_states_inputs = dup_or_null(self->fair_states_inputs);
  c->revfair_states = dup_or_null(self->revfair_states);
  c->revfair_states_inputs = dup_or_null(self->revfair_states_inputs);
  c->not_successor_states = dup_or_null(self->not_successor_states);
  c->deadlock_states = dup_or_null(self->deadlock_states);
  c->legal_state_input = dup_or_null(self->legal_state_input);
  c->monolithic_trans = dup_or_null(self->monolithic_trans);
  BddFsmCache_copy_reachables(c, self);
  return c;
}

// Reachability data stays in place. On a shared cache every soft copy sees these fields become
// null.
void BddFsmCache_reset_not_reusable_fields_after_product(BddFsmCache_ptr self) {
  for (bdd_handle* f : {&self->fair_states, &self->fair_states_inputs, &self->revfair_states,
                        &self->revfair_states_inputs, &self->not_successor_states, &self->deadlock_states,
                        &self->legal_state_input, &self->monolithic_trans}) {
    release(self->dd, f);
  }
}

void BddFsmCache_copy_reachables(BddFsmCache_ptr self, const BddFsmCache_ptr other) {
  // Copying onto itself would free the layers before they are read.
  if (self == other) return;
  release_layers(self);
  release(self->dd, &self->reachable.reachable_states);
  self->reachable.computed = other->reachable.computed;
  self->reachable.diameter = other->reachable.diameter;
  // Without layers to copy, the pointer stays null from the release above.
  if (other->reachable.layers != nullptr && other->reachable.diameter > 0) {
    self->reachable.layers = ALLOC(bdd_handle, other->reachable.diameter);
    for (int i = 0; i < other->reachable.diameter; ++i) {
      self->reachable.layers[i] = bdd_dup(other->reachable.layers[i]);
    }
  }
  self->reachable.reachable_states = dup_or_null(other->reachable.reachable_states);
}

void BddFsmCache_set_reachable_states(BddFsmCache_ptr self, bdd_handle reachable) {
  // Taking the new reference first keeps the BDD alive when the caller passes the very handle
  // stored here.
  bdd_handle r = bdd_dup(reachable);
  release(self->dd, &self->reachable.reachable_states);
  self->reachable.reachable_states = r;
}

void BddFsmCache_set_reachables(BddFsmCache_ptr self, node_ptr layers, int size, bool completed) {
  release_layers(self);
  auto* nodes = (NodeMgr_ptr)TarvoEnv_get_value(DDMgr_get_environment(self->dd), ENV_NODE_MGR);
  self->reachable.layers = size > 0 ? ALLOC(bdd_handle, size) : nullptr;
  // The first list node lands in the last slot: with size 3 the nodes go to indices 2, 1 and 0.
  // The list is consumed, both its references and its nodes, and a node beyond size is released
  // without being stored.
  int i = size - 1;
  for (node_ptr it = layers; it != nullptr;) {
    // Has to be read before the node is freed below.
    node_ptr next = cdr(it);
    bdd_handle b = (bdd_handle)car(it);
    if (i >= 0) self->reachable.layers[i] = bdd_dup(b);
    --i;
    bdd_free(self->dd, b);
    NodeMgr_free_node(nodes, it);
    it = next;
  }
  self->reachable.diameter = size;
  self->reachable.computed = completed;
}
