// The fixed start, stop and restart orders of the core packages.
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/cinit/cinitPackages.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/shell/cmd/cmd.h"
#include "tarvo/core/utils/OStream.h"

namespace {

CInit_trace_hook g_trace = nullptr;

void run(const char* name, void (*fn)(TarvoEnv_ptr), TarvoEnv_ptr env) {
  if (g_trace != nullptr) g_trace(name, fn);
  fn(env);
}

#define RUN(fn, env) run(#fn, fn, env)

// The machine package's start and stop take no environment.
void fsm_init_env(TarvoEnv_ptr) { Fsm_init(); }
void fsm_quit_env(TarvoEnv_ptr) { Fsm_quit(); }

// The BDD engines that verify properties register with the property
// package; this is part of its start-up, not a package of its own.
void register_checkers(TarvoEnv_ptr env) {
  Mc_init(env);
  Ltl_Init(env);
}

void init_memory_env(TarvoEnv_ptr) { init_memory(); }

void log_verbose(TarvoEnv_ptr env, int above, const char* text) {
  if (opt_verbose_level_gt(OptsHandler_of(env), above)) OStream_print_text(Logger_get_ostream(Logger_of(env)), text);
}

}  // namespace

void CInit_set_trace_hook(CInit_trace_hook hook) { g_trace = hook; }

// Called by TarvoCore for the command table and the add-on pairs (name
// NULL), so that the trace hook sees the whole sequence.
void cinit_trace(const char* name, void (*fn)(TarvoEnv_ptr)) {
  if (g_trace != nullptr) g_trace(name, fn);
}

void CInit_init(TarvoEnv_ptr env) {
  run("init_memory", init_memory_env, env);
  Cmd_history_file_forget(env);
  RUN(Stream_init, env);
  RUN(Logger_init, env);
  RUN(init_string, env);
  RUN(Opt_Pkg_init, env);
  RUN(Error_init, env);
  RUN(node_pkg_init, env);
  RUN(set_pkg_init, env);
  RUN(WordNumber_init, env);
  RUN(ProbPkg_init, env);
  RUN(Parser_Init, env);
  RUN(Hrc_init, env);
  RUN(WffPkg_init, env);
  RUN(Compile_init, env);
  RUN(Dd_init, env);
  RUN(Enc_init_encodings, env);
  run("Fsm_init", fsm_init_env, env);
  RUN(Bmc_init_opt, env);
  RUN(TracePkg_init, env);
  RUN(Utils_pkg_init, env);
  RUN(Simulate_Pkg_init, env);
  register_checkers(env);
}

void CInit_end(TarvoEnv_ptr env) {
  RUN(Utils_pkg_quit, env);
  RUN(TracePkg_quit, env);
  RUN(ProbPkg_quit, env);
  RUN(Bmc_Quit, env);
  RUN(Enc_quit_encodings, env);
  RUN(WffPkg_quit, env);
  RUN(Parser_Quit, env);
  RUN(Compile_quit, env);
  RUN(Hrc_quit, env);
  RUN(Simulate_Pkg_quit, env);
  RUN(Dd_quit, env);
  RUN(WordNumber_quit, env);
  RUN(set_pkg_quit, env);
  RUN(node_pkg_quit, env);
  RUN(Error_quit, env);
  // Read before the options handler goes away.
  const bool verbose = opt_verbose_level_gt(OptsHandler_of(env), 0);
  RUN(Opt_Pkg_deinit, env);
  RUN(quit_string, env);
  if (verbose) StreamMgr_print_error(StreamMgr_of(env), "\nSuccessful termination\n");
  Cmd_history_file_close(env);
  RUN(Logger_quit, env);
  RUN(Stream_quit, env);
}

void CInit_reset_first(TarvoEnv_ptr env) {
  RUN(TracePkg_quit, env);
  RUN(ProbPkg_quit, env);
  RUN(Bmc_Quit, env);
  RUN(Simulate_Pkg_quit, env);
  run("Fsm_quit", fsm_quit_env, env);
  RUN(Enc_quit_encodings, env);
  RUN(Compile_quit, env);
  RUN(WffPkg_quit, env);
  RUN(Hrc_quit, env);
  RUN(Parser_Quit, env);
  log_verbose(env, 2, "Clearing DD and node packages....");
  RUN(Dd_quit, env);
  RUN(WordNumber_quit, env);
  RUN(set_pkg_quit, env);
  RUN(node_pkg_quit, env);
  log_verbose(env, 2, "Done\n");
}

void CInit_reset_last(TarvoEnv_ptr env) {
  RUN(node_pkg_init, env);
  RUN(set_pkg_init, env);
  RUN(WordNumber_init, env);
  log_verbose(env, 2, "Restarting the compiler....\n");
  RUN(Parser_Init, env);
  RUN(Hrc_init, env);
  RUN(WffPkg_init, env);
  RUN(Compile_init, env);
  log_verbose(env, 2, "Done\n");
  log_verbose(env, 2, "Restarting the DD manager....");
  RUN(Dd_init, env);
  // The new decision-diagram manager starts without automatic reordering;
  // a user who enabled it before the reset keeps it.
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (opt_dynamic_reorder(opts)) {
    dd_autodyn_enable((DDMgr_ptr)TarvoEnv_get_value(env, "+2_dd_manager"), get_reorder_method(opts));
  }
  RUN(Enc_init_encodings, env);
  run("Fsm_init", fsm_init_env, env);
  RUN(ProbPkg_init, env);
  RUN(TracePkg_init, env);
  RUN(Simulate_Pkg_init, env);
  register_checkers(env);
  log_verbose(env, 2, "Done\n");
}

bool CInit_print_tool_compilation_mode(void) {
#ifdef NDEBUG
  return true;
#else
  return false;
#endif
}
