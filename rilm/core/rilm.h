// Safety assessment: start and stop of its packages.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

void RILM_init(TarvoEnv_ptr env);
void RILM_quit(TarvoEnv_ptr env);
