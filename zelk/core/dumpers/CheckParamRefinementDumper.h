// Printing of parametric refinement verdicts: a refinement dumper whose
// value line shows the obligation's parameter regions (text: "[OK]",
// "[BOUND OK]", or "[NOT OK]" with the valid and the invalid region; XML: a
// Value element with the summary word and both regions), and which keeps
// counterexample traces out of the output while the checks run (a
// parametric verdict is a pair of regions, not a trace).
#pragma once

#include "zelk/core/dumpers/CheckRefinementDumper.h"

typedef struct ParamCheckRefinementResult_TAG* ParamCheckRefinementResult_ptr;

typedef struct CheckParamRefinementDumper_TAG* CheckParamRefinementDumper_ptr;
struct CheckParamRefinementDumper_TAG {
  // First, as the refinement dumper (over the result's plain part: its
  // summary code gives the closing line); its saved trace plug-in index is
  // -1 when none is saved.
  CheckRefinementDumper_TAG base;
  ParamCheckRefinementResult_ptr result;  // not owned
};

CheckParamRefinementDumper_ptr CheckParamRefinementDumper_create(TarvoEnv_ptr env, ZelkOutputMgr_ptr manager,
                                                                 ParamCheckRefinementResult_ptr result);
// Puts a saved default trace plug-in back (a check an error left) and frees
// the dumper.
void CheckParamRefinementDumper_destroy(CheckParamRefinementDumper_ptr self);
ParamCheckRefinementResult_ptr CheckParamRefinementDumper_get_result(const CheckParamRefinementDumper_ptr self);
CheckRefinementDumper_ptr CheckParamRefinementDumper_get_self_as_refinement_dumper(CheckParamRefinementDumper_ptr self);
// Opens the check's result element ("zelk_check_refinement") and makes the
// trace plug-in that prints nothing the default one.
void CheckParamRefinementDumper_begin(CheckParamRefinementDumper_ptr self);
// Closes the check's result element (the summary line in text) and puts
// the saved default trace plug-in back.
void CheckParamRefinementDumper_end(CheckParamRefinementDumper_ptr self);
