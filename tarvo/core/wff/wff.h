// Expression manager and formula package: start and stop.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

void WffPkg_init(TarvoEnv_ptr env);
void WffPkg_quit(TarvoEnv_ptr env);
