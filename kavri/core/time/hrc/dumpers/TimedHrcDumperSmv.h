// The SMV hierarchy dumper of timed models: clock and noncontinuous types,
// URGENT constraints and the @TIME_DOMAIN annotation of the environment's
// time domain, on top of the core SMV dumper.
#pragma once

#include <cstdio>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct HrcDumperSmv_TAG* HrcDumperSmv_ptr;

HrcDumperSmv_ptr TimedHrcDumperSmv_create(TarvoEnv_ptr env, FILE* fout);
