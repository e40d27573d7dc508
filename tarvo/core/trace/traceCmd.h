// Shell commands of the trace package (show_traces, show_plugins,
// read_trace, execute_traces, execute_partial_traces), their registration,
// and two small command utilities.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

void traceCmd_init(TarvoEnv_ptr env);

int CommandShowTraces(TarvoEnv_ptr env, int argc, char** argv);
int CommandShowPlugins(TarvoEnv_ptr env, int argc, char** argv);
int CommandReadTrace(TarvoEnv_ptr env, int argc, char** argv);
int CommandExecuteTraces(TarvoEnv_ptr env, int argc, char** argv);
int CommandExecutePartialTraces(TarvoEnv_ptr env, int argc, char** argv);

// Reads "trace[.from[:[to]]]": 0 on success. `to` is -1 (the last step)
// when the text ends after the colon or with ":0".
int traceCmd_parse_slice(TarvoEnv_ptr env, const char* text, int* trace, int* from, int* to);

typedef int (*Utils_usage_fn)(TarvoEnv_ptr env, void* data);
// 0 when argc equals expected + optind; otherwise a message and the usage.
int Utils_check_non_option_args(TarvoEnv_ptr env, int argc, int expected, int optind, Utils_usage_fn usage,
                                void* usage_data);
void Utils_init_cmd(TarvoEnv_ptr env);
void Utils_quit_cmd(TarvoEnv_ptr env);
