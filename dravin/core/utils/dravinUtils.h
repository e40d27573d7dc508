// Helpers of the hybrid front end used outside it.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

// Sets option dravin_stutter_event_value (no effect while that option is not
// registered).
// Sets the stutter event value; false when the options refuse the text.
bool dravin_utils_set_stutter_event_value(TarvoEnv_ptr env, const char* name);

struct node;
typedef struct node* node_ptr;
// The event symbol of hybrid models: the atom of option dravin_event_symbol,
// "EVENT" while that option is not registered.
node_ptr dravin_utils_get_event_symbol(TarvoEnv_ptr env);
