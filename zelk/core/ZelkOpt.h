// Options of the contract layer, their command-line switches, and the time
// domain in which specifications are read (computed from the options on
// every call, never cached).
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

#define ZELK_TYPE_CHECKING_KEEP_GOING "zelk_type_checking_keep_going"
#define ZELK_MAKE_WARNINGS_ERRORS "zelk_make_warnings_errors"
#define ZELK_IGNORE_WARNINGS "zelk_ignore_warnings"
#define ZELK_DISCRETE_TIME "zelk_discrete_time"
#define ZELK_TIMED "zelk_timed"
#define ZELK_OLD_SMV_FORMAT "zelk_old_smv_format"
#define ZELK_ASYNC_FAIRNESS "zelk_async_fairness"
#define ZELK_USELESS "zelk_useless"
#define ZELK_USE_CONTRACT2SMV "zelk_use_contract2smv"
#define ZELK_DISABLE_STUTTER_CONSTRAINTS "zelk_disable_stutter_constraints"
#define ZELK_INITIALIZED "zelk_initialized"

enum ZelkTimeDomain { ZELK_TIME_DISCRETE = 0, ZELK_TIME_HYBRID = 1, ZELK_TIME_TIMED = 2 };

ZelkTimeDomain ZelkTimeDomain_get_time_domain(TarvoEnv_ptr env);

// Registers the options (once per options handler: a second call, e.g.
// after reset, registers nothing).
void ZelkOpt_init_opt(TarvoEnv_ptr env);
// Registers the command-line switches bound to the options.
void ZelkOpt_init_cmd_opt(void);

bool opt_zelk_type_checking_keep_going(TarvoEnv_ptr env);
bool opt_zelk_make_warnings_errors(TarvoEnv_ptr env);
bool opt_zelk_ignore_warnings(TarvoEnv_ptr env);
bool opt_zelk_old_smv_format(TarvoEnv_ptr env);
bool opt_zelk_async_fairness(TarvoEnv_ptr env);
bool opt_zelk_use_contract2smv(TarvoEnv_ptr env);
bool opt_zelk_disable_stutter_constraints(TarvoEnv_ptr env);
