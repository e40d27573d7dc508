// Start-up, main loop and shutdown of an environment: the core packages, the
// command table and the add-on packages in their fixed orders, and the
// mapping of how the command loop ended to the process exit status.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/shell/cmd/cmd.h"

// Keeps a private copy of the add-on table in the environment and runs it forwards at start and
// backwards at stop, inside the life of the core packages and the command table. The main function
// parses the command line, then either calls the batch function or sources rc files, a script and
// the prompt until a command returns a negative code. A reset and the final quit both read the
// stored table, so it has to last until the quit has run every add-on's stop function.
void cinit_free_cmd_line_options(void);

namespace {

const char* const kFunsKey = "_tarvo_core_init_funs_";
const char* const kFunsNumKey = "_tarvo_core_init_funs_num_";
const char* const kInitFlag = "_tarvo_core_init_";

int addon_count(TarvoEnv_ptr env) {
  // The count is held in the pointer value itself, so there is no block to free for it.
  return static_cast<int>(reinterpret_cast<intptr_t>(TarvoEnv_get_value(env, kFunsNumKey)));
}

FP_V_E_pair** addon_table(TarvoEnv_ptr env) {
  return static_cast<FP_V_E_pair**>(TarvoEnv_get_value(env, kFunsKey));
}

void run_addon_inits(TarvoEnv_ptr env) {
  FP_V_E_pair** funs = addon_table(env);
  for (int i = 0; i < addon_count(env); ++i) {
    cinit_trace(nullptr, funs[i]->init);
    funs[i]->init(env);
  }
}

void run_addon_quits(TarvoEnv_ptr env) {
  FP_V_E_pair** funs = addon_table(env);
  // Backwards, so that with three add-ons the order is 2, 1, 0 and each stops while those started
  // before it are still up.
  for (int i = addon_count(env) - 1; i >= 0; --i) {
    cinit_trace(nullptr, funs[i]->quit);
    funs[i]->quit(env);
  }
}

// The file name as one word of a command line: runs without apostrophes in
// single quotes (blanks, ";" and "#" stay in the word), each apostrophe in
// double quotes.
std::string quoted_word(const char* name) {
  // Each pass takes the longest run of one kind and wraps it in the other quote. For it's.smv the
  // runs are it, the apostrophe and s.smv, giving 'it'"'"'s.smv'.
  std::string word;
  for (const char* p = name; *p != '\0';) {
    const bool apostrophes = *p == '\'';
    const char* end = p;
    while (*end != '\0' && (*end == '\'') == apostrophes) ++end;
    const char quote = apostrophes ? '"' : '\'';
    word += quote;
    word.append(p, end);
    word += quote;
    p = end;
  }
  return word.empty() ? std::string("''") : word;
}

}  // namespace

void TarvoCore_init(TarvoEnv_ptr env, const FP_V_E_pair* funs, int num_funs) {
  if (num_funs > 0) {
    auto** table = static_cast<FP_V_E_pair**>(MMalloc(sizeof(FP_V_E_pair*) * num_funs));
    for (int i = 0; i < num_funs; ++i) {
      // One block per pair, since TarvoCore_quit_extended frees the pairs one by one and then the
      // table.
      table[i] = static_cast<FP_V_E_pair*>(MMalloc(sizeof(FP_V_E_pair)));
      *table[i] = funs[i];
    }
    TarvoEnv_set_value(env, kFunsKey, table);
    TarvoEnv_set_value(env, kFunsNumKey, reinterpret_cast<void*>(static_cast<intptr_t>(num_funs)));
  }
  CInit_init(env);
  // A model whose instantiation fails leaves the whole system reset.
  CompileFlatten_set_system_reset(TarvoCore_reset);
  cinit_trace("Cmd_Init", Cmd_Init);
  // After the core packages and before the add-ons, so an add-on's init finds both in place.
  Cmd_Init(env);
  run_addon_inits(env);
  TarvoEnv_set_flag(env, kInitFlag, true);
}

bool TarvoCore_main(TarvoEnv_ptr env, int argc, char** argv, int* status) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  *status = 0;
  set_pgm_path(opts, argv[0]);

  if (argc >= 2) {
    // A non-zero code, 2 after the usage text or -1 after an error, becomes the exit status and
    // nothing is run.
    int code = TarvoCore_parse_command_line(env, argc, argv);
    if (code != 0) {
      *status = code;
      return true;
    }
  }

  TarvoCore_banner_fun banner = TarvoCore_get_banner_print_fun();
  if (opt_batch(opts)) {
    if (!opt_get_quiet_mode(opts) && banner != nullptr) {
      banner(StreamMgr_get_output_stream(streams));
    }
    Logger_vlog(Logger_of(env), opts, 1, "Starting the batch interaction.\n");
    TarvoCore_batch_fun batch = TarvoCore_get_batch_fun();
    if (batch != nullptr) batch(env);
    *status = 0;
    return true;
  }

  if (!opt_get_quiet_mode(opts) && banner != nullptr) banner(StreamMgr_get_output_stream(streams));
  // Scripts, rc files and the prompt all go through the source command: a
  // program that did not install the shell's commands has no shell (the
  // loop below would fail on every line, for ever).
  if (!Cmd_CommandDefined(env, "source")) {
    StreamMgr_print_error(streams, "The command 'source' is not available: no script can run and there is no "
                                   "interactive shell.\n");
    *status = 1;
    return true;
  }
  // The result is dropped: a failing rc file stops neither the script nor the prompt.
  if (!opt_ignore_init_file(opts)) (void)Cmd_Misc_TarvorcSource(env);

  int code = 0;
  const char* script = get_script_file(opts);
  bool run_loop = true;
  if (script != nullptr) {
    if (!Utils_file_exists(script)) {
      StreamMgr_print_error(streams, "No such file or directory. Exiting...\n");
      *status = -1;
      return true;
    }
    std::string line = "source " + quoted_word(script);
    code = Cmd_CommandExecute(env, line.c_str());
    // A script that ends with 0 or a positive code goes on to the prompt; a negative code skips
    // the loop and reaches the switch below directly.
    run_loop = code >= 0;
  }
  if (run_loop) {
    do {
      code = Cmd_CommandExecute(env, "source -ip -");
    } while (code >= 0);
  }

  // Only negative codes get here. -4 alone returns false, which tells the caller not to run
  // TarvoCore_quit; -3 and -5 also ask for the quit but with status -1.
  switch (code) {
    case -1:
    case -2:
      *status = 0;
      return true;
    case -4:
      *status = 0;
      return false;
    case -3:
    case -5:
      *status = -1;
      return true;
    default:
      *status = 0;
      return true;
  }
}

void TarvoCore_quit(TarvoEnv_ptr env) { TarvoCore_quit_extended(env, false); }

void TarvoCore_quit_extended(TarvoEnv_ptr env, bool keep_core_data) {
  // Must precede the freeing below, because the stop functions are called through the stored
  // table.
  run_addon_quits(env);
  FP_V_E_pair** funs = addon_table(env);
  if (funs != nullptr) {
    for (int i = 0; i < addon_count(env); ++i) MMfree(funs[i]);
    MMfree(funs);
    TarvoEnv_remove_value(env, kFunsKey);
    TarvoEnv_remove_value(env, kFunsNumKey);
  }
  cinit_trace("Cmd_End", Cmd_End);
  Cmd_End(env);
  CInit_end(env);
  if (!keep_core_data) {
    // The option records go before the core data, which holds the registry and the interned names
    // they point to.
    cinit_free_cmd_line_options();
    TarvoCore_free_core_data();
  }
  TarvoEnv_set_flag(env, kInitFlag, false);
}

void TarvoCore_reset(TarvoEnv_ptr env) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  Logger_ptr logger = Logger_of(env);
  const bool talk = opt_verbose_level_gt(opts, 1);
  if (talk) {
    Logger_log(logger, "Shutting down the system...\n");
    Logger_inc_indent_size(logger);
  }
  // Add-ons stop before the core is reset and start again only after its last step; the stored
  // table is left untouched in between.
  run_addon_quits(env);
  CInit_reset_first(env);
  if (opt_verbose_level_gt(opts, 1)) Logger_log(logger, "Shutdown completed, rebooting the system...\n");
  CInit_reset_last(env);
  run_addon_inits(env);
  if (opt_verbose_level_gt(opts, 1)) {
    Logger_log(logger, "The system is now up and ready\n");
    if (talk) Logger_dec_indent_size(logger);
  }
}
