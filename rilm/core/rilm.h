// Safety assessment: start and stop of its packages, and the check that a
// model is ready for a safety analysis.
#pragma once

#include <cstdio>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

void RILM_init(TarvoEnv_ptr env);
void RILM_quit(TarvoEnv_ptr env);
void RILM_reset(TarvoEnv_ptr env);

void Sa_Init(TarvoEnv_ptr env);
void Sa_End(TarvoEnv_ptr env);
void Rondeli_init(TarvoEnv_ptr env);
void Rondeli_quit(TarvoEnv_ptr env);

// Always 0: no run-time option combination is refused.
int CheckRuntimeOptions(TarvoEnv_ptr env);
// 0 when the model is built for the engine (0 BDD, 1 SAT bounded model
// checking, 2 SMT, other kinds skip the model checks), the task file is read
// and the wanted monitor variables are added; 1 when a check or the task
// file fails. An error while adding monitor variables goes through the
// error manager to the caller's recovery point.
int CheckModelBuilt(TarvoEnv_ptr env, int engine, bool forced, bool history, bool future, bool guess);
