// Timed requirements checks: the requirement property of the discrete
// checks, decided on the untimed discrete model of the timed model.
#include "kavri/core/reqan/reqan.h"
#include "kavri/core/time/untime/TranslateUntime.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/TraceOpt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/StreamMgr.h"

namespace {

// The verdict line, and the counterexample of a False verdict.
void print_verdict(TarvoEnv_ptr env, Prop_ptr p)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  OStream_ptr out = StreamMgr_get_output_ostream(streams);
  FILE* f = StreamMgr_get_output_stream(streams);
  if (f == nullptr) return;  // the caller detached the output
  fputs("-- ", f);
  Prop_print(p, out, (PropPrintFormat)get_prop_print_method(OptsHandler_of(env)));
  switch (Prop_get_status(p)) {
    case Prop_False:
      fputs(" is false\n", f);
      if (Prop_get_trace(p) >= 1) {
        fputs("-- as demonstrated by the following execution sequence\n", f);
        fflush(f);
        auto traces = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR);
        TraceOpt_ptr opts = TraceOpt_create_from_env(env);
        TraceMgr_execute_plugin(traces, opts, TraceMgr_get_default_plugin(traces), Prop_get_trace(p) - 1);
        TraceOpt_destroy(opts);
      } else {
        fputs("-- (trace generation was suppressed)\n", f);
      }
      break;
    case Prop_True: fputs(" is true\n", f); break;
    default: fputs("  is unknown\n", f); break;
  }
  fflush(f);
}

Prop_ptr check(TarvoEnv_ptr env, Prop_ptr p, bool use_empty_fsm, bool use_bmc, int bound)
{
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  switch (Prop_get_type(p)) {
    case Prop_Invar: break;
    case Prop_Ltl: break;
    case Prop_Ctl: Prop_destroy(p); ErrorMgr_internal_error(errors, "Ctl property not supported in timed verification");
    default: Prop_destroy(p); ErrorMgr_internal_error(errors, "Invalid property type");
  }
  NodeList_ptr list = NodeList_create();
  NodeList_append(list, p);
  Prop_set_status(p, Prop_Unchecked);
  bool failed = false;
  if (use_empty_fsm) {
    // The same variables, no constraint.
    auto model = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
    FlatHierarchy_ptr empty = FlatHierarchy_create(FlatHierarchy_get_symb_table(model));
    TranslateUntime_ptr t = TranslateUntime_create(env, empty);
    int result = 1;
    ErrorMgr_protect(errors, [&] {
      if (Prop_get_type(p) == Prop_Ltl) result = TranslateUntime_check_ltl_properties(t, list, bound, use_bmc);
      else result = TranslateUntime_check_invar_properties(t, list, bound, use_bmc);
    });
    TranslateUntime_destroy(t);
    FlatHierarchy_destroy(empty);
    failed = result != 0;
  } else {
    if (!TarvoEnv_has_value(env, ENV_TRANSLATE_UNTIME) && TimePkg_setup_time(env) != 0) {
      NodeList_destroy(list);
      Prop_destroy(p);
      ErrorMgr_rpterr(errors, "The timed model cannot be translated.\n");
    }
    const int result = Prop_get_type(p) == Prop_Ltl ? TimePkg_check_ltl_properties(env, list, bound, use_bmc)
                                                    : TimePkg_check_invar_properties(env, list, bound, !use_bmc, use_bmc);
    failed = result != 0;
  }
  NodeList_destroy(list);
  if (failed) {
    // A check that did not run has no verdict: never read as "no witness
    // up to the bound".
    Prop_destroy(p);
    ErrorMgr_rpterr(errors, "The timed check of the property failed.\n");
  }
  if (Prop_get_status(p) == Prop_False) print_verdict(env, p);
  return p;
}

}  // namespace

Prop_ptr TimedReqan_check_consistency(TarvoEnv_ptr env, Set_t requirements, bool use_empty_fsm, bool, bool use_bmc,
                                      int bound)
{
  return check(env, Reqan_get_conjunction(env, requirements), use_empty_fsm, use_bmc, bound);
}

Prop_ptr TimedReqan_check_possibility(TarvoEnv_ptr env, Set_t requirements, Prop_ptr formula, bool use_empty_fsm,
                                      bool, bool use_bmc, int bound)
{
  return check(env, Reqan_get_possibility(env, requirements, formula), use_empty_fsm, use_bmc, bound);
}

Prop_ptr TimedReqan_check_assertion(TarvoEnv_ptr env, Set_t requirements, Prop_ptr assertion, bool use_empty_fsm, bool,
                                    bool use_bmc, int bound)
{
  return check(env, Reqan_get_assertion(env, requirements, assertion), use_empty_fsm, use_bmc, bound);
}
