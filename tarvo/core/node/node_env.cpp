// Environment lookups of the node package.
#include "tarvo/core/node/node_env.h"

#include <cstdarg>
#include <cstdio>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/OStream.h"

namespace {

// The integer value of a registered option, or `def`.
int int_option(TarvoEnv_ptr env, const char* name, int def)
{
  // A missing environment counts as one without options, so callers need not test for it.
  if (env == nullptr) return def;
  OptsHandler_ptr opts = (OptsHandler_ptr)TarvoEnv_get_value(env, ENV_OPTS_HANDLER);
  if (opts == nullptr || !OptsHandler_is_option_registered(opts, name)) return def;
  return OptsHandler_get_int_option_value(opts, name);
}

}  // namespace

bool NodeEnv_verbose_above(TarvoEnv_ptr env, int level)
{
  // The comparison is strict: with verbose_level 2, a level 1 message is logged and a level 2
  // message is not.
  return int_option(env, "verbose_level", 0) > level;
}

void NodeEnv_log(TarvoEnv_ptr env, int level, const char* fmt, ...)
{
  // Tested first, so a suppressed message costs no formatting.
  if (!NodeEnv_verbose_above(env, level)) return;
  Logger_ptr logger = (Logger_ptr)TarvoEnv_get_value(env, ENV_LOGGER);
  va_list args;
  va_start(args, fmt);
  // Just one branch may consume args, since a va_list cannot be read again after a v-printf call.
  if (logger != nullptr) {
    OStream_vprintf(Logger_get_ostream(logger), fmt, args);
  } else {
    vfprintf(stderr, fmt, args);
  }
  va_end(args);
}

int NodeEnv_output_word_format(TarvoEnv_ptr env)
{
  return int_option(env, "output_word_format", 10);
}
