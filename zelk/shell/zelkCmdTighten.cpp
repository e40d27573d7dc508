// Tightening commands: zelk_tighten_contract_refinement (one refined
// contract, top-down or bottom-up) and _zelk_generate_tighten_script
// (scripts that check, tighten and check again every refined contract).
#include <cstdlib>
#include <cstring>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkEnvKeys.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/ZelkTighten.h"
#include "zelk/core/dumpers/ZelkOutputMgr.h"
#include "zelk/core/utils/ZelkCommand.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkWarning.h"
#include "zelk/core/zelkPkg.h"
#include "zelk/shell/zelkCmdOpts.h"

// Runs the two tightening commands of the shell and publishes a ZelkCommand record for each, which
// ties a name, option letters and help text to its handler. Both handlers work inside
// ErrorMgr_protect, so an error raised in the body comes back as a false result and the clean-up
// after the body still runs. The first handler resolves the component and the contract, opens a
// report and hands them to the tightening engine through a dumper. The second settles the name of
// the model and leaves the rest to the script generator.
int zelk_cmd_zelk_tighten_contract_refinement(TarvoEnv_ptr env, int argc, char** argv)
{
  ZelkCmdOpts_ptr opts = ZelkCmdOpts_create_for(env, "zelk_tighten_contract_refinement");
  StreamMgr_ptr streams = StreamMgr_of(env);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  // Starts as failure, so a body that is left early cannot pass for a success; only the tightening
  // call replaces it.
  int status = 1;
  bool usage = false;
  // Declared outside the protected body because the lambda fills them and the clean-up needs them
  // afterwards. Null means that the body stopped before creating them.
  ZelkOutputMgr_ptr output = nullptr;
  TightenContractRefinemDumper_ptr dumper = nullptr;
  const bool ok = ErrorMgr_protect(errors, [&] {
    const int r = ZelkCmdOpts_get_opts(opts, argc, argv);
    // The usage outcome returns normally from the body, so ok becomes true and the usage flag
    // alone tells it from a finished run.
    if (r == 2) {
      usage = true;
      return;
    }
    if (r != 0) ErrorMgr_tarvo_exit(errors, 1);
    // -o also names the tightened specifications (<file><n>.jov), so it is
    // meaningful for text output too: no warning about it.
    ZelkCmdOpts_precondition_fileformat(opts);
    auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE);
    // Read before zelk_cmd_current_zelk is called, so it describes the state before this command
    // asked for the specification, and the level 3 message is logged only if it was built by then.
    const bool built = ZelkCmdState_is_zelk_built(state);
    ZelkSpec_ptr spec = zelk_cmd_current_zelk(opts);
    if (built && opt_verbose_level_ge(OptsHandler_of(env), 3) && TarvoEnv_has_value(env, ZELK_ENV_LOGGER)) {
      Logger_log((Logger_ptr)TarvoEnv_get_value(env, ZELK_ENV_LOGGER), "zelk already built\n");
    }
    switch (ZelkTimeDomain_get_time_domain(env)) {
      case ZELK_TIME_HYBRID:
        Zelk_warning_or_error_message(env, false, "ERROR: continuous time is not supported yet.\n");
        break;
      case ZELK_TIME_TIMED:
        Zelk_warning_or_error_message(env, false, "ERROR: timed time is not supported yet.\n");
        break;
      default: break;
    }
    // No -g, or "w", keeps top-down; "s" selects bottom-up; any other text is an error. The null
    // tests come first because strcmp must not receive a null pointer.
    const char* g = ZelkCmdOpts_get_string(opts, 'g');
    int approach = ZELK_TIGHTEN_TOP_DOWN;
    if (g != nullptr && strcmp(g, "s") == 0) {
      approach = ZELK_TIGHTEN_BOTTOM_UP;
    } else if (g != nullptr && strcmp(g, "w") != 0) {
      StreamMgr_print_error(streams, "Error: the specified tighen approach '%s' is not valid\n", g);
      ErrorMgr_tarvo_exit(errors, 1);
    }
    const char* cname = ZelkCmdOpts_get_string(opts, 'C');
    if (cname == nullptr) {
      StreamMgr_print_error(streams, "Error: no contract was specified\n");
      ErrorMgr_tarvo_exit(errors, 1);
    }
    const char* comp_name = ZelkCmdOpts_get_string(opts, 'c');
    // The system component is the default. With -C k alone, k is looked up in the system
    // component; with -c A -C k it is looked up in A.
    ZelkComponent_ptr component = ZelkSpec_get_system(spec);
    if (comp_name != nullptr) {
      component = ZelkSpec_get_component(spec, Zelk_atom(env, comp_name));
      // The lines after each of these tests use the tested pointer, so the error exit must not
      // return to them.
      if (component == nullptr) {
        StreamMgr_print_error(streams, "\nThe component name '%s' does not exist in the input spec. \n", comp_name);
        ErrorMgr_tarvo_exit(errors, 1);
      }
    }
    ZelkContract_ptr contract = ZelkComponent_get_contract(component, Zelk_atom(env, cname));
    if (contract == nullptr) {
      if (comp_name != nullptr) {
        StreamMgr_print_error(streams, "Error: the specified contract '%s' does not belong to component '%s'\n", cname,
                              comp_name);
      } else {
        StreamMgr_print_error(streams, "Error: the specified contract '%s' does not belong to the system component\n",
                              cname);
      }
      ErrorMgr_tarvo_exit(errors, 1);
    }
    if (!ZelkComponent_is_contract_refined(component, contract)) {
      // The name is a heap string owned here. It is freed before the error exit because nothing
      // after that exit runs.
      char* name = ZelkComponent_get_name_as_string(component);
      StreamMgr_print_error(streams, "\nThe specified contract '%s' is not refined in component '%s'\n", cname, name);
      free(name);
      ErrorMgr_tarvo_exit(errors, 1);
    }
    // The report goes to the file -o names; in text format the results are
    // printed on the error stream and the file is left empty.
    output = ZelkOutputMgr_create(env, ZelkCmdOpts_get_int(opts, 'f'));
    ZelkOutputMgr_set_output_filename(output, ZelkCmdOpts_get_string(opts, 'o'));
    ZelkOutputMgr_begin(output);
    dumper = TightenContractRefinemDumper_create(spec, output);
    // The report's file name is the prefix of the tightened specifications
    // (the generated scripts check "<report>1.jov").
    const char* report = ZelkCmdOpts_get_string(opts, 'o');
    // With -o rep the prefix is rep, which leads to rep1.jov. Without -o, or with "-", there is no
    // file name to build on and no prefix is set.
    if (report != nullptr && strcmp(report, "-") != 0) TightenContractRefinemDumper_set_spec_prefix(dumper, report);
    TightenContractRefinemDumper_begin(dumper);
    status = ZelkTightenContractRefinem_tighten_contract(spec, contract, component, approach,
                                                         ZelkCmdOpts_get_flag(opts, 's'), dumper);
    TightenContractRefinemDumper_end(dumper);
    ZelkOutputMgr_end_or_leave(output);
  });
  // Reached after success, usage and error alike. The dumper goes before the output it was created
  // on.
  if (dumper != nullptr) TightenContractRefinemDumper_destroy(dumper);
  if (output != nullptr) ZelkOutputMgr_destroy(output);
  ZelkCmdOpts_destroy(opts);
  // Tested before the other outcomes, since status still holds its initial 1 here and the usage
  // case would be returned as a failure.
  if (usage) return 2;
  if (!ok) {
    StreamMgr_print_error(streams, "Error: a problem occured during %s\n", argv[0]);
    return 1;
  }
  return status;
}

// In the letters a colon marks an option that takes a value, so -C, -c, -g, -i, -f and -o need one
// while -h and -s are flags.
extern const ZelkCommand ZelkCommand_zelk_tighten_contract_refinement = {
    .name = "zelk_tighten_contract_refinement",
    .handler = zelk_cmd_zelk_tighten_contract_refinement,
    .letters = "C:hc:g:i:f:o:s",
    .synopsis = "-C <string> [-h] [-O <string>] [-g <string>] [-i <file>] [-f <string>] [-o <file>] [-s]",
    .title = "tighten a contract refinement.",
    .description = "Looks for weaker assumptions of the refined contract and weaker\n"
                   "guarantees of the refining sub-contracts (top-down), or stronger\n"
                   "guarantees and stronger assumptions (bottom-up), that keep the\n"
                   "refinement correct. Discrete time only (set zelk_discrete_time).",
    .task = "Refinement",
};

int zelk_cmd_zelk_generate_tighten_script(TarvoEnv_ptr env, int argc, char** argv)
{
  ZelkCmdOpts_ptr opts = ZelkCmdOpts_create_for(env, "_zelk_generate_tighten_script");
  int status = 1;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    // Any non-zero parse result ends as an error here, the 2 included that the handler above
    // passes on as its own return value.
    if (ZelkCmdOpts_get_opts(opts, argc, argv) != 0) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    ZelkSpec_ptr spec = zelk_cmd_current_zelk(opts);
    const char* file = ZelkCmdOpts_get_string(opts, 'i');
    // The name comes from -i, else from the model recorded in the command state, else it is the
    // word "stdin".
    if (file == nullptr) {
      auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE);
      file = ZelkCmdState_get_jov_model(state);
    }
    status = ZelkTightenContractRefinem_generate_script(spec, file != nullptr ? file : "stdin",
                                                         ZelkCmdOpts_get_flag(opts, 's'));
  });
  ZelkCmdOpts_destroy(opts);
  // An error in the body and a non-zero status from the generator are treated alike: the package
  // state is reset and the caller sees 1.
  if (!ok || status != 0) {
    ZelkPkg_state_env_reset(env);
    return 1;
  }
  return 0;
}

extern const ZelkCommand ZelkCommand_zelk_generate_tighten_script = {
    .name = "_zelk_generate_tighten_script",
    .handler = zelk_cmd_zelk_generate_tighten_script,
    .letters = "hi:s",
    .synopsis = "[-h] [-i <file>]",
    .title = "write scripts that tighten every\n"
             "contract refinement",
    .description = "Writes, for every refined contract, a command script that checks its\n"
                   "refinement, tightens it top-down and bottom-up, and checks the\n"
                   "tightened specifications again.",
    .help_entry = false,
    .task = "Other hidden commands",
};
