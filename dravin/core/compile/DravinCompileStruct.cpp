// The status word of the hybrid pipeline.
#include "dravin/core/compile/DravinCompileStruct.h"

#include <cstdlib>

#include "tarvo/core/utils/utils.h"

// Keeps the pipeline's progress bits in a small heap record that starts at zero.
struct DravinCompileStruct_TAG {
  uint32_t status;
};

DravinCompileStruct_ptr DravinCompileStruct_create(void)
{
  DravinCompileStruct_ptr self = ALLOC(DravinCompileStruct_TAG, 1);
  self->status = 0;
  return self;
}

void DravinCompileStruct_destroy(DravinCompileStruct_ptr self) { free(self); }

// Replaces the whole word, so a caller adding a step must OR its bit into the value read before,
// as DravinCompileModel does.
void DravinCompileStruct_set_status(DravinCompileStruct_ptr self, uint32_t status) { self->status = status; }

uint32_t DravinCompileStruct_get_status(const DravinCompileStruct_ptr self) { return self->status; }
