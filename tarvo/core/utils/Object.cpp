// The bare root class: three operation slots and the dispatch through them.
#include "tarvo/core/utils/Object.h"

#include "tarvo/core/utils/utils.h"

// A pre_finalize that returns false cancels the destruction, and finalize is not called.
void Object_destroy(Object_ptr self, void* arg) {
  if (self->pre_finalize != nullptr && !self->pre_finalize(self, arg)) return;
  self->finalize(self, arg);
}

Object_ptr Object_copy(const Object_ptr self) { return self->copy(self); }

// The default finalize and copy both end in UTILS_UNREACHABLE, so a derived type must install its
// own before Object_destroy or Object_copy is used.
void object_init(Object_ptr self) {
  self->pre_finalize = nullptr;
  self->finalize = object_finalize;
  self->copy = object_copy;
}

void object_deinit(Object_ptr self) {
  self->pre_finalize = nullptr;
  self->finalize = nullptr;
  self->copy = nullptr;
}

// Copies only the slots, so the copy dispatches like the original; a derived type's own fields are
// left to its copy function.
void object_copy_aux(const Object_ptr self, Object_ptr copy) {
  copy->pre_finalize = self->pre_finalize;
  copy->finalize = self->finalize;
  copy->copy = self->copy;
}

void object_finalize(Object_ptr self, void* /*arg*/) {
  object_deinit(self);
  UTILS_UNREACHABLE();
}

Object_ptr object_copy(const Object_ptr /*self*/) { UTILS_UNREACHABLE(); }
