// Test-only driver: the core library's own program shape, with the library's
// batch driver left installed, so that a model named on the command line is
// read, built and checked without the shell. The command line is the
// library's (see "-h"). The shell's own commands, reset and the option
// commands are installed too, so that "-source FILE" runs a script.
#include <cstdio>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/cinit/optCmd.h"
#include "tarvo/shell/cmd/cmd.h"

namespace {
// No banner: the expected outputs hold only what the run itself prints.
void no_banner(FILE*) {}
void nothing(TarvoEnv_ptr) {}
}  // namespace

int main(int argc, char** argv) {
  TarvoCore_init_data();
  TarvoCore_set_tool_name("batch_run");
  TarvoCore_set_banner_print_fun(no_banner);
  TarvoEnv_ptr env = TarvoEnv_create();
  const FP_V_E_pair shell[] = {{Cmd_init_cmd, Cmd_quit_cmd}, {cinit_AddCmd, nothing}, {Opt_Cmd_init, nothing}};
  TarvoCore_init(env, shell, 3);
  TarvoCore_init_cmd_options(env);
  OptsHandler_ptr opts = OptsHandler_of(env);
  // The variable order comes from the declarations, so traces are stable.
  set_bdd_static_order_heuristics(opts, 0);
  int status = 0;
  if (TarvoCore_main(env, argc, argv, &status)) TarvoCore_quit(env);
  TarvoEnv_destroy(env);
  return status;
}
