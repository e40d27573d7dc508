// Test-only driver: reads a model file, builds its BDD machine and checks
// every INVARSPEC, CTLSPEC, LTLSPEC, PSLSPEC and COMPUTE of the model with
// the BDD engines, printing each verdict and each counterexample through
// the trace plug-ins.
//
// Usage: bdd_check [-s strategy] [-turns n] [-alg classic|een-sorensson] [-k bound] [-v level] [-reach 0|1]
//                  [-p method] [-noce] [-ag] [-dynamic] model.smv
//   -s: invariant strategy (forward, backward, forward-backward, bdd-bmc);
//       with bdd-bmc the boolean model and the BMC machine are built too,
//       so that bounded model checking can take the search over
//   -turns: with bdd-bmc, the BDD steps before it does (the threshold of
//       the step-count heuristic)
//   -p: partition method (Monolithic, Threshold, Iwls95CP)
//   -ag: AG-only search (with forward search)
//   -dynamic: dynamic variable reordering on
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/mc/mc.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/exec/BDDTraceExecutor.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"

namespace {

int usage() {
  fprintf(stderr,
          "usage: bdd_check [-s strategy] [-turns n] [-alg classic|een-sorensson] [-k bound] [-v level] [-reach 0|1] [-p method] [-noce] [-ag] [-dynamic] "
          "model.smv\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* model = nullptr;
  const char* strategy = nullptr;
  const char* partition = nullptr;
  const char* invar_alg = nullptr;
  int verbose = 0, reach = -1, turns = -1, bmc_length = -1;
  bool noce = false, ag = false, dynamic = false;
  for (int k = 1; k < argc; ++k) {
    std::string a = argv[k];
    if (a == "-s" && k + 1 < argc) strategy = argv[++k];
    else if (a == "-p" && k + 1 < argc) partition = argv[++k];
    else if (a == "-v" && k + 1 < argc) verbose = atoi(argv[++k]);
    else if (a == "-turns" && k + 1 < argc) turns = atoi(argv[++k]);
    else if (a == "-alg" && k + 1 < argc) invar_alg = argv[++k];
    else if (a == "-k" && k + 1 < argc) bmc_length = atoi(argv[++k]);
    else if (a == "-reach" && k + 1 < argc) reach = atoi(argv[++k]);
    else if (a == "-noce") noce = true;
    else if (a == "-ag") ag = true;
    else if (a == "-dynamic") dynamic = true;
    else if (a[0] != '-' && model == nullptr) model = argv[k];
    else return usage();
  }
  if (model == nullptr) return usage();

  TarvoCore_init_data();
  TarvoEnv_ptr env = TarvoEnv_create();
  TarvoCore_init(env, nullptr, 0);
  OptsHandler_ptr opts = OptsHandler_of(env);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  unset_batch(opts);
  // The variable order comes from the declarations.
  set_bdd_static_order_heuristics(opts, 0);
  set_verbose_level(opts, verbose);
  if (reach == 0) unset_use_reachable_states(opts);
  if (dynamic) set_dynamic_reorder(opts);
  if (noce) unset_counter_examples(opts);
  else set_counter_examples(opts);
  if (ag) {
    set_ag_only(opts);
    set_forward_search(opts);
  }
  if (strategy != nullptr) {
    static const char* const names[] = {"forward", "backward", "forward-backward", "bdd-bmc"};
    int code = -1;
    for (int k = 0; k < 4; ++k)
      if (strcmp(names[k], strategy) == 0) code = k;
    if (code < 0) return usage();
    set_check_invar_strategy(opts, code);
  }
  const bool bdd_bmc = strategy != nullptr && strcmp(strategy, "bdd-bmc") == 0;
  if (turns >= 0) set_check_invar_bddbmc_heuristic_threshold(opts, turns);
  if (partition != nullptr) {
    static const char* const names[] = {"Monolithic", "Threshold", "Iwls95CP"};
    int code = -1;
    for (int k = 0; k < 3; ++k)
      if (strcmp(names[k], partition) == 0) code = k;
    if (code < 0) return usage();
    set_partition_method(opts, code);
  }

  int status = 0;
  FsmBuilder_ptr builder = nullptr;
  const bool ok = ErrorMgr_protect(errors, [&] {
    if (Parser_ReadSMVFromFile(env, model) != 0) {
      status = 1;
      return;
    }
    if (CompileFlatten_flatten_smv(env, true) != 0) {
      status = 1;
      return;
    }
    Compile_encode_variables(env, nullptr, false);
    auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
    auto enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
    builder = FsmBuilder_create(env);
    SexpFsm_ptr sexp = FsmBuilder_create_scalar_sexp_fsm(builder, fh, FlatHierarchy_get_vars(fh));
    TarvoEnv_set_value(env, ENV_SEXP_FSM, sexp);
    BddFsm_ptr fsm = FsmBuilder_create_bdd_fsm(builder, enc, sexp, (TransType)get_partition_method(opts));
    TarvoEnv_set_value(env, ENV_BDD_FSM, fsm);
    cmp_struct_set_build_model(cmps);
    if (bdd_bmc) {
      // The machine bounded model checking takes the search over with.
      if (Compile_create_boolean_model(env) != 0 || Bmc_Pkg_bmc_setup(env, false) != 0) {
        status = 1;
        return;
      }
      if (invar_alg != nullptr) set_bmc_invar_alg(opts, invar_alg);
      if (bmc_length >= 0) set_bmc_pb_length(opts, bmc_length);
    }
    PropDbAccessor_ptr db = PropDbAccessor_of(env);
    for (PropType type : {Prop_Ctl, Prop_Compute, Prop_Ltl, Prop_Psl, Prop_Invar}) {
      PropDbAccessor_verify_all_type(db, type);
    }
    // Every counterexample is replayed on the model by the BDD executor.
    TraceMgr_ptr traces = TraceMgr_of(env);
    BDDCompleteTraceExecutor_ptr exec = BDDCompleteTraceExecutor_create(fsm, enc);
    BaseTraceExecutor_set_output_stream((BaseTraceExecutor_ptr)exec, fopen("/dev/null", "w"));
    for (int k = 0; k < TraceMgr_get_size(traces); ++k) {
      if (Trace_get_type(TraceMgr_get_trace_at_index(traces, k)) != TRACE_TYPE_CNTEXAMPLE) {
        StreamMgr_print_output(streams, "-- trace %d is no counterexample: not replayed\n", k + 1);
        continue;
      }
      int steps = 0;
      const bool ok = CompleteTraceExecutor_execute((CompleteTraceExecutor_ptr)exec, TraceMgr_get_trace_at_index(traces, k),
                                                    &steps);
      StreamMgr_print_output(streams, "-- replay of trace %d: %s (%d steps)\n", k + 1,
                             ok ? "an execution of the model" : "NOT an execution of the model", steps);
    }
    BDDCompleteTraceExecutor_destroy(exec);
  });
  if (!ok) status = 1;
  StreamMgr_flush_streams(streams);
  if (TarvoEnv_has_value(env, ENV_BDD_FSM)) BddFsm_destroy((BddFsm_ptr)TarvoEnv_remove_value(env, ENV_BDD_FSM));
  if (TarvoEnv_has_value(env, ENV_SEXP_FSM)) SexpFsm_destroy((SexpFsm_ptr)TarvoEnv_remove_value(env, ENV_SEXP_FSM));
  if (builder != nullptr) FsmBuilder_destroy(builder);
  TarvoCore_quit_extended(env, false);
  TarvoEnv_destroy(env);
  return status;
}
