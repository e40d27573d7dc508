// Hybrid front end: start and stop. Dravin_init registers the walkers of the
// hybrid node range, starts the sub-packages (parser, compile status word,
// HRELTL) and registers the options; Dravin_quit undoes it in reverse. Both
// may run any number of times in turn on one environment: options survive a
// restart, everything else is made anew.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

void Dravin_init(TarvoEnv_ptr env);
void Dravin_quit(TarvoEnv_ptr env);
void Dravin_reset(TarvoEnv_ptr env);

// Sub-packages without state of their own: an environment flag each while
// started ("env_dravin_is_bmc_init", "env_dravin_is_scen_init"); the shell
// commands package registers nothing.
void DravinBmc_init(TarvoEnv_ptr env);
void DravinBmc_quit(TarvoEnv_ptr env);
void DravinScenario_init(TarvoEnv_ptr env);
void DravinScenario_quit(TarvoEnv_ptr env);
void DravinCmd_init(TarvoEnv_ptr env);
void DravinCmd_quit(TarvoEnv_ptr env);
// The hybrid hierarchy package keeps no state: both do nothing.
void DravinHrc_init(TarvoEnv_ptr env);
void DravinHrc_quit(TarvoEnv_ptr env);

// Registers the front end's options once (a second call changes nothing).
void Dravin_init_opt(TarvoEnv_ptr env);
