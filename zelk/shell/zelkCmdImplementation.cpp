// Implementation commands: the contracts of a leaf component checked on an
// implementation model.
#include <string>

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/opt/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkImplementation.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/dumpers/ZelkOutputMgr.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/zelkPkg.h"
#include "zelk/shell/zelkCmdOpts.h"

void zelk_cmd_parse_jov_model(ZelkCmdOpts_ptr opts);
ZelkSpec_ptr zelk_cmd_compile_zelk(ZelkCmdOpts_ptr opts);

int Zelk_Cmd_zelk_check_implementation(TarvoEnv_ptr env, int argc, char** argv)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  if (opt_zelk_old_smv_format(env) && ZelkTimeDomain_get_time_domain(env) != ZELK_TIME_DISCRETE) {
    StreamMgr_print_error(streams, "Using the old SMV format is supported only in discrete time!\n");
    return 1;
  }
  ZelkCmdOpts_ptr opts = ZelkCmdOpts_create(
      env, argv[0], "c:C:f:hi:I:o:k:l:a:t:",
      "-I <file> [-C <string>] [-h] [-i <file>] [-c <name>] [-k <int>] [-l <int>] [-a <string> [-t <id>]] "
      "[-f (text|xml)] [-o <file>]");
  ZelkOutputMgr_ptr manager = nullptr;
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  int status = 0;
  const bool ok = ErrorMgr_protect(errors, [&] {
    const int r = ZelkCmdOpts_get_opts(opts, argc, argv);
    if (r == 2) {
      status = 2;
      return;
    }
    if (r != 0) ErrorMgr_tarvo_exit(errors, 1);
    if (cmp_struct_get_read_model(cmps) != 0) {
      StreamMgr_print_error(streams, "Error: an SMV model has been read.\nIssue reset in order to use the zelk features\n");
      ErrorMgr_tarvo_exit(errors, 1);
    }
    ZelkCmdOpts_precondition_impl_file(opts);
    const char* comp_name = ZelkCmdOpts_default_component(opts);
    ZelkCmdOpts_precondition_output_fileformat(opts);
    ZelkCmdOpts_precondition_fileformat(opts);
    ZelkCmdOpts_precondition_bound(opts);
    auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE);
    ZelkSpec_ptr spec;
    if (ZelkCmdState_is_zelk_built(state)) {
      ZelkCmdOpts_precondition_jov(opts);
      spec = ZelkCmdState_get_zelk(state);
    } else {
      zelk_cmd_parse_jov_model(opts);
      spec = zelk_cmd_compile_zelk(opts);
    }
    ZelkComponent_ptr component =
        comp_name != nullptr ? ZelkSpec_get_component(spec, Zelk_atom(env, comp_name)) : nullptr;
    if (component == nullptr) {
      StreamMgr_print_error(streams, "Error: The specified component %s does not belong to the zelk specification\n",
                            comp_name != nullptr ? comp_name : "");
      ErrorMgr_tarvo_exit(errors, 1);
    }
    if (!ZelkComponent_is_leaf(component)) {
      StreamMgr_print_error(streams, "Error: component %s is not a leaf as it should be\n", comp_name);
      ErrorMgr_tarvo_exit(errors, 1);
    }
    const char* contract_name = ZelkCmdOpts_get_string(opts, 'C');
    ZelkContract_ptr contract = nullptr;
    if (contract_name != nullptr) {
      contract = ZelkComponent_get_contract(component, Zelk_atom(env, contract_name));
      if (contract == nullptr) {
        StreamMgr_print_error(streams, "Error: the specified contract %s does not belong to component %s\n",
                              contract_name, comp_name);
        ErrorMgr_tarvo_exit(errors, 1);
      }
    }
    const int algorithm = ZelkCmdOpts_precondition_algorithm(opts, spec);
    manager = ZelkOutputMgr_create(env, ZelkCmdOpts_get_int(opts, 'f'));
    ZelkOutputMgr_set_output_filename(manager, ZelkCmdOpts_get_string(opts, 'o'));
    ZelkOutputMgr_begin(manager);
    ZelkImplementation_check_file(spec, component, contract, ZelkCmdOpts_get_string(opts, 'I'), algorithm,
                                  ZelkCmdOpts_get_int(opts, 'k'), manager);
  });
  if (manager != nullptr && ZelkOutputMgr_end(manager) != 0) status = 1;
  if (manager != nullptr) ZelkOutputMgr_destroy(manager);
  ZelkCmdOpts_destroy(opts);
  StreamMgr_reset_indent_size(streams);
  if (!ok) return 1;
  return status;
}
