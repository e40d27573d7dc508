// The environment's logger: an OStream over the error FILE of start-up time.
#include "tarvo/core/utils/Logger.h"

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/StreamMgr.h"

// Writes printf-style messages to one OStream and ties that logger to an environment under a fixed
// key. Logger_init stores it, Logger_of finds it and Logger_quit takes it out and destroys it. The
// variants with a level check it before formatting; those with a MasterPrinter pass it on to the
// stream with the arguments.
struct Logger_TAG {
  OStream_ptr stream;
};

static const char* const kLoggerKey = "+!_logger";

Logger_ptr Logger_create(FILE* f) { return new Logger_TAG{OStream_create(f)}; }

void Logger_destroy(Logger_ptr self) {
  OStream_destroy(self->stream);
  delete self;
}

// The environment's StreamMgr must be in place first, because the error stream is fetched from it
// here, once.
void Logger_init(TarvoEnv_ptr env) {
  TarvoEnv_set_value(env, kLoggerKey, Logger_create(StreamMgr_get_error_stream(StreamMgr_of(env))));
}

// The logger leaves the environment before it is freed, so the key does not keep a dangling
// pointer. Logger_destroy reads self, hence the null test.
void Logger_quit(TarvoEnv_ptr env) {
  auto* logger = static_cast<Logger_ptr>(TarvoEnv_remove_value(env, kLoggerKey));
  if (logger != nullptr) Logger_destroy(logger);
}

Logger_ptr Logger_of(TarvoEnv_ptr env) {
  return static_cast<Logger_ptr>(TarvoEnv_get_value(env, kLoggerKey));
}

void Logger_log(Logger_ptr self, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  OStream_vprintf(self->stream, fmt, args);
  va_end(args);
}

// The level test comes before va_start, so the early return needs no va_end.
void Logger_vlog(Logger_ptr self, OptsHandler_ptr opts, int level, const char* fmt, ...) {
  if (!opt_verbose_level_ge(opts, level)) return;
  va_list args;
  va_start(args, fmt);
  OStream_vprintf(self->stream, fmt, args);
  va_end(args);
}

void Logger_nlog(Logger_ptr self, MasterPrinter_ptr printer, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  OStream_nvprintf(self->stream, printer, fmt, args);
  va_end(args);
}

void Logger_vnlog(Logger_ptr self, MasterPrinter_ptr printer, OptsHandler_ptr opts, int level,
                  const char* fmt, ...) {
  if (!opt_verbose_level_ge(opts, level)) return;
  va_list args;
  va_start(args, fmt);
  OStream_nvprintf(self->stream, printer, fmt, args);
  va_end(args);
}

FILE* Logger_get_stream(const Logger_ptr self) { return OStream_get_stream(self->stream); }
// The logger still owns this stream and destroys it in Logger_destroy; indentation set through
// either one affects both.
OStream_ptr Logger_get_ostream(const Logger_ptr self) { return self->stream; }
void Logger_inc_indent_size(Logger_ptr self) { OStream_inc_indent_size(self->stream); }
void Logger_dec_indent_size(Logger_ptr self) { OStream_dec_indent_size(self->stream); }
void Logger_reset_indent_size(Logger_ptr self) { OStream_reset_indent_size(self->stream); }
void Logger_set_indent_size(Logger_ptr self, int level) { OStream_set_indent_size(self->stream, level); }
int Logger_get_indent_size(const Logger_ptr self) { return OStream_get_indent_size(self->stream); }
