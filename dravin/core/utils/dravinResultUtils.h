// Verdicts and small services of the hybrid front end: the fixed textual
// form of a model-checking verdict (with its trace), CPU-time statistics,
// POSIX pattern matching, reading a whole stream, and fresh file names.
#pragma once

#include <cstdio>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct Prop_TAG* Prop_ptr;
typedef struct StreamMgr_TAG* StreamMgr_ptr;
typedef struct Trace_TAG* Trace_ptr;

// "-- " and the property, then its verdict (see the Unchecked, True and
// False forms in the implementation); the counterexample is printed when
// the option counter_examples is on. Property types: LTL, COMPID, NoType
// (as LTL), invariants, and 109 (HRELTL).
void dravin_utils_print_mc_result(TarvoEnv_ptr env, Prop_ptr prop, int bound);
void dravin_utils_print_res_trace(TarvoEnv_ptr env, StreamMgr_ptr streams, Trace_ptr trace, const char* header);

double dravin_stats_get_time(void);
void dravin_stats_start_timer(double* t);
void dravin_stats_stop_timer(double* t);
void dravin_stats_print_timer(StreamMgr_ptr streams, const char* label, double seconds);
// True when the text matches the extended regular expression.
bool dravin_match_pattern(TarvoEnv_ptr env, const char* pattern, const char* text);
// Everything up to end of file, NUL-terminated (freed by the caller).
char* dravin_utils_read_stream(FILE* f);
// "%s%d.%s" for the first counter whose file does not exist (freed by the
// caller).
char* dravin_utils_get_new_file(const char* prefix, const char* extension);
