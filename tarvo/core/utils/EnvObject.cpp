// Objects that belong to an environment.
#include "tarvo/core/utils/EnvObject.h"

#include "tarvo/core/utils/utils.h"

EnvObject_ptr EnvObject_create(TarvoEnv_ptr env) {
  EnvObject_ptr self = (EnvObject_ptr)MMalloc(sizeof(EnvObject_TAG));
  env_object_init(self, env);
  return self;
}

// Goes through Object_destroy instead of freeing directly, because derived types install a
// finalize of their own.
void EnvObject_destroy(EnvObject_ptr self) { Object_destroy(OBJECT(self), nullptr); }

void env_object_init(EnvObject_ptr self, TarvoEnv_ptr env) {
  object_init(OBJECT(self));
  self->environment = env;
  // Set after object_init so that these two stay in force; a derived type overrides them after
  // calling this function.
  self->finalize = env_object_finalize;
  self->copy = env_object_copy;
}

void env_object_deinit(EnvObject_ptr self) { object_deinit(OBJECT(self)); }

void env_object_finalize(Object_ptr object, void* /*arg*/) {
  env_object_deinit(ENV_OBJECT(object));
  MMfree(object);
}

Object_ptr env_object_copy(const Object_ptr object) {
  // Allocates the size of the base record, so a derived type with more fields needs its own copy
  // function.
  EnvObject_ptr copy = (EnvObject_ptr)MMalloc(sizeof(EnvObject_TAG));
  env_object_copy_aux(ENV_OBJECT(object), copy);
  return OBJECT(copy);
}

void env_object_copy_aux(const EnvObject_ptr self, EnvObject_ptr copy) {
  object_copy_aux(OBJECT(self), OBJECT(copy));
  // The copy shares the environment; it is not duplicated.
  copy->environment = self->environment;
}
