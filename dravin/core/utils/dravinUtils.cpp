#include "dravin/core/utils/dravinUtils.h"

#include "tarvo/core/opt/OptsHandler.h"
#include "tarvo/core/opt/opt.h"

void dravin_utils_set_stutter_event_value(TarvoEnv_ptr env, const char* name) {
  OptsHandler_set_option_value(OptsHandler_of(env), "dravin_stutter_event_value", name);
}
