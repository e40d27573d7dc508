// Asynchronous to synchronous translation: a discrete asynchronous network
// becomes a discrete synchronous network in a destination environment of
// its own, in which every named process may stutter (its event variable
// takes the stutter value and its state variables keep their values). The
// synchronisation constraints, the stuttering rules and the interleaving
// discipline become one constraint carried by the main process. The
// stuttering step only adds stuttering and keeps the network asynchronous.
#pragma once

#include "dravin/core/translate/DravinTranslateBase.h"

typedef struct Olist_TAG* Olist_ptr;
typedef struct DravinNetwork_TAG* DravinNetwork_ptr;

// Options: step semantics (several processes may move at once) and avoid
// stuttering (some process moves at every step).
typedef struct DravinAsync2SyncOpt_TAG* DravinAsync2SyncOpt_ptr;
DravinAsync2SyncOpt_ptr DravinAsync2SyncOpt_create(bool step_semantics, bool avoid_stuttering);
void DravinAsync2SyncOpt_destroy(DravinAsync2SyncOpt_ptr self);
bool DravinAsync2SyncOpt_get_step_semantics(const DravinAsync2SyncOpt_ptr self);
bool DravinAsync2SyncOpt_get_avoid_stuttering(const DravinAsync2SyncOpt_ptr self);
bool DravinAsync2SyncOpt_is_step_semantics(const DravinAsync2SyncOpt_ptr self);
bool DravinAsync2SyncOpt_is_avoid_stuttering(const DravinAsync2SyncOpt_ptr self);
void DravinAsync2SyncOpt_set_step_semantics(DravinAsync2SyncOpt_ptr self, bool v);
void DravinAsync2SyncOpt_set_avoid_stuttering(DravinAsync2SyncOpt_ptr self, bool v);

// `network`: a discrete asynchronous network of `src_env` (borrowed).
DravinTranslateBase_ptr DravinAsync2Sync_create(TarvoEnv_ptr src_env, DravinNetwork_ptr network,
                                                DravinAsync2SyncOpt_ptr opt);
void DravinAsync2Sync_destroy(DravinTranslateBase_ptr self);
// The constraint over the destination's event variables.
node_ptr DravinAsync2Sync_encode_sync(DravinTranslateBase_ptr self, node_ptr dst_event_symbol);
// A new vector in the destination, every alternative completed with stutter
// entries for the named processes it does not mention.
Olist_ptr DravinAsync2Sync_translate_sync_vec(DravinTranslateBase_ptr self, Olist_ptr vector);

DravinTranslateBase_ptr DravinAsync2Stutter_create(TarvoEnv_ptr src_env, DravinNetwork_ptr network,
                                                   DravinAsync2SyncOpt_ptr opt);
void DravinAsync2Stutter_destroy(DravinTranslateBase_ptr self);
