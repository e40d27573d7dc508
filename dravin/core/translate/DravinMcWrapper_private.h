// Record of the model-checking wrappers, for concrete wrappers.
#pragma once

#include "dravin/core/translate/DravinMcWrapper.h"
#include "tarvo/core/utils/EnvObject.h"

typedef int (*DravinMcWrapper_call_mc_list_method)(DravinMcWrapper_ptr self, lsList props);
typedef int (*DravinMcWrapper_call_mc_method)(DravinMcWrapper_ptr self, Prop_ptr prop);
// Checks the destination property on the destination model: sets its
// status, its trace and `*bound`; non-zero on failure.
typedef int (*DravinMcWrapper_call_mc_dst_method)(DravinMcWrapper_ptr self, Prop_ptr dst_prop, void* dst_model,
                                                  int* bound);

struct DravinMcWrapper_TAG : EnvObject_TAG {
  bool initialized;
  DravinTranslateBase_ptr translation;  // borrowed
  int model_type;
  DravinMcWrapper_call_mc_list_method call_mc_list;
  DravinMcWrapper_call_mc_method call_mc;
  DravinMcWrapper_call_mc_dst_method call_mc_dst;
};

void dravin_mc_wrapper_init(DravinMcWrapper_ptr self, DravinTranslateBase_ptr translation, int model_type);
void dravin_mc_wrapper_deinit(DravinMcWrapper_ptr self);
// The monolithic wrapper's initialisation: the base, then the flag set when
// the destination's SMT model was built.
void dravin_mc_wrap_mono_init(DravinMcWrapper_ptr self, DravinTranslateBase_ptr translation, int model_type);
// Copies the destination verdict into the source property and maps its
// trace back (registered in the source environment).
void dravin_mc_wrapper_copy_result(DravinTranslateBase_ptr translation, Prop_ptr src, Prop_ptr dst);
