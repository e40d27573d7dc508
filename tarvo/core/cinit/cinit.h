// Start-up, main loop and shutdown of the core, with its command-line
// options (the process-wide core data and the banners are in cinitData.h, the
// pre-processors in cinitPreprocessors.h).
//
// Life cycle of an environment:
//   TarvoEnv_create -> TarvoCore_init (flag "_tarvo_core_init_" true)
//     -> TarvoCore_main (command line, rc files, script, interactive loop)
//     -> TarvoCore_quit_extended (flag false) -> TarvoEnv_destroy
//   TarvoCore_reset may run any number of times while interactive.
//   `quit -x` skips TarvoCore_quit_extended.
#pragma once
#include <cstdio>

#include "tarvo/core/utils/cinitData.h"
#include "tarvo/core/utils/cinitPreprocessors.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct OptsHandler_TAG* OptsHandler_ptr;

// One (init, quit) pair of the add-on table.
typedef void (*TarvoCore_init_fun)(TarvoEnv_ptr env);
typedef void (*TarvoCore_quit_fun)(TarvoEnv_ptr env);
struct FP_V_E_pair {
  TarvoCore_init_fun init;
  TarvoCore_quit_fun quit;
};

void TarvoCore_init(TarvoEnv_ptr env, const FP_V_E_pair* funs, int num_funs);
// Returns true when the caller must run TarvoCore_quit; writes the exit status.
bool TarvoCore_main(TarvoEnv_ptr env, int argc, char** argv, int* status);
void TarvoCore_quit(TarvoEnv_ptr env);
void TarvoCore_quit_extended(TarvoEnv_ptr env, bool keep_core_data);
void TarvoCore_reset(TarvoEnv_ptr env);

void CInit_init(TarvoEnv_ptr env);
void CInit_end(TarvoEnv_ptr env);
void CInit_reset_first(TarvoEnv_ptr env);
void CInit_reset_last(TarvoEnv_ptr env);

// Test support: when set, called with the name of every core package start
// and stop that CInit_* runs ("Dd_init", ...) and, with a NULL name, for
// every add-on init or quit with its function.
typedef void (*CInit_trace_hook)(const char* name, void (*fn)(TarvoEnv_ptr));
void CInit_set_trace_hook(CInit_trace_hook hook);
// Shows one package start or stop to the hook (the add-on packages report
// theirs in their own start and stop orders).
void cinit_trace(const char* name, void (*fn)(TarvoEnv_ptr));

// Registers the commands reset and print_usage.
void cinit_AddCmd(TarvoEnv_ptr env);
bool CInit_print_tool_compilation_mode(void);

/* ------------------------------------------------- command-line options */

typedef bool (*TarvoCore_cmd_line_callback)(OptsHandler_ptr opts, const char* arg,
                                            TarvoEnv_ptr env);
void TarvoCore_add_env_command_line_option(const char* name, const char* usage,
                                           const char* parameter, const char* bound_option,
                                           bool is_public, bool deprecated, const char* required,
                                           const char* conflicts);
void TarvoCore_add_command_line_option(const char* name, const char* usage,
                                       const char* parameter, TarvoCore_cmd_line_callback fn,
                                       bool is_public, bool deprecated, const char* required,
                                       const char* conflicts);
void TarvoCore_init_cmd_options(TarvoEnv_ptr env);

// Callbacks of the core command-line options.
bool tarvo_core_set_pre(OptsHandler_ptr opts, const char* arg, TarvoEnv_ptr env);
bool tarvo_core_check_sin_fun(OptsHandler_ptr opts, const char* arg, TarvoEnv_ptr env);
bool tarvo_core_check_rbc_fun(OptsHandler_ptr opts, const char* arg, TarvoEnv_ptr env);
bool tarvo_core_set_mono_partition(OptsHandler_ptr opts, const char* arg, TarvoEnv_ptr env);
bool tarvo_core_set_thresh_partition(OptsHandler_ptr opts, const char* arg, TarvoEnv_ptr env);
bool tarvo_core_set_iwls95_partition(OptsHandler_ptr opts, const char* arg, TarvoEnv_ptr env);
bool tarvo_core_set_cpp(OptsHandler_ptr opts, const char* arg, TarvoEnv_ptr env);
bool tarvo_core_set_dp(OptsHandler_ptr opts, const char* arg, TarvoEnv_ptr env);
bool core_data_set_fs(OptsHandler_ptr opts, const char* arg, TarvoEnv_ptr env);
// Walks argv[1..argc-1]; returns 0, 2 (usage printed) or -1 (error).
int TarvoCore_parse_command_line(TarvoEnv_ptr env, int argc, char** argv);
void TarvoCore_print_usage(TarvoEnv_ptr env);
