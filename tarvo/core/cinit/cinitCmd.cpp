// The core commands reset and print_usage.
#include <cstdio>

#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/compile.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/shell/cmd/cmd.h"

namespace {

// Each command reads its arguments with the shared option parser, prints its usage on the error
// stream and returns 1 when it is misused, and otherwise passes the work to a function elsewhere
// in the core.
int UsageReset(TarvoEnv_ptr env) {
  StreamMgr_print_error(StreamMgr_of(env), "usage: reset [-h]\n");
  StreamMgr_print_error(StreamMgr_of(env), "   -h \t\tPrints the command usage.\n");
  return 1;
}

int UsagePrintUsage(TarvoEnv_ptr env) {
  StreamMgr_print_error(StreamMgr_of(env), "usage: print_usage [-h]\n");
  StreamMgr_print_error(StreamMgr_of(env), "   -h \t\tPrints the command usage.\n");
  return 1;
}

int CommandCmdReset(TarvoEnv_ptr env, int argc, char** argv) {
  UtilsGetoptState st;
  Utils_getopt_init(&st);
  // Only -h is declared, so any option found, known or not, leads to the usage.
  if (Utils_getopt(&st, argc, argv, "h") != -1) return UsageReset(env);
  // An index still at 0 is read as 1, the word after the command name. For "reset foo", 1 < 2
  // gives the usage.
  if ((st.optind == 0 ? 1 : st.optind) < argc) return UsageReset(env);
  TarvoCore_reset(env);
  return 0;
}

// Extra arguments are ignored.
int CommandPrintUsage(TarvoEnv_ptr env, int argc, char** argv) {
  UtilsGetoptState st;
  Utils_getopt_init(&st);
  if (Utils_getopt(&st, argc, argv, "h") != -1) return UsagePrintUsage(env);
  return Compile_print_usage(env, StreamMgr_get_output_ostream(StreamMgr_of(env)));
}

}  // namespace

void cinit_AddCmd(TarvoEnv_ptr env) {
  Cmd_CommandAdd(env, "reset", CommandCmdReset, 0, false);
  Cmd_CommandAdd(env, "print_usage", CommandPrintUsage, 0, true);
}
