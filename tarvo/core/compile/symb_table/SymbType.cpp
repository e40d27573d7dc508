// Symbol types: creation, destruction and kind queries.
#include "tarvo/core/compile/symb_table/SymbType.h"

#include "tarvo/core/node/node.h"

namespace {

void symb_type_finalize(Object_ptr object, void*) {
  auto* self = SYMB_TYPE(object);
  env_object_deinit(self);
  delete self;
}

SymbType_ptr make(TarvoEnv_ptr env, int tag, node_ptr body, bool shared) {
  auto* self = new SymbType_TAG();
  env_object_init(self, env);
  self->finalize = symb_type_finalize;
  self->tag = tag;
  self->body = body;
  self->memory_shared = shared;
  return self;
}

}  // namespace

SymbType_ptr SymbType_create(TarvoEnv_ptr env, int tag, node_ptr body) { return make(env, tag, body, false); }

SymbType_ptr SymbType_create_memory_shared(TarvoEnv_ptr env, int tag, node_ptr body) {
  return make(env, tag, body, true);
}

void SymbType_destroy(SymbType_ptr self) {
  if (self != nullptr && !self->memory_shared) Object_destroy(self, nullptr);
}

void SymbType_destroy_memory_shared(SymbType_ptr self) {
  if (self != nullptr) Object_destroy(self, nullptr);
}

int SymbType_get_tag(const SymbType_ptr self) { return self->tag; }
bool SymbType_is_boolean(const SymbType_ptr self) { return self->tag == SYMB_TYPE_BOOLEAN; }
bool SymbType_is_integer(const SymbType_ptr self) { return self->tag == SYMB_TYPE_INTEGER; }
bool SymbType_is_enum(const SymbType_ptr self) { return self->tag == SYMB_TYPE_ENUM; }
bool SymbType_is_infinite_precision(const SymbType_ptr self) {
  return self->tag == SYMB_TYPE_INTEGER || self->tag == SYMB_TYPE_REAL;
}
bool SymbType_is_word(const SymbType_ptr self) {
  return self->tag == SYMB_TYPE_SIGNED_WORD || self->tag == SYMB_TYPE_UNSIGNED_WORD;
}
bool SymbType_is_unsigned_word(const SymbType_ptr self) { return self->tag == SYMB_TYPE_UNSIGNED_WORD; }
bool SymbType_is_signed_word(const SymbType_ptr self) { return self->tag == SYMB_TYPE_SIGNED_WORD; }
bool SymbType_is_set(const SymbType_ptr self) {
  return self->tag >= SYMB_TYPE_SET_BOOL && self->tag <= SYMB_TYPE_SET_INT_SYMB;
}
bool SymbType_is_error(const SymbType_ptr self) { return self->tag == SYMB_TYPE_ERROR; }
int SymbType_get_word_width(const SymbType_ptr self) { return node_get_int(self->body); }
