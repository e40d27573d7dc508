// Warning and error messages of the contract layer.
#include "zelk/core/utils/ZelkWarning.h"

#include <cstdarg>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "zelk/core/ZelkEnvKeys.h"
#include "zelk/core/ZelkOpt.h"

// Prints formatted messages to the error stream, nodes included through the environment's formula
// printer, and settles from two options whether a warning is dropped, printed or made fatal.
void Zelk_warning_or_error_message(TarvoEnv_ptr env, bool is_warning, const char* fmt, ...)
{
  const bool make_errors = opt_zelk_make_warnings_errors(env);
  // Turning warnings into errors wins over ignoring them: with both options set, a warning is
  // still printed and then exits.
  if (is_warning && opt_zelk_ignore_warnings(env) && !make_errors) return;
  StreamMgr_ptr streams = StreamMgr_of(env);
  OStream_ptr err = StreamMgr_get_error_ostream(streams);
  OStream_reset_indent_size(err);
  va_list ap;
  va_start(ap, fmt);
  OStream_nvprintf(err, (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), fmt, ap);
  va_end(ap);
  OStream_flush(err);
  // A message with is_warning false gets here whatever the options say. The flush comes first so
  // that the text is out before the exit.
  if (!is_warning || make_errors) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}

Logger_ptr Zelk_logger(TarvoEnv_ptr env)
{
  return TarvoEnv_has_value(env, ZELK_ENV_LOGGER) ? (Logger_ptr)TarvoEnv_get_value(env, ZELK_ENV_LOGGER)
                                                  : Logger_of(env);
}
