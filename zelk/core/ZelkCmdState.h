// The state the contract commands share between commands: the current
// specification, the stored refinement results and the file last read.
// Kept in the environment under ZELK_ENV_CMD_STATE.
#pragma once

#include "zelk/core/prop/ZelkCheckQuestion.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct CheckRefinementResult_TAG* CheckRefinementResult_ptr;
typedef struct ParamCheckRefinementResult_TAG* ParamCheckRefinementResult_ptr;
typedef struct Set_TAG* Set_t;

#define ZELK_ENV_CMD_STATE "ezelkcmdstate"

struct ZelkCmdState {
  ZelkSpec_ptr zelk;                           // owned
  bool zelk_built;
  CheckRefinementResult_ptr refinement;        // owned
  ZelkCheckQuestion refinement_question;       // what `refinement` answers
  ParamCheckRefinementResult_ptr param_refinement;  // owned
  Set_t some_implementation;                   // owned
  char* jov_model;                             // owned
  // The text the specification was read from when it was not read from
  // jov_model (an instantiation); reset with jov_model. Owned.
  char* jov_text;
};
typedef ZelkCmdState* ZelkCmdState_ptr;

ZelkCmdState_ptr ZelkCmdState_create(void);
void ZelkCmdState_destroy(ZelkCmdState_ptr self);

ZelkSpec_ptr ZelkCmdState_get_zelk(const ZelkCmdState_ptr self);
void ZelkCmdState_set_zelk(ZelkCmdState_ptr self, ZelkSpec_ptr spec);
void ZelkCmdState_set_is_zelk_built(ZelkCmdState_ptr self, bool built);
bool ZelkCmdState_is_zelk_built(const ZelkCmdState_ptr self);
CheckRefinementResult_ptr ZelkCmdState_get_refinement(const ZelkCmdState_ptr self);
void ZelkCmdState_set_refinement(ZelkCmdState_ptr self, CheckRefinementResult_ptr result);
ParamCheckRefinementResult_ptr ZelkCmdState_get_param_refinement(const ZelkCmdState_ptr self);
// Takes the result over; a previous different one is destroyed.
void ZelkCmdState_set_param_refinement(ZelkCmdState_ptr self, ParamCheckRefinementResult_ptr result);
bool ZelkCmdState_is_refinement_checked(const ZelkCmdState_ptr self);
// The question the stored refinement result answers; set together with it.
const ZelkCheckQuestion& ZelkCmdState_get_refinement_question(const ZelkCmdState_ptr self);
void ZelkCmdState_set_refinement_question(ZelkCmdState_ptr self, const ZelkCheckQuestion& question);
// A complete stored refinement result that answers `question`.
bool ZelkCmdState_is_refinement_checked_for(const ZelkCmdState_ptr self, const ZelkCheckQuestion& question);
// The stored refinement result if it answers `question`, else none.
CheckRefinementResult_ptr ZelkCmdState_get_refinement_for(const ZelkCmdState_ptr self,
                                                          const ZelkCheckQuestion& question);
bool ZelkCmdState_is_param_refinement_checked(const ZelkCmdState_ptr self);
const char* ZelkCmdState_get_jov_model(const ZelkCmdState_ptr self);
void ZelkCmdState_set_jov_model(ZelkCmdState_ptr self, const char* path);
const char* ZelkCmdState_get_jov_text(const ZelkCmdState_ptr self);
void ZelkCmdState_set_jov_text(ZelkCmdState_ptr self, const char* text);
Set_t ZelkCmdState_get_some_implementation(const ZelkCmdState_ptr self);
void ZelkCmdState_set_some_implementation(ZelkCmdState_ptr self, Set_t set);
