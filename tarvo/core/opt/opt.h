// The core options of an environment and their accessors. Opt_Pkg_init
// creates the options handler under "+,_opts_handler" and registers the core
// options; code reads and writes them through the named accessors below.
#pragma once

// Offers typed access to the core options through opaque pointers, so that users of the accessors
// need neither the environment's nor the handler's definition. Opt_Pkg_init has to run on an
// environment first; OptsHandler_of then gives the handler that the accessors take, and that
// pointer is no longer valid after Opt_Pkg_deinit.
struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct OptsHandler_TAG* OptsHandler_ptr;

void Opt_Pkg_init(TarvoEnv_ptr env);
void Opt_Pkg_deinit(TarvoEnv_ptr env);

// The options handler of an environment.
OptsHandler_ptr OptsHandler_of(TarvoEnv_ptr env);

bool set_pgm_name(OptsHandler_ptr opts, const char* name);
bool reset_pgm_name(OptsHandler_ptr opts);
const char* get_pgm_name(OptsHandler_ptr opts);
bool set_pgm_path(OptsHandler_ptr opts, const char* path);
bool reset_pgm_path(OptsHandler_ptr opts);
const char* get_pgm_path(OptsHandler_ptr opts);
bool set_input_file(OptsHandler_ptr opts, const char* file);
bool reset_input_file(OptsHandler_ptr opts);
const char* get_input_file(OptsHandler_ptr opts);
// Has a side effect: the trigger installed by Opt_Pkg_init clears batch, so code that wants batch
// mode on has to call set_batch afterwards.
bool set_script_file(OptsHandler_ptr opts, const char* file);
bool reset_script_file(OptsHandler_ptr opts);
const char* get_script_file(OptsHandler_ptr opts);

void set_quiet_mode(OptsHandler_ptr opts);
void unset_quiet_mode(OptsHandler_ptr opts);
bool opt_get_quiet_mode(OptsHandler_ptr opts);

bool set_verbose_level(OptsHandler_ptr opts, int level);
int get_verbose_level(OptsHandler_ptr opts);
bool opt_verbose_level_eq(OptsHandler_ptr opts, int level);
bool opt_verbose_level_gt(OptsHandler_ptr opts, int level);
bool opt_verbose_level_ge(OptsHandler_ptr opts, int level);
bool opt_verbose_level_lt(OptsHandler_ptr opts, int level);
bool opt_verbose_level_le(OptsHandler_ptr opts, int level);

// Batch mode starts out on. It decides whether a syntax error that was printed also ends the
// parse.
void set_batch(OptsHandler_ptr opts);
void unset_batch(OptsHandler_ptr opts);
bool opt_batch(OptsHandler_ptr opts);
void set_ignore_init_file(OptsHandler_ptr opts);
void unset_ignore_init_file(OptsHandler_ptr opts);
bool opt_ignore_init_file(OptsHandler_ptr opts);
void set_on_failure_script_quits(OptsHandler_ptr opts);
void unset_on_failure_script_quits(OptsHandler_ptr opts);
bool opt_on_failure_script_quits(OptsHandler_ptr opts);
void set_keep_single_value_vars(OptsHandler_ptr opts);
void unset_keep_single_value_vars(OptsHandler_ptr opts);
bool opt_keep_single_value_vars(OptsHandler_ptr opts);
// Works on the option named "traces_show_defines", which starts out true, so unset is the call
// that changes the default.
void set_show_defines_in_traces(OptsHandler_ptr opts);
void unset_show_defines_in_traces(OptsHandler_ptr opts);
bool opt_show_defines_in_traces(OptsHandler_ptr opts);
