// Start and stop of the model compilation package: the compile status
// record, the environment's table of node types that may not be
// booleanised, and the sub-packages (symbol table, flattening, formula
// dependencies, predicates); its quit also drops the flat model of the
// environment.
#include "tarvo/core/compile/compile.h"

#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/pne/pne.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"

// Start-up that can be repeated. The status record is dropped and made anew on each call, while
// the machine builder and the booleanisation table are created just when their environment keys
// are unset, so a second call keeps what they already hold. Compile_quit removes both and clears
// the record.
void Compile_init(TarvoEnv_ptr env) {
  cmp_struct_quit(cmps);
  cmps = cmp_struct_init();
  if (!TarvoEnv_has_value(env, ENV_FSM_BUILDER)) TarvoEnv_set_value(env, ENV_FSM_BUILDER, FsmBuilder_create(env));
  if (!TarvoEnv_has_value(env, ENV_BOOLEANIZE_HASH)) TarvoEnv_set_value(env, ENV_BOOLEANIZE_HASH, new_assoc());
  SymbTablePkg_init(env);
  FlatteningPkg_init(env);
  DependencyPkg_init(env);
  PnePkg_init(env);
}

// After the table of types come the machines, then the flat hierarchy, the builder, the
// sub-packages and last the status record. Objects are taken out of the environment before they
// are destroyed, so no key is left pointing at freed memory, and a key that is not set is skipped.
// The options and the logger must still be registered here, because the messages go through them.
void Compile_quit(TarvoEnv_ptr env) {
  if (opt_verbose_level_gt(OptsHandler_of(env), 2)) {
    Logger_log((Logger_ptr)TarvoEnv_get_value(env, ENV_LOGGER), "Shutting down the compiler...\n");
  }
  if (TarvoEnv_has_value(env, ENV_BOOLEANIZE_HASH)) free_assoc((hash_ptr)TarvoEnv_remove_value(env, ENV_BOOLEANIZE_HASH));
  // The machines of the model, whoever built them, go with the compiler
  // (they hold BDDs: while the decision diagram manager still exists).
  Logger_ptr logger = (Logger_ptr)TarvoEnv_get_value(env, ENV_LOGGER);
  const bool verbose = opt_verbose_level_gt(OptsHandler_of(env), 1);
  if (TarvoEnv_has_value(env, ENV_BDD_FSM)) {
    auto fsm = (BddFsm_ptr)TarvoEnv_remove_value(env, ENV_BDD_FSM);
    if (verbose) Logger_log(logger, "Forcing destruction of previoulsy created BDD FSM...\n");
    BddFsm_destroy(fsm);
  }
  if (TarvoEnv_has_value(env, ENV_BOOL_FSM)) {
    auto fsm = (BoolSexpFsm_ptr)TarvoEnv_remove_value(env, ENV_BOOL_FSM);
    if (verbose) Logger_log(logger, "Forcing destruction of previoulsy created BOOL FSM...\n");
    BoolSexpFsm_destroy(fsm);
  }
  if (TarvoEnv_has_value(env, ENV_SEXP_FSM)) {
    auto fsm = (SexpFsm_ptr)TarvoEnv_remove_value(env, ENV_SEXP_FSM);
    if (verbose) Logger_log(logger, "Forcing destruction of previoulsy created SEXP FSM...\n");
    SexpFsm_destroy(fsm);
  }
  if (TarvoEnv_has_value(env, ENV_FLAT_HIERARCHY)) {
    FlatHierarchy_destroy((FlatHierarchy_ptr)TarvoEnv_remove_value(env, ENV_FLAT_HIERARCHY));
  }
  // The builder's cached machines hold BDDs: it goes while the decision
  // diagram manager still exists.
  if (TarvoEnv_has_value(env, ENV_FSM_BUILDER)) {
    FsmBuilder_destroy((FsmBuilder_ptr)TarvoEnv_remove_value(env, ENV_FSM_BUILDER));
  }
  DependencyPkg_quit(env);
  FlatteningPkg_quit(env);
  SymbTablePkg_quit(env);
  PnePkg_quit(env);
  CompileFlatten_quit_flattener(env);
  cmp_struct_quit(cmps);
  // Compile_print_usage tests this pointer for null, and the next Compile_init passes it to
  // cmp_struct_quit, so it must not keep the address of the released record.
  cmps = nullptr;
}

// The result is 0 on every path, so a model that is not built shows up as a message on the error
// stream and not in the return value.
int Compile_print_usage(TarvoEnv_ptr env, OStream_ptr out) {
  const std::string rule(70, '#');
  OStream_printf(out, "%s\n", rule.c_str());
  // The CPU statistics go straight to the underlying FILE, so text held by the stream is pushed
  // out first to keep the rule above them.
  OStream_flush(out);
  util_print_cpu_stats(OStream_get_stream(out));
  OStream_printf(out, "%s\n", rule.c_str());
  OStream_printf(out, "BDD statistics\n");
  OStream_printf(out, "--------------------\n");
  auto* dd = (DDMgr_ptr)TarvoEnv_get_value(env, ENV_DD_MGR);
  // Without a decision diagram manager the count is reported as 0 instead of being asked for.
  OStream_printf(out, "BDD nodes allocated: %d\n", dd != nullptr ? (int)get_dd_nodes_allocated(dd) : 0);
  OStream_printf(out, "--------------------\n");
  OStream_flush(out);
  auto* streams = (StreamMgr_ptr)TarvoEnv_get_value(env, ENV_STREAM_MANAGER);
  auto* opts = (OptsHandler_ptr)TarvoEnv_get_value(env, ENV_OPTS_HANDLER);
  // The cases are tried in order: cone of influence suppresses the machine report even for a built
  // model, and the null test on cmps comes before the build check. A built model with no BDD
  // machine registered prints nothing more.
  if (opt_cone_of_influence(opts)) {
    StreamMgr_print_error(streams, "WARNING: Model Statistics is not currently available\n");
    StreamMgr_print_error(streams, "if cone of influence reduction has been enabled.\n");
  } else if (cmps == nullptr || Compile_check_if_model_was_built(env, nullptr, false) != 0) {
    StreamMgr_print_error(streams, "The BddFsm has not been built. Use the command \"go\" to build it.\n");
  } else if (TarvoEnv_has_value(env, ENV_BDD_FSM)) {
    BddFsm_print_info((BddFsm_ptr)TarvoEnv_get_value(env, ENV_BDD_FSM), out);
  }
  return 0;
}
