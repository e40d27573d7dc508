// Simulation package: start and stop.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

void Simulate_Pkg_init(TarvoEnv_ptr env);
void Simulate_Pkg_quit(TarvoEnv_ptr env);
