// The environment's global SMT encoder, shared by the commands and
// analyses that work on the loaded flat model.
#include "kavri/core/parvend/bmc/SMTTraceExecutor.h"
#include "kavri/core/parvend/bmc/TruxEvaluator.h"
#include "tarvo/core/trace/BaseEvaluator.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Logger.h"

void Trux_init_trux_encoding(TarvoEnv_ptr env)
{
  const bool verbose = opt_verbose_level_ge(OptsHandler_of(env), 2);
  if (verbose) Logger_log(Logger_of(env), "\nInitializing global parvend encoding...\n");
  TruxEnc_ptr enc = trux_bmc_new_encoder((BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER));
  TarvoEnv_set_or_replace_value(env, ENV_TRUX_ENCODER, enc);
  if (verbose) Logger_log(Logger_of(env), "Global parvend encoding initialized.\n");
}

TruxEnc_ptr Trux_init_trux_encoding_with_itp_modelgen_proofgen(TarvoEnv_ptr env)
{
  Trux_quit_encodings(env);
  static const char* const options[] = {"model_generation", "true", "interpolation", "true",
                                        "proof_generation", "true", nullptr, nullptr};
  TruxEnc_ptr enc = trux_bmc_new_encoder_ext((BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER), true, options);
  TarvoEnv_set_or_replace_value(env, ENV_TRUX_ENCODER, enc);
  return enc;
}

TruxEnc_ptr Trux_get_trux_encoding(TarvoEnv_ptr env)
{
  return TarvoEnv_has_value(env, ENV_TRUX_ENCODER) ? (TruxEnc_ptr)TarvoEnv_get_value(env, ENV_TRUX_ENCODER) : nullptr;
}

void Trux_quit_encodings(TarvoEnv_ptr env)
{
  if (!TarvoEnv_has_value(env, ENV_TRUX_ENCODER)) return;
  // The model built over the encoder, and the trace manager's SMT
  // evaluator and executors that work through it, go first: left behind
  // they would reach the destroyed encoder.
  parvend_reset_model_built(env);
  Parvend_remove_smt_trace_services(env);
  auto enc = (TruxEnc_ptr)TarvoEnv_remove_value(env, ENV_TRUX_ENCODER);
  // An evaluator registered over the global encoder by another package
  // goes with it.
  auto traces = TarvoEnv_has_value(env, ENV_TRACE_MGR) ? (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR) : nullptr;
  if (traces != nullptr && TruxEvaluator_works_through(TraceMgr_get_evaluator(traces), enc)) {
    TraceMgr_register_evaluator(traces, BaseEvaluator_create());
  }
  TruxEnc_destroy(enc);
}

namespace {
const char* const kBuiltFlag = "env_trux_is_built";
}  // namespace

int Parvend_compile_encode_variables(TarvoEnv_ptr env)
{
  if (TarvoEnv_get_flag(env, kBuiltFlag)) return 0;
  if (!TarvoEnv_has_value(env, ENV_TRUX_ENCODER)) Trux_init_trux_encoding(env);
  TarvoEnv_set_flag(env, kBuiltFlag, true);
  return 0;
}

int Parvend_check_if_model_was_built(TarvoEnv_ptr env, FILE* err)
{
  if (TarvoEnv_get_flag(env, kBuiltFlag)) return 0;
  if (err != nullptr) fprintf(err, "SMT model not built. Use the 'go_trux' command.\n");
  return 1;
}

void parvend_reset_model_built(TarvoEnv_ptr env)
{
  if (TarvoEnv_has_flag(env, kBuiltFlag)) TarvoEnv_remove_flag(env, kBuiltFlag);
}
