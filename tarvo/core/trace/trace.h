// Trace package: start and stop.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

void TracePkg_init(TarvoEnv_ptr env);
void TracePkg_quit(TarvoEnv_ptr env);
