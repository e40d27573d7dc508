// Hybrid front end: start and stop.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

void Dravin_init(TarvoEnv_ptr env);
void Dravin_quit(TarvoEnv_ptr env);
