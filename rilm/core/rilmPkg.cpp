// Start and stop of the safety layer's packages, in a fixed order.
#include "rilm/core/rilm.h"

#include "kavri/core/parvend/enc/TruxEnc.h"
#include "rilm/core/diag/diag.h"
#include "rilm/core/fault_ext/FaultExt.h"
#include "rilm/core/sa/saOpt.h"
#include "rilm/core/sa/veltrum/Veltrum.h"
#include "rilm/core/sa/veltrum/VeltrumMonitors.h"
#include "rilm/core/synth/synth.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"

// RILM_quit must mirror this sequence backwards, so that a package stops before those started
// ahead of it. A new package needs a line in both functions, at mirrored places.
void RILM_init(TarvoEnv_ptr env)
{
  Sa_Init(env);
  Diag_Init(env);
  FE_init(env);
  Rondeli_init(env);
  Synth_init(env);
  Qeto_init(env);
}

void RILM_quit(TarvoEnv_ptr env)
{
  Qeto_quit(env);
  Synth_quit(env);
  Rondeli_quit(env);
  FE_quit(env);
  Diag_Shutdown(env);
  Sa_End(env);
}

// A full stop followed by a full start on the same environment, so whatever the quit functions
// release, such as the synthesis entries, does not survive a reset.
void RILM_reset(TarvoEnv_ptr env)
{
  RILM_quit(env);
  RILM_init(env);
}

void Sa_Init(TarvoEnv_ptr env) { Sa_init_opt(env); }

void Sa_End(TarvoEnv_ptr)
{
  Veltrum_monitors_quit();
  Veltrum_reset_task_file();
}

void Rondeli_init(TarvoEnv_ptr) {}

void Rondeli_quit(TarvoEnv_ptr env)
{
  if (TarvoEnv_get_flag(env, "RONDELI_KEEP_SPEC")) {
    StreamMgr_print_error(StreamMgr_of(env), "RONDELI_KEEP_SPEC: Resetting but keeping the RONDELI Specification.\n");
  }
}

// Nothing is registered at start. Synth_quit therefore tests for each key before it removes it.
void Synth_init(TarvoEnv_ptr) {}

namespace {

// Table callback for Synth_quit: destroys the list stored as value and has the entry deleted.
assoc_retval destroy_list_value(void*, void* value, void*)
{
  if (value != nullptr) Olist_destroy((Olist_ptr)value);
  return ASSOC_DELETE;
}

}  // namespace

// Each object is taken out of the environment before it is destroyed, so no later lookup finds a
// dangling pointer and a second call finds nothing to do. Members may be null when an object was
// only partly filled, hence the tests.
void Synth_quit(TarvoEnv_ptr env)
{
  if (TarvoEnv_has_value(env, SYNTH_SPECIFICATION)) {
    auto spec = (SynthSpecification*)TarvoEnv_remove_value(env, SYNTH_SPECIFICATION);
    if (spec->lists != nullptr) {
      for (Olist_ptr l : spec->lists->lists) {
        if (l != nullptr) Olist_destroy(l);
      }
      delete spec->lists;
    }
    if (spec->first != nullptr) Olist_destroy(spec->first);
    if (spec->second != nullptr) Olist_destroy(spec->second);
    delete spec;
  }
  if (TarvoEnv_has_value(env, SYNTH_BELIEF_EXPLORER)) {
    auto be = (SynthBeliefExplorer*)TarvoEnv_remove_value(env, SYNTH_BELIEF_EXPLORER);
    if (be->automaton != nullptr) SynthAutomaton_destroy(be->automaton);
    if (be->first != nullptr) free_assoc(be->first);
    if (be->second != nullptr) free_assoc(be->second);
    // The BDDs are released through the manager that the environment holds, so this has to run
    // while ENV_DD_MGR is still registered.
    auto dd = (DDMgr_ptr)TarvoEnv_get_value(env, ENV_DD_MGR);
    for (DdkNode* b : be->bdds) {
      if (b != nullptr) bdd_free(dd, b);
    }
    delete be;
  }
  if (TarvoEnv_has_value(env, SYNTH_DIAGNOSER)) {
    auto d = (SynthDiagnoser*)TarvoEnv_remove_value(env, SYNTH_DIAGNOSER);
    if (d->table != nullptr) {
      // The values of this table are lists that it owns, so they are destroyed entry by entry
      // first; free_assoc then releases the table itself.
      clear_assoc_and_free_entries(d->table, destroy_list_value);
      free_assoc(d->table);
    }
    delete d;
  }
  if (TarvoEnv_has_value(env, SYNTH_EXT_FSM)) BddFsm_destroy((BddFsm_ptr)TarvoEnv_remove_value(env, SYNTH_EXT_FSM));
  for (const char* key : {SYNTH_HISTORY_LAYERS_CNT, SYNTH_DOUBLE_FSM, SYNTH_FDIR}) {
    if (TarvoEnv_has_value(env, key)) TarvoEnv_remove_value(env, key);
  }
}

int CheckRuntimeOptions(TarvoEnv_ptr) { return 0; }

int CheckModelBuilt(TarvoEnv_ptr env, int engine, bool forced, bool history, bool future, bool guess)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  FILE* err = StreamMgr_get_error_stream(streams);
  switch (engine) {
    case 0:
      if (Compile_check_if_model_was_built(env, err, forced) != 0) return 1;
      // A forced call passes the flag to the first check and leaves out the tests on the flat
      // model and the encoding.
      if (!forced) {
        if (Compile_check_if_flat_model_was_built(env, err, true) != 0) return 1;
        if (Compile_check_if_encoding_was_built(env, err) != 0) return 1;
      }
      break;
    case 1:
      if (Bmc_check_if_model_was_built(env, err, forced) != 0) return 1;
      break;
    case 2:
      if (Parvend_check_if_model_was_built(env, err) != 0) return 1;
      break;
    default: break;
  }
  // Reading comes before any monitor is added, so a bad task file returns 1 with no monitor
  // variables added by this call.
  if (Veltrum_read_task_file(env) != 0) {
    StreamMgr_print_error(streams, "Error: the Veltrum task file could not be read\n");
    return 1;
  }
  // An error while adding a family leaves through the error manager to the
  // caller's recovery point.
  if (future && !Veltrum_future_vars_added(engine)) Veltrum_add_future_vars(env, engine);
  // The test per engine keeps a repeated check from adding the same family twice. The families are
  // independent: a caller may ask for history without future or guess.
  if (history && !Veltrum_history_vars_added(engine)) Veltrum_add_history_vars(env, engine);
  if (guess && !Veltrum_guess_vars_added(engine)) Veltrum_add_guess_vars(env, engine);
  return 0;
}
