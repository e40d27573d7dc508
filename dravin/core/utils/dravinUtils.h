// Helpers of the hybrid front end used outside it.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

// Sets option dravin_stutter_event_value (no effect while that option is not
// registered).
void dravin_utils_set_stutter_event_value(TarvoEnv_ptr env, const char* name);
