// The base transition relation: an environment object tagged with its kind
// of partition.
#include <cstring>

#include "tarvo/core/trans/trans.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Supplies the common base of transition relations: init installs finalize and copy hooks, through
// which generic object code can free or duplicate a relation. Derived kinds reuse the init, deinit
// and copy helpers and put their own hooks in place afterwards. A type's value is its index in
// this table, which both name conversions rely on.
const char* const kTransNames[] = {"Monolithic", "Threshold", "Iwls95CP"};

void generic_trans_finalize(Object_ptr object, void*) {
  GenericTrans_ptr self = GENERIC_TRANS(object);
  generic_trans_deinit(self);
  FREE(self);
}

Object_ptr generic_trans_copy(const Object_ptr object) {
  GenericTrans_ptr copy = ALLOC(GenericTrans_TAG, 1);
  generic_trans_copy_aux(GENERIC_TRANS(object), copy);
  return OBJECT(copy);
}

}  // namespace

// The match is exact and case-sensitive, so "threshold" gives TRANS_TYPE_INVALID, as does a null
// name.
TransType TransType_from_string(const char* name) {
  for (int i = 0; i < 3; ++i) {
    if (name != nullptr && strcmp(name, kTransNames[i]) == 0) return i;
  }
  return TRANS_TYPE_INVALID;
}

const char* TransType_to_string(TransType self) {
  return self >= 0 && self <= 2 ? kTransNames[self] : "Unknown";
}

GenericTrans_ptr GenericTrans_create(TarvoEnv_ptr env, TransType trans_type) {
  GenericTrans_ptr self = ALLOC(GenericTrans_TAG, 1);
  generic_trans_init(self, env, trans_type);
  return self;
}

TransType GenericTrans_get_type(const GenericTrans_ptr self) { return self->type; }

void generic_trans_init(GenericTrans_ptr self, TarvoEnv_ptr env, TransType trans_type) {
  env_object_init(ENV_OBJECT(self), env);
  self->type = trans_type;
  OBJECT(self)->finalize = generic_trans_finalize;
  OBJECT(self)->copy = generic_trans_copy;
}

void generic_trans_deinit(GenericTrans_ptr self) { env_object_deinit(ENV_OBJECT(self)); }

// The caller allocates the copy, so a derived type can pass its larger record and fill in its own
// fields afterwards.
void generic_trans_copy_aux(const GenericTrans_ptr self, GenericTrans_ptr copy) {
  env_object_copy_aux(ENV_OBJECT(self), ENV_OBJECT(copy));
  copy->type = self->type;
}
