// The SMV hierarchy dumper of timed models: clock and noncontinuous types,
// URGENT constraints and the @TIME_DOMAIN annotation of the environment's
// time domain, on top of the core SMV dumper.
#pragma once

#include <cstdio>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct HrcDumperSmv_TAG* HrcDumperSmv_ptr;
typedef struct HrcDumper_TAG* HrcDumper_ptr;
typedef struct node* node_ptr;

HrcDumperSmv_ptr TimedHrcDumperSmv_create(TarvoEnv_ptr env, FILE* fout);
// The variable types of timed models ("clock", a type followed by
// " noncontinuous"), the extended ones otherwise; the timed XML dumper
// writes types the same way.
void timed_hrc_dumper_smv_dump_var_type(HrcDumper_ptr self, node_ptr type);
