// Finite-state machine package: start and stop.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

void Fsm_init(TarvoEnv_ptr env);
void Fsm_quit(TarvoEnv_ptr env);
