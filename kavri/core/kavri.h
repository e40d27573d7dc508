// Extended engines: start and stop of every extended-engine package.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

void Kavri_Init(TarvoEnv_ptr env);
void Kavri_Quit(TarvoEnv_ptr env);
