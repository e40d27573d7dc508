// Module hierarchy package: start and stop.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

void Hrc_init(TarvoEnv_ptr env);
void Hrc_quit(TarvoEnv_ptr env);
