// Options of the hybrid front end: the names of its reserved variables and
// event values. They are registered once per environment and never
// unregistered, so a restart of the front end keeps their values.
#include "dravin/core/dravin.h"

#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"

void Dravin_init_opt(TarvoEnv_ptr env)
{
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (OptsHandler_is_option_registered(opts, "opt_dravin_initialized") &&
      OptsHandler_get_bool_option_value(opts, "opt_dravin_initialized"))
    return;
  static const char* const kTexts[][2] = {
      {"dravin_delta_symbol", "delta"},
      {"dravin_event_symbol", "EVENT"},
      {"dravin_time_symbol", "time"},
      {"dravin_not_time_event_value", "discrete"},
      {"dravin_stutter_event_value", "stutter"},
      {"dravin_time_event_value", "timed"},
      {"dravin_global_time", "global_time_event"},
  };
  for (const auto& t : kTexts)
    if (!OptsHandler_is_option_registered(opts, t[0])) OptsHandler_register_generic_option(opts, t[0], t[1], false);
  if (!OptsHandler_is_option_registered(opts, "opt_dravin_initialized"))
    OptsHandler_register_bool_option(opts, "opt_dravin_initialized", true, false);
  else
    OptsHandler_set_bool_option_value(opts, "opt_dravin_initialized", true);
}
