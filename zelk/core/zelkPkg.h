// Contract layer: start and stop of its packages, and the command state
// kept in the environment.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

#define ZELK_ENV_LOGGER "ezelklogger"
#define ZELK_ENV_TRACE_CHANGES_ONLY_PLUGIN "etracezelkchangesonlypluginindex"
#define ZELK_ENV_TRACE_ALL_VARS_PLUGIN "etracezelkallvarspluginindex"
#define ZELK_ENV_TRACE_XML_PLUGIN "etracezelkxmlpluginindex"

void ZelkPkg_Init(TarvoEnv_ptr env);
void ZelkPkg_Quit(TarvoEnv_ptr env);

void ZelkPkg_state_env_init(TarvoEnv_ptr env);
void ZelkPkg_state_env_quit(TarvoEnv_ptr env);
void ZelkPkg_state_env_reset(TarvoEnv_ptr env);
