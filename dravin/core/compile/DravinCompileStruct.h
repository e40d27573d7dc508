// The status word of the hybrid pipeline: one bit per step done, so that
// each step can check the steps it needs. The word only grows during a run.
#pragma once

#include <cstdint>

typedef struct DravinCompileStruct_TAG* DravinCompileStruct_ptr;

enum {
  DRAVIN_STATUS_MODEL_READ = 1,
  DRAVIN_STATUS_HYBRID_NETWORK = 2,
  DRAVIN_STATUS_DISCRETE_ASYNC_NETWORK = 4,
  DRAVIN_STATUS_DISCRETE_SYNC_NETWORK = 16,
  DRAVIN_STATUS_DISCRETE_FSM = 32,
};

// Environment key of the word made by the compile package.
#define DRAVIN_ENV_COMPILE_STRUCT "env_dravin_compile_struct"

DravinCompileStruct_ptr DravinCompileStruct_create(void);
void DravinCompileStruct_destroy(DravinCompileStruct_ptr self);  // null allowed
void DravinCompileStruct_set_status(DravinCompileStruct_ptr self, uint32_t status);
uint32_t DravinCompileStruct_get_status(const DravinCompileStruct_ptr self);
