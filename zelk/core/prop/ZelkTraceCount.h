// The number of traces the environment's trace manager holds (0 without
// a trace manager).
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

int Zelk_trace_count(TarvoEnv_ptr env);
