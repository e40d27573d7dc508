// Two hidden commands that rewrite a specification and write it back in the
// contract language: _zelk_split_contracts (every contract of the system
// component split into one contract per conjunct of its guarantee, written
// to "tmp.jov") and _zelk_write_constraint_2_behaviour_model (the CONSTRAINT
// of every refined component turned into behaviour).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/shell/cmd/cmd.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/parser/zelkParser.h"
#include "zelk/core/utils/ZelkCommand.h"
#include "zelk/core/utils/ZelkWarning.h"
#include "zelk/shell/zelkCmdOpts.h"

// Rewrites a contract specification and writes the outcome to a file. One command reads a model
// itself and writes it with the system component's contracts split, so it does nothing but warn
// when a model is already built. The other works the opposite way, on the model held by the
// command state, and writes a transformed copy through an output file that must be committed. Both
// start from a failing status, which becomes 0 only near the end of the protected body.
int zelk_cmd_zelk_split_contracts(TarvoEnv_ptr env, int argc, char** argv)
{
  auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE);
  // This return comes before the options are created, so there is nothing to release, and the
  // arguments are not looked at. The warning needs verbosity 1 or higher, but the result is 0
  // either way.
  if (ZelkCmdState_is_zelk_built(state)) {
    if (opt_verbose_level_ge(OptsHandler_of(env), 1)) {
      StreamMgr_print_error(StreamMgr_of(env), "warning: the zelk model has already been built\n");
    }
    return 0;
  }
  ZelkCmdOpts_ptr opts = ZelkCmdOpts_create_for(env, "_zelk_split_contracts");
  int status = 1;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    const int r = ZelkCmdOpts_get_opts(opts, argc, argv);
    if (r != 0) {
      status = r;
      return;
    }
    ZelkCmdOpts_precondition_jov(opts);
    const char* path = ZelkCmdOpts_get_string(opts, 'i');
    const int read = ZelkParser_ReadJOVFromFile(env, path, false);
    if (read != 0) {
      status = read;
      return;
    }
    // The path is recorded only after the file has been read successfully, so a failed read does
    // not change the model path in the state.
    ZelkCmdState_set_jov_model(state, path);
    ZelkSpec_ptr spec = zelk_cmd_compile_zelk(opts);
    if (ZelkSpec_print_model_tl_contracts_guarantee_conjucts_splitted(spec) != 0) {
      Zelk_warning_or_error_message(env, false, "Error: file %s cannot be written\n", "tmp.jov");
    }
    status = 0;
  });
  ZelkCmdOpts_destroy(opts);
  // The reader's own code is passed on: if it returns 2, so does the command. A raised error gives
  // 1.
  return ok ? status : 1;
}

extern const ZelkCommand ZelkCommand_zelk_split_contracts = {
    .name = "_zelk_split_contracts",
    .handler = zelk_cmd_zelk_split_contracts,
    .letters = "hi:",
    .synopsis = "[-h] [-i <file>]",
    .title = "split the contracts of the system\n"
             "component",
    .description = "Writes to tmp.jov the specification in which every contract of the\n"
                   "system component is split into one contract per conjunct of its\n"
                   "guarantee.",
    .help_entry = false,
    .task = "Other hidden commands",
};

// Opens the target, builds a converted copy of the current specification, prints it and commits
// the file. The output scope and the copy are declared outside the protected body so that they can
// still be released after an error.
int zelk_cmd_write_constraint2behaviour_model(TarvoEnv_ptr env, int argc, char** argv)
{
  ZelkCmdOpts_ptr opts = ZelkCmdOpts_create_for(env, "_zelk_write_constraint_2_behaviour_model");
  int status = 1;
  OutFileScope out;  // written completely or not at all
  ZelkSpec_ptr copy = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    if (ZelkCmdOpts_get_opts(opts, argc, argv) != 0) return;
    auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE);
    if (!ZelkCmdState_is_zelk_built(state)) {
      Zelk_warning_or_error_message(env, false, "zelk model must be read before\n");
    }
    const char* name = ZelkCmdOpts_get_string(opts, 'o');
    // No -o and "-o -" both mean tmp.jov; this command does not write to standard output.
    if (name == nullptr || strcmp(name, "-") == 0) name = "tmp.jov";
    // A leading "~" is expanded, as for every file a command opens; a file
    // that cannot be opened is reported by its name and the system's reason.
    char* path = util_tilde_expand(name);
    out.reset(OutFile_try_open(env, path));
    // The message needs both errno and path, so it is printed right after the attempt to open and
    // before path is freed. The second test below then leaves for the same reason, once the string
    // has been released.
    if (out.get() == nullptr) StreamMgr_print_error(StreamMgr_of(env), "%s: %s\n", path, strerror(errno));
    free(path);
    if (out.get() == nullptr) return;
    // The conversion yields a separate object, which this function destroys below; the
    // specification in the state is still owned there.
    copy = ZelkSpec_constraint2behaviour(ZelkCmdState_get_zelk(state));
    ZelkSpec_print(copy, out.stream());
    // Printing alone is not success: the status becomes 0 only if the commit succeeds.
    status = out.commit() ? 0 : 1;
  });
  if (copy != nullptr) ZelkSpec_destroy(copy);
  ZelkCmdOpts_destroy(opts);
  return ok ? status : 1;
}

// Unlike the regular commands, the two rewriting commands set help_entry to false explicitly.
extern const ZelkCommand ZelkCommand_zelk_write_constraint_2_behaviour_model = {
    .name = "_zelk_write_constraint_2_behaviour_model",
    .handler = zelk_cmd_write_constraint2behaviour_model,
    .letters = "ho:",
    .synopsis = "[-h] [-o <fname>]",
    .title = "write the specification\n"
             "with constraints turned into behaviour",
    .description = "Writes the current specification with the CONSTRAINT of every refined\n"
                   "component turned into behaviour (to tmp.jov without -o).",
    .help_entry = false,
    .task = "Other hidden commands",
};
