// Contract layer: start and stop of its packages, and the command state
// kept in the environment.
#pragma once

#include "zelk/core/ZelkEnvKeys.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

void ZelkPkg_Init(TarvoEnv_ptr env);
void ZelkPkg_Quit(TarvoEnv_ptr env);

void ZelkPkg_state_env_init(TarvoEnv_ptr env);
void ZelkPkg_state_env_quit(TarvoEnv_ptr env);
void ZelkPkg_state_env_reset(TarvoEnv_ptr env);
