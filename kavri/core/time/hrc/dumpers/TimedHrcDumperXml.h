// The XML hierarchy dumper of timed models: the extended XML dumper with
// the environment's time domain as the root element's "time_domain"
// attribute (none for untimed models) and URGENT constraints as "Urgent"
// elements.
#pragma once

#include <cstdio>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct HrcDumper_TAG* HrcDumper_ptr;

HrcDumper_ptr TimedHrcDumperXml_create(TarvoEnv_ptr env, FILE* fout);

// Installs the timed SMV and XML dumpers as the environment's dumper
// factories of those formats; the quit does nothing.
void TimedHrcPkg_init(TarvoEnv_ptr env);
void TimedHrcPkg_quit(TarvoEnv_ptr env);
