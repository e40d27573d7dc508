// Property database package: start and stop.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

void ProbPkg_init(TarvoEnv_ptr env);
void ProbPkg_quit(TarvoEnv_ptr env);
