// Records shared by the SBMC checks.
#include "tarvo/core/bmc/sbmc/sbmcStructs.h"

#include <cstdlib>
#include <cstring>

#include "tarvo/core/bmc/sbmc/sbmcUtils.h"
#include "tarvo/core/utils/assoc.h"

/* ------------------------------------------- SBMC variables of one run */

state_vars_struct_ptr sbmc_state_vars_create(TarvoEnv_ptr env) {
  sbmc_increment_unique_id(env);
  // Zeroed memory leaves l_var, LoopExists_var and LastState_var null until their setters run,
  // while the list getters give a usable empty list from the start.
  auto* svs = (state_vars_struct_ptr)std::calloc(1, sizeof(sbmc_state_vars_TAG));
  svs->environment = env;
  svs->trans_state_vars = lsCreate();
  svs->translation_vars_pd0 = lsCreate();
  svs->translation_vars_pdx = lsCreate();
  svs->translation_vars_aux = lsCreate();
  svs->formula_state_vars = lsCreate();
  svs->formula_input_vars = lsCreate();
  svs->simple_path_system_vars = lsCreate();
  return svs;
}

void sbmc_state_vars_destroy(state_vars_struct_ptr svs) {
  // Whatever list a field holds now is destroyed here, including one stored through a setter, so a
  // list must not sit in two fields or be destroyed elsewhere too. A field set to null is skipped.
  for (lsList l : {svs->trans_state_vars, svs->translation_vars_pd0, svs->translation_vars_pdx,
                   svs->translation_vars_aux, svs->formula_state_vars, svs->formula_input_vars,
                   svs->simple_path_system_vars}) {
    if (l != nullptr) lsDestroy(l, nullptr);
  }
  std::free(svs);
}

// Each use pastes the field name into one getter and one setter, so it must match the struct
// member exactly, and the header needs the same entry. The setter only overwrites the pointer: a
// caller replacing a list has to destroy the old one itself.
#define SBMC_STATE_VARS_FIELD(type, field)                                                            \
  type sbmc_state_vars_get_##field(const state_vars_struct_ptr svs) { return svs->field; }           \
  void sbmc_state_vars_set_##field(const state_vars_struct_ptr svs, type value) { svs->field = value; }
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

sbmc_node_info* sbmc_alloc_node_info(void) {
  auto* info = (sbmc_node_info*)std::calloc(1, sizeof(sbmc_node_info));
  info->trans_bes = array_alloc(array_t*, 1);
  // An explicit null marks state index 0 as having no array yet, which sbmc_node_info_free tests
  // before freeing an entry.
  array_put<array_t*>(info->trans_bes, 0, nullptr);
  return info;
}

// The record owns its arrays, so no array may be shared between two records or two fields. Fields
// never set are still null from calloc and are skipped.
void sbmc_node_info_free(sbmc_node_info* info) {
  if (info->trans_vars != nullptr) array_free(info->trans_vars);
  if (info->trans_bes != nullptr) {
    // The inner arrays go before the outer one, which holds the pointers to them.
    for (int i = 0; i < array_count(info->trans_bes); ++i) {
      auto* per_index = array_get<array_t*>(info->trans_bes, i);
      if (per_index != nullptr) array_free(per_index);
      array_put<array_t*>(info->trans_bes, i, nullptr);
    }
    array_free(info->trans_bes);
  }
  if (info->aux_F_trans != nullptr) array_free(info->aux_F_trans);
  if (info->aux_G_trans != nullptr) array_free(info->aux_G_trans);
  std::free(info);
}

unsigned sbmc_node_info_get_past_depth(sbmc_node_info* info) { return info->past_depth; }
void sbmc_node_info_set_past_depth(sbmc_node_info* info, unsigned depth) { info->past_depth = depth; }
array_t* sbmc_node_info_get_trans_vars(sbmc_node_info* info) { return info->trans_vars; }
// Despite its name this writes trans_vars, the field read by sbmc_node_info_get_trans_vars.
void sbmc_node_info_set_past_trans_vars(sbmc_node_info* info, array_t* vars) { info->trans_vars = vars; }
array_t* sbmc_node_info_get_trans_bes(sbmc_node_info* info) { return info->trans_bes; }
// The array already in the record, at first the one from sbmc_alloc_node_info, is not freed here.
void sbmc_node_info_set_trans_bes(sbmc_node_info* info, array_t* bes) { info->trans_bes = bes; }
node_ptr sbmc_node_info_get_aux_F_node(sbmc_node_info* info) { return info->aux_F_node; }
void sbmc_node_info_set_aux_F_node(sbmc_node_info* info, node_ptr var) { info->aux_F_node = var; }
array_t* sbmc_node_info_get_aux_F_trans(sbmc_node_info* info) { return info->aux_F_trans; }
void sbmc_node_info_set_aux_F_trans(sbmc_node_info* info, array_t* trans) { info->aux_F_trans = trans; }
node_ptr sbmc_node_info_get_aux_G_node(sbmc_node_info* info) { return info->aux_G_node; }
void sbmc_node_info_set_aux_G_node(sbmc_node_info* info, node_ptr var) { info->aux_G_node = var; }
array_t* sbmc_node_info_get_aux_G_trans(sbmc_node_info* info) { return info->aux_G_trans; }
void sbmc_node_info_set_aux_G_trans(sbmc_node_info* info, array_t* trans) { info->aux_G_trans = trans; }

hash_ptr sbmc_node_info_assoc_create(void) { return new_assoc(); }

// From here on the map frees the record in sbmc_node_info_assoc_free, so one record must not be
// stored under two nodes.
void sbmc_node_info_assoc_insert(hash_ptr map, node_ptr node, sbmc_node_info* info) {
  insert_assoc(map, node, info);
}

sbmc_node_info* sbmc_node_info_assoc_find(hash_ptr map, node_ptr node) {
  return (sbmc_node_info*)find_assoc(map, node);
}

namespace {

assoc_retval free_info(void*, void* value, void*) {
  // sbmc_node_info_free dereferences its argument, so a null value has to be filtered out here.
  if (value != nullptr) sbmc_node_info_free((sbmc_node_info*)value);
  return ASSOC_DELETE;
}

}  // namespace

// Takes the address of the handle so that a second call on the same variable does nothing; other
// copies of the handle dangle.
void sbmc_node_info_assoc_free(hash_ptr* map) {
  if (*map == nullptr) return;
  clear_assoc_and_free_entries(*map, free_info);
  free_assoc(*map);
  *map = nullptr;
}

/* ----------------------------------------------------------- pointer set */

hash_ptr sbmc_set_create(void) { return new_assoc(); }
// The value 1 is only a non-null marker: sbmc_set_is_in tells membership by a non-null lookup, so
// storing 0 would make the element look absent.
void sbmc_set_insert(hash_ptr set, node_ptr element) { insert_assoc(set, element, (void*)(intptr_t)1); }
bool sbmc_set_is_in(hash_ptr set, node_ptr element) { return find_assoc(set, element) != nullptr; }
void sbmc_set_destroy(hash_ptr set) {
  if (set != nullptr) free_assoc(set);
}

/* ----------------------------------------------------- formula index table */

namespace {

constexpr uint32_t kInitialCapacity = 127;

// The slot depends on the capacity: a key of numeric value 1000 starts at slot 111 for capacity
// 127 and at 238 for 254. Entries must therefore be placed anew when the table grows.
uint32_t home_slot(const void* key, uint32_t capacity) { return (uint32_t)((uintptr_t)key % capacity); }

// The slot holding `key`, or the empty slot where the probe stopped.
uint32_t probe(const Bmc_Hash_TAG* t, const void* key) {
  // The loop ends for an absent key only because Bmc_Hash_insert keeps at least one slot empty.
  // Single entries are never removed, so an empty slot proves that the key is not further along.
  uint32_t i = home_slot(key, t->capacity);
  while (t->slots[i].key != nullptr && t->slots[i].key != key) i = (i + 1) % t->capacity;
  return i;
}

}  // namespace

hashPtr Bmc_Hash_new_htable(TarvoEnv_ptr) {
  auto* t = (hashPtr)std::malloc(sizeof(Bmc_Hash_TAG));
  t->capacity = kInitialCapacity;
  t->count = 0;
  t->slots = (Bmc_Hash_slot*)std::calloc(t->capacity, sizeof(Bmc_Hash_slot));
  return t;
}

// Keys must be non-null, as null marks an empty slot. A stored -1 would read as absent, which is
// why formula_map gives propositional nodes -2.
int Bmc_Hash_find(hashPtr table, const void* key) {
  const uint32_t i = probe(table, key);
  return table->slots[i].key == key ? table->slots[i].value : -1;
}

void Bmc_Hash_insert(hashPtr table, const void* key, int value) {
  for (;;) {
    const uint32_t i = probe(table, key);
    if (table->slots[i].key == key) return;  // the first value stays
    // Keeps one slot free for probe: with capacity 127 the 126th key still fits (125 + 1 < 127),
    // and the next new key makes the table grow to 254.
    if ((uint32_t)table->count + 1 < table->capacity) {
      table->slots[i].key = key;
      table->slots[i].value = value;
      ++table->count;
      return;
    }
    // Full: double, rehash from the old array's last slot down, retry.
    Bmc_Hash_slot* old = table->slots;
    const uint32_t old_capacity = table->capacity;
    // The new capacity and slots must be in place before the rehash, because probe reads both from
    // the table.
    table->capacity = old_capacity * 2;
    table->slots = (Bmc_Hash_slot*)std::calloc(table->capacity, sizeof(Bmc_Hash_slot));
    for (uint32_t j = old_capacity; j-- > 0;) {
      if (old[j].key == nullptr) continue;
      // The old keys are distinct, so probe stops at an empty slot. The count stays as it is,
      // since entries only move.
      const uint32_t s = probe(table, old[j].key);
      table->slots[s] = old[j];
    }
    std::free(old);
  }
}

int Bmc_Hash_size(hashPtr table) { return table->count; }

void Bmc_Hash_delete_table(hashPtr table) {
  std::free(table->slots);
  std::free(table);
}

/* ------------------------------------------------------------------ stack */

Bmc_Stack_ptr Bmc_Stack_new_stack(TarvoEnv_ptr) {
  auto* s = (Bmc_Stack_ptr)std::malloc(sizeof(Bmc_Stack_TAG));
  s->capacity = kInitialCapacity;
  s->size = 0;
  s->elements = (void**)std::calloc(s->capacity, sizeof(void*));
  return s;
}

void Bmc_Stack_push(Bmc_Stack_ptr stack, void* element) {
  // Unlike the table, the stack fills its last slot: the 128th push finds size 127 equal to the
  // capacity and doubles it to 254.
  if ((uint32_t)stack->size == stack->capacity) {
    void** bigger = (void**)std::calloc(stack->capacity * 2, sizeof(void*));
    std::memcpy(bigger, stack->elements, stack->capacity * sizeof(void*));
    std::free(stack->elements);
    stack->elements = bigger;
    stack->capacity *= 2;
  }
  stack->elements[stack->size++] = element;
}

void* Bmc_Stack_pop(Bmc_Stack_ptr stack) { return stack->elements[--stack->size]; }
// Needs a non-empty stack, just as pop does, since size 0 would index slot -1.
void* Bmc_Stack_top(Bmc_Stack_ptr stack) { return stack->elements[stack->size - 1]; }
int Bmc_Stack_size(Bmc_Stack_ptr stack) { return stack->size; }

// Elements still on the stack are not freed; it only borrows the pointers.
void Bmc_Stack_delete(Bmc_Stack_ptr stack) {
  std::free(stack->elements);
  std::free(stack);
}
