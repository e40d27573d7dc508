// An Object that knows the environment it belongs to: the base of managers,
// walkers, printers and encoders.
#pragma once

#include "tarvo/core/utils/Object.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

typedef struct EnvObject_TAG* EnvObject_ptr;

struct EnvObject_TAG : Object_TAG {
  TarvoEnv_ptr environment;
};

#define ENV_OBJECT(x) ((EnvObject_ptr)(x))

EnvObject_ptr EnvObject_create(TarvoEnv_ptr env);
void EnvObject_destroy(EnvObject_ptr self);
// The most used accessor of the system: kept inline.
inline TarvoEnv_ptr EnvObject_get_environment(const EnvObject_ptr self) { return self->environment; }

void env_object_init(EnvObject_ptr self, TarvoEnv_ptr env);
void env_object_deinit(EnvObject_ptr self);
void env_object_finalize(Object_ptr object, void* arg);
Object_ptr env_object_copy(const Object_ptr object);
void env_object_copy_aux(const EnvObject_ptr self, EnvObject_ptr copy);
