// Timed requirements checks: the requirement property of the discrete
// checks, decided on the untimed discrete model of the timed model.
#include "kavri/core/ic3/ic3Smt.h"
#include "kavri/core/reqan/reqan.h"
#include "kavri/core/time/untime/TranslateUntime.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/TraceOpt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/StreamMgr.h"

namespace {

// An unconstrained scalar machine over the environment's model variables:
// no INIT, INVAR or TRANS. The untimed translation of the property is made
// over its hierarchy instead of the model's.
void attach_empty_fsm(TarvoEnv_ptr env, Prop_ptr p)
{
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  auto model = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
  auto builder = (FsmBuilder_ptr)TarvoEnv_get_value(env, ENV_FSM_BUILDER);
  if (model == nullptr || builder == nullptr) {
    Prop_destroy(p);
    ErrorMgr_rpterr(ErrorMgr_of(env), "No model is built to take the variables of an unconstrained machine from.\n");
  }
  FlatHierarchy_ptr empty = FlatHierarchy_create(st);
  SexpFsm_ptr sexp = FsmBuilder_create_scalar_sexp_fsm(builder, empty, FlatHierarchy_get_vars(model));
  FlatHierarchy_destroy(empty);
  Prop_set_scalar_sexp_fsm(p, sexp);
  SexpFsm_destroy(sexp);
}

// Checks the requirement property P on the discrete model of the
// environment's untiming translator (set up by the caller). The engine's
// verdict, or Unchecked when it gives none, is P's status.
Prop_ptr check(TarvoEnv_ptr env, Prop_ptr p, bool use_empty_fsm, bool abstraction, bool use_bmc, int bound)
{
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  if (use_empty_fsm) attach_empty_fsm(env, p);
  NodeList_ptr list = NodeList_create();
  NodeList_append(list, p);
  switch (Prop_get_type(p)) {
    case Prop_Ltl: TimePkg_check_ltl_properties(env, list, bound, use_bmc); break;
    case Prop_Invar: TimePkg_check_invar_properties(env, list, bound, abstraction, use_bmc); break;
    case Prop_Ctl:
      NodeList_destroy(list);
      Prop_destroy(p);
      ErrorMgr_internal_error(errors, "Ctl property not supported in timed verification");
    default:
      NodeList_destroy(list);
      Prop_destroy(p);
      ErrorMgr_internal_error(errors, "Invalid property type");
  }
  NodeList_destroy(list);
  // A refuted property shows its verdict and counterexample (the plug-in
  // prints also while a caller keeps the output detached).
  if (Prop_get_status(p) == Prop_False) {
    Ic3_print_verification_result(env, p);
  }
  return p;
}

}  // namespace

Prop_ptr TimedReqan_check_consistency(TarvoEnv_ptr env, Set_t requirements, bool use_empty_fsm, bool abstraction, bool use_bmc,
                                      int bound)
{
  return check(env, Reqan_get_conjunction(env, requirements), use_empty_fsm, abstraction, use_bmc, bound);
}

Prop_ptr TimedReqan_check_possibility(TarvoEnv_ptr env, Set_t requirements, Prop_ptr formula, bool use_empty_fsm,
                                      bool abstraction, bool use_bmc, int bound)
{
  return check(env, Reqan_get_possibility(env, requirements, formula), use_empty_fsm, abstraction, use_bmc, bound);
}

Prop_ptr TimedReqan_check_assertion(TarvoEnv_ptr env, Set_t requirements, Prop_ptr assertion, bool use_empty_fsm,
                                    bool abstraction, bool use_bmc, int bound)
{
  return check(env, Reqan_get_assertion(env, requirements, assertion), use_empty_fsm, abstraction, use_bmc, bound);
}
