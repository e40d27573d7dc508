// The reserved names of hybrid models: the per-process event, time and
// delta variables and the event values, read from the front end's options
// as shared atoms (defaults while the options are not registered), and the
// process variables placed under a process context (p.EVENT, p.time, ...).
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;

node_ptr dravin_utils_get_time_symbol(TarvoEnv_ptr env);
node_ptr dravin_utils_get_delta_symbol(TarvoEnv_ptr env);
node_ptr dravin_utils_get_global_time_symbol(TarvoEnv_ptr env);
node_ptr dravin_utils_get_time_event_value(TarvoEnv_ptr env);
node_ptr dravin_utils_get_not_time_event_value(TarvoEnv_ptr env);
node_ptr dravin_utils_get_stutter_event_value(TarvoEnv_ptr env);
node_ptr dravin_utils_get_event_var(TarvoEnv_ptr env, node_ptr context);
node_ptr dravin_utils_get_time_var(TarvoEnv_ptr env, node_ptr context);
node_ptr dravin_utils_get_delta_var(TarvoEnv_ptr env, node_ptr context);
// The existing layer of that name, or a new one (added to the class when a
// class name is given).
SymbLayer_ptr dravin_utils_get_or_create_layer(SymbTable_ptr st, const char* name, int policy, const char* layer_class);
