// Record layouts of translation steps, options and maps, for subclasses.
// A subclass embeds its parent as first member; its init calls the
// parent's init and then stores its overrides into the slots; its deinit
// releases its own fields and then calls the parent's deinit.
#pragma once

#include "dravin/core/translate/DravinTranslateBase.h"
#include "tarvo/core/utils/Object.h"
#include "tarvo/core/utils/assoc.h"

struct DravinTranslateOpt_TAG : Object_TAG {};

void dravin_translate_opt_init(DravinTranslateOpt_ptr self);
void dravin_translate_opt_deinit(DravinTranslateOpt_ptr self);

typedef void* (*DravinTranslateMap_lookup_method)(DravinTranslateMap_ptr self, void* obj, int kind);

struct DravinTranslateMap_TAG : Object_TAG {
  // [kind]: forward (source to destination) and backward tables.
  hash_ptr s2d[3];
  hash_ptr d2s[3];
  DravinTranslateMap_lookup_method get_dst;
  DravinTranslateMap_lookup_method get_src;
};

void dravin_translate_map_init(DravinTranslateMap_ptr self);
void dravin_translate_map_deinit(DravinTranslateMap_ptr self);
// Reports an impossible case for a kind other than 0, 1, 2.
void dravin_translate_map_check_kind(int kind);

typedef void (*DravinTranslateBase_translate_method)(DravinTranslateBase_ptr self);
typedef Prop_ptr (*DravinTranslateBase_trans_prop_method)(DravinTranslateBase_ptr self, Prop_ptr prop);
typedef Trace_ptr (*DravinTranslateBase_trans_trace_method)(DravinTranslateBase_ptr self, Trace_ptr trace);
typedef void* (*DravinTranslateBase_get_ptr_method)(DravinTranslateBase_ptr self);
typedef bool (*DravinTranslateBase_is_dst_abstract_method)(DravinTranslateBase_ptr self);

struct DravinTranslateBase_TAG : Object_TAG {
  TarvoEnv_ptr src_env;                // borrowed
  void* src_model;                     // borrowed
  DravinTranslateOpt_ptr opt;          // owned copy, may be null
  DravinTranslateMap_ptr map;          // owned
  void* dst_model;                     // owned object, null until translated
  TarvoEnv_ptr dst_env;                // owned, may be null
  cmp_struct_ptr dst_cmps;             // compile status of dst_env
  // Slots, in order.
  DravinTranslateBase_translate_method translate;
  DravinTranslateBase_trans_prop_method trans_prop;
  DravinTranslateBase_trans_trace_method trans_trace;
  DravinTranslateBase_get_ptr_method get_dst_model;
  DravinTranslateBase_get_ptr_method get_src_env;
  DravinTranslateBase_get_ptr_method get_src_model;
  DravinTranslateBase_get_ptr_method get_dst_env;
  DravinTranslateBase_get_ptr_method get_dst_cmps;
  DravinTranslateBase_get_ptr_method get_opt;
  DravinTranslateBase_get_ptr_method get_map;
  DravinTranslateBase_is_dst_abstract_method is_dst_abstract;
};

void dravin_translate_base_init(DravinTranslateBase_ptr self, TarvoEnv_ptr src_env, void* src_model,
                                DravinTranslateOpt_ptr opt, bool create_dst_env);
void dravin_translate_base_deinit(DravinTranslateBase_ptr self);
// Stores the destination model (an object: the step destroys it through
// its virtual finalize).
void dravin_translate_base_set_dst_model(DravinTranslateBase_ptr self, void* model);
