// Bookkeeping of committed layers shared by every encoding (see BaseEnc.h).
// The committed list follows the layers' insertion policies, like the
// symbol table's own layer list.
#include "tarvo/core/enc/base/BaseEnc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/array.h"

namespace {

// Must follow each change to the committed list, or the cached names would no longer match it.
// Only the array is freed; the strings in it belong to the layers.
void drop_names(BaseEnc_ptr self) {
  if (self->layer_names != nullptr) {
    array_free(self->layer_names);
    self->layer_names = nullptr;
  }
}

void base_enc_finalize(Object_ptr object, void*) {
  auto self = BASE_ENC(object);
  base_enc_deinit(self);
  free(self);
}

}  // namespace

// Installs the base versions of the virtual functions, so a subclass must call this first and
// assign its own afterwards, otherwise they would be overwritten.
void base_enc_init(BaseEnc_ptr self, TarvoEnv_ptr env, SymbTable_ptr symb_table) {
  env_object_init(self, env);
  self->symb_table = symb_table;
  self->committed_layers = NodeList_create();
  self->layer_names = nullptr;
  self->commit_layer = base_enc_commit_layer;
  self->remove_layer = base_enc_remove_layer;
  self->finalize = base_enc_finalize;
}

// Tells each layer still committed that it has left, which balances the notice given on commit;
// the layers must therefore still be alive. The virtual remove_layer is not called, so a subclass
// has to release its own data for these layers before calling this.
void base_enc_deinit(BaseEnc_ptr self) {
  for (ListIter_ptr it = NodeList_get_first_iter(self->committed_layers); !ListIter_is_end(it);
       it = ListIter_get_next(it)) {
    SymbLayer_removed_from_enc((SymbLayer_ptr)NodeList_get_elem_at(self->committed_layers, it));
  }
  NodeList_destroy(self->committed_layers);
  self->committed_layers = nullptr;
  drop_names(self);
  env_object_deinit(self);
}

// The layer must exist in the symbol table and must not be committed yet: nothing is checked here,
// and a repeated call would list it twice. BaseEnc_commit_layers makes that check first.
void base_enc_commit_layer(BaseEnc_ptr self, const char* layer_name) {
  SymbLayer_ptr layer = SymbTable_get_layer(self->symb_table, layer_name);
  SymbLayer_committed_to_enc(layer);
  ListIter_ptr it = NodeList_get_first_iter(self->committed_layers);
  for (; !ListIter_is_end(it); it = ListIter_get_next(it)) {
    // Stops at the first layer that has to come after the new one. If only the third of three
    // committed layers must, the new layer becomes the third of four; if none must, or the list is
    // empty, it is appended.
    if (SymbLayer_must_insert_before(layer, (SymbLayer_ptr)NodeList_get_elem_at(self->committed_layers, it))) break;
  }
  if (ListIter_is_end(it)) {
    NodeList_append(self->committed_layers, layer);
  } else {
    NodeList_insert_before(self->committed_layers, it, layer);
  }
  drop_names(self);
}

// A layer that is not in the list gets no notice, so commit and removal notices stay paired. The
// loop ends right after the removal because the iterator's element is gone.
void base_enc_remove_layer(BaseEnc_ptr self, const char* layer_name) {
  SymbLayer_ptr layer = SymbTable_get_layer(self->symb_table, layer_name);
  for (ListIter_ptr it = NodeList_get_first_iter(self->committed_layers); !ListIter_is_end(it);
       it = ListIter_get_next(it)) {
    if (NodeList_get_elem_at(self->committed_layers, it) == layer) {
      NodeList_remove_elem_at(self->committed_layers, it);
      SymbLayer_removed_from_enc(layer);
      break;
    }
  }
  drop_names(self);
}

void BaseEnc_destroy(BaseEnc_ptr self) { Object_destroy(self, nullptr); }
SymbTable_ptr BaseEnc_get_symb_table(const BaseEnc_ptr self) { return self->symb_table; }
TypeChecker_ptr BaseEnc_get_type_checker(const BaseEnc_ptr self) {
  return SymbTable_get_type_checker(self->symb_table);
}
NodeList_ptr BaseEnc_get_committed_layers(const BaseEnc_ptr self) { return self->committed_layers; }

// Filled on the first request and reused until a commit or removal drops it, so callers must
// neither free the array nor keep it across such a change.
array_t* BaseEnc_get_committed_layer_names(BaseEnc_ptr self) {
  if (self->layer_names == nullptr) {
    self->layer_names = array_alloc(const char*, NodeList_get_length(self->committed_layers));
    for (ListIter_ptr it = NodeList_get_first_iter(self->committed_layers); !ListIter_is_end(it);
         it = ListIter_get_next(it)) {
      auto layer = (SymbLayer_ptr)NodeList_get_elem_at(self->committed_layers, it);
      array_insert_last(const char*, self->layer_names, SymbLayer_get_name(layer));
    }
  }
  return self->layer_names;
}

// A name unknown to the symbol table counts as not committed, which is why null is tested before
// the list is searched.
bool BaseEnc_layer_occurs(const BaseEnc_ptr self, const char* layer_name) {
  SymbLayer_ptr layer = SymbTable_get_layer(self->symb_table, layer_name);
  return layer != nullptr && NodeList_belongs_to(self->committed_layers, layer);
}

// Goes through the function pointer, so the subclass's version runs even when called on the base
// type, as the bulk functions below do.
void BaseEnc_commit_layer(BaseEnc_ptr self, const char* layer_name) { self->commit_layer(self, layer_name); }
void BaseEnc_remove_layer(BaseEnc_ptr self, const char* layer_name) { self->remove_layer(self, layer_name); }

// The names are copied first: the array may be this encoding's own cache,
// which every commit and removal drops.
int BaseEnc_commit_layers(BaseEnc_ptr self, array_t* layer_names) {
  int count = 0;
  std::vector<std::string> names;
  for (int i = 0; i < array_count(layer_names); ++i) names.emplace_back(array_fetch(const char*, layer_names, i));
  for (const std::string& n : names) {
    const char* name = n.c_str();
    // Tested anew for each name, so a name given twice is committed and counted once.
    if (!BaseEnc_layer_occurs(self, name)) {
      BaseEnc_commit_layer(self, name);
      ++count;
    }
  }
  return count;
}

// Walks the given list without a copy. Even this encoding's own committed list may be passed: its
// layers all occur already, so nothing is committed and the list does not change during the walk.
int BaseEnc_commit_layers_list(BaseEnc_ptr self, NodeList_ptr layers) {
  int count = 0;
  for (ListIter_ptr it = NodeList_get_first_iter(layers); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    const char* name = SymbLayer_get_name((SymbLayer_ptr)NodeList_get_elem_at(layers, it));
    if (!BaseEnc_layer_occurs(self, name)) {
      BaseEnc_commit_layer(self, name);
      ++count;
    }
  }
  return count;
}

// Passing the array from BaseEnc_get_committed_layer_names removes every layer. The first removal
// frees that array, hence the copies made before the loop.
int BaseEnc_remove_layers(BaseEnc_ptr self, array_t* layer_names) {
  int count = 0;
  std::vector<std::string> names;
  for (int i = 0; i < array_count(layer_names); ++i) names.emplace_back(array_fetch(const char*, layer_names, i));
  for (const std::string& n : names) {
    const char* name = n.c_str();
    if (BaseEnc_layer_occurs(self, name)) {
      BaseEnc_remove_layer(self, name);
      ++count;
    }
  }
  return count;
}

// The environment is taken from the symbol table, so the two always share one. The boolean
// encoding is only borrowed and must outlive this client's use of it; the deinit below does not
// release it.
void bool_enc_client_init(BoolEncClient_ptr self, SymbTable_ptr symb_table, BoolEnc_ptr bool_enc) {
  base_enc_init(self, EnvObject_get_environment(ENV_OBJECT(symb_table)), symb_table);
  self->bool_enc = bool_enc;
}

void bool_enc_client_deinit(BoolEncClient_ptr self) { base_enc_deinit(self); }
BoolEnc_ptr BoolEncClient_get_bool_enc(const BoolEncClient_ptr self) { return self->bool_enc; }
void BoolEncClient_destroy(BoolEncClient_ptr self) { Object_destroy(self, nullptr); }
