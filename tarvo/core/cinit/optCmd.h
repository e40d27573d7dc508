// The option commands set and unset.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

void Opt_Cmd_init(TarvoEnv_ptr env);
