// _zelk_generate_miter: the miter of the specification and its leaf models
// (-a auto, the default: concrete; -a mod_abs: modular abstraction).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/shell/cmd/cmd.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkMiter.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/utils/ZelkCommand.h"
#include "zelk/core/utils/ZelkWarning.h"
#include "zelk/shell/zelkCmdOpts.h"

int Zelk_Cmd_zelk_generate_miter(TarvoEnv_ptr env, int argc, char** argv)
{
  ZelkCmdOpts_ptr opts = ZelkCmdOpts_create_for(env, "_zelk_generate_miter");
  StreamMgr_ptr streams = StreamMgr_of(env);
  FILE* out = nullptr;
  OutFileScope out_file;  // -o: written completely or not at all
  int status = 1;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    if (ZelkCmdOpts_get_opts(opts, argc, argv) != 0) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    const bool abstraction = ZelkCmdOpts_get_int(opts, 'a') == 0;
    const char* map = ZelkCmdOpts_get_string(opts, 'm');
    if (map != nullptr) {
      FILE* probe = Utils_fopen_read(map);
      if (probe == nullptr) Zelk_warning_or_error_message(env, false, "Mapping file %s could not be opened\n", map);
      fclose(probe);
    }
    // The output of the transformed specification (standard output by
    // default). A file that cannot be created ends the command: going on
    // without it would report success with the specification lost.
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
    switch (ZelkTimeDomain_get_time_domain(env)) {
      case ZELK_TIME_HYBRID:
        Zelk_warning_or_error_message(env, false, "ERROR: continuous time is not supported yet.\n");
        break;
      case ZELK_TIME_TIMED: Zelk_warning_or_error_message(env, false, "ERROR: timed time is not supported yet.\n"); break;
      default: break;
    }
    if (map == nullptr) {
      StreamMgr_print_error(streams, "ERROR: map file not provided.\n");
      ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    }
    ZelkSpec_ptr spec = zelk_cmd_current_zelk(opts);
    const char* file = ZelkCmdOpts_get_string(opts, 'i');
    if (file == nullptr) file = ZelkCmdState_get_jov_model((ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE));
    std::string dir = ".";
    if (file != nullptr && strchr(file, '/') != nullptr) dir = std::string(file).substr(0, std::string(file).rfind('/') + 1);
    status = ZelkMiter_generate_miter(spec, dir.c_str(), abstraction, out, map);
    if (out_file.get() != nullptr && status == 0) out_file.commit_or_leave(env);
  });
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
