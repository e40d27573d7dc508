// The translation package: runs the pipeline on the model the hybrid
// compiler stored and keeps its steps in the environment, each under its
// key until DravinTranslate_quit. Stages run once each, in the order
// discretise (hybrid models only), async2sync, net2mono, guarded by the
// bits of the front end's status word; each stage runs under a recovery
// point: an error destroys the half-built step and the stage returns 1.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct cmp_struct* cmp_struct_ptr;
typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct PropDbAccessor_TAG* PropDbAccessor_ptr;
typedef struct DravinTranslateBase_TAG* DravinTranslateBase_ptr;
typedef struct DravinTranslateComp_TAG* DravinTranslateComp_ptr;
typedef struct DravinNetwork_TAG* DravinNetwork_ptr;

#define DRAVIN_ENV_TRANSLATE_HYB2DISC "dravin_translate_hyb2_disc"
#define DRAVIN_ENV_TRANSLATE_ASYNC2SYNC "dravin_translate_async2_sync"
#define DRAVIN_ENV_TRANSLATE_ASYNC2STUTTER "dravin_translate_async2_stutter"
#define DRAVIN_ENV_TRANSLATE_NET2MONO "dravin_translate_net2_mono"

void DravinTranslate_init(TarvoEnv_ptr env);
// Destroys the stored steps: net2mono, stutter, async2sync, hyb2disc.
void DravinTranslate_quit(TarvoEnv_ptr env);

DravinTranslateBase_ptr DravinTranslate_get_hyb2disc(TarvoEnv_ptr env);
DravinTranslateBase_ptr DravinTranslate_get_async2sync(TarvoEnv_ptr env);
DravinTranslateBase_ptr DravinTranslate_get_async2stutter(TarvoEnv_ptr env);
DravinTranslateBase_ptr DravinTranslate_get_net2mono(TarvoEnv_ptr env);
bool DravinTranslate_has_hyb2disc(TarvoEnv_ptr env);
bool DravinTranslate_has_async2sync(TarvoEnv_ptr env);
bool DravinTranslate_has_async2stutter(TarvoEnv_ptr env);
bool DravinTranslate_has_net2mono(TarvoEnv_ptr env);

// The discrete asynchronous network and its environment: the compiled
// network (model kind 2) or the stored hybrid-to-discrete step's result
// (kind 1).
TarvoEnv_ptr dravin_translate_get_async_disc_env(TarvoEnv_ptr env);
DravinNetwork_ptr dravin_translate_get_async_disc_net(TarvoEnv_ptr env);

int DravinTranslate_async2sync(TarvoEnv_ptr env, bool step_semantics, bool avoid_stuttering);
int DravinTranslate_net2mono(TarvoEnv_ptr env, bool disj_partitioning);
int DravinTranslate_async2stutter(TarvoEnv_ptr env);

// New composites (the caller destroys them, not their steps); null when a
// step is missing.
DravinTranslateComp_ptr DravinTranslate_get_src2mono(TarvoEnv_ptr env);
DravinTranslateComp_ptr DravinTranslate_get_src2stutter(TarvoEnv_ptr env);

// Adds the step's translation of every property of the source database to
// the destination database.
void DravinTranslate_trans_prop_db(DravinTranslateBase_ptr step, PropDbAccessor_ptr src_db, PropDbAccessor_ptr dst_db);
// Makes a monolithic destination environment ready for the engines: its
// machine stored as the scalar machine, variables encoded, SMT encoder made.
int DravinTranslate_go_trux(TarvoEnv_ptr env, cmp_struct_ptr cmp, SexpFsm_ptr fsm);
