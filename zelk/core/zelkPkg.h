// Contract layer: start and stop of its packages.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

void ZelkPkg_Init(TarvoEnv_ptr env);
void ZelkPkg_Quit(TarvoEnv_ptr env);
