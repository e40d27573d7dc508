// The zelk program: fills the add-on table, sets the tool identity, creates
// the environment, starts, runs and shuts down.
#include "zelk/shell/zelkMain.h"

#include "dravin/core/dravin.h"
#include "dravin/core/utils/dravinUtils.h"
#include "kavri/core/addonsCore.h"
#include "kavri/core/kavri.h"
#include "rilm/core/rilm.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/cinit/optCmd.h"
#include "tarvo/shell/cmd/cmd.h"
#include "zelk/core/zelkPkg.h"
#include "zelk/shell/zelkCmd.h"

namespace {

const char* const kToolVersion = "0.1.0";
// The compiler fills in __DATE__ when it compiles this source, so the date stays the same if only
// other sources are rebuilt.
const char* const kToolBuildDate = __DATE__;
const char* const kToolWebsite = "https://zelk-tools.org";
const char* const kToolEmail = "zelk@zelk-tools.org";

// The contract commands' quit in the add-on table, whose quit functions
// give no result.
void zelk_cmd_quit_addon(TarvoEnv_ptr env) { (void)Zelk_Cmd_quit(env); }

// Each row pairs a start function with its quit function. cinit_AddCmd and Opt_Cmd_init are paired
// with an empty function, which keeps the quit slot callable.
const FP_V_E_pair kAddons[] = {
    {AddonsCore_Init, AddonsCore_Quit},
    {Kavri_Init, Kavri_Quit},
    {Dravin_init, Dravin_quit},
    {RILM_init, RILM_quit},
    {ZelkPkg_Init, ZelkPkg_Quit},
    {Cmd_init_cmd, Cmd_quit_cmd},
    {cinit_AddCmd, zelk_dummy_init_quit_fun},
    {Opt_Cmd_init, zelk_dummy_init_quit_fun},
    {Zelk_Cmd_init, zelk_cmd_quit_addon},
};

}  // namespace

// The count follows from the array's size, so a new row needs no change here: nine rows give 9.
// The table has static storage, and callers must not free it.
const FP_V_E_pair* zelk_main_addons(int* num) {
  *num = static_cast<int>(sizeof kAddons / sizeof kAddons[0]);
  return kAddons;
}

void zelk_dummy_init_quit_fun(TarvoEnv_ptr) {}

void zelk_main_batch_fun(TarvoEnv_ptr) {}

// The identity is read back through the TarvoCore getters, so zelk_main_set_identity must run
// first; the opening line then starts "*** This is zelk 0.1.0".
void zelk_main_banner_print(FILE* out) {
  fprintf(out, "*** This is %s %s (compiled on %s)\n", TarvoCore_get_tool_name(),
          TarvoCore_get_tool_version(), TarvoCore_get_build_date());
  fprintf(out, "*** For more information on %s see <%s>\n", TarvoCore_get_tool_name(),
          TarvoCore_get_website());
  fprintf(out, "*** For bug reports, or any comment, please send an email to <%s>.\n",
          TarvoCore_get_email());
  fprintf(out, "*** Copyright (c) 2026, the zelk developers.\n\n");
  CInit_BannerPrint_tarvo_library(out);
  CInit_BannerPrint_ddk(out);
  CInit_BannerPrint_zsat(out);
  // Pushes the banner out of the stdio buffer, so that it does not appear after later output
  // written by another route.
  fflush(out);
}

void zelk_main_set_identity(void) {
  // Must precede the setters: loading the defaults after them would replace the values set here.
  TarvoCore_init_data();
  TarvoCore_set_tool_name("zelk");
  TarvoCore_set_tool_version(kToolVersion);
  TarvoCore_set_prompt_string("zelk > ");
  TarvoCore_set_build_date(kToolBuildDate);
  TarvoCore_set_website(kToolWebsite);
  TarvoCore_set_email(kToolEmail);
  TarvoCore_set_linked_addons("");
  TarvoCore_set_banner_print_fun(zelk_main_banner_print);
  TarvoCore_set_batch_fun(zelk_main_batch_fun);
}

int zelk_main(int argc, char** argv) {
  int num = 0;
  const FP_V_E_pair* addons = zelk_main_addons(&num);
  zelk_main_set_identity();

  TarvoEnv_ptr env = TarvoEnv_create();
  TarvoCore_init(env, addons, num);
  TarvoCore_init_cmd_options(env);

  // The options are reached through the environment, so they are adjusted after TarvoCore_init and
  // before TarvoCore_main receives the arguments.
  OptsHandler_ptr opts = OptsHandler_of(env);
  unset_batch(opts);
  unset_show_defines_in_traces(opts);
  set_keep_single_value_vars(opts);
  dravin_utils_set_stutter_event_value(env, "__dravin_stutter__");

  int status = 0;
  // The return value only decides whether the packages are quit here; the exit code travels
  // separately through status, which starts at 0. The environment is destroyed in both cases.
  if (TarvoCore_main(env, argc, argv, &status)) TarvoCore_quit(env);
  TarvoEnv_destroy(env);
  return status;
}
