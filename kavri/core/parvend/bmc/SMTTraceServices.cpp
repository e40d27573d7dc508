// Bookkeeping of the SMT trace services registered with the trace manager:
// which evaluator and executors were made here, for which manager, so that
// they are removed (and only they) before the encoder they use is destroyed.
#include "kavri/core/parvend/bmc/SMTTraceExecutor.h"
#include "kavri/core/parvend/bmc/TruxEvaluator.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/trace/BaseEvaluator.h"
#include "tarvo/core/trace/TraceMgr.h"

namespace {

// Keeps one Services record per environment, stored under this key, that remembers the evaluator
// and executors created here and the trace manager they were registered with. The two install
// functions create services and are harmless to repeat while theirs are still registered. The
// removal function takes the record out of the environment and unregisters what it lists, provided
// the manager is still the same one. It has to run while the encoder given to the install
// functions still exists.
const char* const kServices = "env_trux_executors";

struct Services {
  TraceMgr_ptr mgr = nullptr;  // the manager the services below went to
  TruxEvaluator_ptr evaluator = nullptr;
  SMTCompleteTraceExecutor_ptr complete = nullptr;
  SMTPartialTraceExecutor_ptr partial = nullptr;
  SMTPartialTraceExecutor_ptr partial_restart = nullptr;
};

// Null when the environment has no trace manager; the install functions then do nothing and the
// query answers false.
TraceMgr_ptr mgr_of(TarvoEnv_ptr env)
{
  return TarvoEnv_has_value(env, ENV_TRACE_MGR) ? (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR) : nullptr;
}

// The record for the current trace manager: a record kept for an earlier
// manager (gone with everything it held) starts empty again.
Services* services_of(TarvoEnv_ptr env, TraceMgr_ptr mgr)
{
  Services* s = TarvoEnv_has_value(env, kServices) ? (Services*)TarvoEnv_get_value(env, kServices) : nullptr;
  if (s == nullptr) {
    s = new Services();
    TarvoEnv_set_value(env, kServices, s);
  }
  // The pointers are dropped without being freed, since the objects were handed to the earlier
  // manager. Without this reset, a later removal would pass stale pointers to the new manager.
  if (s->mgr != mgr) *s = Services{mgr};
  return s;
}

}  // namespace

void Parvend_install_trux_evaluator(TarvoEnv_ptr env, TruxEnc_ptr enc)
{
  TraceMgr_ptr mgr = mgr_of(env);
  if (mgr == nullptr) return;
  Services* s = services_of(env, mgr);
  // A repeated call keeps the evaluator in place. If something else has been registered meanwhile,
  // the comparison fails and a new evaluator is made.
  if (s->evaluator != nullptr && TraceMgr_get_evaluator(mgr) == (BaseEvaluator_ptr)s->evaluator) return;
  s->evaluator = TruxEvaluator_create(enc);
  TraceMgr_register_evaluator(mgr, (BaseEvaluator_ptr)s->evaluator);
}

void Parvend_install_smt_trace_executors(TarvoEnv_ptr env, SexpFsm_ptr fsm, TruxEnc_ptr enc)
{
  TraceMgr_ptr mgr = mgr_of(env);
  if (mgr == nullptr) return;
  Services* s = services_of(env, mgr);
  // The complete executor stands for all three, which are created and registered together below.
  if (s->complete != nullptr &&
      TraceMgr_get_complete_trace_executor(mgr, "smt") == (CompleteTraceExecutor_ptr)s->complete) {
    return;
  }
  s->complete = SMTCompleteTraceExecutor_create(fsm, enc);
  TraceMgr_register_complete_trace_executor(mgr, "smt", "SMT complete trace execution",
                                            COMPLETE_TRACE_EXECUTOR(s->complete));
  s->partial = SMTPartialTraceExecutor_create(fsm, enc, false);
  TraceMgr_register_partial_trace_executor(mgr, "smt", "SMT partial trace execution (no restart)",
                                           PARTIAL_TRACE_EXECUTOR(s->partial));
  s->partial_restart = SMTPartialTraceExecutor_create(fsm, enc, true);
  TraceMgr_register_partial_trace_executor(mgr, "smt_r", "SMT partial trace execution (restart)",
                                           PARTIAL_TRACE_EXECUTOR(s->partial_restart));
}

bool Parvend_has_smt_trace_executors(TarvoEnv_ptr env)
{
  TraceMgr_ptr mgr = mgr_of(env);
  if (mgr == nullptr || !TarvoEnv_has_value(env, kServices)) return false;
  auto s = (Services*)TarvoEnv_get_value(env, kServices);
  // The record alone is not enough: another executor may have been registered under "smt" since,
  // so the manager is asked which one it holds now.
  return s->mgr == mgr && s->complete != nullptr &&
         TraceMgr_get_complete_trace_executor(mgr, "smt") == (CompleteTraceExecutor_ptr)s->complete;
}

void Parvend_remove_smt_trace_services(TarvoEnv_ptr env)
{
  if (!TarvoEnv_has_value(env, kServices)) return;
  auto s = (Services*)TarvoEnv_remove_value(env, kServices);
  TraceMgr_ptr mgr = mgr_of(env);
  // With a different manager, or none, the recorded pointers may be dead, so they are not touched
  // and just the record is freed.
  if (mgr != nullptr && mgr == s->mgr) {
    if (s->complete != nullptr) {
      TraceMgr_unregister_complete_trace_executor(mgr, "smt", COMPLETE_TRACE_EXECUTOR(s->complete));
    }
    if (s->partial != nullptr) TraceMgr_unregister_partial_trace_executor(mgr, "smt", PARTIAL_TRACE_EXECUTOR(s->partial));
    if (s->partial_restart != nullptr) {
      TraceMgr_unregister_partial_trace_executor(mgr, "smt_r", PARTIAL_TRACE_EXECUTOR(s->partial_restart));
    }
    if (s->evaluator != nullptr && TraceMgr_get_evaluator(mgr) == (BaseEvaluator_ptr)s->evaluator) {
      // A plain base evaluator takes over, so that evaluation through the manager no longer
      // reaches the encoder. An evaluator registered by someone else stays.
      TraceMgr_register_evaluator(mgr, BaseEvaluator_create());
    }
  }
  delete s;
}
