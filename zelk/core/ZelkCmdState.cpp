// Command state of the contract layer.
#include "zelk/core/ZelkCmdState.h"

#include <cstdlib>

#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/ParamCheckRefinementResult.h"
#include "zelk/core/prop/CheckRefinementResult.h"

// Keeps one record that commands read and write between runs: a specification with a built flag,
// two kinds of refinement result, a set and two strings. The specification, results and set are
// stored as the pointers given, while each string goes through util_strsav after the old one is
// freed. A refinement result and the question it answers have separate setters, so a caller must
// store both for the lookups by question to match. Destroying the record also releases what it
// still holds.
ZelkCmdState_ptr ZelkCmdState_create(void)
{
  auto* self = ALLOC(ZelkCmdState, 1);
  self->zelk = nullptr;
  self->zelk_built = false;
  self->refinement = nullptr;
  self->refinement_question = ZelkCheckQuestion{};
  self->param_refinement = nullptr;
  // An empty set rather than null, so that destroy can release it without a test.
  self->some_implementation = Set_MakeEmpty();
  self->jov_model = nullptr;
  self->jov_text = nullptr;
  return self;
}

void ZelkCmdState_destroy(ZelkCmdState_ptr self)
{
  // These three stay null until a command fills them, so each is tested; free accepts null, so the
  // strings below need no test.
  if (self->zelk != nullptr) ZelkSpec_destroy(self->zelk);
  if (self->refinement != nullptr) CheckRefinementResult_destroy(self->refinement);
  if (self->param_refinement != nullptr) ParamCheckRefinementResult_destroy(self->param_refinement);
  self->zelk_built = false;
  Set_ReleaseSet(self->some_implementation);
  free(self->jov_model);
  free(self->jov_text);
  free(self);
}

ZelkSpec_ptr ZelkCmdState_get_zelk(const ZelkCmdState_ptr self) { return self->zelk; }
// Stores the pointer only: the old specification is not destroyed and zelk_built keeps its value,
// so a caller that swaps specifications handles both.
void ZelkCmdState_set_zelk(ZelkCmdState_ptr self, ZelkSpec_ptr spec) { self->zelk = spec; }
void ZelkCmdState_set_is_zelk_built(ZelkCmdState_ptr self, bool built) { self->zelk_built = built; }
bool ZelkCmdState_is_zelk_built(const ZelkCmdState_ptr self) { return self->zelk_built; }
CheckRefinementResult_ptr ZelkCmdState_get_refinement(const ZelkCmdState_ptr self) { return self->refinement; }
// The setters only replace: the command that stores a new result disposes
// of the one it replaces.
void ZelkCmdState_set_refinement(ZelkCmdState_ptr self, CheckRefinementResult_ptr result)
{
  self->refinement = result;
}
ParamCheckRefinementResult_ptr ZelkCmdState_get_param_refinement(const ZelkCmdState_ptr self)
{
  return self->param_refinement;
}
void ZelkCmdState_set_param_refinement(ZelkCmdState_ptr self, ParamCheckRefinementResult_ptr result)
{
  self->param_refinement = result;
}
bool ZelkCmdState_is_refinement_checked(const ZelkCmdState_ptr self)
{
  // A stored result may still be incomplete, so its presence alone does not count as checked.
  return self->refinement != nullptr && CheckRefinementResult_is_complete(self->refinement);
}
const ZelkCheckQuestion& ZelkCmdState_get_refinement_question(const ZelkCmdState_ptr self)
{
  return self->refinement_question;
}
void ZelkCmdState_set_refinement_question(ZelkCmdState_ptr self, const ZelkCheckQuestion& question)
{
  self->refinement_question = question;
}
bool ZelkCmdState_is_refinement_checked_for(const ZelkCmdState_ptr self, const ZelkCheckQuestion& question)
{
  return ZelkCmdState_is_refinement_checked(self) && self->refinement_question == question;
}
CheckRefinementResult_ptr ZelkCmdState_get_refinement_for(const ZelkCmdState_ptr self,
                                                          const ZelkCheckQuestion& question)
{
  // Completeness is not asked for here, unlike in is_refinement_checked_for, so a partial result
  // can be returned.
  return self->refinement != nullptr && self->refinement_question == question ? self->refinement : nullptr;
}
bool ZelkCmdState_is_param_refinement_checked(const ZelkCmdState_ptr self)
{
  return self->param_refinement != nullptr && ParamCheckRefinementResult_is_complete(self->param_refinement);
}
const char* ZelkCmdState_get_jov_model(const ZelkCmdState_ptr self) { return self->jov_model; }
void ZelkCmdState_set_jov_model(ZelkCmdState_ptr self, const char* path)
{
  free(self->jov_model);
  self->jov_model = util_strsav(path);
  // The text belonged to the previous path. A caller that has both must set the path first and the
  // text second, or the text is lost.
  free(self->jov_text);
  self->jov_text = nullptr;
}
const char* ZelkCmdState_get_jov_text(const ZelkCmdState_ptr self) { return self->jov_text; }
void ZelkCmdState_set_jov_text(ZelkCmdState_ptr self, const char* text)
{
  free(self->jov_text);
  self->jov_text = text != nullptr ? util_strsav(text) : nullptr;
}
Set_t ZelkCmdState_get_some_implementation(const ZelkCmdState_ptr self) { return self->some_implementation; }
void ZelkCmdState_set_some_implementation(ZelkCmdState_ptr self, Set_t set) { self->some_implementation = set; }
