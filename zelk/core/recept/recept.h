// Receptiveness checks of contracts: package start and stop.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

void Recept_init(TarvoEnv_ptr env);
void Recept_quit(TarvoEnv_ptr env);
