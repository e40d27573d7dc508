// Network to monolithic translation: a synchronous network becomes one
// scalar machine (the synchronous product of the process machines) in a
// destination environment of its own. With disjunctive partitioning the
// transition relation is rebuilt as one disjunct per way the events can
// fire together (a synchronisation vector), each disjunct inlined.
#pragma once

#include "dravin/core/translate/DravinTranslateBase.h"

typedef struct Olist_TAG* Olist_ptr;
typedef struct DravinNetwork_TAG* DravinNetwork_ptr;

typedef struct DravinNet2MonoOpt_TAG* DravinNet2MonoOpt_ptr;
DravinNet2MonoOpt_ptr DravinNet2MonoOpt_create(bool disj_partitioning);
void DravinNet2MonoOpt_destroy(DravinNet2MonoOpt_ptr self);
void DravinNet2MonoOpt_set_disj_partitioning(DravinNet2MonoOpt_ptr self, bool value);
bool DravinNet2MonoOpt_is_disj_partitioning(const DravinNet2MonoOpt_ptr self);

// `network`: a synchronous network of `src_env`; `vector` (may be null) is
// copied. The destination model is an SexpFsm (null for an empty network).
DravinTranslateBase_ptr DravinNet2Mono_create(TarvoEnv_ptr src_env, DravinNetwork_ptr network,
                                              DravinNet2MonoOpt_ptr opt, Olist_ptr vector);
void DravinNet2Mono_destroy(DravinTranslateBase_ptr self);
