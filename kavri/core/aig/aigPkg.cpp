// The AIG package: its option, reading an AIGER file as the current model
// and writing AIGER files.
#include "kavri/core/aig/aig.h"

#include "aigic3/aiger/aiger.h"
#include "kavri/core/aig/Aig2Smv.h"
#include "kavri/core/aig/FSmv2Aig.h"
#include "kavri/core/aig/Smv2Aig.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {
// Aig_init and Aig_quit both go through this constant, so the option that is unregistered is the
// one that was registered.
const char* const kNewEncoding = "smv2aig_new_encoding";
}

namespace {

// AIGER passes its callbacks a state pointer and, on free, the block's size. MMalloc and MMfree
// need neither, so both stay unnamed and Aig_create_aiger gives a null state.
void* core_malloc(void*, size_t bytes) { return MMalloc(bytes); }
void core_free(void*, void* block, size_t) { MMfree(block); }

}  // namespace

// The record keeps this pair of callbacks, so aiger_reset returns its blocks through MMfree,
// matching the MMalloc they came from.
aiger* Aig_create_aiger(void) { return aiger_init_mem(nullptr, core_malloc, core_free); }

void Aig_init(TarvoEnv_ptr env) { OptsHandler_register_bool_option(OptsHandler_of(env), kNewEncoding, false, true); }

void Aig_quit(TarvoEnv_ptr env)
{
  OptsHandler_unregister_option(OptsHandler_of(env), kNewEncoding);
  // The key is present only after an AIGER file was read. The value is taken out before it is
  // destroyed, so the environment does not keep a dangling pointer.
  if (TarvoEnv_has_value(env, AIG2SMV_ENV_KEY)) Aig2Smv_destroy((Aig2Smv_ptr)TarvoEnv_remove_value(env, AIG2SMV_ENV_KEY));
}

// The stream is parsed before anything else is touched, so a failed read returns 1 with the
// previous model still in place.
int Aig_read_aig(TarvoEnv_ptr env, FILE* in, const char* file_name, bool relational, bool recognition)
{
  aiger* aig = Aig_create_aiger();
  const char* err = aiger_read_from_file(aig, in);
  // Null means success. The message belongs to the record, so it has to be printed before
  // aiger_reset frees it.
  if (err != nullptr) {
    StreamMgr_print_error(StreamMgr_of(env), "ERROR: %s\n", err);
    aiger_reset(aig);
    return 1;
  }
  CompileFlatten_init_flattener(env);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  Aig2Smv_ptr conv = Aig2Smv_create(st, aig);
  Aig2Smv_use_relational_representation(conv, relational);
  Aig2Smv_use_monitor_vars_recognition(conv, recognition);
  cmp_struct_set_read_model(cmps);
  FlatHierarchy_ptr fh = Aig2Smv_build_flat_hierarchy(conv);
  // The hierarchy of an earlier model is removed and destroyed first, which frees the slot for the
  // new one.
  if (TarvoEnv_has_value(env, ENV_FLAT_HIERARCHY)) {
    FlatHierarchy_destroy((FlatHierarchy_ptr)TarvoEnv_remove_value(env, ENV_FLAT_HIERARCHY));
  }
  TarvoEnv_set_value(env, ENV_FLAT_HIERARCHY, fh);
  cmp_struct_set_flatten_hrc(cmps);
  // Without a property database the specifications simply stay in the flat hierarchy.
  if (TarvoEnv_has_value(env, ENV_PROP_DB)) {
    PropDbAccessor_fill(PropDbAccessor_of(env), st, FlatHierarchy_get_spec(fh), FlatHierarchy_get_compute(fh),
                        FlatHierarchy_get_ltlspec(fh), FlatHierarchy_get_pslspec(fh), FlatHierarchy_get_invarspec(fh));
  }
  TraceMgr_register_layer(TraceMgr_of(env), "model");
  // The environment takes over the new converter; the next read or Aig_quit destroys it. Unlike on
  // the error path, aig is not reset here, because the stored converter was created from it.
  if (TarvoEnv_has_value(env, AIG2SMV_ENV_KEY)) Aig2Smv_destroy((Aig2Smv_ptr)TarvoEnv_remove_value(env, AIG2SMV_ENV_KEY));
  TarvoEnv_set_value(env, AIG2SMV_ENV_KEY, conv);
  set_input_file(OptsHandler_of(env), file_name);
  return 0;
}

// The encoder and the boolean machine are fetched without a presence test, so the model must be
// encoded before this call. The converter lives only for this call, while the list of names
// outlives it.
Olist_ptr Aig_write_aig(TarvoEnv_ptr env, bool binary, const char* name, const char* dir, const char* base,
                        Olist_ptr props)
{
  auto enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  auto fsm = (BoolSexpFsm_ptr)TarvoEnv_get_value(env, ENV_BOOL_FSM);
  Smv2Aig_ptr conv = Smv2Aig_create(enc, fsm);
  Olist_ptr written = Smv2Aig_write_aig(conv, binary, name, dir, base, props);
  Smv2Aig_destroy(conv);
  return written;
}

void Aig_functional_smv_to_aig(TarvoEnv_ptr env, EnvObject_ptr object, BoolSexpFsm_ptr fsm, const char* path,
                               const char* controllable)
{
  (void)env;
  FSmv2Aig_ptr conv = FSmv2Aig_create(object, fsm, controllable);
  FSmv2Aig_write_aig(conv, path, false);
  FSmv2Aig_destroy(conv);
}
