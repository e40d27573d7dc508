// Test-only driver: the core library's own program shape, with the library's
// batch driver left installed, so that a model named on the command line is
// read, built and checked without the shell. The command line is the
// library's (see "-h").
#include <cstdio>

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/opt/opt.h"

namespace {
// No banner: the expected outputs hold only what the run itself prints.
void no_banner(FILE*) {}
}  // namespace

int main(int argc, char** argv) {
  TarvoCore_init_data();
  TarvoCore_set_tool_name("batch_run");
  TarvoCore_set_banner_print_fun(no_banner);
  TarvoEnv_ptr env = TarvoEnv_create();
  TarvoCore_init(env, nullptr, 0);
  TarvoCore_init_cmd_options(env);
  OptsHandler_ptr opts = OptsHandler_of(env);
  // The variable order comes from the declarations, so traces are stable.
  set_bdd_static_order_heuristics(opts, 0);
  int status = 0;
  if (TarvoCore_main(env, argc, argv, &status)) TarvoCore_quit(env);
  TarvoEnv_destroy(env);
  return status;
}
