// _zelk_generate_miter: the miter of the specification and its leaf models
// (-a auto, the default: concrete; -a mod_abs: modular abstraction).
#include <libgen.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/shell/cmd/cmd.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkMiter.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/dumpers/CheckRefinementDumper.h"
#include "zelk/core/dumpers/ZelkOutputMgr.h"
#include "zelk/core/prop/CheckRefinementResult.h"
#include "zelk/core/utils/ZelkCommand.h"
#include "zelk/core/utils/ZelkWarning.h"
#include "zelk/shell/zelkCmdOpts.h"

// The directory of a file as dirname gives it, with "/" appended, when the
// path has a slash; "." otherwise.
static std::string directory_of(const char* file)
{
  if (file == nullptr || strchr(file, '/') == nullptr) return ".";
  std::string copy = file;
  return std::string(dirname(copy.data())) + "/";
}

int Zelk_Cmd_zelk_generate_miter(TarvoEnv_ptr env, int argc, char** argv)
{
  ZelkCmdOpts_ptr opts = ZelkCmdOpts_create_for(env, "_zelk_generate_miter");
  StreamMgr_ptr streams = StreamMgr_of(env);
  FILE* out = nullptr;
  OutFileScope out_file;  // -o: written completely or not at all
  ZelkOutputMgr_ptr manager = nullptr;
  CheckRefinementResult_ptr result = nullptr;
  CheckRefinementDumper_ptr dumper = nullptr;
  int status = 1;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    if (ZelkCmdOpts_get_opts(opts, argc, argv) != 0) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    const bool abstraction = ZelkCmdOpts_get_int(opts, 'a') == 0;
    const char* map = ZelkCmdOpts_get_string(opts, 'm');
    if (map != nullptr) {
      FILE* probe = Cmd_FileOpen(env, map, "r", nullptr, false);
      if (probe == nullptr) Zelk_warning_or_error_message(env, false, "Mapping file %s could not be opened\n", map);
      if (probe != stdin) fclose(probe);
    }
    // The output of the transformed specification (standard output by
    // default). The option parser has already refused an -o that cannot be
    // written ("Error: file %s cannot be written"); an open that fails here
    // all the same ends the command, as going on would report success with
    // the specification lost (-o no_such_dir/miter.jov).
    const char* o = ZelkCmdOpts_get_string(opts, 'o');
    if (o == nullptr || strcmp(o, "-") == 0) {
      out = StreamMgr_get_output_stream(streams);
    } else {
      char* path = util_tilde_expand(o);
      out_file.reset(OutFile_open(env, path));
      free(path);
      if (out_file.get() == nullptr) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
      out = out_file.stream();
    }
    const bool timed = OptsHandler_get_bool_option_value(OptsHandler_of(env), ZELK_TIMED);
    if (!OptsHandler_get_bool_option_value(OptsHandler_of(env), ZELK_DISCRETE_TIME) && !timed) {
      Zelk_warning_or_error_message(env, false, "ERROR: continuous time is not supported yet.\n");
    }
    if (timed) Zelk_warning_or_error_message(env, false, "ERROR: timed time is not supported yet.\n");
    if (map == nullptr) {
      StreamMgr_print_error(streams, "ERROR: map file not provided.\n");
      ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    }
    ZelkSpec_ptr spec = zelk_cmd_current_zelk(opts);
    const char* file = ZelkCmdOpts_get_string(opts, 'i');
    if (file == nullptr) file = ZelkCmdState_get_jov_model((ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE));
    const std::string dir = directory_of(file);
    manager = ZelkOutputMgr_create(env, 1);
    ZelkOutputMgr_begin(manager);
    result = CheckRefinementResult_create(spec);
    dumper = CheckRefinementDumper_create(env, manager, result);
    CheckRefinementDumper_begin(dumper);
    status = ZelkMiter_generate_miter(spec, dir.c_str(), manager, abstraction, out, map, nullptr);
    if (out_file.get() != nullptr && status == 0) out_file.commit_or_leave(env);
    ZelkOutputMgr_end_or_leave(manager);
  });
  if (manager != nullptr) ZelkOutputMgr_destroy(manager);
  if (dumper != nullptr) CheckRefinementDumper_destroy(dumper);
  if (result != nullptr) CheckRefinementResult_destroy(result);
  ZelkCmdOpts_destroy(opts);
  return ok ? status : 1;
}

extern const ZelkCommand ZelkCommand_zelk_generate_miter = {
    .name = "_zelk_generate_miter",
    .handler = Zelk_Cmd_zelk_generate_miter,
    .letters = "hi:a:o:m:",
    .synopsis = "[-h] [-i <file>] [-o <file>] [-m <file>] [-a <string>]",
    .title = "miter of a specification and its leaf\n"
             "implementations",
    .description = "Builds a specification in which every leaf component appears twice, a\n"
                   "reference copy and a faulty copy, with their outputs compared; the leaf\n"
                   "models are copied with their fault variables, and the fault list, the\n"
                   "new mapping file and (with modular abstraction) a variable ordering\n"
                   "are written beside the mapping file. Discrete time only\n"
                   "(set zelk_discrete_time).",
    .task = "Fault trees and safety",
};
