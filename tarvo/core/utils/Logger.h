// Progress messages of one environment, written on an OStream over the error
// FILE that was current when the logger started, gated by verbose_level.
#pragma once
#include <cstdarg>
#include <cstdio>

struct MasterPrinter_TAG;
typedef struct MasterPrinter_TAG* MasterPrinter_ptr;
typedef struct OStream_TAG* OStream_ptr;
typedef struct OptsHandler_TAG* OptsHandler_ptr;
struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct Logger_TAG* Logger_ptr;

Logger_ptr Logger_create(FILE* f);
void Logger_destroy(Logger_ptr self);
void Logger_init(TarvoEnv_ptr env);
void Logger_quit(TarvoEnv_ptr env);

void Logger_log(Logger_ptr self, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Logger_vlog(Logger_ptr self, OptsHandler_ptr opts, int level, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
void Logger_nlog(Logger_ptr self, MasterPrinter_ptr printer, const char* fmt, ...);
void Logger_vnlog(Logger_ptr self, MasterPrinter_ptr printer, OptsHandler_ptr opts, int level,
                  const char* fmt, ...);
FILE* Logger_get_stream(const Logger_ptr self);
OStream_ptr Logger_get_ostream(const Logger_ptr self);
void Logger_inc_indent_size(Logger_ptr self);
void Logger_dec_indent_size(Logger_ptr self);
void Logger_reset_indent_size(Logger_ptr self);
void Logger_set_indent_size(Logger_ptr self, int level);
int Logger_get_indent_size(const Logger_ptr self);

// The logger of an environment (key "+!_logger").
Logger_ptr Logger_of(TarvoEnv_ptr env);
