// The core add-ons: start and stop.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

void AddonsCore_Init(TarvoEnv_ptr env);
void AddonsCore_Quit(TarvoEnv_ptr env);
void AddonsCore_Reset(TarvoEnv_ptr env);
