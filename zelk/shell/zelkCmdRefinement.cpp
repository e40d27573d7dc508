// Refinement commands: the proof obligations of a specification written as
// model files.
#include <string>

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "zelk/core/RefinementChecker.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/zelkPkg.h"
#include "zelk/shell/zelkCmdOpts.h"

void zelk_cmd_parse_jov_model(ZelkCmdOpts_ptr opts);
ZelkSpec_ptr zelk_cmd_compile_zelk(ZelkCmdOpts_ptr opts);

int Zelk_Cmd_zelk_dump_proof_obligations(TarvoEnv_ptr env, int argc, char** argv)
{
  ZelkCmdOpts_ptr opts = ZelkCmdOpts_create(env, argv[0], "hi:o:", "[-h] [-i <file>] [-o <file>]");
  int status = 0;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    const int r = ZelkCmdOpts_get_opts(opts, argc, argv);
    if (r == 2) {
      status = 2;
      return;
    }
    if (r != 0) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE);
    ZelkSpec_ptr spec;
    if (ZelkCmdState_is_zelk_built(state)) {
      ZelkCmdOpts_precondition_jov(opts);
      spec = ZelkCmdState_get_zelk(state);
    } else {
      zelk_cmd_parse_jov_model(opts);
      spec = zelk_cmd_compile_zelk(opts);
    }
    const char* jov = ZelkCmdState_get_jov_model(state);
    const char* o = ZelkCmdOpts_get_string(opts, 'o');
    const char* output = (o != nullptr && std::string(o) != "-") ? o : jov;
    if (output == nullptr) {
      StreamMgr_print_error(StreamMgr_of(env),
                            "Error: the specification was read from standard input: give the obligation files a "
                            "name with -o\n");
      ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    }
    RefinementChecker_ptr checker = RefinementChecker_create(spec);
    RefinementChecker_set_output(checker, output);
    RefinementChecker_set_jov(checker, jov);
    const bool dumped = ErrorMgr_protect(ErrorMgr_of(env), [&] { RefinementChecker_dump_specification(checker); });
    RefinementChecker_destroy(checker);
    if (!dumped) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  });
  if (!ok) {
    StreamMgr_print_error(StreamMgr_of(env), "Error during execution of %s\n", argv[0]);
    status = 1;
  }
  ZelkCmdOpts_destroy(opts);
  return status;
}
