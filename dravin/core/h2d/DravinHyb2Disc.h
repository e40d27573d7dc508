// The hybrid-to-discrete step: a network of hybrid processes becomes a
// discrete asynchronous network over real variables in a new environment.
// Every step of a process is either discrete (its event variable takes one
// of its events; delta is 0) or timed (the event variable takes the time
// event value "timed"; delta >= 0 and the flows of the current mode hold
// over the step). Flows are discretised per mode: linear hybrid automata
// exactly, nilpotent linear ODEs by their polynomial solutions (unless
// use_rel_abs), and the other linear flows with constant terms by
// relational abstraction (the destination is then abstract). Under the global-time
// semantics (untime mode 1) all processes take their timed steps together.
#pragma once

#include "dravin/core/translate/DravinTranslateBase.h"

typedef struct DravinNetwork_TAG* DravinNetwork_ptr;
typedef struct DravinHyb2DiscOpt_TAG* DravinHyb2DiscOpt_ptr;
typedef struct TruxEnc_TAG* TruxEnc_ptr;

DravinHyb2DiscOpt_ptr DravinHyb2DiscOpt_create(int untime_mode, bool avoid_cons_timed, bool add_time_var,
                                               bool merge_time_vars, bool invar_add_lemmas, bool use_rel_abs,
                                               int rel_abs_l, int rel_abs_m, int rel_abs_n, bool rel_abs_num_sound);
void DravinHyb2DiscOpt_destroy(DravinHyb2DiscOpt_ptr self);
int DravinHyb2DiscOpt_get_untime_mode(const DravinHyb2DiscOpt_ptr self);
bool DravinHyb2DiscOpt_is_avoid_cons_timed(const DravinHyb2DiscOpt_ptr self);
bool DravinHyb2DiscOpt_is_add_time_var(const DravinHyb2DiscOpt_ptr self);
bool DravinHyb2DiscOpt_is_merge_time_vars(const DravinHyb2DiscOpt_ptr self);
bool DravinHyb2DiscOpt_is_invar_add_lemmas(const DravinHyb2DiscOpt_ptr self);
bool DravinHyb2DiscOpt_is_use_rel_abs(const DravinHyb2DiscOpt_ptr self);
int DravinHyb2DiscOpt_get_rel_abs_l(const DravinHyb2DiscOpt_ptr self);
int DravinHyb2DiscOpt_get_rel_abs_m(const DravinHyb2DiscOpt_ptr self);
int DravinHyb2DiscOpt_get_rel_abs_n(const DravinHyb2DiscOpt_ptr self);
bool DravinHyb2DiscOpt_is_rel_abs_num_sound(const DravinHyb2DiscOpt_ptr self);
void DravinHyb2DiscOpt_set_untime_mode(DravinHyb2DiscOpt_ptr self, int v);
void DravinHyb2DiscOpt_set_avoid_cons_timed(DravinHyb2DiscOpt_ptr self, bool v);
void DravinHyb2DiscOpt_set_add_time_var(DravinHyb2DiscOpt_ptr self, bool v);
void DravinHyb2DiscOpt_set_merge_time_vars(DravinHyb2DiscOpt_ptr self, bool v);
void DravinHyb2DiscOpt_set_invar_add_lemmas(DravinHyb2DiscOpt_ptr self, bool v);
void DravinHyb2DiscOpt_set_use_rel_abs(DravinHyb2DiscOpt_ptr self, bool v);

// The options are copied.
DravinTranslateBase_ptr DravinHyb2Disc_create(TarvoEnv_ptr src_env, DravinNetwork_ptr network,
                                              DravinHyb2DiscOpt_ptr opt);
void DravinHyb2Disc_destroy(DravinTranslateBase_ptr self);
DravinNetwork_ptr DravinHyb2Disc_get_src_net(DravinTranslateBase_ptr self);
// The step's SMT encoder over the source symbol table (owned by the step).
TruxEnc_ptr DravinHyb2Disc_get_menc(DravinTranslateBase_ptr self);

// The pipeline stage over the hybrid network the compiler stored: creates,
// runs and stores the step (under DRAVIN_ENV_TRANSLATE_HYB2DISC) with the
// options given and moves the properties; 0 on success, 1 after an error
// (the step is dropped), when the stage is missing its hybrid network or
// was already run, and for local time (untime mode 2) over processes that
// share variables or events.
int DravinTranslate_discretize(TarvoEnv_ptr env, int untime_mode, bool avoid_cons_timed, bool add_time_var,
                               bool merge_time_vars, bool invar_add_lemmas, bool use_rel_abs, int rel_abs_l,
                               int rel_abs_m, int rel_abs_n, bool rel_abs_num_sound);
// The stage with global time, merged time variables and the usual
// relational-abstraction settings.
int DravinTranslate_hyb2disc(TarvoEnv_ptr env, bool add_time_var, bool use_rel_abs);
