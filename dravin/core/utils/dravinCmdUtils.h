// Services shared by the hybrid front end and its translations: the
// messages of missing or already performed pipeline steps, option parsing
// for properties and bounds, secondary environments for translated models,
// and the error reports of the synchronisation matrix.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct ErrorMgr_TAG* ErrorMgr_ptr;
typedef struct Prop_TAG* Prop_ptr;
typedef struct cmp_struct* cmp_struct_ptr;

// Step codes are the bits of the compile status word (1, 2, 4, 16, 32).
void dravin_cmd_utils_missing_step_error(TarvoEnv_ptr env, int step);
void dravin_cmd_utils_already_performed_step_error(TarvoEnv_ptr env, int step);

// The bound of option -k: a non-negative decimal number.
bool dravin_cmd_utils_read_bmc_bound(TarvoEnv_ptr env, int* bound, const char* text);
Prop_ptr dravin_cmd_utils_parse_prop_numb_opt(TarvoEnv_ptr env, const char* text);
Prop_ptr dravin_cmd_utils_parse_prop_str_opt(TarvoEnv_ptr env, const char* text, int type);
Prop_ptr dravin_cmd_utils_parse_prop_name_str_opt(TarvoEnv_ptr env, const char* text);
// Option letter "n" (index), "p" (text) or "P" (name); 5 when the property
// was found and is of the type (101: any), 0 otherwise (with a message).
int dravin_cmd_utils_parse_prop_opt(TarvoEnv_ptr env, int type, const char* letter, const char* text, Prop_ptr* prop,
                                    bool* already_set, int required_step);

// A full environment with the add-ons core, the hybrid front end and the
// extended engines, holding a copy of the options of `primary`. The core
// compile status record of the new environment comes back through
// `status`; the primary one stays installed.
TarvoEnv_ptr dravin_env_utils_create(TarvoEnv_ptr primary, cmp_struct_ptr* status);
void dravin_env_utils_destroy(TarvoEnv_ptr env, cmp_struct_ptr status);

// Synchronisation-matrix errors.
void dravin_error_duplicate_insertion(ErrorMgr_ptr errors, node_ptr p1, node_ptr p2, node_ptr e1, node_ptr e2);
[[noreturn]] void dravin_error_unknown_sync_type(ErrorMgr_ptr errors, node_ptr sync);

// A property of `dst` of the same type whose formula and name are the
// source ones rebuilt in `dst` (no name stays no name).
Prop_ptr dravin_env_utils_copy_prop(TarvoEnv_ptr src, TarvoEnv_ptr dst, Prop_ptr prop);
// A new synchronisation vector (Olist of Olists of Pairs of nodes) of the
// same shape whose nodes are rebuilt in `dst`; the input is untouched.
typedef struct Olist_TAG* Olist_ptr;
Olist_ptr dravin_env_utils_sync_vec_change_env(TarvoEnv_ptr src, TarvoEnv_ptr dst, Olist_ptr vector);
// Replaces the secondary environment stored under `env_key` (its record
// under `cmps_key`) by a fresh one made from `env`.
void dravin_env_utils_reset(TarvoEnv_ptr env, const char* env_key, const char* cmps_key);
