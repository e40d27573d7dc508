// Extended engines: start and stop of every extended-engine package, in a
// fixed order (the quit order is the reverse, but for the two LTL-check
// packages).
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

void Kavri_Init(TarvoEnv_ptr env);
void Kavri_Quit(TarvoEnv_ptr env);
// Kavri_Quit then Kavri_Init.
void Kavri_Reset(TarvoEnv_ptr env);
