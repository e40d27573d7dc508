// Test-only driver: the zelk program with the zeno and pattern commands
// registered (its own start-up leaves them out) and two helpers that the
// tool lacks, so that the commands can be run end to end from a script:
//   _load_model [-n] FILE   reads, flattens and encodes an SMV model, builds
//                           its expression-level machine and, without -n,
//                           its SMT model with the "smt" trace executor;
//   _status COMMAND...      runs a command and prints its return code;
//   show_traces, execute_traces and the other trace commands.
// Never installed, never linked into zelk.
#include <cstdio>
#include <cstring>
#include <string>

#include "kavri/core/parvend/bmc/SMTTraceExecutor.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/shell/prenvo/prenvoCmd.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/traceCmd.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/shell/cmd/cmd.h"
#include "zelk/shell/zelkMain.h"

namespace {

int load_usage(TarvoEnv_ptr env)
{
  StreamMgr_print_error(StreamMgr_of(env), "usage: _load_model [-n] file\n");
  return 1;
}

int CommandLoadModel(TarvoEnv_ptr env, int argc, char** argv)
{
  bool smt = true;
  UtilsGetoptState g;
  Utils_getopt_init(&g);
  int c;
  while ((c = Utils_getopt(&g, argc, argv, "n")) != -1) {
    if (c == 'n') smt = false;
    else return load_usage(env);
  }
  if (g.optind != argc - 1) return load_usage(env);
  if (TarvoEnv_has_value(env, ENV_SEXP_FSM)) {
    StreamMgr_print_error(StreamMgr_of(env), "A model is already loaded.\n");
    return 1;
  }
  const char* file = argv[g.optind];
  int status = 1;
  ErrorMgr_protect(ErrorMgr_of(env), [&] {
    if (Parser_ReadSMVFromFile(env, file) != 0 || CompileFlatten_flatten_smv(env, true) != 0) return;
    Compile_encode_variables(env, nullptr, true);
    auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
    if (!TarvoEnv_has_value(env, ENV_FSM_BUILDER)) TarvoEnv_set_value(env, ENV_FSM_BUILDER, FsmBuilder_create(env));
    auto builder = (FsmBuilder_ptr)TarvoEnv_get_value(env, ENV_FSM_BUILDER);
    SexpFsm_ptr fsm = FsmBuilder_create_scalar_sexp_fsm(builder, fh, FlatHierarchy_get_vars(fh));
    TarvoEnv_set_value(env, ENV_SEXP_FSM, fsm);
    if (smt) {
      Parvend_compile_encode_variables(env);
      TraceMgr_register_complete_trace_executor(
          TraceMgr_of(env), "smt", "SMT complete trace execution",
          COMPLETE_TRACE_EXECUTOR(SMTCompleteTraceExecutor_create(fsm, Trux_get_trux_encoding(env))));
    }
    status = 0;
  });
  return status;
}

// _status COMMAND [ARGS]: runs the command and prints "-- status N" with
// its return code, then succeeds, so that a script of failing commands
// goes on and shows what each one returned.
int CommandStatus(TarvoEnv_ptr env, int argc, char** argv)
{
  std::string line;
  for (int k = 1; k < argc; ++k) {
    if (k > 1) line += ' ';
    const bool quote = argv[k][0] == '\0' || strpbrk(argv[k], " \t;#") != nullptr;
    line += quote ? "\"" + std::string(argv[k]) + "\"" : std::string(argv[k]);
  }
  const int code = Cmd_CommandExecute(env, line.c_str());
  StreamMgr_print_output(StreamMgr_of(env), "-- status %d\n", code);
  return 0;
}

void add_commands(TarvoEnv_ptr env)
{
  Cmd_CommandAdd(env, "_status", CommandStatus, 0, true);
  PrenvoCmd_init(env);
  traceCmd_init(env);
  Cmd_CommandAdd(env, "_load_model", CommandLoadModel, 0, true);
}

void remove_commands(TarvoEnv_ptr env)
{
  if (TarvoEnv_has_value(env, ENV_SEXP_FSM)) SexpFsm_destroy((SexpFsm_ptr)TarvoEnv_remove_value(env, ENV_SEXP_FSM));
  Trux_quit_encodings(env);
  PrenvoCmd_quit(env);
}

}  // namespace

int main(int argc, char** argv)
{
  int num = 0;
  const FP_V_E_pair* zelk = zelk_main_addons(&num);
  FP_V_E_pair addons[16];
  for (int k = 0; k < num; ++k) addons[k] = zelk[k];
  addons[num++] = {add_commands, remove_commands};
  zelk_main_set_identity();
  TarvoEnv_ptr env = TarvoEnv_create();
  TarvoCore_init(env, addons, num);
  TarvoCore_init_cmd_options(env);
  OptsHandler_ptr opts = OptsHandler_of(env);
  unset_batch(opts);
  set_counter_examples(opts);
  int status = 0;
  if (TarvoCore_main(env, argc, argv, &status)) TarvoCore_quit(env);
  TarvoEnv_destroy(env);
  return status;
}
