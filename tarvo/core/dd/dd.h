// Decision-diagram package: start and stop.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

void Dd_init(TarvoEnv_ptr env);
void Dd_quit(TarvoEnv_ptr env);
