// CPU-time benchmark timers kept in the environment under their names:
// simple timers, multi-lap timers (mtimers) and lists of mtimer snapshots,
// printed in a fixed line form that is easy to grep. Every init has a
// matching quit that removes the value from the environment and frees it.
#pragma once

#include <cstdio>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

/* Simple timers. */
void Qe_utils_init_timer(TarvoEnv_ptr env, const char* name);
void Qe_utils_quit_timer(TarvoEnv_ptr env, const char* name);
void Qe_utils_start_timer(TarvoEnv_ptr env, const char* name);
void Qe_utils_stop_timer(TarvoEnv_ptr env, const char* name);
void Qe_utils_reset_timer(TarvoEnv_ptr env, const char* name);
// "<input file base name> # <total ms>"
void Qe_utils_print_timer(TarvoEnv_ptr env, const char* name, FILE* file);

/* Mtimers: a stopwatch and the list of its lap durations. */
void Qe_utils_init_mtimer(TarvoEnv_ptr env, const char* name);
void Qe_utils_quit_mtimer(TarvoEnv_ptr env, const char* name);
void Qe_utils_start_mtimer(TarvoEnv_ptr env, const char* name);
void Qe_utils_lap_mtimer(TarvoEnv_ptr env, const char* name);
void Qe_utils_stop_mtimer(TarvoEnv_ptr env, const char* name);
void Qe_utils_reset_mtimer(TarvoEnv_ptr env, const char* name);
void Qe_utils_print_mtimer(TarvoEnv_ptr env, const char* name, FILE* file);
// The total of an mtimer in milliseconds (for tests and reports).
long Qe_utils_get_mtimer_total(TarvoEnv_ptr env, const char* name);

/* Snapshot lists: copies of an mtimer's total and laps at given moments. */
void Qe_utils_init_mtimer_snapshot(TarvoEnv_ptr env, const char* name);
void Qe_utils_take_mtimer_snapshot(TarvoEnv_ptr env, const char* mtimer, const char* snapshots);
void Qe_utils_print_mtimer_snapshot(TarvoEnv_ptr env, const char* name, FILE* file);
void Qe_utils_quit_mtimer_snapshot(TarvoEnv_ptr env, const char* name);

// Command support: options "-w file" (write) or "-a file" (append); prints
// through `print` on the output stream, then once more into the file.
// 0 on success, 1 on bad usage (message on the error stream).
typedef void (*Qe_utils_print_fun)(TarvoEnv_ptr env, FILE* file);
int Qe_utils_cmd_benchmark(Qe_utils_print_fun print, TarvoEnv_ptr env, int argc, char** argv);
